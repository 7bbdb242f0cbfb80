/*
 * Checks the property rows for colours and check boxes without opening a window. Colour rows are
 * built from text, their editors are painted into images that are compared by pixel, and selectors
 * are created directly instead of through a menu. Setting a value takes effect at once, but
 * listeners hear of it through posted messages. The tests therefore pump messages before counting
 * notifications or before expecting a selector's colour to reach its row.
 */
#include "skin/core/SkinParameterEditors.h"

#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace sorvane_skin_parameter_editors_test
{
using sorvane::ColourPropertyComponent;
using sorvane::ColourSelectorComp;
using sorvane::ComponentCheckProperty;

/** Counts the change messages of one broadcaster. */
struct ChangeCounter : juce::ChangeListener
{
    // Counts calls and not changes: a broadcaster may combine several changes into one message.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++heard; }
    int heard = 0;
};

// The texts given to a row and the colours expected from them, written as 0xAARRGGBB.
struct ColourTextCase
{
    const char* value;
    const char* defaultText;
    juce::uint32 colour, defaultColour;
};

class ColourRowTexts : public ::testing::TestWithParam<ColourTextCase>
{
};

// Six digits get full opacity, so "102030" becomes 0xff102030, while the eight digits of
// "80102030" are taken with their own alpha. An empty value falls back to the default colour.
// Other lengths are read as a plain hex number, so "abc" gives 0x00000abc, which is fully
// transparent.
TEST_P (ColourRowTexts, SixDigitsAreOpaqueRgbAndOthersArgb)
{
    const auto& c = GetParam();
    ColourPropertyComponent row ("Colour", true, c.value, c.defaultText);
    EXPECT_EQ (row.getColour(), juce::Colour (c.colour));
    EXPECT_EQ (row.getDefaultColour(), juce::Colour (c.defaultColour));
    EXPECT_EQ (row.getPreferredHeight(), 25);
}

INSTANTIATE_TEST_SUITE_P (Cases, ColourRowTexts,
                          ::testing::Values (ColourTextCase { "102030", "ffffff", 0xff102030, 0xffffffff },
                                             ColourTextCase { "80102030", "ff222529", 0x80102030, 0xff222529 },
                                             ColourTextCase { "", "00ff00", 0xff00ff00, 0xff00ff00 },
                                             ColourTextCase { "abc", "", 0x00000abc, 0x00000000 }));

TEST (ColourPropertyComponent, SettingAndResettingTellTheListeners)
{
    ColourPropertyComponent row ("Colour", true, "102030", "ff0000");
    ChangeCounter counter;
    row.addChangeListener (&counter);
    // The row and its editor have the new colour as soon as this returns; the listener hears of it
    // once messages are pumped. Waiting for the first message before the reset keeps the two from
    // being combined into one.
    row.setColour (juce::Colour (0xff445566));
    EXPECT_EQ (row.getColour(), juce::Colour (0xff445566));
    EXPECT_EQ (row.getEditor().getColour(), juce::Colour (0xff445566));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return counter.heard == 1; }));
    // The default text "ff0000" has six digits, so the reset gives the opaque 0xffff0000.
    row.getEditor().resetToDefault();
    EXPECT_EQ (row.getColour(), juce::Colour (0xffff0000));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return counter.heard == 2; }));
    row.removeChangeListener (&counter);
}

TEST (ColourEditorComponent, PaintsTheColourOverTheCheckerboardAndItsText)
{
    ColourPropertyComponent row ("Colour", false, "80ff0000", "ff000000");
    auto& editor = row.getEditor();
    editor.setSize (120, 20);
    const auto picture = editor.createComponentSnapshot (editor.getLocalBounds(), false, 1.0f);

    // The colour is about half transparent, so the white and grey cells show through it as two
    // different tints. Those tints are the expected pixel values.
    const auto light = juce::Colours::white.overlaidWith (juce::Colour (0x80ff0000));
    const auto dark = juce::Colour (0xffdddddd).overlaidWith (juce::Colour (0x80ff0000));
    // Cells of 10 pixels from the inset corner; the text sits in the middle.
    EXPECT_EQ (picture.getPixelAt (3, 3).toDisplayString (false), light.toDisplayString (false));
    // The first cell covers x from 2 to 11 and the second from 12 to 21, so 3 and 13 fall into
    // neighbouring cells.
    EXPECT_EQ (picture.getPixelAt (13, 3).toDisplayString (false), dark.toDisplayString (false));
    EXPECT_EQ (picture.getPixelAt (0, 0).getAlpha(), 0); // the 2-pixel margin stays clear

    // Glyph shapes depend on the font, so no exact pixel is expected. One pixel near the middle
    // that matches neither tint is proof enough of text.
    bool textDrawn = false;
    for (int x = 30; x < 90 && ! textDrawn; ++x)
        for (int y = 5; y < 15 && ! textDrawn; ++y)
        {
            const auto p = picture.getPixelAt (x, y);
            textDrawn = p != light && p != dark;
        }
    EXPECT_TRUE (textDrawn);
}

TEST (ColourEditorComponent, WithSwatchesOnlyTheCheckerboardIsPainted)
{
    ColourPropertyComponent row ("Colour", false, "ff00ff00", "ff000000", { juce::Colours::red });
    auto& editor = row.getEditor();
    editor.setSize (120, 20);
    const auto picture = editor.createComponentSnapshot (editor.getLocalBounds(), false, 1.0f);
    // An opaque colour makes both kinds of cell look the same, so a single pixel of text on this
    // row would stand out. The range from 2 to 117 leaves out the margin on both sides.
    for (int x = 2; x < 118; ++x)
        ASSERT_EQ (picture.getPixelAt (x, 10), juce::Colour (0xff00ff00)) << x;
}

TEST (ColourSelectorComp, TheSwatchStripPlacesOneSwatchPerColour)
{
    ColourPropertyComponent row ("Colour", true, "ff000000", "ff0000ff",
                                 { juce::Colours::red, juce::Colours::green, juce::Colours::blue });
    auto selector = row.getEditor().createSelector();
    EXPECT_EQ (selector->getWidth(), 300);
    EXPECT_EQ (selector->getHeight(), 50);
    auto& comp = dynamic_cast<ColourSelectorComp&> (*selector);
    auto& strip = dynamic_cast<ColourSelectorComp::SwatchesColourSelector&> (comp.getShownSelectorComponent());
    EXPECT_EQ (strip.getName(), "Colour");
    ASSERT_EQ (strip.getNumSwatches(), 3);
    // Three swatches of 24 pixels each make 72. A swatch is 20 wide with a gap of 4, so they start
    // at x = 4, 28 and 52.
    EXPECT_EQ (strip.getWidth(), 72);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (strip.getSwatch (i)->getBounds(), juce::Rectangle<int> (4 + 24 * i, 4, 20, 15));
    ASSERT_NE (comp.getResetButton(), nullptr);
    // The button sits 26 pixels above the bottom edge, which puts it at y = 24 in a selector of
    // height 50.
    EXPECT_EQ (comp.getResetButton()->getPosition(), juce::Point<int> (10, 50 - 26));

    // A click on a swatch makes it the row's colour.
    auto* swatch = strip.getSwatch (1);
    swatch->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, swatch,
                                         swatch, juce::Time(), {}, juce::Time(), 1, false));
    // The swatch tells the strip, and the row follows through change messages, so its colour is
    // not yet set when mouseDown() returns.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return row.getColour() == juce::Colours::green; }));

    // The reset button brings the default back through the selectors.
    comp.getResetButton()->triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return row.getColour() == juce::Colour (0xff0000ff); }));
}

TEST (ColourSelectorComp, WithoutSwatchesTheFullSelectorShowsAndNoResetWhenNotAllowed)
{
    // The second argument decides whether resetting is allowed. With false the selector has no
    // reset button, so callers must expect a null pointer.
    ColourPropertyComponent row ("Colour", false, "ff123456", "ff000000");
    auto selector = row.getEditor().createSelector();
    EXPECT_EQ (selector->getHeight(), 400);
    auto& comp = dynamic_cast<ColourSelectorComp&> (*selector);
    EXPECT_EQ (comp.getResetButton(), nullptr);
    auto& full = dynamic_cast<juce::ColourSelector&> (comp.getShownSelectorComponent());
    EXPECT_EQ (full.getName(), "Colour");
    EXPECT_EQ (full.getCurrentColour(), juce::Colour (0xff123456));
    EXPECT_EQ (full.getBounds(), juce::Rectangle<int> (0, 0, 300, 400));

    // Sent with a notification because the row learns of the new colour by listening to the
    // selector.
    full.setCurrentColour (juce::Colour (0xff654321), juce::sendNotification);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return row.getColour() == juce::Colour (0xff654321); }));
}

TEST (ComponentCheckProperty, ChangesOfTheStateAreToldOnceEach)
{
    ComponentCheckProperty check ("Wide", true, {});
    EXPECT_TRUE (check.getState());
    ChangeCounter counter;
    check.addChangeListener (&counter);

    check.setState (true); // no change, nothing told
    // To show that nothing was sent, the queue has to be emptied first; a message still waiting
    // would go unnoticed.
    quelbrane_testing::flushPostedMessages();
    EXPECT_EQ (counter.heard, 0);

    check.setState (false);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return counter.heard >= 1; }));
    EXPECT_FALSE (check.getState());

    // Goes past setState() and straight to the underlying value, which other code may share. The
    // row has to notice this as well.
    check.getValueObject() = true; // a change of the value itself is told too
    const auto before = counter.heard;
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return counter.heard > before; }));
    EXPECT_TRUE (check.getState());
    check.removeChangeListener (&counter);
}
TEST (ColourEditorComponent, ATextTooLongForTheSwatchEndsInAnEllipsis)
{
    // What the editor promises to draw: the checkerboard, then the colour's text centred
    // in a font of 0.6 times the height, inset 2 left and right and 1 at the bottom,
    // cut with an ellipsis rather than squeezed.
    const auto colour = juce::Colour (0xff102030);
    // The row is a local object, so the picture has to be taken before it goes out of scope.
    const auto drawn = [&] (int width) {
        ColourPropertyComponent row ("Colour", false, "ff102030", "ff000000");
        row.getEditor().setSize (width, 20);
        return row.getEditor().createComponentSnapshot ({ width, 20 }, false, 1.0f);
    };
    const auto expected = [&] (int width) {
        juce::Image picture (juce::Image::ARGB, width, 20, true);
        juce::Graphics g (picture);
        // The colour is opaque here, so both cells come out as the same plain colour and
        // differences can come from the text or the margin.
        g.fillCheckerBoard (juce::Rectangle<int> (width, 20).reduced (2).toFloat(), 10.0f, 10.0f,
                            juce::Colours::white.overlaidWith (colour), juce::Colour (0xffdddddd).overlaidWith (colour));
        g.setColour (colour.contrasting());
        g.setFont (juce::Font (12.0f));
        g.drawText ("FF102030", juce::Rectangle<int> (2, 0, width - 4, 19), juce::Justification::centred, true);
        return picture;
    };
    // At 120 pixels the eight characters fit. At 34 there are 34 - 4 = 30 pixels left for them,
    // too few at this font size, so the ellipsis appears.
    for (const int width : { 120, 34 })
    {
        const auto a = drawn (width), b = expected (width);
        // Counts differing pixels over the whole picture, so a failure reports one number per
        // width instead of a message per pixel.
        int differing = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < width; ++x)
                differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << width;
    }
}

TEST (ColourSelectorComp, OutlivingItsRowItChangesNothing)
{
    // The pop-up menu owns the selector and may keep it after the panel dropped the row.
    auto row = std::make_unique<ColourPropertyComponent> ("Colour", true, "ff000000", "ff0000ff",
                                                          juce::Array<juce::Colour> { juce::Colours::red, juce::Colours::green });
    ChangeCounter counter;
    row->addChangeListener (&counter);
    // The test owns the selector from here on, just as the menu would, so it can go on living
    // after the row.
    auto selector = row->getEditor().createSelector();
    auto& comp = dynamic_cast<ColourSelectorComp&> (*selector);
    auto& strip = dynamic_cast<ColourSelectorComp::SwatchesColourSelector&> (comp.getShownSelectorComponent());

    // The strip changes at once, but the row would hear of it only when messages are delivered,
    // and by then it has been destroyed. Delivery must not reach into the deleted row.
    strip.setColour (juce::Colours::green, true); // its change message is still on its way
    row.reset();
    quelbrane_testing::flushPostedMessages();
    ASSERT_NE (comp.getResetButton(), nullptr);
    // The button is still there and can be clicked, although the editor that knew the default
    // colour is gone. The click has to end without effect.
    comp.getResetButton()->triggerClick();
    quelbrane_testing::flushPostedMessages();
    EXPECT_EQ (strip.getColour(), juce::Colours::green); // no default to reset to
    // Neither the message that was waiting nor the reset may lead to a notification from the row
    // that no longer exists.
    EXPECT_EQ (counter.heard, 0);
}
} // namespace sorvane_skin_parameter_editors_test
