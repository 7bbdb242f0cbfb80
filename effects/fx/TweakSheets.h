#pragma once

#include "effects/fx/TweakSheetModel.h"

#include <juce_core/juce_core.h>

#include <cstddef>

/** Loading and saving tweak sheets: from compiled-in memory (the program's own flows) and
    from the user's preset files (".fts" in the folder "FxPresets" of the data folder).

    Loads run on the thread that changes the effect (the message thread) under the lock the
    effect's owner holds; nothing here takes a lock or keeps state, except the data folder
    that the program sets once at start-up. */
namespace fx
{
/** Reads the block as a sheet and, when it reads whole, applies it to the target; true only
    then. A refused sheet leaves the target untouched. */
bool loadTweakSheet (const void* data, std::size_t size, Tweakable& target);

/** The same without applying: the model holds the sheet when it returns true. */
bool loadTweakSheetModel (const void* data, std::size_t size, TweakSheetModel& model);

/** Reads the file as a sheet and applies it; false when it cannot be opened or is refused. */
bool loadTweakSheetFile (const juce::File& path, Tweakable& target);

/** Writes the model with that tag to a temporary file beside the path and then moves it
    over the path, so a save that fails keeps the file that was there. */
bool saveTweakSheetModel (const juce::File& path, int tag, TweakSheetModel& model);

/** Fills a new model from the source and saves it as saveTweakSheetModel does; false when
    a tweak name does not fit a record (nothing is written then). */
bool saveTweakSheet (const juce::File& path, int tag, Tweakable& source);

/** Sets the program's data folder, in which the presets folder lives; the program calls it
    at start-up, before any preset file is used (message thread). */
void setProgramDataFolder (const juce::File& folder);
juce::File getProgramDataFolder();

/** The child "FxPresets" of the data folder, created when missing; the data folder itself
    when it cannot be created; no file (the default juce::File) while no data folder is set. */
juce::File getPresetsFolder();

/** Whether a text may name a preset or a group: not empty, no folder separator, no ".."
    and no drive or root, so the file stays inside the presets folder. */
bool isSafePresetNamePart (const juce::String& text);

/** The presets folder's child group, and in it name + "_" + number + "." + group + ".fts";
    no file (the default juce::File) when the name or the group is not safe. */
juce::File getPresetFilePath (const juce::String& name, int number, const juce::String& group);
} // namespace fx
