#pragma once

#include "engine/pads/FocusedPad.h"
#include "engine/pads/PadLine.h"
#include "engine/graph/processors/SampleEnvelope.h"
#include "engine/pads/tests/PadTestSupport.h"
#include "skin/core/DataSourceRegistry.h"
#include "skin/core/LayoutManager.h"
#include "testing/TempFolder.h"

#include <functional>
#include <map>
#include <thread>
#include <utility>

namespace focused_pad_test
{
using quelbrane_engine::FocusedPad;
using quelbrane_engine::Pad;

/** A pad of the test grid that records every command the control chain hands it; with
    apply off it takes them without acting (so any control may be sent). Any thread. */
class SpyTargetPad : public Pad
{
public:
    using Pad::Pad;

    bool handleAction (const control::ControlCommand& command, const control::Modifiers& modifiers) override
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            received.push_back (command);
        }
        // With a watcher: this pad must be its target now, and the address its own.
        if (auto* focused = watcher.load())
        {
            control::ControlFamily family;
            control::ControlInstance instance;
            juce::String familyName;
            getControlIdentity (family, instance, familyName);
            const auto& address = command.getAddress();
            if (focused->getTarget() != this || address.getFamily().getValue() != family.getValue()
                || address.getInstance().getValue() != instance.getValue())
                ++misdelivered;
            ++watchedActions;
        }
        return apply.load() ? Pad::handleAction (command, modifiers) : true;
    }

    std::vector<control::ControlCommand> takeReceived()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::exchange (received, {});
    }

    // The slots the focused pad forwards, counted, then the pad's own behaviour.
    void refreshMediaStates() override
    {
        ++refreshCalls;
        Pad::refreshMediaStates();
    }
    void setEnvelope (const quelbrane_engine::ClampedSampleEnvelope& newEnvelope) override
    {
        ++envelopeCalls;
        Pad::setEnvelope (newEnvelope);
    }
    void setStartEnd (double start, double end) override
    {
        ++startEndCalls;
        lastStart = start;
        lastEnd = end;
        Pad::setStartEnd (start, end);
    }
    /** insertAnswer when set (not 0), else the pad's own insertion. */
    std::int64_t insertRecordedTrack() override
    {
        ++insertCalls;
        return insertAnswer.load() != 0 ? insertAnswer.load() : Pad::insertRecordedTrack();
    }

    std::atomic<bool> apply { true };
    std::atomic<FocusedPad*> watcher { nullptr };
    std::atomic<int> misdelivered { 0 }, watchedActions { 0 };
    std::atomic<int> refreshCalls { 0 }, envelopeCalls { 0 }, startEndCalls { 0 }, insertCalls { 0 };
    std::atomic<std::int64_t> insertAnswer { 0 };
    std::atomic<double> lastStart { -1.0 }, lastEnd { -1.0 };

private:
    std::mutex lock;
    std::vector<control::ControlCommand> received;
};

/** The session double of the focused-pad tests: a grid of pads it finds by position, the
    loaded pack's size, its device-mapper entries by family and instance, its listeners, and
    records of the row-launch services (focus suspension, clock-start hold). */
class FocusGridSession : public pad_session_test::PadSessionDouble
{
public:
    using PadSessionDouble::PadSessionDouble;

    Pad* findPad (int column, int row) override
    {
        const auto found = grid.find ({ column, row });
        return found != grid.end() ? found->second : nullptr;
    }
    int getLoadedColumnCount() override { return loadedColumns.load(); }
    int getLoadedRowCount() override { return loadedRows.load(); }
    void addControlled (control::Controlled& controlled, int family, int instance) override
    {
        PadSessionDouble::addControlled (controlled, family, instance);
        // What a line holds the moment it can be reached by address.
        if (auto* line = dynamic_cast<quelbrane_engine::PadLine*> (&controlled))
            linePadsWhenAdded[instance] = line->getPads().size();
        const std::lock_guard<std::mutex> guard (entriesLock);
        entries[{ family, instance }] = &controlled;
    }
    control::Controlled* findControlled (int family, int instance)
    {
        const std::lock_guard<std::mutex> guard (entriesLock);
        const auto found = entries.find ({ family, instance });
        return found != entries.end() ? found->second : nullptr;
    }
    void addSessionListener (quelbrane_engine::SessionListener& listener) override { sessionListeners.push_back (&listener); }
    void removeSessionListener (quelbrane_engine::SessionListener& listener) override
    {
        sessionListeners.erase (std::remove (sessionListeners.begin(), sessionListeners.end(), &listener), sessionListeners.end());
    }
    void setFocusSuspended (int kind, bool on) override
    {
        ++suspensionCalls;
        if (auto* focused = focusedPads[kind == 1 ? 1 : 0].load())
            focused->setFocusSuspended (on);
    }
    void holdClockStart (bool held) override
    {
        (held ? clockHolds : clockReleases)++;
        logLaunch (held ? "hold" : "release");
    }
    void focusPad (int column1, int row1) override
    {
        PadSessionDouble::focusPad (column1, row1);
        logLaunch ("press " + juce::String (column1) + "," + juce::String (row1));
    }
    void focusPadNow (int column1, int row1) override
    {
        PadSessionDouble::focusPadNow (column1, row1);
        logLaunch ("focus " + juce::String (column1) + "," + juce::String (row1));
    }
    /** The row-launch steps seen here, each with the focused pads' suspension at that
        moment ("loop"/"drum" when suspended). */
    std::vector<juce::String> takeLaunchLog()
    {
        const std::lock_guard<std::mutex> guard (launchLogLock);
        return std::exchange (launchLog, {});
    }
    bool isRowGestureHeld() override
    {
        if (onGestureAsked)
            onGestureAsked();
        return rowGestureHeld.load();
    }
    /** With askFocusedPads, as the session answers: the focused pad of the kind says. */
    bool isPadFocused (int index, int column, int row) override
    {
        if (! askFocusedPads.load())
            return PadSessionDouble::isPadFocused (index, column, row);
        auto* focused = index == 0 || index == 1 ? focusedPads[(size_t) index].load() : nullptr;
        return focused != nullptr && focused->isTargetAt (column + 1, row + 1);
    }
    juce::File getRecordingsFolder() override { return recordingsFolder; }
    /** Takes every recording (the recorder itself is not part of these tests). */
    bool startPadRecorder (quelbrane_engine::PadAudioProcessor&, std::unique_ptr<juce::OutputStream>, int, bool, int, double) override
    {
        ++recorderStarts;
        return true;
    }
    bool launchRow (int, bool) override
    {
        ++rowLaunches;
        return false;
    }
    void resetFocusedAdsrSelection (int kind) override
    {
        if (auto* focused = focusedPads[kind == 1 ? 1 : 0].load())
            focused->resetAdsrSelection();
    }

    std::map<std::pair<int, int>, Pad*> grid;
    std::atomic<int> loadedColumns { 4 }, loadedRows { 4 };
    std::array<std::atomic<FocusedPad*>, 2> focusedPads {};
    std::vector<quelbrane_engine::SessionListener*> sessionListeners;
    std::map<int, std::size_t> linePadsWhenAdded;
    std::atomic<int> suspensionCalls { 0 }, clockHolds { 0 }, clockReleases { 0 }, rowLaunches { 0 };
    std::atomic<bool> rowGestureHeld { false };
    /** Called on the asking thread each time a pad's "State" asks for the row gesture; set
        before any thread runs. */
    std::function<void()> onGestureAsked;
    std::atomic<bool> askFocusedPads { false };
    std::atomic<int> recorderStarts { 0 };
    juce::File recordingsFolder;

private:
    void logLaunch (juce::String step)
    {
        for (int kind = 0; kind < 2; ++kind)
            if (auto* focused = focusedPads[(size_t) kind].load(); focused != nullptr && focused->isFocusSuspended())
                step << (kind == 0 ? " loop" : " drum");
        const std::lock_guard<std::mutex> guard (launchLogLock);
        launchLog.push_back (step);
    }

    std::mutex launchLogLock;
    std::vector<juce::String> launchLog;
    std::mutex entriesLock;
    std::map<std::pair<int, int>, control::Controlled*> entries;
};

/** The head of the control chain: values come from the controllable registered under the
    address's family and instance; every other "ctl" address answers a trigger, so the
    centre delivers every state posted. */
class FocusGridRoot : public control::Controlled
{
public:
    explicit FocusGridRoot (FocusGridSession& s) : session (s) {}

    bool getControlValue (const control::ControlAddress& address, control::ControlValue& value) override
    {
        if (address.getSpace() != control::ControlAddress::Control)
            return false;
        if (auto* owner = session.findControlled (address.getFamily().getValue(), address.getInstance().getValue()))
            if (owner->getControlValue (address, value))
                return true;
        value = control::ControlValue::trigger();
        return true;
    }
    bool isEnabled (const control::ControlAddress&) override { return true; }

private:
    FocusGridSession& session;
};

/** What the focused pad told its waveform editor, in order, with the thread it came on. */
class RecordingTimeline : public quelbrane_engine::FocusedPadTimeline
{
public:
    explicit RecordingTimeline (bool withComponent = false)
    {
        if (withComponent)
            component = std::make_unique<juce::Component>();
    }

    juce::Component* getComponent() override { return component.get(); }
    void setOwner (FocusedPad& focused) override
    {
        owner = &focused;
        note ("owner");
    }
    void setPlayCursor (double position) override { note ("cursor " + juce::String (position)); }
    void setLoopRegion (double start, double length) override { note ("region " + juce::String (start) + " " + juce::String (length)); }
    void setMedia (const juce::String& path, bool video, bool audio, bool sequence) override
    {
        note ("media " + path + " " + juce::String ((int) video) + juce::String ((int) audio) + juce::String ((int) sequence));
    }
    void setReversed (bool reversed) override { note ("reversed " + juce::String ((int) reversed)); }
    void setEnvelope (const quelbrane_engine::ClampedSampleEnvelope&) override { note ("envelope"); }
    void setAdsrEditorAllowed (bool allowed) override { note ("adsr " + juce::String ((int) allowed)); }
    void setSelectedAdsrProperty (int property) override { note ("select " + juce::String (property)); }
    void setEditLoopBpmMode (bool on) override { note ("editLoop " + juce::String ((int) on)); }

    juce::StringArray calls;
    FocusedPad* owner = nullptr;
    bool allOnMessageThread = true;

private:
    void note (const juce::String& call)
    {
        allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        calls.add (call);
    }

    std::unique_ptr<juce::Component> component;
};

/** A control centre, a session double and a grid of spy pads (loop pads at (c, r) for c, r
    below columns and rows, drum pads after them when the build has the drumming grid),
    registered with the centre; focused pads made on it are deleted first. Message thread. */
struct FocusGrid
{
    explicit FocusGrid (quelbrane_engine::SessionFeatures features = {}, int columns = 4, int rows = 4)
        : session (graph, features), root (session)
    {
        log.centre->setRootControllable (&root);
        const int n = features.getGridSize();
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < rows; ++r)
            {
                addPad (c, Pad::loopPad, r);
                if (features.drumming)
                    addPad (n + c, Pad::drumPad, r);
            }
        session.loadedColumns = columns;
        session.loadedRows = rows;
    }

    ~FocusGrid()
    {
        // The centre's delivery thread asks the root, which reaches the pads: it goes back
        // to the log's own root (waiting for calls under way) before any pad goes.
        log.centre->setRootControllable (&log.root);
        focused.clear();
        sorvane::DataSourceRegistry::deleteInstance();
        sorvane::LayoutManager::deleteInstance();
    }

    /** A focused pad of the kind on this grid; its timeline, when given, is kept in `timeline`. */
    FocusedPad& makeFocused (int kind, bool withTimeline = true, bool withComponent = false)
    {
        std::unique_ptr<RecordingTimeline> made;
        if (withTimeline)
        {
            made = std::make_unique<RecordingTimeline> (withComponent);
            timelines[(size_t) kind] = made.get();
        }
        focused.push_back (std::make_unique<FocusedPad> (session, kind, std::move (made)));
        session.focusedPads[(size_t) kind] = focused.back().get();
        return *focused.back();
    }

    SpyTargetPad& loop (int column, int row) { return *static_cast<SpyTargetPad*> (session.grid.at ({ column, row })); }
    SpyTargetPad& drum (int column, int row)
    {
        return *static_cast<SpyTargetPad*> (session.grid.at ({ column + session.getFeatures().getGridSize(), row }));
    }

    /** A "ctl" command to (family, instance, number). */
    static control::ControlCommand command (int family, int instance, int number, const control::ControlAction& action)
    {
        return control::ControlCommand (control::ControlAddress (control::ControlFamily (static_cast<std::uint8_t> (family)),
                                                                 control::ControlInstance (static_cast<std::uint8_t> (instance)),
                                                                 control::ControlSubIndex (0),
                                                                 control::ControlNumber (static_cast<std::uint16_t> (number))),
                                        action);
    }

    pad_session_test::PadStateLog log;
    graph_test::FakeGraphSession graph;
    FocusGridSession session;
    FocusGridRoot root;
    std::vector<std::unique_ptr<SpyTargetPad>> pads;
    std::array<RecordingTimeline*, 2> timelines {};
    std::vector<std::unique_ptr<FocusedPad>> focused;

private:
    void addPad (int column, int kind, int row)
    {
        pads.push_back (std::make_unique<SpyTargetPad> (session, column, kind, row));
        pads.back()->registerControls();
        session.grid[{ column, row }] = pads.back().get();
    }
};
/** Loop rows of real pads on processors of one graph session (rows 2, 3... with `columns`
    pads each), media loaded, the clock running at 120 bpm and every pad quantised to one
    beat in LOOP mode; a pad line over each row (`line` is row 2's). Message thread; render
    runs the blocks on it as the audio thread. */
struct PlayingRow
{
    explicit PlayingRow (int columns = 3, int rowCount = 1) : session (graph)
    {
        session.recordingsFolder = temp.folder;
        graph.clock.setTempo (120.0, false);
        const auto media = pad_session_test::writePadLevelWav (temp.folder, 44100.0, 44100 * 20, 0.5f).getFullPathName();
        for (int r = row; r < row + rowCount; ++r)
        {
            for (int c = 0; c < columns; ++c)
            {
                processors.push_back (std::make_unique<quelbrane_engine::PadAudioProcessor> ("line" + juce::String (c) + juce::String (r), false, graph));
                processors.back()->prepareToPlay (44100.0, blockSize);
                pads.push_back (std::make_unique<Pad> (session, c, Pad::loopPad, r));
                auto& pad = *pads.back();
                pad.setAudioProcessor (processors.back().get());
                pad.registerControls();
                pad.loadMedia (media);
                EXPECT_TRUE (pad_load_wait::waitForPadLoad (pad));
                processors.back()->setTimeStretch (false);
                pad.setOwnQuantize (oneBeat, false);
                pad.setPlayModeId (Pad::loopMode);
            }
            std::vector<Pad*> rowPads;
            for (int c = 0; c < columns; ++c)
                rowPads.push_back (pads[(size_t) ((r - row) * columns + c)].get());
            lines.push_back (std::make_unique<quelbrane_engine::PadLine> (session, r, rowPads));
        }
        session.loadedColumns = columns;
        line = lines.front().get();
        render (1);
        graph.clock.start (-1.0);
        render (1);
    }

    /** Blocks on the calling thread as the audio thread; the pads' deferred work after each. */
    void render (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            renderBlockOnly();
            for (auto& pad : pads)
                pad->deliverDeferred();
        }
    }

    /** One block of every processor, nothing delivered (a render thread's part). */
    void renderBlockOnly()
    {
        graph.renderBlock (blockSize, [this] {
            for (auto& processor : processors)
                processor->processBlock (block, midi);
        });
    }

    /** Renders until the next beat boundary has passed. */
    void renderPastBeat() { render (44100 / 2 / blockSize + 2); }

    void press (int column)
    {
        pads[(size_t) column]->setState (true);
        pads[(size_t) column]->setState (false);
    }

    static constexpr int blockSize = 512;
    static constexpr int row = 2;
    static constexpr int oneBeat = 4;
    pad_session_test::PadStateLog log;
    quelbrane_testing::TempFolder temp;
    graph_test::FakeGraphSession graph;
    FocusGridSession session;
    std::vector<std::unique_ptr<quelbrane_engine::PadAudioProcessor>> processors;
    std::vector<std::unique_ptr<Pad>> pads;
    std::vector<std::unique_ptr<quelbrane_engine::PadLine>> lines;
    quelbrane_engine::PadLine* line = nullptr;
    juce::AudioBuffer<float> block { 2, blockSize };
    juce::MidiBuffer midi;
};
} // namespace focused_pad_test
