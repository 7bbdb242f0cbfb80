// The inner processor with the real program in this process: one program per process, the
// engine started from the message thread while blocks render silence, the session driven
// by the host's callbacks, play head and parameters.

#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/graph/processors/MetronomeAudioProcessor.h"
#include "engine/graph/processors/SessionAudioProcessor.h"
#include "engine/graph/processors/SessionParameters.h"
#include "framework/program/ProgramSettingsProvider.h"
#include "framework/settings/SettingsFile.h"
#include "plugin/tests/PluginTestSupport.h"
#include "framework/program/MainWindow.h"
#include "foundation/core/TimerSource.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using plugin_testing::findParameter;
using quelbrane_engine::SessionParameters;

// Samples per channel in the host's blocks here, and the size prepareAndStart() announces. At
// 44100 Hz one block lasts 256 / 44100 s, about 5.8 ms.
constexpr int blockSize = 256;

/** A block of the host's: both channels at `level`. */
juce::AudioBuffer<float> hostBlock (float level)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), level, blockSize);
    return buffer;
}

juce::AudioPlayHead::PositionInfo position (bool playing, double bpm, double seconds)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (playing);
    info.setBpm (bpm);
    info.setTimeInSeconds (seconds);
    info.setPpqPosition (seconds * bpm / 60.0);
    return info;
}

// The parameter holds the tempo as a fraction of bpmNormal, so it is scaled back to beats per
// minute here. Tests compare the result with a tolerance of 0.01, because the round trip through
// the scaled value need not be exact.
double sessionTempo (quelbrane_engine::SessionAudioProcessor& session)
{
    return session.getParameterValueById (SessionParameters::targetBpm) * SessionParameters::bpmNormal;
}

// Gives each test a fresh shell, an inner processor made for it and a session that is known to
// exist. The engine isn't started yet: a test either calls prepareAndStart() or steps through
// prepare and pumping itself to look at the state in between.
class InnerProcessor : public ::testing::Test, protected plugin_testing::PluginFixture
{
protected:
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so the tests may use `inner`
    // and `session` without checking them for null again.
    void SetUp() override
    {
        shell = makeShell();
        inner = makeInner (*shell);
        ASSERT_NE (inner, nullptr);
        ASSERT_NE (inner->getProgram(), nullptr);
        session = inner->getSessionAudioProcessor();
        ASSERT_NE (session, nullptr);
    }

    // The inner processor was made from a reference to the shell, so it has to go first. `session`
    // dangles after this and must not be used in a later teardown step.
    void TearDown() override
    {
        inner.reset();
        shell.reset();
    }

    /** Prepared, with the posted engine start run. */
    void prepareAndStart (double rate = 44100.0)
    {
        // Preparing only posts the engine start; pumping messages on this thread lets it run. A
        // failed ASSERT leaves just this helper, not the calling test, so a test would go on with
        // an engine that isn't rendering.
        inner->prepareToPlay (rate, blockSize);
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return inner->isRendering(); }));
    }

    /** A block, and the engine's answers to the host's parameters delivered. */
    void settle()
    {
        // The session's own values and the host's parameters are brought to agreement before a
        // test changes one, so that a late answer from the engine can't overwrite the test's
        // value. Each round renders a block and then delivers the messages it caused; ten rounds
        // without exact agreement fail the test.
        auto* master = findParameter (*shell, "Master Volume");
        ASSERT_NE (master, nullptr);
        for (int round = 0; round < 10; ++round)
        {
            render();
            ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
            if (master->getValue() == session->getMasterVolume())
                return;
        }
        FAIL() << "the host's master volume never took the session's";
    }

    // Drops the rendered audio: callers want the effect of a block on the session, such as taking
    // over a position or a parameter value.
    void render (float level = 0.5f)
    {
        auto buffer = hostBlock (level);
        juce::MidiBuffer midi;
        inner->processBlock (buffer, midi);
    }

    // Declared before `inner`, so that the shell outlives it even if the members are destroyed
    // without TearDown(), which happens in reverse order.
    std::unique_ptr<QuelbraneShellProcessor> shell;
    std::unique_ptr<QuelbraneAudioProcessor> inner;
    // Not owned here; obtained from `inner` and valid only as long as that lives.
    quelbrane_engine::SessionAudioProcessor* session = nullptr;
};

TEST_F (InnerProcessor, BlocksAreSilentUntilThePostedEngineStartHasRunThenReachTheSession)
{
    inner->prepareToPlay (44100.0, blockSize);
    EXPECT_FALSE (inner->isEngineStarted()) << "the start waits for the message thread, the host does not";
    EXPECT_FALSE (session->isPrepared());

    // The input is at 0.5 and carries a note, so a magnitude of exactly 0 proves that the block
    // was overwritten. A processor that left the buffer alone would show 0.5.
    auto buffer = hostBlock (0.5f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    inner->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f) << "silence, not the host's input";

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return inner->isRendering(); }));
    EXPECT_TRUE (inner->isEngineStarted());
    EXPECT_TRUE (session->isPrepared());
    EXPECT_EQ (session->getSampleRate(), 44100.0);

    // A block now runs the session: it takes the host's parameter value over.
    settle();
    auto* master = findParameter (*shell, "Master Volume");
    ASSERT_NE (master, nullptr);
    // No message is pumped between the host's change and the check below, so the value has to
    // reach the session through the setter and the block alone.
    master->setValueNotifyingHost (0.25f);
    render();
    EXPECT_FLOAT_EQ (session->getMasterVolume(), 0.25f);
}

TEST_F (InnerProcessor, OnceTheEngineIsUpThePlayingHostHearsTheSession)
{
    auto* metronome = session->getMetronome();
    ASSERT_NE (metronome, nullptr);
    metronome->setEnabled (true, 4);

    inner->prepareToPlay (44100.0, blockSize);
    const auto blockSeconds = blockSize / 44100.0;
    // Plays `count` blocks in a row and returns the loudest sample of them all. `seconds` is a
    // reference, so a second call goes on where the first ended: after 20 blocks the time is 20 *
    // 256 / 44100, about 0.12 s. The input is silent, so whatever is heard was made by the
    // session.
    auto playBlocks = [&] (int count, double& seconds) {
        float loudest = 0.0f;
        for (int i = 0; i < count; ++i, seconds += blockSeconds)
        {
            playHead.position = position (true, 120.0, seconds);
            auto buffer = hostBlock (0.0f);
            juce::MidiBuffer midi;
            inner->processBlock (buffer, midi);
            loudest = std::max (loudest, buffer.getMagnitude (0, blockSize));
        }
        return loudest;
    };
    double seconds = 0.0;
    EXPECT_EQ (playBlocks (20, seconds), 0.0f) << "silence while the start is pending";
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return inner->isRendering(); }));
    // Two seconds at 120 bpm: four beats of the metronome.
    EXPECT_GT (playBlocks (350, seconds), 0.0f) << "the session's metronome in the host's buffer";
}

TEST_F (InnerProcessor, AReleaseAndPrepareWhileTheStartIsPendingPrepareTheSessionWithTheLastValues)
{
    // All three calls come before any message is pumped, so a single pending start meets two sets
    // of values. The session must end at 48000 Hz; 44100 would mean that the start had kept the
    // values from when it was posted.
    inner->prepareToPlay (44100.0, blockSize);
    inner->releaseResources();
    inner->prepareToPlay (48000.0, 128);
    EXPECT_FALSE (session->isPrepared());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return inner->isRendering(); }));
    EXPECT_EQ (session->getSampleRate(), 48000.0);

    // Released while pending: the start prepares nothing.
    inner->releaseResources();
    EXPECT_FALSE (session->isPrepared());
    EXPECT_FALSE (inner->isRendering());
}

TEST_F (InnerProcessor, ASecondPrepareWithAnotherRateReleasesThenPreparesTheSessionAgain)
{
    prepareAndStart (44100.0);
    // Nothing is pumped after this prepare: the engine already runs, so the new rate and block
    // size must be in force as soon as the call returns.
    inner->prepareToPlay (96000.0, 512);
    EXPECT_TRUE (inner->isPrepared());
    EXPECT_TRUE (inner->isRendering());
    EXPECT_EQ (session->getSampleRate(), 96000.0);

    inner->releaseResources();
    EXPECT_FALSE (inner->isPrepared());
    EXPECT_FALSE (session->isPrepared());
}

TEST_F (InnerProcessor, TheHostsPositionReachesTheSessionsClockPlayingOrNot)
{
    prepareAndStart();
    struct Case
    {
        bool playing;
        double bpm;
        double seconds;
    };
    // The cases build on each other, since one session sees them in turn: playing at 2.0 s,
    // stopped at 2.5 s, then playing again from 0.0 s at another tempo. The last one shows that a
    // position kept during the stop doesn't block a new one, even when time jumps back.
    for (const auto& c : { Case { true, 128.0, 2.0 }, Case { false, 128.0, 2.5 }, Case { true, 90.0, 0.0 } })
    {
        SCOPED_TRACE (c.bpm);
        SCOPED_TRACE (c.playing);
        playHead.position = position (c.playing, c.bpm, c.seconds);
        render();
        EXPECT_EQ (session->wasHostPlaying(), c.playing);
        if (c.playing)
        {
            EXPECT_NEAR (sessionTempo (*session), c.bpm, 0.01);
            EXPECT_FALSE (session->isHostPositionFresh()) << "the block took the position";
        }
        else
        {
            EXPECT_TRUE (session->isHostPositionFresh()) << "a stopped host's position is kept for the next start";
        }
    }
}

TEST_F (InnerProcessor, APlayHeadWithoutAPositionLeavesTheSessionsHostPositionWhileTheBlockStillRenders)
{
    prepareAndStart();
    // Sets up known values first: a tempo of 120, playing, and a position already consumed.
    // Without them the checks after the position is cleared couldn't tell "left alone" from "never
    // set".
    playHead.position = position (true, 120.0, 1.0);
    render();
    ASSERT_NEAR (sessionTempo (*session), 120.0, 0.01);
    ASSERT_FALSE (session->isHostPositionFresh());

    // Done while the position is still there, so that the block without one is the very next block
    // and the master volume changed below is its only news.
    settle();
    playHead.position = {};
    auto* master = findParameter (*shell, "Master Volume");
    ASSERT_NE (master, nullptr);
    master->setValueNotifyingHost (0.5f);
    render();
    EXPECT_FALSE (session->isHostPositionFresh()) << "no new host position";
    EXPECT_TRUE (session->wasHostPlaying());
    EXPECT_NEAR (sessionTempo (*session), 120.0, 0.01);
    EXPECT_FLOAT_EQ (session->getMasterVolume(), 0.5f) << "the block ran";
}

TEST_F (InnerProcessor, AutomatingTheShellsParametersChangesTheSessionsValues)
{
    prepareAndStart();
    struct Case
    {
        const char* parameter;
        // Counts from zero while the parameter names count from one, so "Volume 10" belongs to
        // column 9.
        int column; // -1: the master
        float value;
    };
    for (const auto& c : { Case { "Master Volume", -1, 0.3f }, Case { "Volume 1", 0, 0.2f }, Case { "Volume 4", 3, 0.9f },
                           Case { "Volume 10", 9, 0.4f } })
    {
        // Repeated for each case, because the previous case's change may still have answers on
        // their way to the host's parameters.
        settle();
        SCOPED_TRACE (c.parameter);
        auto* parameter = findParameter (*shell, c.parameter);
        ASSERT_NE (parameter, nullptr);
        parameter->setValueNotifyingHost (c.value);
        render();
        if (c.column < 0)
        {
            EXPECT_FLOAT_EQ (session->getMasterVolume(), c.value);
        }
        else
        {
            auto* column = session->getGroupProcessor (c.column);
            ASSERT_NE (column, nullptr);
            EXPECT_FLOAT_EQ (column->getVolume(), c.value);
        }
    }
}

TEST_F (InnerProcessor, TheFixedAnswersAreTheShells)
{
    EXPECT_EQ (inner->getName(), "Quelbrane Demo");
    EXPECT_TRUE (inner->acceptsMidi());
    EXPECT_TRUE (inner->producesMidi());
    EXPECT_TRUE (inner->hasEditor());
    EXPECT_EQ (inner->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (inner->getNumPrograms(), 1);
    EXPECT_EQ (inner->getProgramName (0), "");
    juce::MemoryBlock state;
    inner->getStateInformation (state);
    EXPECT_EQ (state.getSize(), 0u) << "nothing is saved in the host's project";
    EXPECT_EQ (inner->getTotalNumInputChannels(), 2);
    EXPECT_EQ (inner->getTotalNumOutputChannels(), 2);
}

//==============================================================================
class OneProgram : public ::testing::Test, protected plugin_testing::PluginFixture
{
};

// The program exists once per process, and the first inner processor holds it. A second one must
// still be usable by its host: it accepts a prepare and hands audio back unchanged, but has
// neither program nor session and starts no engine.
TEST_F (OneProgram, ASecondInstanceHasNoProgramAndPassesAudioThroughUntilTheFirstIsDeleted)
{
    auto firstShell = makeShell();
    auto first = makeInner (*firstShell);
    ASSERT_NE (first->getProgram(), nullptr);
    EXPECT_TRUE (quelbrane_program::QuelbraneProgram::exists());

    auto secondShell = makeShell();
    auto second = makeInner (*secondShell);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getProgram(), nullptr);
    EXPECT_EQ (second->getSessionAudioProcessor(), nullptr);

    second->prepareToPlay (44100.0, blockSize);
    EXPECT_TRUE (second->isPrepared());
    auto buffer = hostBlock (0.0f);
    // A ramp that differs per channel: channel 0 runs from 0 to 255/256, channel 1 from 1/256 to
    // 1. Silence, a gain, a shift or swapped channels would all show up in the exact comparison
    // below.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (channel, i, (float) (i + channel) / blockSize);
    // The copy has its own samples, so processing `buffer` in place leaves it as the reference.
    juce::AudioBuffer<float> before (buffer);
    juce::MidiBuffer midi;
    second->processBlock (buffer, midi);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), before.getSample (channel, i));
    EXPECT_FALSE (second->isEngineStarted());

    // Deleting the holder ends the program at once, although the second instance is still alive.
    // The third instance then shows that the process can start the program anew.
    first.reset();
    EXPECT_FALSE (quelbrane_program::QuelbraneProgram::exists());
    second.reset();

    auto thirdShell = makeShell();
    auto third = makeInner (*thirdShell);
    EXPECT_NE (third->getProgram(), nullptr) << "the program is made again";
    EXPECT_NE (third->getSessionAudioProcessor(), nullptr);
}

TEST_F (OneProgram, ThePluginStartShowsNoWindowAndLeavesTheLaunchCount)
{
    constexpr int launchKey = program::ProgramSettingsProvider::launchCount;
    // Shell and inner processor are destroyed at the end of each run, so the second run starts the
    // program again in the same temporary folder. A start that counted itself as a launch would
    // leave a value other than 0 in at least one of the runs.
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE (run);
        auto shell = makeShell();
        auto inner = makeInner (*shell);
        auto* program = inner->getProgram();
        ASSERT_NE (program, nullptr);
        ASSERT_TRUE (program->isPluginStarted());
        EXPECT_EQ (program->getApplication(), nullptr);
        // No main window of the program's (the splash goes by itself; the skin's own window
        // exists only in a JUCE application such as this test's, never in a host).
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            EXPECT_EQ (dynamic_cast<program::Program::MainWindowApplication::Window*> (juce::TopLevelWindow::getTopLevelWindow (i)), nullptr)
                << juce::TopLevelWindow::getTopLevelWindow (i)->getName();
        ASSERT_NE (program->getSettings(), nullptr);
        EXPECT_EQ (program->getSettings()->getValue (launchKey).getInt(), 0);
        EXPECT_NE (program->getControlCenter(), nullptr);
        EXPECT_EQ (program->getUpdateApplicationId(), "QUELBRANE");
        // Program message 1 is delivered; with no endpoint the check does nothing further.
        EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
    }
    // Checked after the loop, when both programs have been destroyed, since it is their end that
    // is expected to write the settings.
    EXPECT_TRUE (temp.folder.getChildFile ("Quelbrane.settings").existsAsFile()) << "the end of the plug-in saved them";
}

TEST (PluginProgram, ItsIdentityIsTheProductsInPluginForm)
{
    // Built directly, without shell, inner processor or engine: only the fixed answers are asked
    // for. The version is compared with the product's and also pinned to 2.0.3, so raising the
    // product version means changing the three numbers here too.
    QuelbranePluginDemoProgram program;
    EXPECT_EQ (program.getVersion().toString (true, true), quelbrane_program::QuelbraneProgram::productVersion().toString (true, true));
    EXPECT_EQ (program.getVersion().getMajor(), 2);
    EXPECT_EQ (program.getVersion().getMinor(), 0);
    EXPECT_EQ (program.getVersion().getPatch(), 3);
    EXPECT_EQ (program.getDisplayName(), "Quelbrane");
    EXPECT_EQ (program.getName(), "Quelbrane");
    EXPECT_EQ (program.getUpdateApplicationId(), "QUELBRANE");
    const auto standalone = quelbrane_program::ProgramDeployment::fromEnvironment (true);
    EXPECT_EQ (program.getAnalyticsTrackingId(), standalone.analyticsTrackingId);
    // The environment variable can replace the identifier, so the built-in one is expected only
    // where the variable is unset or empty.
    if (juce::SystemStats::getEnvironmentVariable ("QUELBRANE_APPLICATION_ID", {}).isEmpty())
    {
        EXPECT_EQ (program.getApplicationIdentifier(), "com.tarnweld.quelbrane");
    }
    EXPECT_TRUE (program.getFeatureSwitches().AudioPluginSpec);
    EXPECT_TRUE (program.isPluginBuild());
}
} // namespace

namespace
{
TEST (PluginCreation, TheClientsEntryMakesAShellThatHasNotMadeItsInnerProcessorYet)
{
    // Time stands still unless the test advances it, so the shell's timer can't create the inner
    // processor behind the checks. Clock and scope are declared before `made` and so outlive the
    // shell that uses them.
    core::ManualTimerSource clock;
    core::ScopedTimerSource scopedClock { clock };
    std::unique_ptr<juce::AudioProcessor> made (createPluginFilter());
    auto* shell = dynamic_cast<QuelbraneShellProcessor*> (made.get());
    ASSERT_NE (shell, nullptr);
    EXPECT_EQ (shell->getName(), "Quelbrane Demo");
    EXPECT_EQ (shell->getInnerProcessor(), nullptr) << "the program starts at the shell's timer or first editor request";
    EXPECT_FALSE (quelbrane_program::QuelbraneProgram::exists());
}
} // namespace
