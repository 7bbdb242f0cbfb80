#pragma once

#include "effects/fx/Tweak.h"
#include "foundation/core/RefCounted.h"

#include <array>

namespace fx
{
/** The values that several sources (the macro axes) want to give one target tweak, each
    with a presence flag; a `Combinator` merges them into the target's value.

    Owned by the modulator that drives the target; used on the thread that sets the macro
    axes, under the effect owner's lock. */
class CombinableTweak
{
public:
    /** Merges the present sources into one value. Shared by reference count: the target's
        `getCombinator` hands a new one to each modulator that drives it. */
    class Combinator : public core::RefCounted
    {
    public:
        ~Combinator() override = default;

        /** The caller sets *result to 0.0 first; when this returns true it writes *result to
            the target tweak, when false the target stays as it is. */
        virtual bool combine (const CombinableTweak& sources, double* result) = 0;
    };

    virtual ~CombinableTweak() = default;

    virtual bool isSingleSource() const noexcept = 0;
    virtual int getNumSources() const noexcept = 0;
    /** Every source absent. */
    virtual void clear() noexcept = 0;
    /** Source s takes value x and becomes present. */
    virtual void setSourceValue (double x, int s) noexcept = 0;
    virtual bool hasSourceValue (int s) const noexcept = 0;
    virtual const double* getValuePointer (int s) const noexcept = 0;
    virtual double* getValuePointer (int s) noexcept = 0;
    /** True when source s's value equals 1.0. */
    virtual bool getBool (int s) const noexcept = 0;
    virtual Tweak& getSourceValues() noexcept = 0;
    virtual const Tweak& getSourceValues() const noexcept = 0;
};

/** A combinable tweak over N sources (N = 2: the X and Y macro axes). */
template <int N>
class MultiCombinableTweak final : public CombinableTweak
{
public:
    bool isSingleSource() const noexcept override { return N == 1; }
    int getNumSources() const noexcept override { return N; }
    void clear() noexcept override { present.fill (false); }

    void setSourceValue (double x, int s) noexcept override
    {
        if (! isSource (s))
            return;
        values.setDouble (x, s);
        present[(std::size_t) s] = true;
    }

    bool hasSourceValue (int s) const noexcept override { return isSource (s) && present[(std::size_t) s]; }
    const double* getValuePointer (int s) const noexcept override { return values.getValuePointer (s); }
    double* getValuePointer (int s) noexcept override { return values.getValuePointer (s); }
    bool getBool (int s) const noexcept override { return values.getBool (s); }
    Tweak& getSourceValues() noexcept override { return values; }
    const Tweak& getSourceValues() const noexcept override { return values; }

private:
    static bool isSource (int s) noexcept { return s >= 0 && s < N; }

    std::array<bool, (std::size_t) N> present {};
    MultiTweak<N> values;
};

/** The default combinator: source 0's value when present; always answers true (so with
    source 0 absent the target gets the caller's 0.0). */
class FakeTweakCombinator final : public CombinableTweak::Combinator
{
public:
    bool combine (const CombinableTweak& sources, double* result) override;
};
} // namespace fx
