#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace control
{
/** The instances a mapping's target family can be switched to, as the
    live-mapping windows offer them in their channel chooser: ids (instance
    bytes) with labels and one selected item. Filled by
    `ControlCenter::fillInstanceChoices`. A plain value; one thread at a time. */
class InstanceChoiceList
{
public:
    struct Item
    {
        int32_t id = 0;
        juce::String label;
    };

    /** Appends; the first item added to an empty list becomes the selected one. */
    void addItem (int32_t id, const juce::String& label);
    /** Selects the first item with that id; false, selection unchanged, when none has it. */
    bool selectId (int32_t id);

    int getSelectedIndex() const noexcept { return selectedIndex; }
    /** The selected item's id; -1 when nothing is selected. */
    int32_t getSelectedId() const;
    juce::String getSelectedLabel() const;
    int getNumItems() const noexcept { return (int) items.size(); }
    /** The item at an index below `getNumItems`. */
    const Item& getItem (int index) const { return items[(size_t) index]; }

private:
    int32_t selectedIndex = -1;
    std::vector<Item> items;
};
} // namespace control
