#pragma once

#include "database/sqlite/Database.h"
#include "foundation/core/TimerSource.h"
#include "skin/core/DataSource.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace samples
{
class Database;
}

namespace vorx
{
class MiniFx;
}

namespace quelbrane_engine
{
/** Publishes to the skin the lists the engine's focused objects work with, as data sources
    of the skin's registry: the effect kinds of the column mini effect ("data://focusedFxNames",
    for the focused effect slot), and, once for the loop and once for the drum focused pad,
    the sample database's instruments, types, keys and, in the video edition, video
    categories ("data://focusedSample{Instruments,Types,Keys,VideoCategories}{loop,drum}").
    Every item has the one property "default" (the name).

    In the video edition it also keeps one live-input track ("sampleTracks" row with
    "videoCategoryId" -1) per device of the source "data://video/devices", reconciled by
    name: a device's track keeps its row (and so the pads that use it) for as long as the
    device is listed, and its "filePath" ("device://" and the position from 1) follows the
    device's position; the track of a vanished device is removed (never a media file), a new
    device gets a new track, a device without a name none.

    One per process: the session makes it (`createInstance`) once the database is open and
    deletes it (`deleteInstance`) when it goes; both under one lock. Without an open
    database the table sources stay empty, nothing listens to the database and the device
    tracks are left alone.

    Threads: construction, destruction, refreshes and the device source's notifications on
    the message thread. The database tells of changes to "sampleInstrument" and
    "sampleVideoCategory" on the writing thread, maybe inside its transaction, where the
    connection may not be used and the sources must not be touched: that only raises a flag
    and posts the refresh to the message thread. The message thread reads the rows only once
    it has the connection to itself (no transaction open anywhere, so it reads committed
    rows); while another thread's transaction holds the connection it does not wait for it
    but looks again every `busyRetryIntervalMs`. The device list's notifications take the
    same path. Construction and destruction do wait for the connection (the fills and the
    first device reconciliation at construction, the listener removal at destruction), so
    at most for the end of a transaction another thread has open.

    Bases: the table and data-source listener interfaces; juce::AsyncUpdater to carry a
    table change from the writing thread (or a registration on another thread) to the
    message thread; core::PumpedTimer for the retry while the connection is taken, so tests
    drive it with a manual timer source. */
class DataSourceRegistrar : public sqlite_wrapper::Database::TableListener,
                            public sorvane::DataSourceListener,
                            private juce::AsyncUpdater,
                            private core::PumpedTimer
{
public:
    struct Setup
    {
        /** The per-column effect switch: without it there is no effect names source. */
        bool columnEffects = false;
        /** The video edition: video category sources and device tracks. */
        bool videoEdition = false;
        /** The mini effect of effect slot 1 (the first column's), whose list of effect
            kinds the names source shows; read only while the registrar is made (the list
            is kept). May be null. */
        const vorx::MiniFx* effectKinds = nullptr;
    };

    static constexpr const char* focusedFxNamesUri = "data://focusedFxNames";
    static constexpr const char* videoDevicesUri = "data://video/devices";
    /** How long a refresh that found the database inside a write waits before it looks again. */
    static constexpr int busyRetryIntervalMs = 50;

    /** Makes the process-wide registrar unless one exists; answers the one that exists
        afterwards. Registers its sources with the skin's registry (made when missing) and
        listens to the sample collection's database (none when it is not open). Message
        thread, as the session calls it: the instance pointer is not guarded against a
        deletion on another thread. */
    static DataSourceRegistrar& createInstance (const Setup& setup);
    /** The registrar, or null. Message thread: the answer is only good until
        `deleteInstance`, which that thread calls. */
    static DataSourceRegistrar* getInstanceWithoutCreating() noexcept;
    /** Deletes the registrar, if any: its sources leave the registry and are deleted.
        Message thread. */
    static void deleteInstance();

    ~DataSourceRegistrar() override;

    /** Refill the sources from the effect kinds read at construction, or from the database.
        Message thread. */
    void refreshFocusedFxNames();
    void refreshInstruments();
    void refreshTypes();
    void refreshKeys();
    void refreshVideoCategories();

    /** Makes the device tracks follow the device list by name (video edition), their paths
        the devices' positions. Message thread; waits for the connection (the registrar's
        own notifications reach it only once the connection is free). Nothing without a
        database, without a registry or while the list is the registry's placeholder. */
    void syncVideoDeviceTracks();

    /** The source the registrar follows for the devices; null when none. Message thread. */
    sorvane::DataSourceBase* getVideoDevicesSource() const noexcept { return videoDevices; }

    // sqlite_wrapper::Database::TableListener: the writing thread.
    void tableChanged (int operation, const juce::String& databaseName, const juce::String& tableName,
                       int64_t rowId) override;

    // sorvane::DataSourceListener (the device source): message thread; dataSourceReplaced on the
    // thread that registers the list.
    void dataSourceChanged (sorvane::DataSourceBase& source) override;
    void dataSourceReplaced (sorvane::DataSourceBase& oldSource, sorvane::DataSourceBase& replacement) override;
    void dataSourceDeleted (sorvane::DataSourceBase& source) override;

private:
    explicit DataSourceRegistrar (const Setup& setup);

    using SourcePair = std::array<std::unique_ptr<sorvane::DataSource>, 2>;

    void createSource (std::unique_ptr<sorvane::DataSource>& slot, const juce::String& uri);
    void createPair (SourcePair& pair, const juce::String& uriStem);
    void deletePair (SourcePair& pair);
    void deleteSource (std::unique_ptr<sorvane::DataSource>& slot);
    void refreshPair (SourcePair& pair, const juce::String& table, bool nonNegativeIdsOnly);

    /** Refreshes the sources of the tables flagged as changed, and the device tracks when
        the list changed, once the connection is free. */
    void refreshChangedTables();
    void handleAsyncUpdate() override;
    void timerCallback() override;

    const bool videoEdition;
    samples::Database* const database;
    /** The mini effect's kinds (name, available), read once at construction. */
    std::vector<std::pair<juce::String, bool>> effectKinds;

    std::unique_ptr<sorvane::DataSource> focusedFxNames;
    SourcePair instruments, videoCategories, keys, types;
    sorvane::DataSourceBase* videoDevices = nullptr;

    // Raised by tableChanged on the writing thread, taken by refreshChangedTables on the
    // message thread: an atomic exchange, so a change after the take posts again.
    // devicesChanged is raised by the device list's notifications (message thread, or the
    // thread that registers the list) and taken the same way.
    std::atomic<bool> instrumentsChanged { false }, videoCategoriesChanged { false }, devicesChanged { false };

    static std::recursive_mutex instanceLock;
    static bool creating;
    static std::atomic<DataSourceRegistrar*> instance;

    JUCE_DECLARE_NON_COPYABLE (DataSourceRegistrar)
};
} // namespace quelbrane_engine
