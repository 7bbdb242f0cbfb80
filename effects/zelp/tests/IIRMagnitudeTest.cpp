#include "effects/zelp/IIRFilter.h"
#include "effects/zelp/tests/IIRTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
/** One design at one rate: the descriptor's inputs, and the mode whose design it gets. */
struct MagnitudeCase
{
    int mode;
    int type;
    int order;
    bool biquad;
    double frequency;
    double q;
    double gain;
    double sampleRate;

    std::string name() const
    {
        std::ostringstream out;
        out << "mode " << mode << " type " << type << " order " << order << (biquad ? " biquads" : "") << " f " << frequency
            << " q " << q << " gain " << gain << " at " << sampleRate;
        return out.str();
    }
};

std::unique_ptr<zelp::IIRFilterDesc> magnitudeDescriptor (const MagnitudeCase& c)
{
    std::unique_ptr<zelp::IIRFilterDesc> desc;
    if (c.type == zelp::IIRFilterType::AntiAliasing)
    {
        auto aa = std::make_unique<zelp::AntiAliasingFilterDesc>();
        aa->ratio = c.gain;
        desc = std::move (aa);
    }
    else
    {
        auto peaking = std::make_unique<zelp::IIRPeakingDesc>();
        peaking->frequency = c.frequency;
        peaking->q = c.q;
        peaking->gain = c.gain;
        desc = std::move (peaking);
    }
    desc->type = c.type;
    desc->order = c.order;
    desc->biquad = c.biquad;
    desc->sampleRate = c.sampleRate;
    return desc;
}

/** The bilinear Butterworth of order n: |H|^2 = 1 / (1 + (w / wc)^2n) on pre-warped
    frequencies, for low-pass or high-pass. */
double butterworthMagnitude (int n, bool highPass, double corner, double f, double fs)
{
    const double ratio = std::tan (iirtest::pi * f / fs) / std::tan (iirtest::pi * corner / fs);
    const double r = highPass ? 1.0 / ratio : ratio;
    return 1.0 / std::sqrt (1.0 + std::pow (r, 2.0 * n));
}

/** The analogue prototypes the second-order designs transform (bilinear, pre-warped at
    the corner), evaluated at the pre-warped frequency ratio w. */
double secondOrderMagnitude (int type, double w, double q, double gain)
{
    const double d = (1.0 - w * w) * (1.0 - w * w);
    switch (type)
    {
        case zelp::IIRFilterType::ResonantLowPass: return 1.0 / std::sqrt (d + (w / q) * (w / q));
        case zelp::IIRFilterType::ResonantHighPass: return w * w / std::sqrt (d + (w / q) * (w / q));
        case zelp::IIRFilterType::BandPass: return (w / q) / std::sqrt (d + (w / q) * (w / q));
        case zelp::IIRFilterType::Peaking:
        {
            const double a = std::sqrt (gain);
            return std::sqrt ((d + (w * a / q) * (w * a / q)) / (d + (w / (a * q)) * (w / (a * q))));
        }
        case zelp::IIRFilterType::LowShelf:
        case zelp::IIRFilterType::HighShelf:
        {
            const double a = std::sqrt (gain);
            const double cross = (std::sqrt (a) * w / q) * (std::sqrt (a) * w / q);
            const double lowPart = (a - w * w) * (a - w * w) + cross;
            const double highPart = (1.0 - a * w * w) * (1.0 - a * w * w) + cross;
            const double ratio = type == zelp::IIRFilterType::LowShelf ? lowPart / highPart : highPart / lowPart;
            return a * std::sqrt (ratio);
        }
        default: return 0.0;
    }
}

/** What the design promises at f, from its own defining formula (not from its taps). */
double expectedMagnitude (const MagnitudeCase& c, const zelp::IIRFilterDesc& designed, double f)
{
    const double fs = c.sampleRate;
    switch (c.type)
    {
        case zelp::IIRFilterType::LowPass:
        case zelp::IIRFilterType::HighPass:
        {
            const bool highPass = c.type == zelp::IIRFilterType::HighPass;
            if (c.mode == 0)
                return butterworthMagnitude (2, highPass, c.frequency, f, fs);
            if (designed.biquad)
                return std::pow (butterworthMagnitude (2, highPass, c.frequency, f, fs), designed.numBiquads);
            return butterworthMagnitude (designed.order, highPass, c.frequency, f, fs);
        }
        case zelp::IIRFilterType::AntiAliasing:
        {
            const double u = c.gain > 1.0 ? 0.5 / c.gain : 0.5 * c.gain;
            return butterworthMagnitude (2, false, u * fs, f, fs);
        }
        case zelp::IIRFilterType::EqualLoudnessHighPass:
            return butterworthMagnitude (2, true, 150.0, f, fs);
        case zelp::IIRFilterType::EqualLoudness:
            return iirtest::directFormMagnitude (designed.taps, 10, f, fs);
        default:
        {
            const double w = std::tan (iirtest::pi * f / fs) / std::tan (iirtest::pi * c.frequency / fs);
            const double section = secondOrderMagnitude (c.type, w, c.q, c.gain);
            const int sections = c.biquad ? designed.numBiquads : 1;
            return std::pow (section, sections);
        }
    }
}

std::vector<MagnitudeCase> magnitudeCases()
{
    using T = zelp::IIRFilterType;
    std::vector<MagnitudeCase> cases;
    for (double fs : iirtest::programRates())
    {
        // Direct forms of high order need a corner that is not a tiny fraction of the
        // rate: their poles crowd together and no double-precision recursion holds them.
        for (int order = 1; order <= 12; ++order)
            for (int type : { int (T::LowPass), int (T::HighPass) })
                cases.push_back ({ 1, type, order, false, order <= 6 ? 1000.0 : fs / 12.0, 0.0, 1.0, fs });
        for (int order : { 3, 8 })
            for (int type : { int (T::LowPass), int (T::HighPass) })
                cases.push_back ({ 1, type, order, true, 1000.0, 0.0, 1.0, fs });
        for (double f : { 1000.0, 5000.0 })
            for (int type : { int (T::LowPass), int (T::HighPass) })
                cases.push_back ({ 0, type, 2, false, f, 0.0, 1.0, fs });
        for (int mode : { 0, 1 })
        {
            for (double q : { 0.7071, 4.0 })
                for (int type : { int (T::ResonantLowPass), int (T::ResonantHighPass) })
                    cases.push_back ({ mode, type, 2, false, 1000.0, q, 1.0, fs });
            cases.push_back ({ mode, T::BandPass, 2, false, 1000.0, 1.0, 1.0, fs });
            cases.push_back ({ mode, T::BandPass, 4, true, 2000.0, 2.0, 1.0, fs });
            for (double gain : { 4.0, 0.25 })
            {
                cases.push_back ({ mode, T::Peaking, 2, false, 1000.0, 1.0, gain, fs });
                cases.push_back ({ mode, T::LowShelf, 2, false, 1000.0, 0.7071, gain, fs });
                cases.push_back ({ mode, T::HighShelf, 2, false, 1000.0, 0.7071, gain, fs });
            }
            cases.push_back ({ mode, T::AntiAliasing, 2, false, 0.0, 0.0, 4.0, fs });
            if (fs <= 96000.0)
            {
                cases.push_back ({ mode, T::EqualLoudnessHighPass, 2, false, 150.0, 0.0, 1.0, fs });
                cases.push_back ({ mode, T::EqualLoudness, 10, false, 1000.0, 0.0, 1.0, fs });
            }
        }
    }
    return cases;
}

/** The corner, and a pass-band and a stop-band point (or both sides of a peak or shelf). */
std::vector<double> probeFrequencies (const MagnitudeCase& c)
{
    double corner = c.frequency;
    if (c.type == zelp::IIRFilterType::AntiAliasing)
        corner = c.sampleRate * 0.5 / c.gain;
    std::vector<double> probes { corner, corner / 4.0 };
    if (corner * 4.0 < 0.45 * c.sampleRate)
        probes.push_back (corner * 4.0);
    if (c.type == zelp::IIRFilterType::EqualLoudness)
        probes = { 100.0, 1000.0, 10000.0 };
    return probes;
}

class IIRMagnitude : public ::testing::TestWithParam<int>
{
};
} // namespace

// Each design in each mode, across its orders and every rate the program opens: the
// rendered gain at the corner and in the pass and stop bands is what the design defines.
TEST_P (IIRMagnitude, RenderedGainAtCornerPassAndStopBandsIsTheDesigned)
{
    const int rate = GetParam();
    iirtest::ModeScope restore (1);
    int measured = 0;
    for (const auto& c : magnitudeCases())
    {
        if (c.sampleRate != rate)
            continue;
        SCOPED_TRACE (c.name());
        ASSERT_TRUE (zelp::Backend::instance()->setMode (c.mode));
        auto desc = magnitudeDescriptor (c);
        auto filter = zelp::IIRFilter::create (desc.get());
        ASSERT_TRUE (filter->isReady());

        for (double f : probeFrequencies (c))
        {
            const double expected = iirtest::toDb (expectedMagnitude (c, *desc, f));
            const double got = iirtest::measuredGainDb (*filter, f, c.sampleRate);
            // Far down the stop band only the depth matters; float samples end near -140 dB.
            if (expected > -70.0)
            {
                EXPECT_NEAR (got, expected, 0.05) << "at " << f << " Hz";
            }
            else
            {
                EXPECT_LT (got, -65.0) << "at " << f << " Hz, designed " << expected << " dB";
            }
            ++measured;
        }
    }
    EXPECT_GT (measured, 100);
}

INSTANTIATE_TEST_SUITE_P (EveryProgramRate, IIRMagnitude, ::testing::Values (32000, 44100, 48000, 88200, 96000, 176400, 192000));

// Edge cases the designs name: the plain Butterworth is -3 dB at its corner with unit gain
// at the far end, and the anti-aliasing ratio sets its corner as a fraction of the rate.
TEST (IIRMagnitudeCorners, ButterworthAndAntiAliasingCornersAreMinusThreeDecibels)
{
    iirtest::ModeScope plain (0);
    for (int type : { int (zelp::IIRFilterType::LowPass), int (zelp::IIRFilterType::HighPass) })
    {
        zelp::IIRBandCutDesc desc;
        desc.type = type;
        desc.sampleRate = 44100.0;
        desc.order = 2;
        desc.frequency = 1000.0;
        auto filter = zelp::IIRFilter::create (&desc);
        EXPECT_NEAR (iirtest::measuredGainDb (*filter, 1000.0, 44100.0), -3.0103, 0.01) << type;
        const double farEnd = type == zelp::IIRFilterType::HighPass ? 22050.0 : 0.0;
        EXPECT_NEAR (iirtest::directFormMagnitude (desc.taps, 2, farEnd, 44100.0), 1.0, 1.0e-12) << type;
    }
    struct Case { double ratio; double cornerFraction; };
    for (const auto& c : { Case { 4.0, 0.125 }, Case { 0.5, 0.25 }, Case { 0.001, 0.001 }, Case { 0.0, 0.001 } })
    {
        zelp::AntiAliasingFilterDesc desc;
        desc.type = zelp::IIRFilterType::AntiAliasing;
        desc.sampleRate = 1.0; // the rate is not used
        desc.ratio = c.ratio;
        ASSERT_TRUE (zelp::IIRFilter::design (desc));
        EXPECT_NEAR (iirtest::toDb (iirtest::directFormMagnitude (desc.taps, 2, c.cornerFraction * 96000.0, 96000.0)), -3.0103, 1.0e-6)
            << c.ratio;
    }
}
