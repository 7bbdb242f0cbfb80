/*
 * Renders one session block by block: pads in columns, the drum pads, a preview pad, the master
 * effects and the feeds to the recorders. Control threads leave pad states, moves, preview changes
 * and launches in slots or queues; processBlock collects them under the callback lock, and
 * renderBlock then settles the clock, applies them, renders the columns and runs the master chain
 * in a fixed order. Columns render one after another, or on a worker pool whose outputs are summed
 * in column order. Larger objects such as effect sets and the drumming grid are exchanged through
 * atomic pointers, and replaced ones are given up on the message thread after the audio thread has
 * let go of them.
 */
#include "engine/graph/processors/SessionAudioProcessor.h"

#include "audio_engine/minifx/MiniFx.h"
#include "audio_engine/processors/VuMeterAudioProcessor.h"
#include "audio_engine/recorder/RecorderThread.h"
#include "effects/fx/LoopRollFx.h"
#include "effects/fx/QuelbraneMiniFxFactory.h"
#include "effects/fx/W1LimiterFx.h"
#include "effects/zelp/Primitives.h"
#include "effects/units/LoopRollUnit.h"
#include "engine/graph/clocks/SessionBeatDevice.h"
#include "engine/graph/link/LinkWrapper.h"
#include "engine/graph/processors/GraphSessionServices.h"
#include "engine/graph/processors/MeterPosition.h"
#include "engine/graph/processors/MetronomeAudioProcessor.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/graph/processors/RecordSampleAudioProcessor.h"
#include "engine/graph/processors/SessionHooks.h"
#include "engine/graph/tempo/LiveBpmDetector.h"
#include "foundation/core/RealtimeChecks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#if JUCE_LINUX
 #include <sched.h>
#endif

namespace quelbrane_engine
{
namespace session_processor
{
/** Counts stored as normals (count / total) come back as floats a hair below the count
    (7 / 10 is 0.69999999); the margin keeps truncation on the count that was meant. */
constexpr double countMargin = 0.0001;

// The result is not limited to an index: a normal of 1 gives total itself, so a caller that uses
// the count as a bound clamps it where that matters.
int countOf (float normal, int total) noexcept
{
    return static_cast<int> (std::floor (static_cast<double> (normal) * total + countMargin));
}

constexpr int miniFxFactoryMode = 1;
// How long a setter waits for a running block to end: a block lasts a few milliseconds,
// and an audio thread that takes longer is hung.
constexpr auto blockWaitTimeout = std::chrono::milliseconds (2000);
constexpr int linkPeerMessageType = 0;
// How far into a block's period, from the block's start, the device thread waits for a
// worker's column in real time: what is left is the master chain's, and the device's margin.
constexpr double lateColumnShareOfPeriod = 0.8;
} // namespace session_processor

int SessionAudioProcessor::usableCoreCount() noexcept
{
   #if JUCE_LINUX
    // The cores this process may run on: a program pinned to some (taskset, a container's
    // CPU set) must not start more render threads than it has cores.
    cpu_set_t allowed;
    CPU_ZERO (&allowed);
    if (sched_getaffinity (0, sizeof (allowed), &allowed) == 0)
        return std::max (1, CPU_COUNT (&allowed));
   #endif
    // hardware_concurrency may answer 0 when the number is unknown, so the result is raised to at
    // least one core.
    return std::max (1, static_cast<int> (std::thread::hardware_concurrency()));
}

// Leaves one core out of the count: 8 usable cores give 7 threads if maxThreads allows that many.
// A single core gives 1, and with 1 thread rebuildRenderPool makes no pool and the columns render
// serially.
int SessionAudioProcessor::defaultRenderThreadCount() noexcept
{
    return std::clamp (usableCoreCount() - 1, 1, ColumnRenderPool::maxThreads);
}

SessionAudioProcessor::LinkFactory SessionAudioProcessor::makeAbletonLinkFactory()
{
    return [] { return ableton_link_wrapper::createLinkWrapper(); };
}

// setup.services and setup.hooks are dereferenced at once and kept as references, so both must be
// set and must outlive the session. The order of the body matters: the clock comes before the
// effects that are given it, and the effects come before the columns that are handed pointers to
// them.
SessionAudioProcessor::SessionAudioProcessor (const Setup& setup)
    : vorx::VorxAudioProcessor ("Session", setup.numInputs, setup.numOutputs),
      features (setup.features),
      services (*setup.services),
      hooks (*setup.hooks),
      miniFxFactoryCreator (setup.miniFxFactoryCreator != nullptr ? *setup.miniFxFactoryCreator
                                                                  : QuelbraneMiniFxFactoryCreator::getInstance()),
      gridColumns (setup.features.getGridColumns()),
      rows (setup.features.getRows()),
      columnCount (setup.features.getColumnProcessorCount()),
      hostSync (setup.features.pluginBuild)
{
    renderThreads = std::clamp (setup.renderThreads, 1, ColumnRenderPool::maxThreads);
    liveBpmDetector = std::make_unique<LiveBpmDetector> (hooks);

    if (setup.linkFactory)
        linkWrapper = setup.linkFactory();
    if (linkWrapper != nullptr)
        linkWrapper->addListener (this);

    buildParameters();

    // getSessionClock reads the first beat device, so this one must exist before buildMiniFxSet
    // and createAutopilot ask for the clock.
    beatDevices.push_back (std::make_unique<SessionBeatDevice>());
    hooks.beatDeviceCreated (*beatDevices.front());

    presetLists = std::make_unique<std::array<fx::PresetList, 2>>();
    miniFxFactory = miniFxFactoryCreator.create (presetLists->data());

    // Without column effects the set stays empty but is still published below. Readers of
    // currentSet therefore have to expect an empty set as well as a null pointer.
    auto set = std::make_unique<MiniFxSet>();
    if (features.columnEffects)
    {
        buildMiniFxSet (*set);
        for (int i = 0; i <= columnCount; ++i)
            loopRolls.emplace_back (new fx::LoopRollFx (std::make_unique<audio::LoopRollUnit>()));
    }

    const ColumnEdition edition { gridColumns, features.videoEdition };
    for (int i = 0; i < columnCount; ++i)
    {
        // Columns from gridColumns on are the drum columns; they are built with 0 rows and their
        // names count from 1 again. With 8 grid columns, index 7 is "Col8" and index 8 is "Hand1".
        const bool grid = i < gridColumns;
        const auto name = grid ? "Col" + juce::String (i + 1) : "Hand" + juce::String (i - gridColumns + 1);
        vorx::MiniFx* miniFx = features.columnEffects ? (*set)[static_cast<std::size_t> (i + 1)].get() : nullptr;
        fx::LoopRollFx* loopRoll = features.columnEffects ? loopRolls[static_cast<std::size_t> (i + 1)].get() : nullptr;
        columns.push_back (std::make_unique<GroupAudioProcessor> (name, i, grid ? rows : 0, miniFx, loopRoll, services,
                                                                  hooks, edition));
    }
    // The raw pointer in currentSet now owns the set. Whoever exchanges it out must pass it on or
    // delete it; the destructor wraps it in a unique_ptr again.
    currentSet.store (set.release());
    for (int i = 0; i < columnCount; ++i)
        columnOutputs.push_back (std::make_unique<vorx::AlignedAudioBuffer>());

    previewPad = std::make_unique<PadAudioProcessor> ("PreviewPadAudioProcessor", true, services);
    sampleRecorder = std::make_unique<RecordSampleAudioProcessor> (services);

    outputMeter = std::make_unique<vorx::VuMeterAudioProcessor> (2, 0.4f, 0.8f, 2.0f);
    inputMeter = std::make_unique<vorx::VuMeterAudioProcessor> (2, 0.4f, 0.8f, 2.0f);
    recordingLimiter = new fx::W1LimiterFx (false);
    autopilot = hooks.createAutopilot (getSessionClock());
    metronome = std::make_unique<MetronomeAudioProcessor>();
    outputLimiter = new fx::W1LimiterFx (false);
}

SessionAudioProcessor::~SessionAudioProcessor()
{
    // Workers go first: no column may still be rendering while the tree goes.
    renderPool.reset();
    if (linkWrapper != nullptr)
        linkWrapper->removeListener (this);
    linkWrapper.reset();

    // Pads and the autopilot may still talk to the session clock while they go, so they
    // go before the beat device that owns it.
    columns.clear();
    previewPad.reset();
    // The recorder goes after the columns and the preview pad, because a pad can play one of the
    // recorder's takes without owning it.
    sampleRecorder.reset();
    autopilot.reset();
    beatDevices.clear();

    // Every set goes: the current one, one waiting for the audio thread and one retired.
    releaseAndDelete (std::unique_ptr<MiniFxSet> (currentSet.exchange (nullptr)));
    releaseAndDelete (std::unique_ptr<MiniFxSet> (pendingSet.exchange (nullptr)));
    releaseAndDelete (std::move (retiredSet));
    loopRolls.clear();
    // The creator is told to release after the last set built with its factory is gone. The preset
    // lists go later still, since the factory was created with a pointer to them.
    miniFxFactoryCreator.release();

    outputMeter.reset();
    inputMeter.reset();
    recordingLimiter = nullptr;
    metronome.reset();
    outputLimiter = nullptr;
    presetLists.reset();
    liveBpmDetector.reset();
}

// Fills the map from parameter id to the index JUCE uses, in table order, up to the row whose name
// is null. An id without a row keeps -1, and parameter() indexes through this map without a check,
// so an id that is read has to have a row.
void SessionAudioProcessor::buildParameters()
{
    parameterIndexOfId.fill (-1);
    for (const auto* row = SessionParameters::getTable(); row->name != nullptr; ++row)
        parameterIndexOfId[static_cast<std::size_t> (row->id)] = appendParameter (row->name, row->defaultValue);
}

// Entry 0 belongs to the master and entry i + 1 to column i, which makes columnCount + 1 effects.
// A reload builds the same layout, so an index keeps its meaning from one set to the next.
void SessionAudioProcessor::buildMiniFxSet (MiniFxSet& set)
{
    for (int i = 0; i <= columnCount; ++i)
    {
        core::Ref<vorx::MiniFx> miniFx (new vorx::MiniFx (miniFxFactory, session_processor::miniFxFactoryMode));
        miniFx->setBeatClock (&getSessionClock());
        set.push_back (miniFx);
    }
}

// Gives column i the effect at i + 1. The size test makes an empty set leave the columns as they
// are.
void SessionAudioProcessor::attachMiniFxSet (const MiniFxSet& set) noexcept
{
    for (int i = 0; i < columnCount && i + 1 < static_cast<int> (set.size()); ++i)
        columns[static_cast<std::size_t> (i)]->setMiniFx (set[static_cast<std::size_t> (i + 1)].get());
}

// Takes the set by value, so the caller's pointer is null afterwards and a second call finds
// nothing to do. The effects are released while the session is prepared; otherwise they are simply
// deleted.
void SessionAudioProcessor::releaseAndDelete (std::unique_ptr<MiniFxSet> set)
{
    if (set == nullptr)
        return;
    if (prepared)
        for (auto& miniFx : *set)
            miniFx->release();
    set.reset();
}

//==============================================================================
GroupAudioProcessor* SessionAudioProcessor::getGroupProcessor (int index) const noexcept
{
    return index >= 0 && index < columnCount ? columns[static_cast<std::size_t> (index)].get() : nullptr;
}

SessionBeatDevice* SessionAudioProcessor::getBeatDevice (int index) const noexcept
{
    return index >= 0 && index < static_cast<int> (beatDevices.size()) ? beatDevices[static_cast<std::size_t> (index)].get()
                                                                       : nullptr;
}

BeatClock& SessionAudioProcessor::getSessionClock() const noexcept { return beatDevices.front()->getBeatClock(); }

// Index 0 is the master's effect and i + 1 that of column i. The pointer is borrowed: after a
// reload the same index leads to another effect, so it should be fetched again instead of being
// stored.
vorx::MiniFx* SessionAudioProcessor::getMiniFx (int index) const noexcept
{
    if (! features.columnEffects)
        return nullptr;
    const auto* set = currentSet.load (std::memory_order_acquire);
    if (set == nullptr || index < 0 || index >= static_cast<int> (set->size()))
        return nullptr;
    return (*set)[static_cast<std::size_t> (index)].get();
}

fx::LoopRollFx* SessionAudioProcessor::getLoopRoll (int index) const noexcept
{
    return index >= 0 && index < static_cast<int> (loopRolls.size()) ? loopRolls[static_cast<std::size_t> (index)].get()
                                                                     : nullptr;
}

//==============================================================================
void SessionAudioProcessor::prepareToPlay (double sampleRate, int blockSize)
{
    // No worker may still be inside a column while the columns are prepared anew.
    stopRenderPool();
    // Rate and block size are kept because work done between two prepare calls needs them: a
    // reloaded effect set, a new drumming grid, a rebuilt pool and the recording limiter are
    // prepared with these values.
    preparedRate = sampleRate;
    preparedBlockSize = blockSize;
    for (auto& column : columns)
        column->prepareToPlay (sampleRate, blockSize);
    previewPad->prepareToPlay (sampleRate, blockSize);
    if (auto* grid = publishedGrid.load (std::memory_order_acquire))
        grid->prepareToPlay (sampleRate, blockSize);
    sampleRecorder->prepareToPlay (sampleRate, blockSize);
    for (auto& device : beatDevices)
        device->prepareToPlay (sampleRate, blockSize);

    const audio::UnitSpec unitSetup { sampleRate, blockSize };
    // A set still waiting for the audio thread is prepared too, because it was built for the
    // earlier rate and block size and may be taken by the very next block.
    for (auto* set : { currentSet.load(), pendingSet.load() })
        if (set != nullptr)
            for (auto& miniFx : *set)
                miniFx->prepare (unitSetup);
    for (auto& loopRoll : loopRolls)
        loopRoll->prepare (unitSetup);
    fx::Fx::prepareScratch (unitSetup);
    outputMeter->prepareToPlay (sampleRate, blockSize);
    inputMeter->prepareToPlay (sampleRate, blockSize);
    recordingLimiter->prepare (unitSetup);
    // The scratch buffers get their size here, where allocating is allowed. Longer host blocks are
    // later cut into pieces of this size, so rendering has no need to grow them.
    if (previewBuffer.getNumChannels() != 2 || previewBuffer.getNumSamples() != blockSize)
        previewBuffer.setSize (2, blockSize);
    if (recordingBuffer.getNumChannels() != 2 || recordingBuffer.getNumSamples() != blockSize)
        recordingBuffer.setSize (2, blockSize);
    // Makes the next recorded block prepare the recording limiter again, now with the new rate and
    // block size.
    feedingRecorder = false;
    if (linkWrapper != nullptr)
    {
        linkWrapper->setSampleRate (sampleRate);
        linkWrapper->setQuantum (linkQuantum);
    }
    if (features.videoEdition)
        prepareFFT (sampleRate);
    metronome->setClock (&getSessionClock());
    metronome->prepareToPlay (sampleRate, blockSize);
    outputLimiter->prepare (unitSetup);
    liveBpmDetector->prepareToPlay (sampleRate, blockSize);
    for (auto& output : columnOutputs)
        if (output->getNumChannels() != 2 || output->getNumSamples() != blockSize)
            output->setSize (2, blockSize);
    // Must be set before the pool is rebuilt, because rebuildRenderPool creates workers for a
    // prepared session and otherwise leaves the pool empty.
    prepared = true;
    rebuildRenderPool();
    // Comes last: from here queuePadLaunch accepts commands, and everything a launched pad needs
    // has been prepared by then.
    launchesTaken.store (true, std::memory_order_release);
}

// The number is limited before it is compared, so asking for more than the maximum while already
// at it rebuilds nothing.
void SessionAudioProcessor::setRenderThreadCount (int threads)
{
    threads = std::clamp (threads, 1, ColumnRenderPool::maxThreads);
    if (threads == renderThreads)
        return;
    renderThreads = threads;
    rebuildRenderPool();
}

void SessionAudioProcessor::rebuildRenderPool()
{
    // With one thread, or with more columns than a pool can manage, there is no pool and
    // processColumns takes the serial path.
    const bool wanted = prepared && renderThreads > 1 && columnCount <= ColumnRenderPool::maxColumns;
    // The new workers start outside the callback lock. The old ones are joined under it: a
    // late one finishes its column first, and no block may render that column meanwhile
    // (blocks only try the lock, so they render silence for that while).
    auto fresh = wanted ? std::make_unique<ColumnRenderPool> (renderThreads, preparedBlockSize) : nullptr;
    const juce::ScopedLock hold (getCallbackLock());
    // The count of left-out columns lives in the pool and would vanish with it, so it is added to
    // the running total before the pool is replaced.
    if (renderPool != nullptr)
        lateColumnsBefore += renderPool->getLeftOutCount();
    renderPool = std::move (fresh);
}

// Taking the callback lock waits for a running block to end; the pool is then destroyed while no
// block can use it. The callers go on to prepare or release columns, which must not happen with a
// worker still inside one.
void SessionAudioProcessor::stopRenderPool()
{
    const juce::ScopedLock hold (getCallbackLock());
    if (renderPool != nullptr)
        lateColumnsBefore += renderPool->getLeftOutCount();
    renderPool.reset();
}

void SessionAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    vorx::VorxAudioProcessor::setNonRealtime (isNonRealtime);
    // Only a recording of this session's blocks follows the flag; the recording start sets
    // it anew. Process-wide recorder thread: an atomic store, safe from the host's thread.
    if (hooks.getRecorderCallback() != nullptr)
        if (auto* recorderThread = vorx::RecorderThread::getInstanceWithoutCreating())
            if (recorderThread->isPrepared())
                recorderThread->setNonRealtime (isNonRealtime);
}

void SessionAudioProcessor::releaseResources()
{
    // Refuses new launches before anything is taken apart, since no block is expected to carry
    // them out after this.
    launchesTaken.store (false, std::memory_order_release);
    // With this flag down, a set deleted later is not released a second time by releaseAndDelete,
    // and a reload swaps its set itself instead of waiting for a block.
    prepared = false;
    stopRenderPool();
    for (auto& column : columns)
        column->releaseResources();
    previewPad->releaseResources();
    if (auto* grid = publishedGrid.load (std::memory_order_acquire))
        grid->releaseResources();
    sampleRecorder->releaseResources();
    for (auto& device : beatDevices)
        device->releaseResources();
    if (auto* set = currentSet.load())
        for (auto& miniFx : *set)
            miniFx->release();
    for (auto& loopRoll : loopRolls)
        loopRoll->release();
    fx::Fx::releaseScratch();
    outputMeter->releaseResources();
    inputMeter->releaseResources();
    // The limiter's own "release" setting hides the effect's release.
    recordingLimiter->fx::Fx::release();
    metronome->releaseResources();
    outputLimiter->fx::Fx::release();
    if (features.videoEdition)
        releaseFFT();
    liveBpmDetector->releaseResources();
}

//==============================================================================
float SessionAudioProcessor::parameter (int id) noexcept
{
    return getParameter (parameterIndexOfId[static_cast<std::size_t> (id)]);
}

// Searches the id map backwards, from JUCE's index to the id. An index that belongs to no table
// row, such as one from a parameter added elsewhere, gives -1.
int SessionAudioProcessor::getParameterId (int parameterIndex) const noexcept
{
    for (int id = 0; id < SessionParameters::numParameters; ++id)
        if (parameterIndexOfId[static_cast<std::size_t> (id)] == parameterIndex)
            return id;
    return -1;
}

float SessionAudioProcessor::getParameterValueById (int id)
{
    return id >= 0 && id < SessionParameters::numParameters ? parameter (id) : 0.0f;
}

// With notify false the value changes silently, which the setters below use when the caller
// already knows the new value. An id outside the table's range is ignored.
void SessionAudioProcessor::setParameterValue (int id, float value, bool notify)
{
    if (id < 0 || id >= SessionParameters::numParameters)
        return;
    setParameter (parameterIndexOfId[static_cast<std::size_t> (id)], value);
    if (notify)
        notifyParameterListeners (id);
}

void SessionAudioProcessor::notifyParameterListeners (int id)
{
    if (id < 0 || id >= SessionParameters::numParameters)
        return;
    // JUCE's listener list takes a lock and the session's listeners expect the message
    // thread: everywhere else (the audio thread, Link's thread) the notice is relayed.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        markNotification (id);
        return;
    }
    sendParamChangeMessageToListeners (parameterIndexOfId[static_cast<std::size_t> (id)], parameter (id));
}

void SessionAudioProcessor::markNotification (int id) noexcept
{
    // Each id has one bit, so ids must stay below the width of the word. Several changes before
    // the next delivery merge into one notice, and that notice carries the value current at
    // delivery, not the one that caused it.
    pendingNotifications.fetch_or (1u << static_cast<unsigned> (id), std::memory_order_acq_rel);
    triggerDeferredUpdate();
}

void SessionAudioProcessor::handleDeferredUpdate()
{
    // Takes all waiting bits in one step. A bit set while the listeners run is not lost: it stays
    // in the word and has triggered an update of its own.
    const auto bits = pendingNotifications.exchange (0, std::memory_order_acq_rel);
    for (int id = 0; id < SessionParameters::numParameters; ++id)
        if ((bits & (1u << static_cast<unsigned> (id))) != 0)
            sendParamChangeMessageToListeners (parameterIndexOfId[static_cast<std::size_t> (id)], parameter (id));

    // The host parameter is written here (its listener list takes a lock); the audio thread
    // leaves the host alone until the value has landed.
    if (auto value = hostVolumeToWrite.load (std::memory_order_acquire); value >= 0.0f)
    {
        if (hostMasterVolume != nullptr)
            *hostMasterVolume = value;
        // -1 means that no write is under way, which lets syncHostParameters read the host again.
        // The slot is reset on the condition that it still holds the value just written.
        hostVolumeToWrite.compare_exchange_strong (value, -1.0f, std::memory_order_acq_rel);
    }

    if (miniFxSwapped.exchange (false, std::memory_order_acq_rel))
        retireSwappedSet();
}

void SessionAudioProcessor::setMasterVolume (float volume)
{
    if (volume != parameter (SessionParameters::volume))
        setParameterValue (SessionParameters::volume, volume, false);
}

float SessionAudioProcessor::getMasterVolume() { return parameter (SessionParameters::volume); }

void SessionAudioProcessor::setMasterMute (bool on)
{
    if (on != isOn (SessionParameters::mute))
        setParameterValue (SessionParameters::mute, on ? 1.0f : 0.0f, false);
}

bool SessionAudioProcessor::isMasterMuted() { return isOn (SessionParameters::mute); }

// The wanted gain is limited to the range on both sides first; the parameter itself stores a
// normal, so the comparison is made on the value converted back to decibels.
void SessionAudioProcessor::setMasterGainDb (double db)
{
    db = std::clamp (db, -SessionParameters::maxGainDb, SessionParameters::maxGainDb);
    if (db != getMasterGainDb())
        setParameterValue (SessionParameters::gain, SessionParameters::gainNormalOfDb (db), false);
}

double SessionAudioProcessor::getMasterGainDb() { return SessionParameters::dbOfGainNormal (parameter (SessionParameters::gain)); }

bool SessionAudioProcessor::setSolo (int column, bool on)
{
    const bool active = isOn (SessionParameters::soloActive);
    const int current = session_processor::countOf (parameter (SessionParameters::soloColumn), columnCount);
    // Nothing to do when solo is off and stays off, or is on for the same column already. Column 2
    // of 8 is stored as 0.25 and countOf turns that back into 2.
    if (on == active && (! on || column == current))
        return false;
    if (on)
    {
        setParameterValue (SessionParameters::soloColumn, static_cast<float> (column) / static_cast<float> (columnCount), false);
        setParameterValue (SessionParameters::soloActive, 1.0f, false);
    }
    else
    {
        setParameterValue (SessionParameters::soloActive, 0.0f, false);
    }
    for (int i = 0; i < columnCount; ++i)
        columns[static_cast<std::size_t> (i)]->setSolo (on && i == column);
    return true;
}

bool SessionAudioProcessor::isSoloColumn (int column)
{
    return isOn (SessionParameters::soloActive)
        && column == session_processor::countOf (parameter (SessionParameters::soloColumn), columnCount);
}

// Target 0 is the master and target n is column n - 1. A beat length of 0 or less switches the
// roll off, and a target without a column is ignored.
void SessionAudioProcessor::setRoll (int target, double beats)
{
    const float on = beats > 0.0 ? 1.0f : 0.0f;
    const float normal = SessionParameters::rollNormalOfBeats (beats);
    if (target == 0)
    {
        setParameterValue (SessionParameters::roll, on, false);
        setParameterValue (SessionParameters::rollValue, normal, false);
    }
    else if (auto* column = getGroupProcessor (target - 1))
    {
        column->setParameterValue (GroupAudioProcessor::rollParameter, on, false);
        column->setParameterValue (GroupAudioProcessor::rollValueParameter, normal, false);
    }
}

// A negative index means the session's own output, any other index a column; an index past the
// last column has no effect.
void SessionAudioProcessor::setNeedPastAudio (int index, bool on)
{
    if (index < 0)
        setParameterValue (SessionParameters::needPastAudio, on ? 1.0f : 0.0f, false);
    else if (auto* column = getGroupProcessor (index))
        column->setParameterValue (GroupAudioProcessor::needPastAudioParameter, on ? 1.0f : 0.0f, false);
}

void SessionAudioProcessor::setNeedFftOnPast (int index, bool on)
{
    if (index < 0)
        setParameterValue (SessionParameters::needFftOnPast, on ? 1.0f : 0.0f, false);
    else if (auto* column = getGroupProcessor (index))
        column->setParameterValue (GroupAudioProcessor::needFftOnPastParameter, on ? 1.0f : 0.0f, false);
}

// While Link is enabled the parameter is not written here. The tempo goes to Link, and
// tempoChanged stores what Link reports, so the session follows the shared tempo and not its own
// wish.
void SessionAudioProcessor::setTargetTempo (double bpm)
{
    if (linkWrapper != nullptr)
        linkWrapper->setTempo (bpm);
    if (linkWrapper == nullptr || ! linkWrapper->isEnabled())
        setParameterValue (SessionParameters::targetBpm, static_cast<float> (bpm / SessionParameters::bpmNormal), false);
}

void SessionAudioProcessor::setLinkEnabled (bool on)
{
    if (linkWrapper == nullptr || on == linkEnabled.load())
        return;
    linkEnabled.store (on);
    linkWrapper->enable (on);
}

void SessionAudioProcessor::setHostClockSync (bool on)
{
    if (features.pluginBuild)
        hostSync.store (on);
}

// A position equal to the last one is not marked fresh. followClockSource uses each fresh position
// once and clears the buffer for a block that has none, so a playing host has to report a moving
// position to be heard.
void SessionAudioProcessor::setHostPosition (const juce::AudioPlayHead::PositionInfo& position)
{
    if (position == hostPosition)
        return;
    hostPosition = position;
    hostPositionFresh = true;
}

void SessionAudioProcessor::bindHostParameters (juce::AudioParameterFloat* masterVolume,
                                                const std::vector<GroupAudioProcessor::HostParameters>& records,
                                                juce::AudioProcessorParameter* video)
{
    {
        // The audio thread reads these every block: they change only while none runs.
        const juce::ScopedLock hold (getCallbackLock());
        hostMasterVolume = masterVolume;
        // Starting from 1 settles who wins at the next block: a host value other than 1 is taken
        // over by the session, while a host at 1 receives the session's volume if that differs.
        lastHostVolume = 1.0f;
        hostVolumeToWrite.store (-1.0f, std::memory_order_release);
        // A grid column without a record gets an empty one, so bindings left from an earlier call
        // do not stay behind.
        for (int i = 0; i < gridColumns; ++i)
            columns[static_cast<std::size_t> (i)]->bindHostParameters (
                i < static_cast<int> (records.size()) ? records[static_cast<std::size_t> (i)] : GroupAudioProcessor::HostParameters {});
    }
    if (hooks.hasVideo())
        hooks.bindVideoHostParameter (video);
}

// The old grid must stay alive until this returns, because a block that began before the exchange
// may still be using it. Passing the grid already published waits for nothing.
void SessionAudioProcessor::setDrummingGrid (SessionDrummingGrid* grid)
{
    // The grid's pads are prepared before any block can see them, so no lock is needed
    // and blocks keep running meanwhile.
    if (prepared && grid != nullptr)
        grid->prepareToPlay (preparedRate, preparedBlockSize);
    // Message thread -> audio thread: the next block loads the new pointer at its start.
    if (publishedGrid.exchange (grid, std::memory_order_acq_rel) != grid)
        waitForBlocksToMovePast();
}

void SessionAudioProcessor::setVstMidiInput (SessionMidiInput* input)
{
    // Message thread -> audio thread, as setDrummingGrid.
    if (publishedMidiInput.exchange (input, std::memory_order_acq_rel) != input)
        waitForBlocksToMovePast();
}

void SessionAudioProcessor::waitForBlocksToMovePast()
{
    // Taken after the pointer store: once the epoch has moved past, no block that loaded
    // the replaced pointer still runs. Called inside a block it would wait for itself.
    jassert (! isRenderingThread());
    const auto ticket = blockEpoch.takeTicket();
    // The wait polls every 200 microseconds and ends after 2000 ms at the latest, so a hung audio
    // thread cannot hang the message thread with it.
    const auto deadline = std::chrono::steady_clock::now() + session_processor::blockWaitTimeout;
    while (! blockEpoch.hasMovedPast (ticket) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    jassert (blockEpoch.hasMovedPast (ticket));
}

//==============================================================================
bool SessionAudioProcessor::isRenderingThread() const noexcept
{
    // The id is set for the length of a block and is null in between. Pool workers do not match
    // it, because the id is that of the thread inside processBlock; a request from a worker
    // therefore goes through the slots.
    return renderingThread.load (std::memory_order_acquire) == juce::Thread::getCurrentThreadId();
}

bool SessionAudioProcessor::setPadPlayState (int column, int row, bool play, bool changed)
{
    // From inside a block (the session answering a pad move) the table is this thread's
    // own; every other thread leaves the request in its slot for the next block.
    if (isRenderingThread())
        return padStates.set (column, row, play, changed);
    return requests.setPadPlayState (column, row, play, changed);
}

void SessionAudioProcessor::flagPadStatesChanged()
{
    if (isRenderingThread())
        padStates.setDirty (true);
    else
        requests.flagPadStatesChanged();
}

// A request that is not immediate is quantised and also sets stopFlag, which is passed to the
// pad's stop. The state written here takes effect at the end of applyPadPlayStates.
void SessionAudioProcessor::setPreviewState (bool play, bool immediate)
{
    if (! isRenderingThread())
    {
        requests.setPreview (play, immediate);
        return;
    }
    preview.play = play;
    preview.quantised = ! immediate;
    preview.stopFlag = ! immediate;
    preview.dirty = true;
}

bool SessionAudioProcessor::queuePadMove (int sourceColumn, int sourceRow, int targetColumn, int targetRow)
{
    const PadMoveRequest request { sourceColumn, sourceRow, targetColumn, targetRow };
    if (isRenderingThread())
        return padMoves.queue (request);
    return requests.queuePadMove (request);
}

void SessionAudioProcessor::takeRequests()
{
    // Audio thread, at the block start: what control threads asked for since the last
    // block joins the block's own state, in the order each kind was asked for.
    requests.takePadStates (padStates);
    SessionRequestSlots::PreviewRequest previewRequest;
    if (requests.takePreview (previewRequest))
    {
        preview.play = previewRequest.play;
        preview.quantised = ! previewRequest.immediate;
        preview.stopFlag = ! previewRequest.immediate;
        preview.dirty = true;
    }
    requests.takePadMoves ([this] (const PadMoveRequest& request) { padMoves.queue (request); });
}

// Refused while the session is not prepared, since no block would carry the command out. False
// tells the caller that the command was not queued.
bool SessionAudioProcessor::queuePadLaunch (PadLaunchCommand& command) noexcept
{
    if (! launchesTaken.load (std::memory_order_acquire))
        return false;
    padLaunches.push (command);
    return true;
}

void SessionAudioProcessor::requestFadeOut() noexcept
{
    // Moves on from fadeNone alone, so a second request neither restarts a fade under way nor
    // wakes a session that has already faded out.
    auto expected = static_cast<std::int32_t> (fadeNone);
    fadeState.compare_exchange_strong (expected, fadeRequested);
}

void SessionAudioProcessor::setSampleRecording (bool on)
{
    if (on)
        sampleRecorder->beginRecording();
    else
        sampleRecorder->endRecording();
}

bool SessionAudioProcessor::writePadRecording (PadAudioProcessor& pad, std::unique_ptr<juce::OutputStream> destination,
                                               int beats, bool continuous, int quantizeIndex)
{
    return sampleRecorder->startPadRecording (&pad, std::move (destination), beats, continuous, ! pad.isTimeStretching(), quantizeIndex);
}

float SessionAudioProcessor::getInputLevel (int channel) const noexcept
{
    return levelToMeterPosition (inputMeter->getLevel (channel));
}

float SessionAudioProcessor::getOutputLevel (int channel) const noexcept
{
    return levelToMeterPosition (outputMeter->getLevel (channel));
}

// A negative index reads the session's own spectrum and any other index that of a column. An
// unknown column answers 0 and leaves out untouched.
std::int32_t SessionAudioProcessor::getSpectrum (int index, float* out, std::int32_t count, float smoothing) const noexcept
{
    if (index < 0)
        return FFTProvider::getSpectrum (out, count, smoothing);
    if (auto* column = getGroupProcessor (index))
        return column->getSpectrum (out, count, smoothing);
    return 0;
}

//==============================================================================
bool SessionAudioProcessor::isMiniFxReloadInFlight() const noexcept
{
    // A reload passes through three stages: waiting for the audio thread, swapped but not yet
    // collected, and message not yet delivered. startReload stores a plain message when the caller
    // gave none, so reloadMessage marks the whole way.
    return miniFxSwapPending.load() || miniFxSwapped.load() || reloadMessage != nullptr;
}

bool SessionAudioProcessor::reloadMiniEffects (juce::MessageListener* listener, juce::Message* message)
{
    // The message is ours from here on, also when it is refused.
    const juce::Message::Ptr owned (message);
    if (! features.columnEffects)
        return false;
    if (isMiniFxReloadInFlight())
    {
        // The set in flight is never touched again from here: this reload waits until the
        // audio thread has taken it and its message has been delivered.
        reloadQueued = true;
        // There is one waiting place. A further request made before the queued one starts replaces
        // its listener and message, and a single reload then serves the latest request.
        queuedListener = listener;
        queuedMessage = owned;
        return true;
    }
    startReload (listener, owned);
    return true;
}

void SessionAudioProcessor::startReload (juce::MessageListener* listener, juce::Message::Ptr message)
{
    reloadListener = listener;
    reloadMessage = message != nullptr ? message : juce::Message::Ptr (new juce::Message());
    releaseAndDelete (std::move (retiredSet));

    // Building and preparing happen before the lock is taken, because blocks fall silent while the
    // message thread holds it.
    auto fresh = std::make_unique<MiniFxSet>();
    buildMiniFxSet (*fresh);
    if (prepared)
        for (auto& miniFx : *fresh)
            miniFx->prepare ({ preparedRate, preparedBlockSize });

    // Message thread -> audio thread: the set is published under the callback lock, which
    // the audio thread holds for its whole block, and taken at the next block start.
    const juce::ScopedLock hold (getCallbackLock());
    if (prepared)
    {
        // pendingSet works in both directions: it brings the new set to the audio thread and takes
        // the old one back. miniFxSwapPending says that it holds a new set, miniFxSwapped that it
        // holds an old one.
        pendingSet.store (fresh.release(), std::memory_order_release);
        miniFxSwapPending.store (true, std::memory_order_release);
        return;
    }
    // An unprepared session has no blocks to take the set, so the exchange is made right here and
    // leaves the old set where retireSwappedSet looks for it.
    pendingSet.store (currentSet.exchange (fresh.release(), std::memory_order_acq_rel), std::memory_order_release);
    attachMiniFxSet (*currentSet.load());
    miniFxSwapped.store (true, std::memory_order_release);
    triggerDeferredUpdate();
}

void SessionAudioProcessor::swapMiniEffects()
{
    // The retired set is deleted on the message thread: not while a late worker may still
    // run one of its effects.
    if (renderPool != nullptr && renderPool->anyHeld())
        return;
    // The flag is tested after the check for held columns, so a postponed swap stays pending and a
    // later block tries again.
    if (! miniFxSwapPending.exchange (false, std::memory_order_acq_rel))
        return;
    // Audio thread, inside the block: the old set stays in pending until the message
    // thread takes it (under the callback lock, so after this block has ended).
    auto* fresh = pendingSet.load (std::memory_order_acquire);
    pendingSet.store (currentSet.exchange (fresh, std::memory_order_acq_rel), std::memory_order_release);
    attachMiniFxSet (*fresh);
    miniFxSwapped.store (true, std::memory_order_release);
    triggerDeferredUpdate();
}

void SessionAudioProcessor::retireSwappedSet()
{
    std::unique_ptr<MiniFxSet> old;
    {
        // The lock covers just the pointer exchange. It makes sure that the block which did the
        // swap has ended before the old set is taken away for deletion.
        const juce::ScopedLock hold (getCallbackLock());
        old.reset (pendingSet.exchange (nullptr, std::memory_order_acq_rel));
    }
    releaseAndDelete (std::move (retiredSet));
    retiredSet = std::move (old);

    // The listener and message are moved to locals and the fields cleared before the handler runs,
    // so the handler finds this reload finished if it asks.
    auto* listener = reloadListener;
    const auto message = reloadMessage;
    reloadListener = nullptr;
    reloadMessage = nullptr;
    // Delivered here rather than posted, so that nothing of this reload outlives the
    // processor; the handler calls deleteRetiredMiniEffects.
    if (listener != nullptr)
        listener->handleMessage (*message);
    else
        deleteRetiredMiniEffects();

    if (reloadQueued)
    {
        // The queued reload starts after the message of the previous one was delivered, because
        // startReload overwrites the listener and message fields.
        reloadQueued = false;
        auto* nextListener = std::exchange (queuedListener, nullptr);
        auto nextMessage = std::exchange (queuedMessage, nullptr);
        startReload (nextListener, nextMessage);
    }
}

void SessionAudioProcessor::deleteRetiredMiniEffects() { releaseAndDelete (std::move (retiredSet)); }

//==============================================================================
void SessionAudioProcessor::numPeersChanged (unsigned peers)
{
    // Link reports from its own thread, so the number of peers is posted to the message thread.
    // The message is allocated here and handed over to JUCE's queue.
    if (auto* listener = hooks.getSessionMessageListener())
        listener->postMessage (new SessionCountMessage (session_processor::linkPeerMessageType, static_cast<int> (peers)));
}

void SessionAudioProcessor::tempoChanged (double bpm)
{
    const auto normal = static_cast<float> (bpm / SessionParameters::bpmNormal);
    // Compared as the stored float, so a tempo that rounds to the same parameter value sends no
    // notice. Otherwise listeners are told, by way of the deferred update when this is not the
    // message thread.
    if (parameter (SessionParameters::targetBpm) != normal)
        setParameterValue (SessionParameters::targetBpm, normal, true);
}

//==============================================================================
void SessionAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const core::ScopedRealtimeThread audioThread;
    // The epoch opens before the published pointers are loaded below. waitForBlocksToMovePast
    // relies on that order: a block that may hold a replaced pointer is counted as running.
    const core::RenderEpoch::ScopedBlock epochBlock (blockEpoch);
    // The audio thread does not wait for the lock. If another thread holds it, the block is silent
    // and counted, and the requests stay in their slots for the next block.
    const juce::ScopedTryLock hold (processorLock);
    if (! hold.isLocked())
    {
        buffer.clear();
        skippedBlocks.fetch_add (1, std::memory_order_relaxed);
        return;
    }
    renderingThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_release);
    if (renderPool != nullptr)
        blockStarted = std::chrono::steady_clock::now();
    // Both pointers are loaded once and kept in plain members, so the whole block works with the
    // same grid and MIDI input even if they are replaced meanwhile.
    drummingGrid = publishedGrid.load (std::memory_order_acquire);
    vstMidiInput = publishedMidiInput.load (std::memory_order_acquire);
    takeRequests();
    renderBlock (buffer, midi);
    renderingThread.store (nullptr, std::memory_order_release);
}

// The steps depend on their order. The clock source is settled first, then requests are applied,
// then the beat devices advance, and the columns render with the tempo and activity found so far.
// The master chain follows on their sum.
void SessionAudioProcessor::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const bool reactToInput = hooks.reactsToAudioInput();
    const bool bypass = isOn (SessionParameters::bypassClock);
    const bool fftOnPast = isOn (SessionParameters::needFftOnPast);
    const bool needPast = fftOnPast || isOn (SessionParameters::needPastAudio);

    syncHostParameters();
    if (drummingGrid != nullptr)
        drummingGrid->processBlockStep();
    inputMeter->processBlock (buffer, midi);
    // The spectrum history takes either the input, pushed here before the buffer is reused, or the
    // finished mix, pushed after the master effects. The two conditions on reactToInput exclude
    // each other, so a block is pushed once.
    if (reactToInput && ! bypass && needPast)
        pushBlock (buffer);
    if (hooks.wantsLiveTempoDetection())
        liveBpmDetector->processBlock (buffer, midi);

    bool externallyClocked = false;
    // On false the buffer has already been silenced and the rest of the block is skipped. Pad
    // states, moves and launches stay where they are until a block gets past this point.
    if (! followClockSource (buffer, externallyClocked))
        return;

    if (vstMidiInput != nullptr)
        vstMidiInput->takeBlockMidi (midi);
    if (features.pluginBuild && features.videoEdition && hooks.hasVideo())
        hooks.videoBlockStep();

    // Launches first: the pad-state entries they write are applied in this same block.
    padLaunches.carryOutAll();
    applyPadPlayStates();
    if (features.columnEffects)
        swapMiniEffects();
    applyPadMoves();

    const int recordMode = hooks.getDrummingRecordMode();
    sampleRecorder->setRecordMode (recordMode);
    const bool metronomeOn = metronome->isEnabled();
    // Read again because the host clock or a pad start above may have cleared the bypass within
    // this block; the value from the top would then be out of date.
    const bool bypassNow = isOn (SessionParameters::bypassClock);
    targetTempo.store (SessionParameters::bpmOfNormal (parameter (SessionParameters::targetBpm)),
                       std::memory_order_relaxed);
    // Read before a pending recording is started below, so the block that starts it is fed to the
    // recorder as well.
    const bool recorderBusy = hooks.isRecorderRecording() || hooks.isRecorderStartPending();
    const bool startWanted = ! bypassNow && (activity || metronomeOn);

    if (hooks.isRecorderStartPending())
    {
        const bool withLink = linkWrapper != nullptr && linkEnabled.load (std::memory_order_relaxed);
        // With Link enabled, pad activity alone starts the recording. Without it, the metronome or
        // a clock already running will do too.
        if (withLink ? activity : (startWanted || getSessionClock().isRunning()))
            hooks.startPendingRecording();
    }

    driveBeatDevices (externallyClocked, bypassNow, metronomeOn, startWanted);

    msPerBeat = 0.0;
    for (auto& device : beatDevices)
    {
        // Under Link the devices were placed by followLink already, and advancing them here would
        // count the block twice.
        if (! externallyClocked)
            device->processBlock (buffer, midi);
        if (msPerBeat == 0.0)
        {
            // The first device with a tempo above or below 0 decides: 120 beats per minute give
            // 500 ms per beat. If none has one, msPerBeat stays 0.
            const double tempo = device->getBeatClock().getTempo (false);
            msPerBeat = tempo != 0.0 ? 60000.0 / tempo : 0.0;
        }
    }

    activeColumnCount = std::clamp (session_processor::countOf (parameter (SessionParameters::activeColumns), columnCount),
                                    0, columnCount);
    // Columns that were just switched off get one more pass, in which setUpColumn turns them off.
    // Going from 8 to 6 active columns gives a bound of 8 in this block and 6 in the next.
    renderBound = std::max (previousActiveColumnCount, activeColumnCount);
    soloActive = isOn (SessionParameters::soloActive);
    soloColumn = soloActive ? session_processor::countOf (parameter (SessionParameters::soloColumn), columnCount) : -1;

    renderColumnPass (buffer, midi, recordMode);

    if (features.columnEffects)
    {
        audio::BlockHolder holder { &buffer };
        if (auto* set = currentSet.load (std::memory_order_acquire); set != nullptr && ! set->empty())
            set->front()->process (holder);
        loopRolls.front()->process (holder);
    }

    if (features.videoEdition && ! bypassNow)
    {
        if (! reactToInput && needPast)
            pushBlock (buffer);
        if (fftOnPast)
            computeSpectrum();
    }

    // Updated after the column pass, because setUpColumn compares the old count with the new one
    // to find the columns that have just been switched on.
    previousActiveColumnCount = activeColumnCount;
    // The order from here decides what is recorded and metered. The recorder and the output meter
    // get the mix after the master gain; the metronome is run later, and the preview pad is added
    // after the output limiter, so neither is part of the recording.
    applyMasterGain (buffer);
    if (recorderBusy)
        feedRecorder (buffer);
    else
        feedingRecorder = false;
    outputMeter->processBlock (buffer, midi);
    metronome->processBlock (buffer, midi);
    {
        audio::BlockHolder holder { &buffer };
        outputLimiter->process (holder);
    }
    processPreviewPad (buffer, midi);
    if (auto* set = currentSet.load (std::memory_order_acquire))
        for (std::size_t i = 0; i < set->size(); ++i)
            if (i == 0 || ! isColumnHeld (static_cast<int> (i) - 1))
                (*set)[i]->syncToClock();
    if (features.columnEffects)
        applyMasterRoll();
    if (autopilot != nullptr)
        autopilot->processBlock (buffer, midi);

    // The fade takes exactly one block, whatever its length. The state stored here then makes
    // followClockSource clear the blocks that follow.
    if (fadeState.load (std::memory_order_acquire) == fadeRequested)
    {
        buffer.applyGainRamp (0, buffer.getNumSamples(), 1.0f, 0.0f);
        fadeState.store (fadedOut, std::memory_order_release);
    }
}

void SessionAudioProcessor::syncHostParameters()
{
    // The host's parameter is read only while no write of ours is on its way to it, so a
    // value we sent is never mistaken for one the host set.
    if (hostMasterVolume != nullptr && hostVolumeToWrite.load (std::memory_order_acquire) < 0.0f)
    {
        const float hostValue = hostMasterVolume->get();
        // The last value seen tells the two directions apart. If the host moves to 0.5, the
        // session takes 0.5 and the second test finds no difference. If the session moves to 0.8,
        // lastHostVolume becomes 0.8 at once, so the value is queued for the host a single time.
        if (hostValue != lastHostVolume)
        {
            lastHostVolume = hostValue;
            setParameterValue (SessionParameters::volume, hostValue, true);
        }
        const float volume = parameter (SessionParameters::volume);
        if (volume != lastHostVolume)
        {
            lastHostVolume = volume;
            hostVolumeToWrite.store (volume, std::memory_order_release);
            triggerDeferredUpdate();
        }
    }
    // A held column is skipped because a late worker may be reading the same parameters; it
    // catches up in a later block.
    for (int i = 0; i < columnCount; ++i)
        if (! isColumnHeld (i))
            columns[static_cast<std::size_t> (i)]->syncHostParameters();
}

bool SessionAudioProcessor::followClockSource (juce::AudioBuffer<float>& buffer, bool& externallyClocked)
{
    // A faded-out processor stays silent: the fade was its last sound.
    if (fadeState.load (std::memory_order_acquire) == fadedOut)
    {
        buffer.clear();
        return false;
    }

    // The host's clock comes before Link. Without a playing host and a fresh position there is
    // nothing to follow, so the block is cleared and given up.
    if (isHostClockSynced())
    {
        if (! hostPosition.getIsPlaying())
        {
            hostWasPlaying = false;
            buffer.clear();
            return false;
        }
        if (! hostPositionFresh)
        {
            buffer.clear();
            return false;
        }
        const double hostSeconds = hostPosition.getTimeInSeconds().orFallback (0.0);
        if (! hostWasPlaying)
        {
            hostWasPlaying = true;
            const bool firstStart = std::exchange (hostFirstStart, false);
            // Checked when the host goes from stopped to playing. Its first start, or a start from
            // an earlier time than the last one seen, counts as a restart; resuming at the same
            // place or further on does not.
            if (firstStart || lastHostSeconds > hostSeconds)
            {
                hooks.hostRestarted();
                for (auto& device : beatDevices)
                    device->startIfStopped();
            }
        }
        setParameterValue (SessionParameters::bypassClock, 0.0f, false);
        hostPositionFresh = false;
        if (const auto bpm = hostPosition.getBpm())
        {
            const auto normal = static_cast<float> (*bpm / SessionParameters::bpmNormal);
            if (parameter (SessionParameters::targetBpm) != normal)
                setParameterValue (SessionParameters::targetBpm, normal, true);
        }
        lastHostSeconds = hostSeconds;
        for (auto& device : beatDevices)
            device->followHost (hostPosition);
        return true;
    }

    if (linkWrapper != nullptr)
    {
        // Link's state is captured once, and the devices are all given the same tempo and phase
        // from it. With no peers the session keeps its own clock, even if Link is enabled.
        linkWrapper->captureAudioState();
        double tempo = 0.0, phase = 0.0;
        unsigned peers = 0;
        linkWrapper->getAudioState (&tempo, &phase, &peers);
        if (peers > 0 && linkEnabled.load (std::memory_order_relaxed))
        {
            externallyClocked = true;
            for (auto& device : beatDevices)
            {
                device->startIfStopped();
                device->followLink (tempo, phase);
            }
        }
    }
    return true;
}

// Decides whether the clocks run before they are advanced. Under bypass they are stopped, or reset
// when the metronome is on without pad activity; without bypass they start when pads or the
// metronome want them. A clock led by Link is left alone.
void SessionAudioProcessor::driveBeatDevices (bool externallyClocked, bool bypass, bool metronomeOn, bool startWanted)
{
    if (externallyClocked)
        return;
    for (auto& device : beatDevices)
    {
        if (bypass)
        {
            if (metronomeOn && ! activity)
                device->resetIfRunning();
            else if (metronomeOn)
                device->stopIfRunning (false);
            else
                device->stopIfRunning (! activity);
        }
        else if (startWanted)
        {
            device->startIfStopped();
        }
    }
    // The metronome alone lets the clock run from the next block on.
    if (metronomeOn && ! activity && bypass)
        setParameterValue (SessionParameters::bypassClock, 0.0f, false);
}

// The record mode decides what the sample recorder hears. In mode 1 the drum columns render first
// into an empty buffer and the recorder gets their sound; in other modes it gets the block's
// input. The buffer is cleared before the columns are added, so the input itself does not pass
// into the mix.
void SessionAudioProcessor::renderColumnPass (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int recordMode)
{
    // One reading of the clock's jump per block, shared by the drum and the grid pass.
    const bool jumped = getSessionClock().hasJumped();
    const bool drumPass = drummingGrid != nullptr && columnCount > gridColumns;
    if (recordMode == 1)
    {
        // Without a limit on pads to apply, the drum pass hands down -1, which setUpColumn takes
        // as leaving the column's own limit alone.
        buffer.clear();
        if (drumPass)
            processColumns (buffer, midi, gridColumns, columnCount, -1, jumped);
        sampleRecorder->processBlock (buffer, midi);
    }
    else
    {
        sampleRecorder->processBlock (buffer, midi);
        buffer.clear();
        if (drumPass)
            processColumns (buffer, midi, gridColumns, columnCount, -1, jumped);
    }
    // The grid pass stops at the last grid column: drum columns had their pass above.
    const int padsLimit = std::max (0, session_processor::countOf (parameter (SessionParameters::activePadsPerColumn), rows));
    processColumns (buffer, midi, 0, std::min (renderBound, gridColumns), padsLimit, jumped);
}

void SessionAudioProcessor::processColumns (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int first, int end,
                                            int padsLimit, bool jumped)
{
    // A host block longer than the prepared one goes the serial way, in the column's pieces.
    if (renderPool != nullptr && buffer.getNumSamples() <= preparedBlockSize)
    {
        renderColumnsOnPool (buffer, first, end, padsLimit, jumped);
        return;
    }
    const double tempo = targetTempo.load (std::memory_order_relaxed);
    // k is the column's place in this pass and not its index: with 8 grid columns, column 8 has k
    // 0 in the drum pass. The active count and the solo column are compared with k.
    for (int k = 0; first + k < end; ++k)
    {
        setUpColumn (first + k, k, padsLimit, tempo, jumped);
        columns[static_cast<std::size_t> (first + k)]->processBlock (buffer, midi);
    }
}

void SessionAudioProcessor::setUpColumn (int index, int k, int padsLimit, double tempo, bool jumped)
{
    auto& column = *columns[static_cast<std::size_t> (index)];
    // A limit of 0 is a real one and is passed on; a negative limit changes nothing.
    if (padsLimit >= 0)
        column.setActivePadLimit (padsLimit);
    if (k >= activeColumnCount)
        column.turnOff();
    else if (k >= previousActiveColumnCount)
        column.turnOn();
    else
    {
        column.setTargetTempo (tempo);
        if (soloColumn >= 0 && soloColumn != k)
            column.turnOff();
        else
            column.turnOn();
    }
    column.requestPadsResync (jumped);
}

// Sets the columns up on the device thread, lets the pool render each into its own buffer, then
// adds those buffers to the block. Set-up has to be finished before run, because the workers read
// the slots and columns without a lock.
void SessionAudioProcessor::renderColumnsOnPool (juce::AudioBuffer<float>& buffer, int first, int end, int padsLimit,
                                                 bool jumped)
{
    const int channels = std::min (buffer.getNumChannels(), 2);
    const int length = buffer.getNumSamples();
    if (channels <= 0 || length <= 0)
        return;
    const double tempo = targetTempo.load (std::memory_order_relaxed);
    int count = 0;
    for (int k = 0; first + k < end; ++k)
    {
        const int index = first + k;
        // A column a late worker still holds is left alone, set-up and slot included: the
        // pool leaves it out of this pass too.
        const bool held = renderPool->isHeld (index);
        if (! held)
        {
            setUpColumn (index, k, padsLimit, tempo, jumped);
            auto& slot = columnSlots[static_cast<std::size_t> (index)];
            slot.channels = channels;
            slot.length = length;
        }
        passColumns[static_cast<std::size_t> (count)] = index;
        // The test for a held column comes first, so a column that a worker is still inside is not
        // even asked.
        passDeviceOnly[static_cast<std::size_t> (count)] = ! held && columns[static_cast<std::size_t> (index)]->mustRenderOnDeviceThread();
        ++count;
    }
    if (count == 0)
        return;
    // With 480 samples at 48000 Hz the period is 10 ms, and the deadline falls 8 ms after the
    // start of the block. It counts from blockStarted, so time already spent in this block
    // shortens the wait. The lower bound of 1 keeps the division defined.
    const auto period = std::chrono::duration<double> (length / std::max (preparedRate, 1.0));
    const auto deadline = blockStarted
                        + std::chrono::duration_cast<std::chrono::steady_clock::duration> (period * session_processor::lateColumnShareOfPeriod);
    renderPool->run (columnPass, passColumns.data(), passDeviceOnly.data(), count, passRendered.data(), isNonRealtime(), deadline);

    // Column order, whoever rendered: the block's sum is the serial one, bit for bit.
    for (int i = 0; i < count; ++i)
    {
        // A column that did not finish in time is silent in this block: its buffer may still be
        // written to and must not be read.
        if (! passRendered[static_cast<std::size_t> (i)])
            continue;
        const int index = passColumns[static_cast<std::size_t> (i)];
        auto& column = *columns[static_cast<std::size_t> (index)];
        if (columnSlots[static_cast<std::size_t> (index)].sounded)
        {
            const auto& output = columnOutputs[static_cast<std::size_t> (index)]->getBuffer();
            for (int c = 0; c < channels; ++c)
                zelp::addFloats (buffer.getWritePointer (c), output.getReadPointer (c), length);
        }
        // Notices the pads held back while rendering are sent here, on the device thread and in
        // column order, whichever thread rendered the column.
        column.deliverPadNotifications();
    }
}

// Renders one column for the pool. It writes to that column's own slot and output buffer and
// nothing shared, which lets several columns render side by side.
void SessionAudioProcessor::renderColumnOutput (int index) noexcept
{
    // The session's listeners hear the column's pads on the device thread, after the pass.
    const PadAudioProcessor::ScopedDeferredNotifications deferred;
    auto& slot = columnSlots[static_cast<std::size_t> (index)];
    auto& output = columnOutputs[static_cast<std::size_t> (index)]->getBuffer();
    // Refers to the column's prepared memory with this block's channels and length, so no samples
    // are allocated or copied.
    juce::AudioBuffer<float> rows (output.getArrayOfWritePointers(), slot.channels, slot.length);
    slot.sounded = columns[static_cast<std::size_t> (index)]->renderInto (rows, slot.midi);
}

//==============================================================================
PadAudioProcessor* SessionAudioProcessor::findPad (int column, int row) const noexcept
{
    if (column >= 0 && column < gridColumns)
        return columns[static_cast<std::size_t> (column)]->getPad (row);
    // Drum pads are numbered through column after column: with 4 rows, row 2 of the second drum
    // column is pad 2 + 1 x 4 = 6. A column between the grid and the first drum column has no pad.
    if (column >= PadStateTable::firstDrumColumn && drummingGrid != nullptr)
        return drummingGrid->getPadProcessor (row + (column - PadStateTable::firstDrumColumn) * rows);
    return nullptr;
}

bool SessionAudioProcessor::anyPadActive() const noexcept
{
    for (const auto& column : columns)
        if (column->anyPadActive())
            return true;
    return false;
}

// Starts and stops the pads whose entries changed, and works out whether the session is active,
// which keeps the clock running. It runs before driveBeatDevices, so a pad that starts here has
// its effect on the clock in the same block.
void SessionAudioProcessor::applyPadPlayStates()
{
    if (padStates.isDirty())
    {
        // Cleared before the walk, so an entry that has to wait can set it again and bring the
        // next block back here.
        padStates.setDirty (false);
        activity = hooks.focusedPadActivity();
        bool walkStopped = false;
        for (int column = 0; column < PadStateTable::maxColumns && ! walkStopped; ++column)
        {
            for (int row = 0; row < PadStateTable::maxRows; ++row)
            {
                auto& entry = padStates.at (column, row);
                if (entry.changed == 0)
                    continue;
                if (column < gridColumns && isColumnHeld (column))
                {
                    // A late worker is still inside the pad's column: a later block applies it.
                    padStates.setDirty (true);
                    continue;
                }
                // Marks the entry as done, also when there is no pad at that place; otherwise a
                // later walk would meet it again.
                entry.changed = 0;
                auto* pad = findPad (column, row);
                if (pad == nullptr)
                    continue;
                if (entry.play == 0)
                {
                    if (pad->isPlaying())
                        pad->stop (true);
                    continue;
                }
                bool clockStarted = false;
                for (auto& device : beatDevices)
                {
                    const auto& clock = device->getBeatClock();
                    if (clock.isFreeRunning() && ! clock.isRunning())
                    {
                        device->startIfStopped();
                        clockStarted = true;
                    }
                }
                activity = true;
                if (clockStarted)
                {
                    // The pad (and every later entry) starts once the clock runs. The
                    // bypass goes whatever the activity was before: the focused pad may
                    // count as active already, and a bypass left on would stop the clock
                    // again in this block, every block, and the pad would never start.
                    entry.changed = 1;
                    padStates.setDirty (true);
                    setParameterValue (SessionParameters::bypassClock, 0.0f, false);
                    walkStopped = true;
                    break;
                }
                if (! pad->isPlaying())
                    pad->start (true);
            }
        }
    }
    else
    {
        // Without new entries, activity can only fall here: it lasts while the focused pad counts
        // as active, and the checks below can raise it again.
        activity = activity && hooks.focusedPadActivity();
    }

    // Pads that still sound keep the session active even if the focused pad does not.
    if (! activity)
        activity = anyPadActive();
    // A sample recording needs a running clock although no pad is active, so it counts as activity
    // and takes the bypass away.
    if (sampleRecorder->isRecordingOn() && ! activity)
    {
        activity = true;
        setParameterValue (SessionParameters::bypassClock, 0.0f, false);
    }

    if (preview.dirty)
    {
        preview.dirty = false;
        // A quantised start needs a clock to wait for; while the clock is bypassed the preview
        // starts without quantising.
        if (preview.play)
            previewPad->start (! isOn (SessionParameters::bypassClock) && preview.quantised);
        else
            previewPad->stop (preview.stopFlag);
    }
}

void SessionAudioProcessor::applyPadMoves()
{
    // Moves swap pads between columns: they wait while a late worker holds any column.
    if (! padMoves.isPending() || (renderPool != nullptr && renderPool->anyHeld()))
        return;
    padMoves.drain ([this] (const PadMoveRequest& request) { movePads (request); });
}

// Swaps two grid pads or two drum pads. A move between the grid and the drum columns matches
// neither branch and is dropped, as is one that names an empty place or the same pad twice.
void SessionAudioProcessor::movePads (const PadMoveRequest& request)
{
    const int first = PadStateTable::firstDrumColumn;
    if (request.sourceColumn < first && request.targetColumn < first)
    {
        auto* sourceColumn = getGroupProcessor (request.sourceColumn);
        auto* targetColumn = getGroupProcessor (request.targetColumn);
        if (sourceColumn == nullptr || targetColumn == nullptr || request.sourceColumn >= gridColumns
            || request.targetColumn >= gridColumns)
            return;
        auto* sourcePad = sourceColumn->getPad (request.sourceRow);
        auto* targetPad = targetColumn->getPad (request.targetRow);
        if (sourcePad == nullptr || targetPad == nullptr || sourcePad == targetPad)
            return;

        // The playing states and rows are read before the swap, because afterwards the same places
        // hold the other pads.
        const bool sourcePlaying = sourcePad->isPlaying();
        const bool targetPlaying = targetPad->isPlaying();
        const int sourceColumnRow = hooks.getPlayingRow (request.sourceColumn);
        const int targetColumnRow = hooks.getPlayingRow (request.targetColumn);

        sourcePad->swapQuantizedAction (*targetPad);
        // A swap in three steps that keeps ownership clear: the source pad is taken out, the
        // target place gives up its pad for it, and that pad goes to the place left empty.
        auto taken = sourceColumn->setPad (request.sourceRow, nullptr);
        auto displaced = targetColumn->setPad (request.targetRow, std::move (taken));
        sourceColumn->setPad (request.sourceRow, std::move (displaced));

        // Gives 1 when no row is playing in the column or the playing row is this one, and 0 when
        // another row plays. With row 2 playing, a pad that arrives in row 2 gets 1 and one that
        // arrives in row 0 gets 0.
        const auto stateAt = [] (int playingRow, int row) { return playingRow >= 0 && playingRow != row ? 0 : 1; };
        if (targetPlaying)
            hooks.setPadPlayState (request.sourceColumn, request.sourceRow, stateAt (sourceColumnRow, request.sourceRow), 0);
        if (sourcePlaying)
            hooks.setPadPlayState (request.targetColumn, request.targetRow, stateAt (targetColumnRow, request.targetRow), 0);
        return;
    }
    if (request.sourceColumn >= first && request.targetColumn >= first && drummingGrid != nullptr)
        drummingGrid->swapPads (request.sourceRow + (request.sourceColumn - first) * rows,
                                request.targetRow + (request.targetColumn - first) * rows);
}

//==============================================================================
void SessionAudioProcessor::applyMasterGain (juce::AudioBuffer<float>& buffer)
{
    float gain = 0.0f;
    if (! isOn (SessionParameters::mute))
    {
        const double db = SessionParameters::dbOfGainNormal (parameter (SessionParameters::gain));
        gain = static_cast<float> (std::pow (10.0, db / 20.0) * parameter (SessionParameters::volume));
    }
    // A changed gain is reached by a ramp over the block, since a sudden step would click.
    // previousGain is shared with the preview pad's call later in the block, which starts from the
    // gain reached here.
    if (gain != previousGain)
        buffer.applyGainRamp (0, buffer.getNumSamples(), previousGain, gain);
    else if (gain != 1.0f)
        buffer.applyGain (gain);
    previousGain = gain;
}

void SessionAudioProcessor::processPreviewPad (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int capacity = previewBuffer.getNumSamples();
    const int total = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (capacity <= 0 || channels <= 0)
        return;
    // A host block longer than the prepared one is rendered in pieces of the prepared
    // size: the buffer is never grown on the audio thread.
    for (int start = 0; start < total; start += capacity)
    {
        const int length = std::min (capacity, total - start);
        juce::AudioBuffer<float> piece (previewBuffer.getBuffer().getArrayOfWritePointers(), 2, length);
        previewPad->processBlock (piece, midi);
        applyMasterGain (piece);
        for (int c = 0; c < std::min (2, channels); ++c)
            buffer.addFrom (c, start, piece, c, 0, length);
    }
}

void SessionAudioProcessor::applyMasterRoll()
{
    const bool on = isOn (SessionParameters::roll);
    const double beats = SessionParameters::rollBeatsAt (SessionParameters::rollIndexOf (parameter (SessionParameters::rollValue)));
    // Half a beat at 500 ms per beat gives 250 ms. The length depends on the tempo too, so a tempo
    // change during a roll passes the test below and sets the effect again.
    const auto length = on ? static_cast<float> (beats * msPerBeat) : 0.0f;
    if (length == lastRollMs)
        return;
    lastRollMs = length;
    auto& roll = *loopRolls.front();
    if (on)
    {
        const double span = fx::LoopRollParametersWrapper::maxTimeMs - fx::LoopRollParametersWrapper::minTimeMs;
        // The effect takes its time as a fraction of its own range, and the clamp below holds
        // lengths outside that range at its nearest end.
        const double normal = (static_cast<double> (length) - fx::LoopRollParametersWrapper::minTimeMs) / span;
        roll.setTweak (0, fx::MultiTweak<1> (std::clamp (normal, 0.0, 1.0)));
        roll.requestPower (2);
    }
    else
    {
        roll.requestPower (0);
    }
}

void SessionAudioProcessor::feedRecorder (const juce::AudioBuffer<float>& buffer)
{
    auto* callback = hooks.getRecorderCallback();
    const int capacity = recordingBuffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (callback == nullptr || capacity <= 0 || channels <= 0)
        return;

    // Each recording starts from a reset limiter: its look-ahead line would otherwise begin
    // the stem with the previous take's last samples.
    if (! feedingRecorder)
    {
        // Runs in the first fed block of a recording; feedingRecorder stays set until a block
        // finds the recorder idle.
        recordingLimiter->prepareUnit ({ preparedRate, preparedBlockSize });
        feedingRecorder = true;
    }

    // The limiter works on a copy of the master pair: in place, its look-ahead delay would
    // reach the audience only while recording (samples inserted at the start, skipped at the
    // stop). Other channels go to the recorder as they are. A host block longer than the
    // prepared one goes in pieces of the prepared size: nothing grows on the audio thread.
    constexpr int maxChannels = 32;
    std::array<const float*, maxChannels> rows {};
    const int fed = std::min (channels, maxChannels);
    auto& copy = recordingBuffer.getBuffer();
    for (int start = 0; start < buffer.getNumSamples(); start += capacity)
    {
        const int length = std::min (capacity, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> piece (copy.getArrayOfWritePointers(), 2, length);
        // The limiter works on two channels, so a mono block is copied into both.
        for (int c = 0; c < 2; ++c)
            piece.copyFrom (c, 0, buffer, std::min (c, channels - 1), start, length);
        audio::BlockHolder holder { &piece };
        recordingLimiter->process (holder);
        // Channels 0 and 1 come from the limited copy, which begins at 0 for each piece; further
        // channels point into the block itself and need the offset start.
        for (int c = 0; c < fed; ++c)
            rows[(size_t) c] = c < 2 ? piece.getReadPointer (c) : buffer.getReadPointer (c, start);
        // The recorder is driven like an audio device callback that has inputs and no outputs, and
        // the row pointers are valid just for this call.
        callback->audioDeviceIOCallbackWithContext (rows.data(), fed, nullptr, 0, length, {});
    }
}
} // namespace quelbrane_engine
