#pragma once

namespace vorx
{
/** The speed of the scratch resampler and its glide: a new speed is reached over a glide
    time, moving once per chunk of frames along the glide curve (linear), or at once with
    a glide of 0. Speeds above 20 are taken as 20.

        scratch.setSampleRate (44100);
        scratch.setSpeed (2.0f, 100.0f);   // from the current speed to 2 over 100 ms

    Base of ScratchMethod, which steps the glide before each chunk it renders; like it,
    used from one thread at a time (the warping source calls the setters on the thread
    that renders). */
class Scratch
{
public:
    static constexpr float maxSpeed = 20.0f;

    virtual ~Scratch() = default;

    /** Glides to speed over glideMs (at once when glideMs is 0). A speed that is not a
        number is taken as 0; a negative speed is kept (the resampler renders it as 0). */
    void setSpeed (float speed, float glideMs) noexcept;
    /** Glides over the default glide time. */
    void setSpeed (float speed) noexcept { setSpeed (speed, defaultGlideMs); }

    void setDefaultGlideMs (float ms) noexcept { defaultGlideMs = ms; }
    float getDefaultGlideMs() const noexcept { return defaultGlideMs; }
    float getCurrentSpeed() const noexcept { return currentSpeed; }
    float getTargetSpeed() const noexcept { return targetSpeed; }
    void setSampleRate (unsigned int rate) noexcept { sampleRate = rate; }
    unsigned int getSampleRate() const noexcept { return sampleRate; }

protected:
    /** Steps the glide before a chunk of n frames; currentSpeed is then the chunk's speed. */
    void updateSpeed (int n) noexcept;

    float startSpeed = 1.0f;
    float targetSpeed = 1.0f;
    float currentSpeed = 1.0f;
    float previousSpeed = 1.0f;
    unsigned int sampleRate = 44100;
    int glideElapsed = 0;
    double (*glideCurve) (double) = &linearGlide;
    float glideMs = 0.0f;
    float defaultGlideMs = 0.0f;

private:
    static double linearGlide (double x) noexcept { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }
};
} // namespace vorx
