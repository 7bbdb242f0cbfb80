#include "engine/session/MixerChannel.h"

#include "control/centre/ControlCenter.h"
#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/pads/Pad.h"
#include "engine/pads/PadSession.h"

#include <algorithm>

namespace quelbrane_engine
{
MixerChannel::MixerChannel (PadSession& padSession, int columnIndex)
    : session (padSession), column (columnIndex), loopPadCount (std::min (padSession.getFeatures().getGridSize(), maxLoopPads))
{
    JUCE_ASSERT_MESSAGE_THREAD
    setControlIdentity (control::ControlFamily (2), control::ControlInstance (static_cast<uint8_t> (column + 1)), "Column");
    // The pads first: once registered, the centre's registration thread and the mapper's
    // dispatching threads may reach the channel and its pads.
    createPads();
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->registerControllable (this);
    session.addControlled (*this, 2, column + 1);
}

MixerChannel::~MixerChannel()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Out of the centre before anything goes, so no delivery check walks into a half
    // destroyed channel; then the loop pads, each of which leaves the centre itself.
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->unregisterControllable (this);
    for (auto& pad : loopPads)
        pad.reset();
}

void MixerChannel::createPads()
{
    for (int row = 0; row < loopPadCount; ++row)
    {
        auto& pad = loopPads[static_cast<std::size_t> (row)];
        pad = std::make_unique<Pad> (session, column, 0, row);
        pad->registerControls();
    }
}

void MixerChannel::addGroupProcessor (GroupAudioProcessor& processor)
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (int row = 0; row < loopPadCount; ++row)
        loopPads[static_cast<std::size_t> (row)]->setAudioProcessor (processor.getPad (row));
    groupProcessors.push_back (&processor);
}

void MixerChannel::addDrumGroupProcessor (GroupAudioProcessor& processor)
{
    JUCE_ASSERT_MESSAGE_THREAD
    groupProcessors.push_back (&processor);
}

void MixerChannel::addPad (Pad& pad)
{
    const std::lock_guard<std::mutex> lock (padLock);
    if (std::find (drumPads.begin(), drumPads.end(), &pad) == drumPads.end())
        drumPads.push_back (&pad);
}

void MixerChannel::removePad (Pad& pad)
{
    const std::lock_guard<std::mutex> lock (padLock);
    if (auto found = std::find (drumPads.begin(), drumPads.end(), &pad); found != drumPads.end())
        drumPads.erase (found);
}

void MixerChannel::publishAllStates()
{
    control::Controlled::publishAllStates();
}

Pad* MixerChannel::getPad (int index)
{
    if (index < 0)
        return nullptr;
    if (index < loopPadCount)
        return loopPads[static_cast<std::size_t> (index)].get();
    const std::lock_guard<std::mutex> lock (padLock);
    const auto drumIndex = static_cast<std::size_t> (index - loopPadCount);
    return drumIndex < drumPads.size() ? drumPads[drumIndex] : nullptr;
}

int MixerChannel::getPadCount()
{
    const std::lock_guard<std::mutex> lock (padLock);
    return loopPadCount + static_cast<int> (drumPads.size());
}

GroupAudioProcessor* MixerChannel::getGroupProcessor (int index) const noexcept
{
    return index >= 0 && index < getGroupProcessorCount() ? groupProcessors[static_cast<std::size_t> (index)] : nullptr;
}

template <typename Function>
void MixerChannel::forEachPad (Function&& f)
{
    for (int row = 0; row < loopPadCount; ++row)
        f (*loopPads[static_cast<std::size_t> (row)]);
    const std::lock_guard<std::mutex> lock (padLock);
    for (auto* pad : drumPads)
        f (*pad);
}

void MixerChannel::stopPads()
{
    const int quantizeIndex = quantizeIndexOf (session.getQuantize());
    forEachPad ([quantizeIndex] (Pad& pad) {
        if (pad.isPlaying())
            pad.stopQuantized (quantizeIndex);
    });
}

void MixerChannel::setPadsStateDisplay (bool on)
{
    forEachPad ([on] (Pad& pad) { pad.setStateDisplay (on, false); });
}

void MixerChannel::setPadsOneShotRetrigger (bool on)
{
    for (int row = 0; row < loopPadCount; ++row)
        loopPads[static_cast<std::size_t> (row)]->setRetrigger (on);
}

void MixerChannel::setPadsVelocitySensitive (bool on)
{
    forEachPad ([on] (Pad& pad) { pad.setVelocitySensitive (on); });
}

void MixerChannel::setPadsFocusOnPress (bool on)
{
    forEachPad ([on] (Pad& pad) { pad.setFocusOnPress (on); });
}
} // namespace quelbrane_engine
