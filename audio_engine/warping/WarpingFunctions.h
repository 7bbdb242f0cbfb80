#pragma once

namespace vorx
{
/** How one play speed is carried out: a tempo factor for the time-stretcher (pitch kept),
    a speed for the scratch resampler (pitch follows) and a direction. A plain value. */
struct WarpingFactors
{
    bool reversed = false; ///< the requested speed was negative
    float stretch = 1.0f;  ///< tempo factor of the time-stretch stage; 1 = none
    float pitch = 1.0f;    ///< pitch factor; every warping function gives 1
    float resample = 1.0f; ///< speed of the scratch resampler; 1 = none
    float speed = 1.0f;    ///< the absolute requested speed

    float getSignedSpeed() const noexcept { return reversed ? -speed : speed; }
    float getSignedResample() const noexcept { return reversed ? -resample : resample; }
    float getSignedStretch() const noexcept { return reversed ? -stretch : stretch; }

    bool operator== (const WarpingFactors&) const = default;
};

/** Splits a play speed between time-stretching and resampling. Stateless; the three
    process-wide functions are shared by every pad and may be called from any thread. */
class WarpingFunction
{
public:
    virtual ~WarpingFunction() = default;

    /** speed is never negative. */
    virtual WarpingFactors map (float speed) const = 0;

    /** As map for a speed of either sign: a set sign bit (negative zero too) maps the
        magnitude and marks the result reversed. */
    WarpingFactors mapSigned (float speed) const;
};

/** Everything by resampling: the pitch follows the speed. */
class ResampleWarpingFunction : public WarpingFunction
{
public:
    WarpingFactors map (float speed) const override;
};

/** Everything by stretching within [minStretch, maxStretch]; beyond, the rest is resampled. */
class StretchWarpingFunction : public WarpingFunction
{
public:
    StretchWarpingFunction() = default;
    StretchWarpingFunction (float minStretch, float maxStretch) noexcept : minStretch (minStretch), maxStretch (maxStretch) {}

    WarpingFactors map (float speed) const override;

    const float minStretch = 0.1f;
    const float maxStretch = 2.0f;
};

/** Stretches near the media's own tempo (between b and c), resamples far from it (below a
    and above d), and blends the two linearly in between, continuously at every corner. */
class HybridWarpingFunction : public WarpingFunction
{
public:
    /** a < b <= 1 <= c < d. */
    HybridWarpingFunction (double a, double b, double c, double d) noexcept;

    WarpingFactors map (float speed) const override;

    const double a, b, c, d;
    const double lowSlope, lowOffset, highSlope, highOffset;
};

/** A pad's warping function: forwards to one of the process-wide functions, chosen by index. */
class MultiWarpingFunction : public WarpingFunction
{
public:
    enum Index
    {
        resampleIndex = 0,
        stretchIndex = 1,
        hybridIndex = 2
    };

    MultiWarpingFunction() noexcept;

    /** 0 resampling, 1 stretching; any other value the hybrid. */
    void setMode (int index) noexcept;
    int getMode() const noexcept { return selectedIndex; }

    WarpingFactors map (float speed) const override;

private:
    const WarpingFunction* selected;
    int selectedIndex = hybridIndex;
};

/** The process-wide functions by index: 0 resampling, 1 stretching within 0.1..2, 2 the
    hybrid with corners 1/3, 2/3, 4/3 and 5/3. Built on first use, kept until exit. */
const WarpingFunction& getWarpingFunction (int index);
} // namespace vorx
