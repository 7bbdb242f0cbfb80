/*
 * Builds small pages in memory, runs the layout on them and compares the bounds the elements get
 * with numbers worked out by hand. makeBody turns nested Element values into a component tree and
 * installs it as the root; inPreOrder lists that tree without the body, so an index counts
 * elements in the order they are written. A pass leaves two results to compare: the component's
 * real bounds and its displayedStyle, whose time fields hold the stamp given to the pass. The
 * request tests enter through updateLayout or requestLayoutUpdate instead, and pump messages where
 * the work is carried out later.
 */
#include "skin/core/LayoutComputation.h"

#include "foundation/core/TimerSource.h"
#include "skin/core/LayoutComponentHost.h"
#include "skin/core/tests/LayoutComputationTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <ostream>
#include <thread>

namespace layout_computation_test
{
using sorvane::LayoutComponent;
using sorvane::LayoutComputation;
using Rect = juce::Rectangle<int>;

/** A page laid out from its body: the body's size and style, its elements, and the bounds
    every element gets, parents before children. */
struct PageCase
{
    // Becomes the suffix of the test's name, so it must be unique in the suite and made of
    // letters, digits or underscores.
    const char* name;
    int width, height;
    Properties bodyStyle;
    std::vector<Element> elements;
    // One rectangle for each element in inPreOrder order, relative to its own parent and without
    // the body. A hidden element that was never placed still needs its entry, an empty rectangle.
    std::vector<Rect> expected;
};

// GoogleTest prints the parameter of a failing case through this operator; without it the report
// would show raw bytes.
std::ostream& operator<< (std::ostream& out, const PageCase& c) { return out << c.name; }

// Puts an element in the horizontal flow: it starts where the preceding visible siblings anchored
// to the left end.
const Properties left { { "xPositionning", "left" } };

// The base is taken by value, so the shared left list stays as it is. Its pairs come first and are
// therefore applied first by setProperties.
Properties with (Properties base, const Properties& more)
{
    base.insert (base.end(), more.begin(), more.end());
    return base;
}

// Automatic sizes divide what the fixed ones leave: (500 - 100) / 2 = 200. A share outside an
// element's limits settles at the limit and the others divide the rest: with a minimum of 200 in
// 300 pixels, 300 / 3 = 100 is too small, so the others get (300 - 200) / 2 = 50. Two minima of
// 200 cannot both settle in 300, yet each still bounds its own size, so the row runs to 400.
std::vector<PageCase> pageCases()
{
    // Paddings shrink what percentages measure and shift the origin: 400 - 10 - 10 = 380, so 50%
    // is 190 and an x of 10% lands at 10 + 38 = 48. Margins are cut out of the declared size,
    // while the flow advances by the full one: 100 wide with margins 10 and 5 gives a box of 85,
    // and the next sibling starts from 100. Centring uses the reduced box: (500 - 90) / 2 = 205. A
    // parent sized by its children counts the declared sizes, 30 + 40 = 70, although the first box
    // is 25 wide.
    return {
        { "AutoSizesShareWhatPixelSizesLeave", 500, 100, {},
          { { with (left, { { "width", "auto" }, { "height", "100%" } }) },
            { with (left, { { "width", "100" }, { "height", "100%" } }) },
            { with (left, { { "width", "auto" }, { "height", "100%" } }) } },
          { { 0, 0, 200, 100 }, { 200, 0, 100, 100 }, { 300, 0, 200, 100 } } },
        { "AMaximumBelowTheShareSettlesAndTheRestShareTheRemainder", 300, 40, {},
          { { with (left, { { "width", "auto" }, { "max-width", "50" }, { "height", "40" } }) },
            { with (left, { { "width", "auto" }, { "height", "40" } }) } },
          { { 0, 0, 50, 40 }, { 50, 0, 250, 40 } } },
        { "AMinimumAboveTheShareSettlesAndTheRestShareTheRemainder", 300, 10, {},
          { { with (left, { { "width", "auto" }, { "min-width", "200" }, { "height", "10" } }) },
            { with (left, { { "width", "auto" }, { "height", "10" } }) },
            { with (left, { { "width", "auto" }, { "height", "10" } }) } },
          { { 0, 0, 200, 10 }, { 200, 0, 50, 10 }, { 250, 0, 50, 10 } } },
        { "MinimaThatWouldOverflowAreNotSettledButStillBoundTheirOwnSize", 300, 10, {},
          { { with (left, { { "width", "auto" }, { "min-width", "200" }, { "height", "10" } }) },
            { with (left, { { "width", "auto" }, { "min-width", "200" }, { "height", "10" } }) } },
          { { 0, 0, 200, 10 }, { 200, 0, 200, 10 } } },
        { "AutoHeightsShareTheColumn", 10, 100, {},
          { { { { "yPositionning", "top" }, { "height", "auto" }, { "width", "10" } } },
            { { { "yPositionning", "top" }, { "height", "40" }, { "width", "10" } } },
            { { { "yPositionning", "top" }, { "height", "auto" }, { "width", "10" } } } },
          { { 0, 0, 10, 30 }, { 0, 30, 10, 40 }, { 0, 70, 10, 30 } } },
        { "AbsoluteSiblingsTakeNoShareOfTheFlow", 500, 10, {},
          { { with (left, { { "width", "auto" }, { "height", "10" } }) },
            { { { "width", "200" }, { "height", "10" } } } },
          { { 0, 0, 500, 10 }, { 0, 0, 200, 10 } } },
        { "AWidthOfTheOwnHeightFollowsTheHeight", 500, 100, {},
          { { { { "width", "100H" }, { "height", "80" } } } },
          { { 0, 0, 80, 80 } } },
        { "AWidthOfTheOwnHeightWiderThanTheParentShrinksBothSides", 60, 100, {},
          { { { { "width", "100%H" }, { "height", "80" } } } },
          { { 0, 0, 60, 60 } } },
        { "AHeightOfTheOwnWidthFollowsTheWidth", 500, 100, {},
          { { { { "width", "40" }, { "height", "50W" } } } },
          { { 0, 0, 40, 20 } } },
        { "RightAnchoredSiblingsStackFromTheRightEdgeInChildOrder", 500, 50, {},
          { { { { "xPositionning", "right" }, { "width", "100" }, { "height", "10" } } },
            { { { "xPositionning", "right" }, { "width", "50" }, { "height", "10" } } },
            { { { "xPositionning", "right" }, { "width", "30" }, { "height", "10" } } } },
          { { 400, 0, 100, 10 }, { 350, 0, 50, 10 }, { 320, 0, 30, 10 } } },
        { "BottomAnchoredSiblingsStackFromTheBottomEdge", 100, 100, {},
          { { { { "yPositionning", "bottom" }, { "height", "20" }, { "width", "10" } } },
            { { { "yPositionning", "bottom" }, { "height", "30" }, { "width", "10" } } } },
          { { 0, 80, 10, 20 }, { 0, 50, 10, 30 } } },
        { "PercentagesMeasureTheParentInsideItsPaddings", 400, 200,
          { { "padding-left", "10" }, { "padding-right", "10" }, { "padding-top", "20" } },
          { { { { "x", "10%" }, { "width", "50%" }, { "height", "50%" } } } },
          { { 48, 20, 190, 90 } } },
        { "PercentagesNestAndPaddingsShiftTheChildren", 400, 200, {},
          { { { { "width", "50%" }, { "height", "50%" }, { "padding-left", "10" } },
              { { { { "width", "50%" }, { "height", "100%" } } } } } },
          { { 0, 0, 200, 100 }, { 10, 0, 95, 100 } } },
        { "MarginsComeOffTheBoxButNotOffTheFlow", 500, 50, {},
          { { with (left, { { "width", "100" }, { "height", "50" }, { "margin-left", "10" }, { "margin-right", "5" }, { "margin-top", "4" } }) },
            { with (left, { { "width", "100" }, { "height", "50" }, { "margin-left", "10" } }) } },
          { { 10, 4, 85, 46 }, { 110, 0, 90, 50 } } },
        { "RightAnchoredMarginsPullLeftwards", 500, 50, {},
          { { { { "xPositionning", "right" }, { "width", "100" }, { "height", "10" }, { "margin-right", "10" } } } },
          { { 400, 0, 90, 10 } } },
        { "CentredComponentsSitInTheMiddle", 500, 300, {},
          { { { { "xPositionning", "center" }, { "yPositionning", "center" }, { "width", "100" }, { "height", "50" } } },
            { { { "xPositionning", "center" }, { "yPositionning", "center" }, { "width", "100" }, { "height", "50" }, { "margin-left", "10" } } } },
          { { 200, 125, 100, 50 }, { 205, 125, 90, 50 } } },
        { "MinimumAndMaximumSizesBoundTheResolvedSize", 500, 200, {},
          { { { { "width", "10%" }, { "min-width", "80" }, { "height", "90%" }, { "max-height", "100" } } } },
          { { 0, 0, 80, 100 } } },
        { "MinimumAndMaximumPositionsBoundThePlacedPosition", 500, 100, {},
          { { { { "x", "-20" }, { "min-x", "0" }, { "y", "300" }, { "max-y", "50" }, { "width", "10" }, { "height", "10" } } } },
          { { 0, 50, 10, 10 } } },
        { "HiddenSiblingsLeaveTheFlowAndStayWhereTheyWere", 500, 50, {},
          { { with (left, { { "width", "100" }, { "height", "10" } }) },
            { with (left, { { "width", "100" }, { "height", "10" }, { "visible", "false" } }) },
            { with (left, { { "width", "100" }, { "height", "10" } }) } },
          { { 0, 0, 100, 10 }, { 0, 0, 0, 0 }, { 100, 0, 100, 10 } } },
        { "WindowUnitsMeasureTheTopLevelComponent", 800, 600, {},
          { { { { "width", "50VW" }, { "height", "10VH" } } } },
          { { 0, 0, 400, 60 } } },
        { "WindowUnitsStayInsideTheParent", 800, 600, {},
          { { { { "width", "300" }, { "height", "100" } },
              { { { { "width", "50VW" }, { "height", "50VH" } } } } } },
          { { 0, 0, 300, 100 }, { 0, 0, 300, 100 } } },
        { "ChildrenSizesSumTheVisibleChildrenWithTheirMargins", 500, 100, {},
          { { { { "width", "children" }, { "height", "children" } },
              { { { { "width", "30" }, { "height", "10" }, { "margin-left", "5" } } },
                { { { "width", "40" }, { "height", "20" } } },
                { { { "width", "90" }, { "height", "90" }, { "visible", "false" } } } } } },
          { { 0, 0, 70, 30 }, { 5, 0, 25, 10 }, { 0, 0, 40, 20 }, { 0, 0, 0, 0 } } },
    };
}

// Carries the parameter and no state: each case builds its own layout and body, so cases cannot
// influence one another.
class LayoutComputationPage : public ::testing::TestWithParam<PageCase>
{
};

// Runs two passes over the same tree, because the second one starts with displayed values the
// first one lacked. A rule that measured displayed sizes differently from declared ones would
// drift between the two.
TEST_P (LayoutComputationPage, ElementsGetTheBoundsOfTheRules)
{
    const auto& page = GetParam();
    LayoutComputation layout;
    auto body = makeBody (layout, page.width, page.height, page.bodyStyle, page.elements);
    const auto components = inPreOrder (*body);
    // Fatal on purpose: the loop below indexes the expected bounds by component, and a shorter
    // list would be read past its end.
    ASSERT_EQ (components.size(), page.expected.size());

    // A second pass over what the first one displayed must land on the same places.
    for (juce::uint32 stamp : { 1000u, 2000u })
    {
        layout.updateWholeLayout (stamp, false);
        for (size_t i = 0; i < components.size(); ++i)
        {
            auto& c = *components[i];
            EXPECT_EQ (c.getBounds(), page.expected[i]) << "element " << i << " in the pass stamped " << stamp;
            // A hidden element has its bounds and visibility checked, and the rest is skipped
            // because no displayed values were written for it in these pages.
            if (! c.describedStyle.visible.getValue())
            {
                EXPECT_FALSE (c.isVisible()) << "element " << i;
                continue;
            }
            // The recorded position and size must agree with the real bounds, since measures can
            // read the record instead of the component.
            const auto& shown = c.displayedStyle;
            EXPECT_EQ (Rect (shown.xPosition.getValue(), shown.yPosition.getValue(), shown.width.getValue(), shown.height.getValue()),
                       page.expected[i])
                << "element " << i << " displays where it is";
            // The stamp shows that the values were written again by this pass and not left over
            // from the one stamped 1000.
            EXPECT_EQ (shown.width.time, stamp) << "element " << i;
            EXPECT_TRUE (c.isVisible()) << "element " << i;
        }
    }
}

// The case name replaces GoogleTest's running number, so a failing rule can be recognised and
// filtered by name.
INSTANTIATE_TEST_SUITE_P (Rules, LayoutComputationPage, ::testing::ValuesIn (pageCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

// The expected widths are measured here with the same fonts, not written as numbers, so the test
// does not depend on which typeface the machine has. The height is simply the font height of 20.
TEST (LayoutComputationText, TextSizesMeasureTheTextInItsFont)
{
    LayoutComputation layout;
    auto body = makeBody (layout, 500, 100, {},
                          { { { { "width", "text" }, { "height", "text" }, { "font-height", "20" } }, {}, "Quelbrane" },
                            { { { "width", "text" }, { "height", "text" }, { "font-height", "20" }, { "font-style", "1" } }, {}, "Quelbrane" },
                            { { { "width", "text" }, { "height", "text" }, { "font-height", "20" } }, {}, "" } });
    layout.updateWholeLayout (1, false);

    const auto components = inPreOrder (*body);
    // A text width is the measured string plus one pixel; the bold element differs only through
    // its font style.
    const int plain = juce::Font (20.0f, juce::Font::plain).getStringWidth ("Quelbrane") + 1;
    const int bold = juce::Font (20.0f, juce::Font::bold).getStringWidth ("Quelbrane") + 1;
    // If the font measured nothing, plain would be 1 and the comparisons below would pass without
    // testing any text.
    ASSERT_GT (plain, 1);
    EXPECT_EQ (components[0]->getBounds(), Rect (0, 0, plain, 20));
    EXPECT_EQ (components[1]->getBounds(), Rect (0, 0, bold, 20));
    // The extra pixel and the font height apply to a text that has characters; an empty one gives
    // 0 by 0 instead of 1 by 20.
    EXPECT_EQ (components[2]->getBounds(), Rect()) << "an empty text takes no room";
    EXPECT_EQ (LayoutComputation::textWidth ("Quelbrane", 20.0f, juce::Font::plain), plain);
}

// The component in this mode is skipped by the placing step, yet its declared size still serves as
// the measure for its children.
TEST (LayoutComputationDesktop, AComponentOnDesktopModeZeroIsNeitherPlacedNorPutOnTheDesktopButItsChildrenAre)
{
    LayoutComputation layout;
    auto body = makeBody (layout, 500, 100, {},
                          { { { { "isOnDesktop", "0" }, { "x", "10" }, { "width", "100" }, { "height", "50" } },
                              { { { { "width", "50%" }, { "height", "10" } } } } } });
    auto* unplaced = inPreOrder (*body)[0];
    auto* child = inPreOrder (*body)[1];
    // These bounds match nothing in the style, so any placement by the pass would show, and the
    // real width of 30 can be told from the declared 100.
    unplaced->setBounds (1, 2, 30, 40);
    layout.updateWholeLayout (1, false);

    EXPECT_EQ (unplaced->getBounds(), Rect (1, 2, 30, 40));
    EXPECT_FALSE (unplaced->isOnDesktop());
    EXPECT_TRUE (layout.getDesktopComponents().empty());
    // Half of the real width would be 15, so 50 proves that the percentage reads the style and not
    // the component's bounds.
    EXPECT_EQ (child->getBounds(), Rect (0, 0, 50, 10)) << "half of the declared 100 pixels";
}

// Three passes over one tree: the first displays the panel, the second runs with it hidden, and
// the third must catch up with everything that changed meanwhile.
TEST (LayoutComputationVisibility, AHiddenComponentKeepsItsDisplayedPlaceAndItsChildrenWaitUntilItIsShown)
{
    LayoutComputation layout;
    auto body = makeBody (layout, 500, 100, {},
                          { { { { "x", "10" }, { "width", "100" }, { "height", "50" } },
                              { { { { "width", "50%" }, { "height", "10" } } } } } });
    auto* panel = inPreOrder (*body)[0];
    auto* child = inPreOrder (*body)[1];
    // Gives panel and child displayed values with stamp 1, which the hidden pass can then be seen
    // to leave alone.
    layout.updateWholeLayout (1, false);

    // The panel is hidden and moved and its child widened before one pass, so that pass has real
    // changes to hold back.
    panel->describedStyle.visible.setValue (false);
    panel->describedStyle.x.setValue (200);
    child->describedStyle.width.setFromText ("100%");
    layout.updateWholeLayout (2, false);

    EXPECT_FALSE (panel->isVisible());
    // Visibility itself is recorded at once, while the position below keeps the value and the
    // stamp of the last pass that showed the panel.
    EXPECT_FALSE (panel->displayedStyle.visible.getValue());
    EXPECT_EQ (panel->displayedStyle.xPosition.getValue(), 10);
    EXPECT_EQ (panel->displayedStyle.xPosition.time, 1u);
    // Still 50% of the panel's 100 pixels; the new 100% would have given 100.
    EXPECT_EQ (child->getWidth(), 50) << "children of a hidden component are not laid out";
    EXPECT_EQ (child->displayedStyle.width.time, 1u);

    // Showing the panel again is enough: the x of 200 and the child's full width set earlier are
    // picked up without being set again.
    panel->describedStyle.visible.setValue (true);
    layout.updateWholeLayout (3, false);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (panel->getBounds(), Rect (200, 0, 100, 50));
    EXPECT_EQ (child->getWidth(), 100);
}

// Two reasons to ignore a request, the switch that overrides them, and the outcome expected from
// the combination.
struct RequestCase
{
    const char* name;
    bool suspended;
    // Puts the body inside a main window that is not showing.
    bool inHiddenMainWindow;
    bool force;
    // Expected outcome: true when the element must have been placed by the time updateLayout
    // returns.
    bool laidOut;
};

std::ostream& operator<< (std::ostream& out, const RequestCase& c) { return out << c.name; }

class LayoutComputationRequest : public ::testing::TestWithParam<RequestCase>
{
};

// Without force, either condition alone drops the request; with force, the layout is done at once
// despite it.
TEST_P (LayoutComputationRequest, ARequestWhileAPageLoadsOrItsWindowIsHiddenIsIgnoredUnlessForced)
{
    const auto& request = GetParam();
    // Declared before the layout and the body, so it outlives both the child added to it and the
    // layout that is given its address.
    juce::Component mainWindow;  // never on the desktop, so never showing
    LayoutComputation layout;
    auto body = makeBody (layout, 500, 100, {}, { { { { "width", "100" }, { "height", "20" } } } });
    auto* element = inPreOrder (*body)[0];
    layout.layoutSuspended = request.suspended;
    // Set in all cases, so the outcome depends on the parameters alone; the Running case shows
    // that this flag by itself does not block a request.
    layout.runsAsApplication = true;
    if (request.inHiddenMainWindow)
    {
        // The body is made visible here, but a component counts as showing only when its parents
        // do as well, up to a window on the desktop.
        mainWindow.addAndMakeVisible (*body);
        layout.setMainWindow (&mainWindow);
    }

    // A null component is passed, so no particular element is named. The result is read right
    // after the call, without pumping messages.
    layout.updateLayout (nullptr, false, false, request.force, 1);

    // Comparing the equality with the flag covers both outcomes in one line: an element that was
    // not laid out still has empty bounds, which differ from 100 by 20.
    EXPECT_EQ (element->getBounds() == Rect (0, 0, 100, 20), request.laidOut);
    // An ignored request must leave no trace in the record either, not just in the bounds.
    EXPECT_EQ (element->displayedStyle.width.isSet, request.laidOut);
}

// The Loading prefix also keeps these cases apart from the plain tests below, which use the same
// suite name without a fixture.
INSTANTIATE_TEST_SUITE_P (Loading, LayoutComputationRequest,
                          ::testing::Values (RequestCase { "Running", false, false, false, true },
                                             RequestCase { "Suspended", true, false, false, false },
                                             RequestCase { "SuspendedButForced", true, false, true, true },
                                             RequestCase { "InAHiddenMainWindow", false, true, false, false },
                                             RequestCase { "InAHiddenMainWindowButForced", false, true, true, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The call returns on the script thread with the work still pending; the layout happens when this
// thread handles its messages.
TEST (LayoutComputationRequest, ARequestFromAnotherThreadIsCarriedOutOnTheMessageThread)
{
    LayoutComputation layout;
    auto body = makeBody (layout, 500, 100, {}, { { { { "width", "100" }, { "height", "20" } } } });
    auto* element = inPreOrder (*body)[0];

    std::thread script ([&layout] { layout.updateLayout (nullptr, false, false, false, 7); });
    // Joining before anything is read means that the tree is not touched by two threads at once.
    // No message has been pumped yet, so the request is still waiting.
    script.join();
    EXPECT_FALSE (element->displayedStyle.width.isSet) << "nothing is laid out on the calling thread";

    // Waiting for 7 also checks that the stamp given on the calling thread travels with the
    // request.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return element->displayedStyle.width.time == 7u; }));
    EXPECT_EQ (element->getBounds(), Rect (0, 0, 100, 20));
}

// The call takes no stamp, so the pass has to read the clock itself, and the test tells by the
// value when it did so.
TEST (LayoutComputationRequest, ARequestedUpdateIsPostedAndStampedWhenItRuns)
{
    // A clock moved by hand makes the stamp exact: a request made at 5000 and run after an advance
    // of 25 must show 5025. A stamp taken when the request was made would show 5000.
    core::ManualTimerSource clock (5000.0);
    const core::ScopedTimerSource scopedClock (clock);
    LayoutComputation layout;
    auto body = makeBody (layout, 500, 100, {}, { { { { "width", "100" }, { "height", "20" } } } });
    auto* element = inPreOrder (*body)[0];

    layout.requestLayoutUpdate (body.get(), false);
    EXPECT_FALSE (element->displayedStyle.width.isSet) << "posted even from the message thread";
    clock.advance (25.0);

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return element->displayedStyle.width.isSet; }));
    EXPECT_EQ (element->displayedStyle.width.time, 5025u);
}

// Asks for each measure directly, first on an untouched tree and then after a pass, and expects
// the same answers. In pre-order, 0 to 2 are the body's children, and 3 and 4 are the children of
// the third.
TEST (LayoutComputationMeasures, TheMeasuresAnswerWhatThePassUses)
{
    LayoutComputation layout;
    auto body = makeBody (layout, 500, 100, { { "padding-left", "20" } },
                          { { with (left, { { "width", "auto" }, { "height", "50%" } }) },
                            { with (left, { { "width", "100" }, { "height", "30" }, { "yPositionning", "top" } }) },
                            { with (left, { { "width", "auto" }, { "height", "100%" }, { "yPositionning", "top" } }),
                              { { { { "width", "40" }, { "height", "10" }, { "margin-left", "3" }, { "margin-right", "2" } } },
                                { { { "width", "25%" }, { "height", "10" } } } } } });
    const auto components = inPreOrder (*body);
    auto& third = *components[2];

    // Asked before any pass: nothing is displayed yet, everything is measured from the styles.
    EXPECT_EQ (layout.autoWidth (body.get(), 1), 190) << "(500 - 20 padding - 100) / 2";
    EXPECT_EQ (layout.computeWidth (&third, 1), 190) << "an automatic width measures as the share";
    // 25% of 190 is 47.5, and the fraction is dropped.
    EXPECT_EQ (layout.computeWidth (components[4], 1), 47) << "a quarter of the measured 190";
    EXPECT_EQ (layout.computeHeight (&third, 1), 100) << "percent of the body's own height";
    EXPECT_EQ (layout.childrenWidth (third, 1), 47 + 40)
        << "the last child, in percent, sets the sum; the pixel child before it adds its size, margins included";
    // The first sibling's share of 190 plus the fixed 100. The body's padding is not part of the
    // offset.
    EXPECT_EQ (layout.flowOffsetX (third, 1), 290);
    EXPECT_EQ (layout.flowOffsetY (third, 1), 30) << "only the sibling anchored at the top counts";

    layout.updateWholeLayout (2, false);
    // The padding is added when the component is placed: 20 + 290 = 310.
    EXPECT_EQ (third.getX(), 20 + layout.flowOffsetX (third, 3));
    EXPECT_EQ (third.getY(), layout.flowOffsetY (third, 3));
    // The displayed width is the declared 40 less its margins of 3 and 2. The sum below depends on
    // it, so a mismatch stops the test here.
    ASSERT_EQ (components[3]->getWidth(), 35);
    // This gives 87 again, the same as the 47 + 40 measured before the pass.
    EXPECT_EQ (layout.childrenWidth (third, 3), 47 + 35 + 3 + 2) << "a displayed size gets its margins back: every pass sums alike";
}

// Both shapes of circular definition must end with zero instead of calling each other without end:
// two sides of one box defined by each other, and a parent and child that size one another.
TEST (LayoutComputationMeasures, ASizeDefinedThroughItselfMeasuresAsNothing)
{
    LayoutComputation layout;
    auto body = makeBody (layout, 500, 100, {},
                          { { { { "width", "100H" }, { "height", "50W" } } },
                            { with (left, { { "width", "children" } }), { { with (left, { { "width", "auto" } }) } } } });
    const auto components = inPreOrder (*body);

    EXPECT_EQ (layout.computeWidth (components[0], 1), 0);
    EXPECT_EQ (layout.computeHeight (components[0], 1), 0);
    EXPECT_EQ (layout.autoWidth (components[1], 1), 0) << "a box sized by its children asks its parent's share, which measures the box again";
}

// A posted request can outlive its component, so it has to notice the deletion when it runs and
// must not hold up the requests after it.
TEST (LayoutComputationRequest, ARequestForAComponentDeletedBeforeItArrivesIsDropped)
{
    LayoutComputation layout;
    auto body = makeBody (layout, 500, 100, {},
                          { { { { "width", "100" }, { "height", "20" } }, { { { { "width", "50%" }, { "height", "10" } } } } },
                            { { { "width", "30" }, { "height", "20" } } } });
    auto* doomed = inPreOrder (*body)[0];
    auto* survivor = inPreOrder (*body)[2];

    // Both requests are posted from another thread, which leaves them pending after the join. That
    // is the gap in which the first target is deleted.
    std::thread script ([&] {
        layout.updateLayout (doomed, false, false, false, 5);
        layout.updateLayout (survivor, false, true, false, 6);
    });
    script.join();
    // Deleting the component also takes it, and with it its child, out of the body's tree before
    // any pending request runs.
    delete doomed;

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return survivor->displayedStyle.width.time == 6u; }))
        << "the later request (from the survivor's layout parent) still runs";
    EXPECT_EQ (survivor->getBounds(), Rect (0, 0, 30, 20));
}
} // namespace layout_computation_test

namespace layout_computation_test
{
/** A page host whose only job here is to answer the scrolling components' content measure
    from the layout pass; installed while it lives. */
class MeasuringHost : public sorvane::LayoutComponentHost
{
public:
    // The current host is a global setting. It must be installed before the components that ask it
    // for measures are laid out, and the destructor resets it to none instead of restoring an
    // earlier host, so two of these should not overlap.
    explicit MeasuringHost (LayoutComputation& computation) : layout (computation) { setCurrent (this); }
    ~MeasuringHost() override { setCurrent (nullptr); }

    // Registration, restyling and relayout calls do nothing here, because the test starts the one
    // pass itself.
    void registerComponent (LayoutComponent&, bool) override {}
    void unregisterComponent (LayoutComponent&, bool) override {}
    void reapplyStyles (LayoutComponent&) override {}
    void updateLayout (LayoutComponent*, bool, juce::uint32) override {}
    juce::KeyListener* getKeyHandler() override { return nullptr; }
    // Forwards to the layout under test, so a scrolling component gets its answer from the same
    // rules that place its rows.
    std::optional<juce::Rectangle<int>> measureContent (const LayoutComponent& component) override
    {
        return layout.measureContent (component);
    }

private:
    // Not owned: the layout must be declared before the host so that it outlives it.
    LayoutComputation& layout;
};

// The row count alone decides the result: the scroller is 100 high and each row 30, so 5 rows need
// 150 and overflow, while 3 rows need 90 and fit.
struct ScrollCase
{
    int rows;
    bool scrollBarShown;
};

std::ostream& operator<< (std::ostream& out, const ScrollCase& c) { return out << c.rows << " rows"; }

class LayoutComputationScrolling : public ::testing::TestWithParam<ScrollCase>
{
};

TEST_P (LayoutComputationScrolling, AScrollingComponentKnowsWhatItsRowsNeedInTheSamePass)
{
    LayoutComputation layout;
    // Stands between the layout and the body: it is in place when the components are built and is
    // removed only after they are destroyed.
    const MeasuringHost host (layout);
    std::vector<Element> rows;
    for (int i = 0; i < GetParam().rows; ++i)
        rows.push_back ({ { { "yPositionning", "top" }, { "width", "100%" }, { "height", "30" } } });
    auto body = makeBody (layout, 500, 300, {},
                          { { { { "overflow", "true" }, { "width", "200" }, { "height", "100" } }, rows } });
    auto* scroller = inPreOrder (*body)[0];
    // The overflow property is what gives the component its viewport; stopping here avoids a null
    // access further down.
    ASSERT_NE (scroller->getViewport(), nullptr);
    ASSERT_EQ (scroller->getNumChildLayoutComponents(), GetParam().rows);

    // The scroller is sized before its rows are placed: only the pass's own measure knows
    // then how far they will reach.
    layout.updateWholeLayout (1, false);

    EXPECT_EQ (scroller->getViewport()->isVerticalScrollBarShown(), GetParam().scrollBarShown);
    // The measure is the height of the rows, 150 or 90, and not the scroller's own 100.
    EXPECT_EQ (layout.measureContent (*scroller).getHeight(), 30 * GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P (Rows, LayoutComputationScrolling, ::testing::Values (ScrollCase { 5, true }, ScrollCase { 3, false }),
                          [] (const auto& info) { return std::to_string (info.param.rows) + "Rows"; });
} // namespace layout_computation_test
