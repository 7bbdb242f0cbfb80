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

struct ServicesRun
{
    explicit ServicesRun (const juce::File& folder) : program (folder)
    {
        // No deployment file: the table switches SoundCloud and YouTube on, with empty credentials.
        ::setenv ("QUELBRANE_SERVICE_CREDENTIALS", folder.getChildFile ("absent.conf").getFullPathName().toRawUTF8(), 1);
        remote_media::ServiceManager::setPluginFactory ("SOUNDCLOUD", remote_media::makePluginFactory<RecordingService>());
        offeredAddresses().clear();
        program.setSeams (std::make_unique<quelbrane_program::ProgramServices>());
    }
    ~ServicesRun()
    {
        remote_media::ServiceManager::setPluginFactory ("SOUNDCLOUD", nullptr);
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

TEST (ProgramServices, AStartAfterTheShutdownMakesNoManager)
{
    remote_media::shutdownServices();
    quelbrane_program::ProgramServices seams;
    seams.offerAddressToServices ("quelbrane://auth/soundcloud/?code=abc");
    EXPECT_EQ (remote_media::ServiceManager::getInstanceWithoutCreating(), nullptr);
}
