/*
 * Merges the values that several sources give one tweak into one result. Each combine skips absent
 * sources, writes a result in every case, and returns whether a present source was found, so a
 * caller can tell a real 0 from no input. The mean, scaled mean and root mean square share one
 * summing helper and differ only in what they sum and their last step.
 */
#include "effects/fx/TweakCombinators.h"

#include "effects/fx/TweakDescriptor.h"

#include <cmath>

namespace fx
{
namespace
{
    /** Sum of f(value) over the present sources, and how many there were. */
    template <typename F>
    int sumOfPresent (const CombinableTweak& sources, double& sum, F&& f)
    {
        int count = 0;
        sum = 0.0;
        for (int s = 0; s < sources.getNumSources(); ++s)
        {
            if (! sources.hasSourceValue (s))
                continue;
            sum += f (*sources.getValuePointer (s));
            ++count;
        }
        return count;
    }
} // namespace

bool DefaultTweakCombinator::combine (const CombinableTweak& sources, double* result)
{
    double product = 1.0;
    bool any = false;
    for (int s = 0; s < sources.getNumSources(); ++s)
    {
        if (! sources.hasSourceValue (s))
            continue;
        product *= *sources.getValuePointer (s);
        any = true;
    }
    *result = product;
    return any;
}

bool MeanTweakCombinator::combine (const CombinableTweak& sources, double* result)
{
    double sum = 0.0;
    const int count = sumOfPresent (sources, sum, [] (double v) { return v; });
    *result = count > 0 ? sum / count : 0.0;
    return count > 0;
}

bool BoolTweakCombinator::combine (const CombinableTweak& sources, double* result)
{
    bool any = false;
    for (int s = 0; s < sources.getNumSources(); ++s)
    {
        if (! sources.hasSourceValue (s))
            continue;
        any = true;
        // The first source that is on settles the result; present sources that are all off give 0
        // with true.
        if (sources.getBool (s))
        {
            *result = 1.0;
            return true;
        }
    }
    *result = 0.0;
    return any;
}

bool EnumerableTweakCombinator::combine (const CombinableTweak& sources, double* result)
{
    double sum = 0.0;
    // With 0.2 and 0.6 present and a factor of 5, this gives 0.8 / 2 * 5 = 2.
    const int count = sumOfPresent (sources, sum, [] (double v) { return v; });
    *result = count > 0 ? sum / count * factor : 0.0;
    return count > 0;
}

bool RMSTweakCombinator::combine (const CombinableTweak& sources, double* result)
{
    double sum = 0.0;
    // Squares before summing: 0.6 and 0.8 give 0.36 + 0.64 = 1, and the root of 1 / 2 is about
    // 0.707.
    const int count = sumOfPresent (sources, sum, [] (double v) { return v * v; });
    *result = count > 0 ? std::sqrt (sum / count) : 0.0;
    return count > 0;
}

core::Ref<CombinableTweak::Combinator> makeCombinatorForType (int type)
{
    if (type == TweakDescriptor::switchType)
        return new BoolTweakCombinator();
    if (type == TweakDescriptor::continuousType || type == TweakDescriptor::bipolarType)
        return new MeanTweakCombinator();
    // Callers must expect null, for instance for the invalid descriptor's type -1.
    return nullptr;
}
} // namespace fx
