#include "online/transcode/TranscodeManager.h"

namespace transcode
{
Manager& Manager::getInstance()
{
    // Lives until the process ends: pool threads of uploads and exports may ask it late.
    static Manager* const instance = new Manager();
    return *instance;
}

std::shared_ptr<Converter> Manager::current() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return converter;
}

bool Manager::canConvert (const juce::String& source, const juce::String& target) const
{
    const auto registered = current();
    return registered != nullptr && registered->canConvert (source, target);
}

std::unique_ptr<ConversionJob> Manager::createJob (const juce::File& source, const juce::File& target, int32_t option,
                                                   const MetadataList& trackList) const
{
    const auto registered = current();
    return registered != nullptr ? registered->createJob (source, target, option, trackList) : nullptr;
}

void Manager::setConverter (std::shared_ptr<Converter> newConverter)
{
    const std::lock_guard<std::mutex> guard (lock);
    converter = std::move (newConverter);
}
} // namespace transcode
