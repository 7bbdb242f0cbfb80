#include "audio_engine/scratch/ScratchFilter.h"

#include <cmath>
#include <numbers>

namespace vorx
{
namespace
{
    constexpr double scratchKaiserBeta = 8.0;

    // Modified Bessel function of the first kind, order 0, by its power series (converges
    // to double precision well within 40 terms for the arguments used here, at most 8).
    double besselI0 (double x)
    {
        double sum = 1.0, term = 1.0;
        const double quarterSquare = x * x / 4.0;
        for (int k = 1; k < 60 && term > sum * 1.0e-18; ++k)
        {
            term *= quarterSquare / (static_cast<double> (k) * k);
            sum += term;
        }
        return sum;
    }

    ScratchFilter makeScratchFilter()
    {
        ScratchFilter table;
        for (int i = 0; i <= ScratchFilter::length; ++i)
        {
            const double here = ScratchFilter::exactCoefficient (i);
            table.coefficient[static_cast<std::size_t> (i)] = static_cast<float> (here);
            table.difference[static_cast<std::size_t> (i)] =
                i < ScratchFilter::length ? static_cast<float> (ScratchFilter::exactCoefficient (i + 1) - here) : 0.0f;
        }
        return table;
    }
}

double ScratchFilter::exactCoefficient (double i)
{
    if (i <= 0.0)
        return 1.0;
    if (i >= length)
        return 0.0;
    // sin (pi k) comes out near 1e-16, not 0: exact zeros at the crossings make the
    // interpolation on a whole frame the input itself.
    if (std::fmod (i, static_cast<double> (entriesPerCrossing)) == 0.0)
        return 0.0;
    const double x = i / entriesPerCrossing;
    const double sinc = std::sin (std::numbers::pi * x) / (std::numbers::pi * x);
    const double ratio = i / length;
    const double window = besselI0 (scratchKaiserBeta * std::sqrt (1.0 - ratio * ratio)) / besselI0 (scratchKaiserBeta);
    return sinc * window;
}

const ScratchFilter& ScratchFilter::get()
{
    static const ScratchFilter table = makeScratchFilter();
    return table;
}
} // namespace vorx
