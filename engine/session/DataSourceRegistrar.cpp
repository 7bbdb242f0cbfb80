#include "engine/session/DataSourceRegistrar.h"

#include "audio_engine/minifx/MiniFx.h"
#include "database/core/Collection.h"
#include "database/rows/SampleTrack.h"
#include "skin/core/DataSourceRegistry.h"

#include <cstdlib>
#include <map>

namespace quelbrane_engine
{
namespace
{
constexpr const char* registrarInstrumentTable = "sampleInstrument";
constexpr const char* registrarTypeTable = "sampleType";
constexpr const char* registrarKeyTable = "sampleKey";
constexpr const char* registrarVideoCategoryTable = "sampleVideoCategory";
constexpr const char* registrarTrackTable = "sampleTracks";
constexpr juce::int64 registrarDeviceCategory = -1;

juce::NamedValueSet registrarNamedItem (const juce::String& name)
{
    juce::NamedValueSet item;
    item.set ("default", name);
    return item;
}

/** A device track's path: "device://" and the device's position from 1. */
juce::String registrarDevicePath (int position)
{
    return "device://" + juce::String (position + 1);
}

juce::NamedValueSet registrarDeviceTrackTerms()
{
    juce::NamedValueSet terms;
    terms.set ("videoCategoryId", registrarDeviceCategory);
    return terms;
}
} // namespace

std::recursive_mutex DataSourceRegistrar::instanceLock;
bool DataSourceRegistrar::creating = false;
std::atomic<DataSourceRegistrar*> DataSourceRegistrar::instance { nullptr };

DataSourceRegistrar& DataSourceRegistrar::createInstance (const Setup& setup)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::lock_guard<std::recursive_mutex> guard (instanceLock);
    if (auto* existing = instance.load (std::memory_order_acquire))
        return *existing;
    // Making the registrar tells listeners of its sources; one of them asking for the
    // registrar to be made again is a programming error, not something to wait on.
    if (creating)
    {
        jassertfalse;
        std::abort();
    }
    creating = true;
    auto* made = new DataSourceRegistrar (setup);
    creating = false;
    instance.store (made, std::memory_order_release);
    return *made;
}

DataSourceRegistrar* DataSourceRegistrar::getInstanceWithoutCreating() noexcept
{
    return instance.load (std::memory_order_acquire);
}

void DataSourceRegistrar::deleteInstance()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::lock_guard<std::recursive_mutex> guard (instanceLock);
    delete instance.exchange (nullptr, std::memory_order_acq_rel);
}

//==============================================================================
DataSourceRegistrar::DataSourceRegistrar (const Setup& registrarSetup)
    : videoEdition (registrarSetup.videoEdition),
      database (samples::Collection::getInstance().getDatabase())
{
    // Listening comes first: a row another thread commits while the sources are filled
    // then raises its flag and is read again, instead of being lost between the fill and
    // the listening. The listener only raises a flag, so it is safe before the sources exist.
    if (database != nullptr)
    {
        if (videoEdition)
            database->addTableListener (registrarVideoCategoryTable, this);
        database->addTableListener (registrarInstrumentTable, this);
    }

    if (registrarSetup.columnEffects)
    {
        if (registrarSetup.effectKinds != nullptr)
            registrarSetup.effectKinds->getEffectNames (effectKinds);
        createSource (focusedFxNames, focusedFxNamesUri);
        refreshFocusedFxNames();
    }
    createPair (instruments, "data://focusedSampleInstruments");
    refreshInstruments();
    createPair (types, "data://focusedSampleTypes");
    refreshTypes();
    createPair (keys, "data://focusedSampleKeys");
    refreshKeys();

    if (videoEdition)
    {
        createPair (videoCategories, "data://focusedSampleVideoCategories");
        refreshVideoCategories();

        // The registry answers a placeholder while the video subsystem has not registered
        // its list yet, and hands this listener on to the real list when it comes.
        videoDevices = &sorvane::DataSourceRegistry::getInstance().getDataSource (videoDevicesUri);
        videoDevices->addListener (*this, false);
        syncVideoDeviceTracks();
    }
}

DataSourceRegistrar::~DataSourceRegistrar()
{
    stopTimerForGood();
    // The database calls its listeners under its connection lock, which removal takes: no
    // call is under way once these return, so no refresh is posted after the cancel.
    if (database != nullptr)
    {
        database->removeTableListener (registrarInstrumentTable, this);
        if (videoEdition)
            database->removeTableListener (registrarVideoCategoryTable, this);
    }
    cancelPendingUpdate();

    deleteSource (focusedFxNames);
    deletePair (instruments);
    deletePair (types);
    deletePair (keys);
    if (videoDevices != nullptr)
        videoDevices->removeListener (*this);
    videoDevices = nullptr;
    deletePair (videoCategories);
}

//==============================================================================
void DataSourceRegistrar::createSource (std::unique_ptr<sorvane::DataSource>& slot, const juce::String& uri)
{
    slot = std::make_unique<sorvane::DataSource> (uri, 0, 0);
    sorvane::DataSourceRegistry::getInstance().registerDataSource (*slot);
}

void DataSourceRegistrar::createPair (SourcePair& pair, const juce::String& uriStem)
{
    createSource (pair[0], uriStem + "loop");
    createSource (pair[1], uriStem + "drum");
}

void DataSourceRegistrar::deleteSource (std::unique_ptr<sorvane::DataSource>& slot)
{
    if (slot == nullptr)
        return;
    if (auto* registry = sorvane::DataSourceRegistry::getInstanceWithoutCreating())
        registry->unregisterSource (*slot);
    slot.reset();
}

void DataSourceRegistrar::deletePair (SourcePair& pair)
{
    for (auto& slot : pair)
        deleteSource (slot);
}

//==============================================================================
void DataSourceRegistrar::refreshFocusedFxNames()
{
    if (focusedFxNames == nullptr)
        return;
    focusedFxNames->clear();
    for (const auto& kind : effectKinds)
        focusedFxNames->addEntry (registrarNamedItem (kind.first));
    for (std::size_t i = 0; i < effectKinds.size(); ++i)
        focusedFxNames->setAvailable (static_cast<int> (i), effectKinds[i].second);
    focusedFxNames->setSelected (0, true, true);
    focusedFxNames->setPersistent (true);
    focusedFxNames->postDataChanged();
}

void DataSourceRegistrar::refreshPair (SourcePair& pair, const juce::String& table, bool nonNegativeIdsOnly)
{
    for (auto& source : pair)
    {
        if (source == nullptr)
            continue;
        source->clear();
        if (database != nullptr)
            for (const auto& row : database->selectItems (table, {}))
                if (! nonNegativeIdsOnly || row->getId() >= 0)
                    source->addEntry (registrarNamedItem (row->getValue ("name").toString()));
        source->postDataChanged();
    }
}

void DataSourceRegistrar::refreshInstruments() { refreshPair (instruments, registrarInstrumentTable, false); }
void DataSourceRegistrar::refreshTypes() { refreshPair (types, registrarTypeTable, false); }
void DataSourceRegistrar::refreshKeys() { refreshPair (keys, registrarKeyTable, false); }
void DataSourceRegistrar::refreshVideoCategories() { refreshPair (videoCategories, registrarVideoCategoryTable, true); }

//==============================================================================
void DataSourceRegistrar::tableChanged (int, const juce::String&, const juce::String& tableName, int64_t)
{
    // Writing thread, maybe inside its transaction: the connection and the sources are left
    // alone here; the message thread refreshes once the connection is free (after the
    // commit or rollback). A rolled-back change is reported again, so it refreshes too.
    if (tableName == registrarInstrumentTable)
        instrumentsChanged.store (true);
    else if (tableName == registrarVideoCategoryTable)
        videoCategoriesChanged.store (true);
    else
        return;
    triggerAsyncUpdate();
}

void DataSourceRegistrar::handleAsyncUpdate()
{
    refreshChangedTables();
}

void DataSourceRegistrar::timerCallback()
{
    refreshChangedTables();
}

void DataSourceRegistrar::refreshChangedTables()
{
    if (database == nullptr)
        return;
    // Another thread's transaction holds the connection until it ends (an import may take
    // seconds): the message thread does not wait for it, it looks again shortly. Its own
    // open transaction (a nested message loop) is not committed yet either.
    std::unique_lock<std::recursive_mutex> connection (database->getConnectionLock(), std::try_to_lock);
    if (! connection.owns_lock() || database->isInTransaction())
    {
        if (! isTimerRunning())
            startTimer (busyRetryIntervalMs);
        return;
    }
    stopTimer();
    if (instrumentsChanged.exchange (false))
        refreshInstruments();
    if (videoCategoriesChanged.exchange (false))
        refreshVideoCategories();
    if (devicesChanged.exchange (false))
        syncVideoDeviceTracks();
}

//==============================================================================
void DataSourceRegistrar::dataSourceChanged (sorvane::DataSourceBase& source)
{
    if (&source != videoDevices)
        return;
    devicesChanged.store (true);
    refreshChangedTables();
}

void DataSourceRegistrar::dataSourceReplaced (sorvane::DataSourceBase& oldSource, sorvane::DataSourceBase& replacement)
{
    if (&oldSource != videoDevices)
        return;
    videoDevices = &replacement;
    // Comes on the thread that registers the list: the tracks follow on the message thread.
    devicesChanged.store (true);
    triggerAsyncUpdate();
}

void DataSourceRegistrar::dataSourceDeleted (sorvane::DataSourceBase& source)
{
    // The list going says nothing of the devices: the tracks (and the pads that use them)
    // stay until a list is registered again.
    if (&source == videoDevices)
        videoDevices = nullptr;
}

void DataSourceRegistrar::syncVideoDeviceTracks()
{
    if (! videoEdition || database == nullptr || videoDevices == nullptr)
        return;
    // A placeholder is no device list: the video subsystem has not told any yet.
    if (auto* registry = sorvane::DataSourceRegistry::getInstanceWithoutCreating();
        registry == nullptr || registry->isPlaceholder (*videoDevices))
        return;

    // Each named device once, at its first position (a nameless one gets no track).
    std::map<juce::String, int> positions;
    juce::StringArray deviceNames;
    for (int i = 0; i < videoDevices->getNumEntries(); ++i)
    {
        const auto name = videoDevices->getValue (i, juce::String());
        if (name.isNotEmpty() && positions.emplace (name, i).second)
            deviceNames.add (name);
    }

    // A listed device keeps its track, with its id, so the pads that use it keep it; only
    // the rows of vanished devices go, never a media file.
    std::vector<std::pair<juce::int64, juce::String>> moves;
    for (const auto& track : database->selectItems (registrarTrackTable, registrarDeviceTrackTerms()))
    {
        const auto found = positions.find (track->getValue ("name").toString());
        if (found == positions.end())
        {
            samples::SampleTrack (track).removeWith (false);
            continue;
        }
        const auto path = registrarDevicePath (found->second);
        if (track->getValue ("filePath").toString() != path)
            moves.emplace_back (track->getId(), path);
    }

    // A kept track's path follows its device's position, as a new track's is made. The
    // paths are unique, so the moved ones first step aside to paths of their own and then
    // take their places: two devices swapping never meet on one path.
    if (! moves.empty())
    {
        samples::Database::Transaction transaction (*database);
        bool moved = transaction.isOpen();
        for (const auto& move : moves)
            moved = moved && database->update (registrarTrackTable, { { "filePath", "device://moving/" + juce::String (move.first) } },
                                               { { "id", move.first } });
        for (const auto& move : moves)
            moved = moved && database->update (registrarTrackTable, { { "filePath", move.second } }, { { "id", move.first } });
        if (moved)
            transaction.commit();
    }

    for (const auto& name : deviceNames)
    {
        auto terms = registrarDeviceTrackTerms();
        terms.set ("name", name);
        if (! database->selectItems (registrarTrackTable, terms).empty())
            continue;

        juce::NamedValueSet row;
        row.set ("name", name);
        row.set ("filePath", registrarDevicePath (positions[name]));
        row.set ("videoCategoryId", registrarDeviceCategory);
        row.set ("mediaTypeId", samples::SampleTrack::liveMedia);
        row.set ("typeId", 2);
        row.set ("isUser", "1");
        row.set ("sampleSourceId", 3);
        row.set ("duration", 2.0);
        row.set ("bpm", 120.0);
        row.set ("beats", 4);
        row.set ("isSilent", true);
        row.set ("videoWidth", -1);
        row.set ("videoHeight", -1);
        // A failed insertion leaves the device without a track until the next list.
        database->insertOrFail (registrarTrackTable, row);
    }
}
} // namespace quelbrane_engine
