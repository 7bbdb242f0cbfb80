// A fresh script engine and context for a page, and the page's own scripts run in it.
//
// Goal: under 100 ms per page (the "goal_ms" counter; "page_ms" is the wall time measured
// per page, "within_goal" 1 when it meets the goal). Every skin change and reload makes a
// new engine and runs the page's scripts before the page answers its first click, so this
// is a share of the time a reload feels slow.
//
// The page script is made here, the same every run, about 2,000 lines in the shape page
// scripts have: constants and lookup tables, a state object per pad and track, handler
// functions that read the state, format texts and choose a branch, helpers that build
// texts from rows, and start-up code that walks the tables once. One iteration is: the
// skin-change disposal and a new engine, the context, the page script queued as the page
// loader queues it, and a synchronous run behind it, which returns once the page has run.

#include "skin/scripting/GuiActionManager.h"
#include "testing/benchmarks/GoalReport.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr double goalMilliseconds = 100.0;

juce::String makePageScript()
{
    juce::StringArray lines;
    lines.add ("var operating_system = 'linux';");
    lines.add ("var colours = { idle: 'ff202020', armed: 'ffcc8800', playing: 'ff22aa44', recording: 'ffcc2222' };");
    lines.add ("var pads = [];");
    lines.add ("var tracks = {};");
    for (int i = 0; i < 64; ++i)
        lines.add ("pads.push ({ index: " + juce::String (i) + ", name: 'Pad " + juce::String (i + 1)
                   + "', state: 'idle', volume: 0.8, group: " + juce::String (i % 8) + " });");

    for (int i = 0; i < 100; ++i)
    {
        const auto n = juce::String (i);
        lines.add ("function onPad" + n + "Changed (address, value)");
        lines.add ("{");
        lines.add ("    var pad = pads[" + juce::String (i % 64) + "];");
        lines.add ("    if (value > 0.5)");
        lines.add ("        pad.state = (pad.state === 'playing') ? 'armed' : 'playing';");
        lines.add ("    else");
        lines.add ("        pad.state = 'idle';");
        lines.add ("    var label = pad.name + ' ' + Math.round (value * 100) + '%';");
        lines.add ("    tracks['t" + n + "'] = { label: label, colour: colours[pad.state] };");
        lines.add ("    return label.length;");
        lines.add ("}");
        lines.add ("function formatRow" + n + " (row)");
        lines.add ("{");
        lines.add ("    var parts = [];");
        lines.add ("    for (var key in row)");
        lines.add ("        parts.push (key + '=' + String (row[key]).replace (/'/g, \"\\\\'\"));");
        lines.add ("    return parts.join (';');");
        lines.add ("}");
    }

    lines.add ("var checksum = 0;");
    lines.add ("for (var i = 0; i < 100; ++i)");
    lines.add ("    checksum += this['onPad' + i + 'Changed'] ('pad/' + i, (i % 3) / 2);");
    lines.add ("for (var j = 0; j < pads.length; ++j)");
    lines.add ("    checksum += formatRow0 (pads[j]).length;");
    while (lines.size() < 2000)
        lines.add ("checksum += " + juce::String (lines.size()) + " % 7;");
    return lines.joinIntoString ("\n");
}

void ContextCreationAndPageScripts (benchmark::State& state)
{
    auto& manager = sorvane::GuiActionManager::getInstance();
    manager.setConsoleWriter ([] (const juce::String& text, int) { std::fprintf (stderr, "%s\n", text.toRawUTF8()); });
    const auto page = makePageScript();

    double totalMilliseconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        manager.skinChanged();
        manager.createContextAndRun (page, "page");
        juce::String checksum;
        if (manager.executeScript ("checksum", checksum, {}, 0, true) != 0 || checksum.isEmpty())
        {
            state.SkipWithError ("the page script did not run");
            break;
        }
        totalMilliseconds += std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (checksum);
    }
    state.counters["lines"] = (double) juce::StringArray::fromLines (page).size();
    quelbrane_benchmarks::reportAgainstGoal (state, "page_ms", totalMilliseconds, goalMilliseconds,
                                             "new engine and context plus a 2,000-line page script under 100 ms");
    sorvane::GuiActionManager::deleteInstance();
}
} // namespace

BENCHMARK (ContextCreationAndPageScripts)->Unit (benchmark::kMillisecond)->UseRealTime();
