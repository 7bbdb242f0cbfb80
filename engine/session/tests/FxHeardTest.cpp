#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/graph/processors/tests/FunctionReader.h"
#include "engine/session/tests/FxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fx_heard_test
{
using namespace fx_testing;

constexpr double rate = 44100.0;
constexpr int blockSize = 512;

/** Plays a 60 Hz sine of amplitude 0.5 on loop pad (column, row). */
void playLowSine (FxRig& setup, int column, int row)
{
    auto* pad = setup.rig.processor().getGroupProcessor (column)->getPad (row);
    ASSERT_NE (pad, nullptr);
    auto reader = std::make_unique<graph_test::FunctionReader> ("Sine", rate, static_cast<juce::int64> (rate) * 8, [] (int, juce::int64 frame) {
        return 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * static_cast<double> (frame) / rate));
    });
    pad->setMedia (setup.session().createMediaSource (std::move (reader)), false, 120.0, 16);
    pad->start (false);
}

/** The RMS of the output's left channel over `blocks` blocks, after `skip` blocks. */
double outputRms (FxRig& setup, int skip, int blocks)
{
    setup.rig.renderBlocks (skip);
    double sum = 0.0;
    int count = 0;
    for (int b = 0; b < blocks; ++b)
    {
        const auto& out = setup.rig.render();
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const double v = out.getSample (0, i);
            sum += v * v;
            ++count;
        }
    }
    return std::sqrt (sum / std::max (1, count));
}

int kindIndex (FxRig& setup, const juce::String& name)
{
    const auto names = setup.kindNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int> (i);
    return -1;
}

struct HeardCase
{
    const char* name;
    int slotIndex; // 0 the master, c column c
};

class FxHeard : public ::testing::TestWithParam<HeardCase>
{
};

TEST_P (FxHeard, ALockedHiPassAtFullXTakesALowSineDownByMoreThanTenDecibels)
{
    FxRig setup;
    setup.rig.prepare (blockSize, rate);
    playLowSine (setup, 0, 0);
    const double dry = outputRms (setup, 20, 40);
    ASSERT_GT (dry, 0.05) << "the pad plays";

    const int hiPass = kindIndex (setup, "HI-PASS");
    ASSERT_GE (hiPass, 0);
    const int slot = GetParam().slotIndex;
    const auto perform = [&] (int number, const ControlAction& action) {
        return setup.perform (FxRig::slotAddress (slot, number), action);
    };
    // As a performer does it, with the audio running between the steps: each step may wait
    // for a block (a switch of effect is taken at a block's start) and for the message
    // thread (what came during the switch is replayed there).
    const auto step = [&] (int number, const ControlAction& action) {
        ASSERT_TRUE (perform (number, action));
        setup.settle();
        setup.rig.renderBlocks (4);
        quelbrane_testing::pumpFor (150);
        setup.rig.renderBlocks (4);
    };
    step (Fx::selectFxControl, ControlAction (ControlAction::SetInteger, ControlValue::integer (hiPass)));
    step (Fx::lockControl, ControlAction (ControlAction::SetLogic, ControlValue::logic (true)));
    step (Fx::paramXControl, ControlAction (ControlAction::SetNormal, ControlValue::normal (1.0)));
    ASSERT_EQ (setup.slot (slot).getEffectKind(), hiPass);
    ASSERT_TRUE (setup.slot (slot).isOn());
    EXPECT_DOUBLE_EQ (setup.slot (slot).getX(), 1.0);

    const double wet = outputRms (setup, 40, 40);
    // The preset keeps a fifth of the dry signal at its far end: more than 10 dB down.
    EXPECT_LT (wet, dry * 0.3) << "dry " << dry << ", with the effect " << wet;
}

INSTANTIATE_TEST_SUITE_P (Slots, FxHeard, ::testing::Values (HeardCase { "master", 0 }, HeardCase { "column", 1 }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace fx_heard_test
