/*
 * Checks the mapping editor as a whole: its controller list, toolbar and mapping tree must agree
 * with the one mapping being edited. Changes run both ways. A click on a row gives the mapping
 * that controller, and a controller set on the mapping from outside moves the selection. The first
 * way goes through posted messages, so the tests pump them before looking at the mapping, while
 * the second is expected to have taken effect as soon as setController returns.
 */
#include "framework/localisation/Localisation.h"
#include "mapping/editors/tests/ControllerEditorTestSupport.h"

using namespace controller_editor_testing;
using control::ControllerMappingEditor;

namespace
{
/** No localisation and no translations: each test starts in the untranslated interface. */
void resetLocalisation()
{
    // Deleting null does nothing, so this also works before a localisation was ever created. The
    // mappings are global in JUCE and would otherwise leak from one test into the next.
    delete pelmora::Localisation::getInstanceWithoutCreating();
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

class ControllerMappingEditorTest : public ControllerListFixture
{
protected:
    // The base comes first because creating controllers needs the factory's root folder. The
    // localisation is reset before the editor exists, so that its frames start with untranslated
    // titles.
    void SetUp() override
    {
        ControllerListFixture::SetUp();
        resetLocalisation();
        controllers.push_back (addUser ("Alpha"));
        controllers.push_back (addUser ("Beta"));
        controllers.push_back (addBuiltin ("Gamma", 11));
        editor = std::make_unique<ControllerMappingEditor> (list);
        editor->setSize (1000, 700);
    }

    void TearDown() override
    {
        // The editor works on the list and follows the localisation, so it goes before both are
        // cleared.
        editor.reset();
        resetLocalisation();
        ControllerListFixture::TearDown();
    }

    // A negative index leaves the mapping without a controller.
    core::Ref<TestMapping> makeMapping (int controllerIndex)
    {
        core::Ref<TestMapping> mapping (new TestMapping (centre, translator));
        if (controllerIndex >= 0)
            mapping->setController (controllers[(size_t) controllerIndex]);
        return mapping;
    }

    control::ControllerListBox& listBox() { return editor->getControllersEditor().getListBox(); }
    control::EventMappingEditor& tree() { return editor->getTreeEditor(); }

    // Alpha and Beta are user controllers and Gamma is built in. The indices here equal the list's
    // own and, without a search, the rows.
    std::vector<core::Ref<control::Controller>> controllers;
    std::unique_ptr<ControllerMappingEditor> editor;
};
} // namespace

TEST_F (ControllerMappingEditorTest, TheControllerColumnIs280WideAndTheToolbarSitsUnderTheList)
{
    EXPECT_EQ (editor->getControllerFrame().getBounds(), juce::Rectangle<int> (0, 0, 280, 700));
    EXPECT_EQ (editor->getMappingsFrame().getBounds(), juce::Rectangle<int> (280, 0, 720, 700));
    EXPECT_EQ (editor->getControllerFrame().getTitle(), "Controller");
    EXPECT_EQ (editor->getMappingsFrame().getTitle(), "Mappings");

    auto& panel = editor->getControllersEditor();
    EXPECT_EQ (panel.getParentComponent(), &editor->getControllerFrame());
    EXPECT_EQ (tree().getParentComponent(), &editor->getMappingsFrame());
    // The toolbar takes the lowest 50 of the 600 pixels and starts at 550; the list ends at 546,
    // which leaves a gap of 4.
    panel.setSize (240, 600);
    EXPECT_EQ (panel.getListBox().getBounds(), juce::Rectangle<int> (0, 0, 240, 546));
    EXPECT_EQ (panel.getToolbar().getBounds(), juce::Rectangle<int> (0, 550, 240, 50));
}

TEST_F (ControllerMappingEditorTest, EditingAMappingSelectsItsControllerAndGivesItTheClickedFlag)
{
    auto mapping = makeMapping (1);
    // Starts from 1 so that the 0 expected below shows that the editor wrote its own flag and did
    // not just leave the old value.
    mapping->setMode (1);
    EXPECT_TRUE (editor->edit (mapping));

    EXPECT_EQ (listBox().getSelectedRow(), 1);
    EXPECT_EQ (tree().getControllerMapping(), mapping);
    EXPECT_EQ (editor->getControllersEditor().getToolbar().getButton (1).getControllerMapping(), mapping);
    deliverSelectionMessages();
    EXPECT_EQ (mapping->getController(), controllers[1]);
    EXPECT_EQ (mapping->getMode(), 0) << "no row was clicked yet";
}

TEST_F (ControllerMappingEditorTest, ClickingAnotherRowMakesTheMappingUseItAsTheUsersChoice)
{
    auto mapping = makeMapping (0);
    editor->edit (mapping);
    deliverSelectionMessages();
    // Alpha is a user controller and can be edited, so the read-only state checked at the end must
    // come from the click.
    ASSERT_FALSE (tree().isReadOnly());

    clickRow (listBox(), 2);
    deliverSelectionMessages();
    EXPECT_EQ (mapping->getController(), controllers[2]);
    EXPECT_EQ (mapping->getMode(), 1);
    EXPECT_EQ (listBox().getSelectedRow(), 2);
    EXPECT_TRUE (tree().isReadOnly()) << "the tree shows the built-in controller's mappings";
}

TEST_F (ControllerMappingEditorTest, AControllerChangeMadeElsewhereMovesTheSelection)
{
    auto mapping = makeMapping (0);
    editor->edit (mapping);
    deliverSelectionMessages();

    mapping->setController (controllers[2]);
    // No messages are pumped before this check. Delivering them afterwards must not write another
    // controller back into the mapping.
    EXPECT_EQ (listBox().getSelectedRow(), 2);
    EXPECT_TRUE (tree().isReadOnly());
    deliverSelectionMessages();
    EXPECT_EQ (mapping->getController(), controllers[2]);

    mapping->setController ({});
    EXPECT_EQ (listBox().getSelectedRow(), -1);
    EXPECT_FALSE (tree().isEnabled()) << "no controller, nothing to edit";
}

TEST_F (ControllerMappingEditorTest, AMappingNoLongerEditedDoesNotMoveTheSelection)
{
    auto first = makeMapping (0);
    auto second = makeMapping (1);
    editor->edit (first);
    // The messages posted for the first mapping are still waiting here, so they arrive when the
    // second one is already being edited and must not disturb it.
    editor->edit (second);
    deliverSelectionMessages();
    ASSERT_EQ (listBox().getSelectedRow(), 1);

    first->setController (controllers[2]);
    EXPECT_EQ (listBox().getSelectedRow(), 1);
    EXPECT_EQ (tree().getControllerMapping(), second);
    // Gamma is built in and would have made the tree read-only, so this shows that the tree still
    // belongs to Beta.
    EXPECT_FALSE (tree().isReadOnly());
    deliverSelectionMessages();
    EXPECT_EQ (second->getController(), controllers[1]);
    EXPECT_EQ (first->getController(), controllers[2]);

    // Nor do the toolbar's buttons follow it any more.
    EXPECT_EQ (editor->getControllersEditor().getToolbar().getButton (3).getControllerMapping(), second);
}

TEST_F (ControllerMappingEditorTest, WithoutAMappingTheSelectionChangesNothing)
{
    auto mapping = makeMapping (0);
    editor->edit (mapping);
    deliverSelectionMessages();
    editor->clear();
    EXPECT_EQ (tree().getControllerMapping(), nullptr);

    // The click still selects a row, but there is no mapping to receive the controller, so the old
    // one keeps both its controller and its mode.
    clickRow (listBox(), 1);
    deliverSelectionMessages();
    EXPECT_EQ (mapping->getController(), controllers[0]);
    EXPECT_EQ (mapping->getMode(), 0);
}

TEST_F (ControllerMappingEditorTest, SwitchingTheLanguageRetitlesBothFrames)
{
    static const char frenchTexts[] = "language: French\n\n\"Mappings\" = \"Affectations\"\n\"Controller\" = \"Appareil\"\n";
    auto* localisation = pelmora::Localisation::getInstance();
    localisation->addLanguage (pelmora::english);
    // The size of the array counts the closing zero, which is not part of the text, hence the - 1.
    localisation->addLanguage (pelmora::french, frenchTexts, (int) sizeof (frenchTexts) - 1);

    localisation->setLanguage (pelmora::french);
    EXPECT_EQ (editor->getMappingsFrame().getTitle(), "Affectations");
    EXPECT_EQ (editor->getControllerFrame().getTitle(), "Appareil");
    localisation->setLanguage (pelmora::english);
    EXPECT_EQ (editor->getMappingsFrame().getTitle(), "Mappings");
    EXPECT_EQ (editor->getControllerFrame().getTitle(), "Controller");
}

TEST_F (ControllerMappingEditorTest, AClickOnARowOfAFilteredListKeepsThatRowSelected)
{
    auto mapping = makeMapping (0);
    editor->edit (mapping);
    deliverSelectionMessages();

    editor->getControllersEditor().getToolbar().getSearchField().setText ("beta", true);
    deliverSelectionMessages();
    EXPECT_EQ (mapping->getController(), nullptr) << "the search hides the mapping's controller";
    ASSERT_EQ (editor->getControllersEditor().getModel().getNumRows(), 1);

    // Beta is row 0 here but index 1 in the list. Taking the new controller must not move the
    // selection to a row counted without the search.
    clickRow (listBox(), 0);
    deliverSelectionMessages();
    EXPECT_EQ (mapping->getController(), controllers[1]);
    EXPECT_EQ (listBox().getSelectedRow(), 0);
}
