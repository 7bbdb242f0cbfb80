/*
 * Streams a source through a ring buffer so that blocks are copied from memory while one shared
 * thread does the reading. A block takes what the published window covers, advances the position
 * and wakes the thread, whose passes call fillStep on each registered source. A step shrinks the
 * window, reads outside it without the lock, then publishes the larger window. Preparing,
 * releasing and destroying first unregister the source, because the ring may be resized or freed
 * only when no pass can reach it.
 */
#include "audio_engine/sources/BidirectionalBufferingAudioSource.h"

#include "effects/zelp/Primitives.h"

#include <thread>

namespace vorx
{
namespace
{
    // Caps one read, so a source that is far behind shares each pass with the others.
    constexpr int maxStep = 8192;
    constexpr int maxBehindOnJump = 4096;
    constexpr int prefillTimeoutMs = 2000;
} // namespace

// ---- ring -------------------------------------------------------------------------------

BidirectionalRingBuffer::BidirectionalRingBuffer (int numChannels, int capacity)
{
    samples.setSize (numChannels, capacity + 1, false, true);
}

// The old contents are not kept, and the indexes must return to zero because they are positions
// modulo the old size.
void BidirectionalRingBuffer::setSize (int numChannels, int capacity)
{
    samples.setSize (numChannels, capacity + 1, false, false, true);
    reset();
}

void BidirectionalRingBuffer::reset()
{
    readStart = readEnd = writeStart = writeEnd = 0;
    if (! samples.getBuffer().hasBeenCleared())
        samples.clear();
}

// Only the shortfall is dropped. With capacity 9, 7 samples held and n = 4, the free space is 2,
// so the start moves up by 2. The read start moves too, since those slots are about to be
// overwritten.
int BidirectionalRingBuffer::makeRoomAtEnd (int n)
{
    const int k = juce::jmax (0, n - freeSpace());
    if (k > 0)
        readStart = writeStart = (writeStart + k) % size();
    return k;
}

int BidirectionalRingBuffer::makeRoomAtStart (int n)
{
    const int k = juce::jmax (0, n - freeSpace());
    if (k > 0)
        readEnd = writeEnd = (writeEnd - k + size()) % size();
    return k;
}

void BidirectionalRingBuffer::readInto (juce::PositionableAudioSource& source, juce::int64 position, int ringIndex, int n)
{
    if (n <= 0)
        return;
    // Seeking only on a mismatch lets consecutive reads run on without repositioning the source.
    if (source.getNextReadPosition() != position)
        source.setNextReadPosition (position);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (&samples.getBuffer(), ringIndex, n));
}

// Writes in up to two pieces around the ring's end. With size 10, writeEnd 8 and n = 5, two
// samples go to 8 and 9, three to 0 to 2, and writeEnd becomes 3. The read window does not include
// them until commit().
void BidirectionalRingBuffer::append (juce::PositionableAudioSource& source, juce::int64 position, int n)
{
    const int first = juce::jmin (n, size() - writeEnd);
    readInto (source, position, writeEnd, first);
    readInto (source, position + first, 0, n - first);
    writeEnd = (writeEnd + n) % size();
}

void BidirectionalRingBuffer::prepend (juce::PositionableAudioSource& source, juce::int64 position, int n)
{
    // The remainder of a negative number is negative in C++, hence the second modulo. With size
    // 10, writeStart 2 and n = 5, -3 becomes 7: three samples go to 7 to 9 and two to 0 and 1, in
    // source order.
    const int d = ((writeStart - n) % size() + size()) % size();
    const int first = juce::jmin (n, size() - d);
    readInto (source, position, d, first);
    readInto (source, position + first, 0, n - first);
    writeStart = d;
}

void BidirectionalRingBuffer::commit() noexcept
{
    readStart = writeStart;
    readEnd = writeEnd;
}

void BidirectionalRingBuffer::readFrom (int windowStart, int offset, int n, juce::AudioBuffer<float>& destination, int destStart) const
{
    // The read window only covers samples the filler wrote, so they are copied as they are;
    // the buffer's clear mark is not consulted: the filler changes it while it writes.
    const int channels = juce::jmin (samples.getNumChannels(), destination.getNumChannels());
    // The start index comes from the caller rather than readStart, which the filler may be
    // changing during the copy.
    const int from = (windowStart + offset) % size();
    const int first = juce::jmin (n, size() - from);
    for (int c = 0; c < channels; ++c)
    {
        float* to = destination.getWritePointer (c, destStart);
        zelp::copyFloats (to, samples.getReadPointer (c) + from, first);
        zelp::copyFloats (to + first, samples.getReadPointer (c), n - first);
    }
}

// ---- buffering source -------------------------------------------------------------------

namespace
{
    // Does nothing when the thread does not exist, so an audio callback cannot end up creating it.
    void wakeTheFiller() noexcept
    {
        if (auto* thread = SharedBidirectionalBufferingAudioSourceThread::getInstanceWithoutCreating())
            thread->wake();
    }

    void unregister (BidirectionalBufferingAudioSource* source)
    {
        if (auto* thread = SharedBidirectionalBufferingAudioSourceThread::getInstanceWithoutCreating())
            thread->remove (source);
    }
} // namespace

// The ring starts with capacity 0, which makes fillStep return early until prepareToPlay gives it
// a size.
BidirectionalBufferingAudioSource::BidirectionalBufferingAudioSource (juce::PositionableAudioSource* s, bool deleteSource, int channels, int minimumSize)
    : source (s), deleteSourceWhenDeleted (deleteSource), minimumBufferSize (minimumSize), ring (2, 0), numChannels (channels)
{
}

BidirectionalBufferingAudioSource::~BidirectionalBufferingAudioSource()
{
    // Must come first: remove() waits for a running pass to end, and the next pass applies the
    // removal before it touches a source. Otherwise the filler could read from a deleted object.
    unregister (this);
    if (deleteSourceWhenDeleted)
        delete source;
}

void BidirectionalBufferingAudioSource::prepareToPlay (int blockSize, double rate)
{
    unregister (this);
    source->prepareToPlay (blockSize, rate);
    sampleRate = rate;
    {
        const ScopedLock sl (lock);
        // The audio thread may still be copying from the ring, so its window is emptied and left
        // before the samples are resized.
        withdrawWindow();
        ring.setSize (numChannels, juce::jmax (2 * blockSize, minimumBufferSize));
        bufferedStart = bufferedEnd = 0;
    }
    auto& thread = SharedBidirectionalBufferingAudioSourceThread::getInstance();
    thread.add (this);

    // Waits for a real prefill (a quarter second, or what the ring and the media allow) so
    // the first block is not silent; bounded, so a stalled disk cannot hang the caller.
    const auto wanted = juce::jmin<juce::int64> (static_cast<juce::int64> (rate) / 4, ring.getCapacity() / 2,
                                                 juce::jmax<juce::int64> (0, getTotalLength() - nextPosition.load()));
    const auto deadline = juce::Time::getMillisecondCounter() + prefillTimeoutMs;
    for (;;)
    {
        {
            // Held only for the check, since the filler needs this lock to record its progress.
            // When no media remains after the position, wanted is 0 and the first check ends the
            // wait.
            const ScopedLock sl (lock);
            if (bufferedEnd - bufferedStart >= wanted)
                break;
        }
        if (juce::Time::getMillisecondCounter() > deadline)
            break;
        thread.wake();
        juce::Thread::sleep (5);
    }
}

void BidirectionalBufferingAudioSource::releaseResources()
{
    unregister (this);
    {
        const ScopedLock sl (lock);
        withdrawWindow();
        ring.setSize (2, 0);
        bufferedStart = bufferedEnd = 0;
    }
    source->releaseResources();
}

void BidirectionalBufferingAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    {
        // The index must be loaded inside the marked block. The filler relies on that mark to know
        // when a slot and its samples are no longer in use.
        const core::RenderEpoch::ScopedBlock block (audioBlocks);
        copyBuffered (windows[publishedIndex.load (std::memory_order_seq_cst)], info);
    }
    wakeTheFiller();
}

// Clips the block to the window and silences the rest. With window 1000 to 2000, position 1900 and
// 256 samples, 100 are copied and 156 cleared. From position 900, the first 100 are cleared and
// the copy starts at ring offset 0.
void BidirectionalBufferingAudioSource::copyBuffered (const PublishedWindow& window, const juce::AudioSourceChannelInfo& info)
{
    const auto next = nextPosition.load();
    const int n = info.numSamples;
    const auto validStart = juce::jlimit (window.start, window.end, next) - next;
    const auto validEnd = juce::jlimit (window.start, window.end, next + n) - next;
    // Nothing overlaps, so the position stays put and playback resumes from the same sample once
    // the filler has caught up. A partly covered block does advance by its full length.
    if (validStart == validEnd)
    {
        info.clearActiveBufferRegion();
        return;
    }
    if (validStart > 0)
        info.buffer->clear (info.startSample, static_cast<int> (validStart));
    if (validEnd < n)
        info.buffer->clear (info.startSample + static_cast<int> (validEnd), n - static_cast<int> (validEnd));
    ring.readFrom (window.ringStart, static_cast<int> (next - window.start + validStart), static_cast<int> (validEnd - validStart),
                   *info.buffer, info.startSample + static_cast<int> (validStart));
    // A position set meanwhile by another thread wins over the advance.
    auto expected = next;
    nextPosition.compare_exchange_strong (expected, next + n);
}

void BidirectionalBufferingAudioSource::publishWindow()
{
    publish ({ bufferedStart, bufferedEnd, ring.getReadStart() });
}

void BidirectionalBufferingAudioSource::withdrawWindow()
{
    publish ({});
    waitForTheAudioThread();
}

// Runs under the lock, as it changes both the slot and lastPublication. The order matters: wait,
// write the hidden slot, flip the index, then take the ticket, so that the ticket covers blocks
// which loaded the old index. An unchanged or still empty window skips all this.
void BidirectionalBufferingAudioSource::publish (PublishedWindow window)
{
    const int shown = publishedIndex.load();
    const auto& old = windows[shown];
    const bool bothEmpty = old.start == old.end && window.start == window.end;
    if (bothEmpty || (old.start == window.start && old.end == window.end && old.ringStart == window.ringStart))
        return;
    // The other slot is free once no block can still be reading it from before the last flip.
    waitForTheAudioThread();
    windows[1 - shown] = window;
    publishedIndex.store (1 - shown, std::memory_order_seq_cst);
    lastPublication = audioBlocks.takeTicket();
}

void BidirectionalBufferingAudioSource::waitForTheAudioThread() const
{
    for (int tries = 0; ! audioBlocks.hasMovedPast (lastPublication); ++tries)
    {
        if (tries < 64)
            std::this_thread::yield();
        else
            juce::Thread::sleep (1);
    }
}

void BidirectionalBufferingAudioSource::setNextReadPosition (juce::int64 p)
{
    nextPosition.store (p);
    wakeTheFiller();
}

juce::int64 BidirectionalBufferingAudioSource::getNextReadPosition() const
{
    const auto next = nextPosition.load();
    const auto total = source->getTotalLength();
    // The stored position is left unwrapped; only the reported one is folded. With a total of
    // 1000, a stored 2500 is reported as 500.
    return source->isLooping() && next > 0 && total > 0 ? next % total : next;
}

juce::Range<juce::int64> BidirectionalBufferingAudioSource::getBufferedRange() const
{
    const ScopedLock sl (lock);
    return { bufferedStart, bufferedEnd };
}

// Works in two locked stages with the slow read between them, so getBufferedRange() need not wait
// for the disk. The ring cannot be resized in between, because prepareToPlay and releaseResources
// unregister first and that waits for the pass.
bool BidirectionalBufferingAudioSource::fillStep()
{
    const auto total = source->getTotalLength();
    if (total <= 0)
        return false;

    juce::int64 readFrom = 0, newStart = 0, newEnd = 0;
    int count = 0;
    bool appending = true;
    {
        const ScopedLock sl (lock);
        // A position at or past the end counts as the last sample, so a window that reaches the
        // end still contains it and is not thrown away as a jump.
        const auto pos = juce::jlimit<juce::int64> (0, total - 1, nextPosition.load());
        const int capacity = ring.getCapacity();
        const int half = capacity / 2;
        if (capacity <= 0)
            return false;

        if (pos < bufferedStart || pos >= bufferedEnd)
        {
            // The reset clears the samples, which the audio thread must have stopped copying.
            withdrawWindow();
            ring.reset();
            bufferedStart = bufferedEnd = 0;
            // Puts up to 4096 samples behind the target and spends the rest of the step ahead. A
            // jump to 10000 reads 5904 to 14096; a jump to 1000 reads 0 to 8192, if the media is
            // that long.
            const auto back = juce::jmin<juce::int64> (pos, maxBehindOnJump);
            newStart = pos - back;
            newEnd = pos + juce::jmin<juce::int64> (total - pos, maxStep - back);
            readFrom = newStart;
            count = static_cast<int> (newEnd - newStart);
        }
        else
        {
            // Each side's shortfall against its half of the ring, limited by the media's ends.
            // With capacity 48000, position 30000 and 10000 to 40000 buffered, 14000 are missing
            // ahead and 4000 behind, so this step appends 8192. When both are 0, count is 0 and
            // the step ends below.
            const auto ahead = juce::jlimit<juce::int64> (0, total - bufferedEnd, (capacity - half) - (bufferedEnd - pos));
            const auto behind = juce::jlimit<juce::int64> (0, bufferedStart, half - (pos - bufferedStart));
            if (ahead > behind)
            {
                count = static_cast<int> (juce::jmin<juce::int64> (ahead, maxStep));
                const int dropped = ring.makeRoomAtEnd (count);
                newStart = bufferedStart + dropped;
                newEnd = bufferedEnd + count;
                readFrom = bufferedEnd;
            }
            else
            {
                count = static_cast<int> (juce::jmin<juce::int64> (behind, maxStep));
                const int dropped = ring.makeRoomAtStart (count);
                newStart = bufferedStart - count;
                newEnd = bufferedEnd - dropped;
                readFrom = newStart;
                appending = false;
            }
            // The dropped samples leave the read window before anything is written over them.
            ring.commit();
            // Only the shrunken side changes here. The side being extended waits until its samples
            // have been read.
            bufferedStart = appending ? newStart : bufferedStart;
            bufferedEnd = appending ? bufferedEnd : newEnd;
            publishWindow();
        }
    }
    if (count <= 0)
        return false;

    // What is written lies outside the published window, and outside the one before it
    // once the audio thread has moved on, so the audio thread keeps copying meanwhile.
    waitForTheAudioThread();
    if (appending)
        ring.append (*source, readFrom, count);
    else
        ring.prepend (*source, readFrom, count);

    // The new samples become visible only now, after they are fully written.
    const ScopedLock sl (lock);
    ring.commit();
    bufferedStart = newStart;
    bufferedEnd = newEnd;
    publishWindow();
    return true;
}

// ---- shared thread ----------------------------------------------------------------------

SharedBidirectionalBufferingAudioSourceThread::SharedBidirectionalBufferingAudioSourceThread() : juce::Thread ("BidirectionalAudioBuffering")
{
    startThread (juce::Thread::Priority::high);
}

SharedBidirectionalBufferingAudioSourceThread::~SharedBidirectionalBufferingAudioSourceThread()
{
    signalThreadShouldExit();
    // Follows the exit signal, because a thread asleep in waitForWork() does not look at that flag
    // until it is woken.
    wake();
    waitForThreadToExit (-1);
}

void SharedBidirectionalBufferingAudioSourceThread::add (BidirectionalBufferingAudioSource* s)
{
    {
        const core::CheckedCriticalSection::ScopedLockType sl (lock);
        requests.emplace_back (s, true);
    }
    wake();
}

void SharedBidirectionalBufferingAudioSourceThread::remove (BidirectionalBufferingAudioSource* s)
{
    {
        const core::CheckedCriticalSection::ScopedLockType sl (lock);
        requests.emplace_back (s, false);
    }
    wake();
}

void SharedBidirectionalBufferingAudioSourceThread::wake() noexcept
{
    // Only the change from 0 to 1 notifies, so repeated wakes from audio blocks cost a single
    // exchange.
    if (wakePending.exchange (1, std::memory_order_acq_rel) == 0)
        wakePending.notify_one();
}

void SharedBidirectionalBufferingAudioSourceThread::waitForWork()
{
    wakePending.wait (0, std::memory_order_acquire);
    // Cleared before the pass, so a wake that arrives during the pass makes another one.
    wakePending.store (0, std::memory_order_release);
}

// Keeps the sources sorted by address for the binary search. Repeated adds and unknown removals
// have no effect, and queue order decides the outcome: a removal followed by an add leaves the
// source registered.
void SharedBidirectionalBufferingAudioSourceThread::applyRequests()
{
    for (auto [s, adding] : requests)
    {
        auto it = std::lower_bound (sources.begin(), sources.end(), s);
        const bool present = it != sources.end() && *it == s;
        if (adding && ! present)
            sources.insert (it, s);
        else if (! adding && present)
            sources.erase (it);
    }
    requests.clear();
}

void SharedBidirectionalBufferingAudioSourceThread::run()
{
    while (! threadShouldExit())
    {
        bool worked = false;
        {
            const core::CheckedCriticalSection::ScopedLockType sl (lock);
            applyRequests();
            for (auto* s : sources)
            {
                if (threadShouldExit())
                    break;
                // The call stands before the "or" so that every source gets its step even after an
                // earlier one has worked.
                worked = s->fillStep() || worked;
            }
        }
        if (worked)
            sleep (1);
        else
            waitForWork();
    }
}
} // namespace vorx
