/*
 * Pins down what zelp::IIRFilter::design writes into a descriptor: taps, order, layout flags and
 * the success result. The tests fill in a descriptor, call design and inspect the same object
 * afterwards, since design works in place. Expected values come from reference tables, algebraic
 * identities, or the frequency response that the iirtest helpers compute from the taps. Several
 * tests fill the taps with a marker value first, so that cleared, written and untouched taps can
 * be told apart. Direct-form taps hold all numerator coefficients first, then all denominator
 * coefficients.
 */
#include "effects/zelp/IIRFilter.h"
#include "effects/zelp/IIRFilterIpp.h"
#include "effects/zelp/IIRTables.h"
#include "effects/zelp/tests/IIRTestSupport.h"
#include "effects/zelp/tests/data/ButterworthReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
double largestMagnitude (const double* values, int count)
{
    double largest = 0.0;
    for (int i = 0; i < count; ++i)
        largest = std::max (largest, std::abs (values[i]));
    return largest;
}
} // namespace

// The table in tests/data was made once by scipy.signal.butter (make_butterworth_reference.py).
TEST (IIRDesign, ButterworthDirectFormMatchesScipyForEveryOrder)
{
    // Counts the rows that were really checked, so that a shortened or empty reference table
    // cannot pass unnoticed.
    int compared = 0;
    for (const auto& row : butterworth_reference::rows)
    {
        SCOPED_TRACE (testing::Message() << (row.highPass ? "high-pass" : "low-pass") << " order " << row.order
                                         << " at " << row.frequency << " Hz, " << row.sampleRate << " Hz");
        zelp::IIRBandCutDesc desc;
        desc.type = row.highPass ? zelp::IIRFilterType::HighPass : zelp::IIRFilterType::LowPass;
        desc.sampleRate = row.sampleRate;
        desc.order = row.order;
        desc.frequency = row.frequency;
        ASSERT_TRUE (zelp::IIRFilter::design (desc, 1));
        ASSERT_EQ (desc.order, row.order);
        // An order N filter has N + 1 numerator and N + 1 denominator taps, so order 4 gives 10.
        ASSERT_EQ (desc.numTaps, 2 * row.order + 2);
        EXPECT_EQ (desc.numBiquads, 0);

        // Taps 0 to n - 1 are the b coefficients and n to 2n - 1 the a coefficients, in the
        // reference row as well as in the descriptor.
        const int n = row.order + 1;
        // Numerators and denominators differ by many decades at low corners, so each is
        // compared relative to its own largest tap.
        const double bScale = largestMagnitude (row.taps, n);
        // For example, if the largest a tap is 6, each a tap may be off by 6.0e-9, however small
        // the b taps are.
        const double aScale = largestMagnitude (row.taps + n, n);
        for (int i = 0; i < n; ++i)
        {
            EXPECT_NEAR (desc.taps[i], row.taps[i], 1.0e-9 * bScale) << "b" << i;
            EXPECT_NEAR (desc.taps[n + i], row.taps[n + i], 1.0e-9 * aScale) << "a" << i;
        }
        // The unused end of the array has to be zero, so that nothing from a longer filter is left
        // behind.
        for (int i = 2 * n; i < zelp::IIRFilterDesc::maxTaps; ++i)
            EXPECT_EQ (desc.taps[i], 0.0);
        ++compared;
    }
    EXPECT_EQ (compared, 7 * 2 * 12);
}

// Orders 13 and 0 lie outside the order range. At 48000 Hz, 0 Hz, 24000 Hz (exactly Nyquist) and
// 30000 Hz lie outside the frequency range. In these cases design still returns true, so a caller
// recognises them by the zero taps and not by the result.
TEST (IIRDesign, OptimisedButterworthOutsideTheGeneratorRangeLeavesZeroTaps)
{
    struct Case { int order; double frequency; };
    for (const auto& c : { Case { 13, 1000.0 }, Case { 0, 1000.0 }, Case { 4, 0.0 }, Case { 4, 24000.0 }, Case { 4, 30000.0 } })
    {
        zelp::IIRBandCutDesc desc;
        desc.type = zelp::IIRFilterType::LowPass;
        desc.sampleRate = 48000.0;
        desc.order = c.order;
        desc.frequency = c.frequency;
        // The marker 7.0 proves that design clears the taps itself; a fresh descriptor could hold
        // zeros already.
        std::fill (std::begin (desc.taps), std::end (desc.taps), 7.0);
        EXPECT_TRUE (zelp::IIRFilter::design (desc, 1)) << c.order << " " << c.frequency;
        EXPECT_EQ (largestMagnitude (desc.taps, zelp::IIRFilterDesc::maxTaps), 0.0) << c.order << " " << c.frequency;
    }
}

// The requested order and biquad flag are only a wish: design may overwrite both, and numBiquads
// and numTaps follow from what it settles on.
TEST (IIRDesign, OrderAndLayoutRulesPerModeAndDesign)
{
    struct Case
    {
        const char* name;
        int type;
        // Passed as the second argument of design. For the low-pass and high-pass rows, 0 forces
        // order 2 in direct form, while 1 honours the requested order.
        int mode;
        int order;
        bool biquad;
        int wantedOrder;
        bool wantedBiquad;
        int wantedBiquads;
        int wantedTaps;
    };
    // In biquad layout numTaps is 6, three b and three a, whatever the number of sections. An
    // optimised low-pass of order 5 is rounded up to 6 and gets 3 sections, while the high-pass
    // stays at 5 and reports 2. Direct layouts mostly follow 2 * (order + 1), so order 10 gives
    // 22; the direct band-pass of order 3 still has 6.
    const Case cases[] {
        { "plain low-pass order 1", zelp::IIRFilterType::LowPass, 0, 1, false, 2, false, 0, 6 },
        { "plain low-pass order 4", zelp::IIRFilterType::LowPass, 0, 4, true, 2, false, 0, 6 },
        { "plain high-pass order 4", zelp::IIRFilterType::HighPass, 0, 4, false, 2, false, 0, 6 },
        { "optimised low-pass order 1", zelp::IIRFilterType::LowPass, 1, 1, false, 1, false, 0, 4 },
        { "optimised low-pass order 4", zelp::IIRFilterType::LowPass, 1, 4, false, 4, false, 0, 10 },
        { "optimised low-pass biquads of order 5", zelp::IIRFilterType::LowPass, 1, 5, true, 6, true, 3, 6 },
        { "optimised high-pass biquads of order 5", zelp::IIRFilterType::HighPass, 1, 5, true, 5, true, 2, 6 },
        { "band-pass biquads of order 3", zelp::IIRFilterType::BandPass, 0, 3, true, 4, true, 2, 6 },
        { "band-pass direct keeps order 3", zelp::IIRFilterType::BandPass, 1, 3, false, 3, false, 0, 6 },
        { "resonant keeps order and layout", zelp::IIRFilterType::ResonantLowPass, 1, 4, true, 4, true, 0, 6 },
        { "peaking", zelp::IIRFilterType::Peaking, 1, 6, true, 2, false, 0, 6 },
        { "low shelf", zelp::IIRFilterType::LowShelf, 0, 1, true, 2, false, 0, 6 },
        { "high shelf", zelp::IIRFilterType::HighShelf, 1, -1, false, 2, false, 0, 6 },
        { "equal loudness", zelp::IIRFilterType::EqualLoudness, 1, 2, true, 10, false, 0, 22 },
        { "equal loudness high-pass", zelp::IIRFilterType::EqualLoudnessHighPass, 0, 7, false, 2, true, 1, 6 },
    };
    for (const auto& c : cases)
    {
        // The peaking descriptor carries frequency, Q and gain, so one class can serve every type
        // in the table.
        zelp::IIRPeakingDesc desc;
        desc.type = c.type;
        desc.sampleRate = 44100.0;
        desc.order = c.order;
        desc.biquad = c.biquad;
        desc.frequency = 1000.0;
        desc.q = 0.8;
        desc.gain = 2.0;
        EXPECT_TRUE (zelp::IIRFilter::design (desc, c.mode)) << c.name;
        EXPECT_EQ (desc.order, c.wantedOrder) << c.name;
        EXPECT_EQ (desc.biquad, c.wantedBiquad) << c.name;
        EXPECT_EQ (desc.numBiquads, c.wantedBiquads) << c.name;
        EXPECT_EQ (desc.numTaps, c.wantedTaps) << c.name;
    }
}

// A failure of this kind marks the descriptor with order -1. For an unknown type the taps are
// cleared too.
TEST (IIRDesign, UnknownTypesAndDescriptorsWithoutTheParametersFail)
{
    zelp::IIRFilterDesc bare;
    bare.type = 12;
    // A valid order beforehand shows that the -1 below was written by design.
    bare.order = 2;
    std::fill (std::begin (bare.taps), std::end (bare.taps), 3.0);
    EXPECT_FALSE (zelp::IIRFilter::design (bare));
    EXPECT_EQ (bare.order, -1);
    EXPECT_EQ (largestMagnitude (bare.taps, zelp::IIRFilterDesc::maxTaps), 0.0);

    // Reading Q or a gain from a descriptor that has none would read past it.
    struct Case { int type; std::unique_ptr<zelp::IIRFilterDesc> desc; };
    // Each type is paired with a class that lacks something it needs: band-cut has no Q, band-pass
    // and resonant descriptors have no gain, and the base class has not even a frequency. The last
    // pair shows that one special descriptor cannot stand in for another.
    Case cases[] {
        { zelp::IIRFilterType::ResonantLowPass, std::make_unique<zelp::IIRBandCutDesc>() },
        { zelp::IIRFilterType::BandPass, std::make_unique<zelp::IIRBandCutDesc>() },
        { zelp::IIRFilterType::Peaking, std::make_unique<zelp::IIRBandPassDesc>() },
        { zelp::IIRFilterType::LowShelf, std::make_unique<zelp::IIRResoFilterDesc>() },
        { zelp::IIRFilterType::LowPass, std::make_unique<zelp::IIRFilterDesc>() },
        { zelp::IIRFilterType::Riaa, std::make_unique<zelp::IIRFilterDesc>() },
        { zelp::IIRFilterType::AntiAliasing, std::make_unique<zelp::RiaaFilterDesc>() },
    };
    for (auto& c : cases)
    {
        c.desc->type = c.type;
        c.desc->sampleRate = 44100.0;
        c.desc->order = 2;
        EXPECT_FALSE (zelp::IIRFilter::design (*c.desc, 0)) << c.type;
        EXPECT_EQ (c.desc->order, -1) << c.type;
    }
}

// NaN is in the list because it compares false with everything: a check written as rate <= 0 would
// let it through.
TEST (IIRDesign, FrequencyDesignsWithoutARateFail)
{
    for (double rate : { 0.0, -44100.0, std::nan ("") })
    {
        zelp::IIRResoFilterDesc desc;
        desc.type = zelp::IIRFilterType::ResonantHighPass;
        desc.sampleRate = rate;
        desc.order = 2;
        EXPECT_FALSE (zelp::IIRFilter::design (desc, 1)) << rate;
        EXPECT_EQ (desc.order, -1);
    }
}

// Unlike an unknown type, a missing rate does not set order to -1. The order is already 10 or 2
// when design fails, so callers must look at the returned result and not at the order.
TEST (IIRDesign, TableDesignsAtARateWithoutTableFailKeepingTapsButNotOrder)
{
    for (int type : { int (zelp::IIRFilterType::EqualLoudness), int (zelp::IIRFilterType::EqualLoudnessHighPass) })
    {
        // 44099.5 shows that a rate is not rounded up to the nearby 44100 row. The other rates lie
        // just below the lowest row, 8000, or above the highest, 96000.
        for (double rate : { 7999.0, 44099.5, 176400.0, 192000.0 })
        {
            zelp::IIRFilterDesc desc;
            desc.type = type;
            desc.sampleRate = rate;
            desc.order = 4;
            desc.numTaps = 3;
            std::fill (std::begin (desc.taps), std::end (desc.taps), 0.25);
            EXPECT_FALSE (zelp::IIRFilter::design (desc)) << type << " " << rate;
            EXPECT_EQ (desc.order, type == zelp::IIRFilterType::EqualLoudness ? 10 : 2);
            EXPECT_EQ (desc.numTaps, 3);
            EXPECT_EQ (desc.taps[0], 0.25);
            // Index 21 is the last of the 22 taps of an order 10 filter, so checking both ends
            // shows that no copy was begun.
            EXPECT_EQ (desc.taps[21], 0.25);
        }
    }
}

// Every row of the ReplayGain high-pass is a bilinear Butterworth section, so its taps obey
// b0 = b2 = (1 - a1 + a2) / 4 and b1 = -2 b0; the 88200 Hz row once carried the 64000 Hz a2.
TEST (IIRDesign, EqualLoudnessHighPassRowsObeyTheirButterworthIdentity)
{
    const auto* rows = zelp::iirtables::equalLoudnessRows();
    // Without the fixed count, an empty table would pass because the loop would never run.
    ASSERT_EQ (zelp::iirtables::numEqualLoudnessRows(), 12);
    for (int i = 0; i < zelp::iirtables::numEqualLoudnessRows(); ++i)
    {
        const auto& row = rows[i];
        zelp::IIRFilterDesc desc;
        desc.type = zelp::IIRFilterType::EqualLoudnessHighPass;
        desc.sampleRate = row.rate;
        ASSERT_TRUE (zelp::IIRFilter::design (desc)) << row.rate;
        // The order is b0, b1, b2, a0, a1, a2, so t[3] is a0 and t[4] and t[5] are the a1 and a2
        // of the identity.
        const double* t = desc.taps;
        EXPECT_EQ (t[0], t[2]) << row.rate;
        EXPECT_EQ (t[3], 1.0) << row.rate;
        // b1 = -2 b0 with b0 = b2 puts both zeros at z = 1, which blocks DC completely.
        EXPECT_NEAR (t[1], -2.0 * t[0], 1.0e-13) << row.rate;
        // This is unit gain at Nyquist: at z = -1 the numerator is b0 - b1 + b2 = 4 b0 and the
        // denominator 1 - a1 + a2, and the two must be equal.
        EXPECT_NEAR (t[0], (1.0 - t[4] + t[5]) / 4.0, 1.0e-13) << row.rate;
    }
}

// Each rate has to match a table row, so a row added to or removed from the table needs the same
// change here.
TEST (IIRDesign, EqualLoudnessTablesCoverTheListedRatesWithStableFilters)
{
    const int rates[] { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000 };
    for (int rate : rates)
    {
        zelp::IIRFilterDesc desc;
        desc.type = zelp::IIRFilterType::EqualLoudness;
        desc.sampleRate = rate;
        ASSERT_TRUE (zelp::IIRFilter::design (desc)) << rate;
        // Order 10 has 11 b taps at 0 to 10, so index 11 is a0; it must be 1 for normalised
        // coefficients.
        EXPECT_EQ (desc.taps[11], 1.0);

        // The impulse response of a stable filter dies away.
        zelp::IIRFilterIpp filter;
        filter.setup (desc);
        // One second of signal at each rate, filtered in place.
        std::vector<float> impulse (static_cast<size_t> (rate), 0.0f);
        impulse[0] = 1.0f;
        filter.process (impulse.data(), rate);
        float tail = 0.0f;
        // Only the last tenth is searched, samples 7200 to 7999 at 8000 Hz. A pole on or outside
        // the unit circle would still ring or have grown by then.
        for (int n = rate - rate / 10; n < rate; ++n)
            tail = std::max (tail, std::abs (impulse[static_cast<size_t> (n)]));
        EXPECT_LT (tail, 1.0e-6f) << rate;
    }
}

// g sets the playback curve to 0 dB at 1 kHz at its rate and h = 1/g; 22050 Hz keeps the
// 16000 Hz gains it has always had, so it is the one rate off 0 dB.
TEST (IIRDesign, RiaaGainsGiveZeroDecibelsAtOneKilohertz)
{
    for (int rate : { 8000, 11025, 16000, 22050, 32000, 44100, 48000, 64000, 88200, 96000, 192000 })
    {
        zelp::RiaaFilterDesc playback;
        playback.type = zelp::IIRFilterType::Riaa;
        playback.sampleRate = rate + 0.75; // truncated to the whole rate
        playback.mode = 1;
        ASSERT_TRUE (zelp::IIRFilter::design (playback));
        // The copy brings along the finished playback taps, so the second design has to replace
        // them for the inverse curve.
        zelp::RiaaFilterDesc recording = playback;
        recording.mode = 0;
        ASSERT_TRUE (zelp::IIRFilter::design (recording));

        // The leading taps are g and h = 1/g, so their product is 1 even at 22050 Hz, where the
        // gain itself is off.
        EXPECT_NEAR (playback.taps[0] * recording.taps[0], 1.0, 1.0e-12) << rate;
        const double playbackDb = iirtest::toDb (iirtest::directFormMagnitude (playback.taps, 2, 1000.0, rate));
        const double recordingDb = iirtest::toDb (iirtest::directFormMagnitude (recording.taps, 2, 1000.0, rate));
        if (rate == 22050)
        {
            EXPECT_NEAR (playbackDb, 1.69, 0.01);
        }
        else
        {
            EXPECT_NEAR (playbackDb, 0.0, 1.0e-9) << rate;
            EXPECT_NEAR (recordingDb, 0.0, 1.0e-9) << rate;
        }
    }

    zelp::RiaaFilterDesc unlisted;
    unlisted.type = zelp::IIRFilterType::Riaa;
    unlisted.sampleRate = 12000.0;
    // An unlisted rate is no failure for this type: design returns true and zeroes the six taps.
    // The 1.0 marker shows that it wrote them.
    std::fill (std::begin (unlisted.taps), std::end (unlisted.taps), 1.0);
    EXPECT_TRUE (zelp::IIRFilter::design (unlisted));
    EXPECT_EQ (largestMagnitude (unlisted.taps, 6), 0.0);
}

TEST (IIRDesign, BandPassBelowTwoHertzIsDesignedAtTwoHertz)
{
    zelp::IIRBandPassDesc low, two;
    // Both descriptors are set up alike except for the frequency, so a difference in the taps
    // could only come from that.
    for (auto* d : { &low, &two })
    {
        d->type = zelp::IIRFilterType::BandPass;
        d->sampleRate = 44100.0;
        d->order = 2;
        d->q = 0.5;
    }
    low.frequency = 0.5;
    two.frequency = 2.0;
    ASSERT_TRUE (zelp::IIRFilter::design (low));
    ASSERT_TRUE (zelp::IIRFilter::design (two));
    // Exact equality is meant: once 0.5 Hz is raised to 2 Hz, both run the same arithmetic on the
    // same numbers.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (low.taps[i], two.taps[i]) << i;
}

// At a gain of 1 the numerator and denominator coincide, so the response is 1 at every frequency.
// The probes include the corner itself, 700 Hz, and 23000 Hz, close to Nyquist.
TEST (IIRDesign, UnitGainPeakingAndShelvesAreFlat)
{
    for (int type : { int (zelp::IIRFilterType::Peaking), int (zelp::IIRFilterType::LowShelf), int (zelp::IIRFilterType::HighShelf) })
    {
        zelp::IIRShelfDesc desc;
        desc.type = type;
        desc.sampleRate = 48000.0;
        desc.frequency = 700.0;
        desc.q = 1.3;
        desc.gain = 1.0;
        ASSERT_TRUE (zelp::IIRFilter::design (desc));
        for (double f : { 20.0, 700.0, 5000.0, 23000.0 })
            EXPECT_NEAR (iirtest::directFormMagnitude (desc.taps, 2, f, 48000.0), 1.0, 1.0e-12) << type << " " << f;
    }
}

// A corner at or past Nyquist, a Q or gain of 0 would put poles on or outside the unit circle.
TEST (IIRDesign, DegenerateParametersStillGiveStablePoles)
{
    // Each row bends one or more parameters out of range; q and gain are filled in even for types
    // that do not use them.
    struct Case { int type; double frequency; double q; double gain; };
    const Case cases[] {
        { zelp::IIRFilterType::ResonantLowPass, 30000.0, 4.0, 1.0 },
        { zelp::IIRFilterType::ResonantHighPass, 24000.0, 4.0, 1.0 },
        { zelp::IIRFilterType::ResonantLowPass, -50.0, 2.0, 1.0 },
        { zelp::IIRFilterType::ResonantLowPass, 0.0, 2.0, 1.0 },
        { zelp::IIRFilterType::ResonantLowPass, 1000.0, 0.0, 1.0 },
        { zelp::IIRFilterType::BandPass, 1000.0, -1.0, 1.0 },
        { zelp::IIRFilterType::Peaking, 1000.0, 1.0, 0.0 },
        { zelp::IIRFilterType::LowShelf, 1000.0, 1.0, -2.0 },
        { zelp::IIRFilterType::HighShelf, 30000.0, 1.0, 0.0 },
        { zelp::IIRFilterType::LowPass, 0.0, 1.0, 1.0 },
        { zelp::IIRFilterType::HighPass, 26000.0, 1.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        zelp::IIRPeakingDesc desc;
        desc.type = c.type;
        desc.sampleRate = 48000.0;
        desc.order = 2;
        desc.frequency = c.frequency;
        desc.q = c.q;
        desc.gain = c.gain;
        ASSERT_TRUE (zelp::IIRFilter::design (desc, 0)) << c.type;
        // Second-order poles lie inside the unit circle exactly when |a2| < 1 and |a1| < 1 + a2.
        const double a1 = desc.taps[4] / desc.taps[3];
        const double a2 = desc.taps[5] / desc.taps[3];
        EXPECT_LT (std::abs (a2), 1.0) << c.type << " at " << c.frequency;
        // For example, a double pole at 0.9 gives a1 = -1.8 and a2 = 0.81, and 1.8 < 1.81 just
        // holds. A double pole at 1 gives 2 and 1, and both checks fail.
        EXPECT_LT (std::abs (a1), 1.0 + a2) << c.type << " at " << c.frequency;
    }
}

// The casts also match base classes, so types 5 to 7 count as having Q as well as gain, and types
// 0 to 7 are all band-cut descriptors.
TEST (IIRDesign, CreateForTypeGivesTheClassThatCarriesTheParameters)
{
    struct Case { int type; bool hasQ; bool hasGain; bool riaa; bool antiAliasing; };
    const Case cases[] {
        { 0, false, false, false, false }, { 1, false, false, false, false }, { 2, true, false, false, false },
        { 3, true, false, false, false }, { 4, true, false, false, false }, { 5, true, true, false, false },
        { 6, true, true, false, false }, { 7, true, true, false, false }, { 8, false, false, true, false },
        { 9, false, false, false, true },
    };
    for (const auto& c : cases)
    {
        auto desc = zelp::IIRFilterDesc::createForType (c.type);
        ASSERT_NE (desc, nullptr) << c.type;
        // The new object does not remember the requested type: type and order start at -1 and the
        // rate at 0, so the caller has to set them before calling design.
        EXPECT_EQ (desc->type, -1);
        EXPECT_EQ (desc->order, -1);
        EXPECT_EQ (desc->sampleRate, 0.0);
        EXPECT_EQ (dynamic_cast<zelp::IIRResoFilterDesc*> (desc.get()) != nullptr, c.hasQ) << c.type;
        EXPECT_EQ (dynamic_cast<zelp::IIRGainFilterDesc*> (desc.get()) != nullptr, c.hasGain) << c.type;
        EXPECT_EQ (dynamic_cast<zelp::RiaaFilterDesc*> (desc.get()) != nullptr, c.riaa) << c.type;
        EXPECT_EQ (dynamic_cast<zelp::AntiAliasingFilterDesc*> (desc.get()) != nullptr, c.antiAliasing) << c.type;
        EXPECT_EQ (dynamic_cast<zelp::IIRBandCutDesc*> (desc.get()) != nullptr, c.type <= 7) << c.type;

        // What it makes can be designed as that type.
        desc->type = c.type;
        desc->sampleRate = 44100.0;
        desc->order = 2;
        // Frequency, Q and gain keep their initial values here, so those must be enough for a
        // design that succeeds.
        EXPECT_TRUE (zelp::IIRFilter::design (*desc)) << c.type;
    }
    // These numbers yield a null pointer, which callers must check before use.
    for (int type : { 10, 11, 12, -1 })
        EXPECT_EQ (zelp::IIRFilterDesc::createForType (type), nullptr) << type;
}
