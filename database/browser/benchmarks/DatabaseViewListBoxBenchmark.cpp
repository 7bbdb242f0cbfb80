// The database list box over a table of 100,000 tracks, as the browser shows it: rows of
// three cells (the name, the tempo through "APP_friendlyNumber:" and the length through
// "APP_friendlyDuration:") in a list 400 x 600 pixels, 24 pixels a row, 25 rows a page,
// built from the skin's own "block" widgets.
//
// Goals (the "goal_ms" counters; "within_goal" 1 when met):
// - opening: the view's query (the count of the 100,000 rows and the ids of the first
//   `DatabaseView::idPageRows`, 256, of them), the list box with its template, and the
//   first page of rows fetched, laid out and drawn, in 50 ms or less ("open_ms"): what
//   the performer waits for when a browser column opens;
// - scrolling: a page of rows the view has not read before fetched, filled, laid out and
//   drawn in 2 ms or less ("page_ms"), so that dragging the scroll bar keeps up with the
//   screen. The first page past those 256 rows also reads the ids of the whole result,
//   once.
// A run is refused when the rows on screen do not show the rows expected there.
#include "database/benchmarks/ManyTracksDatabase.h"
#include "database/browser/DatabaseViewListBoxComponent.h"
#include "database/view/DatabaseView.h"
#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentFactory.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/StyleSheets.h"
#include "skin/widgets/WidgetPlugins.h"
#include "testing/benchmarks/GoalReport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
constexpr int trackCount = quelbrane_benchmarks::ManyTracksDatabase::trackCount;
constexpr int width = 400, height = 600, rowHeight = 24;
constexpr int rowsPerPage = height / rowHeight;
constexpr double openGoalMs = 50.0, pageGoalMs = 2.0;

const juce::String cellTemplate = R"x(<block class="row">
    <block class="name">{{name}}</block>
    <block class="figure">{{APP_friendlyNumber:{{bpm}}}}</block>
    <block class="figure">{{APP_friendlyDuration:{{duration}}}}</block>
</block>)x";

const juce::String styles = R"x(<sheet><head><style>
    <row width="100%" height="24"/>
    <name xPositionning="left" width="60%" height="100%"/>
    <figure xPositionning="left" width="20%" height="100%"/>
</style></head></sheet>)x";

/** The tracks, and the layout manager with the skin's widgets, made once for every benchmark. */
class ManyTracks : public quelbrane_benchmarks::ManyTracksDatabase
{
public:
    ManyTracks() : ManyTracksDatabase ("listbox.quelbranedb")
    {
        sorvane::installWidgetPlugins();
        auto& layout = sorvane::LayoutManager::getInstance();
        layout.setConsoleWriter ([] (const juce::String&, int) {});
        layout.setUp (nullptr, nullptr, 0, 0, false, false);
        layout.getStyleSheets().readStyleSheetText (styles, "rows.xml");
    }

    ~ManyTracks()
    {
        sorvane::LayoutManager::deleteInstance();
        sorvane::LayoutComponentFactory::setPluginInstaller (nullptr);
    }

    static ManyTracks& get()
    {
        static ManyTracks tracks;
        return tracks;
    }
};

using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** The text of the first cell of the row on screen; empty when the row has no component. */
juce::String shownName (samples::DatabaseViewListBoxComponent& box, int row)
{
    auto* component = box.getList().getComponentForRowNumber (row);
    if (component == nullptr)
        return {};
    for (auto* child : component->getChildren())
        if (auto* cell = dynamic_cast<sorvane::ComponentAdditionalBehaviour*> (child->getChildComponent (0)))
            return cell->getText();
    return {};
}

juce::String trackName (int index) { return "Track " + juce::String (index).paddedLeft ('0', 6); }

/** A list box set up as a browser column sets it up, its first page put on screen. */
std::unique_ptr<samples::DatabaseViewListBoxComponent> openListBox (samples::DatabaseView& view, juce::Image& canvas,
                                                                    double* queryMs = nullptr)
{
    const auto start = Clock::now();
    view.setQuery ("sampleTracks", {}, {}, { "" }, { "name" }, "name", true, {}, {}, false);
    if (queryMs != nullptr)
        *queryMs += millisecondsSince (start);
    auto box = std::make_unique<samples::DatabaseViewListBoxComponent> (view);
    box->setBounds (0, 0, width, height);
    box->setCellTemplate (cellTemplate);
    box->registerWithView();
    // What the message loop does next: the list's asynchronous update, then a paint.
    box->handleUpdateNowIfNeeded();
    juce::Graphics g (canvas);
    box->paintEntireComponent (g, false);
    return box;
}

void BM_DatabaseListBoxOpensOverManyTracks (benchmark::State& state)
{
    auto& tracks = ManyTracks::get();
    if (! tracks.ready)
    {
        state.SkipWithError ("the tracks could not be written");
        return;
    }
    auto* view = tracks.db().createView();
    juce::Image canvas (juce::Image::ARGB, width, height, true);
    double total = 0.0, query = 0.0;
    bool shown = true;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        auto box = openListBox (*view, canvas, &query);
        total += millisecondsSince (start);
        shown = shown && shownName (*box, 0) == trackName (0) && shownName (*box, rowsPerPage - 1) == trackName (rowsPerPage - 1);
    }
    if (! shown)
        state.SkipWithError ("the first rows were not shown");
    quelbrane_benchmarks::reportAgainstGoal (state, "open_ms", total, openGoalMs,
                                             "open a list of 100,000 tracks with its first rows in 50 ms");
    // The share of the view's own query (count and ids), without the list box.
    state.counters["query_ms"] = query / (double) state.iterations();
    state.counters["rows"] = view->getNumRows();
    tracks.db().deleteView (view);
}
BENCHMARK (BM_DatabaseListBoxOpensOverManyTracks)->Unit (benchmark::kMillisecond);

void BM_DatabaseListBoxScrollsAPage (benchmark::State& state)
{
    auto& tracks = ManyTracks::get();
    if (! tracks.ready)
    {
        state.SkipWithError ("the tracks could not be written");
        return;
    }
    auto* view = tracks.db().createView();
    juce::Image canvas (juce::Image::ARGB, width, height, true);
    auto box = openListBox (*view, canvas);
    auto& viewport = *box->getList().getViewport();

    // Pages far apart, so that every page is one the view's cache does not hold.
    constexpr int pages = trackCount / rowsPerPage - 1;
    int page = 0;
    double total = 0.0, fetch = 0.0;
    bool shown = true;
    for (auto _ : state)
    {
        page = (page + 977) % pages;
        const int firstRow = page * rowsPerPage;
        const auto start = Clock::now();
        viewport.setViewPosition (0, firstRow * rowHeight);
        fetch += millisecondsSince (start);
        juce::Graphics g (canvas);
        box->paintEntireComponent (g, false);
        total += millisecondsSince (start);
        shown = shown && shownName (*box, firstRow) == trackName (firstRow);
    }
    if (! shown)
        state.SkipWithError ("the rows scrolled to were not shown");
    quelbrane_benchmarks::reportAgainstGoal (state, "page_ms", total, pageGoalMs,
                                             "fetch and draw a page of 25 rows in 2 ms");
    // The share of fetching, filling and laying out the rows, without drawing them.
    state.counters["fetch_ms"] = fetch / (double) state.iterations();
    box.reset();
    tracks.db().deleteView (view);
}
BENCHMARK (BM_DatabaseListBoxScrollsAPage)->Unit (benchmark::kMicrosecond);
} // namespace
