#pragma once

#include "effects/fx/Tweakable.h"

#include <array>

namespace fx
{
/** Shows the tweaks of N Tweakables (a curve's six stages) one after the other, in a fixed
    order; the sources are neither owned nor counted and must outlive it (one that goes first
    counts as having no tweaks from then on). An index beyond the last source's tweaks
    answers the invalid descriptor and the shared invalid tweak, and a write to it does
    nothing. Listens to every source and passes their changes on. Same thread rules as
    Tweakable. */
template <int N>
class StaticTweaks final : public Tweakable, public TweakableListener
{
public:
    StaticTweaks() = default;
    ~StaticTweaks() override;

    /** Stores the sources in order and listens to each (at the back). Called once. */
    template <typename... Sources>
    void setSources (Sources&... s)
    {
        static_assert (sizeof...(Sources) == (std::size_t) N, "one source per slot");
        store ({ static_cast<Tweakable*> (&s)... });
    }

    int getNumTweaks() const override;
    const TweakDescriptor& getTweakDescriptor (int i) const override;
    const Tweak& getTweak (int i) override;
    void setTweak (int i, const Tweak& value) override;

    void tweakableChanged (Tweakable& source) override;
    void tweakableDeleted (Tweakable& source) override;

private:
    void store (const std::array<Tweakable*, (std::size_t) N>& s);
    /** The source that holds index i and i made local to it; null when none does. */
    Tweakable* resolve (int& i) const;

    std::array<Tweakable*, (std::size_t) N> sources {};
};

extern template class StaticTweaks<6>;
} // namespace fx
