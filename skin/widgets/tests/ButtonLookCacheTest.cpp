// The button drawn from images of its looks, and its state changes repainted by the batch:
// what a page shows is what painting the button directly shows, in every state and after
// every change, and a burst of states costs one repaint that shows the last of them.

#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/LookCache.h"
#include "skin/widgets/StylableImageButtonComponent.h"
#include "skin/widgets/TimedRepainter.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace button_look_cache_test
{
using control::ControlValue;
using quelbrane_testing::pumpUntil;
using sorvane::LayoutComponentStyle;
using sorvane::LookCache;
using sorvane::StylableImageButtonComponent;

// The red channel separates the looks: 0x23 when idle and 0xe0 when active. Tests that read a
// single pixel rely on this, taking red above 0xc0 as active and below 0x60 as idle.
const auto pageColour = juce::Colour (0xff0c1118);
const auto idleColour = juce::Colour (0xff232b3a);
const auto activeColour = juce::Colour (0xffe08a3c);

/** A pad as grids have them: a gradient in a rounded border, with its name. */
LayoutComponentStyle padStyle()
{
    LayoutComponentStyle style;
    style.backgroundColor.setValue (idleColour);
    style.backgroundColorActive.setValue (activeColour);
    style.backgroundColorGradient.setFromText ("ff10151e");
    style.borderType.setValue (0);
    for (auto* side : { &style.borderTop, &style.borderBottom, &style.borderLeft, &style.borderRight })
        side->setValue (1);
    // The rounded corners leave pixels that the border covers only in part, and those are the ones
    // where a cached look and a direct painting may round differently.
    for (auto* corner : { &style.borderRadiusTopLeft, &style.borderRadiusTopRight, &style.borderRadiusBottomLeft,
                          &style.borderRadiusBottomRight })
        corner->setValue (4);
    style.borderColor.setFromText ("ff46556e");
    style.borderColorActive.setFromText ("fff0b070");
    style.borderColorOver.setFromText ("ffa0c0ff");
    style.color.setFromText ("ffdde3ec");
    style.colorActive.setFromText ("ff101010");
    style.fontHeight.setFromText ("12");
    style.textAlign.setValue (4);
    return style;
}

/** Counts the areas the page is told to repaint. */
class PageRepaints final : public juce::CachedComponentImage
{
public:
    // The counter belongs to the caller and is only referred to, so it can be read and reset from
    // outside after the component has taken over this object.
    explicit PageRepaints (int& countToRaise) : count (countToRaise) {}
    // Nothing needs painting here, because a snapshot of the page paints the page itself and does
    // not go through the page's own cached image.
    void paint (juce::Graphics&) override {}
    // A repaint of the whole page goes through the same counter as a repaint of an area.
    bool invalidateAll() override { return invalidate ({}); }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        // Answering false makes juce::Component stop there, so the repaint goes no further up than
        // the page.
        return false;
    }
    void releaseResources() override {}

private:
    int& count;
};

/** A page background with one pad on it. */
struct Page : juce::Component
{
    // The pad is 96 by 64 at (2, 2), which leaves two pixels of page colour on every side of it in
    // the 100 by 68 page.
    Page()
    {
        pad.initialiseFromElement (padStyle(), "Pad 7", nullptr, nullptr, nullptr);
        addAndMakeVisible (pad);
        pad.setBounds (2, 2, 96, 64);
        setBounds (0, 0, 100, 68);
        // JUCE drops repaints of components that are not visible. Without this the pad's requests
        // would end at the page and never reach a counter set on it.
        setVisible (true);
        sorvane::TimedRepainter::prepareForRequests (pad);
    }

    void paint (juce::Graphics& g) override { g.fillAll (pageColour); }

    /** The page as a window paints it: the pad through its cached image. */
    juce::Image shown (float scale = 1.0f) { return createComponentSnapshot (getLocalBounds(), true, scale); }

    /** The page with the pad painted directly, as without a cache. */
    juce::Image direct (float scale = 1.0f)
    {
        // The size is rounded as a whole number of pixels: at scale 2 the 100 by 68 page becomes
        // 200 by 136, the size that a snapshot at that scale has.
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) getWidth() * scale),
                           juce::roundToInt ((float) getHeight() * scale), true);
        juce::Graphics g (image);
        // The scale has to be set before the origin is moved, so that the pad's position (2, 2) is
        // scaled as well and lands on pixel (4, 4) at scale 2.
        g.addTransform (juce::AffineTransform::scale (scale));
        paint (g);
        g.setOrigin (pad.getPosition());
        // This call paints the pad without asking its cached image. The false keeps the pad's
        // alpha in force, which the half transparent case needs to match the page.
        pad.paintEntireComponent (g, false);
        return image;
    }

    // This holds only while the pad's cached image is a LookCache, as the result of the cast is
    // used directly.
    LookCache& cache() { return *dynamic_cast<LookCache*> (pad.getCachedComponentImage()); }

    StylableImageButtonComponent pad;
};

/** The largest difference of any channel of any pixel of the two images. */
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    // The loops below run over the size of the first image, so equal bounds are what makes the
    // comparison cover both.
    EXPECT_EQ (a.getBounds(), b.getBounds());
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            // The channels are promoted to int before subtracting, so a difference may be
            // negative: 0x23 against 0xe0 gives -189, which counts as 189.
            for (const auto d : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue(),
                                  p.getAlpha() - q.getAlpha() })
                largest = juce::jmax (largest, std::abs (d));
        }
    return largest;
}

/** How many pixels differ at all. */
int pixelsDiffering (const juce::Image& a, const juce::Image& b)
{
    // This complements the largest difference: that one limits how far a pixel may be off, this
    // one limits how many may be off at all, however slightly.
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

/** A pixel that the outline or the text covers in part is blended onto the page once when
    painted directly, but stored premultiplied in eight bits and blended afterwards when it
    comes from an image: the two roundings may differ by one level. */
constexpr int compositingRounding = 1;

//==============================================================================
struct StateCase
{
    // This becomes part of the test's name, for which GoogleTest takes letters, digits and
    // underscores but no spaces.
    const char* name;
    std::function<void (StylableImageButtonComponent&)> enter;
};

class ButtonLookStates : public ::testing::TestWithParam<StateCase>
{
};

TEST_P (ButtonLookStates, ThePageShowsWhatPaintingTheButtonShows)
{
    Page page;
    // The state is entered before anything is shown, so the one look counted below is the look of
    // this state and not of the idle pad.
    GetParam().enter (page.pad);

    const auto shown = page.shown();
    EXPECT_EQ (page.cache().getNumLooksPainted(), 1) << "the look comes from its image";
    EXPECT_LE (largestDifference (shown, page.direct()), compositingRounding);
    // The page has 6800 pixels. A look shifted by a pixel or with a wrong fill would pass 40 at
    // once, even if each difference were a single level.
    EXPECT_LT (pixelsDiffering (shown, page.direct()), 40) << "only pixels covered in part may differ";

    // Here no rounding is allowed, since both pages were composed from the same stored look.
    EXPECT_EQ (largestDifference (page.shown(), shown), 0);
    EXPECT_EQ (page.cache().getNumLooksPainted(), 1) << "a look shown again is not painted again";
}

INSTANTIATE_TEST_SUITE_P (
    States, ButtonLookStates,
    ::testing::Values (
        StateCase { "Idle", [] (auto&) {} },
        StateCase { "Toggled", [] (auto& b) { b.setToggleState (true, juce::dontSendNotification); } },
        StateCase { "Over", [] (auto& b) { b.setState (juce::Button::buttonOver); } },
        StateCase { "OverAndToggled", [] (auto& b) {
                       b.setToggleState (true, juce::dontSendNotification);
                       b.setState (juce::Button::buttonOver);
                   } },
        StateCase { "Flashing", [] (auto& b) { b.setControlState ({}, ControlValue::trigger()); } },
        StateCase { "Disabled", [] (auto& b) { b.setEnabled (false); } },
        StateCase { "DisabledAndToggled", [] (auto& b) {
                       b.setEnabled (false);
                       b.setToggleState (true, juce::dontSendNotification);
                   } },
        StateCase { "WithoutSelection", [] (auto& b) { b.setSelectedId (5, true); } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ButtonLook, LooksAreDrawnAtTheScaleOfTheWindow)
{
    Page page;
    page.pad.setToggleState (true, juce::dontSendNotification);

    // The larger scale comes first, so a look kept from it would have to be shrunk for the second
    // check. The count of 2 below shows that each scale got its own painting.
    EXPECT_LE (largestDifference (page.shown (2.0f), page.direct (2.0f)), compositingRounding);
    EXPECT_LE (largestDifference (page.shown (1.0f), page.direct (1.0f)), compositingRounding) << "another scale paints the look again";
    EXPECT_EQ (page.cache().getNumLooksPainted(), 2);
}

/** A widget of its own kind: it may paint from state the looks do not hold. */
struct DerivedPad final : StylableImageButtonComponent
{
    // The strip depends on a member that the base class knows nothing of, so an image of the look
    // could not tell when it has gone out of date.
    void paintButton (juce::Graphics& g, bool over, bool down) override
    {
        StylableImageButtonComponent::paintButton (g, over, down);
        g.setColour (juce::Colours::white);
        g.fillRect (0, 0, marks, 2);
    }
    int marks = 10;
};

TEST (ButtonLook, PressedTransparentAndDerivedButtonsArePaintedDirectly)
{
    Page page;
    // Both sides are painted directly in this test, so the difference must be exactly 0 and not
    // just within the compositing rounding.
    page.pad.setState (juce::Button::buttonDown);
    EXPECT_EQ (largestDifference (page.shown(), page.direct()), 0);
    EXPECT_EQ (page.cache().getNumLooksPainted(), 0) << "a pressed button releases a triggered click when painted";

    // The pad goes back to its normal state first, so that the alpha is the only thing left that
    // can keep it from being drawn from an image.
    page.pad.setState (juce::Button::buttonNormal);
    page.pad.setAlpha (0.5f);
    EXPECT_EQ (largestDifference (page.shown(), page.direct()), 0);
    EXPECT_EQ (page.cache().getNumLooksPainted(), 0);

    juce::Component parent;
    DerivedPad derived;
    derived.initialiseFromElement (padStyle(), "Pad", nullptr, nullptr, nullptr);
    parent.addAndMakeVisible (derived);
    parent.setSize (96, 64);
    derived.setSize (96, 64);
    // This first snapshot gives a cache its chance to store the strip while it is 10 pixels wide.
    parent.createComponentSnapshot (parent.getLocalBounds());
    // The member is changed without a repaint, so nothing tells a cache that its image is old.
    // Pixel 30 lies between the old width of 10 and the new one of 40, and is white only if the
    // pad was painted again.
    derived.marks = 40;
    const auto snapshot = parent.createComponentSnapshot (parent.getLocalBounds());
    EXPECT_EQ (snapshot.getPixelAt (30, 0), juce::Colour (juce::Colours::white)) << "painted again, not from an image";
    EXPECT_EQ (dynamic_cast<LookCache*> (derived.getCachedComponentImage())->getNumLooksPainted(), 0);
}

TEST (ButtonLook, AClickTriggeredByAScriptIsReleasedOnThePage)
{
    Page page;
    page.shown();
    int clicks = 0;
    page.pad.onClick = [&clicks] { ++clicks; };

    // The button is down only after the message loop has run, so the state is waited for and not
    // checked at once.
    page.pad.setParameter ("click", {});

    // juce::Button holds a triggered click down until it has been painted so.
    EXPECT_TRUE (pumpUntil ([&] { return page.pad.getState() == juce::Button::buttonDown; }));
    EXPECT_TRUE (pumpUntil ([&] {
        // The page is painted on every round of the wait, because painting is what lets the button
        // go. Waiting without it would run into the time limit.
        page.shown();
        return page.pad.getState() == juce::Button::buttonNormal;
    }, 2000));
    EXPECT_EQ (clicks, 1);
}

//==============================================================================
struct ChangeCase
{
    const char* name;
    std::function<void (StylableImageButtonComponent&)> change;
};

class ButtonLookChanges : public ::testing::TestWithParam<ChangeCase>
{
};

TEST_P (ButtonLookChanges, AChangeOfWhatIsDrawnLeavesNoOldLookOnThePage)
{
    Page page;
    page.shown();
    // Showing the pad idle, toggled and idle again stores both looks. The third showing takes the
    // first image, so the count stays at 2.
    page.pad.setToggleState (true, juce::dontSendNotification);
    page.shown();
    page.pad.setToggleState (false, juce::dontSendNotification);
    const auto before = page.shown();
    // The test stops here unless both looks are stored, since without them there would be no old
    // image for the change to leave behind.
    ASSERT_EQ (page.cache().getNumLooksPainted(), 2);

    GetParam().change (page.pad);

    const auto after = page.shown();
    EXPECT_LE (largestDifference (after, page.direct()), compositingRounding);
    // A change that altered nothing would pass the comparison above, so the page must also differ
    // from what it showed before.
    EXPECT_GT (largestDifference (after, before), 0) << "the change shows";
    // The toggled look was stored before the change and has not been shown since. It would still
    // carry the old drawing if the change had dropped only the look then on the page.
    page.pad.setToggleState (true, juce::dontSendNotification);
    EXPECT_LE (largestDifference (page.shown(), page.direct()), compositingRounding) << "and the other looks were dropped too";
}

INSTANTIATE_TEST_SUITE_P (
    Changes, ButtonLookChanges,
    ::testing::Values (
        ChangeCase { "Text", [] (auto& b) { b.setText ("Other"); } },
        ChangeCase { "BackgroundColour", [] (auto& b) { b.setBackgroundColor ("ff3060c0"); } },
        ChangeCase { "BorderColour", [] (auto& b) { b.setBorderColor ("ffffffff"); } },
        ChangeCase { "Style", [] (auto& b) {
                        auto style = padStyle();
                        style.color.setFromText ("ffff0000");
                        style.fontHeight.setFromText ("20");
                        b.applyStyle (style, nullptr, false);
                    } },
        ChangeCase { "Size", [] (auto& b) { b.setSize (80, 50); } },
        ChangeCase { "TextFromAnotherThread", [] (auto& b) {
                        // A Real state without a real control value shows the number.
                        std::thread worker ([&b] { b.setControlState ({}, ControlValue::real (2.5)); });
                        // The worker has finished before the message loop runs, so the text can
                        // change only through what the call left for the message thread.
                        worker.join();
                        // A failed ASSERT leaves only this lambda; the checks of the test that
                        // called it still run.
                        ASSERT_TRUE (pumpUntil ([&b] { return b.getText() == "2.50"; }));
                    } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** Runs the message loop for a few repaint batches. */
void runSomeBatches()
{
    // Running the loop for four periods gives a repaint that is still pending time to arrive, and
    // so can also show that no further one comes.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (4 * sorvane::TimedRepainter::batchPeriodMs);
}

class ButtonBatching : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The page takes ownership of the counter object. Repaints of the pad pass to its parent,
        // so they are counted here as well.
        page.setCachedComponentImage (new PageRepaints (pageRepaints));
        // Whatever the page's making asked for is done first.
        runSomeBatches();
        // The count is reset only after the batches have run, or repaints from making the page
        // would be taken for the test's own.
        pageRepaints = 0;
    }

    Page page;
    int pageRepaints = 0;
};

TEST_F (ButtonBatching, ABurstOfStatesIsOneRepaintShowingTheLast)
{
    // Eleven alternating states end with i = 10, which is even, so the last state is true and
    // differs from the one the pad began with.
    for (int i = 0; i < 11; ++i)
        page.pad.setControlState ({}, ControlValue::logic (i % 2 == 0));

    // The message loop has not run since the states were set, so a count above 0 would mean that a
    // state repainted the pad at once.
    EXPECT_EQ (pageRepaints, 0) << "the states wait for the batch";
    EXPECT_TRUE (pumpUntil ([this] { return pageRepaints > 0; }));
    // The wait above ends at the first repaint. A few more batches are run so that a second one
    // would be seen by the next check.
    runSomeBatches();
    EXPECT_EQ (pageRepaints, 1);
    EXPECT_TRUE (page.pad.getToggleState());
    EXPECT_LE (largestDifference (page.shown(), page.direct()), compositingRounding);
    // Pixel (56, 10) of the page is (54, 8) of the pad, well inside its border.
    EXPECT_GT (page.shown().getPixelAt (56, 10).getRed(), 0xc0) << "the active look";
}

TEST_F (ButtonBatching, StatesFromAnotherThreadAreAllTakenAndTheLastIsShown)
{
    std::thread worker ([this] {
        for (int i = 0; i < 50; ++i)
            page.pad.setControlState ({}, ControlValue::logic (i % 2 != 0));
        // The loop ends with i = 49, which sets true, so this last state is a real change and the
        // idle look below can only come from it.
        page.pad.setControlState ({}, ControlValue::logic (false));
    });
    worker.join();

    EXPECT_TRUE (pumpUntil ([this] { return pageRepaints > 0 && page.pad.getNumOptions() == 0; }));
    runSomeBatches();
    EXPECT_FALSE (page.pad.getToggleState());
    // The batches may run while the worker is still setting states, so the number is not fixed at
    // 1, only kept far below the number of states.
    EXPECT_LE (pageRepaints, 3) << "fifty states, a few batches at most";
    EXPECT_LE (largestDifference (page.shown(), page.direct()), compositingRounding);
    EXPECT_LT (page.shown().getPixelAt (56, 10).getRed(), 0x60) << "the idle look";
}

TEST_F (ButtonBatching, BothEndsOfAFlashAreRepaintedByABatch)
{
    // The time is taken before the flash is started, so the span measured at the end includes the
    // whole flash and whatever the batch adds.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    page.pad.setControlState ({}, ControlValue::trigger());

    EXPECT_EQ (pageRepaints, 0);
    // The count has to be met at exactly 1, then at exactly 2: one repaint for each end of the
    // flash. Taking the snapshot in between does not raise it.
    EXPECT_TRUE (pumpUntil ([this] { return pageRepaints == 1; }));
    EXPECT_GT (page.shown().getPixelAt (56, 10).getRed(), 0xc0) << "flashing";

    EXPECT_TRUE (pumpUntil ([this] { return pageRepaints == 2; }, 2000)) << "the flash ends";
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 100.0) << "after its whole time";
    EXPECT_LT (page.shown().getPixelAt (56, 10).getRed(), 0x60);
    EXPECT_LE (largestDifference (page.shown(), page.direct()), compositingRounding);
}

TEST_F (ButtonBatching, RepaintsOfOtherChangesAndOfTheMouseAreNotDelayed)
{
    page.pad.setBackgroundColor ("ff3060c0");
    // This is checked without running the message loop, so the repaint must have been asked for
    // inside the call itself.
    EXPECT_EQ (pageRepaints, 1);

    page.pad.setState (juce::Button::buttonOver);
    EXPECT_EQ (pageRepaints, 2);
}
//==============================================================================
struct ValueHeard final : juce::Value::Listener
{
    // Each change is recorded as a bool in the order heard, so a test can check both the value and
    // how often it was told.
    void valueChanged (juce::Value& value) override { heard.push_back ((bool) value.getValue()); }
    std::vector<bool> heard;
};

TEST (ButtonToggleValue, AValueSharingTheToggleHearsControlStatesAndSetsTheToggle)
{
    StylableImageButtonComponent pad;
    pad.initialiseFromElement (padStyle(), "Pad", nullptr, nullptr, nullptr);
    juce::Value shared;
    // After this, both values share one source, so a change made through either of them reaches
    // the other.
    shared.referTo (pad.getToggleStateValue());
    ValueHeard listener;
    shared.addListener (&listener);

    pad.setControlState ({}, ControlValue::logic (true));
    // juce::Value tells its listeners through the message loop, so the loop has to run before
    // anything is heard.
    EXPECT_TRUE (pumpUntil ([&] { return ! listener.heard.empty(); }));
    EXPECT_EQ (listener.heard, std::vector<bool> { true });

    // This is the opposite direction: the outside value is written, and the button has to follow
    // it through the message loop.
    shared = false;
    EXPECT_TRUE (pumpUntil ([&] { return ! pad.getToggleState(); }));
    // The listener was declared after the value and is destroyed before it, so it has to be taken
    // off while it still exists.
    shared.removeListener (&listener);
}

TEST (ButtonToggleValue, AToggleValueReferredElsewhereStillTogglesTheButton)
{
    StylableImageButtonComponent pad;
    pad.initialiseFromElement (padStyle(), "Pad", nullptr, nullptr, nullptr);
    juce::Value outside (false);
    // Here the button's own value is pointed at an outside source, where the test above pointed an
    // outside value at the button's. The button must notice that its source was replaced.
    pad.getToggleStateValue().referTo (outside);

    pad.setControlState ({}, ControlValue::logic (true));
    // The outside value is read without waiting: the control state is written straight to the
    // shared source, and only the way back needs the loop.
    EXPECT_TRUE ((bool) outside.getValue());

    outside = false;
    EXPECT_TRUE (pumpUntil ([&] { return ! pad.getToggleState(); }));
}
} // namespace button_look_cache_test
