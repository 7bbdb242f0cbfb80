#pragma once

#include <cstdint>
#include <memory>

namespace zelp
{
/** The filter designs a descriptor's `type` selects (see IIRFilter::design). */
struct IIRFilterType
{
    enum : std::int32_t
    {
        None = -1,
        LowPass = 0,             // Butterworth
        HighPass = 1,            // Butterworth
        ResonantLowPass = 2,     // second order with Q
        ResonantHighPass = 3,    // second order with Q
        BandPass = 4,            // second order with Q, 0 dB at the centre
        Peaking = 5,             // Q and linear gain
        LowShelf = 6,            // Q and linear gain
        HighShelf = 7,           // Q and linear gain
        Riaa = 8,                // playback or recording curve, from tables
        AntiAliasing = 9,        // Butterworth low-pass at a fraction of the rate
        EqualLoudness = 10,      // 10th-order ReplayGain loudness filter, from tables
        EqualLoudnessHighPass = 11 // second-order ReplayGain high-pass, from tables
    };
};

/** A recursive filter's parameters and, once designed, its taps.

    A plain value owned by the caller (effect units embed theirs). The caller sets `type`,
    `sampleRate`, `order`, `biquad` and the derived class's parameters, calls
    IIRFilter::design, and hands the result to IIRFilter::setup of every filter that should
    run it.

    Tap layouts: direct form of order N holds b0..bN then a0..aN (`numTaps` 2N + 2);
    the biquad layout holds one section b0 b1 b2 a0 a1 a2 that the filters repeat
    `numBiquads` times. Designs never divide by a0: the filters normalise.
*/
struct IIRFilterDesc
{
    static constexpr int maxTaps = 48;

    IIRFilterDesc() = default;
    IIRFilterDesc (const IIRFilterDesc&) = default;
    IIRFilterDesc& operator= (const IIRFilterDesc&) = default;
    virtual ~IIRFilterDesc() = default;

    /** A heap descriptor of the class that carries `type`'s parameters, base fields at
        their initial values; none for the table designs (10, 11) and unknown types. */
    static std::unique_ptr<IIRFilterDesc> createForType (std::int32_t type);

    std::int32_t type = IIRFilterType::None;
    double sampleRate = 0.0;
    std::int32_t order = -1;
    double taps[maxTaps] {};
    bool biquad = false;
    std::int32_t numBiquads = 0;
    std::int32_t numTaps = 0;
};

/** LowPass and HighPass (Butterworth). */
struct IIRBandCutDesc : IIRFilterDesc
{
    double frequency = 1000.0; // Hz
};

/** ResonantLowPass and ResonantHighPass. */
struct IIRResoFilterDesc : IIRBandCutDesc
{
    double q = 0.7071067811865476;
};

/** BandPass. */
struct IIRBandPassDesc : IIRResoFilterDesc
{
};

/** The designs with a gain (Peaking, LowShelf, HighShelf): `gain` is a linear amplitude
    factor at the centre or on the shelf. */
struct IIRGainFilterDesc : IIRResoFilterDesc
{
    double gain = 1.0;
};

/** Peaking; the column equaliser uses it for every band kind, so any design that reads
    frequency, Q or gain accepts it. */
struct IIRPeakingDesc : IIRGainFilterDesc
{
};

/** LowShelf and HighShelf. */
struct IIRShelfDesc : IIRGainFilterDesc
{
};

/** Riaa: `mode` 1 is the playback curve, anything else the recording curve. */
struct RiaaFilterDesc : IIRFilterDesc
{
    std::int32_t mode = 1;
};

/** AntiAliasing: the corner is 0.5 / ratio of the rate (ratio above 1) or 0.5 x ratio. */
struct AntiAliasingFilterDesc : IIRFilterDesc
{
    double ratio = 1.0;
};
} // namespace zelp
