/*
 * Checks the controls that edit mapping parameters: how they turn values into text and back, when
 * they tell their listeners and where they place their child components. The parameterised text
 * tests run once under the locale already set and once under a comma-decimal one, and expect the
 * same result both times. A knob has two texts: the value box shows prefixed hexadecimal or a
 * fixed number of decimals, while the value text is a short decimal number. Knob notifications are
 * posted, so a test changes the value and then runs the message loop before it counts what the
 * listener heard.
 */
#include "EditorTestSupport.h"
#include "mapping/editors/ParameterNumber.h"
#include "mapping/editors/ParameterSlider.h"
#include "mapping/editors/ParameterToggleButton.h"
#include "testing/CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace parameter_controls_test
{
using namespace editor_testing;
using quelbrane_testing::pumpUntil;

// The default maximum is 0x3FFF, so the top of the range fills four hexadecimal digits; tests that
// need another range pass their own maximum.
std::unique_ptr<mapping::HexaParameterSlider> hexaKnob (double maximum = 16383.0)
{
    auto knob = std::make_unique<mapping::HexaParameterSlider> ("Range End");
    knob->setRange (0.0, maximum, 1.0);
    return knob;
}

// ---------------------------------------------------------------------------------
// Number texts

struct NumberCase
{
    double value;
    const char* text;
};

// GoogleTest finds this overload through argument-dependent lookup, so it has to stay in the
// namespace of NumberCase. Without it a failing case would be reported as raw bytes.
void PrintTo (const NumberCase& c, std::ostream* os) { *os << c.text; }

// The bool of the tuple chooses the locale: true runs the case with a comma as the decimal
// separator.
class ParameterNumberText : public ::testing::TestWithParam<std::tuple<NumberCase, bool>>
{
};

TEST_P (ParameterNumberText, IsSixDigitGeneralNotationInEveryLocale)
{
    const auto& [c, commaLocale] = GetParam();
    // The optional stands outside the if so that the locale object lives until the test body ends.
    // Declared inside the branch, it would be gone before the number is formatted.
    std::optional<quelbrane_testing::CommaDecimalLocale> locale;
    if (commaLocale)
        locale.emplace();
    EXPECT_EQ (mapping::formatParameterNumber (c.value), c.text);
}

// Eleven numbers in two locales make 22 tests. Products such as 57 * 0.01 need not be the double
// closest to 0.57, and six significant digits hide the difference. The exponent form starts at
// 1e6, where six digits no longer reach the units, so 1234567 is rounded to 1.23457e+06; at the
// small end 1e-5 is already written with an exponent.
INSTANTIATE_TEST_SUITE_P (Numbers, ParameterNumberText,
                          ::testing::Combine (::testing::Values (NumberCase { 100.0, "100" }, NumberCase { 0.5, "0.5" },
                                                                 NumberCase { 37 * 0.01, "0.37" },
                                                                 NumberCase { 57 * 0.01, "0.57" },
                                                                 NumberCase { 0.37000000000000005, "0.37" },
                                                                 NumberCase { 3 * 0.1, "0.3" },
                                                                 NumberCase { 1.0e6, "1e+06" },
                                                                 NumberCase { 1234567.0, "1.23457e+06" },
                                                                 NumberCase { -7.0, "-7" }, NumberCase { 0.0, "0" },
                                                                 NumberCase { 1.0e-5, "1e-05" }),
                                              ::testing::Bool()));

// ---------------------------------------------------------------------------------
// Hexadecimal knob

TEST (HexaParameterSlider, ShowsTheValueInUpperCaseHexadecimalWithPrefix)
{
    auto knob = hexaKnob();
    knob->setValue (16383.0);
    EXPECT_EQ (knob->getSlider().getTextFromValue (16383.0), "0x3FFF");
    auto* box = valueBoxOf (*knob);
    // A fatal assertion, because the next line dereferences the pointer.
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getText(), "0x3FFF");
    // The value text stays a decimal number.
    EXPECT_EQ (knob->getValueText(), "16383");
}

struct TypedCase
{
    const char* typed;
    double expected;
};

void PrintTo (const TypedCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

// Types a text into the value box of a hexadecimal knob, with the same locale flag as the number
// tests.
class HexaKnobTyping : public ::testing::TestWithParam<std::tuple<TypedCase, bool>>
{
};

TEST_P (HexaKnobTyping, ReadsHexadecimalDigitsWithOrWithoutPrefix)
{
    const auto& [c, commaLocale] = GetParam();
    std::optional<quelbrane_testing::CommaDecimalLocale> locale;
    if (commaLocale)
        locale.emplace();

    auto knob = hexaKnob();
    // The default also becomes the current value, so the knob starts at 1000, which no case
    // expects. Otherwise "0x", which must give 0, would pass on a fresh knob even if the typed
    // text were ignored.
    knob->setDefaultValue (1000.0);
    typeInto (*knob, c.typed);
    EXPECT_EQ (knob->getValue(), c.expected) << c.typed;
}

// Characters that are no hexadecimal digits are skipped and do not end the number: "0x1g2" reads
// as 0x12, which is 18. A prefix without digits gives 0, and 0xFFFFF (1048575) is limited to the
// maximum, 16383.
INSTANTIATE_TEST_SUITE_P (Texts, HexaKnobTyping,
                          ::testing::Combine (::testing::Values (TypedCase { "0x7f", 127.0 }, TypedCase { "ff", 255.0 },
                                                                 TypedCase { "0x", 0.0 }, TypedCase { "0x3FFF", 16383.0 },
                                                                 TypedCase { "0x1g2", 0x12 },
                                                                 TypedCase { "0xFFFFF", 16383.0 }),
                                              ::testing::Bool()));

TEST (HexaParameterSlider, StepsByOneWhateverIntervalIsGiven)
{
    mapping::HexaParameterSlider knob ("Range Begin");
    // The requested interval of 0.5 has to be replaced by 1, since the hexadecimal text has no
    // place for a fraction.
    knob.setRange (0.0, 100.0, 0.5);
    EXPECT_EQ (knob.getSlider().getInterval(), 1.0);
    knob.setValue (10.5);
    // Checks just that the value is whole; whether 10.5 goes to 10 or to 11 is left open.
    EXPECT_EQ (std::fmod (knob.getValue(), 1.0), 0.0);
}

// Setting a range must not put the value box back to decimal text: 100 has to stay 0x64 (6 * 16 +
// 4), and 100 fits both ranges, so the value itself does not move.
TEST (HexaParameterSlider, ARangeChangeKeepsTheHexadecimalValueBox)
{
    auto knob = hexaKnob (127.0);
    knob->setValue (100.0);
    knob->setRange (0.0, 255.0, 1.0);
    EXPECT_EQ (valueBoxOf (*knob)->getText(), "0x64");
}

// The steps build on each other. The box must change its text as soon as the mode changes, with no
// new value set: 255 turns from hexadecimal into "255". Typing "ff" in decimal mode then leaves 0,
// which is why the box reads "0x0" after the switch back.
TEST (CustomSlider, SwitchingToDecimalRefreshesTheValueBox)
{
    auto knob = hexaKnob();
    knob->setValue (255.0);
    knob->setHexadecimal (false);
    EXPECT_FALSE (knob->getSlider().isHexadecimal());
    EXPECT_EQ (knob->getSlider().getTextPrefix(), "");
    EXPECT_EQ (valueBoxOf (*knob)->getText(), "255");
    typeInto (*knob, "ff");
    EXPECT_EQ (knob->getValue(), 0.0) << "decimal text reading takes no hexadecimal digits";
    knob->setHexadecimal (true);
    EXPECT_EQ (knob->getSlider().getTextPrefix(), "0x");
    EXPECT_EQ (valueBoxOf (*knob)->getText(), "0x0");
}

TEST (CustomSlider, CutsTypedHexadecimalAtTheLastSuffixIgnoringCase)
{
    mapping::CustomSlider slider ("knob");
    slider.setRange (0.0, 65535.0, 1.0);
    slider.setHexadecimal (true);
    slider.setTextValueSuffix (" h");
    EXPECT_EQ (slider.getTextFromValue (171.0), "0xAB h");
    // "0xab H" loses the suffix, so its "h" is not read (it is no digit anyway);
    // the cut also drops digits written after the suffix.
    EXPECT_EQ (slider.getValueFromText ("0xab H"), 0xab);
    // If the tail were kept, the digits would read as 0xAB12, or 43794. The range goes up to
    // 65535, so limiting to the range could not hide that mistake.
    EXPECT_EQ (slider.getValueFromText ("0xab h 12"), 0xab);
}

// ---------------------------------------------------------------------------------
// Decimal knob

TEST (ParameterSlider, ShowsAsManyDecimalsAsTheIntervalNeeds)
{
    // Held for the whole test, so both texts must use a point even though the locale writes a
    // comma.
    quelbrane_testing::CommaDecimalLocale locale;
    mapping::ParameterSlider knob ("Repeat Acceleration");
    knob.setRange (0.0, 2.0, 0.1);
    knob.setValue (0.1);
    EXPECT_EQ (valueBoxOf (knob)->getText(), "0.1");
    EXPECT_EQ (knob.getValueText(), "0.1");
    knob.setValue (2.0);
    // The two texts differ here: the box keeps the one decimal that a step of 0.1 calls for, while
    // the value text drops the zero.
    EXPECT_EQ (valueBoxOf (knob)->getText(), "2.0");
    EXPECT_EQ (knob.getValueText(), "2");
    // Counting in steps of 0.1 can leave a tail, as 3 * 0.1 gives 0.30000000000000004 in binary
    // floating point; the value text must not show it.
    knob.setValue (0.3);
    EXPECT_EQ (knob.getValueText(), "0.3");
}

struct ValueTextCase
{
    const char* text;
    double expected;
};

void PrintTo (const ValueTextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// Covers setValueText, the way a value is set from a text in code, as opposed to typing into the
// box.
class SliderValueText : public ::testing::TestWithParam<std::tuple<ValueTextCase, bool>>
{
};

TEST_P (SliderValueText, TakesTheLeadingNumberLimitedToTheRange)
{
    const auto& [c, commaLocale] = GetParam();
    std::optional<quelbrane_testing::CommaDecimalLocale> locale;
    if (commaLocale)
        locale.emplace();

    mapping::ParameterSlider knob ("Repeat Time");
    knob.setRange (1.0, 5000.0, 1.0);
    // Starting at 100, which no case expects, shows that an unreadable text moves the knob to its
    // minimum and does not leave it alone.
    knob.setDefaultValue (100.0);
    knob.setValueText (c.text);
    EXPECT_EQ (knob.getValue(), c.expected) << c.text;
    EXPECT_FALSE (std::isnan (knob.getValue()));
}

// The text is read first, then fitted to the range and the step of 1: "12.6" becomes 13, "-3"
// rises to 1 and "99999" falls to 5000. Unreadable and empty texts and "nan" end at the minimum,
// while "inf" ends at the maximum.
INSTANTIATE_TEST_SUITE_P (Texts, SliderValueText,
                          ::testing::Combine (::testing::Values (ValueTextCase { "250", 250.0 },
                                                                 ValueTextCase { " 250ms", 250.0 },
                                                                 ValueTextCase { "12.6", 13.0 },
                                                                 ValueTextCase { "abc", 1.0 },
                                                                 ValueTextCase { "", 1.0 },
                                                                 ValueTextCase { "99999", 5000.0 },
                                                                 ValueTextCase { "-3", 1.0 },
                                                                 ValueTextCase { "nan", 1.0 },
                                                                 ValueTextCase { "inf", 5000.0 }),
                                              ::testing::Bool()));

TEST (ParameterSlider, TellsItsListenersLaterAndOnlyWhenTheValueChanged)
{
    mapping::ParameterSlider knob ("Value");
    knob.setRange (0.0, 100.0, 1.0);
    ControlListener listener;
    knob.addListener (&listener);

    knob.setValue (5.0);
    EXPECT_TRUE (listener.changed.empty()) << "the notification is asynchronous";
    ASSERT_TRUE (pumpUntil ([&] { return listener.changed.size() == 1; }));
    EXPECT_EQ (listener.changed[0], &knob);

    // Both ways of setting the same value are tried. Posted messages are then delivered, so that a
    // wrongly sent notification would have arrived before the count is checked.
    knob.setValue (5.0);
    knob.setValueText ("5");
    deliverPosted();
    EXPECT_EQ (listener.changed.size(), 1u) << "an unchanged value tells no one";

    knob.setValueText ("6");
    // Setting by text is asynchronous as well: the count is still the old one until the message
    // loop runs.
    EXPECT_EQ (listener.changed.size(), 1u);
    ASSERT_TRUE (pumpUntil ([&] { return listener.changed.size() == 2; }));

    knob.removeListener (&listener);
    knob.setValue (7.0);
    deliverPosted();
    EXPECT_EQ (listener.changed.size(), 2u);
}

TEST (ParameterSlider, TypingAValueTellsTheListeners)
{
    mapping::ParameterSlider knob ("Value");
    knob.setRange (0.0, 100.0, 1.0);
    ControlListener listener;
    knob.addListener (&listener);
    typeInto (knob, "42");
    deliverPosted();
    EXPECT_EQ (knob.getValue(), 42.0);
    EXPECT_EQ (listener.changed.size(), 1u);
}

// A new default also moves the current value, but listeners hear nothing of it. Coming back to the
// default by double click is a change like any other and is reported.
TEST (ParameterSlider, DefaultValueMovesSilentlyAndComesBackOnDoubleClick)
{
    mapping::ParameterSlider knob ("First Repeat Time");
    knob.setRange (1.0, 5000.0, 1.0);
    ControlListener listener;
    knob.addListener (&listener);

    knob.setDefaultValue (500.0);
    deliverPosted();
    EXPECT_EQ (knob.getValue(), 500.0);
    EXPECT_TRUE (listener.changed.empty());

    // Moves away from the default first; a double click at 500 would change nothing and so prove
    // nothing.
    knob.setValue (100.0);
    ASSERT_TRUE (pumpUntil ([&] { return listener.changed.size() == 1; }));
    knob.getSlider().mouseDoubleClick (mouseOn (knob.getSlider(), {}));
    EXPECT_EQ (knob.getValue(), 500.0);
    deliverPosted();
    EXPECT_EQ (listener.changed.size(), 2u);
}

TEST (ParameterSlider, IsARotaryKnobWithAnEditableValueBoxOnItsLeft)
{
    mapping::ParameterSlider knob ("Time Out");
    auto& slider = knob.getSlider();
    EXPECT_EQ (slider.getName(), "Time Out");
    EXPECT_EQ (slider.getParentComponent(), &knob);
    EXPECT_TRUE (slider.isVisible());
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxLeft);
    EXPECT_EQ (slider.getTextBoxWidth(), 100);
    EXPECT_EQ (slider.getTextBoxHeight(), 15);
    EXPECT_TRUE (slider.isTextBoxEditable());
}

struct KnobWidthCase
{
    int width;
    juce::Rectangle<int> knob;
};

void PrintTo (const KnobWidthCase& c, std::ostream* os) { *os << "width " << c.width; }

class KnobPlacement : public ::testing::TestWithParam<KnobWidthCase>
{
};

// The expected bounds are relative to the parameter control, so its own position (2, 14) does not
// appear in them. The left edge is half the spare width, rounded down: (116 - 90) / 2 = 13, and
// (201 - 90) / 2 = 55. At 90 or less the knob takes the full width.
TEST_P (KnobPlacement, KnobIsAtMost90WideAndCentred)
{
    const auto& c = GetParam();
    mapping::ParameterSlider knob ("Value");
    knob.setBounds (2, 14, c.width, 20);
    EXPECT_EQ (knob.getSlider().getBounds(), c.knob);
}

INSTANTIATE_TEST_SUITE_P (Widths, KnobPlacement,
                          ::testing::Values (KnobWidthCase { 116, { 13, 0, 90, 20 } }, KnobWidthCase { 90, { 0, 0, 90, 20 } },
                                             KnobWidthCase { 60, { 0, 0, 60, 20 } }, KnobWidthCase { 201, { 55, 0, 90, 20 } }));

// ---------------------------------------------------------------------------------
// Toggle

TEST (ParameterToggleButton, ValueTextIsOnOrOffAndOnlyExactOnSetsIt)
{
    mapping::ParameterToggleButton toggle ("Enable");
    EXPECT_EQ (toggle.getButton().getButtonText(), "Enable");
    EXPECT_EQ (toggle.getValueText(), "off");

    ControlListener listener;
    toggle.addListener (&listener);
    toggle.setValueText ("On");
    EXPECT_FALSE (toggle.getToggleState());
    toggle.setValueText ("on");
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (toggle.getValueText(), "on");
    // Any text other than the exact "on" means off and is not ignored: "ON" switches a toggle that
    // is on back to off.
    toggle.setValueText ("ON");
    EXPECT_FALSE (toggle.getToggleState());
    toggle.setToggleState (true);
    deliverPosted();
    EXPECT_TRUE (listener.changed.empty()) << "setting in code tells no one";
}

TEST (ParameterToggleButton, AClickTogglesAndTellsTheListeners)
{
    mapping::ParameterToggleButton toggle ("ON/OFF");
    ControlListener listener;
    toggle.addListener (&listener);
    // JUCE posts the click instead of running it here, so the message loop has to run before the
    // state changes.
    toggle.getButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return listener.changed.size() == 1; }));
    EXPECT_EQ (listener.changed[0], &toggle);
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (toggle.getValueText(), "on");
}

// Centring rounds down: (116 - 70) / 2 = 23, and the single spare pixel at width 71 leaves the
// button at 0.
TEST (ParameterToggleButton, ButtonIs70WideAndCentred)
{
    mapping::ParameterToggleButton toggle ("Enable");
    toggle.setBounds (2, 2, 116, 20);
    EXPECT_EQ (toggle.getButton().getBounds(), juce::Rectangle<int> (23, 0, 70, 20));
    toggle.setSize (71, 20);
    EXPECT_EQ (toggle.getButton().getBounds(), juce::Rectangle<int> (0, 0, 70, 20));
}

// ---------------------------------------------------------------------------------
// Captioned holder

TEST (ParameterComponent, PlacesTheCaptionAboveTheControl)
{
    // The raw pointer is taken before the move and stays valid while the holder lives, because the
    // holder takes over the control.
    auto knob = std::make_unique<mapping::ParameterSlider> ("Range Begin");
    auto* control = knob.get();
    mapping::ParameterComponent holder (std::move (knob));
    EXPECT_EQ (control->getParentComponent(), &holder);
    EXPECT_EQ (&holder.getControl(), control);
    EXPECT_EQ (holder.getCaption(), nullptr);

    holder.setSize (120, 25);
    EXPECT_EQ (control->getBounds(), juce::Rectangle<int> (2, 2, 116, 20));

    // With a margin of 2 the caption covers y 2 to 12; after a gap of 2 the control covers 14 to
    // 34, inside a height of 35. Without a caption the control starts at 2.
    holder.setCaption ("Range Begin");
    holder.setSize (120, 35);
    auto* caption = holder.getCaption();
    ASSERT_NE (caption, nullptr);
    EXPECT_EQ (caption->getParentComponent(), &holder);
    EXPECT_EQ (caption->getName(), "Range Begin");
    EXPECT_EQ (caption->getText(), "Range Begin:");
    EXPECT_EQ (caption->getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_TRUE (caption->getFont().isItalic());
    EXPECT_EQ (caption->getFont().getHeight(), 10.0f);
    EXPECT_EQ (caption->getBounds(), juce::Rectangle<int> (2, 2, 116, 10));
    EXPECT_EQ (control->getBounds(), juce::Rectangle<int> (2, 14, 116, 20));
    EXPECT_EQ (control->getSlider().getBounds(), juce::Rectangle<int> (13, 0, 90, 20));

    caption->setText ({}, juce::dontSendNotification);
    // The size has not changed, so the layout is run by hand. An empty caption shrinks to height 0
    // but keeps the gap, which puts the control at 2 + 0 + 2 = 4 and not at 2.
    holder.resized();
    EXPECT_EQ (caption->getBounds(), juce::Rectangle<int> (2, 2, 116, 0));
    EXPECT_EQ (control->getBounds(), juce::Rectangle<int> (2, 4, 116, 20));
}

TEST (ParameterComponent, DeletesItsControl)
{
    // Reports its own destruction through a reference, so the flag has to outlive the object.
    struct Watched : mapping::ParameterToggleButton
    {
        explicit Watched (bool& flag) : mapping::ParameterToggleButton ("Enable"), deleted (flag) {}
        ~Watched() override { deleted = true; }
        bool& deleted;
    };
    // Declared outside the inner block: the holder ends with that block, and the flag is read
    // afterwards.
    bool deleted = false;
    {
        mapping::ParameterComponent holder (std::make_unique<Watched> (deleted));
        holder.setCaption ("Enable");
    }
    EXPECT_TRUE (deleted);
}
} // namespace parameter_controls_test
