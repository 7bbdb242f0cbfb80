#include "effects/fx/ModulatorCurve.h"

namespace fx
{
template <int N>
ModulatorCurve<N>::ModulatorCurve() : asymmetric (log)
{
    origin.addStage (inputScaling);
    origin.addStage (inverse);
    origin.addStage (asymmetric);
    origin.addStage (outputScaling);
    tweaks.setSources (inverse, outputScaling, inputScaling, log, asymmetric, origin);
    tweaks.addListener (this);
}

template <int N>
ModulatorCurve<N>::~ModulatorCurve()
{
    tweaks.removeListener (this);
}

template <int N>
double ModulatorCurve<N>::apply (double x, int axis) const
{
    return origin.apply (x, axis);
}

template <int N>
int ModulatorCurve<N>::getNumTweaks() const
{
    return tweaks.getNumTweaks();
}

template <int N>
const TweakDescriptor& ModulatorCurve<N>::getTweakDescriptor (int i) const
{
    return tweaks.getTweakDescriptor (i);
}

template <int N>
const Tweak& ModulatorCurve<N>::getTweak (int i)
{
    return tweaks.getTweak (i);
}

template <int N>
void ModulatorCurve<N>::setTweak (int i, const Tweak& value)
{
    tweaks.setTweak (i, value);
}

template <int N>
void ModulatorCurve<N>::tweakableChanged (Tweakable&)
{
    notifyTweaksChanged();
}

template class ModulatorCurve<2>;
} // namespace fx
