// Ten mixer columns side by side, each running what a column runs on every block: a
// 3-band equaliser (zelp low shelf, peaking and high shelf filters per channel), the
// column bi-filter in low-pass, and one effect: the phaser unit, the flanger or the delay
// plug-in in its DSP unit, or the reverb unit (the delay and the reverb are the heaviest a
// column can run). Reports the time for all ten columns per 512-frame stereo block at
// 44.1 kHz and its share of the block (11.61 ms); the target is under 5 % for every effect.
//
// The Stages variant runs the same work stage by stage over the ten columns and times
// each stage itself, to show where the time goes.

#include "effects/benchmarks/EffectsBenchmarkSupport.h"
#include "effects/dsp/Dsp.h"
#include "effects/units/BiFilterUnit.h"
#include "effects/units/DspUnit.h"
#include "effects/units/PhaserUnit.h"
#include "effects/units/ReverbUnit.h"
#include "effects/zelp/IIRFilter.h"

#include <array>
#include <chrono>
#include <memory>
#include <vector>

namespace effects_bench
{
namespace
{
    constexpr int numColumns = 10;

    enum ColumnEffect : int
    {
        columnPhaser = 0,
        columnFlanger = 1,
        columnDelay = 2,
        columnReverb = 3
    };

    /** One band of the column equaliser: its design and a filter per channel. */
    struct EqBand
    {
        EqBand (std::int32_t type, double frequency, double q, double gain)
        {
            desc.type = type;
            desc.sampleRate = sampleRate;
            desc.order = 2;
            desc.frequency = frequency;
            desc.q = q;
            desc.gain = gain;
            zelp::IIRFilter::design (desc);
            for (auto& filter : filters)
                filter = zelp::IIRFilter::create (&desc);
        }

        zelp::IIRPeakingDesc desc;
        std::array<std::unique_ptr<zelp::IIRFilter>, 2> filters;
    };

    struct Column
    {
        explicit Column (int effect)
        {
            biFilter.setMode (audio::BiFilterUnit::modeLowPass);
            biFilter.setLowFrequency (2500.0);
            biFilter.setLowQ (1.5);
            biFilter.setHighFrequency (150.0);
            biFilter.setHighQ (1.5);
            if (effect == columnPhaser)
            {
                auto phaser = std::make_unique<audio::PhaserUnit>();
                phaser->setEnabled (true);
                phaser->setMix (0.5);
                phaser->setFeedback (0.6);
                phaser->setMinFrequency (200.0);
                phaser->setMaxFrequency (6000.0);
                phaser->setRate (0.5);
                this->effect = std::move (phaser);
            }
            else if (effect == columnReverb)
            {
                // The settings of the reverb unit's own benchmark: a mid-sized room, both cuts in.
                auto reverb = std::make_unique<audio::ReverbUnit>();
                reverb->setDry (0.7);
                reverb->setWet (0.4);
                reverb->setRoomSize (0.75);
                reverb->setDamping (0.25);
                reverb->setWidth (1.0);
                reverb->setFreeze (0.0);
                reverb->setSize (0.5);
                reverb->setLowCut (0.005);
                reverb->setHighCut (0.35);
                this->effect = std::move (reverb);
            }
            else
            {
                this->effect = std::make_unique<audio::DspUnit> (makeEngagedEffect (effect == columnDelay ? delayEffect : flangerEffect));
            }
            biFilter.prepare (blockSpec());
            this->effect->prepare (blockSpec());
        }

        void equalise()
        {
            for (auto& band : eq)
                for (int c = 0; c < 2; ++c)
                    band.filters[static_cast<std::size_t> (c)]->process (block.getWritePointer (c), blockSize);
        }

        // +3 dB low shelf at 120 Hz, a -4 dB dip at 900 Hz, +2 dB high shelf at 6 kHz.
        std::array<EqBand, 3> eq { EqBand (zelp::IIRFilterType::LowShelf, 120.0, 0.707, 1.41),
                                   EqBand (zelp::IIRFilterType::Peaking, 900.0, 1.0, 0.63),
                                   EqBand (zelp::IIRFilterType::HighShelf, 6000.0, 0.707, 1.26) };
        audio::BiFilterUnit biFilter;
        std::unique_ptr<audio::Unit> effect;
        juce::AudioBuffer<float> block { 2, blockSize };
        audio::BlockHolder holder { &block };
    };

    const char* columnEffectName (int effect)
    {
        switch (effect)
        {
            case columnPhaser: return "EQ + bi-filter + phaser, 10 columns";
            case columnFlanger: return "EQ + bi-filter + flanger, 10 columns";
            case columnDelay: return "EQ + bi-filter + delay, 10 columns";
            default: return "EQ + bi-filter + reverb, 10 columns";
        }
    }

    std::vector<std::unique_ptr<Column>> makeColumns (int effect)
    {
        std::vector<std::unique_ptr<Column>> columns;
        for (int k = 0; k < numColumns; ++k)
            columns.push_back (std::make_unique<Column> (effect));
        return columns;
    }

    /** Every column renders its block: equaliser, bi-filter, effect, column by column. */
    void renderColumns (std::vector<std::unique_ptr<Column>>& columns, std::int64_t index)
    {
        for (int k = 0; k < numColumns; ++k)
        {
            auto& column = *columns[static_cast<std::size_t> (k)];
            loadBlock (column.block, index, 17 * k);
            column.equalise();
            column.biFilter.process (column.holder);
            column.effect->process (column.holder);
        }
    }

    float columnsChecksum (const std::vector<std::unique_ptr<Column>>& columns)
    {
        float sum = 0.0f;
        for (const auto& column : columns)
            sum += column->block.getSample (0, blockSize - 1);
        return sum;
    }

    void BM_ColumnChain (benchmark::State& state)
    {
        const int effect = static_cast<int> (state.range (0));
        if (! selectMode (state, static_cast<std::int32_t> (state.range (1))))
            return;
        state.SetLabel (columnEffectName (effect));
        auto columns = makeColumns (effect);
        std::int64_t index = 0;
        warmUp ([&] (int) { renderColumns (columns, index++); });
        float checksum = 0.0f;
        const BlockShare share;
        for (auto _ : state)
        {
            renderColumns (columns, index++);
            checksum += columnsChecksum (columns);
        }
        benchmark::DoNotOptimize (checksum);
        share.report (state);
    }

    /** The same work stage by stage over the ten columns, each stage timed: "load_us",
        "eq_us", "bifilter_us" and "effect_us" are microseconds per block for all ten
        columns (the clock reads add well under 1 %). */
    void BM_ColumnChainStages (benchmark::State& state)
    {
        using Clock = std::chrono::steady_clock;
        const int effect = static_cast<int> (state.range (0));
        if (! selectMode (state, static_cast<std::int32_t> (state.range (1))))
            return;
        state.SetLabel (columnEffectName (effect));
        auto columns = makeColumns (effect);
        std::int64_t index = 0;
        warmUp ([&] (int) { renderColumns (columns, index++); });
        std::chrono::duration<double> load {}, eq {}, biFilter {}, fx {};
        float checksum = 0.0f;
        const BlockShare share;
        for (auto _ : state)
        {
            const auto t0 = Clock::now();
            for (int k = 0; k < numColumns; ++k)
                loadBlock (columns[static_cast<std::size_t> (k)]->block, index, 17 * k);
            const auto t1 = Clock::now();
            for (auto& column : columns)
                column->equalise();
            const auto t2 = Clock::now();
            for (auto& column : columns)
                column->biFilter.process (column->holder);
            const auto t3 = Clock::now();
            for (auto& column : columns)
                column->effect->process (column->holder);
            const auto t4 = Clock::now();
            load += t1 - t0;
            eq += t2 - t1;
            biFilter += t3 - t2;
            fx += t4 - t3;
            ++index;
            checksum += columnsChecksum (columns);
        }
        benchmark::DoNotOptimize (checksum);
        share.report (state);
        addStageMicros (state, "load_us", load.count());
        addStageMicros (state, "eq_us", eq.count());
        addStageMicros (state, "bifilter_us", biFilter.count());
        addStageMicros (state, "effect_us", fx.count());
    }

    void columnVariants (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "effect", "mode" });
        for (int effect : { columnPhaser, columnFlanger, columnDelay, columnReverb })
            for (int mode = 0; mode <= 1; ++mode)
                b->Args ({ effect, mode });
    }
} // namespace

BENCHMARK (BM_ColumnChain)->Apply (columnVariants)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ColumnChainStages)->Apply (columnVariants)->Unit (benchmark::kMicrosecond);
} // namespace effects_bench

BENCHMARK_MAIN();
