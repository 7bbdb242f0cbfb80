#pragma once

#include "engine/graph/device/asio/AsioDriverHost.h"

/** Moves one channel's samples between a driver buffer in its sample type and a float row.

    Big-endian types have their byte order reversed in the driver's buffer itself (before
    reading, after writing); Int32 types with N bits are shifted by 32 - N bits in place
    (left after reading, right before writing). Writing saturates: a sample beyond full
    scale clips instead of wrapping. Every loop goes through the zelp primitives.
    Real-time safe (no allocation, no lock); any thread.

        const auto converter = getAsioSampleConverter (AsioSampleType::int24LSB);
        converter.read (row, driverHalf, numSamples);
        converter.write (driverHalf, row, numSamples);
*/
namespace pace
{
struct AsioSampleConverter
{
    using ToFloat = void (*) (float* destination, void* driverSamples, int numSamples, int shift);
    using FromFloat = void (*) (void* driverSamples, const float* source, int numSamples, int shift);

    ToFloat toFloat = nullptr;
    FromFloat fromFloat = nullptr;
    int shift = 0;
    int bitDepth = 0;
    int bytesPerSample = 0;

    bool isValid() const noexcept { return toFloat != nullptr && fromFloat != nullptr; }

    /** Driver -> float; may rewrite the driver's samples (byte order, shift). */
    void read (float* destination, void* driverSamples, int numSamples) const { toFloat (destination, driverSamples, numSamples, shift); }
    /** Float -> driver. */
    void write (void* driverSamples, const float* source, int numSamples) const { fromFloat (driverSamples, source, numSamples, shift); }
};

/** The converter of a sample type; an invalid one for a type the device cannot play. */
AsioSampleConverter getAsioSampleConverter (AsioSampleType type) noexcept;
} // namespace pace
