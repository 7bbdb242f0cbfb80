#include "effects/zelp/IIRButterworth.h"

#include <cmath>
#include <complex>

namespace zelp::iirbutterworth
{
namespace
{
    constexpr int butterworthMaxOrder = 12;
    constexpr double butterworthPi = 3.141592653589793;

    using Complex = std::complex<double>;

    /** The coefficients of prod (1 - r_k z^-1), highest power of z first. */
    void butterworthExpand (const Complex* roots, int count, Complex* poly)
    {
        poly[0] = 1.0;
        for (int i = 1; i <= count; ++i)
            poly[i] = 0.0;
        for (int k = 0; k < count; ++k)
            for (int i = k + 1; i > 0; --i)
                poly[i] -= roots[k] * poly[i - 1];
    }
} // namespace

bool design (int order, double normalisedFrequency, bool highPass, double* taps)
{
    if (order < 1 || order > butterworthMaxOrder || ! (normalisedFrequency > 0.0 && normalisedFrequency < 0.5))
        return false;

    // Bilinear transform s = (1 - z^-1) / (1 + z^-1), so the pre-warped corner is tan (pi f).
    const double warped = std::tan (butterworthPi * normalisedFrequency);
    // The gain makes the response 1 where the numerator is largest, at z = 1 (or -1),
    // where the denominator is the product of (1 - p) (or 1 + p). Taken from the analogue
    // poles, 1 - p = -2s / (1 - s) and 1 + p = 2 / (1 - s) keep their precision, which
    // summing the expanded taps would cancel away at low corners.
    Complex poles[butterworthMaxOrder];
    Complex denominatorAtReference = 1.0;
    for (int k = 0; k < order; ++k)
    {
        const Complex prototype = std::polar (1.0, butterworthPi * (2.0 * k + order + 1.0) / (2.0 * order));
        const Complex s = highPass ? warped / prototype : warped * prototype;
        poles[k] = (1.0 + s) / (1.0 - s);
        denominatorAtReference *= (highPass ? 2.0 : -2.0 * s) / (1.0 - s);
    }
    const double gain = denominatorAtReference.real() / std::ldexp (1.0, order);

    Complex denominator[butterworthMaxOrder + 1];
    butterworthExpand (poles, order, denominator);

    // The zeros all sit at z = -1 (low-pass) or z = 1 (high-pass): binomial numerators.
    double a[butterworthMaxOrder + 1];
    for (int i = 0; i <= order; ++i)
        a[i] = denominator[i].real();
    double sign = 1.0;

    double binomial = 1.0;
    for (int i = 0; i <= order; ++i)
    {
        taps[i] = gain * binomial * (highPass ? sign : 1.0);
        taps[order + 1 + i] = a[i];
        binomial = binomial * (order - i) / (i + 1);
        sign = -sign;
    }
    return true;
}
} // namespace zelp::iirbutterworth
