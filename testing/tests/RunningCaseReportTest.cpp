#include "testing/RunningCaseReport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace
{
// What the report must say on stderr for the case that is running now.
std::string reportOfThisCase (const std::string& what)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return "\\[ " + what + " *\\] " + info->test_suite_name() + "\\." + info->name();
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool underSanitizer = true;
#else
constexpr bool underSanitizer = false;
#endif

// The report hands a fault on to the handler that was there before. In a sanitizer
// build that is the sanitizer's own, which prints its report and exits with its own
// code instead of dying of the signal; an abort is left to the default action there too.
auto diesOf (int number)
{
    return [number] (int status)
    {
        if (WIFSIGNALED (status))
            return WTERMSIG (status) == number;
        return underSanitizer && number != SIGABRT && WIFEXITED (status) && WEXITSTATUS (status) != 0;
    };
}

struct FatalSignal
{
    int number;
    const char* name;
};

class RunningCaseCrash : public ::testing::TestWithParam<FatalSignal>
{
};

// The death tests run the case in a child process that inherits the shared test
// main's handlers; the parent reads the child's stderr.
TEST_P (RunningCaseCrash, NamesTheCaseAndStillDiesOfTheSignal)
{
    const int number = GetParam().number;
    EXPECT_EXIT (::raise (number), diesOf (number), reportOfThisCase ("CRASHED"));
}

INSTANTIATE_TEST_SUITE_P (Signals, RunningCaseCrash,
                          ::testing::Values (FatalSignal { SIGSEGV, "SIGSEGV" }, FatalSignal { SIGBUS, "SIGBUS" },
                                             FatalSignal { SIGFPE, "SIGFPE" }, FatalSignal { SIGILL, "SIGILL" },
                                             FatalSignal { SIGABRT, "SIGABRT" }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (RunningCaseReport, AFaultIsNamedAndStillKillsTheProcess)
{
    EXPECT_EXIT (
        {
            // An unmapped address that is not null: a null store would be stopped by
            // UndefinedBehaviorSanitizer before it faulted.
            volatile int* nowhere = reinterpret_cast<volatile int*> (std::uintptr_t { 64 });
            *nowhere = 1;
        },
        diesOf (SIGSEGV), reportOfThisCase ("CRASHED"));
}

TEST (RunningCaseReport, AnOverrunDeadlineNamesTheCaseAndFails)
{
    EXPECT_EXIT (
        {
            const quelbrane_testing::Deadline deadline (1);
            // Far longer than the deadline: only the deadline ends this child.
            std::this_thread::sleep_for (std::chrono::seconds (120));
            std::_Exit (0);
        },
        ::testing::ExitedWithCode (EXIT_FAILURE), reportOfThisCase ("DEADLINE"));
}

TEST (RunningCaseReport, ADeadlineThatIsNotReachedEndsQuietly)
{
    EXPECT_EXIT (
        {
            {
                const quelbrane_testing::Deadline deadline (600);
            }
            std::_Exit (7);
        },
        ::testing::ExitedWithCode (7), "^$");
}

struct DeadlineText
{
    const char* text; // nullptr: the variable is not set
    int seconds;
    const char* name;
};

class DeadlineFromEnvironment : public ::testing::TestWithParam<DeadlineText>
{
protected:
    void SetUp() override
    {
        if (const char* previous = std::getenv (variable))
            saved = previous;
        if (GetParam().text != nullptr)
            ::setenv (variable, GetParam().text, 1);
        else
            ::unsetenv (variable);
    }

    void TearDown() override
    {
        if (saved.has_value())
            ::setenv (variable, saved->c_str(), 1);
        else
            ::unsetenv (variable);
    }

    static constexpr const char* variable = "QUELBRANE_TEST_DEADLINE_SECONDS";
    std::optional<std::string> saved;
};

TEST_P (DeadlineFromEnvironment, ReadsTheSecondsOrNone)
{
    EXPECT_EQ (quelbrane_testing::deadlineFromEnvironment(), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P (Texts, DeadlineFromEnvironment,
                          ::testing::Values (DeadlineText { nullptr, 0, "Unset" }, DeadlineText { "570", 570, "Seconds" },
                                             DeadlineText { "", 0, "Empty" }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
