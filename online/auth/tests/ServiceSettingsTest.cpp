/*
 * Checks the helpers that service records and logins share: reading a setting with a fallback,
 * building the state text from the program's identity, and opening an address through a function
 * that tests can replace.
 */
#include "online/auth/ServiceSettings.h"

#include <gtest/gtest.h>

namespace
{
using namespace remote_media;

struct SettingCase
{
    const char* key;
    const char* stored; // nullptr: the key is missing
    const char* fallback;
    const char* expected;
};

class ServiceSettingOf : public testing::TestWithParam<SettingCase>
{
};

TEST_P (ServiceSettingOf, GivesTheValueOrTheFallbackAndHostsWithoutATrailingSlash)
{
    auto& param = GetParam();
    juce::StringPairArray table;
    // A null pointer leaves the key out, which is the only way to get the fallback; an empty text
    // is stored and comes back empty.
    if (param.stored != nullptr)
        table.set (param.key, param.stored);
    EXPECT_EQ (settingOf (table, param.key, param.fallback), param.expected);
}

// The trailing slash is dropped for the API host and the relay, so that a path can be appended,
// but a client id keeps it: "abc/" stays "abc/".
INSTANTIATE_TEST_SUITE_P (
    Cases, ServiceSettingOf,
    testing::Values (SettingCase { "SOUNDCLOUD_CLIENTID", nullptr, "", "" }, SettingCase { "SOUNDCLOUD_CLIENTID", "abc/", "", "abc/" },
                     SettingCase { "SOUNDCLOUD_APIHOST", nullptr, "https://api.soundcloud.com", "https://api.soundcloud.com" },
                     SettingCase { "SOUNDCLOUD_APIHOST", "https://api.example/", "https://x", "https://api.example" },
                     SettingCase { "SOUNDCLOUD_APIHOST", "", "https://x", "" },
                     SettingCase { "AUTH_RELAY", "https://relay.example/auth/", "", "https://relay.example/auth" }));

TEST (ServiceState, NamesTheProgramsIdAndName)
{
    EXPECT_EQ (stateTextOf ({ "APPID", "Quelbrane" }), "applicationID=APPID&applicationFriendlyName=Quelbrane");
    // No program object in a test: empty identity texts.
    EXPECT_EQ (stateTextOf (ProgramIdentity::current()), "applicationID=&applicationFriendlyName=");
}

TEST (BrowserOpener, ReplacedOpenerGetsTheAddress)
{
    juce::StringArray opened;
    setBrowserOpener ([&] (const juce::URL& url) { opened.add (url.toString (true)); });
    openInBrowser (juce::URL ("https://example.invalid/page?a=1"));
    // The opener captures the local array by reference, so it has to be replaced before the test
    // returns.
    setBrowserOpener ({});
    EXPECT_EQ (opened, juce::StringArray ("https://example.invalid/page?a=1"));
}
} // namespace
