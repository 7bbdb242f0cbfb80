/*
 * Plays one media through a chain of stages and logs which stretches were played. The reader feeds
 * the edge fades, a read-ahead when the media is not whole in memory, then reversing, looping,
 * stuttering and rate conversion; rendering pulls from the resampler, while setters reach the
 * stage concerned directly. The log and nextReadPosition count output samples, the loop bounds
 * media samples, and the region milliseconds. After each block the next read position is taken
 * from the log, so recordPlayed has to mirror how the looper wraps.
 */
#include "audio_engine/sources/MediaSource.h"

#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/readers/MediaFormatTrasher.h"
#include "audio_engine/readers/SilentAudioReader.h"
#include "audio_engine/sources/BidirectionalBufferingAudioSource.h"
#include "audio_engine/sources/LoopingAudioSource.h"
#include "audio_engine/sources/PlaybackStages.h"

namespace vorx
{
namespace
{
    constexpr int readAheadSamples = 65536;

    // A reversed range has a negative length, so its end() lies below its start: {1000, -200}
    // spans 800 to 1000. These two give the bounds in ascending order for either direction.
    juce::int64 lo (const SampleRange& r) { return juce::jmin (r.start, r.end()); }
    juce::int64 hi (const SampleRange& r) { return juce::jmax (r.start, r.end()); }
    // Inclusive at both ends, so a block that stops exactly on a loop's end still counts as inside
    // it.
    bool within (juce::int64 x, const SampleRange& r) { return lo (r) <= x && x <= hi (r); }
} // namespace

MediaSource::MediaSource (ExtendedAudioFormatReader* r) : reader (r)
{
    // Claimed up front so that logging during playback does not have to allocate.
    playHistory.reserve (historyCapacity);
    // Without a reader the chain still stands, over an empty silence of its own.
    smoothing = reader != nullptr ? new SmoothingAudioFormatReaderSource (reader, false)
                                  : new SmoothingAudioFormatReaderSource (new SilentAudioReader (0.0), true);
    if (reader != nullptr && ! reader->isWholeInMemory())
    {
        // Each stage deletes the one beneath it, which leaves the resampler owning the whole
        // chain. The read-ahead sits above the edge fades, so the audio it holds is already faded.
        buffering = new BidirectionalBufferingAudioSource (smoothing, true, 2, readAheadSamples);
        reverser = new ReversibleAudioSourceAdapter (buffering, true);
    }
    else
    {
        reverser = new ReversibleAudioSourceAdapter (smoothing, true);
    }
    looper = new LoopingAudioSource (reverser, true);
    stutterer = new StutteringAudioSource (looper, true);
    stutterer->setDefaultStutterLength();
    stutterLengthMs = stutterer->getStutterLengthMs();
    resampler = new PositionableResamplingAudioSource (stutterer, true, reader != nullptr ? reader->sampleRate : 0.0);
}

MediaSource::~MediaSource()
{
    // Takes the whole chain down. It has to go before the reader is released, because the bottom
    // stage holds a pointer to that reader without owning it.
    delete resampler;
    MediaFormatTrasher::getInstance().release (reader);
}

void MediaSource::prepareToPlay (int blockSize, double sampleRate)
{
    outputSampleRate = sampleRate;
    resampler->prepareToPlay (blockSize, sampleRate);
    // Read once the chain is prepared, so the cached value matches what the stutterer holds from
    // here on.
    stutterLengthMs = stutterer->getStutterLengthMs();
    resetPlayHistory();
    nextReadPosition = resampler->getNextReadPosition();
}

void MediaSource::releaseResources()
{
    resampler->releaseResources();
}

void MediaSource::setNextReadPosition (juce::int64 position)
{
    resampler->setNextReadPosition (position);
    // Read back instead of copied, so the next log entry starts from the position the resampler
    // actually reports.
    nextReadPosition = resampler->getNextReadPosition();
}

juce::int64 MediaSource::getTotalLength() const
{
    // Every stage below the resampler answers the reader's length (an empty one without a
    // reader); asked each block, the walk down the stages would only cost their cache misses.
    return resampler->outputLengthOf (reader != nullptr ? reader->lengthInSamples : 0);
}
bool MediaSource::isLooping() const { return looper->isLooping(); }
bool MediaSource::isReversed() const { return reverser->isReversed(); }
void MediaSource::setReversed (bool r) { reverser->setReversed (r); }

void MediaSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // Taken before rendering, since this is where the block starts in the log.
    const auto old = nextReadPosition;
    resampler->getNextAudioBlock (info);
    recordPlayed (old, info.numSamples);
    // recordPlayed leaves at least one entry on every path, so back() is valid here.
    nextReadPosition = playHistory.back().end();
    const auto totalMs = getTotalLengthMs();
    // Clamped because the head can run on past the media's end.
    positionMs = juce::jlimit (0.0, juce::jmax (0.0, totalMs), resampler->getPositionInSeconds() * 1000.0);
}

void MediaSource::recordPlayed (juce::int64 old, int numSamples)
{
    const bool reversed = isReversed();
    const SampleRange played { old, reversed ? -numSamples : numSamples };
    if (stutterer->isStuttering())
    {
        // A zero length holds the logged position still, so nextReadPosition stays at old for as
        // long as the stutter lasts.
        appendToHistory ({ old, 0 });
        return;
    }
    if (! looper->isLooping())
    {
        appendToHistory (played);
        return;
    }

    // Converted from media to output samples and laid out in play direction: start is where a pass
    // begins and end() where it wraps, whichever way the head moves.
    const SampleRange loop = reversed ? SampleRange { toOutputSamples (loopStartSamples + loopLengthSamples), -toOutputSamples (loopLengthSamples) }
                                      : SampleRange { toOutputSamples (loopStartSamples), toOutputSamples (loopLengthSamples) };
    const bool inside = within (played.start, loop) && within (played.end(), loop);
    const bool overlaps = within (played.start, loop) || within (loop.start, played);
    // An empty loop has to leave here, since the pass arithmetic below divides by its length. A
    // block wholly inside the loop or clear of it did not wrap and is logged in one piece.
    if (loop.length == 0 || inside || ! overlaps)
    {
        appendToHistory (played);
        return;
    }

    const auto overshoot = played.end() - loop.end();
    const bool startsBeforeLoop = reversed ? old > loop.start : old < loop.start;
    // A run-in that stops short of the far end has not wrapped either: 150 samples from 900 into a
    // loop from 1000 to 1200 end at 1050 and are logged whole.
    if (startsBeforeLoop && (reversed ? overshoot > 0 : overshoot < 0))
    {
        appendToHistory (played);
        return;
    }
    // The block crossed the loop's far end: the part up to it, whole passes, the remainder.
    const SampleRange first { old, loop.end() - old };
    if (first.length != 0)
        appendToHistory (first);
    // With a loop from 1000 to 1200 and 512 samples from 1100, the first part is 100 and the
    // overshoot 412, giving two passes and a rest of 12, so the head ends at 1012. Reversed, both
    // operands are negative: -412 by -200 gives 2 passes and a rest of -12, which keeps the
    // direction.
    for (auto passes = overshoot / loop.length; passes > 0; --passes)
        appendToHistory (loop);
    if (const auto rest = overshoot % loop.length; rest != 0)
        appendToHistory ({ loop.start, rest });
}

void MediaSource::appendToHistory (SampleRange entry)
{
    if (playHistory.empty())
    {
        playHistory.push_back (entry);
        return;
    }
    auto& last = playHistory.back();
    // A zero-length entry marks a position without anything played, as after a reset or a stutter,
    // and gives way to the next stretch.
    if (last.length == 0)
    {
        last = entry;
        return;
    }
    // Steady playback stays a single entry: {0, 512} followed by {512, 512} becomes {0, 1024}. A
    // loop wrap breaks the join and starts a new entry.
    if (last.end() == entry.start)
    {
        last.length = entry.end() - last.start;
        return;
    }
    // Never grow past the reserved capacity on the audio thread: the oldest half goes.
    if (playHistory.size() == playHistory.capacity())
        playHistory.erase (playHistory.begin(), playHistory.begin() + static_cast<long> (playHistory.size() / 2));
    playHistory.push_back (entry);
}

juce::int64 MediaSource::resetPlayHistory()
{
    const auto end = playHistory.empty() ? juce::int64 { 0 } : playHistory.back().end();
    playHistory.clear();
    // The marker carries the position across the reset, and appendToHistory replaces it with the
    // next stretch.
    playHistory.push_back ({ end, 0 });
    return end;
}

double MediaSource::getReaderSampleRate() const
{
    return reader != nullptr ? reader->sampleRate : 0.0;
}

double MediaSource::getTotalLengthMs() const
{
    if (reader == nullptr || reader->sampleRate <= 0.0)
        return 0.0;
    return static_cast<double> (reader->lengthInSamples) / reader->sampleRate * 1000.0;
}

bool MediaSource::setRegion (MediaRegion newRegion)
{
    if (reader == nullptr)
        return false;
    const double rate = reader->sampleRate;
    loopStartSamples = juce::roundToInt (rate * newRegion.startMs / 1000.0);
    // The end is rounded from its own time and not from a rounded length, so regions that meet in
    // time meet on the same sample. At 44100 Hz, 500 ms plus 250 ms gives 22050 to 33075. A
    // negative length collapses to an empty loop.
    const int end = juce::roundToInt ((newRegion.startMs + newRegion.lengthMs) * rate / 1000.0);
    loopLengthSamples = juce::jmax (0, end - loopStartSamples);
    looper->setLoopStart (loopStartSamples);
    looper->setLoopEnd (loopStartSamples + loopLengthSamples);
    // The looper has its bounds by now even if nothing changed; the result tells whether the
    // region differs from the stored one.
    if (newRegion.startMs == region.startMs && newRegion.lengthMs == region.lengthMs)
        return false;
    region = newRegion;
    return true;
}

void MediaSource::startLooping()
{
    // Asked every block while the pad loops. The first start from a stopped looper marks
    // a fade-in to skip and a second one clears that mark again; past the second the looper
    // is left as it is, since another start would change nothing it plays (only its pass
    // count, which then counts from the loop's start instead of from the last block).
    if (loopStarts >= 2)
        return;
    looper->enableLooping();
    ++loopStarts;
}

void MediaSource::stopLooping()
{
    // Re-arms startLooping, which ignores calls once this count has reached two.
    loopStarts = 0;
    looper->disableLooping();
}

juce::int64 MediaSource::getLoopCount() const { return looper->getLoopCount(); }

void MediaSource::setMediaInfo (bool isClipMedia, bool isSilentMedia, double startMs, double lengthMs)
{
    clip = isClipMedia;
    silent = isSilentMedia;
    clipStartMs = startMs;
    clipLengthMs = lengthMs;
}

void MediaSource::setStuttering (bool on)
{
    stuttering = on;
    if (on)
        stutterer->startStutter();
    else
        stutterer->stopStutter();
}

void MediaSource::setStutterLengthMs (double ms)
{
    stutterLengthMs = ms;
    // The stutterer sits below the resampler, so its length is in samples at the media's rate: 100
    // ms at 44100 Hz is 4410, whatever the output rate.
    stutterer->setStutterLength (reader != nullptr ? juce::roundToInt (ms / 1000.0 * reader->sampleRate) : 0);
}

double MediaSource::getStutterStartMs() const
{
    return samplesToMs (static_cast<double> (stutterer->getStutterStart()));
}

double MediaSource::getNormalisedPosition() const { return msToNormalised (positionMs); }

double MediaSource::msToNormalised (double ms) const
{
    const auto total = getTotalLengthMs();
    // An unknown or empty length gives 0. The input is not clamped, so times outside the media
    // yield values below 0 or above 1.
    return total > 0.0 ? ms / total : 0.0;
}

double MediaSource::msToSamples (double ms) const
{
    return reader != nullptr ? ms / 1000.0 * reader->sampleRate : 0.0;
}

double MediaSource::samplesToMs (double samples) const
{
    return reader != nullptr && reader->sampleRate > 0.0 ? samples / reader->sampleRate * 1000.0 : 0.0;
}

juce::int64 MediaSource::msToSamplesClamped (double ms) const
{
    const auto length = reader != nullptr ? reader->lengthInSamples : 0;
    // Truncates where setRegion rounds: 0.99 ms at 44100 Hz is 43.659 samples and becomes 43. The
    // upper limit is the length itself, one past the last sample.
    return juce::jlimit<juce::int64> (0, length, static_cast<juce::int64> (msToSamples (ms)));
}

int MediaSource::toOutputSamples (juce::int64 n) const { return resampler->sourceToOutputSamples (n); }
int MediaSource::toMediaSamples (juce::int64 n) const { return resampler->outputToSourceSamples (n); }

juce::Range<double> MediaSource::getBufferedRange (bool& complete) const
{
    if (buffering == nullptr)
        return reader != nullptr ? reader->getLoadedFraction (complete) : juce::Range<double>();
    // Set before the early return, so buffered media reports incomplete even when its length is
    // zero.
    complete = false;
    const auto length = static_cast<double> (buffering->getTotalLength());
    if (length <= 0.0)
        return {};
    const auto range = buffering->getBufferedRange();
    const double start = static_cast<double> (range.getStart()) / length;
    // Both ends are fractions of the total length; the inner limit keeps the end from falling
    // below the start.
    return { start, start + juce::jmax (0.0, static_cast<double> (range.getEnd()) / length - start) };
}

bool MediaSource::setUserValue (float v)
{
    // Both limits are accepted values; a rejected one leaves the stored value as it was.
    if (v < 0.0f || v > 999.99f)
        return false;
    userValue = v;
    return true;
}

void MediaSource::requestRead (AsynchronousAudioFormatReader::Callback* callback, juce::int64 start, int numSamples)
{
    // Without a reader the request is dropped and the callback is not passed on.
    if (reader != nullptr)
        reader->requestRead (callback, start, numSamples);
}

void MediaSource::cancelRequests (AsynchronousAudioFormatReader::Callback* callback)
{
    if (reader != nullptr)
        reader->cancelRequests (callback);
}
} // namespace vorx
