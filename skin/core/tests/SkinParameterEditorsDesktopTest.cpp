/*
 * Clicks a colour row's editor in a real window and follows the colour selector through the pop-up
 * menu that opens. The menu is a desktop window of its own, so the selector is found by searching
 * the desktop's components. Opening, changing the colour and closing happen through posted
 * messages, so the test pumps them until the expected state is reached.
 */
#include "skin/core/SkinParameterEditors.h"

#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace sorvane_skin_parameter_editors_desktop_test
{
using sorvane::ColourPropertyComponent;
using sorvane::ColourSelectorComp;

// Looks at the component itself first and then goes down through its children, returning the first
// selector found or null.
ColourSelectorComp* selectorIn (juce::Component& component)
{
    if (auto* selector = dynamic_cast<ColourSelectorComp*> (&component))
        return selector;
    for (auto* child : component.getChildren())
        if (auto* found = selectorIn (*child))
            return found;
    return nullptr;
}

/** The colour selector of the pop-up menu on the desktop, if one is shown. */
ColourSelectorComp* shownSelector()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* found = selectorIn (*desktop.getComponent (i)))
            return found;
    return nullptr;
}

TEST (ColourEditorComponent, AClickShowsItsSelectorInAPopUpMenu)
{
    struct Case
    {
        juce::Array<juce::Colour> swatches;
        int height;
    };
    // Without swatches the full selector appears, 400 pixels high; with swatches it is a strip of
    // 50.
    const Case cases[] = { { {}, 400 }, { { juce::Colours::red, juce::Colours::green }, 50 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        juce::Component window;
        window.setBounds (100, 100, 300, 40);
        window.addToDesktop (0);
        window.setVisible (true);
        ColourPropertyComponent row ("Colour", true, "ff112233", "ff000000", c.swatches);
        row.setBounds (0, 0, 300, 25);
        window.addAndMakeVisible (row);
        auto& editor = row.getEditor();
        ASSERT_FALSE (editor.getBounds().isEmpty());

        // Sent straight to the editor, so the mouse itself does not move. The editor must have a
        // size and be on the desktop by now.
        editor.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                            0.0f, &editor, &editor, juce::Time::getCurrentTime(), {},
                                            juce::Time::getCurrentTime(), 1, false));
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([] { return shownSelector() != nullptr; }));
        auto* selector = shownSelector();
        EXPECT_EQ (selector->getHeight(), c.height);
        EXPECT_GE (selector->getWidth(), 300);
        EXPECT_EQ (selector->getShownSelector().getColour(), juce::Colour (0xff112233));
        EXPECT_EQ (selector->getShownSelectorComponent().getName(), "Colour");
        EXPECT_NE (selector->getResetButton(), nullptr);

        // What is picked in the pop-up becomes the row's colour.
        selector->getResetButton()->triggerClick();
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return row.getColour() == juce::Colour (0xff000000); }));

        // The next round would otherwise find this round's selector and check the wrong height.
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([] { return shownSelector() == nullptr; }));
    }
}
} // namespace sorvane_skin_parameter_editors_desktop_test
