#pragma once

#include "effects/fx/Fx.h"
#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/graph/processors/tests/FakeGraphSession.h"
#include "engine/graph/processors/tests/FunctionReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace group_test
{
using quelbrane_engine::ColumnEdition;
using quelbrane_engine::GroupAudioProcessor;
using quelbrane_engine::PadAudioProcessor;

/** The session's set of active drum pads, as a fixed array the audio thread reads without
    allocating. */
class DrumPadSet : public quelbrane_engine::ColumnSessionHooks
{
public:
    bool isActiveDrumPad (const PadAudioProcessor& pad) override
    {
        ++queries;
        for (int i = 0; i < count; ++i)
            if (pads[static_cast<std::size_t> (i)] == &pad)
                return true;
        return false;
    }

    void add (const PadAudioProcessor* pad) { pads[static_cast<std::size_t> (count++)] = pad; }

    std::array<const PadAudioProcessor*, 16> pads {};
    int count = 0;
    int queries = 0;
};

/** An in-memory float media: sample i of channel c is signal (c, i), for a fixed length. */
class SignalReader : public graph_test::FunctionReader
{
public:
    SignalReader (double rate, juce::int64 length, Value signalToPlay)
        : graph_test::FunctionReader ("Signal", rate, length, graph_test::silentOutside (length, std::move (signalToPlay)))
    {
    }
};

/** A column of the session's kind, prepared, with the session double, the drum-pad set and
    an offline block loop. Each block starts from what `fill` says is already in the
    session's block, so a test sees exactly what the column added. */
struct ColumnRig
{
    static constexpr double rate = 44100.0;
    static constexpr int blockSize = 512;

    explicit ColumnRig (int padCount, int columnIndex = 0, ColumnEdition edition = {}, vorx::MiniFx* miniFx = nullptr,
                        fx::LoopRollFx* loopRoll = nullptr)
    {
        fx::Fx::prepareScratch ({ rate, blockSize });
        column = std::make_unique<GroupAudioProcessor> ("Col" + juce::String (columnIndex + 1), columnIndex, padCount,
                                                        miniFx, loopRoll, session, drumPads, edition);
        column->prepareToPlay (rate, blockSize);
    }

    ~ColumnRig()
    {
        column->releaseResources();
        fx::Fx::releaseScratch();
    }

    /** One session block; the column's work is added to `before`. */
    void render (float before = 0.0f)
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), before, block.getNumSamples());
        session.renderBlock (blockSize, [this] { column->processBlock (block, midi); });
    }

    /** Gives pad i a media of the signal, looping, at the clock's tempo, without time
        stretch, and asks it to start (unsynced) at the next block. */
    void play (int padIndex, std::function<float (int, juce::int64)> signal, juce::int64 length = 44100)
    {
        auto* pad = column->getPad (padIndex);
        pad->setMedia (session.createMediaSource (std::make_unique<SignalReader> (rate, length, std::move (signal))), false, 0.0, 0);
        pad->setLooping (true);
        pad->start (false);
    }

    graph_test::FakeGraphSession session;
    DrumPadSet drumPads;
    std::unique_ptr<GroupAudioProcessor> column;
    juce::AudioBuffer<float> block { 2, blockSize };
    juce::MidiBuffer midi;
};

/** A constant level on both channels. */
inline std::function<float (int, juce::int64)> constant (float level)
{
    return [level] (int, juce::int64) { return level; };
}

/** Every sample of every channel of the buffer equals value within tolerance. */
inline bool isConstant (const juce::AudioBuffer<float>& buffer, float value, float tolerance = 1.0e-6f)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (std::abs (buffer.getSample (c, i) - value) > tolerance)
                return false;
    return true;
}
} // namespace group_test
