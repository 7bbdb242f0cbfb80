#pragma once

#include "effects/fx/Fx.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace vorx
{
/** Renders the one-block transitions of the column mini-effect: two inputs, each an
    effect (or none) with a mode, mixed into the block with linear ramps t that run from 0
    at the first sample by 1/n per sample over the block's n samples:

        mode 0, none:   block = block x (1 - t) + dry x t
        mode 1, none:   block = block x t + dry x (1 - t)
        mode 2, effect: block = block x (1 - t) + wet x t       (fade in; hold cleared first)
        mode 3, effect: block = block x t + wet x (1 - t)       (fade out; hold set after)
        mode 4, effect: block = block + wet
        mode 5, effect: the effect runs on a copy of the dry block, the result is dropped

    "dry" is the block as it came in, "wet" what the effect makes of a copy of it. Both
    inputs are cleared before every use and spent after one block.

    Owned by the mini-effect; sized at prepare; used only on the audio thread, where it
    allocates nothing. */
class TransitionMixer
{
public:
    enum Mode : std::int32_t
    {
        toDry = 0,
        fromDry = 1,
        fadeIn = 2,
        fadeOut = 3,
        add = 4,
        runOnly = 5
    };

    /** Where the mixer reads and sets an effect's hold flag (the mini-effect keeps it per slot). */
    struct Input
    {
        fx::Fx* effect = nullptr;
        bool* hold = nullptr;
        Mode mode = toDry;
    };

    /** Sizes the dry copy and the work buffer; message or audio thread before rendering. */
    void prepare (int numChannels, int maxBlockSize);
    void release();

    void clearInputs() noexcept;
    void setInput (int which, const Input& input) noexcept;

    /** Mixes both inputs into the block (at most the prepared channels and samples) and
        spends them. */
    void render (juce::AudioBuffer<float>& block) noexcept;

private:
    void renderInput (const Input& input, juce::AudioBuffer<float>& block, int channels, int n) noexcept;

    juce::AudioBuffer<float> dry;
    juce::AudioBuffer<float> work;
    std::array<Input, 2> inputs {};
    std::array<bool, 2> used {};
};
} // namespace vorx
