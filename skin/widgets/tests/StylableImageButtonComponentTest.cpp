/*
 * Checks a skinnable button built from XML, from its parameters through its selection, control
 * values, data source rows and option menu to mouse groups that slide from one button to the next.
 * A typical test feeds an XML snippet to the button, acts on it, and then compares getters,
 * listener counts or the pixels of an offscreen paint. Calls made on the test thread mostly act at
 * once, while work from other threads and data source changes is posted, so those tests flush the
 * message queue before they look at the result. Tables of named cases drive the parameterised
 * suites, and fixtures keep the button, its source or a row of wrapped buttons alive across the
 * steps. Tests that touch shared state, such as the icon cache, the current layout host or the
 * held modifier keys, clear or restore it at their end.
 */
#include "skin/core/DataSource.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentHost.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/LookAndFeelCache.h"
#include "skin/core/tests/RecordingScriptHost.h"
#include "skin/widgets/StylableImageButtonComponent.h"
#include "skin/widgets/tests/PainterTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <ostream>
#include <atomic>
#include <thread>

namespace stylable_image_button_component_test
{
using control::ControlAddress;
using control::ControlValue;
using quelbrane_testing::flushPostedMessages;
using quelbrane_testing::pumpUntil;
using sorvane::ButtonOption;
using sorvane::DataSource;
using sorvane::LayoutComponentStyle;
using sorvane::StylableImageButtonComponent;

// Malformed XML fails the test with the snippet in the message, but the null pointer is still
// returned. EXPECT is used because the ASSERT macros of GoogleTest need a function returning void,
// which this helper is not.
std::unique_ptr<juce::XmlElement> element (const char* xml)
{
    auto parsed = juce::parseXML (juce::String (xml));
    EXPECT_NE (parsed, nullptr) << xml;
    return parsed;
}

/** A button initialised from the element text (an XML "button" element) and a name. */
void initialise (StylableImageButtonComponent& button, const char* xml, const juce::String& text = "name",
                 const LayoutComponentStyle& style = {}, sorvane::ScriptHost* host = nullptr)
{
    // The parsed tree is owned here and freed on return, so the button may use the element only
    // during the initialise call. Tests that need an image source or must stop on a parse error
    // parse the XML themselves instead.
    const auto parsed = element (xml);
    // The third argument is the source of images, a FakeSkin in the painting tests. It is null
    // here, so a test that needs pictures calls initialiseFromElement directly.
    button.initialiseFromElement (style, text, nullptr, host, parsed.get());
}

/** Counts what the button's own listener interface hears. */
struct Heard final : StylableImageButtonComponent::Listener
{
    void buttonValueChanged (StylableImageButtonComponent&) override { ++values; }
    void buttonStateChanged (StylableImageButtonComponent&) override { ++states; }
    // Tests read values to tell a notifying selection from a silent one. The states count serves
    // to show that a flash is not reported as a change of state.
    int values = 0, states = 0;
};

// Paints the component with its children into a new, fully transparent ARGB image, so whatever the
// component leaves unpainted keeps alpha 0. The component must have a size first, because JUCE
// does not allow images of zero width or height.
juce::Image paintToImage (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

/** How many pixels of the image are near the colour (per channel) and opaque. */
int pixelsOfColour (const juce::Image& image, juce::Colour colour, int tolerance = 40)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // The comparison is strict: with the default tolerance of 40, red (255, 0, 0) accepts
            // a red channel from 216 up and green and blue up to 39. The alpha test leaves out
            // pixels nobody painted, which would otherwise count when looking for a dark colour.
            // Tests on text pass 90 to take in antialiased glyph edges.
            if (std::abs (p.getRed() - colour.getRed()) < tolerance && std::abs (p.getGreen() - colour.getGreen()) < tolerance
                && std::abs (p.getBlue() - colour.getBlue()) < tolerance && p.getAlpha() > 200)
                ++count;
        }
    return count;
}

// Ids run from 1 to 5 in the order of the texts. The %s before the closing tag is a slot for param
// elements and is filled by withParams, not by a printf call, so the string must not be given to
// the parser as it stands.
const char* fiveOptions = R"(<button><option id="1">one</option><option id="2">two</option><option id="3">three</option>)"
                          R"(<option id="4">four</option><option id="5">five</option>%s</button>)";

// Puts the param elements into the %s slot; empty params simply remove the slot. Callers take
// toRawUTF8() of the returned temporary inside the initialise call, which works because the
// temporary lives until the end of that full expression. Storing that pointer for later use would
// leave it dangling.
juce::String withParams (const char* options, const juce::String& params)
{
    return juce::String (options).replace ("%s", params);
}

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// case structs. The constraint limits it to types with a name readable as a C string; without this
// overload a failing case would be printed as raw bytes instead of its name.
template <typename Case>
    requires requires (const Case& c) { { c.name } -> std::convertible_to<const char*>; }
void PrintTo (const Case& c, std::ostream* stream)
{
    *stream << c.name;
}

//==============================================================================
// Parameters

struct ParamCase
{
    // Becomes part of the GoogleTest name through the generator at the end of the suite, so it
    // must be unique in its table and made of letters, digits or underscores.
    const char* name;
    // Param elements placed between the button tags; an empty string leaves the button with its
    // defaults.
    const char* params;
    // Judges the initialised button. The cases pass generic lambdas, which are instantiated for
    // the const button reference when they are stored in this std::function.
    std::function<bool (const StylableImageButtonComponent&)> holds;
};

class ButtonParameters : public ::testing::TestWithParam<ParamCase>
{
};

// The same body serves every row of the table: wrap the params in a button element, initialise,
// and let the predicate of the case decide. The parse is asserted here so that a bad snippet stops
// the test before a null element is handed on.
TEST_P (ButtonParameters, ParamChildrenSetTheirOption)
{
    StylableImageButtonComponent button;
    const auto xml = juce::String ("<button>") + GetParam().params + "</button>";
    const auto parsed = juce::parseXML (xml);
    ASSERT_NE (parsed, nullptr);

    button.initialiseFromElement ({}, "name", nullptr, nullptr, parsed.get());

    EXPECT_TRUE (GetParam().holds (button));
}

// Some rows pin down surprising readings. A toggleable param switches toggling on whatever its
// value, so "false" still toggles. A mouseGroup without maxDeepSearch sets the depth to 0,
// although the depth is 1 when there is no such param at all. A number that cannot be read becomes
// 0, so "x" as numberOfDecimalPlaces replaces the default of 2. Parameter names are compared with
// their case, and a param lacking its name or its value leaves the defaults alone.
INSTANTIATE_TEST_SUITE_P (
    Cases, ButtonParameters,
    ::testing::Values (
        ParamCase { "DefaultsWithoutParams", "",
                    [] (const auto& b)
                    {
                        // An item height of -1 stands for unset, in which case the menu takes its
                        // row height from the widget. A null delta likewise means that no delta
                        // was given, so callers must test the pointer before using it.
                        return b.getDisplayCurrentValue() && b.isSelectable() && b.isEditable() && ! b.getDisplayIcons()
                               && b.getDisplayText() && ! b.getHideComboIfUnnecessary() && b.getPopoverTriggeredByMouse()
                               && b.getItemHeight() == -1 && b.getNumberOfDecimalPlaces() == 2 && b.getMaxDeepSearch() == 1
                               && b.getDragCanBroadcastMouseUpEvent() && b.getControlValueDelta() == nullptr
                               && b.getTriggeredOnMouseDown() && ! b.getClickingTogglesState();
                    } },
        ParamCase { "BooleansReadTheJuceWay", R"(<param name="editable" value="no"/><param name="displayIcons" value="Yes"/>)"
                                              R"(<param name="selectable" value="0"/><param name="displayText" value="t"/>)",
                    [] (const auto& b) { return ! b.isEditable() && b.getDisplayIcons() && ! b.isSelectable() && b.getDisplayText(); } },
        ParamCase { "ParamWithoutValueIsSkipped", R"(<param name="editable"/><param value="0"/>)",
                    [] (const auto& b) { return b.isEditable(); } },
        ParamCase { "NamesAreCaseSensitive", R"(<param name="Editable" value="false"/>)",
                    [] (const auto& b) { return b.isEditable(); } },
        ParamCase { "ToggleableFalseStillToggles", R"(<param name="toggleable" value="false"/>)",
                    [] (const auto& b) { return b.getClickingTogglesState() && ! b.getToggleState(); } },
        ParamCase { "ToggleStateSetsAndToggles", R"(<param name="toggleState" value="true"/>)",
                    [] (const auto& b) { return b.getClickingTogglesState() && b.getToggleState(); } },
        ParamCase { "MouseGroupReadsItsAttributes",
                    R"(<param name="mouseGroup" value="pads" maxDeepSearch="3" dragCanBroadcastMouseUpEvent="false"/>)",
                    [] (const auto& b) { return b.getMouseGroup() == "pads" && b.getMaxDeepSearch() == 3 && ! b.getDragCanBroadcastMouseUpEvent(); } },
        ParamCase { "MouseGroupWithoutDepthSearchesZeroLevels", R"(<param name="mouseGroup" value="pads"/>)",
                    [] (const auto& b) { return b.getMaxDeepSearch() == 0 && b.getDragCanBroadcastMouseUpEvent(); } },
        ParamCase { "Numbers", R"(<param name="itemHeight" value="30"/><param name="selectionOffset" value="1"/>)"
                               R"(<param name="controlOffset" value="-2"/><param name="numberOfDecimalPlaces" value="x"/>)",
                    [] (const auto& b)
                    {
                        return b.getItemHeight() == 30 && b.getSelectionOffset() == 1 && b.getControlOffset() == -2
                               && b.getNumberOfDecimalPlaces() == 0;
                    } },
        ParamCase { "Texts", R"(<param name="unit" value=" ms"/><param name="preunit" value="~"/><param name="onText" value="ON"/>)"
                             R"(<param name="offText" value="OFF"/><param name="tooltipText" value="Play it"/>)",
                    [] (const auto& b)
                    {
                        // The tooltip getter is not const in JUCE, while the predicate gets a
                        // const button, hence the cast. The button under test is itself a
                        // non-const local, so calling through the cast is well defined.
                        return b.getUnit() == " ms" && b.getPreunit() == "~" && b.getOnText() == "ON" && b.getOffText() == "OFF"
                               && const_cast<StylableImageButtonComponent&> (b).getTooltip() == "Play it";
                    } },
        ParamCase { "OffTextShowsAtOnceForAnOffButton", R"(<param name="offText" value="OFF"/>)",
                    [] (const auto& b) { return b.getText() == "OFF"; } },
        ParamCase { "DeltasAreKeptAndPublished", R"(<param name="controlValueDelta" value="-2"/>)"
                                                 R"(<param name="realControlValueDelta" value="1.5"/>)"
                                                 R"(<param name="normalControlValueDelta" value="0.25"/>)",
                    [] (const auto& b)
                    {
                        // The deltas are held as typed control values and also published as
                        // component properties. An integer text such as -2 gives an integer, while
                        // the real and normal params keep their own type. The pointers can be used
                        // without a test because the params of this case create them.
                        return b.getControlValueDelta()->getInteger() == -2 && b.getRealControlValueDelta()->getReal() == 1.5
                               && b.getNormalControlValueDelta()->getReal() == 0.25
                               && (int) b.getProperties()["controlValueDelta"] == -2
                               && (double) b.getProperties()["normalControlValueDelta"] == 0.25;
                    } },
        ParamCase { "AutoRepeatIsReadWithoutHarm", R"(<param name="autoRepeat" value="50" initialDelay="300"/>)",
                    [] (const auto& b) { return b.getTypeName() == "button"; } }),
    [] (const auto& info) { return std::string (info.param.name); });

// The point (10, 10) lies inside the 40 by 20 bounds, so the rejected hit can come only from the
// mouse flag. The second button has no size at all and is still hit, which shows that hitTest goes
// by that flag and not by the bounds.
TEST (ButtonParameters, NotEditableTakesNoMouseInput)
{
    StylableImageButtonComponent button;
    initialise (button, R"(<button><param name="editable" value="false"/></button>)");
    button.setSize (40, 20);

    EXPECT_FALSE (button.interceptsMouseClicks());
    EXPECT_FALSE (button.hitTest (10, 10));

    StylableImageButtonComponent editable;
    initialise (editable, "<button/>");
    EXPECT_TRUE (editable.interceptsMouseClicks());
    EXPECT_TRUE (editable.hitTest (10, 10));
}

//==============================================================================
// Texts

struct TextCase
{
    const char* name;
    const char* params;
    // elementText is the text given at initialisation and the fallback for an empty newText, which
    // is passed to setText. The expected text already includes the preunit, the unit and the
    // raised first letter.
    juce::String elementText, newText, expected;
};

class ButtonText : public ::testing::TestWithParam<TextCase>
{
};

// Checks that the button's own getText and JUCE's getButtonText agree. They must not drift apart,
// since callers may read either of them.
TEST_P (ButtonText, SetTextFramesTheTextWithPreunitAndUnit)
{
    const auto& c = GetParam();
    StylableImageButtonComponent button;
    initialise (button, (juce::String ("<button>") + c.params + "</button>").toRawUTF8(), c.elementText);

    button.setText (c.newText);

    EXPECT_EQ (button.getText(), c.expected);
    EXPECT_EQ (button.getButtonText(), c.expected);
}

// The first letter is raised after the preunit has been put in front: "x" and "abc" are joined to
// "xabc" and then become "Xabc". Raising it earlier would give "xAbc". An empty text falls back to
// the element text, so "Play" comes back, and stays empty if that is empty too.
INSTANTIATE_TEST_SUITE_P (
    Cases, ButtonText,
    ::testing::Values (
        TextCase { "PreunitUpperCased", R"(<param name="preunit" value="x"/><param name="firstCharacterIsUpperCase" value="1"/>)",
                   "", "abc", "Xabc" },
        TextCase { "UnitAfter", R"(<param name="unit" value=" ms"/>)", "", "12", "12 ms" },
        TextCase { "UpperCaseTouchesOnlyTheFirst", R"(<param name="firstCharacterIsUpperCase" value="true"/>)", "", "aBC", "ABC" },
        TextCase { "EmptyShowsTheElementText", "", "Play", "", "Play" },
        TextCase { "EmptyWithoutElementTextStaysEmpty", "", "", "", "" }),
    [] (const auto& info) { return std::string (info.param.name); });

// With dynamicTooltipText set, setText also replaces the tooltip, so a text cut off by a narrow
// button can still be read in full.
TEST (ButtonText, DynamicTooltipFollowsTheText)
{
    StylableImageButtonComponent button;
    initialise (button, R"(<button><param name="dynamicTooltipText" value="1"/></button>)");

    button.setText ("Tempo 120");

    EXPECT_EQ (button.getTooltip(), "Tempo 120");
}

//==============================================================================
// Control states and values

struct StateCase
{
    const char* name;
    const char* xml;
    // A factory, so the value is made when the test runs and not while the table is being
    // registered.
    std::function<ControlValue()> state;
    int selectedId;  // -1: no selection expected
    juce::String text;
    bool toggled;
};

class ButtonControlState : public ::testing::TestWithParam<StateCase>
{
};

// The listener is attached after initialisation, so the count covers the control state alone. No
// flush is needed because a state set on the message thread is applied before setControlState
// returns.
TEST_P (ButtonControlState, StateSelectsShowsOrToggles)
{
    const auto& c = GetParam();
    StylableImageButtonComponent button;
    initialise (button, c.xml);
    Heard heard;
    button.addButtonListener (&heard);

    EXPECT_TRUE (button.setControlState (ControlAddress(), c.state()));

    // Without a selection getFirstSelectedId returns 0, so the -1 of the table is turned into 0
    // for the comparison.
    EXPECT_EQ (button.getFirstSelectedId(), c.selectedId == -1 ? 0 : c.selectedId);
    EXPECT_EQ (button.getText(), c.text);
    EXPECT_EQ (button.getToggleState(), c.toggled);
    EXPECT_EQ (heard.values, 0) << "a control state never notifies a selection";
}

// Id 1 is the off entry and id 2 the on entry, matching how a logic value picks its option: false
// takes the first and true the second. Several tests add params by replacing the closing tag, so
// that tag must appear exactly once.
const char* twoOptions = R"(<button><option id="1">off</option><option id="2">on</option></button>)";

// The same value may select, show or toggle, depending on the button. An integer picks the id
// equal to the value plus controlOffset, so 3 with an offset of 1 gives id 4. If a control value
// is set, the button toggles on when the two are equal and off otherwise. A button with one option
// compares by text, so 42 finds id 1 labelled "42". A real with one decimal place and units is
// shown as "t=2.5 s", and a string matching no option is shown but selects nothing.
INSTANTIATE_TEST_SUITE_P (
    Cases, ButtonControlState,
    ::testing::Values (
        StateCase { "LogicFalseSelectsTheFirstOption", twoOptions, [] { return ControlValue::logic (false); }, 1, "off", false },
        StateCase { "LogicTrueSelectsTheSecondOption", twoOptions, [] { return ControlValue::logic (true); }, 2, "on", true },
        StateCase { "LogicWithoutOptionsToggles", "<button/>", [] { return ControlValue::logic (true); }, -1, "name", true },
        StateCase { "IntegerWithControlOffset",
                    R"(<button><option id="1">one</option><option id="2">two</option><option id="3">three</option>)"
                    R"(<option id="4">four</option><option id="5">five</option><param name="controlOffset" value="1"/></button>)",
                    [] { return ControlValue::integer (3); }, 4, "four", false },
        StateCase { "IntegerEqualToControlValueToggles", R"(<button><param name="controlValue" value="7"/></button>)",
                    [] { return ControlValue::integer (7); }, -1, "name", true },
        StateCase { "IntegerOtherThanControlValueUntoggles", R"(<button><param name="controlValue" value="7"/></button>)",
                    [] { return ControlValue::integer (6); }, -1, "name", false },
        StateCase { "NormalEqualToControlValueToggles", R"(<button><param name="controlValue" value="0.5"/></button>)",
                    [] { return ControlValue::normal (0.5); }, -1, "name", true },
        StateCase { "RealShownWithDecimalsAndUnits",
                    R"(<button><param name="numberOfDecimalPlaces" value="1"/><param name="unit" value=" s"/>)"
                    R"(<param name="preunit" value="t="/></button>)",
                    [] { return ControlValue::real (2.5); }, -1, "t=2.5 s", false },
        StateCase { "RealEqualToRealControlValueToggles", R"(<button><param name="realControlValue" value="2.5"/></button>)",
                    [] { return ControlValue::real (2.5); }, -1, "name", true },
        StateCase { "StringEqualToStringControlValueToggles", R"(<button><param name="stringControlValue" value="verse"/></button>)",
                    [] { return ControlValue::string ("verse"); }, -1, "name", true },
        StateCase { "StringSelectsTheOptionOfThatText",
                    R"(<button><option id="10">alpha</option><option id="20">beta</option></button>)",
                    [] { return ControlValue::string ("beta"); }, 20, "beta", false },
        StateCase { "StringWithoutSuchOptionIsShown", twoOptions, [] { return ControlValue::string ("other"); }, -1, "other", false },
        StateCase { "IntegerOnOneOptionIsSelectedByText", R"(<button><option id="1">42</option></button>)",
                    [] { return ControlValue::integer (42); }, 1, "42", false },
        StateCase { "OnTextFollowsTheToggle",
                    R"(<button><param name="onText" value="ON"/><param name="offText" value="OFF"/></button>)",
                    [] { return ControlValue::logic (true); }, -1, "ON", true }),
    [] (const auto& info) { return std::string (info.param.name); });

// One row for reading the button back: the XML that configures it, the option to pick first and
// the control value expected. A selectId of 0 means that no option is picked, since 0 is never the
// id of a selectable option.
struct ValueCase
{
    const char* name;
    const char* xml;
    int selectId;
    ControlValue expected;
};

class ButtonControlValue : public ::testing::TestWithParam<ValueCase>
{
};

// The selection is made silently, as this test is about the value read back and not about
// notification.
TEST_P (ButtonControlValue, ReadsTheValueBySelectionAndParameters)
{
    const auto& c = GetParam();
    StylableImageButtonComponent button;
    initialise (button, c.xml);
    if (c.selectId != 0)
        button.setSelectedId (c.selectId, true);

    EXPECT_EQ (button.getControlValue (ControlAddress()), c.expected);
}

// A control value param wins over the selection: with controlValue 3 and id 1 selected, 3 is read.
// Its type follows the text, so "3" is an integer and "0.25" a normal value. Otherwise the result
// is id - 1 + selectionOffset: id 4 with an offset of 1 gives 4, and id 2 without one gives 1.
// With neither, the toggle state is returned as a logic value, which is also what happens while a
// control value still contains an unresolved {{n}}.
INSTANTIATE_TEST_SUITE_P (
    Cases, ButtonControlValue,
    ::testing::Values (
        ValueCase { "ToggleWithoutAnything", "<button/>", 0, ControlValue::logic (false) },
        ValueCase { "IntegerControlValueFirst", R"(<button><param name="controlValue" value="3"/><option id="1">a</option></button>)", 1,
                    ControlValue::integer (3) },
        ValueCase { "NormalControlValue", R"(<button><param name="controlValue" value="0.25"/></button>)", 0, ControlValue::normal (0.25) },
        ValueCase { "StringWithoutSelection", R"(<button><param name="stringControlValue" value="chorus"/></button>)", 0,
                    ControlValue::string ("chorus") },
        ValueCase { "RealWithoutSelection", R"(<button><param name="realControlValue" value="1.5"/></button>)", 0, ControlValue::real (1.5) },
        ValueCase { "SelectionWithOffset",
                    R"(<button><option id="1">a</option><option id="2">b</option><option id="3">c</option><option id="4">d</option>)"
                    R"(<param name="selectionOffset" value="1"/></button>)",
                    4, ControlValue::integer (4) },
        ValueCase { "SelectionWithoutOffsetCountsFromZero", twoOptions, 2, ControlValue::integer (1) },
        ValueCase { "TemplatedControlValueWaitsForItsArguments", R"(<button><param name="controlValue" value="{{n}}"/></button>)", 0,
                    ControlValue::logic (false) }),
    [] (const auto& info) { return std::string (info.param.name); });

// The two offsets are independent. Integer 3 plus controlOffset 1 selects id 4, and reading back
// gives 4 - 1 + 1 = 4, not the 3 that was sent. A round trip therefore returns the same number
// only if selectionOffset equals 1 - controlOffset.
TEST (ButtonControlState, IntegerWithControlOffsetThenReadWithSelectionOffset)
{
    StylableImageButtonComponent button;
    initialise (button, withParams (fiveOptions, R"(<param name="controlOffset" value="1"/><param name="selectionOffset" value="1"/>)")
                            .toRawUTF8());

    button.setControlState (ControlAddress(), ControlValue::integer (3));

    EXPECT_EQ (button.getFirstSelectedId(), 4);
    EXPECT_EQ (button.getControlValue (ControlAddress()), ControlValue::integer (4));
    // The selected id is also published as a component property, which must follow each change of
    // the selection.
    EXPECT_EQ ((int) button.getProperties()["firstSelectedOptionId"], 4);
}

TEST (ButtonControlState, StateFromAnotherThreadArrivesOnTheMessageThread)
{
    StylableImageButtonComponent button;
    initialise (button, withParams (fiveOptions, {}).toRawUTF8());
    // Empties the queue of anything left by initialisation, so the later flush shows the effect of
    // the worker's calls alone.
    ASSERT_TRUE (flushPostedMessages());

    // Off the message thread setControlState only posts the value. The worker can be joined here
    // without a deadlock because neither the setter nor the getter waits for the message thread.
    std::thread worker ([&button]
    {
        for (int i = 1; i <= 3; ++i)
            button.setControlState (ControlAddress(), ControlValue::integer (i));
        // Off the message thread the getter reads the copy, whatever the message thread does.
        const auto read = button.getControlValue (ControlAddress());
        EXPECT_TRUE (read.isLogic() || read.isInteger());
    });
    worker.join();

    // The test thread was blocked in join and dispatched no messages, so the three values are
    // still queued and no option is selected.
    EXPECT_EQ (button.getFirstSelectedId(), 0) << "nothing happens on the calling thread";
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (button.getFirstSelectedId(), 3) << "values arrive in order";
    EXPECT_EQ (button.getText(), "three");

    ControlValue fromWorker;
    std::thread reader ([&] { fromWorker = button.getControlValue (ControlAddress()); });
    reader.join();
    // Three values select ids 1, 2 and 3 in turn, so the last one leaves id 3, which reads as 3 -
    // 1 = 2 without a selection offset. The variable is written by the reader and read after join,
    // so the two accesses cannot overlap.
    EXPECT_EQ (fromWorker, ControlValue::integer (2));
}

// A reader polls the value without pause while the message thread changes the selection 200 times.
// It guards the copy that getControlValue hands to other threads: a value seen half written would
// show up as a wrong type or a number out of range.
TEST (ButtonControlState, ReadsFromAnotherThreadSeeWholeValuesWhileTheSelectionChanges)
{
    StylableImageButtonComponent button;
    initialise (button, withParams (fiveOptions, {}).toRawUTF8());
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, reads { 0 };

    std::thread reader ([&]
    {
        while (! done.load())
        {
            const auto value = button.getControlValue (ControlAddress());
            // Before the first selection the value is logic. After that the ids 1 to 5 read as 0
            // to 4, so anything else counts as torn.
            const auto whole = value.isLogic() || (value.isInteger() && value.getInteger() >= 0 && value.getInteger() <= 4);
            torn += whole ? 0 : 1;
            ++reads;
        }
    });
    // The expression round % 5 + 1 walks through the ids 1 to 5, and the last argument alternates
    // between silent and notifying selections so both paths run against the reader.
    for (int round = 0; round < 200; ++round)
        button.setSelectedId (round % 5 + 1, round % 2 == 0);
    // The reader has seen at least some of the changes before it stops.
    pumpUntil ([&reads] { return reads.load() > 100; }, 2000);
    // Must be set before join, because the reader loops until it sees the flag. The expectations
    // come after the join, so no read is still under way when the counters are compared.
    done = true;
    reader.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_GT (reads.load(), 0);
}

// The layout component wraps the button and keeps a text of its own, which has to follow when a
// control state changes what the button shows.
TEST (ButtonControlState, TextStateIsCopiedIntoTheLayoutComponent)
{
    StylableImageButtonComponent button;
    initialise (button, R"(<button><option id="10">alpha</option><option id="20">beta</option></button>)");
    LayoutComponentStyle style;
    sorvane::LayoutComponent layout (&button, &style, nullptr, false);

    button.setControlState (ControlAddress(), ControlValue::string ("beta"));

    EXPECT_EQ (layout.text, "beta");
    // The button is a local of the test and not owned by the layout component, so the two are
    // separated before either is destroyed. The other tests that wrap a button do the same.
    layout.detachContent();
}

/** A page host that only records the layout passes it is asked for. */
struct RecordingHost final : sorvane::LayoutComponentHost
{
    void registerComponent (sorvane::LayoutComponent&, bool) override {}
    void unregisterComponent (sorvane::LayoutComponent&, bool) override {}
    void reapplyStyles (sorvane::LayoutComponent&) override {}
    // Records who asked for the pass and ignores the other arguments, so tests can compare the
    // list with the components they expect, including its length.
    void updateLayout (sorvane::LayoutComponent* from, bool, juce::uint32) override { passes.push_back (from); }
    juce::KeyListener* getKeyHandler() override { return nullptr; }
    std::vector<sorvane::LayoutComponent*> passes;
};

// Runs once with a width that follows the text and once without. The second round shows that a
// change of text alone does not cost a layout pass; the first expects exactly one pass, asked for
// by the wrapping layout component.
TEST (ButtonText, WidthFollowingTheTextLaysTheLayoutComponentOutAgain)
{
    for (const bool followsText : { true, false })
    {
        LayoutComponentStyle style;
        if (followsText)
            style.width.setFromText ("text");
        StylableImageButtonComponent button;
        initialise (button, "<button/>", "Play", style);
        sorvane::LayoutComponent layout (&button, &style, nullptr, false);
        RecordingHost host;
        // Installed after the layout component has been made, so that nothing from its
        // construction ends up in the list.
        sorvane::LayoutComponentHost::setCurrent (&host);

        button.setText ("Stop");

        // The current host is a global pointer to a local of this loop, so it is cleared before
        // the host goes out of scope. Left in place, it would dangle for the next round and for
        // later tests.
        sorvane::LayoutComponentHost::setCurrent (nullptr);
        layout.detachContent();
        EXPECT_EQ (host.passes, followsText ? std::vector<sorvane::LayoutComponent*> { &layout } : std::vector<sorvane::LayoutComponent*> {});
    }
}

// The worker posts a state to a button that is deleted before the queue runs. Delivering the
// message must neither touch the dead button nor keep it alive, which the live count checks
// against the number taken at the start.
TEST (ButtonControlState, StatePostedForADeletedButtonIsDropped)
{
    const int liveBefore = StylableImageButtonComponent::getLiveCount();
    auto button = std::make_unique<StylableImageButtonComponent>();
    initialise (*button, twoOptions);
    std::thread worker ([&] { button->setControlState (ControlAddress(), ControlValue::logic (true)); });
    worker.join();

    button.reset();

    EXPECT_TRUE (flushPostedMessages());
    EXPECT_EQ (StylableImageButtonComponent::getLiveCount(), liveBefore);
}

// A trigger changes the painted look for a moment and nothing else. The button has two options on
// purpose, so a trigger wrongly treated as a press would show up as a menu, a click or a state
// change. The fill covers 30 by 20 = 600 pixels, so more than 500 of one colour means that the
// whole background has it.
TEST (ButtonControlState, TriggerFlashesThePressedLookWithoutAClick)
{
    LayoutComponentStyle style;
    style.backgroundColor.setValue (juce::Colours::red);
    style.backgroundColorActive.setValue (juce::Colours::blue);
    StylableImageButtonComponent button;
    initialise (button, twoOptions, "", style);
    button.setSize (30, 20);
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    Heard heard;
    button.addButtonListener (&heard);

    button.setControlState (ControlAddress(), ControlValue());
    EXPECT_GT (pixelsOfColour (paintToImage (button), juce::Colours::red), 500) << "an untyped value changes nothing";

    button.setControlState (ControlAddress(), ControlValue::trigger());

    EXPECT_GT (pixelsOfColour (paintToImage (button), juce::Colours::blue), 500);
    // The end of the flash arrives through the message loop, so the test pumps messages and
    // repaints until red is back or the time limit runs out.
    EXPECT_TRUE (pumpUntil ([&] { return pixelsOfColour (paintToImage (button), juce::Colours::red) > 500; }, 2000))
        << "the flash ends";
    EXPECT_EQ (clicks, 0);
    EXPECT_EQ (heard.states, 0);
    EXPECT_FALSE (button.isMenuShown());
    // The JUCE button state stays normal: the pressed look comes from the painting alone.
    EXPECT_EQ (button.getState(), juce::Button::buttonNormal);
}

// A disabled button ignores the trigger, so not a single pixel of the active colour may appear
// right after it.
TEST (ButtonControlState, TriggerOnADisabledButtonDoesNotFlash)
{
    LayoutComponentStyle style;
    style.backgroundColor.setValue (juce::Colours::red);
    style.backgroundColorActive.setValue (juce::Colours::blue);
    StylableImageButtonComponent button;
    initialise (button, "<button/>", "", style);
    button.setSize (30, 20);
    button.setEnabled (false);

    button.setControlState (ControlAddress(), ControlValue::trigger());

    EXPECT_EQ (pixelsOfColour (paintToImage (button), juce::Colours::blue), 0);
}

//==============================================================================
// Selection

TEST (ButtonSelection, SameIdTwiceNotifiesOnceWhenSelectableAndTwiceWhenNot)
{
    // On a selectable button, choosing the id that is already selected changes nothing and is not
    // reported again, giving 1. A button that is not selectable works like a row of commands: each
    // choice counts, so the same id is heard twice.
    for (const bool selectable : { true, false })
    {
        StylableImageButtonComponent button;
        initialise (button, juce::String (twoOptions)
                                .replace ("</button>", juce::String ("<param name=\"selectable\" value=\"")
                                                           + (selectable ? "true" : "false") + "\"/></button>")
                                .toRawUTF8());
        Heard heard;
        button.addButtonListener (&heard);

        button.setSelectedId (2, false);
        button.setSelectedId (2, false);

        EXPECT_EQ (heard.values, selectable ? 1 : 2) << (selectable ? "selectable" : "not selectable");
    }
}

// Two refusals that end differently. Choosing a disabled option is ignored and leaves id 1 in
// place, while an id that no option has clears the selection and brings back the element text
// "Pick".
TEST (ButtonSelection, DisabledOptionIsNotSelectedAndUnknownIdShowsTheName)
{
    StylableImageButtonComponent button;
    initialise (button, R"(<button><option id="1">a</option><option id="2" enabled="false">b</option></button>)", "Pick");
    button.setSelectedId (1, true);

    button.setSelectedId (2, false);
    EXPECT_EQ (button.getFirstSelectedId(), 1);
    EXPECT_EQ (button.getText(), "a");
    EXPECT_FALSE (button.hasNoSelection());

    button.setSelectedId (9, true);
    EXPECT_TRUE (button.hasNoSelection());
    EXPECT_EQ (button.getText(), "Pick");
}

// Id 7 belongs to no option, so choosing it clears the selection, and the element text "none" is
// then drawn in the disabled colour although the button itself is enabled. The wide tolerance and
// the low count of 5 allow for antialiased glyphs, which have few pixels of the pure colour.
TEST (ButtonSelection, NoSelectionPaintsTheTextDisabled)
{
    LayoutComponentStyle style;
    style.color.setValue (juce::Colours::red);
    style.colorDisabled.setValue (juce::Colours::blue);
    style.fontHeight.setFromText ("18");
    StylableImageButtonComponent button;
    initialise (button, twoOptions, "none", style);
    button.setSize (80, 24);
    button.resized();

    button.setSelectedId (1, true);
    const auto selected = paintToImage (button);
    button.setSelectedId (7, true);
    const auto unselected = paintToImage (button);

    EXPECT_GT (pixelsOfColour (selected, juce::Colours::red, 90), 5);
    EXPECT_EQ (pixelsOfColour (selected, juce::Colours::blue, 90), 0);
    EXPECT_GT (pixelsOfColour (unselected, juce::Colours::blue, 90), 5);
    EXPECT_EQ (pixelsOfColour (unselected, juce::Colours::red, 90), 0);
}

// The two buttons differ in displayCurrentValue alone, so the absence of red on the second one is
// due to that param and not to the size or the font.
TEST (ButtonSelection, TextHiddenWhenTheCurrentValueIsNotDisplayed)
{
    LayoutComponentStyle style;
    style.color.setValue (juce::Colours::red);
    style.fontHeight.setFromText ("18");
    StylableImageButtonComponent shown, hidden;
    initialise (shown, "<button/>", "Play", style);
    initialise (hidden, R"(<button><param name="displayCurrentValue" value="false"/></button>)", "Play", style);
    for (auto* button : { &shown, &hidden })
        button->setSize (80, 24);

    EXPECT_GT (pixelsOfColour (paintToImage (shown), juce::Colours::red, 90), 5);
    EXPECT_EQ (pixelsOfColour (paintToImage (hidden), juce::Colours::red, 90), 0);
}

// With two options and hideComboIfUnnecessary a press switches to the other option instead of
// opening a menu. Starting from no selection, three presses give ids 1, 2 and 1, and each one is
// reported to the listener.
TEST (ButtonSelection, PressingTwoOptionsWithHideComboAlternatesWithoutAMenu)
{
    StylableImageButtonComponent button;
    initialise (button, juce::String (twoOptions)
                            .replace ("</button>", R"(<param name="hideComboIfUnnecessary" value="1"/></button>)")
                            .toRawUTF8());
    Heard heard;
    button.addButtonListener (&heard);

    std::vector<int> seen;
    for (int press = 0; press < 3; ++press)
    {
        // The press acts on the change to the down state, so the button has to go back to normal
        // before the next press can count.
        button.setState (juce::Button::buttonDown);
        button.setState (juce::Button::buttonNormal);
        seen.push_back (button.getFirstSelectedId());
    }

    EXPECT_EQ (seen, (std::vector<int> { 1, 2, 1 }));
    EXPECT_FALSE (button.isMenuShown());
    EXPECT_EQ (heard.values, 3);
}

// Same set-up as the alternating test, plus editable set to 0. The press that would have chosen id
// 1 there must leave the selection empty and open no menu.
TEST (ButtonSelection, PressingANotEditableButtonOpensNothing)
{
    StylableImageButtonComponent button;
    initialise (button, juce::String (twoOptions)
                            .replace ("</button>", R"(<param name="hideComboIfUnnecessary" value="1"/><param name="editable" value="0"/></button>)")
                            .toRawUTF8());

    button.setState (juce::Button::buttonDown);

    EXPECT_EQ (button.getFirstSelectedId(), 0);
    EXPECT_FALSE (button.isMenuShown());
}

// An option marked as selected is chosen while the XML is being read, so the id and the text are
// right as soon as initialisation returns.
TEST (ButtonSelection, SelectedOptionElementIsSelectedWithNotification)
{
    StylableImageButtonComponent button;
    initialise (button, R"(<button><option id="1">a</option><option id="2" selected="1">b</option></button>)");

    EXPECT_EQ (button.getFirstSelectedId(), 2);
    EXPECT_EQ (button.getText(), "b");
}

// The icon belongs to the selected option and must go when the selection moves to an option
// without one; otherwise the button would show the old picture beside the new text.
TEST (ButtonSelection, OptionWithoutIconClearsTheIconOfTheOneBefore)
{
    painter_test::FakeSkin skin;
    skin.addImage ("icons/a.png", painter_test::solidImage (12, 12, juce::Colours::lime));
    // The cache is a singleton shared by the whole test program. It is dropped before use, so
    // icons of other tests cannot answer for this one, and dropped again at the end so that iconA
    // does not outlive the test.
    sorvane::LookAndFeelCache::deleteInstance();
    sorvane::LookAndFeelCache::getInstance().readLookAndFeel (
        R"(<lookAndFeels><lookAndFeel id="main" name="main"><icons active="1"><iconA icon="icons/a.png"/></icons></lookAndFeel></lookAndFeels>)");
    ASSERT_EQ (sorvane::LookAndFeelCache::getInstance().getIcon ("iconA"), "icons/a.png");

    LayoutComponentStyle style;
    style.fontHeight.setFromText ("14");
    style.textAlign.setValue (1);
    const auto parsed = element (R"(<button><param name="displayIcons" value="1"/><option id="1" imageUri="iconA">a</option>)"
                                 R"(<option id="2">b</option></button>)");
    StylableImageButtonComponent button;
    button.initialiseFromElement (style, "", &skin, nullptr, parsed.get());
    button.setSize (60, 20);
    ASSERT_TRUE (button.getOption (0)->image.isValid());

    button.setSelectedId (1, true);
    // The picture has 12 by 12 = 144 lime pixels, so a threshold of 50 still holds if it is scaled
    // down to fit the button.
    EXPECT_GT (pixelsOfColour (paintToImage (button), juce::Colours::lime), 50);
    button.setSelectedId (2, true);
    EXPECT_EQ (pixelsOfColour (paintToImage (button), juce::Colours::lime), 0);

    sorvane::LookAndFeelCache::deleteInstance();
}

// An option disabled in the XML can be opened up by holding shift, ctrl or alt. Called without an
// argument, isEnabled looks at the keys held now, and so does setSelectedId, which is why the same
// call fails first and succeeds later.
TEST (ButtonSelection, KeyboardModifierEnablesAnOtherwiseDisabledOption)
{
    StylableImageButtonComponent button;
    initialise (button, R"(<button><option id="1">a</option><option id="2" enabled="false" enabledOnKeyboardModifier="1">b</option></button>)");
    // The held modifiers are a static of JUCE that all tests share. They are saved here and put
    // back on the last line, or later tests would run as if shift were pressed.
    const auto saved = juce::ModifierKeys::currentModifiers;

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    EXPECT_FALSE (button.findOption (2)->isEnabled());
    button.setSelectedId (2, true);
    EXPECT_EQ (button.getFirstSelectedId(), 0);

    for (const auto modifier : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
        EXPECT_TRUE (button.findOption (2)->isEnabled (juce::ModifierKeys (modifier)));

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    button.setSelectedId (2, true);
    EXPECT_EQ (button.getFirstSelectedId(), 2);
    juce::ModifierKeys::currentModifiers = saved;
}

// Three selections produce one script call. The first choice of id 1 is silent, id 2 notifies but
// has no script, and the second choice of id 1 notifies and runs it. The arguments are applied
// beforehand, so the script gets 'A1' in place of {{slot}}.
TEST (ButtonSelection, OnSelectedScriptRunsOnlyWithNotification)
{
    script_host_testing::RecordingScriptHost scripts;
    StylableImageButtonComponent button;
    initialise (button, R"(<button><option id="1" onSelected="pick('{{slot}}');">a</option><option id="2">b</option></button>)", "name",
                {}, &scripts);
    juce::StringPairArray arguments;
    arguments.set ("slot", "A1");
    EXPECT_TRUE (button.hasTemplateArguments());
    button.applyTemplateArguments (arguments);

    button.setSelectedId (1, true);
    button.setSelectedId (2, false);
    button.setSelectedId (1, false);

    EXPECT_EQ (scripts.calls, (std::vector<juce::String> { "async buttonValueChanged: pick('A1');" }));
}

// The third option is there to show that it is never reached: from no selection the calls give ids
// 1, 2 and then 1 again.
TEST (ButtonSelection, ToggleBetweenTwoOptionsWrapsToTheFirst)
{
    StylableImageButtonComponent button;
    initialise (button, R"(<button><option id="1">a</option><option id="2">b</option><option id="3">c</option></button>)");

    std::vector<int> seen;
    for (int i = 0; i < 3; ++i)
    {
        button.toggleBetweenTwoOptions();
        seen.push_back (button.getFirstSelectedId());
    }
    EXPECT_EQ (seen, (std::vector<int> { 1, 2, 1 }));
}

// The method name decides whether listeners hear the selection, so id 3 counts and id 4 does not.
// Names are compared with their case, and the all-lower-case call is ignored without an error.
TEST (ButtonSelection, ScriptMethodsSelectAndIgnoreOthers)
{
    StylableImageButtonComponent button;
    initialise (button, withParams (fiveOptions, {}).toRawUTF8());
    Heard heard;
    button.addButtonListener (&heard);

    button.setParameter ("setSelectedId", "3");
    button.setParameter ("setSelectedIdWithoutChangeMessage", "4");
    button.setParameter ("setselectedid", "5");

    EXPECT_EQ (button.getFirstSelectedId(), 4);
    EXPECT_EQ (heard.values, 1);

    // A script may call from its own thread. The selection is then posted, so id 4 remains until
    // the queue is flushed.
    std::thread script ([&button] { button.setParameter ("setSelectedId", "2"); });
    script.join();
    EXPECT_EQ (button.getFirstSelectedId(), 4);
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (button.getFirstSelectedId(), 2);
}

// The first listener destroys the button in the middle of its own notification. The button must
// notice this and stop, without calling the second listener or touching its members again.
TEST (ButtonSelection, ListenerThatDeletesTheButtonStopsTheNotification)
{
    auto button = std::make_unique<StylableImageButtonComponent>();
    initialise (*button, twoOptions);
    struct Deleter final : StylableImageButtonComponent::Listener
    {
        void buttonValueChanged (StylableImageButtonComponent&) override { owner.reset(); }
        // A reference to the test's own pointer, so the reset inside the callback destroys the
        // button and the test can see the pointer become null.
        std::unique_ptr<StylableImageButtonComponent>& owner;
        explicit Deleter (std::unique_ptr<StylableImageButtonComponent>& o) : owner (o) {}
    } deleter (button);
    Heard after;
    button->addButtonListener (&deleter);
    button->addButtonListener (&after);

    button->setSelectedId (2, false);

    EXPECT_EQ (button, nullptr);
    EXPECT_EQ (after.values, 0);
}

// Adding a listener twice registers it once, and a null listener is ignored. One removal is
// therefore enough, and the count stays at 1 after the second selection.
TEST (ButtonSelection, ListenersAreAddedOnce)
{
    StylableImageButtonComponent button;
    initialise (button, twoOptions);
    Heard heard;
    button.addButtonListener (&heard);
    button.addButtonListener (&heard);
    button.addButtonListener (nullptr);

    button.setSelectedId (2, false);
    EXPECT_EQ (heard.values, 1);

    button.removeButtonListener (&heard);
    button.setSelectedId (1, false);
    EXPECT_EQ (heard.values, 1);
}

//==============================================================================
// Template arguments

TEST (ButtonTemplates, StringControlValueIsReevaluatedAgainstTheLastString)
{
    StylableImageButtonComponent button;
    initialise (button, R"(<button><param name="stringControlValue" value="{{part}}"/></button>)");
    button.setControlState (ControlAddress(), ControlValue::string ("verse"));
    EXPECT_FALSE (button.getToggleState());

    juce::StringPairArray arguments;
    arguments.set ("part", "verse");
    // The string "verse" came in while the control value was still {{part}}, so it could not
    // match. Applying the argument compares the remembered string again and switches the button on
    // without a new control state. The result true reports that something changed.
    EXPECT_TRUE (button.applyTemplateArguments (arguments));

    EXPECT_TRUE (button.getToggleState());
    juce::StringArray names;
    button.addTemplateArgumentNames (names);
    EXPECT_TRUE (names.contains ("part"));
}

// Applying arguments a second time turns the value from 4 into 5. This works only because the
// template text is kept beside the resolved value; if it were overwritten by the first pass,
// nothing would be left to resolve.
TEST (ButtonTemplates, ControlValueIsMadeOnceResolvedAndRetests)
{
    StylableImageButtonComponent button;
    initialise (button, R"(<button><param name="controlValue" value="{{n}}"/></button>)");
    button.setControlState (ControlAddress(), ControlValue::integer (4));
    EXPECT_FALSE (button.getToggleState());

    juce::StringPairArray arguments;
    arguments.set ("n", "4");
    button.applyTemplateArguments (arguments);
    EXPECT_EQ (button.getControlValue (ControlAddress()), ControlValue::integer (4));

    arguments.set ("n", "5");
    button.applyTemplateArguments (arguments);
    EXPECT_EQ (button.getControlValue (ControlAddress()), ControlValue::integer (5));
    button.setControlState (ControlAddress(), ControlValue::integer (5));
    EXPECT_TRUE (button.getToggleState());
}

// The param name fixes the type even for a templated text. The plain controlValue param reads a
// decimal such as 0.25 as a normal value, whereas realControlValue has to give a real, here 120.5.
TEST (ButtonTemplates, TemplatedRealControlValueStaysReal)
{
    StylableImageButtonComponent button;
    initialise (button, R"(<button><param name="realControlValue" value="{{tempo}}"/></button>)");

    juce::StringPairArray arguments;
    arguments.set ("tempo", "120.5");
    button.applyTemplateArguments (arguments);

    EXPECT_EQ (button.getControlValue (ControlAddress()), ControlValue::real (120.5));
    button.setControlState (ControlAddress(), ControlValue::real (120.5));
    EXPECT_TRUE (button.getToggleState());
}

// While {{on}} is unresolved the option counts as disabled. An empty set of modifier keys is
// passed, so the keyboard state during the test has no say in the answer.
TEST (ButtonTemplates, OptionEnabledTextFollowsArguments)
{
    StylableImageButtonComponent button;
    initialise (button, R"(<button><option id="1" enabled="{{on}}">a</option></button>)");
    EXPECT_FALSE (button.findOption (1)->isEnabled (juce::ModifierKeys()));

    juce::StringPairArray arguments;
    arguments.set ("on", "1");
    EXPECT_TRUE (button.applyTemplateArguments (arguments));

    EXPECT_TRUE (button.findOption (1)->isEnabled (juce::ModifierKeys()));
}

// The return value tells whether anything changed. A button without templates returns false, even
// though the caller passes an argument.
TEST (ButtonTemplates, WithoutTemplatesNothingChanges)
{
    StylableImageButtonComponent button;
    initialise (button, twoOptions);

    EXPECT_FALSE (button.hasTemplateArguments());
    juce::StringPairArray arguments;
    arguments.set ("x", "1");
    EXPECT_FALSE (button.applyTemplateArguments (arguments));
}

TEST (ButtonTemplates, TemplatedBackgroundImageShowsOnceResolvedUnlessDisabled)
{
    painter_test::FakeSkin skin;
    skin.addImage ("pads/red.png", painter_test::solidImage (20, 20, juce::Colours::red));
    // The second round makes the enabled attribute a template as well. The image then has a valid
    // path but a condition that resolves to false, so it must stay hidden.
    for (const auto* enabled : { "true", "{{show}}" })
    {
        const auto xml = juce::String (R"(<button><param name="background-image" value="pads/{{colour}}.png" enabled=")") + enabled + "\"/></button>";
        const auto parsed = juce::parseXML (xml);
        StylableImageButtonComponent button;
        button.initialiseFromElement ({}, "", &skin, nullptr, parsed.get());
        button.setSize (20, 20);
        // With {{colour}} unresolved there is no image of that name yet, so nothing is drawn.
        EXPECT_EQ (pixelsOfColour (paintToImage (button), juce::Colours::red), 0);

        juce::StringPairArray arguments;
        arguments.set ("colour", "red");
        arguments.set ("show", "false");
        button.applyTemplateArguments (arguments);
        // The resolved image fills the button with 20 by 20 = 400 red pixels, hence the threshold
        // of 300 in the enabled round.
        const auto shown = pixelsOfColour (paintToImage (button), juce::Colours::red);
        if (juce::String (enabled) == "true")
            EXPECT_GT (shown, 300);
        else
            EXPECT_EQ (shown, 0) << "the condition reads false";
    }
}

//==============================================================================
// Painting

TEST (ButtonPainting, BackgroundFollowsToggleAndPress)
{
    LayoutComponentStyle style;
    style.backgroundColor.setValue (juce::Colours::red);
    style.backgroundColorActive.setValue (juce::Colours::blue);
    StylableImageButtonComponent button;
    initialise (button, "<button/>", "", style);
    button.setSize (30, 20);

    EXPECT_GT (pixelsOfColour (paintToImage (button), juce::Colours::red), 500);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_GT (pixelsOfColour (paintToImage (button), juce::Colours::blue), 500);
    // The toggle is switched off before the press, so the blue that follows comes from the down
    // state alone.
    button.setToggleState (false, juce::dontSendNotification);
    button.setState (juce::Button::buttonDown);
    EXPECT_GT (pixelsOfColour (paintToImage (button), juce::Colours::blue), 500);
    button.setEnabled (false);
    EXPECT_GT (pixelsOfColour (paintToImage (button), juce::Colours::red), 500) << "a disabled button is never drawn pressed";
}

TEST (ButtonPainting, ButtonImagesOverTheBackgroundAndBorderOnTop)
{
    painter_test::FakeSkin skin;
    skin.addImage ("normal.png", painter_test::solidImage (10, 10, juce::Colours::lime));
    skin.addImage ("down.png", painter_test::solidImage (10, 10, juce::Colours::yellow));
    LayoutComponentStyle style;
    style.backgroundColor.setValue (juce::Colours::red);
    style.buttonNormal.setValue ("normal.png");
    style.buttonDown.setValue ("down.png");
    style.borderColor.setValue (juce::Colours::white);
    style.borderType.setValue (0);
    // Borders of 2 pixels on a 40 by 40 button decide the probe points below. The 10 by 10 picture
    // sits unscaled in the middle, covering roughly 15 to 24 each way. So (20, 20) hits the
    // picture, (0, 20) the left border and (8, 8) the background between them.
    for (auto* side : { &style.borderTop, &style.borderBottom, &style.borderLeft, &style.borderRight })
        side->setValue (2);
    StylableImageButtonComponent button;
    // The element may be null: the look then comes from the style alone, with the pictures fetched
    // through the skin.
    button.initialiseFromElement (style, "", &skin, nullptr, nullptr);
    button.setSize (40, 40);
    button.resized();

    auto image = paintToImage (button);
    EXPECT_EQ (image.getPixelAt (20, 20), juce::Colours::lime) << "the button image in the middle";
    EXPECT_EQ (image.getPixelAt (0, 20), juce::Colours::white) << "the border over everything";
    EXPECT_EQ (image.getPixelAt (8, 8), juce::Colours::red) << "the background around the image";

    button.setToggleState (true, juce::dontSendNotification);
    image = paintToImage (button);
    // The toggled state uses the same picture as a pressed button, so no separate image is needed
    // for it.
    EXPECT_EQ (image.getPixelAt (20, 20), juce::Colours::yellow);
}

//==============================================================================
// Popover

TEST (ButtonPopover, NothingWithoutContentOrWithoutTheLeftButton)
{
    // The first popover has content but autoCreate is off, and the second has no content. Asking
    // for the popover must leave the pointer null in both cases.
    StylableImageButtonComponent button;
    initialise (button, R"(<button><popover autoCreate="false"><block/></popover><popover/></button>)");

    button.setParameter ("showPopover", {});
    EXPECT_EQ (button.getPopover(), nullptr) << "neither popover element builds a box";
}
//==============================================================================
// Options

/** The option list as text: "text(id)" for an option, "-" for a separator, ">text" for a
    header, a sub-menu in brackets. */
juce::String describe (const StylableImageButtonComponent& button)
{
    // Calls itself for sub-menus, so it is a named std::function that captures itself by
    // reference; that is valid because it does not leave this function. Separators and headers are
    // tested before the ordinary form, since neither is written with an id.
    const std::function<juce::String (const ButtonOption&)> one = [&one] (const ButtonOption& option) -> juce::String
    {
        if (option.isSeparator())
            return "-";
        if (option.isSectionHeader)
            return ">" + option.text;
        juce::String text = option.text + "(" + juce::String (option.id) + ")";
        if (! option.children.empty())
        {
            juce::StringArray children;
            for (const auto& child : option.children)
                children.add (one (*child));
            text << "[" << children.joinIntoString (" ") << "]";
        }
        return text;
    };
    // Walks the top level only; deeper options are reached through their parents. An option that
    // shows up twice or in the wrong place therefore changes the text.
    juce::StringArray parts;
    for (int i = 0; i < button.getNumOptions(); ++i)
        parts.add (one (*button.getOption (i)));
    return parts.joinIntoString (" ");
}

struct ListCase
{
    const char* name;
    const char* options;
    const char* expected;
};

class ButtonOptionElements : public ::testing::TestWithParam<ListCase>
{
};

TEST_P (ButtonOptionElements, OptionChildrenMakeTheList)
{
    StylableImageButtonComponent button;
    initialise (button, (juce::String ("<button>") + GetParam().options + "</button>").toRawUTF8());

    EXPECT_EQ (describe (button), GetParam().expected);
}

// A separator is held back until something follows it on the same level. That is why leading and
// trailing ones vanish and two in a row become one, both in the list and in a sub-menu. The
// leading >>> marks a header and is cut off, and an option without an id has id 0 and becomes a
// header too. A child whose parentId matches no option is dropped rather than moved to the top
// level.
INSTANTIATE_TEST_SUITE_P (
    Cases, ButtonOptionElements,
    ::testing::Values (
        ListCase { "TwoSeparatorsMakeOne", R"(<option id="1">A</option><option>---</option><option>---</option><option id="2">B</option>)",
                   "A(1) - B(2)" },
        ListCase { "LeadingSeparatorAddsNothing", R"(<option>---</option><option id="1">A</option>)", "A(1)" },
        ListCase { "TrailingSeparatorAddsNothing", R"(<option id="1">A</option><option>---</option>)", "A(1)" },
        ListCase { "HeaderAfterTheMarker", R"(<option>&gt;&gt;&gt;Kits</option><option id="1">A</option>)", ">Kits A(1)" },
        ListCase { "SeparatorGoesBeforeAFollowingHeader",
                   R"(<option id="1">A</option><option>---</option><option>&gt;&gt;&gt;More</option><option id="2">B</option>)",
                   "A(1) - >More B(2)" },
        ListCase { "ChildrenFormASubMenu",
                   R"(<option id="1">P</option><option id="2" parentId="1">Q</option><option parentId="1">---</option>)"
                   R"(<option id="3" parentId="1">R</option>)",
                   "P(1)[Q(2) - R(3)]" },
        ListCase { "SubMenuNeverStartsWithASeparator",
                   R"(<option id="1">P</option><option parentId="1">---</option><option id="2" parentId="1">Q</option>)", "P(1)[Q(2)]" },
        ListCase { "OptionOfAnUnknownParentIsDropped", R"(<option id="1">P</option><option id="2" parentId="7">Q</option>)", "P(1)" },
        ListCase { "IdZeroIsAHeader", R"(<option>Group</option><option id="1">A</option>)", ">Group A(1)" }),
    [] (const auto& info) { return std::string (info.param.name); });

// Id 0 stands for no selection, and headers carry it too. The search must return null for 0 even
// though the list holds a header, or no selection would look like a chosen option.
TEST (ButtonOptions, FindOptionSearchesSubMenusAndNeverFindsZero)
{
    StylableImageButtonComponent button;
    initialise (button, R"(<button><option id="1">P</option><option id="2" parentId="1">Q</option><option>Header</option></button>)");

    ASSERT_NE (button.findOption (2), nullptr);
    EXPECT_EQ (button.findOption (2)->text, "Q");
    EXPECT_EQ (button.findOption (2)->parentId, 1);
    EXPECT_EQ (button.findOption (0), nullptr);
    EXPECT_EQ (button.findOption (5), nullptr);
}

// A second initialisation starts a new list instead of adding to the old one, so ids 1 and 2 are
// gone.
TEST (ButtonOptions, ReadingAgainReplacesTheList)
{
    StylableImageButtonComponent button;
    initialise (button, twoOptions);
    initialise (button, R"(<button><option id="5">x</option></button>)");

    EXPECT_EQ (describe (button), "x(5)");
}

// Disabling is refused for the option currently selected, so the button never shows a value that
// its own menu marks as unavailable.
TEST (ButtonOptions, SelectedOptionStaysEnabled)
{
    StylableImageButtonComponent button;
    initialise (button, twoOptions);
    button.setSelectedId (2, true);

    button.setOptionEnabled (1, false);
    button.setOptionEnabled (2, false);

    EXPECT_FALSE (button.findOption (1)->isEnabled (juce::ModifierKeys()));
    EXPECT_TRUE (button.findOption (2)->isEnabled (juce::ModifierKeys()));
}

//==============================================================================
// Data sources

/** A single-selection source of rows given by their texts; "*" after a text marks the row
    as user-editable. */
std::unique_ptr<DataSource> sourceOf (std::initializer_list<const char*> rows, int selection = DataSource::singleSelection,
                                      int availability = DataSource::explicitAvailability)
{
    auto source = std::make_unique<DataSource> ("test://rows", selection, availability);
    for (const auto* row : rows)
    {
        juce::NamedValueSet entry;
        auto text = juce::String (row);
        // The star is notation of this helper and not part of the text: "mine*" becomes an entry
        // with the text "mine" and the user-editable mark.
        if (text.endsWithChar ('*'))
        {
            text = text.dropLastCharacters (1);
            entry.set ("userEditableEntryType", "1");
        }
        // The button reads its option texts from the "default" column, so each entry has to fill
        // it.
        entry.set ("default", text);
        source->addEntry (entry);
    }
    return source;
}

// Shared set-up for a button fed by rows. Tests call initialise first and bind second, and read
// the options straight after bind, because adding the listener fills the list at once. Later
// changes of the source arrive through the message queue.
class ButtonDataSource : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The source is null if a test never called bind. The button is taken off the source while
        // both still exist, and the flush then delivers what was posted, so nothing runs into the
        // next test.
        if (source != nullptr)
            source->removeListener (button);
        flushPostedMessages();
    }

    void bind (std::initializer_list<const char*> rows, int selection = DataSource::singleSelection)
    {
        source = sourceOf (rows, selection);
        source->addListener (button, true);
    }

    StylableImageButtonComponent button;
    std::unique_ptr<DataSource> source;
};

// The ### marker makes a row a child of the last row without it, and is cut off the text. Ids are
// the row number plus one, counted over all rows: P is 1, Q and R are 2 and 3, and S is 4.
TEST_F (ButtonDataSource, RowsWithTheChildMarkerFormTheSubMenuOfThePreviousRow)
{
    initialise (button, "<button/>");
    bind ({ "P", "###Q", "###R", "S" });

    EXPECT_EQ (describe (button), "P(1)[Q(2) R(3)] S(4)");
}

// Separators and headers take up a row number although they cannot be chosen. B is in row 3 and so
// has id 4; numbering only the selectable rows would select the wrong entry in the source.
TEST_F (ButtonDataSource, SeparatorAndHeaderRowsKeepIdsEqualToRowsPlusOne)
{
    initialise (button, "<button/>");
    bind ({ "A", "---", ">>>Group", "B", "---" });

    EXPECT_EQ (describe (button), "A(1) - >Group B(4)");
}

// Row 2 of the source is id 3 of the button, and choosing id 1 selects row 0. The way from source
// to button is posted and silent, while the way from button to source is immediate and heard by
// the listener. A row of -1 clears the selection and brings back the element text.
TEST_F (ButtonDataSource, SelectionFollowsTheSourceBothWays)
{
    initialise (button, "<button/>", "Choose");
    bind ({ "A", "B", "C" });
    EXPECT_TRUE (button.hasNoSelection());
    Heard heard;
    button.addButtonListener (&heard);

    source->setSelected (2, true, true);
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (button.getFirstSelectedId(), 3);
    EXPECT_EQ (button.getText(), "C");
    EXPECT_EQ (heard.values, 0) << "the source's selection is taken without notification";

    button.setSelectedId (1, false);
    EXPECT_EQ (source->getSelection(), (std::vector<int> { 0 }));
    EXPECT_EQ (heard.values, 1);

    source->setSelected (-1, true, true);
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_TRUE (button.getSelectedIds().empty());
    EXPECT_EQ (button.getText(), "Choose");
}

// After a rebuild the selection is found again by text and not by id. B had id 2; the inserted row
// pushes it to row 2, so its id is now 3. Keeping the old id would silently switch the button to
// A.
TEST_F (ButtonDataSource, RebuildKeepsTheRowShowingTheCurrentText)
{
    initialise (button, "<button/>");
    bind ({ "A", "B" });
    button.setSelectedId (2, true);
    Heard heard;
    button.addButtonListener (&heard);

    juce::NamedValueSet entry;
    entry.set ("default", "first");
    source->insertEntry (entry, 0, true);
    ASSERT_TRUE (flushPostedMessages());

    EXPECT_EQ (button.getFirstSelectedId(), 3) << "B moved to row 2";
    EXPECT_EQ (button.getText(), "B");
    EXPECT_EQ (heard.values, 0) << "the option already shown is taken again silently";
}

// With a multiple-selection source a new choice is added to the earlier ones: ids 1 and 3 stay
// together and appear in the source as rows 0 and 2.
TEST_F (ButtonDataSource, MultipleSelectionSourceKeepsEverySelectedId)
{
    initialise (button, "<button/>");
    bind ({ "A", "B", "C" }, DataSource::multipleSelection);

    button.setSelectedId (1, false);
    button.setSelectedId (3, false);

    EXPECT_EQ (button.getSelectedOptionIds(), (std::set<int> { 1, 3 }));
    EXPECT_EQ (source->getSelection(), (std::vector<int> { 0, 2 }));
}

TEST_F (ButtonDataSource, UnavailableRowsAreDisabledUnlessSelected)
{
    initialise (button, "<button/>");
    bind ({ "P", "###Q", "S" });
    button.setSelectedId (3, true);

    // Availability is changed row by row and announced once afterwards, so the button updates all
    // of its options in a single pass when the message arrives.
    for (const int row : { 1, 2 })
        source->setAvailable (row, false);
    source->postAvailabilityChanged();
    ASSERT_TRUE (flushPostedMessages());

    EXPECT_TRUE (button.findOption (1)->isEnabled (juce::ModifierKeys()));
    EXPECT_FALSE (button.findOption (2)->isEnabled (juce::ModifierKeys())) << "a sub-menu row follows its own row";
    EXPECT_TRUE (button.findOption (3)->isEnabled (juce::ModifierKeys())) << "the selected row stays enabled";
}

// A change reported by a source other than the bound one empties the options. The following
// selection change from it must cope with the empty list and leave no ids selected.
TEST_F (ButtonDataSource, AnotherSourceEmptiesTheListOnly)
{
    initialise (button, "<button/>");
    bind ({ "A", "B" });
    const auto other = sourceOf ({ "X" });

    button.dataSourceChanged (*other);
    EXPECT_EQ (button.getNumOptions(), 0);
    button.dataSourceSelectionChanged (*other);
    EXPECT_TRUE (button.getSelectedIds().empty());
}

// A row of -1 marks an option that cannot be deleted. User-editable ones keep their zero-based
// source row, here 1 for id 2, which the removal needs later.
TEST_F (ButtonDataSource, UserEditableRowsRememberTheirRow)
{
    initialise (button, "<button/>");
    bind ({ "A", "mine*" });

    EXPECT_EQ (button.findOption (1)->dataSourceRow, -1);
    EXPECT_EQ (button.findOption (2)->dataSourceRow, 1);
}

//==============================================================================
// Removal of user-editable rows

class ButtonRowRemoval : public ButtonDataSource
{
protected:
    void SetUp() override
    {
        initialise (button, "<button/>");
        bind ({ "A", "mine*", "B" });
        // Replaces the question to the user. The lambda notes the name it was asked about and
        // stores the answer callback, so a test can reply yes or no later, or change the source
        // before it replies.
        button.setRemovalConfirmation ([this] (const juce::String& name, std::function<void (bool)> answer)
        {
            asked.add (name);
            pending = std::move (answer);
        });
    }

    juce::StringArray asked;
    std::function<void (bool)> pending;
};

// Marking id 2 and ending the menu with the same id stands for a click on the delete button of
// that item. The mark is cleared as soon as the question is asked. Confirming removes row 1 from
// the source at once, while the option list follows after the flush, with B moved up to id 2.
TEST_F (ButtonRowRemoval, ConfirmedRemovalRemovesTheRow)
{
    button.setPendingRemovalId (2);
    button.menuFinished (2);

    EXPECT_EQ (asked, juce::StringArray ("mine"));
    EXPECT_EQ (button.getPendingRemovalId(), -1);
    ASSERT_TRUE (pending != nullptr);
    pending (true);

    EXPECT_EQ (source->getNumEntries(), 2);
    EXPECT_EQ (source->getValue (1, "default"), "B");
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (describe (button), "A(1) B(2)");
}

TEST_F (ButtonRowRemoval, CancelledRemovalKeepsTheRow)
{
    button.setPendingRemovalId (2);
    button.menuFinished (2);
    ASSERT_TRUE (pending != nullptr);

    pending (false);

    EXPECT_EQ (source->getNumEntries(), 3);
}

// The question was asked about row 1, but removing row 0 moves "mine" to row 0 and puts B in row
// 1. A yes must then remove nothing, since deleting by the stored row number would take the wrong
// entry.
TEST_F (ButtonRowRemoval, RowChangedBeforeTheAnswerIsKept)
{
    button.setPendingRemovalId (2);
    button.menuFinished (2);
    source->removeEntry (0, false);

    pending (true);

    EXPECT_EQ (source->getNumEntries(), 2) << "row 1 now holds another entry";
    EXPECT_EQ (source->getValue (0, "default"), "mine");
}

// No option has id 9, so there is no name to ask about. The menu result is dropped, the mark keeps
// its value and the source is untouched.
TEST_F (ButtonRowRemoval, MarkForAnOptionThatIsGoneStaysAndRemovesNothing)
{
    button.setPendingRemovalId (9);
    button.menuFinished (9);

    EXPECT_TRUE (asked.isEmpty());
    EXPECT_EQ (button.getPendingRemovalId(), 9);
    EXPECT_EQ (source->getNumEntries(), 3);
}

// The menu ends with id 3 while id 2 is marked, so this is an ordinary choice: the mark is dropped
// and the selection is posted instead of being made inside the menu callback. A result of 0 means
// that the menu was dismissed and keeps the current selection.
TEST_F (ButtonRowRemoval, OtherResultsSelectLaterAndDropTheMark)
{
    Heard heard;
    button.addButtonListener (&heard);
    button.setPendingRemovalId (2);

    button.menuFinished (3);
    EXPECT_EQ (button.getPendingRemovalId(), -1);
    EXPECT_EQ (button.getFirstSelectedId(), 0) << "the choice is posted";
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (button.getFirstSelectedId(), 3);
    EXPECT_EQ (heard.values, 1);

    button.menuFinished (0);
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (button.getFirstSelectedId(), 3) << "a dismissed menu selects nothing";
    EXPECT_TRUE (asked.isEmpty());
}

//==============================================================================
// The menu as built

struct MenuEntry
{
    // A plain copy of what the tests compare. The menu iterator gives access to one item at a
    // time, so the fields are copied out while it stands on that item; custom names the kind of
    // item component and is empty for a normal item.
    juce::String text;
    int id = 0;
    bool separator = false, header = false, ticked = false, enabled = true, subMenu = false;
    juce::String custom;
};

// Lists the top level only. An item with a sub-menu is flagged, and its children are not visited.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        MenuEntry entry;
        entry.text = item.text;
        entry.id = item.itemID;
        entry.separator = item.isSeparator;
        entry.header = item.isSectionHeader;
        entry.ticked = item.isTicked;
        entry.enabled = item.isEnabled;
        entry.subMenu = item.subMenu != nullptr;
        // Both casts give null for an item without a custom component, so the text then stays
        // empty.
        if (dynamic_cast<sorvane::IconItemComponent*> (item.customComponent.get()) != nullptr)
            entry.custom = "icon";
        if (dynamic_cast<sorvane::DeletableItemComponent*> (item.customComponent.get()) != nullptr)
            entry.custom = "deletable";
        entries.push_back (entry);
    }
    return entries;
}

TEST (ButtonMenu, ItemsFollowTheOptions)
{
    painter_test::FakeSkin skin;
    skin.addImage ("icons/a.png", painter_test::solidImage (12, 12, juce::Colours::lime));
    sorvane::LookAndFeelCache::deleteInstance();
    sorvane::LookAndFeelCache::getInstance().readLookAndFeel (
        R"(<lookAndFeels><lookAndFeel id="main" name="main"><icons active="1"><iconA icon="icons/a.png"/></icons></lookAndFeel></lookAndFeels>)");
    const auto parsed = element (R"(<button><param name="unit" value="!"/><option id="1">A</option><option>---</option>)"
                                 R"(<option>&gt;&gt;&gt;Head</option><option id="2" enabled="false">B</option>)"
                                 R"(<option id="3" imageUri="iconA">C</option><option id="4">P</option>)"
                                 R"(<option id="5" parentId="4">Q</option></button>)");
    StylableImageButtonComponent button;
    button.initialiseFromElement ({}, "", &skin, nullptr, parsed.get());
    button.setSelectedId (3, true);

    const auto entries = entriesOf (button.buildOptionMenu());

    // Seven options make six entries, because Q sits in the sub-menu of P. The unit is added to
    // headers as well as items, so "Head" becomes "Head!". The selected option has a picture and
    // is built as an icon item.
    ASSERT_EQ (entries.size(), 6u);
    EXPECT_EQ (entries[0].text, "A!");
    EXPECT_EQ (entries[0].id, 1);
    EXPECT_TRUE (entries[1].separator);
    EXPECT_TRUE (entries[2].header);
    EXPECT_EQ (entries[2].text, "Head!");
    EXPECT_FALSE (entries[3].enabled);
    EXPECT_EQ (entries[4].custom, "icon");
    EXPECT_EQ (entries[4].id, 3);
    EXPECT_TRUE (entries[5].subMenu);
    EXPECT_EQ (entries[5].text, "P!");

    const auto menu = button.buildOptionMenu();
    // The second argument makes the iterator enter sub-menus, which is how Q is reached. The menu
    // is held in a local because the iterator refers to it throughout the loop.
    juce::PopupMenu::MenuItemIterator it (menu, true);
    bool subItemFound = false;
    while (it.next())
        subItemFound = subItemFound || (it.getItem().itemID == 5 && it.getItem().text == "Q!");
    EXPECT_TRUE (subItemFound);
    sorvane::LookAndFeelCache::deleteInstance();
}

// The tick follows the selected id 3. The user-editable row becomes a deletable item and still
// keeps its id 2, so it can be chosen as well as removed.
TEST_F (ButtonDataSource, SelectedRowIsTickedAndEditableRowsGetADeleteButton)
{
    initialise (button, "<button/>");
    bind ({ "A", "mine*", "B" });
    button.setSelectedId (3, true);

    const auto entries = entriesOf (button.buildOptionMenu());

    ASSERT_EQ (entries.size(), 3u);
    EXPECT_TRUE (entries[2].ticked);
    EXPECT_FALSE (entries[0].ticked);
    EXPECT_EQ (entries[1].custom, "deletable");
    EXPECT_EQ (entries[1].id, 2);
}

struct HeightCase
{
    const char* name;
    int widgetHeight, itemHeight, expected;
};

class ButtonMenuHeight : public ::testing::TestWithParam<HeightCase>
{
};

// An item height above 0 is used as given, even outside the range: 30 and 1 both stay. With 0 or
// -1 the height of the widget is held between 12 and 24, so 8 gives 12, 18 stays 18 and 40 gives
// 24. The menu is at least as wide as the button it opens from.
TEST_P (ButtonMenuHeight, ItemHeightIsTheParameterElseTheWidgetHeightHeldTo12To24)
{
    const auto& c = GetParam();
    StylableImageButtonComponent button;
    initialise (button, withParams (fiveOptions, "<param name=\"itemHeight\" value=\"" + juce::String (c.itemHeight) + "\"/>").toRawUTF8());
    button.setSize (90, c.widgetHeight);

    const auto options = button.getOptionMenuOptions();

    EXPECT_EQ (options.getStandardItemHeight(), c.expected);
    EXPECT_EQ (options.getMinimumWidth(), 90);
    EXPECT_EQ (options.getMaximumNumColumns(), 1);
    EXPECT_EQ (options.getTargetComponent(), &button);
    EXPECT_EQ (options.getItemThatMustBeVisible(), 1) << "without a selection the menu opens at id 1";
}

INSTANTIATE_TEST_SUITE_P (Cases, ButtonMenuHeight,
                          ::testing::Values (HeightCase { "SmallWidgetGives12", 8, -1, 12 }, HeightCase { "MiddleIsKept", 18, -1, 18 },
                                             HeightCase { "TallWidgetGives24", 40, 0, 24 },
                                             HeightCase { "ParameterWins", 40, 30, 30 },
                                             HeightCase { "ParameterOfOneWins", 40, 1, 1 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The menu scrolls to the selected id, so a long list opens where the user left it.
TEST (ButtonMenu, MenuOpensAtTheSelectedOption)
{
    StylableImageButtonComponent button;
    initialise (button, withParams (fiveOptions, {}).toRawUTF8());
    button.setSelectedId (4, true);

    EXPECT_EQ (button.getOptionMenuOptions().getItemThatMustBeVisible(), 4);
}

// With an empty list the request to open the menu is ignored, so no empty popup appears.
TEST (ButtonMenu, NoMenuWithoutOptions)
{
    StylableImageButtonComponent button;
    initialise (button, "<button/>");

    button.showOptionList();

    EXPECT_FALSE (button.isMenuShown());
}

//==============================================================================
// Menu items

TEST (ButtonMenuItems, TextSplitsAtTheEndMarker)
{
    // Everything before the <end> marker is the text and everything after it the shortcut. Without
    // the marker the whole string is the text and the shortcut is empty.
    const auto split = sorvane::MenuItemTexts::split ("Name<end>Ctrl+K");
    EXPECT_EQ (split.text, "Name");
    EXPECT_EQ (split.shortcut, "Ctrl+K");
    EXPECT_EQ (sorvane::MenuItemTexts::split ("Plain").shortcut, "");
}

/** Pixels in the right part of an item that differ from its top-left pixel. */
int inkInRightHalf (juce::Component& item)
{
    // Counts from two thirds of the width onwards, so for an item 240 wide from x = 160. The
    // corner pixel serves as the background, which makes the count independent of the menu
    // colours.
    const auto image = paintToImage (item);
    const auto background = image.getPixelAt (0, 0);
    int ink = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = image.getWidth() * 2 / 3; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != background)
                ++ink;
    return ink;
}

// The two items differ in the <end> part alone, so ink on the right can come only from the
// shortcut. The name is short enough to stay out of that area.
TEST (ButtonMenuItems, IconItemShowsTheKeyDescriptionInTheShortcutColumn)
{
    const auto icon = painter_test::solidImage (12, 12, juce::Colours::lime);
    sorvane::IconItemComponent withKey ("Name<end>Ctrl+K", true, false, icon, nullptr, 20);
    sorvane::IconItemComponent without ("Name", true, false, icon, nullptr, 20);
    for (auto* item : { &withKey, &without })
        item->setSize (240, 20);

    EXPECT_GT (inkInRightHalf (withKey), 10);
    EXPECT_EQ (inkInRightHalf (without), 0);
}

// No ready image is passed, so the item has to render the drawable itself, at the height of 16 it
// is given. The transparent corner shows the margin, and the centre shows the SVG fill, which
// equals lime. The ideal width grows by exactly the width of the rendered image compared with an
// item without a picture.
TEST (ButtonMenuItems, IconItemRendersADrawableAtTheItemHeight)
{
    const auto svg = juce::parseXML (R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="#00ff00"/></svg>)");
    const auto drawable = juce::Drawable::createFromSVG (*svg);
    ASSERT_NE (drawable, nullptr);

    sorvane::IconItemComponent item ("Name", true, true, {}, drawable.get(), 16);

    ASSERT_TRUE (item.getImage().isValid());
    EXPECT_GE (item.getImage().getWidth(), 16);
    EXPECT_EQ (item.getImage().getPixelAt (item.getImage().getWidth() / 2, item.getImage().getHeight() / 2), juce::Colours::lime);
    EXPECT_EQ (item.getImage().getPixelAt (0, 0).getAlpha(), 0) << "drawn within a one-pixel margin";
    int width = 0, height = 0;
    item.getIdealSize (width, height);
    sorvane::IconItemComponent plain ("Name", true, true, {}, nullptr, 16);
    int plainWidth = 0, plainHeight = 0;
    plain.getIdealSize (plainWidth, plainHeight);
    EXPECT_EQ (width, plainWidth + item.getImage().getWidth());
}

TEST (ButtonMenuItems, DeletableItemPlacesItsButtonAndGrowsItsIdealSize)
{
    StylableImageButtonComponent owner;
    sorvane::DeletableItemComponent item ("mine", 2, &owner, false);
    item.setSize (120, 30);

    // The button is a square of 18 placed flush right, as 102 + 18 = 120, and centred vertically,
    // as (30 - 18) / 2 = 6.
    EXPECT_EQ (item.getDeleteButton().getBounds(), juce::Rectangle<int> (102, 6, 18, 18));
    EXPECT_EQ (item.getDeleteButton().getButtonText(), "X");
    EXPECT_EQ (item.getDeleteButton().getTooltip(), "delete");

    int width = 0, height = 0;
    item.getIdealSize (width, height);
    int plainWidth = 0, plainHeight = 0;
    juce::LookAndFeel::getDefaultLookAndFeel().getIdealPopupMenuItemSize ("mine", false, -1, plainWidth, plainHeight);
    // The item asks for half as much height again and a quarter more width than a plain item,
    // which leaves room for the button. Both use integer division, so a plain height of 17 would
    // give 17 + 8 = 25.
    EXPECT_EQ (height, plainHeight + plainHeight / 2);
    EXPECT_EQ (width, plainWidth + plainWidth / 4);
}

// Each count is compared with the value at the start, so objects still alive elsewhere do not
// disturb it. The inner scope ends the life of the menu, the button and the source before the
// final check.
TEST (ButtonLifetime, LiveCountsReturnAfterUse)
{
    const auto buttons = StylableImageButtonComponent::getLiveCount();
    const auto icons = sorvane::IconItemComponent::getLiveCount();
    const auto deletables = sorvane::DeletableItemComponent::getLiveCount();
    {
        auto source = sourceOf ({ "A", "mine*" });
        StylableImageButtonComponent button;
        initialise (button, "<button/>");
        source->addListener (button, true);
        // The menu has to stay in a local: its items own their custom components, and the one for
        // the editable row would be gone again if the menu were a temporary.
        const auto menu = button.buildOptionMenu();
        EXPECT_EQ (sorvane::DeletableItemComponent::getLiveCount(), deletables + 1);
        EXPECT_EQ (StylableImageButtonComponent::getLiveCount(), buttons + 1);
    }
    EXPECT_EQ (StylableImageButtonComponent::getLiveCount(), buttons);
    EXPECT_EQ (sorvane::IconItemComponent::getLiveCount(), icons);
    EXPECT_EQ (sorvane::DeletableItemComponent::getLiveCount(), deletables);
}
//==============================================================================
// Mouse groups

/** A script manager that records the left mouse-down and mouse-up it hears, by id. */
struct MouseHost final : script_host_testing::RecordingScriptHost
{
    struct Mouse final : sorvane::LayoutComponent::Listener
    {
        // The id recorded is the name the fixture gives to the layout component, so the list reads
        // as "down b" or "up a" in the order the events were heard.
        void layoutComponentLMouseDown (sorvane::LayoutComponent& c) override { heard.add ("down " + c.id.getText()); }
        void layoutComponentLMouseUp (sorvane::LayoutComponent& c) override { heard.add ("up " + c.id.getText()); }
        juce::StringArray heard;
    } mouse;
    // The buttons get this host at initialisation and reach the recorder through this call, so the
    // overriding listener replaces whatever the base host would return.
    sorvane::LayoutComponent::Listener& getLayoutComponentListener() override { return mouse; }
};

/** Three group buttons a, b, c side by side, each in its layout component, in a row. */
class ButtonMouseGroup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        row.setBounds (0, 0, 200, 40);
        row.setVisible (true);
        const char* names[] = { "a", "b", "c" };
        for (int i = 0; i < 3; ++i)
        {
            auto& button = buttons[(size_t) i];
            initialise (button, R"(<button><param name="mouseGroup" value="pads" maxDeepSearch="2"/></button>)", names[i], {}, &host);
            // The index is captured by value, as the loop variable is gone by the time a click
            // arrives.
            button.onClick = [this, i] { ++clicks[(size_t) i]; };
            auto& layout = layouts[(size_t) i];
            layout = std::make_unique<sorvane::LayoutComponent> (&button, &style, nullptr, false);
            layout->setName (names[i]);
            layout->setInterceptsMouseClicks (true, true);
            button.setInterceptsMouseClicks (true, true);
            // Every 60 pixels a layout component of width 50 begins, so the row has gaps of 10. In
            // row coordinates a covers 0 to 49, b 60 to 109 and c 120 to 169; the drag positions
            // in the tests are chosen from these ranges.
            layout->setBounds (i * 60, 0, 50, 40);
            row.addAndMakeVisible (*layout);
        }
    }

    void TearDown() override
    {
        // The layout components only wrap buttons that the fixture owns, so they let go of them
        // before the members are destroyed.
        for (auto& layout : layouts)
            layout->detachContent();
    }

    /** An event on button a at x (a's coordinates), with the left button held. */
    juce::MouseEvent eventOnA (float x, bool dragged = true)
    {
        // Button a starts at the left edge of the row, so its x is also the x in the row: 70 is a
        // point on b and 130 one on c.
        const juce::Point<float> at (x, 10.0f);
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &buttons[0], &buttons[0],
                                 now, { 10.0f, 10.0f }, now, 1, dragged);
    }

    juce::StringArray& heard() { return host.mouse.heard; }

    // The host and the style are declared before the buttons and layout components that use them.
    // Members are destroyed in reverse order, so both outlive their users; this order should be
    // kept.
    MouseHost host;
    LayoutComponentStyle style;
    juce::Component row;
    std::array<StylableImageButtonComponent, 3> buttons;
    std::array<std::unique_ptr<sorvane::LayoutComponent>, 3> layouts;
    std::array<int, 3> clicks {};
};

// All events go to button a, as JUCE keeps sending a drag to the component where it began, and a
// passes the press on. Moving to 70 gives "up a, down b", moving to 130 gives "up b, down c", and
// letting go gives "up c, up a". The first mouseDown records nothing because it is called on the
// button directly. Each button is clicked once.
TEST_F (ButtonMouseGroup, SlidingAcrossTheGroupPressesEachButtonInTurn)
{
    buttons[0].mouseDown (eventOnA (10.0f, false));
    buttons[0].mouseDrag (eventOnA (70.0f));
    EXPECT_TRUE (buttons[1].isDown());
    buttons[0].mouseDrag (eventOnA (130.0f));
    EXPECT_FALSE (buttons[1].isDown());
    EXPECT_TRUE (buttons[2].isDown());
    buttons[0].mouseUp (eventOnA (130.0f));

    EXPECT_EQ (heard(), juce::StringArray ({ "up a", "down b", "up b", "down c", "up c", "up a" }));
    EXPECT_EQ (clicks, (std::array<int, 3> { 1, 1, 1 }));
    for (const auto& button : buttons)
        EXPECT_FALSE (button.isDown());
}

// At x = 20 the pointer is over a again. Button b is released first and a is pressed afterwards,
// so at no time are two buttons of the group held down together.
TEST_F (ButtonMouseGroup, SlidingBackPressesTheFirstButtonAgain)
{
    buttons[0].mouseDown (eventOnA (10.0f, false));
    buttons[0].mouseDrag (eventOnA (70.0f));
    buttons[0].mouseDrag (eventOnA (20.0f));

    EXPECT_EQ (heard(), juce::StringArray ({ "up a", "down b", "up b", "down a" }));
    EXPECT_TRUE (buttons[0].isDown());
    EXPECT_FALSE (buttons[1].isDown());
}

// Both 55 and 56 lie in the gap between a and b. The first drag releases a, and the second finds
// nothing more to release, so "up a" is recorded once.
TEST_F (ButtonMouseGroup, LeavingTheGroupReleasesTheButtonOnce)
{
    buttons[0].mouseDown (eventOnA (10.0f, false));
    buttons[0].mouseDrag (eventOnA (55.0f));
    buttons[0].mouseDrag (eventOnA (56.0f));

    EXPECT_EQ (heard(), juce::StringArray ({ "up a" }));
    EXPECT_FALSE (buttons[0].isDown());
}

// Leaving a still releases it, but b now belongs to the group "other" and must not take over the
// press.
TEST_F (ButtonMouseGroup, ButtonOfAnotherGroupIsNotPressed)
{
    initialise (buttons[1], R"(<button><param name="mouseGroup" value="other" maxDeepSearch="2"/></button>)", "b", {}, &host);

    buttons[0].mouseDown (eventOnA (10.0f, false));
    buttons[0].mouseDrag (eventOnA (70.0f));

    EXPECT_FALSE (buttons[1].isDown());
    EXPECT_EQ (heard(), juce::StringArray ({ "up a" }));
}

// Initialising a again without maxDeepSearch sets its depth to 0, in place of the 2 from the
// fixture, so the search cannot climb to the row where b is found.
TEST_F (ButtonMouseGroup, TooShallowASearchFindsNoOtherButton)
{
    initialise (buttons[0], R"(<button><param name="mouseGroup" value="pads"/></button>)", "a", {}, &host);

    buttons[0].mouseDown (eventOnA (10.0f, false));
    buttons[0].mouseDrag (eventOnA (70.0f));

    EXPECT_FALSE (buttons[1].isDown()) << "the search stays inside a's own layout component";
}

// Compared with the sliding test, the first "up a" is absent: a is drawn released, but its layout
// listener hears nothing while the drag goes on. Button b still reports its press and release, and
// the real mouse-up at the end gives the closing "up a".
TEST_F (ButtonMouseGroup, WithoutBroadcastTheButtonIsReleasedQuietly)
{
    initialise (buttons[0], R"(<button><param name="mouseGroup" value="pads" maxDeepSearch="2" dragCanBroadcastMouseUpEvent="0"/></button>)",
                "a", {}, &host);

    buttons[0].mouseDown (eventOnA (10.0f, false));
    buttons[0].mouseDrag (eventOnA (70.0f));
    EXPECT_FALSE (buttons[0].isDown());
    buttons[0].mouseUp (eventOnA (70.0f));

    EXPECT_EQ (heard(), juce::StringArray ({ "down b", "up b", "up a" }));
}

// The drag ends over b, but without a mouse group the button neither searches for others nor
// reports to the layout listener. The single click comes with the press, because triggering on
// mouse-down is the default, and letting go outside the button does not add another.
TEST_F (ButtonMouseGroup, DragWithoutAGroupOnlyDrags)
{
    StylableImageButtonComponent solo;
    initialise (solo, "<button/>", "solo", {}, &host);
    int soloClicks = 0;
    solo.onClick = [&soloClicks] { ++soloClicks; };
    sorvane::LayoutComponent layout (&solo, &style, nullptr, false);
    layout.setName ("solo");
    layout.setBounds (0, 0, 50, 40);
    row.addAndMakeVisible (layout, 0);
    const auto at = [&solo] (float x, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, 10.0f },
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &solo, &solo, now,
                                 { 10.0f, 10.0f }, now, 1, dragged);
    };

    solo.mouseDown (at (10.0f, false));
    solo.mouseDrag (at (70.0f, true));
    solo.mouseUp (at (70.0f, true));

    EXPECT_TRUE (heard().isEmpty());
    EXPECT_FALSE (buttons[1].isDown());
    EXPECT_EQ (soloClicks, 1);
    // The layout component is a local, so it leaves the row of the fixture and lets go of the
    // button before it is destroyed.
    row.removeChildComponent (&layout);
    layout.detachContent();
}
} // namespace stylable_image_button_component_test
