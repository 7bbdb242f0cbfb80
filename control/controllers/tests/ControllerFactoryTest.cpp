/*
 * Drives the process-wide controller factory through its whole life: creation on demand, binding
 * of the keyboard and MIDI folders below a root, handing out ids, and creating, loading and
 * deleting controllers. The factory is shared global state, so both fixtures drop it before and
 * after a test. ControllerFactoryTest starts without a factory and without bound folders, while
 * ControllerFactoryFolderTest starts with a factory bound to a temporary folder. The loading tests
 * write small XML documents to that folder, let the factory fill a ControllerList and then compare
 * the list, the log and the bytes left on disk.
 */
#include "control/controllers/ControllerFactory.h"
#include "control/controllers/ControllerKind.h"
#include "control/controllers/ControllerList.h"
#include "control/controllers/ControllerMapping.h"
#include "control/controllers/KeyboardControllerList.h"
#include "control/controllers/tests/DocumentTexts.h"
#include "testing/CapturedLog.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace control
{
namespace
{
// Starts with no factory at all, for tests that watch it being made or bound.
class ControllerFactoryTest : public ::testing::Test
{
protected:
    // An instance left by an earlier test would make the check for a null instance fail and could
    // carry over its folders.
    void SetUp() override { ControllerFactory::deleteInstance(); }
    void TearDown() override
    {
        // The factory goes first, so nothing is bound to the folders when they are removed.
        ControllerFactory::deleteInstance();
        root.deleteRecursively();
    }

    // Supplies a unique path only. Nothing exists there yet, so a test can make it a folder or a
    // file. It must be declared before root, which is initialised from it.
    juce::TemporaryFile temporary;
    juce::File root = temporary.getFile();
};

/** A factory with its folders in a fresh temporary data folder. */
class ControllerFactoryFolderTest : public ::testing::Test
{
protected:
    // The order matters: a leftover factory is dropped first, so that the one bound here has
    // handed out no ids and has no earlier folders.
    ControllerFactoryFolderTest()
    {
        ControllerFactory::deleteInstance();
        factory = &ControllerFactory::getInstance();
        factory->setRootFolder (temp.folder);
    }

    // The body runs before the members are destroyed, so the factory is gone before temp is.
    ~ControllerFactoryFolderTest() override { ControllerFactory::deleteInstance(); }

    juce::File keyboardFolder() const { return factory->getFolder (ControllerKind::keyboard); }

    quelbrane_testing::TempFolder temp;
    // Not owned. A test that calls deleteInstance must fetch the new instance, or this pointer
    // dangles.
    ControllerFactory* factory = nullptr;
};

TEST_F (ControllerFactoryTest, TheFactoryIsCreatedOnFirstUseOnly)
{
    // Asking without creating must have no side effect; otherwise the next line would not be the
    // first use.
    EXPECT_EQ (nullptr, ControllerFactory::getInstanceWithoutCreating());
    auto* factory = &ControllerFactory::getInstance();
    EXPECT_EQ (factory, &ControllerFactory::getInstance());
    EXPECT_EQ (factory, ControllerFactory::getInstanceWithoutCreating());
}

TEST_F (ControllerFactoryTest, SetRootFolderCreatesBothFoldersAndBindsTheKinds)
{
    auto* factory = &ControllerFactory::getInstance();
    // Before a root is set, a kind has no folder and the result is an empty File.
    EXPECT_EQ (juce::File(), factory->getFolder (ControllerMapping::keyboard));

    ASSERT_TRUE (factory->setRootFolder (root));

    const auto keyboard = root.getChildFile ("Controllers").getChildFile ("Keyboard");
    const auto midi = root.getChildFile ("Controllers").getChildFile ("Midi");
    EXPECT_TRUE (keyboard.isDirectory());
    EXPECT_TRUE (midi.isDirectory());
    EXPECT_EQ (keyboard, factory->getFolder (ControllerMapping::keyboard));
    EXPECT_EQ (midi, factory->getFolder (ControllerMapping::midi));
    // An index that belongs to neither kind gives an empty File too, so callers can test for that
    // one value.
    EXPECT_EQ (juce::File(), factory->getFolder (2));
}

TEST_F (ControllerFactoryTest, ExistingFoldersAreBoundAgain)
{
    // Just one of the two folders exists beforehand, so the call has to accept a folder it finds
    // and create the other.
    ASSERT_TRUE (root.getChildFile ("Controllers").getChildFile ("Midi").createDirectory().wasOk());
    EXPECT_TRUE (ControllerFactory::getInstance().setRootFolder (root));
    EXPECT_TRUE (ControllerFactory::getInstance().getFolder (ControllerMapping::midi).isDirectory());
}

TEST_F (ControllerFactoryTest, ARootThatIsAFileBindsNothing)
{
    // No folder can be created below a plain file, so both kinds fail here.
    ASSERT_TRUE (root.replaceWithText ("not a folder"));
    auto* factory = &ControllerFactory::getInstance();

    EXPECT_FALSE (factory->setRootFolder (root));
    EXPECT_EQ (juce::File(), factory->getFolder (ControllerMapping::keyboard));
    EXPECT_EQ (juce::File(), factory->getFolder (ControllerMapping::midi));
}

TEST_F (ControllerFactoryTest, AFailedRootKeepsTheEarlierBinding)
{
    // Binding is all or nothing. The second root gets as far as its keyboard folder before it
    // fails, and a factory that bound each folder as it went would end with one kind in each root.
    const auto usable = root.getChildFile ("data");
    auto* factory = &ControllerFactory::getInstance();
    ASSERT_TRUE (factory->setRootFolder (usable));

    // "Midi" blocked by a file: the keyboard folder is made, the MIDI one is not.
    const auto other = root.getChildFile ("other");
    ASSERT_TRUE (other.getChildFile ("Controllers").createDirectory().wasOk());
    ASSERT_TRUE (other.getChildFile ("Controllers").getChildFile ("Midi").replaceWithText ("blocked"));

    EXPECT_FALSE (factory->setRootFolder (other));
    EXPECT_EQ (usable.getChildFile ("Controllers").getChildFile ("Keyboard"), factory->getFolder (ControllerMapping::keyboard));
    EXPECT_EQ (usable.getChildFile ("Controllers").getChildFile ("Midi"), factory->getFolder (ControllerMapping::midi));
}
TEST_F (ControllerFactoryFolderTest, ControllerFileIsTheIdInUnsignedDecimalInTheKindsFolder)
{
    // The largest 32-bit id shows a signed conversion at once: it would name the file
    // "-1.mappings".
    EXPECT_EQ (keyboardFolder().getChildFile ("4294967295.mappings"), factory->getControllerFile (ControllerKind::keyboard, 0xffffffffu));
    EXPECT_EQ (factory->getFolder (ControllerKind::midi).getChildFile ("17.mappings"), factory->getControllerFile (ControllerKind::midi, 17));
    // A kind without a folder has no file either, rather than a path relative to some other
    // folder.
    EXPECT_EQ (juce::File(), factory->getControllerFile (5, 17));
}

TEST_F (ControllerFactoryFolderTest, ControllersCreatedBackToBackGetDistinctIds)
{
    // Many creations fall into one millisecond; none may share an id (and so a file).
    std::set<uint32_t> ids;
    // The references keep the controllers alive for the second loop, which compares their files.
    std::vector<core::Ref<CustomController>> made;
    for (int i = 0; i < 200; ++i)
    {
        made.push_back (factory->createController (ControllerKind::keyboard));
        ids.insert (made.back()->getDocument().getId());
    }
    // A set drops duplicates, so equal sizes mean that no id came twice. These controllers have
    // not been written yet, so looking for existing files could not have kept them apart.
    EXPECT_EQ (made.size(), ids.size());

    std::set<juce::String> files;
    for (const auto& controller : made)
        files.insert (controller->getDocument().getFile().getFullPathName());
    EXPECT_EQ (made.size(), files.size());
}

TEST_F (ControllerFactoryFolderTest, ANewIdNeverNamesAnExistingFile)
{
    // A fixed seed makes the sequence repeatable. These two draws only find out which ids it
    // yields first.
    factory->setIdSeed (1234);
    const auto first = factory->newControllerId();
    const auto second = factory->newControllerId();

    // A file with the id the repeated sequence draws first, of either spelling and
    // in either folder: the id must be passed over.
    ControllerFactory::deleteInstance();
    // A new factory is needed because the old one remembers the ids it handed out and would skip
    // them for that reason, not because of the files.
    factory = &ControllerFactory::getInstance();
    ASSERT_TRUE (factory->setRootFolder (temp.folder));
    // The first id is taken in the MIDI folder although a keyboard controller is created below, so
    // ids must be unique across both folders.
    ASSERT_TRUE (factory->getControllerFile (ControllerKind::midi, first).replaceWithText ("taken"));
    // The second id is taken under the longer extension, which also counts as a controller file.
    ASSERT_TRUE (keyboardFolder().getChildFile (juce::String (second) + ".mappings.xml").replaceWithText ("taken"));
    // Restarts the sequence, so the next two draws are the two ids that are now taken.
    factory->setIdSeed (1234);

    const auto controller = factory->createController (ControllerKind::keyboard);
    const auto id = controller->getDocument().getId();
    EXPECT_NE (first, id);
    EXPECT_NE (second, id);
    // The file in the way must be passed over, not overwritten.
    EXPECT_EQ ("taken", factory->getControllerFile (ControllerKind::midi, first).loadFileAsString());
}

TEST_F (ControllerFactoryFolderTest, TheSameSeedDoesNotHandOutAnIdTwice)
{
    factory->setIdSeed (99);
    const auto first = factory->newControllerId();
    // Seeding again replays the sequence but must not forget what this factory already gave out.
    // No file exists for the first id, so only that memory can prevent the repeat.
    factory->setIdSeed (99);
    EXPECT_NE (first, factory->newControllerId());
}
TEST_F (ControllerFactoryTest, ThreadsMakingTheFactoryAndDrawingIdsShareOneFactoryAndNeverAnId)
{
    constexpr int threadCount = 4, idsPerThread = 250;
    // One slot per thread, sized before the threads start. Each thread writes to its own slot, so
    // the test needs no lock.
    std::vector<std::vector<uint32_t>> drawn (threadCount);
    std::vector<ControllerFactory*> seen (threadCount, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([&, t] {
            // The factory does not exist yet, so the threads race to create it as well as to draw
            // ids. The slot index t is captured by value because the loop goes on changing it.
            auto& factory = ControllerFactory::getInstance();
            seen[(size_t) t] = &factory;
            for (int i = 0; i < idsPerThread; ++i)
                drawn[(size_t) t].push_back (factory.newControllerId());
        });
    // The slots may be read only after all threads have finished.
    for (auto& thread : threads)
        thread.join();

    std::set<uint32_t> all;
    for (int t = 0; t < threadCount; ++t)
    {
        EXPECT_EQ (ControllerFactory::getInstanceWithoutCreating(), seen[(size_t) t]);
        all.insert (drawn[(size_t) t].begin(), drawn[(size_t) t].end());
    }
    // 4 threads times 250 draws must leave 1000 different ids; one shared id would make the set
    // smaller.
    EXPECT_EQ ((size_t) threadCount * idsPerThread, all.size());
}

using namespace documenttexts;

/** Writes a document with the id and model into the folder under the file name. */
juce::File writeDocument (const juce::File& folder, const juce::String& fileName, uint32_t id, const juce::String& model,
                          const juce::String& kind = "keyboard")
{
    DocumentParts parts;
    parts.id = "<id ID=\"" + juce::String (id) + "\"/>";
    parts.properties = "<properties Model=\"" + model + "\"/>";
    // An empty kind leaves the attribute out entirely, which is how the document without a kind is
    // made.
    parts.kind = kind.isEmpty() ? juce::String() : " kind=\"" + kind + "\"";
    const auto file = folder.getChildFile (fileName);
    // The arguments ask for UTF-8 without a byte order mark and with line endings as they are, so
    // the bytes on disk are those of the text.
    file.replaceWithText (parts.text(), false, false, nullptr);
    return file;
}

// Counts hidden controllers as well, so a document loaded as hidden would also show up in a
// comparison. The models come in list order.
juce::StringArray modelsIn (const ControllerList& list)
{
    juce::StringArray models;
    for (int i = 0; i < list.getCount (true); ++i)
        models.add (list.getController (i)->getDocument().getInfo().getProperty (ControllerInfo::model));
    return models;
}

TEST_F (ControllerFactoryFolderTest, ACreatedControllerHasItsIdAndFileButIsNotWrittenYet)
{
    const auto controller = factory->createController (ControllerKind::midi);
    auto& document = controller->getDocument();

    // The path is settled at creation, although the file appears only with the first save.
    EXPECT_EQ (factory->getControllerFile (ControllerKind::midi, document.getId()), document.getFile());
    EXPECT_EQ (ControllerKind::midi, document.getKind());
    EXPECT_FALSE (controller->isBuiltin());
    EXPECT_FALSE (document.getFile().exists());
}

TEST_F (ControllerFactoryFolderTest, AControllerCreatedWithInfoAndMappingsIsWrittenAtOnce)
{
    ControllerInfo info;
    info.setProperty (ControllerInfo::model, "Made");
    const auto mappings = juce::parseXML ("<mappings><input-mappings><m/></input-mappings><output-mappings/></mappings>");

    // Passing the info and mappings is what triggers the immediate write.
    const auto controller = factory->createController (ControllerKind::keyboard, info, mappings.get());

    const auto file = controller->getDocument().getFile();
    ASSERT_TRUE (file.existsAsFile());
    // Read back through a second document, so the checks see what reached the disk and not what
    // the controller holds in memory.
    XmlControllerDocument reread (file, ControllerKind::keyboard, false);
    EXPECT_EQ (controller->getDocument().getId(), reread.getId());
    EXPECT_EQ ("Made", reread.getInfo().getProperty (ControllerInfo::model));
    EXPECT_EQ (1, reread.getInputMappings()->getNumChildElements());
    EXPECT_FALSE (controller->getDocument().hasChangedSinceSaved());
}

TEST_F (ControllerFactoryFolderTest, LoadControllersAddsTheReadableDocumentsOfTheKindOnly)
{
    const auto folder = keyboardFolder();
    // Two files belong in the list, 10 and 2, one for each accepted extension. The others fail in
    // one way each: wrong kind, no kind, foreign extension, version 2.0, broken XML, and a folder
    // with a fitting name.
    writeDocument (folder, "10.mappings", 10, "Ten");
    writeDocument (folder, "2.mappings.xml", 2, "Two");
    writeDocument (folder, "11.mappings", 11, "Midi", "midi");
    writeDocument (folder, "12.mappings", 12, "Kindless", "");
    writeDocument (folder, "13.mappings", 13, "Other extension").moveFileTo (folder.getChildFile ("13.txt"));
    DocumentParts future;
    future.version = versionElement (2, 0);
    folder.getChildFile ("14.mappings").replaceWithText (future.text());
    folder.getChildFile ("15.mappings").replaceWithText ("<main>");
    folder.getChildFile ("sub.mappings").createDirectory();
    // Snapshots taken before loading, to show that it neither adds, removes nor renames a file and
    // does not rewrite the broken one.
    const auto namesBefore = fileNamesIn (folder);
    const auto brokenBytes = readBytes (folder.getChildFile ("15.mappings"));

    ControllerList list;
    factory->loadControllers (ControllerKind::keyboard, list);

    // Files come in numeric order. Sorting the names as plain text would put "10.mappings" before
    // "2.mappings.xml".
    EXPECT_EQ (juce::StringArray ("Two", "Ten"), modelsIn (list));
    EXPECT_EQ (2, list.getCount (false));
    EXPECT_EQ (namesBefore, fileNamesIn (folder));
    EXPECT_EQ (brokenBytes, readBytes (folder.getChildFile ("15.mappings")));
}

/** A keyboard document of about 2.8 MB whose controller holds 400,000 nested elements. */
juce::String deeplyNestedDocument()
{
    // A level takes 3 bytes to open and 4 to close, so 400,000 levels make 2,800,000 bytes before
    // the rest of the document is added.
    std::string nesting;
    for (int i = 0; i < 400000; ++i)
        nesting += "<n>";
    for (int i = 0; i < 400000; ++i)
        nesting += "</n>";
    DocumentParts parts;
    parts.inputMappings = "<input-mappings>" + juce::String (nesting) + "</input-mappings>";
    return parts.text();
}

// A file that travelled from another machine must not stop the program from
// starting: it is left out, the log says why, and the other documents load.
TEST_F (ControllerFactoryFolderTest, AHostileFileIsLeftOutWithAMessageAndTheOtherDocumentsLoad)
{
    const auto folder = keyboardFolder();
    writeDocument (folder, "1.mappings", 1, "One");
    const auto hostile = folder.getChildFile ("2.mappings");
    ASSERT_TRUE (hostile.replaceWithText (deeplyNestedDocument(), false, false, nullptr));
    // Confirms that the whole text was written; a truncated file would be refused as broken XML
    // and not for its depth.
    ASSERT_GT (hostile.getSize(), 2800000);
    writeDocument (folder, "3.mappings", 3, "Three");
    const auto hostileBytes = readBytes (hostile);

    // Capturing starts after the files are written, so the lines counted below come from loading.
    quelbrane_testing::CapturedLog log;
    ControllerList list;
    factory->loadControllers (ControllerKind::keyboard, list);

    EXPECT_EQ (juce::StringArray ("One", "Three"), modelsIn (list));
    // One line for one refused file. The two documents around it load without a message.
    ASSERT_EQ (1, log.lines.size());
    EXPECT_TRUE (log.lines[0].contains (hostile.getFullPathName())) << log.lines[0];
    EXPECT_TRUE (log.lines[0].contains ("nested deeper")) << log.lines[0];
    EXPECT_EQ (hostileBytes, readBytes (hostile));
}

TEST_F (ControllerFactoryFolderTest, ADocumentRefusedInFullIsLeftOutWithItsReason)
{
    DocumentParts noMappings;
    // An empty string leaves the input mappings element out of the document.
    noMappings.inputMappings = "";
    keyboardFolder().getChildFile ("4.mappings").replaceWithText (noMappings.text());
    // A complete document of the other kind is passed over silently, which is why a single log
    // line is expected below.
    writeDocument (keyboardFolder(), "5.mappings", 5, "Midi", "midi");

    quelbrane_testing::CapturedLog log;
    ControllerList list;
    factory->loadControllers (ControllerKind::keyboard, list);

    EXPECT_EQ (0, list.getCount (true));
    ASSERT_EQ (1, log.lines.size());
    EXPECT_TRUE (log.lines[0].contains ("4.mappings")) << log.lines[0];
    EXPECT_TRUE (log.lines[0].contains ("without all its parts")) << log.lines[0];
}

TEST_F (ControllerFactoryFolderTest, LoadedDocumentsWithOneIdAreRenumberedAndRewritten)
{
    // Both claim id 5. "a.mappings" is loaded first and keeps it, so "b.mappings" moves to 6, the
    // next id after the highest in use.
    writeDocument (keyboardFolder(), "a.mappings", 5, "First");
    const auto second = writeDocument (keyboardFolder(), "b.mappings", 5, "Second");

    ControllerList list;
    factory->loadControllers (ControllerKind::keyboard, list);

    ASSERT_EQ (2, list.getCount (false));
    EXPECT_EQ (5u, list.getController (0)->getDocument().getId());
    EXPECT_EQ (6u, list.getController (1)->getDocument().getId());
    // Rereading the file shows that the new id was stored at once, under the unchanged file name.
    EXPECT_EQ (6u, XmlControllerDocument (second, ControllerKind::keyboard, false).getId());
}

TEST_F (ControllerFactoryFolderTest, DeletingAUserControllerRemovesItsFileAndItsPendingChanges)
{
    const auto controller = factory->createController (ControllerKind::keyboard, ControllerInfo(), nullptr);
    auto& document = controller->getDocument();
    const auto file = document.getFile();
    ASSERT_TRUE (file.existsAsFile());
    // Leaves an unsaved change behind. If deletion did not drop it, a later save could bring the
    // file back.
    document.setInfo (ControllerInfo());

    EXPECT_TRUE (factory->deleteController (*controller));

    EXPECT_FALSE (file.exists());
    // The document lets go of its path, so it no longer points at the deleted file.
    EXPECT_EQ (juce::File(), document.getFile());
    EXPECT_FALSE (document.hasChangedSinceSaved());
    EXPECT_FALSE (document.isSavePending());
    EXPECT_TRUE (fileNamesIn (keyboardFolder()).isEmpty());
}

TEST_F (ControllerFactoryFolderTest, BuiltinControllersAreReadFromTextAndCannotBeDeleted)
{
    DocumentParts parts;
    const auto text = parts.text();
    // The length is in UTF-8 bytes, not characters. The text variable must outlive the call
    // because the pointer refers to its buffer.
    const auto controller = factory->createBuiltinController (text.toRawUTF8(), text.getNumBytesAsUTF8());

    EXPECT_TRUE (controller->isBuiltin());
    // The parts were left as they are, so 42 is the id of the default test document.
    EXPECT_EQ (42u, controller->getDocument().getId());
    EXPECT_FALSE (factory->deleteController (*controller));
}

TEST_F (ControllerFactoryFolderTest, TheKeyboardListIsMadeOnceFromTheKeyboardFolder)
{
    writeDocument (keyboardFolder(), "1.mappings", 1, "Keys");
    writeDocument (factory->getFolder (ControllerKind::midi), "2.mappings", 2, "Device", "midi");
    // A list made earlier in the process would hold controllers from some other folder.
    KeyboardControllerList::deleteInstance();

    EXPECT_EQ (nullptr, KeyboardControllerList::getInstanceWithoutCreating());
    auto& list = KeyboardControllerList::getInstance();
    EXPECT_EQ (&list, &KeyboardControllerList::getInstance());
    EXPECT_EQ (juce::StringArray ("Keys"), modelsIn (list));
    // The list is a singleton that the fixture does not reset, so it has to go here, while the
    // factory still exists.
    KeyboardControllerList::deleteInstance();
}
} // namespace
} // namespace control
