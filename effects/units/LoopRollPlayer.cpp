/*
 * Renders a repeating loop from a history that is still being recorded during the first pass.
 * render empties the preroll, then lets renderChunk alternate between straight copies and
 * crossfades until the block is full, and finally refills the preroll. jump is the one place that
 * starts a seam: it sets the mode, the loop position, the view on the outgoing audio and the
 * history's read position together. These four must stay in step, so a new way of moving through
 * the loop should go through jump.
 */
#include "effects/units/LoopRollPlayer.h"

#include "effects/units/RecordBuffer.h"
#include "effects/zelp/Primitives.h"

#include <algorithm>
#include <cmath>

namespace audio
{
LoopRollPlayer::LoopRollPlayer() noexcept
{
    for (std::int32_t i = 0; i < fadeLength; ++i)
    {
        // The two curves sum to 1 at each index: 0 gives 0 and 1, 128 gives about 0.758 and 0.242.
        fadeIn[i] = static_cast<float> (std::pow (static_cast<double> (i) / fadeLength, 0.4));
        fadeOut[i] = 1.0f - fadeIn[i];
    }
}

bool LoopRollPlayer::prepare (RecordBuffer& history)
{
    release();
    // A seam reads a crossfade's worth of audio after the loop end, so the history must
    // hold at least the shortest loop and that much more.
    if (history.getNumChannels() != numChannels || history.getCapacity() < loopAlignment + fadeLength)
        return false;
    if (! preroll.allocate (numChannels, prerollCapacity) || ! tail.allocate (numChannels, fadeLength))
    {
        release();
        return false;
    }
    for (std::int32_t c = 0; c < numChannels; ++c)
        zelp::zeroFloats (tail.getChannel (c), fadeLength);

    // Has to be set before setLoopLength, which takes its upper limit from the history. loopLength
    // survives release, so an earlier length is fitted to the new capacity here.
    source = &history;
    looping = false;
    setLoopLength (loopLength);
    loopLengthAligned = loopLength - loopLength % loopAlignment;
    jump (0);
    return true;
}

void LoopRollPlayer::release()
{
    preroll.free();
    tail.free();
    loopView.clear();
    fadeView.clear();
    tailView.clear();
    source = nullptr;
    looping = false;
    playMode = straight;
    position = fadePosition = 0;
}

void LoopRollPlayer::restart() noexcept
{
    // Rewinds nothing itself: it relies on prepare or on the owner's jump (0) at the end of the
    // previous roll.
    preroll.reset();
    looping = false;
}

void LoopRollPlayer::setLoopLength (std::int32_t samples) noexcept
{
    const std::int32_t longest = source != nullptr ? source->getCapacity() - fadeLength : loopAlignment;
    // The lower bound also keeps the aligned length at 32 or more, so the modulo in jump never
    // divides by zero.
    loopLength = std::clamp (samples, loopAlignment, std::max (longest, loopAlignment));
}

void LoopRollPlayer::jump (std::int32_t offset) noexcept
{
    if (source == nullptr)
        return;
    const std::int32_t capacity = source->getCapacity();
    // The crossfade reads fadeLength samples from the offset on; a loop that shrank
    // during a fade could otherwise ask for them past the end of the history.
    offset = std::min (offset, capacity - fadeLength);

    playMode = offset > 0 ? crossfading : straight;
    fadePosition = 0;
    // If the loop shrank to 960 while the position was 1000, the roll goes on at 1000 % 960 = 40.
    position = offset > 0 ? offset % loopLengthAligned : 0;
    fadeView.referTo (source->getChannels(), numChannels, capacity);
    loopView.referTo (source->getChannels(), numChannels, capacity);
    if (offset > 0)
        loopView.advance (offset);
    source->seek (position);
}

void LoopRollPlayer::render (ProcessBuffer& out, std::int32_t n) noexcept
{
    if (source == nullptr)
        return;
    // The position is already past these samples, so they must go out first; a new loop length is
    // heard only after them.
    const std::int32_t served = std::min (n, preroll.available());
    if (served > 0)
    {
        preroll.read (out.getChannels(), served, true);
        out.advance (served);
        n -= served;
    }
    // Fixed once per call, so the whole block and the render-ahead use one length; 1000 becomes
    // 992.
    loopLengthAligned = loopLength - loopLength % loopAlignment;
    while (n > 0)
        n = renderChunk (out, n);
    renderAhead();
}

void LoopRollPlayer::renderAhead() noexcept
{
    // Waits for the first complete fade, because during the first pass the samples ahead may not
    // be recorded yet. At most 255 waiting samples plus 256 new ones fit the ring's 512.
    while (looping && preroll.available() < fadeLength)
    {
        tailView.referTo (tail.getChannels(), numChannels, fadeLength);
        std::int32_t left = fadeLength;
        while (left > 0)
            left = renderChunk (tailView, left);
        preroll.write (tail.getChannels(), fadeLength);
    }
}

std::int32_t LoopRollPlayer::renderChunk (ProcessBuffer& out, std::int32_t n) noexcept
{
    return playMode == crossfading ? renderCrossfade (out, n) : renderStraight (out, n);
}

std::int32_t LoopRollPlayer::renderCrossfade (ProcessBuffer& out, std::int32_t n) noexcept
{
    const std::int32_t m = std::min (fadeLength - fadePosition, n);
    float* loopStart[ProcessBuffer::maxChannels] {};
    source->getReadPointers (loopStart, m, true);
    fadeView.referTo (loopStart, numChannels, m);
    for (std::int32_t c = 0; c < numChannels; ++c)
    {
        zelp::multiplyFloats (out.getChannel (c), fadeIn + fadePosition, fadeView.getChannel (c), m);
        zelp::addProductFloats (out.getChannel (c), fadeOut + fadePosition, loopView.getChannel (c), m);
    }
    out.advance (m);
    loopView.advance (m);
    fadePosition += m;
    // The history's read position moved with the fade, and the loop position with it,
    // so every repeat lasts exactly loopLengthAligned samples.
    position += m;
    n -= m;
    if (fadePosition >= fadeLength)
    {
        looping = true;
        playMode = straight;
    }
    // A loop no longer than the fade can end inside it, so the next seam starts at once: with a
    // length of 64 and 100 samples faded, jump continues at 100 % 64 = 36.
    if (fadePosition >= loopLengthAligned)
        jump (position);
    return n;
}

std::int32_t LoopRollPlayer::renderStraight (ProcessBuffer& out, std::int32_t n) noexcept
{
    const std::int32_t toLoopEnd = loopLengthAligned - position;
    // The loop shrank to less than what has been played. n goes back unchanged, but the mode is
    // now crossfading, so the caller's loop still makes progress.
    if (toLoopEnd < 0)
    {
        jump (position);
        return n;
    }
    const std::int32_t k = std::min (toLoopEnd, n);
    float* rows[ProcessBuffer::maxChannels] {};
    source->getReadPointers (rows, k, true);
    for (std::int32_t c = 0; c < numChannels; ++c)
        zelp::copyFloats (out.getChannel (c), rows[c], k);
    out.advance (k);
    position += k;
    n -= k;
    // At the loop end: crossfade from the audio that followed it back to the loop start.
    if (position >= loopLengthAligned)
        jump (position);
    return n;
}
} // namespace audio
