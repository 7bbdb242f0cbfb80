#pragma once

#include "control/centre/InstanceChoiceList.h"
#include "control/learn/EventSequenceLiveMappingEngine.h"
#include "mapping/editors/ChannelChooser.h"
#include "mapping/editors/LiveMapperWindow.h"
#include "mapping/editors/PresetOptionsViewport.h"
#include "mapping/editors/PresetSelector.h"
#include "midi/devices/MidiLiveMappingEngineAdapters.h"
#include "midi/devices/MidiMappingTableModel.h"
#include "ui_kit/layout/LayoutManager.h"

#include <memory>

namespace midi
{
/** The captured events of a complex mapping: the info line, the table of events with
    the Control column in which each row gets one of the preset's events, and
    "Reset Table", which empties the table so that the next events fill it anew.
    The table is not owned. Message thread only. */
class MidiEventSequenceComponent : public juce::Component,
                                   private juce::Button::Listener,
                                   private MidiMappingTableModelListener
{
public:
    explicit MidiEventSequenceComponent (MidiMappingTableModel& table);
    ~MidiEventSequenceComponent() override;

    void resized() override;

    juce::TableListBox& getTableListBox() noexcept { return tableListBox; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }
    juce::Label& getInfoLabel() noexcept { return infoLabel; }

private:
    void buttonClicked (juce::Button* button) override;
    void tableChanged (MidiMappingTableModel* table) override;

    MidiMappingTableModel& eventTable;
    juce::TableListBox tableListBox;
    juce::TextButton resetButton;
    juce::Label infoLabel;
    kelt::VerticalLayoutManager layout;

    JUCE_DECLARE_NON_COPYABLE (MidiEventSequenceComponent)
};

/** The custom component of the event-sequence window, 620 by 500 pixels; it places
    the children it is given (the hidden target chooser gets no bounds). */
class MidiEventSequenceMappingWindowComponent : public juce::Component
{
public:
    static constexpr int width = 620;
    static constexpr int height = 500;

    juce::Component* presetSelector = nullptr;
    juce::Component* eventSequence = nullptr;
    juce::Component* optionsViewport = nullptr;
    juce::Component* nameLabel = nullptr;
    juce::Component* nameEditor = nullptr;

    void resized() override;
};

/** The learn window of a complex mapping (a jog wheel's touch and turns): the complex
    presets of the target's control kind, the table of captured events to which the
    selected preset's events are assigned, the preset's options and an optional name.

    "OK" (result 0) is enabled exactly while every event of the preset is assigned to a
    row; it gives the name to the engine and asks it to commit (the window stays open
    when the user declines the question about conflicts). "Cancel" (result 1), closing
    the window and escape ask the engine to put everything back.

    The live mapper builds, shows and deletes the window; the engine, its adapter, the
    table and the preset list outlive it. Message thread only. */
class MidiEventSequenceMappingWindow : public control::LiveMapperWindow,
                                       private mapping::MappingPresetListener,
                                       private MidiMappingTableModelListener,
                                       private juce::ComboBox::Listener,
                                       private juce::TextEditor::Listener
{
public:
    static constexpr int okResult = 0;
    static constexpr int cancelResult = 1;

    MidiEventSequenceMappingWindow (control::EventSequenceLiveMappingEngine& engine,
                                    MidiEventSequenceLiveMappingEngineAdapter& adapter, MidiMappingTableModel& table,
                                    const juce::String& title, const juce::String& message,
                                    const control::InstanceChoiceList& channels);
    ~MidiEventSequenceMappingWindow() override;

    /** The button that closes the window with that result; null when there is none. */
    juce::Button* getButtonFor (int result) const;

    MidiEventSequenceMappingWindowComponent& getContent() noexcept { return *content; }
    MidiEventSequenceComponent& getEventSequence() noexcept { return *eventSequence; }
    mapping::PresetOptionsViewport& getOptionsViewport() noexcept { return *optionsViewport; }
    mapping::PresetSelector& getPresetSelector() noexcept { return *presetSelector; }
    juce::Label& getNameLabel() noexcept { return *nameLabel; }
    juce::TextEditor& getNameEditor() noexcept { return *nameEditor; }
    juce::Label& getTargetLabel() noexcept { return *targetLabel; }
    control::ChannelChooser& getChannelChooser() noexcept { return *channelChooser; }

protected:
    void userTriedToCloseWindow() override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void okClicked();
    void cancelClicked();

    void presetSelected (mapping::MappingPreset* preset) override;
    void presetOptionsChanged (mapping::MappingPreset* preset) override;
    void tableChanged (MidiMappingTableModel* table) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;

    control::EventSequenceLiveMappingEngine& engine;
    MidiEventSequenceLiveMappingEngineAdapter& adapter;
    MidiMappingTableModel& eventTable;
    mapping::PresetListModel* const presetList;
    std::unique_ptr<MidiEventSequenceMappingWindowComponent> content;
    std::unique_ptr<MidiEventSequenceComponent> eventSequence;
    std::unique_ptr<mapping::PresetOptionsViewport> optionsViewport;
    std::unique_ptr<mapping::PresetSelector> presetSelector;
    std::unique_ptr<juce::Label> nameLabel;
    std::unique_ptr<juce::TextEditor> nameEditor;
    std::unique_ptr<juce::Label> targetLabel;
    std::unique_ptr<control::ChannelChooser> channelChooser;

    JUCE_DECLARE_NON_COPYABLE (MidiEventSequenceMappingWindow)
};
} // namespace midi
