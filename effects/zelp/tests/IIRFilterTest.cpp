/*
 * Checks the recursive filter in both back end modes, first through the common interface and then
 * through the two concrete classes where their inner state matters. A typical test fills a
 * descriptor, has it designed into taps, hands these to a filter by create or setup, runs noise
 * through process, which overwrites the buffer, and compares the result with a second filter or a
 * traced value. Exact comparison is used where two paths must do the same arithmetic, a tolerance
 * where rounding may differ. The parameterised tests share one process-wide back end whose mode is
 * set before and reinitialised after each of them; the others build a concrete class directly and
 * leave the mode alone.
 */
#include "effects/zelp/IIRFilter.h"
#include "effects/zelp/IIRFilterGeneric.h"
#include "effects/zelp/IIRFilterIpp.h"
#include "effects/zelp/tests/IIRTestSupport.h"
#include "testing/AllocationCounter.h"
#include "testing/DenormalModeScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
/** Runs each test in back end mode 0 and in mode 1. */
class IIREachMode : public ::testing::TestWithParam<int>
{
protected:
    // A fatal assertion in SetUp keeps the test body from running, so no test goes on in a mode
    // that could not be selected. The setting lives in a shared instance and outlasts the test,
    // hence the initialise call in TearDown.
    void SetUp() override { ASSERT_TRUE (zelp::Backend::instance()->setMode (GetParam())); }
    void TearDown() override { zelp::Backend::initialise(); }

    // Fills in only the inputs of the design. The taps are computed when the descriptor goes
    // through create or design, which write their results back into it.
    static zelp::IIRResoFilterDesc resonant (double frequency, double q, double rate = 44100.0)
    {
        zelp::IIRResoFilterDesc desc;
        desc.type = zelp::IIRFilterType::ResonantLowPass;
        desc.sampleRate = rate;
        desc.order = 2;
        desc.frequency = frequency;
        desc.q = q;
        return desc;
    }
};

// A linear congruential generator, repeatable for a given seed; the multiplication and addition
// wrap as unsigned arithmetic does. The low 8 bits are dropped, and the remaining 24 map to the
// range from -1 up to but not including 1, each value exact in a float. From seed 0 the first
// state is 1013904223, shifted to 3960563, which gives about -0.528.
std::vector<float> iirNoise (int count, unsigned seed)
{
    std::vector<float> out (static_cast<size_t> (count));
    for (auto& v : out)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float> (static_cast<double> (seed >> 8) / 8388608.0 - 1.0);
    }
    return out;
}

// Works in place on samples begin to end - 1, and the last block may be shorter: 0 to 1000 in
// blocks of 256 runs 256, 256, 256 and 232. The filter's history carries over from block to block,
// so successive calls on adjoining ranges form one continuous signal.
void processInBlocks (zelp::IIRFilter& filter, std::vector<float>& samples, int begin, int end, int block = 256)
{
    for (int start = begin; start < end; start += block)
        filter.process (samples.data() + start, std::min (block, end - start));
}

/** An identity section (b0 = 1, a0 = 1) that shows what the filter does to each sample. */
zelp::IIRFilterDesc identitySection()
{
    zelp::IIRFilterDesc desc;
    desc.order = 2;
    desc.numTaps = 6;
    // Taps 0 to 2 feed the input forward and taps 3 to 5 feed the output back, with taps[3] as the
    // divisor. Both values here are 2, so the section is an identity only once the taps are
    // divided: 2 / 2 = 1. A filter that skipped the division would not return its input.
    desc.taps[0] = 2.0;
    desc.taps[3] = 2.0;
    return desc;
}

// Classifies in double precision. A value such as 1e-40 is subnormal as a float but normal once
// widened to double, so this suits the double histories and not the float samples. Exact zero does
// not count as subnormal.
bool isSubnormal (double v)
{
    return std::fpclassify (v) == FP_SUBNORMAL;
}
} // namespace

TEST_P (IIREachMode, CreateMakesTheModesFilterAndWithoutADescriptorPassesAudio)
{
    auto filter = zelp::IIRFilter::create();
    ASSERT_NE (filter, nullptr);
    EXPECT_EQ (dynamic_cast<zelp::IIRFilterGeneric*> (filter.get()) != nullptr, GetParam() == 0);
    EXPECT_EQ (dynamic_cast<zelp::IIRFilterIpp*> (filter.get()) != nullptr, GetParam() == 1);
    EXPECT_FALSE (filter->isReady());
    // An order of -1 marks a filter that has had no setup yet.
    EXPECT_EQ (filter->getOrder(), -1);

    auto input = iirNoise (1000, 3);
    auto output = input;
    filter->process (output.data(), 1000);
    EXPECT_EQ (output, input);

    zelp::IIRFilter::destroy (filter);
    EXPECT_EQ (filter, nullptr);
    // The first destroy set the pointer to null, so this call checks that destroying a null
    // pointer is accepted.
    zelp::IIRFilter::destroy (filter);
}

TEST_P (IIREachMode, BypassedReleasedOrEmptyFiltersLeaveTheBlockUntouched)
{
    auto desc = resonant (800.0, 2.0);
    auto filter = zelp::IIRFilter::create (&desc);
    ASSERT_TRUE (filter->isReady());
    auto input = iirNoise (2048, 9);

    // Shows first that the active filter does alter this input. Without that, the untouched blocks
    // below would prove nothing about bypass or release.
    auto filtered = input;
    filter->process (filtered.data(), 2048);
    EXPECT_NE (filtered, input);

    filter->setBypass (true);
    auto bypassed = input;
    filter->process (bypassed.data(), 2048);
    EXPECT_EQ (bypassed, input);
    filter->setBypass (false);

    filter->release();
    EXPECT_FALSE (filter->isReady());
    auto released = input;
    filter->process (released.data(), 2048);
    EXPECT_EQ (released, input);

    // Taps that cannot be normalised (all zero, as a Riaa design at a rate without table
    // gives) must not produce NaN: the filter passes the audio.
    zelp::RiaaFilterDesc riaa;
    riaa.type = zelp::IIRFilterType::Riaa;
    riaa.sampleRate = 12000.0;
    auto silent = zelp::IIRFilter::create (&riaa);
    // Being ready means that a setup was accepted, not that the taps can be used; process itself
    // has to cope with a zero divisor.
    EXPECT_TRUE (silent->isReady());
    auto unchanged = input;
    silent->process (unchanged.data(), 2048);
    EXPECT_EQ (unchanged, input);
}

TEST_P (IIREachMode, SetupWithoutAnOrderOrAfterAFailedDesignKeepsTheEarlierTaps)
{
    auto desc = resonant (800.0, 2.0);
    auto filter = zelp::IIRFilter::create (&desc);
    // The reference never sees the two refused setups. Both filters start with an empty history,
    // so exact equality below means that neither the taps nor the state moved.
    auto reference = zelp::IIRFilter::create (&desc);

    zelp::IIRResoFilterDesc broken = desc;
    broken.type = 42;
    EXPECT_FALSE (zelp::IIRFilter::design (broken));
    filter->setup (broken);
    zelp::IIRFilterDesc orderless;
    orderless.order = 0;
    filter->setup (orderless);

    auto a = iirNoise (1024, 4), b = a;
    filter->process (a.data(), 1024);
    reference->process (b.data(), 1024);
    EXPECT_EQ (a, b);
}

// Setup with new taps on a running filter keeps its delay line: with the same taps the
// output is the uninterrupted filter's, bit for bit; with a new Q it moves on from the
// same history, while a filter started afresh at that point jumps.
TEST_P (IIREachMode, NewTapsOnARunningFilterKeepTheDelayLine)
{
    const double rate = 48000.0;
    const int total = 8192;
    auto input = iirtest::sine (220.0, rate, total, 0.8);

    auto desc = resonant (1200.0, 0.9, rate);
    auto uninterrupted = zelp::IIRFilter::create (&desc);
    std::vector<float> outA = input;
    processInBlocks (*uninterrupted, outA, 0, total);

    // Change where the output swings widest, so a restart would show as a jump.
    int change = 4096;
    // One period of 220 Hz at 48000 Hz is about 218.2 samples, so 220 candidates span a whole
    // cycle and include a sample close to its extreme.
    for (int n = 4096; n < 4096 + 220; ++n)
        if (std::abs (outA[n]) > std::abs (outA[change]))
            change = n;

    auto sameTaps = zelp::IIRFilter::create (&desc);
    auto newQ = zelp::IIRFilter::create (&desc);
    auto restarted = zelp::IIRFilter::create (&desc);
    std::vector<float> outB = input, outC = input, outD = input;
    processInBlocks (*sameTaps, outB, 0, change);
    processInBlocks (*newQ, outC, 0, change);
    processInBlocks (*restarted, outD, 0, change);

    // No design call is needed here, because create already wrote the taps into desc. The changed
    // descriptor below still holds the taps for the old Q until it is designed again, and setup
    // takes the taps as it finds them.
    sameTaps->setup (desc);
    auto changed = desc;
    changed.q = 1.1;
    ASSERT_TRUE (zelp::IIRFilter::design (changed));
    newQ->setup (changed);
    restarted->setup (changed);
    restarted->reset();

    // The second part starts at change, which need not be a multiple of 256, so the block
    // boundaries can differ from those of the uninterrupted run. The exact match therefore also
    // requires that the output does not depend on how the signal is cut.
    processInBlocks (*sameTaps, outB, change, total);
    processInBlocks (*newQ, outC, change, total);
    processInBlocks (*restarted, outD, change, total);

    EXPECT_EQ (outB, outA);

    // The largest step between neighbouring samples of the steady output bounds a smooth
    // continuation; a restart from an empty delay line breaks it.
    double steadyStep = 0.0;
    for (int n = change - 1000; n < change; ++n)
        steadyStep = std::max (steadyStep, double (std::abs (outA[n] - outA[n - 1])));
    // With an empty history the first output is just the leading tap times the input. For a corner
    // this far below the rate that is close to zero, while the uninterrupted output is near its
    // peak of about 0.8, hence the gap of more than 0.5 for the restarted filter. The small change
    // of Q moves the continued one by less than 0.01.
    EXPECT_LT (std::abs (outC[change] - outC[change - 1]), 1.2 * steadyStep);
    EXPECT_LT (std::abs (outC[change] - outA[change]), 0.01);
    EXPECT_GT (std::abs (outD[change] - outA[change]), 0.5);
}

TEST_P (IIREachMode, ResetClearsTheDelayLineAndKeepsTheTaps)
{
    auto desc = resonant (500.0, 3.0);
    auto used = zelp::IIRFilter::create (&desc);
    auto fresh = zelp::IIRFilter::create (&desc);
    // The warm-up leaves a non-empty history, so a reset that did nothing would show up as a
    // difference from the fresh filter.
    auto warmUp = iirNoise (777, 5);
    used->process (warmUp.data(), 777);
    used->reset();

    auto a = iirNoise (1024, 6), b = a;
    used->process (a.data(), 1024);
    fresh->process (b.data(), 1024);
    EXPECT_EQ (a, b);
}

TEST_P (IIREachMode, BandPassWithBiquadsOfOrderThreeRunsTwoIdenticalSections)
{
    zelp::IIRBandPassDesc desc;
    desc.type = zelp::IIRFilterType::BandPass;
    desc.sampleRate = 44100.0;
    desc.order = 3;
    desc.biquad = true;
    desc.frequency = 900.0;
    desc.q = 1.5;
    auto cascade = zelp::IIRFilter::create (&desc);
    // Each biquad has order 2, so an odd order is rounded up: 3 becomes 4, run as two sections.
    // The design writes both numbers back into the caller's descriptor.
    EXPECT_EQ (desc.order, 4);
    EXPECT_EQ (desc.numBiquads, 2);
    EXPECT_EQ (cascade->getOrder(), 4);

    // The copy carries the rounded order, so order and biquad are set back to describe one section
    // before create designs it again. Two such filters in series stand for the cascade; the
    // tolerance is there because their signal is rounded to float between them.
    zelp::IIRBandPassDesc single = desc;
    single.order = 2;
    single.biquad = false;
    auto first = zelp::IIRFilter::create (&single);
    auto second = zelp::IIRFilter::create (&single);

    auto a = iirNoise (3000, 8), b = a;
    cascade->process (a.data(), 3000);
    first->process (b.data(), 3000);
    second->process (b.data(), 3000);
    for (int n = 0; n < 3000; ++n)
        ASSERT_NEAR (a[n], b[n], 1.0e-6f) << n;
}

TEST_P (IIREachMode, CopiesStartWithTheSameTapsAndAnEmptyDelayLine)
{
    auto desc = resonant (1500.0, 5.0);
    desc.type = zelp::IIRFilterType::ResonantHighPass;
    auto original = zelp::IIRFilter::create (&desc);
    auto fresh = zelp::IIRFilter::create (&desc);
    auto warmUp = iirNoise (500, 1);
    original->process (warmUp.data(), 500);

    std::unique_ptr<zelp::IIRFilter> copy;
    // The copy must go through the concrete class, since the pointer alone does not tell which one
    // it holds. If the object were neither class, the reference cast in the else branch would
    // throw.
    if (auto* generic = dynamic_cast<zelp::IIRFilterGeneric*> (original.get()))
        copy = std::make_unique<zelp::IIRFilterGeneric> (*generic);
    else
        copy = std::make_unique<zelp::IIRFilterIpp> (dynamic_cast<zelp::IIRFilterIpp&> (*original));
    EXPECT_TRUE (copy->isReady());
    EXPECT_EQ (copy->getOrder(), original->getOrder());

    auto a = iirNoise (2000, 2), b = a;
    copy->process (a.data(), 2000);
    fresh->process (b.data(), 2000);
    EXPECT_EQ (a, b);
}

// Full-scale noise through every design at every rate, including corners close to the
// ends of the band: no NaN, no infinity, no blow-up.
TEST_P (IIREachMode, EveryDesignStaysBoundedForFullScaleInputAtEveryRate)
{
    using T = zelp::IIRFilterType;
    // The bound limits the output peak for input of magnitude 1, so 64 leaves a factor of 4 above
    // a gain of 16. For AntiAliasing the gain column carries the ratio. Corners are in Hz whatever
    // the rate: 0.49 * 32000 = 15680 lies just under half of 32000, and 20000 lies above it.
    struct Case { int type; double frequency; double q; double gain; double bound; };
    const Case cases[] {
        { T::LowPass, 20.0, 0.0, 1.0, 4.0 },       { T::HighPass, 20000.0, 0.0, 1.0, 4.0 },
        { T::ResonantLowPass, 15.0, 10.0, 1.0, 40.0 }, { T::ResonantLowPass, 0.49 * 32000.0, 10.0, 1.0, 400.0 },
        { T::ResonantHighPass, 19000.0, 10.0, 1.0, 40.0 }, { T::BandPass, 2.0, 0.5, 1.0, 4.0 },
        { T::Peaking, 60.0, 4.0, 16.0, 64.0 },     { T::LowShelf, 100.0, 0.7, 16.0, 64.0 },
        { T::HighShelf, 12000.0, 0.7, 16.0, 64.0 }, { T::AntiAliasing, 0.0, 0.0, 2.0, 4.0 },
    };
    for (double rate : iirtest::programRates())
    {
        for (const auto& c : cases)
        {
            zelp::IIRPeakingDesc peaking;
            zelp::AntiAliasingFilterDesc antiAliasing;
            // The base pointer selects which of the two local descriptors is designed. The peaking
            // one serves every type but AntiAliasing, as it has frequency, q and gain;
            // AntiAliasing takes its ratio from its own descriptor. Both objects must outlive the
            // create call.
            zelp::IIRFilterDesc* desc = &peaking;
            if (c.type == T::AntiAliasing)
            {
                antiAliasing.ratio = c.gain;
                desc = &antiAliasing;
            }
            peaking.frequency = c.frequency;
            peaking.q = c.q;
            peaking.gain = c.gain;
            desc->type = c.type;
            desc->sampleRate = rate;
            desc->order = 2;
            auto filter = zelp::IIRFilter::create (desc);

            auto samples = iirNoise (static_cast<int> (rate), 11);
            // Keeps only the sign of the noise, so every sample is at full scale, with zero
            // counted as positive.
            for (auto& s : samples)
                s = s >= 0.0f ? 1.0f : -1.0f;
            processInBlocks (*filter, samples, 0, static_cast<int> (samples.size()), 512);
            float peak = 0.0f;
            for (float s : samples)
            {
                // Must come before the maximum: std::max (peak, NaN) returns peak, so a NaN would
                // otherwise go unnoticed.
                ASSERT_TRUE (std::isfinite (s)) << c.type << " at " << rate;
                peak = std::max (peak, std::abs (s));
            }
            EXPECT_LT (peak, c.bound) << c.type << " at " << c.frequency << " Hz, " << rate;
        }
    }
}

// After the signal stops, the delay line reaches exact zeros (plain mode) or stays at
// normal magnitudes (the optimised mode floors its input), never the denormal range.
TEST_P (IIREachMode, SilenceAfterSignalNeverLeavesDenormalsInTheDelayLine)
{
    // Audio threads keep denormals (only the thread that picked the optimised back end
    // flushes them), so the filter must keep them out by itself.
    const quelbrane_testing::DenormalModeScope denormals (quelbrane_testing::DenormalModeScope::denormalsKept);
    for (double rate : { 32000.0, 192000.0 })
    {
        for (int type : { int (zelp::IIRFilterType::ResonantLowPass), int (zelp::IIRFilterType::ResonantHighPass) })
        {
            auto desc = resonant (40.0, 0.7, rate);
            desc.type = type;
            auto filter = zelp::IIRFilter::create (&desc);
            auto signal = iirNoise (4096, 12);
            filter->process (signal.data(), 4096);
            std::vector<float> silence (static_cast<size_t> (rate));
            bool outputDenormal = false;
            for (int second = 0; second < 10; ++second)
            {
                // process overwrites the buffer, so without this refill each second would be fed
                // the previous second's output instead of silence.
                std::fill (silence.begin(), silence.end(), 0.0f);
                filter->process (silence.data(), static_cast<int> (silence.size()));
                // Samples are classified as floats here, because widening them to double would
                // hide a float subnormal.
                for (float s : silence)
                    outputDenormal = outputDenormal || std::fpclassify (s) == FP_SUBNORMAL;
            }
            EXPECT_FALSE (outputDenormal);

            if (auto* generic = dynamic_cast<zelp::IIRFilterGeneric*> (filter.get()))
            {
                ASSERT_EQ (generic->getNumSections(), 1);
                const auto& s = generic->getSection (0);
                // The plain filter turns very small outputs into exact zeros. Once the input and
                // two outputs in a row are zero, nothing feeds the recursion any more and the
                // state stays zero, so exact comparison is right.
                EXPECT_EQ (s.y1, 0.0);
                EXPECT_EQ (s.y2, 0.0);
                EXPECT_EQ (s.x1, 0.0);
            }
            else
            {
                const auto& form = dynamic_cast<zelp::IIRFilterIpp&> (*filter).getDirectForm();
                ASSERT_EQ (form.getOrder(), 2);
                for (int k = 0; k < 2; ++k)
                {
                    EXPECT_FALSE (isSubnormal (form.getInputHistory()[k]));
                    EXPECT_FALSE (isSubnormal (form.getOutputHistory()[k]));
                    // Each silent sample enters as the floor value, so after two of them the whole
                    // input history holds it. Widening the float constant to double is exact,
                    // which permits the equality.
                    EXPECT_EQ (std::abs (form.getInputHistory()[k]), double (zelp::IIRFilterIpp::inputFloor));
                }
            }
        }
    }
}

TEST_P (IIREachMode, ProcessingAndSetupOfTheSameStructureDoNotAllocate)
{
    auto desc = resonant (700.0, 2.0);
    auto filter = zelp::IIRFilter::create (&desc);
    auto block = iirNoise (512, 13);
    filter->process (block.data(), 512);

    // Counting starts after the first setup and block, so one-off allocations are left out. In the
    // loop the frequency runs from 700 to 1650 Hz while order and layout stay fixed, so each setup
    // can reuse the existing state.
    quelbrane_testing::AllocationCounter counter;
    for (int i = 0; i < 20; ++i)
    {
        desc.frequency = 700.0 + 50.0 * i;
        zelp::IIRFilter::design (desc);
        filter->setup (desc);
        filter->process (block.data(), 512);
    }
    filter->reset();
    filter->setBypass (true);
    filter->process (block.data(), 512);
    EXPECT_EQ (counter.count(), 0);
}

// Second-order designs give the same filter in both modes (up to float rounding).
TEST (IIRFilterModes, PlainAndOptimisedFiltersAgreeOnSecondOrderDesigns)
{
    using T = zelp::IIRFilterType;
    for (int type : { int (T::ResonantLowPass), int (T::ResonantHighPass), int (T::BandPass), int (T::Peaking), int (T::LowShelf), int (T::HighShelf) })
    {
        zelp::IIRPeakingDesc desc;
        desc.type = type;
        desc.sampleRate = 96000.0;
        desc.order = 2;
        desc.frequency = 2500.0;
        desc.q = 2.0;
        desc.gain = 3.0;
        // Both filters are set up from this one designed descriptor, so any difference comes from
        // the processing and not from the taps.
        ASSERT_TRUE (zelp::IIRFilter::design (desc));
        zelp::IIRFilterGeneric generic;
        zelp::IIRFilterIpp optimised;
        generic.setup (desc);
        optimised.setup (desc);
        auto a = iirNoise (5000, 14), b = a;
        generic.process (a.data(), 5000);
        optimised.process (b.data(), 5000);
        // The tolerance grows with the gain of 3, giving 6e-6. That also covers the plain filter's
        // zeroing of tiny outputs and the other one's input floor, both far smaller.
        for (int n = 0; n < 5000; ++n)
            ASSERT_NEAR (a[n], b[n], 2.0e-6f * 3.0f) << type << " at " << n;
    }
}

TEST (IIRFilterGenericSections, OrderOneHasNoSectionAndPassesSamplesUnchanged)
{
    zelp::IIRFilterDesc desc = identitySection();
    // A section covers two orders, so order 1 leaves none. If a section ran all the same, these
    // taps would scale the samples by 0.5 / 2 = 0.25 and the comparison would fail.
    desc.taps[0] = 0.5;
    desc.order = 1;
    zelp::IIRFilterGeneric filter;
    filter.setup (desc);
    EXPECT_TRUE (filter.isReady());
    EXPECT_EQ (filter.getNumSections(), 0);
    auto input = iirNoise (300, 15), output = input;
    filter.process (output.data(), 300);
    EXPECT_EQ (output, input);
}

TEST (IIRFilterGenericSections, OutputsWithinOneHundredMillionthAreExactlyZero)
{
    zelp::IIRFilterGeneric filter;
    filter.setup (identitySection());
    // The identity section has no feedback, so each output depends on its own input alone. 1.0e-8f
    // and the smaller magnitudes become zero, while 1.5e-8f and -2.0e-8f pass unchanged with their
    // sign.
    const float inputs[] { 1.0e-8f, -1.0e-8f, 5.0e-9f, -3.0e-12f, 1.0e-30f, 1.5e-8f, -2.0e-8f, 0.25f };
    const float wanted[] { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.5e-8f, -2.0e-8f, 0.25f };
    float samples[8];
    std::copy (std::begin (inputs), std::end (inputs), samples);
    filter.process (samples, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (samples[i], wanted[i]) << i;
}

TEST (IIRFilterGenericSections, SectionsAreRemadeOnlyWhenTheirCountChanges)
{
    auto desc = identitySection();
    desc.taps[4] = -0.5 * desc.taps[3]; // y = x + 0.5 y1: the history shows in the output
    zelp::IIRFilterGeneric filter;
    filter.setup (desc);
    float one[] { 1.0f };
    filter.process (one, 1);
    // The tap is -0.5 * 2 = -1, or -0.5 after division by 2. From an empty history the output is 1
    // + 0.5 * 0 = 1, and it is stored as y1. That value then tells a kept section from a remade
    // one: it survives the repeated setup and is gone after order 4 asks for two sections.
    EXPECT_EQ (filter.getSection (0).y1, 1.0);

    filter.setup (desc);
    EXPECT_EQ (filter.getSection (0).y1, 1.0);
    desc.order = 4;
    filter.setup (desc);
    EXPECT_EQ (filter.getNumSections(), 2);
    EXPECT_EQ (filter.getSection (0).y1, 0.0);
}

// A direct form above order 2 (a Butterworth designed for the optimised mode, or the
// loudness filter) runs as that direct form in the plain filter too.
TEST (IIRFilterGenericSections, HigherDirectFormsRunAsDirectForms)
{
    zelp::IIRBandCutDesc desc;
    desc.type = zelp::IIRFilterType::LowPass;
    desc.sampleRate = 48000.0;
    desc.order = 5;
    desc.frequency = 3000.0;
    // The second argument asks for the design of mode 1 whatever mode the back end is in; here it
    // yields one direct form of order 5 rather than sections.
    ASSERT_TRUE (zelp::IIRFilter::design (desc, 1));
    zelp::IIRFilterGeneric generic;
    zelp::IIRFilterIpp optimised;
    generic.setup (desc);
    optimised.setup (desc);
    EXPECT_TRUE (generic.isDirectForm());
    EXPECT_NEAR (iirtest::measuredGainDb (generic, 3000.0, 48000.0), -3.0103, 0.02);
    // Measuring the gain ran a signal through this filter only. Its history must be cleared so
    // that both filters start the comparison from the same empty state.
    generic.reset();
    auto a = iirNoise (4000, 16), b = a;
    generic.process (a.data(), 4000);
    optimised.process (b.data(), 4000);
    for (int n = 0; n < 4000; ++n)
        ASSERT_NEAR (a[n], b[n], 1.0e-6f) << n;
}

TEST (IIRFilterOptimised, InputsBelowTheFloorBecomeItWithTheirSign)
{
    zelp::IIRFilterIpp filter;
    filter.setup (identitySection());
    float samples[] { 0.0f, -0.0f, 1.0e-30f, -1.0e-30f, -1.0e-20f, 0.5f };
    filter.process (samples, 6);
    const float floor = zelp::IIRFilterIpp::inputFloor;
    // Both zeros become the positive floor, so the sign bit of -0.0 is ignored, while -1.0e-30f
    // becomes the negative floor. -1.0e-20f passes, which puts the floor's magnitude between 1e-30
    // and 1e-20.
    const float wanted[] { floor, floor, floor, -floor, -1.0e-20f, 0.5f };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (samples[i], wanted[i]) << i;
}

TEST (IIRFilterOptimised, StateIsRebuiltOnlyWhenTheStructureChanges)
{
    auto section = identitySection();
    section.taps[4] = -1.0; // y = x + 0.5 y1
    zelp::IIRFilterIpp filter;
    filter.setup (section);
    float one[] { 1.0f };
    filter.process (one, 1);
    EXPECT_TRUE (filter.isStateInitialised());
    EXPECT_EQ (filter.getDirectForm().getOutputHistory()[0], 1.0);

    // Same direct order, other taps: the delay line stays.
    section.taps[0] = 3.0;
    filter.setup (section);
    EXPECT_EQ (filter.getDirectForm().getOutputHistory()[0], 1.0);

    // Another direct-form order: an empty delay line.
    zelp::IIRBandCutDesc fourth;
    fourth.type = zelp::IIRFilterType::LowPass;
    fourth.sampleRate = 44100.0;
    fourth.order = 4;
    fourth.frequency = 2000.0;
    ASSERT_TRUE (zelp::IIRFilter::design (fourth, 1));
    filter.setup (fourth);
    EXPECT_EQ (filter.getDirectForm().getOrder(), 4);
    // The buffer still holds the 1.0 left by the earlier call, because process works in place. Any
    // non-zero input will do, as the checks ask only whether the history is non-zero or kept.
    filter.process (one, 1);
    fourth.frequency = 2100.0;
    ASSERT_TRUE (zelp::IIRFilter::design (fourth, 1));
    filter.setup (fourth);
    EXPECT_NE (filter.getDirectForm().getOutputHistory()[0], 0.0);

    // Biquad layouts: kept for the same section count, remade for another.
    fourth.biquad = true;
    ASSERT_TRUE (zelp::IIRFilter::design (fourth, 1));
    filter.setup (fourth);
    EXPECT_TRUE (filter.isBiquadLayout());
    EXPECT_EQ (filter.getNumSections(), 2);
    // Six taps for each of the two sections that order 4 needs.
    EXPECT_EQ (filter.getNumTaps(), 12);
    EXPECT_EQ (filter.getSection (1).getOutputHistory()[0], 0.0);
    filter.process (one, 1);
    // The second section is watched because it is filled only through the first one's output. The
    // exact value is saved so that the next setup, with new taps for the same count, can be shown
    // to leave it alone; order 6 then needs three sections and starts them empty.
    const double kept = filter.getSection (1).getOutputHistory()[0];
    EXPECT_NE (kept, 0.0);
    fourth.frequency = 2500.0;
    ASSERT_TRUE (zelp::IIRFilter::design (fourth, 1));
    filter.setup (fourth);
    EXPECT_EQ (filter.getSection (1).getOutputHistory()[0], kept);
    fourth.order = 6;
    ASSERT_TRUE (zelp::IIRFilter::design (fourth, 1));
    filter.setup (fourth);
    EXPECT_EQ (filter.getNumSections(), 3);
    EXPECT_EQ (filter.getSection (1).getOutputHistory()[0], 0.0);
}

TEST (IIRFilterOptimised, DescriptorsBeyondTheStoredTapsAreRefused)
{
    zelp::IIRFilterIpp filter;
    auto tooMany = identitySection();
    tooMany.biquad = true;
    tooMany.numBiquads = 9; // 54 taps
    filter.setup (tooMany);
    EXPECT_FALSE (filter.isReady());

    zelp::IIRFilterDesc direct;
    direct.order = 30;
    // A direct form of order n has n + 1 taps on each side, so order 30 needs 2 * 31 = 62. As with
    // the 54 taps above, setup must turn the descriptor down, leaving the filter not ready.
    direct.numTaps = 62;
    filter.setup (direct);
    EXPECT_FALSE (filter.isReady());
}

// Each TEST_P above runs twice, once with mode 0 and once with mode 1; the plain TEST cases run
// once.
INSTANTIATE_TEST_SUITE_P (BothBackEndModes, IIREachMode, ::testing::Values (0, 1));
