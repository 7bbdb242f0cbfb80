/*
 * Runs recursive filters over 32-bit samples in 64-bit arithmetic, one channel at a time or two
 * side by side in SSE2 lanes. Taps are normalised when set; after that each output is computed
 * from the taps and the history in x and y, which then shifts by one sample. The stereo calls
 * check that the forms are of order 2, then pick one of two builds of the same kernel source. The
 * order-2 branch of run and stereoStep do the same arithmetic, so a change to one has to be made
 * in the other.
 */
#include "effects/zelp/IIRDirectForm.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>
#include <type_traits>

namespace zelp
{
bool IIRDirectForm::setTaps (const double* taps, int newOrder) noexcept
{
    // Checked before any tap is read, because the order sets both the index of a0 and how far b
    // and a are filled.
    if (newOrder < 1 || newOrder > maxOrder)
    {
        clear();
        return false;
    }
    // The a taps follow the order + 1 b taps. For order 2, a0 is taps[3], and {2, 4, 2, 2, -1,
    // 0.5} becomes b = {1, 2, 1} and a = {1, -0.5, 0.25}.
    const double a0 = taps[newOrder + 1];
    bool usable = a0 != 0.0;
    for (int i = 0; usable && i < 2 * newOrder + 2; ++i)
        usable = std::isfinite (taps[i]);
    if (! usable)
    {
        clear();
        return false;
    }

    // With the order unchanged the history stays, so a running filter continues from its last
    // samples under the new taps.
    if (newOrder != order)
    {
        order = newOrder;
        reset();
    }
    for (int i = 0; i <= order; ++i)
    {
        b[i] = taps[i] / a0;
        a[i] = taps[order + 1 + i] / a0;
    }
    a[0] = 1.0;
    return true;
}

// The old values stay in b and a, but order 0 keeps run from using them. processFloored still
// raises small inputs in this state.
void IIRDirectForm::clear() noexcept
{
    order = 0;
    reset();
}

// Zeroes the full arrays rather than the first order entries, so a later, higher order finds no
// old samples further up.
void IIRDirectForm::reset() noexcept
{
    std::fill (std::begin (x), std::end (x), 0.0);
    std::fill (std::begin (y), std::end (y), 0.0);
}

namespace
{
    /** The floored input: magnitudes below the floor take it, with the sign of a nonzero
        sample. A branch rather than selects: audio and digital silence each keep to one
        side for long runs, so it predicts well and adds less to every frame. */
    inline float directFormFloored (float x, float inputFloor) noexcept
    {
        // With a floor of 0.001, -0.0004 becomes -0.001 and 0 becomes 0.001. A NaN fails the
        // comparison and passes through to the recursion's own check.
        if (std::abs (x) < inputFloor)
            return x < 0.0f ? -inputFloor : inputFloor;
        return x;
    }
} // namespace

void IIRDirectForm::process (float* samples, int count, float zeroBand) noexcept
{
    run<false> (samples, count, zeroBand, 0.0f);
}

void IIRDirectForm::processFloored (float* samples, int count, float zeroBand, float inputFloor) noexcept
{
    run<true> (samples, count, zeroBand, inputFloor);
}

struct IIRDirectForm::StereoAccess
{
    /** One stage of both channels: lane 0 the left form, lane 1 the right. */
    struct Lanes
    {
        __m128d b0, b1, b2, a1, a2;
        __m128d x1, x2, y1, y2;
        __m128 zeroBand, floor, negativeFloor;
    };

    // Gathers both forms into lanes. The initialisers are positional, so they must follow the
    // field order of Lanes, and the _mm_set calls take the highest lane first, which is why the
    // right form is written before the left.
    static Lanes load (const Stage& l, const Stage& r) noexcept
    {
        const auto& f = *l.form;
        const auto& g = *r.form;
        return { _mm_set_pd (g.b[0], f.b[0]), _mm_set_pd (g.b[1], f.b[1]), _mm_set_pd (g.b[2], f.b[2]),
                 _mm_set_pd (g.a[1], f.a[1]), _mm_set_pd (g.a[2], f.a[2]), _mm_set_pd (g.x[0], f.x[0]),
                 _mm_set_pd (g.x[1], f.x[1]), _mm_set_pd (g.y[0], f.y[0]), _mm_set_pd (g.y[1], f.y[1]),
                 _mm_set_ps (0.0f, 0.0f, r.zeroBand, l.zeroBand), _mm_set_ps (0.0f, 0.0f, r.inputFloor, l.inputFloor),
                 _mm_set_ps (0.0f, 0.0f, -r.inputFloor, -l.inputFloor) };
    }

    // Writes back the history alone, since the taps do not change while filtering. Index 0 is the
    // newest sample, as in load.
    static void store (const Lanes& lanes, const Stage& l, const Stage& r) noexcept
    {
        double values[2];
        const auto put = [&values] (__m128d v, double& left, double& right)
        {
            _mm_storeu_pd (values, v);
            left = values[0];
            right = values[1];
        };
        put (lanes.x1, l.form->x[0], r.form->x[0]);
        put (lanes.x2, l.form->x[1], r.form->x[1]);
        put (lanes.y1, l.form->y[0], r.form->y[0]);
        put (lanes.y2, l.form->y[1], r.form->y[1]);
    }
};

namespace
{
    using StereoLanes = IIRDirectForm::StereoAccess::Lanes;

    struct SettledOutput
    {
        __m128d out;
        __m128 rounded;
    };

    /** The zero band and a non-finite output, lane by lane, as the one-channel recursion
        treats them: rare, so kept out of the loop's registers. */
    [[gnu::noinline]] SettledOutput settleStereoLanes (StereoLanes& s, __m128d out, __m128 rounded, int zeroed, int nonFinite) noexcept
    {
        alignas (16) double o[2], x1[2], y1[2], y2[2];
        alignas (16) float r[4];
        _mm_store_pd (o, out);
        _mm_store_pd (x1, s.x1);
        _mm_store_pd (y1, s.y1);
        _mm_store_pd (y2, s.y2);
        _mm_store_ps (r, rounded);
        for (int lane = 0; lane < 2; ++lane)
        {
            if (((zeroed | nonFinite) & (1 << lane)) == 0)
                continue;
            // Clearing x1, y1 and y2 is enough: the caller then overwrites x2 with x1, so nothing
            // older survives. With zeroed = 1 and nonFinite = 2, lane 0 only has its output set to
            // 0, while lane 1 also loses its history.
            if ((nonFinite & (1 << lane)) != 0)
                x1[lane] = y1[lane] = y2[lane] = 0.0;
            o[lane] = 0.0;
            r[lane] = 0.0f;
        }
        s.x1 = _mm_load_pd (x1);
        s.y1 = _mm_load_pd (y1);
        s.y2 = _mm_load_pd (y2);
        return { _mm_load_pd (o), _mm_load_ps (r) };
    }

    /** One sample of one stage on both channels; in holds the two inputs in lanes 0 and 1. */
    inline __m128 stereoStep (StereoLanes& s, __m128 in) noexcept
    {
        // Only the sign bit is set in -0.0, so andnot with this mask gives the absolute value.
        const __m128 signBit = _mm_set1_ps (-0.0f);
        const __m128d signBitDouble = _mm_set1_pd (-0.0);
        const __m128d infinity = _mm_set1_pd (std::numeric_limits<double>::infinity());

        // The input floor: magnitudes below it take it, with the sign of a negative sample.
        const __m128 small = _mm_cmplt_ps (_mm_andnot_ps (signBit, in), s.floor);
        // Negative zero does not compare below zero, so it takes the positive floor, as in
        // directFormFloored.
        const __m128 negative = _mm_cmplt_ps (in, _mm_setzero_ps());
        const __m128 raised = _mm_or_ps (_mm_and_ps (negative, s.negativeFloor), _mm_andnot_ps (negative, s.floor));
        in = _mm_or_ps (_mm_and_ps (small, raised), _mm_andnot_ps (small, in));

        const __m128d x = _mm_cvtps_pd (in);
        // The terms are added in the same order as in the order-2 branch of run. Rounding depends
        // on that order, so regrouping them would change the low bits.
        __m128d out = _mm_mul_pd (s.b0, x);
        out = _mm_add_pd (out, _mm_mul_pd (s.b1, s.x1));
        out = _mm_add_pd (out, _mm_mul_pd (s.b2, s.x2));
        out = _mm_sub_pd (out, _mm_mul_pd (s.a1, s.y1));
        out = _mm_sub_pd (out, _mm_mul_pd (s.a2, s.y2));
        __m128 rounded = _mm_cvtpd_ps (out);

        // The upper two float lanes hold 0 against a band of 0 and would test as zeroed on each
        // sample, so the mask keeps the two channel lanes.
        const int zeroed = _mm_movemask_ps (_mm_cmple_ps (_mm_andnot_ps (signBit, rounded), s.zeroBand)) & 3;
        // Not-less-than is also true for NaN, so one comparison catches NaN and both infinities.
        const int nonFinite = _mm_movemask_pd (_mm_cmpnlt_pd (_mm_andnot_pd (signBitDouble, out), infinity));
        if ((zeroed | nonFinite) != 0)
        {
            const auto settled = settleStereoLanes (s, out, rounded, zeroed, nonFinite);
            out = settled.out;
            rounded = settled.rounded;
        }

        // Shifts after settling, so a cleared x1 and y1 also reach x2 and y2. Each older slot must
        // be written before the newer one is replaced.
        s.x2 = s.x1;
        // An input that is NaN or infinite enters the history as 0; otherwise it would spoil the
        // outputs of the next two samples.
        s.x1 = _mm_and_pd (_mm_cmplt_pd (_mm_andnot_pd (signBitDouble, x), infinity), x);
        s.y2 = s.y1;
        s.y1 = out;
        return rounded;
    }
} // namespace

// Internal to this file, as the rest of the stereo chain is.
namespace
{
namespace plainIsa
{
#include "effects/zelp/IIRStereoKernel.inc"
} // namespace plainIsa

#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl")
#pragma GCC optimize("fp-contract=off")
namespace wideIsa
{
#include "effects/zelp/IIRStereoKernel.inc"
} // namespace wideIsa
#pragma GCC pop_options

    // The processor is queried once, when this file's globals are initialised, rather than on each
    // block.
    const bool wideKernel = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl");
    }();
    std::atomic<bool> wideAllowed { true };

    template <int stages, int pairs>
    void runChains (const IIRDirectForm::Stage* const* left, const IIRDirectForm::Stage* const* right, float* const* rows, int count) noexcept
    {
        // The switch is read once per call, so a block stays on one kernel to its end. The wide
        // build has fp-contract off because fused multiply-adds round once where the plain build
        // rounds twice, and the results would differ.
        if (wideKernel && wideAllowed.load (std::memory_order_relaxed))
            wideIsa::runMarkedChains<stages, pairs> (left, right, rows, count);
        else
            plainIsa::runMarkedChains<stages, pairs> (left, right, rows, count);
    }

    bool stereoStagesUsable (const IIRDirectForm::Stage* left, const IIRDirectForm::Stage* right, int stages) noexcept
    {
        for (int k = 0; k < stages; ++k)
            if (left[k].form == nullptr || right[k].form == nullptr || left[k].form->getOrder() != 2 || right[k].form->getOrder() != 2)
                return false;
        return true;
    }
} // namespace

// The return value reports the processor's ability, whatever is passed in. Relaxed order is enough
// because the flag guards no other data.
bool IIRDirectForm::allowWideKernel (bool allowed) noexcept
{
    wideAllowed.store (allowed, std::memory_order_relaxed);
    return wideKernel;
}

bool IIRDirectForm::runStereoChain (const Stage* left, const Stage* right, int stages, float* leftSamples, float* rightSamples,
                                    int count) noexcept
{
    // Tested before count, so unusable stages give false even for an empty block. The range check
    // comes first and bounds the reads of left and right.
    if (stages < 1 || stages > maxStereoStages || ! stereoStagesUsable (left, right, stages))
        return false;
    if (count <= 0)
        return true;
    float* rows[2] { leftSamples, rightSamples };
    switch (stages)
    {
        case 1: runChains<1, 1> (&left, &right, rows, count); break;
        case 2: runChains<2, 1> (&left, &right, rows, count); break;
        // Only 3 can arrive here. Raising maxStereoStages needs a further case, or longer chains
        // would run just three stages.
        default: runChains<3, 1> (&left, &right, rows, count); break;
    }
    return true;
}

bool IIRDirectForm::runStereoPair (const Stage& firstLeft, const Stage& firstRight, float* const* firstRows, const Stage& secondLeft,
                                   const Stage& secondRight, float* const* secondRows, int count) noexcept
{
    if (! stereoStagesUsable (&firstLeft, &firstRight, 1) || ! stereoStagesUsable (&secondLeft, &secondRight, 1))
        return false;
    if (count <= 0)
        return true;
    const Stage* left[2] { &firstLeft, &secondLeft };
    const Stage* right[2] { &firstRight, &secondRight };
    // Rows go in pairs, left then right, matching left[p] and right[p]: pair 1 uses rows 2 and 3.
    float* rows[4] { firstRows[0], firstRows[1], secondRows[0], secondRows[1] };
    runChains<1, 2> (left, right, rows, count);
    return true;
}

template <bool floorInputs>
void IIRDirectForm::run (float* samples, int count, float zeroBand, float inputFloor) noexcept
{
    if (order == 2)
    {
        // The common case (every second-order section) keeps its history in registers.
        const double b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[1], a2 = a[2];
        // These locals are the live history during the loop; x and y are out of date until the
        // write-back after it.
        double x1 = x[0], x2 = x[1], y1 = y[0], y2 = y[1];
        for (int n = 0; n < count; ++n)
        {
            float sample = samples[n];
            if constexpr (floorInputs)
                sample = directFormFloored (sample, inputFloor);
            const double in = sample;
            double out = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            float rounded = static_cast<float> (out);
            // A NaN fails the band comparison, hence the separate finite test. The band includes
            // its edge, so even a band of 0 turns -0 into +0.
            if (std::abs (rounded) <= zeroBand || ! std::isfinite (out))
            {
                // A non-finite input would poison the history for good: start again.
                if (! std::isfinite (out))
                    x1 = y1 = y2 = 0.0;
                out = 0.0;
                rounded = 0.0f;
            }
            x2 = x1;
            x1 = std::isfinite (in) ? in : 0.0;
            y2 = y1;
            y1 = out;
            samples[n] = rounded;
        }
        x[0] = x1;
        x[1] = x2;
        y[0] = y1;
        y[1] = y2;
        return;
    }

    if constexpr (floorInputs)
    {
        // Without a recursion the floored input is the output.
        if (order == 0)
        {
            for (int n = 0; n < count; ++n)
                samples[n] = directFormFloored (samples[n], inputFloor);
            return;
        }
    }

    for (int n = 0; n < count && order > 0; ++n)
    {
        float sample = samples[n];
        if constexpr (floorInputs)
            sample = directFormFloored (sample, inputFloor);
        const double in = sample;
        double out = b[0] * in;
        for (int k = 0; k < order; ++k)
            out += b[k + 1] * x[k] - a[k + 1] * y[k];
        float rounded = static_cast<float> (out);
        // With b = {1, 0}, a = {1, -0.5}, a band of 0.1 and no floor, an impulse of 1 gives 1,
        // 0.5, 0.25, 0.125; the next value, 0.0625, becomes 0. That 0 also enters the history, so
        // the tail ends there.
        if (std::abs (rounded) <= zeroBand || ! std::isfinite (out))
        {
            if (! std::isfinite (out))
                reset();
            out = 0.0;
            rounded = 0.0f;
        }
        // Moves from the oldest slot down, so each value is copied before it is overwritten.
        for (int k = order - 1; k > 0; --k)
        {
            x[k] = x[k - 1];
            y[k] = y[k - 1];
        }
        x[0] = std::isfinite (in) ? in : 0.0;
        y[0] = out;
        samples[n] = rounded;
    }
}
} // namespace zelp
