/*
 * Lets the user choose a preset, its options and an optional name for a learned event, and passes
 * each choice to the live mapping engine. A new selection in the preset list, or a changed option,
 * first brings the options panel up to date and then informs the engine. The name is handed over
 * on Return, on loss of focus and on OK. Cancel, Escape and a close request share cancelLearning,
 * whereas OK ends the window only once the engine has confirmed conflicts.
 */
#include "mapping/editors/SingleEventMappingWindow.h"

namespace control
{
void SingleEventMappingWindowComponent::resized()
{
    const int width = getWidth();
    // The pointers are filled in by the window after construction, so a resize before that must
    // find nothing to place.
    if (presetSelector != nullptr)
        presetSelector->setBounds (0, 0, width, 150);
    if (optionsPanel != nullptr)
        optionsPanel->setBounds (0, 160, width, 220);
    if (nameCaption != nullptr)
        nameCaption->setBounds (0, 390, width, 20);
    if (nameEditor != nullptr)
        nameEditor->setBounds (0, 410, width, 20);
}

SingleEventMappingWindow::SingleEventMappingWindow (SingleEventLiveMappingEngine& engineToUse, const juce::String& title,
                                                    const juce::String& message, const InstanceChoiceList& channels)
    : LiveMapperWindow (title, message), engine (engineToUse), presetList (engineToUse.getPresetSelector())
{
    jassert (presetList != nullptr);

    channelChooser = std::make_unique<ChannelChooser>();
    optionsPanel = std::make_unique<mapping::PresetOptionsViewport>();
    optionsPanel->addListener (this);
    presetList->addListener (this);
    presetSelector = std::make_unique<mapping::PresetSelector> (*presetList);

    targetCaption = std::make_unique<juce::Label> ("DeviceChannelLabel", "Target Device");
    channelChooser->setChannels (channels);
    channelChooser->addListener (this);

    nameCaption = std::make_unique<juce::Label> ("NameLabel", TRANS ("Optional name"));
    nameEditor = std::make_unique<juce::TextEditor>();
    nameEditor->addListener (this);
    // The false argument suppresses the text change message, as this only shows the name the
    // engine already has.
    nameEditor->setText (engine.getName(), false);

    content = std::make_unique<SingleEventMappingWindowComponent>();
    content->presetSelector = presetSelector.get();
    content->optionsPanel = optionsPanel.get();
    content->nameCaption = nameCaption.get();
    content->nameEditor = nameEditor.get();
    for (juce::Component* child : { (juce::Component*) presetSelector.get(), (juce::Component*) optionsPanel.get(),
                                     (juce::Component*) targetCaption.get(), (juce::Component*) channelChooser.get(),
                                     (juce::Component*) nameCaption.get(), (juce::Component*) nameEditor.get() })
    {
        // Only the name editor may take the keyboard focus; the target caption and channel chooser
        // are added but stay hidden, and resized gives them no bounds.
        child->setWantsKeyboardFocus (child == nameEditor.get());
        content->addChildComponent (child);
        child->setVisible (child != targetCaption.get() && child != channelChooser.get());
    }
    // Comes after the pointers are set and before showSelectedPreset: the resize gives the options
    // panel its height of 220, of which its viewport gets 195, and the option editors take their
    // height from that when the preset is set.
    content->setSize (SingleEventMappingWindowComponent::size, SingleEventMappingWindowComponent::size);
    addCustomComponent (content.get());

    addButton (TRANS ("OK"), okResult);
    addButton (TRANS ("Cancel"), cancelResult);
    // Replaces the alert window's own click handling, which would close at once: OK must be able
    // to leave the window open, and Cancel must reach the engine.
    for (int result : { okResult, cancelResult })
        if (auto* button = getButtonFor (result))
            button->onClick = [this, button] { buttonClicked (button); };

    // The options of the preset the list offers first are there to set at once.
    showSelectedPreset();
}

SingleEventMappingWindow::~SingleEventMappingWindow()
{
    presetList->removeListener (this);
    optionsPanel->removeListener (this);
    channelChooser->removeListener (this);
    nameEditor->removeListener (this);
    // The content belongs to this window, so it is taken out of the alert window before the member
    // that owns it is destroyed.
    removeCustomComponent (0);
}

juce::Button* SingleEventMappingWindow::getButtonFor (int result) const
{
    // The alert window stores each button's result as its command id, which identifies the button
    // whatever its translated text.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getCommandID() == result)
            return button;
    return nullptr;
}

void SingleEventMappingWindow::buttonClicked (juce::Button* button)
{
    if (button->getCommandID() == cancelResult)
        return cancelLearning();

    // Stored before the conflict check, so that text typed without Return is included. If the
    // check returns false, the window stays open and the engine keeps this name.
    engine.setName (nameEditor->getText());
    if (engine.confirmConflicts())
        exitModalState (okResult);
}

void SingleEventMappingWindow::userTriedToCloseWindow()
{
    // JUCE's alert window would close with 0, the OK result, keeping what was
    // learned without being asked to: closing is a cancel.
    cancelLearning();
}

bool SingleEventMappingWindow::keyPressed (const juce::KeyPress& key)
{
    // Escape too, which the alert window would otherwise end with 0.
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        cancelLearning();
        return true;
    }
    return LiveMapperWindow::keyPressed (key);
}

void SingleEventMappingWindow::cancelLearning()
{
    engine.cancel();
    exitModalState (cancelResult);
}

void SingleEventMappingWindow::showSelectedPreset()
{
    // Reads the selection from the list, so the constructor can use it before any notification has
    // arrived.
    optionsPanel->getOptionsEditor().setPreset (presetList->getSelectedPreset());
}

void SingleEventMappingWindow::presetSelected (mapping::MappingPreset*)
{
    // The list tells its listeners on the message thread only.
    showSelectedPreset();
    // Told last: showing the preset creates its missing option editors, so they exist by the time
    // the engine reacts.
    engine.presetChanged();
}

void SingleEventMappingWindow::presetOptionsChanged (mapping::MappingPreset* preset)
{
    // The preset is normally the one already shown, so the panel leaves its editors alone and the
    // engine is told that the options changed.
    presetSelected (preset);
}

void SingleEventMappingWindow::comboBoxChanged (juce::ComboBox*)
{
    const auto instance = channelChooser->getSelectedValue();
    // A negative value means there is no instance to set; cast to uint8_t, -1 would become 255.
    if (instance >= 0)
        engine.setInstance ((uint8_t) instance);
}

void SingleEventMappingWindow::textEditorReturnKeyPressed (juce::TextEditor&)
{
    engine.setName (nameEditor->getText());
}

void SingleEventMappingWindow::textEditorFocusLost (juce::TextEditor&)
{
    engine.setName (nameEditor->getText());
}

void SingleEventMappingWindow::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // Drops what was typed since the name was last handed to the engine.
    nameEditor->setText (engine.getName(), true);
}

void SingleEventMappingWindow::lookAndFeelChanged()
{
    LiveMapperWindow::lookAndFeelChanged();
    // Text already in a JUCE text editor keeps the font it was inserted with, so the current font
    // has to be applied to it again.
    if (nameEditor != nullptr)
        nameEditor->applyFontToAllText (nameEditor->getFont());
}
} // namespace control
