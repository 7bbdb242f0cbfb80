/*
 * Checks the debug widgets that a skin's elements can turn into: a block painted with its name and
 * size, a button, a slider and a text editor. Factory tests follow an element name and the style's
 * debug flag to the widget made for them; other tests build widgets directly and feed them control
 * values. Where a script host is passed, its listeners count what they hear, which shows whether a
 * change was announced or kept silent. Some notices and cross-thread updates travel as posted
 * messages, so tests run the message queue before they read the outcome.
 */
#include "skin/widgets/StylableDebugComponents.h"

#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentFactory.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/tests/RecordingScriptHost.h"
#include "skin/widgets/WidgetPlugins.h"
#include "testing/MessagePump.h"
#include "skin/widgets/tests/WidgetFactoryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace debug_widgets_test
{
using quelbrane_testing::flushPostedMessages;
using quelbrane_testing::pumpUntil;
using sorvane::LayoutComponent;
using sorvane::LayoutComponentFactory;
using sorvane::LayoutComponentStyle;
using sorvane::StylableDebugButtonComponent;
using sorvane::StylableDebugComponent;
using sorvane::StylableDebugEditComponent;
using sorvane::StylableDebugSliderComponent;
using ControlValue = control::ControlValue;

// The widget calls need an address, but no expectation depends on which one, so a default one
// serves throughout.
const control::ControlAddress anyAddress;

/** A script manager whose listeners count what they hear. */
struct CountingScriptHost final : script_host_testing::RecordingScriptHost
{
    // One object plays all three listener roles, so a test reads its counts from one place. It
    // lives inside the host, so the host has to outlive the widgets that report to it; the tests
    // declare it before them, and locals are destroyed in reverse order.
    struct Heard : juce::Button::Listener, juce::Slider::Listener, juce::TextEditor::Listener
    {
        void buttonClicked (juce::Button*) override { ++clicks; }
        void sliderValueChanged (juce::Slider*) override { ++sliderChanges; }
        void textEditorTextChanged (juce::TextEditor&) override { ++textChanges; }
        int clicks = 0, sliderChanges = 0, textChanges = 0;
    } heard;

    juce::Button::Listener& getButtonListener() override { return heard; }
    juce::Slider::Listener& getSliderListener() override { return heard; }
    juce::TextEditor::Listener& getTextEditorListener() override { return heard; }
};

//==============================================================================
/** Elements whose style says "debug", made by a factory with the widget plug-ins. */
class DebugElements : public skin_widgets_test::WidgetFactoryTest
{
protected:
    // The style and the element live only for this call, so the returned widget shows what
    // creation took from them. The caller owns the wrapper, and the widget itself is its content.
    // The flag goes in through the style, the name through both the tag and the element.
    std::unique_ptr<LayoutComponent> make (const juce::String& tag, bool debug, const juce::String& text = {})
    {
        LayoutComponentStyle style;
        style.debug.setValue (debug);
        const juce::XmlElement element (tag);
        return std::unique_ptr<LayoutComponent> (
            factory->createComponent (tag, "id", text, style, nullptr, &scripts, &element, false));
    }

    CountingScriptHost scripts;
};

struct ElementCase
{
    const char* name;
    const char* tag;
    bool debug;
    const char* typeName;
    // Expected for the wrapper as well as its content. If either one took the mouse for a block,
    // clicks would not get through to what lies behind it.
    bool takesClicks;
};

std::ostream& operator<< (std::ostream& out, const ElementCase& c) { return out << c.name; }

class DebugElementTypes : public DebugElements, public ::testing::WithParamInterface<ElementCase>
{
};

TEST_P (DebugElementTypes, GivesTheDebugWidgetOfTheElementName)
{
    const auto wrapper = make (GetParam().tag, GetParam().debug);

    ASSERT_NE (wrapper, nullptr);
    const auto* widget = dynamic_cast<sorvane::ComponentAdditionalBehaviour*> (wrapper->getContent());
    ASSERT_NE (widget, nullptr);
    EXPECT_EQ (widget->getTypeName(), GetParam().typeName);
    for (auto* component : { static_cast<juce::Component*> (wrapper.get()), wrapper->getContent() })
    {
        // Starts as the opposite of the expected answer, so a call that left the variable
        // untouched would fail the check and not pass by chance.
        bool self = ! GetParam().takesClicks, children = false;
        component->getInterceptsMouseClicks (self, children);
        EXPECT_EQ (self, GetParam().takesClicks);
    }
}

// With the debug flag set, an ordinary element name leads to the debug widget for it. The last two
// rows leave the flag off and show that a name starting with debug- is enough on its own.
INSTANTIATE_TEST_SUITE_P (
    Table, DebugElementTypes,
    ::testing::Values (ElementCase { "Block", "block", true, "debug-block", false },
                       ElementCase { "Edit", "edit", true, "debug-edit", true },
                       ElementCase { "Button", "button", true, "debug-button", true },
                       ElementCase { "SliderHorizontal", "slider-horizontal", true, "debug-slider-horizontal", true },
                       ElementCase { "SliderVertical", "slider-vertical", true, "debug-slider-vertical", true },
                       ElementCase { "SliderRotary", "slider-rotary", true, "debug-slider-rotary", true },
                       ElementCase { "DebugBlockByName", "debug-block", false, "debug-block", false },
                       ElementCase { "DebugButtonByName", "debug-button", false, "debug-button", true }),
    [] (const auto& info) { return std::string (info.param.name); });

struct SliderCase
{
    const char* name;
    const char* tag;
    bool debug;
    juce::Slider::SliderStyle style;
};

std::ostream& operator<< (std::ostream& out, const SliderCase& c) { return out << c.name; }

class DebugSliderStyles : public DebugElements, public ::testing::WithParamInterface<SliderCase>
{
};

TEST_P (DebugSliderStyles, FollowTheElementName)
{
    const auto wrapper = make (GetParam().tag, GetParam().debug);

    ASSERT_NE (wrapper, nullptr);
    const auto* slider = dynamic_cast<StylableDebugSliderComponent*> (wrapper->getContent());
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ (slider->getSliderStyle(), GetParam().style);
    EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox);
    // The control value tests further down build on this range: a proportion p of the travel is
    // the slider value 10 x p. An interval of 0 means no snapping, so 0.125 can become exactly
    // 1.25.
    EXPECT_EQ (slider->getMinimum(), 0.0);
    EXPECT_EQ (slider->getMaximum(), 10.0);
    EXPECT_EQ (slider->getInterval(), 0.0);
}

// The three plain names need the debug flag, while the two debug- names reach the same styles
// without it.
INSTANTIATE_TEST_SUITE_P (
    Table, DebugSliderStyles,
    ::testing::Values (SliderCase { "Horizontal", "slider-horizontal", true, juce::Slider::LinearHorizontal },
                       SliderCase { "Vertical", "slider-vertical", true, juce::Slider::LinearVertical },
                       SliderCase { "Rotary", "slider-rotary", true, juce::Slider::Rotary },
                       SliderCase { "VerticalByName", "debug-slider-vertical", false, juce::Slider::LinearVertical },
                       SliderCase { "RotaryByName", "debug-slider-rotary", false, juce::Slider::Rotary }),
    [] (const auto& info) { return std::string (info.param.name); });

struct NameCase
{
    const char* name;
    const char* elementName;
    juce::Slider::SliderStyle style;
};

std::ostream& operator<< (std::ostream& out, const NameCase& c) { return out << c.name; }

class DebugSliderElementName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P (DebugSliderElementName, GivesTheStyleWhateverTheClass)
{
    EXPECT_EQ (StylableDebugSliderComponent::styleForElementName (GetParam().elementName), GetParam().style);

    // The element's name wins over the style the class starts with.
    sorvane::StylableDebugSliderComponentRotary rotary;
    // Two starting styles make sure that the name does the work. For slider-rotary the rotary
    // slider would pass even if nothing happened, but the vertical one has to change; for
    // slider-vertical it is the other way round.
    sorvane::StylableDebugSliderComponentVertical vertical;
    // An XML element needs a tag name, so the Empty row uses x here. The empty text itself is
    // covered by the direct call above.
    const juce::XmlElement element (GetParam().elementName[0] != 0 ? GetParam().elementName : "x");
    for (StylableDebugSliderComponent* slider : { static_cast<StylableDebugSliderComponent*> (&rotary),
                                                  static_cast<StylableDebugSliderComponent*> (&vertical) })
    {
        slider->initialiseFromElement ({}, {}, nullptr, nullptr, &element);
        // Compares with the element's own tag and not with the row's name, because the two differ
        // in the Empty row.
        EXPECT_EQ (slider->getSliderStyle(), StylableDebugSliderComponent::styleForElementName (element.getTagName()));
    }
}

// Horizontal is the fallback for a name that is not recognised. Matching is case sensitive, so
// Slider-vertical falls back, and containing a known name is not enough: slider-rotary-drawable is
// horizontal although it begins with slider-rotary. A debug- prefix is accepted.
INSTANTIATE_TEST_SUITE_P (
    Table, DebugSliderElementName,
    ::testing::Values (NameCase { "Vertical", "slider-vertical", juce::Slider::LinearVertical },
                       NameCase { "Rotary", "slider-rotary", juce::Slider::Rotary },
                       NameCase { "Horizontal", "slider-horizontal", juce::Slider::LinearHorizontal },
                       NameCase { "RotaryDrawable", "slider-rotary-drawable", juce::Slider::LinearHorizontal },
                       NameCase { "Block", "block", juce::Slider::LinearHorizontal },
                       NameCase { "CapitalisedVertical", "Slider-vertical", juce::Slider::LinearHorizontal },
                       NameCase { "DebugRotary", "debug-slider-rotary", juce::Slider::Rotary },
                       NameCase { "Empty", "", juce::Slider::LinearHorizontal }),
    [] (const auto& info) { return std::string (info.param.name); });

// The type name comes from the class, without any element being read. The base class has a name in
// another form, with no hyphens, so code that compares these names must not expect one pattern.
TEST (DebugSliderTypeNames, AreTheVariantNamesAndTheBaseName)
{
    EXPECT_EQ (StylableDebugSliderComponent().getTypeName(), "debugSliderComponent");
    EXPECT_EQ (sorvane::StylableDebugSliderComponentHorizontal().getTypeName(), "debug-slider-horizontal");
    EXPECT_EQ (sorvane::StylableDebugSliderComponentVertical().getTypeName(), "debug-slider-vertical");
    EXPECT_EQ (sorvane::StylableDebugSliderComponentRotary().getTypeName(), "debug-slider-rotary");
}

//==============================================================================
/** A debug block named "mix", 200 x 60, drawn into an image. */
class DebugBlock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both show up in the painted text, mix - 200x60, and the sample points and rectangles in
        // the tests are laid out for this size.
        block.setName ("mix");
        block.setSize (200, 60);
    }

    // Each call paints the block afresh, and getLastFillColour() reports the fill of the latest
    // paint. Some tests call this for that effect alone and drop the image.
    juce::Image draw() { return block.createComponentSnapshot (block.getLocalBounds(), false); }

    static LayoutComponentStyle styleWithColour (const juce::String& colourText)
    {
        LayoutComponentStyle style;
        style.backgroundColor.setFromText (colourText);
        return style;
    }

    /** How many pixels of the area are nearer the colour than half way from the other end
        of the grey scale (text edges are blended with the fill). */
    static int countColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        // Brightness runs from 0 to 1. On a fill of F0F0F0, about 0.94, a fill pixel is too far
        // from black to count, while a blended edge pixel counts once it is darker than 0.5. The
        // method tells text from fill only when the two lie on opposite sides of the middle.
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (std::abs (image.getPixelAt (x, y).getPerceivedBrightness() - colour.getPerceivedBrightness()) < 0.5f)
                    ++count;
        return count;
    }

    StylableDebugComponent block;
};

TEST_F (DebugBlock, WithoutAStyleColourPaintsANewOpaqueRandomColourEachTime)
{
    // A null element, script manager and skin are accepted here, and the empty style is what
    // leaves the block without a colour of its own.
    block.initialiseFromElement ({}, "ignored", nullptr, nullptr, nullptr);
    EXPECT_FALSE (block.hasStyleColour());

    const auto first = draw();
    // Has to be read before the next draw(), which picks another colour and replaces it.
    const auto firstFill = block.getLastFillColour();
    const auto second = draw();
    const auto secondFill = block.getLastFillColour();

    EXPECT_NE (firstFill, secondFill);
    for (const auto fill : { firstFill, secondFill })
    {
        // The fill must be fully opaque with each channel at most 254, so pure white does not
        // occur.
        EXPECT_EQ (fill.getAlpha(), 255);
        EXPECT_LT (fill.getRed(), 255);
        EXPECT_LT (fill.getGreen(), 255);
        EXPECT_LT (fill.getBlue(), 255);
    }
    // The band between the centred text and the corner labels shows the fill alone.
    EXPECT_EQ (first.getPixelAt (100, 18), firstFill);
    EXPECT_EQ (second.getPixelAt (100, 18), secondFill);
}

TEST_F (DebugBlock, AStyleColourFillsTheBlockWithItsNameAndSizeInTheContrastingColour)
{
    block.initialiseFromElement (styleWithColour ("FFF0F0F0"), {}, nullptr, nullptr, nullptr);
    const auto image = draw();

    const auto fill = juce::Colour (0xFFF0F0F0);
    EXPECT_EQ (block.getLastFillColour(), fill);
    EXPECT_EQ (image.getPixelAt (100, 18), fill);

    // Black text on the light fill: the centred line, and the name in each corner.
    const auto text = fill.contrasting (1.0f);
    EXPECT_EQ (text, juce::Colours::black);
    // The centred line is looked for in rows 22 to 37 and the corner labels in rows 0 to 17 and 42
    // to 59, so one text cannot satisfy the check for another. The limits are low because the
    // number of pixels depends on the font.
    EXPECT_GT (countColour (image, { 40, 22, 120, 16 }, text), 10);
    for (const auto corner : { juce::Rectangle<int> (0, 0, 40, 18), juce::Rectangle<int> (160, 0, 40, 18),
                               juce::Rectangle<int> (0, 42, 40, 18), juce::Rectangle<int> (160, 42, 40, 18) })
        EXPECT_GT (countColour (image, corner, text), 5) << corner.toString();

    // The text is what a reader expects: the same drawing with that text matches.
    juce::Image expected (juce::Image::ARGB, 200, 60, true);
    {
        // The inner scope ends the Graphics before the pixels are compared. No font is set, so an
        // exact match also requires the block to draw in the default one.
        juce::Graphics g (expected);
        // The fill comes first, since it would cover text drawn before it. The texts share one
        // rectangle, the full bounds, and their justification alone moves them apart.
        g.fillAll (fill);
        g.setColour (text);
        g.drawText ("mix - 200x60", expected.getBounds(), juce::Justification::centred, true);
        for (const auto corner : { juce::Justification::bottomLeft, juce::Justification::bottomRight,
                                   juce::Justification::topLeft, juce::Justification::topRight })
            g.drawText ("mix", expected.getBounds(), corner, true);
    }
    int differing = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            if (image.getPixelAt (x, y) != expected.getPixelAt (x, y))
                ++differing;
    EXPECT_EQ (differing, 0);
}

TEST_F (DebugBlock, ADarkFillGetsWhiteText)
{
    // The counterpart of the light fill: 101010 has a brightness of about 0.06, so the contrasting
    // colour is white and the fill is not counted with it.
    block.initialiseFromElement (styleWithColour ("FF101010"), {}, nullptr, nullptr, nullptr);
    const auto image = draw();
    EXPECT_GT (countColour (image, { 40, 22, 120, 16 }, juce::Colours::white), 10);
}

TEST_F (DebugBlock, AScriptColourShowsOnlyOnceAStyleGaveAColour)
{
    block.initialiseFromElement ({}, {}, nullptr, nullptr, nullptr);
    // The call is made while no style colour exists, so it must neither count as one nor stop the
    // random fills. Two draws with different fills show that.
    block.setBackgroundColor ("FF00FF00");
    EXPECT_FALSE (block.hasStyleColour());
    draw();
    const auto first = block.getLastFillColour();
    draw();
    EXPECT_NE (block.getLastFillColour(), first);

    // The style's blue wins over the green a script set earlier; that green does not come back now
    // that a style colour exists.
    block.applyStyle (styleWithColour ("FF0000FF"), nullptr, true);
    EXPECT_TRUE (block.hasStyleColour());
    draw();
    EXPECT_EQ (block.getLastFillColour(), juce::Colour (0xFF0000FF));

    // With a style colour in place a script colour shows. The text may be an expression as well as
    // plain digits: here green darkened by 0.5, compared with JUCE's own darker().
    block.setBackgroundColor ("darker(FF00FF00, 0.5)");
    const auto image = draw();
    EXPECT_EQ (block.getLastFillColour(), juce::Colour (0xFF00FF00).darker (0.5f));
    EXPECT_EQ (image.getPixelAt (100, 18), juce::Colour (0xFF00FF00).darker (0.5f));

    // A style without the colour brings the random colours back.
    block.applyStyle ({}, nullptr, true);
    EXPECT_FALSE (block.hasStyleColour());
}

TEST_F (DebugBlock, IgnoresTheElementTextAndControlValues)
{
    block.initialiseFromElement ({}, "Tempo", nullptr, nullptr, nullptr);
    EXPECT_TRUE (block.getText().isEmpty());
    // A refused state returns false, and reading back gives a value without a type, so a caller
    // can tell that the block holds no state.
    EXPECT_FALSE (block.setControlState (anyAddress, ControlValue::string ("x")));
    EXPECT_FALSE (block.getControlValue (anyAddress).hasType());
    EXPECT_FALSE (block.interceptsMouseClicks());
}

//==============================================================================
struct ButtonCase
{
    const char* name;
    ControlValue value;
    // The expected return of setControlState: true for a value the button makes use of, false for
    // one it leaves alone. In the refused rows text and toggle keep their initial Play and off.
    bool taken;
    const char* text;
    bool toggle;
};

std::ostream& operator<< (std::ostream& out, const ButtonCase& c) { return out << c.name; }

class DebugButtonStates : public ::testing::TestWithParam<ButtonCase>
{
};

TEST_P (DebugButtonStates, MapLogicToTheToggleAndStringToTheText)
{
    // Declared before the button and so destroyed after it, which keeps the listeners alive for as
    // long as the button exists.
    CountingScriptHost scripts;
    StylableDebugButtonComponent button;
    button.initialiseFromElement ({}, "Play", nullptr, &scripts, nullptr);

    EXPECT_EQ (button.setControlState (anyAddress, GetParam().value), GetParam().taken);

    EXPECT_EQ (button.getText(), GetParam().text);
    EXPECT_EQ (button.getButtonText(), GetParam().text);
    EXPECT_EQ (button.getToggleState(), GetParam().toggle);
    // The state reads back as the toggle whatever was set last: after the string Stop it is still
    // logic off, not the text.
    EXPECT_EQ (button.getControlValue (anyAddress), ControlValue::logic (GetParam().toggle));
    // Runs whatever is still queued before counting, so a click announced late would be caught
    // too. Setting a state from a script must not come back to the script as a click.
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (scripts.heard.clicks, 0);
}

ControlValue stringWithoutText()
{
    // Resetting takes the text away from a string value. The table expects the result to be taken
    // as a string and to empty the button, unlike a ControlValue that never had a type, which is
    // refused.
    auto value = ControlValue::string ("gone");
    value.reset();
    return value;
}

INSTANTIATE_TEST_SUITE_P (
    Table, DebugButtonStates,
    ::testing::Values (ButtonCase { "LogicOn", ControlValue::logic (true), true, "Play", true },
                       ButtonCase { "LogicOff", ControlValue::logic (false), true, "Play", false },
                       ButtonCase { "String", ControlValue::string ("Stop"), true, "Stop", false },
                       ButtonCase { "EmptyString", ControlValue::string (""), true, "", false },
                       ButtonCase { "StringWithoutText", stringWithoutText(), true, "", false },
                       ButtonCase { "NormalIgnored", ControlValue::normal (1.0), false, "Play", false },
                       ButtonCase { "TriggerIgnored", ControlValue::trigger(), false, "Play", false },
                       ButtonCase { "UntypedIgnored", ControlValue(), false, "Play", false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (DebugButton, ClicksReachTheScriptManagerAndTextFollowsTheSkin)
{
    CountingScriptHost scripts;
    StylableDebugButtonComponent button;
    button.initialiseFromElement ({}, "Rec", nullptr, &scripts, nullptr);
    EXPECT_EQ (button.getText(), "Rec");

    // triggerClick() posts the click and does not perform it at once, so without running the queue
    // the count would still be 0.
    button.triggerClick();
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (scripts.heard.clicks, 1);

    button.setText ("Armed");
    EXPECT_EQ (button.getButtonText(), "Armed");
}

//==============================================================================
struct SliderValueCase
{
    const char* name;
    ControlValue value;
    bool taken;
    // The position along the travel from 0 to 1. A refused value keeps the 0.5 set at the start of
    // the test.
    double proportion;
};

std::ostream& operator<< (std::ostream& out, const SliderValueCase& c) { return out << c.name; }

class DebugSliderValues : public ::testing::TestWithParam<SliderValueCase>
{
};

TEST_P (DebugSliderValues, SetTheProportionOfTheTravelWithoutNotification)
{
    CountingScriptHost scripts;
    sorvane::StylableDebugSliderComponentHorizontal slider;
    slider.initialiseFromElement ({}, {}, nullptr, &scripts, nullptr);
    // Starts in the middle, away from both ends. A refused value then shows as 0.5, and a value of
    // 0 has to move the slider to pass, which it would not if the slider began at its minimum.
    slider.setControlState (anyAddress, ControlValue::normal (0.5));

    EXPECT_EQ (slider.setControlState (anyAddress, GetParam().value), GetParam().taken);

    EXPECT_DOUBLE_EQ (slider.getValue(), 10.0 * GetParam().proportion);
    const auto value = slider.getControlValue (anyAddress);
    // The state reads back as a normal value whatever type was set: an integer 1 comes back as
    // normal 1.0.
    EXPECT_TRUE (value.isNormal());
    EXPECT_DOUBLE_EQ (value.getNormal(), GetParam().proportion);
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (scripts.heard.sliderChanges, 0);
}

// Numbers are clamped to the travel, so 2.0 ends at 1.0 and a slider value of 10, and -3.0 ends at
// 0. NaN and infinity are refused and not clamped, and a string is refused even when it holds a
// number.
INSTANTIATE_TEST_SUITE_P (
    Table, DebugSliderValues,
    ::testing::Values (SliderValueCase { "Normal", ControlValue::normal (0.25), true, 0.25 },
                       SliderValueCase { "Real", ControlValue::real (0.75), true, 0.75 },
                       SliderValueCase { "Polar", ControlValue::polar (0.125), true, 0.125 },
                       SliderValueCase { "IntegerOne", ControlValue::integer (1), true, 1.0 },
                       SliderValueCase { "IntegerZero", ControlValue::integer (0), true, 0.0 },
                       SliderValueCase { "LogicOn", ControlValue::logic (true), true, 1.0 },
                       SliderValueCase { "LogicOff", ControlValue::logic (false), true, 0.0 },
                       SliderValueCase { "AboveOneIsTheEnd", ControlValue::normal (2.0), true, 1.0 },
                       SliderValueCase { "BelowZeroIsTheStart", ControlValue::real (-3.0), true, 0.0 },
                       SliderValueCase { "NotANumberIgnored", ControlValue::normal (std::nan ("")), false, 0.5 },
                       SliderValueCase { "InfinityIgnored", ControlValue::real (std::numeric_limits<double>::infinity()), false, 0.5 },
                       SliderValueCase { "StringIgnored", ControlValue::string ("0.9"), false, 0.5 },
                       SliderValueCase { "TriggerIgnored", ControlValue::trigger(), false, 0.5 },
                       SliderValueCase { "UntypedIgnored", ControlValue(), false, 0.5 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (DebugSlider, UserChangesReachTheScriptManagerAndTheControlValue)
{
    CountingScriptHost scripts;
    sorvane::StylableDebugSliderComponentVertical slider;
    slider.initialiseFromElement ({}, {}, nullptr, &scripts, nullptr);

    // The synchronous notification calls the listeners inside this call, so the count can be read
    // without running the queue. A value of 4 on the range 0 to 10 reads back as 0.4.
    slider.setValue (4.0, juce::sendNotificationSync);

    EXPECT_EQ (scripts.heard.sliderChanges, 1);
    EXPECT_DOUBLE_EQ (slider.getControlValue (anyAddress).getNormal(), 0.4);
}

//==============================================================================
TEST (DebugEdit, StartsWithTheElementTextAndTellsItsListeners)
{
    CountingScriptHost scripts;
    StylableDebugEditComponent edit;
    // A password character of 0 means that the text is shown as typed.
    EXPECT_EQ (edit.getPasswordCharacter(), 0u);
    EXPECT_TRUE (edit.juce::TextEditor::getText().isEmpty());

    edit.initialiseFromElement ({}, "120", nullptr, &scripts, nullptr);
    // The editor announces a changed text by posted message, so the single notice for the initial
    // 120 arrives here. Unlike a state set later, this first text is meant to be heard.
    ASSERT_TRUE (flushPostedMessages());

    EXPECT_EQ (edit.juce::TextEditor::getText(), "120");
    EXPECT_EQ (scripts.heard.textChanges, 1);
    EXPECT_EQ (edit.getControlValue (anyAddress), ControlValue::string ("120"));
}

struct EditCase
{
    const char* name;
    ControlValue value;
    bool taken;
    const char* text;
};

std::ostream& operator<< (std::ostream& out, const EditCase& c) { return out << c.name; }

class DebugEditStates : public ::testing::TestWithParam<EditCase>
{
};

TEST_P (DebugEditStates, TakeStringsWithoutTellingListeners)
{
    CountingScriptHost scripts;
    StylableDebugEditComponent edit;
    edit.initialiseFromElement ({}, "start", nullptr, &scripts, nullptr);
    ASSERT_TRUE (flushPostedMessages());
    // The initial text has already been announced by now. Counting from here separates that notice
    // from one the state change might cause, which must not come.
    const int changesBefore = scripts.heard.textChanges;

    EXPECT_EQ (edit.setControlState (anyAddress, GetParam().value), GetParam().taken);
    ASSERT_TRUE (flushPostedMessages());

    EXPECT_EQ (edit.juce::TextEditor::getText(), GetParam().text);
    EXPECT_EQ (edit.getControlValue (anyAddress), ControlValue::string (GetParam().text));
    EXPECT_EQ (scripts.heard.textChanges, changesBefore);
}

INSTANTIATE_TEST_SUITE_P (
    Table, DebugEditStates,
    ::testing::Values (EditCase { "String", ControlValue::string ("B minor"), true, "B minor" },
                       EditCase { "EmptyString", ControlValue::string (""), true, "" },
                       EditCase { "RealIgnored", ControlValue::real (98.5), false, "start" },
                       EditCase { "LogicIgnored", ControlValue::logic (true), false, "start" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** States set from another thread (a script's): the value reads back at once on that
    thread, and the widget shows it once the message thread has run. */
TEST (DebugWidgetsFromAnotherThread, KeepTheValueAndShowItOnTheMessageThread)
{
    StylableDebugButtonComponent button;
    sorvane::StylableDebugSliderComponentRotary slider;
    StylableDebugEditComponent edit;
    button.initialiseFromElement ({}, "Play", nullptr, nullptr, nullptr);
    slider.initialiseFromElement ({}, {}, nullptr, nullptr, nullptr);
    edit.initialiseFromElement ({}, {}, nullptr, nullptr, nullptr);
    // Empties the queue first, so that a message left from the set-up cannot be mistaken for the
    // delivery of a state, or overwrite one.
    ASSERT_TRUE (flushPostedMessages());

    ControlValue buttonRead, sliderRead, editRead;
    // The lambda writes the three results through references. They are read after join(), which
    // makes the thread's writes visible here and keeps the variables alive long enough.
    std::thread script ([&] {
        button.setControlState (anyAddress, ControlValue::logic (true));
        button.setControlState (anyAddress, ControlValue::string ("Stop"));
        slider.setControlState (anyAddress, ControlValue::normal (0.3));
        edit.setControlState (anyAddress, ControlValue::string ("typed"));
        // The string came after the logic value, yet the toggle is what reads back, so the later
        // state must not displace the earlier one while both wait for delivery.
        buttonRead = button.getControlValue (anyAddress);
        sliderRead = slider.getControlValue (anyAddress);
        editRead = edit.getControlValue (anyAddress);
    });
    // The message thread is blocked here and handles nothing, so setControlState must post its
    // work and return; if it waited for the message thread, the test would hang.
    script.join();

    EXPECT_EQ (buttonRead, ControlValue::logic (true));
    EXPECT_EQ (sliderRead, ControlValue::normal (0.3));
    EXPECT_EQ (editRead, ControlValue::string ("typed"));
    // Nothing of the components changed off the message thread.
    EXPECT_FALSE (button.getToggleState());
    // Still the start of the range, although the value read on the other thread was 0.3. The
    // widget and the stored value differ until the queue runs.
    EXPECT_EQ (slider.getValue(), 0.0);

    // The edit's state was set last, so once its text appears the button and slider should have
    // been served as well. That order is why the checks below need no waiting of their own.
    ASSERT_TRUE (pumpUntil ([&] { return edit.juce::TextEditor::getText() == "typed"; }));
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (button.getText(), "Stop");
    EXPECT_DOUBLE_EQ (slider.getValue(), 3.0);
}

TEST (DebugWidgetsFromAnotherThread, AWidgetDeletedBeforeDeliveryIsSkipped)
{
    auto slider = std::make_unique<sorvane::StylableDebugSliderComponentHorizontal>();
    auto edit = std::make_unique<StylableDebugEditComponent>();
    // Sets states but lets nothing deliver them, since the message queue does not run before both
    // widgets are gone.
    std::thread script ([&] {
        slider->setControlState (anyAddress, ControlValue::normal (0.9));
        edit->setControlState (anyAddress, ControlValue::string ("late"));
    });
    script.join();

    // Deletion has to come before the flush: the queued updates then refer to widgets that no
    // longer exist and must notice this instead of touching them.
    slider.reset();
    edit.reset();
    EXPECT_TRUE (flushPostedMessages());
}
} // namespace debug_widgets_test
