/*
 * Joins several tweak lists into one by turning a running index into a source and that source's
 * own index. Counts are asked anew at each lookup, so the numbering follows sources that grow,
 * shrink or go away. A change reported by a source is passed on to this object's listeners.
 */
#include "effects/fx/StaticTweaks.h"

namespace fx
{
template <int N>
StaticTweaks<N>::~StaticTweaks()
{
    for (auto* source : sources)
        if (source != nullptr)
            source->removeListener (this);
}

template <int N>
void StaticTweaks<N>::store (const std::array<Tweakable*, (std::size_t) N>& s)
{
    sources = s;
    for (auto* source : sources)
        source->addListener (this);
}

// With sources of 4, 0 and 3 tweaks, index 5 becomes 1 after the first, stays 1 after the empty
// one and selects tweak 1 of the third.
template <int N>
Tweakable* StaticTweaks<N>::resolve (int& i) const
{
    if (i < 0)
        return nullptr;
    for (auto* source : sources)
    {
        if (source == nullptr)
            continue;
        const int count = source->getNumTweaks();
        if (i < count)
            return source;
        i -= count;
    }
    return nullptr;
}

template <int N>
int StaticTweaks<N>::getNumTweaks() const
{
    int count = 0;
    for (auto* source : sources)
        if (source != nullptr)
            count += source->getNumTweaks();
    return count;
}

template <int N>
const TweakDescriptor& StaticTweaks<N>::getTweakDescriptor (int i) const
{
    auto* source = resolve (i);
    return source != nullptr ? source->getTweakDescriptor (i) : TweakDescriptor::invalid();
}

template <int N>
const Tweak& StaticTweaks<N>::getTweak (int i)
{
    auto* source = resolve (i);
    return source != nullptr ? source->getTweak (i) : InvalidTweak::instance();
}

template <int N>
void StaticTweaks<N>::setTweak (int i, const Tweak& value)
{
    if (auto* source = resolve (i))
        source->setTweak (i, value);
}

template <int N>
void StaticTweaks<N>::tweakableChanged (Tweakable&)
{
    notifyTweaksChanged();
}

// The tweaks of later sources move down by the count of the one that went.
template <int N>
void StaticTweaks<N>::tweakableDeleted (Tweakable& source)
{
    // A source that goes first counts as empty from then on and is not told of our removal.
    for (auto*& s : sources)
        if (s == &source)
            s = nullptr;
}

// The member bodies are in this .cpp, so another N needs its own instantiation here.
template class StaticTweaks<6>;
} // namespace fx
