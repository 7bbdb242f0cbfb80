#pragma once

#include "effects/fx/UnitFx.h"

#include <vector>

namespace mofx
{
class Dsp;
}

namespace fx
{
/** An effect over one effect DSP plug-in (mofx::Dsp), played by an audio::DspUnit: its
    parameters are the plug-in's own table, normalised over each parameter's range; its
    time-kind parameters may follow the beat. Named as the plug-in.

        core::Ref<fx::Fx> lowPass (new fx::DspFx (std::make_unique<mofx::LowPassDsp>()));

    Owns the DSP unit, which owns the Dsp. Threads as UnitFx. */
class DspFx : public UnitFx
{
public:
    explicit DspFx (std::unique_ptr<mofx::Dsp> dsp);
    ~DspFx() override;

    int getNumParameters() const override;
    /** Throws std::out_of_range for an index outside the table. */
    const TweakDescriptor& getParameterDescriptor (int i) const override;
    /** The plug-in's current value, normalised at single precision. */
    const Tweak& getParameterTweak (int i) override;
    void setParameterTweak (int i, const Tweak& value) override;
    /** The plug-in's own text of its current value. */
    juce::String getParameterText (int i, int j) override;

    /** The tail the unit reports in its pins, in ms. */
    void setTailLength (int ms);

    mofx::Dsp& getDsp() const noexcept { return dsp; }

private:
    // The owned pointer is taken by reference so the Dsp is named before it moves.
    DspFx (mofx::Dsp& dspToWrap, std::unique_ptr<mofx::Dsp>&& ownedDsp);

    mofx::Dsp& dsp;
    std::vector<TweakDescriptor> descriptors;
};
} // namespace fx
