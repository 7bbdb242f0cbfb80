/*
 * Presses the toolbar's buttons and types in its search field, then checks the controller list,
 * the mapping and the files on disk. The dialogs are replaced by functions that answer from
 * members of the fixture, so a test sets the answer first, presses a button and then looks at the
 * outcome. A press includes pumping the messages, since both the click and the selection that
 * follows arrive later. The last part checks that failed removals and refused imports leave the
 * list, the mapping and the files as they were.
 */
#include "mapping/editors/ControllerToolbar.h"
#include "mapping/editors/tests/ControllerEditorTestSupport.h"
#include <unistd.h>

using namespace controller_editor_testing;
using control::ControllerToolbar;
using control::ControllerToolbarDuplicateButton;

namespace
{
// The order is that of the toolbar's buttons from left to right, as the values are passed to
// getButton.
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
    // Called by each test rather than by SetUp, so that a test can fill the list before the
    // toolbar is built over it. The model comes first because the list box refers to it, and the
    // toolbar refers to both.
    void build()
    {
        model = std::make_unique<control::ControllerListBoxModel> (list);
        listBox = std::make_unique<control::ControllerListBox> (list, *model);
        listBox->setBounds (0, 0, 280, 400);
        toolbar = std::make_unique<ControllerToolbar> (list, *model, *listBox);
        toolbar->setSize (280, 50);

        ControllerToolbar::Dialogs dialogs;
        // An empty newModel plays the user who presses Cancel; otherwise the name is written into
        // the info and confirmed with OK. The parent is recorded either way.
        dialogs.editInfo = [this] (control::ControllerInfo& edited, juce::Component* parent, juce::LookAndFeel&) {
            infoParents.push_back (parent);
            if (newModel.isEmpty())
                return false;
            edited.setProperty (control::ControllerInfo::model, newModel);
            return true;
        };
        // The functions capture the fixture, not the values, so a test can change an answer
        // between two presses.
        dialogs.confirmRemove = [this] { return confirm; };
        // An empty text plays a cancelled file dialog, and a text that cannot be parsed plays a
        // refused file.
        dialogs.importDocument = [this] (control::XmlControllerDocument& document) {
            if (importText.isEmpty())
                return juce::Result::fail ("cancelled");
            return document.parseXml (importText) ? juce::Result::ok() : juce::Result::fail ("refused");
        };
        dialogs.exportDocument = [this] (control::XmlControllerDocument& document) {
            // Id and model are noted at the moment of the export, as the document handed over need
            // not outlive the call.
            exportedIds.push_back (document.getId());
            exportedModels.add (document.getInfo().getProperty (control::ControllerInfo::model));
            if (exportFile != juce::File())
                document.saveAs (exportFile, false, false, false);
        };
        dialogs.reportFailure = [this] (const juce::String& title, const juce::String& message) {
            failures.add (title + "|" + message);
        };
        toolbar->setDialogs (dialogs);
        mapping = new TestMapping (centre, translator);
        toolbar->setControllerMapping (mapping);
    }

    void TearDown() override
    {
        // Taken down in the reverse order of build, so that nothing outlives what it refers to.
        // All this happens before the base class clears the list.
        toolbar.reset();
        listBox.reset();
        model.reset();
        mapping = nullptr;
        ControllerListFixture::TearDown();
    }

    // In JUCE, triggerClick only posts the click, so the action has not run until the messages
    // have been delivered.
    void press (int button) { toolbar->getButton (button).triggerClick(); deliverSelectionMessages(); }

    // The texts of the enabled buttons in toolbar order, parted by spaces, so that one comparison
    // covers all six.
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
    // While this is unset, an export is only recorded and nothing is written.
    juce::File exportFile;
    juce::StringArray failures;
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
    // Six buttons of 46 take 276 of the 280 pixels, and the 4 left over are split into a margin of
    // 2 at each side. The last button therefore runs from 232 to 278.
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

    // A built-in controller can be duplicated and exported, but removing it and editing its info
    // are reserved for the user's own.
    mapping->setController (builtin);
    EXPECT_EQ (enabledButtons(), "+ x2 ->[] []->");
    mapping->setController (user);
    EXPECT_EQ (enabledButtons(), "+ - i x2 ->[] []->");

    toolbar->setControllerMapping ({});
    EXPECT_EQ (enabledButtons(), "+ ->[]");
    // The old mapping changes after it was taken away, and the buttons must keep the state they
    // have without a mapping.
    mapping->setController (builtin);
    EXPECT_EQ (enabledButtons(), "+ ->[]") << "buttons no longer follow a mapping they were taken from";
}

TEST (ControllerToolbarDuplicateName, ANumberInBracketsIsReplacedByTheFirstFreeOne)
{
    std::vector<const char*> allTaken { "Kit" };
    std::vector<std::string> numbered;
    for (int i = 1; i <= 99; ++i)
        numbered.push_back ("Kit (" + std::to_string (i) + ")");
    // The pointers are taken only once all names are stored. A growing vector moves its strings,
    // which would leave earlier pointers dangling.
    for (const auto& name : numbered)
        allTaken.push_back (name.c_str());

    // A number in brackets is dropped first, and the bare name is used if it is free: "Kit (1)"
    // becomes "Kit" when only "Kit (1)" is taken. Otherwise the count starts at 1. Brackets with a
    // letter, a leading zero or nothing before them belong to the name, so "Kit (02)" gives "Kit
    // (02) (1)". Names differing only in case count as different. With "Kit" and all numbers up to
    // 99 taken, the bare name comes back although it is in use.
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
    // A marker to find again in the copy, which shows that the mappings were copied along with the
    // info.
    inputs.createNewChildElement ("mapping")->setAttribute ("name", "kept");
    source->getDocument().setInputMappings (inputs, false);
    build();
    mapping->setController (source);

    press (duplicateButton);
    // The bare name "Kit" and "Kit (1)" are both taken, so the copy gets the next number.
    EXPECT_EQ (listedModels().joinIntoString ("|"), "Kit|Kit (1)|Kit (2)");
    auto copy = list.getController (2);
    EXPECT_EQ (mapping->getController(), copy);
    EXPECT_FALSE (copy->isBuiltin());
    auto* copied = copy->getDocument().getInputMappings();
    ASSERT_NE (copied, nullptr);
    ASSERT_NE (copied->getChildByName ("mapping"), nullptr);
    EXPECT_EQ (copied->getChildByName ("mapping")->getStringAttribute ("name"), "kept");
    // One call with a null parent: this toolbar stands alone and is not inside a mapping editor.
    EXPECT_EQ (infoParents, std::vector<juce::Component*> { nullptr });
    EXPECT_EQ (modelOf (copy), "Kit (2)") << "the info window was cancelled";

    newModel = "Mine";
    // The source is now built in, and its copy joins the end of the list like that of a user
    // controller. The info dialog then replaces the generated name.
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
    // Noted before the removal, so that the file can still be checked when the controller has left
    // the list.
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
    // B was at index 1, and after its removal C stands there.
    EXPECT_EQ (mapping->getController(), c) << "the controller now at the removed one's place";

    press (removeButton);
    // C was at index 1 too, but now only index 0 is left, so the mapping falls back to A. Removing
    // A leaves it without a controller.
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
    // The info dialog was cancelled, so the new controller shows the name it was created with.
    EXPECT_EQ (modelOf (added), "Model");
    EXPECT_EQ (added->getDocument().getInfo().getProperty (control::ControllerInfo::hiRes), "off");

    newModel = "Fresh";
    // The dialog now confirms a name, which replaces the default for this controller only; the one
    // added before keeps "Model".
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
    // Only the info dialog is exchanged; the other functions stay as the editor set them.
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
    // The toolbar is nested inside the editor's panels, yet the dialog must be given the whole
    // editor as its parent.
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

    // Only "Beta" holds "et". Its row changes from 1 to 0, so the selection has to follow the
    // controller and not the row number.
    toolbar->getSearchField().setText ("et", true);
    deliverSelectionMessages();
    EXPECT_EQ (model->getNumRows(), 1);
    EXPECT_EQ (listBox->getSelectedController(), beta);
    EXPECT_EQ (listBox->getSelectedRow(), 0);

    // Now Beta itself is filtered out, and the selection is dropped instead of passing to Gamma in
    // row 0.
    toolbar->getSearchField().setText ("gam", true);
    deliverSelectionMessages();
    EXPECT_EQ (listBox->getSelectedRow(), -1);

    // Delta would not match "gam". The change of the list empties the search, so the new
    // controller and the three others are all shown.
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

    // Exported several times, as a single new id could differ from the existing ones by luck.
    for (int i = 0; i < 3; ++i)
        press (exportButton);
    ASSERT_EQ (exportedIds.size(), 3u);
    for (const auto id : exportedIds)
    {
        EXPECT_NE (id, idOfA);
        EXPECT_NE (id, b->getDocument().getId());
    }
    EXPECT_EQ (exportedModels.joinIntoString ("|"), "A|A|A");
    // The new id belongs to the exported copy; the controller must keep its own, along with its
    // file.
    EXPECT_EQ (a->getDocument().getId(), idOfA);
    EXPECT_EQ (a->getDocument().getFile(), fileOfA) << "the controller keeps saving to its own file";
}

TEST_F (ControllerToolbarTest, ImportAddsTheLoadedControllerAndLeavesTheMappingAlone)
{
    auto a = addUser ("A");
    build();
    mapping->setController (a);

    // The import text is still empty, so the dialog reports a failure.
    press (importButton);
    EXPECT_EQ (list.getCount (true), 1) << "a cancelled file dialog adds nothing";

    // The helper writes the text of a built-in controller, but after an import it counts as the
    // user's and gets a file of its own.
    importText = builtinDocumentText ("Imported", 99);
    press (importButton);
    EXPECT_EQ (listedModels().joinIntoString ("|"), "A|Imported");
    EXPECT_FALSE (list.getController (1)->isBuiltin());
    EXPECT_TRUE (list.getController (1)->getDocument().getFile().existsAsFile());
    // Unlike adding and duplicating, an import does not hand the new controller to the mapping.
    EXPECT_EQ (mapping->getController(), a);
}

TEST_F (ControllerToolbarTest, InfoEditsTheMappingsControllerThroughTheList)
{
    auto a = addUser ("A");
    build();
    mapping->setController (a);
    int listChanges = 0;
    // Counts through a reference, so the total stays in the test's own variable.
    struct Counter : control::ControllerListBaseListener
    {
        explicit Counter (int& c) : count (c) {}
        void controllerListChanged (control::ControllerListBase*) override { ++count; }
        int& count;
    } counter (listChanges);
    list.addListener (&counter);
    control::ControllerList::setInfoEditor ([] (control::ControllerInfo& info, juce::Component* centreAround) {
        info.setProperty (control::ControllerInfo::model, "Renamed");
        // Confirms only if no component is passed to centre on, as is expected of a toolbar
        // standing alone. With a parent the edit would count as cancelled.
        return centreAround == nullptr;
    });

    press (infoButton);
    EXPECT_EQ (modelOf (a), "Renamed");
    // One edit must be announced exactly once.
    EXPECT_EQ (listChanges, 1);
    EXPECT_EQ (toolbar->getSearchField().getText(), "");

    // The editor is set for the class and would stay in force for later tests, and the counter is
    // local, so both are taken out here.
    control::ControllerList::setInfoEditor (nullptr);
    list.removeListener (&counter);
}

namespace
{
/** The files of a folder with their texts, one "name=text" line each, sorted. */
juce::StringArray folderListing (const juce::File& folder)
{
    juce::StringArray lines;
    // Searches subfolders too, and names are relative to the folder. A folder has no text and gets
    // a fixed word in its place.
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
        lines.add (file.getRelativePathFrom (folder) + "=" + (file.isDirectory() ? juce::String ("<folder>") : file.loadFileAsString()));
    // The order in which a file system lists its entries is not fixed, so two listings can be
    // compared only after sorting.
    lines.sort (false);
    return lines;
}

/** A way to make a controller's file impossible to delete; false when this machine cannot. */
struct UndeletableCase
{
    const char* name;
    // Returns true only if the obstacle is in place. The test calls undo after a successful make,
    // so that the temporary folder can be deleted again.
    std::function<bool (const juce::File& file)> make;
    std::function<void (const juce::File& file)> undo;
};

// GoogleTest finds this function by the type of its argument and prints the case's name instead of
// its raw bytes.
void PrintTo (const UndeletableCase& c, std::ostream* os) { *os << c.name; }

const UndeletableCase undeletableCases[] = {
    // The superuser deletes from read-only folders: the case then proves nothing.
    { "ReadOnlyFolder",
      [] (const juce::File& file) { return geteuid() != 0 && file.getParentDirectory().setReadOnly (true, false); },
      [] (const juce::File& file) { file.getParentDirectory().setReadOnly (false, false); } },
    // A folder that holds a file cannot be removed as a file is, not even by the superuser.
    { "FolderInTheFilesPlace",
      [] (const juce::File& file) {
          // The file has to go before a folder can take its name, and the file inside is what
          // keeps that folder from being removed. Each step runs only if the one before it
          // succeeded.
          return file.deleteFile() && file.createDirectory().wasOk() && file.getChildFile ("kept").replaceWithText ("kept");
      },
      [] (const juce::File& file) { file.deleteRecursively(); } },
};

// The toolbar fixture already derives from the GoogleTest base class, so only the parameter
// interface is added.
class RemoveFailureTest : public ControllerToolbarTest, public ::testing::WithParamInterface<UndeletableCase>
{
};
} // namespace

TEST_P (RemoveFailureTest, AFileThatCannotBeDeletedIsReportedAndTheControllerStays)
{
    addUser ("A");
    auto b = addUser ("B");
    addUser ("C");
    build();
    mapping->setController (b);
    const auto fileOfB = b->getDocument().getFile();
    // The obstacle is set up only after the controllers were added, since a read-only folder would
    // also keep new files out.
    if (! GetParam().make (fileOfB))
        GTEST_SKIP() << "this machine deletes the file anyway";

    press (removeButton);
    // Uses exists rather than existsAsFile, because in one case a folder stands in the file's
    // place. The answer is noted before undo, which runs ahead of the checks so that a failing one
    // cannot leave the obstacle behind.
    const bool stillThere = fileOfB.exists();
    GetParam().undo (fileOfB);

    EXPECT_TRUE (stillThere);
    EXPECT_EQ (failures, juce::StringArray ("Remove Controller|The controller's file could not be deleted."));
    EXPECT_EQ (listedModels().joinIntoString ("|"), "A|B|C") << "the entry stays, as its file would bring it back";
    EXPECT_EQ (mapping->getController(), b);
    EXPECT_EQ (b->getDocument().getFile(), fileOfB) << "the document still knows its file";
}

// The name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores, and it must be unique.
INSTANTIATE_TEST_SUITE_P (Ways, RemoveFailureTest, ::testing::ValuesIn (undeletableCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ControllerToolbarTest, ExportWritesACopyToTheChosenFileAndTheControllerKeepsItsOwnFile)
{
    auto a = addUser ("A");
    build();
    mapping->setController (a);
    auto& document = a->getDocument();
    const auto ownFile = document.getFile();
    ASSERT_TRUE (ownFile.existsAsFile());
    // Text and id are kept from before the export, to show afterwards that neither was touched.
    const auto ownText = ownFile.loadFileAsString();
    const auto ownId = document.getId();
    exportFile = temp.file ("exported.mappings");

    press (exportButton);

    ASSERT_TRUE (exportFile.existsAsFile());
    // Reads the exported file back into a separate document of the same kind, so the check covers
    // what is really on disk.
    control::XmlControllerDocument exported (document.getKind());
    ASSERT_TRUE (exported.loadFrom (exportFile, false).wasOk());
    EXPECT_NE (exported.getId(), ownId);
    EXPECT_EQ (exported.getInfo().getProperty (control::ControllerInfo::model), "A");
    EXPECT_TRUE (exported.getMappings().isEquivalentTo (&document.getMappings(), false));
    EXPECT_EQ (ownFile.loadFileAsString(), ownText) << "the controller's own file is untouched";
    EXPECT_EQ (document.getFile(), ownFile);
    EXPECT_EQ (document.getId(), ownId);

    // The controller's next save goes to its own file, not to the exported one.
    const auto exportedText = exportFile.loadFileAsString();
    // The info is a copy, so the change has to be put back with setInfo before the save can write
    // it.
    auto info = document.getInfo();
    info.setProperty (control::ControllerInfo::model, "A renamed");
    document.setInfo (info);
    ASSERT_EQ (document.saveNow (false), juce::FileBasedDocument::savedOk);
    EXPECT_EQ (exportFile.loadFileAsString(), exportedText);
    EXPECT_TRUE (ownFile.loadFileAsString().contains ("A renamed"));
}

TEST_F (ControllerToolbarTest, AMalformedFileIsRefusedWithTheLoadErrorAndChangesNothing)
{
    auto a = addUser ("A");
    build();
    mapping->setController (a);
    const auto folder = temp.folder;
    const auto malformed = temp.file ("broken.mappings");
    juce::Result shown = juce::Result::ok();
    auto dialogs = toolbar->getDialogs();
    // Keeps the result of the load for the checks below and passes the same result on to the
    // toolbar.
    dialogs.importDocument = [&] (control::XmlControllerDocument& document) { return shown = document.loadFrom (malformed, false); };
    toolbar->setDialogs (dialogs);

    // An empty file, plain text, XML that breaks off inside the properties tag, and XML that is
    // well formed but holds no controller. All four must end in the same error.
    const juce::String texts[] = {
        "",
        "not a document at all",
        builtinDocumentText ("Broken", 5).substring (0, 120),
        "<?xml version=\"1.0\"?>\n<main><version major=\"1\" minor=\"0\"/></main>\n",
    };
    for (const auto& text : texts)
    {
        ASSERT_TRUE (malformed.replaceWithText (text));
        // Listed after the malformed file has been written, so that a difference can only come
        // from the import.
        const auto filesBefore = folderListing (folder);

        press (importButton);

        EXPECT_EQ (shown.getErrorMessage(), "Loading Failed") << text;
        EXPECT_EQ (listedModels().joinIntoString ("|"), "A") << text;
        EXPECT_EQ (list.getCount (true), 1) << text;
        EXPECT_EQ (mapping->getController(), a) << text;
        EXPECT_EQ (folderListing (folder), filesBefore) << "no file written or removed: " << text;
    }
}
