/*
 * Filters float blocks in place with a recursive filter, run either as a chain of identical
 * second-order sections or as one direct form. Setup checks the descriptor, picks the structure
 * and stores the taps divided by a0; processing follows that choice and carries its history from
 * block to block. A rejected descriptor leaves the earlier configuration as it was. After a
 * release, samples pass unchanged until a setup is accepted.
 */
#include "effects/zelp/IIRFilterGeneric.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zelp
{
namespace
{
    // Section outputs this close to 0 are silence; flushing them keeps a decaying filter
    // out of the denormal range without the processor's help.
    constexpr float genericZeroBand = 1.0e-8f;

    // `taps[3]` is a section's a0, by which setup divides, so 0 is refused. A NaN there passes
    // that first test and is caught by the loop.
    bool genericTapsUsable (const double* taps, int count) noexcept
    {
        if (count >= 4 && taps[3] == 0.0)
            return false;
        for (int i = 0; i < count; ++i)
            if (! std::isfinite (taps[i]))
                return false;
        return true;
    }
} // namespace

IIRFilterGeneric::IIRFilterGeneric (const IIRFilterGeneric& source)
    : IIRFilter()
{
    // `biquad` stays false, yet setup finds the structure again from order and tap count: order 4
    // with 6 taps gives two sections, not a direct form.
    IIRFilterDesc desc;
    desc.order = source.order;
    desc.numTaps = source.numTaps;
    std::copy (std::begin (source.taps), std::end (source.taps), desc.taps);
    setup (desc);
}

void IIRFilterGeneric::setup (const IIRFilterDesc& desc)
{
    if (desc.order <= 0 || desc.numTaps < 0 || desc.numTaps > maxTaps)
        return;

    const bool direct = ! desc.biquad && desc.order > 2 && desc.order <= IIRDirectForm::maxOrder
                        && desc.numTaps == 2 * desc.order + 2;
    // Integer division: without a direct form, order 5 gives two sections, and order 50 would need
    // 25 and is refused.
    const int wantedSections = direct ? 0 : desc.order / 2;
    if (wantedSections > maxSections)
        return;

    order = desc.order;
    numTaps = desc.numTaps;
    clearTaps();

    if (direct)
    {
        std::copy (desc.taps, desc.taps + numTaps, taps);
        // With the count at 0, a later return to sections sees a changed count and starts from
        // empty history.
        numSections = 0;
        directForm.setTaps (taps, order);
        // Read before the loop, which overwrites this same element.
        const double a0 = taps[order + 1];
        if (directForm.getOrder() > 0)
            for (int i = 0; i < numTaps; ++i)
                taps[i] /= a0;
        ready = true;
        return;
    }

    directForm.clear();
    if (! genericTapsUsable (desc.taps, std::min<int> (numTaps, 6)))
    {
        // Taps without a usable a0 (a table design at a rate without table, an empty
        // design) leave the samples unchanged rather than filling them with NaN.
        std::copy (desc.taps, desc.taps + numTaps, taps);
        numSections = 0;
        ready = true;
        return;
    }

    // An unchanged count keeps the delay lines, so new taps take over without restarting the
    // filter.
    if (wantedSections != numSections)
    {
        std::fill (std::begin (sections), std::end (sections), IIRBiquadSection {});
        numSections = wantedSections;
    }

    if (numTaps >= 4)
    {
        const double scale = 1.0 / desc.taps[3];
        for (int i = 0; i < numTaps; ++i)
            taps[i] = desc.taps[i] * scale;
    }
    else
    {
        std::copy (desc.taps, desc.taps + numTaps, taps);
    }
    ready = true;
}

void IIRFilterGeneric::process (float* samples, int count)
{
    if (! ready || bypass || samples == nullptr || count <= 0)
        return;
    if (directForm.getOrder() > 0)
    {
        directForm.process (samples, count, genericZeroBand);
        return;
    }
    for (int s = 0; s < numSections; ++s)
        processSection (sections[s], samples, count);
}

void IIRFilterGeneric::processSection (IIRBiquadSection& section, float* samples, int count) const noexcept
{
    // `taps[3]` is left out because setup has already divided a0 out.
    const double c0 = taps[0], c1 = taps[1], c2 = taps[2], c4 = taps[4], c5 = taps[5];
    double x1 = section.x1, x2 = section.x2, y1 = section.y1, y2 = section.y2;
    for (int n = 0; n < count; ++n)
    {
        const double in = samples[n];
        double out = c0 * in + c1 * x1 + c2 * x2 - c4 * y1 - c5 * y2;
        float rounded = static_cast<float> (out);
        if (std::abs (rounded) <= genericZeroBand || ! std::isfinite (out))
        {
            // A non-finite input would poison the history for good: start again.
            if (! std::isfinite (out))
                x1 = y1 = y2 = 0.0;
            out = 0.0;
            rounded = 0.0f;
        }
        // The older slot must be filled first. After a non-finite output `x1` is already 0, so
        // this clears `x2` too.
        x2 = x1;
        x1 = std::isfinite (in) ? in : 0.0;
        y2 = y1;
        y1 = out;
        samples[n] = rounded;
    }
    section.x1 = x1;
    section.x2 = x2;
    section.y1 = y1;
    section.y2 = y2;
}

void IIRFilterGeneric::reset()
{
    std::fill (std::begin (sections), std::end (sections), IIRBiquadSection {});
    directForm.reset();
}

void IIRFilterGeneric::release()
{
    ready = false;
    numSections = 0;
    std::fill (std::begin (sections), std::end (sections), IIRBiquadSection {});
    directForm.clear();
}
} // namespace zelp
