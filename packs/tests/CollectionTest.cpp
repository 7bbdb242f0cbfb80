/*
 * Tests the Collection, which carries out pack, recording and track commands on the database and
 * the user's files, inside a session rig with a real database and temporary user folder. Commands
 * are called directly or sent through the control centre; their questions, problems and file
 * choosers land in DialogsDouble, where the test answers them by button index. State outputs and
 * commands from other threads arrive through the message loop, so those tests pump messages before
 * they check. Several tests make the database refuse a statement, to prove that rows and files
 * stay together when a command fails.
 */
#include "packs/Collection.h"
#include "packs/jobs/ExportJobs.h"
#include "packs/jobs/ImportPathJob.h"
#include "packs/jobs/PackArchive.h"
#include "engine/session/UserProductId.h"

#include "database/rows/SamplePad.h"
#include "engine/pads/PadFileActions.h"
#include "engine/pads/PreviewPad.h"
#include "engine/pads/tests/PadLoadWait.h"
#include "engine/session/tests/PackTestSupport.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace collection_test
{
using quelbrane_engine::Collection;
using quelbrane_engine::CollectionDialogs;
using namespace pack_testing;

/** Keeps every question until the test answers it, and every problem told. */
class DialogsDouble final : public CollectionDialogs
{
public:
    struct Asked
    {
        Question question;
        Answer answer;
        bool onMessageThread = false;
    };

    void ask (const Question& question, Answer answer) override
    {
        // The thread is noted at the moment of asking, so a test can prove that a command sent
        // from another thread asks on the message thread.
        asked.push_back ({ question, std::move (answer), juce::MessageManager::existsAndIsCurrentThread() });
        // open holds positions in asked and not pointers, because asked may move its elements as
        // it grows. A test that clears asked while a question is still open has to clear open as
        // well, or the position left there would be out of range.
        open.push_back (asked.size() - 1);
    }
    void tellProblem (const juce::String& title, const juce::String& text) override { problems.push_back ({ title, text }); }
    void chooseFilesToImport (PathsChosen chosen) override { importChoosers.push_back (std::move (chosen)); }
    void chooseFileToSave (const juce::String& title, const juce::File& proposed, const juce::String& pattern, FileChosen chosen) override
    {
        saves.push_back ({ title, proposed, pattern, std::move (chosen) });
    }
    HeldKeys getHeldKeys() const override { return held; }
    void showRecordDetails (const juce::String& text) override { panels.push_back ({ "Record", false, text }); }
    void showPackDetails (bool extended, const juce::String& text) override { panels.push_back ({ "Pack", extended, text }); }
    void showNewPackEditor (bool extended) override { panels.push_back ({ "New Pack", extended, {} }); }

    struct Save
    {
        juce::String title;
        juce::File proposed;
        juce::String pattern;
        FileChosen chosen;
    };
    struct Panel
    {
        juce::String title;
        bool extended;
        juce::String text;
    };
    std::vector<PathsChosen> importChoosers;
    std::vector<Save> saves;
    std::vector<Panel> panels;
    HeldKeys held;

    /** Answers the oldest open question. */
    void answer (int button)
    {
        ASSERT_FALSE (open.empty()) << "no question is open";
        const auto index = open.front();
        open.erase (open.begin());
        // The position is taken off the list and the answer moved out before the call, because the
        // reply may ask the next question at once. That appends to asked and may reallocate it
        // under a callback that is still running.
        auto reply = std::move (asked[index].answer);
        reply (button);
    }

    std::vector<Asked> asked;
    std::vector<std::size_t> open;
    std::vector<std::pair<juce::String, juce::String>> problems;
};

/** Records what would have been shown in the file browser. */
class RevealDouble final : public quelbrane_engine::PadFileActions
{
public:
    void reveal (const juce::File& file) override { revealed.add (file.getFullPathName()); }
    // Does nothing, so an opening by mistake would not show up in revealed.
    void openWithAssociatedProgram (const juce::File&) override {}
    juce::StringArray revealed;
};

// Builds a session with its real parts and a Collection that talks to the dialogs double. The
// helpers write rows and files below the rig's temporary user folder, so a test sets up the state
// it needs and reads the outcome back from the database and the disk.
class CollectionTest : public ::testing::Test
{
protected:
    static session_rig::SessionTestRig::Options rigOptions (DialogsDouble& dialogs, Collection*& made)
    {
        session_rig::SessionTestRig::Options options;
        options.realParts = true;
        // The maker has to be in place before the session is built, since the session asks it for
        // its collection during construction.
        options.beforeSession = [&dialogs, &made] (session_rig::SessionTestRig& rig) {
            rig.parts.collectionMaker = [&dialogs, &made] (quelbrane_engine::DeviceMapper& mapper) {
                auto collection = std::make_unique<Collection> (mapper, dialogs);
                // The raw pointer is kept before ownership moves to the session. It is valid as
                // long as the session lives and dangles after rig.session.reset().
                made = collection.get();
                return std::unique_ptr<control::Controlled> (std::move (collection));
            };
        };
        return options;
    }

    CollectionTest() : rig (session_rig::standardSwitches(), rigOptions (dialogs, collection)), states (*rig.centre) {}

    samples::Database& db() { return packDatabase(); }
    juce::File userFolder() const { return rig.temp.folder; }

    /** A WAV at that path below the user folder (folders made). */
    juce::File writeUserWav (const juce::String& relativePath)
    {
        const auto file = userFolder().getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        // The counter gives each source file a name of its own in the rig's folder, so two calls
        // for files of the same name, such as loop.wav in two packs, do not collide before the
        // move.
        const auto written = rig.writeWav ("wav-" + juce::String (++wavCount) + ".wav", 0.25, 0.3f);
        EXPECT_TRUE (written.moveFileTo (file));
        return file;
    }

    /** A pack of one session with one loop pad on a track whose file lies in Samples/name/. */
    struct SmallPack
    {
        std::int64_t packId = -1, sessionId = -1, trackId = -1;
        juce::File trackFile;
    };
    SmallPack makeSmallPack (const juce::String& name, const juce::String& resetFile = {})
    {
        SmallPack made;
        made.packId = insertPack (name, 120.0);
        if (resetFile.isNotEmpty())
        {
            // Written only on request, so that a pack without a reset file keeps whatever
            // insertPack stored in that column.
            EXPECT_TRUE (db().update ("samplePacks", { { "resetFile", resetFile } }, { { "id", packId64 (made.packId) } }));
        }
        made.sessionId = insertSession (made.packId, 4, 4, true);
        const auto gridId = insertGrid (made.sessionId, 0);
        made.trackFile = writeUserWav ("Samples/" + name + "/loop.wav");
        made.trackId = insertTrack (made.trackFile);
        insertPad (gridId, made.trackId, 0, 0);
        return made;
    }

    std::int64_t insertRecording (const juce::String& name, const juce::String& path)
    {
        return db().insertOrFail ("sessionRecordings", { { "name", name }, { "filePath", path }, { "duration", 250.0 } });
    }

    bool rowExists (const juce::String& table, std::int64_t id) { return db().getItem (table, id) != nullptr; }
    juce::var valueOf (const juce::String& table, std::int64_t id, const juce::String& column)
    {
        const auto item = db().getItem (table, id);
        // A missing row gives a void var, which reads as an empty string, zero or false. A check
        // for one of those values does not prove that the row exists; use rowExists for that.
        return item != nullptr ? item->getValue (column) : juce::var();
    }
    std::int64_t countRows (const juce::String& table, const juce::NamedValueSet& where = {})
    {
        return static_cast<std::int64_t> (db().selectItems (table, where).size());
    }

    /** Makes the database refuse a kind of statement on a table, as a full disk or a damaged
        file would. */
    void refuse (const juce::String& when, const juce::String& table)
    {
        // The trigger fires for each affected row, so a statement that touches no row still
        // passes. ABORT undoes the failing statement but leaves an open transaction open, so
        // earlier work in it goes away only if the code under test rolls back. The trigger is
        // named after the table, which allows one refusal per table in a test.
        ASSERT_TRUE (db().execute ({ "CREATE TRIGGER refuse_" + table + " BEFORE " + when + " ON " + table
                                     + " BEGIN SELECT RAISE(ABORT, 'refused'); END",
                                     {} }));
    }

    static control::ControlAddress address (int number)
    {
        return control::ControlAddress (control::ControlFamily (Collection::familyByte), control::ControlInstance (Collection::instanceByte),
                                        control::ControlSubIndex (0), control::ControlNumber (static_cast<std::uint16_t> (number)));
    }
    bool perform (int number, const control::ControlAction& action)
    {
        // Goes through the centre as a mapping or a remote client would, and so also covers the
        // lookup by address and the reading of the value.
        return rig.centre->performAction (control::ControlCommand (address (number), action), control::Modifiers());
    }
    static control::ControlAction setInteger (std::int64_t value)
    {
        // Control values carry 32 bits, so the 64 bit row id is narrowed here, as in the direct
        // calls below.
        return control::ControlAction (control::ControlAction::SetInteger, control::ControlValue::integer (static_cast<std::int32_t> (value)));
    }
    static control::ControlAction setString (const juce::String& text)
    {
        return control::ControlAction (control::ControlAction::SetString, control::ControlValue::string (text));
    }

    // Declared before the rig so that it outlives the session: the collection keeps a reference to
    // it.
    DialogsDouble dialogs;
    // Has to stand before the rig. The rig's construction sets this pointer through the maker, and
    // a later position would let the initialiser put it back to null.
    Collection* collection = nullptr;
    session_rig::SessionTestRig rig;
    SessionStateLog states;
    RevealDouble reveals;
    // Declared after reveals, so the replacement is undone before the object it points to is
    // destroyed.
    quelbrane_engine::ScopedPadFileActions revealScope { reveals };
    int wavCount = 0;
};

//==============================================================================
TEST_F (CollectionTest, RegistersItsControlsUnderFamilyTwentyNine)
{
    // Guards the rest: the pointer is set when the session really built its collection through the
    // maker.
    ASSERT_NE (collection, nullptr);
    EXPECT_EQ (rig.session->getCollection(), collection);

    struct Expected
    {
        int number;
        const char* name;
        const char* description;
        std::int32_t valueType;
        control::ControlDirection direction;
    };
    // In the order of registration.
    const Expected table[] = {
        { 1, "ImportFile", "Import file or directory", control::ControlValue::String, control::In },
        { 2, "ImportAndLoadFile", "Import And Load file or directory", control::ControlValue::String, control::In },
        { 3, "ShowRecordDetails", "Show Record Details", control::ControlValue::String, control::In },
        { 5, "ShowNewPackDialog", "Show New Pack Dialog", control::ControlValue::Trigger, control::In },
        { 4, "ShowPackDetails", "Show Pack Details", control::ControlValue::String, control::In },
        { 6, "DeletePack", "Delete Pack", control::ControlValue::Integer, control::In },
        { 9, "ExportPack", "Export Pack", control::ControlValue::Integer, control::In },
        { 12, "DeleteSessionRecorging", "Delete Session Recorging", control::ControlValue::Integer, control::In },
        { 7, "DuplicatePack", "Duplicate Pack", control::ControlValue::Integer, control::In },
        { 8, "ResetPack", "Reset Pack", control::ControlValue::Integer, control::In },
        { 14, "ImportState", "Import State", control::ControlValue::String, control::Out },
        { 13, "ImportRunning", "Import is Running", control::ControlValue::Logic, control::Out },
        { 10, "DeleteSampleTrack", "Delete Sample Track", control::ControlValue::Integer, control::In },
        { 11, "RevealSampleTrack", "Reveal Sample Track", control::ControlValue::Integer, control::In },
        { 15, "RenamePack", "Rename Pack", control::ControlValue::String, control::In },
        { 16, "NewPackFromSession", "New Pack From Session", control::ControlValue::String, control::In },
        { 17, "LoadSampleSession", "Load Sample Session", control::ControlValue::Integer, control::In },
        { 18, "PreviewSessionRecording", "Preview Session Recording", control::ControlValue::Integer, control::In },
        { 19, "RevealSessionRecording", "Reveal Session Recording", control::ControlValue::Integer, control::In },
        { 20, "CommandProblem", "Command Problem", control::ControlValue::String, control::Out },
    };
    // An equal count catches a control added without a row in the table, and the loop then checks
    // the order, which does not follow the numbers: 5 comes before 4, for example.
    ASSERT_EQ (collection->getNumControls(), static_cast<int> (std::size (table)));
    for (int index = 0; index < static_cast<int> (std::size (table)); ++index)
    {
        const auto& expected = table[index];
        control::ControlDescription description;
        ASSERT_TRUE (collection->getControlDescription (index, description)) << index;
        EXPECT_EQ (static_cast<int> (description.address.getNumber().getValue()), expected.number) << index;
        EXPECT_EQ (description.name, expected.name) << expected.number;
        EXPECT_EQ (description.description, expected.description) << expected.number;
        EXPECT_EQ (description.valueType, expected.valueType) << expected.number;
        EXPECT_EQ (description.direction, expected.direction) << expected.number;
        control::ControlDescription found;
        // Looks the control up in the centre by its full address, so a control that is described
        // but not registered under the collection's family and instance fails here.
        EXPECT_TRUE (rig.centre->findControlDescription (address (expected.number), found)) << expected.number;
    }
}

//==============================================================================
TEST_F (CollectionTest, DeletePackAsksTwiceAndDoesWhatTheAnswersChose)
{
    struct Case
    {
        const char* what;
        std::vector<int> answers;
        bool packRemoved, tracksRemoved, filesDeleted;
    };
    // In the first box 0 goes on, and 1 or -1 stops with nothing changed. In the second, 0 removes
    // the track rows, 1 also deletes the files and 2 keeps both. The unlisted 7 counts as "Keep
    // tracks": the pack still goes, but nothing is lost from the disk.
    const Case cases[] = {
        { "cancelled", { 1 }, false, false, false },
        { "first box closed", { -1 }, false, false, false },
        { "remove from the program only", { 0, 0 }, true, true, false },
        { "delete from disk", { 0, 1 }, true, true, true },
        { "keep tracks", { 0, 2 }, true, false, false },
        { "second box closed", { 0, 7 }, true, false, false },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new name for each case, Beats1 to Beats6, keeps the rows and files of earlier cases
        // out of the checks.
        const auto pack = makeSmallPack ("Beats" + juce::String (++n));
        dialogs.asked.clear();
        collection->deletePack (static_cast<std::int32_t> (pack.packId));
        ASSERT_EQ (dialogs.asked.size(), 1u);
        EXPECT_EQ (dialogs.asked[0].question.title, "Delete pack");
        EXPECT_EQ (dialogs.asked[0].question.text, "Are you sure you want to delete this sample pack? (Beats" + juce::String (n) + ")");
        EXPECT_TRUE (rowExists ("samplePacks", pack.packId)) << "nothing goes before the answer";
        // The second question is asked while the first answer runs, so the next answer finds it
        // open without any pumping.
        for (const auto button : c.answers)
            dialogs.answer (button);
        if (c.answers.size() == 2)
        {
            ASSERT_EQ (dialogs.asked.size(), 2u);
            EXPECT_EQ (dialogs.asked[1].question.buttons,
                       juce::StringArray ({ "Remove tracks from app only", "Delete tracks from disk", "Keep tracks" }));
        }
        else
        {
            EXPECT_EQ (dialogs.asked.size(), 1u);
        }
        EXPECT_EQ (! rowExists ("samplePacks", pack.packId), c.packRemoved);
        // The sessions share the pack's fate in each case, whereas the tracks depend on the second
        // answer.
        EXPECT_EQ (! rowExists ("sampleSessions", pack.sessionId), c.packRemoved);
        EXPECT_EQ (! rowExists ("sampleTracks", pack.trackId), c.tracksRemoved);
        EXPECT_EQ (! pack.trackFile.existsAsFile(), c.filesDeleted);
    }
    EXPECT_TRUE (dialogs.problems.empty());
}

TEST_F (CollectionTest, DeletingAPackInstalledWithTheProgramKeepsItsFiles)
{
    // The rig's edition is version 3.2.1.
    const auto description = userFolder().getChildFile ("Samples/_default packs/3.2.1/Starter/default.json");
    description.getParentDirectory().createDirectory();
    ASSERT_TRUE (description.replaceWithText ("{}"));
    // The pack counts as installed with the program because its reset file lies below "_default
    // packs" and the edition's version. Its audio still lies in Samples/Starter.
    const auto pack = makeSmallPack ("Starter", description.getFullPathName());

    collection->deletePack (static_cast<std::int32_t> (pack.packId));
    dialogs.answer (0);
    ASSERT_EQ (dialogs.asked.size(), 2u);
    // The disk choice is missing here, so the indices shift: 1 now means "Keep tracks", where it
    // deletes the files of other packs. Code that reads the answer has to know which set of
    // buttons was shown.
    EXPECT_EQ (dialogs.asked[1].question.buttons, juce::StringArray ({ "Remove tracks from app", "Keep tracks" }));
    dialogs.answer (0);

    EXPECT_FALSE (rowExists ("samplePacks", pack.packId));
    EXPECT_FALSE (rowExists ("sampleTracks", pack.trackId));
    EXPECT_TRUE (pack.trackFile.existsAsFile());
}

TEST_F (CollectionTest, APackRemovalTheDatabaseRefusesLeavesRowsAndFilesAndIsReported)
{
    const auto pack = makeSmallPack ("Beats");
    // The refusal hits the pack row itself, so statements made earlier in the removal have to be
    // rolled back for the checks below to hold.
    refuse ("DELETE", "samplePacks");

    collection->deletePack (static_cast<std::int32_t> (pack.packId));
    dialogs.answer (0);
    dialogs.answer (1); // delete from disk

    EXPECT_TRUE (rowExists ("samplePacks", pack.packId));
    EXPECT_TRUE (rowExists ("sampleSessions", pack.sessionId)) << "the sessions went in the same transaction";
    EXPECT_TRUE (rowExists ("sampleTracks", pack.trackId));
    // The files may go only once the removal of the rows has succeeded, since a deleted file
    // cannot be rolled back.
    EXPECT_TRUE (pack.trackFile.existsAsFile());
    ASSERT_EQ (dialogs.problems.size(), 1u);
    EXPECT_EQ (dialogs.problems[0].first, "Delete pack");
    EXPECT_TRUE (collection->getCommandProblem().contains ("could not be deleted"));
    // The problem text is set at once, but its control output reaches the state log through the
    // message loop.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! states.ofAddress (29, 1, 20).empty(); }));
    EXPECT_EQ (states.ofAddress (29, 1, 20).back().getString(), collection->getCommandProblem());
}

TEST_F (CollectionTest, CommandsOnRowsThatDoNotExistChangeNothingAndSaySo)
{
    const auto pack = makeSmallPack ("Beats");
    const auto packsBefore = countRows ("samplePacks");
    const std::int32_t missing = 9999;
    struct Case
    {
        const char* what;
        std::function<void()> command;
    };
    // Each command has to look its row up before it asks or acts. A question about a pack that
    // does not exist would have no name to show and nothing to do with the answer.
    const Case cases[] = {
        { "delete pack", [&] { collection->deletePack (missing); } },
        { "delete recording", [&] { collection->deleteSessionRecording (missing); } },
        { "reveal track", [&] { collection->revealSampleTrack (missing); } },
        { "reveal recording", [&] { collection->revealSessionRecording (missing); } },
        { "preview recording", [&] { collection->previewSessionRecording (missing); } },
        { "load session", [&] { collection->loadSampleSession (missing); } },
        { "rename pack", [&] { collection->renamePack (R"({"id": 9999, "name": "Other"})"); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        dialogs.problems.clear();
        c.command();
        EXPECT_TRUE (dialogs.asked.empty()) << "nothing to ask about";
        // Exactly one problem for each command, so a failed lookup is not reported again by a
        // later step.
        EXPECT_EQ (dialogs.problems.size(), 1u);
        // The id has to be in the text, since there is no name by which the user could recognise
        // the row.
        EXPECT_TRUE (collection->getCommandProblem().contains ("9999"));
    }
    EXPECT_EQ (countRows ("samplePacks"), packsBefore);
    EXPECT_EQ (valueOf ("samplePacks", pack.packId, "name").toString(), "Beats");
    EXPECT_TRUE (reveals.revealed.isEmpty());
}

//==============================================================================
TEST_F (CollectionTest, DeleteRecordingAsksThenRemovesTheRowAndItsFile)
{
    const auto file = writeUserWav ("Recordings/Friday.wav");
    const auto id = insertRecording ("Friday", file.getFullPathName());

    collection->deleteSessionRecording (static_cast<std::int32_t> (id));
    ASSERT_EQ (dialogs.asked.size(), 1u);
    EXPECT_EQ (dialogs.asked[0].question.title, "Delete recording ?");
    EXPECT_EQ (dialogs.asked[0].question.text, "Are you sure you want to delete this recording?(Friday)");
    dialogs.answer (1);
    EXPECT_TRUE (rowExists ("sessionRecordings", id)) << "cancelled";
    EXPECT_TRUE (file.existsAsFile());

    // The first question stays in asked as already answered, and this call adds a second one. That
    // is the oldest open question, so the next answer goes to it.
    collection->deleteSessionRecording (static_cast<std::int32_t> (id));
    dialogs.answer (0);
    EXPECT_FALSE (rowExists ("sessionRecordings", id));
    EXPECT_FALSE (file.existsAsFile());
    EXPECT_TRUE (dialogs.problems.empty());
}

TEST_F (CollectionTest, ARecordingWhoseFileIsGoneIsStillDeleted)
{
    // The path is stored but the file is never written. A missing file must not block the removal,
    // or the user could not get rid of the row.
    const auto id = insertRecording ("Lost", userFolder().getChildFile ("Recordings/Lost.wav").getFullPathName());
    collection->deleteSessionRecording (static_cast<std::int32_t> (id));
    dialogs.answer (0);
    EXPECT_FALSE (rowExists ("sessionRecordings", id));
    EXPECT_TRUE (dialogs.problems.empty());
}

TEST_F (CollectionTest, ARecordingRemovalTheDatabaseRefusesKeepsTheFile)
{
    const auto file = writeUserWav ("Recordings/Friday.wav");
    const auto id = insertRecording ("Friday", file.getFullPathName());
    refuse ("DELETE", "sessionRecordings");

    collection->deleteSessionRecording (static_cast<std::int32_t> (id));
    dialogs.answer (0);
    EXPECT_TRUE (rowExists ("sessionRecordings", id));
    // The row goes before the file. In the other order a refused statement would leave a row that
    // points to a deleted file.
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (dialogs.problems.size(), 1u);
}

//==============================================================================
TEST_F (CollectionTest, RenamePackTakesAUniqueName)
{
    const auto beats = insertPack ("Beats", 120.0);
    const auto other = insertPack ("Other", 120.0);

    // The blanks are trimmed before the comparison: "  Beats " becomes "Beats", which the first
    // pack already has, and so is stored as "Beats (1)".
    collection->renamePack (R"({"id": )" + juce::String (other) + R"(, "name": "  Beats "})");
    EXPECT_EQ (valueOf ("samplePacks", other, "name").toString(), "Beats (1)");
    collection->renamePack (R"({"id": )" + juce::String (beats) + R"(, "name": "Loops"})");
    EXPECT_EQ (valueOf ("samplePacks", beats, "name").toString(), "Loops");
    // The search for a free name has to leave out the pack itself, or a rename to the same name
    // would give "Loops (1)".
    collection->renamePack (R"({"id": )" + juce::String (beats) + R"(, "name": "Loops"})");
    EXPECT_EQ (valueOf ("samplePacks", beats, "name").toString(), "Loops") << "its own name is not taken";
    EXPECT_TRUE (dialogs.problems.empty());
    EXPECT_TRUE (collection->getCommandProblem().isEmpty());
}

TEST_F (CollectionTest, RenameRequestsThatAreNotAPackAndANameChangeNothing)
{
    const auto beats = insertPack ("Beats", 120.0);
    const auto id = juce::String (beats);
    // The requests fail in turn on: no text, no JSON, an array in place of an object, an id given
    // as text, no name, a name of blanks, a name that is a number, a fractional id, a negative id
    // and no id. The valid parts use the real pack's id, so a lenient reading would change its
    // name.
    const juce::String requests[] = {
        "",
        "not json",
        "[" + id + ", \"Name\"]",
        R"({"id": ")" + id + R"(", "name": "Name"})",
        R"({"id": )" + id + "}",
        R"({"id": )" + id + R"(, "name": "   "})",
        R"({"id": )" + id + R"(, "name": 5})",
        R"({"id": 1.5, "name": "Name"})",
        R"({"id": -1, "name": "Name"})",
        R"({"name": "Name"})",
    };
    for (const auto& request : requests)
    {
        SCOPED_TRACE (request);
        dialogs.problems.clear();
        collection->renamePack (request);
        EXPECT_EQ (valueOf ("samplePacks", beats, "name").toString(), "Beats");
        EXPECT_EQ (dialogs.problems.size(), 1u);
        EXPECT_FALSE (collection->getCommandProblem().isEmpty());
    }
}

TEST_F (CollectionTest, ARenameTheDatabaseRefusesKeepsTheName)
{
    const auto beats = insertPack ("Beats", 120.0);
    // Set after the pack is inserted. The trigger stops updates alone, so the pack can still be
    // found and the failure comes from the write.
    refuse ("UPDATE", "samplePacks");
    collection->renamePack (R"({"id": )" + juce::String (beats) + R"(, "name": "Loops"})");
    EXPECT_EQ (valueOf ("samplePacks", beats, "name").toString(), "Beats");
    EXPECT_EQ (dialogs.problems.size(), 1u);
}

//==============================================================================
TEST_F (CollectionTest, NewPackFromSessionCopiesTheLoadedSessionAndLoadsIt)
{
    auto made = makeFilledPack (rig, "Source", 3, 2, 97.0);
    // Values that differ from each other, so the checks below show that each column was copied
    // from its own source.
    ASSERT_TRUE (db().update ("samplePacks", { { "quantize", 2.0 }, { "drumQuantize", 0.5 } }, { { "id", packId64 (made.packId) } }));
    rig.session->loadSamplePack (made.packId);
    ASSERT_EQ (rig.session->getLoadedPackId(), made.packId);

    // A change still waiting for its delayed save must reach the copy.
    auto* pad = rig.session->getPad (1, 1);
    ASSERT_NE (pad, nullptr);
    ASSERT_NE (pad->getPadRow(), nullptr);
    const auto storedGain = static_cast<double> (valueOf ("samplePads", pad->getPadRow()->getId(), "gain"));
    pad->setGain (0.9);
    const auto changedGain = pad->getPadRow()->getGain();
    // These two checks prove the starting point: the gain has changed in memory, while the
    // database still holds the old value. Without them the test could pass on a save that had
    // already happened.
    ASSERT_NE (changedGain, storedGain);
    ASSERT_EQ (static_cast<double> (valueOf ("samplePads", pad->getPadRow()->getId(), "gain")), storedGain);

    // Has to write the pending changes first, because a copy made from the stored rows would
    // otherwise carry the old gain.
    collection->newPackFromSession ("Live set");

    const auto newPackId = db().findId ("samplePacks", { { "name", "Live set" } });
    ASSERT_GE (newPackId, 0);
    // The copy becomes the loaded pack, and the unnamed copy at the end of the test relies on
    // this.
    EXPECT_EQ (rig.session->getLoadedPackId(), newPackId);
    EXPECT_TRUE (static_cast<bool> (valueOf ("samplePacks", newPackId, "isUser")));
    EXPECT_DOUBLE_EQ (static_cast<double> (valueOf ("samplePacks", newPackId, "bpm")), 97.0);
    EXPECT_DOUBLE_EQ (static_cast<double> (valueOf ("samplePacks", newPackId, "quantize")), 2.0);
    EXPECT_DOUBLE_EQ (static_cast<double> (valueOf ("samplePacks", newPackId, "drumQuantize")), 0.5);
    EXPECT_TRUE (valueOf ("samplePacks", newPackId, "productId").toString().startsWith ("com.tarnweld.user."));

    const auto sessions = db().getSessionsOfPack (newPackId);
    ASSERT_EQ (sessions.size(), 1u);
    EXPECT_TRUE (static_cast<bool> (sessions[0]->getValue ("isDefault")));
    EXPECT_EQ (static_cast<int> (sessions[0]->getValue ("columnCount")), 3);
    EXPECT_EQ (static_cast<int> (sessions[0]->getValue ("rowCount")), 2);
    EXPECT_EQ (rig.session->getLoadedSessionId(), sessions[0]->getId());
    EXPECT_EQ (db().getColumnsOfSession (sessions[0]->getId()).size(), 3u);

    const auto grids = db().getGridsOfSession (sessions[0]->getId());
    ASSERT_EQ (grids.size(), 2u);
    // Maps the column and row of each copied loop pad to its track, so that pads which changed
    // places would show up and not only a wrong count.
    std::map<std::pair<int, int>, std::int64_t> copiedTracks;
    double copiedGain = -1.0;
    for (const auto& grid : grids)
    {
        const auto pads = db().getPadsOfGrid (grid->getId());
        // A grid of type 1 is checked by its pad count and left out of the map, since its places
        // would overlap those of the loop grid.
        if (static_cast<int> (grid->getValue ("gridType")) == 1)
        {
            EXPECT_EQ (pads.size(), 2u);
            continue;
        }
        for (const auto& copied : pads)
        {
            const std::pair<int, int> place { copied->getValue ("columnNo"), copied->getValue ("rowNo") };
            copiedTracks[place] = static_cast<juce::int64> (copied->getValue ("sampleTrackId"));
            if (place == std::pair<int, int> { 1, 1 })
                copiedGain = copied->getValue ("gain");
        }
    }
    ASSERT_EQ (copiedTracks.size(), made.loopFiles.size());
    // The copy refers to the same track rows as the source. The audio is shared between the packs
    // and not duplicated.
    for (const auto& [place, file] : made.loopFiles)
        EXPECT_EQ (copiedTracks[place], db().findId ("sampleTracks", { { "filePath", file.getFullPathName() } }));
    EXPECT_DOUBLE_EQ (copiedGain, changedGain);

    // The source pack is untouched, and a second copy takes a name of its own.
    EXPECT_EQ (db().getSessionsOfPack (made.packId).size(), 1u);
    collection->newPackFromSession ("Live set");
    EXPECT_GE (db().findId ("samplePacks", { { "name", "Live set (1)" } }), 0);
    // An empty name falls back to the loaded pack's name plus " copy". The call before has loaded
    // "Live set (1)", hence "Live set (1) copy".
    collection->newPackFromSession ("");
    EXPECT_GE (db().findId ("samplePacks", { { "name", "Live set (1) copy" } }), 0);
    EXPECT_TRUE (dialogs.problems.empty());
}

TEST_F (CollectionTest, NewPackFromSessionWithoutALoadedPackMakesNothing)
{
    // A pack exists but none is loaded, so the command cannot fall back on some pack from the
    // database.
    insertPack ("Beats", 120.0);
    const auto before = countRows ("samplePacks");
    collection->newPackFromSession ("Live set");
    EXPECT_EQ (countRows ("samplePacks"), before);
    EXPECT_EQ (dialogs.problems.size(), 1u);
    EXPECT_FALSE (collection->getCommandProblem().isEmpty());
}

TEST_F (CollectionTest, ANewPackThatCannotBeCopiedWholeLeavesNoRowBehind)
{
    auto made = makeFilledPack (rig, "Source", 2, 2);
    rig.session->loadSamplePack (made.packId);
    const auto packs = countRows ("samplePacks");
    const auto sessions = countRows ("sampleSessions");
    const auto grids = countRows ("sampleGrids");
    // Has to come after makeFilledPack, which inserts pads itself. The copy then fails at the
    // pads, when its pack, session and grid rows may already be written.
    refuse ("INSERT", "samplePads");

    collection->newPackFromSession ("Live set");

    EXPECT_EQ (countRows ("samplePacks"), packs);
    EXPECT_EQ (countRows ("sampleSessions"), sessions);
    EXPECT_EQ (countRows ("sampleGrids"), grids);
    // The failed copy must not be loaded either, so the session stays on the source pack.
    EXPECT_EQ (rig.session->getLoadedPackId(), made.packId);
    EXPECT_EQ (dialogs.problems.size(), 1u);
}

//==============================================================================
TEST_F (CollectionTest, LoadSampleSessionMakesItTheDefaultAndLoadsThePack)
{
    const auto packId = insertPack ("Beats", 120.0);
    const auto small = insertSession (packId, 4, 4, true);
    const auto large = insertSession (packId, 8, 8, false);
    // Gives both sessions a grid, so the later switch has something to load on either side.
    for (const auto session : { small, large })
        insertGrid (session, 0);
    rig.session->loadSamplePack (packId);
    ASSERT_EQ (rig.session->getLoadedSessionId(), small);

    // The session belongs to the pack already loaded, so the pack has to be loaded again for the
    // new default to take effect. The column count goes from 4 to 8.
    collection->loadSampleSession (static_cast<std::int32_t> (large));
    EXPECT_EQ (rig.session->getLoadedSessionId(), large);
    EXPECT_EQ (rig.session->getColumnCount(), 8);
    EXPECT_TRUE (static_cast<bool> (valueOf ("sampleSessions", large, "isDefault")));
    // The old default has to be cleared along with the new one being set, or the pack would have
    // two defaults.
    EXPECT_FALSE (static_cast<bool> (valueOf ("sampleSessions", small, "isDefault")));

    const auto otherPack = insertPack ("Other", 90.0);
    const auto otherSession = insertSession (otherPack, 2, 2, true);
    insertGrid (otherSession, 0);
    // A session of a pack that is not loaded brings its pack with it; the caller gives no pack id.
    collection->loadSampleSession (static_cast<std::int32_t> (otherSession));
    EXPECT_EQ (rig.session->getLoadedPackId(), otherPack);
    EXPECT_EQ (rig.session->getLoadedSessionId(), otherSession);
    EXPECT_TRUE (dialogs.problems.empty());
}

//==============================================================================
TEST_F (CollectionTest, PreviewSessionRecordingPlaysItsFileOnce)
{
    const auto file = writeUserWav ("Recordings/Friday.wav");
    const auto id = insertRecording ("Friday", file.getFullPathName());
    auto* preview = dynamic_cast<quelbrane_engine::PreviewPad*> (rig.session->getPreviewPadPart());
    ASSERT_NE (preview, nullptr);
    // Prepares the audio side before the preview, so that the blocks rendered below carry sound.
    rig.prepare();

    collection->previewSessionRecording (static_cast<std::int32_t> (id));
    // The file is loaded in the background, so neither the path nor the playing state may be
    // checked before this wait.
    ASSERT_TRUE (pad_load_wait::waitForPadLoad (*preview));
    EXPECT_EQ (preview->getMediaPath(), file.getFullPathName());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return preview->getFreePlay(); })) << "played once it is loaded";
    EXPECT_EQ (preview->getPlayModeId(), quelbrane_engine::Pad::oneShotMode);

    // The preview path sounds the file (a constant level) with no grid pad playing.
    float loudest = 0.0f;
    // Playing may need a few blocks to become audible, so up to four are rendered, ending at the
    // first that is not silent.
    for (int block = 0; block < 4 && loudest == 0.0f; ++block)
        loudest = rig.render().getMagnitude (0, 0, rig.buffer.getNumSamples());
    EXPECT_GT (loudest, 0.05f);
    EXPECT_TRUE (dialogs.problems.empty());
}

TEST_F (CollectionTest, APreviewStoppedWhileItsFileLoadsDoesNotStartOnceLoaded)
{
    const auto file = writeUserWav ("Recordings/Friday.wav");
    const auto id = insertRecording ("Friday", file.getFullPathName());
    auto* preview = dynamic_cast<quelbrane_engine::PreviewPad*> (rig.session->getPreviewPadPart());
    ASSERT_NE (preview, nullptr);
    rig.prepare();

    collection->previewSessionRecording (static_cast<std::int32_t> (id));
    // The stop the recordings pane sends, before the load has ended.
    preview->setFreePlay (false);
    ASSERT_TRUE (pad_load_wait::waitForPadLoad (*preview));
    // A start that comes too late would arrive through the message loop. The pumping gives it time
    // to appear, since its absence cannot be waited for.
    quelbrane_testing::pumpFor (300);
    EXPECT_EQ (preview->getMediaPath(), file.getFullPathName());
    EXPECT_FALSE (preview->getFreePlay());

    // The next preview plays again.
    collection->previewSessionRecording (static_cast<std::int32_t> (id));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return preview->getFreePlay(); }));
}

TEST_F (CollectionTest, APreviewStopAskedFromAnotherThreadKeepsItsOrderWithThePlay)
{
    // The recordings pane's script asks on its own thread: the play reaches the message
    // thread as a posted command, the stop through the pad's relay, and either may be
    // carried out first. What counts is the order they were asked in.
    const auto file = writeUserWav ("Recordings/Friday.wav");
    const auto id = insertRecording ("Friday", file.getFullPathName());
    auto* preview = dynamic_cast<quelbrane_engine::PreviewPad*> (rig.session->getPreviewPadPart());
    ASSERT_NE (preview, nullptr);
    rig.prepare();

    struct Case
    {
        const char* name;
        bool stopAfterPlay;
        bool plays;
    };
    // In both cases the stop is carried out first. With "play then stop" the play arrives last but
    // was asked first, so it must stay silent; with "stop then play" the same arrival order has to
    // end in playing.
    for (const auto& c : { Case { "play then stop", true, false }, Case { "stop then play", false, true } })
    {
        SCOPED_TRACE (c.name);
        preview->setFreePlay (false);
        // Carries out what the previous case left in the pad's relay, so that it does not count as
        // a request of this one.
        preview->deliverDeferred();
        std::thread script ([&] {
            if (! c.stopAfterPlay)
                preview->setFreePlay (false);
            collection->previewSessionRecording (static_cast<std::int32_t> (id));
            if (c.stopAfterPlay)
                preview->setFreePlay (false);
        });
        // Both requests are now waiting and nothing has been carried out, because this thread has
        // not pumped any messages since the case began.
        script.join();
        // The relayed stop first, then the posted play.
        preview->deliverDeferred();
        ASSERT_TRUE (pad_load_wait::waitForPadLoad (*preview));
        if (c.plays)
            EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return preview->getFreePlay(); }));
        else
        {
            quelbrane_testing::pumpFor (300);
            EXPECT_FALSE (preview->getFreePlay());
        }
        EXPECT_EQ (preview->getMediaPath(), file.getFullPathName());
    }
}

TEST_F (CollectionTest, PreviewOfARecordingWhoseFileIsGoneLeavesThePreviewAlone)
{
    const auto id = insertRecording ("Lost", userFolder().getChildFile ("Recordings/Lost.wav").getFullPathName());
    auto* preview = dynamic_cast<quelbrane_engine::PreviewPad*> (rig.session->getPreviewPadPart());
    ASSERT_NE (preview, nullptr);
    collection->previewSessionRecording (static_cast<std::int32_t> (id));
    // The file is checked before the preview is touched, so whatever was there would stay. An
    // empty path shows that no load was started.
    EXPECT_TRUE (preview->getMediaPath().isEmpty());
    EXPECT_FALSE (preview->getFreePlay());
    ASSERT_EQ (dialogs.problems.size(), 1u);
    EXPECT_TRUE (dialogs.problems[0].second.contains ("gone"));
}

//==============================================================================
TEST_F (CollectionTest, RevealShowsOnlyExistingFilesInTheirFolder)
{
    const auto inside = writeUserWav ("Recordings/Friday.wav");
    const auto outside = writeUserWav ("Elsewhere/Friday.wav");
    const auto strange = writeUserWav ("Recordings/a$(touch x)/Friday.wav");
    const auto track = writeUserWav ("Music/loop.wav");
    const auto trackId = insertTrack (track);
    const auto goneTrackId = insertTrack (userFolder().getChildFile ("Music/gone.wav"));
    // A live source has a device address in place of a file path. Revealing it does nothing and is
    // not a problem, unlike a file that is gone.
    const auto liveTrackId = db().insertOrFail ("sampleTracks", { { "name", "Input" }, { "filePath", "device://input/1" } });

    struct Case
    {
        const char* what;
        std::function<void()> command;
        juce::String revealed; // empty: nothing shown
        bool problem;
    };
    // Each lambda inserts its recording when it runs, not when the table is built, so a case's row
    // appears on its turn. A recording has to lie below Recordings, also after ".." has been
    // resolved, while a track may lie elsewhere, as the one in Music shows.
    const Case cases[] = {
        { "recording inside Recordings", [&] { collection->revealSessionRecording ((std::int32_t) insertRecording ("a", inside.getFullPathName())); },
          inside.getFullPathName(), false },
        { "recording elsewhere", [&] { collection->revealSessionRecording ((std::int32_t) insertRecording ("b", outside.getFullPathName())); }, {},
          true },
        { "recording climbing out",
          [&] { collection->revealSessionRecording ((std::int32_t) insertRecording ("c", userFolder().getFullPathName() + "/Recordings/../Elsewhere/Friday.wav")); },
          {}, true },
        { "recording in a folder with shell syntax",
          [&] { collection->revealSessionRecording ((std::int32_t) insertRecording ("d", strange.getFullPathName())); }, {}, true },
        { "recording gone",
          [&] { collection->revealSessionRecording ((std::int32_t) insertRecording ("e", userFolder().getFullPathName() + "/Recordings/gone.wav")); },
          {}, true },
        { "track", [&] { collection->revealSampleTrack ((std::int32_t) trackId); }, track.getFullPathName(), false },
        { "track gone", [&] { collection->revealSampleTrack ((std::int32_t) goneTrackId); }, {}, true },
        { "live source", [&] { collection->revealSampleTrack ((std::int32_t) liveTrackId); }, {}, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        reveals.revealed.clear();
        dialogs.problems.clear();
        c.command();
        // An empty expected path stands for an empty list, since a StringArray made from an empty
        // string would hold one empty entry.
        EXPECT_EQ (reveals.revealed, c.revealed.isEmpty() ? juce::StringArray() : juce::StringArray (c.revealed));
        EXPECT_EQ (dialogs.problems.size(), c.problem ? 1u : 0u);
    }
}

TEST_F (CollectionTest, OnlyPlainAbsolutePathsCanBeRevealed)
{
    // Spaces, apostrophes and parentheses are allowed, since they occur in ordinary names. A
    // dollar sign, backtick, double quote, backslash or line break refuses the path. "." and ".."
    // are refused as whole parts of the path, so "..hidden" still passes as a plain name.
    const std::pair<const char*, bool> cases[] = {
        { "/home/me/Music/loop.wav", true },
        { "/home/me/My Music/l'oop (1).wav", true },
        { "Music/loop.wav", false },
        { "", false },
        { "/home/me/$(reboot)/loop.wav", false },
        { "/home/me/`id`/loop.wav", false },
        { "/home/me/\"/loop.wav", false },
        { "/home/me/a\\b/loop.wav", false },
        { "/home/me/a\nb/loop.wav", false },
        { "/home/me/../root/loop.wav", false },
        { "/home/me/./loop.wav", false },
        { "/home/me/..hidden/loop.wav", true },
    };
    for (const auto& [path, revealable] : cases)
        EXPECT_EQ (Collection::isRevealablePath (path), revealable) << path;
}

//==============================================================================
TEST_F (CollectionTest, CommandsFromAnotherThreadRunLaterOnTheMessageThread)
{
    const auto pack = makeSmallPack ("Beats");
    const auto other = insertPack ("Other", 120.0);
    std::thread sender ([&] {
        // One command is called directly and the other goes through the centre, so both ways in
        // are shown to move to the message thread.
        collection->deletePack (static_cast<std::int32_t> (pack.packId));
        perform (Collection::renamePackControl, setString (R"({"id": )" + juce::String (other) + R"(, "name": "Renamed"})"));
    });
    // After the join both commands have been sent, and no messages have been pumped on this
    // thread. What the next checks see is therefore what the sending thread did itself.
    sender.join();
    // Posted, not carried out on the sending thread.
    EXPECT_TRUE (dialogs.asked.empty());
    EXPECT_EQ (valueOf ("samplePacks", other, "name").toString(), "Other");

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] {
        return dialogs.asked.size() == 1 && valueOf ("samplePacks", other, "name").toString() == "Renamed";
    }));
    EXPECT_TRUE (dialogs.asked[0].onMessageThread);
    // The answers are given on this thread, which is the message thread, so the removal is
    // finished when they return.
    dialogs.answer (0);
    dialogs.answer (0);
    EXPECT_FALSE (rowExists ("samplePacks", pack.packId));
}

TEST_F (CollectionTest, ControlsReachTheCommandsThroughTheCentre)
{
    const auto pack = makeSmallPack ("Beats");
    EXPECT_TRUE (perform (Collection::deletePackControl, setInteger (pack.packId)));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return dialogs.asked.size() == 1; }));
    EXPECT_EQ (dialogs.asked[0].question.title, "Delete pack");
}

TEST_F (CollectionTest, AnAnswerAfterTheCollectionHasGoneDoesNothing)
{
    const auto pack = makeSmallPack ("Beats");
    collection->deletePack (static_cast<std::int32_t> (pack.packId));
    ASSERT_EQ (dialogs.open.size(), 1u);
    // Destroys the collection while its answer callback still lies in the dialogs double. The
    // callback must notice that its collection has gone and not reach through a stale pointer; the
    // test's own pointer is not used after this either.
    rig.session.reset();
    dialogs.answer (0);
    EXPECT_EQ (dialogs.asked.size(), 1u) << "no second question";
    // The first answer alone removes nothing, so the row check would also fail if a late answer
    // went further than asking.
    EXPECT_TRUE (rowExists ("samplePacks", pack.packId));
}

//==============================================================================
TEST_F (CollectionTest, TheLibraryFoldersAndTheFallbackPictureAreMadeOnce)
{
    const auto samplesArtworks = userFolder().getChildFile ("Samples/_artworks/_thumb.png");
    const auto recordingArtworks = userFolder().getChildFile ("Recordings/_artworks/_thumb.png");
    EXPECT_TRUE (userFolder().getChildFile ("Samples/_downloads").isDirectory());
    ASSERT_TRUE (samplesArtworks.existsAsFile()) << "written when the collection was made";
    ASSERT_TRUE (recordingArtworks.existsAsFile());
    const auto picture = juce::ImageFileFormat::loadFrom (samplesArtworks);
    EXPECT_EQ (picture.getWidth(), Collection::fallbackThumbnailSize);
    EXPECT_EQ (picture.getHeight(), Collection::fallbackThumbnailSize);

    // One the user put there stays; a missing one is written again.
    ASSERT_TRUE (samplesArtworks.replaceWithText ("mine"));
    ASSERT_TRUE (recordingArtworks.deleteFile());
    // Returns the number of pictures it wrote: one here, because the samples folder still has its
    // file, and none on the next call.
    EXPECT_EQ (Collection::makeLibraryFolders (userFolder()), 1);
    EXPECT_EQ (samplesArtworks.loadFileAsString(), "mine");
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (recordingArtworks).isValid());
    EXPECT_EQ (Collection::makeLibraryFolders (userFolder()), 0);
}

//==============================================================================
// Import state and jobs

/** Posts to ImportRunning and ImportState a run of setImportState calls leaves. */
struct ImportStateCase
{
    // Also becomes the name of the test instance, so it has to be unique and made of letters and
    // digits, as googletest requires.
    const char* what;
    std::vector<std::pair<bool, const char*>> calls;
    std::vector<bool> runningPosts;
    std::vector<const char*> statePosts;
};

// Joins the fixture with the parameter interface, so each case gets a fresh rig and a log without
// the posts of the case before.
class ImportStateCases : public CollectionTest, public ::testing::WithParamInterface<ImportStateCase>
{
};

TEST_P (ImportStateCases, EachCallPostsRunningAndANewTextOnly)
{
    const auto& c = GetParam();
    for (const auto& [running, text] : c.calls)
        collection->setImportState (running, text);
    // The posts arrive through the message loop, so the test waits for the expected number and
    // then compares their values and order.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return states.ofAddress (29, 1, 13).size() == c.runningPosts.size(); }));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return states.ofAddress (29, 1, 14).size() == c.statePosts.size(); }));
    std::vector<bool> running;
    for (const auto& value : states.ofAddress (29, 1, 13))
        running.push_back (value.getLogic());
    std::vector<juce::String> texts, expectedTexts;
    for (const auto& value : states.ofAddress (29, 1, 14))
        texts.push_back (value.getString());
    // Converted to juce::String, since comparing the pointers themselves would not compare the
    // texts.
    for (const auto* text : c.statePosts)
        expectedTexts.push_back (text);
    EXPECT_EQ (running, c.runningPosts);
    EXPECT_EQ (texts, expectedTexts);
    EXPECT_EQ (collection->isImportRunning(), c.calls.back().first);
}

// The running flag is posted on each call. The text is posted when it differs from the last one or
// is empty: "sameStepAgain" gives two flags but one text, while "emptyAgain" gives two flags and
// two empty texts.
INSTANTIATE_TEST_SUITE_P (
    Calls, ImportStateCases,
    ::testing::Values (ImportStateCase { "step", { { true, "Importing a" } }, { true }, { "Importing a" } },
                       ImportStateCase { "sameStepAgain", { { true, "Importing a" }, { true, "Importing a" } }, { true, true }, { "Importing a" } },
                       ImportStateCase { "nextStep", { { true, "Importing a" }, { true, "Importing b" } }, { true, true }, { "Importing a", "Importing b" } },
                       ImportStateCase { "emptyAgain", { { false, "" }, { false, "" } }, { false, false }, { "", "" } },
                       ImportStateCase { "end", { { true, "Importing a" }, { false, "" } }, { true, false }, { "Importing a", "" } }),
    [] (const auto& info) { return std::string (info.param.what); });

TEST_F (CollectionTest, ImportRunsUntilTheLastLiveContextEnds)
{
    // A context finds the collection's outputs without being handed them, and counts as a running
    // import from its construction to its end.
    auto first = std::make_unique<quelbrane_engine::ImportContext>();
    EXPECT_TRUE (collection->isImportRunning());
    first->setState ("Importing a");
    {
        // A copy counts as a context of its own, so two are now live and the import ends when both
        // have gone.
        const quelbrane_engine::ImportContext second (*first);
        EXPECT_EQ (collection->getImportStateOutputs().getLiveContexts(), 2);
        EXPECT_EQ (collection->getImportState(), "") << "a new context starts with an empty step";
        second.setState ("Importing b");
    }
    EXPECT_TRUE (collection->isImportRunning()) << "the first import still runs";
    // The end of one context does not put back the step of the other: the last text set stays
    // until the final context clears it.
    EXPECT_EQ (collection->getImportState(), "Importing b");
    first.reset();
    EXPECT_FALSE (collection->isImportRunning());
    EXPECT_EQ (collection->getImportState(), "");
}

TEST_F (CollectionTest, AContextEndingOnAnotherThreadHasTheSessionLoadItsPack)
{
    const auto packId = insertPack ("Loaded at the end", 128.0);
    insertGrid (insertSession (packId, 4, 4, true), 0);
    std::thread ending ([packId] {
        // The context is destroyed at the end of the lambda, on this thread. Its end asks for the
        // pack to be loaded, and the session carries that out once the message thread pumps.
        quelbrane_engine::ImportContext context;
        context.loadWhenDone = true;
        context.packId = packId;
    });
    ending.join();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return rig.session->getLoadedPackId() == packId; }));
    EXPECT_FALSE (collection->isImportRunning());
}

/** A job of the collection's pool that runs until it is asked to stop, carrying a context. */
class StopOnlyWhenAskedJob final : public quelbrane_engine::PackJob
{
public:
    StopOnlyWhenAskedJob (juce::WaitableEvent& startedEvent, std::atomic<bool>& deletedFlag)
        : PackJob ("StopOnlyWhenAskedJob"), started (startedEvent), deleted (deletedFlag)
    {
        // Ties the context to this job, so that shouldExit in the loop below sees a request to
        // stop it.
        context.job = this;
    }
    ~StopOnlyWhenAskedJob() override
    {
        // The context is a member, so it is destroyed after this body. It is taken off the job
        // first, so that its own end does not reach back into a job that is half destroyed.
        context.job = nullptr;
        deleted = true;
    }
    JobStatus runJob() override
    {
        context.setState ("Importing slow");
        started.signal();
        // Never ends by itself, so the test can pass only if the closing collection asks the job
        // to stop.
        while (! context.shouldExit())
            juce::Thread::yield();
        // Asks to run again, the harder case for the pool: a job that was told to stop has to be
        // removed in spite of this answer.
        return jobNeedsRunningAgain;
    }

private:
    juce::WaitableEvent& started;
    std::atomic<bool>& deleted;
    quelbrane_engine::ImportContext context;
};

TEST_F (CollectionTest, ASlowJobAtQuitEndsBeforeTheCollectionGoes)
{
    juce::WaitableEvent started;
    std::atomic<bool> deleted { false };
    ASSERT_TRUE (collection->addImportJob (new StopOnlyWhenAskedJob (started, deleted)));
    // Without this wait the job could be removed from the queue before it ran, and the test would
    // not cover stopping a running job.
    ASSERT_TRUE (started.wait (10000));
    EXPECT_TRUE (collection->hasPendingJobs());
    EXPECT_TRUE (collection->isImportRunning());

    rig.session.reset();
    // The session owned the collection, so the pointer is cleared before anything could use it.
    collection = nullptr;
    EXPECT_TRUE (deleted.load()) << "the job and its context were gone before the session's end returned";
    std::atomic<bool> late { false };
    // The pool takes ownership of the job even when it refuses it. The deleted flag below shows
    // that the refused job was destroyed and did not leak.
    EXPECT_FALSE (quelbrane_engine::PackJobPool::addToCurrent (new StopOnlyWhenAskedJob (started, late)))
        << "no pool takes jobs once the collection has gone";
    EXPECT_TRUE (late.load());
}

TEST_F (CollectionTest, AnImportJobOnThePoolReportsItsStepsThenEnds)
{
    const auto file = writeUserWav ("Imports/kick.wav");
    {
        quelbrane_engine::ImportContext context;
        ASSERT_TRUE (quelbrane_engine::startImportPathJob (file.getFullPathName(), context));
    }
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! collection->hasPendingJobs() && ! collection->isImportRunning(); }));
    EXPECT_EQ (countRows ("sampleTracks", { { "filePath", file.getFullPathName() } }), 1);
    // The job may have ended before its last posts were delivered, so the test waits for the final
    // empty step as well.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] {
        const auto posted = states.ofAddress (29, 1, 14);
        return ! posted.empty() && posted.back().getString().isEmpty();
    }));
    bool sawStep = false;
    // The step names the file without its extension: kick.wav gives "Importing kick". It need not
    // be the last post, so the whole log is searched.
    for (const auto& value : states.ofAddress (29, 1, 14))
        sawStep = sawStep || value.getString() == "Importing kick";
    EXPECT_TRUE (sawStep);
    EXPECT_FALSE (states.ofAddress (29, 1, 13).back().getLogic());
}

//==============================================================================
// Imports, panels, duplicate, reset, export and track deletion

TEST_F (CollectionTest, ImportControlsOpenTheChooserAndImportOnlyWhatIsPicked)
{
    struct Case
    {
        int control;
        bool loads;
    };
    for (const auto& c : { Case { Collection::importFileControl, false }, Case { Collection::importAndLoadFileControl, true } })
    {
        SCOPED_TRACE (c.control);
        // The control number is part of both file names, so the rows of the first pass cannot
        // satisfy the counts of the second.
        const auto named = writeUserWav ("Named/named" + juce::String (c.control) + ".wav");
        const auto picked = writeUserWav ("Picked/picked" + juce::String (c.control) + ".wav");
        dialogs.importChoosers.clear();
        // A mapping, a script or a remote client names a path: it is never used.
        ASSERT_TRUE (perform (c.control, setString (named.getFullPathName())));
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return dialogs.importChoosers.size() == 1; }));
        EXPECT_FALSE (collection->hasPendingJobs()) << "nothing starts before the pick";
        // Plays the part of the user picking a file. The import starts from the paths given here,
        // not from the control's text.
        dialogs.importChoosers[0] (juce::StringArray { picked.getFullPathName() });
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! collection->hasPendingJobs() && ! collection->isImportRunning(); }));
        EXPECT_EQ (countRows ("sampleTracks", { { "filePath", picked.getFullPathName() } }), 1);
        EXPECT_EQ (countRows ("sampleTracks", { { "filePath", named.getFullPathName() } }), 0);
    }
}

TEST_F (CollectionTest, ACancelledImportChooserImportsNothing)
{
    const auto tracksBefore = countRows ("sampleTracks");
    collection->importFileFromControl (writeUserWav ("Named/a.wav").getFullPathName());
    ASSERT_EQ (dialogs.importChoosers.size(), 1u);
    // An empty list is how the chooser reports a cancel, so it must not start a job with nothing
    // to do.
    dialogs.importChoosers[0] ({});
    EXPECT_FALSE (collection->hasPendingJobs());
    EXPECT_EQ (countRows ("sampleTracks"), tracksBefore);
}

TEST_F (CollectionTest, TheLocalImportTakesEveryPathOfItsTextInOneJob)
{
    const auto first = writeUserWav ("Dropped/one.wav");
    const auto second = writeUserWav ("Dropped/two.wav");
    // The paths are joined with "|". Unlike the import control, this call uses its text as it
    // stands, also from another thread.
    std::thread sender ([&] { collection->importFile (first.getFullPathName() + "|" + second.getFullPathName()); });
    sender.join();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] {
        // Waits for the last row as well as for the pool, because the pool is also idle before the
        // posted command has run.
        return countRows ("sampleTracks", { { "filePath", second.getFullPathName() } }) == 1 && ! collection->hasPendingJobs();
    }));
    EXPECT_EQ (countRows ("sampleTracks", { { "filePath", first.getFullPathName() } }), 1);
    EXPECT_TRUE (dialogs.importChoosers.empty()) << "the local interface's paths need no chooser";
}

TEST_F (CollectionTest, PanelsOpenWithTheirTextAndTheCtrlKey)
{
    dialogs.held.ctrl = true;
    ASSERT_TRUE (perform (Collection::showPackDetailsControl, setString ("42")));
    ASSERT_TRUE (perform (Collection::showNewPackDialogControl, control::ControlAction (control::ControlAction::Trigger, control::ControlValue::trigger())));
    // Cleared before any messages are pumped, while the first two panels are still expected to be
    // extended. The key therefore has to be read when the command is given and not when a delayed
    // panel opens.
    dialogs.held.ctrl = false;
    ASSERT_TRUE (perform (Collection::showRecordDetailsControl, setString ("take 3")));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return dialogs.panels.size() == 3; }));
    EXPECT_EQ (dialogs.panels[0].title, "Pack");
    EXPECT_EQ (dialogs.panels[0].text, "42");
    EXPECT_TRUE (dialogs.panels[0].extended);
    EXPECT_EQ (dialogs.panels[1].title, "New Pack");
    EXPECT_TRUE (dialogs.panels[1].extended);
    EXPECT_EQ (dialogs.panels[2].title, "Record");
    EXPECT_EQ (dialogs.panels[2].text, "take 3");
}

TEST_F (CollectionTest, DuplicatePackMakesAUniqueUserCopyWithoutTheUserName)
{
    // The reset file path need not exist, as nothing reads it here; it is there so that the copy
    // can be seen to drop it.
    const auto pack = makeSmallPack ("Beats", "/somewhere/beats.qbxl");
    // The first copy takes " copy". The second finds that name taken and adds a number after it.
    const juce::String expectedNames[] = { "Beats copy", "Beats copy (1)" };
    for (const auto& expected : expectedNames)
    {
        SCOPED_TRACE (expected);
        collection->duplicatePack (static_cast<std::int32_t> (pack.packId));
        const auto copies = db().selectItems ("samplePacks", { { "name", expected } });
        ASSERT_EQ (copies.size(), 1u);
        const auto& copy = copies.front();
        EXPECT_TRUE (static_cast<bool> (copy->getValue ("isUser")));
        // A copy belongs to the user and has no original to go back to, so a reset must not bring
        // the source's content into it.
        EXPECT_TRUE (copy->getValue ("resetFile").toString().isEmpty());
        const auto productId = copy->getValue ("productId").toString();
        // The expected prefix is built from the copy's own name and not from the source's, so two
        // copies of one pack start differently.
        EXPECT_TRUE (productId.startsWith ("com.tarnweld.user." + quelbrane_engine::escapeProductIdText (expected) + ".")) << productId;
        EXPECT_FALSE (productId.contains (juce::SystemStats::getLogonName() + ".")) << productId;
        EXPECT_EQ (countRows ("sampleSessions", { { "samplePackId", juce::var (static_cast<juce::int64> (copy->getId())) } }), 1);
    }
    EXPECT_TRUE (dialogs.asked.empty()) << "a copy asks nothing";
}

TEST_F (CollectionTest, ADuplicateThatCannotBeCopiedWholeLeavesNoRowBehind)
{
    const auto pack = makeSmallPack ("Beats");
    const auto packsBefore = countRows ("samplePacks");
    const auto sessionsBefore = countRows ("sampleSessions");
    // The copy fails after its pack and session rows are due but before any pad, a step earlier
    // than the refusal in the test for a new pack from a session.
    refuse ("INSERT", "sampleGrids");
    collection->duplicatePack (static_cast<std::int32_t> (pack.packId));
    EXPECT_EQ (countRows ("samplePacks"), packsBefore);
    EXPECT_EQ (countRows ("sampleSessions"), sessionsBefore);
    ASSERT_EQ (dialogs.problems.size(), 1u);
    EXPECT_EQ (dialogs.problems[0].first, "Duplicate pack");
}

TEST_F (CollectionTest, ResetPackAsksThenReadsItsResetFileAgain)
{
    struct Case
    {
        const char* what;
        bool withResetFile;
        int answer;
        bool imports;
    };
    // The second case confirms the reset of a pack that has nothing to read again. The question
    // still comes, but no import follows the answer.
    const Case cases[] = {
        { "cancelled", true, 1, false },
        { "no reset file", false, 0, false },
        { "reset", true, 0, true },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A plain WAV serves as the reset file, since reading it leaves one track row that is easy
        // to count.
        const auto resetWav = writeUserWav ("Reset/again" + juce::String (++n) + ".wav");
        const auto pack = makeSmallPack ("Reset" + juce::String (n), c.withResetFile ? resetWav.getFullPathName() : juce::String());
        dialogs.asked.clear();
        // Cleared together with asked, so that no position is left that points past the emptied
        // list.
        dialogs.open.clear();
        collection->resetPack (static_cast<std::int32_t> (pack.packId));
        ASSERT_EQ (dialogs.asked.size(), 1u);
        EXPECT_EQ (dialogs.asked[0].question.title, "Reset pack ?");
        EXPECT_EQ (dialogs.asked[0].question.text, "Are you sure you want to reset this sample pack? (Reset" + juce::String (n) + ")");
        dialogs.answer (c.answer);
        // Holds at once for the cases that start no job, and otherwise waits for the import to end
        // before its row is counted.
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! collection->hasPendingJobs() && ! collection->isImportRunning(); }));
        EXPECT_EQ (countRows ("sampleTracks", { { "filePath", resetWav.getFullPathName() } }), c.imports ? 1 : 0);
    }
}

TEST_F (CollectionTest, ExportWithoutModifiersOnlyAsksForTheArchive)
{
    const auto pack = makeSmallPack ("Beats 4x4");
    collection->exportPack (static_cast<std::int32_t> (pack.packId));
    EXPECT_TRUE (dialogs.asked.empty());
    ASSERT_EQ (dialogs.saves.size(), 1u);
    EXPECT_EQ (dialogs.saves[0].title, "Please choose save path");
    EXPECT_EQ (dialogs.saves[0].pattern, "*.qbxl");
    // The proposed name drops the grid size at the end of the pack name, so "Beats 4x4" gives
    // "Beats.qbxl" in the home folder.
    EXPECT_EQ (dialogs.saves[0].proposed, juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Beats.qbxl"));

    // Cancelled: nothing starts.
    dialogs.saves[0].chosen ({});
    EXPECT_FALSE (collection->hasPendingJobs());
}

TEST_F (CollectionTest, AnExportToThePickedFileRunsAsAJobAndFailsHonestlyWithoutAWriter)
{
    // The collection registers the exchange side's writers; this export goes without one.
    quelbrane_engine::setPackFolderWriter ({});
    const auto pack = makeSmallPack ("Beats");
    const auto archive = userFolder().getChildFile ("Exports/Beats.qbxl");
    archive.getParentDirectory().createDirectory();
    collection->exportPack (static_cast<std::int32_t> (pack.packId));
    ASSERT_EQ (dialogs.saves.size(), 1u);
    dialogs.saves[0].chosen (archive);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! collection->hasPendingJobs(); }));
    bool failedStep = false;
    // The flag keeps its value between rounds, so the failed step may appear anywhere in the log
    // and later posts do not hide it.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] {
        for (const auto& value : states.ofAddress (29, 1, 14))
            failedStep = failedStep || value.getString().startsWith ("Export failed");
        return failedStep;
    }));
    EXPECT_FALSE (archive.existsAsFile()) << "no archive is claimed when the pack could not be written";
}

TEST_F (CollectionTest, ExportWithAModifierAsksTheThreeQuestionsFirst)
{
    const auto pack = makeSmallPack ("Beats");
    dialogs.held.shift = true;
    collection->exportPack (static_cast<std::int32_t> (pack.packId));
    using Icon = CollectionDialogs::Question::Icon;
    struct Expected
    {
        const char* title;
        const char* text;
        juce::StringArray buttons;
    };
    const Expected expected[] = {
        { "Convert", "Convert AUDIO samples ?", { "Keep original", "Encode to OGG", "Encode to FLAC" } },
        { "Cleanup ?", "Cleanup filenames ?", { "OK", "Cancel" } },
        { "Pack Version ?", "Export Pack to version 1 ?", { "OK", "Cancel" } },
    };
    for (std::size_t i = 0; i < std::size (expected); ++i)
    {
        // Each answer asks the next question at once. Exactly i + 1 questions at this point shows
        // that they come one after another and not all together.
        ASSERT_EQ (dialogs.asked.size(), i + 1);
        EXPECT_EQ (dialogs.asked[i].question.title, expected[i].title);
        EXPECT_EQ (dialogs.asked[i].question.text, expected[i].text);
        EXPECT_EQ (dialogs.asked[i].question.buttons, expected[i].buttons);
        EXPECT_EQ (dialogs.asked[i].question.icon, Icon::question);
        EXPECT_TRUE (dialogs.saves.empty()) << "the save dialog comes last";
        // Button 0 goes on in each of the three boxes, so the chain reaches the save dialog.
        dialogs.answer (0);
    }
    EXPECT_EQ (dialogs.saves.size(), 1u);
}

TEST_F (CollectionTest, DeleteSampleTrackAsksThenRemovesTheRowAndItsFile)
{
    // Cancels first and confirms second. The file name carries the answer, so the file kept by the
    // first pass does not stand in for the second.
    for (const int answer : { 1, 0 })
    {
        SCOPED_TRACE (answer);
        const auto file = writeUserWav ("Samples/Tracks/t" + juce::String (answer) + ".wav");
        const auto trackId = insertTrack (file);
        dialogs.asked.clear();
        dialogs.open.clear();
        collection->deleteSampleTrack (static_cast<std::int32_t> (trackId));
        ASSERT_EQ (dialogs.asked.size(), 1u);
        EXPECT_EQ (dialogs.asked[0].question.title, "Delete sample track");
        EXPECT_TRUE (dialogs.asked[0].question.text.startsWith ("Are you sure you want to delete this sample track? ("));
        dialogs.answer (answer);
        EXPECT_EQ (rowExists ("sampleTracks", trackId), answer != 0);
        EXPECT_EQ (file.existsAsFile(), answer != 0);
    }
}

TEST_F (CollectionTest, ImportedFilesReachTheTargetPadOnTheMessageThread)
{
    const auto pack = makeSmallPack ("Beats");
    rig.session->loadSamplePack (pack.packId);
    const auto file = writeUserWav ("Samples/Dropped/pad.wav");
    // The file needs its track row before it is placed, because the pad is given the row's id as
    // its media.
    const auto trackId = insertTrack (file);
    auto* pad = rig.session->getPadOfGrid (0, 1, 2);
    ASSERT_NE (pad, nullptr);
    // A job's thread hands the files over; nothing is placed there.
    std::thread job ([&] { collection->placeImportedFiles ({ file.getFullPathName() }, 0, 1, 2); });
    job.join();
    // The job's thread has ended and no messages have run, so the pad must still be without the
    // track. The media id is the table name and the row id, joined by "|".
    EXPECT_NE (pad->getMediaId(), "sampleTracks|" + juce::String (trackId));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return pad->getMediaId() == "sampleTracks|" + juce::String (trackId); }));
}
TEST_F (CollectionTest, AnImportJobForAPadPutsItsFilesOnThatPad)
{
    const auto pack = makeSmallPack ("Beats");
    rig.session->loadSamplePack (pack.packId);
    const auto file = writeUserWav ("Dropped/on-pad.wav");
    auto* pad = rig.session->getPadOfGrid (0, 2, 1);
    ASSERT_NE (pad, nullptr);
    {
        quelbrane_engine::ImportContext context;
        context.targetPadGroup = 0;
        // Packs the two cell indices into one number, the first in the upper 16 bits and the
        // second in the lower: (2 << 16) | 1 is 131073, the pad of getPadOfGrid (0, 2, 1) above.
        context.targetPadCell = (2 << 16) | 1;
        // The job keeps the target from this context, which ends with the scope before the files
        // are placed.
        ASSERT_TRUE (quelbrane_engine::startImportPathJob (file.getFullPathName(), context));
    }
    // Placing the files is a separate step on the message thread, so an idle pool alone does not
    // mean that the pad has its track.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! collection->hasPendingJobs() && pad->getMediaId().startsWith ("sampleTracks|"); }));
    const auto tracks = db().selectItems ("sampleTracks", { { "filePath", file.getFullPathName() } });
    ASSERT_EQ (tracks.size(), 1u);
    EXPECT_EQ (pad->getMediaId(), "sampleTracks|" + juce::String (tracks.front()->getId()));
}
TEST_F (CollectionTest, TheExportCarriesTheAnswersAndGoesByProductIdWhenThePackHasOne)
{
    struct Written
    {
        juce::String encoding;
        bool cleanup = false;
        int version = 0;
        std::int64_t packId = -1;
        juce::String productId;
    };
    // The writers run on the job's thread while the test reads on its own, so what they record is
    // kept under a lock.
    std::mutex writtenLock;
    std::vector<Written> written;
    quelbrane_engine::PackFolderWriter writer;
    writer.writePack = [&] (quelbrane_engine::ImportContext& context, const juce::File&, std::int64_t packId) {
        const std::lock_guard<std::mutex> held (writtenLock);
        written.push_back ({ context.audioEncoding, context.cleanupFileNames, context.packVersion, packId, {} });
        // Reporting failure ends the export right here. The test needs what the writer was told,
        // not an archive.
        return false;
    };
    writer.writeProduct = [&] (quelbrane_engine::ImportContext& context, const juce::File&, const juce::String& productId) {
        const std::lock_guard<std::mutex> held (writtenLock);
        // A pack id of -1 marks an entry that came through the product writer, so the checks can
        // tell which of the two was called.
        written.push_back ({ context.audioEncoding, context.cleanupFileNames, context.packVersion, -1, productId });
        return false;
    };
    quelbrane_engine::setPackFolderWriter (writer);

    struct Case
    {
        const char* what;
        CollectionDialogs::HeldKeys keys;
        std::vector<int> answers;
        const char* productId;
        const char* encoding;
        bool cleanup;
        int version;
    };
    // With no key held, nothing is asked and the defaults apply. With shift, answer 1 picks OGG,
    // and 0 twice accepts the clean-up and version 1. With ctrl, 0 keeps the original, and 1 twice
    // declines both, leaving version 2. With alt, the unlisted 7 is read as FLAC, the last choice.
    const Case cases[] = {
        { "no modifier: the defaults", {}, {}, "", "", false, 2 },
        { "shift: ogg, clean, version 1", { true, false, false }, { 1, 0, 0 }, "", "ogg", true, 1 },
        { "ctrl: original, no clean-up, version 2", { false, true, false }, { 0, 1, 1 }, "", "", false, 2 },
        { "alt: the convert box closed counts as flac", { false, false, true }, { 7, 1, 1 }, "", "flac", false, 2 },
        { "a product id", {}, {}, "com.example.beats", "", false, 2 },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto pack = makeSmallPack ("Export" + juce::String (++n));
        // Overwrites the product id even when it is empty, so whatever insertPack stored cannot
        // send a case to the other writer.
        ASSERT_TRUE (db().update ("samplePacks", { { "productId", juce::String (c.productId) } }, { { "id", packId64 (pack.packId) } }));
        dialogs.held = c.keys;
        dialogs.asked.clear();
        dialogs.open.clear();
        dialogs.saves.clear();
        written.clear();
        collection->exportPack (static_cast<std::int32_t> (pack.packId));
        for (const auto answer : c.answers)
            dialogs.answer (answer);
        ASSERT_EQ (dialogs.saves.size(), 1u);
        // A context marks an import as running from the moment it exists, so one made before the
        // file is picked would show a running import for as long as the dialog stays open.
        EXPECT_FALSE (collection->isImportRunning()) << "no context is held while the save dialog is open";
        dialogs.saves[0].chosen (userFolder().getChildFile ("export" + juce::String (n) + ".qbxl"));
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! collection->hasPendingJobs(); }));
        // One entry exactly: the pack goes to one of the two writers and not to both.
        ASSERT_EQ (written.size(), 1u);
        EXPECT_EQ (written[0].encoding, c.encoding);
        EXPECT_EQ (written[0].cleanup, c.cleanup);
        EXPECT_EQ (written[0].version, c.version);
        if (juce::String (c.productId).isNotEmpty())
            EXPECT_EQ (written[0].productId, c.productId);
        else
            EXPECT_EQ (written[0].packId, pack.packId);
    }
    // The writers hold references to the lock and the list of this test, so they are taken out
    // before those go.
    quelbrane_engine::setPackFolderWriter ({});
}
/** What `unzip -l` lists of an archive: the entry names. */
juce::StringArray unzipListing (const juce::File& archive)
{
    juce::File tool;
    // Goes through the whole PATH without stopping, so the last folder that has the tool decides.
    // Relative entries are passed over, because juce::File expects absolute paths.
    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (juce::File::isAbsolutePath (folder) && juce::File (folder).getChildFile ("unzip").existsAsFile())
            tool = juce::File (folder).getChildFile ("unzip");
    juce::ChildProcess process;
    if (! tool.existsAsFile() || ! process.start (juce::StringArray { tool.getFullPathName(), "-l", archive.getFullPathName() }))
        return { "unzip could not start (scripts/setup installs it)" };
    const auto output = process.readAllProcessOutput();
    // The entries stand between the two dashed lines, their names under the "Name" heading.
    juce::StringArray names;
    const auto lines = juce::StringArray::fromLines (output);
    int nameColumn = -1;
    bool inEntries = false;
    for (const auto& line : lines)
    {
        // The heading gives the column where names begin. Cutting each line there keeps names with
        // spaces whole, which splitting at blanks would not.
        if (line.contains ("Name") && line.contains ("Length"))
            nameColumn = line.indexOf ("Name");
        else if (line.startsWith ("---"))
            inEntries = ! inEntries;
        else if (inEntries && nameColumn > 0)
            names.add (line.substring (nameColumn).trim());
    }
    // Sorted, so the comparison does not depend on the order in which the archive was written.
    names.sort (false);
    if (names.isEmpty())
        names.add ("unzip printed: " + output);
    return names;
}

TEST_F (CollectionTest, TheExportJobWritesTheArchiveThroughTheCollectionsWritersAndFailsWhenASampleIsMissing)
{
    juce::StringArray revealedArchives;
    std::mutex revealedLock;
    // Replaces what would be shown in the file browser with a record. The lock is there because
    // the call may come from the job's thread while the test runs on its own.
    quelbrane_engine::setArchiveRevealer ([&] (const juce::File& file) {
        const std::lock_guard<std::mutex> held (revealedLock);
        revealedArchives.add (file.getFullPathName());
    });

    struct Case
    {
        const char* pack;
        bool removeSample;
    };
    for (const auto& c : { Case { "Beats", false }, Case { "Broken", true } })
    {
        SCOPED_TRACE (c.pack);
        const auto pack = makeSmallPack (c.pack);
        if (c.removeSample)
            ASSERT_TRUE (pack.trackFile.deleteFile());
        dialogs.saves.clear();
        collection->exportPack (static_cast<std::int32_t> (pack.packId));
        ASSERT_EQ (dialogs.saves.size(), 1u);
        const auto archive = userFolder().getChildFile (juce::String (c.pack) + ".qbxl");
        dialogs.saves[0].chosen (archive);
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! collection->hasPendingJobs(); }));

        juce::StringArray steps;
        // The steps arrive through the message loop and may come after the job has ended. The list
        // is rebuilt each round, because the log keeps growing.
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] {
            steps.clear();
            for (const auto& value : states.ofAddress (29, 1, 14))
                steps.add (value.getString());
            return steps.contains ("Exporting " + juce::String (c.pack));
        }));
        if (c.removeSample)
        {
            ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] {
                for (const auto& value : states.ofAddress (29, 1, 14))
                    if (value.getString() == "Export failed: " + juce::String (c.pack))
                        return true;
                return false;
            }));
            // Neither a half written archive nor a folder may be left at the chosen place.
            EXPECT_FALSE (archive.exists());
        }
        else
        {
            EXPECT_TRUE (archive.existsAsFile());
            // The expected entries are one document for the 4x4 session, one for the pack, and the
            // sample with its own document beside it.
            EXPECT_EQ (unzipListing (archive).joinIntoString ("\n"), "4x4.json\nBeats.json\nsamples/loop.json\nsamples/loop.wav");
        }
    }
    const std::lock_guard<std::mutex> held (revealedLock);
    // One entry, although two exports ran: the failed one must not show the user a file that is
    // not there.
    EXPECT_EQ (revealedArchives, juce::StringArray ({ userFolder().getChildFile ("Beats.qbxl").getFullPathName() }));
    // The revealer refers to this test's lock and list, so it has to be removed before they go.
    quelbrane_engine::setArchiveRevealer ({});
}

TEST_F (CollectionTest, TheSessionsPackDetailsOpenThroughTheCollection)
{
    const auto pack = makeSmallPack ("Beats");
    rig.session->loadSamplePack (pack.packId);
    // The request starts in the session, which has no dialogs of its own here. It has to reach the
    // collection, which opens the panel with the pack's id as its text.
    rig.session->showPackDetails();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! dialogs.panels.empty(); }));
    EXPECT_EQ (dialogs.panels[0].title, "Pack");
    EXPECT_EQ (dialogs.panels[0].text, juce::String (pack.packId));
    // No key is held in the double, so the panel opens in its plain form.
    EXPECT_FALSE (dialogs.panels[0].extended);
}
} // namespace collection_test
