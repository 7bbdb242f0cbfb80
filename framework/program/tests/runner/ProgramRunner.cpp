// Runs a recording program as a process of its own, for the tests whose program
// must end its message loop or meet another process:
//
//     program_runner <scenario> <data folder> <program name> [program arguments...]
//
// Scenarios: "close" presses the window's close button once the window is shown;
// "services" fails the services hook; "single" is a single-instance program that
// closes like "close"; "wait" prints "pid <n>" once the window is shown and waits
// for a signal. At the end it prints "hooks:" and the recorded hooks, and
// "cwd <folder>" with the working folder the application ran in.

#include "framework/program/MainWindow.h"
#include "framework/program/tests/RecordingProgram.h"

#include <iostream>
#include <unistd.h>

int main (int argc, char* argv[])
{
    if (argc < 4)
    {
        std::cerr << "usage: program_runner <scenario> <data folder> <program name> [arguments...]" << std::endl;
        return 64;
    }

    const juce::String scenario (argv[1]);
    program_testing::RecordingProgram program (juce::File (argv[2]), argv[3]);
    program.servicesResult = scenario == "services" ? 7 : 0;
    program.singleInstance = scenario == "single";

    juce::String workingFolder;
    program.onHook = [&] (const std::string& hook) {
        if (hook != "afterMainWindowShown")
            return;
        workingFolder = juce::File::getCurrentWorkingDirectory().getFullPathName();
        if (scenario == "wait")
        {
            std::cout << "pid " << ::getpid() << std::endl;
            return;
        }
        juce::MessageManager::callAsync ([&program] {
            auto* application = dynamic_cast<program::Program::MainWindowApplication*> (program.getApplication());
            if (application != nullptr && application->getMainWindow() != nullptr)
                application->getMainWindow()->closeButtonPressed();
        });
    };

    juce::StringArray arguments;
    arguments.add (argv[0]);
    for (int i = 4; i < argc; ++i)
        arguments.add (argv[i]);

    const int result = program.run (arguments);

    std::cout << "hooks:";
    for (const auto& hook : program.calls)
        std::cout << " " << hook;
    std::cout << "\ncwd " << workingFolder << std::endl;
    return result;
}
