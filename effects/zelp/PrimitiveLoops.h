#pragma once

// Loops shared by both implementation sets where their contracts agree. Private to zelp.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace zelp::loops
{
template <typename T>
T* alignedAlloc (std::size_t count, int alignment)
{
    auto align = static_cast<std::size_t> (std::max (alignment, static_cast<int> (sizeof (void*))));
    void* block = nullptr;
    if (posix_memalign (&block, align, std::max<std::size_t> (count * sizeof (T), 1)) != 0)
        return nullptr;
    return static_cast<T*> (block);
}

inline void freeBlock (void* block) { std::free (block); }

template <typename T>
void copy (T* d, const T* s, int n)
{
    if (n > 0 && d != nullptr && s != nullptr)
        std::memmove (d, s, static_cast<std::size_t> (n) * sizeof (T));
}

/** d[i] = fn (d[i], a[i], b[i]) for i < n, in blocks of 32 bytes whose elements are all read
    before any is written: a loop of known length per block is what GCC vectorises at -O2,
    and the blocks keep the result right when d is a or b. Pass d for an input fn ignores. */
template <typename T, typename Fn>
inline void mapInBlocks (T* d, const T* a, const T* b, int n, Fn fn)
{
    constexpr int width = 32 / static_cast<int> (sizeof (T));
    int i = 0;
    for (; i + width <= n; i += width)
    {
        T block[width];
        for (int k = 0; k < width; ++k)
            block[k] = fn (d[i + k], a[i + k], b[i + k]);
        for (int k = 0; k < width; ++k)
            d[i + k] = block[k];
    }
    for (; i < n; ++i)
        d[i] = fn (d[i], a[i], b[i]);
}

template <typename T>
void set (T* d, T v, int n)
{
    if (d == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        d[i] = v;
}

template <typename T>
void zero (T* d, int n)
{
    if (n > 0 && d != nullptr)
        std::memset (d, 0, static_cast<std::size_t> (n) * sizeof (T));
}

/** Scan that moves only on a strictly better element; NaN never wins a comparison. */
template <typename T>
T scanMin (const T* s, int n)
{
    T best = s[0];
    for (int i = 1; i < n; ++i)
        if (s[i] < best)
            best = s[i];
    return best;
}

template <typename T>
T scanMax (const T* s, int n)
{
    T best = s[0];
    for (int i = 1; i < n; ++i)
        if (s[i] > best)
            best = s[i];
    return best;
}

template <typename T>
void reverse (T* p, int n)
{
    if (p != nullptr && n > 1)
        std::reverse (p, p + n);
}

/** As reverse, but swaps 32-byte blocks from both ends at a time, which GCC turns into
    vector shuffles at -O2; the middle that is left goes element by element. */
template <typename T>
void reverseInBlocks (T* p, int n)
{
    if (p == nullptr || n < 2)
        return;
    constexpr int width = 32 / static_cast<int> (sizeof (T));
    int low = 0, high = n;
    for (; high - low >= 2 * width; low += width, high -= width)
    {
        T front[width], back[width];
        for (int k = 0; k < width; ++k)
        {
            front[k] = p[low + k];
            back[k] = p[high - 1 - k];
        }
        for (int k = 0; k < width; ++k)
        {
            p[low + k] = back[k];
            p[high - 1 - k] = front[k];
        }
    }
    std::reverse (p + low, p + high);
}

template <typename T>
T swapWord (T v)
{
    T out {};
    auto* from = reinterpret_cast<const unsigned char*> (&v);
    auto* to = reinterpret_cast<unsigned char*> (&out);
    for (std::size_t i = 0; i < sizeof (T); ++i)
        to[i] = from[sizeof (T) - 1 - i];
    return out;
}

template <typename T>
void swapBytes (T* p, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = swapWord (p[i]);
}

inline void swapBytes24 (std::uint8_t* p, int n)
{
    for (int i = 0; i < n; ++i)
        std::swap (p[3 * i], p[3 * i + 2]);
}

template <typename T>
void shiftLeft (T* p, int bits, int n)
{
    constexpr int width = static_cast<int> (sizeof (T) * 8);
    if (bits <= 0)
        return;
    for (int i = 0; i < n; ++i)
        p[i] = bits >= width ? T (0) : static_cast<T> (static_cast<std::make_unsigned_t<T>> (p[i]) << bits);
}

template <typename T>
void shiftRight (T* p, int bits, int n)
{
    constexpr int width = static_cast<int> (sizeof (T) * 8);
    if (bits <= 0)
        return;
    const int effective = std::is_signed_v<T> ? std::min (bits, width - 1) : bits;
    for (int i = 0; i < n; ++i)
        p[i] = effective >= width ? T (0) : static_cast<T> (p[i] >> effective);
}

inline std::int32_t readInt24 (const std::uint8_t* b)
{
    auto v = static_cast<std::int32_t> (b[0] | (b[1] << 8) | (b[2] << 16));
    return (v & 0x800000) != 0 ? v - 0x1000000 : v;
}

inline void writeInt24 (std::uint8_t* b, std::int32_t v)
{
    b[0] = static_cast<std::uint8_t> (v & 0xff);
    b[1] = static_cast<std::uint8_t> ((v >> 8) & 0xff);
    b[2] = static_cast<std::uint8_t> ((v >> 16) & 0xff);
}

template <typename Int>
Int saturate (double v)
{
    if (std::isnan (v))
        return 0;
    return static_cast<Int> (std::clamp (v, static_cast<double> (std::numeric_limits<Int>::min()),
                                         static_cast<double> (std::numeric_limits<Int>::max())));
}

/** Conversions whose results are the same in both modes, so one loop serves both sets. */
bool floatToDouble (double* d, const float* s, int n);
bool doubleToFloat (float* d, const double* s, int n);
bool bytesToFloat (float* d, const std::uint8_t* s, int n);
bool int32ToInt16 (std::int16_t* d, const std::int32_t* s, int n);
bool int24ToFloat (float* d, const std::uint8_t* s, int n);
bool floatToInt24 (std::uint8_t* d, const float* s, int n);
bool int24ToInt32 (std::int32_t* d, const std::uint8_t* s, int n);
bool int32ToInt24 (std::uint8_t* d, const std::int32_t* s, int n);
bool int16ToFloat (float* d, const std::int16_t* s, int n);
bool int32ToFloat (float* d, const std::int32_t* s, int n);
void interleave (float* d, const float* const* rows, int channels, int frames);
void deinterleave (float* const* rows, const float* s, int channels, int frames);
void int16RowsToFloat (float* d, const std::int16_t* const* rows, int channels, int frames);
void floatToInt16Rows (std::int16_t* const* rows, const float* s, int channels, int frames);
int countRows (const void* const* rows);
} // namespace zelp::loops
