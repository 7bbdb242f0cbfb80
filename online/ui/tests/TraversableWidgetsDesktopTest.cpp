/*
 * Sends real key events through a desktop window's peer to the traversable editors and button, and
 * reads back the pixels of a button drawn with and without the focus. The fixture puts the widgets
 * into one window and waits until its peer is focused; the tests then place the focus with focus()
 * before they press a key or draw. Gaining the focus and counting a click are waited for with
 * pumpUntil, because both need the message loop to run. On a machine without a display the tests
 * are skipped.
 */
#include "online/ui/AccentLookAndFeel.h"
#include "online/ui/TraversableWidgets.h"
#include "online/ui/tests/UiTestSupport.h"
#include "testing/MessagePump.h"

namespace traversable_widgets_desktop_tests
{
using online_ui_testing::near;

/** Three editors and a button in a window that holds X's focus. */
class TraversalWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skip leaves SetUp() and the test body is not run, but TearDown() still is, so it has
        // to cope with a window that never got its content.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        content.setSize (300, 200);
        for (int i = 0; i < 3; ++i)
        {
            editors[i].setBounds (10, 10 + 30 * i, 200, 24);
            content.addAndMakeVisible (editors[i]);
        }
        button.setBounds (10, 110, 100, 30);
        content.addAndMakeVisible (button);
        window.setContentNonOwned (&content, true);
        window.setVisible (true);
        window.toFront (true);
        // The focus is meant for the widgets inside, so the window itself must not take it.
        window.setWantsKeyboardFocus (false);
        // The window system shows and focuses the window in its own time, so the focus is asked
        // for again on each round until the peer reports it.
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([this]
        {
            auto* peer = window.getPeer();
            if (peer == nullptr || ! window.isShowing())
                return false;
            peer->grabFocus();
            return peer->isFocused();
        }));
    }

    void TearDown() override
    {
        // The ring test's look-and-feels live only in that test's body, so the button lets go of
        // them here.
        button.setLookAndFeel (nullptr);
        window.setVisible (false);
        window.clearContentComponent();
    }

    // The grab is repeated until the component itself, not a child of it, holds the focus.
    bool focus (juce::Component& c)
    {
        return quelbrane_testing::pumpUntil ([&c] {
            if (! c.hasKeyboardFocus (false))
                c.grabKeyboardFocus();
            return c.hasKeyboardFocus (false);
        });
    }

    // Declared before the window, which refers to it without owning it: members go in reverse
    // order, so the window is destroyed first.
    juce::Component content;
    remote_media::TraversableTextEditor editors[3] { remote_media::TraversableTextEditor ("a"),
                                                     remote_media::TraversableTextEditor ("b"),
                                                     remote_media::TraversableTextEditor ("c", 0x2022) };
    remote_media::TraversableTextButton button { "Log in", {} };
    juce::DocumentWindow window { "Login", juce::Colours::white, 0 };
};

struct TabCase
{
    int from;
    bool shift;
    int to;
};

TEST_F (TraversalWindowTest, TabMovesTheFocusToTheNextSiblingAndShiftTabToThePrevious)
{
    // The case { 1, true, 0 } focuses the middle editor, presses Shift+Tab and expects the first
    // one to have the focus. No case leaves the row of editors at either end.
    const std::vector<TabCase> cases {
        { 1, true, 0 },
        { 1, false, 2 },
        { 0, false, 1 },
        { 2, true, 1 },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (focus (editors[c.from]));
        const juce::KeyPress tab (juce::KeyPress::tabKey, c.shift ? juce::ModifierKeys::shiftModifier : 0, 0);
        // A real key event through the window, as X delivers it.
        ASSERT_NE (window.getPeer(), nullptr);
        EXPECT_TRUE (window.getPeer()->handleKeyPress (tab));
        EXPECT_TRUE (editors[c.to].hasKeyboardFocus (false)) << c.from << (c.shift ? " back" : " on");
        // A Tab that was typed as well as obeyed would leave a character here.
        EXPECT_TRUE (editors[c.from].isEmpty());
    }
}

TEST_F (TraversalWindowTest, ReturnThroughTheWindowClicksTheFocusedButton)
{
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    ASSERT_TRUE (focus (button));
    EXPECT_TRUE (window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)));
    // The click is delivered by a later message, so the count is polled instead of read at once.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&clicks] { return clicks == 1; }));
}

struct RingCase
{
    bool strong;
    juce::Colour ring;
};

TEST_F (TraversalWindowTest, AFocusedButtonWearsTheFocusRing)
{
    const juce::Colour serviceColour (0xffff5500), highlightColour (0xff20c0e0);
    remote_media::AccentLookAndFeel accent (serviceColour, highlightColour);
    remote_media::StrongAccentLookAndFeel strong (serviceColour, highlightColour);
    const std::vector<RingCase> cases { { false, juce::Colours::black }, { true, highlightColour } };
    for (const auto& c : cases)
    {
        // Both branches need one type for the conditional, hence the cast to the base class.
        auto& look = c.strong ? static_cast<remote_media::AccentLookAndFeel&> (strong) : accent;
        button.setLookAndFeel (&look);
        // Looked up after the look-and-feel is set, since that is where a colour the button does
        // not define itself comes from.
        const auto fill = button.findColour (juce::TextButton::buttonColourId);
        for (const bool focused : { false, true })
        {
            if (focused)
                ASSERT_TRUE (focus (button));
            else
                ASSERT_TRUE (focus (editors[0]));
            // The same size as the button's bounds, so the pixel positions below match what it
            // would show on screen.
            juce::Image picture (juce::Image::ARGB, 100, 30, true);
            juce::Graphics g (picture);
            look.drawButtonBackground (g, button, fill, false, false);
            // The ring's 2-pixel line runs along x = 1 .. 2 at mid height.
            EXPECT_TRUE (near (picture.getPixelAt (1, 15), focused ? c.ring : fill, 40)) << c.strong << focused;
            // The middle keeps the fill in both states: the ring must not tint the whole button.
            EXPECT_TRUE (near (picture.getPixelAt (50, 15), fill)) << c.strong << focused;
        }
    }
}
} // namespace traversable_widgets_desktop_tests
