#pragma once

#include "framework/program/Program.h"
#include "online/ServiceManager.h"
#include "online/auth/RemoteSettings.h"
#include "online/auth/ServiceSettings.h"
#include "testing/FakeOnlineService.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace remote_media::servicetests
{
/** A program that keeps its settings file in the test's folder, so that tokens are stored
    and read back as in the program. */
class TokenProgram : public program::Program
{
public:
    explicit TokenProgram (const juce::File& dataFolder)
        : Program ("Quelbrane", "Quelbrane Test Company", "quelbrane.test", "UA-0", program::Version (2, 0, 3, "Release"),
                   juce::URL ("https://example.org/"), juce::URL ("https://example.org/midi")),
          folder (dataFolder)
    {
    }

    juce::File getDataFolder() override { return folder; }
    bool isSingleInstance() override { return false; }
    int runWithOptions (trelm::Properties&, trelm::Values&) override { return 0; }

    const juce::File folder;
};

/** Every service's hosts and the relay pointed at one fake service on 127.0.0.1, every
    service's credentials set, the browser replaced by a list of the pages opened, and the
    program's settings open so that tokens are stored. A manager that a case made goes
    with the fixture. */
struct ServicesFixture : testing::Test
{
    ServicesFixture()
    {
        const auto address = service.getAddress();
        for (auto* key : { settingKeys::soundcloudWebHost, settingKeys::soundcloudApiHost, settingKeys::soundcloudApi2Host,
                           settingKeys::googleAccountHost, settingKeys::googleApiHost, settingKeys::youtubeWebHost,
                           settingKeys::youtubeFeedHost, settingKeys::mixcloudWebHost, settingKeys::mixcloudApiHost,
                           settingKeys::mixcloudSiteHost, settingKeys::dailymotionApiHost, settingKeys::facebookWebHost,
                           settingKeys::facebookGraphHost, settingKeys::facebookSiteHost })
            settings.set (key, address);
        settings.set (settingKeys::authRelay, address + "/relay");
        for (auto* kind : { "SOUNDCLOUD", "YOUTUBE", "MIXCLOUD", "DAILYMOTION", "FACEBOOK" })
        {
            settings.set (juce::String (kind) + "_CLIENTID", juce::String (kind).toLowerCase() + "-id");
            settings.set (juce::String (kind) + "_CLIENTSECRET", juce::String (kind).toLowerCase() + "-secret");
        }
        settings.set (settingKeys::facebookActionType, "quelbrane:mix");
        settings.set (settingKeys::facebookObjectType, "quelbrane:playlist");
        settings.set (settingKeys::facebookObjectURL, address + "/object");
        setBrowserOpener ([this] (const juce::URL& url) { opened.push_back (url); });
    }

    void SetUp() override
    {
        RemoteSettings::deleteInstance();
        program.setApplication (&application);
        ASSERT_TRUE (static_cast<juce::JUCEApplicationBase&> (application).initialiseApp());
        RemoteSettings::getInstance();
    }

    void TearDown() override
    {
        if (ServiceManager::getInstanceWithoutCreating() != nullptr)
            shutdownServices();
        RemoteSettings::deleteInstance();
        static_cast<juce::JUCEApplicationBase&> (application).shutdownApp();
        program.setApplication (nullptr);
    }

    ~ServicesFixture() override { setBrowserOpener ({}); }

    /** The redirect address the relay hands over for the login just started: the
        authorisation page's code with the state it was sent. */
    juce::String redirectFor (const juce::String& subPath)
    {
        if (opened.empty())
            return {};
        const auto answer = juce::JSON::parse (opened.back().readEntireTextStream());
        return "quelbrane://auth/" + subPath + "?code=" + answer["code"].toString()
               + "&state=" + juce::URL::addEscapeChars (answer["state"].toString(), true);
    }

    /** True when no request's address carried `secret`. */
    bool neverInAnAddress (const juce::String& secret)
    {
        for (auto& request : service.getRequests())
            if (request.target.contains (secret) || request.target.contains (juce::URL::addEscapeChars (secret, true)))
                return false;
        return true;
    }

    quelbrane_testing::FakeOnlineService service;
    juce::StringPairArray settings;
    std::vector<juce::URL> opened;
    quelbrane_testing::TempFolder temp;
    TokenProgram program { temp.folder };
    program::Program::InvisibleApplication application { program };
};
} // namespace remote_media::servicetests
