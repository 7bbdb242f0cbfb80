// The pad timeline's envelope editor: the six invisible sliders, their layout over the
// drawing, their hit test, their step from "ADSR edit snap", and what a drag does to the
// focused pad's target.

#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/tests/PadTimelineTestSupport.h"

#include <thread>

namespace pad_timeline_test
{
using quelbrane_engine::AdsrSlider;

// Attack, decay and release are lengths, while the sliders show absolute positions. Here the
// attack point lies at 0.1 + 0.1 = 0.2, the decay point at 0.2 + 0.2 = 0.4 and the release point
// at 0.9 - 0.2 = 0.7. Layout expectations below rest on these sums, so a change here moves them
// too.
ClampedSampleEnvelope shapedEnvelope()
{
    ClampedSampleEnvelope e;
    // Goes before the other setters, so that the values below are taken with snapping already off.
    e.setSnapping (false);
    e.setStart (0.1);
    e.setEnd (0.9);
    e.setAttack (0.1);
    e.setDecay (0.2);
    e.setSustain (0.5);
    e.setRelease (0.2);
    return e;
}

/** A timeline without owner, laid out at 400 x 200 with the shaped envelope. */
struct LaidOutTimeline
{
    LaidOutTimeline()
    {
        timeline.setSize (400, 200);
        timeline.setVisible (true);
        timeline.setEnvelope (shapedEnvelope());
        // Setting the envelope only marks the layout as pending, so the message loop has to run
        // before slider bounds and values can be read. A constructor cannot use the ASSERT macros,
        // which return from the function; hence EXPECT, and a test goes on even if the wait times
        // out.
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([this] { return ! timeline.isLayoutPending(); }));
    }

    PadTimeline timeline { nullptr };
};

// One row per slider. index is the slider's place in the timeline, property the number it selects
// on the focused pad. The two orders differ: slider 5 (the end) selects property 1, which shifts
// the attack, decay, sustain and release sliders 1 to 4 to properties 2 to 5.
struct SliderSetupCase
{
    int index;
    bool vertical;
    juce::MouseCursor::StandardCursorType cursor;
    double doubleClickValue;
    int property;
};

TEST (PadTimelineSliders, AreSixInvisibleSlidersEachSelectingItsProperty)
{
    PadTimeline timeline (nullptr);
    const SliderSetupCase cases[] {
        { 0, false, juce::MouseCursor::LeftRightResizeCursor, 0.0, 0 }, { 1, false, juce::MouseCursor::LeftRightResizeCursor, 0.0, 2 },
        { 2, false, juce::MouseCursor::LeftRightResizeCursor, 0.5, 3 }, { 3, true, juce::MouseCursor::UpDownResizeCursor, 1.0, 4 },
        { 4, false, juce::MouseCursor::LeftRightResizeCursor, 1.0, 5 }, { 5, false, juce::MouseCursor::LeftRightResizeCursor, 1.0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        auto& slider = timeline.getSlider (c.index);
        EXPECT_EQ (&timeline, slider.getParentComponent());
        EXPECT_EQ (c.vertical, slider.isVertical());
        EXPECT_EQ (c.vertical ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal, slider.getSliderStyle());
        EXPECT_EQ (juce::MouseCursor (c.cursor), slider.getMouseCursor());
        EXPECT_EQ (c.doubleClickValue, slider.getDoubleClickReturnValue());
        EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
        EXPECT_EQ (juce::Slider::NoTextBox, slider.getTextBoxPosition());
        EXPECT_EQ (0.0, slider.getMinimum());
        EXPECT_EQ (1.0, slider.getMaximum());
        EXPECT_EQ (AdsrSlider::defaultHitHalfSize, slider.getHitHalfSize());
        // The table is indexed by slider and holds properties. Later tests depend on this
        // direction, for example when a drag of slider 5 is expected to select property 1.
        EXPECT_EQ (c.property, PadTimeline::sliderProperties[(size_t) c.index]);
    }
}

TEST (PadTimelineSliders, DrawNothing)
{
    LaidOutTimeline laid;
    for (int k = 0; k < 6; ++k)
    {
        SCOPED_TRACE (k);
        auto& slider = laid.timeline.getSlider (k);
        // An empty slider would give the pixel loops nothing to look at and the test would pass
        // without proving anything.
        ASSERT_FALSE (slider.getBounds().isEmpty());
        const auto image = render (slider);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (0u, pixels.getPixelColour (x, y).getARGB()) << x << "," << y;
    }
}

TEST (PadTimelineSliders, AreLaidOverTheEnvelopeDrawingAtTheNextRefresh)
{
    // 400 x 200: s = 20, inner 360 x 160 from (20, 20); handles on 360 x 140: start 36,
    // attack 72, decay 144, sustain 70, release 252, end 324; bottom 160, band 20,
    // sustain row 160 - 70 - 20 = 70, sustain slider from 144 + 30 to 252 - 30 (in the
    // envelope's 32-bit floats the release lies a hair below 252, so 221 whole pixels).
    LaidOutTimeline laid;
    // In slider order: start and end share the bottom band, attack has the top band, decay and
    // release share the row at sustain height, and the vertical sustain slider stands between the
    // decay and release points. Its width is 221 - 174 = 47.
    const juce::Rectangle<int> expectedBounds[] {
        { 20, 160, 360, 20 }, { 20, 20, 360, 20 }, { 20, 70, 360, 20 }, { 174, 20, 47, 160 }, { 20, 70, 360, 20 }, { 20, 160, 360, 20 },
    };
    // Positions along the whole media, not the envelope's own lengths: attack 0.2, decay 0.4 and
    // release 0.7 are sums and differences from the start and the end. Only the sustain, 0.5, is a
    // level.
    const double expectedValues[] { 0.1, 0.2, 0.4, 0.5, 0.7, 0.9 };
    for (int k = 0; k < 6; ++k)
    {
        SCOPED_TRACE (k);
        auto& slider = laid.timeline.getSlider (k);
        EXPECT_TRUE (slider.isVisible());
        EXPECT_EQ (expectedBounds[k], slider.getBounds());
        EXPECT_NEAR (expectedValues[k], slider.getValue(), 1.0e-6);
        EXPECT_EQ (20, slider.getHitHalfSize());
    }

    // A new envelope marks the layout pending; the refresh timer lays it out.
    auto flat = shapedEnvelope();
    flat.setSustain (1.0);
    // With full sustain the row moves up by the whole handle height: 160 - 140 - 20 = 0, so the
    // decay slider's band touches the top edge of the component.
    laid.timeline.setEnvelope (flat);
    EXPECT_TRUE (laid.timeline.isLayoutPending());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! laid.timeline.isLayoutPending(); }));
    EXPECT_EQ (juce::Rectangle<int> (20, 0, 360, 20), laid.timeline.getSlider (2).getBounds());
    EXPECT_NEAR (1.0, laid.timeline.getSlider (3).getValue(), 1.0e-6);
}

TEST (PadTimelineSliders, InTheLoopBpmEditModeOnlyStartAndEndCoverTheWholeInnerArea)
{
    LaidOutTimeline laid;
    auto& timeline = laid.timeline;
    // The second argument is a length, not an end: the region runs from 0.2 to 0.2 + 0.5 = 0.7,
    // which is the value expected of slider 5 below.
    timeline.setLoopRegion (0.2, 0.5);
    timeline.setEditLoopBpmMode (true);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! timeline.isLayoutPending(); }));
    for (int k = 0; k < 6; ++k)
    {
        SCOPED_TRACE (k);
        // Only sliders 0 and 5 have a meaning for a loop region. The four inner envelope points
        // are hidden, and so their bounds are not checked.
        const bool regionHandle = k == 0 || k == 5;
        EXPECT_EQ (regionHandle, timeline.getSlider (k).isVisible());
        if (regionHandle)
        {
            EXPECT_EQ (juce::Rectangle<int> (20, 20, 360, 160), timeline.getSlider (k).getBounds());
        }
    }
    EXPECT_NEAR (0.2, timeline.getSlider (0).getValue(), 1.0e-6);
    EXPECT_NEAR (0.7, timeline.getSlider (5).getValue(), 1.0e-6);

    // Not allowed (a sequence plays) is laid out the same way, with the envelope's ends.
    timeline.setEditLoopBpmMode (false);
    timeline.setAdsrEditorAllowed (false);
    // Lays out at once, so that the checks below need no wait for the refresh timer.
    timeline.layoutSliders (-1);
    EXPECT_FALSE (timeline.getSlider (3).isVisible());
    EXPECT_EQ (juce::Rectangle<int> (20, 20, 360, 160), timeline.getSlider (5).getBounds());
    // The loop region still ends at 0.7. Reading 0.9 shows that outside the edit mode the slider
    // goes back to the envelope's end, even though the layout is the same.
    EXPECT_NEAR (0.9, timeline.getSlider (5).getValue(), 1.0e-6);
}

TEST (PadTimelineSliders, AreHitOnlyNearTheirOwnPoint)
{
    PadTimeline timeline (nullptr);
    auto& horizontal = timeline.getSlider (0);
    horizontal.setBounds (0, 0, 400, 20);
    horizontal.setValue (0.5, juce::dontSendNotification);  // p = 200
    horizontal.setHitHalfSize (20);
    auto& vertical = timeline.getSlider (3);
    vertical.setBounds (0, 0, 40, 200);
    // A vertical slider has its maximum at the top, so the point lies at (1 - 0.25) * 200 = 150
    // from the upper edge and the hit range is [130, 170).
    vertical.setValue (0.25, juce::dontSendNotification);  // p = 150
    vertical.setHitHalfSize (20);

    struct HitCase
    {
        AdsrSlider* slider;
        int x, y;
        bool hit;
    };
    // The range is half open along the slider: with p = 200 and d = 20, 180 hits and 220 misses.
    // Across the slider the full thickness counts, which is why the rows use y = 0 and y = 19 for
    // the horizontal one and x = 0 and x = 39 for the vertical one.
    const HitCase cases[] {
        { &horizontal, 225, 10, false }, { &horizontal, 175, 10, false }, // 25 px away
        { &horizontal, 180, 0, true },   { &horizontal, 219, 19, true },   // [p - d, p + d)
        { &horizontal, 220, 10, false }, { &horizontal, 179, 10, false },
        { &vertical, 0, 130, true },     { &vertical, 39, 169, true },     { &vertical, 20, 170, false },
        { &vertical, 20, 125, false },   { &vertical, 20, 175, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + "," + juce::String (c.y));
        EXPECT_EQ (c.hit, c.slider->hitTest (c.x, c.y));
    }
}

// The sliders overlap, so each can be reached only because hitTest refuses points away from its
// own handle; getComponentAt then goes on to the next component below. A slider that took its
// whole bounds would block the ones underneath.
TEST (PadTimelineSliders, AClickAwayFromTheTopSliderReachesTheOneUnderneath)
{
    // Start and end share one band; the end (made last) lies on top.
    LaidOutTimeline laid;
    auto& timeline = laid.timeline;
    auto& start = timeline.getSlider (0);
    auto& end = timeline.getSlider (5);
    const int y = start.getY() + 5;
    // The value is a fraction of the slider's width, so the start handle lies near 20 + 360 * 0.1
    // = 56 and the end handle near 20 + 360 * 0.9 = 344 in the timeline's coordinates.
    const int startX = start.getX() + static_cast<int> (start.getWidth() * start.getValue());
    const int endX = end.getX() + static_cast<int> (end.getWidth() * end.getValue());
    EXPECT_EQ (&start, timeline.getComponentAt (startX + 2, y));
    EXPECT_EQ (&end, timeline.getComponentAt (endX + 2, y));
    // 25 px from the end's point and far from the start's: neither slider takes it.
    EXPECT_EQ (&timeline, timeline.getComponentAt (endX - 25, y));
}

TEST (PadTimelineSliders, RangesSetOffTheMessageThreadArePostedToIt)
{
    PadTimeline timeline (nullptr);
    auto& slider = timeline.getSlider (1);
    // A step of 0.5 serves as a marker: as long as it can be read, the new range has not been
    // applied.
    slider.setRange (0.0, 1.0, 0.5);
    std::thread other ([&timeline] { timeline.updateSliderRanges(); });
    other.join();
    // The test's own thread runs the message loop and was blocked in join, so the posted update
    // cannot have run yet.
    EXPECT_EQ (0.5, slider.getInterval());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return slider.getInterval() == PadTimeline::plainSliderStep; }));
}

TEST (PadTimelineThreads, CallsFromAnotherThreadAreAppliedOnTheMessageThreadInOrder)
{
    PadTimeline timeline (nullptr);
    timeline.setSize (400, 200);
    auto second = shapedEnvelope();
    second.setEnd (0.6);
    // Two envelopes are sent in a row to make the order visible: applied in the order of the
    // calls, the end is 0.6; the other way round it would stay at 0.9. The lambda uses locals by
    // reference, so the thread must be joined before they go out of scope.
    std::thread other ([&] {
        timeline.setLoopRegion (0.2, 0.3);
        timeline.setEnvelope (shapedEnvelope());
        timeline.setEnvelope (second);
        timeline.setSelectedAdsrProperty (4);
    });
    other.join();
    // Nothing is touched on the calling thread.
    EXPECT_EQ (0.0, timeline.getRegionStart());
    EXPECT_EQ (1.0, timeline.getEnvelope().getEnd());
    EXPECT_EQ (0, timeline.getSelectedProperty());

    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (0.2, timeline.getRegionStart());
    EXPECT_EQ (0.3, timeline.getRegionLength());
    // The envelope keeps 32-bit floats, so the end is compared as a float, while the loop region
    // above comes back as the exact double.
    EXPECT_FLOAT_EQ (0.6f, timeline.getEnvelope().getEnd());
    EXPECT_EQ (4, timeline.getSelectedProperty());
}

//==============================================================================
// With a focused pad and its target

class PadTimelineEditing : public TimelineRowsFixture
{
protected:
    /** A two-second loop of 4 beats at 120 BPM on pad (0, 0), focused. */
    PadTimeline& focusFourBeatLoop()
    {
        // Four beats at 120 BPM last 4 * 500 ms = 2000 ms, so one beat is 0.25 of the media. The
        // minimum length and the snap steps in the tests below derive from this fraction.
        placeLoaded (loop (0, 0), "four.wav", 2.0, { { "bpm", 120.0 }, { "beats", 4 } });
        auto& made = makeFocused();
        made.setSize (400, 200);
        made.setVisible (true);
        return made;
    }

    // Stands in for a mouse drag. The synchronous notification runs the timeline's reaction before
    // setValue returns, so results can be checked on the next line. The slider rounds the value to
    // its current step and stays silent if the value does not change.
    static void drag (PadTimeline& timeline, int index, double value)
    {
        timeline.getSlider (index).setValue (value, juce::sendNotificationSync);
    }
};

struct SnapCase
{
    const char* label;
    int snapIndex;
    bool editLoopBpmMode;
    double step;
};

// The step is the snap's share of a beat times the beat's share of the media: half a beat gives
// 0.5 * 0.25 = 0.125, a sixteenth gives 0.0625 * 0.25 = 0.015625. Without a snap, and in the
// loop-BPM edit mode, it is the plain 0.01.
TEST_F (PadTimelineEditing, SlidersStepByTheSnapOfOneBeatOfTheMedia)
{
    auto& timeline = focusFourBeatLoop();
    ASSERT_NEAR (2000.0, focused->getTargetProcessor()->getLengthMs(), 1.0);
    ASSERT_EQ (120.0, timeline.getMediaBpm());
    // Neighbouring rows have different steps, and the first differs from the initial 0.015625. The
    // wait below therefore cannot succeed on a value left over from the row before; keep this in
    // mind when adding or reordering rows.
    const SnapCase cases[] {
        { "half a beat of four", 4, false, 0.125 },
        { "a sixteenth of a beat of four", 1, false, 0.015625 },
        { "a quarter of a beat", 3, false, 0.0625 },
        { "no snap", 0, false, 0.01 },
        { "an index beyond the table reads as the last", 9, false, 0.125 },
        { "the loop-BPM edit mode never snaps", 4, true, 0.01 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        snap.setSnap (c.snapIndex);
        focused->setEditLoopBpmMode (c.editLoopBpmMode);
        // The setting's change reaches the sliders through the message loop.
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return timeline.getSlider (0).getInterval() == c.step; }));
        // Slider 3 sets the sustain, a level and not a position in time, so it keeps 0.01 whatever
        // the snap is.
        for (int k = 0; k < 6; ++k)
            EXPECT_DOUBLE_EQ (k == 3 ? 0.01 : c.step, timeline.getSlider (k).getInterval()) << k;
    }
}

TEST_F (PadTimelineEditing, WithoutTempoEverySliderStepsByAHundredth)
{
    placeLoaded (loop (0, 1), "plain.wav", 2.0);
    auto& timeline = makeFocused();
    // A snap is chosen on purpose: without a tempo there is no beat to take a share of, so the
    // step must be 0.01 despite the setting.
    snap.setSnap (4);
    // The focus is numbered differently from the fixture's loop (0, 1); the assertion on the
    // target makes sure that both mean the same pad.
    focused->setFocus (1, 2);
    ASSERT_EQ (&loop (0, 1), focused->getTarget());
    ASSERT_EQ (0.0, timeline.getMediaBpm());
    for (int k = 0; k < 6; ++k)
        EXPECT_DOUBLE_EQ (0.01, timeline.getSlider (k).getInterval()) << k;
    // Without a beat the minimum length falls back to 0.01, where the four-beat loop has 0.25.
    EXPECT_FLOAT_EQ (0.01f, timeline.getMinimumLength());
}

TEST_F (PadTimelineEditing, AChangeOfTheSnapSettingSnapsTheSlidersAgain)
{
    auto& timeline = focusFourBeatLoop();
    // The step before any change, a sixteenth of a beat. Tests that drag without setting the snap
    // first work on this grid, so 0.25 and 0.5 are kept exactly.
    ASSERT_DOUBLE_EQ (0.015625, timeline.getSlider (0).getInterval());
    snap.setSnap (4);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return timeline.getSlider (0).getInterval() == 0.125; }));
    EXPECT_DOUBLE_EQ (0.01, timeline.getSlider (3).getInterval());
}

TEST_F (PadTimelineEditing, AnEndDraggedBeforeTheStartStopsOneBeatAfterIt)
{
    auto& timeline = focusFourBeatLoop();
    ASSERT_FLOAT_EQ (0.25f, timeline.getMinimumLength());
    // The start moves first, so that the end dragged to 0.25 would fall before it. The end is then
    // held at start plus one beat, 0.5 + 0.25 = 0.75, and the start does not give way.
    drag (timeline, 0, 0.5);
    ASSERT_NEAR (0.5, timeline.getEnvelope().getStart(), 1.0e-6);

    drag (timeline, 5, 0.25);
    EXPECT_NEAR (0.5, timeline.getEnvelope().getStart(), 1.0e-6);
    EXPECT_NEAR (0.75, timeline.getEnvelope().getEnd(), 1.0e-6);
    // The drag must reach both the timeline's own copy and the pad's envelope, so each is checked.
    EXPECT_NEAR (0.75, loop (0, 0).getEnvelope().getEnd(), 1.0e-6);
    EXPECT_NEAR (0.5, loop (0, 0).getEnvelope().getStart(), 1.0e-6);
    // The moved point selects its property on the focused pad.
    EXPECT_EQ (1, focused->getSelectedAdsrProperty());
    EXPECT_EQ (1, timeline.getSelectedProperty());
}

// Differs from the test before in that the minimum length is still 0 when the timeline is made.
// Here a too short result is dropped as a whole, not moved to the nearest allowed end.
TEST_F (PadTimelineEditing, ADragThatLeavesLessThanOneBeatIsIgnored)
{
    // Focused while the media still loads: the tempo is known, the length not yet.
    placeTrack (loop (0, 0), "loading.wav", 2.0, { { "bpm", 120.0 }, { "beats", 4 } });
    loop (0, 0).refreshMediaStates();
    auto& timeline = makeFocused();
    timeline.setSize (400, 200);
    ASSERT_EQ (120.0, timeline.getMediaBpm());
    ASSERT_EQ (0.0f, timeline.getMinimumLength());
    ASSERT_TRUE (waitForMedia (loop (0, 0)));
    // Both copies are taken after loading and before the drag, so the comparison covers the pad's
    // whole envelope and not just its end.
    const auto before = loop (0, 0).getEnvelope();
    const auto shown = timeline.getEnvelope();

    drag (timeline, 5, 0.12);
    EXPECT_FLOAT_EQ (0.25f, timeline.getMinimumLength());
    EXPECT_EQ (shown.getEnd(), timeline.getEnvelope().getEnd());
    EXPECT_EQ (before, loop (0, 0).getEnvelope());

    // Half the media is two beats, more than the minimum, so the same slider works again after the
    // ignored drag.
    drag (timeline, 5, 0.5);
    EXPECT_NEAR (0.5, timeline.getEnvelope().getEnd(), 1.0e-6);
    EXPECT_NEAR (0.5, loop (0, 0).getEnvelope().getEnd(), 1.0e-6);
}

TEST_F (PadTimelineEditing, DraggingAnInnerPointReshapesTheTargetsEnvelope)
{
    auto& timeline = focusFourBeatLoop();
    // The targets 0.3 and 0.4 do not lie on the beat grid: with a step of 0.015625 the slider
    // would turn 0.3 into 19 / 64 = 0.296875. The plain step of 0.01 keeps them.
    snap.setSnap (0);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return timeline.getSlider (0).getInterval() == 0.01; }));
    drag (timeline, 3, 0.4);
    drag (timeline, 1, 0.3);
    EXPECT_NEAR (0.4, loop (0, 0).getEnvelope().getSustain(), 1.0e-6);
    EXPECT_NEAR (0.3, loop (0, 0).getEnvelope().getAttack(), 1.0e-6);
    // Two points were dragged and the last one wins: slider 1 selects property 2, not the
    // sustain's 4.
    EXPECT_EQ (2, focused->getSelectedAdsrProperty());
    // The sustain slider now spans from the decay point to the release point.
    const auto& sustain = timeline.getSlider (3);
    EXPECT_NEAR (0.4, sustain.getValue(), 1.0e-6);
}

TEST_F (PadTimelineEditing, MouseDownOnTheReleasePointSelectsItsProperty)
{
    auto& timeline = focusFourBeatLoop();
    drag (timeline, 4, 0.7);
    // Brings the bounds up to date with the moved point, since the click position below is
    // computed from them.
    timeline.layoutSliders (-1);
    // The drag has already selected the release's property. Resetting it leaves the mouse press as
    // the only thing that can bring back 5.
    focused->setSelectedAdsrProperty (0);
    auto& release = timeline.getSlider (4);
    ASSERT_TRUE (release.isVisible());
    // In the slider's own coordinates and taken from getValue, because the drag to 0.7 is rounded
    // to the grid: 45 / 64 = 0.703125.
    const juce::Point<float> at (static_cast<float> (release.getWidth() * release.getValue()), static_cast<float> (release.getHeight() / 2));
    // Decay and release share a row, so this makes sure that a real click there would go to the
    // release slider before the event is handed to it directly.
    ASSERT_EQ (&release, timeline.getComponentAt (release.getPosition() + at.toInt()));
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const juce::MouseEvent down (mouse, at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &release, &release, juce::Time::getCurrentTime(), at,
                                 juce::Time::getCurrentTime(), 1, false);
    release.mouseDown (down);
    // Ends the gesture begun by mouseDown, so the slider is not left in the middle of a drag.
    release.mouseUp (down);
    EXPECT_EQ (5, focused->getSelectedAdsrProperty());
    EXPECT_EQ (5, timeline.getSelectedProperty());
}

TEST_F (PadTimelineEditing, InTheLoopBpmEditModeTheSlidersSetThePadsStartAndEnd)
{
    auto& timeline = focusFourBeatLoop();
    focused->setEditLoopBpmMode (true);
    ASSERT_TRUE (timeline.isEditLoopBpmMode());
    timeline.layoutSliders (-1);
    ASSERT_TRUE (timeline.getSlider (5).isVisible());
    ASSERT_FALSE (timeline.getSlider (1).isVisible());

    // The end goes first and the start second, which keeps the region in order at each step. It
    // ends up as 0.25 to 0.75, a length of 0.5.
    drag (timeline, 5, 0.75);
    drag (timeline, 0, 0.25);
    auto& pad = loop (0, 0);
    EXPECT_NEAR (0.25, pad.getStartPosition(), 1.0e-6);
    EXPECT_NEAR (0.75, pad.getEndPosition(), 1.0e-6);
    // The shading follows the region the pad kept.
    EXPECT_NEAR (0.25, timeline.getRegionStart(), 1.0e-6);
    EXPECT_NEAR (0.5, timeline.getRegionLength(), 1.0e-6);
    // The selection works in this mode too: slider 0 was dragged last, and its property is 0.
    EXPECT_EQ (0, focused->getSelectedAdsrProperty());
}

TEST_F (PadTimelineEditing, WithoutOwnerADragChangesNothing)
{
    // Has the snap settings but no owner, so there is no focused pad whose target a drag could
    // change. The timeline's own envelope must then stay as it is too, with its end at 0.9.
    PadTimeline timeline (&snap.manager);
    timeline.setSize (400, 200);
    timeline.setEnvelope (shapedEnvelope());
    timeline.layoutSliders (-1);
    drag (timeline, 5, 0.5);
    EXPECT_NEAR (0.9, timeline.getEnvelope().getEnd(), 1.0e-6);
}
} // namespace pad_timeline_test
