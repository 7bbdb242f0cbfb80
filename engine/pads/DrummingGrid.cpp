#include "engine/pads/DrummingGrid.h"

#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/graph/processors/SessionAudioProcessor.h"
#include "engine/pads/Pad.h"
#include "engine/pads/PadChannel.h"
#include "engine/pads/PadSession.h"

#include <algorithm>

namespace quelbrane_engine
{
namespace
{
constexpr std::int64_t drummingGridPackArea (int columns, int rows) noexcept
{
    return (static_cast<std::int64_t> (columns) << 32) | static_cast<std::uint32_t> (rows);
}
} // namespace

DrummingGrid::DrummingGrid (PadSession& padSession, const std::vector<PadChannel*>& mixerChannels,
                            SessionAudioProcessor& processor)
    : session (padSession),
      rows (padSession.getFeatures().getGridSize()),
      padCount (rows * rows),
      channels (mixerChannels),
      activeArea (drummingGridPackArea (-1, -1))
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (padCount <= maxPads);
    processPadCount.store (padCount);
    jassert (static_cast<int> (channels.size()) >= rows);

    const int channelCount = std::min (rows, static_cast<int> (channels.size()));
    for (int i = 0; i < channelCount; ++i)
        if (auto* drumGroup = processor.getGroupProcessor (rows + i); drumGroup != nullptr && channels[static_cast<std::size_t> (i)] != nullptr)
            channels[static_cast<std::size_t> (i)]->addDrumGroupProcessor (*drumGroup);

    for (auto& entry : channelMap)
        entry.store (-1, std::memory_order_relaxed);

    auto& services = session.getGraphServices();
    for (int n = 0; n < padCount; ++n)
    {
        const auto index = static_cast<std::size_t> (n);
        processors[index] = std::make_unique<PadAudioProcessor> ("DrummingPad" + juce::String (n + 1), false, services);
        pads[index] = std::make_unique<Pad> (session, rows + n / rows, 1, n % rows);
        pads[index]->registerControls();
        pads[index]->setAudioProcessor (processors[index].get());
    }

    if (! channels.empty() && channels.front() != nullptr)
        channels.front()->publishAllStates();
}

DrummingGrid::~DrummingGrid()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto& pad : pads)
        pad.reset();
    for (auto& processor : processors)
        processor.reset();
}

Pad* DrummingGrid::getPad (int index) const noexcept
{
    return index >= 0 && index < padCount ? pads[static_cast<std::size_t> (index)].get() : nullptr;
}

int DrummingGrid::indexOf (const Pad* pad) const noexcept
{
    if (pad == nullptr)
        return -1;
    for (int n = 0; n < padCount; ++n)
        if (pads[static_cast<std::size_t> (n)].get() == pad)
            return n;
    return -1;
}

PadAudioProcessor* DrummingGrid::getPadProcessor (int index) const noexcept
{
    return index >= 0 && index < padCount ? processors[static_cast<std::size_t> (index)].get() : nullptr;
}

int DrummingGrid::getChannel (int index) const noexcept
{
    if (index < 0 || index >= padCount || ! isIndexActive (index, activeArea.load (std::memory_order_acquire)))
        return -1;
    return channelMap[static_cast<std::size_t> (index)].load (std::memory_order_acquire);
}

int DrummingGrid::getChannelOfPad (const Pad* pad) const noexcept
{
    const int index = indexOf (pad);
    return index < 0 ? 0 : getChannel (index);
}

void DrummingGrid::setActiveSize (int columns, int activeRows)
{
    // One store: the audio thread's isProcessorActive sees the old area or the new one.
    activeArea.store (drummingGridPackArea (columns, activeRows), std::memory_order_release);
}

int DrummingGrid::getActiveColumns() const noexcept
{
    return static_cast<int> (activeArea.load (std::memory_order_acquire) >> 32);
}

int DrummingGrid::getActiveRows() const noexcept
{
    return static_cast<std::int32_t> (activeArea.load (std::memory_order_acquire) & 0xffffffff);
}

bool DrummingGrid::isProcessorActive (const PadAudioProcessor& processor) const noexcept
{
    const auto area = activeArea.load (std::memory_order_acquire);
    for (int n = 0; n < padCount; ++n)
        if (processors[static_cast<std::size_t> (n)].get() == &processor)
            return isIndexActive (n, area);
    return false;
}

bool DrummingGrid::isIndexActive (int index, std::int64_t area) const noexcept
{
    const auto columns = static_cast<int> (area >> 32);
    const auto activeRows = static_cast<std::int32_t> (area & 0xffffffff);
    return index / rows < columns && index % rows < activeRows;
}
} // namespace quelbrane_engine
