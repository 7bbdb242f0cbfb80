#include "audio_engine/formats/ImageAudioFormat.h"

#include "audio_engine/readers/SilentAudioReader.h"

namespace vorx
{
namespace
{
    const char* const imageFormatName = "Image Audio format";

    class ImageReader : public SilentAudioReader
    {
    public:
        explicit ImageReader (juce::int64 length) : SilentAudioReader (imageFormatName, 44100.0, 2, 16, length, 0) {}
    };
} // namespace

ImageAudioFormat::ImageAudioFormat() : juce::AudioFormat (imageFormatName, ".jpg .jpeg .png .bmp") {}

juce::AudioFormatReader* ImageAudioFormat::createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    return createImageReader (stream, deleteStreamIfOpeningFails, defaultSeconds);
}

juce::AudioFormatReader* ImageAudioFormat::createImageReader (juce::InputStream* stream, bool deleteStreamIfOpeningFails, double seconds)
{
    // A file that is no picture at all (empty, or not starting with a PNG, JPEG or BMP
    // signature) is refused rather than passed off as a silent clip.
    unsigned char head[4] {};
    const bool readable = stream != nullptr && stream->read (head, 4) == 4;
    const bool png = readable && head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G';
    const bool jpeg = readable && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff;
    const bool bmp = readable && head[0] == 'B' && head[1] == 'M';
    if (! (png || jpeg || bmp))
    {
        if (deleteStreamIfOpeningFails)
            delete stream;
        return nullptr;
    }
    // The reader never reads the picture, so it does not keep the stream either.
    delete stream;
    return new ImageReader (juce::roundToInt (seconds * 44100.0));
}
} // namespace vorx
