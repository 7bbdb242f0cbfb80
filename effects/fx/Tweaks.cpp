/*
 * Presents tweaks of several sources as one numbered list. Each entry maps a list index to a
 * source and its own index, and reads and writes are forwarded through it, while a separate table
 * records each registered source once and whether this list listens to it.
 */
#include "effects/fx/Tweaks.h"

#include <algorithm>

namespace fx
{
Tweaks::~Tweaks()
{
    for (const auto& s : sources)
        if (s.listen)
            s.source->removeListener (this);
}

void Tweaks::addTweak (Tweakable& source, int i, const juce::String& prefix)
{
    // The descriptor is copied so the prefix stays local to this list; later changes to the
    // source's descriptor are not seen.
    auto descriptor = source.getTweakDescriptor (i);
    descriptor.name = prefix + descriptor.name;
    entries.push_back ({ &source, i, std::move (descriptor) });
}

void Tweaks::addTweaks (Tweakable& source, int first, int last, bool listen, const juce::String& prefix)
{
    // For a source without tweaks this gives -1, so the loop adds nothing, yet the source is still
    // registered.
    if (last < 0)
        last = source.getNumTweaks() - 1;
    for (int i = first; i <= last; ++i)
        addTweak (source, i, prefix);
    registerSource (source, listen);
}

void Tweaks::addAllTweaks (Tweakable& source, bool listen, const juce::String& prefix)
{
    addTweaks (source, 0, -1, listen, prefix);
}

void Tweaks::registerSource (Tweakable& source, bool listen)
{
    // std::less gives a total order even for pointers to unrelated objects, which the binary
    // search needs.
    const auto position = std::lower_bound (sources.begin(), sources.end(), &source,
                                            [] (const Source& s, const Tweakable* t) { return std::less<const Tweakable*>() (s.source, t); });
    if (position != sources.end() && position->source == &source)
        return;

    sources.insert (position, { &source, listen });
    if (listen)
        source.addListener (this);
}

int Tweaks::getNumTweaks() const
{
    return (int) entries.size();
}

const TweakDescriptor& Tweaks::getTweakDescriptor (int i) const
{
    return entries[(std::size_t) i].descriptor;
}

const Tweak& Tweaks::getTweak (int i)
{
    const auto& entry = entries[(std::size_t) i];
    return entry.source->getTweak (entry.index);
}

void Tweaks::setTweak (int i, const Tweak& value)
{
    const auto& entry = entries[(std::size_t) i];
    entry.source->setTweak (entry.index, value);
    // Sent here as well, because a source added without listening would not report the write back
    // to this list.
    notifyTweaksChanged();
}

void Tweaks::tweakableChanged (Tweakable&)
{
    notifyTweaksChanged();
}

void Tweaks::tweakableDeleted (Tweakable& source)
{
    // A source that goes first must not be told of our removal later.
    std::erase_if (sources, [&source] (const Source& s) { return s.source == &source; });
}
} // namespace fx
