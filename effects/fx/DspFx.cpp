/*
 * Presents a Dsp's parameter table as effect parameters with values normalised to 0..1.
 * Construction copies the wrapper's parameter list into descriptors, whose count and order then
 * define the parameter indexes. Reads fetch the live value from the Dsp and writes scale it back,
 * so the Dsp holds the value that counts and the stored tweak is refreshed on each read.
 */
#include "effects/fx/DspFx.h"

#include "effects/dsp/Dsp.h"
#include "effects/units/DspUnit.h"

namespace fx
{
DspFx::DspFx (std::unique_ptr<mofx::Dsp> ownedDsp) : DspFx (*ownedDsp, std::move (ownedDsp)) {}

DspFx::DspFx (mofx::Dsp& dspToWrap, std::unique_ptr<mofx::Dsp>&& ownedDsp)
    : UnitFx (juce::String (dspToWrap.info().name),
              std::make_unique<audio::DspUnit> (std::move (ownedDsp)),
              std::make_unique<DspParametersWrapper> (dspToWrap)),
      dsp (dspToWrap)
{
    std::vector<ParameterEntry> entries;
    getParametersWrapper()->getParameterList (entries);
    descriptors.reserve (entries.size());
    for (const auto& entry : entries)
    {
        TweakDescriptor d;
        d.name = entry.name;
        d.type = TweakDescriptor::continuousType;
        d.timeRelated = entry.isTime;
        d.style = TweakDescriptor::readWriteStyle;
        // The value the entry holds at construction becomes the default.
        d.defaultValue = entry.value;
        d.valueCount = 1;
        descriptors.push_back (d);
    }
}

DspFx::~DspFx() = default;

int DspFx::getNumParameters() const
{
    return static_cast<int> (descriptors.size());
}

const TweakDescriptor& DspFx::getParameterDescriptor (int i) const
{
    // A negative index turns into a huge unsigned one, so at() throws for it too.
    return descriptors.at (static_cast<std::size_t> (i));
}

const Tweak& DspFx::getParameterTweak (int i)
{
    auto& tweak = tweakAt (i);
    if (const auto* p = dsp.parameter (i))
    {
        const float span = p->maximum - p->minimum;
        // In a range of 20..220 a value of 70 reads as 0.25; setParameterTweak turns 0.25 back
        // into 70. A zero-width range reads as 0.
        const float normal = span != 0.0f ? (dsp.getParameter (i) - p->minimum) / span : 0.0f;
        tweak.setDouble (normal);
    }
    return tweak;
}

void DspFx::setParameterTweak (int i, const Tweak& value)
{
    if (const auto* p = dsp.parameter (i))
        dsp.setParameter (i, p->minimum + (p->maximum - p->minimum) * static_cast<float> (value.getFirstValue()));
    tweakAt (i).assign (value);
}

juce::String DspFx::getParameterText (int i, int)
{
    // Zero-filled, so the text is empty if nothing is written.
    char text[64] {};
    dsp.parameterText (i, dsp.getParameter (i), text, sizeof (text));
    return juce::String::fromUTF8 (text);
}

void DspFx::setTailLength (int ms)
{
    dsp.setTimeMs (ms);
}
} // namespace fx
