#pragma once

#include "control/learn/SingleEventLiveMappingEngine.h"
#include "mapping/editors/ChannelChooser.h"
#include "mapping/editors/LiveMapperWindow.h"
#include "mapping/editors/PresetOptionsViewport.h"
#include "mapping/editors/PresetSelector.h"

#include <memory>

namespace control
{
/** The custom component of the single-event learn window, 450 by 450 pixels:
    the preset list, the options of the selected preset, and the optional name. */
class SingleEventMappingWindowComponent : public juce::Component
{
public:
    static constexpr int size = 450;

    /** The children it places; the others (the hidden target chooser) get no bounds. */
    juce::Component* presetSelector = nullptr;
    juce::Component* optionsPanel = nullptr;
    juce::Component* nameCaption = nullptr;
    juce::Component* nameEditor = nullptr;

    void resized() override;
};

/** The learn window of one controller event: while it is open the user touches a
    key or a control, picks the preset that turns the event into actions and sets
    its options, and may name the mapping. The window only passes these choices
    to its `SingleEventLiveMappingEngine`, which changes the mapping set at once.

    "OK" (result 0) gives the name to the engine and asks it to confirm the
    conflicts; the window stays open when the user declines. "Cancel" (result 1),
    closing the window and escape ask the engine to put everything back.

    The live mapper that learns builds the window, runs it modally and deletes it.
    The engine and its preset list outlive the window. Message thread only. */
class SingleEventMappingWindow : public LiveMapperWindow,
                                 private mapping::MappingPresetListener,
                                 private juce::ComboBox::Listener,
                                 private juce::TextEditor::Listener
{
public:
    static constexpr int okResult = 0;
    static constexpr int cancelResult = 1;

    /** The channel list names the instances the target may move to; the window
        never shows it, and its selected entry sets the engine's target once. */
    SingleEventMappingWindow (SingleEventLiveMappingEngine& engine, const juce::String& title, const juce::String& message,
                              const InstanceChoiceList& channels);
    ~SingleEventMappingWindow() override;

    mapping::PresetSelector& getPresetSelector() noexcept { return *presetSelector; }
    mapping::PresetOptionsViewport& getOptionsPanel() noexcept { return *optionsPanel; }
    juce::TextEditor& getNameEditor() noexcept { return *nameEditor; }
    ChannelChooser& getChannelChooser() noexcept { return *channelChooser; }
    /** The button that closes the window with that result; null when there is none. */
    juce::Button* getButtonFor (int result) const;

protected:
    void lookAndFeelChanged() override;
    void userTriedToCloseWindow() override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void buttonClicked (juce::Button* button);
    void cancelLearning();
    void showSelectedPreset();

    void presetSelected (mapping::MappingPreset* preset) override;
    void presetOptionsChanged (mapping::MappingPreset* preset) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;

    SingleEventLiveMappingEngine& engine;
    mapping::PresetListModel* const presetList;
    std::unique_ptr<SingleEventMappingWindowComponent> content;
    std::unique_ptr<mapping::PresetOptionsViewport> optionsPanel;
    std::unique_ptr<mapping::PresetSelector> presetSelector;
    std::unique_ptr<juce::Label> nameCaption;
    std::unique_ptr<juce::TextEditor> nameEditor;
    std::unique_ptr<juce::Label> targetCaption;
    std::unique_ptr<ChannelChooser> channelChooser;

    JUCE_DECLARE_NON_COPYABLE (SingleEventMappingWindow)
};
} // namespace control
