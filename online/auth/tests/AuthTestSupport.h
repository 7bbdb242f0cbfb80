#pragma once

#include "online/auth/AuthInfo.h"
#include "online/auth/ServiceSettings.h"
#include "testing/FakeOnlineService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace auth_tests
{
/** Counts how often it was told, and on which thread. */
struct CountingListener : remote_media::AuthInfo::Listener
{
    void authInfoChanged (remote_media::AuthInfo*) override
    {
        ++calls;
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++callsOffMessageThread;
    }
    std::atomic<int> calls { 0 }, callsOffMessageThread { 0 };
};

/** A fake service with every host and the relay of the settings table pointed at it,
    credentials set, and the browser replaced by a list of the pages opened. */
struct FakeServiceFixture : testing::Test
{
    FakeServiceFixture()
    {
        auto address = service.getAddress();
        for (auto* key : { "SOUNDCLOUD_WEBHOST", "SOUNDCLOUD_APIHOST", "GOOGLE_ACCOUNTHOST", "GOOGLE_APIHOST" })
            settings.set (key, address);
        settings.set ("AUTH_RELAY", address + "/relay");
        settings.set ("SOUNDCLOUD_CLIENTID", "sc-id");
        settings.set ("SOUNDCLOUD_CLIENTSECRET", "sc-secret");
        settings.set ("YOUTUBE_CLIENTID", "yt-id");
        settings.set ("YOUTUBE_CLIENTSECRET", "yt-secret");
        remote_media::setBrowserOpener ([this] (const juce::URL& url) { opened.push_back (url); });
    }

    ~FakeServiceFixture() override { remote_media::setBrowserOpener ({}); }

    /** What the authorisation page answers the browser: the code the relay shows. */
    juce::String consentTo (const juce::URL& page)
    {
        return juce::JSON::parse (page.readEntireTextStream())["code"].toString();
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
    remote_media::ProgramIdentity identity { "QUELBRANE", "Quelbrane" };
    std::vector<juce::URL> opened;
};

inline juce::StringArray parameterNamesOf (const juce::URL& url)
{
    return url.getParameterNames();
}
} // namespace auth_tests
