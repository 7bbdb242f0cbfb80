/*
 * Puts a sample memory behind the extended reader interface and lets it be saved to a file.
 * Loading queries go straight to the memory. A save passes the memory this class's own static
 * callback, which first registers the reader under the file's path and then calls the completion
 * the caller gave.
 */
#include "audio_engine/readers/ExtendedSampleMemoryReadWriter.h"

#include "audio_engine/readers/MediaFormatTrasher.h"

namespace vorx
{
ExtendedSampleMemoryReadWriter::ExtendedSampleMemoryReadWriter (SampleMemoryReadWriter* sampleMemory, bool ownsSampleMemory)
    : ExtendedAudioFormatReader (sampleMemory, ownsSampleMemory, true, false), memory (*sampleMemory)
{
}

juce::Range<double> ExtendedSampleMemoryReadWriter::getLoadedFraction (bool& complete) const
{
    return memory.getLoadingProgress (complete);
}

juce::Range<juce::int64> ExtendedSampleMemoryReadWriter::getLoadedRange() const
{
    return memory.getAvailableRange();
}

juce::int64 ExtendedSampleMemoryReadWriter::getExpectedLength() const
{
    return memory.getExpectedLength();
}

bool ExtendedSampleMemoryReadWriter::writeToFile (juce::OutputStream* stream, const juce::String& formatName, double rate, int channels,
                                                  int bits, SampleMemoryReadWriter::CompletionCallback callback, void* userData)
{
    // Taken now: the stream is closed and gone by the time the write ends.
    auto* file = dynamic_cast<juce::FileOutputStream*> (stream);
    // A stream that is not a file stream leaves this empty, which later tells written to skip the
    // rebinding.
    const auto target = file != nullptr ? file->getFile() : juce::File();
    // The memory is given this object as user data, so the reader must outlive the write. A
    // refused write returns before the fields below change, so those of an earlier write stay
    // intact.
    if (! memory.writeToFile (stream, formatName, rate, channels, bits, &ExtendedSampleMemoryReadWriter::written, this))
        return false;
    writtenFile = target;
    completionCallback = callback;
    completionUserData = userData;
    return true;
}

void ExtendedSampleMemoryReadWriter::written (void* self, SampleMemoryReadWriter* sampleMemory, const juce::String& errorText)
{
    auto& reader = *static_cast<ExtendedSampleMemoryReadWriter*> (self);
    // A failed write keeps the reader under its present name, but the caller's completion still
    // runs and receives the error text.
    if (errorText.isEmpty() && reader.writtenFile != juce::File())
    {
        // A reader already registered under the file's name comes back with one more use,
        // which this reader does not keep.
        if (auto* other = MediaFormatTrasher::getInstance().rebind (&reader, reader.writtenFile.getFullPathName()))
            MediaFormatTrasher::getInstance().release (other);
    }
    if (reader.completionCallback != nullptr)
        reader.completionCallback (reader.completionUserData, sampleMemory, errorText);
}
} // namespace vorx
