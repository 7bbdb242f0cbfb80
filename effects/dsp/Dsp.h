#pragma once

#include "effects/dsp/DspPlugin.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mofx
{
/** A parameter's kind as the wrapper reports it. Of the kinds only kindTime is read
    elsewhere: a time in milliseconds the effect layer may derive from the beat clock. */
using ParameterKind = std::int32_t;
constexpr ParameterKind kindUnknown = -1;
constexpr ParameterKind kindTime = 6;

/** The table's kind code as the wrapper reports it: 1-4 stay, 5 → 0, 7 → 5, others → -1. */
ParameterKind parameterKindFromCode (std::int32_t code) noexcept;

/** The table's flag bits 0 and 1 exchanged; higher bits dropped. */
std::int32_t parameterFlagsFromTable (std::int32_t flags) noexcept;

/** The wrapper's record of one plug-in parameter. `value` points at the parameter's float
    in the value array of the wrapper's first instance: that array holds the values the
    user set, whatever the current rate. */
struct DspParameter
{
    std::string name;
    ParameterKind kind = kindUnknown;
    std::int32_t flags = 0;
    float defaultValue = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float* value = nullptr;
};

struct DspIdentity
{
    std::int32_t id = 0;
    std::string name;
    std::string vendor;
};

/** Wraps one effect DSP plug-in for the effect layer: named, ranged parameters, some of
    them hidden, and one plug-in instance per sample rate (switching rates never reallocates
    delay memory).

    A subclass (DspEffects.h) names the effect and its parameters in its constructor. Visible
    indices count only the parameters left visible; records are the plug-in's table rows.

    Threads: construction, setSampleRate (from the DSP unit's prepare, on the audio thread)
    and destruction run while no process call runs. setParameter, getParameter and the other
    parameter calls come from the message thread, also while a rate change runs; process
    from the audio thread. A value set through the wrapper is written into the first
    instance's value array and handed to the current instance, whose setParameter only
    stores it for its next block. The current instance is an atomic pointer, published by a
    rate change once the instance is active with the user's values; instances live until
    the wrapper is destroyed, so the message thread never meets a freed one, and a value it
    sets during a rate change reaches the new instance too.

    A new instance made by a rate change is activated with the values the user set, and an
    instance met again is brought up to them, so a rate change never resets a parameter. */
class Dsp
{
public:
    Dsp (const DspDescriptor& descriptor, const DspConfig& config);
    virtual ~Dsp();

    Dsp (const Dsp&) = delete;
    Dsp& operator= (const Dsp&) = delete;

    /** Formats `value` for the visible parameter into text (NUL-terminated, capacity > 0).
        The base asks the current instance's getParameterDisplay. */
    virtual void parameterText (int visibleIndex, float value, char* text, std::size_t capacity) const;
    /** activate(current, 1, its own values). */
    virtual void resume();
    /** activate(current, 0, its own values). */
    virtual void suspend();

    /** Out-of-range indices are ignored. */
    void setParameter (int visibleIndex, float value);
    /** 0 for an out-of-range index. */
    float getParameter (int visibleIndex) const;
    int parameterCount() const noexcept;
    /** Null for an out-of-range index. */
    const DspParameter* parameter (int visibleIndex) const noexcept;
    /** The record behind a visible index, -1 when out of range. */
    int recordOf (int visibleIndex) const noexcept;
    /** The visible index of a record, -1 when it is hidden or out of range. */
    int visibleIndexOf (int record) const noexcept;

    /** Processes frames of the interleaved buffer in place with the current instance;
        returns the frames processed (0 without an instance). Audio thread. */
    int process (float* interleaved, int frames, int flags = 0) noexcept;

    /** Makes the instance for `rate` current, creating it on first use. */
    void setSampleRate (int rate);

    const DspIdentity& info() const noexcept;
    void setTimeMs (int ms) noexcept;
    int timeMs() const noexcept;

    void setName (std::string name);
    void setParameterName (int record, std::string name);
    void setParameterKind (int record, ParameterKind kind);
    /** Removes a record from the visible list (once per record). */
    void hideParameter (int record);

    int sampleRate() const noexcept;
    /** The instance that process uses (valid for the wrapper's life). Any thread. */
    DspInstance* currentInstance() const noexcept;
    /** How many instances (one per rate met) the wrapper owns. */
    std::size_t instanceCount() const noexcept;

protected:
    const DspParameter& record (int index) const noexcept;

private:
    struct State;
    std::unique_ptr<State> state;

    /** Activates with the user's values, and gives the values it handed over. */
    std::vector<float> activateWithUserValues (DspInstance& instance);
};
} // namespace mofx
