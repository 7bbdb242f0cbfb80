/*
 * Fakes for the manager tests: services, endpoints, tokens and listeners whose answers a test can
 * set or read back. A manager builds its services through registered factories, so a test steers
 * them with keys in the settings table, which KindService reads in its constructor. The factories
 * must be registered before the manager is built, and ScopedServices keeps that order for the
 * process-wide manager. A test that holds the service itself can also set the public fields of
 * FakeService directly.
 */
#pragma once

#include "online/Service.h"
#include "online/ServiceManager.h"
#include "online/ServiceTask.h"
#include "online/auth/AuthInfo.h"
#include "online/auth/ServiceInfos.h"

#include <atomic>
#include <functional>

namespace remote_media::coretest
{
/** A service whose answers a test sets; its run calls `onRun` on the pool thread. */
class FakeService : public Service
{
public:
    explicit FakeService (const juce::String& serviceName = "SoundCloud", juce::StringArray extensions = {})
        : name (serviceName)
    {
        // An inherited member, so it is set in the body and not in the initialiser list.
        supportedExtensions = extensions;
    }

    ~FakeService() override
    {
        // The flag lives outside the service, so a test can still read it once the object is gone.
        // It must outlive the service; null means that nobody is watching.
        if (destroyed != nullptr)
            destroyed->store (true);
    }

    juce::String getName() override { return name; }
    int getCapabilities() override { return capabilities; }
    bool canBrowse() override { return false; }
    bool canUpload() override { return true; }
    bool login (bool, bool) override { return true; }
    bool handleURL (const juce::String& url) override
    {
        // Counted before the comparison, so an address that is refused counts as offered too.
        ++urlsOffered;
        return url == handledURL;
    }
    juce::URL getStreamURL (const juce::String& trackUri, juce::String& extraHeaders) override
    {
        if (streamAddress.isEmpty())
            return {};
        extraHeaders = "X-Track: " + trackUri.fromLastOccurrenceOf ("/", false, false);
        return juce::URL (streamAddress);
    }
    RemoteListing browse (const juce::String& path, bool, bool, const juce::String& searchText, int offset, int limit,
                          UploadProgressCallback, void* context) override
    {
        // The arguments are packed into the answer so that a test can see what arrived: path "p",
        // text "drums" and limit 20 give "p|drums|20". A context only shows as a count of 1; the
        // two flags and the callback leave no trace.
        RemoteListing listing;
        listing.text = path + "|" + searchText + "|" + juce::String (limit);
        listing.offset = offset;
        listing.count = context != nullptr ? 1 : 0;
        return listing;
    }
    juce::Image getLargeLogo() override { return largeLogo; }
    juce::Image getButtonImage() override { return buttonImage; }
    void runUpload (ServiceTask* serviceTask) override
    {
        // Calling an empty std::function throws, so a service without a handler just ends its run
        // at once.
        if (onRun)
            onRun (serviceTask);
    }
    UploadResult startUpload (const UploadDetails&) override
    {
        // Counts attempts, including those that startFails turns down before any task is launched.
        ++startUploads;
        if (startFails)
            return UploadResult (false);
        launchUploadTask();
        return UploadResult (true);
    }

    // Takes ownership: the token held before is deleted, and null leaves the service without one.
    void setAuthInfo (AuthInfo* token) { authInfo.reset (token); }

    juce::String name;
    // A set of bits, which the file tests match against a wanted mask such as 2, 4 or 6.
    int capabilities = 2;
    juce::String handledURL;
    juce::String streamAddress;
    juce::Image largeLogo, buttonImage;
    // Set it before the upload is launched, because the pool thread reads it without a lock.
    std::function<void (ServiceTask*)> onRun;
    bool startFails = false;
    int startUploads = 0;
    std::atomic<int> urlsOffered { 0 };
    std::atomic<bool>* destroyed = nullptr;
};

/** The names the five kinds' services answer. */
inline juce::String nameOfKind (int kind)
{
    // The order must match getServiceKinds() and the KindService numbers registered below, as one
    // index serves all three. The index is not checked, so it must be 0 to 4.
    static const char* names[] = { "SoundCloud", "Mixcloud", "Youtube", "Dailymotion", "Facebook" };
    return names[kind];
}

/** The fake service of one kind, built from the settings table as a real one is: it
    takes its extensions from "<KIND>_TEST_EXTENSIONS" and its capabilities from
    "<KIND>_TEST_CAPABILITIES". */
template <int kind>
class KindService : public FakeService
{
public:
    explicit KindService (const juce::StringPairArray& settings) : FakeService (nameOfKind (kind))
    {
        const auto prefix = ServiceManager::getServiceKinds()[kind];
        // Splits at semicolons only and trims nothing: " webm; ogg" gives " webm" and " ogg",
        // spaces included.
        supportedExtensions.addTokens (settings.getValue (prefix + "_TEST_EXTENSIONS", ""), ";", "");
        capabilities = settings.getValue (prefix + "_TEST_CAPABILITIES", "2").getIntValue();
        handledURL = settings.getValue (prefix + "_TEST_URL", "");
        streamAddress = settings.getValue (prefix + "_TEST_STREAM", "");
        // The width tells the kinds apart: kind 0 has a logo 4 pixels wide, kind 2 one of 6.
        largeLogo = juce::Image (juce::Image::ARGB, 4 + kind, 4, true);
    }
};

/** Registers the five fake kinds for its lifetime. */
struct FakePluginFactories
{
    FakePluginFactories()
    {
        ServiceManager::setPluginFactory ("SOUNDCLOUD", makePluginFactory<KindService<0>>());
        ServiceManager::setPluginFactory ("MIXCLOUD", makePluginFactory<KindService<1>>());
        ServiceManager::setPluginFactory ("YOUTUBE", makePluginFactory<KindService<2>>());
        ServiceManager::setPluginFactory ("DAILYMOTION", makePluginFactory<KindService<3>>());
        ServiceManager::setPluginFactory ("FACEBOOK", makePluginFactory<KindService<4>>());
    }

    ~FakePluginFactories()
    {
        // The registry is static and would carry the fakes into later tests. Every kind is
        // cleared, so a factory that a test put in place of a fake goes as well.
        for (auto& kind : ServiceManager::getServiceKinds())
            ServiceManager::setPluginFactory (kind, nullptr);
    }
};

/** A settings table with the given kinds enabled. */
inline juce::StringPairArray enabling (std::initializer_list<const char*> kinds)
{
    juce::StringPairArray table;
    for (auto* kind : kinds)
        table.set (juce::String (kind) + "_ENABLED", "true");
    return table;
}

/** The process-wide manager built from a table, deleted with the fixture. */
struct ScopedServices
{
    explicit ScopedServices (const juce::StringPairArray& table) : manager (freshInstance (table)) {}
    ~ScopedServices() { shutdownServices(); }

    // An earlier test may have left the one made on first use.
    static ServiceManager& freshInstance (const juce::StringPairArray& table)
    {
        shutdownServices();
        return ServiceManager::createInstance (table);
    }

    // Must stay above manager: members are built in this order, so the factories are registered
    // when freshInstance runs. On the way out the destructor body shuts the manager down before
    // the factories are cleared.
    FakePluginFactories factories;
    ServiceManager& manager;
};

/** An endpoint record with an accent colour; its client id makes it available. */
class FakeEndpoint : public ServiceInfos
{
public:
    explicit FakeEndpoint (juce::String id = "client", bool withLook = true)
    {
        name = "SoundCloud";
        clientId = id;
        accentColour = juce::Colours::orange;
        if (withLook)
            buildLookAndFeels();
    }

    std::unique_ptr<UserInfo> fetchUserInfo (AuthInfo&) const override { return std::make_unique<UserInfo>(); }
};

/** A token that never logs in anywhere. */
class FakeToken : public AuthInfo
{
public:
    explicit FakeToken (const ServiceInfos& infos) : AuthInfo (infos) {}

    bool logout() override { return true; }
    juce::String saveState() const override { return {}; }
    void restoreState (const juce::String&) override {}
    void openAuthorizationPage() override {}
    void exchangeCode (const juce::String&) override {}
    juce::String getToken (bool) override { return {}; }
    void setToken (const juce::String&, bool) override {}
    bool needsLogin() const override { return false; }
};

/** A task that records what its listeners hear. */
struct RecordingListener : task::TaskListener
{
    void taskStarted (task::Task*) override { ++added; }
    void taskCancelled (task::Task*) override { ++cancelled; }
    void taskFinished (task::Task*) override { ++finished; }
    void taskProgressChanged (task::Task*, float percent) override
    {
        ++progressCalls;
        lastProgress = percent;
    }
    void taskDeleted (task::Task*) override { ++deleted; }

    int added = 0, cancelled = 0, finished = 0, progressCalls = 0, deleted = 0;
    // Starts outside the range of real percentages, so a reported 0 differs from no report at all.
    float lastProgress = -1.0f;
};
} // namespace remote_media::coretest
