#pragma once

#include "mapping/editors/PresetListModel.h"
#include "ui_kit/layout/LayoutManager.h"

namespace mapping
{
/** The preset list of a learn window: the caption "Available Presets" above a
    list box that shows a `PresetListModel`, single selection, never taking the
    keyboard focus (keys belong to learning). The selector follows the model's
    selection; a row the user picks goes to the model.

    The model is not owned and outlives the selector. Message thread only. */
class PresetSelector : public juce::Component,
                       private MappingPresetListener
{
public:
    explicit PresetSelector (PresetListModel& model);
    ~PresetSelector() override;

    void resized() override;

    juce::ListBox& getListBox() noexcept { return listBox; }
    juce::Label& getCaption() noexcept { return caption; }

    /** Shows the model's rows anew and selects the model's selected row (none when
        nothing is selected), without telling the model. */
    void refresh();

private:
    void presetSelected (MappingPreset* preset) override;
    void presetOptionsChanged (MappingPreset*) override {}

    PresetListModel& model;
    juce::Label caption;
    juce::ListBox listBox;
    kelt::VerticalLayoutManager layout;

    JUCE_DECLARE_NON_COPYABLE (PresetSelector)
};
} // namespace mapping
