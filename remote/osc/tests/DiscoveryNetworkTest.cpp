// Discovery against a real avahi daemon. These cases run only inside the network namespace
// that discovery_namespace_test.sh makes (with its own D-Bus and avahi daemons), so they are
// disabled in the ordinary run and the script asks for them by name.

#include "remote/osc/Discovery.h"
#include "remote/osc/DnsSd.h"
#include "remote/osc/tests/DiscoveryTestSupport.h"

#include <gtest/gtest.h>

namespace osc::discovery_testing
{
namespace
{
constexpr const char* companionName = "QuelbraneCompanion";
constexpr int companionPort = 7777;

/** One `avahi-browse -rpt` of the type, as parsable lines; empty when the tool is missing. */
juce::StringArray browseOnce (const juce::String& type)
{
    juce::ChildProcess browser;
    if (! browser.start (juce::StringArray { "avahi-browse", "-rpt", type }))
        return {};
    const auto output = browser.readAllProcessOutput();
    return juce::StringArray::fromLines (output);
}

/** The resolved ("=") lines of the type, retried while avahi still probes the name. */
juce::StringArray resolvedLines (const juce::String& type)
{
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        juce::StringArray resolved;
        for (const auto& line : browseOnce (type))
            if (line.startsWith ("="))
                resolved.add (line);
        if (! resolved.isEmpty())
            return resolved;
        juce::Thread::sleep (250);
    }
    return {};
}

/** True once no browse of the type lists a service any more. */
bool becomesAbsent (const juce::String& type)
{
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        if (! browseOnce (type).joinIntoString ("\n").contains (type))
            return true;
        juce::Thread::sleep (250);
    }
    return false;
}

class AvahiDiscoveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dnssd::setLibraryFile (nullptr);
        ASSERT_TRUE (dnssd::isAvailable()) << "avahi's dns_sd compatibility library (libdns_sd.so.1) is missing";
        ASSERT_TRUE (juce::File ("/usr/bin/avahi-browse").existsAsFile()) << "avahi-browse is missing";
        ASSERT_TRUE (juce::File ("/usr/bin/avahi-publish").existsAsFile()) << "avahi-publish is missing";
    }

    NamedProgram program;
};

TEST_F (AvahiDiscoveryTest, DISABLED_TheAdvertisementIsBrowsableWithItsTxtKeysAndWithoutTheUserName)
{
    RecordingListener listener;
    Discovery discovery (listener);
    discovery.registerService (9002, "_TarnweldVortaRemoteServer._udp");

    const auto lines = resolvedLines ("_TarnweldVortaRemoteServer._udp");
    ASSERT_FALSE (lines.isEmpty());
    const auto fields = juce::StringArray::fromTokens (lines[0], ";", "\"");
    ASSERT_GE (fields.size(), 10) << lines[0];
    EXPECT_EQ (fields[2], "IPv4");
    EXPECT_EQ (fields[4], "_TarnweldVortaRemoteServer._udp");
    EXPECT_EQ (fields[8], "9002");

    const auto txt = fields[9];
    for (const auto* key : { "\"name=", "\"version=", "\"fullVersion=", "\"computerName=", "\"operatingSystemName=" })
        EXPECT_TRUE (txt.contains (key)) << key << " in " << txt;
    EXPECT_TRUE (txt.contains ("\"name=Quelbrane\""));
    EXPECT_TRUE (txt.contains ("\"fullVersion=2.1.0 Beta2\""));
    EXPECT_TRUE (txt.contains ("\"computerName=" + juce::SystemStats::getComputerName() + "\""));
    EXPECT_FALSE (txt.contains ("fullUserName"));
    if (const auto fullUserName = juce::SystemStats::getFullUserName(); fullUserName.length() > 2)
    {
        EXPECT_FALSE (txt.contains (fullUserName));
    }

    discovery.unregister();
    EXPECT_TRUE (becomesAbsent ("_TarnweldVortaRemoteServer._udp"));
}

TEST_F (AvahiDiscoveryTest, DISABLED_ACompanionPublishedOnTheNetworkIsFoundThenLost)
{
    RecordingListener listener;
    Discovery discovery (listener);
    discovery.browse ("_TarnweldVortaRemoteClient._udp", "local");

    juce::ChildProcess companion;
    ASSERT_TRUE (companion.start (juce::StringArray { "avahi-publish", "-s", companionName, "_TarnweldVortaRemoteClient._udp",
                                                      juce::String (companionPort) },
                                  0));
    ASSERT_TRUE (listener.waitForEvents (1));
    const Event found { true, "127.0.0.1", companionPort, companionName, "_TarnweldVortaRemoteClient._udp." };
    EXPECT_EQ (listener.getEvents()[0], found);

    companion.kill();
    companion.waitForProcessToFinish (10000);
    ASSERT_TRUE (listener.waitForEvents (2));
    EXPECT_FALSE (listener.getEvents()[1].found);

    discovery.stopBrowsing();
}
} // namespace
} // namespace osc::discovery_testing
