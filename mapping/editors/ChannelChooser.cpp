/*
 * Shows a list of instances as combo box items and turns the selected item back into an instance
 * id.
 */
#include "mapping/editors/ChannelChooser.h"

namespace control
{
ChannelChooser::ChannelChooser() : juce::ComboBox ("ChannelChooser") {}

void ChannelChooser::setChannels (const InstanceChoiceList& list)
{
    channels = list;
    clear (juce::sendNotificationAsync);
    for (int i = 0; i < channels.getNumItems(); ++i)
        addItem (channels.getItem (i).label, i + 1);
    setSelectedItemIndex (channels.getSelectedIndex(), juce::sendNotification);
}

int32_t ChannelChooser::getSelectedValue() const
{
    // With nothing selected the id is 0, so the index becomes -1 and fails the range check.
    const int index = getSelectedId() - 1;
    return index >= 0 && index < channels.getNumItems() ? channels.getItem (index).id : -1;
}
} // namespace control
