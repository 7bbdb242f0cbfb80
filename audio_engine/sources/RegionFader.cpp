/*
 * Scales blocks by linear gain ramps near the two ends of a region. Each call works out which
 * parts of the block overlap the fade-in and fade-out, then multiplies those samples in place. The
 * region and direction must be set before the call, as the fade length is derived from them each
 * time.
 */
#include "audio_engine/sources/RegionFader.h"

namespace vorx
{
namespace
{
    struct Segment
    {
        std::int64_t offset = 0, length = 0;
        float g0 = 1.0f, g1 = 1.0f;
    };

    void applyRamp (float* row, const Segment& s)
    {
        const float step = (s.g1 - s.g0) / static_cast<float> (s.length);
        for (std::int64_t k = 0; k < s.length; ++k)
            row[s.offset + k] *= s.g0 + static_cast<float> (k) * step;
    }
} // namespace

void RegionFader::process (float* const* channels, SampleCount n, SamplePosition pos)
{
    // The request lasts for one call, even one that returns early without fading.
    const bool skip = skipFadeIn;
    skipFadeIn = false;

    const auto regionLength = regionEnd - regionStart;
    // A short region splits into two equal fades that cannot overlap: with a maximum of 256, a
    // region of 300 gets 150 each.
    fadeLength = regionLength.value < 2 * maxFadeLength.value ? SampleCount (regionLength.value / 2) : maxFadeLength;
    const auto f = fadeLength.value;
    if (f <= 0 || n.value <= 0)
        return;

    const bool rev = reversed;
    const auto S = rev ? regionEnd : regionStart;
    const auto E = rev ? regionStart : regionEnd;
    // step and dist count along the play direction, so the rest needs one form for both.
    const auto step = [rev] (SamplePosition p, std::int64_t d) { return SamplePosition (rev ? p.value - d : p.value + d); };
    const auto dist = [rev] (SamplePosition a, SamplePosition b) { return rev ? a.value - b.value : b.value - a.value; };
    const auto fadeInEnd = step (S, f);
    const auto fadeOutStart = step (E, -f);
    const auto blockEnd = step (pos, n.value);
    const float ff = static_cast<float> (f);
    const auto ratio = [ff] (std::int64_t d) { return static_cast<float> (static_cast<std::int32_t> (d)) / ff; };

    if (pos.isBefore (S, false, rev) || ! pos.isBefore (E, false, rev)
        || (! pos.isBefore (fadeInEnd, false, rev) && blockEnd.isBefore (fadeOutStart, false, rev)))
        return;

    Segment in, out;
    if (pos.isBefore (fadeInEnd, false, rev))
    {
        if (blockEnd.isAfter (fadeInEnd, false, rev))
            in = { 0, dist (pos, fadeInEnd), ratio (dist (S, pos)), 1.0f };
        else
            in = { 0, n.value, ratio (dist (S, pos)), ratio (dist (S, blockEnd)) };
    }
    if (blockEnd.isAfter (fadeOutStart, false, rev))
    {
        if (pos.isBefore (fadeOutStart, false, rev))
        {
            // For region 0 to 1000 with fades of 100, a block of 100 at 850 has its last 50
            // samples ramped from 1 towards 0.5.
            const auto L = dist (fadeOutStart, blockEnd);
            out = { n.value - L, L, 1.0f, 1.0f - ratio (L) };
        }
        else
        {
            out = { 0, n.value, 1.0f - ratio (dist (fadeOutStart, pos)), 1.0f - ratio (dist (fadeOutStart, blockEnd)) };
        }
    }

    for (int c = 0; channels[c] != nullptr; ++c)
    {
        if (! skip && in.length > 0)
            applyRamp (channels[c], in);
        if (out.length > 0)
            applyRamp (channels[c], out);
    }
}
} // namespace vorx
