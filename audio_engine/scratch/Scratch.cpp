/*
 * Works out the speed of each rendered chunk. setSpeed records where a glide starts and ends, and
 * updateSpeed turns the frames elapsed into a point between the two. Equal start and target speeds
 * mean that no glide is running.
 */
#include "audio_engine/scratch/Scratch.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorx
{
void Scratch::setSpeed (float speed, float ms) noexcept
{
    glideMs = ms;
    targetSpeed = std::isnan (speed) ? 0.0f : std::min (speed, maxSpeed);
    if (std::abs (ms) <= std::numeric_limits<float>::epsilon())
        currentSpeed = targetSpeed;
    startSpeed = currentSpeed;
    glideElapsed = 0;
}

void Scratch::updateSpeed (int n) noexcept
{
    previousSpeed = currentSpeed;
    if (startSpeed == targetSpeed)
    {
        glideElapsed = 0;
        currentSpeed = targetSpeed;
        return;
    }
    // At 44100 Hz, 100 ms is 4410 frames; in chunks of 8 the last chunk starts at 4408 and its
    // progress, 4408 / 4402, is clamped to 1 by the curve.
    const int glideFrames = juce::roundToInt (static_cast<float> (sampleRate) * glideMs / 1000.0f);
    if (glideElapsed >= glideFrames)
    {
        startSpeed = targetSpeed;
        glideElapsed = 0;
        currentSpeed = targetSpeed;
        return;
    }
    // The last chunk that starts before the glide's end reaches the target.
    const double progress = glideFrames == n ? 1.0 : static_cast<double> (glideElapsed) / (glideFrames - n);
    glideElapsed += n;
    currentSpeed = static_cast<float> (startSpeed + (targetSpeed - startSpeed) * glideCurve (progress));
}
} // namespace vorx
