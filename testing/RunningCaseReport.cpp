#include "testing/RunningCaseReport.h"

#include <gtest/gtest.h>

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

namespace quelbrane_testing
{
namespace
{
// Written by the main thread as each case starts and ends; read by a signal handler
// or the deadline thread. An atomic pointer is lock-free, and the TestInfo it points
// to lives until the process ends.
std::atomic<const ::testing::TestInfo*> runningCase { nullptr };

class RunningCaseRecorder final : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo& info) override { runningCase.store (&info); }
    void OnTestEnd (const ::testing::TestInfo&) override { runningCase.store (nullptr); }
};

void installRecorder()
{
    static std::once_flag installed;
    std::call_once (installed, [] { ::testing::UnitTest::GetInstance()->listeners().Append (new RunningCaseRecorder); });
}

// Only write(2) and strlen: this runs inside signal handlers.
void reportRunningCase (const char* what)
{
    const auto put = [] (const char* text) { [[maybe_unused]] const auto written = ::write (STDERR_FILENO, text, std::strlen (text)); };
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
} // namespace

void reportTheCaseThatCrashes()
{
    installRecorder();
    struct sigaction action {};
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset (&action.sa_mask);
    for (size_t i = 0; i < fatalSignals.size(); ++i)
        ::sigaction (fatalSignals[i], &action, &previousActions[i]);
}

int deadlineFromEnvironment()
{
    const char* text = std::getenv ("QUELBRANE_TEST_DEADLINE_SECONDS");
    return text != nullptr ? std::atoi (text) : 0;
}

// The owning thread tells the watching thread that the run is over through the
// condition variable, under its mutex.
struct Deadline::Watch
{
    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    std::thread thread;
};

Deadline::Deadline (int seconds)
{
    if (seconds <= 0)
        return;
    installRecorder();
    watch = new Watch;
    watch->thread = std::thread ([w = watch, seconds] {
        std::unique_lock lock (w->mutex);
        if (! w->wake.wait_for (lock, std::chrono::seconds (seconds), [w] { return w->finished; }))
        {
            reportRunningCase ("DEADLINE");
            std::_Exit (EXIT_FAILURE);
        }
    });
}

Deadline::~Deadline()
{
    if (watch == nullptr)
        return;
    {
        const std::lock_guard lock (watch->mutex);
        watch->finished = true;
    }
    watch->wake.notify_all();
    watch->thread.join();
    delete watch;
}
} // namespace quelbrane_testing
