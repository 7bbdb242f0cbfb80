#include "engine/session/DataSourceRegistrar.h"

#include "audio_engine/minifx/MiniFx.h"
#include "database/core/Collection.h"
#include "database/rows/SampleTrack.h"
#include "skin/core/DataSourceRegistry.h"

#include <cstdlib>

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

    if (database != nullptr)
    {
        if (videoEdition)
            database->addTableListener (registrarVideoCategoryTable, this);
        database->addTableListener (registrarInstrumentTable, this);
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
        focusedFxNames->addItem (registrarNamedItem (kind.first));
    for (std::size_t i = 0; i < effectKinds.size(); ++i)
        focusedFxNames->setItemAvailable (static_cast<int> (i), effectKinds[i].second);
    focusedFxNames->setItemSelected (0, true, true);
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
                    source->addItem (registrarNamedItem (row->getValue ("name").toString()));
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
}

//==============================================================================
void DataSourceRegistrar::dataChanged (sorvane::DataSourceBase& source)
{
    if (&source == videoDevices)
        syncVideoDeviceTracks();
}

void DataSourceRegistrar::sourceReplaced (sorvane::DataSourceBase& oldSource, sorvane::DataSourceBase& replacement)
{
    if (&oldSource != videoDevices)
        return;
    videoDevices = &replacement;
    syncVideoDeviceTracks();
}

void DataSourceRegistrar::sourceGoingAway (sorvane::DataSourceBase& source)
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

    juce::StringArray deviceNames;
    for (int i = 0; i < videoDevices->getNumItems(); ++i)
        deviceNames.add (videoDevices->getItemProperty (i, juce::String()));

    // A listed device keeps its track, with its id, so the pads that use it keep it; only
    // the rows go, never a media file.
    for (const auto& track : database->selectItems (registrarTrackTable, registrarDeviceTrackTerms()))
        if (! deviceNames.contains (track->getValue ("name").toString()))
            samples::SampleTrack (track).removeWith (false);

    for (int i = 0; i < deviceNames.size(); ++i)
    {
        auto terms = registrarDeviceTrackTerms();
        terms.set ("name", deviceNames[i]);
        if (! database->selectItems (registrarTrackTable, terms).empty())
            continue;

        juce::NamedValueSet row;
        row.set ("name", deviceNames[i]);
        row.set ("filePath", "device://" + juce::String (i + 1));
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
        // A failed insertion (the path taken by a kept track) leaves the device without a
        // track until the next list.
        database->insertOrFail (registrarTrackTable, row);
    }
}
} // namespace quelbrane_engine
