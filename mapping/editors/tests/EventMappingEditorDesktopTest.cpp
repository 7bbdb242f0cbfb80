#include "mapping/editors/tests/MappingTreeTestSupport.h"

namespace event_mapping_editor_desktop_tests
{
using namespace mapping_tree_testing;

/** The pane in a window on the desktop, for the keyboard focus. */
class MappingTreeFocusTest : public MappingTreeTest
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        MappingTreeTest::SetUp();
        showTableMapping();
        window.setContentNonOwned (&editor, true);
        window.setVisible (true);
        window.toFront (true);
        // X's focus event can arrive after a test has set the focus inside the window;
        // a window that wants the focus itself would then take it back.
        window.setWantsKeyboardFocus (false);
        // The window shows at once for JUCE, but X maps it later, and until the window
        // holds the X focus no component in it can take the keyboard focus.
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
        window.setVisible (false);
        window.clearContentComponent();
        MappingTreeTest::TearDown();
    }

    juce::DocumentWindow window { "Mappings", juce::Colours::white, 0 };
};

TEST_F (MappingTreeFocusTest, CtrlFMovesTheFocusToTheSearchFieldFromAnywhereInThePane)
{
    const juce::KeyPress ctrlF (70, juce::ModifierKeys::ctrlModifier, 0);
    for (auto* focused : std::initializer_list<juce::Component*> { &editor, &editor.getTreeView() })
    {
        focused->setWantsKeyboardFocus (true);
        focused->grabKeyboardFocus();
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([focused] { return focused->hasKeyboardFocus (false); }));

        // The window hands the key to the focused component, which passes it up to the pane.
        ASSERT_NE (window.getPeer(), nullptr);
        EXPECT_TRUE (window.getPeer()->handleKeyPress (ctrlF));
        EXPECT_TRUE (editor.getSearchField().hasKeyboardFocus (false));
    }
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (70, juce::ModifierKeys::noModifiers, 'f')));
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (71, juce::ModifierKeys::ctrlModifier, 0)));
}

TEST_F (MappingTreeFocusTest, EscapeInTheSearchFieldClearsItAndGivesTheFocusToThePane)
{
    group ("Browser_cat")->setOpen (true);
    const auto full = treeText();
    editor.getSearchField().grabKeyboardFocus();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return editor.getSearchField().hasKeyboardFocus (false); }));
    search ("quit");
    ASSERT_EQ (treeText(), (juce::StringArray { "Application_cat" }));

    editor.textEditorEscapeKeyPressed (editor.getSearchField());
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

    EXPECT_TRUE (editor.getSearchField().isEmpty());
    EXPECT_TRUE (editor.hasKeyboardFocus (false));
    EXPECT_EQ (treeText(), full);
}
} // namespace event_mapping_editor_desktop_tests
