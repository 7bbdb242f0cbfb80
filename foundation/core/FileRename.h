#pragma once

#include <juce_core/juce_core.h>

namespace core
{
/** Renames `complete` over `target` in one step (POSIX rename): a reader sees the earlier
    file or the new one, never none or a half-written one. `juce::File::moveFileTo` deletes
    the target first, so it is not used for this. False when the rename failed; `complete`
    is then where it was. Any thread. */
bool renameOver (const juce::File& complete, const juce::File& target);
} // namespace core
