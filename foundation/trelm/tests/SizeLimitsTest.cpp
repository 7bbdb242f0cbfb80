/*
 * Verifies a set of size limits made of a minimum, a maximum and a preferred size, first as plain
 * arithmetic and then as the settings of a JUCE table column. Most tests run a table of cases, and
 * a label in each row names the one that failed. A negative bound counts as absent, and the
 * editing operations move the other values when a change would put them out of order. The column
 * tests depend on the same rules, including the count of allowed sizes, which decides whether a
 * column may be resized.
 */
#include "foundation/trelm/SizeLimits.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace
{
using trelm::SizeLimits;

// The order here is minimum, maximum, preferred, whereas the SizeLimits constructor and set take
// minimum, preferred, maximum. SizeLimits (3, 5, 9) therefore matches the triple { 3, 9, 5 }.
struct Triple
{
    int32_t minimum, maximum, preferred;
};

void expectLimits (const SizeLimits& limits, Triple expected, const char* what)
{
    EXPECT_EQ (limits.getMinimum(), expected.minimum) << what;
    EXPECT_EQ (limits.getMaximum(), expected.maximum) << what;
    EXPECT_EQ (limits.getPreferred(), expected.preferred) << what;
}

TEST (SizeLimits, ConstructionsGiveTheirBoundsAndPreferredSize)
{
    struct Case { const char* what; SizeLimits limits; Triple expected; };
    // set and reset change an existing object, so each runs in a lambda called on the spot to give
    // a finished value for the table. The second starts from non-default limits so that reset has
    // something to undo.
    auto setted = [] { SizeLimits l; l.set (3, 5, 9); return l; }();
    auto resetted = [] { SizeLimits l (3, 5, 9); l.reset(); return l; }();

    // between puts the preferred size at minimum + (maximum - minimum) / 2, rounding the half
    // towards zero. For 10 and 21 that is 10 + 5 = 15, but reversed it is 21 - 5 = 16. The
    // far-apart row has a difference of 4000000000, which does not fit in 32 bits, so the expected
    // 0 needs wider arithmetic.
    const Case cases[] = {
        { "default", SizeLimits(), { -1, -1, 0 } },
        { "zero", SizeLimits::zero(), { 0, 0, 0 } },
        { "fixed", SizeLimits::fixed (7), { 7, 7, 7 } },
        { "between 10 and 21", SizeLimits::between (10, 21), { 10, 21, 15 } },
        { "between -1 and 20", SizeLimits::between (-1, 20), { -1, 20, 9 } },
        { "between reversed", SizeLimits::between (21, 10), { 21, 10, 16 } },
        { "between far apart", SizeLimits::between (-2000000000, 2000000000), { -2000000000, 2000000000, 0 } },
        { "explicit takes minimum, preferred, maximum", SizeLimits (3, 5, 9), { 3, 9, 5 } },
        { "set takes minimum, preferred, maximum", setted, { 3, 9, 5 } },
        { "reset", resetted, { -1, -1, 0 } },
    };
    for (const auto& c : cases)
        expectLimits (c.limits, c.expected, c.what);
}

TEST (SizeLimits, NegativeBoundsAreAbsentAndOnlyPositivePreferredCounts)
{
    // Zero is a real bound but not a real preferred size: zero() has a minimum and a maximum, yet
    // nothing preferred.
    EXPECT_FALSE (SizeLimits::between (-1, 20).hasMinimum());
    EXPECT_TRUE (SizeLimits::between (-1, 20).hasMaximum());
    EXPECT_TRUE (SizeLimits::zero().hasMinimum());
    EXPECT_TRUE (SizeLimits::zero().hasMaximum());
    EXPECT_FALSE (SizeLimits::zero().hasPreferred());
    EXPECT_TRUE (SizeLimits::fixed (1).hasPreferred());
    EXPECT_FALSE (SizeLimits (-1, -4, -1).hasPreferred());
}

TEST (SizeLimits, AllowsAndClampFollowThePresentBounds)
{
    struct Case { const char* what; SizeLimits limits; int32_t size; bool allowed; int32_t clamped; };
    // allows and clamp can disagree on negative sizes. With only a maximum, -5 is allowed because
    // no minimum forbids it, but clamp still raises it to 0. With neither bound, clamp returns -5
    // unchanged.
    const Case cases[] = {
        { "both, below", SizeLimits (10, 20, 30), 5, false, 10 },
        { "both, at minimum", SizeLimits (10, 20, 30), 10, true, 10 },
        { "both, inside", SizeLimits (10, 20, 30), 25, true, 25 },
        { "both, at maximum", SizeLimits (10, 20, 30), 30, true, 30 },
        { "both, above", SizeLimits (10, 20, 30), 40, false, 30 },
        { "only maximum, negative size clamps to 0", SizeLimits (-1, 0, 100), -5, true, 0 },
        { "only maximum, above", SizeLimits (-1, 0, 100), 150, false, 100 },
        { "only maximum, inside", SizeLimits (-1, 0, 100), 50, true, 50 },
        { "only minimum, below", SizeLimits (10, 0, -1), 5, false, 10 },
        { "only minimum, far above", SizeLimits (10, 0, -1), INT_MAX, true, INT_MAX },
        { "neither", SizeLimits(), -5, true, -5 },
        { "zero limits", SizeLimits::zero(), 1, false, 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.limits.allows (c.size), c.allowed) << c.what;
        EXPECT_EQ (c.limits.clamp (c.size), c.clamped) << c.what;
    }
}

TEST (SizeLimits, OperationsKeepTheLimitsConsistent)
{
    struct Case { const char* what; SizeLimits start; std::function<void (SizeLimits&)> op; Triple expected; };
    // Setting one bound past the other drags the other bound and the preferred size along:
    // setMaximum (5) on 10, 20, 30 gives 5 for all three. Absent bounds are not dragged, and
    // neither is a zero maximum, so setMinimum (25) can leave a minimum of 25 above a maximum of
    // 0. merge takes the greater number in each place, and as absent is negative, a present bound
    // wins over an absent one.
    const Case cases[] = {
        { "include below widens a present minimum", SizeLimits (10, 20, 30), [] (auto& l) { l.include (5); }, { 5, 30, 20 } },
        { "include above widens a present maximum", SizeLimits (10, 20, 30), [] (auto& l) { l.include (50); }, { 10, 50, 20 } },
        { "include inside changes nothing", SizeLimits (10, 20, 30), [] (auto& l) { l.include (15); }, { 10, 30, 20 } },
        { "include leaves absent bounds absent", SizeLimits(), [] (auto& l) { l.include (50); }, { -1, -1, 0 } },

        { "setMaximum below the minimum drags it and the preferred size down",
          SizeLimits (10, 20, 30), [] (auto& l) { l.setMaximum (5); }, { 5, 5, 5 } },
        { "setMaximum below the preferred size brings it down",
          SizeLimits (10, 20, 30), [] (auto& l) { l.setMaximum (15); }, { 10, 15, 15 } },
        { "setMaximum above the preferred size keeps it",
          SizeLimits (10, 20, 30), [] (auto& l) { l.setMaximum (25); }, { 10, 25, 20 } },
        { "setMaximum leaves an absent minimum absent",
          SizeLimits (-1, 20, 30), [] (auto& l) { l.setMaximum (5); }, { -1, 5, 5 } },
        { "setMaximum leaves a zero minimum alone",
          SizeLimits (0, 20, 30), [] (auto& l) { l.setMaximum (5); }, { 0, 5, 5 } },

        { "setMinimum above the maximum drags it and the preferred size up",
          SizeLimits (10, 20, 30), [] (auto& l) { l.setMinimum (40); }, { 40, 40, 40 } },
        { "setMinimum above the preferred size brings it up",
          SizeLimits (10, 20, 30), [] (auto& l) { l.setMinimum (25); }, { 25, 30, 25 } },
        { "setMinimum leaves a zero maximum alone",
          SizeLimits (10, 20, 0), [] (auto& l) { l.setMinimum (25); }, { 25, 0, 25 } },
        { "setMinimum leaves an absent maximum absent",
          SizeLimits (10, 20, -1), [] (auto& l) { l.setMinimum (25); }, { 25, -1, 25 } },

        { "setLimits brings the preferred size down", SizeLimits (10, 20, 30), [] (auto& l) { l.setLimits (5, 8); }, { 5, 8, 8 } },
        { "setLimits brings the preferred size up", SizeLimits (10, 20, 30), [] (auto& l) { l.setLimits (22, 28); }, { 22, 28, 22 } },
        { "setLimits to absent bounds keeps the preferred size", SizeLimits (10, 20, 30), [] (auto& l) { l.setLimits (-1, -1); }, { -1, -1, 20 } },

        { "setPreferred above widens the maximum", SizeLimits (10, 20, 30), [] (auto& l) { l.setPreferred (50); }, { 10, 50, 50 } },
        { "setPreferred below widens the minimum", SizeLimits (10, 20, 30), [] (auto& l) { l.setPreferred (2); }, { 2, 30, 2 } },
        { "setPreferred without bounds", SizeLimits(), [] (auto& l) { l.setPreferred (50); }, { -1, -1, 50 } },

        { "merge takes the greater of each", SizeLimits (10, 20, 30), [] (auto& l) { l.merge (SizeLimits (5, 25, -1)); }, { 10, 30, 25 } },
        { "merge with a present bound replaces an absent one", SizeLimits(), [] (auto& l) { l.merge (SizeLimits (5, 7, 9)); }, { 5, 9, 7 } },
    };
    for (const auto& c : cases)
    {
        // The operation works on a copy because the table is const.
        auto limits = c.start;
        c.op (limits);
        expectLimits (limits, c.expected, c.what);
    }
}

TEST (SizeLimits, CountsAllowedSizesInThirtyTwoBitArithmetic)
{
    struct Case { const char* what; SizeLimits limits; int32_t expected; };
    // With both bounds the count is maximum - minimum + 1, so 1 to 10 gives 10 and 10 to 9 gives
    // 0. Without a maximum, INT_MAX takes its place: from 1 it just fits, and from 0 it is one too
    // many and wraps to INT_MIN. Without a minimum the count is the maximum itself, with neither
    // bound it is 1, and without a positive preferred size it is 0.
    const Case cases[] = {
        { "nothing preferred", SizeLimits (1, 0, 10), 0 },
        { "negative preferred", SizeLimits (1, -3, 10), 0 },
        { "both bounds", SizeLimits (1, 5, 10), 10 },
        { "fixed", SizeLimits::fixed (4), 1 },
        { "maximum below minimum", SizeLimits (10, 5, 9), 0 },
        { "only a minimum of 1", SizeLimits (1, 5, -1), 2147483647 },
        { "only a minimum of 0 wraps", SizeLimits (0, 5, -1), INT_MIN },
        { "both bounds spanning everything wraps", SizeLimits (0, 5, INT_MAX), INT_MIN },
        { "only a maximum", SizeLimits (-1, 5, 30), 30 },
        { "neither", SizeLimits (-1, 5, -1), 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.limits.count(), c.expected) << c.what;
}

// Drags from one x to another across the header, as a user resizing a column would.
void dragAcross (juce::TableHeaderComponent& header, float fromX, float toX)
{
    const auto now = juce::Time::getCurrentTime();
    // The event carries both the current position (toX) and the mouse-down position (fromX).
    // JUCE's header looks for the column edge to resize at the mouse-down position when a drag
    // starts, so no mouseDown call is needed, but fromX must lie on a column's right edge.
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { toX, 5.0f },
                              juce::ModifierKeys::leftButtonModifier,
                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                              juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                              juce::MouseInputSource::defaultTiltY, &header, &header, now, { fromX, 5.0f }, now, 1, true);
    header.mouseDrag (e);
    // Ends the resize, so the header is no longer tracking a column.
    header.mouseUp (e);
}

TEST (SizeLimitsTableColumn, ColumnTakesPreferredWidthAndBoundsAndGoesAtTheEnd)
{
    juce::TableHeaderComponent header;
    header.setSize (2000, 20);
    header.addColumn ("first", 1, 40);

    SizeLimits (10, 50, 200).addTableColumn (header, "Name", 7, juce::TableHeaderComponent::defaultFlags);

    // Passing false counts hidden columns as well. The column added beforehand takes index 0, so
    // index 1 shows that the new one was appended.
    EXPECT_EQ (header.getNumColumns (false), 2);
    EXPECT_EQ (header.getIndexOfColumnId (7, false), 1);
    EXPECT_EQ (header.getColumnName (7), "Name");
    EXPECT_EQ (header.getColumnWidth (7), 50);

    // The header itself enforces the limits it was given: a width of 1 is raised to 10, and 5000
    // is cut to 200.
    header.setColumnWidth (7, 1);
    EXPECT_EQ (header.getColumnWidth (7), 10);
    header.setColumnWidth (7, 5000);
    EXPECT_EQ (header.getColumnWidth (7), 200);
}

TEST (SizeLimitsTableColumn, AbsentBoundsLeaveTheWidthFree)
{
    juce::TableHeaderComponent header;
    // JUCE's addColumn has a default minimum width of 30, so accepting a width of 1 shows that an
    // absent minimum does not fall back to that default.
    SizeLimits (-1, 50, -1).addTableColumn (header, "Free", 3, juce::TableHeaderComponent::defaultFlags);

    header.setColumnWidth (3, 1);
    EXPECT_EQ (header.getColumnWidth (3), 1);
    header.setColumnWidth (3, 100000);
    EXPECT_EQ (header.getColumnWidth (3), 100000);
}

TEST (SizeLimitsTableColumn, ResizableOnlyWhenSomeSizeIsAllowed)
{
    struct Case { const char* what; SizeLimits limits; int widthAfterDrag; };
    // 10 to 200 allows 191 sizes, so the drag from 50 to 80 widens the column by 30. A minimum of
    // 0 without a maximum makes the count wrap to INT_MIN, which is not positive, so the column
    // loses its resizable flag and stays at 50.
    const Case cases[] = {
        { "positive count keeps the resizable flag", SizeLimits (10, 50, 200), 80 },
        { "count wrapped negative drops it", SizeLimits (0, 50, -1), 50 },
    };
    for (const auto& c : cases)
    {
        juce::TableHeaderComponent header;
        header.setSize (1000, 20);
        c.limits.addTableColumn (header, "Column", 1,
                                 juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable);

        dragAcross (header, 50.0f, 80.0f);

        EXPECT_EQ (header.getColumnWidth (1), c.widthAfterDrag) << c.what;
    }
}
} // namespace
