#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>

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

// One process runs many cases (a whole binary or a shard of it), and GoogleTest's
// brief output prints no case until it ends: when a case crashes or hangs, these say
// which one it was. The case is written by the main thread as each starts and ends
// and read by a signal handler or the deadline thread; an atomic pointer is
// lock-free, and the TestInfo it points to lives until the process ends.
std::atomic<const ::testing::TestInfo*> runningCase { nullptr };

class RunningCaseRecorder final : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo& info) override { runningCase.store (&info); }
    void OnTestEnd (const ::testing::TestInfo&) override { runningCase.store (nullptr); }
};

// Only write(2) and strlen: this runs inside signal handlers.
void reportRunningCase (const char* what)
{
    const auto put = [] (const char* text) { [[maybe_unused]] auto written = ::write (STDERR_FILENO, text, std::strlen (text)); };
    put ("\n[ ");
    put (what);
    put (" ] ");
    if (const auto* info = runningCase.load())
    {
        put (info->test_suite_name());
        put (".");
        put (info->name());
    }
    else
    {
        put ("outside any test case");
    }
    put ("\n");
}

constexpr std::array fatalSignals { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };
std::array<struct sigaction, fatalSignals.size()> previousActions {};

extern "C" void onFatalSignal (int signalNumber, siginfo_t* info, void*)
{
    reportRunningCase ("CRASHED ");
    // Hand the signal on to whoever had it before (a sanitizer's report, or the
    // default action). A fault from the kernel recurs when the handler returns; a
    // signal that was sent is sent again.
    for (size_t i = 0; i < fatalSignals.size(); ++i)
        if (fatalSignals[i] == signalNumber)
            ::sigaction (signalNumber, &previousActions[i], nullptr);
    if (info == nullptr || info->si_code <= 0)
        ::raise (signalNumber);
}

void nameTheCaseThatCrashes()
{
    struct sigaction action {};
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset (&action.sa_mask);
    for (size_t i = 0; i < fatalSignals.size(); ++i)
        ::sigaction (fatalSignals[i], &action, &previousActions[i]);
}

// ctest kills an entry that overruns its timeout without a word. Its registration
// sets a deadline a little shorter: past it the run names its case and ends itself.
// The main thread tells the watching thread that the run is over through the
// condition variable, under its mutex.
class Deadline
{
public:
    explicit Deadline (int seconds)
    {
        if (seconds > 0)
            watcher = std::thread ([this, seconds] { watch (seconds); });
    }

    ~Deadline()
    {
        {
            const std::lock_guard lock (mutex);
            finished = true;
        }
        wake.notify_all();
        if (watcher.joinable())
            watcher.join();
    }

private:
    void watch (int seconds)
    {
        std::unique_lock lock (mutex);
        if (! wake.wait_for (lock, std::chrono::seconds (seconds), [this] { return finished; }))
        {
            reportRunningCase ("DEADLINE");
            std::_Exit (EXIT_FAILURE);
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    std::thread watcher;
};

int deadlineSeconds()
{
    const char* text = std::getenv ("QUELBRANE_TEST_DEADLINE_SECONDS");
    return text != nullptr ? std::atoi (text) : 0;
}
} // namespace

// Every test binary runs on a JUCE message thread: the main thread owns the
// message manager, so components, windows, timers and posted messages work in tests.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append (new RunningCaseRecorder);
    nameTheCaseThatCrashes();
    const Deadline deadline (deadlineSeconds());
    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    const int result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
