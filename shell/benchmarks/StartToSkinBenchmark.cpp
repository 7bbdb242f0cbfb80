// How long the real program takes from its start until its window shows the skin: the
// program is started as a user starts it, and the time ends when the skin's first pad is on
// the screen (the pad's face colour read back from the window's pixels), not after any
// sleep. The goal is 1.5 s. Each start ends with SIGTERM and waits for the program's exit.
//
// Where the pad is comes from the page's own layout, which the desktop test binary writes
// for a 1280 x 800 window; its colours come from the built-in page's style sheets. The
// first, unmeasured start makes the settings and the sample library (and imports the starter
// pack), and its window is sized to 1280 x 800, which the program keeps for the measured
// starts: they are the everyday ones.
//
// Runs on the display in DISPLAY (ctest's Xvfb); a private home keeps the user's settings
// and sample library out of it, and a JACK server name nobody runs keeps it off any JACK
// server of the machine (the program then starts without an audio device, as on a machine
// without one).

#include "shell/benchmarks/ProgramEnvironment.h"
#include "testing/benchmarks/GoalReport.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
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
// The window size the page's layout is written for.
constexpr int windowWidth = 1280;
constexpr int windowHeight = 800;
constexpr double goalMs = 1500.0;
constexpr auto startTimeout = std::chrono::seconds (30);
constexpr auto exitTimeout = std::chrono::seconds (60);

int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

/** Where the skin is read: a point of the first pad's face, away from its texts, and the
    colours that face takes before and after the session's pads arrive. */
struct PadProbe
{
    int x = 0, y = 0;
    std::vector<unsigned long> faces;

    bool isFace (unsigned long pixel) const
    {
        const auto channel = [] (unsigned long value, int shift) { return static_cast<int> ((value >> shift) & 0xff); };
        for (auto face : faces)
        {
            bool near = true;
            for (int shift : { 0, 8, 16 })
                near = near && std::abs (channel (pixel, shift) - channel (face, shift)) <= 6;
            if (near)
                return true;
        }
        return false;
    }
};

/** The first pad's bounds at 1280 x 800, as the page lays itself out: the desktop test
    binary writes them (see PageLayoutDesktopTest). Empty when they could not be had. */
juce::Rectangle<int> firstPadBounds (const std::string& folder)
{
    const auto file = juce::File (juce::String (folder)).getChildFile ("page-layout.json");
    juce::ChildProcess tests;
    const juce::StringArray command { "env", "QUELBRANE_PAGE_LAYOUT_FILE=" + file.getFullPathName(), QUELBRANE_SHELL_DESKTOP_TESTS,
                                      "--gtest_filter=PageLayout.*" };
    if (! tests.start (command, 0) || ! tests.waitForProcessToFinish (120000))
        return {};
    const auto sizes = juce::JSON::parse (file);
    if (const auto* list = sizes.getArray())
        for (const auto& size : *list)
            if (static_cast<int> (size["width"]) == windowWidth && static_cast<int> (size["height"]) == windowHeight)
            {
                const auto pad = size["elements"]["pad-1-1"];
                if (pad.isObject() && static_cast<bool> (pad["showing"]))
                    return { pad["x"], pad["y"], pad["width"], pad["height"] };
            }
    return {};
}

/** A colour attribute of the first style of that name in one of the built-in page's style
    sheets; nothing when there is none. */
std::optional<unsigned long> styleColour (const char* sheet, const char* style, const char* attribute)
{
    const auto file = juce::File (QUELBRANE_SKIN_FOLDER).getChildFile ("styles").getChildFile (sheet);
    const auto xml = juce::XmlDocument::parse (file);
    if (xml == nullptr)
        return std::nullopt;
    std::vector<const juce::XmlElement*> pending { xml.get() };
    while (! pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();
        if (element->hasTagName (style) && element->hasAttribute (attribute))
        {
            const auto text = element->getStringAttribute (attribute).trim().trimCharactersAtStart ("#");
            if (text.length() != 6 || ! text.containsOnly ("0123456789abcdefABCDEF"))
                return std::nullopt;
            return static_cast<unsigned long> (text.getHexValue32());
        }
        for (const auto* child : element->getChildIterator())
            pending.push_back (child);
    }
    return std::nullopt;
}

/** The colour class of the first pad's loaded face in the built-in grid module: the one its
    column starts with. */
juce::String firstPadColourClass()
{
    const auto xml = juce::XmlDocument::parse (juce::File (QUELBRANE_SKIN_FOLDER).getChildFile ("modules").getChildFile ("grid.xml"));
    if (xml == nullptr)
        return {};
    std::vector<const juce::XmlElement*> pending { xml.get() };
    while (! pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();
        if (element->getStringAttribute ("id") == "pad-1-1-loaded")
            for (const auto& name : juce::StringArray::fromTokens (element->getStringAttribute ("class"), false))
                if (name.startsWith ("columnColour"))
                    return name;
        for (const auto* child : element->getChildIterator())
            pending.push_back (child);
    }
    return {};
}

/** The probe, or the reason there is none. */
const char* makeProbe (const std::string& folder, PadProbe& probe)
{
    const auto pad = firstPadBounds (folder);
    if (pad.isEmpty())
        return "the page's layout gave no first pad (the desktop tests did not write it)";
    // Below the name, between the key's box at the left and the play mode's mark at the right.
    probe.x = pad.getX() + pad.getWidth() / 2;
    probe.y = pad.getY() + pad.getHeight() * 7 / 10;
    // An empty pad is the raised panel; a pad of the starter pack has its column's colour.
    const auto empty = styleColour ("style.main.xml", "panelRaised", "background-color");
    const auto colourClass = firstPadColourClass();
    const auto loaded = styleColour ("style.main.xml", colourClass.toRawUTF8(), "background-color-active");
    if (! empty || ! loaded)
        return "the built-in page's styles gave no colours for the first pad";
    probe.faces = { *empty, *loaded };
    return nullptr;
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

/** The program's viewable top-level window on the display, 0 while there is none; with
    `laidOut`, only at the size the page's layout was written for. */
Window findProgramWindow (Display* display, bool laidOut)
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
            && attributes.map_state == IsViewable
            && (! laidOut || (attributes.width == windowWidth && attributes.height == windowHeight)))
            found = children[i];
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

/** Whether the window's pixel at the probe is the pad's face: the skin is painted. */
bool showsTheSkin (Display* display, Window window, const PadProbe& probe)
{
    XImage* image = XGetImage (display, window, probe.x, probe.y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    const bool painted = probe.isFace (XGetPixel (image, 0, 0));
    XDestroyImage (image);
    return painted;
}

/** One start of the program: spawned with the benchmark's environment, watched until the
    skin shows, then ended with SIGTERM. */
class ProgramStart
{
public:
    ProgramStart (const std::string& executable, const std::vector<std::string>& environment)
        : started (std::chrono::steady_clock::now()), pid (shell_benchmarks::spawnQuietly ({ executable }, environment))
    {
    }

    ~ProgramStart() { shell_benchmarks::killAndReap (pid); }

    bool isRunning() const { return pid > 0; }

    /** Milliseconds from the start until the skin was seen; negative when the program ended
        or nothing showed in time. */
    double waitForSkin (Display* display, const PadProbe& probe)
    {
        while (std::chrono::steady_clock::now() - started < startTimeout)
        {
            if (int status = 0; ::waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return -1.0;
            }
            if (auto window = findProgramWindow (display, true); window != 0 && showsTheSkin (display, window, probe))
                return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return -1.0;
    }

    /** Waits for the program's window and sizes it for the page's layout, until the page
        shows its first pad where the layout puts it at that size (so the program has taken
        the size, and keeps it for its next start); false when that did not come in time. */
    bool sizeWindowForTheLayout (Display* display, const PadProbe& probe)
    {
        while (std::chrono::steady_clock::now() - started < startTimeout)
        {
            if (int status = 0; ::waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return false;
            }
            if (auto window = findProgramWindow (display, false); window != 0)
            {
                if (findProgramWindow (display, true) != window)
                {
                    XResizeWindow (display, window, windowWidth, windowHeight);
                    XSync (display, False);
                }
                else if (showsTheSkin (display, window, probe))
                    return true;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return false;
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
    // Taken before the spawn: the start is timed from the moment it was asked for.
    std::chrono::steady_clock::time_point started;
    pid_t pid = -1;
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
    PadProbe probe;
    const char* failure = makeProbe (folder, probe);

    const auto once = [&] (double& ms) -> const char* {
        ProgramStart program (executable, environment);
        if (! program.isRunning())
            return "the program could not be started";
        ms = program.waitForSkin (display, probe);
        if (ms < 0.0)
            return "the program's window never showed the skin at 1280 x 800";
        if (program.end() != 0)
            return "the program did not end cleanly on SIGTERM";
        return nullptr;
    };

    // The unmeasured start: settings, library, pack, and the window's size for the layout.
    if (failure == nullptr)
    {
        ProgramStart program (executable, environment);
        if (! program.isRunning())
            failure = "the program could not be started";
        else if (! program.sizeWindowForTheLayout (display, probe))
            failure = "the program's window, sized to 1280 x 800, never showed the skin";
        else if (program.end() != 0)
            failure = "the program did not end cleanly on SIGTERM";
    }

    double totalMs = 0.0;
    double firstMs = 0.0;
    if (failure == nullptr)
        failure = once (firstMs);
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
