#pragma once

#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/readers/SampleMemoryReadWriter.h"

namespace vorx
{
/** An extended reader over a sample memory, so that media sources can play a copy while
    it fills and the copy can be written under the name of the file it becomes.

    Reads go through the asynchronous reader the base wraps around the sample memory
    (owned when ownsSampleMemory). The loading queries answer the sample memory's. A
    finished write of a file stream rebinds this reader in vorx::MediaFormatTrasher to
    the file's full path before the caller's completion runs (message thread). */
class ExtendedSampleMemoryReadWriter : public ExtendedAudioFormatReader
{
public:
    ExtendedSampleMemoryReadWriter (SampleMemoryReadWriter* sampleMemory, bool ownsSampleMemory);

    juce::Range<double> getLoadedFraction (bool& complete) const override;
    juce::Range<juce::int64> getLoadedRange() const override;
    juce::int64 getExpectedLength() const;

    /** As SampleMemoryReadWriter::writeToFile; the callback gets the sample memory. */
    bool writeToFile (juce::OutputStream* stream, const juce::String& formatName, double sampleRate, int numChannels, int bitsPerSample,
                      SampleMemoryReadWriter::CompletionCallback callback, void* userData);

    SampleMemoryReadWriter& getSampleMemory() const noexcept { return memory; }

private:
    static void written (void* self, SampleMemoryReadWriter* sampleMemory, const juce::String& errorText);

    SampleMemoryReadWriter& memory;
    SampleMemoryReadWriter::CompletionCallback completionCallback = nullptr;
    void* completionUserData = nullptr;
    juce::File writtenFile;
};
} // namespace vorx
