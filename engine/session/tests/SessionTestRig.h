#pragma once

// A whole session for tests: a control centre, engine settings declared by a test
// provider, the sample database on a temporary user folder, doubles of the parts built
// elsewhere (beat clock controller, focused and preview pads, pad lines, effect slots, pack
// library, recorder, control learning, plug-in MIDI, video, autopilot) that record their
// construction and destruction, the missing-files alert double, a main editor at the end of
// the control chain, and an offline render loop through the real session processor. Options
// swap doubles for the program's parts, fix the session's random seed and make the
// data-source registry before the session.

#include "audio_engine/recorder/Recorder.h"
#include "audio_engine/sources/MediaSource.h"
#include "control/centre/ControlCenter.h"
#include "control/controllables/MethodControls.h"
#include "database/core/Collection.h"
#include "engine/graph/clocks/BeatClock.h"
#include "engine/graph/clocks/SessionBeatDevice.h"
#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/graph/processors/SessionHooks.h"
#include "engine/graph/processors/tests/FunctionReader.h"
#include "engine/pads/DrummingGrid.h"
#include "engine/pads/Pad.h"
#include "engine/pads/SessionFocusedPad.h"
#include "engine/pads/SessionListener.h"
#include "engine/pads/SessionPadLine.h"
#include "engine/pads/SessionPreviewPad.h"
#include "engine/pads/tests/PadLoadWait.h"
#include "engine/session/AutopilotModel.h"
#include "engine/session/DeviceMapper.h"
#include "engine/session/EngineSettingKeys.h"
#include "engine/session/MissingFilesAlert.h"
#include "engine/session/Session.h"
#include "engine/session/SessionAutopilot.h"
#include "engine/session/SessionBeatController.h"
#include "engine/session/SessionPackLibrary.h"
#include "engine/session/SessionParts.h"
#include "engine/session/SessionPartsFactory.h"
#include "engine/session/SessionVideo.h"
#include "engine/session/SessionWindows.h"
#include "foundation/core/RealtimeChecks.h"
#include "foundation/core/TimerSource.h"
#include "framework/program/FeatureSwitches.h"
#include "framework/settings/SettingsProvider.h"
#include "framework/settings/SettingsRegistrar.h"
#include "skin/core/DataSourceRegistry.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace session_rig
{
using quelbrane_engine::DeviceMapper;
using quelbrane_engine::Session;

//==============================================================================
// Build variants

inline program::FeatureSwitches standardSwitches()
{
    auto s = program::FeatureSwitches::standalone();
    s.Drumming = true;
    s.QuelbraneAudioFx = true;
    s.Recording = true;
    s.Stelloview = false;
    s.AudioPluginSpec = false;
    return s;
}

inline program::FeatureSwitches switchesWith (std::function<void (program::FeatureSwitches&)> change)
{
    auto s = standardSwitches();
    change (s);
    return s;
}

inline program::FeatureSwitches withoutDrumming()
{
    return switchesWith ([] (auto& s) { s.Drumming = false; });
}

inline program::FeatureSwitches withoutEffects()
{
    return switchesWith ([] (auto& s) { s.QuelbraneAudioFx = false; });
}

inline program::FeatureSwitches videoEdition (bool drumming)
{
    return switchesWith ([drumming] (auto& s) {
        s.Stelloview = true;
        s.Drumming = drumming;
    });
}

inline program::FeatureSwitches pluginBuild()
{
    return switchesWith ([] (auto& s) { s.AudioPluginSpec = true; });
}

//==============================================================================
/** The parts' construction ("+name instance") and destruction ("-name instance") in the
    order they happened. Message thread. */
class PartsLog
{
public:
    void add (const std::string& event)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        events.push_back (event);
    }
    std::vector<std::string> get() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return events;
    }
    /** Position of the first event equal to it; -1 when absent. */
    int indexOf (const std::string& event) const
    {
        const auto all = get();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == event)
                return static_cast<int> (i);
        return -1;
    }
    void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        events.clear();
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> events;
};

/** A part as the factory hands it over: its identity, a "Poke" trigger (number 1) it
    counts and a "Level" output (number 2); added to the mapper (unless family is 0) and
    registered with the centre as a real part does. */
class PartDouble : public control::Controlled
{
public:
    static constexpr int pokeNumber = 1;
    static constexpr int levelNumber = 2;

    PartDouble (PartsLog& partsLog, DeviceMapper* mapper, int familyByte, int instanceByte, const juce::String& familyName)
        : log (partsLog), family (familyByte), instance (instanceByte), name ((familyName + juce::String (instanceByte)).toStdString())
    {
        setControlIdentity (control::ControlFamily ((std::uint8_t) family), control::ControlInstance ((std::uint8_t) instance), familyName);
        registerControl (new control::TriggerMethodInputControl<PartDouble> (*this, &PartDouble::poke), control::ControlNumber (pokeNumber),
                         "Poke", familyName + " poke", control::In, false);
        registerControl (new control::RealMethodOutputControl<PartDouble> (*this, &PartDouble::getLevel),
                         control::ControlNumber (levelNumber), "Level", familyName + " level", control::Out, false);
        if (mapper != nullptr && family != 0)
            mapper->addControlled (*this, (std::uint8_t) family, (std::uint8_t) instance);
        log.add ("+" + name);
    }

    /** Registers a part with the centre once it is whole, as a real part does at the end
        of its construction: the centre's registration thread queries it at once. */
    template <typename Part>
    static std::unique_ptr<Part> enrolled (std::unique_ptr<Part> part)
    {
        if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
            centre->registerControllable (part.get());
        return part;
    }

    ~PartDouble() override { log.add ("-" + name); }

    void poke() { ++pokes; }
    double getLevel() const { return instance / 100.0; }

    PartsLog& log;
    const int family, instance;
    const std::string name;
    std::atomic<int> pokes { 0 };
};

/** A focused pad whose target and recording state the test sets. */
class FocusedPadDouble final : public PartDouble, public quelbrane_engine::SessionFocusedPad
{
public:
    FocusedPadDouble (PartsLog& partsLog, DeviceMapper& mapper, int kind)
        : PartDouble (partsLog, &mapper, 5, kind + 1, "FocusedPad"), drum (kind == 1)
    {
    }

    control::Controlled& getControlled() override { return *this; }
    bool isDrum() const override { return drum; }
    bool isTargetAt (int column1, int row1) const override { return targetColumn1.load() == column1 && targetRow1.load() == row1; }
    bool isTargetRecording() const override { return recording.load(); }
    bool isTargetWaitingToRecord() const override { return waitingToRecord.load(); }
    bool isTargetActive() const override { return active.load(); }
    void focusDelayed (int column1, int row1) override
    {
        ++delayedFocuses;
        lastFocusColumn1 = column1;
        lastFocusRow1 = row1;
    }
    void focusNow (int column1, int row1) override
    {
        ++immediateFocuses;
        targetColumn1 = column1;
        targetRow1 = row1;
        lastFocusColumn1 = column1;
        lastFocusRow1 = row1;
    }
    void recordDrumHit (int index, bool pressed) override
    {
        ++drumHits;
        lastDrumHitIndex = index;
        lastDrumHitPressed = pressed;
    }
    void postOverdub (bool on) override
    {
        ++overdubPosts;
        lastOverdub = on;
    }
    void refreshTargetTracks() override { ++trackRefreshes; }
    void clearTarget() override
    {
        ++targetClears;
        targetColumn1 = 0;
        targetRow1 = 0;
    }
    void setFocusSuspended (bool on) override
    {
        suspended = on;
        ++suspensionChanges;
    }
    bool isFocusSuspended() const override { return suspended.load(); }
    void resetAdsrSelection() override { ++adsrSelectionResets; }

    const bool drum;
    std::atomic<int> targetColumn1 { 0 }, targetRow1 { 0 };
    std::atomic<bool> recording { false }, waitingToRecord { false }, active { false };
    std::atomic<int> delayedFocuses { 0 }, immediateFocuses { 0 }, lastFocusColumn1 { 0 }, lastFocusRow1 { 0 };
    std::atomic<int> drumHits { 0 }, lastDrumHitIndex { -1 };
    std::atomic<bool> lastDrumHitPressed { false };
    std::atomic<int> overdubPosts { 0 };
    std::atomic<bool> lastOverdub { false };
    std::atomic<int> trackRefreshes { 0 }, targetClears { 0 };
    std::atomic<bool> suspended { false };
    std::atomic<int> suspensionChanges { 0 }, adsrSelectionResets { 0 };
};

/** The preview pad: counts the pending launches it was asked to carry out. */
class PreviewPadDouble final : public PartDouble, public quelbrane_engine::SessionPreviewPad
{
public:
    PreviewPadDouble (PartsLog& partsLog, DeviceMapper& mapper) : PartDouble (partsLog, &mapper, 33, 1, "PreviewPad") {}

    control::Controlled& getControlled() override { return *this; }
    void carryOutPendingAction() override { ++pendingActionsCarriedOut; }
    bool isFreePlay() const override { return freePlay.load(); }

    std::atomic<int> pendingActionsCarriedOut { 0 };
    std::atomic<bool> freePlay { false };
};

/** A pad line: records every state it was given, in order, and answers the state the
    test sets as its previous one. */
class PadLineDouble final : public PartDouble, public quelbrane_engine::SessionPadLine
{
public:
    PadLineDouble (PartsLog& partsLog, DeviceMapper& mapper, int row) : PartDouble (partsLog, &mapper, 4, row + 1, "Line") {}
    ~PadLineDouble() override
    {
        if (onGone)
            onGone();
    }

    control::Controlled& getControlled() override { return *this; }
    bool setLineState (bool on) override
    {
        const std::lock_guard<std::mutex> lock (statesLock);
        states.push_back (on);
        return lineOn.exchange (on);
    }
    bool isLineOn() const override { return lineOn.load(); }

    std::vector<bool> getStates() const
    {
        const std::lock_guard<std::mutex> lock (statesLock);
        return states;
    }

    std::atomic<bool> lineOn { false };
    /** Called as the line goes (the session deletes its pad lines just before its pads). */
    std::function<void()> onGone;

private:
    mutable std::mutex statesLock;
    std::vector<bool> states;
};

/** The beat clock controller: starts, stops and rewinds the session's beat device under the
    session's callback lock (directly when already inside a block), and counts each call. */
class BeatControllerDouble final : public PartDouble, public quelbrane_engine::SessionBeatController
{
public:
    BeatControllerDouble (PartsLog& partsLog, DeviceMapper& mapper, quelbrane_engine::SessionBeatDevice& beatDevice)
        : PartDouble (partsLog, &mapper, 28, 1, "BeatClock"), device (beatDevice)
    {
    }

    control::Controlled& getControlled() override { return *this; }

    void runClock (bool run) override
    {
        ++(run ? starts : stops);
        withCallbackLock ([&] {
            if (run)
                device.startIfStopped();
            else
                device.stopIfRunning (false);
        });
    }

    void resetClock() override
    {
        ++resets;
        withCallbackLock ([&] { device.getBeatClock().reset(); });
    }

    void setTempo (double bpm) override
    {
        lastTempo = bpm;
        ++tempoSets;
    }
    void updateProgress() override { ++progressUpdates; }
    bool isAudioInputBpm() const override { return audioInputBpm.load(); }
    void setAudioInputBpm (bool on) override { audioInputBpm = on; }

    quelbrane_engine::SessionBeatDevice& device;
    std::atomic<int> starts { 0 }, stops { 0 }, resets { 0 }, tempoSets { 0 }, progressUpdates { 0 };
    std::atomic<double> lastTempo { 0.0 };
    std::atomic<bool> audioInputBpm { false };

private:
    template <typename Action>
    void withCallbackLock (Action&& action)
    {
        // The session's callback lock is re-entrant: a call from inside a block (the
        // render thread holds it) takes it again without waiting.
        auto* session = Session::getInstance();
        if (session == nullptr)
            return;
        const juce::ScopedLock lock (session->getCallbackLock());
        action();
    }
};

/** The autopilot: its running flag is the test's. */
class AutopilotDouble final : public quelbrane_engine::SessionAutopilot
{
public:
    explicit AutopilotDouble (PartsLog& partsLog) : log (partsLog) { log.add ("+Autopilot"); }
    ~AutopilotDouble() override { log.add ("-Autopilot"); }
    bool isRunning() const noexcept override { return running.load(); }
    void setRunning (bool run) override
    {
        running = run;
        runRequests.push_back (run);
    }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using quelbrane_engine::SessionAutopilot::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { blocks.fetch_add (1); }
    void restart() override
    {
        if (! running.load())
            return;
        setRunning (false);
        setRunning (true);
    }
    juce::StringArray getModelNames() const override { return modelNames; }
    juce::Array<int> getAdvanceChoices() const override { return { 4, 8, 16, 32, 64, 128 }; }
    void addModel (std::unique_ptr<quelbrane_engine::AutopilotModel> model) override
    {
        modelNames.add (model->getName());
        models.push_back (std::move (model));
    }
    void setGrid (quelbrane_engine::AutopilotGrid* newGrid) override { grid = newGrid; }
    void detachGrid() override
    {
        grid = nullptr;
        running = false;
    }

    PartsLog& log;
    std::atomic<bool> running { false };
    std::atomic<int> blocks { 0 };
    /** Every setRunning call in order (message thread). */
    std::vector<bool> runRequests;
    juce::StringArray modelNames;
    std::vector<std::unique_ptr<quelbrane_engine::AutopilotModel>> models;
    quelbrane_engine::AutopilotGrid* grid = nullptr;
};

/** The plug-in build's MIDI device: counts the blocks it was handed. */
class VstMidiDouble final : public PartDouble, public quelbrane_engine::SessionMidiInput
{
public:
    explicit VstMidiDouble (PartsLog& partsLog) : PartDouble (partsLog, nullptr, 0, 1, "VstMidi") {}
    void takeBlockMidi (juce::MidiBuffer&) override { blocks.fetch_add (1); }
    std::atomic<int> blocks { 0 };
};

/** The video edition's video object: hears the session's pad and grid changes and every
    loop pad's media changes, gives a set picture for a recording and says whether it takes
    the recordings over. */
class VideoDouble final : public PartDouble,
                          public quelbrane_engine::SessionListener,
                          public quelbrane_engine::SessionVideo,
                          public quelbrane_engine::Pad::Listener,
                          public vorx::RecorderListener
{
public:
    explicit VideoDouble (PartsLog& partsLog) : PartDouble (partsLog, nullptr, 0, 1, "Video") {}
    ~VideoDouble() override
    {
        if (onDeletion)
            onDeletion (this);
    }
    void recorderStateChanged (const vorx::RecorderState&) override { ++recorderStates; }
    /** Called as the double goes, with itself as the recorder knows it. */
    std::function<void (const vorx::RecorderListener*)> onDeletion;
    std::atomic<int> recorderStates { 0 };
    void padChanged (quelbrane_engine::Pad&, int column1, int row1) override
    {
        ++padChanges;
        lastColumn1 = column1;
        lastRow1 = row1;
    }
    void gridSizeChanged (int, int) override { ++gridChanges; }
    juce::Image extractPicture (const juce::File&) override
    {
        ++pictureRequests;
        return picture;
    }
    bool handlesRecordings() override { return recordingsHandled.load(); }
    juce::Image getPreviewImage (const juce::String& path, int stream, double position) override
    {
        const std::lock_guard<std::mutex> lock (previewMutex);
        previewRequests.push_back ({ path, stream, position });
        return previewPicture;
    }
    struct PreviewRequest
    {
        juce::String path;
        int stream = 0;
        double position = 0.0;
    };
    /** The preview requests, in order, and the picture they get (set before asking). */
    std::vector<PreviewRequest> previewRequests;
    std::mutex previewMutex;
    juce::Image previewPicture;
    void mediaChanged (quelbrane_engine::Pad& pad) override { padsWithMediaChanges.insert (&pad); }
    /** The pads that told a media change (message thread). */
    std::set<quelbrane_engine::Pad*> padsWithMediaChanges;
    std::atomic<int> padChanges { 0 }, gridChanges { 0 }, lastColumn1 { 0 }, lastRow1 { 0 };
    juce::Image picture;
    std::atomic<int> pictureRequests { 0 };
    std::atomic<bool> recordingsHandled { false };
};

/** An effect slot: records the pack rows it was given ("table|id", in order). */
class FxDouble final : public PartDouble, public quelbrane_engine::PackRowTarget
{
public:
    FxDouble (PartsLog& partsLog, DeviceMapper& mapper, int slot) : PartDouble (partsLog, &mapper, 31, slot + 1, "Fx") {}
    void attachPackRow (const samples::Database::ItemPtr& row) override
    {
        if (row != nullptr)
            attachedRows.add (row->getTable() + "|" + juce::String (row->getId()));
    }
    juce::StringArray attachedRows;
};

/** The focused effect: records the slots it was told to follow. */
class FocusedFxDouble final : public PartDouble, public quelbrane_engine::FocusedFxTarget
{
public:
    FocusedFxDouble (PartsLog& partsLog, DeviceMapper& mapper) : PartDouble (partsLog, &mapper, 32, 1, "FocusedFx") {}
    void focusSlot (int slot) override { focusedSlots.push_back (slot); }
    std::vector<int> focusedSlots;
};

/** The pack library: records the details asked for, and imports a file as a "sampleTracks"
    row named after it (files whose name contains "unreadable" fail). Imports may come
    from any thread. */
class CollectionDouble final : public PartDouble, public quelbrane_engine::SessionPackLibrary
{
public:
    CollectionDouble (PartsLog& partsLog, DeviceMapper& mapper) : PartDouble (partsLog, &mapper, 29, 1, "Collection") {}

    void showPackDetails (const juce::String& packIdText) override { detailsShown.add (packIdText); }

    std::unique_ptr<ImportContext> beginImport() override
    {
        ++importsBegun;
        return std::make_unique<ImportContext>();
    }

    std::int64_t importFile (ImportContext&, const juce::File& file) override
    {
        {
            const std::lock_guard<std::mutex> lock (importLock);
            imported.add (file.getFullPathName());
        }
        if (file.getFileName().contains ("unreadable"))
            return -1;
        auto* db = samples::Collection::getInstance().getDatabase();
        return db != nullptr ? db->insertOrFail ("sampleTracks", { { "name", file.getFileNameWithoutExtension() },
                                                                   { "filePath", file.getFullPathName() } })
                             : -1;
    }

    juce::StringArray getImported() const
    {
        const std::lock_guard<std::mutex> lock (importLock);
        return imported;
    }

    juce::StringArray detailsShown;
    std::atomic<int> importsBegun { 0 };

private:
    mutable std::mutex importLock;
    juce::StringArray imported;
};

/** The windows and alerts: records every request (message thread). */
class WindowsDouble final : public quelbrane_engine::SessionWindows
{
public:
    struct Alert
    {
        AlertKind kind;
        juce::String title, text, button;
    };

    void showPreferences (bool show) override
    {
        preferencesShown = show;
        preferencesRequests.push_back (show);
    }
    bool isPreferencesShown() const override { return preferencesShown; }
    void openStore() override
    {
        ++storeOpenings;
        storeVisible = true;
    }
    void closeStore() override
    {
        ++storeClosings;
        storeVisible = false;
    }
    bool isStoreVisible() const override { return storeVisible; }
    void showStoreItem (int item) override { storeItems.push_back (item); }
    void showAlert (AlertKind kind, const juce::String& title, const juce::String& text, const juce::String& button) override
    {
        alerts.push_back ({ kind, title, text, button });
    }

    std::atomic<bool> preferencesShown { false }, storeVisible { false };
    std::vector<bool> preferencesRequests;
    int storeOpenings = 0, storeClosings = 0;
    std::vector<int> storeItems;
    std::vector<Alert> alerts;
};

/** Makes every part as a double and keeps a pointer to each for the test (valid while the
    session lives); after useRealParts, the beat clock controller, the focused and preview
    pads and the pad lines are the program's own (made by SessionPartsFactory, without
    pointers kept here: the test reaches them through the session). */
class PartsDouble final : public quelbrane_engine::SessionParts
{
public:
    void useRealParts (quelbrane_engine::SessionPartsFactory::TimelineMaker timelineMaker = {})
    {
        realParts = std::make_unique<quelbrane_engine::SessionPartsFactory> (std::move (timelineMaker));
    }
    bool hasRealParts() const noexcept { return realParts != nullptr; }

    std::unique_ptr<quelbrane_engine::SessionBeatController> createBeatDeviceController (Session& session, DeviceMapper& mapper,
                                                                                         quelbrane_engine::SessionBeatDevice& device) override
    {
        if (realParts != nullptr)
            return realParts->createBeatDeviceController (session, mapper, device);
        auto made = PartDouble::enrolled (std::make_unique<BeatControllerDouble> (log, mapper, device));
        beatController = made.get();
        return made;
    }
    std::unique_ptr<quelbrane_engine::SessionFocusedPad> createFocusedPad (quelbrane_engine::PadSession& session, DeviceMapper& mapper, int kind) override
    {
        if (realParts != nullptr)
            return realParts->createFocusedPad (session, mapper, kind);
        auto made = PartDouble::enrolled (std::make_unique<FocusedPadDouble> (log, mapper, kind));
        focusedPads[kind == 1 ? 1 : 0] = made.get();
        return made;
    }
    std::unique_ptr<quelbrane_engine::SessionPreviewPad> createPreviewPad (quelbrane_engine::PadSession& session, DeviceMapper& mapper,
                                                                           quelbrane_engine::PadAudioProcessor& processor) override
    {
        previewProcessor = &processor;
        if (realParts != nullptr)
            return realParts->createPreviewPad (session, mapper, processor);
        auto made = PartDouble::enrolled (std::make_unique<PreviewPadDouble> (log, mapper));
        previewPad = made.get();
        return made;
    }
    std::unique_ptr<quelbrane_engine::SessionPadLine> createPadLine (quelbrane_engine::PadSession& session, DeviceMapper& mapper, int row,
                                                                     const std::vector<quelbrane_engine::Pad*>& pads) override
    {
        padLineRows.push_back (pads);
        if (realParts != nullptr)
            return realParts->createPadLine (session, mapper, row, pads);
        auto made = PartDouble::enrolled (std::make_unique<PadLineDouble> (log, mapper, row));
        padLines.push_back (made.get());
        return made;
    }
    std::unique_ptr<control::Controlled> createFx (Session& session, DeviceMapper& mapper, int slot) override
    {
        if (realEffectSlots)
            return issueParts.createFx (session, mapper, slot);
        auto made = PartDouble::enrolled (std::make_unique<FxDouble> (log, mapper, slot));
        fxSlots.push_back (made.get());
        return made;
    }
    std::unique_ptr<control::Controlled> createFocusedFx (Session& session, DeviceMapper& mapper) override
    {
        if (realEffectSlots)
            return issueParts.createFocusedFx (session, mapper);
        auto made = PartDouble::enrolled (std::make_unique<FocusedFxDouble> (log, mapper));
        focusedFx = made.get();
        return made;
    }
    std::unique_ptr<control::Controlled> createCollection (DeviceMapper& mapper) override
    {
        if (collectionMaker)
            return collectionMaker (mapper);
        auto made = PartDouble::enrolled (std::make_unique<CollectionDouble> (log, mapper));
        collection = made.get();
        return made;
    }
    std::unique_ptr<control::Controlled> createRecorderControllable (Session& session, DeviceMapper& mapper) override
    {
        if (realRecorder)
            return issueParts.createRecorderControllable (session, mapper);
        return PartDouble::enrolled (std::make_unique<PartDouble> (log, &mapper, 30, 1, "Recorder"));
    }
    std::unique_ptr<control::Controlled> createControlLearning (DeviceMapper& mapper) override
    {
        return PartDouble::enrolled (std::make_unique<PartDouble> (log, &mapper, 34, 1, "ControlLearning"));
    }
    std::unique_ptr<control::Controlled> createVstMidi (DeviceMapper&) override
    {
        auto made = PartDouble::enrolled (std::make_unique<VstMidiDouble> (log));
        vstMidi = made.get();
        return made;
    }
    std::unique_ptr<control::Controlled> createVideo (DeviceMapper&) override
    {
        auto made = PartDouble::enrolled (std::make_unique<VideoDouble> (log));
        video = made.get();
        return made;
    }
    std::unique_ptr<quelbrane_engine::SessionAutopilot> createAutopilot (Session& session, quelbrane_engine::BeatClock& clock) override
    {
        if (realAutopilot)
            return issueParts.createAutopilot (session, clock);
        auto made = std::make_unique<AutopilotDouble> (log);
        autopilot = made.get();
        return made;
    }

    /** The program's effect slots and focused effect, recorder controllable and autopilot
        instead of their doubles (set before the session is built). */
    bool realEffectSlots = false, realRecorder = false, realAutopilot = false;
    /** Makes the program's pack library instead of its double (set before the session is
        built); `collection` then stays null. */
    std::function<std::unique_ptr<control::Controlled> (DeviceMapper&)> collectionMaker;

    PartsLog log;
    BeatControllerDouble* beatController = nullptr;
    std::vector<FxDouble*> fxSlots;
    FocusedFxDouble* focusedFx = nullptr;
    CollectionDouble* collection = nullptr;
    std::array<FocusedPadDouble*, 2> focusedPads {};
    AutopilotDouble* autopilot = nullptr;
    VstMidiDouble* vstMidi = nullptr;
    VideoDouble* video = nullptr;
    quelbrane_engine::PadAudioProcessor* previewProcessor = nullptr;
    PreviewPadDouble* previewPad = nullptr;
    std::vector<std::vector<quelbrane_engine::Pad*>> padLineRows;
    std::vector<PadLineDouble*> padLines;

private:
    std::unique_ptr<quelbrane_engine::SessionPartsFactory> realParts;
    // Makes the program's parts the flags above ask for.
    quelbrane_engine::SessionPartsFactory issueParts;
};

/** Records what the alert was asked to show. */
class MissingFilesAlertDouble final : public quelbrane_engine::MissingFilesAlert
{
public:
    void show (const juce::StringArray& paths) override { shown.push_back (paths); }
    std::vector<juce::StringArray> shown;
};

/** The engine settings keys with the program's defaults. */
class EngineSettingsProviderDouble final : public settings::SettingsProvider
{
public:
    EngineSettingsProviderDouble()
    {
        namespace keys = quelbrane_engine::engine_settings;
        defaults = {
            { keys::exclusiveColumnMode, { "Exclusive Column Mode", settings::PropertyValue (1) } },
            { keys::oneShotRetriggerMode, { "One Shot Retrigger Mode", settings::PropertyValue (false) } },
            { keys::midiVelocityEnabled, { "MIDI Velocity Enabled", settings::PropertyValue (false) } },
            { keys::masterClockNumBeats, { "Master Clock Num Beats", settings::PropertyValue (0) } },
            { keys::drumPadRecordingMode, { "Drum Pad Recording Mode", settings::PropertyValue (0) } },
            { keys::recordLengthInBeats, { "recLengthInBeats", settings::PropertyValue (16) } },
            { keys::recordOverdub, { "recOverdub", settings::PropertyValue (true) } },
            { keys::syncWithHost, { "Sync with Host", settings::PropertyValue (false) } },
            { keys::adsrEditSnap, { "ADSR edit snap", settings::PropertyValue (1) } },
            { keys::reactToAudioInput, { "Generators React to Audio Input Features", settings::PropertyValue (false) } },
            { keys::metronomeSound, { "Metronome Sound", settings::PropertyValue (0) } },
            { keys::focusPadOnPlay, { "Focus Pad On Play", settings::PropertyValue (false) } },
            { keys::recordBasePath, { "recBasePath", settings::PropertyValue (juce::String()) } },
            { keys::recordAudioFormat, { "recAudioFormat", settings::PropertyValue (0) } },
            { keys::autopilotPattern, { "Autopilot Pattern", settings::PropertyValue (0) } },
            { keys::autopilotAdvanceSpeed, { "Autopilot Advance Speed", settings::PropertyValue (1) } },
            { keys::autopilotMaxPlayingPads, { "Autopilot Max Number of Playing Pads", settings::PropertyValue (1) } },
            // One render thread (the program's 0 follows the machine), so that the session's
            // tests render as the engine's do unless they ask for more.
            { keys::renderThreads, { "Render Threads", settings::PropertyValue (1) } },
        };
    }

    int getNumKeys() const override { return static_cast<int> (defaults.size()); }
    void getKeys (juce::Array<int>& keys) const override
    {
        for (const auto& [key, entry] : defaults)
            keys.add (key);
    }
    void declareKey (int key, settings::SettingsRegistrar& registrar) const override
    {
        if (const auto found = defaults.find (key); found != defaults.end())
            registrar.declare (found->second.first, found->second.second);
    }

    /** Changes a default before the provider is added. */
    void setDefault (int key, const settings::PropertyValue& value) { defaults[key].second = value; }

private:
    std::map<int, std::pair<juce::String, settings::PropertyValue>> defaults;
};

/** The main editor: last in the control chain, with one control of its own ("Show", family
    40) it counts. */
class MainEditorDouble final : public control::Controlled
{
public:
    static constexpr int family = 40;

    MainEditorDouble()
    {
        setControlIdentity (control::ControlFamily ((std::uint8_t) family), control::ControlInstance (1), "Editor");
        registerControl (new control::TriggerMethodInputControl<MainEditorDouble> (*this, &MainEditorDouble::show), control::ControlNumber (1),
                         "Show", "", control::In, false);
    }
    void show() { ++shows; }
    std::atomic<int> shows { 0 };
};

//==============================================================================
/** A whole session on the test's (message) thread. Timers made while the rig is built run on
    a manual timer source: `advanceTimers` runs them (the pad event relay, the meters, the
    beat device's progress). Build one rig at a time. */
class SessionTestRig
{
public:
    struct Options
    {
        bool withParts = true;
        bool withSettings = true;
        bool withCentre = true;
        /** Called after the collection is set up and before the session is built. */
        std::function<void (SessionTestRig&)> beforeSession;
        /** Whether Shift is held while the session is built. */
        bool shiftHeld = false;
        /** The session's windows instead of the rig's double; null for the double. */
        quelbrane_engine::SessionWindows* windows = nullptr;
        /** The program's own beat clock controller, focused and preview pads and pad lines
            instead of their doubles. */
        bool realParts = false;
        /** With realParts: the focused pads' waveform editors; empty for none. */
        quelbrane_engine::SessionPartsFactory::TimelineMaker timelineMaker;
        /** The program's effect slots (and focused effect), recorder controllable and
            autopilot instead of their doubles. */
        bool realEffectSlots = false;
        bool realRecorder = false;
        bool realAutopilot = false;
        /** The session's seed for the animations' pick and the autopilot's generators. */
        std::optional<std::int64_t> randomSeed;
        /** The data-source registry exists before the session is built (and goes after it). */
        bool withDataSources = false;
    };

    explicit SessionTestRig (const program::FeatureSwitches& buildSwitches = standardSwitches()) : SessionTestRig (buildSwitches, Options {}) {}

    SessionTestRig (const program::FeatureSwitches& buildSwitches, const Options& options) : switches (buildSwitches)
    {
        if (options.withCentre)
            centre = std::make_unique<control::ControlCenter>();
        if (options.withSettings)
        {
            // Recordings land in the temporary folder.
            settingsProvider.setDefault (quelbrane_engine::engine_settings::recordBasePath,
                                         settings::PropertyValue (temp.folder.getFullPathName()));
            settingsManager = std::make_unique<settings::SettingsManager>();
            settingsManager->addProvider (settingsProvider);
        }

        auto& samplesCollection = samples::Collection::getInstance();
        samplesCollection.setUserFolder (temp.folder);
        samples::Edition edition;
        edition.programVersion = "3.2.1";
        edition.video = switches.Stelloview;
        edition.drummingGrid = switches.Drumming;
        samplesCollection.setEdition (edition);
        samplesCollection.setBusyTimeoutMs (50);

        if (options.beforeSession)
            options.beforeSession (*this);
        if (options.realParts)
            parts.useRealParts (options.timelineMaker);
        parts.realEffectSlots = options.realEffectSlots;
        parts.realRecorder = options.realRecorder;
        parts.realAutopilot = options.realAutopilot;
        if (options.withDataSources)
            sorvane::DataSourceRegistry::getInstance();

        quelbrane_engine::SessionEnvironment environment;
        environment.switches = switches;
        environment.controlCenter = centre.get();
        environment.settingsManager = settingsManager.get();
        environment.parts = options.withParts ? &parts : nullptr;
        environment.missingFilesAlert = &alert;
        environment.windows = options.windows != nullptr ? options.windows : &windows;
        environment.applicationName = "Quelbrane Test";
        environment.isShiftHeld = [held = options.shiftHeld] { return held; };
        environment.isRowGestureHeld = [this] { return rowGestureHeld.load(); };
        environment.randomSeed = options.randomSeed;
        session = std::make_unique<Session> (&editor, environment);
    }

    ~SessionTestRig()
    {
        session.reset();
        // The registry the session's parts made or found goes with the test.
        sorvane::DataSourceRegistry::deleteInstance();
        // The process-wide recorder the real recorder controllable set up goes with the test.
        if (parts.realRecorder)
            vorx::Recorder::deleteInstance();
        if (centre != nullptr)
            centre->unregisterControllable (&editor);
        samples::Collection::deleteInstance();
        if (settingsManager != nullptr)
            settingsManager->removeProvider (settingsProvider);
        settingsManager.reset();
        centre.reset();
    }

    SessionTestRig (const SessionTestRig&) = delete;
    SessionTestRig& operator= (const SessionTestRig&) = delete;

    quelbrane_engine::SessionAudioProcessor& processor() { return session->getAudioProcessor(); }
    quelbrane_engine::BeatClock& clock() { return processor().getSessionClock(); }

    /** Prepares the session processor (the drum pad processors with it) for offline blocks
        of blockSize, with the whole grid in use as a loaded pack of N x N pads would have it:
        the drum pads without media sound through their default channels (the left half of
        the drumming grid through column 1, the right half through column N). */
    void prepare (int blockSize = 512, double rate = 44100.0)
    {
        const int n = session->getFeatures().getGridSize();
        session->setLoadedGrid (n, n);
        processor().prepareToPlay (rate, blockSize);
        if (auto* grid = session->getDrummingGrid())
            grid->assignDefaultChannels();
        buffer.setSize (2, blockSize);
    }

    /** One session block on this thread (the processor marks it as the audio thread); drum
        pads sound through the drum columns of their channels. */
    juce::AudioBuffer<float>& render()
    {
        buffer.clear();
        midi.clear();
        processor().processBlock (buffer, midi);
        ++blocksRendered;
        return buffer;
    }

    void renderBlocks (int count)
    {
        for (int i = 0; i < count; ++i)
            render();
    }

    /** Moves the manual timers on (the pad event relay every 10 ms, the meters every 33 ms). */
    void advanceTimers (double milliseconds) { timers.advance (milliseconds); }

    /** Gives the pad processor of loop pad (column, row) a constant stereo media of level
        (8 s at 44.1 kHz, 120 bpm, 16 beats), bypassing the pad's own media loading. */
    quelbrane_engine::PadAudioProcessor* loadConstantPad (int column, int row, float level)
    {
        auto* group = processor().getGroupProcessor (column);
        auto* pad = group != nullptr ? group->getPad (row) : nullptr;
        if (pad == nullptr)
            return nullptr;
        auto reader = std::make_unique<graph_test::FunctionReader> ("Constant", 44100.0, 44100 * 8,
                                                                    [level] (int, juce::int64) { return level; });
        pad->setMedia (session->createMediaSource (std::move (reader)), false, 120.0, 16);
        return pad;
    }

    /** Loads a generated WAV of a constant level through the pad's own media loading (the
        pad then knows it has media and plays when pressed) and gives the pad a play mode
        (without a pack row it has none). */
    quelbrane_engine::Pad* loadPadWav (int column, int row, float level, double seconds = 2.0,
                                       int playMode = quelbrane_engine::Pad::loopMode)
    {
        auto* pad = session->getPad (column, row);
        if (pad == nullptr)
            return nullptr;
        const auto name = "pad-" + juce::String (column) + "-" + juce::String (row) + "-" + juce::String (level) + ".wav";
        pad->loadMedia (writeWav (name, seconds, level).getFullPathName());
        EXPECT_TRUE (pad_load_wait::waitForPadLoad (*pad));
        pad->setPlayModeId (playMode);
        return pad;
    }

    /** Writes a stereo 16-bit WAV of a constant level into the temporary folder. */
    juce::File writeWav (const juce::String& name, double seconds, float level, double rate = 44100.0)
    {
        const auto file = temp.file (name);
        file.deleteFile();
        juce::AudioBuffer<float> samples (2, static_cast<int> (seconds * rate));
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (samples.getWritePointer (c), level, samples.getNumSamples());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 16, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
        return file;
    }

    /** The main editor's control, for commands that must reach the end of the chain. */
    static control::ControlAddress editorAddress()
    {
        return control::ControlAddress (control::ControlFamily ((std::uint8_t) MainEditorDouble::family), control::ControlInstance (1),
                                        control::ControlSubIndex (0), control::ControlNumber (1));
    }

    // Declared first: every timer made while the rig is built binds to this source.
    core::ManualTimerSource timers;
    core::ScopedTimerSource timerScope { timers };

    const program::FeatureSwitches switches;
    quelbrane_testing::TempFolder temp;
    std::unique_ptr<control::ControlCenter> centre;
    EngineSettingsProviderDouble settingsProvider;
    std::unique_ptr<settings::SettingsManager> settingsManager;
    PartsDouble parts;
    MissingFilesAlertDouble alert;
    WindowsDouble windows;
    MainEditorDouble editor;
    /** Whether the row-launch gesture (Shift, Ctrl or Alt with a mouse button down) is held;
        the session reads it on any thread. */
    std::atomic<bool> rowGestureHeld { false };
    std::unique_ptr<Session> session;

    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int blocksRendered = 0;
};
} // namespace session_rig
