// The files and the track description of a pad recording.

#include "engine/pads/Pad.h"

#include "database/core/Collection.h"
#include "database/core/Database.h"
#include "database/rows/SampleTrack.h"
#include "engine/graph/clocks/BeatClock.h"
#include "engine/pads/PadSession.h"

namespace quelbrane_engine
{
namespace pad_recording_files_detail
{
/** The "sampleSources" id of a pad's own recording. */
constexpr int recordedSampleSource = 6;
/** The "sampleTypes" id the recordings are given. */
constexpr int recordedSampleType = 1;
} // namespace pad_recording_files_detail

// Fills recordingDescription with the values of the take's future track row. It must run before
// makeRecordingFile, which takes the file's name from it; filePath is added only once the take has
// been written.
void Pad::prepareRecordingDescription (int beats, bool pattern)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace pad_recording_files_detail;
    const juce::String base (pattern ? "Pattern" : "Record");
    auto* database = getPadDatabase();
    auto* clock = session.getBeatClock();
    const double tempo = clock != nullptr ? clock->getTempo() : 0.0;

    auto* description = new juce::DynamicObject();
    description->setProperty ("name", database != nullptr ? database->makeUniqueName (samples::SampleTrack::tableName, base) : base);
    // Seconds, not milliseconds: 8 beats at 120 bpm give 60 / 120 * 8 = 4.0. With no clock or a
    // zero tempo the duration is 0, so nothing is divided by zero.
    description->setProperty ("duration", tempo > 0.0 ? 60.0 / tempo * beats : 0.0);
    description->setProperty ("bpm", tempo);
    description->setProperty ("typeId", recordedSampleType);
    description->setProperty ("isUser", 1);
    description->setProperty ("beats", beats);
    description->setProperty ("sampleSourceId", recordedSampleSource);
    if (auto* collection = samples::Collection::getInstanceWithoutCreating())
    {
        description->setProperty ("styleId", static_cast<juce::int64> (collection->getStyleId ({})));
        description->setProperty ("keyId", static_cast<juce::int64> (collection->getKeyId ({})));
    }
    // The var takes a counted reference to the object, so it needs no delete, and the previous
    // take's description is let go.
    recordingDescription = juce::var (description);
}

// Null means that no folder or file could be opened; toggleRecord then abandons the take and
// deletes recordingFile.
std::unique_ptr<juce::OutputStream> Pad::createRecordingFile()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto file = makeRecordingFile (".wav");
    if (file == juce::File())
        return nullptr;
    auto stream = std::make_unique<juce::FileOutputStream> (file, recordingStreamBufferBytes);
    if (! stream->openedOk())
        return nullptr;
    return stream;
}

// Chooses the path and keeps it in recordingFile for the take's end, without creating the file
// itself. An empty File reports failure.
juce::File Pad::makeRecordingFile (const juce::String& extension)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto folder = session.getRecordingsFolder();
    if (folder == juce::File() || ! folder.createDirectory())
        return recordingFile = juce::File();
    // The fallback name serves when no description holds one.
    const auto name = recordingDescription.getProperty ("name", juce::String (extension == ".mid" ? "Pattern" : "Record")).toString();
    recordingFile = recordingFileIn (folder, name, juce::Time::getCurrentTime(), extension);
    return recordingFile;
}

juce::File Pad::recordingFileIn (const juce::File& folder, const juce::String& name, const juce::Time& time,
                                 const juce::String& extension)
{
    // Hyphens part the time because createLegalFileName strips colons. The extension is added
    // afterwards, so shortening a long name cannot cut it off.
    const auto stem = juce::File::createLegalFileName (name + " " + time.formatted ("%Y-%m-%d %H-%M-%S"));
    auto file = folder.getChildFile (stem + extension);
    // Takes sharing a name and second are told apart: the next becomes "(2)", then "(3)".
    for (int n = 2; file.exists(); ++n)
        file = folder.getChildFile (stem + " (" + juce::String (n) + ")" + extension);
    return file;
}
} // namespace quelbrane_engine
