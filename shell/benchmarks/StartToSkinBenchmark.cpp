// How long the real program takes from its start until its window shows the skin: the
// program is started as a user starts it, and the time ends when the skin's pad is on the
// screen (the pad's face colour read back from the window's pixels), not after any sleep.
// The goal is 1.5 s. Each start ends with SIGTERM and waits for the program's exit.
//
// Runs on the display in DISPLAY (ctest's Xvfb); a private home keeps the user's settings
// and sample library out of it, and a JACK server name nobody runs keeps it off any JACK
// server of the machine (the program then starts without an audio device, as on a machine
// without one). A first, unmeasured start makes the settings and the sample library, so the
// measured starts are the everyday ones.

#include "shell/benchmarks/ProgramEnvironment.h"
#include "testing/benchmarks/GoalReport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Xlib last: its macros (None, Bool, Status) would reach into every header after it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace
{
constexpr const char* windowTitle = "Quelbrane 2.0.3";
// A point of the grid's first pad in the window's first size (1280 x 720), away from its
// texts: the 50-pixel bar, the grid's 12 / 8 pixel margins, a column of 97 and a row of 38
// pixels, the pad filling 92 % x 88 % of its cell. An empty pad (a fresh user has no pack)
// is the raised tile's colour, which the page's ground is not.
constexpr int padCentreX = 12 + 4 + 67;
constexpr int padCentreY = 50 + 8 + 2 + 7;
constexpr unsigned long padFace = 0x222a38;
constexpr double goalMs = 1500.0;
constexpr auto startTimeout = std::chrono::seconds (30);
constexpr auto exitTimeout = std::chrono::seconds (60);

int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

bool isPadFace (unsigned long pixel)
{
    const auto channel = [] (unsigned long value, int shift) { return static_cast<int> ((value >> shift) & 0xff); };
    for (int shift : { 0, 8, 16 })
        if (std::abs (channel (pixel, shift) - channel (padFace, shift)) > 6)
            return false;
    return true;
}

/** The window's title as its WM_NAME property holds it (the program writes UTF-8 there,
    which XFetchName refuses). */
std::string titleOf (Display* display, Window window)
{
    std::string title;
    XTextProperty property {};
    if (XGetWMName (display, window, &property) != 0 && property.value != nullptr)
    {
        if (property.format == 8)
            title.assign (reinterpret_cast<const char*> (property.value), property.nitems);
        XFree (property.value);
    }
    return title;
}

/** The program's viewable top-level window on the display, 0 while there is none. */
Window findProgramWindow (Display* display)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes attributes;
        if (titleOf (display, children[i]) == windowTitle && XGetWindowAttributes (display, children[i], &attributes) != 0
            && attributes.map_state == IsViewable && attributes.width > padCentreX && attributes.height > padCentreY)
            found = children[i];
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

/** Whether the window's pixel at the pad's centre is the pad's face: the skin is painted. */
bool showsTheSkin (Display* display, Window window)
{
    XImage* image = XGetImage (display, window, padCentreX, padCentreY, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    const bool painted = isPadFace (XGetPixel (image, 0, 0));
    XDestroyImage (image);
    return painted;
}

/** One start of the program: spawned with the benchmark's environment, watched until the
    skin shows, then ended with SIGTERM. */
class ProgramStart
{
public:
    ProgramStart (const std::string& executable, const std::vector<std::string>& environment)
    {
        std::vector<char*> env;
        for (const auto& entry : environment)
            env.push_back (const_cast<char*> (entry.c_str()));
        env.push_back (nullptr);
        char* argv[] = { const_cast<char*> (executable.c_str()), nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        started = std::chrono::steady_clock::now();
        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv, env.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~ProgramStart()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    bool isRunning() const { return pid > 0; }

    /** Milliseconds from the start until the skin was seen; negative when the program ended
        or nothing showed in time. */
    double waitForSkin (Display* display)
    {
        while (std::chrono::steady_clock::now() - started < startTimeout)
        {
            if (int status = 0; ::waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return -1.0;
            }
            if (auto window = findProgramWindow (display); window != 0 && showsTheSkin (display, window))
                return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return -1.0;
    }

    /** SIGTERM, then the exit status (bounded); -1 when it did not end in time. */
    int end()
    {
        ::kill (pid, SIGTERM);
        const auto asked = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - asked < exitTimeout)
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

private:
    pid_t pid = -1;
    std::chrono::steady_clock::time_point started;
};

std::vector<std::string> programEnvironment (const std::string& home)
{
    auto environment = shell_benchmarks::privateProgramEnvironment (home);
    environment.push_back ("JACK_DEFAULT_SERVER=quelbrane-bench-none-" + std::to_string (::getpid()));
    return environment;
}

void StartUntilSkinShows (benchmark::State& state)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        state.SkipWithError ("no X display (run it under xvfb-run)");
        return;
    }
    // A window that goes between the look and the read is no error of the benchmark's.
    XSetErrorHandler (ignoreXErrors);

    char folder[] = "/tmp/quelbrane-start-XXXXXX";
    if (::mkdtemp (folder) == nullptr)
    {
        XCloseDisplay (display);
        state.SkipWithError ("no temporary folder");
        return;
    }
    const auto environment = programEnvironment (folder);
    const std::string executable = QUELBRANE_DEMO_EXECUTABLE;

    const auto once = [&] (double& ms) -> const char* {
        ProgramStart program (executable, environment);
        if (! program.isRunning())
            return "the program could not be started";
        ms = program.waitForSkin (display);
        if (ms < 0.0)
            return "the program's window never showed the skin";
        if (program.end() != 0)
            return "the program did not end cleanly on SIGTERM";
        return nullptr;
    };

    double totalMs = 0.0;
    double firstMs = 0.0;
    const char* failure = once (firstMs);
    for (auto _ : state)
    {
        if (failure != nullptr)
            break;
        double ms = 0.0;
        failure = once (ms);
        state.SetIterationTime (ms / 1000.0);
        totalMs += ms;
    }
    std::filesystem::remove_all (folder);
    XCloseDisplay (display);

    if (failure != nullptr)
    {
        state.SkipWithError (failure);
        return;
    }
    state.counters["first_start_ms"] = firstMs;
    quelbrane_benchmarks::reportAgainstGoal (state, "start_to_skin_ms", totalMs, goalMs,
                                             "the window shows the skin within 1.5 s of the start");
}
BENCHMARK (StartUntilSkinShows)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
} // namespace
