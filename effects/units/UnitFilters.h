#pragma once

#include "effects/zelp/Backend.h"

#include <algorithm>
#include <cstdint>

namespace audio
{
/** What the crusher, noise and reverb units share about their recursive filters.

    A second-order design at or above half the sample rate puts its poles on the unit
    circle (a hold rate of 16 kHz at 32 kHz, a cut at the top of its range), so corners
    stay below 0.49 of the rate, where the poles keep a safe distance inside; a Q of 0
    or less would divide by zero. */
namespace unitFilters
{
    constexpr double highestFractionOfRate = 0.49;
    constexpr double lowestQ = 0.01;

    inline double limitFrequency (double hz, double sampleRate) noexcept
    {
        return std::min (hz, sampleRate * highestFractionOfRate);
    }

    inline double limitQ (double q) noexcept
    {
        return q > lowestQ ? q : lowestQ;
    }

    /** The back end mode filters made now are made for. A unit designs for the mode its
        filters were made in, so a later mode switch never hands a filter taps laid out
        for the other kind. */
    inline std::int32_t currentMode() noexcept
    {
        const auto* backend = zelp::Backend::instance();
        return backend != nullptr ? backend->getMode() : 0;
    }
} // namespace unitFilters
} // namespace audio
