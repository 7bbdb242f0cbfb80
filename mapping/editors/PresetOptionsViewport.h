#pragma once

#include "mapping/editors/PresetListModel.h"
#include "ui_kit/layout/LayoutManager.h"

#include <vector>

namespace mapping
{
class PresetOptionsViewport;

/** The option editors of one preset side by side, 150 pixels apart, 140 wide.
    The editors belong to their preset: the panel shows them and hands them on to
    the next preset without deleting them. Message thread only. */
class PresetOptionsEditor : public juce::Component
{
public:
    static constexpr int slotWidth = 150;

    explicit PresetOptionsEditor (PresetOptionsViewport& panel);
    ~PresetOptionsEditor() override;

    /** Shows the editors of the preset (its options, then its mirror option),
        creating those that do not exist yet; null shows none and keeps the size. */
    void setPreset (MappingPreset* preset);
    MappingPreset* getPreset() const noexcept { return preset; }
    const std::vector<MappingOptionEditor*>& getEditors() const noexcept { return editors; }

    void resized() override;

private:
    void addEditor (MappingOptionEditor* editor);
    void removeEditors();

    PresetOptionsViewport& panel;
    MappingPreset* preset = nullptr;
    kelt::HorizontalLayoutManager layout;
    std::vector<MappingOptionEditor*> editors;

    JUCE_DECLARE_NON_COPYABLE (PresetOptionsEditor)
};

/** The options part of a learn window: the caption "Preset Options" above a
    viewport that scrolls the selected preset's option editors horizontally.
    Listeners hear of option changes asynchronously, several changes before the
    update as one `presetOptionsChanged`. Message thread only. */
class PresetOptionsViewport : public juce::Component,
                              public MappingPresetNotifier,
                              private MappingOptionEditorListener,
                              private juce::AsyncUpdater
{
public:
    PresetOptionsViewport();
    ~PresetOptionsViewport() override;

    PresetOptionsEditor& getOptionsEditor() noexcept { return *content; }
    juce::Viewport& getViewport() noexcept { return viewport; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    friend class PresetOptionsEditor;

    void optionChanged (MappingOptionEditor* editor) override;
    void handleAsyncUpdate() override;

    juce::Label caption;
    juce::Viewport viewport;
    PresetOptionsEditor* content; // owned by the viewport

    JUCE_DECLARE_NON_COPYABLE (PresetOptionsViewport)
};
} // namespace mapping
