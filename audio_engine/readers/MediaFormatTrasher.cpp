#include "audio_engine/readers/MediaFormatTrasher.h"

#include "audio_engine/readers/ExtendedAudioFormatReader.h"

namespace vorx
{
MediaFormatTrasher& MediaFormatTrasher::getInstance()
{
    // Lives until the process ends; readers still registered then are left to it.
    static auto* trasher = new MediaFormatTrasher();
    return *trasher;
}

std::map<juce::String, ExtendedAudioFormatReader*>::iterator MediaFormatTrasher::find (const ExtendedAudioFormatReader* reader)
{
    return std::find_if (registry.begin(), registry.end(), [reader] (const auto& e) { return e.second == reader; });
}

ExtendedAudioFormatReader* MediaFormatTrasher::acquire (const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    auto it = registry.find (name);
    if (it == registry.end())
        return nullptr;
    ++it->second->useCount;
    return it->second;
}

bool MediaFormatTrasher::registerOrShare (const juce::String& name, ExtendedAudioFormatReader*& reader)
{
    const juce::ScopedLock sl (lock);
    auto it = registry.find (name);
    if (it == registry.end())
    {
        registry.emplace (name, reader);
        return true;
    }
    ++it->second->useCount;
    if (it->second == reader)
        return true;
    reader = it->second;
    return false;
}

void MediaFormatTrasher::release (juce::AudioFormatReader* reader)
{
    if (reader == nullptr)
        return;
    const juce::ScopedLock sl (lock);
    auto* extended = dynamic_cast<ExtendedAudioFormatReader*> (reader);
    if (extended != nullptr)
    {
        auto it = find (extended);
        if (it != registry.end())
        {
            if (--extended->useCount <= 0)
            {
                registry.erase (it);
                delete extended;
            }
            return;
        }
        if (dynamic_cast<ExtendedStreamedAudioFormatReader*> (extended) != nullptr)
        {
            if (--extended->useCount <= 0)
                delete extended;
            return;
        }
    }
    delete reader;
}

ExtendedAudioFormatReader* MediaFormatTrasher::rebind (ExtendedAudioFormatReader* reader, const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    if (auto it = registry.find (name); it != registry.end())
    {
        if (it->second == reader)
            return nullptr;
        ++it->second->useCount;
        return it->second;
    }
    auto present = find (reader);
    if (present == registry.end())
    {
        registry.emplace (name, reader);
    }
    else if (present->first.startsWith ("SampleMemory_"))
    {
        registry.erase (present);
        registry.emplace (name, reader);
    }
    return nullptr;
}

bool MediaFormatTrasher::isRegistered (const juce::String& name) const
{
    const juce::ScopedLock sl (lock);
    return registry.count (name) > 0;
}

juce::String MediaFormatTrasher::getNameOf (const ExtendedAudioFormatReader* reader) const
{
    const juce::ScopedLock sl (lock);
    for (auto& [name, r] : registry)
        if (r == reader)
            return name;
    return {};
}
} // namespace vorx
