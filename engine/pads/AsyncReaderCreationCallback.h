#pragma once

namespace juce
{
class AudioFormatReader;
}

namespace quelbrane_engine
{
/** Told on the message thread that a background reader creation of the
    AsyncReaderFactory has ended: the pad, a waveform view. */
class AsyncReaderCreationCallback
{
public:
    virtual ~AsyncReaderCreationCallback() = default;
    /** The callee takes the reader (null when none came); errorCode is a load result code
        (vorx::MediaLoadResult, 0 to 7). */
    virtual void readerCreated (juce::AudioFormatReader* reader, int errorCode) = 0;
};
} // namespace quelbrane_engine
