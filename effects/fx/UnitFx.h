#pragma once

#include "effects/fx/Fx.h"

#include <vector>

namespace fx
{
/** An effect that plays one DSP unit and keeps one tweak value per parameter; the effects
    of the catalogue derive from it and map each tweak to a setting of their unit.

    Starts bypassed: its owner clears the flag to make it heard. Bypassed, it still runs
    its unit on a throw-away copy of every block in the shared scratch buffer (at most 4
    channels), so delay lines, reverberation and oscillators stay current while the block
    passes unchanged.

    Owns the unit. Threads as Fx: the unit's describe/prepare/process/release on the audio
    thread, parameters and the bypass flag from the message thread under the owner's lock
    (the flag is atomic, so a write outside it is still safe). */
class UnitFx : public Fx
{
public:
    /** The tweak array is sized by the wrapper's parameter count (empty without one). */
    UnitFx (const juce::String& name, std::unique_ptr<audio::Unit> unit, std::unique_ptr<ParametersWrapper> wrapper);
    ~UnitFx() override;

    void setBypassed (bool shouldBypass) override;
    bool isBypassed() const override;

    void describeUnit (audio::UnitPins& pins) override;
    void prepareUnit (const audio::UnitSpec& unitSpec) override;
    void processUnit (audio::BlockHolder& holder) override;
    void releaseUnit() override;

    /** A switch tweak merges as a switch, a value by the mean. */
    core::Ref<CombinableTweak::Combinator> getCombinator (int i) override;

    audio::Unit& getUnit() const noexcept { return *unit; }

protected:
    /** For effects without a wrapper, which size their own array. */
    void resizeTweaks (int count);
    MultiTweak<1>& tweakAt (int i) { return tweaks[static_cast<std::size_t> (i)]; }

private:
    std::unique_ptr<audio::Unit> unit;
    std::vector<MultiTweak<1>> tweaks;
    std::atomic<bool> bypassed { true };
};
} // namespace fx
