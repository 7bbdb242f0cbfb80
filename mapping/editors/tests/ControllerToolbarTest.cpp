#include "mapping/editors/ControllerToolbar.h"
#include "mapping/editors/tests/ControllerEditorTestSupport.h"

using namespace controller_editor_testing;
using control::ControllerToolbar;
using control::ControllerToolbarDuplicateButton;

namespace
{
enum ButtonIndex
{
    addButton,
    removeButton,
    infoButton,
    duplicateButton,
    importButton,
    exportButton
};

/** A toolbar over the list, with the mapping handed to its buttons and dialogs of the test's own. */
class ControllerToolbarTest : public ControllerListFixture
{
protected:
    void build()
    {
        model = std::make_unique<control::ControllerListBoxModel> (list);
        listBox = std::make_unique<control::ControllerListBox> (list, *model);
        listBox->setBounds (0, 0, 280, 400);
        toolbar = std::make_unique<ControllerToolbar> (list, *model, *listBox);
        toolbar->setSize (280, 50);

        ControllerToolbar::Dialogs dialogs;
        dialogs.editInfo = [this] (control::ControllerInfo& edited, juce::Component* parent, juce::LookAndFeel&) {
            infoParents.push_back (parent);
            if (newModel.isEmpty())
                return false;
            edited.setProperty (control::ControllerInfo::model, newModel);
            return true;
        };
        dialogs.confirmRemove = [this] { return confirm; };
        dialogs.importDocument = [this] (control::XmlControllerDocument& document) {
            if (importText.isEmpty())
                return juce::Result::fail ("cancelled");
            return document.parseXml (importText) ? juce::Result::ok() : juce::Result::fail ("refused");
        };
        dialogs.exportDocument = [this] (control::XmlControllerDocument& document) {
            exportedIds.push_back (document.getId());
            exportedModels.add (document.getInfo().getProperty (control::ControllerInfo::model));
        };
        toolbar->setDialogs (dialogs);
        mapping = new TestMapping (centre, translator);
        toolbar->setControllerMapping (mapping);
    }

    void TearDown() override
    {
        toolbar.reset();
        listBox.reset();
        model.reset();
        mapping = nullptr;
        ControllerListFixture::TearDown();
    }

    void press (int button) { toolbar->getButton (button).triggerClick(); deliverSelectionMessages(); }

    juce::String enabledButtons()
    {
        juce::String enabled;
        for (int i = 0; i < ControllerToolbar::numButtons; ++i)
            if (toolbar->getButton (i).isEnabled())
                enabled << toolbar->getButton (i).getButtonText() << " ";
        return enabled.trimEnd();
    }

    juce::StringArray listedModels() const
    {
        juce::StringArray models;
        for (int i = 0; i < list.getCount (false); ++i)
            models.add (modelOf (list.getController (i)));
        return models;
    }

    std::unique_ptr<control::ControllerListBoxModel> model;
    std::unique_ptr<control::ControllerListBox> listBox;
    std::unique_ptr<ControllerToolbar> toolbar;
    core::Ref<TestMapping> mapping;

    juce::String newModel;
    bool confirm = true;
    juce::String importText;
    std::vector<juce::Component*> infoParents;
    std::vector<uint32_t> exportedIds;
    juce::StringArray exportedModels;
};

struct NameCase
{
    const char* model;
    std::vector<const char*> taken;
    const char* expected;
};
} // namespace

TEST_F (ControllerToolbarTest, ASearchFieldOverSixButtonsSharingTheWidth)
{
    build();
    EXPECT_EQ (toolbar->getSearchField().getBounds(), juce::Rectangle<int> (0, 0, 280, 23));
    for (int i = 0; i < ControllerToolbar::numButtons; ++i)
        EXPECT_EQ (toolbar->getButton (i).getBounds(), juce::Rectangle<int> (2 + 46 * i, 25, 46, 23)) << i;
    EXPECT_EQ (toolbar->getButton (addButton).getTooltip(), "Add Controller Mappings");
    EXPECT_EQ (toolbar->getButton (exportButton).getButtonText(), "[]->");
}

TEST_F (ControllerToolbarTest, ButtonsFollowWhetherTheMappingsControllerIsSetAndTheUsers)
{
    auto builtin = addBuiltin ("PC QWERTY", 11);
    auto user = addUser ("Deck");
    build();
    EXPECT_EQ (enabledButtons(), "+ ->[]") << "no controller";

    mapping->setController (builtin);
    EXPECT_EQ (enabledButtons(), "+ x2 ->[] []->");
    mapping->setController (user);
    EXPECT_EQ (enabledButtons(), "+ - i x2 ->[] []->");

    toolbar->setControllerMapping ({});
    EXPECT_EQ (enabledButtons(), "+ ->[]");
    mapping->setController (builtin);
    EXPECT_EQ (enabledButtons(), "+ ->[]") << "buttons no longer follow a mapping they were taken from";
}

TEST (ControllerToolbarDuplicateName, ANumberInBracketsIsReplacedByTheFirstFreeOne)
{
    std::vector<const char*> allTaken { "Kit" };
    std::vector<std::string> numbered;
    for (int i = 1; i <= 99; ++i)
        numbered.push_back ("Kit (" + std::to_string (i) + ")");
    for (const auto& name : numbered)
        allTaken.push_back (name.c_str());

    for (const auto& c : { NameCase { "Kit", { "Kit" }, "Kit (1)" },
                           NameCase { "Kit (1)", { "Kit", "Kit (1)" }, "Kit (2)" },
                           NameCase { "Kit (1)", { "Kit (1)" }, "Kit" },
                           NameCase { "Kit (3)", { "Kit (3)", "Other" }, "Kit" },
                           NameCase { "Kit (b)", { "Kit (b)" }, "Kit (b) (1)" },
                           NameCase { "Kit (02)", { "Kit (02)" }, "Kit (02) (1)" },
                           NameCase { "Kit  (4) ", { "Kit  (4) " }, "Kit  (4)" },
                           NameCase { "Kit  (4)", { "Kit", "Kit (1)" }, "Kit (2)" },
                           NameCase { "(2)", { "(2)" }, "(2) (1)" },
                           NameCase { "kit", { "Kit" }, "kit" },
                           NameCase { "Kit", allTaken, "Kit" } })
    {
        juce::StringArray taken;
        for (const auto* name : c.taken)
            taken.add (name);
        EXPECT_EQ (ControllerToolbarDuplicateButton::makeDuplicateName (c.model, taken), c.expected) << c.model;
    }
}

TEST_F (ControllerToolbarTest, DuplicateAddsAUserCopyWithItsMappingsAndGivesItToTheMapping)
{
    auto builtin = addBuiltin ("Kit", 11);
    auto source = addUser ("Kit (1)");
    juce::XmlElement inputs ("input-mappings");
    inputs.createNewChildElement ("mapping")->setAttribute ("name", "kept");
    source->getDocument().setInputMappings (inputs, false);
    build();
    mapping->setController (source);

    press (duplicateButton);
    EXPECT_EQ (listedModels().joinIntoString ("|"), "Kit|Kit (1)|Kit (2)");
    auto copy = list.getController (2);
    EXPECT_EQ (mapping->getController(), copy);
    EXPECT_FALSE (copy->isBuiltin());
    auto* copied = copy->getDocument().getInputMappings();
    ASSERT_NE (copied, nullptr);
    ASSERT_NE (copied->getChildByName ("mapping"), nullptr);
    EXPECT_EQ (copied->getChildByName ("mapping")->getStringAttribute ("name"), "kept");
    EXPECT_EQ (infoParents, std::vector<juce::Component*> { nullptr });
    EXPECT_EQ (modelOf (copy), "Kit (2)") << "the info window was cancelled";

    newModel = "Mine";
    mapping->setController (builtin);
    press (duplicateButton);
    EXPECT_EQ (listedModels().joinIntoString ("|"), "Kit|Kit (1)|Kit (2)|Mine");
}

TEST_F (ControllerToolbarTest, RemoveDeletesTheFileAndMovesTheMappingToTheControllerInItsPlace)
{
    auto a = addUser ("A");
    auto b = addUser ("B");
    auto c = addUser ("C");
    build();
    const auto fileOfB = b->getDocument().getFile();
    ASSERT_TRUE (fileOfB.existsAsFile());

    confirm = false;
    mapping->setController (b);
    press (removeButton);
    EXPECT_EQ (listedModels().joinIntoString ("|"), "A|B|C") << "the question was answered with Cancel";

    confirm = true;
    press (removeButton);
    EXPECT_FALSE (fileOfB.existsAsFile());
    EXPECT_EQ (listedModels().joinIntoString ("|"), "A|C");
    EXPECT_EQ (mapping->getController(), c) << "the controller now at the removed one's place";

    press (removeButton);
    EXPECT_EQ (mapping->getController(), a) << "the last one removed: the new last";
    press (removeButton);
    EXPECT_EQ (mapping->getController(), nullptr);
    EXPECT_EQ (list.getCount (true), 0);
    EXPECT_EQ (enabledButtons(), "+ ->[]");
}

TEST_F (ControllerToolbarTest, AddAppendsAControllerWithTheDefaultInfoAndKeepsItOnCancel)
{
    addUser ("A");
    build();

    press (addButton);
    ASSERT_EQ (list.getCount (false), 2);
    auto added = list.getController (1);
    EXPECT_EQ (mapping->getController(), added);
    EXPECT_EQ (modelOf (added), "Model");
    EXPECT_EQ (added->getDocument().getInfo().getProperty (control::ControllerInfo::hiRes), "off");

    newModel = "Fresh";
    press (addButton);
    EXPECT_EQ (listedModels().joinIntoString ("|"), "A|Model|Fresh");
    EXPECT_EQ (mapping->getController(), list.getController (2));
}

TEST_F (ControllerToolbarTest, AddOpensTheInfoWindowInsideTheMappingEditor)
{
    addUser ("A");
    control::ControllerMappingEditor editor (list);
    auto& editorToolbar = editor.getControllersEditor().getToolbar();
    std::vector<juce::Component*> parents;
    auto dialogs = editorToolbar.getDialogs();
    dialogs.editInfo = [&] (control::ControllerInfo&, juce::Component* parent, juce::LookAndFeel&) {
        parents.push_back (parent);
        return false;
    };
    editorToolbar.setDialogs (dialogs);
    core::Ref<TestMapping> edited (new TestMapping (centre, translator));
    editor.edit (edited);

    editorToolbar.getButton (addButton).triggerClick();
    deliverSelectionMessages();
    EXPECT_EQ (parents, std::vector<juce::Component*> { &editor });
    EXPECT_EQ (editor.getControllersEditor().getListBox().getSelectedRow(), 1) << "the new controller is selected";
}

TEST_F (ControllerToolbarTest, TypingKeepsTheSelectedControllerWhileItStaysShownAndAListChangeEmptiesTheSearch)
{
    addUser ("Alpha");
    auto beta = addUser ("Beta");
    addUser ("Gamma");
    build();
    listBox->selectController (beta);

    toolbar->getSearchField().setText ("et", true);
    deliverSelectionMessages();
    EXPECT_EQ (model->getNumRows(), 1);
    EXPECT_EQ (listBox->getSelectedController(), beta);
    EXPECT_EQ (listBox->getSelectedRow(), 0);

    toolbar->getSearchField().setText ("gam", true);
    deliverSelectionMessages();
    EXPECT_EQ (listBox->getSelectedRow(), -1);

    addUser ("Delta");
    deliverSelectionMessages();
    EXPECT_EQ (toolbar->getSearchField().getText(), "");
    EXPECT_EQ (model->getNumRows(), 4);
}

TEST_F (ControllerToolbarTest, ExportWritesACopyUnderAnIdNoControllerHas)
{
    auto a = addUser ("A");
    auto b = addUser ("B");
    build();
    mapping->setController (a);
    const auto idOfA = a->getDocument().getId();
    const auto fileOfA = a->getDocument().getFile();

    for (int i = 0; i < 3; ++i)
        press (exportButton);
    ASSERT_EQ (exportedIds.size(), 3u);
    for (const auto id : exportedIds)
    {
        EXPECT_NE (id, idOfA);
        EXPECT_NE (id, b->getDocument().getId());
    }
    EXPECT_EQ (exportedModels.joinIntoString ("|"), "A|A|A");
    EXPECT_EQ (a->getDocument().getId(), idOfA);
    EXPECT_EQ (a->getDocument().getFile(), fileOfA) << "the controller keeps saving to its own file";
}

TEST_F (ControllerToolbarTest, ImportAddsTheLoadedControllerAndLeavesTheMappingAlone)
{
    auto a = addUser ("A");
    build();
    mapping->setController (a);

    press (importButton);
    EXPECT_EQ (list.getCount (true), 1) << "a cancelled file dialog adds nothing";

    importText = builtinDocumentText ("Imported", 99);
    press (importButton);
    EXPECT_EQ (listedModels().joinIntoString ("|"), "A|Imported");
    EXPECT_FALSE (list.getController (1)->isBuiltin());
    EXPECT_TRUE (list.getController (1)->getDocument().getFile().existsAsFile());
    EXPECT_EQ (mapping->getController(), a);
}

TEST_F (ControllerToolbarTest, InfoEditsTheMappingsControllerThroughTheList)
{
    auto a = addUser ("A");
    build();
    mapping->setController (a);
    int listChanges = 0;
    struct Counter : control::ControllerListBaseListener
    {
        explicit Counter (int& c) : count (c) {}
        void controllerListChanged (control::ControllerListBase*) override { ++count; }
        int& count;
    } counter (listChanges);
    list.addListener (&counter);
    control::ControllerList::setInfoEditor ([] (control::ControllerInfo& info, juce::Component* centreAround) {
        info.setProperty (control::ControllerInfo::model, "Renamed");
        return centreAround == nullptr;
    });

    press (infoButton);
    EXPECT_EQ (modelOf (a), "Renamed");
    EXPECT_EQ (listChanges, 1);
    EXPECT_EQ (toolbar->getSearchField().getText(), "");

    control::ControllerList::setInfoEditor (nullptr);
    list.removeListener (&counter);
}
