#pragma once

#include "foundation/core/Flags.h"
#include "online/AsyncTaskOwner.h"
#include "online/RemoteListing.h"
#include "online/Service.h"
#include "online/ServicePlugin.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace task
{
class TaskManager;
}

namespace remote_media
{
class ServiceEndPool;
class ServiceTask;

/** The process-wide registry of the online services.

    Built from the online-service settings table: one plug-in for each service kind that
    is enabled ("<KIND>_ENABLED" exactly "true") and has a plug-in factory registered,
    in the order SOUNDCLOUD, MIXCLOUD, YOUTUBE, DAILYMOTION, FACEBOOK; a plug-in's position
    is its service index and the pool thread its uploads run on. It hands out service
    objects by name, keeps those asked to be kept alive, owns the running upload tasks,
    attaches the global task listeners to them, keeps the pool of ended tasks and routes
    redirect addresses to the service that handles them.

    Message thread, apart from the task-owner operations and `releaseService`, which any
    thread may call without waiting for the message thread. Created by `createInstance`
    (or on first use, empty) and deleted by `shutdownServices`. Its destruction never
    waits without limit for an upload that does not stop: that job is left to finish on
    its own. */
class ServiceManager : public task::AsyncTaskOwner<Service>, public juce::MessageListener
{
public:
    /** The service kinds, in enabling order. */
    static const juce::StringArray& getServiceKinds();

    /** Registers the plug-in factory of a kind ("SOUNDCLOUD" ... "FACEBOOK"); null forgets
        it. Used by managers built afterwards. */
    static void setPluginFactory (const juce::String& kind, ServicePluginFactory factory);

    /** One entry of the service lists. */
    struct ServiceEntry
    {
        juce::String name;
        juce::Image logo;        // the large logo
        juce::Image buttonImage; // null in `getServicesForFile`
        bool available = true;
        juce::String message;    // why it is unavailable; empty otherwise
    };

    explicit ServiceManager (const juce::StringPairArray& settings);
    ~ServiceManager() override;

    static ServiceManager& createInstance (const juce::StringPairArray& settings);
    /** The singleton; built with an empty table when there is none. */
    static ServiceManager& getInstance();
    /** The singleton, or null (also while it is being built or deleted). */
    static ServiceManager* getInstanceWithoutCreating() noexcept;

    // Services and names
    core::Ref<Service> getService (const juce::String& name, bool keepAlive);
    /** Keeps the service in the live list, as `getService` with `keepAlive` does. */
    void keepAlive (Service* service) { liveServices.emplace_back (service); }
    /** Any thread: the service leaves the live list on the next message. */
    void releaseService (Service* service);
    static juce::String getServiceNameForURL (const juce::String& url);
    bool handleURL (const juce::String& url);
    int getNumPlugins() const noexcept { return (int) plugins.size(); }
    ServicePlugin* getPlugin (int index) const;
    int getNumLiveServices() const noexcept { return (int) liveServices.size(); }
    int countLive (const Service* service) const;

    // Tasks
    Wrapper startTask (Service* service, task::Task* task, float priority);
    using task::AsyncTaskOwner<Service>::startTask;
    bool hasRunningTask (Service* service) const;
    void attachTaskListeners (task::Task* wrapper);
    /** Global task listeners of the singleton (which is built when needed). */
    static void addTaskListener (task::TaskListener* listener);
    /** Nothing when there is no manager. */
    static void removeTaskListener (task::TaskListener* listener);
    void addGlobalTaskListener (task::TaskListener* listener);
    void removeGlobalTaskListener (task::TaskListener* listener);
    int getNumTaskListeners() const noexcept { return (int) listeners.size(); }
    /** "Name: <progress>%:<status>" of the service's running task; empty without one or
        while the pool is paused. */
    juce::String getTaskStatusText (Service* service) const;
    /** Files a result view (owned from now on) under an ended task. */
    void setTaskResultView (const ServiceTask* serviceTask, juce::Component* view);
    int getEndedTaskCount() const;
    juce::Component* getTaskResultView (const ServiceTask* serviceTask) const;
    std::unordered_map<const ServiceTask*, juce::String> getEndedTaskTexts() const;
    void removeEndedTask (const ServiceTask* serviceTask);
    ServiceEndPool* getEndPool() const noexcept { return endPool.get(); }
    task::TaskManager* getTaskPool() const noexcept { return pool.get(); }

    // Remote tracks
    juce::InputStream* createInputStream (const juce::String& trackUri, bool seekable, int* statusCode);
    juce::URL getStreamURL (const juce::String& trackUri, juce::String& extraHeaders);
    RemoteListing browse (const juce::String& trackUri, bool wantFolders, bool wantTracks, const juce::String& searchText,
                          int offset, int limit, UploadProgressCallback progressCallback, void* context);

    // Service lists
    juce::Array<ServiceEntry> getServiceList();
    juce::Array<ServiceEntry> getServicesForFile (const juce::File& file, core::Flags wantedCapabilities);
    juce::Image getLogo (const juce::String& name);
    juce::Image getLargeLogo (const juce::String& name);
    juce::String getWildcardPatterns();

    const juce::StringPairArray& getSettings() const noexcept { return settings; }

    /** How long the destruction waits for the pool's running jobs to stop. */
    static constexpr int shutdownWaitMs = 1000;

    void handleMessage (const juce::Message&) override;

private:
    friend void shutdownServices();
    ServicePlugin* findPlugin (const juce::String& name) const;
    int indexOfPlugin (const juce::String& name) const;
    bool canTakeAfterTranscoding (ServicePlugin& plugin, const juce::File& file) const;
    static void deleteInstance();

    juce::StringPairArray settings { true };
    std::vector<std::unique_ptr<ServicePlugin>> plugins;
    std::vector<core::Ref<Service>> liveServices;
    std::vector<Service*> pendingReleases;
    std::vector<task::TaskListener*> listeners;
    std::unique_ptr<ServiceEndPool> endPool;
    std::unique_ptr<task::TaskManager> pool;
    std::mutex pendingLock; // pendingReleases: `releaseService` may come from any thread

    JUCE_DECLARE_NON_COPYABLE (ServiceManager)
};

/** Deletes the remote settings, then the service manager (the program's shutdown). */
void shutdownServices();
} // namespace remote_media
