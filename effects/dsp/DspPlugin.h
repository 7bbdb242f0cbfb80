#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

/** The C-style interface of the effect DSP plug-ins ("DevoVuvez", "Flanger",
    "Zuridi -120vE", "Vevav LP24").

    A plug-in is a static DspDescriptor, a template DspInstance whose function slots do the
    work, and a static DspParameterInfo table. instantiate copies the template and fills in
    the rate, the channel count, the value array and the private state; every other slot
    takes that copy. Audio is processed in place on one interleaved float buffer (channel
    count 1 is mono, any other count is stereo). mofx::Dsp (Dsp.h) wraps one plug-in for
    the effect layer.

    Threads: process runs on the audio thread; setParameter comes from the message thread.
    A setParameter slot only stores the value (through storeDspValue) and raises a flag that
    the next process call applies, so the audio side never sees half-written state; the
    value array is read and written through loadDspValue/storeDspValue on both threads.
    instantiate, activate and destroy run while no process call is running (construction,
    the DSP unit's prepare, destruction).
*/
namespace mofx
{
/** The rate, channel layout and tempo a wrapper creates its instances for. */
struct DspConfig
{
    std::int32_t sampleRate = 44100;
    std::int32_t channelCount = 2;
    float tempo = 120.0f;
};

/** The process-wide configuration (44100 Hz, 2 channels, 120 bpm) that the mini-effect
    factory hands to every wrapper. */
const DspConfig& defaultDspConfig() noexcept;

/** One row of a plug-in's static parameter table. */
struct DspParameterInfo
{
    std::int32_t kind;
    std::int32_t flags;
    const char* name;
    float defaultValue;
    float minimum;
    float maximum;
};

struct DspInstance;

using DspAboutFn = void (*) (void* parentWindow);
using DspInstantiateFn = DspInstance* (*) (std::uint32_t sampleRate, std::int32_t channelCount, float tempo);
using DspActivateFn = void (*) (DspInstance*, std::int32_t on, const float* values);
using DspProcessFn = std::int32_t (*) (DspInstance*, float* interleaved, std::int32_t frames, std::int32_t flags);
using DspProcessFrameFn = void (*) (DspInstance*, float* frame);
using DspDestroyFn = void (*) (DspInstance*);
using DspSetParameterFn = void (*) (DspInstance*, std::int32_t index, float value);
/** Writes a NUL-terminated text of at most capacity bytes (capacity > 0). */
using DspGetParameterDisplayFn = void (*) (DspInstance*, std::int32_t index, float value, char* text, std::size_t capacity);
using DspSetTempoFn = void (*) (DspInstance*, float tempo);
using DspSetFilterFn = void (*) (DspInstance*, float frequency, float resonance, float spread);
using DspSetBeatsFn = void (*) (DspInstance*, float beats);
using DspGetBeatsFn = float (*) (DspInstance*);

/** A plug-in instance: a copy of the plug-in's template with its own values and state.
    Every slot may be null; every slot does nothing for a null instance (process returns 0). */
struct DspInstance
{
    std::int32_t channelCount = 1;
    std::uint32_t sampleRate = 0;
    float tempo = 0.0f;
    std::int32_t active = 0;
    std::int32_t parameterCount = 0;
    const DspParameterInfo* parameters = nullptr;
    float* values = nullptr;
    void* state = nullptr;

    DspAboutFn about = nullptr;
    DspInstantiateFn instantiate = nullptr;
    /** on = 1 activates: an inactive instance first copies the whole value array from
        `values`; on = 0 deactivates. */
    DspActivateFn activate = nullptr;
    DspProcessFn process = nullptr;
    DspProcessFrameFn processFrame = nullptr;
    /** Frees the private state, the value array and the instance itself. */
    DspDestroyFn destroy = nullptr;
    DspSetParameterFn setParameter = nullptr;
    DspGetParameterDisplayFn getParameterDisplay = nullptr;
    DspSetTempoFn setTempo = nullptr;
    DspSetFilterFn setFilter = nullptr;
    DspSetBeatsFn setBeats = nullptr;
    DspGetBeatsFn getBeats = nullptr;

    /** What the about slot shows: the message and the title of its box. */
    const char* aboutMessage = "";
    const char* aboutTitle = "";
};

/** The static identity of a plug-in and the way to its template. */
struct DspDescriptor
{
    std::int32_t id;
    const char* name;
    const char* vendor;
    const DspInstance* (*getTemplate)();
};

/** Value-array access shared by the message thread (setParameter) and the audio thread
    (process): each float is one relaxed atomic word, so neither side sees a torn value. */
inline float loadDspValue (const float& value) noexcept
{
    return std::atomic_ref<float> (const_cast<float&> (value)).load (std::memory_order_relaxed);
}

inline void storeDspValue (float& value, float newValue) noexcept
{
    std::atomic_ref<float> (value).store (newValue, std::memory_order_relaxed);
}

/** printf-style formatting of one number for parameter texts, with '.' as the decimal
    point whatever the process locale; always NUL-terminates (capacity > 0). */
void formatDspText (char* text, std::size_t capacity, const char* pattern, double value) noexcept;

/** Copies a plain text (truncated to fit, NUL-terminated). */
void copyDspText (char* text, std::size_t capacity, const char* source) noexcept;

/** Opens a non-modal message box with the plug-in's about texts over parentWindow
    (a juce::Component*, may be null); message thread only. */
void showDspAbout (void* parentWindow, const char* message, const char* title);

/** The four plug-ins' descriptors, each defined beside its plug-in. */
const DspDescriptor& devoVuvezDescriptor() noexcept;
const DspDescriptor& flangerDescriptor() noexcept;
const DspDescriptor& hiPassDescriptor() noexcept;
const DspDescriptor& lowPass24Descriptor() noexcept;
} // namespace mofx
