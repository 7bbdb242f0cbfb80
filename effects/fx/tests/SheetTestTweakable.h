/*
 * Stands in for an effect when tweak sheets are applied. add() appends a descriptor and a value
 * together, so one index names the same tweak in both vectors, and setTweak() stores, then logs,
 * then notifies, so a listener that looks at the log already finds the write there.
 */
#pragma once

#include "effects/fx/Tweak.h"
#include "effects/fx/TweakDescriptor.h"
#include "effects/fx/Tweakable.h"

#include <memory>
#include <vector>

namespace fx::sheet_test
{
/** A Tweakable of given tweaks (one or two values each) that records every write, in the
    order it came, for the tweak-sheet tests. */
class SheetTestTweakable : public Tweakable
{
public:
    struct Write
    {
        int index;
        double x;
        double y;
    };

    void add (const juce::String& name, int valueCount, double x = 0.0, double y = 0.0)
    {
        TweakDescriptor descriptor;
        descriptor.name = name;
        descriptor.valueCount = valueCount;
        descriptors.push_back (descriptor);
        // A count other than 2 gets a one-value tweak, and y is then ignored.
        if (valueCount == 2)
            values.push_back (std::make_unique<MultiTweak<2>> (x, y));
        else
            values.push_back (std::make_unique<MultiTweak<1>> (x));
    }

    int getNumTweaks() const override { return static_cast<int> (descriptors.size()); }
    const TweakDescriptor& getTweakDescriptor (int i) const override { return descriptors[static_cast<std::size_t> (i)]; }
    const Tweak& getTweak (int i) override { return *values[static_cast<std::size_t> (i)]; }

    void setTweak (int i, const Tweak& value) override
    {
        auto& stored = *values[static_cast<std::size_t> (i)];
        stored.assign (value);
        // The stored value is logged, not the one passed in. A one-value tweak ignores the index,
        // so its y repeats x.
        writes.push_back ({ i, stored.getDouble (0), stored.getDouble (1) });
        notifyTweaksChanged();
    }

    double value (int i, int j = 0) { return getTweak (i).getDouble (j); }

    std::vector<Write> writes;

private:
    std::vector<TweakDescriptor> descriptors;
    std::vector<std::unique_ptr<Tweak>> values;
};
} // namespace fx::sheet_test
