#pragma once

#include <cstdint>
#include <memory>

namespace vorx
{
/** The time-stretch engine under ElastiqueStretcher: changes the tempo and the pitch of
    planar audio independently. It works by pull: ask `getFramesNeeded` how much input an
    output count takes, render exactly that much input, and `process` turns it into exactly
    the output count asked for.

        auto kit = TimeStretchKit::create ({ 256, 2, 44100.0f, 1, 0.1f });
        float pitch = 1.0f;
        kit->setStretchAndPitch (1.0f / tempo, pitch);
        const int n = kit->getFramesNeeded (256);
        // render n frames into in, then
        const int written = kit->process (in, n, out, 256);

    One instance serves one stream, and one thread at a time calls it. Creation (any thread
    but the audio thread) sizes every buffer for the largest call and the whole supported
    tempo range, so processing, tempo changes and flushes allocate nothing afterwards. A
    pitch change redesigns the engine's anti-alias filter and allocates: change the pitch
    off the audio thread (the pads never change it). */
class TimeStretchKit
{
public:
    struct Settings
    {
        int maxOutputFramesPerCall = 256; ///< 1..1024
        int numChannels = 2;              ///< 1..16
        float sampleRate = 44100.0f;      ///< 8,000..192,000 Hz
        int mode = 1;                     ///< 1 = the lighter search for splice points
        float minCombinedFactor = 0.1f;   ///< lowest pitch x stretch; above 0
        bool passThroughAtUnity = true;   ///< false: the engine runs at tempo 1 and pitch 1 too
    };

    /** Null when a setting is out of range or the engine cannot be built. */
    static std::unique_ptr<TimeStretchKit> create (const Settings&);

    virtual ~TimeStretchKit() = default;

    /** stretch = output duration over input duration (1 / tempo), clamped to 0.25..10; the
        pitch is clamped so that pitch x stretch stays within the combined factor range, and
        the value applied is written back. */
    virtual void setStretchAndPitch (float stretch, float& pitch) = 0;

    /** Input frames the next `process` for outputFrames needs (0 when enough is buffered);
        -1 when outputFrames exceeds the maximum per call. */
    virtual int getFramesNeeded (int outputFrames) = 0;

    /** As getFramesNeeded, for a call of up to getMaxInputFrames output frames, while the
        input passes by alone at unity (see getUnityLatency) and the factors stay there;
        -1 otherwise, when the caller goes back to calls of the maximum. */
    virtual int getFramesNeededPassingBy (int /*outputFrames*/) { return -1; }

    /** The most `getFramesNeeded` ever answers. */
    virtual int getMaxInputFrames() const = 0;

    /** Takes numInputFrames (the answer of the last `getFramesNeeded`, or of
        `getFramesNeededPassingBy` for a longer call) and writes
        numOutputFrames; input and output may be the same buffers. Answers how many output
        frames it wrote, from the start: numOutputFrames unless the engine ran short, when
        the frames after those written are undefined. -1 on a failure (an argument out of
        range), when every output frame is undefined. */
    virtual int process (const float* const* input, int numInputFrames, float* const* output, int numOutputFrames) = 0;

    /** Drops every frame held inside and starts again from silence at time position 0. */
    virtual void flush() = 0;

    /** The input frame that the output delivered so far has reached, counted from the
        creation or the last flush. */
    virtual std::int64_t getTimePosition() const = 0;

    /** How many frames later than it went in an input frame comes out at tempo 1 and
        pitch 1, through the engine and through the pass-by alike. */
    virtual int getUnityLatency() const { return 0; }

    /** Streams started together complete their processing batches together; a different
        phase (any integer, eight apart repeat) moves this stream's batches by a few frames
        from the next flush on. The first frames of a sound still come out first and on
        their frame; later splices fall a few frames elsewhere. Phase 0 is the default. */
    virtual void setBatchPhase (int) {}
};
} // namespace vorx
