#pragma once

namespace vorx
{
/** The strips' one-block gain change: sample k of a block of blockLength samples is
    multiplied by start + k (end - start) / blockLength, where k counts from the block's
    first sample and `first` is the index of samples[0] within the block (so a block may be
    processed in pieces). Each value is computed afresh rather than accumulated, so the
    last sample of a block never drifts past the end gain. */
inline void applyGainRamp (float* samples, int count, int first, int blockLength, float start, float end) noexcept
{
    const float step = (end - start) / static_cast<float> (blockLength);
    for (int i = 0; i < count; ++i)
        samples[i] *= start + static_cast<float> (first + i) * step;
}

/** destination[i] += source[i] x the ramp value of applyGainRamp at that sample. */
inline void addWithGainRamp (float* destination, const float* source, int count, int first, int blockLength, float start, float end) noexcept
{
    const float step = (end - start) / static_cast<float> (blockLength);
    for (int i = 0; i < count; ++i)
        destination[i] += source[i] * (start + static_cast<float> (first + i) * step);
}
} // namespace vorx
