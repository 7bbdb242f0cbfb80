#pragma once

#include "effects/fx/Curve.h"

#include <vector>

namespace fx
{
/** The stages a modulator curve is made of. Each stage owns its settings as N-value tweaks
    (one value per macro axis), clamps each axis on write, stores it and sends its changed
    notification; a write to an index the stage does not have, or a read of one (the shared
    invalid tweak), changes nothing. Owned as members by `ModulatorCurve`; same thread rules
    as Tweakable. */

/** "Begin", "End": below Begin gives 0, above End gives 1, between them rises linearly (a
    zero-width range gives 0). Begin stays within 0..End and End within Begin..1. */
template <int N>
class InputScalingCurve final : public Curve
{
public:
    InputScalingCurve();

    double apply (double x, int axis) const override;
    int getNumTweaks() const override;
    const TweakDescriptor& getTweakDescriptor (int i) const override;
    const Tweak& getTweak (int i) override;
    void setTweak (int i, const Tweak& value) override;

private:
    MultiTweak<N> begin, end;
};

/** "Invert" (a switch): on (>= 0.5) gives 1 - x. */
template <int N>
class InverseCurve final : public Curve
{
public:
    double apply (double x, int axis) const override;
    int getNumTweaks() const override;
    const TweakDescriptor& getTweakDescriptor (int i) const override;
    const Tweak& getTweak (int i) override;
    void setTweak (int i, const Tweak& value) override;

private:
    MultiTweak<N> invert;
};

/** "Curvature" in -1..1: an exponential bend of strength 20 x Curvature; within 0.05 of
    zero the input passes unchanged. */
template <int N>
class LogCurve final : public Curve
{
public:
    double apply (double x, int axis) const override;
    int getNumTweaks() const override;
    const TweakDescriptor& getTweakDescriptor (int i) const override;
    const Tweak& getTweak (int i) override;
    void setTweak (int i, const Tweak& value) override;

private:
    MultiTweak<N> curvature;
};

/** "Asymmetry" in -1..1: moves the point where the inner curve (not owned) is mirrored; -1
    gives the mirrored inner curve, 1 the inner curve itself. */
template <int N>
class AsymmetricCurve final : public Curve
{
public:
    explicit AsymmetricCurve (const Curve& innerCurve) : inner (&innerCurve) {}

    double apply (double x, int axis) const override;
    int getNumTweaks() const override;
    const TweakDescriptor& getTweakDescriptor (int i) const override;
    const Tweak& getTweak (int i) override;
    void setTweak (int i, const Tweak& value) override;

private:
    const Curve* inner;
    MultiTweak<N> asymmetry;
};

/** "CurveOrigin": folds the input around the origin o (0 passes x, 1 gives 1 - x, else the
    distance from o scaled to 0..1 on each side), then runs its following stages (not owned)
    in order, each on the previous result. Clamped to -1..1. */
template <int N>
class CurveOrigin final : public Curve
{
public:
    void addStage (const Curve& stage) { stages.push_back (&stage); }

    double apply (double x, int axis) const override;
    int getNumTweaks() const override;
    const TweakDescriptor& getTweakDescriptor (int i) const override;
    const Tweak& getTweak (int i) override;
    void setTweak (int i, const Tweak& value) override;

private:
    std::vector<const Curve*> stages;
    MultiTweak<N> origin;
};

/** "Min", "Max": maps 0..1 onto Min..Max. Min stays within 0..Max and Max within Min..1. */
template <int N>
class OutputScalingCurve final : public Curve
{
public:
    OutputScalingCurve();

    double apply (double x, int axis) const override;
    int getNumTweaks() const override;
    const TweakDescriptor& getTweakDescriptor (int i) const override;
    const Tweak& getTweak (int i) override;
    void setTweak (int i, const Tweak& value) override;

private:
    MultiTweak<N> minimum, maximum;
};

extern template class InputScalingCurve<2>;
extern template class InverseCurve<2>;
extern template class LogCurve<2>;
extern template class AsymmetricCurve<2>;
extern template class CurveOrigin<2>;
extern template class OutputScalingCurve<2>;
} // namespace fx
