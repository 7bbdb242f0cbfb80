#pragma once

#include "effects/fx/Tweakable.h"

#include <atomic>
#include <vector>

/** Small Tweakables and listeners that tests of the tweak model drive and watch. */
namespace tweak_test_doubles
{
/** A leaf Tweakable of one-value continuous tweaks named as given; counts its writes and
    can hand out a combinator of the test's choosing. */
class LeafTweakable : public fx::Tweakable
{
public:
    explicit LeafTweakable (std::vector<juce::String> names, std::atomic<int>* deletions = nullptr)
        : deleted (deletions)
    {
        for (auto& name : names)
            descriptors.push_back ({ name, fx::TweakDescriptor::continuousType, 0, fx::TweakDescriptor::readWriteStyle, 0.0, 1 });
        values.resize (descriptors.size());
    }

    ~LeafTweakable() override
    {
        if (deleted != nullptr)
            ++*deleted;
    }

    int getNumTweaks() const override { return (int) descriptors.size(); }
    const fx::TweakDescriptor& getTweakDescriptor (int i) const override { return descriptors[(std::size_t) i]; }
    const fx::Tweak& getTweak (int i) override { return values[(std::size_t) i]; }

    void setTweak (int i, const fx::Tweak& value) override
    {
        values[(std::size_t) i].assign (value);
        writes.push_back ({ i, value.getDouble (0) });
        notifyTweaksChanged();
    }

    core::Ref<fx::CombinableTweak::Combinator> getCombinator (int i) override
    {
        return combinator != nullptr ? combinator : fx::Tweakable::getCombinator (i);
    }

    struct Write
    {
        int index;
        double value;
    };

    std::vector<fx::TweakDescriptor> descriptors;
    std::vector<fx::MultiTweak<1>> values;
    std::vector<Write> writes;
    core::Ref<fx::CombinableTweak::Combinator> combinator;

private:
    std::atomic<int>* deleted;
};

/** Counts the notifications of the Tweakables it listens to. */
struct CountingListener : public fx::TweakableListener
{
    void tweakableChanged (fx::Tweakable&) override { ++changed; }
    void tweakableDeleted (fx::Tweakable& source) override
    {
        ++deletedCount;
        lastDeleted = &source;
    }

    std::atomic<int> changed { 0 };
    int deletedCount = 0;
    fx::Tweakable* lastDeleted = nullptr;
};

/** Multiplies the present sources; declines when none is present. Records what it saw. */
class ProductCombinator : public fx::CombinableTweak::Combinator
{
public:
    explicit ProductCombinator (std::atomic<int>* deletions = nullptr) : deleted (deletions) {}
    ~ProductCombinator() override
    {
        if (deleted != nullptr)
            ++*deleted;
    }

    bool combine (const fx::CombinableTweak& sources, double* result) override
    {
        ++calls;
        seen.assign ((std::size_t) sources.getNumSources(), false);
        bool any = false;
        double product = 1.0;
        for (int s = 0; s < sources.getNumSources(); ++s)
        {
            if (! sources.hasSourceValue (s))
                continue;
            seen[(std::size_t) s] = true;
            any = true;
            product *= *sources.getValuePointer (s);
        }
        if (any)
            *result = product;
        return any;
    }

    int calls = 0;
    std::vector<bool> seen;

private:
    std::atomic<int>* deleted;
};
} // namespace tweak_test_doubles
