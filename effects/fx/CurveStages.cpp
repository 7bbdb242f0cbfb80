/*
 * Implements the stages that shape a macro value, one small function of x per class, with separate
 * settings for the two axes. Most stages work alone, but AsymmetricCurve evaluates another curve
 * inside its own formula and CurveOrigin feeds its folded input through a list of stages in the
 * order they were added. Both keep plain pointers, so the curves they refer to must outlive them.
 * Writes share one pattern: clamp per axis, store, then notify, so a listener that evaluates the
 * curve at once already sees the new setting.
 */
#include "effects/fx/CurveStages.h"

#include <algorithm>
#include <cmath>

namespace fx
{
namespace
{
TweakDescriptor curveDescriptor (const char* name, std::int32_t type, double defaultValue)
{
    return { name, type, 0, TweakDescriptor::readWriteStyle, defaultValue, 2 };
}

const TweakDescriptor& invertDescriptor()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const TweakDescriptor d = curveDescriptor ("Invert", TweakDescriptor::switchType, 0.0);
    return d;
}

const TweakDescriptor& outputScalingDescriptor (int i)
{
    static const TweakDescriptor d[] = { curveDescriptor ("Min", TweakDescriptor::continuousType, 0.0),
                                         curveDescriptor ("Max", TweakDescriptor::continuousType, 1.0) };
    return d[i];
}

const TweakDescriptor& inputScalingDescriptor (int i)
{
    static const TweakDescriptor d[] = { curveDescriptor ("Begin", TweakDescriptor::continuousType, 0.0),
                                         curveDescriptor ("End", TweakDescriptor::continuousType, 1.0) };
    return d[i];
}

const TweakDescriptor& curvatureDescriptor()
{
    static const TweakDescriptor d = curveDescriptor ("Curvature", TweakDescriptor::bipolarType, 0.5);
    return d;
}

const TweakDescriptor& asymmetryDescriptor()
{
    static const TweakDescriptor d = curveDescriptor ("Asymmetry", TweakDescriptor::bipolarType, 0.5);
    return d;
}

const TweakDescriptor& originDescriptor()
{
    static const TweakDescriptor d = curveDescriptor ("CurveOrigin", TweakDescriptor::continuousType, 0.5);
    return d;
}

const TweakDescriptor& curveStageDescriptor (int i, int count, const TweakDescriptor& (*table) (int))
{
    // The range is tested before the table is called, because the table functions index their
    // arrays unchecked.
    return i >= 0 && i < count ? table (i) : TweakDescriptor::invalid();
}

/** Stores every axis of `value` into `target`, each clamped to lo(axis)..hi(axis). */
template <int N, typename Low, typename High>
void storeCurveSettingClamped (MultiTweak<N>& target, const Tweak& value, Low lo, High hi)
{
    // The bounds are asked for per axis, since one axis may be limited by its own partner setting:
    // with End at 0.6 on X and 1 on Y, a Begin of 0.8 is stored as 0.6 and 0.8.
    for (int axis = 0; axis < N; ++axis)
    {
        const double l = lo (axis), h = hi (axis);
        // The lower bound wins when the bounds cross, so a value never leaves 0..1 at least
        // on the side that was asked first.
        target.setDouble (std::max (l, std::min (h, value.getDouble (axis))), axis);
    }
}

template <int N>
void storeCurveSettingInRange (MultiTweak<N>& target, const Tweak& value, double lo, double hi)
{
    storeCurveSettingClamped (target, value, [lo] (int) { return lo; }, [hi] (int) { return hi; });
}
} // namespace

// Input scaling -----------------------------------------------------------------------

template <int N>
InputScalingCurve<N>::InputScalingCurve()
{
    // With the full range 0..1 an untouched stage returns an x within 0..1 unchanged.
    begin.fill (0.0);
    end.fill (1.0);
}

template <int N>
double InputScalingCurve<N>::apply (double x, int axis) const
{
    const double b = begin.getDouble (axis), e = end.getDouble (axis);
    if (x < b)
        return 0.0;
    if (x > e)
        return 1.0;
    // With Begin 0.2 and End 0.6 the slope is 2.5, so x = 0.3 gives 0.25. When both are equal,
    // only x exactly on them gets this far, and the zero slope avoids a division by zero.
    const double s = e == b ? 0.0 : 1.0 / (e - b);
    return (x - b) * s;
}

template <int N>
int InputScalingCurve<N>::getNumTweaks() const
{
    return 2;
}

template <int N>
const TweakDescriptor& InputScalingCurve<N>::getTweakDescriptor (int i) const
{
    return curveStageDescriptor (i, 2, inputScalingDescriptor);
}

template <int N>
const Tweak& InputScalingCurve<N>::getTweak (int i)
{
    if (i == 0)
        return begin;
    if (i == 1)
        return end;
    return InvalidTweak::instance();
}

template <int N>
void InputScalingCurve<N>::setTweak (int i, const Tweak& value)
{
    // Each bound is limited by the current value of the other, so the order of two writes matters.
    // Going from 0..0.5 to 0.6..0.9, End has to be written first; otherwise Begin stops at 0.5 and
    // the range becomes 0.5..0.9.
    if (i == 0)
        storeCurveSettingClamped (begin, value, [] (int) { return 0.0; }, [this] (int a) { return end.getDouble (a); });
    else if (i == 1)
        storeCurveSettingClamped (end, value, [this] (int a) { return begin.getDouble (a); }, [] (int) { return 1.0; });
    else
        return;
    notifyTweaksChanged();
}

// Inverse -----------------------------------------------------------------------------

template <int N>
double InverseCurve<N>::apply (double x, int axis) const
{
    return invert.getDouble (axis) < 0.5 ? x : 1.0 - x;
}

template <int N>
int InverseCurve<N>::getNumTweaks() const
{
    return 1;
}

template <int N>
const TweakDescriptor& InverseCurve<N>::getTweakDescriptor (int i) const
{
    return i == 0 ? invertDescriptor() : TweakDescriptor::invalid();
}

template <int N>
const Tweak& InverseCurve<N>::getTweak (int i)
{
    return i == 0 ? static_cast<const Tweak&> (invert) : InvalidTweak::instance();
}

template <int N>
void InverseCurve<N>::setTweak (int i, const Tweak& value)
{
    if (i != 0)
        return;
    // Clamped but not rounded to 0 or 1: a written 0.7 reads back as 0.7 and counts as on in
    // apply.
    storeCurveSettingInRange (invert, value, 0.0, 1.0);
    notifyTweaksChanged();
}

// Log ---------------------------------------------------------------------------------

template <int N>
double LogCurve<N>::apply (double x, int axis) const
{
    const double c = curvature.getDouble (axis);
    // At zero curvature scale would be 0 and the division below 0 / 0, so a band around zero is
    // treated as a straight line.
    if (std::abs (c) < 0.05)
        return x;
    const double k = 20.0 * c;
    // Dividing by scale pins the ends, 0 to 0 and 1 to 1, whatever the curvature. For x = 0.5,
    // curvature 0.1 (k = 2) gives 1.718 / 6.389, about 0.27, and -0.1 gives about 0.73.
    const double scale = std::exp (k) - 1.0;
    if (x > 0.0)
        return (std::exp (k * x) - 1.0) / scale;
    // A negative x gets the negated result of its absolute value, so the curve is symmetric about
    // 0. Zero also comes here and gives zero.
    return -(std::exp (-k * x) - 1.0) / scale;
}

template <int N>
int LogCurve<N>::getNumTweaks() const
{
    return 1;
}

template <int N>
const TweakDescriptor& LogCurve<N>::getTweakDescriptor (int i) const
{
    return i == 0 ? curvatureDescriptor() : TweakDescriptor::invalid();
}

template <int N>
const Tweak& LogCurve<N>::getTweak (int i)
{
    return i == 0 ? static_cast<const Tweak&> (curvature) : InvalidTweak::instance();
}

template <int N>
void LogCurve<N>::setTweak (int i, const Tweak& value)
{
    if (i != 0)
        return;
    storeCurveSettingInRange (curvature, value, -1.0, 1.0);
    notifyTweaksChanged();
}

// Asymmetric --------------------------------------------------------------------------

template <int N>
double AsymmetricCurve<N>::apply (double x, int axis) const
{
    // Maps the setting from -1..1 to a split point m in 0..1; a setting of 0 splits at 0.5.
    const double m = (asymmetry.getDouble (axis) + 1.0) * 0.5;
    if (x < m)
    {
        // Below m the inner curve is shrunk to fit 0..m. With m = 0.5, x = 0.25 gives half of
        // inner(0.5). The zero case is reached only by a negative x at m = 0, and the result is
        // then multiplied by 0.
        const double s = m > 0.0 ? 1.0 / m : 0.0;
        return m * inner->apply (x * s, axis);
    }
    if (x > m)
    {
        const double t = m < 1.0 ? 1.0 / (1.0 - m) : 0.0;
        // Above m the same shape is turned around both ways to fit m..1: with m = 0.5, x = 0.75
        // gives 1 - 0.5 * inner(0.5). Both halves meet at m provided the inner curve maps 1 to 1.
        return 1.0 - (1.0 - m) * inner->apply (1.0 - (x - m) * t, axis);
    }
    return x;
}

template <int N>
int AsymmetricCurve<N>::getNumTweaks() const
{
    return 1;
}

template <int N>
const TweakDescriptor& AsymmetricCurve<N>::getTweakDescriptor (int i) const
{
    return i == 0 ? asymmetryDescriptor() : TweakDescriptor::invalid();
}

template <int N>
const Tweak& AsymmetricCurve<N>::getTweak (int i)
{
    return i == 0 ? static_cast<const Tweak&> (asymmetry) : InvalidTweak::instance();
}

template <int N>
void AsymmetricCurve<N>::setTweak (int i, const Tweak& value)
{
    if (i != 0)
        return;
    storeCurveSettingInRange (asymmetry, value, -1.0, 1.0);
    notifyTweaksChanged();
}

// Origin ------------------------------------------------------------------------------

template <int N>
double CurveOrigin<N>::apply (double x, int axis) const
{
    const double o = origin.getDouble (axis);
    // The ends are handled apart because the general formula would divide by 1 - o or by o. With o
    // = 0.5, both 0.25 and 0.75 become 0.5, and 0.5 itself becomes 0.
    if (o == 1.0)
        x = 1.0 - x;
    else if (o != 0.0)
        x = x >= o ? (x - o) / (1.0 - o) : (o - x) / o;

    for (const auto* stage : stages)
        x = stage->apply (x, axis);
    return x;
}

template <int N>
int CurveOrigin<N>::getNumTweaks() const
{
    return 1;
}

template <int N>
const TweakDescriptor& CurveOrigin<N>::getTweakDescriptor (int i) const
{
    return i == 0 ? originDescriptor() : TweakDescriptor::invalid();
}

template <int N>
const Tweak& CurveOrigin<N>::getTweak (int i)
{
    return i == 0 ? static_cast<const Tweak&> (origin) : InvalidTweak::instance();
}

template <int N>
void CurveOrigin<N>::setTweak (int i, const Tweak& value)
{
    if (i != 0)
        return;
    storeCurveSettingInRange (origin, value, -1.0, 1.0);
    notifyTweaksChanged();
}

// Output scaling ----------------------------------------------------------------------

template <int N>
OutputScalingCurve<N>::OutputScalingCurve()
{
    minimum.fill (0.0);
    maximum.fill (1.0);
}

template <int N>
double OutputScalingCurve<N>::apply (double x, int axis) const
{
    const double lo = minimum.getDouble (axis), hi = maximum.getDouble (axis);
    // With Min 0.2 and Max 0.6, x = 0.5 gives 0.4. x is not clamped, so an input outside 0..1
    // leaves Min..Max.
    return lo + (hi - lo) * x;
}

template <int N>
int OutputScalingCurve<N>::getNumTweaks() const
{
    return 2;
}

template <int N>
const TweakDescriptor& OutputScalingCurve<N>::getTweakDescriptor (int i) const
{
    return curveStageDescriptor (i, 2, outputScalingDescriptor);
}

template <int N>
const Tweak& OutputScalingCurve<N>::getTweak (int i)
{
    if (i == 0)
        return minimum;
    if (i == 1)
        return maximum;
    return InvalidTweak::instance();
}

template <int N>
void OutputScalingCurve<N>::setTweak (int i, const Tweak& value)
{
    // As with Begin and End, the partner's current value limits the write, so Min never passes Max
    // and the output never runs backwards.
    if (i == 0)
        storeCurveSettingClamped (minimum, value, [] (int) { return 0.0; }, [this] (int a) { return maximum.getDouble (a); });
    else if (i == 1)
        storeCurveSettingClamped (maximum, value, [this] (int a) { return minimum.getDouble (a); }, [] (int) { return 1.0; });
    else
        return;
    notifyTweaksChanged();
}

// The member definitions are visible only in this source, so another axis count needs its own
// instantiation here and an extern declaration in the header. The descriptors state two values per
// tweak and would have to match.
template class InputScalingCurve<2>;
template class InverseCurve<2>;
template class LogCurve<2>;
template class AsymmetricCurve<2>;
template class CurveOrigin<2>;
template class OutputScalingCurve<2>;
} // namespace fx
