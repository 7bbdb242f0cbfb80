// Mode 1: the optimised contracts (32-byte blocks, rounded and saturated conversions,
// guarded null and empty arguments) in portable C++ that the compiler vectorises.
// The channel-layout conversions work in place instead of through a temporary block, so
// they never allocate on the caller's thread.

#include "effects/zelp/PrimitiveLoops.h"
#include "effects/zelp/Primitives.h"

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace zelp
{
namespace
{
    // Builds one element type's set of five function pointers. The braces fill ElementFamily by
    // position, so their order must stay alloc, copy, move, set, zero; copy and move have the same
    // signature, and swapping them would still compile. The lambdas capture nothing, which is what
    // lets them convert to plain function pointers.
    template <typename T>
    ElementFamily<T> optimisedFamily()
    {
        // The requested alignment is ignored and 32 is used for each block. A count of zero or
        // less gives a null pointer, as a failed allocation does, so callers can't tell the two
        // apart.
        return { [] (int n, int) -> T* { return n > 0 ? loops::alignedAlloc<T> (static_cast<std::size_t> (n), 32) : nullptr; },
                 [] (T* d, const T* s, int n) { loops::copy (d, s, n); },
                 [] (T* d, const T* s, int n) { loops::copy (d, s, n); },
                 [] (T* d, T v, int n) { loops::set (d, v, n); },
                 [] (T* d, int n) { loops::zero (d, n); } };
    }

    // The guard has to come first because scanMin reads s[0] before it looks at n. A null or empty
    // input yields 0.
    template <typename T>
    T guardedMin (const T* s, int n) { return s != nullptr && n > 0 ? loops::scanMin (s, n) : T (0); }
    // For floating types a NaN in s[0] stays the result, since nothing compares greater than it,
    // while a later NaN is passed over: {1, NaN, 2} gives 2.
    template <typename T>
    T guardedMax (const T* s, int n) { return s != nullptr && n > 0 ? loops::scanMax (s, n) : T (0); }

    /** Skips NaN elements, as the optimised minimum does. */
    template <typename T>
    T minSkippingNaN (const T* s, int n)
    {
        // Without this test an empty input would return the NaN that best starts with, not 0.
        if (s == nullptr || n <= 0)
            return T (0);
        // NaN stands for "nothing found yet", so an input made up only of NaN returns NaN.
        T best = std::numeric_limits<T>::quiet_NaN();
        // The isnan (best) test lets the first real number in, because s[i] < NaN is false. For
        // {NaN, 3, 1} best goes NaN, NaN, 3, 1.
        for (int i = 0; i < n; ++i)
            if (! std::isnan (s[i]) && (std::isnan (best) || s[i] < best))
                best = s[i];
        return best;
    }

    // Scans twice, once for each end. With a null pointer or an empty input neither output is
    // written, so the caller's variables keep their old values.
    template <typename T>
    void guardedMinMax (const T* s, int n, T* lo, T* hi)
    {
        if (s == nullptr || n <= 0 || lo == nullptr || hi == nullptr)
            return;
        *lo = loops::scanMin (s, n);
        *hi = loops::scanMax (s, n);
    }

    // Acc is the type the total is kept in, T the type returned. Adding 16777216, 1 and 1 gives
    // 16777218 with a double total, but stays at 16777216 with a float one, where each 1 is
    // rounded away.
    template <typename T, typename Acc>
    T guardedSum (const T* s, int n)
    {
        Acc total = 0;
        // The null test sits in the loop condition, so a null input falls through to a total of 0.
        for (int i = 0; s != nullptr && i < n; ++i)
            total += s[i];
        return static_cast<T> (total);
    }

    // The total comes back from guardedSum already rounded to T; Acc then sets the precision of
    // the division only. The n > 0 test also keeps the division away from zero.
    template <typename T, typename Acc>
    T guardedMean (const T* s, int n)
    {
        return s != nullptr && n > 0 ? static_cast<T> (static_cast<Acc> (guardedSum<T, Acc> (s, n)) / static_cast<Acc> (n)) : T (0);
    }

    // Takes const void* so that a pointer to any element type converts without a cast. It covers
    // one pointer and the count; callers test their source pointers themselves.
    bool ok (const void* a, int n) { return a != nullptr && n > 0; }

    void fastMultiplyByScalar (float* p, float x, int n)
    {
        // A gain of exactly 1 leaves the memory untouched.
        if (! ok (p, n) || x == 1.0f)
            return;
        // Not only a shortcut: NaN and infinity times 0 would be NaN, whereas here they become 0
        // too. -0.0f compares equal to 0.0f and takes the same path.
        if (x == 0.0f)
        {
            loops::zero (p, n);
            return;
        }
        loops::mapInBlocks (p, p, p, n, [x] (float v, float, float) { return v * x; });
    }

    // Halves go away from zero, so a scaled 2.5 becomes 3. An input of 1.0 scales to 32768 and is
    // held at 32767, -1.0 reaches -32768 exactly, and NaN becomes 0.
    std::int16_t toInt16Rounded (float x) { return loops::saturate<std::int16_t> (std::round (static_cast<double> (x) * 32768.0)); }
    // nearbyint follows the current rounding mode, by default ties to even: a scaled 2.5 becomes 2
    // and 3.5 becomes 4. Results therefore differ from toInt16Rounded on exact halves.
    std::int16_t toInt16TiesToEven (float x) { return loops::saturate<std::int16_t> (std::nearbyint (static_cast<double> (x) * 32768.0)); }

    // Splits interleaved samples into rows. How many rows are written depends on the
    // null-terminated list, not on channels, which only describes the source.
    void fastInt16ToFloatChannels (float* const* rows, const std::int16_t* s, int channels, int frames)
    {
        const int destinations = loops::countRows (reinterpret_cast<const void* const*> (rows));
        if (s == nullptr || channels <= 0 || frames <= 0 || destinations == 0)
            return;
        constexpr float scale = 1.0f / 32768.0f;
        // A single row with a single channel needs no fold and goes to the general loop below.
        if (destinations == 1 && channels > 1)
        {
            // Folding several channels into one row: their mean, as the plain set does for stereo.
            const float fold = scale / static_cast<float> (channels);
            for (int f = 0; f < frames; ++f)
            {
                // The sum is kept in int, so nothing is rounded until the one multiplication. For
                // a stereo frame of 16384 and 0 the total is 16384, and dividing by 32768 * 2
                // gives 0.25.
                int total = 0;
                for (int c = 0; c < channels; ++c)
                    total += s[f * channels + c];
                rows[0][f] = static_cast<float> (total) * fold;
            }
            return;
        }
        for (int r = 0; r < destinations; ++r)
        {
            // Rows beyond the last channel repeat it: with 2 channels and 4 rows, rows 1, 2 and 3
            // all get channel 1. With two or more rows but more channels than rows, the surplus
            // channels are dropped.
            const int c = std::min (r, channels - 1);
            float* row = rows[r];
            for (int f = 0; f < frames; ++f)
                row[f] = static_cast<float> (s[f * channels + c]) * scale;
        }
    }

    // Only the list itself is tested for null, so rows must hold a valid pointer for each of the
    // channels, and d needs room for channels * frames samples.
    void fastFloatChannelsToInt16 (std::int16_t* d, const float* const* rows, int channels, int frames)
    {
        if (d == nullptr || rows == nullptr || channels <= 0 || frames <= 0)
            return;
        // Reads one row from start to end while writing every channels-th sample. Channel 1, frame
        // 3 of a stereo block lands in d[7].
        for (int c = 0; c < channels; ++c)
            for (int f = 0; f < frames; ++f)
                d[f * channels + c] = toInt16TiesToEven (rows[c][f]);
    }

    // Below the threshold a sample becomes the threshold with its sign, -0 counting as
    // positive: x < 0 is "sign bit set and not zero" for every sample the lift touches
    // (NaN is never below the threshold), also where denormal inputs count as zero.
    inline float guardedSample (float x) noexcept
    {
        // Exact silence is lifted as well, so 0 becomes 1.0e-6, and -3.0e-7 becomes -1.0e-6.
        const float lifted = x < 0.0f ? -1.0e-6f : 1.0e-6f;
        return std::fabs (x) < 1.0e-6f ? lifted : x;
    }

    void fastGuardDenormals (float* p, int channels, int frames)
    {
        if (p == nullptr || channels <= 0 || frames <= 0)
            return;
        // The channels are treated as one unbroken run of samples; how they are laid out inside it
        // makes no difference.
        const int n = channels * frames;
        int i = 0;
#if defined(__SSE2__)
        // Four at a time, without a branch per sample.
        const __m128 threshold = _mm_set1_ps (1.0e-6f);
        // -0.0f has the sign bit set and all others clear, which makes it a mask for the sign.
        const __m128 signBit = _mm_set1_ps (-0.0f);
        const __m128 zero = _mm_setzero_ps();
        for (; i + 4 <= n; i += 4)
        {
            // The unaligned load and store let p start at any float, not just on a 16-byte
            // boundary.
            const __m128 x = _mm_loadu_ps (p + i);
            // Clearing the sign bit gives the absolute value. Each lane of small is then all ones
            // where the sample is below the threshold and all zeros elsewhere, NaN included.
            const __m128 small = _mm_cmplt_ps (_mm_andnot_ps (signBit, x), threshold);
            // The threshold is positive, so OR-ing in the sign bit turns it into -1.0e-6 in the
            // lanes where x is negative.
            const __m128 lifted = _mm_or_ps (threshold, _mm_and_ps (_mm_cmplt_ps (x, zero), signBit));
            // Selects by mask: lifted where small is all ones, the original x where it is zero.
            _mm_storeu_ps (p + i, _mm_or_ps (_mm_and_ps (small, lifted), _mm_andnot_ps (small, x)));
        }
#endif
        // Finishes the samples that don't fill a group of four, or does all of them without SSE2.
        // With n = 10 the vector loop takes 0 to 7 and this one 8 and 9.
        for (; i < n; ++i)
            p[i] = guardedSample (p[i]);
    }
} // namespace

// Assigns each entry, the two unassigned ones included, so nothing of the set that was in the
// table before remains. An entry added to OperationTable needs a line here as well.
void fillOptimisedOperations (OperationTable& t)
{
    t.allocBytes = [] (int n, int) -> void* { return n > 0 ? loops::alignedAlloc<std::uint8_t> (static_cast<std::size_t> (n), 32) : nullptr; };
    // Blocks come from posix_memalign, whose memory is released with std::free, so one function
    // serves all the families.
    t.free = loops::freeBlock;
    t.int8 = optimisedFamily<std::int8_t>();
    t.bytes = optimisedFamily<std::uint8_t>();
    t.int16 = optimisedFamily<std::int16_t>();
    t.uint16 = optimisedFamily<std::uint16_t>();
    t.int32 = optimisedFamily<std::int32_t>();
    t.uint32 = optimisedFamily<std::uint32_t>();
    t.int64 = optimisedFamily<std::int64_t>();
    t.uint64 = optimisedFamily<std::uint64_t>();
    t.floats = optimisedFamily<float>();
    t.doubles = optimisedFamily<double>();

    // Unsigned entries compare as unsigned: treating 40000 as negative is a wrong answer.
    t.minInt16 = guardedMin<std::int16_t>;
    t.maxInt16 = guardedMax<std::int16_t>;
    t.minUInt16 = guardedMin<std::uint16_t>;
    t.maxUInt16 = guardedMax<std::uint16_t>;
    t.minInt32 = guardedMin<std::int32_t>;
    t.maxInt32 = guardedMax<std::int32_t>;
    t.minUInt32 = guardedMin<std::uint32_t>;
    t.maxUInt32 = guardedMax<std::uint32_t>;
    // The minimum skips NaN while the maximum uses the plain scan: {NaN, 1} gives 1 here and NaN
    // from maxFloats.
    t.minFloats = minSkippingNaN<float>;
    t.maxFloats = guardedMax<float>;
    t.minDoubles = minSkippingNaN<double>;
    t.maxDoubles = guardedMax<double>;
    t.minMaxBytes = guardedMinMax<std::uint8_t>;
    t.minMaxInt16 = guardedMinMax<std::int16_t>;
    t.minMaxUInt16 = guardedMinMax<std::uint16_t>;
    t.minMaxInt32 = guardedMinMax<std::int32_t>;
    t.minMaxUInt32 = guardedMinMax<std::uint32_t>;
    // Both ends use the plain scans, so a leading NaN ends up in both outputs, unlike minFloats.
    t.minMaxFloats = guardedMinMax<float>;
    t.minMaxDoubles = guardedMinMax<double>;

    // mapInBlocks checks no pointers, hence the guard in front of each call. The source is passed
    // twice because the loop reads a third array even when the function ignores it.
    t.absFloats = [] (float* d, const float* s, int n) { if (ok (d, n) && s) loops::mapInBlocks (d, s, s, n, [] (float, float x, float) { return std::fabs (x); }); };
    // Written so that NaN, which fails the comparison, passes through unchanged.
    t.negativePartFloats = [] (float* d, const float* s, int n) { if (ok (d, n) && s) loops::mapInBlocks (d, s, s, n, [] (float, float x, float) { return x > 0.0f ? 0.0f : x; }); };
    t.positivePartFloats = [] (float* d, const float* s, int n) { if (ok (d, n) && s) loops::mapInBlocks (d, s, s, n, [] (float, float x, float) { return x < 0.0f ? 0.0f : x; }); };
    t.squareFloats = [] (float* d, const float* s, int n) { if (ok (d, n) && s) loops::mapInBlocks (d, s, s, n, [] (float, float x, float) { return x * x; }); };
    t.sqrtFloats = [] (float* d, const float* s, int n) { if (ok (d, n) && s) for (int i = 0; i < n; ++i) d[i] = std::sqrt (s[i]); };
    t.multiplyByScalar = fastMultiplyByScalar;
    t.addScalar = [] (float* p, float x, int n) { if (ok (p, n) && x != 0.0f) loops::mapInBlocks (p, p, p, n, [x] (float v, float, float) { return v + x; }); };
    t.addProductOfScalar = [] (float* d, const float* s, float x, int n) { if (ok (d, n) && s) loops::mapInBlocks (d, s, s, n, [x] (float v, float a, float) { return v + a * x; }); };
    t.multiplyFloats = [] (float* d, const float* a, const float* b, int n) { if (ok (d, n) && a && b) loops::mapInBlocks (d, a, b, n, [] (float, float x, float y) { return x * y; }); };
    t.addProductFloats = [] (float* d, const float* a, const float* b, int n) { if (ok (d, n) && a && b) loops::mapInBlocks (d, a, b, n, [] (float v, float x, float y) { return v + x * y; }); };

    t.sumFloats = guardedSum<float, double>;
    t.sumFloatsFast = guardedSum<float, float>;
    t.meanFloats = guardedMean<float, double>;
    t.meanFloatsFast = guardedMean<float, float>;
    // With double elements the total is already a double, so the plain and Fast entries share one
    // function.
    t.sumDoubles = guardedSum<double, double>;
    t.sumDoublesFast = guardedSum<double, double>;
    t.meanDoubles = guardedMean<double, double>;
    t.meanDoublesFast = guardedMean<double, double>;

    // The operands are promoted to int, so the sum can't wrap before it is clamped: 30000 + 10000
    // is 40000, stored as 32767.
    t.addInt16 = [] (std::int16_t* d, const std::int16_t* s, int n) { if (ok (d, n) && s) for (int i = 0; i < n; ++i) d[i] = loops::saturate<std::int16_t> (d[i] + s[i]); };
    t.addInt16Pair = [] (std::int16_t* d, const std::int16_t* a, const std::int16_t* b, int n) { if (ok (d, n) && a && b) for (int i = 0; i < n; ++i) d[i] = loops::saturate<std::int16_t> (a[i] + b[i]); };
    t.addFloats = [] (float* d, const float* s, int n) { if (ok (d, n) && s) loops::mapInBlocks (d, s, s, n, [] (float v, float x, float) { return v + x; }); };
    t.addFloatsPair = [] (float* d, const float* a, const float* b, int n) { if (ok (d, n) && a && b) loops::mapInBlocks (d, a, b, n, [] (float, float x, float y) { return x + y; }); };
    t.addDoubles = [] (double* d, const double* s, int n) { if (ok (d, n) && s) loops::mapInBlocks (d, s, s, n, [] (double v, double x, double) { return v + x; }); };
    t.addDoublesPair = [] (double* d, const double* a, const double* b, int n) { if (ok (d, n) && a && b) loops::mapInBlocks (d, a, b, n, [] (double, double x, double y) { return x + y; }); };

    t.reverseBytes = loops::reverseInBlocks<std::uint8_t>;
    t.reverseInt16 = loops::reverseInBlocks<std::int16_t>;
    t.reverse32 = loops::reverseInBlocks<std::uint32_t>;
    t.reverse64 = loops::reverseInBlocks<std::uint64_t>;
    // swapBytes has no null test of its own, so the wrapper supplies one; the reverse loops above
    // bring theirs.
    t.swapBytes16 = [] (std::uint16_t* p, int n) { if (ok (p, n)) loops::swapBytes (p, n); };
    t.swapBytes24 = [] (std::uint8_t* p, int n) { if (ok (p, n)) loops::swapBytes24 (p, n); };
    t.swapBytes32 = [] (std::uint32_t* p, int n) { if (ok (p, n)) loops::swapBytes (p, n); };
    t.swapBytes64 = [] (std::uint64_t* p, int n) { if (ok (p, n)) loops::swapBytes (p, n); };
    t.shiftLeftBytes = loops::shiftLeft<std::uint8_t>;
    // An unsigned shift by the full width or more gives 0. Signed types are limited to width - 1
    // instead, so -8 shifted by 20 in int16 ends as -1.
    t.shiftRightBytes = loops::shiftRight<std::uint8_t>;
    t.shiftLeftInt16 = loops::shiftLeft<std::int16_t>;
    t.shiftRightInt16 = loops::shiftRight<std::int16_t>;
    t.shiftLeftUInt16 = loops::shiftLeft<std::uint16_t>;
    t.shiftRightUInt16 = loops::shiftRight<std::uint16_t>;
    t.shiftLeftInt32 = loops::shiftLeft<std::int32_t>;
    t.shiftRightInt32 = loops::shiftRight<std::int32_t>;

    t.floatToInt16 = [] (std::int16_t* d, const float* s, int n) {
        if (! ok (d, n) || s == nullptr)
            return false;
        for (int i = 0; i < n; ++i)
            d[i] = toInt16Rounded (s[i]);
        return true;
    };
    t.int16ToFloat = loops::int16ToFloat;
    t.floatToInt32 = [] (std::int32_t* d, const float* s, int n) {
        if (! ok (d, n) || s == nullptr)
            return false;
        // Scaling and clamping happen in double because 2147483647 has no exact float value. An
        // input of 1.0 scales to 2147483648 and is held at 2147483647.
        for (int i = 0; i < n; ++i)
            d[i] = loops::saturate<std::int32_t> (std::round (static_cast<double> (s[i]) * 2147483648.0));
        return true;
    };
    t.int32ToFloat = loops::int32ToFloat;
    // Empty functions keep these two entries callable rather than null.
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
    t.int16ToFloatChannels = fastInt16ToFloatChannels;
    t.floatChannelsToInt16 = fastFloatChannelsToInt16;
    t.floatToInt16Rows = loops::floatToInt16Rows;
    t.guardDenormals = fastGuardDenormals;
}
} // namespace zelp
