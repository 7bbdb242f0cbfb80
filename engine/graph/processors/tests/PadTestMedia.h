#pragma once

#include "audio_engine/quantize/QuantizedActionTarget.h"
#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/sources/MediaSource.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/graph/processors/tests/FakeGraphSession.h"
#include "engine/graph/processors/tests/FunctionReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace pad_test
{
/** The value of media sample i on channel 0 (channel 1 holds its negative): every sample
    tells its own position, exactly (an integer over a power of two), and none is 0. */
inline float padMediaValue (std::int64_t i) { return static_cast<float> ((i % 1048576) + 1) / 1048576.0f; }

/** A stereo in-memory reader of padMediaValue; silence outside [0, length). */
class PadRampReader : public graph_test::FunctionReader
{
public:
    PadRampReader (std::int64_t length, double rate)
        : graph_test::FunctionReader ("PadRampReader", rate, length,
                                      graph_test::silentOutside (length, [] (int c, juce::int64 p) { return c == 0 ? padMediaValue (p) : -padMediaValue (p); }))
    {
    }
};

/** A stereo in-memory reader whose every sample is `level` (a constant, so gains read
    straight off the output); silence outside [0, length). */
class PadLevelReader : public graph_test::FunctionReader
{
public:
    PadLevelReader (std::int64_t length, double rate, float level, std::atomic<int>* deletions = nullptr)
        : graph_test::FunctionReader ("PadLevelReader", rate, length,
                                      graph_test::silentOutside (length, [level] (int, juce::int64) { return level; }), deletions)
    {
    }
};

/** deletions (when given) counts the readers deleted, that is the media sources gone with
    their last user. */
inline std::unique_ptr<vorx::MediaSource> makePadLevelMedia (std::int64_t length, double rate, float level = 0.5f,
                                                             std::atomic<int>* deletions = nullptr)
{
    return std::make_unique<vorx::MediaSource> (
        new vorx::ExtendedAudioFormatReader (new PadLevelReader (length, rate, level, deletions), true, true, false));
}

/** A media source over a PadRampReader of length samples at rate (whole in memory, so it
    plays without a read-ahead thread). */
inline std::unique_ptr<vorx::MediaSource> makePadTestMedia (std::int64_t length, double rate)
{
    return std::make_unique<vorx::MediaSource> (new vorx::ExtendedAudioFormatReader (new PadRampReader (length, rate), true, true, false));
}

/** What a pad hears of its processor: every notification with the thread it came on. */
class PadListenerProbe : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        ++count;
        if (index == PadProcessorIndices::playbackState)
        {
            ++playbackStates;
            lastPlaybackState.store (value);
        }
        if (index == PadProcessorIndices::loopEnd)
            ++loopEnds;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    struct PadProcessorIndices
    {
        static constexpr int playbackState = 3;
        static constexpr int loopEnd = 20;
    };

    std::atomic<int> count { 0 };
    std::atomic<int> playbackStates { 0 };
    std::atomic<int> loopEnds { 0 };
    std::atomic<float> lastPlaybackState { -1.0f };
};

/** The pad as its processor's quantised-action target: firing applies its pending play
    state, a start, through the processor (on the audio thread, inside the block). */
class PadLaunchDouble : public vorx::QuantizedActionTarget
{
public:
    explicit PadLaunchDouble (quelbrane_engine::PadAudioProcessor& p) : processor (p) {}

    bool performQuantizedAction() override
    {
        ++launches;
        processor.start (true);
        return true;
    }

    quelbrane_engine::PadAudioProcessor& processor;
    std::atomic<int> launches { 0 };
};

/** One pad processor in a fake session, rendered offline block by block; everything it
    rendered is kept in `played` (channel 0 and 1). */
struct PadRig
{
    PadRig (double rate, int blockSize, bool timeStretch = false) : rate (rate), blockSize (blockSize), pad ("pad", timeStretch, session)
    {
        session.clock.prepare (rate);
        pad.prepareToPlay (rate, blockSize);
    }

    ~PadRig() { pad.releaseResources(); }

    /** Installs a ramp media of length samples. */
    void load (std::int64_t length, double tempo = 0.0, int beats = 0, bool timeStretch = false)
    {
        pad.setMedia (makePadTestMedia (length, rate), timeStretch, tempo, beats);
    }

    /** Installs a constant-level media of length samples. */
    void loadLevel (std::int64_t length, float level = 0.5f, bool timeStretch = false)
    {
        pad.setMedia (makePadLevelMedia (length, rate, level), timeStretch, 0.0, 0);
    }

    /** One block with fn run first on the audio thread, inside the session's block. */
    const juce::AudioBuffer<float>& renderWith (const std::function<void()>& fn, int n = -1)
    {
        if (n < 0)
            n = blockSize;
        block.setSize (2, n, false, false, true);
        session.renderBlock (n, [this, &fn] {
            fn();
            pad.processBlock (block, midi);
        });
        for (int c = 0; c < 2; ++c)
            played[c].insert (played[c].end(), block.getReadPointer (c), block.getReadPointer (c) + n);
        return block;
    }

    /** One session block of n samples (the block size by default); answers the block. */
    const juce::AudioBuffer<float>& render (int n = -1)
    {
        if (n < 0)
            n = blockSize;
        block.setSize (2, n, false, false, true);
        session.renderBlock (n, [this] { pad.processBlock (block, midi); });
        for (int c = 0; c < 2; ++c)
            played[c].insert (played[c].end(), block.getReadPointer (c), block.getReadPointer (c) + n);
        return block;
    }

    void renderBlocks (int count)
    {
        for (int i = 0; i < count; ++i)
            render();
    }

    /** Delivers on the message thread what the audio thread deferred (retired chains). */
    void dispatch() { pad.dispatchPendingChange(); }

    double rate;
    int blockSize;
    graph_test::FakeGraphSession session;
    quelbrane_engine::PadAudioProcessor pad;
    juce::AudioBuffer<float> block { 2, 1 };
    juce::MidiBuffer midi;
    std::vector<float> played[2];
};
} // namespace pad_test
