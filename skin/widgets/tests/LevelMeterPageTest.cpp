// Level meters on a loaded page: "progress" elements bound by "controlAddressIn" follow
// the meter states the layout manager's index hands to their layout components, with the
// peak held and fading as on a meter made by code.

#include "StagePageTestSupport.h"

#include "foundation/core/TimerSource.h"
#include "skin/widgets/MutualisedTimer.h"
#include "skin/widgets/StylableProgressComponent.h"

#include <gtest/gtest.h>

namespace level_meter_page_test
{
using control::ControlValue;
using sorvane::StylableProgressComponent;

// The same colour as the meter style written into the page below, so level pixels can be compared
// exactly.
const auto red = juce::Colours::red;
// The peak row is drawn in a lighter shade, which tells it apart from the level under it.
const auto peakColour = red.brighter (0.7f);

/** A canonical control-engine address text; distinct numbers give distinct controls. */
juce::String address (int number)
{
    // The number goes in as hexadecimal: 0x51 gives "@ctl[0x3][0x1][][0x51]".
    return "@ctl[0x3][0x1][][0x" + juce::String::toHexString (number) + "]";
}

const juce::String leftLevel = address (0x51), rightLevel = address (0x52);

/** Two 10 x 40 red vertical meters, "left" and "right", on their own levels, and "mirror"
    on the left level too; the widgets' clock is a manual one, in force before they are made. */
class LevelMeterPage : public ::testing::Test
{
protected:
    // The page is written with three meters, and a style for their class is inserted right after
    // the opening style tag, giving them their size and colour.
    LevelMeterPage()
        : fly (std::map<juce::String, juce::String> {
            { "application.xml",
              stage_page_test::pageWithBody (meter ("left", leftLevel) + meter ("right", rightLevel) + meter ("mirror", leftLevel))
                  .replace ("<style>", R"(<style><meter width="10" height="40" color="ffff0000"/>)") } }),
          source (stage_page_test::PageHarness::openSkin (fly.folder.folder))
    {
        // Drops any shared timer left from earlier. The manual clock is already in force here, and
        // the widgets are made only later, when SetUp loads the page.
        sorvane::MutualisedTimer::deleteInstance();
    }

    // Runs before the members are destroyed, so the shared timer goes while the manual clock still
    // exists.
    ~LevelMeterPage() override { sorvane::MutualisedTimer::deleteInstance(); }

    static juce::String meter (const juce::String& id, const juce::String& addressText)
    {
        return "<progress id=\"" + id + "\" class=\"meter\" controlAddressIn=\"" + addressText
               + "\"><param name=\"style\" value=\"VumeterV\"/></progress>";
    }

    void SetUp() override
    {
        ASSERT_EQ (harness.load (*source), 0);
        // Stops here if a meter is missing or of another class, so the tests can use widget
        // without checking for null.
        for (const auto* id : { "left", "right", "mirror" })
            ASSERT_NE (widget (id), nullptr) << id;
    }

    // Gives null both for an unknown id and for content that is no progress component.
    StylableProgressComponent* widget (const juce::String& id) const
    {
        auto* wrapper = harness.find (id);
        return wrapper != nullptr ? dynamic_cast<StylableProgressComponent*> (wrapper->getContent()) : nullptr;
    }

    /** What the state road does with a control state: every component bound to the
        address gets it through its layout component. */
    void sendLevel (const juce::String& addressText, double level)
    {
        control::ControlAddress target;
        ASSERT_TRUE (target.fromString (addressText));
        const auto bound = harness.manager().getComponentsForAddress (addressText);
        // Without this check, a page whose addresses were not bound would make the loop do
        // nothing, and the failure would only show later.
        ASSERT_FALSE (bound.isEmpty()) << addressText;
        for (auto* component : bound)
            if (auto* layout = dynamic_cast<sorvane::LayoutComponent*> (component))
                layout->dispatchControlValue (target, ControlValue::normal (level));
    }

    // Paints at the current time of the manual clock, so the fading of the peak is exactly
    // repeatable.
    juce::Image paint (const juce::String& id)
    {
        auto* progress = widget (id);
        juce::Image image (juce::Image::ARGB, progress->getWidth(), progress->getHeight(), true);
        juce::Graphics g (image);
        progress->paintEntireComponent (g, false);
        return image;
    }

    // The order of these members matters: the clock and its scope come first, so they are in force
    // before the page is made and outlive the harness and its widgets.
    core::ManualTimerSource clock { 12000.0 };
    core::ScopedTimerSource scope { clock };
    stage_page_test::SkinOnTheFly fly;
    std::unique_ptr<sorvane::SkinSourceFile> source;
    stage_page_test::PageHarness harness;
};

TEST_F (LevelMeterPage, MetersTakeTheStatesOfTheirOwnAddressOnly)
{
    // "left" and "mirror" share this address.
    EXPECT_EQ (harness.manager().getComponentsForAddress (leftLevel).size(), 2);

    sendLevel (leftLevel, 0.75);
    sendLevel (rightLevel, 0.25);

    // 0.75 and 0.25 have exact binary forms, so comparing for equality is sound.
    EXPECT_EQ (widget ("left")->getValue(), 0.75);
    EXPECT_EQ (widget ("mirror")->getValue(), 0.75);
    EXPECT_EQ (widget ("right")->getValue(), 0.25);
    ASSERT_EQ (widget ("left")->getBounds().getHeight(), 40) << "the class sizes the meter";

    // Rows count from the top: 0.75 fills 30 of 40 rows and starts at row 10, while 0.25 fills 10
    // and starts at row 30.
    const auto left = paint ("left"), right = paint ("right");
    EXPECT_EQ (left.getPixelAt (5, 10), peakColour) << "0.75 of 40 rows: the top row of the level is its peak";
    EXPECT_EQ (left.getPixelAt (5, 9).getAlpha(), 0);
    EXPECT_EQ (right.getPixelAt (5, 30), peakColour);
    EXPECT_EQ (right.getPixelAt (5, 20).getAlpha(), 0);
}

TEST_F (LevelMeterPage, PeakHoldsFadingForASecondWhileTheLevelFalls)
{
    sendLevel (leftLevel, 0.75);
    paint ("left");
    paint ("mirror");

    // Half of the one-second hold, so the peak should be at half opacity. The new level of 0.5
    // fills 20 rows and starts at row 20.
    clock.advance (500.0);
    sendLevel (leftLevel, 0.5);
    for (const auto* id : { "left", "mirror" })
    {
        const auto image = paint (id);
        const auto fading = image.getPixelAt (5, 10);
        EXPECT_NEAR (fading.getFloatAlpha(), 0.5f, 0.01f) << id << ": half the hold is gone";
        EXPECT_EQ (widget (id)->getPeakValue(), 0.75) << id;
        EXPECT_EQ (image.getPixelAt (5, 20), red) << id << ": the level's top is no peak";
        EXPECT_EQ (image.getPixelAt (5, 15).getAlpha(), 0) << id << ": nothing between the peak and the level";
    }

    // The peak is now 1001 ms old, just past the hold. The lower level sent at 500 ms must not
    // have restarted it, or it would still be visible.
    clock.advance (501.0);
    const auto later = paint ("left");
    EXPECT_EQ (later.getPixelAt (5, 10).getAlpha(), 0) << "a peak older than a second is gone";
    EXPECT_EQ (later.getPixelAt (5, 20), red);
}

TEST_F (LevelMeterPage, RisingLevelMovesThePeakUpAtOnce)
{
    sendLevel (rightLevel, 0.25);
    paint ("right");
    // Well within the hold of the first peak, so the higher level has to replace a peak that is
    // still showing.
    clock.advance (200.0);
    sendLevel (rightLevel, 0.75);

    const auto image = paint ("right");
    EXPECT_EQ (widget ("right")->getPeakValue(), 0.75);
    // Full peak colour, not a faded one: the hold starts afresh with the new peak.
    EXPECT_EQ (image.getPixelAt (5, 10), peakColour);
    EXPECT_EQ (image.getPixelAt (5, 30), red) << "the old peak is now inside the level";
}
} // namespace level_meter_page_test
