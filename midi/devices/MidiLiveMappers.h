#pragma once

#include "control/learn/EventSequenceLiveMappingEngine.h"
#include "control/learn/LiveMapper.h"
#include "control/learn/SingleEventLiveMappingEngine.h"
#include "mapping/editors/SingleEventMappingWindow.h"
#include "midi/devices/MidiEvent.h"
#include "midi/devices/MidiEventMappingSet.h"
#include "midi/devices/MidiEventSequenceMappingWindow.h"
#include "midi/devices/MidiLiveMappingEngineAdapters.h"
#include "midi/devices/MidiMappingTableModel.h"
#include "midi/devices/MidiPresetListModel.h"
#include "midi/devices/MidiPresetRegistry.h"
#include "ui_kit/messages/MessageListener.h"

#include <memory>

namespace midi
{
/** The single-event learn window as the MIDI mapper shows it; the generic window as it is. */
class MidiSingleEventMappingWindow : public control::SingleEventMappingWindow
{
public:
    using control::SingleEventMappingWindow::SingleEventMappingWindow;
};

/** What both MIDI mappers share: the "input" pin that takes the controller's events
    and the "output" pin that hands them on to the input mapping set, the set's circuit
    lock (the event queue drives queue, mapper and set as one circuit), and the preset
    list of the target mapping. When a mapper goes, every registered MIDI preset
    deletes its option editors: the next learn window makes new ones.

    Built and destroyed on the message thread; "input" is set on the device's MIDI
    input thread. */
class MidiLiveMapperBase : public control::LiveMapper,
                           public mapping::Chip
{
public:
    ~MidiLiveMapperBase() override;

    using mapping::Chip::getInputPin;
    using mapping::Chip::getOutputPin;
    mapping::ChipPin* getInputPin() override { return input; }
    mapping::ChipPin* getOutputPin() override { return output; }

    MidiPresetListModel& getPresetList() noexcept { return *presetList; }

protected:
    /** The set is not owned and outlives the mapper. Presets come from the process's
        MIDI preset registry, or the one given. */
    MidiLiveMapperBase (MidiEventMappingSet& set, const control::EventMapping& mapping, MidiPresetRegistry* registry);

    /** The display name of the target control between double quotes. */
    juce::String getQuotedTargetName() const;
    control::InstanceChoiceList getChannelChoices() const;
    /** The preset list goes before the presets' option editors. */
    void deletePresetList();

    MidiEventPin* const input;
    MidiEventPin* const output;
    MidiEventMappingSet& mappingSet;
    MidiPresetRegistry& registry;
    const control::EventMapping targetMapping;
    std::unique_ptr<MidiPresetListModel> presetList;

private:
    JUCE_DECLARE_NON_COPYABLE (MidiLiveMapperBase)
};

/** Learns one MIDI event (a key, a fader, a knob, a wheel) for one control with one
    single-event preset, in the single-event learn window or, for quick learning, while
    a component of the caller runs modally.

    Every event on "input" goes on through "output" at once, so the controller stays
    playable; the learn engine sees it on the message thread (asynchronous update).
    The first event taken ends the modal state of a quick-learning component. */
class MidiSingleEventLiveMapper : public MidiLiveMapperBase,
                                  private juce::ChangeListener,
                                  private juce::AsyncUpdater,
                                  private mapping::MappingPresetListener,
                                  private kelt::MessageListener
{
public:
    /** `position` is the position of the mapping to edit among the control's
        mappings, negative for a new one; the rest as for the base. */
    MidiSingleEventLiveMapper (MidiEventMappingSet& set, const control::EventMapping& mapping, int32_t position,
                               MidiPresetRegistry* registry = nullptr);
    ~MidiSingleEventLiveMapper() override;

    /** Any thread that sets "input" (the device's, under the circuit lock). */
    void inputChanged (mapping::ChipPin* pin) override;

    control::LiveMapperWindow* createWindow (juce::Component* parent) override;
    void closeWindow() override;

    /** Quick learning: the preset to select by display name for the event taken. */
    void setPresetName (const juce::String& name);
    /** Quick learning: runs the component modally unless it is modal already. */
    void runModalComponent (juce::Component* component);
    /** Quick learning: the event taken stops driving other controls. */
    void applyWithoutWindow();

    void setPreferredPreset (const juce::String& name) override { setPresetName (name); }
    void attachOverlay (juce::Component* overlay) override { runModalComponent (overlay); }
    void removeConflicts() override { applyWithoutWindow(); }
    /** Ends learning over the overlay: the mapping takes the selected preset; later
        events are not learned. */
    void finish() override;
    /** The name stored with the learned mapping. */

    control::SingleEventLiveMappingEngine& getEngine() noexcept { return *engine; }
    MidiSingleEventLiveMappingEngineAdapter& getAdapter() noexcept { return *adapter; }
    MidiSingleEventMappingWindow* getWindow() const noexcept { return window.get(); }
    /** The window's message: the event held, or the request to move a control. */
    juce::String getMessageText() const;

private:
    void handleAsyncUpdate() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void presetSelected (mapping::MappingPreset* preset) override;
    void presetOptionsChanged (mapping::MappingPreset*) override {}
    void handleMessage (Message& message) override;
    void presetChanged();

    std::unique_ptr<MidiSingleEventLiveMappingEngineAdapter> adapter;
    std::unique_ptr<control::SingleEventLiveMappingEngine> engine;
    std::unique_ptr<MidiSingleEventMappingWindow> window;
    juce::Component::SafePointer<juce::Component> modalComponent;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE (MidiSingleEventLiveMapper)
};

/** Learns several events of one physical element (the touch and the turns of a jog
    wheel) for one control of a named control kind, with one complex preset, in the
    event-sequence window.

    Every event on "input" goes on through "output"; the event table records it unless
    the set maps it to a modifier (and the target is no modifier), so selecting a
    modifier while learning adds no row. */
class MidiEventSequenceLiveMapper : public MidiLiveMapperBase
{
public:
    /** `position` is the mapping to edit among the control's mappings, negative for a new one. */
    MidiEventSequenceLiveMapper (MidiEventMappingSet& set, const control::EventMapping& mapping, int32_t position,
                                 MidiPresetRegistry* registry = nullptr);
    ~MidiEventSequenceLiveMapper() override;

    /** Any thread that sets "input" (the device's, under the circuit lock). */
    void inputChanged (mapping::ChipPin* pin) override;

    control::LiveMapperWindow* createWindow (juce::Component* parent) override;
    void closeWindow() override;

    control::EventSequenceLiveMappingEngine& getEngine() noexcept { return *engine; }
    MidiEventSequenceLiveMappingEngineAdapter& getAdapter() noexcept { return *adapter; }
    MidiMappingTableModel& getEventTable() noexcept { return *eventTable; }
    MidiEventSequenceMappingWindow* getWindow() const noexcept { return window.get(); }

private:
    std::unique_ptr<MidiMappingTableModel> eventTable;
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
