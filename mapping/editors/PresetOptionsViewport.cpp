/*
 * Shows the option editors of one preset in a scrolling row and reports their changes. setPreset
 * detaches the previous preset's editors, then attaches the new one's, with the panel as listener
 * of each. An editor's change reaches optionChanged, which only schedules an update;
 * handleAsyncUpdate then notifies the panel's own listeners.
 */
#include "mapping/editors/PresetOptionsViewport.h"

namespace mapping
{
PresetOptionsEditor::PresetOptionsEditor (PresetOptionsViewport& panelToReport) : panel (panelToReport)
{
    layout.setMargins (5, 5);
    layout.setSpacing (10, 10);
}

PresetOptionsEditor::~PresetOptionsEditor()
{
    // The editors outlive this component, so they must not keep a pointer to the panel.
    for (auto* editor : editors)
        editor->removeListener (&panel);
    layout.clear();
}

void PresetOptionsEditor::removeEditors()
{
    layout.clear();
    for (auto* editor : editors)
    {
        editor->removeListener (&panel);
        removeChildComponent (editor);
    }
    editors.clear();
}

void PresetOptionsEditor::addEditor (MappingOptionEditor* editor)
{
    if (editor == nullptr)
        return;
    editor->addListener (&panel);
    addAndMakeVisible (editor);
    layout.addStretchingComponent (editor);
    editors.push_back (editor);
}

void PresetOptionsEditor::setPreset (MappingPreset* newPreset)
{
    // Option changes can lead back here with the same preset; returning early keeps the editors in
    // place while the user is working with them.
    if (newPreset == preset)
        return;

    removeEditors();
    if (newPreset != nullptr)
    {
        for (int i = 0; i < newPreset->getOptionCount(); ++i)
            addEditor (newPreset->getOrCreateOptionEditor (i));
        if (newPreset->hasMirrorOption())
            addEditor (newPreset->getMirrorOptionEditor());
    }

    preset = newPreset;
    if (preset == nullptr)
        return;

    // More than three editors do not fit: the horizontal scroll bar takes its place.
    const int count = layout.getNumItems();
    auto& viewport = panel.getViewport();
    // Four editors make the content 600 pixels wide and leave room for the scroll bar; three make
    // it 450 at full height. The viewport's height is read only here, so the panel needs its
    // bounds before a preset is set.
    const int height = viewport.getHeight() - (count > 3 ? viewport.getScrollBarThickness() : 0);
    setBounds (0, 0, slotWidth * count, height);
    // setBounds calls resized only when the size changes. Going from one preset with two editors
    // to another with two keeps the width at 300, and the new editors would stay without a layout.
    resized();
}

void PresetOptionsEditor::resized()
{
    layout.layOut (getLocalBounds());
}

PresetOptionsViewport::PresetOptionsViewport() : caption ({}, TRANS ("Preset Options")), viewport (juce::String())
{
    content = new PresetOptionsEditor (*this);
    viewport.setViewedComponent (content, true);
    viewport.setScrollBarsShown (false, true);
    addAndMakeVisible (caption);
    addAndMakeVisible (viewport);
}

PresetOptionsViewport::~PresetOptionsViewport()
{
    cancelPendingUpdate();
    // The content unregisters this panel from the editors it shows.
    viewport.setViewedComponent (nullptr);
}

void PresetOptionsViewport::resized()
{
    caption.setBounds (0, 0, getWidth(), 20);
    viewport.setBounds (0, 25, getWidth(), getHeight() - 25);
}

void PresetOptionsViewport::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::ListBox::backgroundColourId));
    g.fillRect (viewport.getBounds());
}

void PresetOptionsViewport::optionChanged (MappingOptionEditor*)
{
    triggerAsyncUpdate();
}

void PresetOptionsViewport::handleAsyncUpdate()
{
    // Reports the preset shown now, which may differ from the one whose option changed if the
    // panel was switched in between.
    notifyPresetOptionsChanged (content->getPreset());
}
} // namespace mapping
