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

bool isDroppableAudioFile (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return false;
    const juce::File file (path);
    // A MIDI file is a sequence the pad would take, not audio.
    if (! file.existsAsFile() || file.getSize() == 0 || file.hasFileExtension (".mid;.midi"))
        return false;
    juce::AudioFormatManager formats;
    vorx::registerMediaFormats (formats);
    const auto opened = vorx::openMediaReader (file.getFullPathName(), formats);
    // A picture opens as media too, but without a sound.
    return opened.reader != nullptr && opened.reader->sampleRate > 0.0 && opened.reader->numChannels > 0
           && opened.reader->lengthInSamples > 0;
}

bool loadDroppedFile (int column, int row, const juce::String& path, const PadLoader& load)
{
    if (column < 1 || column > gridColumns || row < 1 || row > gridRows || ! load || ! isDroppableAudioFile (path))
        return false;
    juce::MessageManager::callAsync ([load, column, row, file = juce::File (path)] { load (column, row, file); });
    return true;
}

void loadOnSessionPad (int column, int row, const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* session = quelbrane_engine::Session::getInstance())
        if (auto* pad = session->getPad (column - 1, row - 1))
            pad->setMediaPath (file.getFullPathName());
}

void installScriptHook()
{
    sorvane::ScriptFunctionServices services;
    services.loadFileOnPad = [] (int column, int row, const juce::String& path)
    { return loadDroppedFile (column, row, path, &loadOnSessionPad); };
    sorvane::setScriptFunctionServices (std::move (services));
}
} // namespace quelbrane_program::pad_file_drop
