/*
 * Drives the program's editor through a rig whose services are replaced by recording ones, and
 * checks what it asks, imports, stores and answers. Dialogs are recorded as text, the kind first
 * and the parts after it separated by bars, so one string comparison covers title, message and
 * buttons; imports are recorded as calls with their paths and options. A test usually stores
 * settings, makes the editor, triggers it by attaching, by a command or by a quit request, and
 * then reads the records. Settings that steer construction must be stored before the editor is
 * made, and work posted to the message thread needs its messages pumped.
 */
#include "shell/tests/EditorTestSupport.h"

#include "engine/graph/device/VantorAudioIO.h"
#include "engine/session/Session.h"
#include "packs/Collection.h"

#include "ui_kit/windows/Window.h"

#include <sqlite3.h>
#include <thread>

namespace
{
using editor_testing::EditorRig;
using editor_testing::Keys;
using quelbrane_program::ProgramEditor;

// Makes the parent folders first, as writing fails without them. The content only has to exist:
// the tests record an import and never read the file.
juce::File makeFile (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("pack");
    return file;
}

//==============================================================================
struct ImportableCase
{
    const char* name;
    enum Kind
    {
        file,
        folder,
        missing
    } kind;
    // Whether the editor should ask about this file; the expected questions and imports are both
    // built from it.
    bool offered;
};

TEST (ProgramEditorCommandLine, OffersOnlyExistingFilesWithTheExactExtensions)
{
    const ImportableCase cases[] = {
        { "Pack.QBXL", ImportableCase::file, false },   // the extension's case matters
        { "Pack.Zip", ImportableCase::file, false },
        { "pack.qbxl", ImportableCase::folder, false }, // a folder, whatever its name
        { "gone.qbxl", ImportableCase::missing, false },
        { "notes.txt", ImportableCase::file, false },
        { "qbxl", ImportableCase::file, false },
        { "loops.qbxl", ImportableCase::file, true },
        { "video.qbxv", ImportableCase::file, true },
        { "sounds.zip", ImportableCase::file, true },
    };

    EditorRig rig;
    juce::StringArray arguments;
    juce::StringArray expectedQuestions;
    juce::Array<juce::File> expectedImports;
    for (const auto& c : cases)
    {
        // Each entry gets a real path, but the missing kind creates nothing there.
        const auto target = rig.temp.folder.getChildFile ("args").getChildFile (c.name);
        if (c.kind == ImportableCase::file)
            makeFile (target);
        else if (c.kind == ImportableCase::folder)
            target.createDirectory();
        EXPECT_EQ (ProgramEditor::isImportableFile (target), c.offered) << c.name;
        // Refused paths are passed along as well, so the editor itself has to filter them out.
        arguments.add (target.getFullPathName());
        if (c.offered)
        {
            expectedQuestions.add (juce::String ("okCancel|Import...|Import ") + c.name + " ?");
            expectedImports.add (target);
        }
    }

    // The lambda changes the services before the editor is built, so the command line is in place
    // when attaching reads it.
    auto& editor = rig.make (nullptr, [&] (ProgramEditor::Services& s) {
        s.arguments = arguments;
        s.standalone = false;
    });
    EXPECT_TRUE (editor.attachToWindow());
    EXPECT_EQ (rig.dialogs->asked, expectedQuestions);
    // An ASSERT, because the lines below index the first call.
    ASSERT_EQ (rig.imports->calls.size(), 1u) << "one import context for the whole command line";
    EXPECT_EQ (rig.imports->calls[0].paths, expectedImports);
    EXPECT_TRUE (rig.imports->calls[0].options.loadWhenDone);
    EXPECT_FALSE (rig.imports->calls[0].options.asCollectionImport);
    EXPECT_FALSE (rig.imports->calls[0].options.readFolderDefaults);
}

TEST (ProgramEditorCommandLine, ACancelledFileIsLeftOutAndNoArgumentsAnswerFalse)
{
    {
        EditorRig rig;
        const auto first = makeFile (rig.temp.folder.getChildFile ("a.qbxl"));
        const auto second = makeFile (rig.temp.folder.getChildFile ("b.zip"));
        auto& editor = rig.make (nullptr, [&] (ProgramEditor::Services& s) {
            s.arguments = { first.getFullPathName(), second.getFullPathName() };
            s.standalone = false;
        });
        // The answers are used in the order of the questions: a.qbxl is declined and b.zip
        // accepted. They can be set this late because the questions come only with
        // attachToWindow().
        rig.dialogs->okAnswers = { false, true };
        EXPECT_TRUE (editor.attachToWindow());
        ASSERT_EQ (rig.imports->calls.size(), 1u);
        EXPECT_EQ (rig.imports->calls[0].paths, juce::Array<juce::File> ({ second }));
    }

    EditorRig empty;
    auto& quiet = empty.make (nullptr, [] (ProgramEditor::Services& s) { s.standalone = false; });
    // The result tells whether the command line held arguments; with none it is false, and nobody
    // is asked anything.
    EXPECT_FALSE (quiet.attachToWindow());
    EXPECT_TRUE (empty.dialogs->asked.isEmpty());
    EXPECT_TRUE (empty.imports->calls.empty());
}

TEST (ProgramEditorCommandLine, AnotherInstancesFileIsOfferedUnquoted)
{
    EditorRig rig;
    const auto pack = makeFile (rig.temp.folder.getChildFile ("with space").getChildFile ("set.qbxv"));
    auto& editor = rig.make();
    // Another instance sends its command line as text, where a path with a space comes in quotes.
    // They must be stripped before the file can be found.
    editor.handleAnotherInstance ("\"" + pack.getFullPathName() + "\"");
    // Refused on two counts: the extension is in capitals, and this file was never made.
    editor.handleAnotherInstance (rig.temp.folder.getChildFile ("SET.QBXV").getFullPathName());
    // An empty command line must pass without a question.
    editor.handleAnotherInstance ({});
    EXPECT_EQ (rig.dialogs->asked, juce::StringArray ({ "okCancel|Import...|Import set.qbxv ?" }));
    ASSERT_EQ (rig.imports->calls.size(), 1u);
    EXPECT_EQ (rig.imports->calls[0].paths, juce::Array<juce::File> ({ pack }));
    EXPECT_TRUE (rig.imports->calls[0].options.loadWhenDone);
}

TEST (ProgramEditorCommandLine, TheStandaloneProgramStoresItsExecutable)
{
    {
        EditorRig rig;
        // With version 2 stored, the rule for default packs has nothing to ask or install.
        rig.store (Keys::lastInstalledPackVersion, settings::PropertyValue (2));
        auto& editor = rig.make();
        EXPECT_FALSE (editor.attachToWindow());
        EXPECT_EQ (rig.stored (Keys::lastStandaloneBinary).getString(), rig.temp.folder.getChildFile ("bin/quelbrane").getFullPathName());
    }

    EditorRig plugin;
    auto& pluginEditor = plugin.make (nullptr, [] (ProgramEditor::Services& s) { s.standalone = false; });
    pluginEditor.attachToWindow();
    // Inside a plug-in host the running binary is not the program's own, so nothing may be stored.
    EXPECT_EQ (plugin.stored (Keys::lastStandaloneBinary).getString(), juce::String());
}

//==============================================================================
constexpr const char* updateQuestion =
    "yesNo|Update default sample packs?|Do you want to install (and reset) the new default Sample Packs?|Yes/No";
// The title depends on the stored version: 0 and 1 ask to update, 2 asks to install or reset.
constexpr const char* installQuestion = "yesNo|Install default sample packs?|Do you want to install/reset default Sample Packs?|Yes/No";

struct PackRuleCase
{
    int stored;
    // Without the folder there is nothing to install from, which changes the outcome even after a
    // Yes.
    bool folderExists;
    const char* question; // null: none asked
    int answer;           // -1 none, 0 No, 1 Yes
    bool imported;
    // Compared after the answer: 2 marks the packs as dealt with, whether they were installed or
    // declined.
    int storedAfter;
    // Counts explicit saves. Only an import leads to one; declining stores 2 but saves nothing.
    int savesAfter;
};

// Each row runs a fresh editor through start-up and, where a question is due, its answer. With
// version 1 stored and the folder present, both answers end at version 2, but only Yes imports.
// With the folder absent, the same Yes imports nothing and leaves 1, so the question returns at
// the next start.
TEST (ProgramEditorDefaultPacks, StartUpRuleFollowsTheStoredVersion)
{
    const PackRuleCase cases[] = {
        { 0, true, nullptr, -1, true, 2, 1 },          // first run: installed without a question
        { 0, false, nullptr, -1, false, 0, 0 },        // no folder: nothing, and nothing stored
        { 1, true, updateQuestion, 1, true, 2, 1 },
        { 1, true, updateQuestion, 0, false, 2, 0 },   // "No" stores 2 as well
        { 1, false, updateQuestion, 1, false, 1, 0 },
        { 2, true, nullptr, -1, false, 2, 0 },
        { 7, true, nullptr, -1, false, 7, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("stored ") + juce::String (c.stored) + (c.folderExists ? " with folder" : " without folder")
                      + " answer " + juce::String (c.answer));
        EditorRig rig;
        const auto folder = rig.defaultPacksFolder();
        if (c.folderExists)
        {
            // Beta is made before Alpha, and a loose file is added, so the check on the left-out
            // folders proves both the sorting and that only subfolders count.
            makeFile (folder.getChildFile ("Beta").getChildFile ("pack.json"));
            makeFile (folder.getChildFile ("Alpha").getChildFile ("pack.json"));
            makeFile (folder.getChildFile ("loose.wav"));
        }
        rig.store (Keys::lastInstalledPackVersion, settings::PropertyValue (c.stored));
        auto& editor = rig.make();
        editor.attachToWindow();
        EXPECT_EQ (rig.dialogs->asked, c.question != nullptr ? juce::StringArray (c.question) : juce::StringArray());
        if (c.answer >= 0)
        {
            // answer() must find a question waiting; false would mean that none was pending.
            EXPECT_TRUE (rig.dialogs->answer (c.answer == 1));
        }
        ASSERT_EQ (rig.imports->calls.size(), c.imported ? 1u : 0u);
        if (c.imported)
        {
            const auto& call = rig.imports->calls[0];
            EXPECT_EQ (call.paths, juce::Array<juce::File> ({ folder }));
            EXPECT_TRUE (call.options.asCollectionImport);
            EXPECT_TRUE (call.options.readFolderDefaults);
            EXPECT_FALSE (call.options.loadWhenDone);
            // One artworks folder per pack folder, in name order. These folders need not exist,
            // and loose.wav contributes none.
            EXPECT_EQ (call.leaveOut, juce::Array<juce::File> ({ folder.getChildFile ("Alpha/artworks"), folder.getChildFile ("Beta/artworks") }));
        }
        EXPECT_EQ (rig.stored (Keys::lastInstalledPackVersion).getInt(), c.storedAfter);
        EXPECT_EQ (rig.saves, c.savesAfter);
    }
}

// Without an importer nothing is asked about the packs, nothing is stored as installed, and
// neither the command line's files nor the import command ask anything.
TEST (ProgramEditorDefaultPacks, WithoutAnImporterNothingIsAskedOrStoredAsInstalled)
{
    // Both versions that would otherwise lead to an import: 0 installs without asking and 1 asks
    // first.
    for (const int stored : { 0, 1 })
    {
        SCOPED_TRACE (stored);
        EditorRig rig;
        makeFile (rig.defaultPacksFolder().getChildFile ("Alpha").getChildFile ("pack.json"));
        const auto pack = rig.temp.folder.getChildFile ("drums.qbxl");
        makeFile (pack);
        rig.store (Keys::lastInstalledPackVersion, settings::PropertyValue (stored));
        auto& editor = rig.make (nullptr, [&pack] (ProgramEditor::Services& s) {
            // Takes the importer away before the editor is built; an empty pointer is how the
            // editor learns that it cannot import.
            s.imports.reset();
            s.arguments = { pack.getFullPathName() };
        });
        editor.attachToWindow();
        // The remaining ways to reach an import follow one after another, so a single empty list
        // of questions covers them together.
        editor.handleAnotherInstance (pack.getFullPathName().quoted());
        editor.perform (juce::ApplicationCommandTarget::InvocationInfo (ProgramEditor::installDefaultPacksCommand));
        editor.perform (juce::ApplicationCommandTarget::InvocationInfo (ProgramEditor::importCommand));
        EXPECT_TRUE (rig.dialogs->asked.isEmpty()) << rig.dialogs->asked.joinIntoString ("\n");
        EXPECT_EQ (rig.stored (Keys::lastInstalledPackVersion).getInt(), stored);
        EXPECT_EQ (rig.saves, 0);
    }
}

// Unlike the rule at start-up, the command asks even when nothing is stored or version 2 is
// already in place, and it imports only after the answer.
TEST (ProgramEditorDefaultPacks, TheMenuCommandAlwaysAsksWithTheTitleOfTheStoredVersion)
{
    for (const auto& [stored, question] : { std::pair { 0, updateQuestion }, std::pair { 1, updateQuestion }, std::pair { 2, installQuestion } })
    {
        EditorRig rig;
        makeFile (rig.defaultPacksFolder().getChildFile ("One").getChildFile ("pack.json"));
        rig.store (Keys::lastInstalledPackVersion, settings::PropertyValue (stored));
        auto& editor = rig.make();
        // The false asks JUCE to perform the command before returning, so the question can be read
        // on the next line.
        EXPECT_TRUE (editor.invokeDirectly (ProgramEditor::installDefaultPacksCommand, false));
        EXPECT_EQ (rig.dialogs->asked, juce::StringArray (question)) << stored;
        EXPECT_TRUE (rig.imports->calls.empty()) << "nothing before the answer";
        ASSERT_TRUE (rig.dialogs->answer (true));
        EXPECT_EQ (rig.imports->calls.size(), 1u);
        EXPECT_EQ (rig.stored (Keys::lastInstalledPackVersion).getInt(), 2);
    }
}

TEST (ProgramEditorDefaultPacks, AnAnswerAfterTheEditorIsGoneDoesNothing)
{
    EditorRig rig;
    rig.store (Keys::lastInstalledPackVersion, settings::PropertyValue (1));
    makeFile (rig.defaultPacksFolder().getChildFile ("One").getChildFile ("pack.json"));
    rig.make().attachToWindow();
    // A copy of the callback, taken because the rig's editor is about to go while the answer is
    // still due, as with a dialog left open.
    auto answer = rig.dialogs->pendingAnswer;
    ASSERT_TRUE (answer);
    rig.editor.reset();
    answer (true);
    // With the editor alive, this Yes would have installed the pack and stored 2; an unchanged 1
    // shows that the late answer was dropped.
    EXPECT_EQ (rig.stored (Keys::lastInstalledPackVersion).getInt(), 1);
}

//==============================================================================
TEST (ProgramEditorQuit, RunningJobsAskWithTheFigureOneAndNoLetsALaterQuitAskAgain)
{
    EditorRig rig;
    auto& editor = rig.make();
    // Running jobs are one reason to ask; the security mode, left alone here, is the other.
    rig.imports->jobsRunning = true;
    rig.dialogs->quitAnswer = false;
    const juce::String question = "quit|Quit Quelbrane Test?|Some import/export tasks are still running (1)|Yes/No";

    EXPECT_FALSE (editor.confirmQuit (false));
    EXPECT_EQ (rig.dialogs->asked, juce::StringArray (question));
    // The earlier No must have cleared the editor's state, otherwise this request would be refused
    // without a question.
    EXPECT_FALSE (editor.confirmQuit (true)) << "force does not pass over running jobs";
    EXPECT_EQ (rig.dialogs->asked.size(), 2);

    rig.dialogs->quitAnswer = true;
    EXPECT_TRUE (editor.confirmQuit (false));
    EXPECT_EQ (rig.dialogs->asked.size(), 3);
    // False here does not mean that the user declined. The quit is already under way, so a further
    // request is turned away unasked.
    EXPECT_FALSE (editor.confirmQuit (false)) << "a quit once accepted is not asked again";
    EXPECT_EQ (rig.dialogs->asked.size(), 3);
}

TEST (ProgramEditorQuit, SecurityModeAsksWithAnEmptyMessageUnlessForced)
{
    struct Case
    {
        bool securityMode, force;
        bool asked;
    };
    // The four combinations of the two flags. Only the security mode without force leads to a
    // question.
    for (const auto& c : { Case { false, false, false }, Case { true, false, true }, Case { true, true, false }, Case { false, true, false } })
    {
        EditorRig rig;
        rig.store (Keys::securityMode, settings::PropertyValue (c.securityMode));
        auto& editor = rig.make();
        // Answering No ties the result to the question: false can only come from having asked, and
        // true only from not asking. The expected result is therefore the opposite of c.asked.
        rig.dialogs->quitAnswer = false;
        EXPECT_EQ (editor.confirmQuit (c.force), ! c.asked) << c.securityMode << c.force;
        EXPECT_EQ (rig.dialogs->asked,
                   c.asked ? juce::StringArray ("quit|Quit Quelbrane Test?||Yes/No") : juce::StringArray());
    }
}

TEST (ProgramEditorQuit, ASecondRequestWhileTheQuestionShowsAnswersFalseAtOnce)
{
    EditorRig rig;
    auto& editor = rig.make();
    rig.imports->jobsRunning = true;
    std::vector<bool> nestedAnswers;
    // Runs while the question is up and calls the editor again from inside its own confirmQuit(),
    // as a second close request would.
    rig.dialogs->whileQuitQuestionShows = [&] { nestedAnswers.push_back (editor.confirmQuit (true)); };
    rig.dialogs->quitAnswer = false;
    EXPECT_FALSE (editor.confirmQuit (false));
    // Even a forced request is turned away while the first one is undecided.
    EXPECT_EQ (nestedAnswers, std::vector<bool> { false });
    EXPECT_EQ (rig.dialogs->asked.size(), 1) << "the nested request asked nothing";
}

TEST (ProgramEditorQuit, ARequestToEndFromTheSystemAsksNothingAndIsAcceptedWhileAQuestionShows)
{
    {
        EditorRig rig;
        rig.store (Keys::securityMode, settings::PropertyValue (true));
        auto& editor = rig.make();
        rig.imports->jobsRunning = true;
        rig.dialogs->quitAnswer = false;
        // The second argument marks a request from the system. It passes over both reasons to ask,
        // though security mode is on and jobs are running.
        EXPECT_TRUE (editor.confirmQuit (false, true));
        EXPECT_TRUE (rig.dialogs->asked.isEmpty());
    }
    EditorRig rig;
    auto& editor = rig.make();
    rig.imports->jobsRunning = true;
    std::vector<bool> nestedAnswers;
    rig.dialogs->whileQuitQuestionShows = [&] { nestedAnswers.push_back (editor.confirmQuit (false, true)); };
    rig.dialogs->quitAnswer = false;
    // The nested request was granted, yet the outer call still returns its own answer.
    EXPECT_FALSE (editor.confirmQuit (false)) << "the question itself was answered No";
    EXPECT_EQ (nestedAnswers, std::vector<bool> { true });
    EXPECT_EQ (rig.dialogs->asked.size(), 1);
}

//==============================================================================
TEST (ProgramEditorCommands, TheTableNamesTheCommandsOfEachEdition)
{
    // The ids are written out as numbers rather than taken from the editor's constants, so a
    // changed id or text is noticed here.
    struct Row
    {
        int id;
        const char* name;
        const char* description;
        const char* category;
    };
    const Row rows[] = {
        { 0x20001, "Preferences", "Preferences...", "General" },
        { 0x20002, "Video preferences", "Video preferences...", "General" },
        { 0x20003, "Recording preferences", "Recording preferences...", "General" },
        { 0x20004, "About", "About", "General" },
        { 0x20005, "FAQ", "FAQ", "General" },
        { 0x20006, "Install as VST plugin", "Install as VST", "General" },
        { 0x20007, "Locate VST plugin", "Locate VST plugin", "General" },
        { 0x20009, "Install default sample packs", "Install default sample packs", "General" },
        { 0x2000A, "Import Pack/Sample", "Import Pack/Sample", "File" },
        { 0x2000B, "Watch tutorials", "Watch tutorials", "General" },
    };
    for (const auto& row : rows)
    {
        juce::ApplicationCommandInfo info (row.id);
        ASSERT_TRUE (ProgramEditor::fillCommandInfo (row.id, true, info)) << row.id;
        EXPECT_EQ (info.shortName, row.name);
        EXPECT_EQ (info.description, row.description);
        EXPECT_EQ (info.categoryName, row.category);
        // No flags means that JUCE treats the command as neither disabled nor ticked.
        EXPECT_EQ (info.flags, 0);
    }
    juce::ApplicationCommandInfo info (0x20008);
    // 0x20008 is a gap in the numbering and has to stay unknown; 0x2000C lies just past the end.
    EXPECT_FALSE (ProgramEditor::fillCommandInfo (0x20008, true, info));
    // This command needs the flag to be true, which is why an editor without the video switch
    // registers 9 commands and one with it 10.
    EXPECT_FALSE (ProgramEditor::fillCommandInfo (0x2000B, false, info));
    EXPECT_FALSE (ProgramEditor::fillCommandInfo (0x2000C, true, info));

    for (const bool video : { false, true })
    {
        EditorRig rig;
        auto& editor = rig.make (nullptr, [video] (ProgramEditor::Services& s) { s.switches.Stelloview = video; });
        juce::Array<juce::CommandID> registered;
        editor.getAllCommands (registered);
        EXPECT_EQ (registered.size(), video ? 10 : 9);
        for (const auto id : registered)
        {
            control::ControlDescription description;
            // Each registered command must also be reachable by its address in the control system,
            // or a controller could not be assigned to it.
            ASSERT_TRUE (editor.findControlDescription (control::ControlAddress (control::ApplicationCommandId ((uint32_t) id)), description));
            EXPECT_FALSE (description.learnLive) << "flag 0x40 on every command";
        }
        EXPECT_EQ (rig.centre.getRootControllable(), quelbrane_engine::Session::getInstance());
    }
}

TEST (ProgramEditorCommands, OffTheMessageThreadACommandIsPostedAndPerformedOnArrival)
{
    EditorRig rig;
    // Makes the expected text certain: from version 2 on the command uses the install title.
    rig.store (Keys::lastInstalledPackVersion, settings::PropertyValue (2));
    auto& editor = rig.make();
    bool performed = false;
    bool unknown = true;
    // Stands in for a caller outside the message thread. perform() can only say whether the
    // command is known, because the work itself happens later.
    std::thread bus ([&] {
        performed = editor.perform (juce::ApplicationCommandTarget::InvocationInfo (ProgramEditor::installDefaultPacksCommand));
        unknown = editor.perform (juce::ApplicationCommandTarget::InvocationInfo (0x20008));
    });
    // Joining first makes it valid to read both flags, and shows that the thread finished without
    // the message loop running.
    bus.join();
    EXPECT_TRUE (performed);
    EXPECT_FALSE (unknown);
    EXPECT_TRUE (rig.dialogs->asked.isEmpty()) << "nothing runs on the bus's thread";
    // The question appears only once the posted message is delivered on this thread.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! rig.dialogs->asked.isEmpty(); }));
    EXPECT_EQ (rig.dialogs->asked, juce::StringArray (installQuestion));
}

TEST (ProgramEditorCommands, ACommandPostedToAGoneEditorIsDropped)
{
    EditorRig rig;
    auto& editor = rig.make();
    // Leaves a command in the message queue; nothing has pumped it when the editor is deleted
    // below.
    std::thread bus ([&] { editor.perform (juce::ApplicationCommandTarget::InvocationInfo (ProgramEditor::importCommand)); });
    bus.join();
    auto* dialogs = rig.dialogs;
    juce::ignoreUnused (dialogs);
    rig.editor.reset();
    // Delivers the leftover message. It must notice that its editor is gone instead of calling
    // into it.
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
}

TEST (ProgramEditorCommands, ImportDialogImportsTheChosenFilesInOneContext)
{
    EditorRig rig;
    auto& editor = rig.make();
    const auto a = makeFile (rig.temp.folder.getChildFile ("x.wav"));
    const auto b = makeFile (rig.temp.folder.getChildFile ("y.qbxl"));
    // What the replaced chooser returns; an empty list stands for a cancelled dialog.
    rig.dialogs->chosenFiles = { a, b };
    EXPECT_TRUE (editor.invokeDirectly (ProgramEditor::importCommand, false));
    EXPECT_EQ (rig.dialogs->asked, juce::StringArray ("choose|Import Pack/Sample|*.*"));
    ASSERT_EQ (rig.imports->calls.size(), 1u);
    EXPECT_EQ (rig.imports->calls[0].paths, juce::Array<juce::File> ({ a, b }));
    // Files chosen by hand are imported without being loaded, unlike files from the command line.
    EXPECT_FALSE (rig.imports->calls[0].options.loadWhenDone);

    rig.dialogs->chosenFiles = {};
    editor.invokeDirectly (ProgramEditor::importCommand, false);
    EXPECT_EQ (rig.imports->calls.size(), 1u) << "a cancelled chooser imports nothing";
}

TEST (ProgramEditorCommands, LocatingThePluginReportsWhatIsMissing)
{
    EditorRig rig;
    const auto home = rig.temp.folder.getChildFile ("home");
    home.createDirectory();
    const auto previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    // The environment belongs to the whole process, so the old value is put back before the
    // results are compared.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    auto& editor = rig.make();
    const auto folder = home.getChildFile (".lv2");
    const auto plugin = folder.getChildFile ("Quelbrane.lv2");

    // The same command runs three times while one more piece is put in place each time: no folder,
    // then a folder without the plug-in, then both. The warnings name the first thing missing, and
    // only the last run reveals the file.
    editor.invokeDirectly (ProgramEditor::locateVstCommand, false);
    folder.createDirectory();
    editor.invokeDirectly (ProgramEditor::locateVstCommand, false);
    plugin.createDirectory();
    editor.invokeDirectly (ProgramEditor::locateVstCommand, false);
    // Reported as handled, but it adds no entry: the expected list holds just the three results of
    // locating.
    EXPECT_TRUE (editor.invokeDirectly (ProgramEditor::installVstCommand, false));
    setenv ("HOME", previousHome.toRawUTF8(), 1);

    juce::StringArray expected;
    expected.add ("warning|Bad Installation|Can not locate VST folder (" + folder.getFullPathName() + ").");
    expected.add ("warning|Bad Installation|Can not locate VST file (" + plugin.getFullPathName() + ")");
    expected.add ("reveal|" + plugin.getFullPathName());
    EXPECT_EQ (rig.dialogs->asked, expected);
}

/** An audio host without devices that keeps the callbacks it is given. */
class RecordingAudioHost final : public quelbrane_engine::VantorAudioIO
{
public:
    RecordingAudioHost() : VantorAudioIO (environment()) {}

    void setCallback (juce::AudioIODeviceCallback* callback) override
    {
        callbacks.push_back (callback);
        // Still passed on to the real host, so its behaviour stays as usual and only the record is
        // added.
        VantorAudioIO::setCallback (callback);
    }

    // Null entries are kept too, since a null callback is how a session lets go of the host.
    std::vector<juce::AudioIODeviceCallback*> callbacks;

private:
    struct QuietNotifier final : quelbrane_engine::AudioHostNotifier
    {
        // Swallows the warning that a host without devices may raise.
        void showWarning (const juce::String&, const juce::String&) override {}
    };

    static quelbrane_engine::AudioHostEnvironment environment()
    {
        quelbrane_engine::AudioHostEnvironment e;
        e.notifier = std::make_shared<QuietNotifier>();
        // Adds no device types, so the host finds no hardware and the test does not depend on the
        // machine.
        e.deviceTypes = [] (juce::OwnedArray<juce::AudioIODeviceType>&) {};
        return e;
    }
};

TEST (ProgramEditorAudio, TheStandaloneSessionIsConnectedToTheAudioHostUntilItGoes)
{
    // Declared outside the block so that it outlives the rig, whose end makes the second call.
    RecordingAudioHost host;
    {
        EditorRig rig;
        rig.make (nullptr, [&host] (ProgramEditor::Services& s) { s.audioIO = &host; });
        ASSERT_EQ (host.callbacks.size(), 1u);
        EXPECT_NE (host.callbacks[0], nullptr);
    }
    ASSERT_EQ (host.callbacks.size(), 2u);
    EXPECT_EQ (host.callbacks[1], nullptr) << "the session lets go of the host as it goes";

    RecordingAudioHost pluginHost;
    EditorRig plugin;
    plugin.make (nullptr, [&pluginHost] (ProgramEditor::Services& s) {
        // The host is offered just as above; only the standalone flag differs, so the missing
        // callback comes from that flag.
        s.audioIO = &pluginHost;
        s.standalone = false;
    });
    EXPECT_TRUE (pluginHost.callbacks.empty()) << "the plug-in's host drives the processor itself";
}

TEST (ProgramEditorTooltips, FollowTheStoredSettingAndItsChanges)
{
    EditorRig rig;
    rig.store (Keys::showTooltips, settings::PropertyValue (true));
    auto& editor = rig.make();
    EXPECT_TRUE (editor.isShowingTooltips()) << "the value stored before the editor existed";
    rig.store (Keys::showTooltips, settings::PropertyValue (false));
    // The change reaches the editor by way of the message loop, so the test waits; the value
    // stored beforehand was in force at once.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! editor.isShowingTooltips(); }));
    rig.store (Keys::showTooltips, settings::PropertyValue (true));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return editor.isShowingTooltips(); }));
}

//==============================================================================
TEST (ProgramEditorAnotherInstance, SetsNothingUpAndReportsTheFlag)
{
    EditorRig rig;
    // An earlier test may have left the layout manager behind, and the check for null below would
    // then prove nothing.
    sorvane::LayoutManager::deleteInstance();
    kelt::Window window ("main", juce::Colours::black, 0, false);
    // A real window is passed, so that the missing content comes from the other instance and not
    // from having nowhere to put it.
    auto& editor = rig.make (&window, [] (ProgramEditor::Services& s) { s.isAnotherInstanceRunning = [] { return true; }; });
    EXPECT_TRUE (editor.isAnotherInstanceRunning());
    EXPECT_EQ (editor.getNumControls(), 0) << "no commands";
    EXPECT_EQ (editor.getContentComponent(), nullptr);
    EXPECT_EQ (sorvane::LayoutManager::getInstanceWithoutCreating(), nullptr) << "no skin";
    EXPECT_FALSE (rig.settingsManager.isRegistered (&editor));
    EXPECT_NE (editor.getSessionProcessor(), nullptr) << "the session alone exists";
}

TEST (ProgramEditorAnotherInstance, ALibraryHeldElsewhereIsAnotherInstance)
{
    {
        EditorRig rig;
        const auto library = rig.temp.folder.getChildFile ("user").getChildFile ("quelbrane.quelbranedb");
        {
            // Creates a valid library file first and closes it again by deleting the collection,
            // so that the lock below falls on an existing database.
            auto& collection = samples::Collection::getInstance();
            collection.setUserFolder (library.getParentDirectory());
            collection.openOrRecover();
            ASSERT_NE (collection.getDatabase(), nullptr);
            samples::Collection::deleteInstance();
    }
    sqlite3* holder = nullptr;
    ASSERT_EQ (sqlite3_open (library.getFullPathName().toRawUTF8(), &holder), SQLITE_OK);
    // From here on this connection holds the file alone, and the editor's attempt to open it finds
    // the database busy.
    ASSERT_EQ (sqlite3_exec (holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // SQLite retries for this long before it reports busy; 50 ms keeps the test short.
    samples::Collection::getInstance().setBusyTimeoutMs (50);

    auto& editor = rig.make();
    EXPECT_TRUE (editor.isAnotherInstanceRunning());
    EXPECT_EQ (editor.getNumControls(), 0);
    // The editor goes before the lock is released, so it never gets to use the library.
    rig.editor.reset();
    sqlite3_exec (holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close (holder);
    }

    // The counterpart with nobody holding the file: the library opens and the commands are
    // registered.
    EditorRig alone;
    auto& first = alone.make();
    EXPECT_FALSE (first.isAnotherInstanceRunning());
    EXPECT_NE (samples::Collection::getInstance().getDatabase(), nullptr);
    EXPECT_GT (first.getNumControls(), 0);
}
} // namespace

namespace
{
// A library that cannot be read is set aside and a new one made; the performer is told so.
TEST (ProgramEditorLibrary, AnUnreadableLibraryIsSetAsideAndTheWarningShown)
{
    EditorRig rig;
    const auto library = rig.temp.folder.getChildFile ("user").getChildFile ("quelbrane.quelbranedb");
    ASSERT_TRUE (library.getParentDirectory().createDirectory());
    // 14 characters times 512 give 7168 bytes of plain text, which SQLite does not accept as a
    // database.
    ASSERT_TRUE (library.replaceWithText (juce::String::repeatedString ("not a library ", 512)));

    auto& editor = rig.make();
    EXPECT_FALSE (editor.isAnotherInstanceRunning());
    EXPECT_NE (samples::Collection::getInstance().getDatabase(), nullptr);
    // Filtered by title, because the start may ask other things that do not matter here.
    juce::StringArray warnings;
    for (const auto& asked : rig.dialogs->asked)
        if (asked.startsWith ("warning|Sample library|"))
            warnings.add (asked);
    ASSERT_EQ (warnings.size(), 1) << rig.dialogs->asked.joinIntoString ("\n");
    EXPECT_TRUE (warnings[0].contains (".bak")) << warnings[0];
    // The backup takes the library's name with its extension replaced, in the same folder.
    EXPECT_TRUE (library.getSiblingFile ("quelbrane.bak").existsAsFile());
}
} // namespace

//==============================================================================
TEST (ProgramEditorCollection, TheSessionsPackLibraryMakesItsFoldersAndTellsProblemsThroughTheEditor)
{
    EditorRig rig;
    rig.make();
    auto* session = quelbrane_engine::Session::getInstance();
    ASSERT_NE (session, nullptr);
    // The session hands out a general collection; the cast proves that the program supplied its
    // own kind.
    auto* collection = dynamic_cast<quelbrane_engine::Collection*> (session->getCollection());
    ASSERT_NE (collection, nullptr) << "the program's parts make the pack library";

    const auto user = rig.temp.folder.getChildFile ("user");
    // Nothing in the test makes these, so they must come from building the editor and its session.
    EXPECT_TRUE (user.getChildFile ("Samples/_downloads").isDirectory());
    EXPECT_TRUE (user.getChildFile ("Samples/_artworks/_thumb.png").existsAsFile());
    EXPECT_TRUE (user.getChildFile ("Recordings/_artworks/_thumb.png").existsAsFile());

    // An id that no pack has. The warning has to travel from the collection through the editor to
    // the dialogs.
    collection->deletePack (9999);
    EXPECT_TRUE (rig.dialogs->asked.contains ("warning|Delete pack|There is no pack 9999."));
}
