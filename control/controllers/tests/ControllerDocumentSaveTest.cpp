/*
 * Checks when a controller document saves itself and what a save leaves on disk. Each test opens a
 * document on "77.mappings" in a temporary folder or builds one without a file, changes it, and
 * then moves a manual clock, saves directly or destroys the document. The results are read back
 * from the disk, not from the document. Failures are provoked with real obstacles, such as a
 * folder in the place of the temporary file, so the tests need no fake file system.
 */
#include "control/controllers/Controller.h"
#include "control/controllers/ControllerKind.h"
#include "control/controllers/tests/DocumentTexts.h"
#include "foundation/core/TimerSource.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace control
{
namespace
{
using namespace documenttexts;

/** A user document that counts its writes. */
class CountingDocument : public XmlControllerDocument
{
public:
    using XmlControllerDocument::XmlControllerDocument;

    // Counts attempts, not successes, since it adds one before the real save runs. A save made
    // while the base class is still being constructed does not come through here.
    juce::Result saveDocument (const juce::File& file) override
    {
        ++saves;
        return XmlControllerDocument::saveDocument (file);
    }

    int saves = 0;
};

ControllerInfo infoWithModel (const juce::String& model)
{
    ControllerInfo info;
    info.setProperty (ControllerInfo::model, model);
    return info;
}

// An absent or unparsable file gives an empty text. The chain below is unchecked, so a file that
// does parse must have its controller and properties elements.
juce::String storedModel (const juce::File& file)
{
    const auto root = juce::parseXML (file);
    if (root == nullptr)
        return {};
    return root->getChildByName ("controller")->getChildByName ("properties")->getStringAttribute ("Model");
}

class ControllerDocumentSaveTest : public ::testing::Test
{
protected:
    // The save delay runs on this clock, so the tests move time exactly.
    core::ManualTimerSource clock { 20000.0 };
    // Declared after `clock`, so it is destroyed before the clock it refers to. As a fixture
    // member it is in place before a test body creates its document.
    core::ScopedTimerSource useClock { clock };
    quelbrane_testing::TempFolder temp;
    const juce::File file = temp.file ("Keyboard").getChildFile ("77.mappings");
};

TEST_F (ControllerDocumentSaveTest, AChangedInfoIsSavedOneSecondLater)
{
    // The file does not exist, so loading fails and the document starts from the skeleton. The
    // next line shows that opening alone writes nothing.
    CountingDocument document (file, ControllerKind::keyboard, false);
    ASSERT_FALSE (file.exists());

    document.setInfo (infoWithModel ("Delayed"));

    EXPECT_TRUE (document.isSavePending());
    EXPECT_TRUE (document.hasChangedSinceSaved());
    EXPECT_EQ (0, document.saves);
    // Stops one millisecond short of the delay; the single millisecond further down then triggers
    // the save. Together they pin the delay exactly.
    clock.advance (ControllerDocument::saveDelayMs - 1);
    EXPECT_EQ (0, document.saves);
    EXPECT_FALSE (file.exists());

    clock.advance (1);
    EXPECT_EQ (1, document.saves);
    EXPECT_EQ ("Delayed", storedModel (file));
    EXPECT_FALSE (document.isSavePending());
    EXPECT_FALSE (document.hasChangedSinceSaved());
    EXPECT_EQ (0, clock.getNumPendingCalls());
}

TEST_F (ControllerDocumentSaveTest, TwoChangesHalfASecondApartGiveOneSaveAfterTheSecond)
{
    CountingDocument document (file, ControllerKind::keyboard, false);

    document.setInfo (infoWithModel ("First"));
    clock.advance (500);
    document.setInfo (infoWithModel ("Second"));
    // Past the first change's second: its save must have been put off.
    clock.advance (ControllerDocument::saveDelayMs - 1);
    // With a delay of 1000 ms the first change alone would have saved at 1000. The time is now 500
    // + 999 = 1499, one short of the second change's 1500.
    EXPECT_EQ (0, document.saves);
    EXPECT_TRUE (document.isSavePending());

    clock.advance (1);
    EXPECT_EQ (1, document.saves);
    EXPECT_EQ ("Second", storedModel (file));
    // Ten further delays show that the postponed save of the first change was dropped and does not
    // follow later.
    clock.advance (10 * ControllerDocument::saveDelayMs);
    EXPECT_EQ (1, document.saves);
}

TEST_F (ControllerDocumentSaveTest, MappingChangesSaveOnlyWhenAskedTo)
{
    CountingDocument document (file, ControllerKind::keyboard, false);
    juce::XmlElement input ("input-mappings");
    input.createNewChildElement ("mapping");

    document.setInputMappings (input, false);
    document.setOutputMappings (juce::XmlElement ("output-mappings"), false);
    EXPECT_FALSE (document.isSavePending());

    // Only the flag differs from the call above: the same empty output mappings now start the
    // delay.
    document.setOutputMappings (juce::XmlElement ("output-mappings"), true);
    EXPECT_TRUE (document.isSavePending());
    clock.advance (ControllerDocument::saveDelayMs);
    ASSERT_EQ (1, document.saves);
    const auto root = juce::parseXML (file);
    ASSERT_NE (nullptr, root);
    // The input mapping was set without asking for a save, yet it belongs to the document's
    // content and goes out with the save that the output mappings asked for.
    EXPECT_NE (nullptr, root->getChildByName ("controller")->getChildByName ("mappings")->getChildByName ("input-mappings")->getChildByName ("mapping"));
}

TEST_F (ControllerDocumentSaveTest, ADocumentDestroyedWithASavePendingSavesAtOnce)
{
    {
        // The clock is never advanced in this test, so only the destructor at the end of the block
        // can have written the file.
        XmlControllerDocument document (file, ControllerKind::keyboard, false);
        document.setId (77);
        document.setInfo (infoWithModel ("Last words"));
    }
    EXPECT_EQ ("Last words", storedModel (file));
}

TEST_F (ControllerDocumentSaveTest, ABuiltinDocumentNeverSavesItself)
{
    DocumentParts parts;
    const auto text = parts.text();
    CountingDocument document (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
    // Gives the built-in document a place to save to, so that the absence of a file at the end is
    // not merely due to a missing path.
    document.setFile (file);
    // Clears whatever the set-up may have marked, so the checks below see the effect of the edits
    // alone.
    document.setChangedFlag (false);

    document.setInfo (infoWithModel ("Edited"));
    document.setInputMappings (juce::XmlElement ("input-mappings"), true);
    document.saveIfChanged();

    EXPECT_FALSE (document.isSavePending());
    EXPECT_FALSE (document.hasChangedSinceSaved());
    // The edit itself does take effect in memory; only the saving is left out.
    EXPECT_EQ ("Edited", document.getInfo().getProperty (ControllerInfo::model));
    EXPECT_EQ (0, clock.getNumPendingCalls());
    clock.advance (2 * ControllerDocument::saveDelayMs);
    EXPECT_EQ (0, document.saves);
    EXPECT_FALSE (file.exists());
}

TEST_F (ControllerDocumentSaveTest, ASaveReplacesTheFileByRenameLeavingNoTemporary)
{
    XmlControllerDocument document (file, ControllerKind::keyboard, false);
    document.setInfo (infoWithModel ("Old"));
    ASSERT_EQ (juce::FileBasedDocument::savedOk, document.saveNow (false));
    const auto oldBytes = readBytes (file);

    // A second name for the old file: a save that wrote into the file itself
    // would change what it shows.
    const auto link = temp.file ("old-link");
    // Both names now lead to the same data on disk. A rename only gives "77.mappings" new data, so
    // the link must go on showing the old bytes.
    ASSERT_EQ (0, ::link (file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()));

    document.setInfo (infoWithModel ("New"));
    ASSERT_EQ (juce::FileBasedDocument::savedOk, document.saveNow (false));

    EXPECT_EQ ("New", storedModel (file));
    EXPECT_EQ (oldBytes, readBytes (link));
    // The link lies outside the document's folder and does not show up here; a leftover
    // "77.mappings.tmp" would.
    EXPECT_EQ (juce::StringArray ("77.mappings"), fileNamesIn (file.getParentDirectory()));
}

TEST_F (ControllerDocumentSaveTest, AFailedWriteReportsSavingFailedAndKeepsTheOldFile)
{
    XmlControllerDocument document (file, ControllerKind::keyboard, false);
    document.setInfo (infoWithModel ("Kept"));
    ASSERT_EQ (juce::FileBasedDocument::savedOk, document.saveNow (false));
    const auto oldBytes = readBytes (file);

    // The temporary's place is taken by a folder that cannot be removed.
    const auto blocker = file.getSiblingFile ("77.mappings.tmp");
    // The entry inside keeps the folder from being deleted as an empty one, so the save can
    // neither remove the blocker nor open its temporary file.
    ASSERT_TRUE (blocker.getChildFile ("inside").create().wasOk());

    document.setInfo (infoWithModel ("Lost"));
    // The direct call shows the error text, and `saveNow` below shows the result code for the same
    // failure. The old file must survive both.
    EXPECT_EQ ("Saving Failed", document.saveDocument (file).getErrorMessage());
    EXPECT_EQ (oldBytes, readBytes (file));
    EXPECT_EQ (juce::FileBasedDocument::failedToWriteToFile, document.saveNow (false));
    EXPECT_TRUE (document.hasChangedSinceSaved());
    EXPECT_EQ (oldBytes, readBytes (file));
}

TEST_F (ControllerDocumentSaveTest, ADelayedSaveThatFailsKeepsTheChangeForTheNextTry)
{
    XmlControllerDocument document (file, ControllerKind::keyboard, false);
    const auto blocker = file.getSiblingFile ("77.mappings.tmp");
    ASSERT_TRUE (blocker.getChildFile ("inside").create().wasOk());

    document.setInfo (infoWithModel ("Retried"));
    clock.advance (ControllerDocument::saveDelayMs);
    // A failed attempt does not start a new delay on its own; what remains is the changed mark.
    EXPECT_FALSE (document.isSavePending());
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (document.hasChangedSinceSaved());

    ASSERT_TRUE (blocker.deleteRecursively());
    // Setting an equal info is enough to start the delay again, now that the blocker is gone.
    document.setInfo (infoWithModel ("Retried"));
    clock.advance (ControllerDocument::saveDelayMs);
    EXPECT_FALSE (document.isSavePending());
    EXPECT_EQ ("Retried", storedModel (file));
}

TEST_F (ControllerDocumentSaveTest, AFolderThatCannotBeMadeReportsFileCouldNotBeCreated)
{
    // A plain file stands where the path needs a folder, so the parent directory cannot be created
    // and the save stops before it writes anything.
    const auto blocked = temp.file ("plain-file");
    ASSERT_TRUE (blocked.replaceWithText ("x"));
    XmlControllerDocument document (ControllerKind::keyboard);

    EXPECT_EQ ("File could not be created", document.saveDocument (blocked.getChildFile ("sub").getChildFile ("1.mappings")).getErrorMessage());
}

TEST_F (ControllerDocumentSaveTest, AnUnreadableFileIsKeptAsideBeforeASaveReplacesIt)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    DocumentParts future;
    future.version = versionElement (2, 0);
    // Two ways of being unreadable: a text cut short, which does not parse, and a well-formed
    // document of major version 2.
    for (const auto& unreadable : { juce::String ("<main><controller"), future.text() })
    {
        ASSERT_TRUE (file.replaceWithText (unreadable, false, false, nullptr));
        const auto bytes = readBytes (file);
        {
            XmlControllerDocument document (file, ControllerKind::keyboard, false);
            // Opening alone must not touch the file, although the load was refused and the
            // document is now an empty skeleton.
            EXPECT_EQ (bytes, readBytes (file));
            document.setInfo (infoWithModel ("Fresh"));
            ASSERT_EQ (juce::FileBasedDocument::savedOk, document.saveNow (false));
        }

        EXPECT_EQ ("Fresh", storedModel (file));
        // Only copies with this round's bytes count. In the second round the folder also holds the
        // first round's copy, whose bytes differ, so the expected number stays 1.
        int keptCopies = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false, "77.mappings.bad-*"))
            keptCopies += readBytes (entry.getFile()) == bytes ? 1 : 0;
        EXPECT_EQ (1, keptCopies);
    }
}

TEST_F (ControllerDocumentSaveTest, AReadableFileIsReplacedWithoutACopy)
{
    XmlControllerDocument document (file, ControllerKind::keyboard, false);
    document.setInfo (infoWithModel ("One"));
    ASSERT_EQ (juce::FileBasedDocument::savedOk, document.saveNow (false));
    document.setInfo (infoWithModel ("Two"));
    ASSERT_EQ (juce::FileBasedDocument::savedOk, document.saveNow (false));

    // The second save met a file this program can read, so no ".bad-" copy may stand beside it.
    EXPECT_EQ (juce::StringArray ("77.mappings"), fileNamesIn (file.getParentDirectory()));
}
} // namespace
} // namespace control
