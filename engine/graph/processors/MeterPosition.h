#pragma once

namespace quelbrane_engine
{
/** Where a linear level sits on the program's level meters, 0..0.85: the decibel scale is
    cut into six stretches (-70..-60 dB rises slowest, -20 dB and above fastest), so that
    quiet signals still move the meter while the top keeps room for headroom; below -70 dB
    (and for levels of 0 or less) the meter rests at 0. A pure function, any thread. */
float levelToMeterPosition (float level) noexcept;
} // namespace quelbrane_engine
