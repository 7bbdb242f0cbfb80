/*
 * Tests the rows that a files view makes of a folder, using real files in a temporary one. A
 * refresh takes one listing, and the count and values answer from it until the next refresh, even
 * for columns asked for later. The tests therefore prepare the disk first, then call setup or
 * refresh, and mostly find rows by name, because the order inside the folders and inside the files
 * is not fixed. Others follow the calls to listeners, the asynchronous update, and root texts that
 * name places through program functions, some with HOME changed for the time.
 */
#include "database/browser/FilesView.h"
#include "database/tests/CollectionTestSupport.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using samples::FilesView;

juce::File makeFile (const juce::File& folder, const juce::String& name, const juce::String& content = "x")
{
    const auto file = folder.getChildFile (name);
    // ASSERT cannot be used in a function that returns a value, so a failure is reported here and
    // the file is returned anyway.
    EXPECT_TRUE (file.replaceWithText (content)) << name;
    return file;
}

juce::File makeFolder (const juce::File& folder, const juce::String& name)
{
    const auto child = folder.getChildFile (name);
    EXPECT_TRUE (child.createDirectory()) << name;
    return child;
}

uint64_t inodeOf (const juce::File& file)
{
    // Asks the system directly, so the view's ids are compared with a value it had no part in. An
    // entry that cannot be read gives 0, as the view's "id" does.
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? static_cast<uint64_t> (info.st_ino) : 0;
}

using collection_testing::Rows;

/** The values of one column over every row, in row order. */
Rows column (FilesView& view, const juce::String& name)
{
    Rows values;
    for (int row = 0; row < view.getRowCount(); ++row)
        values.add (view.getValue (row, name));
    return values;
}

/** The row whose "fileName" is the name, or -1. */
int rowNamed (FilesView& view, const juce::String& name)
{
    return column (view, "fileName").indexOf (name);
}

Rows sorted (Rows names)
{
    // The list is a copy, so the caller's order survives. The sort minds case and goes by
    // character: names with a leading dot, then capitals, then small letters, as in .cache, Loops,
    // loop.wav.
    names.sort (false);
    return names;
}

struct RecordingListener : FilesView::Listener
{
    // Several listeners can share one log, so the order of the calls can be read from it. The log
    // is held by reference and must outlive the listener.
    RecordingListener (juce::StringArray& log, juce::String name) : log (log), name (std::move (name)) {}
    void filesViewContentChanged (FilesView* view) override
    {
        log.add (name);
        lastView = view;
        // Runs after the entry is written, so a test can change the list of listeners in the
        // middle of a round.
        if (onCall)
            onCall();
    }

    juce::StringArray& log;
    juce::String name;
    FilesView* lastView = nullptr;
    std::function<void()> onCall;
};

class FilesViewTest : public ::testing::Test
{
protected:
    void show (const juce::String& filter, bool hidden = false)
    {
        // The empty argument is the sort column and the true after it the ascending order; the
        // last one decides about hidden entries.
        view.setup (temp.folder.getFullPathName(), filter, {}, true, hidden);
    }

    quelbrane_testing::TempFolder temp;
    FilesView view;
};

//==============================================================================
struct ValueCase
{
    const char* fileName;
    // Values are compared as text, hence "1" and "0". This one also decides whether the test makes
    // a folder or a file of that name.
    const char* isFolder;
    const char* isVideo;
    const char* isAudio;
    const char* isLive;
    const char* isPicture;
    const char* isSequence;
};

TEST_F (FilesViewTest, EachRowHasTheValuesOfItsEntry)
{
    const ValueCase cases[] = {
        { "Drums", "1", "0", "0", "0", "0", "0" },
        { "kick.wav", "1", "0", "0", "0", "0", "0" }, // a folder is of no kind, whatever its name
        { "loop.WAV", "0", "0", "1", "0", "0", "0" },
        { "take.aif", "0", "0", "1", "0", "0", "0" },
        { "take.aiff", "0", "0", "1", "0", "0", "0" },
        { "take.ai", "0", "0", "0", "0", "0", "0" },
        { "clip.mp4", "0", "1", "0", "0", "0", "0" },
        { "clip.Mp", "0", "0", "0", "0", "0", "0" },
        { "glow.glsl", "0", "0", "0", "1", "0", "0" },
        { "cover.JPEG", "0", "0", "0", "0", "1", "0" },
        { "song.midi", "0", "0", "0", "0", "0", "1" },
        { "README", "0", "0", "0", "0", "0", "0" },          // no extension: no kind
        { "old\\take.wav", "0", "0", "1", "0", "0", "0" },   // a backslash is part of the name here
        { "take.wav\\notes", "0", "0", "0", "0", "0", "0" },
    };
    for (const auto& c : cases)
    {
        if (juce::String (c.isFolder) == "1")
            makeFolder (temp.folder, c.fileName);
        else
            makeFile (temp.folder, c.fileName);
    }
    show ("*");
    ASSERT_EQ (view.getRowCount(), static_cast<int> (std::size (cases)));

    for (const auto& c : cases)
    {
        const int row = rowNamed (view, c.fileName);
        // A missing row stops the test here, since with -1 the checks below would tell nothing
        // about the entry.
        ASSERT_GE (row, 0) << c.fileName;
        EXPECT_EQ (view.getValue (row, "isFolder"), c.isFolder) << c.fileName;
        EXPECT_EQ (view.getValue (row, "isVideoFile"), c.isVideo) << c.fileName;
        EXPECT_EQ (view.getValue (row, "isAudioFile"), c.isAudio) << c.fileName;
        EXPECT_EQ (view.getValue (row, "isLiveFile"), c.isLive) << c.fileName;
        EXPECT_EQ (view.getValue (row, "isPictureFile"), c.isPicture) << c.fileName;
        EXPECT_EQ (view.getValue (row, "isSequenceFile"), c.isSequence) << c.fileName;
        const auto file = temp.folder.getChildFile (c.fileName);
        EXPECT_EQ (view.getValue (row, "filePath"), file.getFullPathName()) << c.fileName;
        EXPECT_EQ (view.getFilePath (row), file.getFullPathName()) << c.fileName;
        EXPECT_EQ (view.getValue (row, "id"), juce::String (inodeOf (file))) << c.fileName;
        // A column the view does not know gives empty text.
        EXPECT_EQ (view.getValue (row, "anything else"), "") << c.fileName;
    }
}

TEST_F (FilesViewTest, SizeAndTimesAreDecimalBytesAndMilliseconds)
{
    const auto file = makeFile (temp.folder, "loop.wav", "0123456789");
    // juce::Time counts months from 0, so the 4 means May.
    const juce::Time stamp (2021, 4, 5, 6, 7, 8);
    ASSERT_TRUE (file.setLastModificationTime (stamp));
    show ("*.wav");

    ASSERT_EQ (view.getRowCount(), 1);
    // The ten characters written above make ten bytes.
    EXPECT_EQ (view.getValue (0, "size"), "10");
    // The file system may keep whole seconds only.
    EXPECT_NEAR (view.getValue (0, "modificationTime").getLargeIntValue(), stamp.toMilliseconds(), 1000);
    // Compared with the time the file itself reports, so a file system that drops the milliseconds
    // affects both sides alike.
    EXPECT_EQ (view.getValue (0, "modificationTime"), juce::String (file.getLastModificationTime().toMilliseconds()));
    EXPECT_EQ (view.getValue (0, "creationTime"), juce::String (file.getCreationTime().toMilliseconds()));
    EXPECT_GT (view.getValue (0, "creationTime").getLargeIntValue(), 0);
}

TEST_F (FilesViewTest, TheIdTellsTwoNamesOfOneFileFromTwoFiles)
{
    const auto first = makeFile (temp.folder, "a.wav");
    makeFile (temp.folder, "b.wav");
    // A hard link is a second name for the same inode, so both rows must have one id, while b.wav
    // has an inode of its own.
    ASSERT_EQ (::link (first.getFullPathName().toRawUTF8(), temp.file ("a-again.wav").getFullPathName().toRawUTF8()), 0);
    show ("*.wav");

    const auto idOf = [this] (const char* name) { return view.getValue (rowNamed (view, name), "id"); };
    // Unreadable entries have the id "0". Without this check two of those would pass as equal
    // below.
    EXPECT_NE (idOf ("a.wav"), "0");
    EXPECT_EQ (idOf ("a.wav"), idOf ("a-again.wav"));
    EXPECT_NE (idOf ("a.wav"), idOf ("b.wav"));
}

TEST_F (FilesViewTest, AnEntryThatCannotBeReadHasIdZeroAndItsOtherValues)
{
    const auto link = temp.file ("gone.wav");
    // nowhere.wav is not created, so the link leads nowhere: the folder lists it, but reading what
    // it points to fails.
    ASSERT_TRUE (temp.file ("nowhere.wav").createSymbolicLink (link, true));
    show ("*.wav");

    ASSERT_EQ (view.getRowCount(), 1);
    EXPECT_EQ (view.getValue (0, "id"), "0");
    EXPECT_EQ (view.getValue (0, "fileName"), "gone.wav");
    EXPECT_EQ (view.getValue (0, "filePath"), link.getFullPathName());
    EXPECT_EQ (view.getValue (0, "isAudioFile"), "1");
}

//==============================================================================
TEST_F (FilesViewTest, SubfoldersComeFirstThenTheFiles)
{
    for (auto* name : { "b.wav", "a.wav", "c.wav" })
        makeFile (temp.folder, name);
    for (auto* name : { "Zeta", "Alpha" })
        makeFolder (temp.folder, name);
    show ("*.wav");

    // The flags show folders ahead of files. The names are compared sorted, because the order
    // within each group is left open.
    EXPECT_EQ (column (view, "isFolder"), Rows ({ "1", "1", "0", "0", "0" }));
    EXPECT_EQ (sorted (column (view, "fileName")), Rows ({ "Alpha", "Zeta", "a.wav", "b.wav", "c.wav" }));
}

TEST_F (FilesViewTest, AnEmptyFilterListsTheSubfoldersOnly)
{
    makeFolder (temp.folder, "Loops");
    makeFolder (temp.folder, "One shots");
    makeFile (temp.folder, "loop.wav");
    // A name without an extension must not slip through an empty filter.
    makeFile (temp.folder, "README");
    show ({});

    EXPECT_EQ (view.getRowCount(), 2);
    EXPECT_EQ (sorted (column (view, "fileName")), Rows ({ "Loops", "One shots" }));
}

TEST_F (FilesViewTest, TheFilterComparesExtensionsWholeAndIgnoringCase)
{
    for (auto* name : { "loop.WAV", "take.aif", "take.aiff", "README", "kick-01.flac", "song.mid" })
        makeFile (temp.folder, name);
    makeFolder (temp.folder, "Sub");

    const struct
    {
        const char* filter;
        juce::StringArray files;
    } cases[] = {
        { "*.wav", { "loop.WAV" } },
        { "*.aif", { "take.aif" } },
        { "*.aiff;*.AIF", { "take.aif", "take.aiff" } },
        { "*.ai", {} },
        { "*.mid, *.flac", { "kick-01.flac", "song.mid" } },
        { "kick*", { "kick-01.flac" } },
        { "readme", { "README" } },
        { "*", { "README", "kick-01.flac", "loop.WAV", "song.mid", "take.aif", "take.aiff" } },
        { ";;", {} },
    };
    for (const auto& c : cases)
    {
        // The same view is set up again for each filter, so a case must not keep rows of the one
        // before.
        view.setup (temp.folder.getFullPathName(), c.filter, {}, true, false);
        auto expected = c.files;
        // The filter concerns files, so the subfolder is expected in each case, even with ";;",
        // which passes no file.
        expected.insert (0, "Sub");
        EXPECT_EQ (sorted (column (view, "fileName")), sorted (expected)) << c.filter;
        // The filter is handed back as it was given, separators and case included.
        EXPECT_EQ (view.getFilesFilter(), c.filter);
    }
}

TEST_F (FilesViewTest, HiddenEntriesAreSkippedUnlessShown)
{
    // A leading dot makes an entry hidden on Linux. One file and one folder are hidden, so both
    // halves of the listing are checked.
    makeFile (temp.folder, ".secret.wav");
    makeFolder (temp.folder, ".cache");
    makeFile (temp.folder, "loop.wav");
    makeFolder (temp.folder, "Loops");

    show ("*.wav", false);
    EXPECT_FALSE (view.getShowHiddenFiles());
    EXPECT_EQ (sorted (column (view, "fileName")), Rows ({ "Loops", "loop.wav" }));

    show ("*.wav", true);
    EXPECT_TRUE (view.getShowHiddenFiles());
    EXPECT_EQ (column (view, "isFolder"), Rows ({ "1", "1", "0", "0" }));
    EXPECT_EQ (sorted (column (view, "fileName")), Rows ({ ".cache", ".secret.wav", "Loops", "loop.wav" }));
}

TEST_F (FilesViewTest, ARootThatNamesNoFolderGivesNoRows)
{
    makeFile (temp.folder, "loop.wav");
    // The roots are a missing path, a file, a relative path, an empty text and a path with an
    // argument nothing resolves.
    for (const auto& root : { temp.file ("missing").getFullPathName(), temp.file ("loop.wav").getFullPathName(),
                              juce::String ("relative/folder"), juce::String(),
                              temp.folder.getFullPathName() + "/{{noSuchArgument}}" })
    {
        // Each round starts from a listing with one row, so the 0 afterwards shows that the old
        // rows were dropped.
        view.setup (temp.folder.getFullPathName(), "*", {}, true, false);
        ASSERT_EQ (view.getRowCount(), 1);
        view.setRootFolder (root, true);
        EXPECT_EQ (view.getRowCount(), 0) << root;
        // Row 0 now lies past the end, and asking for it gives empty text.
        EXPECT_EQ (view.getValue (0, "fileName"), "") << root;
    }
}

TEST_F (FilesViewTest, AFolderThatCannotBeReadShowsEmpty)
{
    const auto locked = makeFolder (temp.folder, "locked");
    makeFile (locked, "loop.wav");
    makeFolder (locked, "Sub");
    const auto open = makeFolder (temp.folder, "open");
    makeFile (open, "loop.wav");
    // Another user has to be able to pass through the temp folder and list the open one. Otherwise
    // the child process below would see nothing in either folder and the comparison would fail for
    // the wrong reason.
    ASSERT_EQ (::chmod (temp.folder.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod (open.getFullPathName().toRawUTF8(), 0755), 0);
    // Mode 0 takes the right to read from the owner too, so this works for an ordinary user
    // running the tests.
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0), 0);

    // True when the open folder lists and the locked one lists nothing.
    const auto listsAsExpected = [&] {
        FilesView files;
        files.setup (open.getFullPathName(), "*", {}, true, false);
        // The open folder is the control: an empty listing of the locked one means something only
        // if this one gave its row.
        const bool openListed = files.getRowCount() == 1;
        files.setRootFolder (locked.getFullPathName(), true);
        return openListed && files.getRowCount() == 0 && files.getValue (0, "filePath").isEmpty();
    };

    if (::geteuid() != 0)
    {
        EXPECT_TRUE (listsAsExpected());
    }
    else
    {
        // Root reads every folder: look as an ordinary user does, from a child process.
        const auto child = ::fork();
        ASSERT_GE (child, 0);
        // The child leaves through _exit, so it runs no destructors; the temp folder and the
        // test's report stay with the parent.
        if (child == 0)
        {
            // Groups and group id are given up before the user id, because after setuid the
            // process may no longer change them. Exit code 2 says that the switch failed, 1 that a
            // listing was wrong and 0 that both were right.
            if (::setgroups (0, nullptr) != 0 || ::setgid (65534) != 0 || ::setuid (65534) != 0)
                ::_exit (2);
            ::_exit (listsAsExpected() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFEXITED (status));
        // A machine that does not allow the switch cannot run this check, which is different from
        // failing it.
        if (WEXITSTATUS (status) == 2)
            GTEST_SKIP() << "no ordinary user to look as";
        EXPECT_EQ (WEXITSTATUS (status), 0);
    }
    ::chmod (locked.getFullPathName().toRawUTF8(), 0700);
}

//==============================================================================
TEST_F (FilesViewTest, CountAndValuesDescribeOneListingWhateverTheFolderDoesMeanwhile)
{
    makeFile (temp.folder, "a.glsl");
    makeFile (temp.folder, "b.glsl");
    show ("*.glsl");
    ASSERT_EQ (view.getRowCount(), 2);

    // Added after the listing: not a row until the next refresh.
    makeFile (temp.folder, "c.glsl");
    // Row 2 would be c.glsl if the folder were read again; in the listing that was taken it lies
    // past the end.
    EXPECT_EQ (view.getValue (2, "isLiveFile"), "");
    EXPECT_EQ (view.getValue (2, "fileName"), "");

    // Gone after the listing: its row keeps the values it was listed with, even those
    // that were not read at the refresh.
    const auto first = view.getValue (0, "filePath");
    ASSERT_TRUE (juce::File (first).deleteFile());
    EXPECT_EQ (view.getValue (0, "isLiveFile"), "1");
    EXPECT_EQ (view.getValue (0, "filePath"), first);

    view.refresh (true, false);
    Rows left { "a.glsl", "b.glsl", "c.glsl" };
    left.removeString (juce::File (first).getFileName());
    // One file went and one came, so the count is 2 as before; the names show that the folder was
    // listed anew.
    EXPECT_EQ (view.getRowCount(), 2);
    EXPECT_EQ (sorted (column (view, "fileName")), left);
}

TEST_F (FilesViewTest, AskingForAColumnTheRefreshDidNotFillDoesNotListTheFolderAgain)
{
    const auto sub = makeFolder (temp.folder, "Sub");
    makeFile (sub, "glow.glsl");
    // The view looks straight into Sub, which lies in a temp folder that stays, so the folder and
    // its file can vanish together.
    view.setup (sub.getFullPathName(), "*", {}, true, false);

    // With the folder gone, only the listing the refresh took can answer.
    ASSERT_TRUE (sub.deleteRecursively());
    EXPECT_EQ (view.getValue (0, "isLiveFile"), "1");
    EXPECT_EQ (view.getValue (0, "isPictureFile"), "0");
    EXPECT_EQ (view.getValue (0, "isSequenceFile"), "0");
}

TEST_F (FilesViewTest, ARefreshWithoutCountingKeepsTheCount)
{
    makeFile (temp.folder, "a.wav");
    show ("*.wav");
    makeFile (temp.folder, "b.wav");

    // The first argument asks for a new count, the second for telling the listeners. Without the
    // first the count stays at 1, although the folder now holds two files.
    view.refresh (false, false);
    EXPECT_EQ (view.getRowCount(), 1);
    view.refresh (true, false);
    EXPECT_EQ (view.getRowCount(), 2);
}

//==============================================================================
TEST_F (FilesViewTest, ListenersAreToldFromTheLastAddedToTheFirst)
{
    juce::StringArray log;
    RecordingListener first (log, "first"), second (log, "second"), third (log, "third");
    view.addListener (&first);
    view.addListener (&second);
    view.addListener (&third);
    // Adding a listener again tells it once more but does not enter it twice, and a null one is
    // ignored: the round below has three calls, with "second" in it once.
    view.addListener (&second);
    view.addListener (nullptr);
    EXPECT_EQ (log, Rows ({ "first", "second", "third", "second" })) << "each is told at once";
    EXPECT_EQ (second.lastView, &view);

    log.clear();
    view.refresh (true, true);
    EXPECT_EQ (log, Rows ({ "third", "second", "first" }));

    log.clear();
    view.refresh (true, false);
    EXPECT_TRUE (log.isEmpty());

    // A listener may take itself and others out while it is told.
    third.onCall = [&] {
        // Third is told first. It takes out itself and second, which has not been told yet, so the
        // round must skip second and still reach first.
        view.removeListener (&third);
        view.removeListener (&second);
    };
    log.clear();
    view.refresh (true, true);
    EXPECT_EQ (log, Rows ({ "third", "first" }));
}

TEST_F (FilesViewTest, TheAsynchronousUpdateRefreshesTheValuesOnTheMessageThreadWithoutCounting)
{
    makeFile (temp.folder, "a.wav");
    show ("*.wav");
    juce::StringArray log;
    RecordingListener listener (log, "told");
    view.addListener (&listener);
    log.clear();

    const auto renamed = temp.file ("renamed.wav");
    ASSERT_TRUE (temp.file ("a.wav").moveFileTo (renamed));
    makeFile (temp.folder, "b.wav");
    // The request comes from another thread, but the refresh waits for the message thread. The log
    // is thus still empty after join and fills while messages are pumped.
    std::thread ([this] { view.triggerAsyncUpdate(); }).join();
    EXPECT_TRUE (log.isEmpty());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return log.size() == 1; }));

    // Two files are there now, yet the update does not count again, so one row remains. Which of
    // the two names it shows depends on the order of the listing.
    EXPECT_EQ (view.getRowCount(), 1);
    EXPECT_TRUE (view.getValue (0, "fileName") == "renamed.wav" || view.getValue (0, "fileName") == "b.wav");
}

TEST_F (FilesViewTest, SetupStoresTheSortRequestButTheRowsKeepTheirOrder)
{
    for (auto* name : { "b.wav", "a.wav" })
        makeFile (temp.folder, name);
    view.setup (temp.folder.getFullPathName(), "*.wav", {}, true, false);
    // Taken without a sort column, as the order that the requests below must leave alone.
    const auto order = column (view, "fileName");

    // With b.wav and a.wav a real sort would give one order ascending and the other descending.
    view.setup (temp.folder.getFullPathName(), "*.wav", "fileName", false, false);
    EXPECT_EQ (view.getSortColumn(), "fileName");
    EXPECT_FALSE (view.getSortAscending());
    EXPECT_EQ (column (view, "fileName"), order);

    view.setSort ("size", true, true);
    EXPECT_EQ (view.getSortColumn(), "size");
    EXPECT_TRUE (view.getSortAscending());
    EXPECT_EQ (column (view, "fileName"), order);
}

TEST_F (FilesViewTest, SettersRefreshOnlyWhenAsked)
{
    makeFile (temp.folder, "a.wav");
    makeFile (temp.folder, "b.mid");
    show ("*.wav");
    ASSERT_EQ (view.getRowCount(), 1);

    // With false the filter is stored and the rows stay those of the old one. Setting the same
    // filter with true lists the folder again and brings in b.mid.
    view.setFilesFilter ("*.wav;*.mid", false);
    EXPECT_EQ (view.getRowCount(), 1);
    view.setFilesFilter ("*.wav;*.mid", true);
    EXPECT_EQ (view.getRowCount(), 2);

    view.setRootFolder (temp.file ("missing").getFullPathName(), false);
    EXPECT_EQ (view.getRowCount(), 2);
    // The new root is reported at once, while the two rows still belong to the old folder until
    // the refresh below.
    EXPECT_EQ (view.getRootFolder(), temp.file ("missing").getFullPathName());
    view.refresh (true, true);
    EXPECT_EQ (view.getRowCount(), 0);
}

//==============================================================================
/** Points the home folder (and with it the music folder) somewhere else while it lives. */
class ScopedHome
{
public:
    explicit ScopedHome (const juce::String& folder)
    {
        // The old value is copied, because the pointer from getenv may not survive setenv. With no
        // HOME set, previous stays empty, so the destructor removes the variable instead of
        // leaving it as an empty text.
        if (const char* old = std::getenv ("HOME"))
            previous = old;
        ::setenv ("HOME", folder.toRawUTF8(), 1);
    }
    ~ScopedHome()
    {
        if (previous)
            ::setenv ("HOME", previous->c_str(), 1);
        else
            ::unsetenv ("HOME");
    }
    // A copy would put HOME back a second time, perhaps while another object still relies on its
    // own value.
    ScopedHome (const ScopedHome&) = delete;
    ScopedHome& operator= (const ScopedHome&) = delete;

private:
    std::optional<std::string> previous;
};

TEST_F (FilesViewTest, ThisPCListsTheRootTheHomeAndTheMusicFolderOnceEachThatExist)
{
    const auto home = makeFolder (temp.folder, "home");
    const ScopedHome scopedHome (home.getFullPathName());

    // Both texts must end as the same root, the second by way of the function that names the
    // drives.
    for (const auto& root : { FilesView::thisPC, juce::String ("{{APP_computerDrives}}") })
    {
        view.setup (root, {}, {}, true, false);
        EXPECT_EQ (view.getRootFolder(), "%THIS_PC%") << root;
        // There is no Music folder in the home yet, so two places remain. Their order is fixed,
        // and the rows are compared unsorted.
        EXPECT_EQ (column (view, "filePath"), Rows ("/", home.getFullPathName())) << root;
    }

    const auto music = makeFolder (home, "Music");
    // Music has been made since the last listing, so it appears as the third row after a refresh.
    view.refresh (true, true);
    EXPECT_EQ (column (view, "filePath"), Rows ("/", home.getFullPathName(), music.getFullPathName()));
    // The root has no last path part, which leaves its file name empty.
    EXPECT_EQ (column (view, "fileName"), Rows ({ "", "home", "Music" }));
    EXPECT_EQ (column (view, "isFolder"), Rows ({ "1", "1", "1" }));
    EXPECT_EQ (column (view, "id"),
               Rows (juce::String (inodeOf (juce::File ("/"))), juce::String (inodeOf (home)),
                                 juce::String (inodeOf (music))));
    // A filter is for the files of a folder, not for these places.
    view.setFilesFilter ("*.wav", true);
    EXPECT_EQ (view.getRowCount(), 3);
}

TEST_F (FilesViewTest, ThisPCListsAPlaceTwiceNamedOnlyOnce)
{
    // With the home at "/", root and home are the same path and must give one row. The music
    // folder is then /Music, which adds a second row on a machine that has it.
    const ScopedHome scopedHome ("/");
    view.setup (FilesView::thisPC, {}, {}, true, false);
    const auto paths = column (view, "filePath");
    EXPECT_EQ (paths[0], "/");
    EXPECT_EQ (paths.size(), juce::File ("/Music").isDirectory() ? 2 : 1);
}

//==============================================================================
TEST (FilesViewAppFunctions, NamesThatAreProgramFunctions)
{
    // isAppFunction judges the name, not whether a value can be found. APP_databaseSeparator2
    // passes here by its beginning, though resolveAppFunction refuses it in the next test;
    // APP_computerDrives2 is refused by both.
    const struct
    {
        const char* name;
        bool isFunction;
    } cases[] = {
        { "APP_computerDrives", true },
        { "APP_databaseSeparator", true },
        { "APP_databaseSeparator2", true }, // by its beginning here
        { "APP_userMusicDirectory", true },
        { "APP_tempDirectory", true },
        { "APP_sampleArtworks", true },
        { "APP_friendlyDate:{{modificationTime}}", true },
        { "APP_computerDrives2", false },
        { "app_computerDrives", false },
        { "APP_", false },
        { "fileName", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FilesView::isAppFunction (c.name), c.isFunction) << c.name;
}

TEST (FilesViewAppFunctions, TheDrivesAndTheDatabaseViewsFunctionsHaveTheirValues)
{
    // The value comes back through the set, stored under the function's own name. A refusal
    // becomes nullopt and must leave the set empty.
    const auto resolved = [] (const juce::String& name) -> std::optional<juce::String> {
        juce::NamedValueSet values;
        if (! FilesView::resolveAppFunction (name, values))
        {
            EXPECT_EQ (values.size(), 0) << name;
            return std::nullopt;
        }
        return values[juce::Identifier (name)].toString();
    };
    EXPECT_EQ (resolved ("APP_computerDrives"), "%THIS_PC%");
    EXPECT_EQ (resolved ("APP_databaseSeparator"), "|");
    EXPECT_EQ (resolved ("APP_userMusicDirectory"),
               juce::File::getSpecialLocation (juce::File::userMusicDirectory).getFullPathName());
    // With nothing behind the colon the text itself comes back as the value.
    EXPECT_EQ (resolved ("APP_isEmpty:"), "APP_isEmpty:");
    EXPECT_EQ (resolved ("APP_databaseSeparator2"), std::nullopt);
    EXPECT_EQ (resolved ("APP_computerDrives2"), std::nullopt);
    EXPECT_EQ (resolved ("fileName"), std::nullopt);
}

TEST_F (FilesViewTest, TheRootTextsFunctionsAreResolvedWhenItIsSet)
{
    makeFile (temp.folder, "loop.wav");
    // Just the last part of the path is added, which relies on the temp folder lying directly in
    // the system's temp directory.
    const auto rootText = "{{APP_tempDirectory}}/" + temp.folder.getFileName();
    view.setup (rootText, "*.wav", {}, true, false);

    // The view keeps the resolved path, not the text with the function in it.
    EXPECT_EQ (view.getRootFolder(),
               juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName() + "/" + temp.folder.getFileName());
    EXPECT_EQ (column (view, "fileName"), Rows ("loop.wav"));
}

// A fixture of its own, because the artwork folder is looked up in the program's user folder,
// which has to lie in this fixture's temp folder for the test to fill it.
class FilesViewArtworksTest : public collection_testing::CollectionFixture
{
};

TEST_F (FilesViewArtworksTest, TheArtworkFoldersLieInTheProgramsUserFolder)
{
    const auto artworks = temp.folder.getChildFile ("Samples").getChildFile ("_artworks");
    ASSERT_TRUE (artworks.createDirectory());
    makeFile (artworks, "pack-1.png");
    FilesView view;
    view.setup ("{{APP_sampleArtworks}}", "*.png", {}, true, false);

    // The function leads to Samples/_artworks below that folder, the path made above.
    EXPECT_EQ (view.getRootFolder(), artworks.getFullPathName());
    EXPECT_EQ (column (view, "fileName"), Rows ("pack-1.png"));
    EXPECT_EQ (view.getValue (0, "isPictureFile"), "1");
}
} // namespace
