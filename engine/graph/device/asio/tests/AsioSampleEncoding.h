#pragma once

#include "engine/graph/device/asio/AsioDriverHost.h"

#include <cmath>
#include <cstdint>
#include <cstring>

/** A plain reference of how each driver sample type lays out a value, written byte by byte
    apart from the device's converters, so tests can check them against it. */
namespace asio_test
{
struct SampleLayout
{
    int bytes = 0;
    bool bigEndian = false;
    bool isFloat = false;
    int valueBits = 0; ///< integer types: the bits of the value (N for the Int32-with-N types)
};

inline SampleLayout layoutOf (pace::AsioSampleType type)
{
    using T = pace::AsioSampleType;
    switch (type)
    {
        case T::int16MSB:   return { 2, true, false, 16 };
        case T::int24MSB:   return { 3, true, false, 24 };
        case T::int32MSB:   return { 4, true, false, 32 };
        case T::float32MSB: return { 4, true, true, 32 };
        case T::float64MSB: return { 8, true, true, 64 };
        case T::int32MSB16: return { 4, true, false, 16 };
        case T::int32MSB18: return { 4, true, false, 18 };
        case T::int32MSB20: return { 4, true, false, 20 };
        case T::int32MSB24: return { 4, true, false, 24 };
        case T::int16LSB:   return { 2, false, false, 16 };
        case T::int24LSB:   return { 3, false, false, 24 };
        case T::int32LSB:   return { 4, false, false, 32 };
        case T::float32LSB: return { 4, false, true, 32 };
        case T::float64LSB: return { 8, false, true, 64 };
        case T::int32LSB16: return { 4, false, false, 16 };
        case T::int32LSB18: return { 4, false, false, 18 };
        case T::int32LSB20: return { 4, false, false, 20 };
        case T::int32LSB24: return { 4, false, false, 24 };
    }
    return {};
}

/** Writes the low `count` bytes of `bits` in the layout's byte order. */
inline void putBytes (std::uint8_t* out, std::uint64_t bits, int count, bool bigEndian)
{
    for (int i = 0; i < count; ++i)
        out[bigEndian ? count - 1 - i : i] = (std::uint8_t) (bits >> (8 * i));
}

inline std::uint64_t getBytes (const std::uint8_t* in, int count, bool bigEndian)
{
    std::uint64_t bits = 0;
    for (int i = 0; i < count; ++i)
        bits |= (std::uint64_t) in[bigEndian ? count - 1 - i : i] << (8 * i);
    return bits;
}

/** Stores an integer sample code (in the type's own value range; sign-extended across a
    32-bit word for the Int32-with-N types) in the type's layout. */
inline void encodeCode (pace::AsioSampleType type, std::int64_t code, std::uint8_t* out)
{
    const auto layout = layoutOf (type);
    putBytes (out, (std::uint64_t) code, layout.bytes, layout.bigEndian);
}

inline std::int64_t decodeCode (pace::AsioSampleType type, const std::uint8_t* in)
{
    const auto layout = layoutOf (type);
    const auto bits = getBytes (in, layout.bytes, layout.bigEndian);
    const int width = layout.bytes * 8;
    const std::uint64_t sign = std::uint64_t { 1 } << (width - 1);
    return (std::int64_t) ((bits ^ sign) - sign);
}

/** A value of -1..1 that every integer layout holds exactly, stored in the type. */
inline void encodeValue (pace::AsioSampleType type, double value, std::uint8_t* out)
{
    const auto layout = layoutOf (type);
    if (! layout.isFloat)
    {
        encodeCode (type, (std::int64_t) std::llround (value * std::ldexp (1.0, layout.valueBits - 1)), out);
        return;
    }

    std::uint64_t bits = 0;
    if (layout.bytes == 4)
    {
        const auto f = (float) value;
        std::uint32_t word = 0;
        std::memcpy (&word, &f, 4);
        bits = word;
    }
    else
    {
        std::memcpy (&bits, &value, 8);
    }
    putBytes (out, bits, layout.bytes, layout.bigEndian);
}

inline double decodeValue (pace::AsioSampleType type, const std::uint8_t* in)
{
    const auto layout = layoutOf (type);
    if (! layout.isFloat)
        return (double) decodeCode (type, in) / std::ldexp (1.0, layout.valueBits - 1);

    const auto bits = getBytes (in, layout.bytes, layout.bigEndian);
    if (layout.bytes == 4)
    {
        const auto word = (std::uint32_t) bits;
        float f = 0.0f;
        std::memcpy (&f, &word, 4);
        return f;
    }
    double d = 0.0;
    std::memcpy (&d, &bits, 8);
    return d;
}
} // namespace asio_test
