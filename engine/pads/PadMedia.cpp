/*
 * Changes what a pad holds and tells its controls about it. loadMedia clears the old media, takes
 * beats, tempo and loop from the pattern file or the playing row, then starts creating a reader; a
 * reader that fails on unreadable media ends in forgetUnreadableMedia. Loading, failure and
 * unloading share releaseMedia, which clears paths and play state but leaves the database rows
 * alone. refreshMediaStates sends names, ids and settings to the controls, and also launches a
 * start that was waiting for its media. The work is done on the message thread, where the unload
 * calls are relayed.
 */
#include "engine/pads/Pad.h"

#include "audio_engine/formats/MediaFormats.h"
#include "audio_engine/sources/MediaSource.h"
#include "database/rows/SamplePad.h"
#include "database/rows/SampleTrack.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/AsyncReaderFactory.h"
#include "engine/pads/MediaIdText.h"
#include "engine/pads/PadSession.h"
#include "framework/services/Tracker.h"

namespace quelbrane_engine
{
namespace
{
/** Stops listening to a row and drops it. */
template <typename Row>
void padMediaReleaseRow (std::unique_ptr<Row>& row, samples::CollectionGenericElement::Listener* listener)
{
    if (row == nullptr)
        return;
    row->removeListener (listener);
    row.reset();
}

/** The media type's name for the usage event ("Audio"...), its decimal text for an id
    outside the table. */
juce::String padMediaTypeLabel (int mediaTypeId)
{
    if (mediaTypeId < samples::SampleTrack::invalidMedia || mediaTypeId > samples::SampleTrack::sequenceMedia)
        return juce::String (mediaTypeId);
    return samples::SampleTrack::getMediaTypeName (mediaTypeId);
}
} // namespace

void Pad::loadMedia (const juce::String& path)
{
    jassert (isOnMessageThread());
    const bool hasInstalledMedia = processor != nullptr && processor->getMediaSource() != nullptr;
    // With a substitute, mediaPath holds the track's file and audioSubstitutePath the file passed
    // in, so a match with either means the media is already set. forceReload overrides the
    // mediaPath match only. A repeated load resends the states if a source is installed and
    // otherwise changes nothing.
    if ((audioSubstitutePath.isNotEmpty() && path == audioSubstitutePath) || (path == mediaPath && ! forceReload))
    {
        if (hasInstalledMedia)
            refreshMediaStates();
        return;
    }

    cancelPendingAction();
    releaseMedia();

    mediaDurationMs = -1.0;
    visualMedia = false;
    sequenceMedia = false;
    // A drum pattern: no audio, one beat every 500 ms; the sequencer reads the notes.
    const bool patternFile = path.endsWithIgnoreCase (".mid");
    if (patternFile)
    {
        silentMedia = true;
        sequenceMedia = true;
        loopStart = 0.0;
        loopLength = 1.0;
        mediaBeats = 0;
        // A path that is not absolute, or a pattern that fails to load, leaves mediaBeats at 0 and
        // so the duration at 0 ms.
        if (sequencer != nullptr && juce::File::isAbsolutePath (path) && sequencer->load (juce::File (path)))
            mediaBeats = juce::roundToInt (sequencer->getLoadedLengthBeats());
        mediaBpm = 120.0;
        // 500 ms is one beat at 120 BPM, so a 16-beat pattern lasts 8000 ms.
        mediaDurationMs = 500.0 * mediaBeats;
    }
    if (auto* row = getPlayingRow(); row != nullptr && ! patternFile)
    {
        mediaBpm = row->getBpm();
        mediaBeats = row->getBeats();
        loopStart = row->getPartialStart();
        loopLength = row->getPartialLength();
        const double packBpm = session.getPackBpm();
        // A tempo that rounds to -1 makes the media follow the pack: 8 beats at a pack tempo of
        // 120 give 60000 / 120 * 8 = 4000 ms. Without a pack tempo or a beat count, the row's own
        // duration in seconds is used.
        if (juce::roundToInt (mediaBpm) == -1 && packBpm > 0.0 && mediaBeats > 0)
            mediaDurationMs = 60000.0 / packBpm * mediaBeats;
        else
            mediaDurationMs = row->getDuration() * 1000.0;
    }
    if (trackRow != nullptr)
    {
        const int type = trackRow->getMediaTypeId();
        // A range test, so it depends on the order of the media type constants: a new type placed
        // between videoMedia and generatorMedia becomes visual too.
        visualMedia = type >= samples::SampleTrack::videoMedia && type <= samples::SampleTrack::generatorMedia;
        // Live and generator media count as silent unless a substitute row is there to supply
        // sound.
        silentMedia = patternFile || (substituteRow == nullptr && (type == samples::SampleTrack::liveMedia || type == samples::SampleTrack::generatorMedia));
        sequenceMedia = patternFile || type == samples::SampleTrack::sequenceMedia;
        if (auto* tracker = google_analytics::getTracker())
            tracker->sendEvent ("SESSION", "MediaType", padMediaTypeLabel (type), type);
    }
    else
    {
        silentMedia = patternFile;
    }
    if (getPlayingRow() == nullptr && ! patternFile)
    {
        mediaBeats = 0;
        mediaBpm = 0.0;
        loopStart = -1.0;
    }

    // The track's file stays the pad's main path even though the path passed in is the
    // substitute's; the early return at the top relies on this split.
    if (substituteRow != nullptr && trackRow != nullptr)
    {
        mediaPath = trackRow->getFile();
        audioSubstitutePath = path;
    }
    else
    {
        mediaPath = path;
    }
    mediaPresent.store (mediaPath.isNotEmpty() || audioSubstitutePath.isNotEmpty());
    mediaMissing.store (false);

    startReaderCreation (1);
    publishPadState (false);
}

void Pad::forgetUnreadableMedia (int errorCode)
{
    jassert (isOnMessageThread());
    // A missing file keeps its place (it may come back), as does a cancelled load; a media
    // that is there but cannot be read would otherwise leave the pad looking loaded while
    // it plays nothing.
    const auto result = static_cast<vorx::MediaLoadResult> (errorCode);
    if (result != vorx::MediaLoadResult::fileTooBig && result != vorx::MediaLoadResult::unknownFormat
        && result != vorx::MediaLoadResult::invalidFile)
        return;
    juce::Logger::writeToLog ("Pad media not loaded (" + AsyncReaderFactory::getLoadErrorText (errorCode) + "): " + loadRequest.file);
    // Taken before releaseMedia cancels the load that loadRequest describes, since the session is
    // told of the file afterwards.
    const auto unreadable = loadRequest.file;
    releaseMedia();
    lastLoadError = errorCode;
    refreshMediaStates();
    callListeners (2, 0.0);
    // Column and row are sent one higher than they are held: column 0, row 2 is reported as 1, 3.
    session.mediaLoadFailed (getGridColumn() + 1, row + 1, unreadable, errorCode);
}

// Answers true when there is no processor or when it lets its media go. unload drops the rows only
// on true, while loadMedia and forgetUnreadableMedia carry on regardless. The rows must survive
// this call, because loadMedia reads them right after it.
bool Pad::releaseMedia()
{
    jassert (isOnMessageThread());
    // A reader still on its way is for the media that go now.
    cancelReaderCreation();
    mediaPath.clear();
    audioSubstitutePath.clear();
    mediaPresent.store (false);
    playPositionSeconds = -1;
    playing.store (false);
    visualMedia = false;
    sequenceMedia = false;
    notifyPlayingChanged();
    postString (playPositionControl, {});
    if (substituteRow != nullptr || forceReload)
    {
        forceReload = false;
        // Read before unloadMedia below, so it records whether the processor was still running
        // when the old media was released.
        processorBusy = processor != nullptr && processor->getPlayState() != PadAudioProcessor::stopped;
    }
    stopEnvelopeTimer();
    return processor == nullptr || processor->unloadMedia();
}

void Pad::unloadFromPack()
{
    // Control thread (MIDI, remote, script) -> message thread: the rows and the media are
    // let go of only there, at the relay's next round, never under the message thread's
    // feet; a call still queued when the pad goes is deleted with it, unrun.
    callOnMessageThread ([this] { unload (true); });
}

void Pad::unloadKeepingPack()
{
    callOnMessageThread ([this] { unload (false); });
}

// When the processor does not let go, the rows, the placement and the loaded sequence are all
// kept; the quantise flag is still set and the listeners are still called.
void Pad::unload (bool removeFromPack)
{
    jassert (isOnMessageThread());
    cancelPendingAction();
    if (releaseMedia())
    {
        padMediaReleaseRow (trackRow, this);
        padMediaReleaseRow (substituteRow, this);
        if (padRow != nullptr)
        {
            // Stops listening first, so that removing the placement cannot call back into this
            // pad.
            padRow->removeListener (this);
            // Only the placement goes: the track stays in the collection with its file.
            if (removeFromPack)
                padRow->removeWith (false, false);
            padRow.reset();
        }
        mediaMissing.store (false);
        audioSubstitutePresent.store (false);
        // The paths and rows are gone by now, so this takes the empty branch: it blanks the texts
        // and resets play mode, link group and choke group.
        refreshMediaStates();
        if (sequencer != nullptr && sequencer->hasLoadedSequence())
            sequencer->unload();
    }
    followPackQuantize.store (true);
    callListeners (2, 0.0);
}

// Works from three cases: a track row supplies names and ids; a file without a row is named after
// its path; an empty pad is blanked. The atomics are stored before the outputs are sent, as the
// outputs read them back.
void Pad::refreshMediaStates()
{
    jassert (isOnMessageThread());
    const bool withMedia = mediaPresent.load();
    if (trackRow != nullptr)
    {
        postString (mediaNameControl, trackRow->getName());
        postString (mediaIdControl, MediaIdText::forRow (samples::SampleTrack::tableName, trackRow->getId()).toText());
        mediaTypeId.store (trackRow->getMediaTypeId());
        mediaInstrumentId.store (static_cast<std::int32_t> (trackRow->getInstrumentId()));
        mediaSampleTypeId.store (static_cast<std::int32_t> (trackRow->getTypeId()));
        postString (mediaKeyControl, trackRow->getKeyName());
        postString (mediaInstrumentControl, trackRow->getInstrumentName());
        postString (recordLengthStringControl, juce::String (session.getRecordLength()));
        sendOutputValue (recordLengthControl, control::ControlValue::integer (getRecordLengthIndex()));
        // A placement without a channel of its own takes the default of its half of the pack.
        if (padRow != nullptr && kind == drumPad)
            setDrumMixerChannel (padRow->getMixerChannel() >= 0 ? padRow->getMixerChannel() : defaultMixerChannel());
        postMediaDescription();
    }
    else
    {
        if (withMedia)
        {
            // The name is the file name without folder or extension, so a path ending in
            // "kick.wav" shows as "kick".
            postString (mediaNameControl, juce::File::createFileWithoutCheckingPath (mediaPath).getFileNameWithoutExtension());
            postString (mediaIdControl, MediaIdText::forPath (mediaPath).toText());
        }
        else
        {
            for (int number : { (int) mediaNameControl, (int) mediaIdControl, (int) mediaKeyControl, (int) mediaInstrumentControl,
                                (int) playPositionControl })
                postString (number, {});
            // Reset only when the pad is empty; a file without a track row keeps its play mode,
            // link and choke settings.
            setPlayModeId (noPlayMode);
            setLinkGroup (0);
            setLinkLauncher (false);
            setChokeGroup (0);
        }
        mediaTypeId.store (samples::SampleTrack::invalidMedia);
        mediaInstrumentId.store (-1);
        mediaSampleTypeId.store (0);
        postMediaDescription();
    }
    sendOutputValue (mediaTypeIdControl, control::ControlValue::integer (mediaTypeId.load()));
    sendOutputValue (mediaInstrumentIdControl, control::ControlValue::integer (mediaInstrumentId.load()));
    sendOutputValue (mediaSampleTypeIdControl, control::ControlValue::integer (mediaSampleTypeId.load()));
    refreshVideoValues();
    refreshIsfValues();
    applySoundSettingsFromRows();

    postString (mediaPathControl, mediaPath);
    postString (audioSubstituteMediaPathControl, substituteRow != nullptr ? audioSubstitutePath : juce::String());
    postString (audioSubstituteMediaNameControl, substituteRow != nullptr ? substituteRow->getName() : juce::String());
    sendOutputValue (hasAudioSubstituteControl, control::ControlValue::logic (audioSubstitutePresent.load()));
    sendOutputValue (playControl, control::ControlValue::logic (playing.load()));
    sendOutputValue (stateControl, control::ControlValue::logic (stateValue.load()));
    // Comes after the resets for an empty pad, so the values stored with a placement win over
    // them.
    if (padRow != nullptr)
    {
        setLinkGroup (padRow->getLinkGroup());
        setLinkLauncher (padRow->getLinkLauncher() != 0);
        setChokeGroup (padRow->getChokeGroup());
    }
    publishPadState (false);
    if (padRow != nullptr)
    {
        setReplaySequenceQuantizeValue (padRow->getReplaySequenceQuantize());
        setPlayModeId (padRow->getPlayModeId());
    }

    // Media taken over from a pad that was playing start where they now are, once here.
    if (startWhenInstalled && processor != nullptr && processor->getMediaSource() != nullptr)
    {
        // Cleared before the launch, so a refresh set off by it cannot start the pad twice. Until
        // a source is installed the flag stays set, and a later refresh does the launch.
        startWhenInstalled = false;
        launchState (true, quantizeNone);
    }
}

} // namespace quelbrane_engine
