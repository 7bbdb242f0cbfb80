/*
 * Runs whole session blocks through a test rig to settle what leads the session's clock: the
 * metronome, a direct start, a plugin's host or a Link session with peers. In plugin form a host
 * position is handed over before a block and used up by it, and a block without a fresh one stays
 * silent. QuelbraneAudioProcessor sits between host and session: it reads the play head, forwards
 * the block and carries parameter values both ways, towards the host when dispatchPendingChange
 * runs on the message thread.
 */
#include "engine/graph/processors/tests/SessionAudioProcessorTestSupport.h"

#include "engine/graph/processors/MetronomeAudioProcessor.h"
#include "engine/graph/processors/QuelbraneAudioProcessor.h"

#include <gtest/gtest.h>

#include <optional>

using quelbrane_engine::GraphFeatures;
using quelbrane_engine::QuelbraneAudioProcessor;
using quelbrane_engine::SessionAudioProcessor;
using quelbrane_engine::SessionParameters;
using session_test::SessionRig;

namespace
{
// 10 ms at 44100 Hz, so host times that go up by 0.01 s move on by one block.
constexpr int clockTestBlock = 441;

// The video edition has 8 columns of host parameters and the plain plugin 10, as the parameter
// counts below show.
GraphFeatures sessionPluginFeatures (bool video = false)
{
    GraphFeatures features;
    features.pluginBuild = true;
    features.videoEdition = video;
    return features;
}

juce::AudioPlayHead::PositionInfo sessionHostAt (bool playing, double seconds, double bpm = 100.0)
{
    juce::AudioPlayHead::PositionInfo position;
    position.setIsPlaying (playing);
    position.setTimeInSeconds (seconds);
    position.setBpm (bpm);
    // The beat position is derived from the time so that the two agree: 1 s at 100 bpm is 1.667
    // quarter notes.
    position.setPpqPosition (seconds * bpm / 60.0);
    return position;
}

/** A Link session double: the values the audio thread captures, and what was asked of it. */
class SessionLinkDouble final : public ableton_link_wrapper::LinkWrapper
{
public:
    void setSampleRate (double rate) override { sampleRate = rate; }
    void captureAudioState() override { ++captures; }
    // Reports tempo and peers as the test set them, whether or not Link is enabled, so ignoring a
    // disabled Link is left to the session.
    void getAudioState (double* tempo, double* phase, unsigned* numPeers) override
    {
        *tempo = linkTempo;
        *phase = linkPhase;
        *numPeers = peers;
    }
    // Kept apart from linkTempo: a request doesn't change the reported tempo, so a test can look
    // at the time between asking and the answer.
    void setTempo (double bpm) override { requestedTempo = bpm; }
    void enable (bool on) override { enabled = on; }
    bool isEnabled() override { return enabled; }
    void setQuantum (double beats) override { quantum = beats; }
    void requestBeat (double) override {}
    void addListener (Listener* l) override { listener = l; }
    void removeListener (Listener* l) override
    {
        if (listener == l)
            listener = nullptr;
    }

    double sampleRate = 0.0, quantum = 0.0, requestedTempo = 0.0, linkTempo = 130.0, linkPhase = 8.0;
    unsigned peers = 0;
    bool enabled = false;
    int captures = 0;
    Listener* listener = nullptr;
};

class SessionFixedPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        // Without a value this acts like a host that supplies no position.
        if (! position.has_value())
            return {};
        return *position;
    }
    std::optional<PositionInfo> position;
};
} // namespace

TEST (SessionClock, TheBlockRunsItsStagesInTheirFixedOrder)
{
    // Video, drumming, a pending recording and a host starting at 0 are set up together so that
    // the stages depending on them run in one block.
    GraphFeatures features = sessionPluginFeatures (true);
    features.drumming = true;
    SessionRig rig (features);
    rig.prepare (clockTestBlock);
    session_test::DrummingGridDouble grid (rig.session.log);
    session_test::MidiInputDouble midiInput (rig.session.log);
    rig.processor->setDrummingGrid (&grid);
    rig.processor->setVstMidiInput (&midiInput);
    rig.session.video = true;
    rig.session.recorderStartPending = true;
    rig.processor->setPadPlayState (0, 0, true, true);
    rig.processor->setHostPosition (sessionHostAt (true, 0.0));

    // Entries from the setup could otherwise be found first and distort the order.
    rig.session.log.clear();
    rig.render();
    const auto& log = rig.session.log;
    const char* expected[] { "reactToInput", "gridStep", "liveTempo", "hostRestarted", "midi", "video", "focusedPad",
                             "recordMode", "recorderFlags", "startPendingRecording", "recorder", "autopilot" };
    int previous = -1;
    for (const auto* stage : expected)
    {
        const int at = log.indexOf (stage);
        EXPECT_GT (at, previous) << stage;
        previous = at;
    }
    EXPECT_EQ (log.countOf ("autopilot"), 1);
    EXPECT_EQ (std::string (log.at (log.size() - 1)), "autopilot");
    // Both doubles were created after the rig and are destroyed before it, so the processor must
    // drop its pointers first.
    rig.processor->setDrummingGrid (nullptr);
    rig.processor->setVstMidiInput (nullptr);
}

TEST (SessionClock, TheRecorderIsFedBeforeTheMetronomeClicks)
{
    SessionRig rig;
    rig.prepare (clockTestBlock);
    rig.session.recorderRecording = true;
    rig.processor->getMetronome()->setEnabled (true, 4);
    float loudestOut = 0.0f, loudestFed = 0.0f;
    // 300 blocks of 441 samples are 3 s at 44100 Hz. The loudest peak over all of them is kept, as
    // a single block may hold no click.
    for (int i = 0; i < 300; ++i)
    {
        rig.render();
        loudestOut = std::max (loudestOut, rig.peak());
        loudestFed = std::max (loudestFed, rig.session.recorderCallback.lastPeak.load());
    }
    // The metronome alone started the clock (it lets "Bypass Clock" go) and clicked.
    EXPECT_TRUE (rig.session.clock->isRunning());
    EXPECT_GT (loudestOut, 0.01f);
    EXPECT_EQ (loudestFed, 0.0f);
    // Silent blocks are fed too: 300 x 441 = 132,300 samples.
    EXPECT_EQ (rig.session.recorderCallback.samplesFed.load(), 300 * clockTestBlock);
}

TEST (SessionClock, AnArmedRecordingStartsWithTheClock)
{
    SessionRig rig;
    rig.prepare (clockTestBlock);
    rig.session.recorderStartPending = true;
    rig.render();
    EXPECT_TRUE (rig.session.recorderStartPending.load()) << "nothing runs: the recording waits";
    rig.session.clock->start (-1.0);
    rig.render();
    // The block that finds the clock running clears the pending flag and turns recording on, so
    // the request is used up by one start.
    EXPECT_FALSE (rig.session.recorderStartPending.load());
    EXPECT_TRUE (rig.session.recorderRecording.load());
}

TEST (SessionClock, PluginFollowsTheHostOnlyWhileItPlaysWithAFreshPosition)
{
    SessionRig rig (sessionPluginFeatures());
    rig.prepare (clockTestBlock);
    auto& processor = *rig.processor;
    auto& clock = *rig.session.clock;

    const auto silentBlock = [&]
    {
        // A marker sample that the processor has to clear; without it an untouched empty buffer
        // would pass for silence.
        rig.buffer.setSample (0, 0, 1.0f);
        processor.processBlock (rig.buffer, rig.midi);
        return rig.peak() == 0.0f;
    };

    // Host stopped: silence, and the was-playing flag stays clear.
    EXPECT_TRUE (silentBlock());
    EXPECT_FALSE (processor.wasHostPlaying());
    EXPECT_EQ (rig.session.hostRestarts.load(), 0);

    // First start: the session restarts and the clock follows the host's tempo.
    processor.setHostPosition (sessionHostAt (true, 0.0, 100.0));
    rig.render();
    EXPECT_TRUE (processor.wasHostPlaying());
    EXPECT_EQ (rig.session.hostRestarts.load(), 1);
    EXPECT_TRUE (clock.isRunning());
    EXPECT_NEAR (clock.getTempo(), 100.0, 1.0e-9);
    EXPECT_FLOAT_EQ (processor.getParameterValueById (SessionParameters::bypassClock), 0.0f);
    // The parameter holds the tempo as a fraction of bpmNormal, in float, hence the wider
    // tolerance.
    EXPECT_NEAR (processor.getParameterValueById (SessionParameters::targetBpm) * SessionParameters::bpmNormal, 100.0, 1.0e-3);

    // The same position again is not fresh: nothing renders.
    processor.setHostPosition (sessionHostAt (true, 0.0, 100.0));
    EXPECT_TRUE (silentBlock());
    processor.setHostPosition (sessionHostAt (true, 0.01, 100.0));
    rig.render();
    // Rendering uses the position up, so the host must supply a new one before the next block.
    EXPECT_FALSE (processor.isHostPositionFresh());

    // Stopped and started further on: no restart. Started back at the beginning: a restart.
    processor.setHostPosition (sessionHostAt (false, 0.02, 100.0));
    EXPECT_TRUE (silentBlock());
    EXPECT_FALSE (processor.wasHostPlaying());
    processor.setHostPosition (sessionHostAt (true, 1.0, 100.0));
    rig.render();
    EXPECT_EQ (rig.session.hostRestarts.load(), 1);
    processor.setHostPosition (sessionHostAt (false, 1.01, 100.0));
    // A block has to see the stop, because that is what clears the was-playing flag; otherwise the
    // start at 0 would look like continued playing.
    rig.render();
    processor.setHostPosition (sessionHostAt (true, 0.0, 100.0));
    rig.render();
    EXPECT_EQ (rig.session.hostRestarts.load(), 2);

    // Faded out: silent whatever the host does.
    processor.requestFadeOut();
    processor.setHostPosition (sessionHostAt (true, 0.1, 100.0));
    // This block may still carry the fade and is not checked; the next one must be silent even
    // with a fresh position and a playing host.
    rig.render();
    processor.setHostPosition (sessionHostAt (true, 0.2, 100.0));
    EXPECT_TRUE (silentBlock());
}

TEST (SessionClock, InnerProcessorBindsHostParametersAndForwardsTheBlock)
{
    SessionRig rig (sessionPluginFeatures (true));
    rig.session.video = true;
    QuelbraneAudioProcessor inner (rig.processor.get(), rig.processor->getFeatures());
    // One master volume, five parameters for each of 8 columns and the video parameter: 42.
    EXPECT_EQ (inner.getParameters().size(), 1 + 8 * 5 + 1);
    ASSERT_NE (inner.getMasterVolumeParameter(), nullptr);
    EXPECT_EQ (inner.getMasterVolumeParameter()->getName (64), "Master Volume");
    EXPECT_EQ (inner.getColumnParameters()[2].mid->getName (64), "Col3 Mid");
    EXPECT_EQ (rig.session.videoParameter, inner.getVideoParameter());

    SessionFixedPlayHead head;
    inner.setPlayHead (&head);
    inner.prepareToPlay (44100.0, clockTestBlock);
    EXPECT_EQ (rig.processor->getBlockSize(), clockTestBlock);

    juce::AudioBuffer<float> buffer (2, clockTestBlock);
    juce::MidiBuffer midi;
    inner.processBlock (buffer, midi);
    EXPECT_FALSE (rig.processor->wasHostPlaying());

    head.position = sessionHostAt (true, 0.0, 90.0);
    inner.processBlock (buffer, midi);
    EXPECT_TRUE (rig.processor->wasHostPlaying());
    EXPECT_NEAR (rig.session.clock->getTempo(), 90.0, 1.0e-9);

    // The session's volume reaches the host parameter, on the message thread.
    EXPECT_FLOAT_EQ (inner.getMasterVolumeParameter()->get(), 1.0f);
    // Does here what the message thread would: until it runs, the host parameter keeps 1.0
    // although the session's volume is 0.7.
    rig.processor->dispatchPendingChange();
    EXPECT_FLOAT_EQ (inner.getMasterVolumeParameter()->get(), 0.7f);
    // And the host's change reaches the session at the next block.
    *inner.getMasterVolumeParameter() = 0.4f;
    // The time moves on before each further block, since a repeated position would not be
    // rendered.
    head.position = sessionHostAt (true, 0.01, 90.0);
    inner.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (rig.processor->getMasterVolume(), 0.4f);

    // A column's host parameters are its own.
    *inner.getColumnParameters()[1].volume = 0.25f;
    head.position = sessionHostAt (true, 0.02, 90.0);
    inner.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (rig.processor->getGroupProcessor (1)->getVolume(), 0.25f);

    inner.releaseResources();
    EXPECT_FALSE (rig.processor->isPrepared());
    // The play head is destroyed before the inner processor, which must not keep its address.
    inner.setPlayHead (nullptr);
}

TEST (SessionClock, TheSessionLetsGoOfTheHostParametersWithTheInnerProcessor)
{
    SessionRig rig (sessionPluginFeatures (true));
    rig.session.video = true;
    rig.prepare (clockTestBlock);
    {
        // Constructed in its own scope so that its destructor runs while the session lives on; it
        // has to unbind the host parameters.
        QuelbraneAudioProcessor inner (rig.processor.get(), rig.processor->getFeatures());
        rig.processor->setHostPosition (sessionHostAt (true, 0.0, 90.0));
        rig.render();
        EXPECT_NE (rig.session.videoParameter, nullptr);
    }
    EXPECT_EQ (rig.session.videoParameter, nullptr);
    // Blocks and the message thread's relay go on without touching the parameters that went.
    rig.processor->setMasterVolume (0.2f);
    rig.processor->setHostPosition (sessionHostAt (true, 0.01, 90.0));
    rig.render();
    rig.processor->dispatchPendingChange();
    EXPECT_FLOAT_EQ (rig.processor->getMasterVolume(), 0.2f);
}

TEST (SessionClock, InnerProcessorWithoutASessionLeavesTheBlockAlone)
{
    QuelbraneAudioProcessor inner (nullptr, sessionPluginFeatures());
    // One master volume plus 10 columns of five, 51 in all, with no video parameter.
    EXPECT_EQ (inner.getParameters().size(), 1 + 10 * 5);
    EXPECT_EQ (inner.getVideoParameter(), nullptr);
    inner.prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (1, 5, 0.5f);
    juce::MidiBuffer midi;
    inner.processBlock (buffer, midi);
    // The sample of 0.5 survives: with no session to forward to, the block is passed through
    // rather than cleared.
    EXPECT_EQ (buffer.getSample (1, 5), 0.5f);
    inner.releaseResources();
}

TEST (SessionClock, LinkWithPeersLeadsTheClockAndTakesTempoRequests)
{
    SessionLinkDouble* link = nullptr;
    SessionRig rig ({}, [&]
                    {
                        auto made = std::make_unique<SessionLinkDouble>();
                        // Ownership moves out with the return value; this plain pointer stays
                        // usable while the rig's processor keeps the double.
                        link = made.get();
                        return made;
                    });
    ASSERT_NE (link, nullptr);
    EXPECT_EQ (link->listener, rig.processor.get());
    rig.prepare (clockTestBlock);
    EXPECT_EQ (link->quantum, SessionAudioProcessor::linkQuantum);
    EXPECT_EQ (link->sampleRate, 44100.0);

    // Without peers, or disabled, the session keeps its own clock.
    link->peers = 2;
    rig.render();
    // The Link state is captured even while Link is disabled, but two peers alone don't start the
    // clock.
    EXPECT_EQ (link->captures, 1);
    EXPECT_FALSE (rig.session.clock->isRunning());

    rig.processor->setLinkEnabled (true);
    EXPECT_TRUE (link->enabled);
    rig.render();
    EXPECT_TRUE (rig.session.clock->isRunning());
    EXPECT_NEAR (rig.session.clock->getTempo(), 130.0, 1.0e-9);

    // An enabled Link takes the tempo; the target parameter waits for Link's answer.
    const float before = rig.processor->getParameterValueById (SessionParameters::targetBpm);
    rig.processor->setTargetTempo (150.0);
    EXPECT_EQ (link->requestedTempo, 150.0);
    EXPECT_EQ (rig.processor->getParameterValueById (SessionParameters::targetBpm), before);
    // Plays Link's part: the callback, not the request, is what updates the target parameter.
    link->listener->tempoChanged (150.0);
    EXPECT_NEAR (rig.processor->getParameterValueById (SessionParameters::targetBpm) * SessionParameters::bpmNormal, 150.0, 1.0e-3);

    rig.processor->setLinkEnabled (false);
    EXPECT_FALSE (link->enabled);
}
