#include "effects/dsp/DspEffects.h"

#include "effects/dsp/DevoVuvez.h"

#include <algorithm>
#include <cmath>

namespace mofx
{
DelayDsp::DelayDsp (const DspConfig& config) : Dsp (devoVuvezDescriptor(), config)
{
    setName ("Delay");
    setParameterName (0, "WetDry");
    setParameterName (2, "Time");
    setParameterName (4, "LowPassFrequency");
    setParameterName (6, "TimeEnvelop");
    setParameterName (7, "BandPassWetDry");
    setParameterName (8, "BandPassFrequency");
    setParameterName (9, "BandPassQ");
    setParameter (0, 0.5f);
    setParameterKind (2, kindTime);
    hideParameter (1);
}

void DelayDsp::parameterText (int visibleIndex, float value, char* text, std::size_t capacity) const
{
    copyDspText (text, capacity, "");
    if (const auto r = recordOf (visibleIndex); r >= 0)
        devoVuvezParameterText (r, value, text, capacity);
}

HiPassDsp::HiPassDsp (const DspConfig& config) : Dsp (hiPassDescriptor(), config)
{
    setName ("HighPass");
    setParameterName (0, "WetDry");
    setParameterName (2, "Frequency");
    setParameterName (3, "Resonance");
    setParameter (0, 1.0f);
    hideParameter (1);
}

void HiPassDsp::parameterText (int visibleIndex, float value, char* text, std::size_t capacity) const
{
    copyDspText (text, capacity, "");
    const double v = value;
    switch (recordOf (visibleIndex))
    {
        case -1: break;
        case 0: formatDspText (text, capacity, "%3.2f%%", v * 100.0); break;
        case 1: formatDspText (text, capacity, "%5.2f", v * 100.0); break;
        case 2: formatDspText (text, capacity, "%5.2fHz", v); break;
        case 3: case 5: formatDspText (text, capacity, "%3.2f", v); break;
        // A whole stage count; nothing below zero exists to count.
        case 4: formatDspText (text, capacity, "%.0f", std::trunc (std::max (0.0, v))); break;
        default: formatDspText (text, capacity, "%5.2f", v * 100.0); break;
    }
}

LowPassDsp::LowPassDsp (const DspConfig& config) : Dsp (lowPass24Descriptor(), config)
{
    setName ("LowPass");
    setParameterName (2, "Freq");
    setParameterName (3, "Rez");
    setParameterName (4, "Sat Color");
    setParameter (0, 0.5f);
    hideParameter (1);
}

void LowPassDsp::parameterText (int visibleIndex, float value, char* text, std::size_t capacity) const
{
    copyDspText (text, capacity, "");
    const double v = value;
    switch (recordOf (visibleIndex))
    {
        case -1: break;
        case 0: formatDspText (text, capacity, "%3.2f%%", v * 100.0); break;
        case 1: formatDspText (text, capacity, "%5.2f", v * 100.0); break;
        case 2: formatDspText (text, capacity, "%0.5fHz", v); break;
        case 3: formatDspText (text, capacity, "%0.3f", v * 100.0); break;
        case 4: formatDspText (text, capacity, "%.2f%%", v); break;
        case 5: formatDspText (text, capacity, "%.7f%%", v); break;
        default: formatDspText (text, capacity, "%5.2f", v * 100.0); break;
    }
}
} // namespace mofx
