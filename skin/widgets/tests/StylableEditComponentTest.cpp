/*
 * Checks the edit widget mostly through direct calls: how it is set up from an element, what
 * typing, keys and control values do to its text, how a style reaches its colours and font, and
 * how calls from other threads get to it. Most tests initialise a lone editor from an element
 * built in memory, while the popover tests load a whole page through the harness. Change events
 * and calls from other threads arrive as posted messages, so a test has to pump messages before it
 * looks at their effect. The case tables supply the inputs of the parameterised tests.
 */
#include "StagePageTestSupport.h"

#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/tests/RecordingScriptHost.h"
#include "skin/widgets/StylableCalloutBox.h"
#include "skin/widgets/StylableEditComponent.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <thread>

namespace stylable_edit_component_test
{
using control::ControlAddress;
using control::ControlValue;
using quelbrane_testing::flushPostedMessages;
using quelbrane_testing::pumpUntil;
using sorvane::LayoutComponentStyle;
using sorvane::StylableEditComponent;

/** An "edit" element with the given parameters (name, value pairs). */
std::unique_ptr<juce::XmlElement> editElement (std::initializer_list<std::pair<const char*, juce::String>> params)
{
    auto element = std::make_unique<juce::XmlElement> ("edit");
    for (const auto& [name, value] : params)
    {
        // The pair { "formater", "BpmFormater" } becomes a child param with name="formater" and
        // value="BpmFormater". The child belongs to the element, which the caller owns.
        auto* param = element->createNewChildElement ("param");
        param->setAttribute ("name", name);
        param->setAttribute ("value", value);
    }
    return element;
}

// The image starts cleared, so pixels the component leaves unpainted stay transparent and
// pixelsOfColour does not count them. The component needs a size before this is called.
juce::Image paintToImage (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

/** How many pixels of the area are nearer the colour than the tolerance, per channel. */
int pixelsOfColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 40)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // The comparison is strict: for pure red with a tolerance of 40, red must be 216 to
            // 255 and green and blue 0 to 39. The alpha test leaves out pixels that were hardly
            // painted.
            if (std::abs (p.getRed() - colour.getRed()) < tolerance && std::abs (p.getGreen() - colour.getGreen()) < tolerance
                && std::abs (p.getBlue() - colour.getBlue()) < tolerance && p.getAlpha() > 200)
                ++count;
        }
    return count;
}

// Counts return and text-change events. The editor keeps only a pointer to it, so it has to be
// removed before it goes out of scope if the editor lives longer.
struct ListenerCount final : juce::TextEditor::Listener
{
    void textEditorReturnKeyPressed (juce::TextEditor&) override { ++returns; }
    void textEditorTextChanged (juce::TextEditor&) override { ++changes; }
    int returns = 0, changes = 0;
};

//==============================================================================
struct FilterCase
{
    // Becomes the suffix of the test's name, so it must be unique within its table and hold only
    // letters, digits or underscores.
    const char* name;
    juce::String formater, typed, expected;
};

// GoogleTest prints a failing parameter with this operator; without it the message would show the
// raw bytes of the struct.
std::ostream& operator<< (std::ostream& out, const FilterCase& c) { return out << c.name; }

class EditInputFilter : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P (EditInputFilter, TypedOrPastedTextIsFilteredForTempoEntry)
{
    const auto& c = GetParam();
    const auto element = editElement ({ { "formater", c.formater } });
    StylableEditComponent edit;
    edit.initialiseFromElement ({}, {}, nullptr, nullptr, element.get());

    // Goes through the editor's input filter as typed or pasted text does, which setText would not
    // do.
    edit.insertTextAtCaret (c.typed);

    EXPECT_EQ (edit.getText(), c.expected);
}

// The filter works on single characters and does not check that a number results: "-3,25" becomes
// "-3.25" and "120 bpm" loses its blank and letters, but "1.2.3" passes whole. The formater's name
// is compared with its case, so "bpmformater" installs no filter.
INSTANTIATE_TEST_SUITE_P (
    Cases, EditInputFilter,
    ::testing::Values (FilterCase { "CommaBecomesPoint", "BpmFormater", "1,5", "1.5" },
                       FilterCase { "UnitIsDropped", "BpmFormater", "120 bpm", "120" },
                       FilterCase { "LettersGiveNothing", "BpmFormater", "abc", "" },
                       FilterCase { "SeveralPointsAreAccepted", "BpmFormater", "1.2.3", "1.2.3" },
                       FilterCase { "MinusAndCommaKept", "BpmFormater", "-3,25", "-3.25" },
                       FilterCase { "EmptyStaysEmpty", "BpmFormater", "", "" },
                       FilterCase { "OtherFormaterFiltersNothing", "bpmformater", "120 bpm", "120 bpm" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct RealCase
{
    const char* name;
    double value;
    int places;
    juce::String expected;
};

std::ostream& operator<< (std::ostream& out, const RealCase& c) { return out << c.name; }

class EditRealValue : public ::testing::TestWithParam<RealCase>
{
};

TEST_P (EditRealValue, ShowsTheValueWithTheDecimalPlacesAndReadsItBack)
{
    const auto& c = GetParam();
    const auto element = editElement ({ { "numberOfDecimalPlaces", juce::String (c.places) } });
    StylableEditComponent edit;
    edit.initialiseFromElement ({}, "start", nullptr, nullptr, element.get());

    // On the message thread the value is applied before the call returns, so the text can be
    // checked without pumping messages.
    EXPECT_TRUE (edit.setControlState (ControlAddress(), ControlValue::real (c.value)));

    EXPECT_EQ (edit.getText(), c.expected);
    EXPECT_EQ (StylableEditComponent::formatReal (c.value, c.places), c.expected);
    const auto read = edit.getControlValue (ControlAddress());
    ASSERT_TRUE (read.isReal());
    // The value read back is that of the text shown, not the one that was set: 3.14159 with three
    // places shows "3.142" and reads 3.142, so the hidden digits are lost.
    EXPECT_DOUBLE_EQ (read.getReal(), c.expected.getDoubleValue());
}

// Places do not always mean digits after the point. With 0 places 120 keeps a bare point, "120.",
// and 120.5 keeps its half. With 7 places 3.14159265 gets seven significant digits, "3.141593",
// while the whole number 120 with 8 places gets eight zeros. With -2 places two thirds shows six
// digits, and the editor still reads as a real.
INSTANTIATE_TEST_SUITE_P (
    Cases, EditRealValue,
    ::testing::Values (RealCase { "WholeWithTwoPlaces", 120.0, 2, "120.00" },
                       RealCase { "WholeWithNoPlacesKeepsThePoint", 120.0, 0, "120." },
                       RealCase { "HalfWithNoPlaces", 120.5, 0, "120.5" },
                       RealCase { "RoundedToThreePlaces", 3.14159, 3, "3.142" },
                       RealCase { "NegativeWithOnePlace", -6.26, 1, "-6.3" },
                       RealCase { "SevenPlacesCountSignificantDigits", 3.14159265, 7, "3.141593" },
                       RealCase { "WholeWithEightPlaces", 120.0, 8, "120.00000000" },
                       RealCase { "NegativePlacesKeepSixDigits", 2.0 / 3.0, -2, "0.666667" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct ValueCase
{
    const char* name;
    // An empty places text means that the test passes no element at all, so the editor keeps its
    // default.
    juce::String places, text;
    ControlValue expected;
};

std::ostream& operator<< (std::ostream& out, const ValueCase& c) { return out << c.name; }

class EditControlValue : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P (EditControlValue, IsTheTextOrTheNumberItStartsWith)
{
    const auto& c = GetParam();
    const auto element = editElement ({ { "numberOfDecimalPlaces", c.places } });
    StylableEditComponent edit;
    edit.initialiseFromElement ({}, c.text, nullptr, nullptr, c.places.isEmpty() ? nullptr : element.get());

    const auto value = edit.getControlValue (ControlAddress());

    // Stops the test on a wrong type, so that the getter chosen below fits both values.
    ASSERT_EQ (value.getType(), c.expected.getType());
    if (value.isString())
        EXPECT_EQ (value.getString(), c.expected.getString());
    else
        EXPECT_DOUBLE_EQ (value.getReal(), c.expected.getReal());
}

// Without the parameter, or with -1, the value is the text itself. With 0 or more it is the number
// at the start of the text: "12.5 bpm" gives 12.5, and "abc" has none and gives 0. The places text
// "many" parses as 0, so "7" reads as the real 7 and not as a string.
INSTANTIATE_TEST_SUITE_P (
    Cases, EditControlValue,
    ::testing::Values (ValueCase { "TextByDefault", {}, "12 bpm", ControlValue::string ("12 bpm") },
                       ValueCase { "TextWithMinusOne", "-1", "abc", ControlValue::string ("abc") },
                       ValueCase { "LeadingNumberWithZero", "0", "12.5 bpm", ControlValue::real (12.5) },
                       ValueCase { "NoNumberReadsZero", "2", "abc", ControlValue::real (0.0) },
                       ValueCase { "UnparsedPlacesMeanZero", "many", "7", ControlValue::real (7.0) }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (EditControlState, StringReplacesTheTextWithoutTellingListeners)
{
    StylableEditComponent edit;
    edit.initialiseFromElement ({}, "old", nullptr, nullptr, nullptr);
    ListenerCount listener;
    // Delivers the change message that the initial text posted, before the listener is added;
    // otherwise it would be counted below as if setControlState had caused it.
    ASSERT_TRUE (flushPostedMessages());
    edit.addListener (&listener);

    EXPECT_TRUE (edit.setControlState (ControlAddress(), ControlValue::string ("new")));
    // A change message would arrive only here, so the zero count below means nothing without this
    // pump.
    ASSERT_TRUE (flushPostedMessages());

    EXPECT_EQ (edit.getText(), "new");
    EXPECT_EQ (listener.changes, 0);
    // The listener was declared after the editor and is destroyed first, so it has to leave the
    // editor's list before that.
    edit.removeListener (&listener);
}

TEST (EditControlState, LogicSelectsAllOrClearsTheSelectionAndNormalIsIgnored)
{
    StylableEditComponent edit;
    edit.initialiseFromElement ({}, "hello", nullptr, nullptr, nullptr);
    // The initial text leaves the caret behind its last character; the checks below rely on this
    // position.
    ASSERT_EQ (edit.getCaretPosition(), 5);

    EXPECT_TRUE (edit.setControlState (ControlAddress(), ControlValue::logic (true)));
    EXPECT_EQ (edit.getHighlightedRegion(), juce::Range<int> (0, 5));

    // Clearing the selection leaves the caret at 5, the end of the text, rather than moving it to
    // the start of the old selection.
    EXPECT_TRUE (edit.setControlState (ControlAddress(), ControlValue::logic (false)));
    EXPECT_TRUE (edit.getHighlightedRegion().isEmpty());
    EXPECT_EQ (edit.getCaretPosition(), 5);

    EXPECT_FALSE (edit.setControlState (ControlAddress(), ControlValue::normal (0.5)));
    EXPECT_EQ (edit.getText(), "hello");
}

TEST (EditInitialise, ElementTextArrivesWithAChangeMessageAndTheCaretAtTheEnd)
{
    StylableEditComponent edit;
    ListenerCount listener;
    edit.addListener (&listener);

    edit.initialiseFromElement ({}, "abc", nullptr, nullptr, nullptr);
    // The change event is posted, not sent from within initialiseFromElement, so a listener hears
    // of it only after the messages have run.
    EXPECT_EQ (listener.changes, 0);
    ASSERT_TRUE (flushPostedMessages());

    EXPECT_EQ (listener.changes, 1);
    EXPECT_EQ (edit.getText(), "abc");
    EXPECT_EQ (edit.getCaretPosition(), 3);
    edit.removeListener (&listener);
}

TEST (EditParameters, ParamsWithoutAValueAreSkippedAndOthersRead)
{
    auto element = editElement ({ { "setMultiLine", "true" }, { "needsModifierToCreateNewline", "false" } });
    // This param has a name but no value attribute. It is skipped, so the places stay at -1;
    // reading the absent value as an empty number would give 0 and turn the editor's control value
    // from text into a real.
    element->createNewChildElement ("param")->setAttribute ("name", "numberOfDecimalPlaces");
    StylableEditComponent edit;

    edit.initialiseFromElement ({}, {}, nullptr, nullptr, element.get());

    EXPECT_TRUE (edit.isMultiLine());
    EXPECT_FALSE (edit.getNeedsModifierToCreateNewline());
    EXPECT_EQ (edit.getNumberOfDecimalPlaces(), -1);
    EXPECT_TRUE (edit.interceptsMouseClicks());
    EXPECT_EQ (edit.getTypeName(), "edit");
}

struct FlagCase
{
    const char* name;
    juce::String text;
    bool expected;
};

std::ostream& operator<< (std::ostream& out, const FlagCase& c) { return out << c.name; }

class EditFlagParameters : public ::testing::TestWithParam<FlagCase>
{
};

// Both parameters get the same text, so one table checks the reading of both flags.
TEST_P (EditFlagParameters, ReadTrueWhenTheTextStartsWithOneTOrY)
{
    const auto& c = GetParam();
    const auto element = editElement ({ { "setMultiLine", c.text }, { "needsModifierToCreateNewline", c.text } });
    StylableEditComponent edit;
    // Multi-line starts opposite to the expected reading, so that only reading it can pass;
    // the newline rule starts true, so that its false readings count.
    edit.setMultiLine (! c.expected);

    edit.initialiseFromElement ({}, {}, nullptr, nullptr, element.get());

    EXPECT_EQ (edit.isMultiLine(), c.expected);
    EXPECT_EQ (edit.getNeedsModifierToCreateNewline(), c.expected);
}

// Case and leading blanks do not matter: "Y" and " t" read true. Other numbers are false, as "2"
// shows, and so is "on". An empty value is still read, as false, unlike a param that has no value
// attribute at all.
INSTANTIATE_TEST_SUITE_P (Texts, EditFlagParameters,
                          ::testing::Values (FlagCase { "True", "true", true }, FlagCase { "One", "1", true },
                                             FlagCase { "Yes", "yes", true }, FlagCase { "CapitalY", "Y", true },
                                             FlagCase { "LeadingBlank", " t", true }, FlagCase { "False", "false", false },
                                             FlagCase { "Zero", "0", false }, FlagCase { "Two", "2", false },
                                             FlagCase { "On", "on", false }, FlagCase { "Empty", "", false }),
                          [] (const auto& info) { return std::string (info.param.name); });

/** A script manager whose text-editor listener counts what it hears. */
struct CountingScriptHost final : script_host_testing::RecordingScriptHost
{
    // The editor gets its script-side listener from here when it is initialised with this host.
    juce::TextEditor::Listener& getTextEditorListener() override { return editorEvents; }
    ListenerCount editorEvents;
};

TEST (EditInitialise, ScriptManagerHearsTheElementTextAndReturn)
{
    // Declared before the editor so that it outlives it; the editor holds on to the listener
    // inside this host.
    CountingScriptHost scripts;
    StylableEditComponent edit;
    edit.initialiseFromElement ({}, "120", nullptr, &scripts, nullptr);

    edit.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (flushPostedMessages());

    // The one change comes from the initial "120"; Return in a single-line editor adds no text and
    // so no second change.
    EXPECT_EQ (scripts.editorEvents.changes, 1);
    EXPECT_EQ (scripts.editorEvents.returns, 1);
}

//==============================================================================
struct ReturnCase
{
    const char* name;
    bool multiLine, needsModifier;
    juce::ModifierKeys modifiers;
    // Whether a line break is expected in the text; whether the return event comes depends on the
    // modifiers alone.
    bool newline;
};

std::ostream& operator<< (std::ostream& out, const ReturnCase& c) { return out << c.name; }

class EditReturn : public ::testing::TestWithParam<ReturnCase>
{
};

// A newline needs a multi-line editor and either a modifier key or the modifier rule switched off.
// The return event is separate: it comes for Return without modifiers, whether or not a newline
// was added, and does not come with Shift, Ctrl or Alt.
TEST_P (EditReturn, NewlineFollowsTheRuleAndTheReturnEventAlwaysComes)
{
    const auto& c = GetParam();
    const auto element = editElement ({ { "setMultiLine", c.multiLine ? "true" : "false" },
                                        { "needsModifierToCreateNewline", c.needsModifier ? "true" : "false" } });
    StylableEditComponent edit;
    edit.initialiseFromElement ({}, "ab", nullptr, nullptr, element.get());
    ListenerCount listener;
    edit.addListener (&listener);

    // The 0 says that the key press carries no text character, so the editor must decide on the
    // newline from the key code and the modifiers.
    edit.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, c.modifiers, 0));
    ASSERT_TRUE (flushPostedMessages());

    // Line breaks are made visible as a backslash and an n, which keeps a failure message on one
    // line. The newline lands after "ab" because the caret starts at the end.
    EXPECT_EQ (edit.getText().replace ("\n", "\\n"), c.newline ? "ab\\n" : "ab");
    EXPECT_EQ (listener.returns, c.modifiers.isAnyModifierKeyDown() ? 0 : 1);
    edit.removeListener (&listener);
}

// Shift+Return shows both rules at once: in a single line it gives neither a newline nor an event,
// in a multi-line editor a newline but no event. With the modifier rule off, plain Return gives
// both.
INSTANTIATE_TEST_SUITE_P (
    Cases, EditReturn,
    ::testing::Values (ReturnCase { "SingleLine", false, true, {}, false },
                       ReturnCase { "SingleLineWithShift", false, true, juce::ModifierKeys::shiftModifier, false },
                       ReturnCase { "MultiLineAlone", true, true, {}, false },
                       ReturnCase { "MultiLineShift", true, true, juce::ModifierKeys::shiftModifier, true },
                       ReturnCase { "MultiLineCtrl", true, true, juce::ModifierKeys::ctrlModifier, true },
                       ReturnCase { "MultiLineAlt", true, true, juce::ModifierKeys::altModifier, true },
                       ReturnCase { "MultiLineWithoutModifierRule", true, false, {}, true }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
LayoutComponentStyle colouredStyle (juce::Colour background, juce::Colour text)
{
    // The active and border colours are fixed and differ from each other and from the colours the
    // callers pass, so a colour that ends up in the wrong role shows in a test.
    LayoutComponentStyle style;
    style.backgroundColor.setValue (background);
    style.color.setValue (text);
    style.colorActive.setValue (juce::Colours::yellow);
    style.borderColor.setValue (juce::Colours::red);
    style.borderColorActive.setValue (juce::Colours::lime);
    return style;
}

TEST (EditStyle, LookAndFeelTakesTheStyleColours)
{
    StylableEditComponent edit;
    edit.initialiseFromElement (colouredStyle (juce::Colours::navy, juce::Colours::white), {}, nullptr, nullptr, nullptr);

    auto& laf = edit.getLookAndFeel();
    // The look-and-feel in use must be the editor's own; a shared one would carry these colours to
    // other components.
    EXPECT_EQ (&laf, edit.getStyleLookAndFeel());
    EXPECT_EQ (laf.findColour (juce::TextEditor::backgroundColourId), juce::Colours::navy);
    // Selected text takes the background colour, since the selection behind it is filled with the
    // active colour.
    EXPECT_EQ (laf.findColour (juce::TextEditor::highlightedTextColourId), juce::Colours::navy);
    EXPECT_EQ (laf.findColour (juce::TextEditor::textColourId), juce::Colours::white);
    EXPECT_EQ (laf.findColour (juce::CaretComponent::caretColourId), juce::Colours::white);
    EXPECT_EQ (laf.findColour (juce::TextEditor::highlightColourId), juce::Colours::yellow);
    EXPECT_EQ (laf.findColour (juce::TextEditor::outlineColourId), juce::Colours::red);
    EXPECT_EQ (laf.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colours::lime);
    EXPECT_EQ (laf.findColour (juce::TextEditor::shadowColourId), juce::Colours::transparentBlack);
}

// An editor with a default style still gets a look-and-feel of its own, in which a border that is
// not set becomes transparent instead of keeping JUCE's default outline colour.
TEST (EditStyle, UnsetBordersAreTransparent)
{
    StylableEditComponent edit;
    edit.initialiseFromElement ({}, {}, nullptr, nullptr, nullptr);

    auto& laf = edit.getLookAndFeel();
    EXPECT_EQ (laf.findColour (juce::TextEditor::outlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (laf.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (laf.findColour (juce::TextEditor::shadowColourId), juce::Colours::transparentBlack);
}

TEST (EditStyle, NewStyleReplacesTheLookAndFeelInUseAndRepaintsWithItsColours)
{
    StylableEditComponent edit;
    edit.setSize (80, 24);
    edit.initialiseFromElement (colouredStyle (juce::Colours::navy, juce::Colours::white), "x", nullptr, nullptr, nullptr);
    // A weak reference turns null when its object is deleted, so the check below shows that the
    // old look-and-feel is gone and not merely out of use.
    const juce::WeakReference<juce::LookAndFeel> first (&edit.getLookAndFeel());

    edit.applyStyle (colouredStyle (juce::Colours::darkgreen, juce::Colours::black), nullptr, true);

    EXPECT_EQ (first.get(), nullptr);
    EXPECT_EQ (&edit.getLookAndFeel(), edit.getStyleLookAndFeel());
    const auto image = paintToImage (edit);
    // The point lies far to the right of the single "x" and half-way down the 24 px height, clear
    // of text and outline, so it shows the background alone.
    EXPECT_EQ (image.getPixelAt (70, 12), juce::Colours::darkgreen);
}

TEST (EditStyle, PlaceholderIsDrawnInTheBorderColourAndInvisibleWithoutOne)
{
    const auto element = editElement ({ { "textToShowWhenEmpty", "Tempo" } });
    auto withBorder = colouredStyle (juce::Colours::black, juce::Colours::white);
    withBorder.fontHeight.setFromText ("16");
    auto withoutBorder = withBorder;
    // Only the flag changes and the stored colour stays red, so this also shows that the editor
    // asks whether the colour is set before using it.
    withoutBorder.borderColor.isSet = false;

    StylableEditComponent bordered, plain;
    for (auto* edit : { &bordered, &plain })
        edit->setSize (100, 30);
    bordered.initialiseFromElement (withBorder, {}, nullptr, nullptr, element.get());
    plain.initialiseFromElement (withoutBorder, {}, nullptr, nullptr, element.get());

    // Inside the outline only: the border colour there can only be the placeholder's.
    const auto inside = juce::Rectangle<int> (0, 0, 100, 30).reduced (3);
    EXPECT_EQ (bordered.getTextToShowWhenEmpty(), "Tempo");
    // The exact number depends on how the font is rendered, so a small lower bound is enough to
    // show that the text is there.
    EXPECT_GT (pixelsOfColour (paintToImage (bordered), inside, juce::Colours::red), 5);
    EXPECT_EQ (pixelsOfColour (paintToImage (plain), inside, juce::Colours::red), 0);
    // Each of the 94 x 24 = 2256 pixels inside must be background, which also rules out a
    // placeholder drawn in some other colour.
    EXPECT_EQ (pixelsOfColour (paintToImage (plain), inside, juce::Colours::black), inside.getWidth() * inside.getHeight());
}

TEST (EditStyle, ExistingTextTakesTheNewTextColour)
{
    StylableEditComponent edit;
    edit.setSize (100, 30);
    auto style = colouredStyle (juce::Colours::black, juce::Colours::white);
    style.fontHeight.setFromText ("20");
    edit.initialiseFromElement (style, "WWW", nullptr, nullptr, nullptr);
    style.color.setValue (juce::Colours::orange);

    // In JUCE a new text colour applies only to text added later, so applying the style must also
    // recolour what is already in the editor.
    edit.applyStyle (style, nullptr, false);

    const auto image = paintToImage (edit);
    EXPECT_GT (pixelsOfColour (image, image.getBounds(), juce::Colours::orange), 10);
    // Any white left over would mean that part of the old text kept its former colour.
    EXPECT_EQ (pixelsOfColour (image, image.getBounds(), juce::Colours::white, 20), 0);
}

//==============================================================================
struct FontCase
{
    const char* name;
    juce::String fontHeight;
    int height;
    float expected;
};

std::ostream& operator<< (std::ostream& out, const FontCase& c) { return out << c.name; }

class EditFont : public ::testing::TestWithParam<FontCase>
{
};

// The editor is initialised without a size and gets its height afterwards, so a percentage can
// come out right only if the font is worked out again on resizing.
TEST_P (EditFont, HeightFollowsTheStyleAtEveryResize)
{
    const auto& c = GetParam();
    LayoutComponentStyle style;
    style.fontHeight.setFromText (c.fontHeight);
    StylableEditComponent edit;
    edit.initialiseFromElement (style, "x", nullptr, nullptr, nullptr);

    edit.setSize (100, c.height);

    EXPECT_FLOAT_EQ (edit.getFont().getHeight(), c.expected);
}

// A plain number is taken as pixels whatever the editor's height. A percentage is taken of that
// height: 50% gives 20 at 40 px and 30 at 60 px, and 33% of 25 is 825 / 100 = 8.25, with the
// fraction kept.
INSTANTIATE_TEST_SUITE_P (
    Cases, EditFont,
    ::testing::Values (FontCase { "Pixels", "14", 40, 14.0f },
                       FontCase { "HalfOfForty", "50%", 40, 20.0f },
                       FontCase { "HalfOfSixty", "50%", 60, 30.0f },
                       FontCase { "ProductBeforeDivision", "33%", 25, 8.25f }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (EditFont, AutoHeightLeavesTheFontAsItIs)
{
    LayoutComponentStyle style;
    style.fontHeight.setFromText ("auto");
    StylableEditComponent edit, plain;
    edit.initialiseFromElement (style, "x", nullptr, nullptr, nullptr);
    // Gets no font height at all and serves as the reference, so the test does not depend on
    // JUCE's default font size.
    plain.initialiseFromElement ({}, "x", nullptr, nullptr, nullptr);

    edit.setSize (100, 40);
    plain.setSize (100, 40);

    EXPECT_FLOAT_EQ (edit.getFont().getHeight(), plain.getFont().getHeight());
    // Guards against both fonts having shrunk to nothing, which the comparison above would accept.
    EXPECT_GT (edit.getTextHeight(), 5);
}

TEST (EditFont, PercentHeightIsAppliedToTheTextAlreadyThere)
{
    LayoutComponentStyle style;
    style.fontHeight.setFromText ("50%");
    StylableEditComponent edit;
    // At this height 50% gives the text a 10 px font when it is first set; the resize to 60 must
    // then take the existing characters to 30 px.
    edit.setSize (100, 20);
    edit.initialiseFromElement (style, "abc", nullptr, nullptr, nullptr);

    edit.setSize (100, 60);
    edit.setHighlightedRegion ({ 0, 3 });

    // The text's own runs carry the font: a line of 30 px text is taller than one of 10 px.
    EXPECT_GT (edit.getTextHeight(), 25);
}

//==============================================================================
TEST (EditThreads, ValueFromAnotherThreadIsAppliedOnTheMessageThread)
{
    const auto element = editElement ({ { "numberOfDecimalPlaces", "1" } });
    StylableEditComponent edit;
    edit.initialiseFromElement ({}, "0", nullptr, nullptr, element.get());

    std::thread worker ([&edit] { edit.setControlState (ControlAddress(), ControlValue::real (98.5)); });
    // The message thread is blocked here, so the worker must be able to finish without an answer
    // from it; a call that waited for the value to be applied would hang.
    worker.join();
    // The worker only posted the value: nothing changes until the message thread runs.
    EXPECT_EQ (edit.getText(), "0");

    EXPECT_TRUE (pumpUntil ([&edit] { return edit.getText() == "98.5"; }));
    ControlValue seenFromWorker;
    // Reads on a thread that is not the message thread, where the editor's own text must not be
    // touched.
    std::thread reader ([&] { seenFromWorker = edit.getControlValue (ControlAddress()); });
    reader.join();
    ASSERT_TRUE (seenFromWorker.isReal());
    EXPECT_DOUBLE_EQ (seenFromWorker.getReal(), 98.5);
}

TEST (EditThreads, ValueSetFromAnotherThreadIsReadBackThereAtOnceAndOtherTypesAreRefused)
{
    const auto element = editElement ({ { "numberOfDecimalPlaces", "2" } });
    StylableEditComponent edit;
    edit.initialiseFromElement ({}, "0", nullptr, nullptr, element.get());

    // Both flags start opposite to the expected results, so an assignment that did not happen
    // would fail the test.
    bool normalTaken = true, realTaken = false;
    ControlValue readAfterReal, readAfterLogic;
    std::thread worker ([&] {
        normalTaken = edit.setControlState (ControlAddress(), ControlValue::normal (0.5));
        realTaken = edit.setControlState (ControlAddress(), ControlValue::real (98.5));
        // The worker must see its own value now, although the text on the message thread is still
        // "0"; a script that sets and then reads would otherwise get the old number.
        readAfterReal = edit.getControlValue (ControlAddress());
        edit.setControlState (ControlAddress(), ControlValue::logic (true));
        readAfterLogic = edit.getControlValue (ControlAddress());
    });
    worker.join();

    EXPECT_FALSE (normalTaken);
    EXPECT_TRUE (realTaken);
    ASSERT_TRUE (readAfterReal.isReal());
    EXPECT_DOUBLE_EQ (readAfterReal.getReal(), 98.5);
    EXPECT_DOUBLE_EQ (readAfterLogic.getReal(), 98.5) << "a selection leaves the text";
    EXPECT_EQ (edit.getText(), "0") << "the editor itself changes on the message thread";
    EXPECT_TRUE (pumpUntil ([&edit] { return edit.getText() == "98.50"; }));
    // The selection was posted after the number, so it covers the five characters of "98.50" and
    // not the single one of "0".
    EXPECT_EQ (edit.getHighlightedRegion(), juce::Range<int> (0, 5));
}

TEST (EditThreads, TypedTextReachesReadersOnOtherThreads)
{
    StylableEditComponent edit;
    edit.initialiseFromElement ({}, {}, nullptr, nullptr, nullptr);

    edit.insertTextAtCaret ("typed");
    // Typed text is announced by a posted change message; it has to run before another thread can
    // be expected to see the text.
    ASSERT_TRUE (flushPostedMessages());

    juce::String seenFromWorker;
    std::thread reader ([&] { seenFromWorker = edit.getControlValue (ControlAddress()).getString(); });
    reader.join();
    EXPECT_EQ (seenFromWorker, "typed");
}

TEST (EditThreads, ValuePostedToADeletedEditIsSkipped)
{
    auto doomed = std::make_unique<StylableEditComponent>();
    StylableEditComponent survivor;

    std::thread worker ([&] {
        doomed->setControlState (ControlAddress(), ControlValue::string ("lost"));
        doomed->setParameter ("click", {});
        // Must be the last call, because its arrival is what tells the test that the earlier two
        // messages have had their turn.
        survivor.setControlState (ControlAddress(), ControlValue::string ("kept"));
    });
    worker.join();
    // Nothing has pumped messages since the worker ran, so both calls for this editor are still
    // waiting when it is deleted.
    doomed.reset();

    // Messages are delivered in order: once the survivor has its value, the ones for the
    // deleted editor have been handled (and skipped).
    EXPECT_TRUE (pumpUntil ([&survivor] { return survivor.getText() == "kept"; }));
}

//==============================================================================
using stage_page_test::PageHarness;
using stage_page_test::pageWithBody;
using stage_page_test::SkinOnTheFly;

// Gives null both for a component that was not found and for content of another type, so callers
// need a single check.
StylableEditComponent* editOf (sorvane::LayoutComponent* component)
{
    return component != nullptr ? dynamic_cast<StylableEditComponent*> (component->getContent()) : nullptr;
}

// Puts the given markup inside the edit element of a page whose classes have known sizes: field
// 120 x 24, pop 150 x 90, inner 80 x 30. The string goes in unescaped and must itself be
// well-formed XML.
juce::String popoverPage (const juce::String& popoverContent)
{
    return R"(<application><head><style><box width="200" height="100"/><field width="120" height="24"/>)"
           R"(<pop width="150" height="90" background-color="FF203040"/><inner width="80" height="30"/></style></head>)"
           R"(<body class="box"><edit id="field" class="field">)"
           + popoverContent + "</edit></body></application>";
}

TEST (EditPopover, ContentIsBuiltLaidOutAndIndexedAndTheBoxStyledByItsClass)
{
    PageHarness harness;
    SkinOnTheFly skin ({ { "application.xml", popoverPage (R"(<popover class="pop"><block id="inner" class="inner"><block id="deep" class="inner"/></block></popover>)") } });
    auto source = PageHarness::openSkin (skin.folder.folder);
    ASSERT_EQ (harness.load (*source), 0);

    auto* edit = editOf (harness.find ("field"));
    ASSERT_NE (edit, nullptr);
    ASSERT_NE (edit->getPopover(), nullptr);
    auto* content = edit->getPopoverContent();
    ASSERT_NE (content, nullptr);
    // The popover's content is found by its id like any other component of the page, although it
    // sits in the box and not in the editor's place in the layout.
    EXPECT_EQ (content, harness.find ("inner"));
    EXPECT_EQ (content->getWidth(), 80);
    EXPECT_EQ (content->getHeight(), 30);
    auto* deep = harness.find ("deep");
    ASSERT_NE (deep, nullptr);
    EXPECT_EQ (deep->getParentComponent(), content);
    EXPECT_EQ (deep->getBounds().getWidth(), 80);
    EXPECT_EQ (deep->getBounds().getHeight(), 30);
    EXPECT_EQ (edit->getPopover()->getContent(), content);
    // Every restyle of the editor restyles the box with the "pop" class.
    edit->applyStyle ({}, nullptr, false);
    EXPECT_EQ (edit->getPopover()->getPreferredWidth(), 150);
    EXPECT_EQ (edit->getPopover()->getPreferredHeight(), 90);
    // Loading and styling build the box but must not open it.
    EXPECT_FALSE (edit->getPopover()->isOnDesktop());
}

TEST (EditPopover, OnlyTheFirstChildBecomesContentAndTheOthersAreNotKept)
{
    PageHarness harness;
    SkinOnTheFly skin ({ { "application.xml",
                           popoverPage (R"(<popover class="pop"><block id="first"/><block id="second"/></popover>)") } });
    auto source = PageHarness::openSkin (skin.folder.folder);
    ASSERT_EQ (harness.load (*source), 0);

    auto* edit = editOf (harness.find ("field"));
    ASSERT_NE (edit, nullptr);
    EXPECT_EQ (edit->getPopoverContent(), harness.find ("first"));
    // The second block cannot be found by its id either, so no trace of it is left in the page's
    // index.
    EXPECT_EQ (harness.find ("second"), nullptr);
}

TEST (EditPopover, LaterPopoverElementReplacesTheEarlierAndItsContent)
{
    PageHarness harness;
    SkinOnTheFly skin ({ { "application.xml",
                           popoverPage (R"(<popover><block id="early"/></popover><popover><block id="late"/></popover>)") } });
    auto source = PageHarness::openSkin (skin.folder.folder);
    ASSERT_EQ (harness.load (*source), 0);

    auto* edit = editOf (harness.find ("field"));
    ASSERT_NE (edit, nullptr);
    EXPECT_EQ (edit->getPopoverContent(), harness.find ("late"));
    EXPECT_EQ (edit->getPopover()->getContent(), harness.find ("late"));
    // Replacing the popover must also take the earlier content out of the index; a remaining entry
    // would point to a component that is no longer in use.
    EXPECT_EQ (harness.find ("early"), nullptr);
}

TEST (EditPopover, EmptyPopoverGivesABoxThatADoubleClickNeverOpens)
{
    PageHarness harness;
    SkinOnTheFly skin ({ { "application.xml", popoverPage (R"(<popover class="pop"/>)") } });
    auto source = PageHarness::openSkin (skin.folder.folder);
    ASSERT_EQ (harness.load (*source), 0);

    auto* edit = editOf (harness.find ("field"));
    ASSERT_NE (edit, nullptr);
    ASSERT_NE (edit->getPopover(), nullptr);
    // The box exists without content, so code that opens it has to check the content and not just
    // the box.
    EXPECT_EQ (edit->getPopoverContent(), nullptr);

    const auto callbacksBefore = sorvane::StylableCalloutBox::getLiveCallbackCount();
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    // Built by hand, since this editor is in no window that could receive real clicks: a press at
    // (5, 5) within the editor, with a click count of 2 and no dragging.
    const juce::MouseEvent click (mouse, { 5.0f, 5.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, edit, edit, juce::Time::getCurrentTime(),
                                  { 5.0f, 5.0f }, juce::Time::getCurrentTime(), 2, false);
    edit->mouseDoubleClick (click);
    ASSERT_TRUE (flushPostedMessages());

    EXPECT_FALSE (edit->getPopover()->isOnDesktop());
    EXPECT_EQ (edit->getPopover()->getParentComponent(), nullptr);
    // An unchanged count shows that no modal state was started, not even for a box that stayed
    // invisible.
    EXPECT_EQ (sorvane::StylableCalloutBox::getLiveCallbackCount(), callbacksBefore);
}

TEST (EditPopover, RemovingTheEditDeletesItsPopoverContent)
{
    PageHarness harness;
    SkinOnTheFly skin ({ { "application.xml", popoverPage (R"(<popover class="pop"><block id="inner" class="inner"/></popover>)") } });
    auto source = PageHarness::openSkin (skin.folder.folder);
    ASSERT_EQ (harness.load (*source), 0);
    // Turns null when the component is deleted, which tells deletion apart from mere removal from
    // the index; the last two checks cover one each.
    const juce::Component::SafePointer<juce::Component> content (harness.find ("inner"));
    ASSERT_NE (content.getComponent(), nullptr);

    harness.manager().removeComponent ("field", 0);

    EXPECT_EQ (harness.find ("field"), nullptr);
    EXPECT_EQ (content.getComponent(), nullptr);
    EXPECT_EQ (harness.find ("inner"), nullptr);
}
} // namespace stylable_edit_component_test
