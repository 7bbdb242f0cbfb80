/*
 * Converts sample buffers between float, double and integer formats, and moves audio between one
 * array per channel and a single interleaved array. The flat converters first pass their arguments
 * through usable and return false, with the destination untouched, when it rejects them. The row
 * functions return nothing and stop early on a null outer pointer. They take the number of rows
 * from the caller, except floatToInt16Rows, which finds its destinations with countRows.
 */
#include "effects/zelp/PrimitiveLoops.h"

namespace zelp::loops
{
namespace
{
    constexpr float twoToMinus15 = 1.0f / 32768.0f;
    constexpr double twoToMinus31 = 1.0 / 2147483648.0;
    constexpr float twoToMinus23 = 1.0f / 8388608.0f;

    // A count of zero or less is rejected like a null pointer, so an empty block makes a converter
    // return false.
    bool usable (const void* d, const void* s, int n) { return d != nullptr && s != nullptr && n > 0; }
} // namespace

bool floatToDouble (double* d, const float* s, int n)
{
    if (! usable (d, s, n))
        return false;
    for (int i = 0; i < n; ++i)
        d[i] = s[i];
    return true;
}

bool doubleToFloat (float* d, const double* s, int n)
{
    if (! usable (d, s, n))
        return false;
    // Casting a double beyond the float range is undefined, so 1e300 and infinity are clamped to
    // the largest float first. NaN skips the clamp and stays NaN.
    constexpr double limit = std::numeric_limits<float>::max();
    for (int i = 0; i < n; ++i)
        d[i] = static_cast<float> (std::isnan (s[i]) ? s[i] : std::clamp (s[i], -limit, limit));
    return true;
}

bool bytesToFloat (float* d, const std::uint8_t* s, int n)
{
    if (! usable (d, s, n))
        return false;
    // Bytes keep their numeric value: 255 becomes 255.0f, not 1.0f.
    for (int i = 0; i < n; ++i)
        d[i] = static_cast<float> (s[i]);
    return true;
}

bool int32ToInt16 (std::int16_t* d, const std::int32_t* s, int n)
{
    if (! usable (d, s, n))
        return false;
    // Rounding can land one past the int16 range: 2147483647 / 65536 rounds to 32768, hence
    // saturate instead of a plain cast.
    for (int i = 0; i < n; ++i)
        d[i] = saturate<std::int16_t> (std::nearbyint (static_cast<double> (s[i]) / 65536.0));
    return true;
}

bool int24ToFloat (float* d, const std::uint8_t* s, int n)
{
    if (! usable (d, s, n))
        return false;
    for (int i = 0; i < n; ++i)
        d[i] = static_cast<float> (readInt24 (s + 3 * i)) * twoToMinus23;
    return true;
}

bool floatToInt24 (std::uint8_t* d, const float* s, int n)
{
    if (! usable (d, s, n))
        return false;
    for (int i = 0; i < n; ++i)
    {
        // Full scale is not symmetric: 1.0 scales to 8388608 and is clamped to 8388607, while -1.0
        // fits exactly. NaN becomes 0 because casting it to an integer is undefined.
        const double v = std::isnan (s[i]) ? 0.0 : std::clamp (std::nearbyint (static_cast<double> (s[i]) * 8388608.0), -8388608.0, 8388607.0);
        writeInt24 (d + 3 * i, static_cast<std::int32_t> (v));
    }
    return true;
}

bool int24ToInt32 (std::int32_t* d, const std::uint8_t* s, int n)
{
    if (! usable (d, s, n))
        return false;
    for (int i = 0; i < n; ++i)
        d[i] = readInt24 (s + 3 * i);
    return true;
}

bool int32ToInt24 (std::uint8_t* d, const std::int32_t* s, int n)
{
    if (! usable (d, s, n))
        return false;
    for (int i = 0; i < n; ++i)
        writeInt24 (d + 3 * i, static_cast<std::int32_t> (std::clamp (static_cast<std::int64_t> (s[i]) * 128, std::int64_t { -8388608 }, std::int64_t { 8388607 })));
    return true;
}

bool int16ToFloat (float* d, const std::int16_t* s, int n)
{
    if (! usable (d, s, n))
        return false;
    for (int i = 0; i < n; ++i)
        d[i] = static_cast<float> (s[i]) * twoToMinus15;
    return true;
}

bool int32ToFloat (float* d, const std::int32_t* s, int n)
{
    if (! usable (d, s, n))
        return false;
    for (int i = 0; i < n; ++i)
        d[i] = static_cast<float> (static_cast<double> (s[i]) * twoToMinus31);
    return true;
}

void interleave (float* d, const float* const* rows, int channels, int frames)
{
    if (d == nullptr || rows == nullptr)
        return;
    // With 2 channels, frame 3 of channel 1 lands at index 3 * 2 + 1 = 7. Each of the rows must be
    // a valid pointer; only the outer one is checked.
    for (int c = 0; c < channels; ++c)
        for (int f = 0; f < frames; ++f)
            d[f * channels + c] = rows[c][f];
}

void deinterleave (float* const* rows, const float* s, int channels, int frames)
{
    if (s == nullptr || rows == nullptr)
        return;
    for (int c = 0; c < channels; ++c)
        for (int f = 0; f < frames; ++f)
            rows[c][f] = s[f * channels + c];
}

void int16RowsToFloat (float* d, const std::int16_t* const* rows, int channels, int frames)
{
    if (d == nullptr || rows == nullptr)
        return;
    for (int c = 0; c < channels; ++c)
        for (int f = 0; f < frames; ++f)
            d[f * channels + c] = static_cast<float> (rows[c][f]) * twoToMinus15;
}

void floatToInt16Rows (std::int16_t* const* rows, const float* s, int channels, int frames)
{
    if (s == nullptr || rows == nullptr || channels <= 0)
        return;
    const int destinations = countRows (reinterpret_cast<const void* const*> (rows));
    for (int r = 0; r < destinations; ++r)
    {
        // Rows beyond the last channel repeat it: 2 channels into 4 rows read channels 0, 1, 1, 1.
        // Channels beyond the last row are dropped.
        const int c = channels == 1 ? 0 : std::min (r, channels - 1);
        for (int f = 0; f < frames; ++f)
            rows[r][f] = saturate<std::int16_t> (std::nearbyint (static_cast<double> (s[f * channels + c]) * 32768.0));
    }
}

int countRows (const void* const* rows)
{
    // The array must end with a null pointer, or the scan runs past it.
    int count = 0;
    while (rows != nullptr && rows[count] != nullptr)
        ++count;
    return count;
}
} // namespace zelp::loops
