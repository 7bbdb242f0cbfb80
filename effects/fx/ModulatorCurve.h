#pragma once

#include "effects/fx/CurveStages.h"
#include "effects/fx/StaticTweaks.h"

namespace fx
{
/** The whole curve that bends one macro axis value before it drives one parameter: origin,
    then input scaling, inverse, asymmetric (over the log stage) and output scaling. With its
    initial settings it is the identity.

    Its tweaks are the stages' eight settings in the order "Invert", "Min", "Max", "Begin",
    "End", "Curvature", "Asymmetry", "CurveOrigin", two values each (X, Y). A settings write
    goes to the owning stage and comes back as this curve's changed notification. Shared by
    reference count (a curve modulator holds one); same thread rules as Tweakable. */
template <int N>
class ModulatorCurve final : public Curve, public TweakableListener
{
public:
    ModulatorCurve();
    ~ModulatorCurve() override;

    double apply (double x, int axis) const override;

    int getNumTweaks() const override;
    const TweakDescriptor& getTweakDescriptor (int i) const override;
    const Tweak& getTweak (int i) override;
    void setTweak (int i, const Tweak& value) override;

    void tweakableChanged (Tweakable& source) override;

private:
    InputScalingCurve<N> inputScaling;
    InverseCurve<N> inverse;
    LogCurve<N> log;
    AsymmetricCurve<N> asymmetric;
    CurveOrigin<N> origin;
    OutputScalingCurve<N> outputScaling;
    StaticTweaks<6> tweaks;
};

extern template class ModulatorCurve<2>;
} // namespace fx
