// The play mode decides whether a sequence the pad plays loops with it: the one-shot modes
// play it once, as they play their media once.

#include "engine/pads/tests/PadTestSupport.h"

namespace pad_sequence_mode_test
{
using pad_session_test::PadHarness;
using quelbrane_engine::Pad;

// One row pairs a pad kind and a play mode with the looping answer expected of them. The label
// becomes the end of the test's name, so it must be unique in the list and hold nothing but
// letters, digits and underscores.
struct SequenceModeCase
{
    const char* label;
    int kind;
    int mode;
    bool loops;
};

class PadSequenceMode : public ::testing::TestWithParam<SequenceModeCase>
{
};

TEST_P (PadSequenceMode, OneShotModesPlayTheSequenceOnce)
{
    const auto& c = GetParam();
    quelbrane_engine::SessionFeatures features;
    features.drumming = true;
    // A drum pad is built on column 10 and a loop pad on column 0; the drumming feature is on for
    // both kinds, so the rows differ in kind and mode alone.
    PadHarness h (c.kind == Pad::drumPad ? 10 : 0, c.kind, 0, features);
    h.pad.setPlayModeId (c.mode);
    // The mode has to be accepted for this kind of pad first, or the looping answer below would
    // belong to another mode.
    ASSERT_EQ (c.mode, h.pad.getPlayModeId());
    EXPECT_EQ (c.loops, h.pad.playsSequenceLooping());
}

// Gate mode and no mode loop the sequence; one-shot and one-shot restart do not.
INSTANTIATE_TEST_SUITE_P (Modes, PadSequenceMode,
                          ::testing::Values (SequenceModeCase { "loopPadLoop", Pad::loopPad, Pad::loopMode, true },
                                             SequenceModeCase { "loopPadOneShot", Pad::loopPad, Pad::oneShotMode, false },
                                             SequenceModeCase { "loopPadGate", Pad::loopPad, Pad::gateMode, true },
                                             SequenceModeCase { "loopPadNoMode", Pad::loopPad, Pad::noPlayMode, true },
                                             SequenceModeCase { "drumPadOneShot", Pad::drumPad, Pad::oneShotMode, false },
                                             SequenceModeCase { "drumPadGate", Pad::drumPad, Pad::gateMode, true },
                                             SequenceModeCase { "drumPadOneShotRestart", Pad::drumPad, Pad::oneShotRestartMode, false }),
                          [] (const auto& info) { return std::string (info.param.label); });
} // namespace pad_sequence_mode_test
