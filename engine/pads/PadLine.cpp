#include "engine/pads/PadLine.h"

#include "control/centre/ControlCenter.h"
#include "control/controllables/MethodControls.h"
#include "engine/pads/PadSession.h"

#include <algorithm>
#include <iterator>

namespace quelbrane_engine
{
namespace
{
std::vector<Pad*> padLinePadsOf (const std::vector<Pad*>& rowPads)
{
    std::vector<Pad*> kept;
    std::copy_if (rowPads.begin(), rowPads.end(), std::back_inserter (kept), [] (const Pad* pad) { return pad != nullptr; });
    return kept;
}
} // namespace

PadLine::PadLine (PadSession& owningSession, int lineRow, const std::vector<Pad*>& rowPads)
    : session (owningSession), row (lineRow), pads (padLinePadsOf (rowPads))
{
    JUCE_ASSERT_MESSAGE_THREAD
    setControlIdentity (control::ControlFamily (static_cast<std::uint8_t> (lineFamily)),
                        control::ControlInstance (static_cast<std::uint8_t> (row + 1)), "Line");
    registerControl (new control::LogicMethodValueControl<PadLine> (*this, &PadLine::isLineOn, &PadLine::setLineStateControl),
                     control::ControlNumber (lineStateControl), "LineState", "Line State", control::InOut, false);
    // Last: from here MIDI and remote threads can reach "LineState", which reads the pads.
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->registerControllable (this);
    session.addControlled (*this, lineFamily, row + 1);
}

PadLine::~PadLine()
{
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->unregisterControllable (this);
}

int PadLine::countedColumns() const
{
    return std::clamp (session.getLoadedColumnCount(), 0, static_cast<int> (pads.size()));
}

bool PadLine::countsAsOn (const Pad& pad) noexcept
{
    return pad.isStartPending() || (pad.isPlaying() && ! pad.isQuantizePending());
}

bool PadLine::isLineOn() const
{
    const int columns = countedColumns();
    for (int c = 0; c < columns; ++c)
    {
        const auto& pad = *pads[(size_t) c];
        if (pad.getPlayModeId() == Pad::gateMode)
            continue;
        const bool playing = pad.isPlaying();
        if ((! playing && ! pad.isStartPending()) || (playing && pad.isQuantizePending()))
            return false;
    }
    return true;
}

PadLaunchBatch* PadLine::claimLaunchBatch() noexcept
{
    for (auto& batch : launchBatches)
        if (batch.tryClaim())
            return &batch;
    return nullptr;
}

bool PadLine::setLineState (bool on)
{
    if (! session.canPlay())
        return false;
    if (! on)
        return true;

    const bool wasOn = isLineOn();
    const int columns = countedColumns();
    // The process-wide row-launch count, held while the pads are pressed: it suspends the
    // loop focus (the focused pad reads it; rows are loop rows), and keeps the pads' own
    // "State" from sending a press back to the row while the row gesture is held. Counted,
    // so a launch on another thread that ends first lifts neither.
    if (columns > 0)
        Pad::beginRowLaunch();
    session.holdClockStart (true);

    // Pressed one by one here, taken by the audio thread all at once: a block rendered
    // between two presses finds nothing of the row yet.
    auto* batch = claimLaunchBatch();
    {
        const PadLaunchBatch::Staging staging (batch);
        for (int c = 0; c < columns; ++c)
        {
            auto& pad = *pads[(size_t) c];
            if (pad.getPlayModeId() == Pad::gateMode)
                continue;
            if (countsAsOn (pad) != wasOn)
                continue;
            pad.cancelPendingAction();
            pad.setState (true);
            pad.setState (false);
        }
    }
    if (batch != nullptr)
        batch->launch (session);

    if (columns > 0)
        Pad::endRowLaunch();
    session.focusPadNow (1, row + 1);
    session.holdClockStart (false);
    return wasOn;
}
} // namespace quelbrane_engine
