#pragma once

#include "effects/fx/ParametersWrapper.h"
#include "effects/fx/Tweakable.h"
#include "foundation/core/RealtimeAsyncUpdater.h"

#include <vector>

namespace fx
{
/** The beat-synchronisation tweaks of one effect: for every time parameter its wrapper
    lists, four further tweaks named after the parameter ("<name>SyncOnBeat",
    "<name>DiscardOddBeats", "<name>BeatDivisions", "<name>SyncOnBeatContinuous"), numbered
    after the effect's own parameters. While "SyncOnBeat" is on the parameter's time is
    period x beat multiple x beat division, walked along the beat multiples into the range the
    wrapper gives, and pushed to the unit through the wrapper's `setTimeParameter`.

    The beat period arrives in ms from the effect's owner (the mini-effect sets 60000 / bpm
    when the tempo changes), never from a clock object, so effects need nothing of the engine.

    Owned by the effect's private part; the effect and its wrapper outlive it. Indexes are the
    effect's tweak numbers (from the effect's parameter count on). Tweak writes come from the
    message and control threads under the effect owner's lock; the beat operations also come
    from the mini-effect's tempo check on the audio thread inside the block lock, and never
    allocate or post: when they push a time off the message thread, they only raise the
    flag of a real-time update, and the effect's listeners hear of it on the message thread.
    Does not notify for its own tweak writes: the effect does. */
class TimeTweaks final : public Tweakable
{
public:
    TimeTweaks (Tweakable& effect, ParametersWrapper& wrapper);
    ~TimeTweaks() override;

    /** Four per time parameter. */
    int getNumTweaks() const override;
    /** Throws std::out_of_range for an index outside the time tweaks. */
    const TweakDescriptor& getTweakDescriptor (int i) const override;
    /** The shared invalid tweak for an index outside the time tweaks. */
    const Tweak& getTweak (int i) override;
    void setTweak (int i, const Tweak& value) override;
    /** "On"/"Off" for the switches; "<beat multiple> x <beat division>" (say "1 x 1/4") for
        "BeatDivisions"; empty otherwise. */
    juce::String getTweakText (int i, int j) override;

    /** Pushes the synced time of every parameter whose "SyncOnBeat" is on with the second
        (alt) or main period; tells the effect's listeners when one was pushed. */
    void applyAll (bool alt);
    void applyBeatPeriod (bool alt) { applyAll (alt); }
    /** A period <= 0 counts as 500 ms; within 0.001 ms of the current one nothing happens. */
    void setBeatPeriod (double ms, bool alt);
    double getBeatPeriod (bool alt) const noexcept { return alt ? altPeriod : mainPeriod; }
    /** Every record's beat multiple becomes the table position of `beats` (0 when the
        record's table lacks it); then the second period is applied. */
    void setBeatMultiple (double beats);
    /** The beats record 0's multiple selects; -1 without parameters. */
    double getBeatMultiple() const noexcept;

    int getParameterCount() const noexcept { return parameterCount; }
    /** The effect's number of the parameter's "BeatDivisions" tweak (parameter count + 4k + 2
        for the k-th time parameter); -1 when the parameter is no time parameter. */
    int getBeatDivisionsTweak (int parameter) const noexcept;
    /** Remembers a value written to the parameter's own tweak, pushed when sync goes off. */
    void setFreeValue (int parameter, double value) noexcept;
    /** The time the parameter would get now with the main or second period, in ms. */
    double getSyncedTime (int parameter, bool alt) const noexcept;

private:
    struct Record
    {
        bool syncable = false;
        MultiTweak<1> syncOnBeat;
        MultiTweak<1> discardOddBeats { 1.0 };
        double beatMultiple = 0.0;
        MultiTweak<1> beatDivisions;
        MultiTweak<1> syncOnBeatContinuous { 1.0 };
        double freeValue = 0.0;
    };

    /** The record and the kind (0..3) of time tweak i; null when i is none. */
    Record* find (int i, int& kind, int& parameter) noexcept;
    double syncedTime (int parameter, double period) const noexcept;
    void pushSynced (int parameter) noexcept;
    void pushFree (int parameter) noexcept;
    void tellEffect() noexcept;

    Tweakable& effect;
    ParametersWrapper& wrapper;
    std::vector<TweakDescriptor> descriptors;
    int parameterCount = 0;
    std::vector<Record> records;
    std::vector<int> descriptorOwner;
    double mainPeriod = 500.0;
    double altPeriod = 500.0;
    // Beat operations on the audio thread -> message thread: an atomic flag that the
    // updater's message-thread relay turns into the effect's notification. Last, so it
    // goes (waiting for a delivery under way) before anything its callback reads.
    core::RealtimeAsyncUpdater effectUpdate { [this] { effect.notifyTweaksChanged(); } };
};

/** The part of an effect's private part that holds its time tweaks (not owned, may be
    absent). */
class TimeTweaksController
{
public:
    virtual ~TimeTweaksController() = default;

    TimeTweaks* timeTweaks = nullptr;
};
} // namespace fx
