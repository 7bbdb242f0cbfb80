/*
 * Wires a learn window together and carries each user action to the engine or the adapter.
 * Choosing a preset hands its events to the adapter, and a change of the shared table comes back
 * through tableChanged, which decides whether OK is enabled and tells the engine. OK closes the
 * window once the engine confirms; cancelling tells the engine first and then closes. The table
 * has two listeners here, the window and its event list, and both must be removed before they die
 * because the table lives longer.
 */
#include "midi/devices/MidiEventSequenceMappingWindow.h"

namespace midi
{
MidiEventSequenceComponent::MidiEventSequenceComponent (MidiMappingTableModel& table)
    : eventTable (table), tableListBox ("MidiEventsListBox", &table), resetButton ("Reset Table"),
      infoLabel ("infoLabel", "Please assign all midi events to a group control.")
{
    tableListBox.setRowHeight (20);
    tableListBox.setHeaderHeight (20);
    auto& header = tableListBox.getHeader();
    header.addColumn ("#", 1, 20, 30);
    header.addColumn ("Event", 2, 100, 30);
    header.addColumn ("Control", 3, 100, 30);
    infoLabel.setFont (juce::Font (12.0f, juce::Font::italic));
    resetButton.addListener (this);
    eventTable.addListener (this);

    for (juce::Component* child : { (juce::Component*) &infoLabel, (juce::Component*) &tableListBox, (juce::Component*) &resetButton })
        addAndMakeVisible (child);
    // The label and the button keep 20 pixels each, and the table takes the height that is left.
    layout.addComponent (&infoLabel, 20);
    layout.addStretchingComponent (&tableListBox);
    layout.addComponent (&resetButton, 20);
}

MidiEventSequenceComponent::~MidiEventSequenceComponent()
{
    eventTable.removeListener (this);
    resetButton.removeListener (this);
}

void MidiEventSequenceComponent::resized()
{
    layout.layOut (getLocalBounds());
}

void MidiEventSequenceComponent::buttonClicked (juce::Button*)
{
    eventTable.clearRows();
}

void MidiEventSequenceComponent::tableChanged (MidiMappingTableModel*)
{
    // updateContent picks up a changed number of rows; the repaint is needed as well, because an
    // assignment can change a cell while the row count stays the same.
    tableListBox.updateContent();
    tableListBox.repaint();
}

//==============================================================================
void MidiEventSequenceMappingWindowComponent::resized()
{
    // At the width of 620 the event table gets 620 - 280 = 340 pixels beside the preset list. The
    // rows below end at 430, 460 and 490, inside the height of 500.
    const int w = getWidth();
    const struct
    {
        juce::Component* child;
        juce::Rectangle<int> bounds;
    } places[] = {
        { presetSelector, { 0, 0, 260, 200 } },   { eventSequence, { 280, 0, w - 280, 200 } },
        { optionsViewport, { 0, 210, w, 220 } }, { nameLabel, { 0, 440, w, 20 } },
        { nameEditor, { 0, 470, w, 20 } },
    };
    // The pointers start out null, so a resize before the window has filled them in must skip
    // those children.
    for (const auto& place : places)
        if (place.child != nullptr)
            place.child->setBounds (place.bounds);
}

//==============================================================================
MidiEventSequenceMappingWindow::MidiEventSequenceMappingWindow (control::EventSequenceLiveMappingEngine& engineToUse,
                                                                MidiEventSequenceLiveMappingEngineAdapter& adapterToUse,
                                                                MidiMappingTableModel& table, const juce::String& title,
                                                                const juce::String& message,
                                                                const control::InstanceChoiceList& channels)
    : control::LiveMapperWindow (title, message),
      engine (engineToUse),
      adapter (adapterToUse),
      eventTable (table),
      presetList (engineToUse.getPresetSelector())
{
    // Checked in debug builds only; the pointer is dereferenced right below, so the engine must
    // have a preset list.
    jassert (presetList != nullptr);
    optionsViewport = std::make_unique<mapping::PresetOptionsViewport>();
    presetList->addListener (this);
    optionsViewport->addListener (this);
    eventTable.addListener (this);

    channelChooser = std::make_unique<control::ChannelChooser>();
    channelChooser->setChannels (channels);
    channelChooser->addListener (this);

    nameEditor = std::make_unique<juce::TextEditor>();
    nameEditor->setText (engine.getName(), false);
    nameEditor->addListener (this);

    eventSequence = std::make_unique<MidiEventSequenceComponent> (eventTable);
    presetSelector = std::make_unique<mapping::PresetSelector> (*presetList);
    nameLabel = std::make_unique<juce::Label> ("NameLabel", TRANS ("Optional name"));
    targetLabel = std::make_unique<juce::Label> ("DeviceChannelLabel", TRANS ("Target Device"));

    content = std::make_unique<MidiEventSequenceMappingWindowComponent>();
    content->presetSelector = presetSelector.get();
    content->eventSequence = eventSequence.get();
    content->optionsViewport = optionsViewport.get();
    content->nameLabel = nameLabel.get();
    content->nameEditor = nameEditor.get();
    for (juce::Component* child : { (juce::Component*) presetSelector.get(), (juce::Component*) eventSequence.get(),
                                     (juce::Component*) optionsViewport.get(), (juce::Component*) nameLabel.get(),
                                     (juce::Component*) nameEditor.get() })
        content->addAndMakeVisible (child);
    // Built but not shown: as built, a complex mapping keeps the target's channel.
    content->addChildComponent (targetLabel.get());
    content->addChildComponent (channelChooser.get());
    // Sizing runs resized, so the child pointers have to be set before this.
    content->setSize (MidiEventSequenceMappingWindowComponent::width, MidiEventSequenceMappingWindowComponent::height);
    addCustomComponent (content.get());

    addButton (TRANS ("OK"), okResult);
    addButton (TRANS ("Cancel"), cancelResult);
    // JUCE gives each button a handler that closes the window with its result. Replacing onClick
    // lets the engine act first and lets OK leave the window open. OK starts disabled until
    // tableChanged finds the table complete.
    if (auto* ok = getButtonFor (okResult))
    {
        ok->onClick = [this] { okClicked(); };
        ok->setEnabled (false);
    }
    if (auto* cancel = getButtonFor (cancelResult))
        cancel->onClick = [this] { cancelClicked(); };

    // Comes last so that, should rebuilding the list select a preset, presetSelected finds the
    // viewport and the event list already built. Another kind of list model is left as it is.
    if (auto* midiList = dynamic_cast<MidiPresetListModel*> (presetList))
        midiList->buildComplexList();
}

MidiEventSequenceMappingWindow::~MidiEventSequenceMappingWindow()
{
    // Listeners go first, while their sources still exist; a focus loss during teardown then no
    // longer sets the engine's name.
    presetList->removeListener (this);
    optionsViewport->removeListener (this);
    eventTable.removeListener (this);
    channelChooser->removeListener (this);
    nameEditor->removeListener (this);
    // The alert window does not own its custom components, so the content is taken out before the
    // member pointers delete it.
    removeCustomComponent (0);
}

juce::Button* MidiEventSequenceMappingWindow::getButtonFor (int result) const
{
    // Looks at direct children only. "Reset Table" sits deeper, inside the content, and has JUCE's
    // default command ID 0, which equals okResult and would match in a deeper search.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getCommandID() == result)
            return button;
    return nullptr;
}

void MidiEventSequenceMappingWindow::okClicked()
{
    // Handed over here too, since a click on OK need not take the focus from the editor. The name
    // stays set in the engine even if the conflict question is declined.
    engine.setName (nameEditor->getText());
    // The engine stops the table's recording while it asks about conflicts.
    if (engine.confirmConflicts())
        exitModalState (okResult);
}

void MidiEventSequenceMappingWindow::cancelClicked()
{
    engine.cancel();
    exitModalState (cancelResult);
}

void MidiEventSequenceMappingWindow::userTriedToCloseWindow()
{
    // JUCE's alert window would close with 0, the OK result, keeping what was
    // learned without being asked to: closing is a cancel.
    cancelClicked();
}

bool MidiEventSequenceMappingWindow::keyPressed (const juce::KeyPress& key)
{
    // Caught before the base class, whose alert window may answer escape by closing with 0, the OK
    // result.
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        cancelClicked();
        return true;
    }
    return control::LiveMapperWindow::keyPressed (key);
}

void MidiEventSequenceMappingWindow::presetSelected (mapping::MappingPreset*)
{
    // The list's current selection counts, not the argument, so the options editor and the adapter
    // get the same preset.
    auto* selected = presetList->getSelectedPreset();
    optionsViewport->getOptionsEditor().setPreset (selected);
    // The cleared assignments reach the engine with the table's change.
    adapter.setEventNames (selected);
    eventSequence->getTableListBox().updateContent();
    eventSequence->getTableListBox().repaint();
}

void MidiEventSequenceMappingWindow::presetOptionsChanged (mapping::MappingPreset*)
{
    engine.presetChanged();
}

void MidiEventSequenceMappingWindow::tableChanged (MidiMappingTableModel*)
{
    // Works both ways: OK is disabled again when a change leaves the table incomplete.
    if (auto* ok = getButtonFor (okResult))
        ok->setEnabled (eventTable.isComplete());
    engine.eventsChanged();
}

void MidiEventSequenceMappingWindow::comboBoxChanged (juce::ComboBox*)
{
    const auto instance = channelChooser->getSelectedValue();
    // A negative value means there is no usable choice. Without this return, -1 would become
    // instance 255 in the cast below.
    if (instance < 0)
        return;
    engine.setInstance ((uint8_t) instance);
    engine.eventsChanged();
}

void MidiEventSequenceMappingWindow::textEditorReturnKeyPressed (juce::TextEditor&)
{
    engine.setName (nameEditor->getText());
}

void MidiEventSequenceMappingWindow::textEditorFocusLost (juce::TextEditor&)
{
    engine.setName (nameEditor->getText());
}

void MidiEventSequenceMappingWindow::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // Drops what was typed since the name last reached the engine, on return, focus loss or OK.
    nameEditor->setText (engine.getName(), true);
}
} // namespace midi
