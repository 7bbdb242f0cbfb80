#include "audio_engine/readers/MediaFormatTrasher.h"

#include "audio_engine/readers/ExtendedAudioFormatReader.h"

namespace vorx
{
MediaFormatTrasher::~MediaFormatTrasher()
{
    // Readers still registered belong to their users, who release them by their counts.
    const juce::ScopedLock sl (lock);
    registry.clear();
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
    if (extended == nullptr)
    {
        delete reader;
        return;
    }
    // Every extended reader goes by its count: an unregistered one with two users (one made
    // over it directly, or one whose name an earlier trasher held) must outlive the first
    // release. A fresh unregistered reader has one user, so its first release deletes it.
    if (--extended->useCount > 0)
        return;
    if (auto it = find (extended); it != registry.end())
        registry.erase (it);
    delete extended;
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
