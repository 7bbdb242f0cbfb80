// Loading a large page: the layout manager reads a page of 2,000 "block" elements (its
// style sheet, the element tree through the component factory into real block widgets,
// the class lists, and the first layout pass) into a 1280 x 800 window.
//
// Goal: under 150 ms per load on one core (the "goal_ms" counter; "load_ms" is the wall
// time measured per load, "within_goal" 1 when it meets the goal). A page loads whenever
// the user switches or reloads a skin, and the program shows nothing until it has.
//
// Two figures: a first load into a layout manager that has no page yet, and a reload,
// which also deletes the page it replaces and reads the style sheet again; the reload's
// time is what a person waits for after choosing "Reload" in the Layout menu.
//
// The page is made here, the same every run: 16 panels placed on a 4 x 4 grid, each with
// 4 groups flowing from the top, each with 30 cells flowing from the left, so that "auto"
// widths are shared within min and max, percentages resolve against padded parents and
// margins come off. Every element has one to three classes from a sheet of 44 rules, a
// few of which inherit from others; a few cells name an unknown class, which the console
// (silenced here) is told of, as pages under construction do.

#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/SkinSource.h"
#include "skin/widgets/WidgetPlugins.h"
#include "testing/benchmarks/GoalReport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

namespace
{
constexpr double goalMilliseconds = 150.0;
constexpr int panels = 16, groupsPerPanel = 4, cellsPerGroup = 30;
constexpr int cellCount = panels * groupsPerPanel * cellsPerGroup;
constexpr int elementCount = panels + panels * groupsPerPanel + cellCount; // 2,000
constexpr int tones = 12;

/** The page and its style sheet, held in memory. */
class GeneratedSkin final : public sorvane::SkinSource
{
public:
    GeneratedSkin() : sorvane::SkinSource ("generated", 0)
    {
        files["application.xml"] = makePage();
        files["styles/bench.xml"] = makeSheet();
    }

    void getFileList (juce::StringArray& list) const override
    {
        for (const auto& [name, text] : files)
            list.add (name);
    }
    juce::String readFile (const juce::String& name) override
    {
        const auto found = files.find (name);
        return found != files.end() ? found->second : juce::String();
    }
    juce::Image loadImage (const juce::String&) override { return {}; }
    std::unique_ptr<juce::Drawable> loadDrawable (const juce::String&) override { return nullptr; }
    std::unique_ptr<juce::InputStream> createInputStream (const juce::String&) override { return nullptr; }

private:
    static juce::String makeSheet()
    {
        juce::String rules;
        rules << R"(<page width="1280" height="800" background-color="ff0c1118"/>)"
              << R"(<panel width="25%" height="25%" padding="4" background-color="ff18212c"/>)"
              << R"(<group xPositionning="left" yPositionning="top" width="100%" height="25%" padding="2"/>)"
              << R"(<cell xPositionning="left" width="auto" height="100%" margin="1" border="1" border-color="ff2c3a4c"/>)"
              << R"(<narrow-cell inherit-from="cell" max-width="20"/>)"
              << R"(<wide-cell inherit-from="cell" min-width="40" border-radius="3"/>)"
              << R"(<fixed-cell inherit-from="cell" width="8%"/>)"
              << R"(<highlight background-color-over="ff34506c" border-color-over="ff5c7ea0" opacity="0.9"/>)";
        for (int column = 0; column < 4; ++column)
            rules << "<col-" << column << " x=\"" << column * 25 << "%\"/>";
        for (int row = 0; row < 4; ++row)
            rules << "<row-" << row << " y=\"" << row * 25 << "%\"/>";
        for (int tone = 0; tone < tones; ++tone)
        {
            const auto colour = juce::Colour::fromHSV ((float) tone / (float) tones, 0.5f, 0.6f, 1.0f);
            rules << "<tone-" << tone << " background-color=\"" << colour.toDisplayString (true) << "\" color=\""
                  << colour.contrasting().toDisplayString (true) << "\"/>";
        }
        for (int shade = 0; shade < 16; ++shade)
            rules << "<shade-" << shade << " inherit-from=\"tone-" << shade % tones << "\" background-color-gradient=\"ff"
                  << juce::String::toHexString (0x101010 * (shade % 8)).paddedLeft ('0', 6) << "\"/>";
        return "<stylesheet><head><style>" + rules + "</style></head></stylesheet>";
    }

    static juce::String cellClasses (int index)
    {
        static const char* const kinds[] = { "cell", "narrow-cell", "wide-cell", "fixed-cell" };
        juce::String classes = kinds[index % 4];
        classes << " tone-" << index % tones;
        if (index % 3 == 0)
            classes << " highlight";
        if (index % 97 == 5)
            classes << " retired-class";
        return classes;
    }

    static juce::String makePage()
    {
        juce::String body;
        body.preallocateBytes (256 * 1024);
        int cell = 0;
        for (int panel = 0; panel < panels; ++panel)
        {
            body << "<block id=\"panel" << panel << "\" class=\"panel col-" << panel % 4 << " row-" << panel / 4 << "\">";
            for (int group = 0; group < groupsPerPanel; ++group)
            {
                body << "<block class=\"group shade-" << (panel + group) % 16 << "\">";
                for (int i = 0; i < cellsPerGroup; ++i, ++cell)
                    body << "<block id=\"cell" << cell << "\" class=\"" << cellClasses (cell) << "\"/>";
                body << "</block>";
            }
            body << "</block>";
        }
        return R"(<application><head><style source="styles/bench.xml"/></head><body class="page">)" + body
               + "</body></application>";
    }

    std::map<juce::String, juce::String> files;
};

/** A window with the layout manager set up on it; deleting it deletes the manager. */
struct LoadedManager
{
    LoadedManager()
    {
        sorvane::installWidgetPlugins();
        sorvane::LayoutManager::deleteInstance();
        auto& layout = sorvane::LayoutManager::getInstance();
        layout.setConsoleWriter ([] (const juce::String&, int) {});
        window.setSize (1280, 800);
        layout.setUp (&window, nullptr, 0, 0, false, false);
    }
    ~LoadedManager() { sorvane::LayoutManager::deleteInstance(); }

    juce::DocumentWindow window { "bench", juce::Colours::black, 0, false };
};

using Clock = std::chrono::steady_clock;

/** Whether the page is there whole and laid out, down to its last cell. */
bool pageLaidOut()
{
    auto& layout = sorvane::LayoutManager::getInstance();
    const auto* last = layout.getComponent ("cell" + juce::String (cellCount - 1), false);
    return sorvane::LayoutComponent::getNumLive() >= elementCount && last != nullptr && ! last->getBounds().isEmpty();
}

/** Refuses a run whose page did not load whole (the figure would measure less than a load)
    and reports the time per load against the goal. */
void report (benchmark::State& state, double totalMilliseconds, bool laidOut, const char* goal)
{
    if (! laidOut)
        state.SkipWithError ("the page did not load whole");
    quelbrane_benchmarks::reportAgainstGoal (state, "load_ms", totalMilliseconds, goalMilliseconds, goal);
    state.counters["elements"] = (double) elementCount;
}

void loadPageIntoAFreshManager (benchmark::State& state)
{
    GeneratedSkin skin;
    double total = 0.0;
    bool laidOut = false;
    for (auto _ : state)
    {
        auto manager = std::make_unique<LoadedManager>();
        const auto start = Clock::now();
        const int result = sorvane::LayoutManager::getInstance().loadPage (&skin, 0, true, false, true, nullptr);
        const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();
        state.SetIterationTime (elapsed);
        total += elapsed * 1000.0;

        laidOut = result == 0 && pageLaidOut();
        manager.reset();
    }
    report (state, total, laidOut, "goal: a page of 2,000 styled blocks loaded and laid out in under 150 ms");
}
BENCHMARK (loadPageIntoAFreshManager)->UseManualTime()->Unit (benchmark::kMillisecond);

void reloadPage (benchmark::State& state)
{
    GeneratedSkin skin;
    LoadedManager manager;
    auto& layout = sorvane::LayoutManager::getInstance();
    if (layout.loadPage (&skin, 0, true, false, true, nullptr) != 0)
    {
        state.SkipWithError ("the page did not load");
        return;
    }

    double total = 0.0;
    bool failed = false;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        failed = layout.reloadSkin (true, false, true) || failed;
        const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();
        state.SetIterationTime (elapsed);
        total += elapsed * 1000.0;
    }
    report (state, total, ! failed && pageLaidOut(),
            "goal: a page of 2,000 styled blocks reloaded (old page deleted, styles read again) in under 150 ms");
}
BENCHMARK (reloadPage)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
