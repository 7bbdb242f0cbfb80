#pragma once

#include "effects/fx/CombinableTweak.h"

namespace fx
{
/** The combinators that merge the values several sources (the macro axes) give one tweak.
    A source counts when it is present (`hasSourceValue`). Each is handed out new, by
    reference count, by the effect's `getCombinator`; used on the thread that drives the
    macro, under the effect owner's lock. */

/** The product of the present values, starting from 1; true when one is present (with none
    the result is 1 and the answer false). */
class DefaultTweakCombinator final : public CombinableTweak::Combinator
{
public:
    bool combine (const CombinableTweak& sources, double* result) override;
};

/** The mean of the present values; false and 0 with none. */
class MeanTweakCombinator final : public CombinableTweak::Combinator
{
public:
    bool combine (const CombinableTweak& sources, double* result) override;
};

/** A switch: 1 as soon as a present source is on, else 0; true when one was present. */
class BoolTweakCombinator final : public CombinableTweak::Combinator
{
public:
    bool combine (const CombinableTweak& sources, double* result) override;
};

/** The mean of the present values times a factor (an enumeration stepped by the sources
    together); false and 0 with none. */
class EnumerableTweakCombinator final : public CombinableTweak::Combinator
{
public:
    explicit EnumerableTweakCombinator (double factorToApply) noexcept : factor (factorToApply) {}
    bool combine (const CombinableTweak& sources, double* result) override;

private:
    const double factor;
};

/** The root of the mean of the squares of the present values; false and 0 with none. */
class RMSTweakCombinator final : public CombinableTweak::Combinator
{
public:
    bool combine (const CombinableTweak& sources, double* result) override;
};

/** The combinator a unit effect gives a tweak of this descriptor type: a switch combines
    as a switch, a continuous or bipolar value by the mean; null for any other type. */
core::Ref<CombinableTweak::Combinator> makeCombinatorForType (int type);
} // namespace fx
