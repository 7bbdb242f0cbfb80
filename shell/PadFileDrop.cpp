/*
 * Checks a file dropped on a grid pad on the caller's thread, then loads it later on the message
 * thread. addScriptHook installs loadDroppedFile with loadOnSessionPad as its loader. Control
 * returns to the script before the loader runs, so an empty answer means the load was posted, not
 * that it has happened.
 */
#include "shell/PadFileDrop.h"

#include "audio_engine/formats/MediaFormats.h"
#include "engine/pads/Pad.h"
#include "engine/session/Session.h"
#include "skin/scripting/ScriptFunctions.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

namespace quelbrane_program::pad_file_drop
{
namespace
{
constexpr int gridColumns = 10;
constexpr int gridRows = 10;
} // namespace

juce::String whyNotDroppable (const juce::String& path)
{
    using vorx::MediaLoadResult;
    const auto refusal = [] (MediaLoadResult result) { return vorx::getLoadErrorText (static_cast<int> (result)); };
    // The absolute-path test comes first because juce::File expects a full path.
    if (! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
        return refusal (MediaLoadResult::fileNotFound);
    const juce::File file (path);
    if (file.getSize() == 0)
        return refusal (MediaLoadResult::invalidFile);
    // A MIDI file is a sequence the pad would take, not audio.
    if (file.hasFileExtension (".mid;.midi"))
        return refusal (MediaLoadResult::unknownFormat);
    // Made afresh for each call, so calls on different threads share no format list.
    juce::AudioFormatManager formats;
    vorx::registerMediaFormats (formats);
    const auto opened = vorx::openMediaReader (file.getFullPathName(), formats);
    if (opened.result != MediaLoadResult::noError)
        return refusal (opened.result);
    // A picture opens as media too, but without a sound.
    const auto* reader = opened.reader.get();
    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels == 0 || reader->lengthInSamples <= 0)
        return refusal (MediaLoadResult::invalidFile);
    return {};
}

juce::String loadDroppedFile (int column, int row, const juce::String& path, const PadLoader& load)
{
    // Columns 0 and 11 are both refused. An empty loader is refused here too, since calling it
    // later would throw on the message thread.
    if (column < 1 || column > gridColumns || row < 1 || row > gridRows || ! load)
        return vorx::getLoadErrorText (static_cast<int> (vorx::MediaLoadResult::noReader));
    auto why = whyNotDroppable (path);
    if (why.isNotEmpty())
        return why;
    // Everything is captured by value, because the caller's references may be gone when the
    // message runs.
    juce::MessageManager::callAsync ([load, column, row, file = juce::File (path)] { load (column, row, file); });
    return {};
}

void loadOnSessionPad (int column, int row, const juce::File& file)
{
    // The session is looked up only now, as it may have ended since the post. Pads count from 0
    // here: column 1, row 1 becomes getPad (0, 0).
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* session = quelbrane_engine::Session::getInstance())
        if (auto* pad = session->getPad (column - 1, row - 1))
            pad->setMediaPath (file.getFullPathName());
}

void addScriptHook (sorvane::ScriptFunctionServices& services)
{
    services.loadFileOnPad = [] (int column, int row, const juce::String& path)
    { return loadDroppedFile (column, row, path, &loadOnSessionPad); };
}
} // namespace quelbrane_program::pad_file_drop
