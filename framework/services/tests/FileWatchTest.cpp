/*
 * Exercises fileWatch on a real temporary folder, with listeners that record what they hear. A
 * typical test adds a watch, starts the watcher, changes files and blocks until a chosen event is
 * recorded. Events arrive on another thread, so the recorded list is guarded by a lock and
 * signalled through a condition variable. That something is not reported is shown by a marker file
 * written afterwards. The watcher is shared by the whole process, so the fixture shuts it down
 * after each test.
 */
#include "framework/services/FileWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Written in place (JUCE's replaceWithText writes a temporary file and renames it).
bool writeFile (const juce::File& file, const char* text)
{
    std::ofstream out (file.getFullPathName().toStdString());
    out << text;
    // A file that could not be opened leaves the stream failed, so the caller's assertion ends the
    // test before it waits for an event that cannot come.
    return out.good();
}

struct Event
{
    std::string filename;
    efsw::Action action;
    std::string oldFilename;

    // Compares all three fields, so an expected Add or Delete must also have an empty old name.
    bool operator== (const Event&) const = default;
};

// Drops the watch id and the directory, so tests that share one listener between two watches must
// tell events apart by file name.
class RecordingListener : public efsw::FileWatchListener
{
public:
    void handleFileAction (efsw::WatchID, const std::string&, const std::string& filename, efsw::Action action,
                           std::string oldFilename) override
    {
        std::lock_guard guard (lock);
        events.push_back ({ filename, action, oldFilename });
        changed.notify_all();
    }

    /** Waits (bounded) until an event for the file has come; the events up to it. */
    std::vector<Event> waitFor (const std::string& filename, efsw::Action action)
    {
        std::unique_lock guard (lock);
        // The condition is tested under the lock before the first wait, so an event that came
        // earlier is found too. A timeout is not reported: the caller gets what was recorded so
        // far and has to check it.
        changed.wait_for (guard, std::chrono::seconds (10), [&] {
            return std::any_of (events.begin(), events.end(), [&] (auto& e) { return e.filename == filename && e.action == action; });
        });
        // Copied while the lock is held, so the caller can walk through the list while more events
        // come in. It may also hold events recorded after the awaited one.
        return events;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Event> events;
};

class FileWatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only picks an unused name; the folder itself is made by the next line.
        folder = juce::File::createTempFile ("watch");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override
    {
        // Goes first, so that the watcher has let go before the folder is deleted and the
        // fixture's listener is destroyed.
        fileWatch::shutdown();
        folder.deleteRecursively();
    }

    bool contains (const std::vector<Event>& events, const Event& e)
    {
        return std::find (events.begin(), events.end(), e) != events.end();
    }

    juce::File folder;
    RecordingListener listener;
};

TEST_F (FileWatchTest, CreateModifyDeleteAndRenameAreSeen)
{
    ASSERT_GE (fileWatch::addWatch (folder.getFullPathName(), &listener), 0);
    fileWatch::start();

    auto file = folder.getChildFile ("take.wav");
    ASSERT_TRUE (writeFile (file, "one"));
    ASSERT_TRUE (file.appendText ("two"));
    ASSERT_TRUE (file.moveFileTo (folder.getChildFile ("renamed.wav")));
    ASSERT_TRUE (folder.getChildFile ("renamed.wav").deleteFile());

    // The deletion is the last change made, so once it is recorded the earlier events are in the
    // list as well.
    auto events = listener.waitFor ("renamed.wav", efsw::Delete);
    EXPECT_TRUE (contains (events, { "take.wav", efsw::Add, "" }));
    EXPECT_TRUE (contains (events, { "take.wav", efsw::Modified, "" }));
    // A rename inside the watched folder comes as one event under the new name, not as a deletion
    // and an addition.
    EXPECT_TRUE (contains (events, { "renamed.wav", efsw::Moved, "take.wav" }));
    EXPECT_TRUE (contains (events, { "renamed.wav", efsw::Delete, "" }));
}

TEST_F (FileWatchTest, ChangesInsideASubFolderAreNotSeen)
{
    // Made before the watch is added, so its own creation is not among the events.
    auto sub = folder.getChildFile ("sub");
    ASSERT_TRUE (sub.createDirectory());
    ASSERT_GE (fileWatch::addWatch (folder.getFullPathName(), &listener), 0);
    fileWatch::start();

    ASSERT_TRUE (writeFile (sub.getChildFile ("inner.txt"), "x"));
    // Events of one watcher arrive in order: once the marker is seen, an event of
    // the sub-folder would have been seen before it.
    ASSERT_TRUE (writeFile (folder.getChildFile ("marker"), "m"));

    auto events = listener.waitFor ("marker", efsw::Add);
    // Needed for the loop below to mean anything: after a timeout the list could be empty and the
    // loop would pass.
    ASSERT_TRUE (contains (events, { "marker", efsw::Add, "" }));
    for (auto& e : events)
        EXPECT_NE (e.filename, "inner.txt");
}

TEST_F (FileWatchTest, RemovedWatchReportsNothingMore)
{
    // Lies inside the other watched folder. That watch does not look into sub-folders, so only the
    // removed watch could report "unseen".
    auto other = folder.getChildFile ("other");
    ASSERT_TRUE (other.createDirectory());
    auto removed = fileWatch::addWatch (other.getFullPathName(), &listener);
    ASSERT_GE (removed, 0);
    ASSERT_GE (fileWatch::addWatch (folder.getFullPathName(), &listener), 0);
    fileWatch::start();
    fileWatch::removeWatch (removed);

    ASSERT_TRUE (writeFile (other.getChildFile ("unseen"), "x"));
    ASSERT_TRUE (writeFile (folder.getChildFile ("marker"), "m"));
    for (auto& e : listener.waitFor ("marker", efsw::Add))
        EXPECT_NE (e.filename, "unseen");
}

TEST_F (FileWatchTest, BadWatchesAreRefusedWithErrorCodes)
{
    EXPECT_EQ (fileWatch::addWatch (folder.getChildFile ("missing").getFullPathName(), &listener), efsw::Errors::FileNotFound);
    // Asks for a recursive watch, which is refused. It leaves nothing behind, as the plain watch
    // on the same folder succeeds right after.
    EXPECT_EQ (fileWatch::getWatcher()->addWatch (folder.getFullPathName().toStdString(), &listener, true), efsw::Errors::Unspecified);
    ASSERT_GE (fileWatch::addWatch (folder.getFullPathName(), &listener), 0);
    EXPECT_EQ (fileWatch::addWatch (folder.getFullPathName(), &listener), efsw::Errors::FileRepeated);
}

TEST_F (FileWatchTest, TwoThreadsGetTheSameWatcher)
{
    fileWatch::shutdown();
    // Each thread writes its own slot and both are joined before the slots are read, so no lock is
    // needed.
    std::shared_ptr<efsw::FileWatcher> seen[2];
    std::thread a ([&] { seen[0] = fileWatch::getWatcher(); });
    std::thread b ([&] { seen[1] = fileWatch::getWatcher(); });
    a.join();
    b.join();
    ASSERT_NE (seen[0], nullptr);
    EXPECT_EQ (seen[0], seen[1]);
}

TEST_F (FileWatchTest, ShutdownWithoutWatcherDoesNothingAndUseCreatesANewOne)
{
    fileWatch::shutdown();
    fileWatch::shutdown();
    EXPECT_NE (fileWatch::getWatcher(), nullptr);
}

/** Waits in its first call until the test releases it, as a listener that waits
    for the message thread would. It gives up by itself after a long time, so that
    code which waits for it without limit fails the test instead of hanging it. */
class WaitingListener : public RecordingListener
{
public:
    void handleFileAction (efsw::WatchID id, const std::string& dir, const std::string& filename, efsw::Action action,
                           std::string oldFilename) override
    {
        // The two counters enclose the whole call, recording included; when they are equal, no
        // call is under way.
        ++callsStarted;
        // exchange() gives the old value, so exactly one call takes this branch and later ones go
        // straight to recording.
        if (! calledOnce.exchange (true))
        {
            called.signal();
            // False after 15 seconds without a release, which lets a test tell its own release
            // from the listener giving up.
            releasedByTest = released.wait (15000);
            returned.signal();
        }
        RecordingListener::handleFileAction (id, dir, filename, action, oldFilename);
        ++callsEnded;
    }

    std::atomic<bool> calledOnce { false }, releasedByTest { false };
    std::atomic<int> callsStarted { 0 }, callsEnded { 0 };
    // The last two are manual-reset events and stay signalled; "called" is reset by the wait that
    // sees it.
    juce::WaitableEvent called, released { true }, returned { true };
};

TEST_F (FileWatchTest, RemovingAWatchDoesNotWaitForeverForAListenerThatWaitsForTheRemover)
{
    WaitingListener waiting;
    auto id = fileWatch::addWatch (folder.getFullPathName(), &waiting);
    ASSERT_GE (id, 0);
    fileWatch::start();
    ASSERT_TRUE (writeFile (folder.getChildFile ("first"), "x"));
    ASSERT_TRUE (waiting.called.wait (20000));

    EXPECT_FALSE (fileWatch::removeWatch (id)) << "the call is still under way";
    waiting.released.signal();
    // Longer than the listener's own 15 seconds, so a removal that waited for the listener shows
    // up in the check below instead of a timeout here.
    ASSERT_TRUE (waiting.returned.wait (20000));
    EXPECT_TRUE (waiting.releasedByTest.load()) << "the removal waited for the listener";

    // The removed watch hears nothing more: a marker in another watched folder
    // arrives after anything the removed one would have reported.
    auto other = folder.getChildFile ("other");
    ASSERT_TRUE (other.createDirectory());
    ASSERT_GE (fileWatch::addWatch (other.getFullPathName(), &listener), 0);
    ASSERT_TRUE (writeFile (folder.getChildFile ("second"), "x"));
    ASSERT_TRUE (writeFile (other.getChildFile ("marker"), "m"));
    listener.waitFor ("marker", efsw::Add);
    // "returned" is signalled before the event is recorded, so the list must still be waited for.
    for (auto& e : waiting.waitFor ("first", efsw::Add))
        EXPECT_NE (e.filename, "second");
}

TEST_F (FileWatchTest, RemovalThatReturnsTrueFindsNoCallUnderWay)
{
    WaitingListener waiting;
    auto id = fileWatch::addWatch (folder.getFullPathName(), &waiting);
    ASSERT_GE (id, 0);
    fileWatch::start();
    ASSERT_TRUE (writeFile (folder.getChildFile ("first"), "x"));
    ASSERT_TRUE (waiting.called.wait (20000));

    // Released from elsewhere while the removal may be waiting: whenever it
    // answers true, the call has ended.
    std::thread releaser ([&] { waiting.released.signal(); });
    const bool idle = fileWatch::removeWatch (id);
    releaser.join();
    // Timing decides which answer comes, and both are accepted. Only true makes a promise: every
    // call that started has ended.
    EXPECT_TRUE (! idle || waiting.callsEnded.load() == waiting.callsStarted.load());
    ASSERT_TRUE (waiting.returned.wait (20000));
}

TEST_F (FileWatchTest, HeldWatcherOutlivesTheShutdown)
{
    auto watcher = fileWatch::getWatcher();
    fileWatch::shutdown();
    // The old watcher is still held here, so the new one cannot have been given the same address
    // by chance.
    EXPECT_NE (fileWatch::getWatcher(), watcher) << "a new one after the shutdown";

    ASSERT_GE (watcher->addWatch (folder.getFullPathName().toStdString(), &listener), 0);
    // Started through the held pointer, because getWatcher() now hands out the other one.
    watcher->watch();
    ASSERT_TRUE (writeFile (folder.getChildFile ("seen"), "x"));
    auto events = listener.waitFor ("seen", efsw::Add);
    EXPECT_TRUE (contains (events, { "seen", efsw::Add, "" }));
}

TEST_F (FileWatchTest, LostEventsAreReportedAsARescan)
{
    const int queueLimit = juce::File ("/proc/sys/fs/inotify/max_queued_events").loadFileAsString().trim().getIntValue();
    // An unreadable file gives 0, which would leave the loop below too short to overflow anything.
    ASSERT_GT (queueLimit, 0);

    WaitingListener waiting;
    ASSERT_GE (fileWatch::addWatch (folder.getFullPathName(), &waiting), 0);
    fileWatch::start();
    ASSERT_TRUE (writeFile (folder.getChildFile ("first"), "x"));
    ASSERT_TRUE (waiting.called.wait (20000));

    // The watcher reads nothing while its listener waits: overflow its queue.
    // Two files in turn, since the system merges repeats of the same event.
    std::ofstream a (folder.getChildFile ("a").getFullPathName().toStdString());
    std::ofstream b (folder.getChildFile ("b").getFullPathName().toStdString());
    // Makes one write more than the queue holds: a limit of 16384 gives 16385 writes. Each
    // character is flushed, as buffered ones would reach the file in a single write.
    for (int i = 0; i <= queueLimit; ++i)
    {
        (i % 2 == 0 ? a : b) << 'x' << std::flush;
    }
    waiting.released.signal();

    // A rescan has no file name, since the lost events can no longer be tied to a file.
    auto events = waiting.waitFor ("", efsw::Rescan);
    EXPECT_TRUE (contains (events, { "", efsw::Rescan, "" }));
}
} // namespace
