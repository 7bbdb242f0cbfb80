/*
 * Checks a session processor built over the rig's doubles: the tree of columns and effects it
 * makes for a set of features, and how its setters, notifications and audio history behave. Each
 * test owns its rig, which passes one session double to the processor as both services and hooks,
 * so a test steers the processor through the double's flags and reads back what the hooks
 * recorded. The parameterised suite repeats one test over a table of variants, while the others
 * need a single rig. Tests that render call prepare first, since it also sizes the buffer the rig
 * renders into.
 */
#include "engine/graph/processors/tests/SessionAudioProcessorTestSupport.h"

#include "audio_engine/minifx/MiniFx.h"
#include "effects/fx/LoopRollFx.h"
#include "engine/graph/processors/MetronomeAudioProcessor.h"
#include "engine/graph/processors/RecordSampleAudioProcessor.h"
#include "engine/graph/tempo/LiveBpmDetector.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <thread>

using quelbrane_engine::GraphFeatures;
using quelbrane_engine::SessionAudioProcessor;
using quelbrane_engine::SessionParameters;
using session_test::SessionRig;

namespace
{
// One row of the matrix: the features to build with, and the grid size expected from them. The
// size is written out by hand, so the test compares the tree with a figure that is not derived
// from the features.
struct SessionTreeVariant
{
    const char* label;
    GraphFeatures features;
    int columns;
    int rows;
};

// The flags are matched to the fields of GraphFeatures by position, so reordering those fields
// would change what a row builds while its label stayed the same. Rows with the first flag set
// expect an 8 by 8 grid, the others 10 by 10.
const SessionTreeVariant sessionTreeVariants[] {
    { "standard", { false, false, false, false }, 10, 10 },
    { "video", { true, false, false, false }, 8, 8 },
    { "drumming", { false, true, false, false }, 10, 10 },
    { "video drumming", { true, true, false, false }, 8, 8 },
    { "column effects", { false, false, true, false }, 10, 10 },
    { "drumming effects", { false, true, true, false }, 10, 10 },
    { "plug-in", { false, false, true, true }, 10, 10 },
    { "video plug-in", { true, true, true, true }, 8, 8 },
};
} // namespace

class SessionTreeMatrix : public ::testing::TestWithParam<SessionTreeVariant>
{
};

TEST_P (SessionTreeMatrix, BuildsTheTreeOfTheVariantAndTearsItDown)
{
    const auto& variant = GetParam();
    // The teardown half of the test has no expectation of its own: the rig's destructor destroys
    // the processor while the session double it points to still exists.
    SessionRig rig (variant.features);
    auto& processor = *rig.processor;
    const int g = variant.features.getColumnProcessorCount();

    EXPECT_EQ (processor.getName(), "Session");
    EXPECT_EQ (processor.getNumParameters(), SessionParameters::numParameters);
    for (int id = 0; id < SessionParameters::numParameters; ++id)
        EXPECT_EQ (processor.getParameterId (id), id);
    // Ids equal indices from 0 to numParameters - 1, and the first index past the end gives -1.
    EXPECT_EQ (processor.getParameterId (SessionParameters::numParameters), -1);
    EXPECT_FLOAT_EQ (processor.getParameterValueById (SessionParameters::volume), 0.7f);

    EXPECT_EQ (processor.getColumnProcessorCount(), g);
    EXPECT_EQ (processor.getGroupProcessor (-1), nullptr);
    EXPECT_EQ (processor.getGroupProcessor (g), nullptr);
    for (int i = 0; i < g; ++i)
    {
        auto* column = processor.getGroupProcessor (i);
        ASSERT_NE (column, nullptr);
        const bool grid = i < variant.columns;
        // Grid columns come first and are numbered from 1, then the count restarts for the rest.
        // With 8 grid columns, index 7 is "Col8" and index 8, if g reaches that far, is "Hand1", a
        // drum column without pads.
        const auto name = grid ? "Col" + juce::String (i + 1) : "Hand" + juce::String (i - variant.columns + 1);
        EXPECT_EQ (column->getName(), name) << variant.label;
        EXPECT_EQ (column->getPadCount(), grid ? variant.rows : 0);
        EXPECT_EQ (column->isDrumColumn(), ! grid);
        EXPECT_EQ (column->getMiniFx() != nullptr, variant.features.columnEffects);
        EXPECT_EQ (column->getLoopRoll() != nullptr, variant.features.columnEffects);
        if (variant.features.columnEffects)
        {
            // Effects are indexed one higher than columns, because 0 is the session's own. Valid
            // indices therefore run from 0 to g, and g + 1 gives null.
            EXPECT_EQ (column->getMiniFx(), processor.getMiniFx (i + 1));
            EXPECT_EQ (column->getLoopRoll(), processor.getLoopRoll (i + 1));
        }
    }
    EXPECT_EQ (processor.getMiniFx (0) != nullptr, variant.features.columnEffects);
    EXPECT_EQ (processor.getMiniFx (g + 1), nullptr);
    EXPECT_EQ (processor.getLoopRoll (0) != nullptr, variant.features.columnEffects);

    ASSERT_NE (processor.getPreviewPadProcessor(), nullptr);
    EXPECT_EQ (processor.getPreviewPadProcessor()->getName(), "PreviewPadAudioProcessor");
    EXPECT_NE (processor.getSampleRecorder(), nullptr);
    EXPECT_NE (processor.getMetronome(), nullptr);
    // The double keeps a plain pointer to the autopilot it handed over as a unique_ptr, so this
    // shows the tree holds that same object. The clock below is compared in the same way, with the
    // one the double took from the beatDeviceCreated hook.
    EXPECT_EQ (processor.getAutopilot(), rig.session.autopilot);
    ASSERT_NE (processor.getBeatDevice (0), nullptr);
    EXPECT_EQ (processor.getBeatDevice (1), nullptr);
    EXPECT_EQ (&processor.getBeatDevice (0)->getBeatClock(), rig.session.clock);
    EXPECT_EQ (processor.isHostClockSynced(), variant.features.pluginBuild);
    EXPECT_EQ (processor.getSampleRate(), 0.0);

    rig.prepare (256);
    EXPECT_EQ (processor.getSampleRate(), 44100.0);
    EXPECT_EQ (processor.getBlockSize(), 256);
    for (int i = 0; i < 3; ++i)
        rig.render();
    processor.releaseResources();
    EXPECT_EQ (processor.getBlockSize(), 0);
}

INSTANTIATE_TEST_SUITE_P (Variants, SessionTreeMatrix, ::testing::ValuesIn (sessionTreeVariants),
                          [] (const auto& info)
                          {
                              // GoogleTest accepts only letters, digits and underscores here, so
                              // "video plug-in" becomes "video_plug_in". Labels must still differ
                              // after the replacement, as test names have to be unique.
                              auto name = std::string (info.param.label);
                              for (auto& ch : name)
                                  if (! std::isalnum (static_cast<unsigned char> (ch)))
                                      ch = '_';
                              return name;
                          });

TEST (SessionTree, SettersChangeOnlyWhatDiffersAndClampTheGain)
{
    SessionRig rig;
    auto& processor = *rig.processor;

    // +12 dB is the limit of the setter; the gain normal itself tops out at +6.02 dB.
    processor.setMasterGainDb (20.0);
    EXPECT_FLOAT_EQ (processor.getParameterValueById (SessionParameters::gain), 1.0f);
    // The normal is half the linear gain: 1.0 is a factor of 2, or 20 * log10 (2) = 6.0206 dB, and
    // 0 dB sits at 0.5. At the lower end the setter's limit of -12 dB shows, since -40 comes back
    // as -12.
    EXPECT_NEAR (processor.getMasterGainDb(), 6.0206, 1.0e-4);
    processor.setMasterGainDb (-40.0);
    EXPECT_NEAR (processor.getMasterGainDb(), -12.0, 1.0e-4);
    processor.setMasterGainDb (0.0);
    EXPECT_FLOAT_EQ (processor.getParameterValueById (SessionParameters::gain), 0.5f);

    processor.setMasterMute (true);
    EXPECT_TRUE (processor.isMasterMuted());
    EXPECT_FLOAT_EQ (processor.getParameterValueById (SessionParameters::mute), 1.0f);
    processor.setMasterVolume (0.25f);
    EXPECT_FLOAT_EQ (processor.getMasterVolume(), 0.25f);

    processor.setRoll (0, 0.5);
    EXPECT_FLOAT_EQ (processor.getParameterValueById (SessionParameters::roll), 1.0f);
    EXPECT_FLOAT_EQ (processor.getParameterValueById (SessionParameters::rollValue), 0.4f);
    // Target 0 is the session itself and columns count from 1, so 3 lands on group index 2. A
    // length of 0.0 switches the roll off.
    processor.setRoll (3, 2.0);
    auto* column = processor.getGroupProcessor (2);
    EXPECT_FLOAT_EQ (column->getParameterValue (quelbrane_engine::GroupAudioProcessor::rollParameter), 1.0f);
    EXPECT_FLOAT_EQ (column->getParameterValue (quelbrane_engine::GroupAudioProcessor::rollValueParameter), 0.6f);
    processor.setRoll (0, 0.0);
    EXPECT_FLOAT_EQ (processor.getParameterValueById (SessionParameters::roll), 0.0f);

    // Here -1 means the session and columns count from 0, unlike setRoll: 4 is group index 4.
    processor.setNeedPastAudio (-1, true);
    processor.setNeedFftOnPast (4, true);
    EXPECT_FLOAT_EQ (processor.getParameterValueById (SessionParameters::needPastAudio), 1.0f);
    EXPECT_FLOAT_EQ (processor.getGroupProcessor (4)->getParameterValue (quelbrane_engine::GroupAudioProcessor::needFftOnPastParameter), 1.0f);

    processor.setTargetTempo (140.0);
    EXPECT_NEAR (processor.getParameterValueById (SessionParameters::targetBpm) * SessionParameters::bpmNormal, 140.0, 1.0e-3);

    // Without a Link wrapper Link stays off; host sync belongs to the plug-in build.
    processor.setLinkEnabled (true);
    EXPECT_FALSE (processor.isLinkEnabled());
    processor.setHostClockSync (true);
    EXPECT_FALSE (processor.isHostClockSynced());
}

TEST (SessionTree, SoloPicksOneColumnEvenWhereTheNormalRoundsBelowIt)
{
    SessionRig rig;
    auto& processor = *rig.processor;

    // The result tells whether anything changed: clearing a solo that is not set, or setting the
    // same one twice, returns false. The loop never clears between columns, so going from 3 to 7
    // must also drop the solo of 3. It leaves 9 soloed, which is why clearing 9 afterwards returns
    // true.
    EXPECT_FALSE (processor.setSolo (3, false));
    for (int column : { 3, 7, 9 })
    {
        EXPECT_TRUE (processor.setSolo (column, true)) << column;
        EXPECT_TRUE (processor.isSoloColumn (column)) << column;
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (processor.getGroupProcessor (i)->isSolo(), i == column) << column;
        EXPECT_FALSE (processor.setSolo (column, true));
    }
    EXPECT_TRUE (processor.setSolo (9, false));
    EXPECT_FALSE (processor.isSoloColumn (9));
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE (processor.getGroupProcessor (i)->isSolo());
}

TEST (SessionTree, ParameterNotificationsReachListenersOnTheMessageThread)
{
    struct Listener final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            lastIndex = index;
            lastValue = value;
            ++calls;
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        int lastIndex = -1;
        float lastValue = -1.0f;
        int calls = 0;
    } listener;

    SessionRig rig;
    rig.processor->addListener (&listener);
    rig.processor->setParameterValue (SessionParameters::volume, 0.3f, true);
    // With the notify argument true, the listener has already been called when setParameterValue
    // returns.
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (listener.lastIndex, SessionParameters::volume);
    EXPECT_FLOAT_EQ (listener.lastValue, 0.3f);

    // Link's thread changes the target tempo: the listeners hear it on the message thread.
    std::thread linkThread ([&] { rig.processor->tempoChanged (90.0); });
    // Joining first makes the listener's plain fields fair to read and ensures tempoChanged has
    // finished. The count still being 1 shows that nothing was delivered on the Link thread;
    // dispatchPendingChange then delivers the change on this one.
    linkThread.join();
    EXPECT_EQ (listener.calls, 1);
    rig.processor->dispatchPendingChange();
    EXPECT_EQ (listener.calls, 2);
    EXPECT_EQ (listener.lastIndex, SessionParameters::targetBpm);
    EXPECT_NEAR (listener.lastValue * SessionParameters::bpmNormal, 90.0, 1.0e-3);
    rig.processor->removeListener (&listener);
}

TEST (SessionTree, LinkPeerCountIsPostedToTheSessionsListener)
{
    SessionRig rig;
    rig.processor->numPeersChanged (3);
    // Nothing has arrived yet because the count is posted, not passed by a direct call. The
    // listener gets it once the message loop runs.
    EXPECT_EQ (rig.session.messages.received, 0);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return rig.session.messages.received == 1; }));
    // Both fields start at -1 and are set only for a SessionCountMessage, so a message of another
    // type would fail here even though it was counted as received.
    EXPECT_EQ (rig.session.messages.lastType, 0);
    EXPECT_EQ (rig.session.messages.lastCount, 3);
}

TEST (SessionTree, SpectrumAndTempoDetectionHearWhatTheSessionAsksFor)
{
    GraphFeatures features;
    features.videoEdition = true;
    SessionRig rig (features);
    rig.prepare (256);
    auto& processor = *rig.processor;

    // The clock bypassed: the master keeps no past audio.
    processor.setNeedPastAudio (-1, true);
    rig.render();
    EXPECT_EQ (processor.getRingFill(), 0);

    // Following the clock, without reacting to the input: the output is kept.
    processor.setParameterValue (SessionParameters::bypassClock, 0.0f, false);
    rig.render();
    rig.render();
    // Each block adds its 256 samples once, so two blocks make 512. The block rendered with the
    // clock bypassed added none.
    EXPECT_EQ (processor.getRingFill(), 2 * 256);

    // Reacting to the input: the input is kept instead (once per block either way).
    rig.session.reactToInput = true;
    rig.render();
    // One more block brings the fill to 768. Keeping both input and output would have made it
    // 1024.
    EXPECT_EQ (processor.getRingFill(), 3 * 256);

    // Four blocks have been rendered by now and none reached the detector, because the liveTempo
    // flag was off. The next block, with the flag on, moves it by exactly 256.
    EXPECT_EQ (processor.getLiveBpmDetector().getFillPosition(), 0);
    rig.session.liveTempo = true;
    rig.render();
    EXPECT_EQ (processor.getLiveBpmDetector().getFillPosition(), 256);
    processor.releaseResources();
}
