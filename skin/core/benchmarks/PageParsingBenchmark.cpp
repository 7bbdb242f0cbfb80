// Reading one typical page's style sheets and templates, from document text to parsed
// style properties and expanded template texts.
//
// Goal: under 20 ms per page on one core (the "goal_ms" counter; "page_ms" is the wall time
// measured per page, "within_goal" 1 when it meets the goal). A page loads whenever the
// user switches or reloads a skin, and a reload should feel immediate; style sheets and
// templates are the share of a load that grows with the size of the skin rather than with
// the machine's windowing work.
//
// The fixture is made here, the same every run: a style sheet of a few hundred rules in
// the sheet form (root, "head", "style", one element per class, one attribute per style
// property) whose values use every property type, and a module whose body holds a few
// hundred templated attributes and class lists, with functions and nested placeholders,
// over rows of arguments as a data source gives them.
//
// The style sheet goes through the skin engine's own reader, as a page's "style" element
// would have it read: rules registered in a class table, every attribute sent to its
// property by its style-sheet name (shorthands to their four sides, "_" names ignored), and
// class inheritance resolved. Applying class lists to components is not measured. Key
// descriptions in booleans are read with no key held, so the keyboard is not polled.

#include "foundation/core/GuardedXml.h"
#include "skin/core/StyleSheets.h"
#include "skin/core/TemplatedText.h"
#include "testing/benchmarks/GoalReport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
using sorvane::TemplatedText;
using sorvane::TemplatedTextList;

constexpr double goalMilliseconds = 20.0;
constexpr int ruleCount = 320;
constexpr int templatedRowCount = 160;
constexpr int argumentRowCount = 8;

//==============================================================================
// The fixture.

const std::vector<const char*> colourTexts {
    "#fff", "#1e2a38", "ff2b3440", "0x80101820", "rgb(12, 200, 96)", "rgb(40%, 60%, 80%)", "steelblue",
    "darker(#3a7bd5, 0.3)", "brighter(darker(withHue(#e05a47, 0.05), 0.2), 0.1)",
    "withMultipliedBrightness(withMultipliedSaturation(rgb(30, 160, 220), 0.8), 1.2)", "contrasting(#202830, 0.6)",
    "withRotatedHue(orange, 0.25)", "withSaturation(withBrightness(#44aa88, 0.9), 0.4)"
};
const std::vector<const char*> positionTexts { "0", "12", "24px", "50%", "100%", "auto", "children", "text",
                                               "50W", "100%H", "30VW", "25VH", "-8" };
const std::vector<const char*> placementTexts { "left top", "center", "center top", "right center",
                                                "center bottom", "fill", "left center", "right bottom" };
const std::vector<const char*> boolTexts { "true", "false", "true!", "shift", "ctrl + a", "!escape", "alt + shift + r" };
const std::vector<const char*> intTexts { "0", "1", "2", "4px", "6", "12%", "3" };
const std::vector<const char*> floatTexts { "0.5", "0.85", "1", "pi", "2*pi", "3*pi/2", "pi/2", "-0.25" };
const std::vector<const char*> fontTexts { "Liberation Sans", "DejaVu Sans Mono", "Noto Sans Condensed" };
const std::vector<const char*> imageTexts { "images/pad-on.svg", "images/knob-ring.svg", "images/meter-strip.png" };
const std::vector<const char*> relativeTexts { "absolute", "top", "bottom", "left", "right", "center" };
const std::vector<const char*> intArrayTexts { "0 1 2 3", "4 4 4 4", "\"1 2\" 3", "0\t64\n128" };
const std::vector<const char*> repeatTexts { "no-repeat", "repeat", "repeat-x", "repeat-y", "sliced-x", "sliced-y" };
const std::vector<const char*> effectTexts { "glow,4,ff40c0ff", "shadow,2,80000000,1,1" };
const std::vector<const char*> cursorTexts { "PointingHandCursor", "FromParent", "images/cursor-drag.png", "IBeamCursor" };
const std::vector<const char*> noteTexts { "hover state", "kept for older pages" };

struct PropertyTexts
{
    const char* name;
    const std::vector<const char*>* values;
};

// The names a rule picks from: every property of a component style, the four shorthands
// and two ignored names, each with texts of its own type. Colours and positions are
// listed twice, as pages use them most.
std::vector<PropertyTexts> makeVocabulary()
{
    std::vector<PropertyTexts> names;
    const auto add = [&names] (std::initializer_list<const char*> list, const std::vector<const char*>& values) {
        for (auto* name : list)
            names.push_back ({ name, &values });
    };
    add ({ "persistantState", "forceHandleMouseEvents", "forceOpaque", "debug", "overflow", "overflow-visible",
           "visible", "background-color-gradient-is-radial", "background-stretch-image", "button-stretch-image",
           "button-slice-horizontal" }, boolTexts);
    add ({ "isOnDesktop", "desktopFlags", "font-style", "text-elipsis", "text-transform", "border-type", "border-top",
           "border-bottom", "border-left", "border-right", "border-radius-top-left", "border-radius-bottom-left",
           "border-radius-top-right", "border-radius-bottom-right", "margin-top", "margin-bottom", "margin-left",
           "margin-right", "padding-top", "padding-bottom", "padding-left", "padding-right", "button-slice-count",
           "border", "border-radius", "margin", "padding" }, intTexts);
    add ({ "opacity", "button-angle-origin", "button-angle-start", "button-angle-end" }, floatTexts);
    add ({ "font-family" }, fontTexts);
    add ({ "background-image", "background-image-over", "background-image-active", "background-image-active-over",
           "button-normal", "button-over", "button-down", "button-down-over", "button-mask", "button-ghost" }, imageTexts);
    for (int twice = 0; twice < 2; ++twice)
    {
        add ({ "x", "min-x", "max-x", "y", "min-y", "max-y", "width", "min-width", "max-width", "height", "min-height",
               "max-height", "font-height" }, positionTexts);
        add ({ "color", "color-over", "color-active", "color-disabled", "color-active-over", "color-active-disabled",
               "border-color", "border-color-disabled", "border-color-active", "border-color-over",
               "border-color-active-over", "background-color", "background-color-active", "background-color-over",
               "background-color-active-over", "background-color-gradient", "background-color-gradient-active",
               "background-overlay-color", "background-overlay-color-active" }, colourTexts);
    }
    add ({ "xPositionning", "yPositionning" }, relativeTexts);
    add ({ "overflow-align", "text-align", "background-align", "button-align" }, placementTexts);
    add ({ "background-image-map", "button-map" }, intArrayTexts);
    add ({ "background-repeat" }, repeatTexts);
    add ({ "effect" }, effectTexts);
    add ({ "cursor" }, cursorTexts);
    add ({ "_note", "background-drawable" }, noteTexts);
    return names;
}

template <typename Item>
const Item& pick (juce::Random& random, const std::vector<Item>& items)
{
    return items[(size_t) random.nextInt ((int) items.size())];
}

struct StyleSheetFixture
{
    juce::String text;
    int properties = 0;
};

StyleSheetFixture makeStyleSheet()
{
    const std::vector<const char*> kinds { "pad", "track-row", "knob", "panel", "button", "label", "meter",
                                           "browser-item", "tab", "slider", "header", "popup" };
    const auto vocabulary = makeVocabulary();
    juce::Random random (4711);
    StyleSheetFixture fixture;

    juce::XmlElement root ("sheet");
    auto* style = root.createNewChildElement ("head")->createNewChildElement ("style");
    juce::StringArray classNames;
    for (int i = 0; i < ruleCount; ++i)
    {
        const juce::String className = juce::String (pick (random, kinds)) + "-" + juce::String (i);
        auto* rule = style->createNewChildElement (className);
        const int count = 6 + random.nextInt (7);
        while (rule->getNumAttributes() < count)
        {
            const auto& property = pick (random, vocabulary);
            if (! rule->hasAttribute (property.name))
                rule->setAttribute (property.name, pick (random, *property.values));
        }
        if (i > 10 && random.nextInt (5) == 0)
            rule->setAttribute ("inherit-from", classNames[random.nextInt (i)] + " " + classNames[random.nextInt (i)]);
        fixture.properties += rule->getNumAttributes();
        classNames.add (className);
    }
    fixture.text = root.toString();
    return fixture;
}

// Rows as a data source hands them to row templates. Keys go in the order expansion
// needs: "caption" carries placeholders that later keys fill, the values of nested
// function placeholders come before the function keys, and the function keys last.
std::vector<juce::StringPairArray> makeArgumentRows()
{
    std::vector<juce::StringPairArray> rows;
    for (int i = 0; i < argumentRowCount; ++i)
    {
        juce::StringPairArray row;
        row.set ("caption", "{{title}} by {{author}}");
        row.set ("length", juce::String (95000 + i * 61237));
        row.set ("size", juce::String (1048576 * (i + 1) + 12345));
        row.set ("added", juce::String (1700000000 + i * 86400));
        row.set ("bpm", i % 3 == 0 ? juce::String ("-1") : juce::String (118.5 + i, 1));
        row.set ("media", i % 4 == 0 ? juce::String() : "Loops/Drums/Break " + juce::String (i) + ".wav");
        row.set ("title", "Break " + juce::String (i));
        row.set ("author", i % 2 == 0 ? "Nadia K" : "Unit 7");
        row.set ("column", juce::String (i % 4));
        row.set ("row", juce::String (i / 4));
        row.set ("id", juce::String (400 + i));
        for (auto* function : { "APP_friendlyDuration:", "APP_friendlyNumber:", "APP_friendlyDate:",
                                "APP_friendlyFilesize:", "APP_isEmpty:", "APP_isNotEmpty:" })
            row.set (function, {});
        rows.push_back (row);
    }
    return rows;
}

struct ModuleFixture
{
    juce::String text;
    int templates = 0;
};

// Lists of rows, each row with a templated id, a templated class list and two or three
// templated attributes, some nested inside function placeholders.
ModuleFixture makeTemplatedModule()
{
    const std::vector<const char*> attributeTemplates {
        "{{title}}",
        "{{title}} ({{APP_friendlyDuration:{{length}}}})",
        "{{APP_friendlyFilesize:{{size}}}} - {{APP_friendlyDate:{{added}}}}",
        "{{caption}}",
        "{{APP_friendlyNumber:{{bpm}}}} BPM",
        "@ctl.Pad.{{column}}.{{row}}.Level",
        "selectPad({{column}}, {{row}}, '{{media}}')",
        "{{APP_isNotEmpty:{{media}}}}",
    };
    const std::vector<const char*> attributeNames { "content", "tooltip", "onClick", "value", "hint" };
    juce::Random random (1234);
    ModuleFixture fixture;

    juce::XmlElement root ("module");
    auto* body = root.createNewChildElement ("body");
    for (int rowIndex = 0; rowIndex < templatedRowCount; ++rowIndex)
    {
        auto* list = body->getChildElement (rowIndex / 8);
        if (list == nullptr)
            list = body->createNewChildElement ("list");
        auto* row = list->createNewChildElement ("row")->createNewChildElement ("text");
        row->setAttribute ("id", "trackRow{{id}}");
        row->setAttribute ("class", "track-row-{{APP_isEmpty:{{media}}}} pad-{{column}} label-3");
        fixture.templates += 2;
        const int count = 2 + random.nextInt (2);
        for (int i = 0; i < count; ++i)
        {
            const auto* name = pick (random, attributeNames);
            if (! row->hasAttribute (name))
            {
                row->setAttribute (name, pick (random, attributeTemplates));
                ++fixture.templates;
            }
        }
    }
    fixture.text = root.toString();
    return fixture;
}

//==============================================================================
// Reading.

struct PageResult
{
    int rules = 0;
    int unsupported = 0;
    int templates = 0;
    int resolved = 0;
};

void readStyleSheet (const juce::String& text, sorvane::StyleSheets& sheets, PageResult& result)
{
    sheets.setKeyIsDown ([] (const juce::KeyPress&) { return false; });
    sheets.setConsoleWriter ([&result] (const juce::String&, int) { ++result.unsupported; });
    sheets.readStyleSheetText (text, "sheets/page.xml");
    result.rules = sheets.getStyleClassOrder().size();
}

void expandTemplates (const juce::XmlElement& element, const std::vector<juce::StringPairArray>& rows, PageResult& result)
{
    const auto& arguments = rows[(size_t) result.templates % rows.size()];
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto& value = element.getAttributeValue (i);
        if (! sorvane::isTemplated (value))
            continue;

        ++result.templates;
        if (element.getAttributeName (i) == "class")
        {
            TemplatedTextList classes;
            classes.addTokens (value, false);
            classes.setArguments (arguments);
            const auto names = classes.getAllArgumentNames();
            result.resolved += std::all_of (classes.begin(), classes.end(), [] (const auto& c) { return c.isResolved(); }) ? 1 : 0;
            benchmark::DoNotOptimize (names);
        }
        else
        {
            TemplatedText text (value);
            text.setArguments (arguments);
            result.resolved += text.isResolved() ? 1 : 0;
            benchmark::DoNotOptimize (text.getText());
        }
    }
    for (auto* child : element.getChildIterator())
        expandTemplates (*child, rows, result);
}

void readModule (const juce::String& text, const std::vector<juce::StringPairArray>& rows, PageResult& result)
{
    auto read = core::GuardedXml::parse (text);
    if (read.root != nullptr)
        expandTemplates (*read.root, rows, result);
}

//==============================================================================

void readTypicalPage (benchmark::State& state)
{
    const auto sheet = makeStyleSheet();
    const auto module = makeTemplatedModule();
    const auto rows = makeArgumentRows();
    PageResult last;

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        PageResult result;
        sorvane::StyleSheets sheets;
        readStyleSheet (sheet.text, sheets, result);
        readModule (module.text, rows, result);
        benchmark::DoNotOptimize (sheets);
        last = result;
    }
    const auto elapsed = std::chrono::duration<double, std::milli> (Clock::now() - start).count();

    // The fixture must read whole, or the figure measures something smaller than a page.
    if (last.rules != ruleCount || last.unsupported != 0 || last.templates != module.templates
        || last.resolved != last.templates)
        state.SkipWithError ("the fixture did not read whole: every rule, every property, every template resolved");

    quelbrane_benchmarks::reportAgainstGoal (state, "page_ms", elapsed, goalMilliseconds,
                                             "goal: a page's style sheets and templates in under 20 ms");
    state.counters["rules"] = last.rules;
    state.counters["properties"] = sheet.properties;
    state.counters["templates"] = last.templates;
    state.SetBytesProcessed ((int64_t) state.iterations() * (sheet.text.getNumBytesAsUTF8() + module.text.getNumBytesAsUTF8()));
}
BENCHMARK (readTypicalPage)->Unit (benchmark::kMillisecond);

// The two halves of the page alone, to see where the time goes.
void readStyleSheetAlone (benchmark::State& state)
{
    const auto sheet = makeStyleSheet();
    for (auto _ : state)
    {
        PageResult result;
        sorvane::StyleSheets sheets;
        readStyleSheet (sheet.text, sheets, result);
        benchmark::DoNotOptimize (sheets);
    }
}
BENCHMARK (readStyleSheetAlone)->Unit (benchmark::kMillisecond);

void expandTemplatesAlone (benchmark::State& state)
{
    const auto module = makeTemplatedModule();
    const auto rows = makeArgumentRows();
    for (auto _ : state)
    {
        PageResult result;
        readModule (module.text, rows, result);
        benchmark::DoNotOptimize (result);
    }
}
BENCHMARK (expandTemplatesAlone)->Unit (benchmark::kMillisecond);
} // namespace
