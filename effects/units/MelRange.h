#pragma once

#include <cmath>

namespace audio
{
/** A frequency range on the mel scale, so a normalised parameter 0..1 sweeps frequencies
    the way the ear hears them (toHz) and back (toNormal).

        audio::MelRange range (20.0, 22050.0);
        double hz = range.toHz (0.5);   // about 2 kHz, not 11 kHz

    A plain value. */
class MelRange
{
public:
    MelRange (double lowHz, double highHz) noexcept : melMin (hzToMel (lowHz)), melMax (hzToMel (highHz)) {}

    static double hzToMel (double hz) noexcept { return 1127.01048 * std::log (1.0 + hz / 700.0); }
    static double melToHz (double mel) noexcept { return 700.0 * (std::exp (mel / 1127.01048) - 1.0); }

    double toHz (double normal) const noexcept { return melToHz (melMin + normal * (melMax - melMin)); }
    /** The inverse of toHz; an empty range (both ends equal) gives 0. */
    double toNormal (double hz) const noexcept
    {
        const double span = melMax - melMin;
        return span != 0.0 ? (hzToMel (hz) - melMin) / span : 0.0;
    }

    double minHz() const noexcept { return melToHz (melMin); }
    double maxHz() const noexcept { return melToHz (melMax); }
    void setMinHz (double hz) noexcept { melMin = hzToMel (hz); }
    void setMaxHz (double hz) noexcept { melMax = hzToMel (hz); }

private:
    double melMin;
    double melMax;
};
} // namespace audio
