/*
 * Records drum pad hits against the beat clock, replays them as a loop, and hands finished takes
 * to a MIDI file. Message-thread calls change the sequences under the lock and set request flags;
 * each block turns those flags into a state in updateState, then either records or plays. The
 * playback sequence has two uses: a requantised copy of the loaded one while playing, and a folded
 * monitor of the take while recording. Endings travel back as flags that the timer delivers to the
 * owner. Vectors used by the block must be reserved beforehand on the message thread.
 */
#include "engine/graph/sequencer/Sequencer.h"

#include "engine/graph/sequencer/MidiFileSequence.h"
#include "engine/graph/sequencer/SequencerServices.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace quelbrane_engine
{
namespace sequencerdetail
{
// Must agree with the 256 slots of heldPads and releaseShift, since isTrackedPad guards the
// indexing into both.
constexpr std::size_t padSlots = 256;
// Room for the releases that close every held pad.
constexpr std::size_t closingRoom = padSlots;

bool isTrackedPad (std::int32_t padIndex)
{
    return padIndex >= 0 && static_cast<std::size_t> (padIndex) < padSlots;
}
} // namespace sequencerdetail

Sequencer::Sequencer (SequenceOwner& o, SequencerServices& s) : owner (o), services (s)
{
}

Sequencer::~Sequencer()
{
    // Stopped here because timerCallback uses members that are gone by the time a base destructor
    // runs.
    stopTimerForGood();
}

// Takes no lock and no time stamp: the hit gets its time from the block that drains the queue.
// Hits are refused while a clear is pending, as that block empties the queue too.
void Sequencer::recordHit (int padIndex, bool pressed)
{
    if (! recordingRequest.load() || clearRequest.load())
        return;
    if (! hits.push ({ padIndex, pressed }))
        droppedHits.fetch_add (1);
}

// Sizes the vectors the block fills, so that it need not allocate. The caller holds the lock,
// because growing a vector moves its storage. Creating the playback sequence here also gives
// rebuildMonitor one to fill when nothing was ever played.
void Sequencer::reserveWorkingSpace (std::size_t events)
{
    const std::size_t room = events + sequencerdetail::closingRoom;
    if (playback == nullptr)
        playback = std::make_unique<Sequence>();
    playback->events.reserve (room);
    toPlay.reserve (room);
    sortScratch.reserve (room);
    sortOrder.reserve (room);
}

void Sequencer::startRecording (const juce::File& file, double lengthBeats, bool restartFlag)
{
    // An ending still waiting for the timer belongs to the previous take.
    deliverEndings();
    if (recordingRequest.load() || getState() == recording)
        return;

    auto newTake = std::make_unique<Sequence>();
    newTake->length = lengthBeats * sequenceTicksPerBeat;
    bool continuesLoaded = false;
    {
        const std::lock_guard<core::CheckedMutex> guard (lock);
        const std::size_t loadedEvents = loaded != nullptr ? loaded->events.size() : 0;
        newTake->events.reserve (takeCapacity + loadedEvents + sequencerdetail::closingRoom);
        // A take continues the loaded sequence only if the whole beats agree: a loaded length of
        // 4100 ticks is 8.2 beats and matches a request for 8.
        continuesLoaded = loaded != nullptr && ! loaded->events.empty() && services.isRecordLengthFromPad()
                          && std::floor (loaded->length / sequenceTicksPerBeat) == std::floor (lengthBeats);
        if (continuesLoaded)
        {
            newTake->events.assign (loaded->events.begin(), loaded->events.end());
            closeHeldPads (newTake->events, newTake->length);
        }
        // The loaded loop counts as a finished pass, so recording begins in pass 1. With a length
        // of 2000, new hits are stamped from 2000 on, after the loaded events.
        passCount = continuesLoaded ? 1 : 0;
        overdub = continuesLoaded;
        reserveWorkingSpace (newTake->events.capacity());
        // The old take is freed here, on the message thread, under the lock the block try-locks.
        take = std::move (newTake);
        loopLength.store (take->length);
        outputFile = file;
        positionInLoop.store (0.0);
        recordTime = 0.0;
        recordStart = 0.0;
        newPass = false;
        recordedPasses.store (0);
        restart.store (restartFlag);
        // Without a restart the take counts from the beat at which updateState enters recording.
        // With one, recordingStep holds the start at the current beat until clearRestart is
        // called.
        timingStarted = ! restartFlag;
        stopAtEndRequest.store (false);
        // Raised last, since recordHit reads this flag without the lock and queues hits as soon as
        // it is set.
        recordingRequest.store (true);
    }
    keepDelivering();
    if (continuesLoaded)
        services.overdubRecordingStarted();
}

// Only leaves a flag, which recordingTiming looks at when the position runs past the end of the
// pass.
void Sequencer::requestStopAtEnd()
{
    if (recordingRequest.load())
        stopAtEndRequest.store (true);
}

void Sequencer::clearRestart()
{
    restart.store (false);
}

void Sequencer::requestClear()
{
    clearRequest.store (true);
}

// Disables the presses of the last finished pass, together with their releases. Take times are not
// folded while recording, so pass n covers n x length up to (n + 1) x length. Events stay stored
// but disabled, and hits of the pass in progress are kept.
void Sequencer::undoLastPass()
{
    const std::lock_guard<core::CheckedMutex> guard (lock);
    if (getState() != recording || take == nullptr || take->events.empty() || recordedPasses.load() <= 0)
        return;

    const double length = take->length;
    double end = passCount * length;
    double begin = end - length;
    double latestPress = -1.0;
    for (const auto& e : take->events)
        if (e.enabled && e.isPress())
            latestPress = std::max (latestPress, e.time);
    if (length > 0.0 && latestPress >= 0.0 && latestPress < begin)
    {
        // Steps back by whole passes when the last ones had no press. With length 2000 and
        // passCount 4 the window is 6000 to 8000; if the latest press is at 2500, back is 4000 and
        // the window becomes 2000 to 4000.
        const double back = std::ceil ((begin - latestPress) / length) * length;
        begin -= back;
        end -= back;
    }

    bool disabled = false;
    auto& events = take->events;
    for (std::size_t i = events.size(); i-- > 0;)
    {
        auto& e = events[i];
        if (! e.enabled || ! e.isPress() || e.time <= 0.0 || e.time < begin || e.time >= end)
            continue;
        e.enabled = false;
        disabled = true;
        // The press takes its releases with it, even those beyond the window, up to the pad's next
        // enabled press.
        for (std::size_t j = i + 1; j < events.size(); ++j)
        {
            auto& next = events[j];
            if (next.padIndex != e.padIndex || ! next.enabled)
                continue;
            if (next.isPress())
                break;
            next.enabled = false;
        }
    }
    if (disabled)
        recordedPasses.fetch_sub (1);
}

void Sequencer::startPlayback (bool looping)
{
    // Declared before the guard and so destroyed after it: the old sequence is freed once the lock
    // is released.
    std::unique_ptr<Sequence> retired;
    const std::lock_guard<core::CheckedMutex> guard (lock);
    if (loaded == nullptr)
        return;
    playOnce = ! looping;
    auto copy = std::make_unique<Sequence> (*loaded);
    // The extra room is for rebuildMonitor, which fills this same vector from a take.
    copy->events.reserve (loaded->events.size() + takeCapacity + sequencerdetail::closingRoom);
    if (getState() == playing)
    {
        // A start while a single run plays restarts its media: the jump back that follows
        // begins the run again instead of ending it.
        onceRestarted = playOnce;
        return;
    }
    onceRestarted = false;
    retired = std::move (playback);
    playback = std::move (copy);
    reserveWorkingSpace (playback->events.capacity());
    playRequest.store (true);
    keepDelivering();
}

void Sequencer::stopPlayback()
{
    // Cleared before the lock is taken, so a block already running stops at its next event. Once
    // the lock is held no block is playing, and the held pads can be released.
    playRequest.store (false);
    const std::lock_guard<core::CheckedMutex> guard (lock);
    releaseHeldPads();
}

bool Sequencer::load (const juce::File& file)
{
    if (getState() == playing)
        stopPlayback();
    std::unique_ptr<Sequence> retired;
    {
        const std::lock_guard<core::CheckedMutex> guard (lock);
        // The old sequence goes first, so a failed read leaves nothing loaded. The file is then
        // read without the lock, and blocks keep running meanwhile.
        retired = std::move (loaded);
    }
    auto read = readMidiFileSequence (file);
    if (read == nullptr)
        return false;
    flagDuplicateEvents (read->events);

    const std::lock_guard<core::CheckedMutex> guard (lock);
    reserveWorkingSpace (read->events.size() + takeCapacity);
    loaded = std::move (read);
    return true;
}

void Sequencer::unload()
{
    std::unique_ptr<Sequence> retired;
    const std::lock_guard<core::CheckedMutex> guard (lock);
    retired = std::move (loaded);
}

// Takes effect in the next playing block, when prepareRequantize sees the value differ; while
// recording, rebuildMonitor sets it back to -1.
void Sequencer::setQuantize (double beats)
{
    quantize.store (beats);
}

bool Sequencer::hasLoadedSequence() const
{
    const std::lock_guard<core::CheckedMutex> guard (lock);
    return loaded != nullptr;
}

// Reads only atomics, so a display can poll it without making a block skip.
double Sequencer::getRecordingProgress() const
{
    const double length = loopLength.load();
    return recordingRequest.load() && length > 0.0 ? positionInLoop.load() / length : 0.0;
}

int Sequencer::getNumTakeEvents() const
{
    const std::lock_guard<core::CheckedMutex> guard (lock);
    if (take == nullptr)
        return 0;
    // Undone events remain in the vector, so its size would count too many.
    return static_cast<int> (std::count_if (take->events.begin(), take->events.end(), [] (const SequenceEvent& e) { return e.enabled; }));
}

int Sequencer::getNumPlaybackEvents() const
{
    const std::lock_guard<core::CheckedMutex> guard (lock);
    return playback != nullptr ? static_cast<int> (playback->events.size()) : 0;
}

double Sequencer::getLoadedLengthBeats() const
{
    const std::lock_guard<core::CheckedMutex> guard (lock);
    return loaded != nullptr ? loaded->length / sequenceTicksPerBeat : 0.0;
}

Sequence Sequencer::getTakeCopy() const
{
    const std::lock_guard<core::CheckedMutex> guard (lock);
    return take != nullptr ? *take : Sequence {};
}

Sequence Sequencer::getPlaybackCopy() const
{
    const std::lock_guard<core::CheckedMutex> guard (lock);
    return playback != nullptr ? *playback : Sequence {};
}

// Tests the same conditions under which undoLastPass goes on to look for presses.
bool Sequencer::canUndo() const
{
    const std::lock_guard<core::CheckedMutex> guard (lock);
    return getState() == recording && take != nullptr && ! take->events.empty() && recordedPasses.load() > 0;
}

void Sequencer::process (double playFraction, double beatCount)
{
    // Message-thread edits hold the lock only briefly; a block that finds it taken leaves
    // everything for the next block rather than wait on the audio thread.
    const std::unique_lock<core::CheckedMutex> guard (lock, std::try_to_lock);
    if (! guard.owns_lock())
        return;

    updateState (beatCount);
    // Read again because updateState may just have changed it.
    const auto current = getState();
    if (current == playing)
    {
        if (playback != nullptr)
            playUpTo (playback->length * playFraction);
    }
    else if (current == recording)
    {
        recordingStep (beatCount);
    }
    // Hits left over outside a recording would otherwise be stamped into the next take.
    if (current != recording)
        discardWaitingHits();
}

// Moves at most one step per block. A recording request during playback goes to idle in one block
// and to recording in the next. A recording that ends goes to playing first, and from there to
// idle if no playback is requested.
void Sequencer::updateState (double beatCount)
{
    const auto before = getState();
    auto after = before;
    if (playRequest.load() && ! recordingRequest.load())
    {
        if (before == idle && playback != nullptr)
        {
            // Forced, because the playback sequence may still hold an earlier take's monitor with
            // an equal quantise value.
            prepareRequantize (true);
            playbackCursor = 0;
            lastPlaybackPosition = 0.0;
            after = playing;
        }
        else if (before == recording)
        {
            after = playing;
            stopAtEndRequest.store (false);
        }
    }
    else if (before == playing)
    {
        after = idle;
    }
    else if (before == idle && recordingRequest.load())
    {
        positionInLoop.store (0.0);
        recordedPasses.store (0);
        recordStart = beatCount;
        after = recording;
    }
    else if (before == recording && ! recordingRequest.load())
    {
        after = playing;
        stopAtEndRequest.store (false);
    }

    if (after == before)
        return;
    state.store (after);
    // The owner hears it on the message thread from the timer; posting a message here would
    // allocate on the audio thread.
    if (before == playing)
        playbackEndedPending.store (true);
    else if (before == recording)
        recordingEndedPending.store (true);
}

void Sequencer::recordingStep (double beatCount)
{
    if (restart.load())
    {
        recordStart = beatCount;
        timingStarted = false;
    }
    else if (! timingStarted)
    {
        recordStart = beatCount;
        timingStarted = true;
    }
    const double length = loopLength.load();
    // From beat 8 to beat 10 is 1000 ticks; an overdub on a loop of 2000 adds one length and gives
    // 3000.
    const double t = (beatCount - recordStart) * sequenceTicksPerBeat + (overdub ? length : 0.0);
    recordingTiming (t);
    if (passCount > 0 || services.isRecordLengthFromPad())
    {
        // The monitor is rebuilt before this block's hits are stamped, and it takes in finished
        // passes only, so a hit is not echoed in the pass it was played in.
        rebuildMonitor (passCount);
        if (length > 0.0)
            playUpTo (std::fmod (t, length));
    }
    stampWaitingHits();
}

void Sequencer::recordingTiming (double t)
{
    if (clearRequest.load())
    {
        // Clearing keeps the vector's capacity, which the audio thread depends on. The flag is
        // lowered last, so no hit is accepted until the queue is empty.
        take->events.clear();
        discardWaitingHits();
        clearRequest.store (false);
    }
    const double length = loopLength.load();
    recordTime = t;
    double inLoop = t - passCount * length;

    if (inLoop > length)
    {
        // A stop asked for at the end takes effect at this pass boundary.
        if (stopAtEndRequest.load())
        {
            recordingRequest.store (false);
            stopAtEndRequest.store (false);
            playRequest.store (false);
        }
        else if (services.isRecordLengthFromPad() && length > 0.0)
        {
            // With length 2000 and passCount 1, t = 4010 is 2010 into the pass; 4010 / 2000 rounds
            // to 2, and the position in the loop becomes 10.
            const int passes = static_cast<int> (std::lround (t / length));
            // Only passes in which a pad was pressed are counted, so an empty pass adds nothing to
            // undo.
            if (passes != passCount && newPass)
            {
                newPass = false;
                recordedPasses.fetch_add (1);
                closeHeldPads (take->events, passes * length);
            }
            passCount = passes;
            // Puts the last position at the loop's end, so the next playUpTo sees a jump back,
            // releases held pads and starts from the first event.
            lastPlaybackPosition = length;
            inLoop = t - passCount * length;
        }
        else
        {
            recordingRequest.store (false);
        }
    }
    positionInLoop.store (inLoop);
}

void Sequencer::stampWaitingHits()
{
    DrumHit hit;
    while (hits.pop (hit))
    {
        // Keeps 256 places free for the releases closeHeldPads adds at a pass end. With a capacity
        // of 8448, hits are taken up to 8192 events; the rest are drained and counted as dropped.
        if (take->events.size() + sequencerdetail::closingRoom >= take->events.capacity())
        {
            droppedHits.fetch_add (1);
            continue;
        }
        // Hits drained in one block share its time and keep their queue order.
        take->events.push_back ({ hit.pressed ? 0 : 1, recordTime, true, false, hit.padIndex });
        if (hit.pressed)
            newPass = true;
    }
}

void Sequencer::discardWaitingHits()
{
    DrumHit hit;
    while (hits.pop (hit))
    {
    }
}

void Sequencer::rebuildMonitor (int passes)
{
    const double length = loopLength.load();
    if (length <= 0.0 || playback == nullptr)
        return;
    auto& copy = playback->events;
    copy.clear();
    playback->length = length;
    playback->quantize = -1.0;
    // Both values are set to -1 so that, when recording passes into playing, prepareRequantize
    // finds no change and leaves the monitor in place rather than copying the loaded sequence over
    // it.
    quantize.store (-1.0);

    const double drumQuantize = services.getDrumQuantize();
    for (const auto& e : take->events)
        if (e.enabled && e.time >= 0.0 && e.time <= passes * length && copy.size() < copy.capacity())
        {
            copy.push_back (e);
            // Quantising comes before folding so that a time rounded up to the loop end wraps:
            // with length 2000 and a grid of 250, a press at 1900 becomes 2000 and then 0.
            copy.back().time = quantizeSequenceTime (e.time, drumQuantize);
        }
    foldEventsIntoLoop (copy, length);
    sortByTime (copy);
    flagDuplicateEvents (copy);

    if (playRequest.load() && copy.empty())
    {
        playRequest.store (false);
    }
    else if (! playRequest.load() && ! copy.empty())
    {
        playRequest.store (true);
        lastPlaybackPosition = length;
        keepDelivering();
    }
}

// Plays the events between the cursor and the position, then leaves the cursor at the first event
// still to come. A position lower than the last one means the loop began again. The monitor uses
// it too, but single-run rules hold only in the playing state.
void Sequencer::playUpTo (double position)
{
    if (playback == nullptr)
        return;
    if (getState() == playing)
        prepareRequantize (false);

    const bool singleRun = playOnce && getState() == playing;
    if (position < lastPlaybackPosition)
    {
        releaseHeldPads();
        playbackCursor = 0;
        // A single run ends when its media pass does (the position going back to the start),
        // unless the pad started it again meanwhile.
        if (singleRun && ! std::exchange (onceRestarted, false))
        {
            endSingleRun();
            return;
        }
    }
    lastPlaybackPosition = position;

    toPlay.clear();
    const auto& events = playback->events;
    std::size_t i = playbackCursor;
    for (; i < events.size() && playRequest.load(); ++i)
    {
        const auto& e = events[i];
        if (! e.enabled)
            continue;
        if (e.time > position || e.time < 0.0)
            break;
        const bool gated = e.merged && services.getDrumPadPlayMode (e.padIndex) == SequencerServices::gatePlayMode;
        // Skipped events still move the cursor on. At position 600 an event at 500 is too late,
        // while one at 501 is played.
        if (gated || position - e.time >= lateEventTicks)
            continue;
        if (toPlay.size() < toPlay.capacity())
            toPlay.push_back (e);
        // Remembers which pads playback holds down, so that a stop or a jump back can release
        // them.
        if (sequencerdetail::isTrackedPad (e.padIndex))
            heldPads.set (static_cast<std::size_t> (e.padIndex), e.isPress());
    }
    playbackCursor = i;

    // Events come in time order already; a repeat of the same pad and kind is played once.
    for (std::size_t k = 0; k < toPlay.size(); ++k)
    {
        if (k > 0 && toPlay[k].padIndex == toPlay[k - 1].padIndex && toPlay[k].release == toPlay[k - 1].release)
            continue;
        services.replayDrumPad (toPlay[k].isPress(), toPlay[k].padIndex);
    }
    if (singleRun && position >= playback->length)
        endSingleRun();
}

void Sequencer::endSingleRun()
{
    // The next block's state update leaves playing and reports the end to the owner.
    releaseHeldPads();
    playRequest.store (false);
}

// Starts again from the loaded events each time, so changes of quantise do not add up. Without
// force it does nothing while the value is the one last applied.
void Sequencer::prepareRequantize (bool force)
{
    if (loaded == nullptr || playback == nullptr)
        return;
    const double q = quantize.load();
    if (! force && q == playback->quantize)
        return;
    playback->quantize = q;
    playback->length = loaded->length;
    auto& events = playback->events;
    events.assign (loaded->events.begin(), loaded->events.end());

    // A release moves with its pad's latest press, so quantised notes keep their length.
    releaseShift.fill (0.0);
    for (auto& e : events)
    {
        const bool tracked = sequencerdetail::isTrackedPad (e.padIndex);
        const auto slot = static_cast<std::size_t> (tracked ? e.padIndex : 0);
        if (e.isPress())
        {
            const double moved = quantizeSequenceTime (e.time, q);
            // With a grid of 125, a press at 190 moves to 250, and its release at 300 follows by
            // the same 60 to 360.
            if (tracked)
                releaseShift[slot] = moved - e.time;
            e.time = moved;
        }
        else if (tracked)
        {
            e.time += releaseShift[slot];
        }
    }
    // Moved events can overtake one another, and flagDuplicateEvents needs them in time order.
    sortByTime (events);
    flagDuplicateEvents (events);
}

// Runs in a block or from stopPlayback, in both cases under the lock that guards heldPads.
void Sequencer::releaseHeldPads()
{
    for (std::size_t pad = 0; pad < heldPads.size(); ++pad)
        if (heldPads.test (pad))
            services.replayDrumPad (false, static_cast<int> (pad));
    heldPads.reset();
}

void Sequencer::sortByTime (std::vector<SequenceEvent>& events)
{
    // Equal times keep their stored order; the working vectors were sized off the audio thread.
    if (events.size() > sortOrder.capacity() || events.size() > sortScratch.capacity())
        return;
    sortOrder.resize (events.size());
    for (std::size_t i = 0; i < events.size(); ++i)
        sortOrder[i] = static_cast<std::int32_t> (i);
    std::sort (sortOrder.begin(), sortOrder.end(), [&events] (std::int32_t a, std::int32_t b) {
        const double ta = events[static_cast<std::size_t> (a)].time;
        const double tb = events[static_cast<std::size_t> (b)].time;
        return ta < tb || (ta == tb && a < b);
    });
    sortScratch.clear();
    for (const auto index : sortOrder)
        sortScratch.push_back (events[static_cast<std::size_t> (index)]);
    std::copy (sortScratch.begin(), sortScratch.end(), events.begin());
}

void Sequencer::keepDelivering()
{
    // Reset even when the timer already runs, so that it does not stop on quiet calls counted
    // before this start.
    quietCalls = 0;
    if (! isTimerRunning())
        startTimer (notificationIntervalMs);
}

void Sequencer::timerCallback()
{
    deliverEndings();
    // A block makes the state idle just before it raises the ending's flag: idle twice in
    // a row, with no request and no flag, is idle for good.
    const auto busy = [this] {
        return getState() != idle || playRequest.load() || recordingRequest.load() || playbackEndedPending.load()
            || recordingEndedPending.load();
    };
    quietCalls = busy() ? 0 : quietCalls + 1;
    if (quietCalls < 2)
        return;
    stopTimer();
    // A start on another thread that still found the timer running is seen here.
    if (busy())
        keepDelivering();
}

void Sequencer::deliverEndings()
{
    // The exchange delivers a raised flag once. Recording comes first because a finished recording
    // passes through playing, so both flags may be waiting.
    if (recordingEndedPending.exchange (false))
        finishTake();
    if (playbackEndedPending.exchange (false))
        owner.sequencePlaybackEnded();
}

// Copies the take under the lock, then writes the file and calls the owner without it: blocks are
// not skipped during disk work, and the owner may call the locking methods.
void Sequencer::finishTake()
{
    Sequence written;
    juce::File file;
    {
        const std::lock_guard<core::CheckedMutex> guard (lock);
        if (take == nullptr || take->events.empty() || recordedPasses.load() <= 0)
        {
            // A negative length marks that there is nothing to write.
            written.length = -1.0;
        }
        else
        {
            foldEventsIntoLoop (take->events, take->length);
            // closeHeldPads uses spare capacity only, so room for one release per tracked pad is
            // made first.
            take->events.reserve (take->events.size() + sequencerdetail::closingRoom);
            closeHeldPads (take->events, take->length);
            written = *take;
            file = outputFile;
        }
    }
    if (written.length < 0.0)
    {
        owner.sequenceTakeEnded ({});
        return;
    }
    if (writeMidiFileSequence (file, &written))
        owner.sequenceTakeWritten (file);
    else
        owner.sequenceTakeEnded ("Writing MIDI sequence failed.");
}
} // namespace quelbrane_engine
