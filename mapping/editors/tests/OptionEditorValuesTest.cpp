/*
 * Checks, for a table of editor kinds, what each editor writes to and reads from its parameter
 * map, along with its title, controls, captions and knob ranges. A Kind wraps a factory, so each
 * test builds its own editor and no state passes from one case to the next. The store and load
 * cases run in a fixed order: make, set up, load, deliver the queued notifications, store into an
 * empty map, compare, check. Each of them runs once in the ordinary locale and once with a decimal
 * comma, and the stored text must be the same in both.
 */
#include "EditorTestSupport.h"
#include "mapping/editors/AutoRepeatOptionEditor.h"
#include "mapping/editors/LogicOptionEditors.h"
#include "mapping/editors/Value2OptionEditors.h"
#include "mapping/editors/ValueOptionEditors.h"
#include "testing/CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace option_values_test
{
using namespace editor_testing;
using Editor = mapping::MappingOptionEditor;

// Gives access to the controls of the concrete editor. A base class works too: a NormalValue
// editor can be taken as a ValueOptionEditor. A mismatch between a case's kind and its lambda
// throws, which GoogleTest reports as a failed test, instead of going on with a null reference.
template <typename Kind>
Kind& as (Editor& editor)
{
    auto* kind = dynamic_cast<Kind*> (&editor);
    if (kind == nullptr)
        throw std::logic_error ("the case made an editor of another kind");
    return *kind;
}

/** One editor kind: how to make it. */
struct Kind
{
    const char* name;
    // Returns a new editor on every call, owned by the caller.
    std::function<std::unique_ptr<Editor>()> make;
};

const Kind invert { "Invert", [] { return std::make_unique<mapping::InvertOptionEditor>(); } };
const Kind onTheEdge { "OnTheEdge", [] { return std::make_unique<mapping::OnTheEdgeOptionEditor>(); } };
// The title shown and the key stored under are separate arguments, "MIRROR" and "mirror", so a
// test can tell them apart.
const Kind logic { "Logic", [] { return std::make_unique<mapping::LogicOptionEditor> ("MIRROR", "mirror"); } };
const Kind takeOver { "TakeOver", [] { return std::make_unique<mapping::TakeOverOptionEditor>(); } };
const Kind normalValue { "NormalValue", [] { return std::make_unique<mapping::NormalValueOptionEditor>(); } };
// A range that reaches below zero, so that storing a negative number such as "-7" can be tested.
const Kind integerValue { "IntegerValue",
                          [] { return std::make_unique<mapping::IntegerValueOptionEditor> ("STEP", "step", -10, 10); } };
const Kind selectorValue { "SelectorValue",
                           [] { return std::make_unique<mapping::SelectorValueOptionEditor> ("SELECT", "index", 0u, 9u); } };
// The knob runs from 0 to 10 in steps of 0.5, and the last argument is the scale between knob and
// map. Storing multiplies by it, so 2.5 is written as "5"; loading divides, so "7" sets the knob
// to 3.5.
const Kind scaledValue { "ScaledValue", [] {
                            return std::make_unique<mapping::ValueOptionEditor> ("FACTOR", "factor", 0.0, 10.0, 0.5, 2.0);
                        } };
const Kind range { "Range", [] { return std::make_unique<mapping::RangeOptionEditor> ("RANGE"); } };
const Kind autoReset { "AutoReset", [] { return std::make_unique<mapping::AutoResetOptionEditor>(); } };
const Kind autoRepeat { "AutoRepeat", [] { return std::make_unique<mapping::AutoRepeatOptionEditor>(); } };
const Kind value2 { "Value2", [] {
                       return std::make_unique<mapping::Value2OptionEditor> ("CENTRE", "centre", 0.0, 127.0, 1.0, 0);
                   } };
// The 0 to 16383 pair that displays hexadecimal from the start but stores decimal.
const Kind hexaValue2 { "HexaValue2", [] {
                           return std::make_unique<mapping::HexaValue2OptionEditor> ("VALUES", "values", 0, 16383, 0, true);
                       } };

/** A store or load case: the editor is made, set up, given the maps to load in
    order, and then stores into an empty map, which must equal the expected one. */
struct ValuesCase
{
    const char* name;
    Kind kind;
    // Runs before the loads, so a case can show whether a load changes a control or leaves it
    // alone.
    std::function<void (Editor&)> setUp;
    // An empty list means loadParameters is not called at all, whereas a list with one empty map
    // calls it with every key missing.
    std::vector<Values> loads;
    Values stored;
    // Looks at the controls after storing, for what the map cannot show, such as a disabled knob
    // or the text of a value box.
    std::function<void (Editor&)> check;
};

// Stands for "nothing to do" in the table. A std::function left empty would throw when the test
// calls it.
void none (Editor&) {}

// GoogleTest finds these by argument type and prints the name on a failure, in place of the raw
// bytes of the struct.
void PrintTo (const ValuesCase& c, std::ostream* os) { *os << c.name; }
void PrintTo (const Kind& k, std::ostream* os) { *os << k.name; }

// Rows are name, kind, set-up, maps to load, expected map and check. NormalValue and Range store
// percent as a fraction: knob 57 gives "0.57", with no rounding digits behind it. Out-of-range
// input is limited, so "2" becomes "1" and index "12" becomes "9", and text that is no number
// reads as 0. A repeat time of "0.5" counts as zero and switches the repeat off.
const ValuesCase valueCases[] = {
    // Fresh editors.
    { "InvertFresh", invert, none, {}, { { "on", "off" } }, none },
    { "OnTheEdgeFresh", onTheEdge, none, {}, { { "on", "off" } }, none },
    { "LogicFresh", logic, none, {}, { { "mirror", "off" } }, none },
    { "TakeOverFresh", takeOver, none, {}, { { "action", "SetNormalTakeOver" } }, none },
    { "NormalValueFresh", normalValue, none, {}, { { "normal", "0.01" } }, none },
    { "IntegerValueFresh", integerValue, none, {}, { { "step", "1" } }, none },
    { "SelectorValueFresh", selectorValue, none, {}, { { "index", "1" } }, none },
    { "RangeFresh", range, none, {}, { { "range begin", "0" }, { "range end", "1" } }, none },
    { "AutoResetFresh", autoReset, none, {}, { { "TimeOut", "0" } }, none },
    { "AutoRepeatFreshIsOff",
      autoRepeat,
      none,
      {},
      { { "Repeat Time", "0" }, { "Start Time", "500" }, { "Repeat Acceleration", "0.1" } },
      none },
    { "Value2Fresh", value2, none, {}, { { "centre", "0 127" } }, none },
    { "HexaValue2FreshStoresDecimal", hexaValue2, none, {}, { { "values", "0 16383" } }, none },

    // Stored after the user set the controls.
    { "LogicOn", logic, [] (Editor& e) { as<mapping::LogicOptionEditor> (e).getToggle().setToggleState (true); }, {},
      { { "mirror", "on" } }, none },
    { "TakeOverOff", takeOver, [] (Editor& e) { as<mapping::TakeOverOptionEditor> (e).getToggle().setToggleState (false); },
      {}, { { "action", "SetNormal" } }, none },
    { "NormalValue37", normalValue, [] (Editor& e) { as<mapping::ValueOptionEditor> (e).getSlider().setValue (37); }, {},
      { { "normal", "0.37" } }, none },
    { "NormalValue57", normalValue, [] (Editor& e) { as<mapping::ValueOptionEditor> (e).getSlider().setValue (57); }, {},
      { { "normal", "0.57" } }, none },
    { "IntegerValueNegative", integerValue,
      [] (Editor& e) { as<mapping::ValueOptionEditor> (e).getSlider().setValue (-7); }, {}, { { "step", "-7" } }, none },
    { "ScaledValueTimesScale", scaledValue,
      [] (Editor& e) { as<mapping::ValueOptionEditor> (e).getSlider().setValue (2.5); }, {}, { { "factor", "5" } }, none },
    { "RangeQuarterToFourFifths", range,
      [] (Editor& e) {
          // Percent on the knobs, fractions in the map: 25 is stored as "0.25" and 80 as "0.8".
          as<mapping::RangeOptionEditor> (e).getBeginSlider().setValue (25);
          as<mapping::RangeOptionEditor> (e).getEndSlider().setValue (80);
      },
      {}, { { "range begin", "0.25" }, { "range end", "0.8" } }, none },
    { "AutoResetTime", autoReset, [] (Editor& e) { as<mapping::AutoResetOptionEditor> (e).getSlider().setValue (1200); },
      {}, { { "TimeOut", "1200" } }, none },
    { "AutoRepeatOn",
      autoRepeat,
      [] (Editor& e) {
          auto& editor = as<mapping::AutoRepeatOptionEditor> (e);
          // With the toggle on, "Repeat Time" holds the knob's value, here the untouched default
          // of 100. The next case sets that knob to 300 with the toggle off, and "0" is stored
          // instead.
          editor.getToggle().setToggleState (true);
          editor.getAccelerationSlider().setValue (0.3);
          editor.getFirstRepeatTimeSlider().setValue (250);
      },
      {},
      { { "Repeat Time", "100" }, { "Start Time", "250" }, { "Repeat Acceleration", "0.3" } },
      none },
    { "AutoRepeatOffHidesTheRepeatTime",
      autoRepeat,
      [] (Editor& e) { as<mapping::AutoRepeatOptionEditor> (e).getRepeatTimeSlider().setValue (300); },
      {},
      { { "Repeat Time", "0" }, { "Start Time", "500" }, { "Repeat Acceleration", "0.1" } },
      none },
    { "Value2Pair", value2,
      [] (Editor& e) {
          // Both ends get the same value, to show that an equal pair is kept and that neither knob
          // pushes the other away.
          as<mapping::Value2OptionEditorBase> (e).getFirstSlider().setValue (64);
          as<mapping::Value2OptionEditorBase> (e).getSecondSlider().setValue (64);
      },
      {}, { { "centre", "64 64" } }, none },

    // Loaded, then stored.
    { "InvertLoadsOn", invert, none, { { { "on", "on" } } }, { { "on", "on" } }, none },
    { "InvertReadsCapitalOnAsOff", invert, [] (Editor& e) { as<mapping::LogicOptionEditor> (e).getToggle().setToggleState (true); },
      { { { "on", "On" } } }, { { "on", "off" } }, none },
    { "TakeOverLoadsSetNormal", takeOver, none, { { { "action", "SetNormal" } } }, { { "action", "SetNormal" } }, none },
    { "TakeOverIgnoresOtherActions", takeOver, none,
      { { { "action", "SetNormal" } }, { { "action", "SetLogic" } } }, { { "action", "SetNormal" } }, none },
    { "TakeOverLoadsTakeOverBack", takeOver, none,
      { { { "action", "SetNormal" } }, { { "action", "SetNormalTakeOver" } } }, { { "action", "SetNormalTakeOver" } }, none },
    { "NormalValueLoadsHalf", normalValue, none, { { { "normal", "0.5" } } }, { { "normal", "0.5" } },
      [] (Editor& e) { EXPECT_EQ (as<mapping::ValueOptionEditor> (e).getSlider().getValue(), 50.0); } },
    { "NormalValueLoadsNoNumberAsZero", normalValue, none, { { { "normal", "half" } } }, { { "normal", "0" } },
      [] (Editor& e) { EXPECT_EQ (as<mapping::ValueOptionEditor> (e).getSlider().getValue(), 0.0); } },
    { "NormalValueLimitsToItsRange", normalValue, none, { { { "normal", "2" } } }, { { "normal", "1" } }, none },
    { "ScaledValueDividesByScale", scaledValue, none, { { { "factor", "7" } } }, { { "factor", "7" } },
      [] (Editor& e) { EXPECT_EQ (as<mapping::ValueOptionEditor> (e).getSlider().getValue(), 3.5); } },
    { "SelectorValueLimitsToItsRange", selectorValue, none, { { { "index", "12" } } }, { { "index", "9" } }, none },
    { "RangeLoadsInPercent", range, none, { { { "range begin", "0.2" }, { "range end", "0.9" } } },
      { { "range begin", "0.2" }, { "range end", "0.9" } },
      [] (Editor& e) {
          // Compared exactly: "0.2" has to arrive as 20 and not as a neighbouring fraction left
          // over from the multiplication by 100.
          EXPECT_EQ (as<mapping::RangeOptionEditor> (e).getBeginSlider().getValue(), 20.0);
          EXPECT_EQ (as<mapping::RangeOptionEditor> (e).getEndSlider().getValue(), 90.0);
      } },
    { "RangeKeepsAReversedPair", range, none, { { { "range begin", "0.9" }, { "range end", "0.2" } } },
      { { "range begin", "0.9" }, { "range end", "0.2" } },
      [] (Editor& e) {
          // The begin may lie above the end. The pair is neither swapped nor limited, and it is
          // stored again in the order it was loaded.
          EXPECT_EQ (as<mapping::RangeOptionEditor> (e).getBeginSlider().getValue(), 90.0);
          EXPECT_EQ (as<mapping::RangeOptionEditor> (e).getEndSlider().getValue(), 20.0);
      } },
    { "AutoResetLoads", autoReset, none, { { { "TimeOut", "250" } } }, { { "TimeOut", "250" } }, none },
    { "AutoRepeatLoadsARepeatTimeAsOn",
      autoRepeat,
      none,
      { { { "Repeat Time", "250" }, { "Start Time", "400" }, { "Repeat Acceleration", "1.5" } } },
      { { "Repeat Time", "250" }, { "Start Time", "400" }, { "Repeat Acceleration", "1.5" } },
      [] (Editor& e) {
          auto& editor = as<mapping::AutoRepeatOptionEditor> (e);
          // The map has no key for the toggle. Its state comes from the repeat time, where 250
          // means on, and the knobs are enabled to match.
          EXPECT_TRUE (editor.getToggle().getToggleState());
          EXPECT_TRUE (editor.getRepeatTimeSlider().isEnabled());
          EXPECT_EQ (editor.getRepeatTimeSlider().getValue(), 250.0);
      } },
    { "AutoRepeatLoadsZeroAsOffAndKeepsTheKnob",
      autoRepeat,
      none,
      { { { "Repeat Time", "250" } }, { { "Repeat Time", "0" } } },
      { { "Repeat Time", "0" }, { "Start Time", "500" }, { "Repeat Acceleration", "0.1" } },
      [] (Editor& e) {
          auto& editor = as<mapping::AutoRepeatOptionEditor> (e);
          // The first map switched the toggle on with 250, and the "0" of the second switches it
          // off. The three knobs have to follow, as they do after a click.
          EXPECT_FALSE (editor.getToggle().getToggleState());
          EXPECT_FALSE (editor.getRepeatTimeSlider().isEnabled());
          EXPECT_FALSE (editor.getFirstRepeatTimeSlider().isEnabled());
          EXPECT_FALSE (editor.getAccelerationSlider().isEnabled());
          // Zero means off and is not taken over as a time. The knob keeps 250, although "0" is
          // what gets stored.
          EXPECT_EQ (editor.getRepeatTimeSlider().getValue(), 250.0);
      } },
    { "AutoRepeatReadsAFractionBelowOneAsOff",
      autoRepeat,
      [] (Editor& e) { as<mapping::AutoRepeatOptionEditor> (e).getToggle().setToggleState (true); },
      { { { "Repeat Time", "0.5" } } },
      { { "Repeat Time", "0" }, { "Start Time", "500" }, { "Repeat Acceleration", "0.1" } },
      [] (Editor& e) { EXPECT_EQ (as<mapping::AutoRepeatOptionEditor> (e).getRepeatTimeSlider().getValue(), 100.0); } },
    { "Value2LoadsASingleNumberAsFirstAndZero", value2, none, { { { "centre", "64" } } }, { { "centre", "64 0" } }, none },
    { "Value2LoadsTheFirstTwoOfThree", value2, none, { { { "centre", "1 2 3" } } }, { { "centre", "1 2" } }, none },
    { "HexaValue2LoadsDecimal", hexaValue2, none, { { { "values", "127 8192" } } }, { { "values", "127 8192" } },
      [] (Editor& e) {
          // 127 was loaded as decimal text and is shown as 0x7F: the display affects neither
          // reading nor storing.
          EXPECT_EQ (valueBoxOf (as<mapping::Value2OptionEditorBase> (e).getFirstSlider())->getText(), "0x7F");
      } },

    // A key the map lacks leaves the control as it is.
    { "MissingKeyLeavesTheKnob", normalValue,
      [] (Editor& e) { as<mapping::ValueOptionEditor> (e).getSlider().setValue (37); }, { { { "other", "0.9" } } },
      { { "normal", "0.37" } }, none },
    { "MissingKeyLeavesTheToggle", invert,
      [] (Editor& e) { as<mapping::LogicOptionEditor> (e).getToggle().setToggleState (true); }, { Values {} },
      { { "on", "on" } }, none },
    { "MissingKeysLeaveTheAutoRepeat",
      autoRepeat,
      [] (Editor& e) { as<mapping::AutoRepeatOptionEditor> (e).getToggle().setToggleState (true); },
      { { { "Start Time", "50" } } },
      { { "Repeat Time", "100" }, { "Start Time", "50" }, { "Repeat Acceleration", "0.1" } },
      none },
};

// Turns a map into one line, for example "[range begin=0.25][range end=0.8]", so that a failed
// comparison shows keys and values. Two equal maps give equal text only because they list their
// keys in the same order.
std::string describe (const Values& values)
{
    std::string text;
    for (const auto& [key, value] : values)
        text += "[" + key.toStdString() + "=" + value.toStdString() + "]";
    return text;
}

// The bool tells whether the case runs under the decimal comma locale.
class OptionEditorValues : public ::testing::TestWithParam<std::tuple<ValuesCase, bool>>
{
};

TEST_P (OptionEditorValues, StoreWhatTheControlsHold)
{
    const auto& [c, commaLocale] = GetParam();
    // Filled just for the comma runs. It is declared before the editor and thus destroyed after
    // it, so making, loading, storing and checking all happen under the same locale.
    std::optional<quelbrane_testing::CommaDecimalLocale> locale;
    if (commaLocale)
        locale.emplace();

    auto editor = c.kind.make();
    c.setUp (*editor);
    // Loads build on each other in the one editor, which is how a case shows that a later map
    // without a usable value leaves the earlier one standing.
    for (const auto& values : c.loads)
        editor->loadParameters (values);
    // The knobs' notifications are delivered as in the running program.
    deliverPosted();

    // Must start empty, because storeParameters does not overwrite a key that is already there.
    Values stored;
    editor->storeParameters (stored);
    EXPECT_EQ (describe (stored), describe (c.stored));
    c.check (*editor);
}

// Combines every case with both locales, giving names such as "RangeFresh" and
// "RangeFresh_CommaLocale". The suffix keeps the two apart, as test names must be unique.
INSTANTIATE_TEST_SUITE_P (Kinds, OptionEditorValues, ::testing::Combine (::testing::ValuesIn (valueCases), ::testing::Bool()),
                          [] (const auto& info) {
                              return std::string (std::get<0> (info.param).name)
                                     + (std::get<1> (info.param) ? "_CommaLocale" : "");
                          });

// ---------------------------------------------------------------------------------

class StoringNeverReplaces : public ::testing::TestWithParam<Kind>
{
};

// storeParameters fills in missing keys and leaves present ones alone. When several editors write
// to one map, the first to store a key therefore wins.
TEST_P (StoringNeverReplaces, AKeyTheMapHolds)
{
    auto editor = GetParam().make();
    Values fresh;
    // Storing into an empty map reveals which keys this kind writes, so the test needs no list of
    // its own.
    editor->storeParameters (fresh);
    // The code below dereferences fresh.begin(), which an empty map would not allow.
    ASSERT_FALSE (fresh.empty());

    Values earlier;
    for (const auto& entry : fresh)
        earlier[entry.first] = "earlier";
    // A key that does not come from the editor has to survive as well.
    earlier["unrelated"] = "kept";
    // Stores into a copy, so that the untouched original can serve as the expected result.
    auto values = earlier;
    editor->storeParameters (values);
    EXPECT_EQ (describe (values), describe (earlier));

    // With one key taken, the others are still written.
    Values partly { { fresh.begin()->first, "earlier" } };
    // The check is made key by key, not once for the whole map. For a Range editor whose first key
    // is "range begin", the result is "earlier" for that key and "1" for "range end". Kinds with a
    // single key have nothing left to write here.
    editor->storeParameters (partly);
    auto expected = fresh;
    expected[fresh.begin()->first] = "earlier";
    EXPECT_EQ (describe (partly), describe (expected));
}

INSTANTIATE_TEST_SUITE_P (Kinds, StoringNeverReplaces,
                          ::testing::Values (invert, onTheEdge, logic, takeOver, normalValue, integerValue, selectorValue,
                                             scaledValue, range, autoReset, autoRepeat, value2, hexaValue2),
                          [] (const auto& info) { return std::string (info.param.name); });

// ---------------------------------------------------------------------------------

struct TitleCase
{
    Kind kind;
    const char* title;
    // Control names from top to bottom of the column.
    std::vector<const char*> controls;
    // Caption names in the same order, with "" for a control without a caption. There must be as
    // many as there are controls, since both lists are read with the same index.
    std::vector<const char*> captions;
};

void PrintTo (const TitleCase& c, std::ostream* os) { *os << c.kind.name; }

class OptionEditorKinds : public ::testing::TestWithParam<TitleCase>
{
};

TEST_P (OptionEditorKinds, HaveTheirTitleAndControlsInColumnOrder)
{
    const auto& c = GetParam();
    auto editor = c.kind.make();
    EXPECT_EQ (editor->getTitle(), c.title);
    // Stops on a different count, because the loop uses the editor's count to index the expected
    // lists.
    ASSERT_EQ (editor->getNumParameterComponents(), (int) c.controls.size());
    for (int i = 0; i < editor->getNumParameterComponents(); ++i)
    {
        auto* holder = editor->getParameterComponent (i);
        // The holder must be a direct child of the editor; the control and its optional caption
        // are reached through it.
        EXPECT_EQ (holder->getParentComponent(), editor.get());
        EXPECT_EQ (holder->getControl().getName(), c.controls[(size_t) i]);
        auto* caption = holder->getCaption();
        if (juce::String (c.captions[(size_t) i]).isEmpty())
            EXPECT_EQ (caption, nullptr) << c.controls[(size_t) i];
        else
            EXPECT_EQ (caption != nullptr ? caption->getName() : "<none>", c.captions[(size_t) i]);
    }
}

// Control and caption names are listed separately because they can differ: "First Repeat Time" has
// the caption "First repeat".
INSTANTIATE_TEST_SUITE_P (
    Kinds, OptionEditorKinds,
    ::testing::Values (TitleCase { invert, "INVERT", { "Enable" }, { "" } },
                       TitleCase { onTheEdge, "ON-THE-EDGE", { "Enable" }, { "" } },
                       TitleCase { logic, "MIRROR", { "Enable" }, { "" } },
                       TitleCase { takeOver, "TAKE-OVER", { "Enable" }, { "" } },
                       TitleCase { normalValue, "VALUE", { "Value" }, { "Value" } },
                       TitleCase { integerValue, "STEP", { "Value" }, { "Value" } },
                       TitleCase { range, "RANGE", { "Range Begin", "Range End" }, { "Range Begin", "Range End" } },
                       TitleCase { autoReset, "AUTO-RESET", { "Time Out" }, { "Time Out" } },
                       TitleCase { autoRepeat,
                                   "AUTO-REPEAT",
                                   { "ON/OFF", "Repeat Time", "First Repeat Time", "Repeat Acceleration" },
                                   { "", "Repeat time", "First repeat", "Repeat Acceleration" } },
                       TitleCase { value2, "CENTRE", { "Range Begin", "Range End" }, { "Range Begin", "Range End" } },
                       TitleCase { hexaValue2, "VALUES", { "Range Begin", "Range End" }, { "Range Begin", "Range End" } }),
    [] (const auto& info) { return std::string (info.param.kind.name); });

struct RangeCase
{
    const char* name;
    Kind kind;
    // Picks the knob under test out of an editor of this kind. It returns a reference into that
    // editor, so the editor has to outlive it.
    std::function<mapping::ParameterSliderBase&(Editor&)> knob;
    // Filled by position in the table, and in the units of the knob rather than those of the
    // stored text: ScaledValue ends at 10 here, though it stores up to 20.
    double minimum, maximum, interval, defaultValue;
};

void PrintTo (const RangeCase& c, std::ostream* os) { *os << c.name; }

class OptionEditorKnobs : public ::testing::TestWithParam<RangeCase>
{
};

// Uses a fresh editor, so the current value of the knob is its default. A double click has to
// bring the knob back to that same value.
TEST_P (OptionEditorKnobs, HaveTheirRangeStepAndDefault)
{
    const auto& c = GetParam();
    auto editor = c.kind.make();
    auto& knob = c.knob (*editor);
    EXPECT_EQ (knob.getSlider().getMinimum(), c.minimum);
    EXPECT_EQ (knob.getSlider().getMaximum(), c.maximum);
    EXPECT_EQ (knob.getSlider().getInterval(), c.interval);
    EXPECT_EQ (knob.getValue(), c.defaultValue);
    EXPECT_TRUE (knob.getSlider().isDoubleClickReturnEnabled());
    EXPECT_EQ (knob.getSlider().getDoubleClickReturnValue(), c.defaultValue);
}

// Shared by the four kinds whose one knob is reached through ValueOptionEditor.
mapping::ParameterSliderBase& valueKnob (Editor& e) { return as<mapping::ValueOptionEditor> (e).getSlider(); }

INSTANTIATE_TEST_SUITE_P (
    Kinds, OptionEditorKnobs,
    ::testing::Values (
        RangeCase { "NormalValue", normalValue, valueKnob, 0, 100, 1, 1 },
        RangeCase { "IntegerValue", integerValue, valueKnob, -10, 10, 1, 1 },
        RangeCase { "SelectorValue", selectorValue, valueKnob, 0, 9, 1, 1 },
        RangeCase { "ScaledValue", scaledValue, valueKnob, 0, 10, 0.5, 1 },
        RangeCase { "RangeBegin", range, [] (Editor& e) -> mapping::ParameterSliderBase& {
                       // The return type is spelled out in these lambdas because a deduced one
                       // would drop the reference and return by value.
                       return as<mapping::RangeOptionEditor> (e).getBeginSlider(); }, 0, 100, 1, 0 },
        RangeCase { "RangeEnd", range, [] (Editor& e) -> mapping::ParameterSliderBase& {
                       // The default of 100 percent is the "1" that a fresh Range editor stores
                       // for its end.
                       return as<mapping::RangeOptionEditor> (e).getEndSlider(); }, 0, 100, 1, 100 },
        RangeCase { "TimeOut", autoReset, [] (Editor& e) -> mapping::ParameterSliderBase& {
                       return as<mapping::AutoResetOptionEditor> (e).getSlider(); }, 0, 5000, 1, 0 },
        RangeCase { "RepeatTime", autoRepeat, [] (Editor& e) -> mapping::ParameterSliderBase& {
                       // The lowest repeat time is 1, which leaves 0 in the map free to mean that
                       // the repeat is off.
                       return as<mapping::AutoRepeatOptionEditor> (e).getRepeatTimeSlider(); }, 1, 5000, 1, 100 },
        RangeCase { "FirstRepeatTime", autoRepeat, [] (Editor& e) -> mapping::ParameterSliderBase& {
                       return as<mapping::AutoRepeatOptionEditor> (e).getFirstRepeatTimeSlider(); }, 1, 5000, 1, 500 },
        RangeCase { "RepeatAcceleration", autoRepeat, [] (Editor& e) -> mapping::ParameterSliderBase& {
                       // The one knob here with a fractional step of 0.1, which makes it depend on
                       // the decimal point when it is stored.
                       return as<mapping::AutoRepeatOptionEditor> (e).getAccelerationSlider(); }, 0, 2, 0.1, 0.1 },
        RangeCase { "PairFirst", value2, [] (Editor& e) -> mapping::ParameterSliderBase& {
                       return as<mapping::Value2OptionEditorBase> (e).getFirstSlider(); }, 0, 127, 1, 0 },
        RangeCase { "PairSecond", value2, [] (Editor& e) -> mapping::ParameterSliderBase& {
                       // The second knob starts at the maximum and the first at the minimum, so a
                       // fresh pair covers the full range and stores "0 127".
                       return as<mapping::Value2OptionEditorBase> (e).getSecondSlider(); }, 0, 127, 1, 127 },
        RangeCase { "HexaPairSecond", hexaValue2, [] (Editor& e) -> mapping::ParameterSliderBase& {
                       return as<mapping::Value2OptionEditorBase> (e).getSecondSlider(); }, 0, 16383, 1, 16383 }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace option_values_test
