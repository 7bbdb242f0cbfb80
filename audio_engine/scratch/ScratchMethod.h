#pragma once

#include "audio_engine/buffers/AlignedAudioBuffer.h"
#include "audio_engine/scratch/Scratch.h"
#include "audio_engine/scratch/ScratchGain.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace vorx
{
/** The stereo variable-speed resampler of the scratch stage: pulls its input source faster
    or slower than real time (0 to 20 times) and interpolates it with a windowed sinc that
    narrows with the speed above 1, so what is read faster is band-limited to the output
    rate instead of folding back as aliases.

    Its arithmetic steps in chunks of 8 frames: before each chunk the speed glide steps, and
    after it the gain ramps to the speed's gain on the selected curve and the read position
    is stored in single precision. While the speed glides it renders chunk by chunk; at a
    steady speed it renders runs of chunks (up to 1,024 frames, as many as the history
    holds: a 512-frame block is one run up to speed 8, runs are 200 frames at speed 20),
    each run's input fetched in one request and interpolated with the same per-chunk
    positions. At speed 1 on a whole frame the input is copied; above speed 1 a steady run
    takes the widened filter's taps from rows prepared once per speed, with the same sums
    as a glide's tap by tap look-up. A glide that ends at speed 1 rounds the read position
    once to the nearest frame (less than half a frame; the frames consumed count the move),
    so what follows is copied rather than filtered. Input frames
    are kept in a history of 101 frames behind the read position plus those read ahead for
    the filter's right wing; a reset starts again from silence with the read position on
    frame 101.

        ScratchMethod method;
        method.setSource (&input, true);
        method.setSpeed (1.5f, 50.0f);
        method.render (interleavedStereo, 512);        // 512 frames; input pulled as needed

    Buffers are sized at construction: render neither allocates nor locks. One thread at a
    time: the owner serialises the setters with rendering. The source is not owned. */
class ScratchMethod : public Scratch
{
public:
    static constexpr int numChannels = 2;
    static constexpr int chunkFrames = 8;
    /** Frames kept behind the read position: the widest filter wing (5 x 20) plus one. */
    static constexpr int historyFrames = 101;
    /** Input frames a run may fetch: a 512-frame block is one run up to speed 8. */
    static constexpr int maxRunInput = 4096;
    static constexpr int bufferFrames = maxRunInput + 2 * historyFrames + chunkFrames;

    ScratchMethod();
    ~ScratchMethod() override;
    ScratchMethod (const ScratchMethod&) = delete;
    ScratchMethod& operator= (const ScratchMethod&) = delete;

    /** A different source is stored, and with resetOnChange the history starts again. */
    void setSource (juce::AudioSource* source, bool resetOnChange);
    bool hasSource() const noexcept { return source != nullptr; }

    /** Renders frames of interleaved stereo; returns the frames rendered (0 without a source). */
    virtual int render (float* interleaved, int frames);

    /** Renders frames into one or two channel rows, as render and then taking the rows out
        of the interleaved frames would, to the last bit. A run that is a copy goes from the
        history and the source straight into the rows: only the frames the filter keeps are
        interleaved. Everything else is rendered into scratch (2 x frames floats) first. */
    int renderRows (float* const* rows, int channels, int frames, float* scratch);

    /** Input samples (interleaved, both channels) the next samples of output will need at
        the current speed. */
    virtual int inputSamplesFor (int samples);

    /** Forgets the history: silence behind the read position, which goes back to frame 101. */
    virtual void reset();

    /** The gain follows this speed instead of the playing one until cleared. */
    void setGainSpeedOverride (float speed) noexcept;
    void clearGainSpeedOverride() noexcept { useGainSpeedOverride = false; }
    void setGainCurve (int index) { gain.setCurve (index); }
    const ScratchGain& getGain() const noexcept { return gain; }

    /** Input frames consumed since the last call; read and zeroed by the owner per block. */
    double takeAdvancedFrames() noexcept;
    double getAdvancedFrames() const noexcept { return advancedFrames; }

    double getReadPosition() const noexcept { return readPosition; }

    /** At a steady speed of 1 on a whole frame the filter's output is the input itself, so
        it is copied instead of interpolated (on by default; the gain applies after either).
        Off, every chunk goes through the filter: for comparing the two in tests. */
    void setUnitySpeedCopy (bool enabled) noexcept { unitySpeedCopy = enabled; }

    /** The most frames one request to the source may ask for (what it was prepared for);
        a run that needs more fetches in parts. */
    void setLargestRequest (int frames) noexcept { largestRequest = std::max (frames, 1); }

    /** On by default. Off, every chunk fetches its own input and is filtered, and a glide
        ending at speed 1 leaves the read position where it is: the plain chunk-by-chunk
        rendering the runs are compared with in tests. */
    void setWholeRuns (bool enabled) noexcept { wholeRuns = enabled; }

    /** On by default: steady runs above speed 1 take the widened filter's taps from rows
        prepared once per speed. Off, every tap is looked up as a glide looks it up (the
        same output): for comparing the two in tests and benchmarks. */
    void setPreparedWideRows (bool enabled) noexcept { preparedWideRows = enabled; }

private:
    /** With rows, a run that is a copy goes into them at offset rowFrame (out is not
        written); any other run goes to out as without. */
    int renderRun (float* out, int frames, float* const* rows = nullptr, int channels = 0, int rowFrame = 0);
    /** The frames of a run rendered from a copy or through the filter; each fetches what
        the run needs beyond the needed (on entry, the valid) frames, which it raises, and
        answers the run's frames and the history's shift. */
    int copyRun (float* out, int frames, int& needed, int& shift);
    /** copyRun into channel rows: the frames read ahead come out of the history, the rest
        from the source's rows, and the history gets only the frames kept after the run,
        where it keeps them (the shift answered is 0). */
    int copyRunToRows (float* const* rows, int channels, int frames, int& needed, int& shift);
    int filterRun (float* out, int frames, float s, int& needed, int& shift);
    /** Steps the chunks of a run at speed s (up to frames, as many as the history holds)
        into runChunks, raising needed to the frames they read; answers the run's frames and
        where it leaves the read position and the history's shift. */
    int planRun (int frames, float s, int taps, int& needed, double& endPosition, int& shift) noexcept;
    void roundOntoWholeFrame() noexcept;
    void renderChunk (float* out, int n);
    void fetchInput (int frames);
    /** Asks the source for frames into sourceBuffer (in requests of largestRequest) and
        guards its rows against denormals. */
    void fetchRows (int frames);
    void applyGain (float* out, int frames, float s) noexcept;
    void applyGainToRows (float* const* rows, int channels, int frames, float s) noexcept;
    static int tapsFor (float s) noexcept;
    void interpolate (float* out, int n, const float* from, double x, double speed) noexcept;
    void interpolateNarrow (float* out, int n, const float* from, double x, double speed) const noexcept;
    /** The narrow filter for frames (a multiple of 4) that share one fraction, the first
        centred on centre: 2 x taps-per-wing taps, the left wing first. */
    static void interpolateFourFramesAtATime (float* out, int frames, const float* centre, const double* taps) noexcept;
    void interpolateWide (float* out, int n, const float* from, double x, double speed) const noexcept;
    /** The frames of the run planned in runChunks through the widened filter at speed s
        with its taps from wideRows: the same sums in the same order as interpolateWide. */
    void interpolateWideByRows (float* out, int n, float s) noexcept;
    bool prepareWideRows (double speed) noexcept;
    void holdLastFrame (float* out, int n) const noexcept;

    float* history = nullptr;      // interleaved frames, bufferFrames long and zeroed frames after
    double interpolatorSpeed = 1.0;
    float holdLeft = 0.0f, holdRight = 0.0f;
    double readPosition = historyFrames;
    // Valid input frames beyond frame 100 of the history: at least the taps of the last
    // chunk, more after a drop of speed, whose frames read ahead are kept, not skipped.
    int framesAhead = 0;
    juce::AudioSource* source = nullptr;
    AlignedAudioBuffer sourceBuffer { numChannels, bufferFrames };
    float gainSpeedOverride = 1.0f;
    bool useGainSpeedOverride = false;
    double advancedFrames = 0.0;
    ScratchGain gain;
    bool unitySpeedCopy = true;
    bool wholeRuns = true;
    bool preparedWideRows = true;
    int largestRequest = bufferFrames;
    // Set by each chunk of a glide, cleared by the first steady run after it.
    bool glided = false;
    // Whether the last run went into channel rows rather than interleaved frames.
    bool lastRunToRows = false;
    /** Where each chunk of the run being filtered starts: its position, relative to frame
        base of the history as it stands at the start of the run. */
    struct RunChunk
    {
        double start;
        int base;
    };
    static constexpr int maxRunChunks = 128;
    RunChunk runChunks[maxRunChunks] {};
    /** The widened filter's taps after the first of each wing, for one speed: a frame's wing
        whose first tap falls on table entry k continues with row k, every tap twice (once
        per channel), rows zero-padded to the longest. Built on the first steady run at a
        speed; a few thousand taps, against a tap by tap look-up of every frame. */
    static constexpr int wideRowsCapacity = 8192; // 6,580 at the most, near speed 18.8
    double* wideRows = nullptr;
    double wideRowsSpeed = 0.0;
    int wideRowCount = 0;
    int wideRowTaps = 0;
    bool wideRowsValid = false;
};
} // namespace vorx
