#include "audio_engine/warping/TimeStretchKit.h"

#include <SoundTouch.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <numbers>
#include <optional>
#include <vector>

namespace vorx
{
namespace
{
constexpr float minStretch = 0.25f;
constexpr float maxStretch = 10.0f;
constexpr float maxCombinedFactor = 10.0f;
constexpr int spliceMs = 20;
constexpr int searchMs = 10;
constexpr int crossFadeMs = 6;

/** SoundTouch takes and gives interleaved frames; these move a stereo run between that and
    two rows, four frames a step (plain copies, so the samples stay exactly as they are). */
void interleaveStereo (const float* left, const float* right, float* out, int n) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
    {
        const __m128 l = _mm_loadu_ps (left + i);
        const __m128 r = _mm_loadu_ps (right + i);
        _mm_storeu_ps (out + 2 * i, _mm_unpacklo_ps (l, r));
        _mm_storeu_ps (out + 2 * i + 4, _mm_unpackhi_ps (l, r));
    }
#endif
    for (; i < n; ++i)
    {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
}

void deinterleaveStereo (const float* in, float* left, float* right, int n) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
    {
        const __m128 a = _mm_loadu_ps (in + 2 * i);
        const __m128 b = _mm_loadu_ps (in + 2 * i + 4);
        _mm_storeu_ps (left + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (right + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
    }
#endif
    for (; i < n; ++i)
    {
        left[i] = in[2 * i];
        right[i] = in[2 * i + 1];
    }
}

/** TimeStretchKit over SoundTouch's WSOLA stretcher.

    SoundTouch pushes: input goes in, output appears in whole processing batches of a few
    tens of milliseconds. The pull contract is kept by asking for enough input to complete
    every batch the requested output still lacks, plus one: what a batch gives beyond the
    request waits in SoundTouch's output queue and is handed out first next time, when the
    answer is 0 until it runs low. The queue therefore never holds more than about two
    batches, and the answer never exceeds the bound worked out at creation.

    SoundTouch's queues grow on demand and never shrink: creation drives them through the
    deepest backlog and the longest burst the supported tempos can cause, so that the
    processing calls find them large enough.

    At tempo 1 and pitch 1 the engine's splices only copy its input (the search finds the
    seamless continuation), yet its correlation search and transposer cost most of a pad's
    render. There the output is read from a history of the input instead, at the point where
    the engine's output stood: found by matching the engine's last output against the
    history (it is an exact copy once the engine has run a few splices at tempo 1), or the
    nominal point (time position less the latency) when nothing matches; once alone it
    copies each call's input straight out and keeps only what runs ahead. Switching runs
    both paths over an equal-gain cross-fade as long as the engine's own splice cross-fade:
    the two are copies of one signal, so their levels add. Back to the engine, SoundTouch
    starts afresh on the input from the plain path's point; its first batch copies the
    input from there, so the fade joins two identical signals.

    Given a batch phase, an instance starts each engine run after a flush with a few frames
    of silence of that length (the output they make is dropped), so streams started
    together complete their batches in different calls instead of all in the same one. The
    first batch copies its input, so the sound's first frame still comes out first and on
    its frame; the later splices fall up to 6 ms elsewhere. */
class SoundTouchTimeStretchKit final : public TimeStretchKit
{
public:
    explicit SoundTouchTimeStretchKit (const Settings& s)
        : numChannels (s.numChannels), maxOutputFrames (s.maxOutputFramesPerCall), minCombinedFactor (s.minCombinedFactor),
          passThroughAtUnity (s.passThroughAtUnity), fadeFrames (std::max (1, static_cast<int> (std::lround (s.sampleRate * crossFadeMs / 1000.0f)))),
          searchFrames (static_cast<int> (std::lround (s.sampleRate * searchMs / 1000.0f))), sampleRate (s.sampleRate)
    {
        engine.setChannels (static_cast<uint> (numChannels));
        engine.setSampleRate (static_cast<uint> (std::lround (s.sampleRate)));
        engine.setSetting (SETTING_USE_QUICKSEEK, s.mode == 1 ? 1 : 0);
        engine.setSetting (SETTING_USE_AA_FILTER, 0);
        // Splices of 20 ms found within 10 ms: SoundTouch's own choice (40 to 90 ms found
        // within 15 to 20 ms, by tempo) places the start and end of a sound up to a splice
        // late or early at fast tempos, and at slow ones shifts each of the 1 / tempo copies
        // of an edge by up to the search window, so a stretched sound could come out longer
        // or shorter than asked by more than a 512-frame block. The shorter cross-fade keeps
        // the cost of the more frequent splices near what the longer ones cost.
        engine.setSetting (SETTING_SEQUENCE_MS, spliceMs);
        engine.setSetting (SETTING_SEEKWINDOW_MS, searchMs);
        engine.setSetting (SETTING_OVERLAP_MS, crossFadeMs);
        engine.setTempo (1.0);
        engine.setPitch (1.0);
        maxInputFrames = findMaxInputFrames();
        unitySequence = std::max (1, engine.getSetting (SETTING_NOMINAL_OUTPUT_SEQUENCE));
        plainBatch = std::clamp (engine.getSetting (SETTING_NOMINAL_INPUT_SEQUENCE), 1, maxInputFrames);
        // The first batch copies its first (splice - 2 cross-fades) frames: the lead-in stays
        // well inside them.
        maxLeadIn = std::max (0, static_cast<int> (s.sampleRate * static_cast<float> (spliceMs - 2 * crossFadeMs - 2) / 1000.0f));

        // The history reaches back over the engine's look-ahead (its input queue and its
        // output queue, a few batches at tempo 1), the search around it and a call.
        const int reach = 2 * maxInputFrames + 4 * (searchFrames + unitySequence) + tailFrames + maxOutputFrames;
        historyLength = 1;
        while (historyLength < reach)
            historyLength *= 2;
        history.assign (static_cast<size_t> (historyLength * numChannels), 0.0f);
        tail.assign (static_cast<size_t> (tailFrames * numChannels), 0.0f);
        silence.assign (static_cast<size_t> (std::max (1, maxLeadIn) * numChannels), 0.0f);
        interleavedInput.assign (static_cast<size_t> (std::min (maxInputFrames, feedFrames) * numChannels), 0.0f);
        interleavedOutput.assign (static_cast<size_t> (maxOutputFrames * numChannels), 0.0f);
        prewarm();
        unityLatency = measureUnityLatency();
        flush();
    }

    void setStretchAndPitch (float newStretch, float& newPitch) override
    {
        newStretch = std::clamp (newStretch, minStretch, maxStretch);
        if (! (newPitch > 0.0f))
            newPitch = pitch;
        newPitch = std::clamp (newPitch * newStretch, minCombinedFactor, maxCombinedFactor) / newStretch;

        if (newStretch != stretch)
        {
            stretch = newStretch;
            engine.setTempo (1.0 / static_cast<double> (stretch));
        }
        if (newPitch != pitch)
        {
            // At pitch 1 the transposer only copies; its filter would cost a 64-tap FIR.
            pitch = newPitch;
            engine.setSetting (SETTING_USE_AA_FILTER, pitch != 1.0f ? 1 : 0);
            engine.setPitch (static_cast<double> (pitch));
        }
    }

    int getFramesNeeded (int outputFrames) override
    {
        if (outputFrames > maxOutputFrames)
            return -1;
        choosePath();
        std::int64_t needed = 0;
        if (engineOn)
        {
            const int available = static_cast<int> (engine.numSamples()) - pendingDiscard;
            if (outputFrames > available)
            {
                const int asked = inputFor (outputFrames - available, static_cast<int> (engine.numUnprocessedSamples()));
                // Frames already in the history but not yet handed to the engine count too.
                needed = std::max<std::int64_t> (needed, asked - (pulled - fed));
            }
        }
        // Alone, the plain path takes what each call gives out (the scratch stage asks once per
        // block); while both paths run it reads ahead in the engine's batches at tempo 1.
        if (plainOn && readPoint + outputFrames > pulled)
            needed = std::max<std::int64_t> ({ needed, readPoint + outputFrames - pulled, engineOn ? plainBatch : 0 });
        return static_cast<int> (std::clamp<std::int64_t> (needed, 0, maxInputFrames));
    }

    int getFramesNeededPassingBy (int outputFrames) override
    {
        // Staying alone, the plain path only copies: a call may be as long as its input.
        if (outputFrames < 0 || outputFrames > maxInputFrames || ! atUnity() || ! passingAlone())
            return -1;
        return static_cast<int> (std::clamp<std::int64_t> (readPoint + outputFrames - pulled, 0, maxInputFrames));
    }

    int getMaxInputFrames() const override { return maxInputFrames; }

    int process (const float* const* input, int numInputFrames, float* const* output, int numOutputFrames) override
    {
        if (numInputFrames < 0 || numInputFrames > maxInputFrames || numOutputFrames < 0
            || numOutputFrames > (passingAlone() ? maxInputFrames : maxOutputFrames))
            return -1;
        // The engine alone, far from unity, needs no history: its input goes straight in.
        const bool keep = measuring || plainOn || settleUntil >= 0 || fed < pulled;
        if (keep && ! keeping)
            keptFrom = pulled;
        keeping = keep;
        const bool plainAlone = passingAlone();
        if (plainAlone)
            passPlain (input, numInputFrames, output, numOutputFrames);
        else if (keep)
            remember (input, numInputFrames);
        else
            pulled += numInputFrames;
        int written = numOutputFrames;
        int received = 0;
        bool direct = false;
        if (engineOn)
        {
            if (keep)
                feedEngine();
            else
                feedEngineDirectly (input, numInputFrames);
            if (pendingDiscard > 0)
                pendingDiscard -= static_cast<int> (engine.receiveSamples (static_cast<uint> (pendingDiscard)));
            if (pendingDiscard > 0)
                received = 0;
            else if (! plainOn && ! measuring && settleUntil < 0)
            {
                // The engine alone and no tail to keep: its output queue goes straight into
                // the rows, without the copy into interleavedOutput on the way (the pipe
                // interface's direct read, then the count-only receive that goes with it).
                received = std::min (static_cast<int> (engine.numSamples()), numOutputFrames);
                deinterleave (static_cast<soundtouch::FIFOSamplePipe&> (engine).ptrBegin(), output, received, numOutputFrames);
                engine.receiveSamples (static_cast<uint> (received));
                direct = true;
            }
            else
                received = static_cast<int> (engine.receiveSamples (interleavedOutput.data(), static_cast<uint> (numOutputFrames)));
            if (measuring || settleUntil >= 0)
                keepTail (received, numOutputFrames);
            else
                tailCount = 0;
            written = received;
        }
        if (! plainOn)
        {
            if (! direct)
                deinterleave (interleavedOutput.data(), output, received, numOutputFrames);
        }
        else if (! plainAlone)
        {
            mixPaths (output, received, numOutputFrames);
            written = numOutputFrames;
        }

        if (plainOn)
            readPoint += numOutputFrames;
        outputCount += numOutputFrames;
        if (towardPlain && plainWeight == fadeFrames)
            engineOn = false;
        if (! towardPlain && plainWeight == 0)
            plainOn = false;
        position += written / static_cast<double> (stretch);
        return written;
    }

    void flush() override
    {
        engine.clear();
        engineFresh = true;
        position = 0.0;
        pulled = fed = outputCount = keptFrom = 0;
        keeping = false;
        pendingDiscard = 0;
        settleUntil = -1;
        tailCount = 0;
        readPoint = -unityLatency;
        if (atUnity())
            usePlainAlone();
        else
            startEngine (false);
    }

    std::int64_t getTimePosition() const override { return static_cast<std::int64_t> (std::floor (position)); }

    void setBatchPhase (int phase) override
    {
        leadIn = maxLeadIn * (((phase % leadInPhases) + leadInPhases) % leadInPhases) / leadInPhases;
    }

    int getUnityLatency() const override { return unityLatency; }

private:
    bool atUnity() const noexcept { return passThroughAtUnity && stretch == 1.0f && pitch == 1.0f; }
    bool passingAlone() const noexcept { return plainOn && ! engineOn; }

    /** Moves towards the plain path at unity factors and towards the engine elsewhere. Before
        any output since a flush the path changes at once: nothing was heard to fade from. */
    void choosePath()
    {
        if (atUnity())
        {
            if (towardPlain)
                return;
            if (outputCount == 0)
            {
                readPoint = -unityLatency;
                usePlainAlone();
                return;
            }
            if (! plainOn)
            {
                // The output queued before the change and the splices that straddle it were
                // made at the old factors: the engine's output is a copy only after them.
                if (settleUntil < 0)
                    settleUntil = outputCount + static_cast<std::int64_t> (engine.numSamples()) + 2 * unitySequence;
                // And the history reaches back over the search around the nominal point.
                if (outputCount < settleUntil || getTimePosition() - unityLatency - searchFrames - tailFrames < keptFrom)
                    return;
                readPoint = findEngineOutput().value_or (getTimePosition() - unityLatency);
                plainOn = true;
            }
            settleUntil = -1;
            towardPlain = true;
            return;
        }
        settleUntil = -1;
        if (! towardPlain)
            return;
        if (outputCount == 0)
        {
            startEngine (false);
            return;
        }
        if (! engineOn)
            startEngine (true);
        towardPlain = false;
    }

    void usePlainAlone()
    {
        engineOn = false;
        plainOn = true;
        towardPlain = true;
        plainWeight = fadeFrames;
    }

    /** Starts SoundTouch afresh on the input from the plain path's read point (fading in
        from it when `fromPlain`), or from the history's start after a flush. */
    void startEngine (bool fromPlain)
    {
        if (! engineFresh)
            engine.clear();
        engineFresh = false;
        engineOn = true;
        tailCount = 0;
        pendingDiscard = 0;
        // Only a start after a flush gets the lead-in: from the plain path the fade must end
        // inside the first batch, which copies its input.
        if (! fromPlain && pitch == 1.0f && leadIn > 0)
        {
            engine.putSamples (silence.data(), static_cast<uint> (leadIn));
            pendingDiscard = leadIn;
        }
        if (fromPlain)
        {
            // A fresh engine already delays by the latency: what it makes first is dropped.
            fed = readPoint;
            pendingDiscard += unityLatency;
            plainOn = true;
        }
        else
        {
            fed = 0;
            plainOn = false;
            plainWeight = 0;
        }
        towardPlain = false;
    }

    /** The input frame that the engine's output at outputCount continues from, when its last
        frames copy the input near where the time position puts them. */
    std::optional<std::int64_t> findEngineOutput() const
    {
        const std::int64_t nominal = getTimePosition() - unityLatency;
        if (tailCount < tailFrames)
            return std::nullopt;
        float loudest = 0.0f;
        for (float v : tail)
            loudest = std::max (loudest, std::abs (v));
        // Silence matches everywhere.
        if (loudest < 1.0e-4f)
            return std::nullopt;
        const int first = static_cast<int> (outputCount % tailFrames);
        const auto tailAt = [&] (int c, int i) { return tail[static_cast<size_t> (c * tailFrames + (first + i) % tailFrames)]; };
        const std::int64_t oldest = std::max<std::int64_t> (keptFrom, pulled - historyLength);
        for (int d = 0; d <= 2 * searchFrames; ++d)
        {
            const std::int64_t x = nominal - tailFrames + ((d & 1) != 0 ? (d + 1) / 2 : -(d / 2));
            if (x < oldest || x + tailFrames > pulled)
                continue;
            bool same = true;
            for (int i = 0; i < tailFrames && same; ++i)
                for (int c = 0; c < numChannels && same; ++c)
                    same = std::abs (tailAt (c, i) - historyAt (c, x + i)) <= copyTolerance;
            if (same)
                return x + tailFrames;
        }
        return std::nullopt;
    }

    /** Runs a steady chord through the engine at tempo 1 and finds where it comes out: the
        lag found most often after each call (a splice now and then jumps by a period of the
        chord where the search misses the seamless continuation). */
    int measureUnityLatency()
    {
        const bool wasOn = passThroughAtUnity;
        const int ownLeadIn = leadIn;
        passThroughAtUnity = false;
        leadIn = 0;
        measuring = true;
        flush();
        const int rowLength = std::max (maxInputFrames, maxOutputFrames);
        std::vector<float> planar (static_cast<size_t> (rowLength * numChannels), 0.0f);
        std::vector<float*> rows;
        for (int c = 0; c < numChannels; ++c)
            rows.push_back (planar.data() + c * rowLength);
        std::vector<int> found (static_cast<size_t> (2 * searchFrames + 1), 0);
        const auto rate = static_cast<double> (sampleRate);
        std::int64_t frame = 0;
        // Half a second, at least a few dozen splices.
        const int calls = std::max (static_cast<int> (rate / 2) / maxOutputFrames, 40 * unitySequence / maxOutputFrames + 1);
        for (int call = 0; call < calls; ++call)
        {
            const int n = getFramesNeeded (maxOutputFrames);
            for (int i = 0; i < n; ++i, ++frame)
            {
                const double t = static_cast<double> (frame) / rate;
                const auto v = static_cast<float> (0.3 * std::sin (2.0 * std::numbers::pi * 220.0 * t) + 0.2 * std::sin (2.0 * std::numbers::pi * 331.7 * t));
                for (int c = 0; c < numChannels; ++c)
                    rows[static_cast<size_t> (c)][i] = v;
            }
            process (rows.data(), n, rows.data(), maxOutputFrames);
            if (outputCount < 2 * unitySequence)
                continue;
            if (const auto reached = findEngineOutput())
            {
                const std::int64_t lag = outputCount - *reached + searchFrames;
                if (lag >= 0 && lag < static_cast<std::int64_t> (found.size()))
                    ++found[static_cast<size_t> (lag)];
            }
        }
        passThroughAtUnity = wasOn;
        leadIn = ownLeadIn;
        measuring = false;
        const auto most = std::max_element (found.begin(), found.end());
        return *most > 0 ? std::max (0, static_cast<int> (most - found.begin()) - searchFrames) : 0;
    }

    float historyAt (int c, std::int64_t index) const
    {
        if (index < 0)
            return 0.0f;
        return history[static_cast<size_t> (c * historyLength + static_cast<int> (index & (historyLength - 1)))];
    }

    void remember (const float* const* input, int n)
    {
        rememberFrom (input, 0, n, pulled);
        pulled += n;
    }

    /** Input frames [first, first + n) into the history as frames from `frame` on. */
    void rememberFrom (const float* const* input, int first, int n, std::int64_t frame)
    {
        const int at = static_cast<int> (frame & (historyLength - 1));
        const int before = std::min (n, historyLength - at);
        for (int c = 0; c < numChannels; ++c)
        {
            float* row = history.data() + c * historyLength;
            std::copy (input[c] + first, input[c] + first + before, row + at);
            std::copy (input[c] + first + before, input[c] + first + n, row);
        }
    }

    void feedEngineDirectly (const float* const* input, int n)
    {
        // In short runs through a small buffer that stays in the cache: the engine copies
        // each run into its own queue at once, and goes on alike however its input is cut.
        for (int done = 0; done < n;)
        {
            const int run = std::min (n - done, feedFrames);
            float* out = interleavedInput.data();
            if (numChannels == 2)
                interleaveStereo (input[0] + done, input[1] + done, out, run);
            else
                for (int i = done; i < done + run; ++i)
                    for (int c = 0; c < numChannels; ++c)
                        *out++ = input[c][i];
            engine.putSamples (interleavedInput.data(), static_cast<uint> (run));
            done += run;
        }
        fed += n;
    }

    void feedEngine()
    {
        while (fed < pulled)
        {
            const int n = static_cast<int> (std::min<std::int64_t> (pulled - fed, interleavedInput.size() / static_cast<size_t> (numChannels)));
            float* out = interleavedInput.data();
            int i = 0;
            for (; i < n && fed + i < 0; ++i)
                for (int c = 0; c < numChannels; ++c)
                    *out++ = 0.0f;
            while (i < n)
            {
                const int at = static_cast<int> ((fed + i) & (historyLength - 1));
                const int run = std::min (n - i, historyLength - at);
                if (numChannels == 2)
                {
                    interleaveStereo (history.data() + at, history.data() + historyLength + at, out, run);
                    out += 2 * run;
                }
                else
                    for (int j = at; j < at + run; ++j)
                        for (int c = 0; c < numChannels; ++c)
                            *out++ = history[static_cast<size_t> (c * historyLength + j)];
                i += run;
            }
            engine.putSamples (interleavedInput.data(), static_cast<uint> (n));
            fed += n;
        }
    }

    /** The engine's last frames, for finding where its output stands; a short delivery
        breaks the run. */
    void keepTail (int received, int total)
    {
        if (received < total)
        {
            tailCount = 0;
            return;
        }
        const float* in = interleavedOutput.data();
        for (int i = std::max (0, total - tailFrames); i < total; ++i)
            for (int c = 0; c < numChannels; ++c)
                tail[static_cast<size_t> (c * tailFrames + static_cast<int> ((outputCount + i) % tailFrames))] = in[i * numChannels + c];
        tailCount = std::min (tailFrames, tailCount + total);
    }

    /** The plain path alone: output frames [readPoint, readPoint + n) come from the history
        up to `pulled` and from this call's input after it, each copied once. Only the input
        frames still ahead of the output go into the history: a switch to the engine feeds
        it from the read point on, and the search that finds the way back to the plain path
        only looks at frames the engine takes after the switch (its settling time at tempo 1
        outlasts the search window). The history then holds every frame from keptFrom on. */
    void passPlain (const float* const* input, int numInputFrames, float* const* output, int n)
    {
        const std::int64_t end = pulled + numInputFrames;
        // Silence before the first frame (the latency) and after the last one taken.
        const auto lead = static_cast<int> (std::clamp<std::int64_t> (-readPoint, 0, n));
        const auto fromHistory = static_cast<int> (std::clamp<std::int64_t> (pulled - readPoint, lead, n));
        const auto fromInput = static_cast<int> (std::clamp<std::int64_t> (end - readPoint, fromHistory, n)) - fromHistory;
        const auto firstPassed = static_cast<int> (std::clamp<std::int64_t> (readPoint + fromHistory - pulled, 0, numInputFrames));
        const auto firstKept = static_cast<int> (std::clamp<std::int64_t> (readPoint + n - pulled, 0, numInputFrames));

        // In this order the output may be the input's own buffers: the frames kept leave the
        // input first, the frames passed move before the history's overwrite theirs.
        rememberFrom (input, firstKept, numInputFrames - firstKept, pulled + firstKept);
        const int at = static_cast<int> ((readPoint + lead) & (historyLength - 1));
        const int before = std::min (fromHistory - lead, historyLength - at);
        for (int c = 0; c < numChannels; ++c)
        {
            if (fromInput > 0)
                std::memmove (output[c] + fromHistory, input[c] + firstPassed, static_cast<size_t> (fromInput) * sizeof (float));
            const float* row = history.data() + c * historyLength;
            std::fill (output[c], output[c] + lead, 0.0f);
            std::copy (row + at, row + at + before, output[c] + lead);
            std::copy (row, row + (fromHistory - lead - before), output[c] + lead + before);
            std::fill (output[c] + fromHistory + fromInput, output[c] + n, 0.0f);
        }
        if (firstKept > 0)
            keptFrom = std::max (keptFrom, pulled + firstKept);
        pulled = end;
    }

    void mixPaths (float* const* output, int received, int n)
    {
        const float step = 1.0f / static_cast<float> (fadeFrames);
        for (int i = 0; i < n; ++i)
        {
            plainWeight = towardPlain ? std::min (fadeFrames, plainWeight + 1) : std::max (0, plainWeight - 1);
            const float g = static_cast<float> (plainWeight) * step;
            for (int c = 0; c < numChannels; ++c)
            {
                const float made = i < received ? interleavedOutput[static_cast<size_t> (i * numChannels + c)] : 0.0f;
                const float plain = readPoint + i < pulled ? historyAt (c, readPoint + i) : 0.0f;
                output[c][i] = made + g * (plain - made);
            }
        }
    }

    /** Input that completes enough batches for `missing` more output frames, with
        `unprocessed` frames already waiting inside. */
    int inputFor (int missing, int unprocessed) const
    {
        // Behind a transposer (pitch up to 1) the waiting frames are counted after it.
        const double waiting = unprocessed * (pitch <= 1.0f ? static_cast<double> (pitch) : 1.0);
        // The transposer after the stretcher (pitch above 1) rounds each batch either way.
        const int batchOut = std::max (1, engine.getSetting (SETTING_NOMINAL_OUTPUT_SEQUENCE) - 1);
        const int batchIn = engine.getSetting (SETTING_NOMINAL_INPUT_SEQUENCE) + 2;
        const int firstBatch = engine.getSetting (SETTING_INITIAL_LATENCY);
        // One batch more than the count: the first batch after a flush is shorter.
        const int batches = (missing + batchOut - 1) / batchOut + 1;
        const auto needed = static_cast<int> (std::ceil (firstBatch + (batches - 1) * static_cast<double> (batchIn) - waiting));
        return std::max (1, needed);
    }

    /** The largest answer over the supported stretches and pitches, from an empty engine
        (waiting frames and queued output only lower it), with a margin for the points
        between the ones tried and for the lead-in. */
    int findMaxInputFrames()
    {
        int largest = 0;
        for (float p : { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f })
            for (int i = 0; i <= 64; ++i)
            {
                float applied = p;
                setStretchAndPitch (minStretch * std::pow (maxStretch / minStretch, static_cast<float> (i) / 64.0f), applied);
                largest = std::max (largest, inputFor (maxOutputFrames, 0));
            }
        float unity = 1.0f;
        setStretchAndPitch (1.0f, unity);
        return largest + largest / 4 + 64;
    }
    void prewarm()
    {
        float unity = 1.0f;
        std::vector<float> zeros;
        const auto putSilence = [&] (int frames) {
            zeros.assign (static_cast<size_t> (frames * numChannels), 0.0f);
            engine.putSamples (zeros.data(), static_cast<uint> (frames));
        };

        // The deepest input queue: what is waiting plus what a call adds never exceeds the
        // largest answer, and a whole one in a single call fills every queue on the way in.
        setStretchAndPitch (minStretch, unity);
        const int deepest = engine.getSetting (SETTING_INITIAL_LATENCY);
        putSilence (maxInputFrames);
        engine.clear();

        // The longest output burst: a switch to the slowest tempo with that backlog waiting
        // turns all of it into batches at once.
        setStretchAndPitch (maxStretch, unity);
        const int slowest = engine.getSetting (SETTING_INITIAL_LATENCY);
        const int skip = std::max (1, engine.getSetting (SETTING_NOMINAL_INPUT_SEQUENCE));
        const int burst = ((deepest - slowest) / skip + 2) * engine.getSetting (SETTING_NOMINAL_OUTPUT_SEQUENCE) + 2 * maxOutputFrames;
        putSilence (inputFor (burst, 0));
        engine.clear();

        // Ordinary calls from a clean start across the range.
        const int rowLength = std::max (maxInputFrames, maxOutputFrames);
        std::vector<float> planar (static_cast<size_t> (rowLength * numChannels), 0.0f);
        std::vector<float*> rows;
        for (int c = 0; c < numChannels; ++c)
            rows.push_back (planar.data() + c * rowLength);
        const bool passing = passThroughAtUnity;
        passThroughAtUnity = false;
        for (float s : { minStretch, 0.5f, 1.0f, 2.0f, maxStretch })
        {
            setStretchAndPitch (s, unity);
            for (int call = 0; call < 16; ++call)
                process (rows.data(), getFramesNeeded (maxOutputFrames), rows.data(), maxOutputFrames);
            flush();
        }
        // Switches to and from the plain path, where both run at once.
        passThroughAtUnity = passing;
        for (float s : { 1.0f, 0.9f, 1.0f, minStretch, 1.0f, maxStretch, 1.0f })
        {
            setStretchAndPitch (s, unity);
            for (int call = 0; call < 8 * (unitySequence + maxOutputFrames) / maxOutputFrames; ++call)
                process (rows.data(), getFramesNeeded (maxOutputFrames), rows.data(), maxOutputFrames);
        }
        flush();
        setStretchAndPitch (1.0f, unity);
    }

    void deinterleave (const float* in, float* const* output, int received, int total)
    {
        if (numChannels == 2)
            deinterleaveStereo (in, output[0], output[1], received);
        else
            for (int i = 0; i < received; ++i)
                for (int c = 0; c < numChannels; ++c)
                    output[c][i] = *in++;
        for (int c = 0; c < numChannels; ++c)
            std::fill (output[c] + received, output[c] + total, 0.0f);
    }

    soundtouch::SoundTouch engine;
    int numChannels;
    int maxOutputFrames;
    int maxInputFrames = 0;
    float minCombinedFactor;
    bool passThroughAtUnity;
    const int fadeFrames;
    const int searchFrames;
    const float sampleRate;
    float stretch = 1.0f;
    float pitch = 1.0f;
    double position = 0.0;
    std::vector<float> interleavedInput, interleavedOutput;

    static constexpr int feedFrames = 256;
    static constexpr int leadInPhases = 8;
    static constexpr int tailFrames = 32;
    // The engine's splice cross-fade of a signal with itself rounds each sample (its gains
    // are summed step by step, so they stray from adding up to 1 by up to about 2e-5).
    static constexpr float copyTolerance = 1.0e-4f;
    int unitySequence = 1;
    int plainBatch = 1;
    int maxLeadIn = 0;
    int leadIn = 0;
    int unityLatency = 0;
    int historyLength = 1;
    std::vector<float> history, tail, silence;
    std::int64_t pulled = 0;      // input frames taken since the flush
    std::int64_t fed = 0;         // of them, handed to the engine
    std::int64_t readPoint = 0;   // the input frame the plain path outputs next
    std::int64_t outputCount = 0; // output frames made since the flush
    std::int64_t keptFrom = 0;    // the history holds every input frame from here on
    bool keeping = false;
    bool measuring = false; // while the latency is measured at creation
    std::int64_t settleUntil = -1;
    int pendingDiscard = 0;
    int tailCount = 0;
    int plainWeight = 0; // 0..fadeFrames: the plain path's share of the output
    bool engineOn = false, plainOn = false, towardPlain = false, engineFresh = true;
};
} // namespace

std::unique_ptr<TimeStretchKit> TimeStretchKit::create (const Settings& s)
{
    // SoundTouch refuses rates above 192 kHz and more than 16 channels.
    if (s.maxOutputFramesPerCall < 1 || s.maxOutputFramesPerCall > 1024 || s.numChannels < 1 || s.numChannels > 16
        || ! (s.sampleRate >= 8000.0f && s.sampleRate <= 192000.0f) || ! (s.minCombinedFactor > 0.0f && s.minCombinedFactor <= 1.0f))
        return nullptr;
    try
    {
        return std::make_unique<SoundTouchTimeStretchKit> (s);
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}
} // namespace vorx
