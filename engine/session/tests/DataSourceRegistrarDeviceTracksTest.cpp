/*
 * Checks how the registrar turns the video device list into sampleTracks rows whose
 * videoCategoryId is -1. RegistrarDeviceList plays the video subsystem's source, and
 * RegistrarDeviceTracks takes a snapshot of the resulting rows and ids, so most tests compare
 * snapshots from before and after a change. A list that is registered and filled when the
 * registrar is created must be applied by createInstance itself. Later changes arrive as posted
 * messages, so the tests flush those before they read the table. The last test holds a transaction
 * open on a second thread and moves a manual timer to trigger the retry.
 */
#include "engine/session/tests/DataSourceRegistrarTestSupport.h"
#include "engine/session/tests/PackTestSupport.h"

#include "foundation/core/TimerSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <map>
#include <optional>
#include <vector>

namespace registrar_test
{
using quelbrane_engine::DataSourceRegistrar;

/** The video subsystem's device list, as the registrar reads it. */
class RegistrarDeviceList
{
public:
    explicit RegistrarDeviceList (sorvane::DataSourceRegistry& registryToUse) : registry (registryToUse) {}
    // The body runs before the member source is destroyed, so the registry is told while the
    // source still exists. It also runs when registerNow was never called.
    ~RegistrarDeviceList() { registry.unregisterSource (source); }

    void registerNow() { registry.registerDataSource (source); }

    void show (const juce::StringArray& names)
    {
        source.clear();
        for (const auto& name : names)
        {
            juce::NamedValueSet item;
            item.set ("default", name);
            source.addEntry (item);
        }
        // The notice is posted, not delivered here, so a registered list's change is followed only
        // after the caller pumps messages.
        source.postDataChanged();
    }

    sorvane::DataSourceRegistry& registry;
    sorvane::DataSource source { DataSourceRegistrar::videoDevicesUri, 0, 0 };
};

/** The device tracks as "name|filePath", and their ids by name. */
struct RegistrarDeviceTracks
{
    // Sorting by id puts rows in the order they were inserted, so kept tracks come before newer
    // ones whatever their device numbers are.
    explicit RegistrarDeviceTracks (samples::Database& database)
    {
        const auto query = "SELECT name, filePath, id FROM sampleTracks WHERE videoCategoryId = -1 ORDER BY id";
        for (const auto& row : collection_testing::query (database, query))
        {
            const auto columns = juce::StringArray::fromTokens (row, "|", "");
            rows.add (columns[0] + "|" + columns[1]);
            // Two tracks of one name would leave a single id here but still two entries in rows,
            // so duplicates show up in rows.
            ids[columns[0]] = columns[2].getLargeIntValue();
        }
    }

    juce::StringArray rows;
    std::map<juce::String, int64_t> ids;
};

// The category -1 is what makes the row count as a device track, as RegistrarDeviceTracks selects
// on it; the media type plays no part in that.
int64_t registrarInsertTrack (samples::Database& database, const juce::String& name, const juce::String& path, int mediaType)
{
    return database.insertOrFail ("sampleTracks", { { "name", name },
                                                    { "filePath", path },
                                                    { "videoCategoryId", -1 },
                                                    { "mediaTypeId", mediaType },
                                                    { "typeId", 2 },
                                                    { "isUser", "1" } });
}

/** mediaTypeId, typeId, isUser, sampleSourceId, duration, bpm, beats, isSilent, videoWidth and
    videoHeight of a track, joined by "|". */
juce::String registrarLiveInputValues (samples::Database& database, int64_t id)
{
    // In SQL, joining with NULL gives NULL, so one unset column spoils the whole value and cannot
    // pass unnoticed.
    return collection_testing::queryValue (database, "SELECT mediaTypeId || '|' || typeId || '|' || isUser || '|' || sampleSourceId"
                                                     " || '|' || duration || '|' || bpm || '|' || beats || '|' || isSilent"
                                                     " || '|' || videoWidth || '|' || videoHeight FROM sampleTracks WHERE id = "
                                                         + juce::String (id));
}

struct RegistrarDeviceCase
{
    const char* name;
    /** Device tracks in the database before the registrar starts ("name|filePath"). */
    juce::StringArray tracksBefore;
    /** Whether the list is registered before the registrar (else it replaces a placeholder). */
    bool listFirst;
    /** The lists shown one after the other; none: the list is never registered. */
    std::vector<juce::StringArray> lists;
    // Expected rows in id order, not in list order.
    juce::StringArray tracksAfter;
};

// GoogleTest finds this through the row's namespace and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo (const RegistrarDeviceCase& row, std::ostream* os)
{
    *os << row.name;
}

class DataSourceRegistrarDeviceTracks : public ::testing::TestWithParam<RegistrarDeviceCase>
{
};

// Inserts the old tracks, starts the registrar before or after the first list as the case asks,
// shows the remaining lists one by one, and then checks rows, kept ids and the values of new rows.
TEST_P (DataSourceRegistrarDeviceTracks, TracksFollowTheDeviceListByNameAndKeepTheirRows)
{
    const auto& devices = GetParam();
    RegistrarWorld world (true);
    auto& database = world.database();
    juce::StringArray namesBefore;
    for (const auto& track : devices.tracksBefore)
    {
        namesBefore.add (track.upToFirstOccurrenceOf ("|", false, false));
        ASSERT_GE (registrarInsertTrack (database, namesBefore[namesBefore.size() - 1], track.fromFirstOccurrenceOf ("|", false, false),
                                         samples::SampleTrack::liveMedia),
                   0);
    }

    // The video subsystem fills its list before it registers it.
    std::optional<RegistrarDeviceTracks> previous (std::in_place, database);
    RegistrarDeviceList list (world.registry());
    const auto showFirstList = [&] {
        list.show (devices.lists.front());
        list.registerNow();
    };
    if (devices.listFirst && ! devices.lists.empty())
        showFirstList();
    auto& registrar = DataSourceRegistrar::createInstance ({ false, true, nullptr });
    if (! devices.listFirst && ! devices.lists.empty())
    {
        // Taken again after the registrar has started, so the ids compared below are those right
        // before the first list arrives.
        previous.emplace (database);
        showFirstList();
    }
    // Checked before any message is pumped: registering the list must switch the registrar to it
    // at once. With no list shown, it must not point at this unregistered source.
    EXPECT_EQ (registrar.getVideoDevicesSource() == &list.source, ! devices.lists.empty());
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages (2));
    // Starts at 1 because showFirstList has already shown entry 0; with no lists the loop does not
    // run.
    for (size_t i = 1; i < devices.lists.size(); ++i)
    {
        // Only the state just before the last list is kept, so the id check covers that final
        // step.
        previous.emplace (database);
        list.show (devices.lists[i]);
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages (2));
    }

    const RegistrarDeviceTracks after (database);
    EXPECT_EQ (after.rows, devices.tracksAfter);
    // A track that stays keeps its row, so a pad that plays it keeps it.
    for (const auto& [name, id] : after.ids)
    {
        // A name without an earlier row is a new device and has no id to compare.
        if (auto found = previous->ids.find (name); found != previous->ids.end())
        {
            EXPECT_EQ (id, found->second) << name;
        }
    }
    // The rows the registrar made carry the live-input values.
    for (const auto& [name, id] : after.ids)
    {
        // Tracks inserted by the test carry the test's own values, so they are left out.
        if (! namesBefore.contains (name))
        {
            // The fields follow the order of the query: media type 3, type 2, user flag 1, source
            // 3, and so on. Four beats at 120 bpm last two seconds, which agrees with the duration
            // 2.0.
            EXPECT_EQ (registrarLiveInputValues (database, id), "3|2|1|3|2.0|120.0|4|1|-1|-1") << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table, DataSourceRegistrarDeviceTracks,
    ::testing::Values (
        RegistrarDeviceCase { "ThreeDevicesAtStart", {}, true, { { "Cam A", "Cam B", "Cam C" } },
                              { "Cam A|device://1", "Cam B|device://2", "Cam C|device://3" } },
        RegistrarDeviceCase { "StartKeepsTheTracksOfListedDevices", { "Kept Before|device://1", "Gone|device://2" }, true,
                              { { "Kept Before", "Cam B" } }, { "Kept Before|device://1", "Cam B|device://2" } },
        RegistrarDeviceCase { "AListRegisteredLaterReplacesThePlaceholder", { "Gone|device://1" }, false, { { "Cam A" } },
                              { "Cam A|device://1" } },
        RegistrarDeviceCase { "AVanishedDeviceLosesOnlyItsTrack", {}, false, { { "Cam A", "Cam B", "Cam C" }, { "Cam A", "Cam C" } },
                              { "Cam A|device://1", "Cam C|device://2" } },
        RegistrarDeviceCase { "ANewDeviceGetsItsPositionPlusOne", {}, false, { { "Cam A" }, { "Cam A", "Cam B" } },
                              { "Cam A|device://1", "Cam B|device://2" } },
        RegistrarDeviceCase { "ANewDeviceBeforeAKeptOneGetsATrack", {}, false, { { "Cam A" }, { "Cam B", "Cam A" } },
                              { "Cam A|device://2", "Cam B|device://1" } },
        RegistrarDeviceCase { "TwoDevicesSwapPlacesKeepingTheirRows", {}, false, { { "Cam A", "Cam B" }, { "Cam B", "Cam A" } },
                              { "Cam A|device://2", "Cam B|device://1" } },
        RegistrarDeviceCase { "AMovedDeviceKeepsItsRow", {}, false, { { "Cam A", "Cam B", "Cam C" }, { "Cam C", "Cam A" } },
                              { "Cam A|device://2", "Cam C|device://1" } },
        RegistrarDeviceCase { "AtStartAKeptTrackFollowsItsDevice", { "Cam B|device://1" }, true, { { "Cam A", "Cam B" } },
                              { "Cam B|device://2", "Cam A|device://1" } },
        RegistrarDeviceCase { "ANamelessDeviceGetsNoTrack", {}, false, { { "", "Cam B" } }, { "Cam B|device://2" } },
        RegistrarDeviceCase { "TwoDevicesOfOneNameGetOneTrack", {}, false, { { "Cam A", "Cam A" } }, { "Cam A|device://1" } },
        RegistrarDeviceCase { "AnEmptyListRemovesEveryTrack", { "Kept Before|device://1" }, true, { {} }, {} },
        RegistrarDeviceCase { "NoListYetLeavesTheTracks", { "Kept Before|device://1" }, false, {}, { "Kept Before|device://1" } }),
    [] (const auto& info) { return std::string (info.param.name); });

// A device track may point at a real file on disk. Dropping the track must delete the row only,
// with the file and its content left as they were.
TEST (DataSourceRegistrarDeviceTrackFiles, AVanishedDevicesTrackGoesWithoutItsFile)
{
    RegistrarWorld world (true);
    const auto media = world.temp.folder.getChildFile ("Samples").getChildFile ("Old Camera.mov");
    ASSERT_TRUE (media.create().wasOk());
    ASSERT_TRUE (media.replaceWithText ("frames"));
    ASSERT_GE (registrarInsertTrack (world.database(), "Old Camera", media.getFullPathName(), samples::SampleTrack::videoMedia), 0);

    RegistrarDeviceList list (world.registry());
    list.registerNow();
    list.show ({ "Cam A" });
    // No flush follows, so the list has to be applied before createInstance returns.
    DataSourceRegistrar::createInstance ({ false, true, nullptr });

    EXPECT_EQ (RegistrarDeviceTracks (world.database()).rows, juce::StringArray ({ "Cam A|device://1" }));
    EXPECT_TRUE (media.existsAsFile());
    EXPECT_EQ (media.loadFileAsString(), "frames");
}

// Unlike an empty list, which removes every track, a list that is unregistered must leave both
// rows and ids unchanged.
TEST (DataSourceRegistrarDeviceTrackFiles, AListGoingAwayLeavesTheTracksAndIsNoLongerFollowed)
{
    RegistrarWorld world (true);
    auto list = std::make_unique<RegistrarDeviceList> (world.registry());
    list->registerNow();
    list->show ({ "Cam A", "Cam B" });
    auto& registrar = DataSourceRegistrar::createInstance ({ false, true, nullptr });
    const RegistrarDeviceTracks before (world.database());
    ASSERT_EQ (before.rows, juce::StringArray ({ "Cam A|device://1", "Cam B|device://2" }));

    // Destroying the object unregisters its source, so the registrar must let go of the pointer,
    // as checked below.
    list.reset();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages (2));

    EXPECT_EQ (registrar.getVideoDevicesSource(), nullptr);
    const RegistrarDeviceTracks after (world.database());
    EXPECT_EQ (after.rows, before.rows);
    EXPECT_EQ (after.ids, before.ids);
}
// Pads refer to tracks by id, so they survive only if the registrar updates rows in place. The
// lists go from "A, B" to "B, A" to "A", which gives Cam A the paths 1, 2 and 1 again under one
// id.
TEST (DataSourceRegistrarDeviceTrackFiles, APadOnAListedDeviceKeepsItsTrackAcrossListsAndRestarts)
{
    RegistrarWorld world (true);
    RegistrarDeviceList list (world.registry());
    list.show ({ "Cam A", "Cam B" });
    list.registerNow();
    DataSourceRegistrar::createInstance ({ false, true, nullptr });
    const RegistrarDeviceTracks listed (world.database());
    ASSERT_EQ (listed.ids.size(), 2u);

    const auto grid = pack_testing::insertGrid (pack_testing::insertSession (pack_testing::insertPack ("Cameras", 120.0), 2, 1, true), 0);
    const auto padOnA = pack_testing::insertPad (grid, listed.ids.at ("Cam A"), 0, 0);
    const auto padOnB = pack_testing::insertPad (grid, listed.ids.at ("Cam B"), 1, 0);
    ASSERT_GE (padOnA, 0);
    ASSERT_GE (padOnB, 0);
    // Gives an empty string once the pad's row is gone, which the last check relies on.
    const auto trackOfPad = [&] (int64_t pad) {
        return collection_testing::queryValue (world.database(), "SELECT sampleTrackId FROM samplePads WHERE id = " + juce::String (pad));
    };

    // Swapped devices swap paths; the pads stay on their devices' tracks.
    list.show ({ "Cam B", "Cam A" });
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages (2));
    EXPECT_EQ (trackOfPad (padOnA), juce::String (listed.ids.at ("Cam A")));
    EXPECT_EQ (trackOfPad (padOnB), juce::String (listed.ids.at ("Cam B")));
    EXPECT_EQ (RegistrarDeviceTracks (world.database()).rows, juce::StringArray ({ "Cam A|device://2", "Cam B|device://1" }));

    list.show ({ "Cam A" });
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages (2));
    // The next start (a new session) finds the same list.
    DataSourceRegistrar::deleteInstance();
    DataSourceRegistrar::createInstance ({ false, true, nullptr });

    EXPECT_EQ (RegistrarDeviceTracks (world.database()).rows, juce::StringArray ("Cam A|device://1"));
    EXPECT_EQ (trackOfPad (padOnA), juce::String (listed.ids.at ("Cam A")));
    // The vanished device's track went, and the database takes its pads with it.
    EXPECT_EQ (trackOfPad (padOnB), juce::String());
}

// While another thread holds the connection, a list change must be put off to a timer, not waited
// for, and then applied in full by the retry.
TEST (DataSourceRegistrarBusyDatabase, ADeviceListChangeDuringAnotherThreadsWriteLeavesTheMessageThreadFreeAndIsFollowedAfterIt)
{
    // Installed before the registrar exists, so its retry lands in this source and runs only when
    // the test advances it.
    core::ManualTimerSource timers;
    core::ScopedTimerSource useTimers (timers);
    RegistrarWorld world (true);
    RegistrarDeviceList list (world.registry());
    list.show ({ "Cam A" });
    list.registerNow();
    DataSourceRegistrar::createInstance ({ false, true, nullptr });
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages (2));
    const RegistrarDeviceTracks before (world.database());
    ASSERT_EQ (before.rows, juce::StringArray ("Cam A|device://1"));
    ASSERT_EQ (timers.getNumPendingCalls(), 0);

    // The first flag says that the write is open, the second lets the writer commit. Together they
    // keep the transaction open for exactly the part under test.
    std::atomic<bool> writing { false }, release { false };
    std::thread writer ([&] {
        samples::Database::Transaction transaction (world.database());
        world.database().insertOrFail ("sampleKey", { { "name", "Registrar Busy Key" } });
        writing = true;
        quelbrane_testing::waitUntil ([&] { return release.load(); });
        transaction.commit();
    });
    // Stored, not asserted here: a failing ASSERT would return while the thread is still joinable,
    // and that ends the program.
    const bool writeOpen = quelbrane_testing::waitUntil ([&] { return writing.load(); });
    // The list's notification finds the connection taken and leaves the message thread free.
    list.show ({ "Cam B", "Cam A" });
    const bool messageThreadFree = quelbrane_testing::flushPostedMessages (3);
    const auto retriesWaiting = timers.getNumPendingCalls();
    release = true;
    writer.join();

    ASSERT_TRUE (writeOpen);
    EXPECT_TRUE (messageThreadFree);
    EXPECT_EQ (retriesWaiting, 1);
    // The writer has committed, but the manual timer has not moved, so the old tracks must still
    // be there.
    EXPECT_EQ (RegistrarDeviceTracks (world.database()).rows, before.rows);

    // Runs the waiting retry within this call, so the table can be read straight afterwards
    // without a flush.
    timers.advance (DataSourceRegistrar::busyRetryIntervalMs);

    const RegistrarDeviceTracks after (world.database());
    EXPECT_EQ (after.rows, juce::StringArray ({ "Cam A|device://2", "Cam B|device://1" }));
    EXPECT_EQ (after.ids.at ("Cam A"), before.ids.at ("Cam A"));
    EXPECT_EQ (timers.getNumPendingCalls(), 0);
}
} // namespace registrar_test
