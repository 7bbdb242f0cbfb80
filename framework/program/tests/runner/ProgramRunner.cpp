// Runs a recording program as a process of its own, for the tests whose program
// must end its message loop or meet another process:
//
//     program_runner <scenario> <data folder> <program name> [program arguments...]
//
// Scenarios: "close" presses the window's close button once the window is shown;
// "services" fails the services hook; "single" is a single-instance program that
// closes like "close"; "wait" prints "pid <n>" once the window is shown and waits
// for a signal; "early-term" sends itself SIGTERM in the first hook of the
// start-up; "offer-close", "offer-term" and "offer-quit" offer an update once the
// window is shown and, while the offer waits for an answer, ask to quit by the
// close button, SIGTERM or the quit command (a download is recorded as the hook
// "openLink"). At the end it prints "hooks:" and the recorded hooks, and
// "cwd <folder>" with the working folder the application ran in.

#include "framework/program/MainWindow.h"
#include "framework/program/UpdateCheck.h"
#include "framework/program/tests/RecordingProgram.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
/** Records a download instead of starting a web browser. */
class RecordingNotifier : public program::UpdateNotifier
{
public:
    explicit RecordingNotifier (program_testing::RecordingProgram& p)
        : UpdateNotifier (p.getSettings(), "example.org"), recorder (p)
    {
    }

    bool openLink (const juce::String&) override
    {
        recorder.record ("openLink");
        return true;
    }

private:
    program_testing::RecordingProgram& recorder;
};

/** Runs `quit` once an update offer shows. */
class QuitWhileOffered : private juce::Timer
{
public:
    explicit QuitWhileOffered (std::function<void()> action) : quit (std::move (action)) { startTimer (20); }

private:
    void timerCallback() override
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* offer = dynamic_cast<program::UpdateAlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (offer->isShowing())
                {
                    stopTimer();
                    quit();
                    return;
                }
    }

    std::function<void()> quit;
};

std::function<void()> quitActionOf (const juce::String& scenario, program::Program& program)
{
    if (scenario == "offer-term")
        return [] { ::kill (::getpid(), SIGTERM); };
    if (scenario == "offer-quit")
        return [] {
            juce::JUCEApplication::getInstance()->perform (
                juce::ApplicationCommandTarget::InvocationInfo (juce::StandardApplicationCommandIDs::quit));
        };
    return [&program] {
        if (auto* application = dynamic_cast<program::Program::MainWindowApplication*> (program.getApplication()))
            application->getMainWindow()->closeButtonPressed();
    };
}
} // namespace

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
    // The system's request to end passes over a refusal.
    program.confirmQuitAnswer = scenario != "wait-refusing";

    juce::String workingFolder;
    std::unique_ptr<RecordingNotifier> notifier;
    std::unique_ptr<QuitWhileOffered> quitter;
    program.onHook = [&] (const std::string& hook) {
        if (hook == "createSplashComponent" && scenario == "early-term")
            ::raise (SIGTERM);
        if (hook == "shutdownProgram")
        {
            quitter.reset();
            notifier.reset();
        }
        if (hook != "afterMainWindowShown" || scenario == "early-term")
            return;
        workingFolder = juce::File::getCurrentWorkingDirectory().getFullPathName();
        if (scenario == "wait" || scenario == "wait-refusing")
        {
            std::cout << "pid " << ::getpid() << std::endl;
            return;
        }
        if (scenario == "wait-question")
        {
            // The request to end comes while a question holds the message thread in its loop.
            juce::MessageManager::callAsync ([] {
                juce::AlertWindow question ("Quit?", {}, juce::MessageBoxIconType::QuestionIcon);
                question.addButton ("Yes", 1);
                question.addButton ("No", 0);
                question.enterModalState (true);
                std::cout << "pid " << ::getpid() << std::endl;
                question.runModalLoop();
            });
            return;
        }
        if (scenario.startsWith ("offer-"))
        {
            juce::MessageManager::callAsync ([&] {
                notifier = std::make_unique<RecordingNotifier> (program);
                quitter = std::make_unique<QuitWhileOffered> (quitActionOf (scenario, program));
                program::UpdateResult offer;
                offer.updateAvailable = true;
                offer.applicationId = "quelbrane.test";
                offer.version = "2.1.0.3";
                offer.description = "Faster loops";
                offer.link = "https://example.org/download";
                notifier->handleResult (offer);
            });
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
