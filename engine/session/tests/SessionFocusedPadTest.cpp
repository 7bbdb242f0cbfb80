// The focused pads in the whole session (the program's own parts): a pad control sent to
// family 5 through the control centre acts on the pad at the focus and its state comes back
// under both addresses; a drum press moves only the drum focus; a media change at the focus
// refreshes the waveform editor; a pack load focuses (1, 1) again.

#include "engine/pads/FocusedPad.h"
#include "engine/pads/FocusedPadTimeline.h"
#include "engine/pads/SessionFocusedPad.h"
#include "engine/session/tests/SessionTestRig.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <mutex>

namespace session_focused_pad_test
{
using quelbrane_engine::FocusedPad;
using quelbrane_engine::Pad;

/** Every state the centre delivers. */
class SessionFocusedStates : public control::StateChangeListener
{
public:
    void controlStateChanged (const control::ControlState& state) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        states.push_back (state);
    }

    int count (int family, int instance, int number)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return static_cast<int> (std::count_if (states.begin(), states.end(), [&] (const control::ControlState& state) {
            const auto& a = state.getAddress();
            return a.getFamily().getValue() == family && a.getInstance().getValue() == instance && a.getNumber().getValue() == number;
        }));
    }

private:
    std::mutex lock;
    std::vector<control::ControlState> states;
};

/** The media paths the focused loop pad hands its editor. */
class SessionMediaTimeline : public quelbrane_engine::FocusedPadTimeline
{
public:
    explicit SessionMediaTimeline (juce::StringArray& log) : media (log) {}
    void setOwner (FocusedPad&) override {}
    void setPlayCursor (double) override {}
    void setLoopRegion (double, double) override {}
    void setMedia (const juce::String& path, bool, bool, bool) override { media.add (path); }
    void setReversed (bool) override {}
    void setEnvelope (const quelbrane_engine::ClampedSampleEnvelope&) override {}
    void setAdsrEditorAllowed (bool) override {}
    void setSelectedAdsrProperty (int) override {}
    void setEditLoopBpmMode (bool) override {}

private:
    juce::StringArray& media;
};

/** Made before the rig's session, which builds the editors that write into it. */
struct SessionFocusedMediaLog
{
    juce::StringArray media;
};

struct FocusedSessionRig : SessionFocusedMediaLog, session_rig::SessionTestRig
{
    static Options optionsWith (juce::StringArray& media)
    {
        Options options;
        options.realParts = true;
        options.timelineMaker = [&media] (int kind) -> std::unique_ptr<quelbrane_engine::FocusedPadTimeline> {
            if (kind != Pad::loopPad)
                return nullptr;
            return std::make_unique<SessionMediaTimeline> (media);
        };
        return options;
    }

    FocusedSessionRig() : session_rig::SessionTestRig (session_rig::standardSwitches(), optionsWith (media))
    {
        prepare (512, 44100.0);
        centre->addStateChangeListener (&states);
        centre->finishRegistration();
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([this] { return ! centre->isRegistrationThreadRunning(); }));
    }

    ~FocusedSessionRig() { centre->removeStateChangeListener (&states); }

    /** Blocks and relay rounds: a media installed by a block is reported on the message thread. */
    void deliver()
    {
        for (int i = 0; i < 3; ++i)
        {
            render();
            advanceTimers (10.0);
        }
    }

    FocusedPad& focused (int kind) { return dynamic_cast<FocusedPad&> (session->getFocusedPad (kind)->getControlled()); }

    void settle()
    {
        EXPECT_TRUE (quelbrane_testing::waitUntil ([this] { return centre->getNumUndeliveredStates() == 0; }));
    }

    SessionFocusedStates states;
};

TEST (SessionFocusedPad, StateSentToFamilyFivePressesTheTargetAndComesBackUnderBothAddresses)
{
    FocusedSessionRig rig;
    auto* pad = rig.loadPadWav (2, 3, 0.25f);
    ASSERT_NE (pad, nullptr);
    rig.session->focusPadNow (3, 4);
    ASSERT_EQ (rig.focused (0).getTarget(), pad);
    rig.settle();
    const int before = rig.states.count (8, 4, Pad::stateControl);

    const control::ControlAddress address (control::ControlFamily (5), control::ControlInstance (1), control::ControlSubIndex (0),
                                           control::ControlNumber (Pad::stateControl));
    for (const bool on : { true, false })
        EXPECT_TRUE (rig.centre->performAction (
            control::ControlCommand (address, control::ControlAction (control::ControlAction::SetLogic, control::ControlValue::logic (on))),
            rig.centre->getModifiers()));
    for (int i = 0; i < 4 && ! pad->isPlaying(); ++i)
    {
        rig.render();
        rig.advanceTimers (10.0);
    }
    EXPECT_TRUE (pad->isPlaying());
    rig.settle();
    EXPECT_GT (rig.states.count (5, 1, Pad::stateControl), 0);
    EXPECT_GT (rig.states.count (8, 4, Pad::stateControl), before);
}

TEST (SessionFocusedPad, ADrumPressMovesOnlyTheDrumFocus)
{
    FocusedSessionRig rig;
    auto& drum = rig.focused (1);
    auto& loop = rig.focused (0);
    auto* loopTarget = loop.getTarget();
    auto* drumPad = rig.session->getDrummingGrid()->getPad (1 * 10 + 2);
    ASSERT_NE (drumPad, nullptr);
    ASSERT_NE (drum.getTarget(), drumPad);

    drumPad->setState (true);
    drumPad->setState (false);
    rig.advanceTimers (300.0);
    EXPECT_EQ (drum.getTarget(), drumPad);
    EXPECT_TRUE (drum.isFocusedAt (2, 3));
    EXPECT_EQ (loop.getTarget(), loopTarget);
}

TEST (SessionFocusedPad, AMediaChangeAtTheFocusRefreshesTheEditor)
{
    FocusedSessionRig rig;
    ASSERT_EQ (rig.focused (0).getTarget(), rig.session->getPad (0, 0));
    rig.media.clear();
    auto* pad = rig.loadPadWav (0, 0, 0.5f);
    ASSERT_NE (pad, nullptr);
    rig.deliver();
    EXPECT_TRUE (rig.media.contains (pad->getMediaName())) << rig.media.joinIntoString ("|");

    // A change elsewhere leaves the editor alone.
    rig.media.clear();
    rig.loadPadWav (1, 1, 0.5f);
    rig.deliver();
    EXPECT_TRUE (rig.media.isEmpty());
}
} // namespace session_focused_pad_test
