#pragma once

#include "control/events/KeyboardEvent.h"
#include "control/learn/LiveMapper.h"
#include "control/learn/SingleEventLiveMappingEngine.h"
#include "mapping/circuits/KeyboardPresetListModel.h"
#include "mapping/editors/KeyboardSingleEventMappingWindow.h"

#include <memory>

namespace control
{
/** Connects the single-event learn engine to the keyboard preset list: the list
    is the window's selector, and the selected preset with its options is what a
    learned key is assigned with. */
class KeyboardSingleEventLiveMappingEngineAdapter : public SingleEventLiveMappingEngineAdapter
{
public:
    /** The list is not owned and outlives the adapter. */
    explicit KeyboardSingleEventLiveMappingEngineAdapter (KeyboardPresetListModel& list);

    mapping::PresetListModel* getSelector() override { return &list; }
    void eventCaptured (const Event& event) override;
    void showPreset (const EventMapping& mapping, const mapping::PresetInstance& preset) override;
    bool getSelectedPreset (mapping::PresetInstance& preset) override;

private:
    KeyboardPresetListModel& list;
};

/** Learns a key combination for one control: a chip between the key-event pool
    and the keyboard mapping set while the learn window is open. Every key event
    on "input" goes to the learn engine and then on through "output", so the set
    still acts on it when the controller mapping connects "output" to it (for
    controls that keep reacting while learned). The window's message shows the
    key combination the engine holds.

    The mapper owns the preset list, the adapter, the engine and the window, and
    shares the set's circuit lock, so the pool drives pool, mapper and set as one
    circuit. When it goes, the option editors the window made for the keyboard
    presets go too. Message thread only. */
class KeyboardLiveMapper : public LiveMapper,
                           public mapping::Chip,
                           private juce::ChangeListener
{
public:
    /** The set is not owned and outlives the mapper; `eventIndex` is the position
        of the key to replace among the control's keys, negative for a new one.
        Presets come from the process's keyboard preset registry, or from the one
        given (not owned). */
    KeyboardLiveMapper (EventMappingSet& set, const EventMapping& mapping, int32_t eventIndex,
                        KeyboardPresetRegistry* registry = nullptr);
    ~KeyboardLiveMapper() override;

    using mapping::Chip::getInputPin;
    using mapping::Chip::getOutputPin;
    /** "input". */
    mapping::ChipPin* getInputPin() override { return input; }
    /** "output". */
    mapping::ChipPin* getOutputPin() override { return output; }

    LiveMapperWindow* createWindow (juce::Component* parent) override;
    void closeWindow() override;

    void inputChanged (mapping::ChipPin* pin) override;

    SingleEventLiveMappingEngine& getEngine() noexcept { return *engine; }
    KeyboardPresetListModel& getPresetList() noexcept { return *presetList; }
    /** The learn window; null until `createWindow` and after `closeWindow`. */
    KeyboardSingleEventMappingWindow* getWindow() const noexcept { return window.get(); }

    /** The window's title and message as they stand now. */
    juce::String getTitleText() const;
    juce::String getMessageText() const;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    KeyboardEventPin* input;
    KeyboardEventPin* output;
    KeyboardPresetRegistry& registry;
    const EventMapping targetMapping;
    std::unique_ptr<KeyboardPresetListModel> presetList;
    std::unique_ptr<KeyboardSingleEventLiveMappingEngineAdapter> adapter;
    std::unique_ptr<SingleEventLiveMappingEngine> engine;
    std::unique_ptr<KeyboardSingleEventMappingWindow> window;

    JUCE_DECLARE_NON_COPYABLE (KeyboardLiveMapper)
};
} // namespace control
