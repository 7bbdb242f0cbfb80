/*
 * Wraps a play head round a region of another source, and reads a media with its outer edges
 * faded. LoopingAudioSource keeps no position of its own: for each block it asks the source where
 * it stands, folds that into the region, moves the source there and renders pass by pass, fading
 * each piece right after it is read. SmoothingAudioFormatReaderSource works directly on the reader
 * and zeroes what lies past the media's end.
 */
#include "audio_engine/sources/LoopingAudioSource.h"

namespace vorx
{
LoopingAudioSource::LoopingAudioSource (ReversibleAudioSource* s, bool deleteSource)
    : source (s), deleteSourceWhenDeleted (deleteSource), loopEnd (s != nullptr ? s->getTotalLength() - 1 : 0)
{
}

LoopingAudioSource::~LoopingAudioSource()
{
    if (deleteSourceWhenDeleted)
        delete source;
}

void LoopingAudioSource::prepareToPlay (int blockSize, double rate)
{
    if (source != nullptr)
        source->prepareToPlay (blockSize, rate);
}

void LoopingAudioSource::releaseResources()
{
    if (source != nullptr)
        source->releaseResources();
}

void LoopingAudioSource::setReversed (bool r)
{
    if (source != nullptr)
        source->setReversed (r);
}

void LoopingAudioSource::setNextReadPosition (juce::int64 p)
{
    if (source != nullptr)
        source->setNextReadPosition (p);
    // The next block decides afresh whether the region catches the head, so a seek is the way out
    // of a loop that has been disabled.
    insideLoop = false;
}

bool LoopingAudioSource::isLooping() const
{
    // A looper that is off still answers true when the source below it loops.
    if (source == nullptr || looping)
        return looping;
    return source->isLooping();
}

void LoopingAudioSource::enableLooping()
{
    fadeInPending = ! looping;
    looping = true;
    loopCount = 0;
}

void LoopingAudioSource::disableLooping()
{
    // insideLoop stays as it is, so a head already held goes on wrapping and counting, now from
    // zero.
    looping = false;
    loopCount = 0;
}

void LoopingAudioSource::setSource (ReversibleAudioSource* newSource, bool deleteWhenRemoved)
{
    // The loop bounds and insideLoop carry over to the new source; loopEnd is derived from a
    // source's length in the constructor alone.
    if (deleteSourceWhenDeleted)
        delete source;
    source = newSource;
    deleteSourceWhenDeleted = deleteWhenRemoved;
}

void LoopingAudioSource::fade (const juce::AudioSourceChannelInfo& info, int start, int length, juce::int64 position, bool rev)
{
    if (fadeInPending)
        fader.skipNextFadeIn();
    fader.setRegionStart (SamplePosition (loopStart));
    fader.setRegionEnd (SamplePosition (loopEnd));
    fader.setReversed (rev);
    // Null-filled, so rows without a channel stay null. Channels beyond the second are not faded.
    float* rows[3] {};
    const int channels = juce::jmin (2, info.buffer->getNumChannels());
    for (int c = 0; c < channels; ++c)
        rows[c] = info.buffer->getWritePointer (c, start);
    fader.process (rows, SampleCount (length), SamplePosition (position));
}

void LoopingAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const int n = info.numSamples;
    if (source == nullptr)
    {
        clearRegion (info);
        fadeInPending = false;
        return;
    }

    const auto S = loopStart, E = loopEnd, L = E - S;
    const auto pos = source->getNextReadPosition();
    const bool rev = isReversed();
    const bool wasInside = insideLoop;

    // An empty loop has nothing to repeat, so the head is pinned to S and the block is silent. A
    // head elsewhere that is not held yet goes on to the test below.
    if (looping && S == E && (insideLoop || pos == S))
    {
        source->setNextReadPosition (S);
        insideLoop = true;
        clearRegion (info);
        fadeInPending = false;
        return;
    }

    // A block is taken over as soon as it could reach the region. With S = 1000, E = 5000 and n =
    // 512, a forward head at 488 qualifies and one at 487 plays on untouched; reversed, the
    // furthest start is 5512.
    const bool applies = insideLoop || (looping && (rev ? (S <= pos && pos <= E + n) : (S - n <= pos && pos <= E)));
    if (! applies)
    {
        insideLoop = false;
        source->getNextAudioBlock (info);
        fadeInPending = false;
        return;
    }

    insideLoop = true;
    // Has to precede the modulo and the pass loop: L = 0 would divide by zero, and a negative L
    // would never use up the remaining samples.
    if (L <= 0)
    {
        clearRegion (info);
        fadeInPending = false;
        return;
    }

    juce::int64 p;
    if (! rev)
    {
        if (pos < S)
        {
            p = pos;
            if (wasInside && n > S - pos)
                ++loopCount;
        }
        else
        {
            // Folds the head back by whole passes: with S = 1000 and E = 5000, 5000 becomes 1000
            // and 5100 becomes 1100. A block that ended exactly on E did not count that wrap in
            // its pass loop, so it is counted here.
            p = S + ((pos - S) % L);
            if (wasInside && p == S)
                ++loopCount;
        }
    }
    else
    {
        if (pos > E)
        {
            p = pos;
            if (wasInside && n > pos - E)
                --loopCount;
        }
        else
        {
            // Mirror image with E as the entry: 1000 becomes 5000, and 900 becomes 4900.
            p = E - ((E - pos) % L);
            if (wasInside && p == E)
                --loopCount;
        }
    }
    // Goes to the source and not through this class's own setter, which would clear insideLoop.
    source->setNextReadPosition (p);

    int start = info.startSample;
    // Samples left before the far end: p = 4900, E = 5000 and n = 512 give 100, and the other 412
    // start over from S.
    const int m = static_cast<int> (juce::jlimit<juce::int64> (0, n, rev ? p - S : E - p));
    if (m > 0)
    {
        source->getNextAudioBlock (juce::AudioSourceChannelInfo (info.buffer, start, m));
        fade (info, start, m, p, rev);
    }
    start += m;
    int remaining = n - m;

    while (remaining > 0)
    {
        // A short region takes several turns: 412 samples with L = 200 play as 200, 200 and 12 and
        // move loopCount by three.
        const int c = static_cast<int> (juce::jmin<juce::int64> (L, remaining));
        source->setNextReadPosition (rev ? E : S);
        loopCount += rev ? -1 : 1;
        source->getNextAudioBlock (juce::AudioSourceChannelInfo (info.buffer, start, c));
        fade (info, start, c, rev ? E : S, rev);
        remaining -= c;
        start += c;
    }
    // The mark covers one block after enableLooping and then lapses, also when that block was
    // silent or outside the region.
    fadeInPending = false;
}

SmoothingAudioFormatReaderSource::SmoothingAudioFormatReaderSource (juce::AudioFormatReader* r, bool deleteReader)
    : juce::AudioFormatReaderSource (r, deleteReader), reader (r)
{
    fader.setRegionStart (SamplePosition (0));
    fader.setRegionEnd (SamplePosition (r != nullptr ? r->lengthInSamples : 0));
}

SmoothingAudioFormatReaderSource::~SmoothingAudioFormatReaderSource() = default;

void SmoothingAudioFormatReaderSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const int n = info.numSamples;
    if (n <= 0)
        return;
    // A looping read is left to JUCE, which also advances the position; the edge fades are not
    // applied to it.
    if (isLooping())
    {
        juce::AudioFormatReaderSource::getNextAudioBlock (info);
        return;
    }
    const auto q = getNextReadPosition();
    const auto total = getTotalLength();
    // Only the media's own stretch is read: some decoders hand out stale audio past the end.
    const int inside = static_cast<int> (juce::jlimit<juce::int64> (0, n, total - q));
    if (inside > 0)
        reader->read (info.buffer, info.startSample, inside, q, true, true);
    // With 1000 samples of media, q = 900 and n = 512, 100 are read and 412 zeroed.
    if (inside < n)
        info.buffer->clear (info.startSample + inside, n - inside);
    if (fadesEnabled)
    {
        float* rows[3] {};
        const int channels = juce::jmin (2, info.buffer->getNumChannels());
        for (int c = 0; c < channels; ++c)
            rows[c] = info.buffer->getWritePointer (c, info.startSample);
        fader.process (rows, SampleCount (juce::jmin<juce::int64> (n, total - q)), SamplePosition (q));
    }
    // The base class is bypassed on this path, so the head is advanced here, by the full n even
    // past the media's end.
    setNextReadPosition (q + n);
}
} // namespace vorx
