// The "splitter" on a page: dragging moves the boundary between its two neighbours by
// rewriting their declared widths (a bar as tall as its container) or heights (a bar as
// wide as it), within what the layout and the neighbours' limits allow.

#include "StagePageTestSupport.h"

#include "skin/core/LayoutComputation.h"
#include "skin/widgets/StylableSplitterComponent.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace stylable_splitter_component_test
{
using quelbrane_testing::flushPostedMessages;
using sorvane::LayoutComponent;
using sorvane::LayoutPosition;
using sorvane::StylableSplitterComponent;
using stage_page_test::PageHarness;
using stage_page_test::SkinOnTheFly;

/** A left-button event on the splitter at `position`, the press having been at `down`. */
juce::MouseEvent dragEvent (juce::Component& component, juce::Point<float> position, juce::Point<float> down)
{
    const auto now = juce::Time::getCurrentTime();
    // Both components are the splitter, so positions are in its own coordinates. The press point
    // is stored in the event itself, so a drag has a distance from it even if no mouseDown was
    // sent.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now,
                             down, now, 1, false);
}

/** A page whose body holds the given elements, with these styles besides the body's. */
juce::String splitterPage (const juce::String& styles, const juce::String& body)
{
    return R"(<application><head><style><box width="600" height="400"/>)" + styles + "</style></head><body class=\"box\">"
           + body + "</body></application>";
}

// 200 + 10 + 200 fills the 410 exactly, with the bar starting at x = 200. The short bar is 10 by
// 50 in a row of 410 by 100, so it is neither as tall nor as wide as its container.
const juce::String rowStyles = R"(<row width="410" height="100"/>)"
                               R"(<pane width="200" height="100%" xPositionning="left"/>)"
                               R"(<bar width="10" height="100%" xPositionning="left"/>)"
                               R"(<short width="10" height="50" xPositionning="left"/>)";

// The same upright: 100 + 10 + 100 fills the 210, and the bar is as wide as the column.
const juce::String columnStyles = R"(<column width="100" height="210"/>)"
                                  R"(<slab width="100%" height="100" yPositionning="top"/>)"
                                  R"(<hbar width="100%" height="10" yPositionning="top"/>)";

/** A page with panes "first" and "second" and the splitter "bar" somewhere among them. */
class SplitterPage
{
public:
    SplitterPage (const juce::String& styles, const juce::String& body)
        : skin ({ { "application.xml", splitterPage (styles, body) } }), source (PageHarness::openSkin (skin.folder.folder))
    {
        // The harness's window stays off the desktop, where a standalone program lays out
        // nothing: here every pass runs, as in a host that shows the page.
        harness.manager().getLayoutComputation().runsAsApplication = false;
        loaded = harness.load (*source) == 0;
        // The pointer stays null when the page has no "bar" or its content is of another type.
        if (auto* wrapper = harness.find ("bar"))
            splitter = dynamic_cast<StylableSplitterComponent*> (wrapper->getContent());
    }

    LayoutComponent& pane (const juce::String& id) { return *harness.find (id); }
    int width (const juce::String& id) { return pane (id).getWidth(); }
    int height (const juce::String& id) { return pane (id).getHeight(); }

    /** Press at the splitter's centre, then drag by each offset in turn. */
    void drag (std::initializer_list<juce::Point<float>> offsets, bool release = true)
    {
        const auto down = splitter->getLocalBounds().getCentre().toFloat();
        splitter->mouseDown (dragEvent (*splitter, down, down));
        // Each offset counts from the press, not from the offset before it: 15 then 30 means 30 in
        // all.
        for (const auto offset : offsets)
            splitter->mouseDrag (dragEvent (*splitter, down + offset, down));
        // The release happens at the last offset, so the list needs at least one. A caller that
        // passes false has to send the mouseUp itself.
        if (release)
            splitter->mouseUp (dragEvent (*splitter, down + *(std::end (offsets) - 1), down));
        flushPostedMessages();
    }

    PageHarness harness;
    SkinOnTheFly skin;
    std::unique_ptr<sorvane::SkinSourceFile> source;
    bool loaded = false;
    StylableSplitterComponent* splitter = nullptr;
};

const juce::String rowBody = R"(<block id="row" class="row"><block id="first" class="pane"/><splitter id="bar" class="bar"/>)"
                             R"(<block id="second" class="pane"/></block>)";

TEST (SplitterWidget, IsAButtonNamedSplitter)
{
    SplitterPage page (rowStyles, rowBody);
    ASSERT_TRUE (page.loaded);
    ASSERT_NE (page.splitter, nullptr);
    EXPECT_EQ (page.splitter->getTypeName(), "splitter");
    EXPECT_NE (dynamic_cast<sorvane::StylableImageButtonComponent*> (page.splitter), nullptr);
    EXPECT_EQ (page.width ("first"), 200);
    EXPECT_EQ (page.pane ("bar").getX(), 200);
}

// One sideways drag and what it should leave: the pane widths, which are also the declared widths,
// and the bar's x, which equals the first width because the first pane starts at 0.
struct SideMove
{
    const char* name;
    juce::String firstStyle;  // extra attributes of the first pane's style
    int dragX;
    int firstWidth, secondWidth, barX;
};

class SplitterSideways : public ::testing::TestWithParam<SideMove>
{
};

TEST_P (SplitterSideways, MovesTheBoundaryBetweenTheNeighbours)
{
    const auto& move = GetParam();
    SplitterPage page (rowStyles + R"(<one width="200" height="100%" xPositionning="left" )" + move.firstStyle + "/>",
                       R"(<block id="row" class="row"><block id="first" class="one"/><splitter id="bar" class="bar"/>)"
                       R"(<block id="second" class="pane"/></block>)");
    ASSERT_TRUE (page.loaded);
    ASSERT_NE (page.splitter, nullptr);

    // Going halfway first shows that repeated moves do not add up: for 30 the events are at 15 and
    // 30, and the pane grows by 30, not 45.
    page.drag ({ { (float) move.dragX / 2, 0.0f }, { (float) move.dragX, 0.0f } });

    EXPECT_EQ (page.width ("first"), move.firstWidth);
    EXPECT_EQ (page.width ("second"), move.secondWidth);
    EXPECT_EQ (page.pane ("bar").getX(), move.barX);
    EXPECT_EQ (page.pane ("first").describedStyle.width.getValue(), move.firstWidth);
    EXPECT_TRUE (page.pane ("first").describedStyle.width.isPixels());
    EXPECT_EQ (page.pane ("second").describedStyle.width.getValue(), move.secondWidth);
    EXPECT_FALSE (page.splitter->isDragging());
}

// In the percent case the first pane starts at 50% of 410, which is 205, and 30 more makes 235.
// With a minimum of 190 the moves ask for 185 and then 170; both are refused, so the pane stays at
// 200 instead of stopping at 190, and the second does not grow either. A drag by -300 asks for
// more than the pane has: it ends at 0 and the second gains just the 200 given up, so 0 + 10 + 400
// still fills the row.
INSTANTIATE_TEST_SUITE_P (
    Cases, SplitterSideways,
    ::testing::Values (SideMove { "RightGrowsTheFirst", "", 30, 230, 170, 230 },
                       SideMove { "LeftGrowsTheSecond", "", -30, 170, 230, 170 },
                       SideMove { "PercentIsTakenAsItsPixelsFirst", R"(width="50%")", 30, 235, 170, 235 },
                       SideMove { "RefusedShrinkLeavesBothPanes", R"(min-width="190")", -30, 200, 200, 200 },
                       SideMove { "ShrinkWithinTheMinimum", R"(min-width="160")", -30, 170, 230, 170 },
                       SideMove { "NeverBelowNothing", "", -300, 0, 400, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

struct EndCase
{
    const char* name;
    const char* body;
};

class SplitterAtAnEnd : public ::testing::TestWithParam<EndCase>
{
};

TEST_P (SplitterAtAnEnd, DoesNothingWhenDragged)
{
    SplitterPage page (rowStyles, GetParam().body);
    ASSERT_TRUE (page.loaded);
    ASSERT_NE (page.splitter, nullptr);
    const auto before = page.pane ("first").describedStyle.width;

    // Left unreleased, so the checks see what the drag itself did before mouseUp lays the page
    // out.
    page.drag ({ { 30.0f, 0.0f } }, false);

    EXPECT_EQ (page.width ("first"), 200);
    EXPECT_EQ (page.pane ("first").describedStyle.width, before);
    page.splitter->mouseUp (dragEvent (*page.splitter, {}, {}));
}

// In these bodies "first" sits directly beside the bar, so resizing the one neighbour that a bar
// at an end has would show. The last case has neighbours on both sides, but its bar spans neither
// dimension of the row, which leaves no direction to move in.
INSTANTIATE_TEST_SUITE_P (
    Cases, SplitterAtAnEnd,
    ::testing::Values (EndCase { "FirstChild", R"(<block id="row" class="row"><splitter id="bar" class="bar"/>)"
                                               R"(<block id="first" class="pane"/><block id="second" class="pane"/></block>)" },
                       EndCase { "LastChild", R"(<block id="row" class="row"><block id="second" class="pane"/>)"
                                              R"(<block id="first" class="pane"/><splitter id="bar" class="bar"/></block>)" },
                       EndCase { "SpansNeitherSide", R"(<block id="row" class="row"><block id="first" class="pane"/>)"
                                                     R"(<splitter id="bar" class="short"/><block id="second" class="pane"/></block>)" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (SplitterWidget, DragWithoutPressStartsOnlyStrictlyInside)
{
    SplitterPage page (rowStyles, rowBody);
    ASSERT_TRUE (page.loaded);
    auto& bar = *page.splitter;
    const juce::Point<float> pressedElsewhere { -40.0f, 50.0f };

    // The bar is 10 by 100. These points are left of it, then on its left, top and right edges: an
    // edge does not count as inside.
    for (const auto outside : { juce::Point<float> { -5.0f, 50.0f }, juce::Point<float> { 0.0f, 50.0f },
                                juce::Point<float> { 5.0f, 0.0f }, juce::Point<float> { 10.0f, 50.0f } })
    {
        bar.mouseDrag (dragEvent (bar, outside, pressedElsewhere));
        EXPECT_FALSE (bar.isDragging()) << outside.toString();
    }
    EXPECT_EQ (page.width ("first"), 200);

    // Inside, the whole distance from the press elsewhere applies at once.
    bar.mouseDrag (dragEvent (bar, { 5.0f, 50.0f }, pressedElsewhere));
    EXPECT_TRUE (bar.isDragging());
    // From -40 to 5 is 45 pixels, so 200 becomes 245 and the other pane 155.
    EXPECT_EQ (page.width ("first"), 245);
    EXPECT_EQ (page.width ("second"), 155);
    bar.mouseUp (dragEvent (bar, { 5.0f, 50.0f }, pressedElsewhere));
    EXPECT_FALSE (bar.isDragging());
}

TEST (SplitterWidget, ReleaseAlwaysLaysTheWholePageOutAgain)
{
    SplitterPage page (rowStyles + R"(<other width="50" height="20"/>)",
                       rowBody + R"(<block id="elsewhere" class="other"/>)");
    ASSERT_TRUE (page.loaded);
    // Changing the declared width runs no layout by itself, so the element stays 50 wide until
    // something lays the page out.
    page.pane ("elsewhere").describedStyle.width.setValue (80);
    ASSERT_EQ (page.width ("elsewhere"), 50);

    const auto centre = page.splitter->getLocalBounds().getCentre().toFloat();
    // No press or drag came before, so the release alone must trigger the pass, and it reaches an
    // element outside the splitter's row.
    page.splitter->mouseUp (dragEvent (*page.splitter, centre, centre));

    EXPECT_EQ (page.width ("elsewhere"), 80);
}

struct UpDownMove
{
    const char* name;
    juce::String firstStyle, secondStyle;  // extra attributes of each pane's style
    // Offsets from the press, sent in order: { 10, 20 } moves by 20, not 30.
    std::vector<int> dragsY;
    int firstHeight, secondHeight;
};

class SplitterUpAndDown : public ::testing::TestWithParam<UpDownMove>
{
};

// The heights are checked during the drag, before the release and without pumping messages, so a
// mouseDrag has to lay the panes out at once.
TEST_P (SplitterUpAndDown, MovesTheBoundaryWithinTheLimits)
{
    const auto& move = GetParam();
    SplitterPage page (columnStyles + R"(<top width="100%" height="100" yPositionning="top" )" + move.firstStyle + "/>"
                           + R"(<bottom width="100%" height="100" yPositionning="top" )" + move.secondStyle + "/>",
                       R"(<block id="column" class="column"><block id="first" class="top"/><splitter id="bar" class="hbar"/>)"
                       R"(<block id="second" class="bottom"/></block>)");
    ASSERT_TRUE (page.loaded);
    ASSERT_NE (page.splitter, nullptr);
    ASSERT_EQ (page.height ("first") + page.height ("second"), 200);

    const auto down = page.splitter->getLocalBounds().getCentre().toFloat();
    page.splitter->mouseDown (dragEvent (*page.splitter, down, down));
    for (const int y : move.dragsY)
        page.splitter->mouseDrag (dragEvent (*page.splitter, down + juce::Point<float> (0.0f, (float) y), down));

    EXPECT_EQ (page.height ("first"), move.firstHeight);
    EXPECT_EQ (page.height ("second"), move.secondHeight);
    EXPECT_EQ (page.pane ("bar").getY(), move.firstHeight);
    page.splitter->mouseUp (dragEvent (*page.splitter, down, down));
}

// A refused move changes nothing but is not lost: with a minimum of 70, -40 would give 60 and is
// refused, then -20 is applied whole from the starting 100 and gives 80. A maximum on the growing
// pane stops only that pane: the first shrinks to 80, the second would be 120, over 110, and stays
// at 100, leaving 20 pixels unused. In the last case the minimum is 40% of 210, or 84: moving by
// 10 leaves 90 and is taken, moving by 30 would leave 70 and is refused.
INSTANTIATE_TEST_SUITE_P (
    Cases, SplitterUpAndDown,
    ::testing::Values (UpDownMove { "DownGrowsTheFirst", "", "", { 10, 20 }, 120, 80 },
                       UpDownMove { "UpGrowsTheSecond", "", "", { -20 }, 80, 120 },
                       UpDownMove { "MinimumOfTheShrinkingOneRefuses", R"(min-height="90")", "", { -20 }, 100, 100 },
                       UpDownMove { "RefusedMovementIsTriedAgainInFull", R"(min-height="70")", "", { -40, -20 }, 80, 120 },
                       UpDownMove { "MaximumOfTheGrowingOneRefusesItsPart", "", R"(max-height="110")", { -20 }, 80, 100 },
                       UpDownMove { "AutoFirstTakesWhatIsLeft", R"(height="auto")", "", { 20 }, 120, 80 },
                       UpDownMove { "AutoSecondTakesWhatIsLeft", "", R"(height="auto")", { -30 }, 70, 130 },
                       UpDownMove { "PercentBecomesPixels", R"(height="50%")", R"(height="95")", { 20 }, 125, 75 },
                       UpDownMove { "PercentMinimumOfTheContainerRefuses", "", R"(min-height="40%")", { 10, 30 }, 110, 90 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (SplitterWidget, PercentHeightIsWrittenInPixels)
{
    SplitterPage page (columnStyles + R"(<top width="100%" height="50%" yPositionning="top"/>)",
                       R"(<block id="column" class="column"><block id="first" class="top"/><splitter id="bar" class="hbar"/>)"
                       R"(<block id="second" class="slab"/></block>)");
    ASSERT_TRUE (page.loaded);
    // 50% of 210 is 105, so with the bar and the slab of 100 the content starts 5 pixels taller
    // than the column.
    ASSERT_EQ (page.height ("first"), 105);

    page.drag ({ { 0.0f, -5.0f } });

    const auto& height = page.pane ("first").describedStyle.height;
    EXPECT_TRUE (height.isPixels());
    // 105 - 5 = 100, now independent of the column's height; the slab gains the 5.
    EXPECT_EQ (height.getValue(), 100);
    EXPECT_EQ (page.height ("second"), 105);
}
} // namespace stylable_splitter_component_test
