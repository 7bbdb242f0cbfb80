#pragma once

#include "effects/fx/ParametersWrapper.h"
#include "effects/fx/Tweakable.h"
#include "effects/units/ChannelsBuffer.h"
#include "effects/units/Unit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace fx
{
class TimeTweaks;

/** The base of every effect: a DSP unit that the audio tree describes, prepares,
    processes and releases; a Tweakable whose tweaks are the effect's parameters followed
    by its beat-synchronisation tweaks; and a reference-counted object shared by its owners.

    Around the effect's own unit work (describeUnit, prepareUnit, processUnit, releaseUnit)
    the base runs a power state machine: an owner asks for a start or a stop with
    requestPower (2 or 0); the request is taken at the start of the next block, which runs
    with powerState starting (or stopping) so the effect can engage (or disengage) its unit,
    and the block after it runs with running (or stopped).

        core::Ref<fx::Fx> phaser (new fx::PhaserFx (std::make_unique<audio::PhaserUnit>()));
        phaser->setBypassed (false);
        phaser->requestPower (2);                // taken by the next process call

    A parameter that is a time following the beat (the wrapper says which) is read, written
    and shown through its "BeatDivisions" tweak; its descriptor stays its own.

    Threads: describePins, prepare, process and release run on the audio thread inside the
    owner's block lock. Tweak writes, power requests and beat operations come from the
    message and control threads under the owner's effect lock, which the audio side only
    try-locks (the beat operations also from the mini-effect's tempo check on the audio
    thread). The effect takes no lock itself. The power request and state are atomics, so a
    request written between two blocks is taken at the next one whoever holds the lock. */
class Fx : public audio::Unit,
           public Tweakable,
           public virtual core::RefCounted
{
public:
    enum PowerState : int
    {
        powerStopped = 0,
        powerStarting = 1,
        powerRunning = 2,
        powerStopping = 3
    };

    /** Takes the wrapper (may be null); builds the time tweaks and the poller when the
        wrapper asks for them. */
    Fx (const juce::String& name, std::unique_ptr<ParametersWrapper> wrapper);
    ~Fx() override;

    Fx (const Fx&) = delete;
    Fx& operator= (const Fx&) = delete;

    // audio::Unit: the power machine and the poller around the effect's own unit work.
    void describePins (audio::UnitPins& pins) override;
    void prepare (const audio::UnitSpec& unitSpec) override;
    void process (audio::BlockHolder& holder) override;
    void release() override;

    virtual bool hasTimeTweaks() const;
    virtual void applyBeatPeriod (bool alt);
    virtual void setBeatPeriod (double ms, bool alt);
    /** 0 without time tweaks. */
    virtual double getBeatPeriod (bool alt) const;
    virtual void setBeatMultiple (double beats);
    /** -1 without time tweaks. */
    virtual double getBeatMultiple() const;

    virtual void setBypassed (bool shouldBypass);
    virtual bool isBypassed() const;

    virtual int getNumParameters() const = 0;
    virtual const TweakDescriptor& getParameterDescriptor (int i) const = 0;
    /** Refreshes parameter i's tweak from the unit and returns it. */
    virtual const Tweak& getParameterTweak (int i) = 0;
    virtual void setParameterTweak (int i, const Tweak& value) = 0;

    virtual void describeUnit (audio::UnitPins& pins) = 0;
    virtual void prepareUnit (const audio::UnitSpec& unitSpec) = 0;
    virtual void processUnit (audio::BlockHolder& holder) = 0;
    virtual void releaseUnit() = 0;

    /** Told of every power request (the mode as given); does nothing here. */
    virtual void onPowerRequest (int mode);
    /** The standard text of value j of parameter i. */
    virtual juce::String getParameterText (int i, int j);

    // Tweakable: parameters first, then the time tweaks.
    int getNumTweaks() const override;
    const TweakDescriptor& getTweakDescriptor (int i) const override;
    const Tweak& getTweak (int i) override;
    void setTweak (int i, const Tweak& value) override;
    juce::String getTweakText (int i, int j) override;

    const juce::String& getName() const noexcept;
    ParametersWrapper* getParametersWrapper() const noexcept;
    /** The effect's time tweaks; null when it has none. */
    TimeTweaks* getTimeTweaks() const noexcept;

    /** Mode 2 asks for a start and mode 0 for a stop at the next block (the later of two
        requests before a block wins); every mode is passed to onPowerRequest. Any thread. */
    void requestPower (int mode);
    /** Stops a starting or running effect at the next block and remembers that it did. */
    void suspend();
    /** Polls tweak tweakIndex every intervalMs of audio; only for effects whose wrapper
        asks for polling, while they are built. */
    void addTweakPoll (int tweakIndex, double intervalMs);

    PowerState getPowerState() const noexcept { return static_cast<PowerState> (powerState.load (std::memory_order_acquire)); }
    /** Whether a power request waits for the next block. Any thread. */
    bool isPowerRequestPending() const noexcept
    {
        const int request = pendingPower.load (std::memory_order_acquire);
        return request == powerStarting || request == powerStopping;
    }
    bool isSuspended() const noexcept { return suspended.load (std::memory_order_acquire); }

    /** The process-wide scratch buffer: 4 channels of the largest block, for throw-away
        copies of a block on the audio thread (bypass, level measurement). The session
        processor prepares and releases it with the audio tree; it stays empty when its
        storage cannot be had, so users check its size. */
    static void prepareScratch (const audio::UnitSpec& unitSpec);
    static void releaseScratch();
    /** The calling thread's scratch: its own while a ScopedThreadScratch lives on it, else
        the process-wide one. */
    static audio::ChannelsBuffer& getScratch() noexcept;

    /** Gives the calling thread a scratch buffer of its own while it lives, so that render
        threads beside the audio thread never share the process-wide one. */
    class ScopedThreadScratch
    {
    public:
        explicit ScopedThreadScratch (audio::ChannelsBuffer& own) noexcept;
        ~ScopedThreadScratch();
        ScopedThreadScratch (const ScopedThreadScratch&) = delete;
        ScopedThreadScratch& operator= (const ScopedThreadScratch&) = delete;

    private:
        audio::ChannelsBuffer* previous;
    };

protected:
    /** Runs `work` on a throw-away copy of the block's first channels (at most the
        scratch's 4) in the scratch buffer, in pieces of at most the scratch's length, and
        drops the result: the block is left as it was. A block that already lies in the
        scratch (a copy made by an outer effect) is worked on where it is. With an empty
        scratch nothing runs. Audio thread; allocates nothing. */
    template <typename Work>
    static void processOnScratchCopy (audio::BlockHolder& holder, Work&& work);

private:
    class Impl;
    std::unique_ptr<Impl> impl;
    std::atomic<int> powerState { powerStopped };
    /** 1 start, 3 stop, -1 none; 0 at construction, which the first block treats as none. */
    std::atomic<int> pendingPower { 0 };
    std::atomic<bool> suspended { false };

    /** The index that tweak i reads and writes: a time parameter's "BeatDivisions". */
    int redirect (int i) const noexcept;
    /** Copies a piece of the block into the scratch rows; false when nothing can be copied. */
    static bool copyToScratch (const juce::AudioBuffer<float>& block, int start, int length, int& channels);
    static bool liesInScratch (const juce::AudioBuffer<float>& block) noexcept;
};

template <typename Work>
void Fx::processOnScratchCopy (audio::BlockHolder& holder, Work&& work)
{
    auto& block = *holder.buffer;
    if (liesInScratch (block))
    {
        work (holder);
        return;
    }

    auto& scratch = getScratch();
    const int total = block.getNumSamples();
    for (int start = 0; start < total;)
    {
        const int length = std::min (total - start, static_cast<int> (scratch.getNumSamples()));
        int channels = 0;
        if (! copyToScratch (block, start, length, channels))
            return;
        juce::AudioBuffer<float> copy (scratch.getChannels(), channels, length);
        audio::BlockHolder copyHolder { &copy };
        work (copyHolder);
        start += length;
    }
}
} // namespace fx
