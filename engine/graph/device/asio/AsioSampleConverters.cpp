/*
 * Converts blocks of samples between a driver's storage formats and float, and picks the pair of
 * functions for a sample type. Readers and writers share one signature each, so a caller can run
 * any format through the function pointers and the shift held in AsioSampleConverter. Big-endian
 * formats reuse the native conversions with a byte swap before reading or after writing. Several
 * readers rework the source buffer in place, so a block must be read only once for each time the
 * driver fills it.
 */
#include "engine/graph/device/asio/AsioSampleConverters.h"

#include "effects/zelp/Primitives.h"

#include <bit>

// The LSB types are the machine's own order on every platform the program builds for.
static_assert (std::endian::native == std::endian::little);

namespace pace
{
namespace asio_converters
{
    std::int16_t* asInt16 (void* p) { return static_cast<std::int16_t*> (p); }
    std::int32_t* asInt32 (void* p) { return static_cast<std::int32_t*> (p); }
    std::uint8_t* asBytes (void* p) { return static_cast<std::uint8_t*> (p); }

    void readInt16 (float* d, void* s, int n, int) { zelp::int16ToFloat (d, asInt16 (s), n); }
    void writeInt16 (void* d, const float* s, int n, int) { zelp::floatToInt16 (asInt16 (d), s, n); }

    void readInt16Swapped (float* d, void* s, int n, int)
    {
        // The swap changes the driver's own buffer; a second read of the same data would swap it
        // back and convert wrong values.
        zelp::swapBytes16 (static_cast<std::uint16_t*> (s), n);
        zelp::int16ToFloat (d, asInt16 (s), n);
    }

    void writeInt16Swapped (void* d, const float* s, int n, int)
    {
        zelp::floatToInt16 (asInt16 (d), s, n);
        // The conversion leaves native order in the buffer, so the swap can only come after it.
        zelp::swapBytes16 (static_cast<std::uint16_t*> (d), n);
    }

    void readInt24 (float* d, void* s, int n, int) { zelp::int24ToFloat (d, asBytes (s), n); }
    void writeInt24 (void* d, const float* s, int n, int) { zelp::floatToInt24 (asBytes (d), s, n); }

    void readInt24Swapped (float* d, void* s, int n, int)
    {
        // Each sample is three bytes, so the swap exchanges the outer two and leaves the middle
        // one in place.
        zelp::swapBytes24 (asBytes (s), n);
        zelp::int24ToFloat (d, asBytes (s), n);
    }

    void writeInt24Swapped (void* d, const float* s, int n, int)
    {
        zelp::floatToInt24 (asBytes (d), s, n);
        zelp::swapBytes24 (asBytes (d), n);
    }

    // The shift moves an N-bit value from the low bits to the top of the word, so one
    // 32-bit conversion serves every width; 0 leaves the data alone.
    void readInt32 (float* d, void* s, int n, int shift)
    {
        // For an 18-bit type the shift is 14: the largest sample, 131071, becomes 2147467264, just
        // under the 32-bit full scale. This also happens in place, so reading again would shift
        // twice.
        zelp::shiftLeftInt32 (asInt32 (s), shift, n);
        zelp::int32ToFloat (d, asInt32 (s), n);
    }

    void writeInt32 (void* d, const float* s, int n, int shift)
    {
        zelp::floatToInt32 (asInt32 (d), s, n);
        // The reverse of the read: the float is first scaled to the full 32 bits, then moved down,
        // so 2147467264 shifted by 14 ends as 131071 in the low bits.
        zelp::shiftRightInt32 (asInt32 (d), shift, n);
    }

    void readInt32Swapped (float* d, void* s, int n, int shift)
    {
        // The swap must precede the shift, which works on native words. A big-endian 1 loads as
        // 0x01000000; swapped it is 1 again, and only then does a shift of 14 give 16384.
        zelp::swapBytes32 (static_cast<std::uint32_t*> (s), n);
        readInt32 (d, s, n, shift);
    }

    void writeInt32Swapped (void* d, const float* s, int n, int shift)
    {
        // The shift has to be done while the words are still native; swapping first would move
        // bits across the wrong bytes.
        writeInt32 (d, s, n, shift);
        zelp::swapBytes32 (static_cast<std::uint32_t*> (d), n);
    }

    void readFloat32 (float* d, void* s, int n, int) { zelp::copyFloats (d, static_cast<const float*> (s), n); }
    void writeFloat32 (void* d, const float* s, int n, int) { zelp::copyFloats (static_cast<float*> (d), s, n); }

    void readFloat32Swapped (float* d, void* s, int n, int)
    {
        // The bytes are swapped as integers, so a reversed pattern is never handled as a float
        // value before it is in order.
        zelp::swapBytes32 (static_cast<std::uint32_t*> (s), n);
        readFloat32 (d, s, n, 0);
    }

    void writeFloat32Swapped (void* d, const float* s, int n, int)
    {
        writeFloat32 (d, s, n, 0);
        zelp::swapBytes32 (static_cast<std::uint32_t*> (d), n);
    }

    void readFloat64 (float* d, void* s, int n, int) { zelp::doubleToFloat (d, static_cast<const double*> (s), n); }
    void writeFloat64 (void* d, const float* s, int n, int) { zelp::floatToDouble (static_cast<double*> (d), s, n); }

    void readFloat64Swapped (float* d, void* s, int n, int)
    {
        zelp::swapBytes64 (static_cast<std::uint64_t*> (s), n);
        readFloat64 (d, s, n, 0);
    }

    void writeFloat64Swapped (void* d, const float* s, int n, int)
    {
        writeFloat64 (d, s, n, 0);
        zelp::swapBytes64 (static_cast<std::uint64_t*> (d), n);
    }

    // The order of the arguments is the order of the converter's fields. The last one is the size
    // of a stored sample in bytes: 3 for the 24-bit types, but 4 for narrower values held in
    // 32-bit words.
    AsioSampleConverter make (AsioSampleConverter::ToFloat in, AsioSampleConverter::FromFloat out, int shift, int bits, int bytes)
    {
        return { in, out, shift, bits, bytes };
    }
} // namespace asio_converters

AsioSampleConverter getAsioSampleConverter (AsioSampleType type) noexcept
{
    using namespace asio_converters;

    switch (type)
    {
        case AsioSampleType::int16MSB:   return make (readInt16Swapped, writeInt16Swapped, 0, 16, 2);
        case AsioSampleType::int24MSB:   return make (readInt24Swapped, writeInt24Swapped, 0, 24, 3);
        case AsioSampleType::int32MSB:   return make (readInt32Swapped, writeInt32Swapped, 0, 32, 4);
        case AsioSampleType::float32MSB: return make (readFloat32Swapped, writeFloat32Swapped, 0, 32, 4);
        case AsioSampleType::float64MSB: return make (readFloat64Swapped, writeFloat64Swapped, 0, 64, 8);
        // For values in the low bits of a word, the shift is 32 minus the width in the type's
        // name: 32 - 16 = 16, 32 - 18 = 14, 32 - 20 = 12 and 32 - 24 = 8. The little-endian rows
        // below use the same shifts.
        case AsioSampleType::int32MSB16: return make (readInt32Swapped, writeInt32Swapped, 16, 24, 4);
        case AsioSampleType::int32MSB18: return make (readInt32Swapped, writeInt32Swapped, 14, 24, 4);
        case AsioSampleType::int32MSB20: return make (readInt32Swapped, writeInt32Swapped, 12, 24, 4);
        case AsioSampleType::int32MSB24: return make (readInt32Swapped, writeInt32Swapped, 8, 24, 4);
        case AsioSampleType::int16LSB:   return make (readInt16, writeInt16, 0, 16, 2);
        case AsioSampleType::int24LSB:   return make (readInt24, writeInt24, 0, 24, 3);
        case AsioSampleType::int32LSB:   return make (readInt32, writeInt32, 0, 32, 4);
        case AsioSampleType::float32LSB: return make (readFloat32, writeFloat32, 0, 32, 4);
        case AsioSampleType::float64LSB: return make (readFloat64, writeFloat64, 0, 64, 8);
        case AsioSampleType::int32LSB16: return make (readInt32, writeInt32, 16, 24, 4);
        case AsioSampleType::int32LSB18: return make (readInt32, writeInt32, 14, 24, 4);
        case AsioSampleType::int32LSB20: return make (readInt32, writeInt32, 12, 24, 4);
        case AsioSampleType::int32LSB24: return make (readInt32, writeInt32, 8, 24, 4);
        // A type code outside the enumerators gets a default converter instead of a guess at its
        // format.
        default:                         return {};
    }
}
} // namespace pace
