/*
 * Decides whether a FLAC file holds at least one frame that decodes without an error, by running
 * libFLAC over it from the start. mediaDecodes opens its own stream on the file and hands it to a
 * FlacFrameProbe. The probe steps the decoder, which calls back for input, errors and decoded
 * frames, and the callbacks leave their findings in two flags that end or continue the stepping.
 */
#include "audio_engine/readers/DecodeProbe.h"

#include <FLAC/stream_decoder.h>

#include <memory>

namespace vorx
{
namespace
{
    /** Decodes FLAC frames from a stream until one arrives without a decoding error. */
    class FlacFrameProbe
    {
    public:
        explicit FlacFrameProbe (juce::InputStream& s) : stream (s) {}

        bool findsIntactFrame()
        {
            std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)> decoder (FLAC__stream_decoder_new(),
                                                                                                   &FLAC__stream_decoder_delete);
            if (decoder == nullptr
                || FLAC__stream_decoder_init_stream (decoder.get(), &read, nullptr, nullptr, nullptr, nullptr, &write, nullptr, &error, this)
                       != FLAC__STREAM_DECODER_INIT_STATUS_OK)
                return false;
            while (! intactFrame)
            {
                // One step handles a metadata block or a frame. It returns false once write has
                // answered with an abort, so the loop also leaves here on success.
                if (! FLAC__stream_decoder_process_single (decoder.get()))
                    break;
                // Reaching the end of the stream does not make a step fail, so without this check
                // a file with no intact frame would loop for ever.
                const auto state = FLAC__stream_decoder_get_state (decoder.get());
                if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state >= FLAC__STREAM_DECODER_OGG_ERROR)
                    break;
            }
            FLAC__stream_decoder_finish (decoder.get());
            return intactFrame;
        }

    private:
        static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* self)
        {
            auto& probe = *static_cast<FlacFrameProbe*> (self);
            // Capped at 65536 so that the size_t request fits the int the stream takes.
            const auto wanted = static_cast<int> (juce::jmin<size_t> (*bytes, 1 << 16));
            const auto got = probe.stream.read (buffer, wanted);
            *bytes = static_cast<size_t> (juce::jmax (0, got));
            return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }

        static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[], void* self)
        {
            auto& probe = *static_cast<FlacFrameProbe*> (self);
            // The decoder hands on a frame that failed its check as silence, after reporting it.
            if (std::exchange (probe.errorSinceLastFrame, false))
                return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
            probe.intactFrame = true;
            // One good frame settles the question, so the abort spares decoding the rest.
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self)
        {
            static_cast<FlacFrameProbe*> (self)->errorSinceLastFrame = true;
        }

        juce::InputStream& stream;
        // Set by error and cleared by the next write, so a frame counts only when no error was
        // reported since the one before it.
        bool errorSinceLastFrame = false;
        bool intactFrame = false;
    };
} // namespace

bool mediaDecodes (const juce::File& file, const juce::AudioFormatReader& reader)
{
    if (reader.getFormatName() != juce::FlacAudioFormat().getFormatName())
        return true;
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return false;
    return FlacFrameProbe (stream).findsIntactFrame();
}
} // namespace vorx
