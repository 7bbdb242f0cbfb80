/*
 * Builds the sample engine's session, joins its parts together and takes them apart again. The
 * constructor makes the audio processor first, then the mixer channels, drum grid, focused and
 * preview pads, pad lines and effect slots, with the optional ones coming from a parts factory
 * that may be null. Control actions enter through the session and its device mapper, and values go
 * back out through sendOutputValue(). Settings arrive in settingChanged() and are passed on to
 * pads, metronome and processor. Much of the class runs on the message thread, while atomics and
 * small locks guard the state read from elsewhere. The destructor's order matters: outside callers
 * are cut off before the objects they use are destroyed.
 */
#include "engine/session/Session.h"

#include "audio_engine/recorder/Recorder.h"
#include "audio_engine/recorder/RecorderThread.h"
#include "control/centre/ControlCenter.h"
#include "control/modifiers/ModifierCondition.h"
#include "database/core/Collection.h"
#include "database/core/DBInfo.h"
#include "database/rows/SampleGrid.h"
#include "database/rows/SamplePack.h"
#include "database/rows/SamplePackColumn.h"
#include "database/rows/SampleSession.h"
#include "engine/graph/clocks/BeatClock.h"
#include "engine/graph/clocks/SessionBeatDevice.h"
#include "engine/graph/device/VantorAudioIO.h"
#include "engine/graph/device/VirtualAudioIO.h"
#include "engine/graph/processors/MetronomeAudioProcessor.h"
#include "engine/graph/processors/RecordSampleAudioProcessor.h"
#include "engine/pads/AsyncReaderFactory.h"
#include "engine/pads/BeatEstimate.h"
#include "engine/pads/DrummingGrid.h"
#include "engine/pads/Pad.h"
#include "engine/pads/PadEventRelay.h"
#include "engine/pads/SessionFocusedPad.h"
#include "engine/pads/SessionListener.h"
#include "engine/pads/SessionPadLine.h"
#include "engine/pads/SessionPreviewPad.h"
#include "engine/session/DataSourceRegistrar.h"
#include "engine/session/EngineSettingKeys.h"
#include "engine/session/MissingFilesAlert.h"
#include "engine/session/MixerChannel.h"
#include "engine/session/RecorderControllable.h"
#include "engine/session/SessionAnimation.h"
#include "engine/session/SessionAutopilot.h"
#include "engine/session/SessionBeatController.h"
#include "engine/session/SessionParts.h"
#include "engine/session/SessionWindows.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelbrane_engine
{
namespace
{
constexpr int sessionFamily = 1;
constexpr int sessionInstance = 1;
constexpr int meterIntervalMs = 33;

// Session outputs share one family, instance and sub-index, so the number alone tells them apart.
// It is narrowed to 16 bits and has to stay within 0 to 65535: 65536 would end up as output 0.
control::ControlAddress sessionOutput (int number)
{
    return control::ControlAddress (control::ControlFamily ((std::uint8_t) sessionFamily), control::ControlInstance ((std::uint8_t) sessionInstance),
                                    control::ControlSubIndex (0), control::ControlNumber ((std::uint16_t) number));
}
} // namespace

/** Posts the meters every 33 ms on the timer source's thread (the message thread). */
class Session::MeterTimer final : public core::PumpedTimer
{
public:
    explicit MeterTimer (Session& owner) : session (owner) {}
    // The stop belongs in this destructor: by the time the base class destructor runs, this
    // class's timerCallback() and session reference are already gone.
    ~MeterTimer() override { stopTimerForGood(); }
    void timerCallback() override { session.postMeters(); }

private:
    Session& session;
};

/** The drumming grid as the session processor asks for it: the routing changes at each
    block's start, its pads' processors by index, pad swaps, and preparing its processors
    with the session's. */
class Session::DrummingGridLink final : public SessionDrummingGrid
{
public:
    explicit DrummingGridLink (DrummingGrid& drumGrid) : grid (drumGrid) {}
    void processBlockStep() override { grid.applyQueuedChanges(); }
    PadAudioProcessor* getPadProcessor (int index) override { return grid.getPadProcessor (index); }
    void swapPads (int fromIndex, int toIndex) override { grid.swapPads (fromIndex, toIndex); }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override { grid.prepareProcessors (sampleRate, maximumBlockSize); }
    void releaseResources() override { grid.releaseProcessors(); }

private:
    // Borrowed from the session, which owns the grid separately. The processor is told to forget
    // this link before the grid is destroyed.
    DrummingGrid& grid;
};

/** When the session clock stops, a preview launch still waiting for it is carried out at
    once (the clock tells on the message thread). */
class Session::ClockStopFollower final : public clocks::BeatClockListener
{
public:
    // Both references must stay valid for this object's whole life, because the destructor still
    // calls the clock. The session therefore resets the follower before the preview pad and before
    // it lets go of its clock.
    ClockStopFollower (BeatClock& followed, SessionPreviewPad& preview) : clock (followed), previewPad (preview)
    {
        clock.addListener (this);
    }
    ~ClockStopFollower() override { clock.removeListener (this); }

    void beatClockRunningChanged (clocks::BeatClock& changed) override
    {
        // A clock that has just started needs nothing here, since the waiting launch can still
        // happen in time with it.
        if (! changed.isRunning())
            previewPad.carryOutPendingAction();
    }

private:
    BeatClock& clock;
    SessionPreviewPad& previewPad;
};

//==============================================================================
Session::Session (control::Controllable* nextInChain, const SessionEnvironment& environment)
    : features (SessionFeatures::fromSwitches (environment.switches)),
      gridSize (features.getGridSize()),
      drumColumns (features.getDrumColumns()),
      effectSlots (features.getEffectSlotCount()),
      centre (environment.controlCenter != nullptr ? environment.controlCenter : control::ControlCenter::getInstanceWithoutCreating()),
      settingsManager (environment.settingsManager),
      parts (environment.parts),
      missingFilesAlert (environment.missingFilesAlert),
      audioIO (environment.audioIO),
      nextControllable (nextInChain),
      windows (environment.windows),
      applicationName (environment.applicationName),
      isShiftHeld (environment.isShiftHeld ? environment.isShiftHeld
                                            : std::function<bool()> ([] { return juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown(); })),
      rowGestureHeld (environment.isRowGestureHeld ? environment.isRowGestureHeld : std::function<bool()> ([] {
          // The realtime state is read at the moment of the call, not taken from the last event
          // handled.
          const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
          // A modifier and a mouse button must be down together: Shift alone gives false, Shift
          // with the left button gives true.
          return (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown()) && mods.isAnyMouseButtonDown();
      })),
      randomSeed (environment.randomSeed)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (centre != nullptr)
    {
        centre->defineModifierChannel (control::Channel<control::Mod> (1), "ShiftLogic", "Shift Logic ", control::ControlValue::Logic);
        control::setModifierChannelType (1, control::ModifierChannelType::Logic);
    }

    // Published before the parts exist, so code that runs while they are being made can already
    // find the session through getInstance(). Such code has to expect parts that are still null.
    instance.store (this);
    setPackTempoSession (this);
    // These limits are static, so they can be read without a session pointer. The destructor
    // leaves them at their last values.
    maxGridColumns.store (gridSize);
    maxGridRows.store (gridSize);
    drumColumnCount.store (drumColumns);

    // Made ahead of the pads and destroyed after them, so it is there for as long as a pad exists.
    padEventRelay = std::make_unique<PadEventRelay>();

    SessionAudioProcessor::Setup setup;
    setup.features = features.toGraphFeatures();
    // The processor receives the session itself as its services and hooks, so it must not outlive
    // the session. The destructor resets it explicitly rather than leaving that to member order.
    setup.services = this;
    setup.hooks = this;
    setup.linkFactory = environment.linkFactory;
    setup.miniFxFactoryCreator = environment.miniFxFactoryCreator;
    setup.numInputs = 0;
    setup.numOutputs = 4;
    audioProcessor = std::make_unique<SessionAudioProcessor> (setup);
    virtualAudioIO = std::make_unique<VirtualAudioIO> (2, 2);
    createAnimations();
    addAutopilotModels();
    // With recording switched off the pointer stays null, which closeRecorderOutputs() takes as
    // "not recording".
    if (features.recording)
        recorder = &vorx::Recorder::getInstance();

    addControls();

    if (features.videoEdition)
        createVideo();
    createBeatDeviceController();
    // The channels come first because later steps draw on them: the drumming grid is given
    // pointers to them, and the pad lines collect their pads through getPad().
    createMixerChannels();
    // The video edition's video object follows every loop pad once the pads exist.
    if (auto* padListener = dynamic_cast<Pad::Listener*> (video.get()))
        for (auto& channel : mixerChannels)
            for (int r = 0; r < gridSize; ++r)
                if (auto* pad = channel->getPad (r))
                    pad->addListener (padListener);
    if (drumColumns > 0)
        createDrummingGrid();
    createFocusedPads();
    createPreviewPad();
    createPadLines();
    followSampleRecordings();
    if (features.columnEffects)
        createFx();
    // Without a parts factory the session still has its processor, mixer channels and pads, but
    // these members stay null, so code that uses them has to check.
    if (parts != nullptr)
    {
        collection = parts->createCollection (deviceMapper);
        recorderControllable = parts->createRecorderControllable (*this, deviceMapper);
        controlLearning = parts->createControlLearning (deviceMapper);
    }
    // The session becomes the root only after the pads, effects and parts above are made, so an
    // action routed through it finds them in place.
    registerWithControlCenter();

    openCollection();
    // With a locked library the session is still built, but in a reduced state: no meter timer, no
    // return of the last pack, no settings replay, no plug-in MIDI part, and no listening to the
    // processor.
    if (! databaseLocked)
    {
        // The engine's lists (effect kinds, instruments, types, keys, video categories) for
        // the skins; one per process.
        if (DataSourceRegistrar::getInstanceWithoutCreating() == nullptr)
            DataSourceRegistrar::createInstance ({ features.columnEffects, features.videoEdition, audioProcessor->getMiniFx (1) });
        meterTimer = std::make_unique<MeterTimer> (*this);
        meterTimer->startTimer (meterIntervalMs);

        // A missing database or row leaves dbInfo null, and the last pack is then not looked for.
        if (auto* database = samples::Collection::getInstance().getDatabase())
            if (auto item = database->getItem (samples::DBInfo::tableName, samples::DBInfo::rowId))
                dbInfo = std::make_unique<samples::DBInfo> (item);
        // The last pack comes back from the message loop, unless the performer holds Shift
        // to start with an empty grid.
        if (dbInfo != nullptr && dbInfo->getLastLoadedPackId() != -1 && ! isShiftHeld())
            triggerAsyncUpdate();

        if (settingsManager != nullptr)
        {
            // A new listener starts from the stored values: every key is replayed to it.
            settingsManager->addListener (this);
            // The replay has to come after the pads, metronome and focused pads are made.
            // settingChanged() loops over whatever channels exist, so an earlier replay would pass
            // over pads not yet built and their stored settings would be lost.
            settingsManager->sendAllTo (this);
        }

        if (features.pluginBuild && parts != nullptr)
            vstMidi = parts->createVstMidi (deviceMapper);
        audioProcessor->addListener (this);
    }

    setStringOutput (samplePackNameControl, juce::translate ("BROWSE PACKS"));
    // Cleared in both cases, with the library open or locked.
    startingUp = false;
}

void Session::createVideo()
{
    if (parts == nullptr)
        return;
    video = parts->createVideo (deviceMapper);
    // The video part may also be a session listener, which is asked at run time. If it is, the
    // destructor has to remove it from the list before deleting it.
    if (auto* listener = dynamic_cast<SessionListener*> (video.get()))
        addSessionListener (listener);
}

void Session::createBeatDeviceController()
{
    // Needs both the factory and the beat device. Otherwise the controller stays null and
    // isAudioInputBpmActive() answers false.
    if (parts != nullptr && beatDevice != nullptr)
        beatDeviceController = parts->createBeatDeviceController (*this, deviceMapper, *beatDevice);
}

void Session::createMixerChannels()
{
    mixerChannels.reserve (static_cast<std::size_t> (gridSize));
    for (int i = 0; i < gridSize; ++i)
    {
        // Index i is the column number as well as the group processor's index. A channel is added
        // even when its column has no group processor, so a position in the list always equals its
        // column.
        mixerChannels.push_back (std::make_unique<MixerChannel> (*this, i));
        if (auto* group = audioProcessor->getGroupProcessor (i))
            mixerChannels.back()->addGroupProcessor (*group);
    }
}

void Session::createDrummingGrid()
{
    std::vector<PadChannel*> channels;
    for (auto& channel : mixerChannels)
        channels.push_back (channel.get());
    // The grid gets plain pointers, while the session keeps ownership of the channels.
    drummingGrid = std::make_unique<DrummingGrid> (*this, channels, *audioProcessor);
    drummingGridLink = std::make_unique<DrummingGridLink> (*drummingGrid);

    // Message thread -> audio thread: the processor publishes the grid to its next block
    // (prepared first, with no lock held, so blocks go on meanwhile).
    audioProcessor->setDrummingGrid (drummingGridLink.get());
    // The release order makes sure that a thread which loads this pointer with acquire order also
    // sees the finished grid behind it.
    blockDrummingGrid.store (drummingGrid.get(), std::memory_order_release);
}

void Session::createFocusedPads()
{
    if (parts == nullptr)
        return;
    focusedPads[0] = parts->createFocusedPad (*this, deviceMapper, 0);
    // The second focused pad exists only with drum columns. Without them its place stays null and
    // getFocusedPadCount() gives at most 1.
    if (drumColumns > 0)
        focusedPads[1] = parts->createFocusedPad (*this, deviceMapper, 1);
}

void Session::createPreviewPad()
{
    // The preview pad needs both the factory and a preview processor, and is left out if either is
    // missing.
    if (parts != nullptr)
        if (auto* processor = audioProcessor->getPreviewPadProcessor())
            previewPad = parts->createPreviewPad (*this, deviceMapper, *processor);
    // The follower keeps references to both objects, so it is made only when both exist.
    if (previewPad != nullptr && sessionClock != nullptr)
        clockStopFollower = std::make_unique<ClockStopFollower> (*sessionClock, *previewPad);
}

void Session::createPadLines()
{
    if (parts == nullptr)
        return;
    // Row r collects the loop pads (0, r) to (gridSize - 1, r) and leaves drum pads out. The lines
    // are stored in row order, so getPadLinePart (r) finds the line of row r.
    for (int r = 0; r < gridSize; ++r)
    {
        std::vector<Pad*> rowPads;
        for (int c = 0; c < gridSize; ++c)
            rowPads.push_back (getPad (c, r));
        padLines.push_back (parts->createPadLine (*this, deviceMapper, r, rowPads));
    }
}

void Session::followSampleRecordings()
{
    // The recorder tells on the message thread, where the pads take their recordings in.
    if (auto* sampleRecorder = audioProcessor->getSampleRecorder())
        sampleRecorder->setCompletionCallback ([this] (PadAudioProcessor& processor, bool written) {
            // The pad is looked up when the recording ends, not when it starts, so the result goes
            // to whichever pad has that processor by then. If no pad has it, the result is
            // dropped. The callback captures the session, which is why the destructor replaces it
            // with an empty one before the pads go.
            if (auto* pad = findPadOfProcessor (processor))
                pad->sampleRecordingWritten (written);
        });
}

// Compares processor addresses, first in the loop grid, then in the drumming grid, and last on the
// preview pad. Null means that no pad uses the processor now.
Pad* Session::findPadOfProcessor (const PadAudioProcessor& processor) const
{
    for (int c = 0; c < getMixerChannelCount(); ++c)
        for (int r = 0; r < gridSize; ++r)
            if (auto* pad = getPad (c, r); pad != nullptr && pad->getAudioProcessor() == &processor)
                return pad;
    if (drummingGrid != nullptr)
        for (int i = 0; i < drummingGrid->getPadCount(); ++i)
            if (drummingGrid->getPadProcessor (i) == &processor)
                return drummingGrid->getPad (i);
    // The preview part is held by its own interface, so whether it is also a Pad is asked at run
    // time. A null part simply gives a null result.
    auto* preview = dynamic_cast<Pad*> (previewPad.get());
    return preview != nullptr && preview->getAudioProcessor() == &processor ? preview : nullptr;
}

void Session::createFx()
{
    // Without a factory no slot is made, and getFx() returns null for every index.
    if (parts == nullptr)
        return;
    for (int i = 0; i < effectSlots; ++i)
        fxSlots.push_back (parts->createFx (*this, deviceMapper, i));
    // The slot list is complete before the focused effect joins the control centre: a
    // "Focus" action reads it from the acting thread.
    bindEffectSlots();
    focusedFx = parts->createFocusedFx (*this, deviceMapper);
    bindFocusedEffect();
}

void Session::registerWithControlCenter()
{
    // The chain runs from the session to the device mapper and on to the controllable given to the
    // constructor. It is linked before registration, so the first action already finds all of it.
    setNextControllable (&deviceMapper);
    deviceMapper.setNextControllable (nextControllable);
    if (centre == nullptr)
        return;
    centre->registerControllable (this);
    centre->setRootControllable (this);
}

void Session::openCollection()
{
    auto& samplesCollection = samples::Collection::getInstance();
    // The collection is shared and may be open already, for example from an earlier session. It is
    // then used as it is, and no alert is shown.
    if (samplesCollection.getDatabase() == nullptr)
    {
        samplesCollection.openOrRecover();
        // A library that could not be opened as it was (held elsewhere, unreadable, set
        // aside, or too damaged to migrate) is told to the performer at once.
        const auto problem = samplesCollection.getOpenProblem();
        if (problem.isNotEmpty() && windows != nullptr)
            windows->showAlert (SessionWindows::AlertKind::warning, "Sample library", problem, {});
    }
    // Read after the attempt to open, and also when the database was open before. The constructor
    // uses it to decide how much of the session to start.
    databaseLocked = samplesCollection.isDatabaseLocked();
}

//==============================================================================
Session::~Session()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Before any part goes: tempo estimates on other threads stop asking this session.
    clearPackTempoSession (this);

    // No control command may reach an engine object from here on: the mapper's gate closes
    // (waiting for commands other threads are carrying out), and the session stops being
    // the centre's root and leaves its registration buffers.
    deviceMapper.close();
    leaveControlCenter (this);

    // A pack load still queued by triggerAsyncUpdate() must not be delivered to a session that is
    // being destroyed.
    cancelPendingUpdate();
    releaseSessionRow();
    if (settingsManager != nullptr)
        settingsManager->removeListener (this);
    if (windows != nullptr && windows->isStoreVisible())
        windows->closeStore();
    // A running stem recording is finished (its files closed and listed) while the whole
    // engine still exists.
    if (auto* recorderPart = dynamic_cast<RecorderControllable*> (recorderControllable.get()))
        recorderPart->stopIfRecording();

    // The light show's and the meters' timers stop, and the autopilot lets go of the grid
    // (its relay launches pads on the message thread), before any pad goes.
    if (animationTimer != nullptr)
        animationTimer->stopTimer();
    // The timer goes well before the processor, because postMeters() reads its levels without a
    // null check.
    meterTimer.reset();
    if (autopilot != nullptr)
        autopilot->detachGrid();
    dbInfo.reset();
    if (auto* sampleRecorder = audioProcessor->getSampleRecorder())
        sampleRecorder->setCompletionCallback ({});

    if (video != nullptr)
    {
        if (auto* listener = dynamic_cast<SessionListener*> (video.get()))
            removeSessionListener (listener);
        // The listener has to be taken off the pads while they still exist, so the video part goes
        // before the mixer channels are cleared.
        if (auto* padListener = dynamic_cast<Pad::Listener*> (video.get()))
            for (auto& channel : mixerChannels)
                for (int r = 0; r < gridSize; ++r)
                    if (auto* pad = channel->getPad (r))
                        pad->removeListener (padListener);
        // The recorder part lives on until near the end of this destructor, so it has to drop the
        // video before the video is deleted.
        if (auto* recorderPart = dynamic_cast<RecorderControllable*> (recorderControllable.get()))
            recorderPart->detachVideo();
        deletePart (video);
    }

    // The device lets go of the virtual device first, and then the virtual device lets go of the
    // processor, the reverse of attachAudio().
    if (audioIO != nullptr)
        audioIO->setCallback (nullptr);
    virtualAudioIO->setProcessor (nullptr);

    // The processor forgets the grid and the plug-in's MIDI device before they go: each
    // setter returns once no block can still use what it replaced.
    blockDrummingGrid.store (nullptr, std::memory_order_release);
    audioProcessor->setDrummingGrid (nullptr);
    audioProcessor->setVstMidiInput (nullptr);

    // The focused pads give up their targets before the pads are destroyed, though the focused
    // pads themselves are deleted only further down.
    for (auto& focused : focusedPads)
        if (focused != nullptr)
            focused->clearTarget();
    for (auto& line : padLines)
    {
        // A line leaves the control centre before it is deleted, so the centre is not left holding
        // a pointer to a dead object.
        if (line != nullptr)
            leaveControlCenter (&line->getControlled());
        line.reset();
    }
    padLines.clear();
    mixerChannels.clear();
    // Goes before the preview pad it refers to, and while the clock it must unregister from is
    // still there.
    clockStopFollower.reset();
    if (previewPad != nullptr)
        leaveControlCenter (&previewPad->getControlled());
    previewPad.reset();
    for (auto& focused : focusedPads)
    {
        if (focused != nullptr)
            leaveControlCenter (&focused->getControlled());
        focused.reset();
    }
    drummingGrid.reset();
    drummingGridLink.reset();
    releaseGridRows();
    releasePackRow();

    // The focused effect and the slots leave the control centre (which waits for the actions
    // in progress on them) before the focus and the slot list are cleared: no "Focus" can
    // pick a slot about to go.
    leaveControlCenter (focusedFx.get());
    for (auto& slot : fxSlots)
        leaveControlCenter (slot.get());
    clearEffectFocus();
    for (auto& slot : fxSlots)
        deletePart (slot);
    fxSlots.clear();
    deletePart (focusedFx);

    if (beatDeviceController != nullptr)
        leaveControlCenter (&beatDeviceController->getControlled());
    beatDeviceController.reset();
    deletePart (collection);
    deletePart (vstMidi);
    audioProcessor->removeListener (this);
    // isAutopilotRunning() tests this pointer, so from here on it answers false.
    autopilot = nullptr;
    sessionClock = nullptr;
    beatDevice = nullptr;
    audioProcessor.reset();
    virtualAudioIO.reset();
    deletePart (recorderControllable);
    deletePart (controlLearning);
    padEventRelay.reset();
    // The background reader factory and the data-source registrar go with the session that
    // used them (a later session makes new ones).
    AsyncReaderFactory::deleteInstance();
    DataSourceRegistrar::deleteInstance();

    Session* self = this;
    // Clears the pointer only if it still names this session. If a newer session has stored itself
    // meanwhile, the exchange fails and that pointer stays.
    instance.compare_exchange_strong (self, nullptr);
}

void Session::leaveControlCenter (control::Controllable* controllable)
{
    // A missing centre or a null part is simply passed over, so the destructor can call this for
    // parts that were never made.
    if (centre != nullptr && controllable != nullptr)
        centre->unregisterControllable (controllable);
}

template <typename Part>
void Session::deletePart (std::unique_ptr<Part>& part)
{
    // Unregisters first and destroys second. The pointer must convert to a Controllable, so parts
    // reached through getControlled() are unregistered by hand instead.
    leaveControlCenter (part.get());
    part.reset();
}

Session* Session::getInstance() noexcept
{
    return instance.load();
}

void Session::deleteInstance()
{
    // Does nothing when there is no session. The destructor clears the pointer itself and has to
    // run on the message thread.
    delete instance.load();
}

int Session::getMaxGridColumns() noexcept
{
    return maxGridColumns.load();
}

int Session::getMaxGridRows() noexcept
{
    return maxGridRows.load();
}

int Session::getDrumColumnCount() noexcept
{
    return drumColumnCount.load();
}

//==============================================================================
MixerChannel* Session::getMixerChannel (int index) const noexcept
{
    // Covers the loop columns only. A drum column's index is out of range here and gives null.
    return index >= 0 && index < static_cast<int> (mixerChannels.size()) ? mixerChannels[static_cast<std::size_t> (index)].get() : nullptr;
}

SessionPadLine* Session::getPadLinePart (int index) const noexcept
{
    return index >= 0 && index < static_cast<int> (padLines.size()) ? padLines[static_cast<std::size_t> (index)].get() : nullptr;
}

control::Controlled* Session::getPadLine (int index) const noexcept
{
    auto* line = getPadLinePart (index);
    return line != nullptr ? &line->getControlled() : nullptr;
}

control::Controlled* Session::getPreviewPad() const noexcept
{
    return previewPad != nullptr ? &previewPad->getControlled() : nullptr;
}

control::Controlled* Session::getFx (int index) const noexcept
{
    return index >= 0 && index < static_cast<int> (fxSlots.size()) ? fxSlots[static_cast<std::size_t> (index)].get() : nullptr;
}

void Session::setFxRoll (int slot, double beats)
{
    audioProcessor->setRoll (slot, beats);
}

SessionFocusedPad* Session::getFocusedPad (int index) const noexcept
{
    // Any index other than 1 means the first focused pad, so -1 and 5 both give it. Index 1 is
    // null when there are no drum columns.
    return index == 1 ? focusedPads[1].get() : focusedPads[0].get();
}

int Session::getFocusedPadCount() const noexcept
{
    return (focusedPads[0] != nullptr ? 1 : 0) + (focusedPads[1] != nullptr ? 1 : 0);
}

Pad* Session::getPad (int column, int row) const noexcept
{
    if (column >= 0 && column < static_cast<int> (mixerChannels.size()))
        return row >= 0 && row < gridSize ? mixerChannels[static_cast<std::size_t> (column)]->getPad (row) : nullptr;

    if (drummingGrid == nullptr)
        return nullptr;
    // Drum columns follow the loop columns and are numbered column by column. With a grid size of
    // 8, column 9 and row 3 give 3 + (9 - 8) * 8 = 11.
    const int index = column < gridSize ? row : row + (column - gridSize) * gridSize;
    return drummingGrid->getPad (index);
}

Pad* Session::getPadOfGrid (int gridIndex, int column, int row) const noexcept
{
    // Grid 1 starts right after the loop columns: with a grid size of 8, its column 2 becomes
    // column 10 for getPad().
    return getPad (gridIndex == 1 ? column + gridSize : column, row);
}

int Session::getColumnCount() const noexcept
{
    return gridColumns.load();
}

int Session::getRowCount() const noexcept
{
    return gridRows.load();
}

int Session::getGridSize() const noexcept
{
    const int columns = gridColumns.load();
    const int rows = gridRows.load();
    // Packs both counts into one number, columns above the low 16 bits: 8 columns and 6 rows give
    // 8 * 65536 + 6 = 524294. It is 0 as soon as either count is 0.
    return columns > 0 && rows > 0 ? columns * 65536 + rows : 0;
}

void Session::setLoadedGrid (int columns, int rows)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const int c = juce::jlimit (0, gridSize, columns);
    // Both counts are limited to 0 up to the grid size. With a grid size of 8, a request for 12
    // columns and 6 rows is kept as 8 and 6, and the processor parameters become 1.0 and 0.75. The
    // drumming grid takes the plain counts instead of fractions.
    const int r = juce::jlimit (0, gridSize, rows);
    gridColumns.store (c);
    gridRows.store (r);
    // The processor renders the pads inside the grid only, the drum columns likewise.
    audioProcessor->setParameterValue (SessionParameters::activeColumns, static_cast<float> (c) / static_cast<float> (gridSize), false);
    audioProcessor->setParameterValue (SessionParameters::activePadsPerColumn, static_cast<float> (r) / static_cast<float> (gridSize), false);
    if (drummingGrid != nullptr)
        drummingGrid->setActiveSize (c, r);
}

void Session::setGridViewIndex (int index)
{
    // Wraps any index to 0 or 1, negative ones included: 2 gives 0, and -1 gives (-1 + 2) % 2 = 1.
    // The remainder alone would leave -1 as it is.
    gridViewIndex.store (((index % 2) + 2) % 2);
    sendOutputValue (gridViewIndexControl, control::ControlValue::integer (gridViewIndex.load()));
}

void Session::setRecordLength (int beats)
{
    recordLength.store (beats);
    if (settingsManager != nullptr)
        settingsManager->setValue (engine_settings::recordLengthInBeats, settings::PropertyValue (beats));
}

void Session::setExclusiveMode (int mode) noexcept
{
    // Modes outside 0 to 3 are moved to the nearest end: 7 is stored as 3, and -2 as 0.
    exclusiveMode.store (juce::jlimit (0, 3, mode));
}

bool Session::isAudioInputBpmActive() const
{
    // Link takes priority only when it is enabled and has at least one peer. Enabled with no
    // peers, it leaves the audio input's tempo in charge.
    if (audioProcessor != nullptr && audioProcessor->isLinkEnabled() && linkPeerCount.load() >= 1)
        return false;
    return beatDeviceController != nullptr && beatDeviceController->isAudioInputBpm();
}

juce::String Session::getStringOutput (int number) const
{
    // Returns a copy made under the lock. A number that was never set gives an empty text and adds
    // no entry.
    const std::lock_guard<std::mutex> lock (stringOutputsLock);
    const auto found = stringOutputs.find (number);
    return found != stringOutputs.end() ? found->second : juce::String();
}

void Session::setStringOutput (int number, const juce::String& text)
{
    {
        const std::lock_guard<std::mutex> lock (stringOutputsLock);
        const auto found = stringOutputs.find (number);
        // An empty text is posted every time (it clears what the skin shows).
        if (found != stringOutputs.end() && found->second.isNotEmpty() && found->second == text)
            return;
        stringOutputs[number] = text;
    }
    // Posted after the lock is released, so a receiver that calls getStringOutput() straight away
    // does not block on it.
    sendOutputValue (number, control::ControlValue::string (text));
}

void Session::sendOutputValue (int number, const control::ControlValue& value)
{
    // Without a control centre the value is dropped, although setStringOutput() has already stored
    // its text by then.
    if (centre != nullptr)
        centre->postControlState (control::ControlState (sessionOutput (number), value));
}

//==============================================================================
void Session::addSessionListener (SessionListener* listener)
{
    // A null or already listed listener is ignored, so each one is told once per change and one
    // removal is enough. The list does not own its listeners: they must remove themselves before
    // they are destroyed.
    JUCE_ASSERT_MESSAGE_THREAD

    if (listener != nullptr && std::find (sessionListeners.begin(), sessionListeners.end(), listener) == sessionListeners.end())
        sessionListeners.push_back (listener);
}

void Session::removeSessionListener (SessionListener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD

    sessionListeners.erase (std::remove (sessionListeners.begin(), sessionListeners.end(), listener), sessionListeners.end());
}

void Session::notifyPadChanged (Pad& pad, int column1, int row1)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto listeners = sessionListeners;
    // The loop runs over a copy, so a listener may add or remove listeners from inside
    // padChanged(). One removed during the round can still be called from the copy, so it must not
    // be deleted before the round ends.
    for (auto* listener : listeners)
        listener->padChanged (pad, column1, row1);
}

void Session::addMissingFile (const juce::String& path)
{
    {
        const std::lock_guard<std::mutex> lock (missingFilesLock);
        // A path already in the list returns here without a message, so several pads that miss the
        // same file lead to one notice.
        if (missingFiles.contains (path))
            return;
        missingFiles.add (path);
    }
    // Sent outside the lock. The message carries no path, which waits in missingFiles, and the
    // message queue takes ownership of the object.
    postMessage (new SessionCountMessage (missingFilesMessage, 0));
}

void Session::mediaLoadFailed (int column1, int row1, const juce::String& path, int errorCode)
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());
    if (windows == nullptr)
        return;
    // juce::File expects an absolute path, so only those are shortened: "/packs/kick.wav" is shown
    // as "kick.wav", while other text is shown unchanged.
    const auto name = juce::File::isAbsolutePath (path) ? juce::File (path).getFileName() : path;
    windows->showAlert (SessionWindows::AlertKind::warning, "Media not loaded",
                        "Pad " + juce::String (column1) + "-" + juce::String (row1) + ", " + name + ": "
                            + AsyncReaderFactory::getLoadErrorText (errorCode),
                        {});
}

bool Session::closeRecorderOutputs (int index)
{
    // Outputs are not closed while a recording runs, and false tells the caller that nothing was
    // done.
    if (recorder != nullptr && recorder->isRecording())
        return false;
    auto* thread = &vorx::RecorderThread::getInstance();
    // A negative index stops all outputs, while 0 and above close that one.
    return index < 0 ? thread->stopAll() : thread->closeOutput (index);
}

void Session::attachAudio()
{
    JUCE_ASSERT_MESSAGE_THREAD

    virtualAudioIO->setProcessor (audioProcessor.get());
    if (audioIO != nullptr)
        audioIO->setCallback (virtualAudioIO.get());
}

void Session::detachAudio()
{
    JUCE_ASSERT_MESSAGE_THREAD

    virtualAudioIO->setProcessor (nullptr);
}

void Session::attachVstMidi()
{
    if (! features.pluginBuild)
        return;
    // The constructor makes the MIDI part but does not connect it, so the owner has to call this
    // afterwards. With a locked library the part was never made, the cast gives null and nothing
    // happens.
    if (auto* input = dynamic_cast<SessionMidiInput*> (vstMidi.get()))
        audioProcessor->setVstMidiInput (input);
}

//==============================================================================
void Session::addControlled (control::Controlled& controlled, int family, int instanceByte)
{
    // Both numbers are cut to one byte and must lie within 0 to 255: a family of 256 would become
    // 0.
    deviceMapper.addControlled (controlled, static_cast<std::uint8_t> (family), static_cast<std::uint8_t> (instanceByte));
}

bool Session::isAutopilotRunning()
{
    return autopilot != nullptr && autopilot->isRunning();
}

int Session::getColumnColorId (int channel)
{
    auto* mixerChannel = getMixerChannel (channel);
    return mixerChannel != nullptr ? mixerChannel->getColorId() : -1;
}

int Session::getMixerChannelOfPad (const Pad& pad)
{
    // A pad of kind 0 sits in the column of its own mixer channel. For other pads the drumming
    // grid is asked, and 0 is the answer when there is none.
    if (pad.getKind() == 0)
        return pad.getColumn();
    return drummingGrid != nullptr ? drummingGrid->getChannelOfPad (&pad) : 0;
}

int Session::getAdsrEditSnap()
{
    // Without a settings manager the step is 1.
    return settingsManager != nullptr ? settingsManager->getValue (engine_settings::adsrEditSnap).getInt() : 1;
}

std::int64_t Session::getGridId (int kind)
{
    // Kind 1 means the drum grid, and any other kind gives the loop grid's id.
    return kind == 1 ? drumGridId.load() : loopGridId.load();
}

//==============================================================================
void Session::settingChanged (settings::SettingsManager* manager, int key)
{
    // Runs for later changes as well as for the replay at startup, so each case has to cope with a
    // value that is already in force. Keys not listed are ignored.
    JUCE_ASSERT_MESSAGE_THREAD

    if (manager == nullptr)
        return;

    const auto value = manager->getValue (key);
    switch (key)
    {
        case engine_settings::exclusiveColumnMode: setExclusiveModeControl (value.getInt()); break;
        case engine_settings::oneShotRetriggerMode:
            for (auto& channel : mixerChannels)
                channel->setPadsOneShotRetrigger (value.getBool());
            break;
        case engine_settings::midiVelocityEnabled:
            for (auto& channel : mixerChannels)
                channel->setPadsVelocitySensitive (value.getBool());
            break;
        case engine_settings::focusPadOnPlay:
            for (auto& channel : mixerChannels)
                channel->setPadsFocusOnPress (value.getBool());
            break;
        case engine_settings::masterClockNumBeats:
            if (auto* metronome = audioProcessor->getMetronome())
                metronome->setAccentFraction (value.getInt() == 1 ? 8 : 6);
            break;
        // Stores the value directly instead of calling setRecordLength(), which would write the
        // same setting back to the manager.
        case engine_settings::recordLengthInBeats: recordLength.store (value.getInt()); break;
        case engine_settings::renderThreads:
            // A thread count of 0 or below means the processor's default: 4 asks for 4 threads, 0
            // for the default number.
            audioProcessor->setRenderThreadCount (value.getInt() > 0 ? value.getInt()
                                                                     : SessionAudioProcessor::defaultRenderThreadCount());
            break;
        case engine_settings::adsrEditSnap:
            // The new value is not handed over, because the pads can ask for it through
            // getAdsrEditSnap(), which reads this same key.
            for (auto& channel : mixerChannels)
                channel->refreshPadsEnvelopeStep();
            break;
        case engine_settings::recordOverdub:
            recordLengthFromPad.store (value.getBool());
            // Only the first focused pad posts the change.
            if (focusedPads[0] != nullptr)
                focusedPads[0]->postOverdub (value.getBool());
            break;
        case engine_settings::syncWithHost:
            // Outside a plug-in build there is no host clock to follow, so the stored value has no
            // effect.
            if (features.pluginBuild)
                setHostClockSyncControl (value.getBool());
            break;
        case engine_settings::reactToAudioInput:
            // The exchange stores the new value and returns the old one in a single step, so the
            // output is posted only on a real change: false to true posts, true to true does not.
            if (reactToAudioInput.exchange (value.getBool()) != value.getBool())
                sendOutputValue (reactToAudioInputControl, control::ControlValue::logic (value.getBool()));
            break;
        case engine_settings::autopilotPattern:
            sendOutputValue (autopilotPatternControl, control::ControlValue::integer (value.getInt()));
            break;
        case engine_settings::metronomeSound:
            if (auto* metronome = audioProcessor->getMetronome())
                metronome->setSoundSet (value.getInt());
            break;
        default: break;
    }
}

//==============================================================================
void Session::postMeters()
{
    postIfChanged (inputVuMeterControl, audioProcessor->getInputLevel (-1), lastInputLevel);
    postIfChanged (masterVuMeterLeftControl, audioProcessor->getOutputLevel (0), lastMasterLeft);
    postIfChanged (masterVuMeterRightControl, audioProcessor->getOutputLevel (1), lastMasterRight);
}

void Session::postIfChanged (int number, double value, double& last)
{
    // Readings that have not changed are not posted, so steady or silent meters send nothing 30
    // times a second. The last value moves only when something is posted, so differences too small
    // to post add up instead of getting lost.
    if (std::abs (value - last) <= std::numeric_limits<double>::epsilon())
        return;
    last = value;
    sendOutputValue (number, control::ControlValue::normal (value));
}

bool Session::isMeterTimerRunning() const
{
    // Also false with a locked library, because the timer is then never made.
    return meterTimer != nullptr && meterTimer->isTimerRunning();
}
} // namespace quelbrane_engine
