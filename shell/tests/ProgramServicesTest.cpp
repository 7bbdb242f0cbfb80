#include "framework/program/tests/ProgramFixtures.h"
#include "online/ServiceManager.h"
#include "online/ServicePlugin.h"
#include "online/auth/RemoteSettings.h"
#include "shell/ProgramServices.h"
#include "shell/tests/ProgramTestSupport.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace
{
/** The addresses offered to every service object of this kind, in order. */
juce::StringArray& offeredAddresses()
{
    static juce::StringArray offered;
    return offered;
}

/** A service of the SoundCloud kind that only records the addresses offered to it. */
class RecordingService : public remote_media::Service
{
public:
    explicit RecordingService (const juce::StringPairArray&) {}
    juce::String getName() override { return "SoundCloud"; }
    bool canBrowse() override { return false; }
    bool canUpload() override { return true; }
    bool login (bool, bool) override { return false; }
    bool handleURL (const juce::String& url) override
    {
        offeredAddresses().add (url);
        return url.startsWith ("quelbrane://auth/soundcloud/");
    }
};

/** The program's services with the recording service in place of SoundCloud's own, and
    no other kind. */
class RecordingServices : public quelbrane_program::ProgramServices
{
protected:
    void registerServicePlugins() override
    {
        remote_media::ServiceManager::setPluginFactory ("SOUNDCLOUD", remote_media::makePluginFactory<RecordingService>());
    }
};

void forgetServicePlugins()
{
    for (auto& kind : remote_media::ServiceManager::getServiceKinds())
        remote_media::ServiceManager::setPluginFactory (kind, nullptr);
}

struct ServicesRun
{
    explicit ServicesRun (const juce::File& folder, bool realServices = false) : program (folder)
    {
        // No deployment file: the table switches SoundCloud and YouTube on, with empty credentials.
        ::setenv ("QUELBRANE_SERVICE_CREDENTIALS", folder.getChildFile ("absent.conf").getFullPathName().toRawUTF8(), 1);
        offeredAddresses().clear();
        if (realServices)
            program.setSeams (std::make_unique<quelbrane_program::ProgramServices>());
        else
            program.setSeams (std::make_unique<RecordingServices>());
    }
    ~ServicesRun()
    {
        forgetServicePlugins();
        ::unsetenv ("QUELBRANE_SERVICE_CREDENTIALS");
    }

    shell_testing::TestedProgram program;
    program_testing::InProcessApplication application { program };
};
} // namespace

TEST (ProgramServices, TheServicesLiveFromTheStartUpToTheShutdownAndHearLaterStarts)
{
    quelbrane_testing::TempFolder temp;
    remote_media::shutdownServices();
    ServicesRun run (temp.folder);
    ASSERT_TRUE (run.application.start());

    // The services hook made the manager from the table: the switched-on kind with a service.
    auto* manager = remote_media::ServiceManager::getInstanceWithoutCreating();
    ASSERT_NE (manager, nullptr);
    ASSERT_EQ (manager->getNumPlugins(), 1);
    EXPECT_EQ (manager->getPlugin (0)->getName(), "SoundCloud");

    // The settings-groups hook declared the stored tokens' keys on the program's settings.
    EXPECT_NE (remote_media::RemoteSettings::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (remote_media::readToken (0xFF050002), "");
    remote_media::writeToken (0xFF050002, "<saved/>");
    EXPECT_EQ (remote_media::readToken (0xFF050002), "<saved/>");

    // A later start's command line reaches the services before it is taken as a file.
    run.program.anotherInstanceStarted ("quelbrane://auth/soundcloud/?code=abc&state=xyz");
    ASSERT_EQ (offeredAddresses().size(), 1);
    EXPECT_EQ (offeredAddresses()[0], "quelbrane://auth/soundcloud/?code=abc&state=xyz");

    EXPECT_EQ (run.application.stop(), 0);
    EXPECT_EQ (remote_media::ServiceManager::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (remote_media::RemoteSettings::getInstanceWithoutCreating(), nullptr);
}

TEST (ProgramServices, TheProgramHoldsTheTableServicesAndTakesNoCodeItDidNotAskFor)
{
    quelbrane_testing::TempFolder temp;
    remote_media::shutdownServices();
    ServicesRun run (temp.folder, true);
    ASSERT_TRUE (run.application.start());

    auto* manager = remote_media::ServiceManager::getInstanceWithoutCreating();
    ASSERT_NE (manager, nullptr);
    ASSERT_EQ (manager->getNumPlugins(), 2);
    EXPECT_EQ (manager->getPlugin (0)->getName(), "SoundCloud");
    EXPECT_EQ (manager->getPlugin (1)->getName(), "Youtube");
    // Without the deployment's credentials neither can log in.
    EXPECT_EQ (manager->getPlugin (0)->getUnavailableMessage(), "SoundCloud is not set up in this installation.");
    EXPECT_FALSE (manager->getPlugin (1)->isAvailable());

    // A later start that hands over a code for a login nobody started changes nothing.
    run.program.anotherInstanceStarted ("quelbrane://auth/soundcloud/?code=abc&state=xyz");
    run.program.anotherInstanceStarted ("quelbrane://auth/youtube/?code=abc&state=xyz");
    EXPECT_EQ (remote_media::readToken (remote_media::soundcloudTokenKey), "");
    EXPECT_EQ (remote_media::readToken (remote_media::youtubeTokenKey), "");

    EXPECT_EQ (run.application.stop(), 0);
    EXPECT_EQ (remote_media::ServiceManager::getInstanceWithoutCreating(), nullptr);
}

TEST (ProgramServices, AStartAfterTheShutdownMakesNoManager)
{
    remote_media::shutdownServices();
    quelbrane_program::ProgramServices seams;
    seams.offerAddressToServices ("quelbrane://auth/soundcloud/?code=abc");
    EXPECT_EQ (remote_media::ServiceManager::getInstanceWithoutCreating(), nullptr);
}
