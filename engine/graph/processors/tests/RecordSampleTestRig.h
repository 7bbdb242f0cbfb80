#pragma once

#include "audio_engine/sources/MediaSource.h"
#include "engine/graph/processors/AudioBufferReader.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/graph/processors/RecordSampleAudioProcessor.h"
#include "engine/graph/processors/tests/FakeGraphSession.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace recsample_test
{
/** Distinct input values, exact in float, within -0.25..0.25. */
inline float rampInput (int channel, std::int64_t i)
{
    const auto k = (i * 7919 + channel * 104729) % 2001;
    return static_cast<float> (k - 1000) / 4000.0f;
}

/** A session as the sample recorder meets it: a real pad, the recorder, the fake session
    with its clock at 120 bpm. renderBlock runs one session block on this thread: the
    recorder processes the input block, then the pad renders into padBlock as its column
    would whenever it is not recording. The recorder is declared before the pad, so the
    pad goes first, as the session deletes its pads before the recorder. */
class RecordSampleRig
{
public:
    RecordSampleRig (double rate, int preparedBlock, int largestBlock = 0)
    {
        session.clock.prepare (rate);
        session.clock.setTempo (120.0, false);
        recorder.prepareToPlay (rate, preparedBlock);
        pad.prepareToPlay (rate, preparedBlock);
        const int capacity = juce::jmax (preparedBlock, largestBlock);
        block.setSize (2, capacity);
        padBlock.setSize (2, capacity);
    }

    /** One block of n input samples; answers whether the session ran it. Allocates
        nothing once the buffers have the capacity. */
    bool renderBlock (int n)
    {
        block.setSize (2, n, false, false, true);
        padBlock.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                block.setSample (ch, i, input (ch, inputPosition + i));
        const bool ran = session.renderBlock (n, [this] {
            if (insideBlock)
                insideBlock();
            recorder.processBlock (block, midi);
            padBlock.clear();
            if (! pad.isRecording())
                pad.processBlock (padBlock, midi);
            if (afterBlock)
                afterBlock();
        });
        if (keepOutput)
            for (int ch = 0; ch < 2; ++ch)
                output[ch].insert (output[ch].end(), block.getReadPointer (ch), block.getReadPointer (ch) + n);
        inputPosition += n;
        return ran;
    }

    /** Blocks of n until total input samples have gone through. */
    void renderSamples (std::int64_t total, int n)
    {
        const auto end = inputPosition + total;
        while (inputPosition < end)
            renderBlock (static_cast<int> (juce::jmin<std::int64_t> (n, end - inputPosition)));
    }

    /** The input of [start, start + length). */
    juce::AudioBuffer<float> inputSpan (std::int64_t start, int length) const
    {
        juce::AudioBuffer<float> span (2, length);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                span.setSample (ch, i, input (ch, start + i));
        return span;
    }

    /** The whole media the pad has now, read through its reader (empty without one). */
    juce::AudioBuffer<float> readPadMedia()
    {
        juce::AudioBuffer<float> media;
        auto* source = pad.getMediaSource();
        if (source == nullptr || source->getReader() == nullptr)
            return media;
        auto* reader = source->getReader();
        media.setSize (2, static_cast<int> (reader->lengthInSamples));
        reader->read (&media, 0, media.getNumSamples(), 0, true, true);
        return media;
    }

    /** A media over the buffer, through the session's reader factory. */
    std::unique_ptr<vorx::MediaSource> makeMedia (const juce::AudioBuffer<float>& buffer, double rate)
    {
        return session.createMediaSource (std::make_unique<quelbrane_engine::AudioBufferReader> (buffer, rate));
    }

    graph_test::FakeGraphSession session;
    quelbrane_engine::RecordSampleAudioProcessor recorder { session };
    quelbrane_engine::PadAudioProcessor pad { "Pad", true, session };
    juce::AudioBuffer<float> block, padBlock;
    juce::MidiBuffer midi;
    std::int64_t inputPosition = 0;
    std::function<float (int, std::int64_t)> input = rampInput;
    /** Run inside each block, before and after the recorder and the pad. */
    std::function<void()> insideBlock, afterBlock;
    /** With keepOutput, every block as the recorder left it, per channel. */
    bool keepOutput = false;
    std::vector<float> output[2];
};

/** Whether the recorder overwrote input sample s with the pad's rendering (record mode 2)
    while recording takes of length L continuously in blocks of n: every sample but those
    of a block in which a take ends before that take's end. */
inline bool overwrittenWithPad (std::int64_t s, int n, std::int64_t length)
{
    const auto blockStart = s - s % n;
    const auto nextTakeStart = (blockStart / length + 1) * length;
    return ! (nextTakeStart < blockStart + n && s < nextTakeStart);
}

/** Largest difference between a and b over [0, length) of every channel, b read from bStart. */
inline float maxDifference (const juce::AudioBuffer<float>& a, int aStart, const juce::AudioBuffer<float>& b, int bStart, int length)
{
    float worst = 0.0f;
    for (int ch = 0; ch < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++ch)
        for (int i = 0; i < length; ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (ch, aStart + i) - b.getSample (ch, bStart + i)));
    return worst;
}

/** Records on in blocks of n until `count` takes were installed in the pad (the empty
    first one of a recording that does not overdub included), copying each take as it
    comes in; the recorder's message-thread work runs between blocks. */
inline std::vector<juce::AudioBuffer<float>> recordTakes (RecordSampleRig& rig, int n, size_t count)
{
    std::vector<juce::AudioBuffer<float>> takes;
    const vorx::MediaSource* seen = nullptr;
    while (takes.size() < count && rig.inputPosition < 10'000'000)
    {
        rig.renderBlock (n);
        if (rig.pad.getMediaSource() != seen)
        {
            seen = rig.pad.getMediaSource();
            takes.push_back (rig.readPadMedia());
        }
        rig.recorder.dispatchPendingChange();
    }
    return takes;
}
} // namespace recsample_test
