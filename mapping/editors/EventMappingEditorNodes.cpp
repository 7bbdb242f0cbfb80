/*
 * Fills the groups of the mapping tree on demand and supplies the component for each row. Opening
 * a group calls its addMappingItems with the control centre of the editor's current set, and each
 * kind of group picks its own addresses and passes them through the editor's isControlShown. A
 * control that stands alone becomes a simple row, while related controls of a device share one
 * complex row.
 */
#include "mapping/editors/EventMappingEditorNodes.h"

#include "control/centre/ControlCenter.h"
#include "mapping/editors/EventMappingRows.h"

namespace control
{
void EventMappingEditor::Node::itemClicked (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        editor.showContextMenu();
}

//==============================================================================
void EventMappingEditor::MappingsNode::itemOpennessChanged (bool isNowOpen)
{
    if (! isNowOpen)
    {
        clearSubItems();
        return;
    }
    // The check for existing rows keeps a second call for an open group from adding them twice.
    // Without a mapping set the group stays empty.
    if (getNumSubItems() == 0)
        if (auto* set = editor.getMappingSet())
            addMappingItems (set->getControlCenter());
}

void EventMappingEditor::MappingsNode::paintItem (juce::Graphics& g, int width, int height)
{
    g.setColour (editor.getColours()[EventMappingEditor::textColour]);
    // The font follows the item height: 28 pixels give a bold font of 16.8.
    g.setFont (juce::Font ((float) height * 0.6f, juce::Font::bold));
    g.drawText (getHeaderText(), 2, 0, width - 2, height, juce::Justification::centredLeft, true);
}

//==============================================================================
void EventMappingEditor::ApplicationMappingsNode::addMappingItems (ControlCenter& centre)
{
    auto commands = centre.getCommandsInCategory ("Application");
    // Rows follow the command ids, so 12, 5, 9 are listed as 5, 9, 12; the stable sort keeps the
    // catalogue's order among equal ids.
    std::stable_sort (commands.begin(), commands.end(), [] (const ControlAddress& a, const ControlAddress& b) {
        return a.getApplicationCommandId().getValue() < b.getApplicationCommandId().getValue();
    });
    for (const auto& command : commands)
        if (centre.getControlDisplayName (command).isEmpty() && editor.isControlShown (command))
            addSubItem (new SimpleMappingNode (editor, command));
}

//==============================================================================
EventMappingEditor::DeviceMappingsNode::DeviceMappingsNode (EventMappingEditor& owner, const juce::String& categoryText,
                                                            uint8_t controlInstance, const juce::String& labelText)
    : MappingsNode (owner), category (categoryText), instance (controlInstance), label (labelText)
{
}

juce::String EventMappingEditor::DeviceMappingsNode::getHeaderText() const
{
    // Only the drawn text is translated here. getUniqueName uses the label as stored, so this
    // translation does not alter the key under which the group's open state is kept.
    return juce::translate (label);
}

void EventMappingEditor::DeviceMappingsNode::addMappingItems (ControlCenter& centre)
{
    auto addresses = centre.getControlsOfFamily (category, ControlInstance (instance));
    const auto commands = centre.getCommandsInCategory (category);
    addresses.insert (addresses.end(), commands.begin(), commands.end());

    std::vector<bool> listed (addresses.size(), false);
    for (size_t i = 0; i < addresses.size(); ++i)
    {
        if (listed[i])
            continue;
        auto address = addresses[i];
        // The returned name serves as the group key, and an empty one means a control that stands
        // alone. With the names A, empty, A, B, the third address is marked while the first is
        // handled, so A is not handled again.
        const auto group = centre.getControlDisplayName (address);
        if (group.isEmpty())
        {
            // Only addresses in the Control space are given this group's instance; commands keep
            // the address they came with.
            if (address.getSpace() == ControlAddress::Control)
                address.setInstance (ControlInstance (instance));
            if (editor.isControlShown (address))
                addSubItem (new SimpleMappingNode (editor, address));
            continue;
        }

        if (! centre.getFamilyControls (group, ControlInstance (instance)).empty() && editor.isControlShown (address))
            addSubItem (new ComplexMappingNode (editor, group, instance));
        // A group is listed once, where its first member comes.
        for (size_t j = i + 1; j < addresses.size(); ++j)
            if (! listed[j] && centre.getControlDisplayName (addresses[j]) == group)
                listed[j] = true;
    }
}

//==============================================================================
void EventMappingEditor::ModifiersMappingsNode::addMappingItems (ControlCenter& centre)
{
    for (const auto& address : centre.getModifierAddresses())
        if (editor.isControlShown (address))
            addSubItem (new SimpleMappingNode (editor, address));
}

//==============================================================================
std::unique_ptr<juce::Component> EventMappingEditor::SimpleMappingNode::createItemComponent()
{
    // The tree view owns the returned component and may delete it once the item is out of sight,
    // so anything that must last belongs outside the row.
    return std::make_unique<SimpleMappingRow> (editor, address);
}

std::unique_ptr<juce::Component> EventMappingEditor::ComplexMappingNode::createItemComponent()
{
    return std::make_unique<ComplexMappingRow> (editor, groupName, instance);
}
} // namespace control
