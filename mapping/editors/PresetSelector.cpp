/*
 * Keeps a list box in step with a preset list model: picks go to the model through the list box,
 * and the model's notification brings refresh back to mark the selected row.
 */
#include "mapping/editors/PresetSelector.h"

namespace mapping
{
PresetSelector::PresetSelector (PresetListModel& modelToShow) : model (modelToShow), caption ({}, TRANS ("Available Presets")), listBox ({}, &modelToShow)
{
    addAndMakeVisible (caption);
    addAndMakeVisible (listBox);
    listBox.setMultipleSelectionEnabled (false);
    listBox.setWantsKeyboardFocus (false);
    listBox.updateContent();

    layout.setMargins (0, 0);
    layout.setSpacing (5, 5);
    layout.addComponent (&caption, 20);
    layout.addStretchingComponent (&listBox);

    model.addListener (this);
    refresh();
}

PresetSelector::~PresetSelector()
{
    model.removeListener (this);
}

void PresetSelector::resized()
{
    layout.layOut (getLocalBounds());
}

void PresetSelector::presetSelected (MappingPreset*)
{
    // The model tells its listeners on the message thread only.
    refresh();
}

void PresetSelector::refresh()
{
    // Cleared silently, since the model would take an empty selection as a request to select none.
    // The selectRow call below does reach the model, but with the preset it already holds, so the
    // exchange stops there.
    JUCE_ASSERT_MESSAGE_THREAD
    listBox.setSelectedRows ({}, juce::dontSendNotification);
    listBox.updateContent();
    const int row = model.getSelectedRow();
    if (row >= 0)
        listBox.selectRow (row);
}
} // namespace mapping
