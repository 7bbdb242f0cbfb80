/*
 * Turns clicks on two buttons into pulses on two trigger pins. The constructor puts both buttons
 * in the row's array and listens to them; locking, layout and the destructor then loop over that
 * same array.
 */
#include "midi/devices/MidiControllerTakeOverTriggers.h"

namespace midi
{
MidiControllerTakeOverTriggers::MidiControllerTakeOverTriggers()
    : allTakeOver (new mapping::TriggerPin (this)), noTakeOver (new mapping::TriggerPin (this))
{
    addOutputPin ("allTakeOver", allTakeOver);
    addOutputPin ("noTakeOver", noTakeOver);
    row.buttons[0] = &all;
    row.buttons[1] = &none;
    for (auto* button : row.buttons)
    {
        button->addListener (this);
        row.addAndMakeVisible (button);
    }
}

MidiControllerTakeOverTriggers::~MidiControllerTakeOverTriggers()
{
    for (auto* button : row.buttons)
        button->removeListener (this);
}

void MidiControllerTakeOverTriggers::setLocked (bool shouldBeLocked)
{
    locked = shouldBeLocked;
    for (auto* button : row.buttons)
        button->setEnabled (! locked);
}

void MidiControllerTakeOverTriggers::buttonClicked (juce::Button* button)
{
    // The sender is told apart by address. A disabled button takes no mouse click, which is how
    // locking keeps the pins quiet.
    if (button == &all)
        allTakeOver->fire();
    else if (button == &none)
        noTakeOver->fire();
}

void MidiControllerTakeOverTriggers::Row::resized()
{
    // Each button takes half of the current width, so the row is rebuilt at every size.
    layout.clear();
    for (auto* button : buttons)
        layout.addComponent (button, getWidth() / 2);
    // At 101 by 40 each button asks for a width of 50 (integer division), in a strip 30 high that
    // starts at y 5.
    layout.layOut ({ 0, verticalMargin, getWidth(), getHeight() - 2 * verticalMargin });
}
} // namespace midi
