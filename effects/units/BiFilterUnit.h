#pragma once

#include "effects/units/ChannelsBuffer.h"
#include "effects/units/Unit.h"
#include "effects/zelp/IIRFilter.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace audio
{
/** The column filter: a resonant low-pass and a resonant high-pass stage, of which the
    mode selects none, the low-pass or the high-pass. Switching crossfades over exactly one
    block (dry or the old stage fading out, the new stage fading in), so a switch never
    clicks; a new cut-off is reached half-way by the end of the first block and fully by
    the end of the next, gliding there geometrically from slice to slice (32 samples): a
    whole-block step of the taps of a resonant filter would throw the signal held in its
    delay line into the new resonance (bursts of +40 dB on a fast sweep). Both stages'
    filters run all the time, so a stage fades in with a delay line that matches its taps. Cut-offs are kept below half the sample rate (floor(rate / 2) - 1).

    Owned by the column processor. Setters run on the effect side (message thread) and
    only store values and raise flags in atomics; the next process call, on the audio
    thread, acts on them. prepare, process and release run on the audio thread. */
class BiFilterUnit : public BusUnit
{
public:
    enum Mode : std::int32_t
    {
        modeOff = 0,
        modeLowPass = 1,
        modeHighPass = 2
    };

    /** A band stage's switching state; a fade lasts one block. */
    enum StageState : std::int32_t
    {
        stageOff = 0,
        stageOn = 1,
        stageFadingIn = 2,
        stageFadingOut = 3
    };

    BiFilterUnit();
    ~BiFilterUnit() override;

    void prepare (const UnitSpec& unitSpec) override;
    void process (BlockHolder& holder) override;
    void release() override;

    void setMode (std::int32_t newMode) noexcept;
    void setLowFrequency (double hz) noexcept { low.setFrequency (hz); }
    void setLowQ (double q) noexcept { low.setQ (q); }
    void setHighFrequency (double hz) noexcept { high.setFrequency (hz); }
    void setHighQ (double q) noexcept { high.setQ (q); }
    /** Kept for the effect to read back; processing does not use it. */
    void setLevel (double newLevel) noexcept { level.store (newLevel, std::memory_order_relaxed); }

    std::int32_t getMode() const noexcept { return mode.load (std::memory_order_relaxed); }
    double getLowFrequency() const noexcept { return low.targetFrequency.load (std::memory_order_relaxed); }
    double getLowQ() const noexcept { return low.targetQ.load (std::memory_order_relaxed); }
    double getHighFrequency() const noexcept { return high.targetFrequency.load (std::memory_order_relaxed); }
    double getHighQ() const noexcept { return high.targetQ.load (std::memory_order_relaxed); }
    double getLevel() const noexcept { return level.load (std::memory_order_relaxed); }

    /** Audio-thread state, for tests and meters on the audio thread. */
    std::int32_t getLowStageState() const noexcept { return low.stageState; }
    std::int32_t getHighStageState() const noexcept { return high.stageState; }
    /** How many times either stage's taps were designed since construction. Audio
        thread, or between blocks. */
    std::int64_t getDesignCount() const noexcept { return low.designCount + high.designCount; }
    /** The descriptors as last designed (frequency after the limit). */
    const zelp::IIRResoFilterDesc& getLowDescriptor() const noexcept { return low; }
    const zelp::IIRResoFilterDesc& getHighDescriptor() const noexcept { return high; }

private:
    /** One band: its descriptor, a filter per channel and its switching state. The
        parameter fields are written by the setters and read by process; stageState
        and the descriptor belong to the audio thread. */
    struct BandStage : zelp::IIRResoFilterDesc
    {
        explicit BandStage (std::int32_t filterType);

        void setFrequency (double hz) noexcept;
        void setQ (double q) noexcept;
        /** Takes this block's cut-off and Q; true when the cut-off glides to it. */
        bool planBlock (double rate) noexcept;
        /** Designs at `fraction` (0..1] of the way from the last designed cut-off to the
            block's, and sets up every channel's filter. */
        void designAt (double fraction) noexcept;
        void applyState (float* channel, float* work, bool channelSilent, int count, int offset, int total) const noexcept;

        std::unique_ptr<zelp::IIRFilter> filters[2];
        std::int32_t stageState = stageOff;
        std::atomic<double> targetFrequency { 50.0 };
        std::atomic<double> previousFrequency { 50.0 };
        std::atomic<double> targetQ { 3.1623 };
        std::atomic<bool> frequencyChanged { true };
        double blockFrequency = 0.0;
        double glideFrom = 0.0;
        /** The cut-off of the taps in use; 0 until the first design after prepare. */
        double designedFrequency = 0.0;
        /** The Q and rate of the taps in use: a block whose cut-off, Q and rate are
            those keeps its taps instead of designing them again. */
        double designedQ = 0.0;
        double designedRate = 0.0;
        std::int64_t designCount = 0;
    };

    static constexpr int glideSliceLength = 32;

    void applyModeChange (std::int32_t newMode) noexcept;
    /** One piece of every channel: each stage's filters run over the channels together. */
    void processChunk (float* const* rows, int channels, bool silent, int count, int offset, int total) noexcept;

    BandStage low;
    BandStage high;
    std::atomic<std::int32_t> mode { modeOff };
    std::atomic<bool> modeChanged { true };
    std::atomic<double> level { 1.0 };
    double sampleRate = 0.0;
    ChannelsBuffer workLow;
    ChannelsBuffer workHigh;
};
} // namespace audio
