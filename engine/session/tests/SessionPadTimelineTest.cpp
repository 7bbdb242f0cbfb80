// The focused pads' waveform editors in the whole session, made by the pad timeline's maker
// through the parts factory: each focused pad gets one, registered for the skin under its
// id; the media of the focus reaches it; a drag on it edits the envelope of the session's
// pad at the focus; and it follows the session's "ADSR edit snap" setting.

#include "engine/pads/AdsrHandles.h"
#include "engine/pads/FocusedPad.h"
#include "engine/pads/PadTimeline.h"
#include "engine/session/EngineSettingKeys.h"
#include "engine/session/tests/PackTestSupport.h"
#include "engine/session/tests/SessionTestRig.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/LayoutManager.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>

namespace session_pad_timeline_test
{
using quelbrane_engine::FocusedPad;
using quelbrane_engine::Pad;
using quelbrane_engine::PadTimeline;
using quelbrane_engine::ClampedSampleEnvelope;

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

    /** A pack of one loop pad (0, 0) with a new WAV of `seconds`, loaded as the program
        loads a pack: the pad then keeps its own envelope in its pad row. The pad, its media
        installed. */
    Pad* loadOnePadPack (double seconds)
    {
        const auto packId = pack_testing::insertPack ("Timeline", 120.0);
        const auto sessionId = pack_testing::insertSession (packId, 1, 1, true);
        const auto loopGridId = pack_testing::insertGrid (sessionId, 0);
        pack_testing::insertGrid (sessionId, 1);
        pack_testing::insertColumn (sessionId, 0);
        pack_testing::insertPad (loopGridId, pack_testing::insertTrack (writeWav ("rowed.wav", seconds, 0.5f)), 0, 0);
        EXPECT_TRUE (pack_testing::performSessionControl (
            *centre, quelbrane_engine::Session::samplePackIdControl,
            control::ControlAction (control::ControlAction::SetInteger, control::ControlValue::integer (static_cast<int> (packId)))));
        auto* pad = session->getPad (0, 0);
        if (pad == nullptr)
            return nullptr;
        EXPECT_NE (pad->getPadRow(), nullptr);
        EXPECT_TRUE (pad_load_wait::waitForPadLoad (*pad));
        deliver();
        return pad;
    }

    static control::ControlAddress addressOf (const control::Controlled& controlled, int number)
    {
        control::ControlFamily family;
        control::ControlInstance instance;
        juce::String familyName;
        controlled.getControlIdentity (family, instance, familyName);
        return control::ControlAddress (family, instance, control::ControlSubIndex (0), control::ControlNumber (static_cast<std::uint16_t> (number)));
    }

    /** Sets control `number` of the controlled (a pad or a focused pad) through the centre. */
    bool setNormal (const control::Controlled& controlled, int number, double value)
    {
        return centre->performAction (control::ControlCommand (addressOf (controlled, number),
                                                               control::ControlAction (control::ControlAction::SetNormal, control::ControlValue::normal (value))),
                                      centre->getModifiers());
    }

    /** The value of control `number` of the controlled, read through the centre. */
    double normalOf (const control::Controlled& controlled, int number)
    {
        control::ControlValue value;
        EXPECT_TRUE (centre->getControlValue (addressOf (controlled, number), value));
        return value.getNormal();
    }

    /** The focused loop pad on the pad of a loaded pack's two-second WAV, its timeline
        400 x 200 in the test colours with the waveform shown and the sliders laid out. */
    PadTimeline& focusRowedPad (Pad*& pad)
    {
        pad = loadOnePadPack (2.0);
        session->focusPadNow (1, 1);
        EXPECT_EQ (pad, focused (Pad::loopPad).getTarget());
        auto& timeline = *timelineOf (Pad::loopPad);
        timeline.setSize (400, 200);
        timeline.setVisible (true);
        sorvane::LayoutComponentStyle style;
        style.backgroundColor.setValue (juce::Colour (0xff0000ff));
        style.color.setValue (juce::Colour (0xff00ff00));
        style.colorActive.setValue (juce::Colour (0xffffff00));
        timeline.applyStyle (style, nullptr, false);
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return timeline.getDisplayedReader() != nullptr && ! timeline.isLayoutPending(); }, 30000));
        return timeline;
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
    EXPECT_NEAR (0.4, pad->getEnvelope().getSustain(), 1.0e-6);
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

//==============================================================================
// The envelope editor and the target's envelope controls

/** The same six values (the timeline keeps its own flags and shortest length). */
bool sameShape (const ClampedSampleEnvelope& a, const ClampedSampleEnvelope& b)
{
    for (int i = 0; i < ClampedSampleEnvelope::numValues; ++i)
        if (std::abs (a.get (static_cast<ClampedSampleEnvelope::Value> (i)) - b.get (static_cast<ClampedSampleEnvelope::Value> (i))) > 1.0e-6)
            return false;
    return true;
}

/** Yellow, or yellow blended into the blue background by a line's edge. */
bool isEnvelopeYellow (juce::Colour c)
{
    return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() < 110;
}

bool hasEnvelopeYellowNear (const juce::Image& image, int x, float y)
{
    for (int row = static_cast<int> (y) - 1; row <= static_cast<int> (y) + 1; ++row)
        if (isEnvelopeYellow (image.getPixelAt (x, row)))
            return true;
    return false;
}

juce::Image renderTimeline (PadTimeline& timeline)
{
    juce::Image image (juce::Image::ARGB, timeline.getWidth(), timeline.getHeight(), true);
    juce::Graphics g (image);
    timeline.paintEntireComponent (g, true);
    return image;
}

TEST (SessionPadTimeline, EnvelopeControlsOfTheTargetMoveTheSlidersAndTheDrawing)
{
    TimelineSessionRig rig;
    Pad* pad = nullptr;
    auto& timeline = rig.focusRowedPad (pad);
    ASSERT_NE (pad, nullptr);
    const auto before = pad->getEnvelope();
    ASSERT_EQ (1.0, before.getSustain());
    ASSERT_EQ (0.0, before.getAttack());

    // Sustain is taken as it comes; attack and end move a step towards the value asked. The
    // end is asked of the focused pad, which forwards it to its target.
    ASSERT_TRUE (rig.setNormal (*pad, Pad::sustainControl, 0.4));
    ASSERT_TRUE (rig.setNormal (*pad, Pad::attackControl, 0.9));
    ASSERT_TRUE (rig.setNormal (rig.focused (Pad::loopPad), Pad::endPositionControl, 0.0));
    const auto edited = pad->getEnvelope();
    ASSERT_NEAR (0.4, edited.getSustain(), 1.0e-6);
    ASSERT_GT (edited.getAttack(), 0.0);
    ASSERT_LT (edited.getEnd(), 1.0);
    EXPECT_NEAR (0.4, rig.normalOf (*pad, Pad::sustainControl), 1.0e-6);

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return sameShape (edited, timeline.getEnvelope()) && ! timeline.isLayoutPending(); }))
        << "the timeline's envelope ends at " << timeline.getEnvelope().getEnd();
    const auto values = quelbrane_engine::AdsrHandles::fromEnvelope (edited, 1.0, 1.0);
    for (int k = 0; k < quelbrane_engine::AdsrHandles::numHandles; ++k)
        EXPECT_NEAR (values.get (k), timeline.getSlider (k).getValue(), 1.0e-6) << "slider " << k;

    // Drawn on the inner 378 x 178 from (11, 11): the sustain level 0.4 up from the bottom,
    // from the decay point to the release point; no longer along the top.
    const auto image = renderTimeline (timeline);
    const auto points = quelbrane_engine::AdsrHandles::fromEnvelope (edited, 378.0, 178.0);
    const int between = 11 + static_cast<int> ((points.decay + points.release) / 2.0);
    const float sustainY = 189.0f - static_cast<float> (points.sustain);
    EXPECT_TRUE (hasEnvelopeYellowNear (image, between, sustainY)) << "x " << between << " y " << sustainY;
    EXPECT_FALSE (hasEnvelopeYellowNear (image, between, 11.0f));
}

/** A press of the left button at `from` in the slider, dragged to `to` and let go there. */
void dragSlider (juce::Slider& slider, juce::Point<float> from, juce::Point<float> to)
{
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const auto time = juce::Time::getCurrentTime();
    const juce::MouseEvent down (mouse, from, left, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider, time, from, time, 1, false);
    slider.mouseDown (down);
    const juce::MouseEvent moved (mouse, to, left, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider, time, from, time, 1, true);
    slider.mouseDrag (moved);
    const juce::MouseEvent up (mouse, to, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider, time, from, time, 1, true);
    slider.mouseUp (up);
}

TEST (SessionPadTimeline, DraggingAHandleChangesTheTargetsEnvelopeControls)
{
    TimelineSessionRig rig;
    Pad* pad = nullptr;
    auto& timeline = rig.focusRowedPad (pad);
    ASSERT_NE (pad, nullptr);
    auto& focused = rig.focused (Pad::loopPad);

    // The sustain point, at the top while the level is full (400 x 200: inner 360 x 160 from
    // (20, 20)): pressed there and pulled halfway down.
    auto& sustain = timeline.getSlider (quelbrane_engine::AdsrHandles::sustainHandle);
    const juce::Point<int> grip (sustain.getWidth() / 2, 5);
    ASSERT_EQ (&sustain, timeline.getComponentAt (sustain.getPosition() + grip));
    dragSlider (sustain, grip.toFloat(), { grip.toFloat().x, 80.0f });
    const double level = sustain.getValue();
    EXPECT_GT (level, 0.3);
    EXPECT_LT (level, 0.7);
    EXPECT_NEAR (level, pad->getEnvelope().getSustain(), 1.0e-6);
    EXPECT_NEAR (level, rig.normalOf (*pad, Pad::sustainControl), 1.0e-6);
    EXPECT_NEAR (level, rig.normalOf (focused, Pad::sustainControl), 1.0e-6) << "the focused pad reads its target's";
    EXPECT_EQ (4, focused.getSelectedAdsrProperty());

    // The release point, at the end while there is no release: pulled left by 100 pixels.
    auto& release = timeline.getSlider (quelbrane_engine::AdsrHandles::releaseHandle);
    const juce::Point<int> point (release.getWidth() - 10, release.getHeight() / 2);
    ASSERT_EQ (&release, timeline.getComponentAt (release.getPosition() + point));
    dragSlider (release, point.toFloat(), point.toFloat() - juce::Point<float> (100.0f, 0.0f));
    const double releasePoint = release.getValue();
    EXPECT_LT (releasePoint, 0.85);
    EXPECT_GT (releasePoint, 0.55);
    const auto envelope = pad->getEnvelope();
    EXPECT_NEAR (envelope.getEnd() - releasePoint, envelope.getRelease(), 1.0e-6);
    EXPECT_NEAR (envelope.getRelease(), rig.normalOf (*pad, Pad::releaseControl), 1.0e-6);
    EXPECT_NEAR (level, rig.normalOf (*pad, Pad::sustainControl), 1.0e-6) << "the level stays";
    EXPECT_EQ (5, focused.getSelectedAdsrProperty());
    EXPECT_TRUE (sameShape (envelope, timeline.getEnvelope()));
}
} // namespace session_pad_timeline_test
