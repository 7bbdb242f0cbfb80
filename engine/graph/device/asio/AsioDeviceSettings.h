#pragma once

#include "engine/graph/device/asio/AsioDriverHost.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/** What the "ASIO" device offers from a driver's answers: the sample rates it tries, the
    buffer sizes it lists, and the texts of driver names. Pure functions; any thread. */
namespace pace
{
/** The rates a device offers when the driver says it can run them, in this order. */
constexpr std::array<double, 8> asioCandidateSampleRates { 22050.0, 32000.0, 44100.0, 48000.0,
                                                           88200.0, 96000.0, 176400.0, 192000.0 };

/** The largest buffer size a device offers. */
constexpr std::int32_t maxAsioBufferSize = 8192;

/** The buffer sizes from the driver's minimum, maximum and granularity, ascending.
    A negative granularity means powers of two: 8, 16, ... 8192 within the range. Otherwise
    sizes step by the granularity (at least 1) from max(minimum, granularity) to
    min(maximum, 8192), each rounded down to a multiple of it; a rounded size below the
    minimum is left out. */
juce::Array<int> makeAsioBufferSizes (std::int32_t minimum, std::int32_t maximum, std::int32_t granularity);

/** A name field as text: UTF-8 when its bytes are valid UTF-8, else the system's 8-bit
    code page; at most 64 characters. */
juce::String decodeAsioName (const AsioName& name, AsioDriverHost& host);
} // namespace pace
