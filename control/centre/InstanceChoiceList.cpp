/*
 * Keeps labelled ids in the order they were added and remembers the selection as an index, which
 * stays valid because items are appended and not removed.
 */
#include "control/centre/InstanceChoiceList.h"

namespace control
{
void InstanceChoiceList::addItem (int32_t id, const juce::String& label)
{
    items.push_back ({ id, label });
    if (items.size() == 1)
        selectedIndex = 0;
}

bool InstanceChoiceList::selectId (int32_t id)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].id == id)
        {
            selectedIndex = (int32_t) i;
            return true;
        }
    return false;
}

int32_t InstanceChoiceList::getSelectedId() const
{
    return selectedIndex >= 0 && selectedIndex < (int32_t) items.size() ? items[(size_t) selectedIndex].id : -1;
}

juce::String InstanceChoiceList::getSelectedLabel() const
{
    // An empty list gives an empty string, since the index is still -1.
    return selectedIndex >= 0 && selectedIndex < (int32_t) items.size() ? items[(size_t) selectedIndex].label : juce::String();
}
} // namespace control
