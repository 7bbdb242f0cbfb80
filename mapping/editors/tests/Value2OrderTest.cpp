/*
 * Checks how an editor with two knobs keeps its pair in order. The table of cases calls
 * `applyOrder` directly and compares values and ranges; the later tests load or move knobs and let
 * the rule run through posted messages. In both, knobs that have passed each other are brought
 * together, and an ordered pair narrows the ranges so that neither knob can pass the other.
 */
#include "EditorTestSupport.h"
#include "mapping/editors/Value2OptionEditors.h"

#include <gtest/gtest.h>

namespace value2_order_test
{
using namespace editor_testing;
using quelbrane_testing::pumpUntil;

struct Span
{
    double minimum, maximum;
};

// `first` and `second` are the starting values, and the `After` values and ranges are what one
// `applyOrder` must leave. Mode 1 keeps the first knob at or below the second, mode 2 at or above
// it; other numbers apply no rule.
struct OrderCase
{
    const char* name;
    int mode;
    double minimum, maximum, interval;
    double first, second;
    double firstAfter, secondAfter;
    Span firstRange, secondRange;
};

// Found by GoogleTest through the argument's namespace, so a failing case is printed by its name.
void PrintTo (const OrderCase& c, std::ostream* os) { *os << c.name; }

class Value2Order : public ::testing::TestWithParam<OrderCase>
{
};

void expectRange (const mapping::ParameterSliderBase& knob, Span span, double interval, const char* which)
{
    EXPECT_EQ (knob.getSlider().getMinimum(), span.minimum) << which;
    EXPECT_EQ (knob.getSlider().getMaximum(), span.maximum) << which;
    EXPECT_EQ (knob.getSlider().getInterval(), interval) << which;
}

TEST_P (Value2Order, PullsAPassedKnobBackAndNarrowsTheRanges)
{
    const auto& c = GetParam();
    mapping::Value2OptionEditor editor ("PAIR", "pair", c.minimum, c.maximum, c.interval, c.mode);
    editor.getFirstSlider().setDefaultValue (c.first);
    editor.getSecondSlider().setDefaultValue (c.second);

    // Called directly, so the outcome can be read at once without dispatching messages.
    editor.applyOrder();
    EXPECT_EQ (editor.getFirstSlider().getValue(), c.firstAfter);
    EXPECT_EQ (editor.getSecondSlider().getValue(), c.secondAfter);
    expectRange (editor.getFirstSlider(), c.firstRange, c.interval, "first");
    expectRange (editor.getSecondSlider(), c.secondRange, c.interval, "second");
}

INSTANTIATE_TEST_SUITE_P (
    Cases, Value2Order,
    ::testing::Values (
        OrderCase { "FirstPastSecondMeetsIt", 1, 0, 127, 1, 60, 40, 40, 40, { 0, 127 }, { 0, 127 } },
        OrderCase { "OrderedPairNarrowsBoth", 1, 0, 127, 1, 20, 40, 20, 40, { 0, 40 }, { 20, 127 } },
        OrderCase { "SecondAtMinimumComesUpToFirst", 1, 0, 127, 1, 5, 0, 5, 5, { 0, 127 }, { 0, 127 } },
        OrderCase { "NeighboursKeepOneStep", 1, 0, 127, 1, 0, 1, 0, 1, { 0, 1 }, { 0, 127 } },
        // Neither knob may move: the ranges shrink to one step at the far ends and
        // pull both knobs in, in order.
        OrderCase { "BothAtTheWrongEnds", 1, 0, 127, 1, 127, 0, 1, 126, { 0, 1 }, { 126, 127 } },
        OrderCase { "HalfSteps", 1, 0, 10, 0.5, 3, 3.5, 3, 3.5, { 0, 3.5 }, { 3, 10 } },
        OrderCase { "SecondPastFirstMeetsIt", 2, 0, 127, 1, 10, 30, 10, 10, { 0, 127 }, { 0, 127 } },
        OrderCase { "ReversedPairNarrowsBoth", 2, 0, 127, 1, 30, 10, 30, 10, { 10, 127 }, { 0, 30 } },
        OrderCase { "SecondJustAboveMinimumTakesFirstUp", 2, 0, 127, 1, 0, 1, 1, 1, { 0, 127 }, { 0, 127 } },
        OrderCase { "NoRuleLeavesPassedKnobs", 0, 0, 127, 1, 60, 40, 60, 40, { 0, 127 }, { 0, 127 } },
        OrderCase { "UnknownModeIsNoRule", 7, 0, 127, 1, 60, 40, 60, 40, { 0, 127 }, { 0, 127 } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Value2OptionEditor, APairOutOfOrderIsPulledTogetherAfterTheListenersHeard)
{
    mapping::Value2OptionEditor editor ("PAIR", "pair", 0, 127, 1, mapping::Value2OptionEditorBase::firstAtMostSecond);

    struct Recorder : mapping::MappingOptionEditorListener
    {
        explicit Recorder (mapping::Value2OptionEditor& e) : editor (e) {}
        // Notes the first knob's value at the moment of the call, which is how the test tells
        // whether the rule had already run.
        void optionChanged (mapping::MappingOptionEditor*) override { firstSeen.push_back (editor.getFirstSlider().getValue()); }
        mapping::Value2OptionEditor& editor;
        std::vector<double> firstSeen;
    } recorder (editor);
    editor.addListener (&recorder);

    editor.loadParameters ({ { "pair", "60 40" } });
    // Loading calls no listener synchronously; the calls come once messages are dispatched.
    EXPECT_TRUE (recorder.firstSeen.empty());
    ASSERT_TRUE (pumpUntil ([&] { return editor.getFirstSlider().getValue() == 40.0 && recorder.firstSeen.size() >= 2; }));
    deliverPosted();
    // The count is taken after the queue has been delivered, and a second delivery must add
    // nothing. A rule that kept triggering itself would show up here.
    const auto calls = recorder.firstSeen.size();
    deliverPosted();
    EXPECT_EQ (recorder.firstSeen.size(), calls) << "once the knobs meet, all is still";

    EXPECT_EQ (recorder.firstSeen.front(), 60.0) << "the listeners hear of a change before the rule applies";
    EXPECT_EQ (recorder.firstSeen.back(), 40.0);
    EXPECT_EQ (editor.getSecondSlider().getValue(), 40.0);
    expectRange (editor.getFirstSlider(), { 0, 127 }, 1, "first");
    expectRange (editor.getSecondSlider(), { 0, 127 }, 1, "second");

    Values stored;
    editor.storeParameters (stored);
    EXPECT_EQ (stored["pair"], "40 40");
    // The recorder is declared after the editor and so is destroyed first; it must be off the
    // listener list before that.
    editor.removeListener (&recorder);
}

TEST (Value2OptionEditor, AKnobCannotBeMovedPastTheOtherOnceRangesNarrowed)
{
    mapping::Value2OptionEditor editor ("PAIR", "pair", 0, 127, 1, mapping::Value2OptionEditorBase::firstAtMostSecond);
    editor.getSecondSlider().setValue (40);
    // The narrowed range arrives by message. Moving the first knob before it is in place would
    // test the pulling back instead of the limit.
    ASSERT_TRUE (pumpUntil ([&] { return editor.getFirstSlider().getSlider().getMaximum() == 40.0; }));
    // The range now ends at 40, so 60 is cut to 40; the knobs are then equal, which opens both
    // ranges again.
    editor.getFirstSlider().setValue (60);
    deliverPosted();
    EXPECT_EQ (editor.getFirstSlider().getValue(), 40.0);
    EXPECT_EQ (editor.getSecondSlider().getValue(), 40.0);
    // They met: both have the full range again.
    expectRange (editor.getFirstSlider(), { 0, 127 }, 1, "first");
    expectRange (editor.getSecondSlider(), { 0, 127 }, 1, "second");
}

TEST (Value2OptionEditor, ALoadedReversedPairIsPutInOrderOnceTheKnobsTell)
{
    mapping::Value2OptionEditor editor ("PAIR", "pair", 0, 127, 1, mapping::Value2OptionEditorBase::firstAtLeastSecond);
    editor.loadParameters ({ { "pair", "10 30" } });
    // With the first knob to stay at or above the second, 10 and 30 are out of order, and the
    // second comes down to 10.
    ASSERT_TRUE (pumpUntil ([&] { return editor.getSecondSlider().getValue() == 10.0; }));
    deliverPosted();
    EXPECT_EQ (editor.getFirstSlider().getValue(), 10.0);
    expectRange (editor.getFirstSlider(), { 0, 127 }, 1, "first");
}
} // namespace value2_order_test
