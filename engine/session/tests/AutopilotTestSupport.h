#pragma once

// A grid double for the autopilot's models and processor: loaded pads, quantise indexes and
// play modes the test sets, a log of the launches the relay made, a count of the pad
// questions asked, and a block lock with a rendering thread the test marks.

#include "engine/session/AutopilotGrid.h"
#include "engine/session/AutopilotModel.h"
#include "engine/session/EngineSettingKeys.h"
#include "framework/settings/SettingsProvider.h"
#include "framework/settings/SettingsRegistrar.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace autopilot_test
{
using quelbrane_engine::AutopilotEvent;
using quelbrane_engine::AutopilotModel;

struct Launch
{
    int column = 0;
    int row = 0;
    bool play = false;
    int quantizeIndex = 0;

    bool operator== (const Launch& other) const
    {
        return column == other.column && row == other.row && play == other.play && quantizeIndex == other.quantizeIndex;
    }
};

class GridDouble final : public quelbrane_engine::AutopilotGrid
{
public:
    static constexpr int maxSize = AutopilotModel::maxGridSize;

    /** Every pad present, unloaded, quantise index 4 (1 beat), play mode LOOP. */
    explicit GridDouble (int capacity = maxSize) : n (capacity) {}

    /** The loaded grid's size and, when loaded, every pad inside it given media. */
    void setLoadedGrid (int columnCount, int rowCount, bool loaded = true)
    {
        columns = columnCount;
        rows = rowCount;
        for (int c = 0; c < maxSize; ++c)
            for (int r = 0; r < maxSize; ++r)
                cell (c, r).loaded = loaded && c < columnCount && r < rowCount;
    }

    struct Cell
    {
        std::atomic<bool> present { true };
        std::atomic<bool> loaded { false };
        std::atomic<bool> loading { false };
        std::atomic<int> quantizeIndex { 4 };
        std::atomic<int> playMode { 0 };
    };
    Cell& cell (int column, int row) { return cells[static_cast<std::size_t> (column)][static_cast<std::size_t> (row)]; }
    const Cell& cell (int column, int row) const { return cells[static_cast<std::size_t> (column)][static_cast<std::size_t> (row)]; }

    int getGridCapacity() const noexcept override { return n; }
    int getGridColumns() const noexcept override { return columns.load(); }
    int getGridRows() const noexcept override { return rows.load(); }
    bool hasGridPad (int column, int row) const noexcept override
    {
        return column >= 0 && column < n && row >= 0 && row < n && cell (column, row).present.load();
    }
    bool isGridPadLoaded (int column, int row) const noexcept override
    {
        loadedQueries.fetch_add (1);
        return hasGridPad (column, row) && cell (column, row).loaded.load();
    }
    bool isGridPadMediaLoading (int column, int row) const noexcept override
    {
        return hasGridPad (column, row) && cell (column, row).loading.load();
    }
    int getGridPadQuantizeIndex (int column, int row) const noexcept override
    {
        return hasGridPad (column, row) ? cell (column, row).quantizeIndex.load() : 11;
    }
    int getGridPadPlayMode (int column, int row) const noexcept override
    {
        return hasGridPad (column, row) ? cell (column, row).playMode.load() : -1;
    }
    void launchGridPad (int column, int row, bool play, int quantizeIndex) override
    {
        const std::lock_guard<std::mutex> hold (launchesLock);
        launches.push_back ({ column, row, play, quantizeIndex });
        if (quantisingProbe)
            quantisedLaunches += quantisingProbe() ? 1 : 0;
    }
    juce::CriticalSection& getBlockLock() override
    {
        if (onBlockLockRequest)
            onBlockLockRequest();
        return blockLock;
    }
    bool isRenderingThread() const noexcept override { return renderingThread.load() == std::this_thread::get_id(); }

    std::vector<Launch> takeLaunches()
    {
        const std::lock_guard<std::mutex> hold (launchesLock);
        auto taken = std::move (launches);
        launches.clear();
        return taken;
    }

    /** A block as the session runs one: the lock held, this thread marked as rendering. */
    template <typename Body>
    void inBlock (Body&& body)
    {
        const juce::ScopedLock hold (blockLock);
        renderingThread = std::this_thread::get_id();
        body();
        renderingThread = std::thread::id();
    }

    const int n;
    std::atomic<int> columns { 0 }, rows { 0 };
    /** Asked at each launch whether the pads would quantise it (the autopilot runs). */
    std::function<bool()> quantisingProbe;
    int quantisedLaunches = 0;
    /** Runs each time a caller asks for the block lock, before it takes it. */
    std::function<void()> onBlockLockRequest;
    mutable std::atomic<long> loadedQueries { 0 };
    juce::CriticalSection blockLock;
    std::atomic<std::thread::id> renderingThread {};

private:
    std::array<std::array<Cell, maxSize>, maxSize> cells;
    std::mutex launchesLock;
    std::vector<Launch> launches;
};

/** What the message thread would receive now: the drop an earlier stop asked for, then the
    written events handed over and read until the queue is drained. */
inline std::vector<AutopilotEvent> takeEvents (AutopilotModel& model)
{
    model.carryOutDiscardRequest();
    std::vector<AutopilotEvent> events;
    model.swapQueuesIfReady();
    AutopilotEvent event;
    while (model.popEvent (event))
        events.push_back (event);
    return events;
}

inline std::vector<AutopilotEvent> eventsOfKind (const std::vector<AutopilotEvent>& events, bool play)
{
    std::vector<AutopilotEvent> chosen;
    for (const auto& event : events)
        if (event.play == play)
            chosen.push_back (event);
    return chosen;
}

/** The three autopilot settings with the program's defaults. */
class AutopilotSettingsProvider final : public settings::SettingsProvider
{
public:
    int getNumKeys() const override { return 3; }
    void getKeys (juce::Array<int>& keys) const override
    {
        namespace keysOf = quelbrane_engine::engine_settings;
        keys.addArray ({ keysOf::autopilotPattern, keysOf::autopilotAdvanceSpeed, keysOf::autopilotMaxPlayingPads });
    }
    void declareKey (int key, settings::SettingsRegistrar& registrar) const override
    {
        namespace keysOf = quelbrane_engine::engine_settings;
        if (key == keysOf::autopilotPattern)
            registrar.declare ("Autopilot Pattern", settings::PropertyValue (0));
        else if (key == keysOf::autopilotAdvanceSpeed)
            registrar.declare ("Autopilot Advance Speed", settings::PropertyValue (1));
        else if (key == keysOf::autopilotMaxPlayingPads)
            registrar.declare ("Autopilot Max Number of Playing Pads", settings::PropertyValue (1));
    }
};
} // namespace autopilot_test
