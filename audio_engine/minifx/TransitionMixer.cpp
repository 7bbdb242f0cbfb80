/*
 * Rewrites a block in place from up to two inputs, each being either the dry signal or an effect
 * fed with it, ramped linearly over the block, added or run unheard. The inputs are set before
 * each render, which applies them in index order and then forgets them.
 */
#include "audio_engine/minifx/TransitionMixer.h"

namespace vorx
{
void TransitionMixer::prepare (int numChannels, int maxBlockSize)
{
    dry.setSize (numChannels, maxBlockSize, false, true, false);
    work.setSize (numChannels, maxBlockSize, false, true, false);
}

void TransitionMixer::release()
{
    dry.setSize (0, 0);
    work.setSize (0, 0);
}

void TransitionMixer::clearInputs() noexcept
{
    inputs = {};
    used = {};
}

void TransitionMixer::setInput (int which, const Input& input) noexcept
{
    if (which < 0 || which > 1)
        return;
    inputs[static_cast<std::size_t> (which)] = input;
    used[static_cast<std::size_t> (which)] = true;
}

void TransitionMixer::render (juce::AudioBuffer<float>& block) noexcept
{
    const int channels = std::min (block.getNumChannels(), dry.getNumChannels());
    // Samples and channels beyond the prepared size are left unchanged in the block.
    const int n = std::min (block.getNumSamples(), dry.getNumSamples());
    if (channels > 0 && n > 0)
    {
        // The inputs overwrite the block, so the copy lets the second one still start from the
        // original signal.
        for (int c = 0; c < channels; ++c)
            dry.copyFrom (c, 0, block, c, 0, n);
        for (std::size_t i = 0; i < inputs.size(); ++i)
            if (used[i])
                renderInput (inputs[i], block, channels, n);
    }
    clearInputs();
}

void TransitionMixer::renderInput (const Input& input, juce::AudioBuffer<float>& block, int channels, int n) noexcept
{
    // This relies on the order of the mode values: those from fadeIn upwards need an effect, and
    // without one the input changes nothing.
    const bool withEffect = input.mode >= fadeIn && input.effect != nullptr;
    if (input.mode >= fadeIn && input.effect == nullptr)
        return;

    if (withEffect)
    {
        if (input.mode == fadeIn && input.hold != nullptr)
            *input.hold = false;
        // The effect renders a block of exactly n samples over the work rows.
        juce::AudioBuffer<float> wet (work.getArrayOfWritePointers(), channels, n);
        for (int c = 0; c < channels; ++c)
            wet.copyFrom (c, 0, dry, c, 0, n);
        audio::BlockHolder holder { &wet };
        input.effect->process (holder);
        // The effect has still processed the dry signal, so its internal state moves on although
        // its output is dropped.
        if (input.mode == runOnly)
            return;
    }

    const float step = 1.0f / static_cast<float> (n);
    for (int c = 0; c < channels; ++c)
    {
        auto* out = block.getWritePointer (c, 0);
        const auto* source = withEffect ? work.getReadPointer (c) : dry.getReadPointer (c);
        for (int s = 0; s < n; ++s)
        {
            // With n = 4, t runs 0, 0.25, 0.5, 0.75: the ramp stops one step short of 1, which
            // falls on the next block's first sample.
            const float t = static_cast<float> (s) * step;
            switch (input.mode)
            {
                case toDry:
                case fadeIn: out[s] = out[s] * (1.0f - t) + source[s] * t; break;
                case fromDry:
                case fadeOut: out[s] = out[s] * t + source[s] * (1.0f - t); break;
                case add: out[s] += source[s]; break;
                case runOnly: break;
            }
        }
    }

    // Raised only once the fade-out has been rendered and mixed, whereas a fade-in lowers its flag
    // before the effect runs.
    if (input.mode == fadeOut && input.hold != nullptr)
        *input.hold = true;
}
} // namespace vorx
