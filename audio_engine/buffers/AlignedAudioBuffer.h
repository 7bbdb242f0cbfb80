#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorx
{
/** A float audio buffer whose channel rows start on 32-byte boundaries, for the vector
    primitives; JUCE's own buffer only aligns to the float size.

    It owns one zelp block, rows padded to a multiple of 8 floats, and hands out a
    juce::AudioBuffer<float> view over them so any JUCE call can work on it:

        vorx::AlignedAudioBuffer slice (2, 3087);
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (slice.getBuffer()));

    Resizing may allocate; rendering into the view never does. Owned by one object,
    used from the thread that owns that object.
*/
class AlignedAudioBuffer
{
public:
    AlignedAudioBuffer() = default;
    AlignedAudioBuffer (int numChannels, int numSamples);
    ~AlignedAudioBuffer();

    AlignedAudioBuffer (const AlignedAudioBuffer&) = delete;
    AlignedAudioBuffer& operator= (const AlignedAudioBuffer&) = delete;

    /** As juce::AudioBuffer<float>::setSize; with avoidReallocating a smaller size reuses
        the block it has. New samples are cleared when clearExtraSpace is set. */
    void setSize (int numChannels, int numSamples, bool keepExistingContent = false,
                  bool clearExtraSpace = false, bool avoidReallocating = false);

    juce::AudioBuffer<float>& getBuffer() noexcept { return view; }
    const juce::AudioBuffer<float>& getBuffer() const noexcept { return view; }

    int getNumChannels() const noexcept { return view.getNumChannels(); }
    int getNumSamples() const noexcept { return view.getNumSamples(); }
    float* getWritePointer (int channel) noexcept { return rows[channel]; }
    const float* getReadPointer (int channel) const noexcept { return rows[channel]; }
    void clear() noexcept { view.clear(); }

    /** Floats per padded row for a given length. */
    static int paddedRowLength (int numSamples) noexcept { return (numSamples + 7) & ~7; }

private:
    static constexpr int maxChannels = 32;
    void refer (int numChannels, int numSamples);

    float* block = nullptr;
    std::size_t capacityFloats = 0;
    float* rows[maxChannels] {};
    juce::AudioBuffer<float> view;
};
} // namespace vorx
