/*
 * Sorts files into media kinds by comparing their extensions with lists of wildcard patterns,
 * ignoring case. Only the name counts, apart from the check for directories; file contents are not
 * read.
 */
#include "database/browser/FileKinds.h"

namespace samples
{
const juce::String FileKinds::audio { "*.wav;*.aif;*.aiff;*.mp3;*.m4a;*.aac;*.flac;*.ogg;*.wma;" };
const juce::String FileKinds::video { "*.mp4;*.avi;*.mpg;*.mpeg;*.m2v;*.m4v;*.mkv;*.vob;*.flv;*.divx;*.mov;*.webm;*.wmv;" };
const juce::String FileKinds::picture { "*.jpg;*.jpeg;*.png;*.bmp;*.gif;" };
const juce::String FileKinds::live { "*.glsl" };
const juce::String FileKinds::sequence { "*.mid;*.midi" };

bool FileKinds::listHasExtension (const juce::String& wildcardList, const juce::String& extension)
{
    // Whole patterns only: ".aif" must not pass as part of ".aiff", nor "" as part of anything.
    const auto wanted = extension.startsWithChar ('.') ? extension.substring (1) : extension;
    if (wanted.isEmpty())
        return false;

    // Commas separate patterns as well as semicolons, and a pattern may be written "*.wav" or
    // plain "wav".
    auto patterns = juce::StringArray::fromTokens (wildcardList, ";,", "");
    for (auto pattern : patterns)
    {
        pattern = pattern.trim();
        if (pattern.startsWith ("*."))
            pattern = pattern.substring (2);
        if (pattern.equalsIgnoreCase (wanted))
            return true;
    }
    return false;
}

bool FileKinds::nameMatchesList (const juce::String& fileName, const juce::String& wildcardList)
{
    const auto extension = juce::File::createFileWithoutCheckingPath (fileName).getFileExtension();
    for (auto pattern : juce::StringArray::fromTokens (wildcardList, ";,", ""))
    {
        pattern = pattern.trim();
        if (pattern.isEmpty())
            continue;
        // A plain "*.wav" is compared by extension, while patterns such as "kick*" or "*.mp?" are
        // matched against the whole file name.
        const bool extensionPattern = pattern.startsWith ("*.") && ! pattern.substring (2).containsAnyOf ("*?");
        if (extensionPattern ? listHasExtension (pattern, extension) : fileName.matchesWildcard (pattern, true))
            return true;
    }
    return false;
}

bool FileKinds::isOfKind (const juce::File& file, const juce::String& wildcardList)
{
    // A folder called "loops.wav" is refused despite its name; a path where nothing exists is not
    // a directory and is still judged by its extension.
    return ! file.isDirectory() && listHasExtension (wildcardList, file.getFileExtension());
}
} // namespace samples
