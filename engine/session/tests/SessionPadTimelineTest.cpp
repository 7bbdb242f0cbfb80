// The focused pads' waveform editors in the whole session, made by the pad timeline's maker
// through the parts factory: each focused pad gets one, registered for the skin under its
// id; the media of the focus reaches it; a drag on it edits the envelope of the session's
// pad at the focus; and it follows the session's "ADSR edit snap" setting.

#include "engine/pads/FocusedPad.h"
#include "engine/pads/PadTimeline.h"
#include "engine/session/EngineSettingKeys.h"
#include "engine/session/tests/SessionTestRig.h"
#include "skin/core/LayoutManager.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace session_pad_timeline_test
{
using quelbrane_engine::FocusedPad;
using quelbrane_engine::Pad;
using quelbrane_engine::PadTimeline;

static_assert (PadTimeline::adsrEditSnapKey == quelbrane_engine::engine_settings::adsrEditSnap);

/** Made before the rig's session: the settings the editors are to follow, known once the
    rig has made them (before its session). */
struct TimelineSettingsSlot
{
    settings::SettingsManager* settings = nullptr;
};

struct TimelineSessionRig : TimelineSettingsSlot, session_rig::SessionTestRig
{
    static Options optionsWith (TimelineSettingsSlot& slot)
    {
        Options options;
        options.realParts = true;
        options.beforeSession = [&slot] (session_rig::SessionTestRig& rig) { slot.settings = rig.settingsManager.get(); };
        options.timelineMaker = [&slot] (int kind) {
            return quelbrane_engine::makePadTimelineMaker (slot.settings, session_rig::standardSwitches()) (kind);
        };
        return options;
    }

    TimelineSessionRig() : session_rig::SessionTestRig (session_rig::standardSwitches(), optionsWith (*this))
    {
        prepare (512, 44100.0);
        centre->finishRegistration();
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([this] { return ! centre->isRegistrationThreadRunning(); }));
    }

    FocusedPad& focused (int kind) { return dynamic_cast<FocusedPad&> (session->getFocusedPad (kind)->getControlled()); }
    PadTimeline* timelineOf (int kind) { return dynamic_cast<PadTimeline*> (focused (kind).getTimeline()); }

    /** Blocks and relay rounds: a media installed by a block is reported on the message thread. */
    void deliver()
    {
        for (int i = 0; i < 3; ++i)
        {
            render();
            advanceTimers (10.0);
        }
    }
};

TEST (SessionPadTimeline, EachFocusedPadHasOneRegisteredUnderItsId)
{
    TimelineSessionRig rig;
    for (const int kind : { Pad::loopPad, Pad::drumPad })
    {
        SCOPED_TRACE (kind);
        auto* timeline = rig.timelineOf (kind);
        ASSERT_NE (timeline, nullptr);
        EXPECT_EQ (timeline, sorvane::LayoutManager::getInstance().getNamedComponent (FocusedPad::getTimelineId (kind)));
        EXPECT_EQ (juce::String ("audioTimeline"), timeline->getTypeName());
    }
    EXPECT_NE (rig.timelineOf (Pad::loopPad), rig.timelineOf (Pad::drumPad));
}

TEST (SessionPadTimeline, TheMediaOfTheFocusIsShownAndADragEditsItsEnvelope)
{
    TimelineSessionRig rig;
    auto* pad = rig.loadPadWav (0, 0, 0.5f);
    ASSERT_NE (pad, nullptr);
    rig.deliver();
    rig.session->focusPadNow (1, 1);
    auto* timeline = rig.timelineOf (Pad::loopPad);
    ASSERT_NE (timeline, nullptr);
    ASSERT_EQ (pad, rig.focused (Pad::loopPad).getTarget());
    EXPECT_EQ (pad->getMediaName(), timeline->getSourceName());
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([timeline] { return timeline->getDisplayedReader() != nullptr; }, 30000));

    timeline->setSize (400, 200);
    timeline->layoutSliders (-1);
    timeline->getSlider (3).setValue (0.4, juce::sendNotificationSync);
    EXPECT_NEAR (0.4, pad->getEnvelope().getSustain(), 1.0e-9);
    EXPECT_EQ (4, rig.focused (Pad::loopPad).getSelectedAdsrProperty());
}

TEST (SessionPadTimeline, FollowsTheSessionsSnapSetting)
{
    TimelineSessionRig rig;
    auto* timeline = rig.timelineOf (Pad::loopPad);
    ASSERT_NE (timeline, nullptr);
    auto& slider = timeline->getSlider (0);
    // Without snap there is nothing to follow; a changed setting snaps the sliders again.
    slider.setRange (0.0, 1.0, 0.5);
    rig.settingsManager->setValue (quelbrane_engine::engine_settings::adsrEditSnap, settings::PropertyValue (0));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return slider.getInterval() == PadTimeline::plainSliderStep; }));
}
} // namespace session_pad_timeline_test
