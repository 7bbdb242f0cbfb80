/*
 * Runs the program against a fake audio device to see how it starts, warns and recovers. The rules
 * object decides whether the device may open, and the stored device state tells the audio host
 * which one to open. Writing that state into the settings makes the host act at once, and a second
 * program on the same folder reads it back at its start.
 */
#include "shell/tests/ProgramTestSupport.h"

#include "engine/graph/device/VantorAudioIO.h"
#include "engine/graph/device/tests/FakeAudioDeviceType.h"
#include "framework/settings/SettingsFile.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using ProgramWithFakeDevice = shell_testing::TestedProgram;

// The names must match those the fake device type offers. The rate gives the tests their figures:
// 48000 samples make one second.
const char* const fakeDeviceState = "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Fake Device\" "
                                    "audioInputDeviceName=\"Fake Device\" audioDeviceRate=\"48000\"/>";
} // namespace

TEST (ProgramAudioDevice, WithoutADeviceTheProgramStartsTellsTheUserAndPlaysOnceOneIsChosen)
{
    quelbrane_testing::TempFolder temp;
    ProgramWithFakeDevice program (temp.folder);
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());

    auto* host = quelbrane_engine::VantorAudioIO::getInstanceWithoutCreating();
    ASSERT_NE (host, nullptr);
    EXPECT_EQ (host->getCurrentDevice(), nullptr);
    // Exactly one warning is due; the count is checked again after the device opens, to show that
    // success adds none.
    ASSERT_EQ (program.warnings->texts.size(), 1);
    EXPECT_EQ (program.warnings->titles[0], "Quelbrane");
    EXPECT_TRUE (program.warnings->texts[0].startsWith ("Couldn't open an output device!\n\n")) << program.warnings->texts[0];
    EXPECT_TRUE (program.warnings->texts[0].contains ("unplugged")) << "the device manager's own error follows";
    EXPECT_NE (application.getWindow(), nullptr) << "the program runs on without a device";

    // The user plugs the device in and chooses it: it opens and runs at once.
    program.rules->refuseAll = false;
    // The refusal has to be lifted first, because the host tries the device during this call; no
    // messages are pumped before the result is read.
    program.getSettings()->setValue (quelbrane_engine::VantorAudioIO::deviceStateKey, settings::PropertyValue (juce::String (fakeDeviceState)));
    auto* device = dynamic_cast<device_test::FakeAudioDevice*> (host->getCurrentDevice());
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->isPlaying());
    const double before = host->getElapsedMs();
    EXPECT_TRUE (device->render (480));
    // 480 / 48000 s is 0.01 s, which is 10 ms on the host's clock.
    EXPECT_NEAR (host->getElapsedMs() - before, 10.0, 0.01) << "480 samples at 48 kHz";
    EXPECT_EQ (program.warnings->texts.size(), 1);

    EXPECT_EQ (application.stop(), 0);
    // Stopping the application also removes the single audio host.
    EXPECT_EQ (quelbrane_engine::VantorAudioIO::getInstanceWithoutCreating(), nullptr);
}

TEST (ProgramAudioDevice, TheStoredDeviceOpensAtTheNextStart)
{
    quelbrane_testing::TempFolder temp;
    {
        // This first program lives in its own block, so it is destroyed before the second one
        // starts; only the folder carries the state over.
        ProgramWithFakeDevice program (temp.folder);
        program.rules->refuseAll = false;
        program_testing::InProcessApplication application (program);
        ASSERT_TRUE (application.start());
        program.getSettings()->setValue (quelbrane_engine::VantorAudioIO::deviceStateKey,
                                         settings::PropertyValue (juce::String (fakeDeviceState)));
        EXPECT_EQ (application.stop(), 0);
    }
    ProgramWithFakeDevice program (temp.folder);
    // Set before the start, as the stored device is opened during it.
    program.rules->refuseAll = false;
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    auto* host = quelbrane_engine::VantorAudioIO::getInstanceWithoutCreating();
    ASSERT_NE (host, nullptr);
    ASSERT_NE (host->getCurrentDevice(), nullptr);
    EXPECT_EQ (host->getCurrentDevice()->getName(), "Fake Device");
    EXPECT_EQ (host->getCurrentDevice()->getCurrentSampleRate(), 48000.0);
    EXPECT_TRUE (program.warnings->texts.isEmpty());
    EXPECT_GE (program.rules->opens.load(), 1);
    EXPECT_EQ (application.stop(), 0);
}
