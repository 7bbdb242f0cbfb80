#include "effects/zelp/IIRDirectForm.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace zelp
{
bool IIRDirectForm::setTaps (const double* taps, int newOrder) noexcept
{
    if (newOrder < 1 || newOrder > maxOrder)
    {
        clear();
        return false;
    }
    const double a0 = taps[newOrder + 1];
    bool usable = a0 != 0.0;
    for (int i = 0; usable && i < 2 * newOrder + 2; ++i)
        usable = std::isfinite (taps[i]);
    if (! usable)
    {
        clear();
        return false;
    }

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

void IIRDirectForm::clear() noexcept
{
    order = 0;
    reset();
}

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
        const __m128 signBit = _mm_set1_ps (-0.0f);
        const __m128d signBitDouble = _mm_set1_pd (-0.0);
        const __m128d infinity = _mm_set1_pd (std::numeric_limits<double>::infinity());

        // The input floor: magnitudes below it take it, with the sign of a negative sample.
        const __m128 small = _mm_cmplt_ps (_mm_andnot_ps (signBit, in), s.floor);
        const __m128 negative = _mm_cmplt_ps (in, _mm_setzero_ps());
        const __m128 raised = _mm_or_ps (_mm_and_ps (negative, s.negativeFloor), _mm_andnot_ps (negative, s.floor));
        in = _mm_or_ps (_mm_and_ps (small, raised), _mm_andnot_ps (small, in));

        const __m128d x = _mm_cvtps_pd (in);
        __m128d out = _mm_mul_pd (s.b0, x);
        out = _mm_add_pd (out, _mm_mul_pd (s.b1, s.x1));
        out = _mm_add_pd (out, _mm_mul_pd (s.b2, s.x2));
        out = _mm_sub_pd (out, _mm_mul_pd (s.a1, s.y1));
        out = _mm_sub_pd (out, _mm_mul_pd (s.a2, s.y2));
        __m128 rounded = _mm_cvtpd_ps (out);

        const int zeroed = _mm_movemask_ps (_mm_cmple_ps (_mm_andnot_ps (signBit, rounded), s.zeroBand)) & 3;
        const int nonFinite = _mm_movemask_pd (_mm_cmpnlt_pd (_mm_andnot_pd (signBitDouble, out), infinity));
        if ((zeroed | nonFinite) != 0)
        {
            const auto settled = settleStereoLanes (s, out, rounded, zeroed, nonFinite);
            out = settled.out;
            rounded = settled.rounded;
        }

        s.x2 = s.x1;
        s.x1 = _mm_and_pd (_mm_cmplt_pd (_mm_andnot_pd (signBitDouble, x), infinity), x);
        s.y2 = s.y1;
        s.y1 = out;
        return rounded;
    }
} // namespace

namespace
{
    /** stereoStep for a block that meets neither the floor, the zero band nor a
        non-finite value: no selects and no branch. The caller proves the block was such
        (see runMarkedChains) or runs it again with stereoStep. */
    inline __m128 stereoStepPlain (StereoLanes& s, __m128 in) noexcept
    {
        const __m128d x = _mm_cvtps_pd (in);
        __m128d out = _mm_mul_pd (s.b0, x);
        out = _mm_add_pd (out, _mm_mul_pd (s.b1, s.x1));
        out = _mm_add_pd (out, _mm_mul_pd (s.b2, s.x2));
        out = _mm_sub_pd (out, _mm_mul_pd (s.a1, s.y1));
        out = _mm_sub_pd (out, _mm_mul_pd (s.a2, s.y2));
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = out;
        return _mm_cvtpd_ps (out);
    }

    /** Marks in `small` the lanes of v whose magnitude is at most the bound's lane. */
    inline void markSmall (__m128 v, __m128 bound, __m128& small) noexcept
    {
        small = _mm_or_ps (small, _mm_cmple_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), v), bound));
    }

    bool historyFinite (const StereoLanes& s) noexcept
    {
        const __m128d infinity = _mm_set1_pd (std::numeric_limits<double>::infinity());
        const __m128d signBit = _mm_set1_pd (-0.0);
        __m128d finite = _mm_cmplt_pd (_mm_andnot_pd (signBit, s.x1), infinity);
        finite = _mm_and_pd (finite, _mm_cmplt_pd (_mm_andnot_pd (signBit, s.x2), infinity));
        finite = _mm_and_pd (finite, _mm_cmplt_pd (_mm_andnot_pd (signBit, s.y1), infinity));
        finite = _mm_and_pd (finite, _mm_cmplt_pd (_mm_andnot_pd (signBit, s.y2), infinity));
        return _mm_movemask_pd (finite) == 3;
    }

    /** The most frames one pass keeps a copy of, to run them again when a lane needs the
        exact step. */
    constexpr int markedChunk = 256;

    /** `pairs` independent chains of `stages` stages, chain p over the row pair rows[2p],
        rows[2p + 1], all stages of every chain in one loop so each sample goes through the
        chain in registers and the chains' recursions overlap.

        A chunk first runs with stereoStepPlain, which is stereoStep exactly as long as no
        stage input is below its floor, no output is within the zero band and no output
        is non-finite. The first two show as a value at most max (the zero band before,
        the floor after) at a stage boundary, marked per sample; a non-finite output (a
        non-finite input makes one at once, 0 x inf included) stays in the history, since
        every later output takes it in through a1 y1, so a look at the history after the
        chunk finds it. Such a chunk goes again from its saved input and history with
        stereoStep: the result is sample for sample that of each stage in turn. */
    template <int stages, int pairs>
    void runMarkedChains (const IIRDirectForm::Stage* const* left, const IIRDirectForm::Stage* const* right, float* const* rows,
                          int count) noexcept
    {
        StereoLanes lanes[pairs * stages];
        __m128 bounds[pairs * (stages + 1)];
        for (int p = 0; p < pairs; ++p)
        {
            for (int k = 0; k < stages; ++k)
                lanes[p * stages + k] = IIRDirectForm::StereoAccess::load (left[p][k], right[p][k]);
            // Lanes 2 and 3 carry zeros through the chain: a bound below zero never marks them.
            const auto bound = [] (float l, float r) { return _mm_set_ps (-1.0f, -1.0f, r, l); };
            bounds[p * (stages + 1)] = bound (left[p][0].inputFloor, right[p][0].inputFloor);
            for (int k = 1; k < stages; ++k)
                bounds[p * (stages + 1) + k] = bound (std::max (left[p][k - 1].zeroBand, left[p][k].inputFloor),
                                                      std::max (right[p][k - 1].zeroBand, right[p][k].inputFloor));
            bounds[p * (stages + 1) + stages] = bound (left[p][stages - 1].zeroBand, right[p][stages - 1].zeroBand);
        }

        alignas (16) float saved[2 * pairs][markedChunk];
        bool exact = false;
        for (int start = 0; start < count; start += markedChunk)
        {
            const int frames = std::min (markedChunk, count - start);
            float* chunk[2 * pairs];
            for (int i = 0; i < 2 * pairs; ++i)
                chunk[i] = rows[i] + start;

            if (! exact)
            {
                for (int i = 0; i < 2 * pairs; ++i)
                    std::copy (chunk[i], chunk[i] + frames, saved[i]);
                StereoLanes work[pairs * stages];
                std::copy (std::begin (lanes), std::end (lanes), work);
                __m128 small = _mm_setzero_ps();
                for (int n = 0; n < frames; ++n)
#pragma GCC unroll 2
                    for (int p = 0; p < pairs; ++p)
                    {
                        float* l = chunk[2 * p];
                        float* r = chunk[2 * p + 1];
                        __m128 v = _mm_unpacklo_ps (_mm_load_ss (l + n), _mm_load_ss (r + n));
                        markSmall (v, bounds[p * (stages + 1)], small);
#pragma GCC unroll 3
                        for (int k = 0; k < stages; ++k)
                        {
                            v = stereoStepPlain (work[p * stages + k], v);
                            markSmall (v, bounds[p * (stages + 1) + k + 1], small);
                        }
                        _mm_store_ss (l + n, v);
                        _mm_store_ss (r + n, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
                    }
                bool plain = _mm_movemask_ps (small) == 0;
                for (int i = 0; plain && i < pairs * stages; ++i)
                    plain = historyFinite (work[i]);
                if (plain)
                {
                    std::copy (std::begin (work), std::end (work), lanes);
                    continue;
                }
                // Silence through a high pass keeps meeting the zero band: the rest of the
                // block goes the exact way at once instead of twice.
                exact = true;
                for (int i = 0; i < 2 * pairs; ++i)
                    std::copy (saved[i], saved[i] + frames, chunk[i]);
            }

            for (int n = 0; n < frames; ++n)
                for (int p = 0; p < pairs; ++p)
                {
                    float* l = chunk[2 * p];
                    float* r = chunk[2 * p + 1];
                    __m128 v = _mm_unpacklo_ps (_mm_load_ss (l + n), _mm_load_ss (r + n));
                    for (int k = 0; k < stages; ++k)
                        v = stereoStep (lanes[p * stages + k], v);
                    _mm_store_ss (l + n, v);
                    _mm_store_ss (r + n, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
                }
        }

        for (int p = 0; p < pairs; ++p)
            for (int k = 0; k < stages; ++k)
                IIRDirectForm::StereoAccess::store (lanes[p * stages + k], left[p][k], right[p][k]);
    }

    bool stereoStagesUsable (const IIRDirectForm::Stage* left, const IIRDirectForm::Stage* right, int stages) noexcept
    {
        for (int k = 0; k < stages; ++k)
            if (left[k].form == nullptr || right[k].form == nullptr || left[k].form->getOrder() != 2 || right[k].form->getOrder() != 2)
                return false;
        return true;
    }
} // namespace

bool IIRDirectForm::runStereoChain (const Stage* left, const Stage* right, int stages, float* leftSamples, float* rightSamples,
                                    int count) noexcept
{
    if (stages < 1 || stages > maxStereoStages || ! stereoStagesUsable (left, right, stages))
        return false;
    if (count <= 0)
        return true;
    float* rows[2] { leftSamples, rightSamples };
    switch (stages)
    {
        case 1: runMarkedChains<1, 1> (&left, &right, rows, count); break;
        case 2: runMarkedChains<2, 1> (&left, &right, rows, count); break;
        default: runMarkedChains<3, 1> (&left, &right, rows, count); break;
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
    float* rows[4] { firstRows[0], firstRows[1], secondRows[0], secondRows[1] };
    runMarkedChains<1, 2> (left, right, rows, count);
    return true;
}

template <bool floorInputs>
void IIRDirectForm::run (float* samples, int count, float zeroBand, float inputFloor) noexcept
{
    if (order == 2)
    {
        // The common case (every second-order section) keeps its history in registers.
        const double b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[1], a2 = a[2];
        double x1 = x[0], x2 = x[1], y1 = y[0], y2 = y[1];
        for (int n = 0; n < count; ++n)
        {
            float sample = samples[n];
            if constexpr (floorInputs)
                sample = directFormFloored (sample, inputFloor);
            const double in = sample;
            double out = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            float rounded = static_cast<float> (out);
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
        if (std::abs (rounded) <= zeroBand || ! std::isfinite (out))
        {
            if (! std::isfinite (out))
                reset();
            out = 0.0;
            rounded = 0.0f;
        }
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
