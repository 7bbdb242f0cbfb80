// Mode 0: the plain loops. Where they differ from the optimised set they do so on purpose
// (wrapping 16-bit sums, asymmetric 16-bit scaling, the ±1e-20 denormal guard), except that
// float-to-integer conversions saturate here too: wrapped overs are loud garbage.

#include "effects/zelp/PrimitiveLoops.h"
#include "effects/zelp/Primitives.h"

namespace zelp
{
namespace
{
    // Builds the five entries that each element type shares: allocate, two copies, fill and clear.
    // Both copy entries run the same loop here, so neither promises more than the other in this
    // mode. The function is constexpr and its lambdas capture nothing, which lets
    // makeGenericOperations assemble the table at compile time.
    template <typename T>
    constexpr ElementFamily<T> genericFamily()
    {
        // The count is clamped before the cast because a negative int turned into size_t would ask
        // for a huge block: -1 becomes 0 here. Alignments below 4 are raised to 4.
        return { [] (int n, int alignment) { return loops::alignedAlloc<T> (static_cast<std::size_t> (std::max (n, 0)), std::max (alignment, 4)); },
                 [] (T* d, const T* s, int n) { loops::copy (d, s, n); },
                 [] (T* d, const T* s, int n) { loops::copy (d, s, n); },
                 [] (T* d, T v, int n) { loops::set (d, v, n); },
                 [] (T* d, int n) { loops::zero (d, n); } };
    }

    // Scans the input twice, once for each end. The minimum is stored before the second scan
    // starts, so lo must not point into s, or the maximum could be taken from altered data.
    template <typename T>
    void plainMinMax (const T* s, int n, T* lo, T* hi)
    {
        *lo = loops::scanMin (s, n);
        *hi = loops::scanMax (s, n);
    }

    // Adds from first to last in the accumulator type, which decides the precision: for 1e8, 1,
    // -1e8 a float accumulator loses the 1 and ends at 0, while a double one returns 1. A count of
    // 0 or below gives 0.
    template <typename T, typename Acc>
    Acc plainSum (const T* s, int n)
    {
        Acc total = 0;
        for (int i = 0; i < n; ++i)
            total += s[i];
        return total;
    }

    // Divides in the accumulator type and narrows once at the end, so the double variant rounds to
    // float a single time. The count is tested first, so an empty input returns 0 instead of
    // dividing by zero.
    template <typename T, typename Acc>
    T plainMean (const T* s, int n)
    {
        return n > 0 ? static_cast<T> (plainSum<T, Acc> (s, n) / static_cast<Acc> (n)) : T (0);
    }

    // Positive samples scale by 1/32767 and negative ones by 2^-15, so both full-scale ends map to ±1.
    float scale16 (float x) { return x >= 0.0f ? x / 32767.0f : x * (1.0f / 32768.0f); }

    // Spreads interleaved 16-bit samples over one or two float rows. The channels argument
    // describes the source, while the number of destinations comes from countRows; with any other
    // number of rows nothing is written. A source whose channel count is not 2 is read as one
    // sample per frame.
    void plainInt16ToFloatChannels (float* const* rows, const std::int16_t* s, int channels, int frames)
    {
        const int destinations = loops::countRows (reinterpret_cast<const void* const*> (rows));
        if (s == nullptr || frames <= 0)
            return;
        if (destinations == 1)
        {
            // The pair is averaged before scaling, so the sign of the mean picks the divisor. For
            // 32767 and -32768 the mean is -0.5 and the result about -0.000015; scaling each side
            // first would have cancelled to 0.
            if (channels == 2)
                for (int f = 0; f < frames; ++f)
                    rows[0][f] = scale16 ((static_cast<float> (s[2 * f]) + static_cast<float> (s[2 * f + 1])) * 0.5f);
            else
                for (int f = 0; f < frames; ++f)
                    rows[0][f] = scale16 (s[f]);
        }
        else if (destinations == 2)
        {
            if (channels == 2)
                for (int f = 0; f < frames; ++f)
                {
                    rows[0][f] = scale16 (s[2 * f]);
                    rows[1][f] = scale16 (s[2 * f + 1]);
                }
            else
                for (int f = 0; f < frames; ++f)
                    rows[0][f] = rows[1][f] = scale16 (s[f]);
        }
    }

    // Reverses scale16 with a separate factor for each sign, then drops the fraction towards zero:
    // 1.0 gives 32767, -1.0 gives -32768, and 0.5 gives 16383 from 16383.5. An over such as 1.5
    // scales to 49150.5 and is held at 32767.
    std::int16_t toInt16Asymmetric (float x)
    {
        const float scaled = x >= 0.0f ? x * 32767.0f : x * 32768.0f;
        return loops::saturate<std::int16_t> (std::trunc (static_cast<double> (scaled)));
    }

    // Writes interleaved stereo, so d must have room for 2 * frames values. Exactly two source
    // rows are required; otherwise d is left untouched.
    void plainFloatChannelsToInt16 (std::int16_t* d, const float* const* rows, int channels, int frames)
    {
        if (d == nullptr || loops::countRows (reinterpret_cast<const void* const*> (rows)) != 2)
            return;
        // With a channel count other than 2, the first row feeds both sides, although the second
        // row still has to be there to pass the check above.
        const float* right = channels == 2 ? rows[1] : rows[0];
        for (int f = 0; f < frames; ++f)
        {
            d[2 * f] = toInt16Asymmetric (rows[0][f]);
            d[2 * f + 1] = toInt16Asymmetric (right[f]);
        }
    }

    // Adds a tiny offset in place to interleaved samples so that decaying tails stay clear of the
    // denormal range, which starts near 1.2e-38 for float. At ordinary levels the offset is
    // rounded away: 0.5 + 1e-20 is still 0.5.
    void plainGuardDenormals (float* p, int channels, int frames)
    {
        if (p == nullptr)
            return;
        float offset = 1.0e-20f;
        const int step = std::max (channels, 1);
        // The sign flips per frame, not per sample, so all channels of a frame get the same offset
        // and an even number of frames adds no DC. Each call starts again with the positive sign.
        for (int f = 0; f < frames; ++f, offset = -offset)
            for (int c = 0; c < step; ++c)
                p[f * step + c] += offset;
    }

    // Has to remain a constant expression, because the constinit table below is initialised from
    // it. A new entry must therefore be a function address or a lambda without captures, not
    // something looked up at run time.
    constexpr OperationTable makeGenericOperations()
    {
        OperationTable t {};
        t.allocBytes = [] (int n, int alignment) -> void* { return loops::alignedAlloc<std::uint8_t> (static_cast<std::size_t> (std::max (n, 0)), std::max (alignment, 4)); };
        t.free = loops::freeBlock;
        t.int8 = genericFamily<std::int8_t>();
        t.bytes = genericFamily<std::uint8_t>();
        t.int16 = genericFamily<std::int16_t>();
        t.uint16 = genericFamily<std::uint16_t>();
        t.int32 = genericFamily<std::int32_t>();
        t.uint32 = genericFamily<std::uint32_t>();
        t.int64 = genericFamily<std::int64_t>();
        t.uint64 = genericFamily<std::uint64_t>();
        t.floats = genericFamily<float>();
        t.doubles = genericFamily<double>();

        t.minInt16 = loops::scanMin<std::int16_t>;
        t.maxInt16 = loops::scanMax<std::int16_t>;
        t.minUInt16 = loops::scanMin<std::uint16_t>;
        t.maxUInt16 = loops::scanMax<std::uint16_t>;
        t.minInt32 = loops::scanMin<std::int32_t>;
        t.maxInt32 = loops::scanMax<std::int32_t>;
        t.minUInt32 = loops::scanMin<std::uint32_t>;
        t.maxUInt32 = loops::scanMax<std::uint32_t>;
        t.minFloats = loops::scanMin<float>;
        t.maxFloats = loops::scanMax<float>;
        t.minDoubles = loops::scanMin<double>;
        t.maxDoubles = loops::scanMax<double>;
        t.minMaxBytes = plainMinMax<std::uint8_t>;
        t.minMaxInt16 = plainMinMax<std::int16_t>;
        t.minMaxUInt16 = plainMinMax<std::uint16_t>;
        t.minMaxInt32 = plainMinMax<std::int32_t>;
        t.minMaxUInt32 = plainMinMax<std::uint32_t>;
        t.minMaxFloats = plainMinMax<float>;
        t.minMaxDoubles = plainMinMax<double>;

        t.absFloats = [] (float* d, const float* s, int n) { for (int i = 0; i < n; ++i) d[i] = std::fabs (s[i]); };
        // Samples of the wrong sign become 0 and the rest pass through: -0.3 and 0.2 give -0.3 and
        // 0 here, and 0 and 0.2 in the next entry. NaN fails both comparisons and is kept.
        t.negativePartFloats = [] (float* d, const float* s, int n) { for (int i = 0; i < n; ++i) d[i] = s[i] > 0.0f ? 0.0f : s[i]; };
        t.positivePartFloats = [] (float* d, const float* s, int n) { for (int i = 0; i < n; ++i) d[i] = s[i] < 0.0f ? 0.0f : s[i]; };
        t.squareFloats = [] (float* d, const float* s, int n) { for (int i = 0; i < n; ++i) d[i] = s[i] * s[i]; };
        // The root is taken in double and narrowed once; a negative sample gives NaN.
        t.sqrtFloats = [] (float* d, const float* s, int n) { for (int i = 0; i < n; ++i) d[i] = static_cast<float> (std::sqrt (static_cast<double> (s[i]))); };
        t.multiplyByScalar = [] (float* p, float x, int n) { for (int i = 0; i < n; ++i) p[i] *= x; };
        t.addScalar = [] (float* p, float x, int n) { for (int i = 0; i < n; ++i) p[i] += x; };
        t.addProductOfScalar = [] (float* d, const float* s, float x, int n) { for (int i = 0; i < n; ++i) d[i] += s[i] * x; };
        t.multiplyFloats = [] (float* d, const float* a, const float* b, int n) { for (int i = 0; i < n; ++i) d[i] = a[i] * b[i]; };
        t.addProductFloats = [] (float* d, const float* a, const float* b, int n) { for (int i = 0; i < n; ++i) d[i] += a[i] * b[i]; };

        // The plain float sum and mean accumulate in double, the fast ones in float, so results
        // can differ on long or widely ranging input. For doubles both variants are the same
        // function.
        t.sumFloats = [] (const float* s, int n) { return static_cast<float> (plainSum<float, double> (s, n)); };
        t.sumFloatsFast = plainSum<float, float>;
        t.meanFloats = plainMean<float, double>;
        t.meanFloatsFast = plainMean<float, float>;
        t.sumDoubles = plainSum<double, double>;
        t.sumDoublesFast = plainSum<double, double>;
        t.meanDoubles = plainMean<double, double>;
        t.meanDoublesFast = plainMean<double, double>;

        // The sum is formed in int and cut to 16 bits through the unsigned type, which gives the
        // wrap: 32767 + 1 = 32768 is stored as -32768.
        t.addInt16 = [] (std::int16_t* d, const std::int16_t* s, int n) { for (int i = 0; i < n; ++i) d[i] = static_cast<std::int16_t> (static_cast<std::uint16_t> (d[i] + s[i])); };
        t.addInt16Pair = [] (std::int16_t* d, const std::int16_t* a, const std::int16_t* b, int n) { for (int i = 0; i < n; ++i) d[i] = static_cast<std::int16_t> (static_cast<std::uint16_t> (a[i] + b[i])); };
        t.addFloats = [] (float* d, const float* s, int n) { for (int i = 0; i < n; ++i) d[i] += s[i]; };
        t.addFloatsPair = [] (float* d, const float* a, const float* b, int n) { for (int i = 0; i < n; ++i) d[i] = a[i] + b[i]; };
        t.addDoubles = [] (double* d, const double* s, int n) { for (int i = 0; i < n; ++i) d[i] += s[i]; };
        t.addDoublesPair = [] (double* d, const double* a, const double* b, int n) { for (int i = 0; i < n; ++i) d[i] = a[i] + b[i]; };

        t.reverseBytes = loops::reverse<std::uint8_t>;
        t.reverseInt16 = loops::reverse<std::int16_t>;
        t.reverse32 = loops::reverse<std::uint32_t>;
        t.reverse64 = loops::reverse<std::uint64_t>;
        t.swapBytes16 = loops::swapBytes<std::uint16_t>;
        t.swapBytes24 = loops::swapBytes24;
        t.swapBytes32 = loops::swapBytes<std::uint32_t>;
        t.swapBytes64 = loops::swapBytes<std::uint64_t>;
        t.shiftLeftBytes = loops::shiftLeft<std::uint8_t>;
        t.shiftRightBytes = loops::shiftRight<std::uint8_t>;
        t.shiftLeftInt16 = loops::shiftLeft<std::int16_t>;
        t.shiftRightInt16 = loops::shiftRight<std::int16_t>;
        t.shiftLeftUInt16 = loops::shiftLeft<std::uint16_t>;
        t.shiftRightUInt16 = loops::shiftRight<std::uint16_t>;
        t.shiftLeftInt32 = loops::shiftLeft<std::int32_t>;
        t.shiftRightInt32 = loops::shiftRight<std::int32_t>;

        // Uses one factor for both signs, unlike toInt16Asymmetric, so -1.0 becomes -32767 here
        // and not -32768. The result is truncated, then saturated, and the return value is true
        // for every input.
        t.floatToInt16 = [] (std::int16_t* d, const float* s, int n) {
            for (int i = 0; i < n; ++i)
                d[i] = loops::saturate<std::int16_t> (std::trunc (static_cast<double> (s[i] * 32767.0f)));
            return true;
        };
        t.int16ToFloat = loops::int16ToFloat;
        // Full scale is 2^31, one more than the largest int32, so 1.0 relies on the saturation and
        // becomes 2147483647, while -1.0 fits exactly. Double holds every int32 value exactly, so
        // the limits are not blurred by rounding.
        t.floatToInt32 = [] (std::int32_t* d, const float* s, int n) {
            for (int i = 0; i < n; ++i)
                d[i] = loops::saturate<std::int32_t> (std::trunc (static_cast<double> (s[i] * 2147483648.0f)));
            return true;
        };
        t.int32ToFloat = loops::int32ToFloat;
        // Empty functions instead of null pointers, so a call through either entry does nothing
        // and returns.
        t.unassigned115 = [] {};
        t.unassigned116 = [] {};
        t.floatToDouble = loops::floatToDouble;
        t.doubleToFloat = loops::doubleToFloat;
        t.bytesToFloat = loops::bytesToFloat;
        t.int32ToInt16 = loops::int32ToInt16;
        t.int24ToFloat = loops::int24ToFloat;
        t.floatToInt24 = loops::floatToInt24;
        t.int24ToInt32 = loops::int24ToInt32;
        t.int32ToInt24 = loops::int32ToInt24;

        t.interleave = loops::interleave;
        t.deinterleave = loops::deinterleave;
        t.int16RowsToFloat = loops::int16RowsToFloat;
        t.int16ToFloatChannels = plainInt16ToFloatChannels;
        t.floatChannelsToInt16 = plainFloatChannelsToInt16;
        t.floatToInt16Rows = loops::floatToInt16Rows;
        t.guardDenormals = plainGuardDenormals;
        return t;
    }
} // namespace

namespace detail
{
    // Constant-initialised, so the plain set is in place before any code of the process
    // runs, whatever the order of static initialisation; Backend may switch it later.
    constinit OperationTable operations = makeGenericOperations();
} // namespace detail

// Assigns the whole table, so no entry of a previously chosen set survives. The assignment takes
// no lock; switch sets only while no other thread is calling through the table.
void fillGenericOperations (OperationTable& t)
{
    t = makeGenericOperations();
}
} // namespace zelp
