#pragma once

#include "engine/session/AutopilotModel.h"

#include <array>
#include <cstdint>

namespace quelbrane_engine
{
/** "Random": once per interval (the advance length in whole beats) starts one loaded pad
    picked at random among those not playing by its hand, at most one per column; when more
    than the maximum number of playing pads are its own, the oldest is stopped. Its history
    of started pads survives a stop and a start.

    Threads: as AutopilotModel (block side, no allocation). */
class AutopilotModelRandom final : public AutopilotModel
{
public:
    struct Place
    {
        int column = 0;
        int row = 0;
    };
    static constexpr int maxPlaces = maxGridSize * maxGridSize;

    AutopilotModelRandom (AutopilotGrid& grid, std::int64_t seed);

    void step (double position) override;
    void reset() override;
    void stopped() override { availableCount = 0; }

    int getInterval() const noexcept { return interval; }
    int getHistorySize() const noexcept { return historyCount; }
    Place getHistoryEntry (int index) const noexcept { return history[static_cast<std::size_t> (index)]; }
    int getAvailableSize() const noexcept { return availableCount; }

private:
    bool isInHistory (int column, int row) const noexcept;
    void refillAvailable() noexcept;

    int lastBeat = -1;
    int interval = 4;
    int launchQuantizeIndex = 4;
    std::array<Place, maxPlaces> history {};
    int historyCount = 0;
    std::array<Place, maxPlaces> available {};
    int availableCount = 0;
    juce::Random random;
};
} // namespace quelbrane_engine
