// The program's steps of the remote-control server and the remote device: the engine start
// makes the device module, the server with its translator and the engine's listener, and
// starts or connects nothing; the shutdown deletes the listener, the server, then the
// device module, while the control centre still runs.

#include "control/centre/ControlCenter.h"
#include "framework/program/tests/ProgramFixtures.h"
#include "remote/osc/Server.h"
#include "remote/plov/RemoteDeviceModule.h"
#include "shell/EngineOsc.h"
#include "shell/ProgramRemote.h"
#include "shell/tests/ProgramTestSupport.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
/** The program's own remote steps, each shutdown step written into the log with what
    still exists when it runs. */
class ObservedProgramRemote final : public quelbrane_program::ProgramRemote
{
public:
    ObservedProgramRemote (shell_testing::StepLog& stepLog, const program::Program& observed) : log (stepLog), program (observed) {}

    void deleteEngineOsc() override
    {
        log.push_back ("deleteEngineOsc" + existing());
        ProgramRemote::deleteEngineOsc();
    }
    void deleteOscServer() override
    {
        log.push_back ("deleteOscServer" + existing());
        ProgramRemote::deleteOscServer();
    }
    void deleteRemoteDeviceModule() override
    {
        log.push_back ("deleteRemoteDeviceModule" + existing());
        ProgramRemote::deleteRemoteDeviceModule();
    }

private:
    std::string existing() const
    {
        std::string found;
        if (quelbrane_engine::Osc::getInstanceWithoutCreating() != nullptr)
            found += " listener";
        if (osc::Server::getInstanceWithoutCreating() != nullptr)
            found += " server";
        if (plov::RemoteDeviceModule::getInstanceWithoutCreating() != nullptr)
            found += " device";
        if (program.getControlCenter() != nullptr)
            found += " centre";
        return found;
    }

    shell_testing::StepLog& log;
    const program::Program& program;
};

TEST (ProgramRemote, TheEngineStartMakesTheDeviceModuleTheServerAndItsListenerStartsNothingAndTheShutdownDeletesThemInOrder)
{
    ASSERT_EQ (osc::Server::getInstanceWithoutCreating(), nullptr);
    ASSERT_EQ (quelbrane_engine::Osc::getInstanceWithoutCreating(), nullptr);
    quelbrane_testing::TempFolder temp;
    shell_testing::TestedProgram program (temp.folder);
    program.setSeams (std::make_unique<ObservedProgramRemote> (program.steps, program));
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());

    auto* server = osc::Server::getInstanceWithoutCreating();
    ASSERT_NE (server, nullptr);
    EXPECT_FALSE (server->isStarted()) << "the program asks for no start";
    auto* listener = quelbrane_engine::Osc::getInstanceWithoutCreating();
    ASSERT_NE (listener, nullptr);
    EXPECT_EQ (listener->getClientCount(), 0);
    // The MIDI layer's "PLOV" device is the remote-device module, which nothing connects.
    auto* device = plov::RemoteDeviceModule::getInstanceWithoutCreating();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (&plov::Module::get(), device);
    EXPECT_FALSE (device->isBound()) << "its library is never loaded";

    program.steps.clear();
    EXPECT_EQ (application.stop(), 0);
    std::vector<std::string> remoteSteps;
    for (const auto& step : program.steps)
        if (step.rfind ("deleteEngineOsc", 0) == 0 || step.rfind ("deleteOscServer", 0) == 0 || step.rfind ("deleteRemoteDevice", 0) == 0)
            remoteSteps.push_back (step);
    EXPECT_EQ (remoteSteps, (std::vector<std::string> { "deleteEngineOsc listener server device centre", "deleteOscServer server device centre",
                                                        "deleteRemoteDeviceModule device centre" }));
    EXPECT_EQ (plov::RemoteDeviceModule::getInstanceWithoutCreating(), nullptr);
    EXPECT_NE (dynamic_cast<plov::NoDeviceModule*> (&plov::Module::get()), nullptr);
    EXPECT_EQ (osc::Server::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (quelbrane_engine::Osc::getInstanceWithoutCreating(), nullptr);
}
} // namespace
