#pragma once

#include "audio_engine/readers/AsynchronousAudioFormatReader.h"

#include <atomic>

namespace vorx
{
class CachedAudioReader;

/** The reader every media source works with: an asynchronous reader over the file's
    reader (through a sparse block cache when streamed), carrying whether the media is
    wholly in memory and a use count that vorx::MediaFormatTrasher raises and lowers.

    Reads may come from any thread (the asynchronous reader serialises them). */
class ExtendedAudioFormatReader : public AudioFormatReaderDecorator<AsynchronousAudioFormatReader>
{
public:
    /** Takes the reader when ownsSource; wraps it in a sparse reader first when sparse. */
    ExtendedAudioFormatReader (juce::AudioFormatReader* source, bool ownsSource, bool wholeInMemory, bool sparse);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    bool isWholeInMemory() const noexcept { return wholeInMemory; }
    juce::AudioFormatReader* getFileReader() const noexcept { return fileReader; }

    /** The loaded part as fractions of the length, and whether loading is complete. */
    virtual juce::Range<double> getLoadedFraction (bool& complete) const;
    virtual juce::Range<juce::int64> getLoadedRange() const;
    virtual juce::int64 getCacheFigure() const { return 0; }

    void requestRead (AsynchronousAudioFormatReader::Callback* cb, juce::int64 start, int n) { source->requestRead (cb, start, n); }
    void cancelRequests (AsynchronousAudioFormatReader::Callback* cb) { source->cancelRequests (cb); }

    /** Users of this reader; 1 at construction. Changed only by the trasher, under its lock. */
    std::atomic<int> useCount { 1 };

private:
    const bool wholeInMemory;
    juce::AudioFormatReader* fileReader;
};

/** A media read from disk through the sparse block cache; never registered by name. */
class ExtendedStreamedAudioFormatReader : public ExtendedAudioFormatReader
{
public:
    explicit ExtendedStreamedAudioFormatReader (juce::AudioFormatReader* source) : ExtendedAudioFormatReader (source, true, false, true) {}
};

/** A media decoded into memory in the background. */
class ExtendedCachedAudioFormatReader : public ExtendedAudioFormatReader
{
public:
    ExtendedCachedAudioFormatReader (juce::AudioFormatReader* source, int poolFlag);

    juce::Range<double> getLoadedFraction (bool& complete) const override;
    juce::Range<juce::int64> getLoadedRange() const override;
    juce::int64 getCacheFigure() const override;
    CachedAudioReader& getCachedReader() const noexcept { return *cached; }

private:
    ExtendedCachedAudioFormatReader (CachedAudioReader* reader);
    CachedAudioReader* cached;
};

/** A media without audio. */
class ExtendedSilentAudioFormatReader : public ExtendedAudioFormatReader
{
public:
    explicit ExtendedSilentAudioFormatReader (juce::AudioFormatReader* source) : ExtendedAudioFormatReader (source, true, true, false) {}
};
} // namespace vorx
