#include "effects/fx/ParametersWrapper.h"

#include "effects/dsp/Dsp.h"

namespace fx
{
bool DspParametersWrapper::hasTimeParameters() const
{
    for (int i = 0; i < dsp.parameterCount(); ++i)
        if (dsp.parameter (i)->kind == mofx::kindTime)
            return true;
    return false;
}

int DspParametersWrapper::getNumParameters() const
{
    return dsp.parameterCount();
}

void DspParametersWrapper::getParameterList (std::vector<ParameterEntry>& list) const
{
    list.resize (static_cast<std::size_t> (dsp.parameterCount()));
    for (int i = 0; i < dsp.parameterCount(); ++i)
    {
        const auto& p = *dsp.parameter (i);
        auto& entry = list[static_cast<std::size_t> (i)];
        entry.name = juce::String (p.name);
        entry.isTime = p.kind == mofx::kindTime ? 1 : 0;
        const double span = static_cast<double> (p.maximum) - static_cast<double> (p.minimum);
        entry.value = span != 0.0 ? (static_cast<double> (p.defaultValue) - p.minimum) / span : 0.0;
    }
}

bool DspParametersWrapper::getTimeRange (int index, double& minMs, double& maxMs) const
{
    const auto* p = dsp.parameter (index);
    if (p == nullptr || p->kind != mofx::kindTime)
        return false;
    minMs = p->minimum;
    maxMs = p->maximum;
    return true;
}

void DspParametersWrapper::setTimeParameter (int index, double value, bool isFreeValue)
{
    const auto* p = dsp.parameter (index);
    if (p == nullptr)
        return;
    auto v = static_cast<float> (value);
    if (isFreeValue)
        v = p->minimum + (p->maximum - p->minimum) * v;
    dsp.setParameter (index, v);
}
} // namespace fx
