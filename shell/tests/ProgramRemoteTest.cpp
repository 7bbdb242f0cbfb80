// The program's steps of the remote-control server: the engine start makes the server
// with its translator and the engine's listener, and starts nothing; the shutdown deletes
// the listener, then the server, while the control centre still runs.

#include "control/centre/ControlCenter.h"
#include "framework/program/tests/ProgramFixtures.h"
#include "remote/osc/Server.h"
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

private:
    std::string existing() const
    {
        std::string found;
        if (quelbrane_engine::Osc::getInstanceWithoutCreating() != nullptr)
            found += " listener";
        if (osc::Server::getInstanceWithoutCreating() != nullptr)
            found += " server";
        if (program.getControlCenter() != nullptr)
            found += " centre";
        return found;
    }

    shell_testing::StepLog& log;
    const program::Program& program;
};

TEST (ProgramRemote, TheEngineStartMakesTheServerAndItsListenerStartsNothingAndTheShutdownDeletesBothInOrder)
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

    program.steps.clear();
    EXPECT_EQ (application.stop(), 0);
    std::vector<std::string> remoteSteps;
    for (const auto& step : program.steps)
        if (step.rfind ("deleteEngineOsc", 0) == 0 || step.rfind ("deleteOscServer", 0) == 0)
            remoteSteps.push_back (step);
    EXPECT_EQ (remoteSteps, (std::vector<std::string> { "deleteEngineOsc listener server centre", "deleteOscServer server centre" }));
    EXPECT_EQ (osc::Server::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (quelbrane_engine::Osc::getInstanceWithoutCreating(), nullptr);
}
} // namespace
