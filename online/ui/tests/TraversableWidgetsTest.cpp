/*
 * Calls keyPressed() on the traversable widgets directly, without a window, to pin down which keys
 * they consume. The button's clicks are counted only after the posted messages have been flushed,
 * and the editors are checked for what was typed into them.
 */
#include "online/ui/TraversableWidgets.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace traversable_widgets_tests
{
struct ReturnCase
{
    bool enabled;
    juce::KeyPress key;
    bool consumed;
    int clicks;
};

TEST (TraversableTextButtonTest, ReturnClicksAnEnabledButtonOnly)
{
    // Return counts only while the button is enabled: consumed with one click, otherwise passed on
    // with none. The other two keys are left unconsumed by an enabled button.
    const std::vector<ReturnCase> cases {
        { true, juce::KeyPress (juce::KeyPress::returnKey), true, 1 },
        { false, juce::KeyPress (juce::KeyPress::returnKey), false, 0 },
        { true, juce::KeyPress ('a', juce::ModifierKeys::noModifiers, 'a'), false, 0 },
        { true, juce::KeyPress (juce::KeyPress::spaceKey), false, 0 },
    };
    for (const auto& c : cases)
    {
        // A new button for each case, so no click carries over to the next.
        remote_media::TraversableTextButton button ("Send", "Sends it");
        EXPECT_EQ (button.getTooltip(), "Sends it");
        int clicks = 0;
        button.onClick = [&clicks] { ++clicks; };
        button.setEnabled (c.enabled);

        EXPECT_EQ (button.keyPressed (c.key), c.consumed) << c.key.getTextDescription();
        // Flushed before counting, so that a click posted by mistake would show in the cases that
        // expect none.
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        EXPECT_EQ (clicks, c.clicks) << c.key.getTextDescription();
    }
}

TEST (TraversableTextEditorTest, TabIsConsumedAndNeverTyped)
{
    // The parent is on no desktop, so these checks rest on the return values and the text, not on
    // where the focus goes.
    juce::Component parent;
    remote_media::TraversableTextEditor editor ("user"), password ("password", 0x2022);
    parent.addAndMakeVisible (editor);
    parent.addAndMakeVisible (password);

    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (password.keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_TRUE (editor.isEmpty());
    EXPECT_EQ (password.getPasswordCharacter(), (juce::juce_wchar) 0x2022);

    // Other keys are typed as usual.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('x', juce::ModifierKeys::noModifiers, 'x')));
    EXPECT_EQ (editor.getText(), "x");

    // An editor with no parent has no sibling to go to, and still consumes the Tab.
    remote_media::TraversableTextEditor alone ("alone");
    EXPECT_TRUE (alone.keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
}
} // namespace traversable_widgets_tests
