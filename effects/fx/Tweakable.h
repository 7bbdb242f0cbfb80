#pragma once

#include "effects/fx/CombinableTweak.h"
#include "effects/fx/Tweak.h"
#include "effects/fx/TweakDescriptor.h"
#include "foundation/core/Notifier.h"
#include "foundation/core/RefCounted.h"

namespace fx
{
class Tweakable;

/** Hears a Tweakable's changes and its end. Register with the Tweakable's `addListener`
    (at the back, or at the front) and remove before going away. */
class TweakableListener
{
public:
    virtual ~TweakableListener() = default;
    virtual void tweakableChanged (Tweakable& source) = 0;
    /** Sent first thing in the source's destructor; the source must not be used after. */
    virtual void tweakableDeleted (Tweakable& source);
};

/** An object that exposes a list of tweaks: effects, curves, modulators, macro tweaks and
    beat-synchronisation tweaks all speak this one interface.

    Tweaks are numbered 0..getNumTweaks()-1. A write copies the value in, applies the
    implementation's clamps and side effects and sends the changed notification; aggregating
    Tweakables that listen pass it on, so one change reaches every owner. Shared by reference
    count (a virtual base, so an effect that is also counted in its own right has one count).
    No locks: reads and writes run on the message and control threads under the lock that
    the effect's owner holds; notifications run synchronously on the writing thread. */
class Tweakable : public core::Notifier<Tweakable, TweakableListener>,
                  public virtual core::RefCounted
{
public:
    Tweakable() = default;
    /** Sends the deleted notification to every listener before anything else goes. */
    ~Tweakable() override;

    virtual int getNumTweaks() const = 0;
    virtual const TweakDescriptor& getTweakDescriptor (int i) const = 0;
    /** The live value object of tweak i (an effect may refresh it from its unit first). */
    virtual const Tweak& getTweak (int i) = 0;
    virtual void setTweak (int i, const Tweak& value) = 0;
    /** Value j of tweak i as text: "true"/"false" for a switch, three decimals for a
        continuous or bipolar value, empty for any other type. */
    virtual juce::String getTweakText (int i, int j);
    /** The combinator that merges several sources driving tweak i; a new
        `FakeTweakCombinator` by default. */
    virtual core::Ref<CombinableTweak::Combinator> getCombinator (int i);

    void notifyTweaksChanged();
    /** Only the destructor calls it. */
    void notifyTweakableDeleted();
    /** The first tweak, in index order, named exactly `name`; -1 when none is. */
    int findTweak (const juce::String& name) const;

    /** The standard text of value j of a tweak of the descriptor's type. */
    static juce::String getStandardText (const TweakDescriptor& descriptor, const Tweak& value, int j);
};
} // namespace fx
