/*
 * Keeps a mixer channel number for each drum pad in channelMap and carries every change to two
 * places that follow it: the mixer channels' pad lists and the drum group processors' routed
 * lists. An assignment on the message thread writes the map, relists the pad at once and queues
 * its index for the next block's applyQueuedChanges. A swap on the audio thread reroutes at once
 * and leaves the relisting to the relay's timer. listPad and routePad compare the map with their
 * own record of where the pad sits, so a repeated call does nothing.
 */
#include "engine/pads/DrummingGrid.h"

#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/graph/processors/SessionAudioProcessor.h"
#include "engine/pads/Pad.h"
#include "engine/pads/PadChannel.h"
#include "engine/pads/PadSession.h"
#include "foundation/core/TimerSource.h"

#include <algorithm>
#include <cmath>

namespace quelbrane_engine
{
namespace
{
// For 8 columns and 6 rows the result is 0x0000000800000006. The unsigned cast keeps a row count
// of -1 from spreading its sign bits over the columns half.
constexpr std::int64_t drummingGridPackArea (int columns, int rows) noexcept
{
    return (static_cast<std::int64_t> (columns) << 32) | static_cast<std::uint32_t> (rows);
}

constexpr int drummingGridRelayIntervalMs = 10;
} // namespace

/** Lets the mixer channels' lists catch up with the audio thread's swaps, on the message
    thread (the channels' lists are message-thread structures). */
class DrummingGrid::Relay final : public core::PumpedTimer
{
public:
    explicit Relay (DrummingGrid& owner) : grid (owner) { startTimer (drummingGridRelayIntervalMs); }
    // Stopped in this destructor, while timerCallback still resolves to this class and the grid
    // reference still holds.
    ~Relay() override { stopTimerForGood(); }
    void timerCallback() override { grid.relistChannels(); }

private:
    DrummingGrid& grid;
};

// The starting area of -1 by -1 contains no pad, so getChannel answers -1 for every index until
// setActiveSize stores a real size.
DrummingGrid::DrummingGrid (PadSession& padSession, const std::vector<PadChannel*>& mixerChannels,
                            SessionAudioProcessor& processor)
    : session (padSession),
      audioProcessor (processor),
      rows (padSession.getFeatures().getGridSize()),
      padCount (rows * rows),
      channels (mixerChannels),
      activeArea (drummingGridPackArea (-1, -1))
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (padCount <= maxPads);
    processPadCount.store (padCount);
    jassert (static_cast<int> (channels.size()) >= rows);

    // One slot per row even when fewer channels were passed: the slots left over stay null, and
    // routePad and unrouteAll skip them.
    drumGroups.assign (static_cast<std::size_t> (rows), nullptr);
    const int channelCount = std::min (rows, static_cast<int> (channels.size()));
    for (int i = 0; i < channelCount; ++i)
    {
        // The drum groups follow the loop groups: with N = 8, channel 0 gets group processor 8 and
        // channel 7 gets 15.
        auto* drumGroup = processor.getGroupProcessor (rows + i);
        drumGroups[static_cast<std::size_t> (i)] = drumGroup;
        if (drumGroup != nullptr && channels[static_cast<std::size_t> (i)] != nullptr)
            channels[static_cast<std::size_t> (i)]->addDrumGroupProcessor (*drumGroup);
    }

    for (auto& entry : channelMap)
        entry.store (-1, std::memory_order_relaxed);
    // The map and both records start at the same -1, so neither listPad nor routePad moves a pad
    // before its first assignment.
    listedChannel.fill (-1);
    routedChannel.fill (-1);

    auto& services = session.getGraphServices();
    for (int n = 0; n < padCount; ++n)
    {
        const auto index = static_cast<std::size_t> (n);
        processors[index] = std::make_unique<PadAudioProcessor> ("DrummingPad" + juce::String (n + 1), false, services);
        // With N = 8, n = 19 becomes column 10, row 3, bound to the processor named
        // "DrummingPad20".
        pads[index] = std::make_unique<Pad> (session, rows + n / rows, 1, n % rows);
        pads[index]->registerControls();
        pads[index]->setAudioProcessor (processors[index].get());
    }

    if (! channels.empty() && channels.front() != nullptr)
        channels.front()->publishAllStates();

    // Made last and reset first in the destructor, so its callback finds a fully built grid.
    relay = std::make_unique<Relay> (*this);
}

DrummingGrid::~DrummingGrid()
{
    // The relay goes before anything else, so no relistChannels can run over pads that are being
    // deleted.
    JUCE_ASSERT_MESSAGE_THREAD
    relay.reset();
    {
        // The drum columns outlive the grid: they forget its processors before they go,
        // under the lock no block runs without.
        const juce::ScopedLock lock (audioProcessor.getCallbackLock());
        unrouteAll();
    }
    // Pads hold a pointer to their processor (setAudioProcessor), so they go first.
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
    // The pointer is only compared, never followed, so a pad of another grid can be asked about as
    // well.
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
    // A pad outside the area keeps its entry in the map; it is only hidden here and shows again
    // once the area covers it.
    if (index < 0 || index >= padCount || ! isIndexActive (index, activeArea.load (std::memory_order_acquire)))
        return -1;
    return channelMap[static_cast<std::size_t> (index)].load (std::memory_order_acquire);
}

int DrummingGrid::getChannelOfPad (const Pad* pad) const noexcept
{
    const int index = indexOf (pad);
    return index < 0 ? 0 : getChannel (index);
}

//==============================================================================
int DrummingGrid::assignPad (Pad& pad, int channel)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const int index = indexOf (&pad);
    return index >= 0 ? assign (index, channel) : channel;
}

// index is used unchecked, so it must be one that indexOf found, as assignPad makes sure.
int DrummingGrid::assign (int index, int channel)
{
    const auto slot = static_cast<std::size_t> (index);
    const int last = session.getLoadedColumnCount() - 1;
    // With 4 columns loaded, channel 6 becomes 3. A last column of 0 or below sets no bound here,
    // which leaves the limit to the grid size.
    if (last > 0 && channel > last)
        channel = last;
    // A channel outside the mixer channels would index past them.
    channel = juce::jlimit (0, rows - 1, channel);
    {
        // swapPads writes the map on the audio thread inside the block, which holds this
        // lock: reading, comparing and storing under it keeps either change from being lost.
        const juce::ScopedLock lock (audioProcessor.getCallbackLock());
        if (channelMap[slot].load (std::memory_order_acquire) == channel)
            return channel;
        channelMap[slot].store (channel, std::memory_order_release);
        // Only the index is queued, since routePad reads the channel from the map. A pad set to 2
        // and then to 5 between two blocks is queued twice: the first entry moves it to 5 and the
        // second finds nothing to do.
        if (queuedCount < queueCapacity)
            queuedPads[static_cast<std::size_t> (queuedCount++)] = index;
        else
            rebuildPending = true;
        changesPending.store (true, std::memory_order_release);
    }
    // Outside the lock, so the list changes and the publishing do not hold up a block.
    listPad (index);
    return channel;
}

void DrummingGrid::listPad (int index)
{
    const auto slot = static_cast<std::size_t> (index);
    const int listed = listedChannel[slot];
    // Read once for the whole move. If a swap changes the map after this, its relistPending flag
    // brings the pad back here on a later tick.
    const int target = channelMap[slot].load (std::memory_order_acquire);
    if (listed == target || pads[slot] == nullptr)
        return;
    auto channelAt = [this] (int c) { return c >= 0 && c < static_cast<int> (channels.size()) ? channels[static_cast<std::size_t> (c)] : nullptr; };
    auto* from = channelAt (listed);
    auto* to = channelAt (target);
    // Removed before it is added, so the pad is never in two channels' lists.
    if (from != nullptr)
        from->removePad (*pads[slot]);
    if (to != nullptr)
        to->addPad (*pads[slot]);
    listedChannel[slot] = target;
    // A first listing, from -1, publishes nothing here; only a move between channels changes a
    // list that was already in use.
    if (from != nullptr)
    {
        from->publishAllStates();
        if (to != nullptr)
            to->publishAllStates();
    }
}

void DrummingGrid::assignDefaultChannels()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const int columns = session.getLoadedColumnCount();
    const int activeColumns = std::min (getActiveColumns(), rows);
    const int activeRows = std::min (getActiveRows(), rows);
    // Half the loaded columns, rounded half to even (the default rounding mode).
    const int leftHalf = static_cast<int> (std::nearbyint (columns * 0.5));
    // With 5 loaded columns, 2.5 rounds to 2: drum columns 0 and 1 get channel 0, columns 2 to 4
    // get channel 4. Pads with a media keep their channel, and an area of 0 or -1 runs no loop.
    for (int i = 0; i < activeColumns; ++i)
        for (int j = 0; j < activeRows; ++j)
            if (auto* pad = getPad (j + rows * i); pad != nullptr && pad->getMediaPath().isEmpty())
                pad->setDrumMixerChannel (juce::jlimit (0, rows - 1, i < leftHalf ? 0 : columns - 1));
}

//==============================================================================
void DrummingGrid::applyQueuedChanges() noexcept
{
    // A block without changes costs this one exchange. The queue fields behind the flag are plain,
    // so the callback lock must be held.
    if (! changesPending.exchange (false, std::memory_order_acq_rel))
        return;
    if (rebuildPending)
    {
        // The queued indices can be ignored here, because the walk compares every pad with the
        // map.
        rebuildPending = false;
        for (int n = 0; n < padCount; ++n)
            routePad (n);
    }
    else
    {
        for (int i = 0; i < queuedCount; ++i)
            routePad (queuedPads[static_cast<std::size_t> (i)]);
    }
    queuedCount = 0;
}

void DrummingGrid::routePad (int index) noexcept
{
    const auto slot = static_cast<std::size_t> (index);
    const int routed = routedChannel[slot];
    const int target = channelMap[slot].load (std::memory_order_acquire);
    if (routed == target || processors[slot] == nullptr)
        return;
    auto groupAt = [this] (int c) { return c >= 0 && c < static_cast<int> (drumGroups.size()) ? drumGroups[static_cast<std::size_t> (c)] : nullptr; };
    // Leaves the old group first, so one processor never sounds in two groups.
    if (auto* from = groupAt (routed))
        from->removePadProcessor (*processors[slot]);
    if (auto* to = groupAt (target))
        to->addPadProcessor (*processors[slot], index);
    routedChannel[slot] = target;
}

void DrummingGrid::unrouteAll() noexcept
{
    for (auto* group : drumGroups)
        if (group != nullptr)
            group->clearPadProcessors();
    // Matches the emptied groups; the channel map itself is left as it was.
    routedChannel.fill (-1);
}

void DrummingGrid::swapPads (int a, int b) noexcept
{
    if (a < 0 || a >= padCount || b < 0 || b >= padCount || a == b)
        return;
    auto& entryA = channelMap[static_cast<std::size_t> (a)];
    auto& entryB = channelMap[static_cast<std::size_t> (b)];
    const int channelA = entryA.load (std::memory_order_acquire);
    const int channelB = entryB.load (std::memory_order_acquire);
    if (channelA == channelB)
        return;
    // Pads on channels 2 and 5 end on 5 and 2. An assignment still queued for either pad does no
    // harm: its routePad reads the exchanged map and finds the pad in place.
    entryA.store (channelB, std::memory_order_release);
    entryB.store (channelA, std::memory_order_release);
    routePad (a);
    routePad (b);
    // Raised after both stores, so the relist that takes the flag sees the finished exchange.
    relistPending.store (true, std::memory_order_release);
}

void DrummingGrid::relistChannels()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! relistPending.exchange (false, std::memory_order_acq_rel))
        return;
    // The flag does not say which pads were swapped, so the whole grid is walked; listPad returns
    // early for those already in place. A swap during the walk raises the flag again for the next
    // tick.
    for (int n = 0; n < padCount; ++n)
        listPad (n);
}

//==============================================================================
void DrummingGrid::prepareProcessors (double sampleRate, int maximumBlockSize)
{
    // Pads outside the active area are prepared too, so setActiveSize can widen the area without
    // preparing anything.
    for (int n = 0; n < padCount; ++n)
        if (auto* processor = processors[static_cast<std::size_t> (n)].get())
            processor->prepareToPlay (sampleRate, maximumBlockSize);
}

void DrummingGrid::releaseProcessors()
{
    for (int n = 0; n < padCount; ++n)
        if (auto* processor = processors[static_cast<std::size_t> (n)].get())
            processor->releaseResources();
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
    // The mask takes the low half and the narrowing to 32 bits brings back its sign, so 0xffffffff
    // reads as -1 again.
    return static_cast<std::int32_t> (activeArea.load (std::memory_order_acquire) & 0xffffffff);
}

bool DrummingGrid::isProcessorActive (const PadAudioProcessor& processor) const noexcept
{
    // Loaded once before the search, so columns and rows come from the same setActiveSize.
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
    // With N = 8 and a 4 x 4 area, index 13 is column 1, row 5 and so inactive, while index 10
    // (column 1, row 2) is active.
    return index / rows < columns && index % rows < activeRows;
}
} // namespace quelbrane_engine
