#include "online/transcode/TranscodeManager.h"

#include "audio_engine/ffmpegutils/FfmpegAudioFormat.h"
#include "online/transcode/VideoFormat.h"

namespace transcode
{
namespace
{
    /** The text from the last "." on, dot included; empty without one. */
    juce::String extensionOf (const juce::String& name)
    {
        const auto dot = name.lastIndexOfChar ('.');
        return dot < 0 ? juce::String() : name.substring (dot);
    }

    bool listsIgnoringCase (const juce::StringArray& extensions, const juce::String& extension)
    {
        return extension.isNotEmpty() && extensions.contains (extension, true);
    }
} // namespace

//==============================================================================
ConversionJob::ConversionJob() = default;

ConversionJob::ConversionJob (const juce::File& source, const juce::File& write, const juce::File& final,
                              juce::AudioFormat* input, juce::AudioFormat* output, std::unique_ptr<VideoFormat> video)
    : sourceFile (source), writeFile (write), finalFile (final), inputFormat (input), outputFormat (output),
      videoFormat (std::move (video))
{
}

ConversionJob::~ConversionJob() = default;

bool ConversionJob::run (ProgressCallback, void*)
{
    return false;
}

//==============================================================================
Manager& Manager::getInstance()
{
    // Lives until the process ends: pool threads of uploads and exports may ask it late.
    static Manager* const instance = []
    {
        auto* made = new Manager();
        made->registerFormats (true, true);
        return made;
    }();
    return *instance;
}

Manager::Manager() = default;
Manager::~Manager() = default;

void Manager::registerFormats (bool inputs, bool outputs)
{
    if (inputs)
    {
        inputFormats.push_back (std::make_unique<juce::WavAudioFormat>());
        inputFormats.push_back (std::make_unique<juce::AiffAudioFormat>());
        inputFormats.push_back (std::make_unique<juce::FlacAudioFormat>());
        inputFormats.push_back (std::make_unique<juce::OggVorbisAudioFormat>());
        inputFormats.push_back (std::make_unique<ffmpegutils::FfmpegAudioFormat>());
    }
    if (outputs)
    {
        outputFormats.push_back (std::make_unique<juce::WavAudioFormat>());
        outputFormats.push_back (std::make_unique<juce::AiffAudioFormat>());
        outputFormats.push_back (std::make_unique<juce::FlacAudioFormat>());
        outputFormats.push_back (std::make_unique<juce::OggVorbisAudioFormat>());
        videoFormats.push_back (std::make_unique<WebmFormat>());
    }
}

void Manager::addVideoFormat (std::unique_ptr<VideoFormat> format)
{
    videoFormats.push_back (std::move (format));
}

bool Manager::canConvert (const juce::String& source, const juce::String& target) const
{
    if (const auto registered = current())
        return registered->canConvert (source, target);
    const auto from = extensionOf (source);
    const auto to = extensionOf (target);
    bool readable = false;
    for (const auto& format : inputFormats)
        readable = readable || listsIgnoringCase (format->getFileExtensions(), from);
    bool writable = false;
    for (const auto& format : outputFormats)
        writable = writable || listsIgnoringCase (format->getFileExtensions(), to);
    for (const auto& format : videoFormats)
        writable = writable || listsIgnoringCase (format->getFileExtensions(), to);
    return readable && writable;
}

juce::AudioFormat* Manager::findInputFormat (const juce::File& file) const
{
    for (const auto& format : inputFormats)
        if (format->canHandleFile (file))
            return format.get();
    return nullptr;
}

juce::AudioFormat* Manager::findOutputFormat (const juce::File& file) const
{
    for (const auto& format : outputFormats)
        if (format->canHandleFile (file))
            return format.get();
    return nullptr;
}

VideoFormat* Manager::findVideoFormat (const juce::File& file) const
{
    for (const auto& format : videoFormats)
        if (format->canHandleFile (file))
            return format.get();
    return nullptr;
}

juce::AudioFormat* Manager::findOutputFormatForExtension (const juce::String& extension) const
{
    for (const auto& format : outputFormats)
        if (format->getFileExtensions().contains (extension, false))
            return format.get();
    return nullptr;
}

std::unique_ptr<ConversionJob> Manager::createJob (const juce::File& source, const juce::File& target, int32_t option,
                                                   const MetadataList& trackList) const
{
    if (const auto registered = current())
        return registered->createJob (source, target, option, trackList);
    juce::ignoreUnused (source, target, option, trackList);
    return nullptr;
}

std::shared_ptr<Converter> Manager::current() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return converter;
}

void Manager::setConverter (std::shared_ptr<Converter> newConverter)
{
    const std::lock_guard<std::mutex> guard (lock);
    converter = std::move (newConverter);
}
} // namespace transcode
