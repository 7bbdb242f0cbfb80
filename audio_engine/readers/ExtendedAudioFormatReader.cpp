/*
 * Builds the chain of readers behind a media and answers how much of it is loaded. Reads go to the
 * asynchronous reader, which passes through a sparse reader when streaming, or straight to the
 * given reader otherwise. The cached variant puts a CachedAudioReader at the bottom and takes its
 * loading figures from there.
 */
#include "audio_engine/readers/ExtendedAudioFormatReader.h"

#include "audio_engine/readers/CachedAudioReader.h"
#include "audio_engine/readers/SparseAudioFormatReader.h"

namespace vorx
{
namespace
{
    juce::AudioFormatReader* wrapSparse (juce::AudioFormatReader* source, bool owns, bool sparse)
    {
        return sparse ? new SparseAudioFormatReader (source, owns) : source;
    }
} // namespace

// A sparse wrapper is made here, so the asynchronous reader must own it even when the caller keeps
// s; the wrapper itself is told by owns whether s is its to delete. fileReader stays the unwrapped
// s.
ExtendedAudioFormatReader::ExtendedAudioFormatReader (juce::AudioFormatReader* s, bool owns, bool whole, bool sparse)
    : AudioFormatReaderDecorator (new AsynchronousAudioFormatReader (wrapSparse (s, owns, sparse), owns || sparse), true),
      wholeInMemory (whole),
      fileReader (s)
{
}

bool ExtendedAudioFormatReader::readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples)
{
    return source->readSamples (dest, numDest, destOffset, start, numSamples);
}

juce::Range<double> ExtendedAudioFormatReader::getLoadedFraction (bool& complete) const
{
    complete = true;
    return {};
}

juce::Range<juce::int64> ExtendedAudioFormatReader::getLoadedRange() const
{
    return {};
}

ExtendedCachedAudioFormatReader::ExtendedCachedAudioFormatReader (juce::AudioFormatReader* s, int poolFlag)
    : ExtendedCachedAudioFormatReader (new CachedAudioReader (s, poolFlag))
{
}

// Lets one pointer serve twice: the base takes ownership of the reader, while cached only refers
// to it and must not delete it.
ExtendedCachedAudioFormatReader::ExtendedCachedAudioFormatReader (CachedAudioReader* reader)
    : ExtendedAudioFormatReader (reader, true, true, false), cached (reader)
{
}

juce::Range<double> ExtendedCachedAudioFormatReader::getLoadedFraction (bool& complete) const
{
    // A media whose decoder ran dry before its claimed length is complete where it ended.
    complete = cached->hasFinishedLoading() || cached->getLoadedSamples() == lengthInSamples;
    return { 0.0, juce::jmax (0.0, cached->getLoadingProgress()) };
}

juce::Range<juce::int64> ExtendedCachedAudioFormatReader::getLoadedRange() const
{
    return { 0, juce::jmax<juce::int64> (0, cached->getLoadedSamples()) };
}

juce::int64 ExtendedCachedAudioFormatReader::getCacheFigure() const
{
    return cached->getLoadedSamples();
}
} // namespace vorx
