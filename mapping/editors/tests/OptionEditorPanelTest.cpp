/*
 * Checks how the option editors place and paint their controls, when their listeners hear of a
 * change, and how the pair editor's menu switches between hexadecimal and decimal. A knob set from
 * code tells its listeners later, through the message queue, so the tests pump until the expected
 * count is reached or call deliverPosted before they count. The menu tests override showMenu,
 * which hands the menu and its answer callback to the test instead of opening a popup. Listeners
 * are declared after the editor they watch and so are destroyed before it, which is why they are
 * removed at the end of a test.
 */
#include "EditorTestSupport.h"
#include "mapping/editors/AutoRepeatOptionEditor.h"
#include "mapping/editors/LogicOptionEditors.h"
#include "mapping/editors/Value2OptionEditors.h"
#include "mapping/editors/ValueOptionEditors.h"

#include <gtest/gtest.h>

namespace option_panel_test
{
using namespace editor_testing;
using quelbrane_testing::pumpUntil;

// ---------------------------------------------------------------------------------
// Layout

struct ColumnCase
{
    // Width given to the whole editor, in pixels.
    int width;
    // Expected left edge of the 120 wide column, (width - 120) / 2 in whole numbers. Width 151
    // leaves 31 over, and half of that is cut to 15.
    int columnLeft;
};

void PrintTo (const ColumnCase& c, std::ostream* os) { *os << "width " << c.width; }

class OptionEditorColumn : public ::testing::TestWithParam<ColumnCase>
{
};

TEST_P (OptionEditorColumn, StacksTheControlsInACentredColumn)
{
    const auto& c = GetParam();
    mapping::AutoRepeatOptionEditor editor;
    // setSize calls resized() at once, so the bounds can be read without running the message loop.
    editor.setSize (c.width, 300);

    // The toggle has no caption (25 high), the knobs have one (35 high); 5 apart,
    // the first 30 from the top.
    const juce::Rectangle<int> expected[] = {
        { c.columnLeft, 30, 120, 25 }, { c.columnLeft, 60, 120, 35 }, { c.columnLeft, 100, 120, 35 }, { c.columnLeft, 140, 120, 35 }
    };
    // An assertion, because the loop below dereferences the components 0 to 3.
    ASSERT_EQ (editor.getNumParameterComponents(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (editor.getParameterComponent (i)->getBounds(), expected[i]) << i;

    // These bounds are relative to the direct parent, not to the editor. In a 120 wide holder, a
    // margin of 2 on both sides leaves 116. The 90 wide slider is centred in that, (116 - 90) / 2
    // = 13, and the 70 wide button likewise, (116 - 70) / 2 = 23. The knob starts at 14 rather
    // than 2 because its caption lies above it.
    auto& knob = editor.getRepeatTimeSlider();
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (2, 14, 116, 20));
    EXPECT_EQ (knob.getSlider().getBounds(), juce::Rectangle<int> (13, 0, 90, 20));
    EXPECT_EQ (editor.getToggle().getBounds(), juce::Rectangle<int> (2, 2, 116, 20));
    EXPECT_EQ (editor.getToggle().getButton().getBounds(), juce::Rectangle<int> (23, 0, 70, 20));
}

// 151 covers the rounding of an odd remainder, and 120 the width at which the column fills the
// editor and its left edge is 0.
INSTANTIATE_TEST_SUITE_P (Widths, OptionEditorColumn,
                          ::testing::Values (ColumnCase { 150, 15 }, ColumnCase { 151, 15 }, ColumnCase { 120, 0 },
                                             ColumnCase { 400, 140 }));

TEST (MappingOptionEditor, ControlsAreVisibleChildrenItListensTo)
{
    mapping::RangeOptionEditor editor ("RANGE");
    OptionListener listener;
    editor.addListener (&listener);
    for (int i = 0; i < editor.getNumParameterComponents(); ++i)
        EXPECT_TRUE (editor.getParameterComponent (i)->isVisible());

    // The end knob starts at 100, so 80 is a real change. The notification is posted, hence the
    // pumping before the count is read.
    editor.getEndSlider().setValue (80);
    ASSERT_TRUE (pumpUntil ([&] { return listener.changed.size() == 1; }));
    EXPECT_EQ (listener.changed[0], &editor);

    editor.removeListener (&listener);
    // The knob moves once more after the removal. Running the queue first gives a stray
    // notification the chance to arrive, without which the unchanged count would prove nothing.
    editor.getEndSlider().setValue (70);
    deliverPosted();
    EXPECT_EQ (listener.changed.size(), 1u);
}

TEST (MappingOptionEditor, LoadingTellsTheListenersOfEveryKnobThatMoved)
{
    mapping::RangeOptionEditor editor ("RANGE");
    OptionListener listener;
    editor.addListener (&listener);
    // The map holds fractions and the knobs show percent: "0.1" moves the begin knob from 0 to 10,
    // while "1" is the 100 the end knob already has. One knob moves, so one notification is
    // expected.
    editor.loadParameters ({ { "range begin", "0.1" }, { "range end", "1" } });
    deliverPosted();
    EXPECT_EQ (listener.changed.size(), 1u) << "the end knob stayed at 100";
    editor.removeListener (&listener);
}

// ---------------------------------------------------------------------------------
// Painting

bool isLightGrey (juce::Colour c) { return c == juce::Colours::lightgrey; }

TEST (MappingOptionEditor, PaintsAGreyPanelWithAFramedTitleStrip)
{
    mapping::InvertOptionEditor editor;
    const int w = 150, h = 100;
    editor.setSize (w, h);
    // The last argument clears the image to transparent, so a pixel the editor fails to paint is
    // neither light grey nor black.
    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        // The block ends the Graphics object before the pixels are read, so that all drawing has
        // reached the image by then.
        juce::Graphics g (image);
        editor.paint (g);
    }

    EXPECT_TRUE (isLightGrey (image.getPixelAt (10, 50)));
    EXPECT_TRUE (isLightGrey (image.getPixelAt (w - 10, h - 10)));
    // One point on each side of the outer frame, then two on the line under the title strip, near
    // its left and right ends.
    for (auto [x, y] : { std::pair { 0, 50 }, { w - 1, 50 }, { 75, 0 }, { 75, h - 1 }, { 10, 20 }, { w - 10, 20 } })
        EXPECT_EQ (image.getPixelAt (x, y), juce::Colours::black) << x << "," << y;
    // Rows 19 and 21 are grey around the black row 20, so the line below the title is one pixel
    // thick.
    EXPECT_TRUE (isLightGrey (image.getPixelAt (10, 19)));
    EXPECT_TRUE (isLightGrey (image.getPixelAt (10, 21)));

    // The title is drawn in the middle of the strip, nowhere near its ends.
    int titleInk = 0, inkAtEnds = 0;
    // Walks the inside of the strip, leaving out the frame and the line at row 20. With w = 150,
    // columns 46 to 104 count as the middle and the rest as the ends. Any pixel that is not light
    // grey is ink, which includes the smoothed edges of letters.
    for (int y = 1; y < 20; ++y)
        for (int x = 1; x < w - 1; ++x)
            if (! isLightGrey (image.getPixelAt (x, y)))
                ++((x > 45 && x < w - 45) ? titleInk : inkAtEnds);
    EXPECT_GT (titleInk, 20);
    EXPECT_EQ (inkAtEnds, 0);
}

// ---------------------------------------------------------------------------------
// AUTO-REPEAT

TEST (AutoRepeatOptionEditor, TheToggleEnablesTheKnobsBeforeTheListenersHear)
{
    mapping::AutoRepeatOptionEditor editor;
    for (auto* knob : { &editor.getRepeatTimeSlider(), &editor.getFirstRepeatTimeSlider(), &editor.getAccelerationSlider() })
        EXPECT_TRUE (knob->isEnabled()) << "enabled at construction, though the toggle is off";

    // Reads the knob's state from inside the callback. Looking after the click would not show
    // whether the knobs were switched before or after the listeners were told.
    struct Recorder : mapping::MappingOptionEditorListener
    {
        explicit Recorder (mapping::AutoRepeatOptionEditor& e) : editor (e) {}
        void optionChanged (mapping::MappingOptionEditor*) override { enabledSeen.push_back (editor.getRepeatTimeSlider().isEnabled()); }
        mapping::AutoRepeatOptionEditor& editor;
        std::vector<bool> enabledSeen;
    } recorder (editor);
    editor.addListener (&recorder);

    // triggerClick posts the click instead of performing it, so the toggle changes while pumpUntil
    // runs the message loop.
    editor.getToggle().getButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return recorder.enabledSeen.size() == 1; }));
    EXPECT_TRUE (editor.getToggle().getToggleState());
    EXPECT_TRUE (recorder.enabledSeen[0]);

    editor.getToggle().getButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return recorder.enabledSeen.size() == 2; }));
    EXPECT_FALSE (recorder.enabledSeen[1]) << "switched off, the knobs were disabled before the listeners heard";
    for (auto* knob : { &editor.getRepeatTimeSlider(), &editor.getFirstRepeatTimeSlider(), &editor.getAccelerationSlider() })
        EXPECT_FALSE (knob->isEnabled());

    // A knob only tells.
    editor.getFirstRepeatTimeSlider().setValue (800);
    // The knob is disabled by now, yet setValue from code still moves it from 500 to 800 and is
    // reported. The repeat time knob must stay disabled, since a knob's change does not touch the
    // enabling.
    ASSERT_TRUE (pumpUntil ([&] { return recorder.enabledSeen.size() == 3; }));
    EXPECT_FALSE (editor.getRepeatTimeSlider().isEnabled());
    editor.removeListener (&recorder);
}

TEST (AutoRepeatOptionEditor, LoadingTellsTheListenersOnceForTheToggle)
{
    mapping::AutoRepeatOptionEditor editor;
    OptionListener listener;
    editor.addListener (&listener);
    // All three values are the defaults of the knobs, so no knob moves. A repeat time of 100 does
    // switch the toggle on, and that is reported during the load, before any queued message is
    // delivered.
    editor.loadParameters ({ { "Repeat Time", "100" }, { "Start Time", "500" }, { "Repeat Acceleration", "0.1" } });
    EXPECT_EQ (listener.changed.size(), 1u) << "told at once for the toggle";
    deliverPosted();
    EXPECT_EQ (listener.changed.size(), 1u) << "no knob moved";
    EXPECT_TRUE (editor.getToggle().getToggleState());
    editor.removeListener (&listener);
}

// ---------------------------------------------------------------------------------
// Hexadecimal pair and its menu

class MenuRecordingEditor : public mapping::HexaValue2OptionEditor
{
public:
    // The range 0 to 16383 is wide enough to tell the two displays apart, and hasMenu decides
    // whether a right click may open the menu.
    explicit MenuRecordingEditor (bool hasMenu) : mapping::HexaValue2OptionEditor ("VALUES", "values", 0, 16383, 0, hasMenu) {}

    // Item id passed to the callback as the user's choice. 0 is what JUCE reports for a menu
    // closed without one.
    int answer = 0;
    int shown = 0;
    juce::String itemText;
    int itemId = 0;
    bool itemTicked = false, itemEnabled = false;
    int itemCount = 0;

protected:
    // Copies the menu's contents, then answers before returning, so the choice has taken effect
    // when mouseDown comes back. The item fields keep the last item seen, which is the whole menu
    // as long as itemCount is 1.
    void showMenu (juce::PopupMenu menu, std::function<void (int)> chosen) override
    {
        ++shown;
        itemCount = 0;
        // next() steps to an item before getItem() may be called, so the loop needs no increment
        // of its own.
        for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        {
            const auto& item = items.getItem();
            ++itemCount;
            itemText = item.text;
            itemId = item.itemID;
            itemTicked = item.isTicked;
            itemEnabled = item.isEnabled;
        }
        chosen (answer);
    }
};

const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);
const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);

// The single menu item acts as a switch: choosing it while it is ticked goes to decimal, choosing
// it again goes back.
TEST (HexaValue2OptionEditor, ChoosingHexadecimalTwiceReturnsToHexadecimal)
{
    MenuRecordingEditor editor (true);
    editor.getFirstSlider().setValue (255);
    EXPECT_TRUE (editor.isHexadecimal());
    editor.answer = mapping::HexaValue2OptionEditor::hexadecimalItemId;

    editor.mouseDown (mouseOn (editor, rightButton));
    ASSERT_EQ (editor.shown, 1);
    EXPECT_EQ (editor.itemCount, 1);
    // The id must not be 0, which would look the same as a dismissed menu.
    EXPECT_EQ (editor.itemId, 1);
    EXPECT_EQ (editor.itemText, "Hexadecimal");
    EXPECT_TRUE (editor.itemEnabled);
    // Recorded when the menu was shown, before the answer was applied. The item is therefore
    // ticked although the editor is already decimal on the next line.
    EXPECT_TRUE (editor.itemTicked);
    EXPECT_FALSE (editor.isHexadecimal());
    EXPECT_FALSE (editor.getFirstSlider().isHexadecimal());
    EXPECT_FALSE (editor.getSecondSlider().isHexadecimal());
    EXPECT_EQ (valueBoxOf (editor.getFirstSlider())->getText(), "255");

    Values stored;
    // Storing does not follow the display: the map gets decimal numbers here, and a fresh
    // hexadecimal editor stores "0 16383" as well.
    editor.storeParameters (stored);
    EXPECT_EQ (stored["values"], "255 16383") << "decimal in either display";

    editor.mouseDown (mouseOn (editor, rightButton));
    EXPECT_FALSE (editor.itemTicked);
    EXPECT_TRUE (editor.isHexadecimal());
    EXPECT_TRUE (editor.getSecondSlider().isHexadecimal());
    // The value 255 has not changed, just its text, from "255" back to "0xFF".
    EXPECT_EQ (valueBoxOf (editor.getFirstSlider())->getText(), "0xFF");
}

TEST (HexaValue2OptionEditor, ADismissedMenuChangesNothing)
{
    MenuRecordingEditor editor (true);
    editor.answer = 0;
    editor.mouseDown (mouseOn (editor, rightButton));
    EXPECT_EQ (editor.shown, 1);
    EXPECT_TRUE (editor.isHexadecimal());
}

// One way of pressing the mouse. The name becomes part of the test's name, so it must be unique
// and made of letters, digits or underscores.
struct PressCase
{
    const char* name;
    bool hasMenu;
    bool enabled;
    bool right;
};

void PrintTo (const PressCase& c, std::ostream* os) { *os << c.name; }

class HexaMenuPresses : public ::testing::TestWithParam<PressCase>
{
};

// Apart from the first case, each case takes away exactly one of the three conditions, so a
// failure points at the condition that is not checked.
TEST_P (HexaMenuPresses, OnlyARightClickOnAnEnabledEditorWithTheMenuOpensIt)
{
    const auto& c = GetParam();
    MenuRecordingEditor editor (c.hasMenu);
    editor.setEnabled (c.enabled);
    editor.answer = mapping::HexaValue2OptionEditor::hexadecimalItemId;
    editor.mouseDown (mouseOn (editor, c.right ? rightButton : leftButton));
    const bool opens = c.hasMenu && c.enabled && c.right;
    EXPECT_EQ (editor.shown, opens ? 1 : 0);
    // The editor starts in hexadecimal and the prepared answer switches it. An opened menu thus
    // leaves it decimal, and an unopened one leaves it hexadecimal.
    EXPECT_EQ (editor.isHexadecimal(), ! opens);
}

INSTANTIATE_TEST_SUITE_P (Presses, HexaMenuPresses,
                          ::testing::Values (PressCase { "RightWithMenu", true, true, true },
                                             PressCase { "RightWithoutMenu", false, true, true },
                                             PressCase { "RightWhileDisabled", true, false, true },
                                             PressCase { "LeftWithMenu", true, true, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A menu may be answered long after it was shown. The callback is kept beyond the editor's life
// and must then do nothing; the test passes if the last call returns normally.
TEST (HexaValue2OptionEditor, AMenuAnsweredAfterTheEditorWentChangesNothing)
{
    std::function<void (int)> late;
    struct Keeping : mapping::HexaValue2OptionEditor
    {
        explicit Keeping (std::function<void (int)>& k) : mapping::HexaValue2OptionEditor ("V", "v", 0, 127, 0, true), kept (k) {}
        void showMenu (juce::PopupMenu, std::function<void (int)> chosen) override { kept = std::move (chosen); }
        // A reference to the variable outside the block, so the callback is still there when the
        // editor has been destroyed.
        std::function<void (int)>& kept;
    };
    {
        Keeping editor (late);
        editor.mouseDown (mouseOn (editor, rightButton));
    }
    // Calling an empty std::function throws, so the test stops here if the menu was never shown.
    ASSERT_TRUE (late != nullptr);
    late (mapping::HexaValue2OptionEditor::hexadecimalItemId);
}
} // namespace option_panel_test
