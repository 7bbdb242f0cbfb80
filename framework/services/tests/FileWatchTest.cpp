#include "framework/services/FileWatch.h"

#include <gtest/gtest.h>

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
    return out.good();
}

struct Event
{
    std::string filename;
    efsw::Action action;
    std::string oldFilename;

    bool operator== (const Event&) const = default;
};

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
        changed.wait_for (guard, std::chrono::seconds (10), [&] {
            return std::any_of (events.begin(), events.end(), [&] (auto& e) { return e.filename == filename && e.action == action; });
        });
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
        folder = juce::File::createTempFile ("watch");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override
    {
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

    auto events = listener.waitFor ("renamed.wav", efsw::Delete);
    EXPECT_TRUE (contains (events, { "take.wav", efsw::Add, "" }));
    EXPECT_TRUE (contains (events, { "take.wav", efsw::Modified, "" }));
    EXPECT_TRUE (contains (events, { "renamed.wav", efsw::Moved, "take.wav" }));
    EXPECT_TRUE (contains (events, { "renamed.wav", efsw::Delete, "" }));
}

TEST_F (FileWatchTest, ChangesInsideASubFolderAreNotSeen)
{
    auto sub = folder.getChildFile ("sub");
    ASSERT_TRUE (sub.createDirectory());
    ASSERT_GE (fileWatch::addWatch (folder.getFullPathName(), &listener), 0);
    fileWatch::start();

    ASSERT_TRUE (writeFile (sub.getChildFile ("inner.txt"), "x"));
    // Events of one watcher arrive in order: once the marker is seen, an event of
    // the sub-folder would have been seen before it.
    ASSERT_TRUE (writeFile (folder.getChildFile ("marker"), "m"));

    auto events = listener.waitFor ("marker", efsw::Add);
    ASSERT_TRUE (contains (events, { "marker", efsw::Add, "" }));
    for (auto& e : events)
        EXPECT_NE (e.filename, "inner.txt");
}

TEST_F (FileWatchTest, RemovedWatchReportsNothingMore)
{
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
    EXPECT_EQ (fileWatch::getWatcher()->addWatch (folder.getFullPathName().toStdString(), &listener, true), efsw::Errors::Unspecified);
    ASSERT_GE (fileWatch::addWatch (folder.getFullPathName(), &listener), 0);
    EXPECT_EQ (fileWatch::addWatch (folder.getFullPathName(), &listener), efsw::Errors::FileRepeated);
}

TEST_F (FileWatchTest, TwoThreadsGetTheSameWatcher)
{
    fileWatch::shutdown();
    efsw::FileWatcher* seen[2] = {};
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
} // namespace
