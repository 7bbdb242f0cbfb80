#pragma once

#include "control/centre/InstanceChoiceList.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace control
{
/** The combo box of the instances a learned target can be moved to: one item per
    entry of an `InstanceChoiceList` (item id = index + 1), the list's selected
    entry selected. Message thread only. */
class ChannelChooser : public juce::ComboBox
{
public:
    ChannelChooser();

    /** Keeps a copy of the list and shows it; selecting the default entry tells
        the listeners asynchronously. */
    void setChannels (const InstanceChoiceList& list);
    /** The instance of the selected entry; -1 when none is selected. */
    int32_t getSelectedValue() const;

private:
    InstanceChoiceList channels;

    JUCE_DECLARE_NON_COPYABLE (ChannelChooser)
};
} // namespace control
