// What the real program costs with nothing playing: started as a user starts it, on a JACK
// server of the benchmark's own (the dummy driver, so the audio callback runs as on a sound
// card), its page on the display, no pad playing. Its CPU time (all its threads, the audio
// thread too, from /proc/<pid>/stat) over ten seconds of wall time, as a share of one core.
// Goal: at most 2 % ("cpu_percent" against "goal_percent"; "within_goal" 1 when met).
//
// A first, unmeasured start makes the settings and the sample library (and imports the
// default pack), so the measured start is the everyday one; the measure begins once the
// program's JACK ports are up and it has been quiet for twenty seconds. The JACK server runs
// only while it holds the machine-wide lock the JACK tests take. Needs a display (Xvfb).
//
// Beside it, the same measure of an empty window of the toolkit's alone ("window_floor_percent"):
// JUCE refreshes every window on a timer of its own (100 rounds a second where the display
// states no rate, as Xvfb's does not), which is the part of the figure no program of it can
// save; "above_floor_percent" is the program's own.

#include "shell/benchmarks/ProgramEnvironment.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr double goalPercent = 2.0;
constexpr auto settleTime = std::chrono::seconds (3);
// The column strips rest after 13 s of quiet (their longest tail): the idle program is the
// one that has been quiet longer than that.
constexpr auto quietTime = std::chrono::seconds (20);
constexpr auto measureTime = std::chrono::seconds (10);
constexpr auto waitLimit = std::chrono::seconds (30);
// The one name the end-to-end tests use too (JACK keeps a table of eight server names).
constexpr const char* serverName = "quelbrane-pad-test";
constexpr const char* serverSetting = "JACK_DEFAULT_SERVER=quelbrane-pad-test";

/** A child process spawned with the given environment, killed if still running at the end. */
class Child
{
public:
    Child (const std::vector<std::string>& args, const std::vector<std::string>& environment)
        : pid (shell_benchmarks::spawnQuietly (args, environment))
    {
    }

    ~Child() { shell_benchmarks::killAndReap (pid); }

    bool running()
    {
        return pid > 0 && ::waitpid (pid, nullptr, WNOHANG) == 0;
    }

    /** SIGTERM and the exit status; -1 when it did not end within a minute. */
    int end()
    {
        ::kill (pid, SIGTERM);
        for (int i = 0; i < 3000; ++i)
        {
            int status = 0;
            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return -1;
    }

    /** User and system CPU time so far, in seconds: of the whole process, or of one of its
        threads (a task id). */
    double cpuSeconds (pid_t task = 0) const
    {
        std::ifstream stat ("/proc/" + std::to_string (pid) + (task > 0 ? "/task/" + std::to_string (task) : std::string())
                            + "/stat");
        std::string text ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
        // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
        std::istringstream rest (text.substr (text.rfind (')') + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i)
        {
            if (i == 14)
                utime = std::stod (field);
            if (i == 15)
                stime = std::stod (field);
        }
        return (utime + stime) / (double) ::sysconf (_SC_CLK_TCK);
    }

    /** Each thread's CPU seconds so far and name. */
    std::map<pid_t, std::pair<double, std::string>> threads() const
    {
        std::map<pid_t, std::pair<double, std::string>> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator ("/proc/" + std::to_string (pid) + "/task", error))
        {
            const auto task = (pid_t) std::stoi (entry.path().filename().string());
            std::ifstream comm (entry.path() / "comm");
            std::string name;
            std::getline (comm, name);
            found[task] = { cpuSeconds (task), name };
        }
        return found;
    }

private:
    pid_t pid = -1;
};

std::string portsOfServer (const std::vector<std::string>& environment)
{
    std::string command;
    for (const auto& e : environment)
        if (e.rfind ("JACK_", 0) == 0)
            command += e + " ";
    command += "jack_lsp 2>/dev/null";
    std::string out;
    if (auto* pipe = ::popen (command.c_str(), "r"))
    {
        char buffer[512];
        while (std::fgets (buffer, sizeof (buffer), pipe) != nullptr)
            out += buffer;
        ::pclose (pipe);
    }
    return out;
}

template <typename Condition>
bool waitFor (Condition condition)
{
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < waitLimit)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    return false;
}

/** The program's own ports: anything on the server that is not the server's. */
bool programPortsUp (const std::vector<std::string>& environment)
{
    std::istringstream lines (portsOfServer (environment));
    std::string line;
    while (std::getline (lines, line))
        if (! line.empty() && line.rfind ("system:", 0) != 0)
            return true;
    return false;
}

std::vector<std::string> programEnvironment (const std::string& home)
{
    auto environment = shell_benchmarks::privateProgramEnvironment (home);
    environment.push_back (serverSetting);
    environment.push_back ("JACK_NO_AUDIO_RESERVATION=1");
    return environment;
}

struct Busiest
{
    double percent = 0.0;
    std::string name;
};

const char* measureIdle (const std::vector<std::string>& environment, double& percent, Busiest& busiest)
{
    Child server ({ "jackd", "--name", serverName, "--realtime", "--timeout", "5000", "-d", "dummy", "--rate", "48000",
                    "--period", "1024", "--capture", "2", "--playback", "2" },
                  environment);
    if (! waitFor ([&] { return portsOfServer (environment).find ("system:playback_1") != std::string::npos; }))
        return "the JACK server did not start";
    {
        Child first ({ QUELBRANE_DEMO_EXECUTABLE }, environment);
        if (! waitFor ([&] { return programPortsUp (environment); }))
            return "the program's first start showed no JACK ports";
        std::this_thread::sleep_for (settleTime);
        if (first.end() != 0)
            return "the program's first start did not end cleanly";
    }
    Child program ({ QUELBRANE_DEMO_EXECUTABLE }, environment);
    if (! waitFor ([&] { return programPortsUp (environment); }))
        return "the program showed no JACK ports";
    std::this_thread::sleep_for (quietTime);
    if (! program.running())
        return "the program ended by itself";
    const auto threadsStart = program.threads();
    const auto cpuStart = program.cpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for (measureTime);
    const auto cpu = program.cpuSeconds() - cpuStart;
    const auto threadsEnd = program.threads();
    const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    percent = 100.0 * cpu / wall;
    // Which thread spends it, so a figure over the goal says where to look.
    for (const auto& [task, end] : threadsEnd)
    {
        const auto start = threadsStart.find (task);
        const auto spent = end.first - (start != threadsStart.end() ? start->second.first : 0.0);
        if (100.0 * spent / wall > busiest.percent)
            busiest = { 100.0 * spent / wall, end.second };
    }
    if (program.end() != 0)
        return "the program did not end cleanly on SIGTERM";
    return nullptr;
}

/** The CPU share of the empty toolkit window over the measured time, once it has settled. */
const char* measureWindowFloor (const std::vector<std::string>& environment, double& percent)
{
    Child floor ({ QUELBRANE_WINDOW_FLOOR_EXECUTABLE }, environment);
    std::this_thread::sleep_for (settleTime);
    if (! floor.running())
        return "the empty window's program ended by itself";
    const auto cpuStart = floor.cpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for (measureTime);
    const auto cpu = floor.cpuSeconds() - cpuStart;
    const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    percent = 100.0 * cpu / wall;
    // It has no handler of its own: SIGTERM ends it as the signal's default does.
    if (const auto status = floor.end(); status != 0 && status != 128 + SIGTERM)
        return "the empty window's program did not end on SIGTERM";
    return nullptr;
}

void idleProgram (benchmark::State& state)
{
    // The lock the JACK tests share: parallel JACK servers disturb each other's clients.
    const auto lockPath = std::filesystem::temp_directory_path() / "quelbrane-jack-tests.lock";
    const int lock = ::open (lockPath.c_str(), O_RDWR | O_CREAT, 0666);
    if (lock < 0 || ::flock (lock, LOCK_EX) != 0)
    {
        state.SkipWithError ("the JACK tests' lock could not be taken");
        return;
    }
    char folder[] = "/tmp/quelbrane-idle-XXXXXX";
    if (::mkdtemp (folder) == nullptr)
    {
        ::close (lock);
        state.SkipWithError ("no temporary folder");
        return;
    }
    double percent = 0.0, floorPercent = 0.0;
    Busiest busiest;
    const char* failure = nullptr;
    for (auto _ : state)
    {
        failure = measureIdle (programEnvironment (folder), percent, busiest);
        if (failure == nullptr)
            failure = measureWindowFloor (programEnvironment (folder), floorPercent);
        state.SetIterationTime (std::chrono::duration<double> (measureTime).count());
    }
    std::filesystem::remove_all (folder);
    ::flock (lock, LOCK_UN);
    ::close (lock);
    if (failure != nullptr)
    {
        state.SkipWithError (failure);
        return;
    }
    state.counters["cpu_percent"] = percent;
    state.counters["goal_percent"] = goalPercent;
    state.counters["within_goal"] = percent <= goalPercent ? 1.0 : 0.0;
    state.counters["busiest_thread_percent"] = busiest.percent;
    state.counters["window_floor_percent"] = floorPercent;
    state.counters["above_floor_percent"] = percent - floorPercent;
    state.SetLabel ("goal: with nothing playing the program uses at most 2 % of one core; busiest thread \"" + busiest.name
                    + "\"");
}
BENCHMARK (idleProgram)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
