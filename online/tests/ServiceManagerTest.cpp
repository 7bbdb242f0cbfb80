/*
 * Tests how a ServiceManager turns a settings table into plug-ins, hands out services, routes
 * addresses and files to them and reports on their tasks. Where a test needs services, it
 * registers fake factories first and then builds a manager from a table of keys. Releasing a
 * service is posted as a message, so the live counts change only after the queue has been flushed.
 * The factories, the converter and the global listeners are process-wide state, which the fixtures
 * and tests take back so that the next test starts without them.
 */
#include "online/ServiceManager.h"

#include "foundation/task/TaskManager.h"
#include "online/tests/ServiceCoreTestSupport.h"
#include "online/auth/RemoteSettings.h"
#include "online/transcode/TranscodeManager.h"
#include "testing/LocalHttpServer.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
using namespace coretest;
using quelbrane_testing::flushPostedMessages;

struct EnablingCase
{
    // Becomes part of the test's name, so it must be unique within its table and hold only
    // letters, digits or underscores.
    const char* name;
    std::vector<std::pair<const char*, const char*>> keys;
    std::vector<const char*> expectedPlugins;
    // One thread for each plug-in but never fewer than one: two services give 2, an empty table
    // gives 1.
    int expectedThreads;
};

class Enabling : public ::testing::TestWithParam<EnablingCase>
{
protected:
    // All five kinds have a factory here, so the table alone decides which are offered.
    FakePluginFactories factories;
};

TEST_P (Enabling, OnlyTheExactTextTrueEnablesAServiceInKindOrder)
{
    juce::StringPairArray table;
    for (auto& [key, value] : GetParam().keys)
        table.set (key, value);

    ServiceManager manager (table);

    // An assertion that stops the test, because the loop below indexes expectedPlugins by the
    // manager's count and would read past its end if that were larger.
    ASSERT_EQ ((int) GetParam().expectedPlugins.size(), manager.getNumPlugins());
    for (int i = 0; i < manager.getNumPlugins(); ++i)
        EXPECT_EQ (juce::String (GetParam().expectedPlugins[(size_t) i]), manager.getPlugin (i)->getName());
    EXPECT_EQ (GetParam().expectedThreads, manager.getTaskPool()->getPool().getNumThreads());
}

// Values are compared exactly, so "True" and "1" enable nothing, while keys are found whatever
// their case. The last case sets its keys in reverse to show that the plug-in order comes from the
// kinds and not from the table.
INSTANTIATE_TEST_SUITE_P (
    Tables, Enabling,
    ::testing::Values (
        EnablingCase { "SoundCloudAndYoutube", { { "SOUNDCLOUD_ENABLED", "true" }, { "YOUTUBE_ENABLED", "true" } }, { "SoundCloud", "Youtube" }, 2 },
        EnablingCase { "Empty", {}, {}, 1 },
        EnablingCase { "CapitalTrue", { { "SOUNDCLOUD_ENABLED", "True" } }, {}, 1 },
        EnablingCase { "One", { { "SOUNDCLOUD_ENABLED", "1" } }, {}, 1 },
        EnablingCase { "KeyIgnoresCase", { { "mixcloud_enabled", "true" } }, { "Mixcloud" }, 1 },
        EnablingCase { "FalseAndTrue", { { "MIXCLOUD_ENABLED", "false" }, { "FACEBOOK_ENABLED", "true" } }, { "Facebook" }, 1 },
        EnablingCase { "AllInKindOrder",
                       { { "FACEBOOK_ENABLED", "true" }, { "DAILYMOTION_ENABLED", "true" }, { "YOUTUBE_ENABLED", "true" },
                         { "MIXCLOUD_ENABLED", "true" }, { "SOUNDCLOUD_ENABLED", "true" } },
                       { "SoundCloud", "Mixcloud", "Youtube", "Dailymotion", "Facebook" }, 5 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ServiceManagerPlugins, AnEnabledKindWithoutAFactoryIsNotOffered)
{
    FakePluginFactories factories;
    // Has to come before the manager is built, as that is when the enabled kinds are matched with
    // their factories.
    ServiceManager::setPluginFactory ("MIXCLOUD", nullptr);
    ServiceManager manager (enabling ({ "SOUNDCLOUD", "MIXCLOUD", "YOUTUBE" }));

    // Plug-in numbers have no gaps: with Mixcloud left out, Youtube moves up to 1 although its
    // kind number is 2.
    ASSERT_EQ (2, manager.getNumPlugins());
    EXPECT_EQ (juce::String ("SoundCloud"), manager.getPlugin (0)->getName());
    EXPECT_EQ (juce::String ("Youtube"), manager.getPlugin (1)->getName());
}

TEST (ServiceManagerPlugins, AnEmptyTableGivesNoService)
{
    FakePluginFactories factories;
    ServiceManager manager ({});
    // An unknown name gives null even when the service was to be kept, and adds no live entry.
    EXPECT_EQ (nullptr, manager.getService ("SoundCloud", true).get());
    EXPECT_EQ (0, manager.getNumLiveServices());
}

TEST (ServiceManagerPlugins, EveryGetServiceBuildsANewObjectAndKeepsOnlyWhatItWasAskedTo)
{
    FakePluginFactories factories;
    ServiceManager manager (enabling ({ "SOUNDCLOUD" }));

    // The second argument says whether the manager keeps its own entry. The first object is
    // counted once, while the second lives only through the reference held here.
    auto first = manager.getService ("SoundCloud", true);
    auto second = manager.getService ("SoundCloud", false);
    ASSERT_NE (nullptr, first.get());
    ASSERT_NE (nullptr, second.get());
    EXPECT_NE (first.get(), second.get());
    // The prototype stays with its plug-in and is not handed out.
    EXPECT_NE (manager.getPlugin (0)->getPrototype(), first.get());
    EXPECT_EQ (1, manager.countLive (first.get()));
    EXPECT_EQ (0, manager.countLive (second.get()));
    // Names compare exactly.
    EXPECT_EQ (nullptr, manager.getService ("soundcloud", false).get());
}

TEST (ServiceManagerPlugins, ServicesAreBuiltWithTheSettingsTable)
{
    FakePluginFactories factories;
    auto table = enabling ({ "SOUNDCLOUD" });
    table.set ("SOUNDCLOUD_TEST_EXTENSIONS", "wav;ogg");
    ServiceManager manager (table);

    EXPECT_EQ (juce::String ("*.wav;*.ogg;"), manager.getPlugin (0)->getWildcardPattern());
    // A service built later sees the same table as the prototype did, so the manager must hold on
    // to the settings after construction. Each extension becomes "*.ext;", with the last semicolon
    // kept.
    EXPECT_EQ (juce::String ("*.wav;*.ogg;"), manager.getService ("SoundCloud", false)->getWildcardPattern());
}

TEST (ServiceManagerPlugins, ReleaseRemovesOneLiveEntryPerCallOnTheNextMessage)
{
    FakePluginFactories factories;
    ServiceManager manager (enabling ({ "SOUNDCLOUD" }));
    auto service = manager.getService ("SoundCloud", true);
    manager.releaseService (service.get()); // not yet: it is posted
    EXPECT_EQ (1, manager.countLive (service.get()));
    ASSERT_TRUE (flushPostedMessages());
    // The local reference still holds the object, so its pointer can be looked up after the entry
    // has gone.
    EXPECT_EQ (0, manager.countLive (service.get()));

    auto twice = manager.getService ("SoundCloud", true);
    // Adds a second entry for the same object. With the one for other there are then three
    // entries; the first release leaves two and the later pair leaves only other's.
    manager.keepAlive (twice.get());
    auto other = manager.getService ("SoundCloud", true);
    ASSERT_EQ (2, manager.countLive (twice.get()));
    manager.releaseService (twice.get());
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (1, manager.countLive (twice.get()));
    EXPECT_EQ (1, manager.countLive (other.get()));
    manager.releaseService (twice.get());
    manager.releaseService (twice.get()); // more releases than entries: the extra one finds none
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (0, manager.countLive (twice.get()));
    EXPECT_EQ (1, manager.getNumLiveServices());
}

struct UrlCase
{
    const char* name;
    const char* url;
    const char* expected;
};

class NameForAddress : public ::testing::TestWithParam<UrlCase>
{
};

TEST_P (NameForAddress, FindsTheOwningService)
{
    // A static call that works on the text alone, so neither factories nor a manager are needed.
    EXPECT_EQ (juce::String (GetParam().expected), ServiceManager::getServiceNameForURL (GetParam().url));
}

// In a remote-track address the name runs from the last "@", or from the end of the scheme if
// there is none, to the next slash: "a@b@Mixcloud/x" gives Mixcloud. Web pages are recognised by
// their domain. Both ways are case-sensitive, and no match gives empty text.
INSTANTIATE_TEST_SUITE_P (
    Addresses, NameForAddress,
    ::testing::Values (UrlCase { "AccountAndTrack", "remote-track://someone@SoundCloud/id/1234", "SoundCloud" },
                       UrlCase { "PrivateAccount", "remote-track://private:42@SoundCloud/id/7", "SoundCloud" },
                       UrlCase { "LastAtWins", "remote-track://a@b@Mixcloud/x", "Mixcloud" },
                       UrlCase { "NameOnly", "remote-track://Youtube", "Youtube" },
                       UrlCase { "YoutubePage", "https://www.youtube.com/watch?v=abcdef", "Youtube" },
                       UrlCase { "SoundcloudPage", "https://soundcloud.com/artist/track", "SoundCloud" },
                       UrlCase { "DomainCaseMatters", "https://www.YouTube.com/watch?v=abcdef", "" },
                       UrlCase { "SchemeCaseMatters", "Remote-Track://Youtube", "" },
                       UrlCase { "OtherHost", "https://example.org/track/1", "" },
                       UrlCase { "Empty", "", "" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ServiceManagerUrls, LiveServicesAreAskedFirstAndPrototypesOnlyWhenNoneHandledIt)
{
    FakePluginFactories factories;
    auto table = enabling ({ "SOUNDCLOUD", "YOUTUBE" });
    // Only Youtube gets an address to handle, so SoundCloud's fake refuses this one but still
    // counts the offer.
    table.set ("YOUTUBE_TEST_URL", "x://auth/youtube/?code=1");
    ServiceManager manager (table);
    auto* soundcloudPrototype = dynamic_cast<FakeService*> (manager.getPlugin (0)->getPrototype());
    auto* youtubePrototype = dynamic_cast<FakeService*> (manager.getPlugin (1)->getPrototype());

    // No live service: every prototype is asked, none stops the others.
    EXPECT_TRUE (manager.handleURL ("x://auth/youtube/?code=1"));
    EXPECT_EQ (1, soundcloudPrototype->urlsOffered.load());
    EXPECT_EQ (1, youtubePrototype->urlsOffered.load());

    // A new object whose own count starts at 0. It takes the address, so the prototype's count
    // stays at 1 below.
    auto live = manager.getService ("Youtube", true);
    EXPECT_TRUE (manager.handleURL ("x://auth/youtube/?code=1"));
    EXPECT_EQ (1, dynamic_cast<FakeService*> (live.get())->urlsOffered.load());
    EXPECT_EQ (1, youtubePrototype->urlsOffered.load());

    EXPECT_FALSE (manager.handleURL ("x://auth/other/"));
    // The live service refused this address, so the prototypes were asked again and the count went
    // from 1 to 2.
    EXPECT_EQ (2, youtubePrototype->urlsOffered.load());
}

/** A converter that turns wav into ogg only. */
struct WavToOgg : transcode::Converter
{
    bool canConvert (const juce::String& source, const juce::String& target) const override
    {
        // Extensions arrive with their leading dot.
        return source.equalsIgnoreCase (".wav") && target.equalsIgnoreCase (".ogg");
    }
    std::unique_ptr<transcode::ConversionJob> createJob (const juce::File&, const juce::File&, int32_t,
                                                         const transcode::MetadataList&) const override
    {
        // These tests only look at which files are accepted, so no conversion job is needed.
        return nullptr;
    }
};

class ServiceLists : public ::testing::Test
{
protected:
    ServiceLists()
    {
        auto table = enabling ({ "SOUNDCLOUD", "MIXCLOUD", "YOUTUBE" });
        table.set ("SOUNDCLOUD_TEST_EXTENSIONS", "wav;aiff");
        table.set ("MIXCLOUD_TEST_EXTENSIONS", "ogg");
        // The spaces stay in the extensions, so Youtube's patterns are "*. webm;*. ogg;" and do
        // not match take.ogg. A wav file still reaches Youtube by way of conversion, as the cases
        // below expect.
        table.set ("YOUTUBE_TEST_EXTENSIONS", " webm; ogg");
        // The other two keep the default of 2, so the wanted mask can separate Youtube from them.
        table.set ("YOUTUBE_TEST_CAPABILITIES", "4");
        manager = std::make_unique<ServiceManager> (table);
        transcode::Manager::getInstance().setConverter (std::make_shared<WavToOgg>());
    }

    // The converter sits in a process-wide manager and would otherwise change which files later
    // tests see accepted.
    ~ServiceLists() override { transcode::Manager::getInstance().setConverter (nullptr); }

    // Keeps the order of the entries, so comparing the names checks the order too.
    static juce::StringArray namesOf (const juce::Array<ServiceManager::ServiceEntry>& entries)
    {
        juce::StringArray names;
        for (auto& entry : entries)
            names.add (entry.name);
        return names;
    }

    // Declared before the manager so that it is destroyed after it.
    FakePluginFactories factories;
    std::unique_ptr<ServiceManager> manager;
};

TEST_F (ServiceLists, TheListHasEveryPluginWithItsPictures)
{
    const auto list = manager->getServiceList();
    EXPECT_EQ (juce::StringArray ({ "SoundCloud", "Mixcloud", "Youtube" }), namesOf (list));
    // Logo widths are 4 plus the kind number: SoundCloud is kind 0 and Youtube kind 2.
    EXPECT_EQ (4, list[0].logo.getWidth());
    EXPECT_EQ (6, list[2].logo.getWidth());
    // These services were given no token, and that counts as available.
    EXPECT_TRUE (list[0].available);
    EXPECT_TRUE (list[0].message.isEmpty());
    EXPECT_EQ (juce::String ("*.wav;*.aiff;*.ogg;*. webm;*. ogg;"), manager->getWildcardPatterns());
    EXPECT_EQ (5, manager->getLargeLogo ("Mixcloud").getWidth());
    // An unknown name gives an invalid image instead of failing.
    EXPECT_FALSE (manager->getLargeLogo ("Nobody").isValid());
}

struct FileCase
{
    const char* name;
    const char* file;
    // One shared bit is enough: 6 finds services with 2 as well as those with 4.
    int wanted;
    juce::StringArray expected;
};

// ServiceLists already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class ServicesForFile : public ServiceLists, public ::testing::WithParamInterface<FileCase>
{
};

TEST_P (ServicesForFile, AcceptedOrConvertibleFilesOfTheWantedCapabilities)
{
    // The test does not create this file; the extension decides the answer.
    const auto entries = manager->getServicesForFile (juce::File ("/tmp/take." + juce::String (GetParam().file)), core::Flags (GetParam().wanted));
    EXPECT_EQ (GetParam().expected, namesOf (entries));
    // The fakes never set a button image, so the entries must carry an invalid one.
    for (auto& entry : entries)
        EXPECT_FALSE (entry.buttonImage.isValid());
}

// With wav and 2, SoundCloud accepts the file as it is and Mixcloud through wav to ogg. An ogg
// file is not turned into wav, so SoundCloud drops out there. Extensions match whatever their
// case, and 8 shares no bit with any of the services.
INSTANTIATE_TEST_SUITE_P (
    Files, ServicesForFile,
    ::testing::Values (FileCase { "WavDirectOrConverted", "wav", 2, { "SoundCloud", "Mixcloud" } },
                       FileCase { "WavBothCapabilities", "wav", 6, { "SoundCloud", "Mixcloud", "Youtube" } },
                       FileCase { "OggOnlyWhereAcceptedAsIs", "ogg", 6, { "Mixcloud" } },
                       FileCase { "UpperCaseAccepted", "AIFF", 2, { "SoundCloud" } },
                       FileCase { "NoConversionFromMp3", "mp3", 6, {} },
                       FileCase { "NoSharedCapability", "wav", 8, {} }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ServiceManagerAvailability, AServiceWithoutCredentialsIsListedAsUnavailable)
{
    struct Unconfigured : FakeService
    {
        // The table is not used, but the factory passes it to the constructor.
        explicit Unconfigured (const juce::StringPairArray&) : FakeService ("SoundCloud", { "wav" })
        {
            setAuthInfo (new FakeToken (endpoint));
        }
        // The token was built on endpoint, a member that is destroyed before the base class
        // holding the token. Dropping the token here makes it go while the endpoint still exists.
        ~Unconfigured() override { setAuthInfo (nullptr); }
        FakeEndpoint endpoint { "" };
    };

    FakePluginFactories factories;
    // Replaces the fake registered one line above, before the manager builds its plug-ins.
    ServiceManager::setPluginFactory ("SOUNDCLOUD", makePluginFactory<Unconfigured>());
    ServiceManager manager (enabling ({ "SOUNDCLOUD", "MIXCLOUD" }));

    const auto list = manager.getServiceList();
    ASSERT_EQ (2, list.size());
    EXPECT_FALSE (list[0].available);
    EXPECT_EQ (juce::String ("SoundCloud is not set up in this installation."), list[0].message);
    EXPECT_TRUE (list[1].available);

    const auto forFile = manager.getServicesForFile (juce::File ("/tmp/a.wav"), core::Flags (2));
    // Being unavailable does not remove a service from the file list. Mixcloud is missing because
    // it was given no extensions, so it can take no file directly or by conversion.
    ASSERT_EQ (1, forFile.size());
    EXPECT_FALSE (forFile[0].available);
}

TEST (ServiceManagerStatus, AServiceWithoutARunningTaskHasNoStatusText)
{
    FakePluginFactories factories;
    ServiceManager manager (enabling ({ "SOUNDCLOUD" }));
    auto service = manager.getService ("SoundCloud", true);
    // Being kept alive is not enough: the text needs a running task.
    EXPECT_TRUE (manager.getTaskStatusText (service.get()).isEmpty());
    EXPECT_FALSE (manager.hasRunningTask (service.get()));
}

TEST (ServiceManagerStatus, TheStatusTextJoinsNameProgressAndStatus)
{
    FakePluginFactories factories;
    ServiceManager manager (enabling ({ "SOUNDCLOUD" }));
    auto service = manager.getService ("SoundCloud", true);
    // The test keeps its own reference so that it can change the progress and status after the
    // start.
    core::Ref<ServiceTask> serviceTask (new ServiceTask (service.get()));
    auto wrapper = manager.startTask (service.get(), serviceTask.get(), 0.1f);

    struct Step
    {
        float progress;
        const char* status;
        const char* expected;
    };
    // Progress is written with up to six significant digits and no trailing zeros: 37.5 stays
    // "37.5", 100 becomes "100" and 12.3456789 is rounded to "12.3457".
    for (auto& step : { Step { 37.5f, "Uploading", "SoundCloud: 37.5%:Uploading" }, Step { 0.0f, "waiting", "SoundCloud: 0%:waiting" },
                        Step { 100.0f, "Done", "SoundCloud: 100%:Done" }, Step { 12.3456789f, "x", "SoundCloud: 12.3457%:x" } })
    {
        serviceTask->setProgress (step.progress, false);
        serviceTask->setStatus (step.status, false);
        EXPECT_EQ (juce::String (step.expected), manager.getTaskStatusText (service.get()));
    }

    // A pause of the pool hides it.
    manager.getTaskPool()->suspend (-1);
    // The task has not gone away; its text is only empty while the pool is suspended.
    EXPECT_TRUE (manager.getTaskStatusText (service.get()).isEmpty());
    manager.getTaskPool()->resume();
    // Cancels the task before the references and the manager go out of scope.
    manager.cancelAll();
}

TEST (ServiceManagerSingleton, GetInstanceWithoutOneMakesAnEmptyManagerAndShutdownDeletesIt)
{
    shutdownServices(); // whatever an earlier test left
    ASSERT_EQ (nullptr, ServiceManager::getInstanceWithoutCreating());
    // The first call makes a manager from no settings: no plug-ins, yet a pool with one thread.
    // Later calls return that same object, which the address comparisons check.
    auto& made = ServiceManager::getInstance();
    EXPECT_EQ (&made, ServiceManager::getInstanceWithoutCreating());
    EXPECT_EQ (0, made.getNumPlugins());
    EXPECT_EQ (1, made.getTaskPool()->getPool().getNumThreads());
    EXPECT_EQ (&made, &ServiceManager::getInstance());

    shutdownServices();
    EXPECT_EQ (nullptr, ServiceManager::getInstanceWithoutCreating());
}

/** A service that notes, when it is deleted, which manager a lookup finds. */
struct LookupProbe : FakeService
{
    explicit LookupProbe (const juce::StringPairArray&) : FakeService ("SoundCloud") {}
    ~LookupProbe() override
    {
        *seen = ServiceManager::getInstanceWithoutCreating();
        settingsSeen = RemoteSettings::getInstanceWithoutCreating() != nullptr;
    }
    // Static because a factory builds the probe and the test cannot pass it anything. It must
    // point somewhere before a probe is deleted, as the destructor writes through it.
    inline static ServiceManager** seen = nullptr;
    // Starts true, so a false afterwards shows that the destructor ran and found no settings.
    inline static bool settingsSeen = true;
};

TEST (ServiceManagerSingleton, ShutdownDeletesTheRemoteSettingsThenTheManagerWhichNoLookupFinds)
{
    FakePluginFactories factories;
    ServiceManager::setPluginFactory ("SOUNDCLOUD", makePluginFactory<LookupProbe>());
    // A non-null address that is only compared and never followed. Finding null later proves that
    // the probe's destructor wrote to it.
    ServiceManager* seen = reinterpret_cast<ServiceManager*> (1);
    LookupProbe::seen = &seen;
    shutdownServices();
    ServiceManager::createInstance (enabling ({ "SOUNDCLOUD" }));
    ASSERT_NE (nullptr, ServiceManager::getInstanceWithoutCreating());

    // Creates the remote settings, so that there is something for the shutdown to delete and the
    // order can be seen.
    RemoteSettings::getInstance();
    shutdownServices(); // a prototype goes with its plug-in, inside the destructor
    // The lookup already finds nothing while the manager's destructor is still deleting its
    // plug-ins, so code running there cannot reach a half-destroyed manager.
    EXPECT_EQ (nullptr, seen);
    EXPECT_FALSE (LookupProbe::settingsSeen); // the remote settings went first
    EXPECT_EQ (nullptr, RemoteSettings::getInstanceWithoutCreating());
    EXPECT_EQ (nullptr, ServiceManager::getInstanceWithoutCreating());
}

TEST (ServiceManagerListeners, AListenerAddedWhileATaskRunsHearsItsProgressAndFollowsIt)
{
    // Adding and removing listeners are static calls that act on the process-wide manager, so a
    // local one would not do.
    ScopedServices services (enabling ({ "SOUNDCLOUD" }));
    auto& manager = services.manager;
    auto service = manager.getService ("SoundCloud", true);
    core::Ref<ServiceTask> serviceTask (new ServiceTask (service.get()));
    // Set before the listener exists, so the 25 it hears can only come from being told the current
    // progress when it is added.
    serviceTask->setProgress (25.0f, false);
    auto wrapper = manager.startTask (service.get(), serviceTask.get(), 0.1f);

    RecordingListener listener;
    ServiceManager::addTaskListener (&listener);
    EXPECT_EQ (1, listener.progressCalls);
    EXPECT_FLOAT_EQ (25.0f, listener.lastProgress);
    EXPECT_TRUE (wrapper->isRegistered (&listener));

    ServiceManager::removeTaskListener (&listener);
    // Removal also reaches tasks that are already running. The listener is a local object, so
    // nothing may still point to it when the test ends.
    EXPECT_FALSE (wrapper->isRegistered (&listener));
    ServiceManager::removeTaskListener (&listener); // not there any more: nothing
    manager.cancelAll();
}

TEST (ServiceManagerListeners, AttachingTellsEveryGlobalListenerOfTheNewTask)
{
    ScopedServices services (enabling ({ "SOUNDCLOUD" }));
    auto& manager = services.manager;
    RecordingListener first, second;
    ServiceManager::addTaskListener (&first);
    ServiceManager::addTaskListener (&second);

    auto service = manager.getService ("SoundCloud", true);
    auto wrapper = manager.startTask (service.get(), new ServiceTask (service.get()), 0.1f);
    // Each call tells both listeners of the task, so two calls make added 2, while the
    // registration with the wrapper stays single.
    manager.attachTaskListeners (wrapper.get());
    manager.attachTaskListeners (wrapper.get()); // no second registration, but told again

    for (auto* listener : { &first, &second })
    {
        EXPECT_TRUE (wrapper->isRegistered (listener));
        EXPECT_EQ (2, listener->added);
        // Attaching reports the progress as well: lastProgress moved from -1 to the new task's 0.
        EXPECT_FLOAT_EQ (0.0f, listener->lastProgress);
    }
    // The end pool made at the first start listens too.
    EXPECT_EQ (3, manager.getNumTaskListeners());

    // Both listeners are local objects, and the manager outlives them until the end of the scope.
    ServiceManager::removeTaskListener (&first);
    ServiceManager::removeTaskListener (&second);
    manager.cancelAll();
}
} // namespace
} // namespace remote_media

namespace remote_media
{
namespace
{
using namespace coretest;

class RemoteTracks : public ::testing::Test
{
protected:
    RemoteTracks()
    {
        auto table = enabling ({ "SOUNDCLOUD" });
        // Points the fake at the local server, so opening a stream makes a real request that can
        // be inspected. The server must exist by now, as its address goes into the table.
        table.set ("SOUNDCLOUD_TEST_STREAM", server.getAddress() + "/stream");
        manager = std::make_unique<ServiceManager> (table);
    }

    FakePluginFactories factories;
    // Declared before the manager, so the server is still there while the manager is destroyed.
    quelbrane_testing::LocalHttpServer server;
    std::unique_ptr<ServiceManager> manager;
};

TEST_F (RemoteTracks, AStreamOpensTheServicesAddressWithItsHeaders)
{
    // Queued before the stream is opened, as the request is made inside that call.
    server.queueReplies ({ quelbrane_testing::LocalHttpServer::Reply::status (200, "audio bytes") });
    int status = 0;
    std::unique_ptr<juce::InputStream> stream (manager->createInputStream ("remote-track://me@SoundCloud/id/77", false, &status));
    ASSERT_NE (nullptr, stream);
    EXPECT_EQ (200, status);
    EXPECT_EQ (juce::String ("audio bytes"), stream->readEntireStreamAsString());

    const auto requests = server.getRequests();
    ASSERT_EQ (1u, requests.size());
    EXPECT_EQ (juce::String ("/stream"), requests[0].pathOnly());
    // The last part of the track address became an extra header in the service, and the manager
    // sent it along with the request.
    EXPECT_EQ (juce::String ("77"), requests[0].headers.getValue ("X-Track", ""));
    // The service it used for the request is not kept.
    EXPECT_EQ (0, manager->getNumLiveServices());
}

TEST_F (RemoteTracks, AnAddressOfNoEnabledServiceGivesNothing)
{
    int status = -5;
    // Youtube is a known name, but its kind is not enabled in this table, so there is no service
    // to ask.
    EXPECT_EQ (nullptr, manager->createInputStream ("remote-track://Youtube/abc", true, &status));
    juce::String headers;
    EXPECT_TRUE (manager->getStreamURL ("https://example.org/x", headers).isEmpty());
    EXPECT_TRUE (manager->browse ("remote-track://Mixcloud/x", true, true, {}, 0, 10, nullptr, nullptr).text.isEmpty());
    // None of the three calls got as far as making a request.
    EXPECT_TRUE (server.getRequests().empty());
}

TEST_F (RemoteTracks, StreamAddressAndBrowseArgumentsPassThroughUnchanged)
{
    juce::String headers;
    EXPECT_EQ (juce::String (server.getAddress() + "/stream"), manager->getStreamURL ("remote-track://SoundCloud/id/5", headers).toString (false));
    EXPECT_EQ (juce::String ("X-Track: 5"), headers);

    // Only its address matters: the fake reports a non-null context as a count of 1.
    int context = 0;
    const auto listing = manager->browse ("remote-track://SoundCloud/likes", true, false, "drums", 40, 20, nullptr, &context);
    // The text is put together by FakeService::browse from path, search text and limit, while the
    // offset of 40 comes back in its own field.
    EXPECT_EQ (juce::String ("remote-track://SoundCloud/likes|drums|20"), listing.text);
    EXPECT_EQ (40, listing.offset);
    EXPECT_EQ (1, listing.count);
}
} // namespace
} // namespace remote_media
