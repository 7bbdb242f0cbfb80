// The pad's "MediaId" and "MediaPath": which media the control chain may name (database
// rows and other pads of the grid) and the local UI's file drop, the one way a file
// reaches a pad.

#include "engine/pads/Pad.h"

#include "audio_engine/formats/MediaFormats.h"
#include "database/rows/SamplePad.h"
#include "database/rows/SampleTrack.h"
#include "engine/pads/MediaIdText.h"
#include "engine/pads/PadSession.h"
#include "foundation/core/RealtimeChecks.h"

namespace quelbrane_engine
{
void Pad::callOnMessageThread (std::function<void()> call)
{
    jassert (! core::isRealtimeThread());
    if (isOnMessageThread())
    {
        call();
        return;
    }
    // Control thread -> message thread: the queue is guarded by its lock, which neither
    // side holds while it runs a call; the flag lets the relay skip the lock when idle.
    {
        const std::lock_guard<std::mutex> guard (queuedCallsLock);
        queuedCalls.push_back (std::move (call));
    }
    queuedCallsPending.store (true);
}

void Pad::runQueuedCalls()
{
    if (! queuedCallsPending.exchange (false))
        return;
    std::vector<std::function<void()>> calls;
    {
        const std::lock_guard<std::mutex> guard (queuedCallsLock);
        calls.swap (queuedCalls);
    }
    for (auto& call : calls)
        call();
}

void Pad::setMediaId (const juce::String& text)
{
    if (! isOnMessageThread())
    {
        callOnMessageThread ([this, text] { setMediaId (text); });
        return;
    }
    const auto mediaId = MediaIdText::parse (text);
    switch (mediaId.kind)
    {
        case MediaIdText::Kind::empty:
            unload (true);
            break;
        case MediaIdText::Kind::duplicate:
            if (mediaId.column != getGridColumn() || mediaId.row != row)
                duplicateFrom (mediaId.column, mediaId.row);
            break;
        case MediaIdText::Kind::move:
            if (mediaId.column != getGridColumn() || mediaId.row != row)
            {
                const int columnOffset = kind == drumPad ? gridSize : 0;
                if (auto* target = session.findPad (mediaId.column + columnOffset, mediaId.row))
                {
                    // The session counts drum columns after ten loop columns, whatever the edition.
                    const int sessionOffset = kind == drumPad ? 10 : 0;
                    session.padMoved (getGridColumn() + sessionOffset, row, mediaId.column + sessionOffset, mediaId.row);
                    swapWith (*target);
                }
            }
            break;
        case MediaIdText::Kind::row:
            if (auto* database = getPadDatabase())
                if (auto item = database->getItem (mediaId.table, mediaId.rowId); item != nullptr && applyElement (item, true))
                    postString (mediaIdControl, mediaId.toText());
            break;
        case MediaIdText::Kind::filesystem:
            // A control carries no origin (a mapping, a skin, a script or a remote client
            // alike): a path from the control chain is never opened. Local UI: setMediaPath.
            repostString (mediaIdControl, getMediaId());
            break;
        case MediaIdText::Kind::invalid: break;
    }
}

void Pad::setMediaPathFromControl (const juce::String& path)
{
    juce::ignoreUnused (path);
    // Refused for the same reason as the "filesystem" form of "MediaId"; the path the pad
    // holds is posted back so the sender sees that nothing changed.
    repostString (mediaPathControl, getMediaPathText());
}

bool Pad::setMediaPath (const juce::String& path)
{
    jassert (isOnMessageThread());
    if (! juce::File::isAbsolutePath (path))
        return false;
    const juce::File file (path);
    auto* database = getPadDatabase();
    if (database == nullptr || ! file.existsAsFile() || file.getSize() == 0)
        return false;

    juce::NamedValueSet values { { "name", file.getFileNameWithoutExtension() },
                                 { "filePath", file.getFullPathName() },
                                 { "isUser", 1 } };
    if (file.hasFileExtension (".mid"))
    {
        values.set ("mediaTypeId", samples::SampleTrack::sequenceMedia);
    }
    else
    {
        juce::AudioFormatManager formats;
        vorx::registerMediaFormats (formats);
        auto opened = vorx::openMediaReader (file.getFullPathName(), formats);
        if (opened.reader == nullptr || opened.reader->sampleRate <= 0.0)
            return false;
        values.set ("mediaTypeId", samples::SampleTrack::audioMedia);
        values.set ("duration", static_cast<double> (opened.reader->lengthInSamples) / opened.reader->sampleRate);
    }
    const auto id = database->insertOrFail (samples::SampleTrack::tableName, values);
    if (id < 0)
        return false;
    return applyElement (database->getTrackItem (id), true);
}
} // namespace quelbrane_engine
