#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace vorx
{
/** Pictures as media ("Image Audio format": .jpg, .jpeg, .png, .bmp): a picture reads as a
    short silent clip so it can sit on a pad like a sample. The picture itself is not
    decoded here; the stream is closed at once. */
class ImageAudioFormat : public juce::AudioFormat
{
public:
    static constexpr double defaultSeconds = 0.03;

    ImageAudioFormat();

    juce::Array<int> getPossibleSampleRates() override { return { 22050, 32000, 44100, 48000 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 16, 24, 32 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream*, bool deleteStreamIfOpeningFails) override;
    /** A silent clip of roundToInt (seconds x 44100) samples. */
    juce::AudioFormatReader* createImageReader (juce::InputStream*, bool deleteStreamIfOpeningFails, double seconds);
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override { return nullptr; }
};
} // namespace vorx
