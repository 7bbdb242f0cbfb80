/*
 * Tests two colour pickers, one built round a JUCE colour selector and one that picks a key colour
 * from an image. The fixtures initialise a picker from a style, a text and a script host, then
 * give it a size; the tests change its state and compare its colour, its hidden value text and the
 * log its listeners fill. The selector announces a new colour through a posted message, so those
 * tests pump the message loop before reading the log. The image picker reports at once on the
 * message thread, and states sent from other threads wait for the loop.
 */
#include "StagePageTestSupport.h"

#include "skin/core/LayoutComponentFactory.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/tests/RecordingScriptHost.h"
#include "skin/widgets/StylableColorPickerComponents.h"
#include "skin/widgets/WidgetPlugins.h"
#include "testing/MessagePump.h"
#include "PainterTestSupport.h"
#include "RepaintCount.h"

#include <gtest/gtest.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace stylable_color_picker_components_test
{
using control::ControlAddress;
using control::ControlValue;
using quelbrane_testing::flushPostedMessages;
using sorvane::LayoutComponentStyle;
using sorvane::StylableColorPickerComponent;
using sorvane::StylableImageColorPickerComponent;

/** Hears the colour text changes a picker raises, in order, by listener name. */
struct TextChangeLog
{
    // One entry per call, the listener's name, a space and the editor's text, such as "scripts
    // ff336699". The tests compare whole vectors, so both the order and a surplus call show up.
    std::vector<juce::String> heard;
};

// Writes its entry first and runs onChange afterwards. A callback may therefore delete the picker
// that owns the editor, and the entry is still in the log.
struct NamedListener final : juce::TextEditor::Listener
{
    NamedListener (TextChangeLog& logToFill, juce::String listenerName) : log (logToFill), name (std::move (listenerName)) {}
    void textEditorTextChanged (juce::TextEditor& editor) override
    {
        // The text has to be read before onChange runs, because the editor may no longer exist
        // afterwards.
        log.heard.push_back (name + " " + editor.getText());
        if (onChange)
            onChange();
    }

    // Held by reference, so the log must be declared before the listener and outlive it. Several
    // listeners can share one log, which is how their relative order is recorded.
    TextChangeLog& log;
    juce::String name;
    // Left empty by default, in which case a change is just logged.
    std::function<void()> onChange;
};

/** A script manager whose text-editor listener is a named one. */
struct ListeningScriptHost final : script_host_testing::RecordingScriptHost
{
    // Binds the listener to the caller's log, so the fixture reads script reports directly from
    // its own member.
    explicit ListeningScriptHost (TextChangeLog& log) : editorEvents (log, "scripts") {}
    juce::TextEditor::Listener& getTextEditorListener() override { return editorEvents; }
    NamedListener editorEvents;
};

/** An element with `param` children of the given names (and no values). */
std::unique_ptr<juce::XmlElement> pickerElement (const juce::String& tag, const juce::StringArray& optionNames)
{
    // Each name becomes its own child, in the order given. An empty list gives a bare element,
    // which is the "no option" case.
    auto element = std::make_unique<juce::XmlElement> (tag);
    for (const auto& name : optionNames)
        element->createNewChildElement ("param")->setAttribute ("name", name);
    return element;
}

ControlValue colourValue (const juce::String& text) { return ControlValue::string (text); }

//==============================================================================
struct OptionCase
{
    const char* name;
    std::vector<const char*> params;
    // The selector flags expected once the element has been read, as a bitwise OR of
    // juce::ColourSelector values.
    int flags;
    // The expected gap in pixels between the selector's edge and its parts.
    int edgeGap;
};

// Lets GoogleTest print a failing case by its name instead of dumping the bytes of the struct.
std::ostream& operator<< (std::ostream& out, const OptionCase& c) { return out << c.name; }

class ColourPickerOptions : public ::testing::TestWithParam<OptionCase>
{
};

TEST_P (ColourPickerOptions, NamedOptionsChooseTheSelectorsParts)
{
    juce::StringArray names;
    for (const auto* n : GetParam().params)
        names.add (n);
    const auto element = pickerElement ("colorpicker", names);

    StylableColorPickerComponent picker;
    // Both the skin and the script host are null here, so a picker has to initialise without
    // either.
    picker.initialiseFromElement ({}, "ff000000", nullptr, nullptr, element.get());

    ASSERT_NE (picker.getSelector(), nullptr);
    EXPECT_EQ (picker.getSelectorFlags(), GetParam().flags);
    EXPECT_EQ (picker.getSelectorEdgeGap(), GetParam().edgeGap);
    EXPECT_TRUE (picker.getSelector()->isVisible());
    // The value text is a child of the picker but stays hidden: it holds the colour text that
    // listeners are told about and is not part of the display.
    EXPECT_FALSE (picker.getValueText().isVisible());
    EXPECT_EQ (picker.getValueText().getParentComponent(), &picker);
}

using Selector = juce::ColourSelector;
// The four parts a selector gets when its element names no known option.
constexpr int allParts = Selector::showAlphaChannel | Selector::showColourAtTop | Selector::showSliders | Selector::showColourspace;

// The gap depends on whether a known option was named, not on the resulting flags: naming all four
// gives the same flags as naming none, but a gap of 0 instead of 4. An unknown or wrongly cased
// name counts as no option, so "ShowSliders" ends up with everything and a gap of 4.
INSTANTIATE_TEST_SUITE_P (
    Elements, ColourPickerOptions,
    ::testing::Values (OptionCase { "NoOptionGivesEverythingWithAnEdgeGap", {}, allParts, 4 },
                       OptionCase { "SlidersAlone", { "showSliders" }, Selector::showSliders, 0 },
                       OptionCase { "AlphaAndColourSpace", { "showAlphaChannel", "showColourspace" },
                                    Selector::showAlphaChannel | Selector::showColourspace, 0 },
                       OptionCase { "AllFourNamed", { "showColourAtTop", "showSliders", "showAlphaChannel", "showColourspace" },
                                    allParts, 0 },
                       OptionCase { "OtherNamesAreNoOption", { "showHistory" }, allParts, 4 },
                       OptionCase { "NamesAreCaseSensitive", { "ShowSliders" }, allParts, 4 }),
    [] (const auto& info) { return std::string (info.param.name); });

/** A full colour picker, 200 x 200, told to the given listeners and a script manager. */
class ColourPicker : public ::testing::Test
{
protected:
    // Set up `style` before calling this, since it is applied during initialisation. The element
    // is destroyed on return, so the picker cannot depend on it later.
    void make (const juce::String& text, const juce::StringArray& options = {})
    {
        const auto element = pickerElement ("colorpicker", options);
        picker->initialiseFromElement (style, text, nullptr, &scripts, element.get());
        picker->setSize (200, 200);
    }

    // The order of these members matters: the script host keeps a reference to the log, and the
    // picker comes last so that it is destroyed first, while its style and listeners still exist.
    TextChangeLog log;
    ListeningScriptHost scripts { log };
    LayoutComponentStyle style;
    std::unique_ptr<StylableColorPickerComponent> picker = std::make_unique<StylableColorPickerComponent>();
};

TEST_F (ColourPicker, ElementTextIsTheFirstColourAndReachesTheScriptsOnALaterTurn)
{
    make ("#ff336699");

    EXPECT_EQ (picker->getControlValue ({}).getString(), "ff336699");
    // The element's text is kept as written, number sign included, until the selector's
    // announcement replaces it with the plain hex form. That replacement is the change the scripts
    // hear.
    EXPECT_EQ (picker->getValueText().getText(), "#ff336699");
    EXPECT_TRUE (log.heard.empty()) << "the selector announces its colour asynchronously";

    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (log.heard, std::vector<juce::String> { "scripts ff336699" });
    EXPECT_EQ (picker->getValueText().getText(), "ff336699");
}

struct ColourTextCase
{
    const char* name;
    const char* text;
    // The text read back afterwards: lower-case hex digits with alpha first and no number sign.
    const char* reported;
};

std::ostream& operator<< (std::ostream& out, const ColourTextCase& c) { return out << c.name; }

class ColourPickerTexts : public ColourPicker, public ::testing::WithParamInterface<ColourTextCase>
{
};

TEST_P (ColourPickerTexts, StringStateSetsTheColourFromItsHexDigits)
{
    make ("ff000000");
    // Gets the announcement of the initial colour out of the way, so that the next flush handles
    // the new state.
    ASSERT_TRUE (flushPostedMessages());

    EXPECT_TRUE (picker->setControlState ({}, colourValue (GetParam().text)));
    ASSERT_TRUE (flushPostedMessages());

    EXPECT_EQ (picker->getControlValue ({}).getString(), GetParam().reported);
    EXPECT_EQ (picker->getValueText().getText(), GetParam().reported);
    EXPECT_EQ (log.heard.back(), juce::String ("scripts ") + GetParam().reported);
}

// In "0x ff-00-00-ff" the leading 0 is itself a hex digit, while the x, the space and the dashes
// are skipped. That leaves 0ff0000ff, whose leading zero adds nothing, so the colour is ff0000ff.
INSTANTIATE_TEST_SUITE_P (Texts, ColourPickerTexts,
                          ::testing::Values (ColourTextCase { "OpaqueRed", "ffff0000", "ffff0000" },
                                             ColourTextCase { "NumberSignIsSkipped", "#80ff0000", "80ff0000" },
                                             ColourTextCase { "UpperCaseReadsTheSame", "FF00FF00", "ff00ff00" },
                                             ColourTextCase { "OtherCharactersAreSkipped", "0x ff-00-00-ff", "ff0000ff" }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ColourPicker, SameColourAgainCallsNoListener)
{
    make ("ff123456");
    ASSERT_TRUE (flushPostedMessages());
    // Taken after the flush, so whatever the initial colour reported is already counted and only
    // further calls would raise it.
    const auto heard = log.heard.size();

    picker->setControlState ({}, colourValue ("ff123456"));
    // A different spelling of the same colour. The comparison must be made on the colour or its
    // normalised text, or this would count as a change.
    picker->setControlState ({}, colourValue ("#FF123456"));
    ASSERT_TRUE (flushPostedMessages());

    EXPECT_EQ (log.heard.size(), heard);
}

TEST_F (ColourPicker, OtherValueTypesAreIgnored)
{
    make ("ff123456");
    // A refused value makes setControlState return false and leaves the colour alone; a string
    // value returns true.
    for (const auto& value : { ControlValue::normal (0.5), ControlValue::logic (true), ControlValue::real (3.0) })
        EXPECT_FALSE (picker->setControlState ({}, value));
    EXPECT_EQ (picker->getControlValue ({}).getString(), "ff123456");
}

TEST_F (ColourPicker, ListenersHearFromTheLastAddedToTheFirst)
{
    TextChangeLog order;
    NamedListener a (order, "a"), b (order, "b");
    // The script manager comes first, then these two in turn: the report reaches b, a, scripts.
    make ("ff000000");
    ASSERT_TRUE (flushPostedMessages());
    scripts.editorEvents.log.heard.clear();

    sorvane::ColourTextReport report (*picker);
    report.addListener (&a);
    report.addListener (&b);
    // Adding `a` again neither makes it hear twice nor moves it to the front: the expected order
    // is still b, then a. The null listener on the next line is ignored.
    report.addListener (&a);
    report.addListener (nullptr);
    EXPECT_TRUE (report.report ("ff0000ff", true));

    EXPECT_EQ (order.heard, (std::vector<juce::String> { "b ff0000ff", "a ff0000ff" }));
    // The result says whether the picker survived the report, not whether anyone was told, so an
    // unchanged text still returns true.
    EXPECT_TRUE (report.report ("ff0000ff", true));
    EXPECT_EQ (order.heard.size(), 2u) << "an unchanged text tells no one";
}

TEST_F (ColourPicker, AListenerThatDeletesThePickerEndsTheReport)
{
    TextChangeLog order;
    NamedListener later (order, "later"), deleter (order, "deleter");
    make ("ff000000");
    ASSERT_TRUE (flushPostedMessages());
    // The report is a local of the test and not part of the picker, so it can still return after
    // the picker has gone.
    deleter.onChange = [this] { picker.reset(); };

    // Added last, so told first: it deletes the picker, and the one added before is not told.
    sorvane::ColourTextReport report (*picker);
    report.addListener (&later);
    report.addListener (&deleter);

    // False tells the caller that the picker was deleted during the report and must not be touched
    // again.
    EXPECT_FALSE (report.report ("ffabcdef", true));
    EXPECT_EQ (picker, nullptr);
    EXPECT_EQ (order.heard, std::vector<juce::String> { "deleter ffabcdef" });
}

TEST_F (ColourPicker, ScriptManagerMayDeleteThePickerItHears)
{
    make ("ff000000");
    ASSERT_TRUE (flushPostedMessages());
    // Installed after the first flush, so that the announcement of the initial colour cannot
    // delete the picker before the test sets its state.
    scripts.editorEvents.onChange = [this] { picker.reset(); };

    picker->setControlState ({}, colourValue ("ff00ff00"));
    // The deletion happens in the middle of this flush, inside the picker's own notification. The
    // code that called the listener has to return without using the picker.
    ASSERT_TRUE (flushPostedMessages());

    EXPECT_EQ (picker, nullptr);
    EXPECT_EQ (log.heard.back(), "scripts ff00ff00");
}

TEST_F (ColourPicker, StateFromAnotherThreadIsReadThereAtOnceAndShownOnTheMessageThread)
{
    make ("ff000000", { "showSliders" });
    ASSERT_TRUE (flushPostedMessages());

    // Written by the script thread and read here after join(), so the two accesses cannot overlap.
    ControlValue readThere;
    std::thread script ([&]
    {
        // With sliders as the sole option there is no alpha channel, so the alpha 80 is replaced
        // by ff: 80ff8000 becomes ffff8000. The thread must read that value back straight away,
        // before the message loop has run.
        picker->setControlState ({}, colourValue ("80ff8000"));
        readThere = picker->getControlValue ({});
    });
    script.join();

    EXPECT_EQ (readThere.getString(), "ffff8000") << "without the alpha channel the colour is opaque";
    // Two steps have to happen on the message thread: the posted state reaches the selector, and
    // the selector then announces its new colour to the listeners.
    ASSERT_TRUE (flushPostedMessages (4));
    EXPECT_EQ (picker->getSelector()->getCurrentColour(), juce::Colour (0xffff8000));
    EXPECT_EQ (log.heard.back(), "scripts ffff8000");
}

TEST_F (ColourPicker, StatePostedToAPickerDeletedMeanwhileIsDropped)
{
    make ("ff000000");
    std::thread script ([&] { picker->setControlState ({}, colourValue ("ff00ff00")); });
    script.join();
    // Deletes the picker while the state is still queued, because nothing has pumped the loop
    // since the thread ran. The queued message must notice that its target is gone.
    picker.reset();

    EXPECT_TRUE (flushPostedMessages (4));
}

TEST_F (ColourPicker, SelectorFillsThePicker)
{
    make ("ff000000");
    // A size other than the one make() set, to show that the selector follows later resizing too.
    picker->setSize (150, 120);
    EXPECT_EQ (picker->getSelector()->getBounds(), juce::Rectangle<int> (0, 0, 150, 120));
}

//==============================================================================
TEST_F (ColourPicker, StyleColoursTheSelectorBackgroundAndLabels)
{
    style.backgroundColor.setValue (juce::Colour (0xff203040));
    style.color.setValue (juce::Colour (0xffe0d0c0));
    make ("ff000000");

    const auto* selector = picker->getSelector();
    EXPECT_EQ (selector->findColour (Selector::backgroundColourId), juce::Colour (0xff203040));
    EXPECT_EQ (selector->findColour (Selector::labelTextColourId), juce::Colour (0xffe0d0c0));
    const auto shown = picker->createComponentSnapshot (picker->getLocalBounds());
    // No option was named, so the gap is 4 pixels and the point (1, 1) lies inside it, clear of
    // the selector's parts.
    EXPECT_EQ (shown.getPixelAt (1, 1), juce::Colour (0xff203040)) << "the edge gap shows the background";
}

TEST_F (ColourPicker, EachStyleMakesANewLookAndFeelFromTheInheritedColours)
{
    juce::Component parent;
    juce::LookAndFeel_V4 parentLook;
    parentLook.setColour (juce::Slider::thumbColourId, juce::Colour (0xff0a0b0c));
    parentLook.setColour (Selector::backgroundColourId, juce::Colour (0xff111111));
    parent.setLookAndFeel (&parentLook);
    // The picker joins its parent before make(), so the parent's colours can be found when the
    // style is first applied.
    parent.addAndMakeVisible (*picker);

    style.backgroundColor.setValue (juce::Colour (0xff203040));
    make ("ff000000");
    const auto* firstLook = picker->getStyleLookAndFeel();
    EXPECT_EQ (&picker->getLookAndFeel(), firstLook);
    // The style sets no thumb colour, so this value can come only from the parent's look and feel.
    EXPECT_EQ (picker->getSelector()->findColour (juce::Slider::thumbColourId), juce::Colour (0xff0a0b0c));
    EXPECT_EQ (picker->getSelector()->findColour (Selector::backgroundColourId), juce::Colour (0xff203040));

    // A style that no longer sets the background gives the inherited one back.
    picker->applyStyle (LayoutComponentStyle(), nullptr, true);
    EXPECT_NE (picker->getStyleLookAndFeel(), nullptr);
    EXPECT_EQ (&picker->getLookAndFeel(), picker->getStyleLookAndFeel());
    EXPECT_EQ (picker->getSelector()->findColour (Selector::backgroundColourId), juce::Colour (0xff111111));
    EXPECT_EQ (picker->getSelector()->findColour (juce::Slider::thumbColourId), juce::Colour (0xff0a0b0c));

    // `parentLook` is declared after `parent` and so is destroyed before it. The parent has to let
    // go of it first, since JUCE asserts when a look and feel is deleted while in use.
    picker.reset();
    parent.setLookAndFeel (nullptr);
}

TEST_F (ColourPicker, PaintsWithoutClippingAndTakesClicks)
{
    make ("ff000000");
    EXPECT_TRUE (picker->isPaintingUnclipped());
    EXPECT_TRUE (picker->interceptsMouseClicks());
    EXPECT_EQ (picker->getTypeName(), "colorpicker");
}

//==============================================================================
const auto green = juce::Colour (0xff00ff00);
const auto red = juce::Colour (0xffff0000);

/** An image colour picker, 40 x 20, over an image whose left half is green and right half
    red, told to a script manager. */
class ImageColourPicker : public ::testing::Test
{
protected:
    // The image is as large as the picker will be, so a position in the picker is also a pixel of
    // the image: columns 0 to 19 are green, 20 to 39 red.
    ImageColourPicker()
    {
        juce::Image image (juce::Image::ARGB, 40, 20, true);
        image.clear ({ 0, 0, 20, 20 }, green);
        image.clear ({ 20, 0, 20, 20 }, red);
        skin.addImage ("photo.png", image);
        style.backgroundImage.setValue ("photo.png");
    }

    // No element is passed, so this picker takes its settings from the style, the text and later
    // script methods.
    void make (const juce::String& text = {})
    {
        picker->initialiseFromElement (style, text, &skin, &scripts, nullptr);
        picker->setBounds (0, 0, 40, 20);
        picker->setVisible (true);
    }

    juce::Image paint() { return picker->createComponentSnapshot (picker->getLocalBounds()); }

    // A left click at a position relative to the picker, with the press point equal to the current
    // point. It holds raw pointers to the picker, so use it while the picker exists.
    juce::MouseEvent mouseAt (juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, picker.get(), picker.get(),
                                 now, position, now, 1, false);
    }

    // Starts counting repaints and returns the count so far. Compare later values with that result
    // and not with zero. The component takes ownership of the image passed to it.
    int countRepaints()
    {
        picker->setCachedComponentImage (new skin_widgets_test::RepaintCount (repaints));
        return repaints;
    }

    painter_test::FakeSkin skin;
    TextChangeLog log;
    ListeningScriptHost scripts { log };
    LayoutComponentStyle style;
    std::unique_ptr<StylableImageColorPickerComponent> picker = std::make_unique<StylableImageColorPickerComponent>();
    int repaints = 0;
};

TEST_F (ImageColourPicker, StartsWithABlackKeyOnACheckerboardWithAPrecisionCursor)
{
    make ("ffffffff");

    // The element's text goes into the value text but does not set the key: the text says ffffffff
    // while the key is still opaque black.
    EXPECT_EQ (picker->getKeyColour(), juce::Colour (0xff000000));
    EXPECT_EQ (picker->getControlValue ({}).getString(), "ff000000");
    EXPECT_EQ (picker->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::CrosshairCursor));
    EXPECT_EQ (picker->getValueText().getText(), "ffffffff");
    EXPECT_FALSE (picker->getValueText().isVisible());
    EXPECT_EQ (picker->getValueText().getParentComponent(), picker.get());
    EXPECT_FALSE (picker->interceptsMouseClicks());
    EXPECT_EQ (picker->getTypeName(), "imageColorPicker");

    const auto shown = paint();
    EXPECT_EQ (shown.getPixelAt (5, 5), green) << "nothing green is keyed out by black";
}

TEST_F (ImageColourPicker, KeyColourIsDrawnKeyedOutOverTheCheckerboard)
{
    make();
    // Starts from green, so the left half is painted as checkerboard. A pick that read the painted
    // picture would then return grey, not green.
    picker->setParameter ("setKeyColour", "ff00ff00");

    const auto shown = paint();
    EXPECT_EQ (shown.getPixelAt (2, 2), juce::Colour (0xffd6d6d6)) << "the checkerboard's grey cell shows through";
    EXPECT_EQ (shown.getPixelAt (30, 5), red);
}

TEST_F (ImageColourPicker, PickTakesTheUnkeyedPixelUnderThePointerAndTellsTheListeners)
{
    make();
    picker->setParameter ("setKeyColour", "ff00ff00");
    log.heard.clear();

    picker->mouseDown (mouseAt ({ 5.0f, 5.0f }));
    EXPECT_EQ (picker->getKeyColour(), green) << "the keyed-out green is still picked as green";
    EXPECT_TRUE (log.heard.empty()) << "the same colour again";

    // x = 30.4 falls in image column 30, inside the red half that begins at column 20.
    picker->mouseDrag (mouseAt ({ 30.4f, 10.0f }));
    EXPECT_EQ (picker->getKeyColour(), red);
    EXPECT_EQ (picker->getControlValue ({}).getString(), "ffff0000");
    EXPECT_EQ (log.heard, std::vector<juce::String> { "scripts ffff0000" });
    EXPECT_EQ (paint().getPixelAt (5, 5), green) << "the checkerboard is back, keying out red now";
}

TEST_F (ImageColourPicker, DraggingOutsidePicksATransparentColour)
{
    make();
    picker->mouseDrag (mouseAt ({ -10.0f, 50.0f }));

    EXPECT_EQ (picker->getKeyColour(), juce::Colour());
    // A transparent colour is the number 0, and its hex text is not padded to eight digits, hence
    // "0" and not "00000000".
    EXPECT_EQ (picker->getValueText().getText(), "0");
    EXPECT_EQ (log.heard, std::vector<juce::String> { "scripts 0" });
}

struct MethodCase
{
    const char* name;
    const char* method;
    const char* argument;
    std::vector<juce::String> heard;
    const char* valueText;
    // Whether the call must cause a repaint. This is separate from `heard`, because a method may
    // redraw without telling anyone.
    bool repaints;
};

std::ostream& operator<< (std::ostream& out, const MethodCase& c) { return out << c.name; }

class ImageColourPickerMethods : public ImageColourPicker, public ::testing::WithParamInterface<MethodCase>
{
};

TEST_P (ImageColourPickerMethods, ScriptMethodsSetTheKeyAndReportAsTheySay)
{
    // The text matches the black key the picker starts with, so key and value text agree before
    // the method runs.
    make ("ff000000");
    const auto before = countRepaints();

    picker->setParameter (GetParam().method, GetParam().argument);

    EXPECT_EQ (log.heard, GetParam().heard);
    EXPECT_EQ (picker->getValueText().getText(), GetParam().valueText);
    EXPECT_EQ (repaints > before, GetParam().repaints);
}

using Heard = std::vector<juce::String>;

// The two tolerances start differently. Setting setKeyParam0 to 0 changes nothing, so it was
// already 0, while an unreadable setKeyParam1 becomes 0 and repaints, so it was not. Method names
// must match exactly: "setKeyColor" is ignored.
INSTANTIATE_TEST_SUITE_P (
    Methods, ImageColourPickerMethods,
    ::testing::Values (MethodCase { "SetKeyColour", "setKeyColour", "#FF0000FF", Heard { "scripts ff0000ff" }, "ff0000ff", true },
                       MethodCase { "SameKeyColourDoesNothing", "setKeyColour", "ff000000", Heard {}, "ff000000", false },
                       MethodCase { "WithoutNotifying", "setKeyColourWithoutNotifying", "ff0000ff", Heard {}, "ff0000ff", true },
                       MethodCase { "ToleranceRepaintsButTellsNoOne", "setKeyParam1", "0.25", Heard {}, "ff000000", true },
                       MethodCase { "UnchangedToleranceDoesNothing", "setKeyParam0", "0", Heard {}, "ff000000", false },
                       MethodCase { "UnreadableToleranceIsZero", "setKeyParam1", "wide", Heard {}, "ff000000", true },
                       MethodCase { "OtherMethodsDoNothing", "setKeyColor", "ff0000ff", Heard {}, "ff000000", false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ImageColourPicker, TolerancesWidenOrNarrowTheKey)
{
    make();
    picker->setParameter ("setKeyColour", "ff00ff00");
    ASSERT_EQ (paint().getPixelAt (2, 2), juce::Colour (0xffd6d6d6));

    // No outer tolerance: nothing is keyed out, however close.
    picker->setParameter ("setKeyParam1", "abc");
    EXPECT_EQ (paint().getPixelAt (2, 2), green);

    // An inner tolerance wider than any distance keys out the red too.
    picker->setParameter ("setKeyParam1", "2");
    picker->setParameter ("setKeyParam0", "1.9");
    EXPECT_EQ (paint().getPixelAt (35, 2), juce::Colour (0xffd6d6d6));
    picker->setParameter ("setKeyParam0", "nothing");
    // The outer tolerance is still 2, so red may be partly keyed. The test therefore asks only
    // that the pixel is not plain checkerboard, not that it is pure red.
    EXPECT_NE (paint().getPixelAt (35, 2), juce::Colour (0xffd6d6d6)) << "an unreadable inner tolerance is 0";

    // The inner tolerance is already 0 here, so it is raised to 1.9 again first. Otherwise the
    // check would pass even if "-inf" were ignored.
    picker->setParameter ("setKeyParam0", "1.9");
    picker->setParameter ("setKeyParam0", "-inf");
    EXPECT_NE (paint().getPixelAt (35, 2), juce::Colour (0xffd6d6d6)) << "a tolerance that is not finite is 0";
}

TEST_F (ImageColourPicker, StringStateReportsEvenWhenTheColourIsUnchanged)
{
    make ("ff000000");
    const auto before = countRepaints();

    // Unlike the setKeyColour method, which does nothing for an equal colour, a string state
    // repaints anyway. Listeners still depend on the text changing.
    EXPECT_TRUE (picker->setControlState ({}, colourValue ("ff000000")));
    EXPECT_TRUE (log.heard.empty()) << "the text did not change";
    EXPECT_GT (repaints, before);

    EXPECT_TRUE (picker->setControlState ({}, colourValue ("ff00ff00")));
    EXPECT_EQ (log.heard, std::vector<juce::String> { "scripts ff00ff00" });
    EXPECT_EQ (picker->getKeyColour(), green);
}

TEST_F (ImageColourPicker, OtherValuesAreTheBlocksOwn)
{
    make ("ff000000");
    picker->setControlState ({}, ControlValue::normal (0.25));
    EXPECT_EQ (picker->getText(), "0.25") << "the block shows the value";
    EXPECT_EQ (picker->getControlValue ({}).getString(), "ff000000") << "the control value stays the key colour";
}

TEST_F (ImageColourPicker, StatesFromAnotherThreadArriveInOrderOnTheMessageThread)
{
    make ("ff000000");
    std::thread script ([&]
    {
        // The first and last states set the key and the middle one sets the block's text, so the
        // log and the text together show that none was lost or reordered.
        picker->setControlState ({}, colourValue ("ff00ff00"));
        picker->setControlState ({}, ControlValue::normal (0.5));
        picker->setControlState ({}, colourValue ("ffff0000"));
    });
    script.join();
    EXPECT_EQ (picker->getKeyColour(), juce::Colour (0xff000000)) << "nothing is applied off the message thread";

    // Red is the last state sent, so once it arrives the two before it have been applied as well.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return picker->getKeyColour() == red; }));
    EXPECT_EQ (log.heard, (std::vector<juce::String> { "scripts ff00ff00", "scripts ffff0000" }));
    EXPECT_EQ (picker->getText(), "0.50");

    ControlValue readThere;
    std::thread reader ([&] { readThere = picker->getControlValue ({}); });
    reader.join();
    EXPECT_EQ (readThere.getString(), "ffff0000");
}

//==============================================================================
/** The factory's pickers, from elements. */
class ColourPickerElements : public ::testing::Test
{
protected:
    // The plugins are installed before the factory is created, so that it can build the picker
    // elements.
    ColourPickerElements()
    {
        sorvane::installWidgetPlugins();
        factory = std::make_unique<sorvane::LayoutComponentFactory>();
    }
    // The installer belongs to the class and not to this one factory, so it is cleared to keep it
    // from reaching later tests.
    ~ColourPickerElements() override { sorvane::LayoutComponentFactory::setPluginInstaller ({}); }

    // The caller owns the component returned. It is a wrapper with the picker as its content, so
    // keep it alive while using the picker.
    std::unique_ptr<sorvane::LayoutComponent> make (const juce::String& tag, const juce::String& text)
    {
        const auto element = pickerElement (tag, {});
        return std::unique_ptr<sorvane::LayoutComponent> (
            factory->createComponent (tag, "picker", text, style, nullptr, nullptr, element.get(), false));
    }

    LayoutComponentStyle style;
    std::unique_ptr<sorvane::LayoutComponentFactory> factory;
};

TEST_F (ColourPickerElements, ColourPickerElementIsAPickerThatTakesClicks)
{
    const auto wrapper = make ("colorpicker", "ff336699");
    ASSERT_NE (wrapper, nullptr);
    auto* picker = dynamic_cast<StylableColorPickerComponent*> (wrapper->getContent());
    ASSERT_NE (picker, nullptr);
    EXPECT_EQ (picker->getControlValue ({}).getString(), "ff336699");
    // Starts as false, so the check fails unless the call really reports that clicks are taken.
    bool self = false, children = false;
    picker->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
}

TEST_F (ColourPickerElements, ImageColourPickerPicksOnlyWhenTheStyleForcesMouseHandling)
{
    // The unforced case has to come first, because the style is shared by both rounds and keeps
    // the setting once it is made.
    for (const bool forced : { false, true })
    {
        if (forced)
            style.forceHandleMouseEvents.setValue (true);
        const auto wrapper = make ("imageColorPicker", {});
        ASSERT_NE (wrapper, nullptr);
        auto* picker = dynamic_cast<StylableImageColorPickerComponent*> (wrapper->getContent());
        ASSERT_NE (picker, nullptr);
        // Starts as the opposite of the expected answer, so a call that wrote nothing would fail
        // in either round.
        bool self = ! forced, children = false;
        picker->getInterceptsMouseClicks (self, children);
        EXPECT_EQ (self, forced);
    }
}

TEST (ImageColourPickerPage, ScriptMethodCallReachesThePickerById)
{
    stage_page_test::PageHarness harness;
    stage_page_test::SkinOnTheFly fly (
        { { "application.xml", stage_page_test::pageWithBody (R"(<imageColorPicker id="photo" class="box"/>)") } });
    const auto source = stage_page_test::PageHarness::openSkin (fly.folder.folder);
    ASSERT_EQ (harness.load (*source), 0);
    auto* wrapper = harness.find ("photo");
    ASSERT_NE (wrapper, nullptr);
    auto* picker = dynamic_cast<StylableImageColorPickerComponent*> (wrapper->getContent());
    ASSERT_NE (picker, nullptr);

    // On the message thread the method takes effect before the call returns, so the key is checked
    // without pumping.
    EXPECT_TRUE (harness.manager().callWidgetMethod ("photo", "setKeyColourWithoutNotifying", "ff112233", false));
    EXPECT_EQ (picker->getKeyColour(), juce::Colour (0xff112233));

    bool called = false;
    std::thread script ([&] { called = harness.manager().callWidgetMethod ("photo", "setKeyColour", "ff445566", false); });
    // Pumps before joining. The key changes while the message loop runs, and if the call waits for
    // that, joining first would block both threads for good. `called` is read after the join.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return picker->getKeyColour() == juce::Colour (0xff445566); }));
    script.join();
    EXPECT_TRUE (called);
    EXPECT_EQ (picker->getValueText().getText(), "ff445566");
}
} // namespace stylable_color_picker_components_test
