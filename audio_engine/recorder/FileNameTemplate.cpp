/*
 * Turns a pattern into a legal file name, finds a free variant of it in the folder and claims that
 * name on disk. Each step builds on the one before: claimFile calls buildFile, which calls
 * buildName. The first two steps create nothing, so a name they return can still be taken by
 * someone else; the exclusive creation in claimFile settles who owns it.
 */
#include "audio_engine/recorder/FileNameTemplate.h"

#include <fcntl.h>
#include <unistd.h>

namespace vorx
{
namespace
{
juce::String twoDigits (int value) { return juce::String (value).paddedLeft ('0', 2); }

juce::String yearText (const juce::Time& t) { return juce::String (t.getYear()); }
juce::String shortYearText (const juce::Time& t) { return juce::String (t.getYear()).substring (2, 4); }
juce::String monthNumberText (const juce::Time& t) { return twoDigits (t.getMonth() + 1); }
juce::String monthNameText (const juce::Time& t) { return t.getMonthName (false); }
juce::String dayNumberText (const juce::Time& t) { return twoDigits (t.getDayOfMonth()); }
juce::String dayNameText (const juce::Time& t) { return t.getWeekdayName (false); }
juce::String hour24Text (const juce::Time& t) { return twoDigits (t.getHours()); }
// Midnight and noon both give "12", and 15:00 gives "03", the same text as 3:00.
juce::String hour12Text (const juce::Time& t) { return twoDigits (t.getHoursInAmPmFormat()); }
juce::String minuteText (const juce::Time& t) { return twoDigits (t.getMinutes()); }
juce::String secondText (const juce::Time& t) { return twoDigits (t.getSeconds()); }

// A name made of dots only would name the folder itself or its parent.
bool namesAFolder (const juce::String& name) { return name.isEmpty() || name.containsOnly ("."); }

// Takes the name for this process alone: O_EXCL fails when anything already has it.
bool createExclusively (const juce::File& file)
{
    // The descriptor is closed again at once; the empty file left behind is what holds the name
    // until the stream opens it.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close (fd);
    return true;
}
} // namespace

// Matching is case-sensitive, so "%M" is the month's number and "%m" its name.
const FileNameTemplate::Token FileNameTemplate::tokens[10] = {
    { "%Y", "%{year}", yearText },          { "%y", "%{shortyear}", shortYearText },
    { "%M", "%{monthnum}", monthNumberText }, { "%m", "%{month}", monthNameText },
    { "%D", "%{daynum}", dayNumberText },    { "%d", "%{day}", dayNameText },
    { "%H", "%{hour24}", hour24Text },       { "%h", "%{hour}", hour12Text },
    { "%i", "%{minute}", minuteText },       { "%s", "%{second}", secondText },
};

juce::String FileNameTemplate::buildName (const juce::Time& time, const juce::StringPairArray& metadata) const
{
    // "%%" is a literal "%": the text between escapes is expanded on its own, so an escaped
    // "%" never joins the letter after it into a placeholder ("%%Y" stays "%Y").
    juce::StringArray pieces;
    for (auto rest = pattern;;)
    {
        const int at = rest.indexOf ("%%");
        if (at < 0)
        {
            pieces.add (rest);
            break;
        }
        // The text before the escape becomes a piece and the scan goes on after both signs:
        // "100%%Y" gives "100" and "Y", which the join below turns into "100%Y".
        pieces.add (rest.substring (0, at));
        rest = rest.substring (at + 2);
    }

    const auto& keys = metadata.getAllKeys();
    const auto& values = metadata.getAllValues();
    for (auto& piece : pieces)
    {
        for (const auto& token : tokens)
            piece = piece.replace (token.shortForm, token.value (time)).replace (token.longForm, token.value (time));
        // Metadata goes in after the date placeholders, so a title that contains "%Y" keeps it as
        // plain text.
        for (int i = 0; i < keys.size(); ++i)
        {
            // A tag matches in all lower or all upper case: "%{artist}" gives the value as stored,
            // "%{ARTIST}" gives it in capitals, and "%{Artist}" stays unexpanded. An empty value
            // reads "Unknown " plus the key.
            const auto tag = "%{" + keys[i].toLowerCase() + "}";
            const auto value = values[i].isNotEmpty() ? values[i] : "Unknown " + keys[i];
            piece = piece.replace (tag, value).replace (tag.toUpperCase(), value.toUpperCase());
        }
    }
    const auto expanded = pieces.joinIntoString ("%");

    auto name = lead + expanded + suffix;
    if (! extension.startsWithChar ('.'))
        name << '.';
    name << extension;

    // Path separators are removed here, so an artist such as "AC/DC" becomes "ACDC" instead of
    // naming a subfolder.
    auto legal = juce::File::createLegalFileName (name);
    return namesAFolder (legal) ? "Recording" + legal : legal;
}

juce::File FileNameTemplate::buildFile (const juce::Time& time, const juce::StringPairArray& metadata) const
{
    const auto file = folder.getChildFile (buildName (time, metadata));
    if (! file.exists())
        return file;
    const auto stem = file.getFileNameWithoutExtension();
    const auto extensionPart = file.getFileExtension();
    for (int number = 2;; ++number)
    {
        // The number goes before the extension, so a taken "Take.wav" leads to "Take (2).wav".
        auto sibling = folder.getChildFile (stem + " (" + juce::String (number) + ")" + extensionPart);
        if (! sibling.exists())
            return sibling;
    }
}

std::unique_ptr<juce::FileOutputStream> FileNameTemplate::claimFile (const juce::Time& time, const juce::StringPairArray& metadata,
                                                                    int bufferSize, juce::File& claimed) const
{
    // Cleared first and set again just before success, so on failure the caller is left with an
    // empty File.
    claimed = juce::File();
    if (! folder.createDirectory())
        return nullptr;

    // Another writer may take a free name between the check and the creation; a handful of
    // retries covers that, a folder that refuses every creation ends it.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto file = buildFile (time, metadata);
        if (file.getParentDirectory() != folder)
            return nullptr;
        if (! createExclusively (file))
        {
            // Creation failed although nothing has the name, so the folder itself refuses and
            // another try would not help. If the name does exist, the next attempt lets buildFile
            // pick a new one.
            if (! file.exists())
                return nullptr;
            continue;
        }
        // JUCE opens an existing file at its end; the file just created is empty, so writing
        // starts at 0.
        auto stream = std::make_unique<juce::FileOutputStream> (file, bufferSize);
        if (stream->failedToOpen())
        {
            // Removes the empty file this call created, which would otherwise keep the name taken.
            file.deleteFile();
            return nullptr;
        }
        claimed = file;
        return stream;
    }
    return nullptr;
}
} // namespace vorx
