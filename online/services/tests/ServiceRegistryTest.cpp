/*
 * Builds a ServiceManager from the fixture's settings and checks which services it holds and what
 * they answer. Each test first registers the plug-ins and sets the "_ENABLED" keys, and only then
 * creates the manager. The browsing test goes on through the services to the fake service, whose
 * request log shows which lookups were really made.
 */
#include "online/services/ServiceRegistry.h"

#include "online/ServicePlugin.h"
#include "online/services/tests/ServicesTestSupport.h"

namespace remote_media
{
namespace
{
class ServiceRegistry : public servicetests::ServicesFixture
{
protected:
    void TearDown() override
    {
        // The base fixture shuts the manager down first, so the plug-ins are unregistered only
        // when no manager is left that could use them.
        ServicesFixture::TearDown();
        unregisterServicePlugins();
    }
};

struct KindCase
{
    const char* kind;
    const char* name;
    // Compared as a plain number, so a change to the value of a capability flag fails here as
    // well.
    int capabilities;
    bool browses;
    // Only a name is tested and no such file is created. Facebook's accepted name, "take.", ends
    // in a dot with nothing after it.
    const char* supported;
    const char* unsupported;
};

TEST_F (ServiceRegistry, TheManagerBuildsEachEnabledKindWithItsOwnService)
{
    registerServicePlugins();
    const KindCase cases[] = {
        { "SOUNDCLOUD", "SoundCloud", 4, true, "take.ogg", "take.webm" },
        { "MIXCLOUD", "Mixcloud", 4, false, "take.mp3", "take.wav" },
        { "YOUTUBE", "Youtube", 8, true, "take.webm", "take.ogg" },
        { "DAILYMOTION", "Dailymotion", 8, false, "take.mp4", "take.mp3" },
        { "FACEBOOK", "Facebook", 32, false, "take.", "take.ogg" },
    };
    for (auto& c : cases)
        settings.set (juce::String (c.kind) + "_ENABLED", "true");
    auto& manager = ServiceManager::createInstance (settings);

    // Stops the test on a wrong count, which also rules out an additional plug-in that the table
    // does not list.
    ASSERT_EQ (manager.getNumPlugins(), (int) std::size (cases));
    // The plug-ins come in the manager's order of kinds.
    juce::StringArray order;
    for (int i = 0; i < manager.getNumPlugins(); ++i)
        order.add (manager.getPlugin (i)->getName());
    EXPECT_EQ (order, juce::StringArray ({ "SoundCloud", "Mixcloud", "Youtube", "Dailymotion", "Facebook" }));

    for (auto& c : cases)
    {
        // Services are looked up by their own name, such as "Youtube", while the settings use the
        // kind, "YOUTUBE".
        auto service = manager.getService (c.name, false);
        ASSERT_TRUE (service != nullptr) << c.kind;
        EXPECT_EQ (service->getName(), c.name);
        EXPECT_EQ (service->getCapabilities(), c.capabilities) << c.kind;
        EXPECT_EQ (service->canBrowse(), c.browses) << c.kind;
        EXPECT_TRUE (service->canUpload()) << c.kind;
        EXPECT_TRUE (service->isAvailable()) << c.kind;
        EXPECT_TRUE (service->isSupportedFile (c.supported)) << c.kind;
        EXPECT_FALSE (service->isSupportedFile (c.unsupported)) << c.kind;
    }
}

TEST_F (ServiceRegistry, AKindLeftOffIsNotBuiltAndOneWithoutCredentialsIsListedAsNotSetUp)
{
    registerServicePlugins();
    settings.set ("SOUNDCLOUD_ENABLED", "true");
    settings.set ("MIXCLOUD_ENABLED", "false");
    settings.set ("SOUNDCLOUD_CLIENTSECRET", "");
    auto& manager = ServiceManager::createInstance (settings);
    // Mixcloud is switched off by "false" and the other three by having no key at all, which
    // leaves SoundCloud alone, listed although it is unavailable.
    ASSERT_EQ (manager.getNumPlugins(), 1);
    EXPECT_FALSE (manager.getPlugin (0)->isAvailable());
    EXPECT_EQ (manager.getPlugin (0)->getUnavailableMessage(), "SoundCloud is not set up in this installation.");
}

TEST_F (ServiceRegistry, TheBrowsingServicesListThroughTheirBrowsers)
{
    registerServicePlugins();
    settings.set ("SOUNDCLOUD_ENABLED", "true");
    settings.set ("YOUTUBE_ENABLED", "true");
    auto& manager = ServiceManager::createInstance (settings);

    auto soundcloud = manager.getService ("SoundCloud", false);
    ASSERT_TRUE (soundcloud != nullptr);
    const auto root = soundcloud->browse ("remote-track://SoundCloud/", true, false, {}, -1, -1, nullptr, nullptr);
    ASSERT_EQ (root.items.size(), 5);
    EXPECT_EQ (root.items[0].title, "Stream");
    // Each item leads back to its service; comparing pointers shows that it is the manager's own
    // object and not a second one.
    EXPECT_EQ (root.items[0].service.get(), soundcloud.get());
    EXPECT_TRUE (soundcloud->prepareBrowse ("remote-track://SoundCloud/explore")) << "the charts need no login";

    auto youtube = manager.getService ("Youtube", false);
    ASSERT_TRUE (youtube != nullptr);
    EXPECT_TRUE (youtube->browse ("http://www.youtube.example/watch?v=abc", true, true, {}, 0, 10, nullptr, nullptr).items.isEmpty())
        << "only https pages are looked up";
    juce::String headers;
    // This address names no video, so no stream address can come back, yet the service is still
    // asked, as the count at the end shows.
    EXPECT_TRUE (youtube->getStreamURL ("remote-track://Youtube/", headers).isEmpty());
    // An empty list could also come from a lookup that found nothing, so the log is searched too.
    // It holds all requests of this test, including those made for SoundCloud.
    for (auto& request : service.getRequests())
        EXPECT_FALSE (request.target.startsWith ("/feeds/")) << "the http page made a lookup: " << request.target;
    EXPECT_EQ (service.getRequestsTo ("/get_video_info").size(), 1u) << "the stream address asks the video information";
}
} // namespace
} // namespace remote_media
