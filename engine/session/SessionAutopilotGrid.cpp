/*
 * Gives the autopilot its view of the session's loop grid and hands it the pattern models that
 * play there. The pad queries go through hasGridPad, so a cell without a pad gets a plain answer
 * (false, noQuantizeIndex or -1) and launchGridPad does nothing on it. addAutopilotModels sets the
 * grid before it adds the models, then stores their count for the pattern control.
 */
#include "engine/session/Autopilot.h"
#include "engine/session/AutopilotModelLine.h"
#include "engine/session/AutopilotModelRandom.h"
#include "engine/session/Session.h"

#include "engine/pads/Pad.h"

namespace quelbrane_engine
{
// The autopilot asks these on the audio thread: the loop pads and the loaded grid's size
// are fixed structures and atomics, so no lock is taken and nothing is allocated.

int Session::getGridCapacity() const noexcept
{
    return gridSize;
}

int Session::getGridColumns() const noexcept
{
    return getColumnCount();
}

int Session::getGridRows() const noexcept
{
    return getRowCount();
}

// The limit is the grid's capacity, not its loaded columns: with a gridSize of 8 and 4 loaded
// columns, column 6 still passes if a pad exists there.
bool Session::hasGridPad (int column, int row) const noexcept
{
    // Negative columns would address the drumming grid: the autopilot plays grid 0 only.
    return column >= 0 && column < gridSize && getPadOfGrid (0, column, row) != nullptr;
}

bool Session::isGridPadLoaded (int column, int row) const noexcept
{
    if (! hasGridPad (column, row))
        return false;
    return getPadOfGrid (0, column, row)->hasMedia();
}

bool Session::isGridPadMediaLoading (int column, int row) const noexcept
{
    return hasGridPad (column, row) && getPadOfGrid (0, column, row)->isMediaLoading();
}

int Session::getGridPadQuantizeIndex (int column, int row) const noexcept
{
    if (! hasGridPad (column, row))
        return noQuantizeIndex;
    return getPadOfGrid (0, column, row)->getQuantizeIndex();
}

int Session::getGridPadPlayMode (int column, int row) const noexcept
{
    if (! hasGridPad (column, row))
        return -1;
    return getPadOfGrid (0, column, row)->getPlayModeId();
}

void Session::launchGridPad (int column, int row, bool play, int quantizeIndex)
{
    if (hasGridPad (column, row))
        getPadOfGrid (0, column, row)->launchState (play, quantizeIndex);
}

juce::CriticalSection& Session::getBlockLock()
{
    return getCallbackLock();
}

bool Session::isRenderingThread() const noexcept
{
    return audioProcessor != nullptr && audioProcessor->isRenderingThread();
}

//==============================================================================
void Session::addAutopilotModels()
{
    if (autopilot == nullptr)
        return;
    autopilot->setGrid (this);
    // A fixed randomSeed makes the models repeatable, and the offset keeps them apart: seed 100
    // gives 100, 101 and 102. Without one, each model gets its own system random number.
    const auto seedAt = [this] (std::int64_t offset) {
        return randomSeed.has_value() ? *randomSeed + offset : juce::Random::getSystemRandom().nextInt64();
    };
    autopilot->addModel (std::make_unique<AutopilotModelLine> (*this, seedAt (0)));
    autopilot->addModel (std::make_unique<AutopilotModelLineBounce> (*this, seedAt (1)));
    autopilot->addModel (std::make_unique<AutopilotModelRandom> (*this, seedAt (2)));
    // Counted from the registered names, since a model of a known name replaces the earlier one.
    // setAutopilotPatternControl limits its index by this atomic.
    autopilotModelCount.store (autopilot->getModelNames().size());
}

juce::StringArray Session::getAutopilotModelNames() const
{
    return autopilot != nullptr ? autopilot->getModelNames() : juce::StringArray();
}

juce::Array<int> Session::getAutopilotAdvanceChoices() const
{
    return autopilot != nullptr ? autopilot->getAdvanceChoices() : juce::Array<int>();
}
} // namespace quelbrane_engine
