/*
 * Turns a filter descriptor into IIR taps, written back into the same descriptor.
 * IIRFilter::design switches on the type and passes the descriptor to a helper for that family,
 * which checks the descriptor's class where it needs extra parameters, limits those that could
 * make the filter unstable, and fills in the taps and their count. The back end mode changes only
 * the plain low-pass and high-pass designs; the RIAA and equal-loudness ones take their numbers
 * from tables by sample rate. Create a descriptor, for instance with createForType, and set its
 * parameters before designing, since the helpers may also rewrite its order and biquad fields.
 */
#include "effects/zelp/IIRButterworth.h"
#include "effects/zelp/IIRFilter.h"
#include "effects/zelp/IIRTables.h"
#include "effects/zelp/Backend.h"

#include <algorithm>
#include <cmath>

namespace zelp
{
namespace
{
    constexpr double designPi = 3.141592653589793;
    constexpr double designTwoPi = 6.283185307179586;
    constexpr double designSqrt2 = 1.4142135623730951;

    // A corner at or beyond Nyquist folds the bilinear designs into unstable ones, and a
    // corner at 0 Hz divides by zero or leaves a pole on the unit circle; the designs keep
    // the frequency inside the band where every one of them is stable.
    constexpr double designHighestFraction = 0.4999;
    constexpr double designLowestFrequency = 1.0;
    constexpr double designLowestBandFrequency = 2.0;
    // A Q of 0 or below makes alpha infinite or negative (unstable poles).
    constexpr double designLowestQ = 1.0e-3;
    // The root of a zero gain puts the peaking and shelf poles on the unit circle.
    constexpr double designLowestGainRoot = 1.0e-4;

    // Limits a corner to the range from lowest to 0.4999 of the sample rate. The negated
    // comparison also catches NaN, which becomes lowest. At 48000 Hz a corner of 30000 is pulled
    // down to 23995.2. The upper limit is applied last, so it wins when the rate is so low that
    // the two cross.
    double designFrequency (double f, double fs, double lowest) noexcept
    {
        if (! (f >= lowest))
            f = lowest;
        return std::min (f, designHighestFraction * fs);
    }

    // Written so that NaN fails the comparison and gets the lowest Q, just as zero and negative
    // values do. There is no upper limit.
    double designQ (double q) noexcept
    {
        return q >= designLowestQ ? q : designLowestQ;
    }

    // The gain is a linear factor, not decibels: 4 gives a root of 2. Negative and NaN gains count
    // as 0 and end at the floor of 1e-4, so the smallest gain really designed is 1e-8.
    double designGainRoot (double gain) noexcept
    {
        const double a = gain >= 0.0 ? std::sqrt (gain) : 0.0;
        return a >= designLowestGainRoot ? a : designLowestGainRoot;
    }

    // Guards the designs that divide by the sample rate: zero, negative, infinite and NaN rates
    // are all refused.
    bool designRateUsable (double fs) noexcept
    {
        return std::isfinite (fs) && fs > 0.0;
    }

    // Fixes the tap order of a second-order section: b0, b1, b2, a0, a1, a2. Nothing is normalised
    // here, so a0 is 1 only if the caller divided by it beforehand; the resonant designs, for
    // example, store 1 + alpha.
    void setSection (double* t, double b0, double b1, double b2, double a0, double a1, double a2) noexcept
    {
        t[0] = b0;
        t[1] = b1;
        t[2] = b2;
        t[3] = a0;
        t[4] = a1;
        t[5] = a2;
    }

    // Marks the descriptor as failed with order -1 and cleared taps, so no earlier design is left
    // to be run by mistake. The tap and biquad counts keep their old values. It returns false so
    // that callers can fail in one statement.
    bool designFails (IIRFilterDesc& desc) noexcept
    {
        std::fill (std::begin (desc.taps), std::end (desc.taps), 0.0);
        desc.order = -1;
        return false;
    }

    // Second-order Butterworth low-pass, where c is 1 / tan (pi f / fs). Dividing by n makes a0
    // equal to 1 and the gain at DC 1. At a quarter of the sample rate c is 1, so n is 3.414, b0
    // 0.293, a1 0 and a2 0.172.
    void designBilinearLowPassSection (double* t, double c) noexcept
    {
        const double n = 1.0 + designSqrt2 * c + c * c;
        const double b0 = 1.0 / n;
        setSection (t, b0, 2.0 * b0, b0, 1.0, 2.0 * b0 * (1.0 - c * c), b0 * (1.0 - designSqrt2 * c + c * c));
    }

    // The mirror of the low-pass section, but k is the tangent itself, not its reciprocal. The
    // negative b1 puts both zeros at z = 1, which blocks DC and leaves a gain of 1 at Nyquist.
    void designBilinearHighPassSection (double* t, double k) noexcept
    {
        const double n = 1.0 + designSqrt2 * k + k * k;
        const double b0 = 1.0 / n;
        setSection (t, b0, -2.0 * b0, b0, 1.0, 2.0 * b0 * (k * k - 1.0), b0 * (1.0 - designSqrt2 * k + k * k));
    }

    // The meaning of the requested order depends on the mode: mode 1 designs for it, any other
    // mode builds one second-order section whatever was asked for.
    bool designButterworth (IIRFilterDesc& desc, bool highPass, std::int32_t mode)
    {
        const auto* params = dynamic_cast<const IIRBandCutDesc*> (&desc);
        if (params == nullptr || ! designRateUsable (desc.sampleRate))
            return designFails (desc);

        if (mode != 1)
        {
            // The order and biquad flag are overwritten so that the descriptor matches the six
            // taps produced here.
            desc.order = 2;
            desc.biquad = false;
            desc.numTaps = 6;
            const double fs = desc.sampleRate;
            const double k = std::tan (designPi * designFrequency (params->frequency, fs, designLowestFrequency) / fs);
            if (highPass)
                designBilinearHighPassSection (desc.taps, k);
            else
                designBilinearLowPassSection (desc.taps, 1.0 / k);
            return true;
        }

        // Cleared first because the generator writes nothing when it refuses its input. The corner
        // is not limited in this mode, so a frequency at or above Nyquist ends with these zeros.
        std::fill (std::begin (desc.taps), std::end (desc.taps), 0.0);
        int designOrder = desc.order;
        if (desc.biquad)
        {
            // The taps hold a single second-order section, and numBiquads carries the order
            // halved. An odd low-pass order is rounded up first: 5 becomes 6 with 3 biquads. A
            // high-pass keeps its 5, and the integer division gives 2.
            if (! highPass && desc.order % 2 != 0)
                desc.order += 1;
            desc.numBiquads = std::max (0, desc.order / 2);
            desc.numTaps = 6;
            designOrder = 2;
        }
        else
        {
            desc.numBiquads = 0;
            // Both polynomials have order + 1 coefficients, so order 4 takes 10 taps: b0 to b4,
            // then a0 to a4.
            desc.numTaps = 2 * desc.order + 2;
        }
        // Outside the generator's range the taps stay zero and the design still succeeds;
        // filters pass audio unchanged with such taps.
        iirbutterworth::design (designOrder, params->frequency / desc.sampleRate, highPass, desc.taps);
        return true;
    }

    // Low-pass and high-pass share one denominator, and only the numerator decides which end
    // passes. With a corner at a quarter of the sample rate and Q 1, alpha is 0.5 and the low-pass
    // is 0.5, 1, 0.5 over 1.5, 0, 0.5, a gain of 1 at DC. The order and biquad fields are left as
    // the caller set them.
    bool designResonant (IIRFilterDesc& desc, bool highPass)
    {
        const auto* params = dynamic_cast<const IIRResoFilterDesc*> (&desc);
        if (params == nullptr || ! designRateUsable (desc.sampleRate))
            return designFails (desc);

        const double w0 = designTwoPi * designFrequency (params->frequency, desc.sampleRate, designLowestFrequency) / desc.sampleRate;
        const double alpha = std::sin (w0) / (2.0 * designQ (params->q));
        const double c = std::cos (w0);
        if (highPass)
            setSection (desc.taps, (1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
        else
            setSection (desc.taps, (1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
        desc.numTaps = 6;
        return true;
    }

    // The numerator alpha, 0, -alpha has its zeros at DC and Nyquist, and the gain at the centre
    // is 1 whatever the Q. A higher Q makes alpha smaller and the band narrower.
    bool designBandPass (IIRFilterDesc& desc)
    {
        const auto* params = dynamic_cast<const IIRResoFilterDesc*> (&desc);
        if (params == nullptr || ! designRateUsable (desc.sampleRate))
            return designFails (desc);

        if (desc.biquad)
        {
            // Only the bookkeeping follows the order: 3 becomes 4 with 2 biquads, while the taps
            // below describe one section in every case.
            if (desc.order % 2 != 0)
                desc.order += 1;
            desc.numBiquads = std::max (0, desc.order / 2);
        }
        const double w0 = designTwoPi * designFrequency (params->frequency, desc.sampleRate, designLowestBandFrequency) / desc.sampleRate;
        const double alpha = 0.5 * std::sin (w0) / designQ (params->q);
        setSection (desc.taps, alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * std::cos (w0), 1.0 - alpha);
        desc.numTaps = 6;
        return true;
    }

    // Peaking and shelf filters work with the square root of the gain, because the root enters the
    // numerator and the denominator from opposite sides and the two together give the full gain.
    bool designWithGain (IIRFilterDesc& desc)
    {
        const auto* params = dynamic_cast<const IIRGainFilterDesc*> (&desc);
        if (params == nullptr || ! designRateUsable (desc.sampleRate))
            return designFails (desc);

        desc.order = 2;
        desc.biquad = false;
        desc.numTaps = 6;
        const double a = designGainRoot (params->gain);
        const double w0 = designTwoPi * designFrequency (params->frequency, desc.sampleRate, designLowestBandFrequency) / desc.sampleRate;
        const double c = std::cos (w0);
        const double q = designQ (params->q);

        if (desc.type == IIRFilterType::Peaking)
        {
            // At the centre the response is (alpha * a) / (alpha / a) = a * a, the requested gain:
            // 4 gives a = 2 and a response of 4. With a gain of 1 numerator and denominator are
            // equal and the filter is flat.
            const double alpha = 0.5 * std::sin (w0) / q;
            setSection (desc.taps, 1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a);
            return true;
        }

        // The low shelf reaches the gain a * a at DC and 1 at Nyquist. The high shelf swaps the
        // two ends by flipping the sign of the cosine terms, so a change to one needs its
        // counterpart in the other.
        const double beta = std::sin (w0) * std::sqrt (a) / q;
        if (desc.type == IIRFilterType::LowShelf)
            setSection (desc.taps,
                        a * ((a + 1.0) - (a - 1.0) * c + beta),
                        2.0 * a * ((a - 1.0) - (a + 1.0) * c),
                        a * ((a + 1.0) - (a - 1.0) * c - beta),
                        (a + 1.0) + (a - 1.0) * c + beta,
                        -2.0 * ((a - 1.0) + (a + 1.0) * c),
                        (a + 1.0) + (a - 1.0) * c - beta);
        else
            setSection (desc.taps,
                        a * ((a + 1.0) + (a - 1.0) * c + beta),
                        -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
                        a * ((a + 1.0) + (a - 1.0) * c - beta),
                        (a + 1.0) - (a - 1.0) * c + beta,
                        2.0 * ((a - 1.0) - (a + 1.0) * c),
                        (a + 1.0) - (a - 1.0) * c - beta);
        return true;
    }

    bool designRiaa (IIRFilterDesc& desc)
    {
        const auto* params = dynamic_cast<const RiaaFilterDesc*> (&desc);
        if (params == nullptr)
            return designFails (desc);

        desc.order = 2;
        desc.biquad = false;
        desc.numTaps = 6;
        const double fs = desc.sampleRate;
        // The range is tested before the cast, because converting a double that does not fit an
        // int32 is undefined; NaN fails the test too. The fraction is dropped, so 44100.7 is
        // looked up as 44100.
        const auto* row = (fs >= 1.0 && fs < 2147483648.0) ? iirtables::findRiaaRow (static_cast<std::int32_t> (fs)) : nullptr;
        if (row == nullptr)
        {
            // A rate without a table row is not an error: the design succeeds with zero taps,
            // which filters treat as passing the audio unchanged.
            setSection (desc.taps, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
            return true;
        }
        // Recording and playback exchange the same two polynomials, so each undoes the other's
        // curve apart from the gain. Any mode other than 1 means recording. The gain scales only
        // the numerator.
        const bool playback = params->mode == 1;
        const double gain = playback ? row->playbackGain : row->recordingGain;
        const double* numerator = playback ? iirtables::riaaZeros : iirtables::riaaPoles;
        const double* denominator = playback ? iirtables::riaaPoles : iirtables::riaaZeros;
        setSection (desc.taps, gain * numerator[0], gain * numerator[1], gain * numerator[2], denominator[0], denominator[1], denominator[2]);
        return true;
    }

    bool designAntiAliasing (IIRFilterDesc& desc)
    {
        const auto* params = dynamic_cast<const AntiAliasingFilterDesc*> (&desc);
        if (params == nullptr)
            return designFails (desc);

        desc.order = 2;
        desc.biquad = false;
        desc.numTaps = 6;
        // The corner is half the lower of the two rates, as a fraction of the higher one, so
        // ratios of 2 and 0.5 both give 0.25. The sample rate is not needed.
        double u = params->ratio > 1.0 ? 0.5 / params->ratio : 0.5 * params->ratio;
        // Zero, negative and NaN ratios end at 0.001, and so do extreme ones: 1000 would give
        // 0.0005. A ratio of 1 gives 0.5, where the tangent has its pole, and is held at 0.4999
        // below.
        if (! (u >= 0.001))
            u = 0.001;
        u = std::min (u, designHighestFraction);
        designBilinearLowPassSection (desc.taps, 1.0 / std::tan (designPi * u));
        return true;
    }

    // Copies ready-made taps instead of computing them, and needs no derived descriptor. The order
    // and biquad flag are set before the lookup, so they change even when an unknown rate makes it
    // return false; the taps then stay as they were.
    bool designEqualLoudness (IIRFilterDesc& desc, bool highPassOnly)
    {
        desc.order = highPassOnly ? 2 : 10;
        desc.biquad = highPassOnly;
        if (highPassOnly)
            desc.numBiquads = 1;

        const auto* row = iirtables::findEqualLoudnessRow (desc.sampleRate);
        if (row == nullptr)
            return false;

        if (highPassOnly)
        {
            std::copy (std::begin (row->butter), std::end (row->butter), desc.taps);
            desc.numTaps = 6;
        }
        else
        {
            std::copy (std::begin (row->yuleB), std::end (row->yuleB), desc.taps);
            // An order of 10 has 11 coefficients per polynomial, so the denominator starts at
            // index 11 and the total is 22.
            std::copy (std::begin (row->yuleA), std::end (row->yuleA), desc.taps + 11);
            desc.numTaps = 22;
        }
        return true;
    }

    // The first call may create the back end; if that allocation fails, the designs use the plain
    // mode 0.
    std::int32_t designCurrentMode() noexcept
    {
        const auto* backend = Backend::instance();
        return backend != nullptr ? backend->getMode() : 0;
    }
} // namespace

// Reads the mode at the time of the call, so taps designed before a mode switch keep their old
// form until designed again. The overload below lets a caller name the mode instead.
bool IIRFilter::design (IIRFilterDesc& desc)
{
    return design (desc, designCurrentMode());
}

bool IIRFilter::design (IIRFilterDesc& desc, std::int32_t mode)
{
    switch (desc.type)
    {
        case IIRFilterType::LowPass: return designButterworth (desc, false, mode);
        case IIRFilterType::HighPass: return designButterworth (desc, true, mode);
        case IIRFilterType::ResonantLowPass: return designResonant (desc, false);
        case IIRFilterType::ResonantHighPass: return designResonant (desc, true);
        case IIRFilterType::BandPass: return designBandPass (desc);
        case IIRFilterType::Peaking:
        case IIRFilterType::LowShelf:
        case IIRFilterType::HighShelf: return designWithGain (desc);
        case IIRFilterType::Riaa: return designRiaa (desc);
        case IIRFilterType::AntiAliasing: return designAntiAliasing (desc);
        case IIRFilterType::EqualLoudness: return designEqualLoudness (desc, false);
        case IIRFilterType::EqualLoudnessHighPass: return designEqualLoudness (desc, true);
        default: return designFails (desc);
    }
}

// The class made here has to be one that the matching design helper can cast to, otherwise that
// design fails. Types not listed, the equal-loudness ones among them, return nullptr, so check the
// result before use.
std::unique_ptr<IIRFilterDesc> IIRFilterDesc::createForType (std::int32_t type)
{
    switch (type)
    {
        case IIRFilterType::LowPass:
        case IIRFilterType::HighPass: return std::make_unique<IIRBandCutDesc>();
        // The resonant designs read Q, so they get the descriptor that carries it.
        case IIRFilterType::ResonantLowPass:
        case IIRFilterType::ResonantHighPass: return std::make_unique<IIRResoFilterDesc>();
        case IIRFilterType::BandPass: return std::make_unique<IIRBandPassDesc>();
        case IIRFilterType::Peaking: return std::make_unique<IIRPeakingDesc>();
        case IIRFilterType::LowShelf:
        case IIRFilterType::HighShelf: return std::make_unique<IIRShelfDesc>();
        case IIRFilterType::Riaa: return std::make_unique<RiaaFilterDesc>();
        case IIRFilterType::AntiAliasing: return std::make_unique<AntiAliasingFilterDesc>();
        default: return nullptr;
    }
}
} // namespace zelp
