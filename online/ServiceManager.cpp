/*
 * Builds the enabled service plug-ins from a settings table, then creates services, starts their
 * uploads and answers questions about them by plug-in name. An upload passes through `startTask`,
 * which turns the service's name into a plug-in index, while global listeners are attached to its
 * wrapper and follow it. Releases may arrive on another thread, so they are queued under
 * `pendingLock` and applied to the live list in `handleMessage`. The singleton has a separate lock
 * and is published after its constructor returns. Destruction detaches listeners first, then stops
 * the jobs, then drops the plug-ins and services.
 */
#include "online/ServiceManager.h"

#include "foundation/task/TaskManager.h"
#include "online/ServiceEndPool.h"
#include "online/ServiceTask.h"
#include "online/auth/RemoteSettings.h"
#include "online/transcode/TranscodeManager.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <map>

namespace remote_media
{
namespace
{
struct PluginFactories
{
    // Guards `byKind`, which is shared by registration and by managers under construction.
    std::mutex lock;
    std::map<juce::String, ServicePluginFactory> byKind;
};

// The table is built on the first call, so a factory can be registered during static
// initialisation, whatever the order in which source files are initialised.
PluginFactories& pluginFactories()
{
    static PluginFactories factories;
    return factories;
}

// Returns a copy, so the factory runs after the lock is released and may itself register factories
// without deadlocking. An unknown kind gives an empty function, which tests false.
ServicePluginFactory factoryOf (const juce::String& kind)
{
    auto& factories = pluginFactories();
    const std::lock_guard guard (factories.lock);
    auto found = factories.byKind.find (kind);
    return found != factories.byKind.end() ? found->second : ServicePluginFactory();
}

// The singleton: created once under the lock, and cleared before it is deleted, so a
// lookup while it is being built or deleted finds none.
std::atomic<ServiceManager*> instance { nullptr };
// Recursive because `getInstance` calls `createInstance` with the lock held, and because a plug-in
// built inside the constructor may ask for the manager on the same thread.
std::recursive_mutex instanceLock;
// Read and written under `instanceLock`. It tells a nested request during construction from a
// plain first use, since `instance` is null in both cases.
bool beingCreated = false;

// Six significant digits in general notation, whatever the locale ("37.5", "0", "100").
juce::String percentText (float percent)
{
    // Six digits with sign, point and exponent, as in "-1.17549e-38", stay far below 32
    // characters, so the conversion cannot run out of room and its error code is not read.
    char text[32];
    const auto written = std::to_chars (text, text + sizeof (text), percent, std::chars_format::general, 6);
    return juce::String (text, (size_t) (written.ptr - text));
}

// The SoundCloud and YouTube public web domains, which page addresses carry.
constexpr const char* soundcloudDomain = "soundcloud.com";
constexpr const char* youtubeDomain = "youtube.com";
} // namespace

// A kind is both the prefix of its settings key and its key in the factory table, so the spelling
// must match in both places.
const juce::StringArray& ServiceManager::getServiceKinds()
{
    static const juce::StringArray kinds { "SOUNDCLOUD", "MIXCLOUD", "YOUTUBE", "DAILYMOTION", "FACEBOOK" };
    return kinds;
}

void ServiceManager::setPluginFactory (const juce::String& kind, ServicePluginFactory factory)
{
    auto& factories = pluginFactories();
    const std::lock_guard guard (factories.lock);
    if (factory)
        factories.byKind[kind] = std::move (factory);
    else
        factories.byKind.erase (kind);
}

ServiceManager::ServiceManager (const juce::StringPairArray& table)
{
    // The member ignores case in its keys, so "soundcloud_enabled" is found as well. The value is
    // still compared exactly.
    settings.addArray (table);

    // Skipped kinds leave no gap: with just MIXCLOUD and YOUTUBE enabled and registered, they get
    // indices 0 and 1. A factory that returns null is passed over in the same way.
    for (auto& kind : getServiceKinds())
    {
        // Exactly "true": "True" or "1" leave the service off, as a missing key does.
        if (settings.getValue (kind + "_ENABLED", "false") != "true")
            continue;
        if (auto factory = factoryOf (kind))
            if (auto plugin = factory (table))
                plugins.push_back (std::move (plugin));
    }

    // Created after the loop because its size is the number of plug-ins that were really built.
    pool = std::make_unique<task::TaskManager> ((int) plugins.size());
}

ServiceManager::~ServiceManager()
{
    // Each pass erases one entry from `listeners`, so the loop takes the front again instead of
    // iterating. It must finish before the end pool goes, or a wrapper could still notify a
    // deleted listener.
    while (! listeners.empty())
        removeGlobalTaskListener (listeners.front());
    endPool.reset();

    // Every upload is asked to stop, and the pool's jobs get a bounded time to leave: a
    // job stuck in a blocking request is left to finish on its own, holding its task.
    for (auto& owner : getRunningOwners())
        if (auto wrapper = getRunningTask (owner.get()))
            wrapper->getWrappedTask()->requestStop();
    // Waits at most `shutdownWaitMs`, 1000 ms, for jobs that have just been asked to stop.
    pool->getPool().removeAllJobs (true, shutdownWaitMs);
    stopAllNow (true);
    pool.reset();

    plugins.clear();
    liveServices.clear();
    {
        const std::lock_guard guard (pendingLock);
        pendingReleases.clear();
    }
}

// When a manager exists, it is returned and the given table is ignored, so new settings need the
// old manager deleted first.
ServiceManager& ServiceManager::createInstance (const juce::StringPairArray& table)
{
    const std::lock_guard guard (instanceLock);
    if (auto* existing = instance.load())
        return *existing;
    jassert (! beingCreated);
    beingCreated = true;
    auto* made = new ServiceManager (table);
    beingCreated = false;
    // Stored after the constructor has returned, so a lookup without the lock cannot see a
    // half-built manager.
    instance.store (made);
    return *made;
}

ServiceManager& ServiceManager::getInstance()
{
    // The usual path takes no lock.
    if (auto* existing = instance.load())
        return *existing;

    const std::lock_guard guard (instanceLock);
    // Looked up again because another thread may have built the manager while this one waited for
    // the lock.
    if (auto* existing = instance.load())
        return *existing;
    if (beingCreated)
    {
        // A plug-in that asks for the manager while the manager builds it: a programming error.
        jassertfalse;
        std::abort();
    }
    return createInstance (juce::StringPairArray());
}

ServiceManager* ServiceManager::getInstanceWithoutCreating() noexcept
{
    return instance.load();
}

void ServiceManager::deleteInstance()
{
    const std::lock_guard guard (instanceLock);
    delete instance.exchange (nullptr);
}

// An unknown name gives a null reference. Without `keepAlive` the manager keeps no reference of
// its own, so the caller's must last as long as the service is used.
core::Ref<Service> ServiceManager::getService (const juce::String& name, bool keepAlive)
{
    auto* plugin = findPlugin (name);
    if (plugin == nullptr)
        return {};
    core::Ref<Service> service (plugin->createService (settings));
    if (service != nullptr && keepAlive)
        liveServices.push_back (service);
    return service;
}

// Queues the bare pointer without taking a reference; `handleMessage` compares it and does not
// dereference it.
void ServiceManager::releaseService (Service* service)
{
    {
        const std::lock_guard guard (pendingLock);
        pendingReleases.push_back (service);
    }
    postMessage (new juce::Message());
}

void ServiceManager::handleMessage (const juce::Message&)
{
    std::vector<Service*> released;
    {
        const std::lock_guard guard (pendingLock);
        // Swapped out so the lock is free while services are dropped: a service destroyed below
        // could call `releaseService`, which takes the same non-recursive lock. One message may
        // serve several releases, and later messages then find the queue empty.
        released.swap (pendingReleases);
    }
    for (auto* service : released)
    {
        // One release removes one entry. A service kept twice and released once stays live, with
        // `countLive` going from 2 to 1. A pointer that is not in the list is ignored.
        auto found = std::find_if (liveServices.begin(), liveServices.end(), [service] (auto& live) { return live.get() == service; });
        if (found != liveServices.end())
            liveServices.erase (found);
    }
}

int ServiceManager::countLive (const Service* service) const
{
    return (int) std::count_if (liveServices.begin(), liveServices.end(), [service] (auto& live) { return live.get() == service; });
}

// Negative and too large indices give null. `findPlugin` relies on this when `indexOfPlugin`
// answers -1.
ServicePlugin* ServiceManager::getPlugin (int index) const
{
    return juce::isPositiveAndBelow (index, (int) plugins.size()) ? plugins[(size_t) index].get() : nullptr;
}

ServicePlugin* ServiceManager::findPlugin (const juce::String& name) const
{
    return getPlugin (indexOfPlugin (name));
}

// Compares the plug-in's own name, such as "SoundCloud", not its kind "SOUNDCLOUD"; case matters
// and the first match wins.
int ServiceManager::indexOfPlugin (const juce::String& name) const
{
    for (size_t i = 0; i < plugins.size(); ++i)
        if (plugins[i]->getName() == name)
            return (int) i;
    return -1;
}

// The scheme is tested before the web domains, so a remote-track address that contains a domain is
// still resolved by its first segment. The comparisons respect case, and an address that fits
// nothing gives an empty name.
juce::String ServiceManager::getServiceNameForURL (const juce::String& url)
{
    const juce::String scheme ("remote-track://");
    if (url.startsWith (scheme))
    {
        const auto first = url.fromFirstOccurrenceOf (scheme, false, false).upToFirstOccurrenceOf ("/", false, false);
        return first.containsChar ('@') ? first.fromLastOccurrenceOf ("@", false, false) : first;
    }
    if (url.contains (soundcloudDomain))
        return "SoundCloud";
    if (url.contains (youtubeDomain))
        return "Youtube";
    return {};
}

bool ServiceManager::handleURL (const juce::String& url)
{
    bool handled = false;
    // Iterates over a copy, whose references keep the services alive if a handler changes the live
    // list. The call stands left of `||`, so later services are still asked after one has handled
    // the address.
    for (auto& service : std::vector<core::Ref<Service>> (liveServices))
        handled = service->handleURL (url) || handled;
    if (handled)
        return true;

    // The plug-ins are asked when no live service took the address.
    for (auto& plugin : plugins)
        handled = plugin->handleURL (url) || handled;
    return handled;
}

ServiceManager::Wrapper ServiceManager::startTask (Service* service, task::Task* task, float priority)
{
    // Created on the first upload, before the task is started, so it is in place when that task
    // ends.
    if (endPool == nullptr)
        endPool = std::make_unique<ServiceEndPool> (*this);
    // A service without a matching plug-in gets -1 from the lookup and is put on index 0.
    const int index = std::max (0, indexOfPlugin (service->getName()));
    return startTask (service, task, priority, index);
}

bool ServiceManager::hasRunningTask (Service* service) const
{
    return getRunningTask (service) != nullptr;
}

void ServiceManager::attachTaskListeners (task::Task* wrapper)
{
    auto* async = dynamic_cast<task::AsyncThreadedTask*> (wrapper);
    if (async == nullptr || async->getWrappedTask() == nullptr)
        return;
    // Copied because a callback may add or remove listeners, which would invalidate iterators into
    // `listeners`.
    for (auto* listener : std::vector<task::TaskListener*> (listeners))
    {
        async->addListener (listener);
        listener->taskStarted (async);
        listener->taskProgressChanged (async, 0.0f);
    }
}

void ServiceManager::addTaskListener (task::TaskListener* listener)
{
    getInstance().addGlobalTaskListener (listener);
}

void ServiceManager::removeTaskListener (task::TaskListener* listener)
{
    // Does not create a manager, so a listener destroyed after shutdown does not bring a new one
    // to life.
    if (auto* manager = getInstanceWithoutCreating())
        manager->removeGlobalTaskListener (listener);
}

void ServiceManager::addGlobalTaskListener (task::TaskListener* listener)
{
    // A late listener catches up on the running uploads of live services: it gets the current
    // progress first, then joins the wrapper. It receives no `taskStarted` for them from here.
    for (auto& service : liveServices)
    {
        auto wrapper = getRunningTask (service.get());
        if (wrapper == nullptr || wrapper->getWrappedTask() == nullptr)
            continue;
        listener->taskProgressChanged (wrapper.get(), wrapper->getWrappedTask()->getProgress());
        wrapper->addListener (listener);
    }
    listeners.push_back (listener);
}

void ServiceManager::removeGlobalTaskListener (task::TaskListener* listener)
{
    // An unregistered listener returns here, before the wrappers are touched.
    auto found = std::find (listeners.begin(), listeners.end(), listener);
    if (found == listeners.end())
        return;
    for (auto& service : liveServices)
    {
        auto wrapper = getRunningTask (service.get());
        if (wrapper != nullptr && wrapper->getWrappedTask() != nullptr)
            wrapper->removeListener (listener);
    }
    // Wrappers that ended or are being cancelled are held until the next update, and so
    // are running ones of services no longer live: a listener that leaves (or is deleted,
    // like the end pool) must not hear from them afterwards.
    for (auto& wrapper : getHeldWrappers())
        wrapper->removeListener (listener);
    // Searched afresh, so the erase does not depend on an iterator held across the calls above.
    listeners.erase (std::find (listeners.begin(), listeners.end(), listener));
}

juce::String ServiceManager::getTaskStatusText (Service* service) const
{
    if (pool == nullptr || pool->isSuspended())
        return {};
    auto wrapper = getRunningTask (service);
    if (wrapper == nullptr || wrapper->getWrappedTask() == nullptr)
        return {};
    auto* wrapped = wrapper->getWrappedTask();
    // Gives, for example, "SoundCloud: 37.5%:waiting". `UploadProgress::statusOfLine` splits this
    // at the colons and takes the third field, so the order and the separators must stay in step
    // with it.
    return service->getName() + ": " + percentText (wrapped->getProgress()) + "%" + ":" + wrapped->getStatus();
}

void ServiceManager::setTaskResultView (const ServiceTask* serviceTask, juce::Component* view)
{
    if (endPool != nullptr)
        endPool->setResultView (serviceTask, view);
    else
        delete view; // nothing ended to file it under, and the view was handed over
}

// Asking does not create the end pool. Until the three-argument `startTask` has run, this and the
// queries below answer zero, null or an empty map.
int ServiceManager::getEndedTaskCount() const
{
    return endPool != nullptr ? endPool->getEndedCount() : 0;
}

juce::Component* ServiceManager::getTaskResultView (const ServiceTask* serviceTask) const
{
    return endPool != nullptr ? endPool->getResultView (serviceTask) : nullptr;
}

std::unordered_map<const ServiceTask*, juce::String> ServiceManager::getEndedTaskTexts() const
{
    return endPool != nullptr ? endPool->getEndedTexts() : std::unordered_map<const ServiceTask*, juce::String>();
}

void ServiceManager::removeEndedTask (const ServiceTask* serviceTask)
{
    if (endPool != nullptr)
        endPool->removeEnded (serviceTask);
}

juce::InputStream* ServiceManager::createInputStream (const juce::String& trackUri, bool seekable, int* statusCode)
{
    // The local reference holds this service for the length of the call. An address that names no
    // plug-in gives null, and `statusCode` is then left untouched.
    auto service = getService (getServiceNameForURL (trackUri), false);
    if (service == nullptr)
        return nullptr;
    auto* stream = service->createInputStream (trackUri, seekable, statusCode);
    releaseService (service.get());
    return stream;
}

juce::URL ServiceManager::getStreamURL (const juce::String& trackUri, juce::String& extraHeaders)
{
    auto service = getService (getServiceNameForURL (trackUri), false);
    if (service == nullptr)
        return {};
    auto url = service->getStreamURL (trackUri, extraHeaders);
    releaseService (service.get());
    return url;
}

RemoteListing ServiceManager::browse (const juce::String& trackUri, bool wantFolders, bool wantTracks, const juce::String& searchText,
                                      int offset, int limit, UploadProgressCallback progressCallback, void* context)
{
    auto service = getService (getServiceNameForURL (trackUri), false);
    if (service == nullptr)
        return {};
    auto listing = service->browse (trackUri, wantFolders, wantTracks, searchText, offset, limit, progressCallback, context);
    releaseService (service.get());
    return listing;
}

// Unavailable services are listed too, with their message, so the caller decides how to show them.
juce::Array<ServiceManager::ServiceEntry> ServiceManager::getServiceList()
{
    juce::Array<ServiceEntry> entries;
    for (auto& plugin : plugins)
        entries.add ({ plugin->getName(), plugin->getLargeLogo(), plugin->getButtonImage(), plugin->isAvailable(),
                       plugin->getUnavailableMessage() });
    return entries;
}

bool ServiceManager::canTakeAfterTranscoding (ServicePlugin& plugin, const juce::File& file) const
{
    const auto name = file.getFileName();
    // "take.one.flac" gives ".flac". A name without a dot comes back whole, so "README" gives
    // ".README".
    const auto source = "." + name.fromLastOccurrenceOf (".", false, false);
    juce::StringArray pieces;
    pieces.addTokens (plugin.getWildcardPattern(), ";", "");
    for (auto& piece : pieces)
    {
        // A pattern "*.mp3; *.wav" is tried as ".mp3" and then ".wav", the trim removing the
        // blank. A piece without a dot gives an empty target and is skipped. One possible
        // conversion is enough.
        const auto target = piece.fromFirstOccurrenceOf (".", false, false).trim();
        if (target.isNotEmpty() && transcode::Manager::getInstance().canConvert (source, "." + target))
            return true;
    }
    return false;
}

juce::Array<ServiceManager::ServiceEntry> ServiceManager::getServicesForFile (const juce::File& file, core::Flags wantedCapabilities)
{
    juce::Array<ServiceEntry> entries;
    for (auto& plugin : plugins)
    {
        if (! wantedCapabilities.test (plugin->getCapabilities()))
            continue;
        // Direct support is tested first, so the transcoder is consulted just for files the
        // service does not take as they are.
        if (plugin->isSupportedFile (file.getFullPathName()) || canTakeAfterTranscoding (*plugin, file))
            entries.add ({ plugin->getName(), plugin->getLargeLogo(), {}, plugin->isAvailable(), plugin->getUnavailableMessage() });
    }
    return entries;
}

// An unknown name gives a null image, so callers should check it before drawing.
juce::Image ServiceManager::getLogo (const juce::String& name)
{
    auto* plugin = findPlugin (name);
    return plugin != nullptr ? plugin->getLogo() : juce::Image();
}

juce::Image ServiceManager::getLargeLogo (const juce::String& name)
{
    auto* plugin = findPlugin (name);
    return plugin != nullptr ? plugin->getLargeLogo() : juce::Image();
}

juce::String ServiceManager::getWildcardPatterns()
{
    juce::String patterns;
    for (auto& plugin : plugins)
        patterns << plugin->getWildcardPattern();
    return patterns;
}

void shutdownServices()
{
    RemoteSettings::deleteInstance();
    ServiceManager::deleteInstance();
}
} // namespace remote_media
