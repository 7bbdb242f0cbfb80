#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace mofx
{
class Dsp;
}

namespace fx
{
/** One parameter as an effect's wrapper lists it. For a time parameter the name is the
    stem of its beat-synchronisation tweaks ("Rate" gives "RateSyncOnBeat"); value is the
    parameter's normalised starting value, which becomes its free (unsynchronised) value. */
struct ParameterEntry
{
    juce::String name;
    std::int32_t isTime = 0;
    double value = 0.0;
};

/** What an effect tells the effect base about its parameters: which of them are times
    that may follow the beat (the base then builds the effect's TimeTweaks), whether a
    tweak must be polled for display (the base then builds an AsyncTweakPoller), and how a
    beat-synchronised time reaches the effect's unit.

    Owned by the effect base (handed over at construction, deleted with the effect). The
    list and range queries run on the message thread; setTimeParameter also runs on the
    audio thread when a mini-effect follows the tempo, and only stores into the unit. */
class ParametersWrapper
{
public:
    virtual ~ParametersWrapper() = default;

    virtual bool hasTimeParameters() const = 0;
    virtual bool needsPolling() const = 0;
    virtual int getNumParameters() const = 0;
    /** Resizes the list to the parameter count and fills it in parameter order. */
    virtual void getParameterList (std::vector<ParameterEntry>& list) const = 0;
    /** The allowed time of a time parameter in ms; false for any other index. */
    virtual bool getTimeRange (int index, double& minMs, double& maxMs) const = 0;
    /** Sets a time parameter on the unit: a normalised free value when isFreeValue, else
        a beat-synchronised time in ms. Other indexes are ignored. Never allocates. */
    virtual void setTimeParameter (int index, double value, bool isFreeValue) = 0;
};

/** A wrapper that has nothing to say: no parameters, no times, no polling. */
class EmptyParametersWrapper : public ParametersWrapper
{
public:
    bool hasTimeParameters() const override { return false; }
    bool needsPolling() const override { return false; }
    int getNumParameters() const override { return 0; }
    void getParameterList (std::vector<ParameterEntry>&) const override {}
    bool getTimeRange (int, double&, double&) const override { return false; }
    void setTimeParameter (int, double, bool) override {}
};

/** A wrapper that lists a fixed table of parameters; the time effects add their time
    parameter's range and how a time reaches their unit. */
class ListedParametersWrapper : public ParametersWrapper
{
public:
    struct Row
    {
        const char* name;
        std::int32_t isTime;
        double value;
    };

    ListedParametersWrapper (const Row* tableRows, int rowCount) noexcept : rows (tableRows), count (rowCount) {}

    bool hasTimeParameters() const override
    {
        for (int i = 0; i < count; ++i)
            if (rows[i].isTime != 0)
                return true;
        return false;
    }

    bool needsPolling() const override { return false; }
    int getNumParameters() const override { return count; }

    void getParameterList (std::vector<ParameterEntry>& list) const override
    {
        list.resize (static_cast<std::size_t> (count));
        for (int i = 0; i < count; ++i)
            list[static_cast<std::size_t> (i)] = { juce::String (rows[i].name), rows[i].isTime, rows[i].value };
    }

    bool getTimeRange (int, double&, double&) const override { return false; }
    void setTimeParameter (int, double, bool) override {}

private:
    const Row* rows;
    int count;
};
/** The wrapper of an effect over a DSP plug-in (DspFx): the plug-in's own parameter table,
    its time-kind parameters being the times. Holds the Dsp, which the DSP unit owns. */
class DspParametersWrapper : public ParametersWrapper
{
public:
    explicit DspParametersWrapper (mofx::Dsp& dspToWrap) noexcept : dsp (dspToWrap) {}

    bool hasTimeParameters() const override;
    bool needsPolling() const override { return false; }
    int getNumParameters() const override;
    void getParameterList (std::vector<ParameterEntry>& list) const override;
    bool getTimeRange (int index, double& minMs, double& maxMs) const override;
    void setTimeParameter (int index, double value, bool isFreeValue) override;

private:
    mofx::Dsp& dsp;
};
} // namespace fx
