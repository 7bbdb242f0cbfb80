#include "testing/DenormalModeScope.h"
#include "testing/RunningCaseReport.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <optional>

namespace
{
// JUCE treats a process as a standalone application only when an application
// factory is set; only then does it make Xlib thread-safe and install its own X
// error handlers. Without them, a window on a display with no window manager
// (Xvfb in CI) dies on the first missing window-manager atom.
juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}

/** Gives every test the floating-point mode the one before it started with. The mode
    belongs to the thread, not the test: zelp's optimised back end switches flush-to-zero
    on for the thread that selects it, and a test that left it on would decide whether
    every later denormal check in the process can fail at all. */
class FloatingPointModePerTest : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart (const ::testing::TestInfo&) override { scope.emplace (quelbrane_testing::DenormalModeScope::asBefore); }
    void OnTestEnd (const ::testing::TestInfo&) override { scope.reset(); }

private:
    std::optional<quelbrane_testing::DenormalModeScope> scope;
};
} // namespace

// Every test binary runs on a JUCE message thread: the main thread owns the
// message manager, so components, windows, timers and posted messages work in tests.
int main (int argc, char** argv)
{
    // The web view runs WebKit in a child started from this very executable with JUCE's
    // own arguments; JUCE's main recognises them and runs the child instead of the tests.
    if (argc >= 2 && juce::String (argv[1]) == "--juce-gtkwebkitfork-child")
        return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append (new FloatingPointModePerTest());
    quelbrane_testing::reportTheCaseThatCrashes();
    const quelbrane_testing::Deadline deadline (quelbrane_testing::deadlineFromEnvironment());
    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    const int result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
