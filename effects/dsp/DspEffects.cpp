/*
 * Sets up the shared Dsp wrapper for three plug-ins: the base builds the instance and its records
 * from a descriptor, then each constructor adjusts names, a starting value and visibility by
 * record number. Text requests go through recordOf to the plug-in's formatter. If no instance was
 * created there are no records, and only setName takes effect.
 */
#include "effects/dsp/DspEffects.h"

#include "effects/dsp/DevoVuvez.h"
#include "effects/dsp/PluginInstance.h"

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
    // parameterKindFromCode never yields kindTime, so the record has to be marked here.
    setParameterKind (2, kindTime);
    // Visible index 1 now reaches record 2 (1 + offset 1).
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
    // Clearing first leaves an empty text when the index is out of range.
    copyDspText (text, capacity, "");
    if (const auto r = recordOf (visibleIndex); r >= 0)
        highPassParameterText (r, value, text, capacity);
}

LowPassDsp::LowPassDsp (const DspConfig& config) : Dsp (lowPass24Descriptor(), config)
{
    setName ("LowPass");
    setParameterName (2, "Freq");
    setParameterName (3, "Rez");
    setParameterName (4, "Sat Color");
    setParameter (0, 0.5f);
    // Later records move down one: Sat Color, record 4, becomes visible index 3.
    hideParameter (1);
}

void LowPassDsp::parameterText (int visibleIndex, float value, char* text, std::size_t capacity) const
{
    copyDspText (text, capacity, "");
    if (const auto r = recordOf (visibleIndex); r >= 0)
        ladderParameterText (r, value, text, capacity);
}
} // namespace mofx
