#pragma once

namespace mofx
{
/** The delay plug-in's output limiter with its fixed settings: threshold 1, output gain 1,
    attack coefficient 10^-0.3, release coefficient 10^-2.3, hard law. One gain for both
    channels, driven by the louder channel.

    The gain never drops below the value that brings the current frame to the threshold and
    never rises above it, so its output stays within 1.125 x threshold (the attack law's
    first step) whatever it is fed. Audio side of one plug-in instance. */
class Limiter
{
public:
    static constexpr double threshold = 1.0;
    static constexpr double outputGain = 1.0;
    static constexpr double attack = 0.5011872336272722;
    static constexpr double release = 0.005011872336272725;

    /** Limits one frame in place. */
    void process (float& left, float& right) noexcept;

    double getGain() const noexcept { return gain; }

private:
    double gain = 1.0;
};
} // namespace mofx
