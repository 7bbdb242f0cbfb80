#pragma once

#include "control/learn/EventSequenceLiveMappingEngine.h"
#include "control/learn/LiveMapper.h"
#include "control/learn/SingleEventLiveMappingEngine.h"
#include "mapping/editors/LiveMapperWindow.h"
#include "mapping/editors/PresetListModel.h"
#include "mapping/editors/SingleEventMappingWindow.h"
#include "midi/devices/MidiEvent.h"
#include "midi/devices/MidiEventMappingSet.h"
#include "midi/devices/MidiPresetRegistry.h"

#include <memory>

namespace midi
{
/** The MIDI presets a learn window offers for one control: those of the registry,
    in registry order, that drive a control of the control's value type; all of
    them when the centre knows no value type. Message thread only. */
class MidiPresetListModel : public mapping::PresetListModel
{
public:
    /** The registry is not owned and outlives the model. */
    MidiPresetListModel (control::ControlCenter& centre, const control::ControlCommand& command, MidiPresetRegistry& registry);

    /** Offers the fitting presets anew; the selection stays when still offered. */
    void updatePresets();
    /** Selects the instance's preset (none when not offered) with its stored options. */
    void selectPresetOf (const mapping::PresetInstance& instance);

private:
    MidiPresetRegistry& registry;
    const int32_t valueType;
};

/** Shared by both MIDI mappers: the selected preset of the list fills the instance. */
bool fillSelectedPreset (MidiPresetListModel& list, mapping::PresetInstance& preset);

class MidiSingleEventLiveMappingEngineAdapter : public control::SingleEventLiveMappingEngineAdapter
{
public:
    explicit MidiSingleEventLiveMappingEngineAdapter (MidiPresetListModel& list) : list (list) {}

    mapping::PresetListModel* getSelector() override { return &list; }
    void eventCaptured (const control::Event&) override { list.updatePresets(); }
    void showPreset (const control::EventMapping&, const mapping::PresetInstance& preset) override { list.selectPresetOf (preset); }
    bool getSelectedPreset (mapping::PresetInstance& preset) override { return fillSelectedPreset (list, preset); }

private:
    MidiPresetListModel& list;
};

/** What both MIDI mappers share: the pins every event passes through on its way to
    the set, the set's circuit lock (the queue drives queue, mapper and set as one
    circuit), the preset list over the MIDI presets and the window's title.

    The events arrive on the device's thread, and the learn engines are message-thread
    only: each event goes on through "output" at once and reaches `deliver` through the
    message loop, the mapper's lifetime guarded. Built and destroyed on the message
    thread. */
class MidiLiveMapperBase : public control::LiveMapper,
                           public mapping::Chip
{
public:
    ~MidiLiveMapperBase() override;

    using mapping::Chip::getInputPin;
    using mapping::Chip::getOutputPin;
    mapping::ChipPin* getInputPin() override { return input; }
    mapping::ChipPin* getOutputPin() override { return output; }

    void inputChanged (mapping::ChipPin* pin) override;

    MidiPresetListModel& getPresetList() noexcept { return *presetList; }

protected:
    /** The set is not owned and outlives the mapper. Presets come from the process's
        MIDI preset registry, or the one given. */
    MidiLiveMapperBase (MidiEventMappingSet& set, const control::EventMapping& mapping, MidiPresetRegistry* registry);

    /** An event of "input", on the message thread. */
    virtual void deliver (const MidiEvent& event) = 0;
    juce::String getWindowTitle() const;

    MidiEventPin* const input;
    MidiEventPin* const output;
    MidiPresetRegistry& registry;
    const control::EventMapping targetMapping;
    std::unique_ptr<MidiPresetListModel> presetList;

private:
    juce::WeakReference<MidiLiveMapperBase>::Master masterReference;
    friend class juce::WeakReference<MidiLiveMapperBase>;

    JUCE_DECLARE_NON_COPYABLE (MidiLiveMapperBase)
};

/** Learns one MIDI event for one control, in the single-event learn window or over
    the engine's learning overlay (`attachOverlay`, then `finish`). Every event on
    "input" goes to the learn engine and then on through "output". */
class MidiSingleEventLiveMapper : public MidiLiveMapperBase,
                                  private juce::ChangeListener
{
public:
    /** `eventIndex` is the position of the event to replace among the control's events,
        negative for a new one; the rest as for the base. */
    MidiSingleEventLiveMapper (MidiEventMappingSet& set, const control::EventMapping& mapping, int32_t eventIndex,
                               MidiPresetRegistry* registry = nullptr);
    ~MidiSingleEventLiveMapper() override;

    control::LiveMapperWindow* createWindow (juce::Component* parent) override;
    void closeWindow() override;

    /** Runs the overlay modally unless it is modal already. */
    void attachOverlay (juce::Component* overlay) override;
    /** Ends learning: the assignment takes the selected preset; later events are not learned. */
    void finish() override;
    /** The name stored with the learned assignment. */
    void setText (const juce::String& text) override;

    control::SingleEventLiveMappingEngine& getEngine() noexcept { return *engine; }
    control::SingleEventMappingWindow* getWindow() const noexcept { return window.get(); }
    juce::String getMessageText() const;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void deliver (const MidiEvent& event) override;

    std::unique_ptr<MidiSingleEventLiveMappingEngineAdapter> adapter;
    std::unique_ptr<control::SingleEventLiveMappingEngine> engine;
    std::unique_ptr<control::SingleEventMappingWindow> window;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE (MidiSingleEventLiveMapper)
};

/** The group side of the sequence engine: the mapper collects the events (each
    distinct key once, in arrival order) while capturing. */
class MidiEventSequenceLiveMappingEngineAdapter : public control::EventSequenceLiveMappingEngineAdapter
{
public:
    explicit MidiEventSequenceLiveMappingEngineAdapter (MidiPresetListModel& list) : list (list) {}

    /** Adds the event unless one with its key is held; false when not capturing or held. */
    bool addEvent (const control::Event& event);

    void setCapturing (bool shouldCapture) override { capturing = shouldCapture; }
    void showEvents (const control::EventMapping::EventList& events) override;
    bool getEvents (control::EventMapping::EventList& events) override;
    void selectPreset (mapping::MappingPreset* preset) override { list.setSelectedPreset (preset); }
    void showPreset (const mapping::PresetInstance& preset) override { list.selectPresetOf (preset); }
    bool getSelectedPreset (mapping::PresetInstance& preset) override { return fillSelectedPreset (list, preset); }
    mapping::PresetListModel* getSelector() override { return &list; }

    const control::EventMapping::EventList& getHeldEvents() const noexcept { return held; }

private:
    MidiPresetListModel& list;
    control::EventMapping::EventList held;
    bool capturing = true;
};

/** The learn window of a group of MIDI events: the events played so far, "OK"
    (result 0, asks the engine about conflicts) and "Cancel" (result 1, puts the
    group back). Message thread only. */
class MidiEventSequenceMappingWindow : public control::LiveMapperWindow
{
public:
    static constexpr int okResult = 0;
    static constexpr int cancelResult = 1;

    MidiEventSequenceMappingWindow (control::EventSequenceLiveMappingEngine& engine, const juce::String& title,
                                    const juce::String& message);
    juce::Button* getButtonFor (int result) const;

protected:
    void userTriedToCloseWindow() override;

private:
    control::EventSequenceLiveMappingEngine& engine;
};

/** Learns a group of MIDI events for one control in its window; as the single-event
    mapper otherwise. */
class MidiEventSequenceLiveMapper : public MidiLiveMapperBase
{
public:
    /** `position` is the group to edit among the control's assignments, negative for a new one. */
    MidiEventSequenceLiveMapper (MidiEventMappingSet& set, const control::EventMapping& mapping, int32_t position,
                                 MidiPresetRegistry* registry = nullptr);
    ~MidiEventSequenceLiveMapper() override;

    control::LiveMapperWindow* createWindow (juce::Component* parent) override;
    void closeWindow() override;

    control::EventSequenceLiveMappingEngine& getEngine() noexcept { return *engine; }
    MidiEventSequenceLiveMappingEngineAdapter& getAdapter() noexcept { return *adapter; }
    MidiEventSequenceMappingWindow* getWindow() const noexcept { return window.get(); }
    juce::String getMessageText() const;

private:
    void deliver (const MidiEvent& event) override;

    std::unique_ptr<MidiEventSequenceLiveMappingEngineAdapter> adapter;
    std::unique_ptr<control::EventSequenceLiveMappingEngine> engine;
    std::unique_ptr<MidiEventSequenceMappingWindow> window;

    JUCE_DECLARE_NON_COPYABLE (MidiEventSequenceLiveMapper)
};

/** The factory `MidiControllerMapping::setLiveMapperFactory` takes: the sequence
    mapper when asked for a sequence, else the single-event one. */
std::unique_ptr<control::LiveMapper> makeMidiLiveMapper (MidiEventMappingSet& set, const control::EventMapping& mapping,
                                                         int parameter, bool sequence);
} // namespace midi
