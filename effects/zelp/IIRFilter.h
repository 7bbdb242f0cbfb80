#pragma once

#include "effects/zelp/IIRDirectForm.h"
#include "effects/zelp/IIRFilterDesc.h"

#include <cstdint>
#include <memory>

namespace zelp
{
/** A recursive filter that runs in place on 32-bit float samples, with 64-bit taps.

    Made by create() for the back end's mode (Backend.h): mode 0 gives an IIRFilterGeneric,
    mode 1 an IIRFilterIpp. Either keeps its own copy of the taps and its delay line;
    setup() with a newly designed descriptor replaces the taps and keeps the delay line
    unless the filter's structure changes, so a running filter changes without a click.

    @code
    zelp::IIRResoFilterDesc desc;
    desc.type = zelp::IIRFilterType::ResonantLowPass;
    desc.sampleRate = 48000.0; desc.order = 2; desc.frequency = 800.0; desc.q = 2.0;
    auto filter = zelp::IIRFilter::create (&desc);
    filter->process (samples, numSamples);
    desc.q = 4.0; zelp::IIRFilter::design (desc); filter->setup (desc);
    @endcode

    A filter without taps (never set up, or released) or with bypass set leaves the
    samples untouched. Nothing here allocates after create() and nothing locks, so the
    effect units may design and set up on the audio thread; setup, reset and release must
    not run while process runs on the same filter (one thread drives each filter).
*/
class IIRFilter
{
public:
    static constexpr int maxTaps = IIRFilterDesc::maxTaps;

    virtual ~IIRFilter() = default;

    /** Computes the descriptor's taps and layout fields for the back end's current mode;
        false for an unknown type, a table design at a rate without table, or a descriptor
        of a class that does not carry the type's parameters. */
    static bool design (IIRFilterDesc& desc);
    /** The same for a given back end mode (0 or 1): LowPass and HighPass differ by mode. */
    static bool design (IIRFilterDesc& desc, std::int32_t mode);

    /** A filter for the back end's mode; with a descriptor, designs it in place and sets
        the filter up from it, without one the filter passes audio unchanged until setup. */
    static std::unique_ptr<IIRFilter> create (IIRFilterDesc* desc = nullptr);
    /** Releases and deletes the filter the holder owns, and clears the holder. */
    static void destroy (std::unique_ptr<IIRFilter>& holder);

    /** Clears the delay line; the taps stay. */
    virtual void reset() = 0;
    /** Filters count samples in place; nothing happens unless ready and not bypassed. */
    virtual void process (float* samples, int count) = 0;
    /** Takes the descriptor's order, layout and taps; an order of 0 or less does nothing. */
    virtual void setup (const IIRFilterDesc& desc) = 0;
    /** Drops the delay line and the taps in use: the filter passes audio until setup. */
    virtual void release() = 0;
    /** Sets the stored copy of the taps to zero. */
    virtual void clearTaps();
    /** Whether this filter's whole work on a block is one floored second-order form (a
        single section or a direct form of order 2, ready, not bypassed); fills stage then. */
    virtual bool getSingleStage (IIRDirectForm::Stage& stage) noexcept;

    /** Runs filters[c * numFilters + k] for k = 0..numFilters-1 over channels[c], for each
        of numChannels channels: what calling process on each filter in turn gives, sample
        for sample. A pair of channels whose filters are all single stages runs in one pass
        with both channels in one register. */
    static void processChains (IIRFilter* const* filters, int numFilters, float* const* channels, int numChannels, int count) noexcept;

    /** processChains of first over firstRows and of second over secondRows, each one
        filter per channel: two filters that work apart on their own rows. A stereo pair of
        single stages on each side runs in one pass, the two recursions side by side. */
    static void processParallel (IIRFilter* const* first, float* const* firstRows, IIRFilter* const* second, float* const* secondRows,
                                 int numChannels, int count) noexcept;

    /** The suspend switch: set, the filter passes audio unchanged and its state rests. */
    void setBypass (bool shouldBypass) noexcept { bypass = shouldBypass; }
    bool isBypassed() const noexcept { return bypass; }
    bool isReady() const noexcept { return ready; }
    std::int32_t getOrder() const noexcept { return order; }
    std::int32_t getNumTaps() const noexcept { return numTaps; }
    /** The stored taps, normalised by a0 where the filter class does so. */
    const double* getTaps() const noexcept { return taps; }

protected:
    IIRFilter() = default;
    IIRFilter (const IIRFilter&) = delete;
    IIRFilter& operator= (const IIRFilter&) = delete;

    bool ready = false;
    bool bypass = false;
    std::int32_t order = -1;
    std::int32_t numTaps = 0;
    double taps[maxTaps] {};
};
} // namespace zelp
