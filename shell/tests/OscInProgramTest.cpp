// The remote-control server in the running program, against liblo's tools as the
// companion: a pad's alias sent by oscsend plays that pad, and a control the companion
// asked for ("/neededCommands") arrives at oscdump when it changes in the session.
// Loopback only, on ports the system chose; nothing multicasts (no discovery is made).

#include "control/aliases/AliasTranslator.h"
#include "control/centre/ControlCenter.h"
#include "engine/graph/device/VantorAudioIO.h"
#include "engine/graph/device/tests/FakeAudioDeviceType.h"
#include "engine/pads/Pad.h"
#include "engine/session/Session.h"
#include "framework/program/tests/ProgramFixtures.h"
#include "framework/settings/SettingsFile.h"
#include "remote/osc/OscTransport.h"
#include "remote/osc/Server.h"
#include "shell/ProgramRemote.h"
#include "shell/tests/ProgramTestSupport.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace osc_in_program_test
{
const juce::String padAlias = "fam(PadColumn1)[0x1].State";
const juce::String volumeAlias = "fam(Session)[0x1].MasterVolume";
const char* const fakeDeviceState = "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Fake Device\" "
                                    "audioInputDeviceName=\"Fake Device\" audioDeviceRate=\"48000\"/>";

/** The local UDP port of the process's socket whose inode the process's descriptors name;
    -1 when it has none. */
int udpPortOfProcess (int pid)
{
    // The descriptors are links to "socket:[inode]", which name no file.
    juce::StringArray inodes;
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator ("/proc/" + std::to_string (pid) + "/fd", error))
    {
        const juce::String link (std::filesystem::read_symlink (fd.path(), error).string());
        if (link.startsWith ("socket:["))
            inodes.add (link.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false));
    }
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/" + juce::String (pid) + "/net/udp").loadFileAsString());
    for (const auto& line : lines)
    {
        juce::StringArray fields;
        fields.addTokens (line, " ", {});
        fields.removeEmptyStrings();
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
        if (fields.size() > 9 && inodes.contains (fields[9]))
            return fields[1].fromFirstOccurrenceOf (":", false, false).getHexValue32();
    }
    return -1;
}

/** liblo's oscdump on a port the system chose, its lines written into a file. */
class OscDump
{
public:
    explicit OscDump (const juce::File& folder)
        : output (folder.getChildFile ("oscdump.txt")), pidFile (folder.getChildFile ("oscdump.pid"))
    {
        // exec keeps the shell's process id: the one written is oscdump's own.
        started = process.start (juce::StringArray { "/bin/sh", "-c",
                                                     "echo $$ > '" + pidFile.getFullPathName() + "'; exec oscdump -L 0 > '"
                                                         + output.getFullPathName() + "' 2>&1" },
                                 0);
    }
    ~OscDump()
    {
        if (started)
            process.kill();
    }

    /** Waits (pumping the message loop) until oscdump has bound its socket. */
    int findPort()
    {
        int port = -1;
        quelbrane_testing::pumpUntil ([&] {
            const int pid = pidFile.loadFileAsString().trim().getIntValue();
            port = pid > 0 ? udpPortOfProcess (pid) : -1;
            return port > 0;
        });
        return port;
    }

    juce::StringArray lines() const
    {
        juce::StringArray all;
        all.addLines (output.loadFileAsString());
        all.removeEmptyStrings();
        return all;
    }
    /** Whether a message was dumped whose text (after oscdump's time stamp) starts so. */
    bool hasMessageStartingWith (const juce::String& start) const
    {
        for (const auto& line : lines())
            if (line.fromFirstOccurrenceOf (" ", false, false).startsWith (start))
                return true;
        return false;
    }

    bool started = false;

private:
    juce::File output, pidFile;
    juce::ChildProcess process;
};

/** Runs oscsend to the port with the address and arguments; true when it ended with 0. */
bool oscsend (int port, const juce::String& address, const juce::StringArray& arguments)
{
    juce::StringArray command { "oscsend", "127.0.0.1", juce::String (port), address };
    command.addArray (arguments);
    juce::ChildProcess process;
    if (! process.start (command, 0))
        return false;
    // oscsend sends one packet and ends: the wait is for the process, not for a timer.
    if (! process.waitForProcessToFinish (10000))
        return false;
    return process.getExitCode() == 0;
}

TEST (OscInProgram, APadsAliasFromTheCompanionPlaysItAndANeededControlComesBackOnChange)
{
    quelbrane_testing::TempFolder temp;
    shell_testing::TestedProgram program (temp.folder);
    program.setSeams (std::make_unique<quelbrane_program::ProgramRemote>());
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    auto* session = quelbrane_engine::Session::getInstance();
    ASSERT_NE (session, nullptr);
    auto* pad = session->getPad (0, 0);
    ASSERT_NE (pad, nullptr);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return pad->hasMedia(); }, 10000)) << "the starter pack fills the grid";
    ASSERT_FALSE (pad->isPlaying());

    // A pad plays in the audio blocks: the fake device is chosen, and the test renders them.
    program.rules->refuseAll = false;
    program.getSettings()->setValue (quelbrane_engine::VantorAudioIO::deviceStateKey, settings::PropertyValue (juce::String (fakeDeviceState)));
    auto* host = quelbrane_engine::VantorAudioIO::getInstanceWithoutCreating();
    ASSERT_NE (host, nullptr);
    auto* device = dynamic_cast<device_test::FakeAudioDevice*> (host->getCurrentDevice());
    ASSERT_NE (device, nullptr);
    const auto playsWithBlocks = [device] (std::function<bool()> condition) {
        return quelbrane_testing::pumpUntil ([&] {
            device->render (480);
            return condition();
        });
    };
    // The pad's audio processor comes with the running device.
    ASSERT_TRUE (playsWithBlocks ([&] { return pad->getAudioProcessor() != nullptr; }));

    auto* translator = program.getAliasTranslator();
    ASSERT_NE (translator, nullptr);
    control::ControlAddress padAddress, volumeAddress;
    ASSERT_TRUE (translator->textToAddress (padAlias, padAddress)) << "the alias registry names the pad";
    ASSERT_TRUE (translator->textToAddress (volumeAlias, volumeAddress));

    OscDump dump (temp.folder);
    ASSERT_TRUE (dump.started) << "oscdump (liblo-tools) is missing";
    const int dumpPort = dump.findPort();
    ASSERT_GT (dumpPort, 0);

    // The engine start gave the server its translator and started nothing.
    auto& server = osc::Server::getInstance();
    ASSERT_FALSE (server.isStarted());
    std::vector<std::shared_ptr<osc::TransportReceiver>> receivers;
    server.setTransportFactory ([&receivers] (const juce::String& type, osc::TransportReceiverOwner& owner, const juce::String& host,
                                              int udpPort, int tcpPort) {
        auto pair = osc::makeTransport (type, owner, host, udpPort, tcpPort);
        receivers.push_back (pair.receiver);
        return pair;
    });
    server.setDiscoveryFactory ([] (osc::Server&, const juce::String&, const juce::String&, int) {
        return std::shared_ptr<osc::Server::RemoteDiscovery>();
    });
    server.setLocalPorts (0, 0);
    ASSERT_TRUE (server.start());
    ASSERT_TRUE (server.addClient ("127.0.0.1", dumpPort, "oscdump", osc::udpClientServiceType));
    ASSERT_EQ (receivers.size(), 1u);
    ASSERT_NE (receivers[0], nullptr);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return receivers[0]->isConnected(); }));
    const int localPort = receivers[0]->getLocalPort();
    ASSERT_GT (localPort, 0);

    ASSERT_TRUE (oscsend (localPort, "/" + padAlias, { "i", "1" }));
    EXPECT_TRUE (playsWithBlocks ([&] { return pad->isPlaying(); })) << "the pad did not play";
    EXPECT_FALSE (session->getPad (0, 1)->isPlaying());

    // Messages are handled in their order: the answer to the ping comes after the list.
    ASSERT_TRUE (oscsend (localPort, "/neededCommands", { "s", volumeAlias }));
    ASSERT_TRUE (oscsend (localPort, "/ping", { "s", "after" }));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return dump.hasMessageStartingWith ("/pong s \"after\""); }))
        << dump.lines().joinIntoString ("\n");

    auto* centre = program.getControlCenter();
    ASSERT_NE (centre, nullptr);
    centre->performAction (control::ControlCommand (volumeAddress, control::ControlAction (control::ControlAction::SetNormal,
                                                                                            control::ControlValue::normal (0.25))),
                           control::Modifiers());
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return dump.hasMessageStartingWith ("/" + volumeAlias + " f 0.25"); }))
        << dump.lines().joinIntoString ("\n");
    EXPECT_EQ (server.getRefusedCount(), 0);

    receivers.clear();
    EXPECT_EQ (application.stop(), 0);
    EXPECT_EQ (osc::Server::getInstanceWithoutCreating(), nullptr);
}
} // namespace osc_in_program_test
