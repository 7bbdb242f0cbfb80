#pragma once

#include "effects/dsp/Dsp.h"

/** The four effects built on plug-ins. Each constructor names the effect and its
    parameters, sets the first parameter's starting value and hides record 1 (the duplicate
    wet/dry row of every table); parameterText formats by record. Created on the message
    thread by the mini-effect factory with defaultDspConfig(); owned by the DSP unit. */
namespace mofx
{
/** "Delay" over "DevoVuvez": WetDry (starts at 0.5), Time (kind time), Feedback,
    LowPassFrequency, Q, TimeEnvelop, BandPassWetDry, BandPassFrequency, BandPassQ. */
class DelayDsp final : public Dsp
{
public:
    explicit DelayDsp (const DspConfig& config = defaultDspConfig());
    void parameterText (int visibleIndex, float value, char* text, std::size_t capacity) const override;
};

/** "Flanger" over "Flanger": Level (starts at 0.5), Time, Sweep, Feedback, LFO,
    Depth (%), Speed. */
class FlangerDsp final : public Dsp
{
public:
    explicit FlangerDsp (const DspConfig& config = defaultDspConfig());
    void parameterText (int visibleIndex, float value, char* text, std::size_t capacity) const override;
};

/** "HighPass" over "Zuridi -120vE": WetDry (starts at 1), Frequency, Resonance, Stages,
    Spread. */
class HiPassDsp final : public Dsp
{
public:
    explicit HiPassDsp (const DspConfig& config = defaultDspConfig());
    void parameterText (int visibleIndex, float value, char* text, std::size_t capacity) const override;
};

/** "LowPass" over "Vevav LP24": Wet/Dry mix (starts at 0.5), Freq, Rez, Sat Color,
    Sat Amount. */
class LowPassDsp final : public Dsp
{
public:
    explicit LowPassDsp (const DspConfig& config = defaultDspConfig());
    void parameterText (int visibleIndex, float value, char* text, std::size_t capacity) const override;
};
} // namespace mofx
