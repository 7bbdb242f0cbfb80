#include "online/transcode/VideoFormat.h"

#include "online/transcode/TranscodeManager.h"

namespace transcode
{
WebmFormat::WebmFormat() : VideoFormat ("Webm video format", juce::StringArray { ".webm" }) {}

juce::AudioFormat* WebmFormat::getAudioFormat (const Manager& manager) const
{
    return manager.findOutputFormatForExtension (".ogg");
}

std::unique_ptr<VideoFormat> WebmFormat::createCopy() const
{
    auto copy = std::make_unique<WebmFormat>();
    copy->metadata = metadata;
    copy->closingSeconds = closingSeconds;
    return copy;
}

bool WebmFormat::encode (const juce::File&, const juce::File&)
{
    return false;
}

void WebmFormat::drawSlide (juce::Image&, const MetadataEntry&) {}

void WebmFormat::drawClosingCard (juce::Image&) {}
} // namespace transcode
