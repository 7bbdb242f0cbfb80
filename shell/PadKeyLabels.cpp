/*
 * Writes each pad's keyboard key into the loaded skin page. Construction, a page load and a change
 * of the mapping set all end in relabel, which rewrites the whole grid rather than tracking single
 * changes. Only the mapping change goes through the async updater; the other two label directly.
 */
#include "shell/PadKeyLabels.h"

#include "control/centre/ControlCenter.h"
#include "control/events/Event.h"
#include "control/mappings/EventMapping.h"

namespace quelbrane_program
{
namespace
{
// The pads' control families start at column 1's; the rows are the instances from 1.
constexpr int firstPadFamily = 6;
constexpr int stateControl = 0x1b;
} // namespace

PadKeyLabels::PadKeyLabels (control::ControlCenter& centre)
    : sorvane::LayoutManagerListener (true),
      keyboardMapping (centre.getControllerMapping (control::ControllerMapping::keyboard, 0))
{
    // Both pointers may stay null; the grid is then labelled as having no keys.
    if (keyboardMapping != nullptr)
        keyboardKeys = keyboardMapping->getInputMappings();
    if (keyboardKeys != nullptr)
        keyboardKeys->addListener (this);
    relabel();
}

PadKeyLabels::~PadKeyLabels()
{
    // Stop listening before cancelling: a notice arriving after the cancel would queue a new
    // update for an object being destroyed.
    if (keyboardKeys != nullptr)
        keyboardKeys->removeListener (this);
    cancelPendingUpdate();
}

control::ControlAddress PadKeyLabels::padStateAddress (int column, int row)
{
    // Column 10, row 3 gives family 6 + 10 - 1 = 15 and instance 3.
    return control::ControlAddress (control::ControlFamily ((std::uint8_t) (firstPadFamily + column - 1)),
                                    control::ControlInstance ((std::uint8_t) row), control::ControlSubIndex (0),
                                    control::ControlNumber (stateControl));
}

juce::String PadKeyLabels::keyTextFor (control::EventMappingSet& keys, int column, int row)
{
    control::EventMapping mapping;
    // A mapping that carries no event counts as no key.
    if (! keys.getEventMappingFor (padStateAddress (column, row), 0, mapping) || mapping.getEvent() == nullptr)
        return {};
    juce::String text;
    mapping.getEvent()->getShortText (text, false);
    return text;
}

void PadKeyLabels::relabel()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* layout = sorvane::LayoutManager::getInstanceWithoutCreating();
    // Nothing is lost by returning here, since pageLoaded labels the page once it is there.
    if (layout == nullptr || ! layout->isPageLoaded())
        return;
    // Pads without a key are written too, which clears a label left from an earlier mapping.
    for (int column = 1; column <= columns; ++column)
        for (int row = 1; row <= rows; ++row)
        {
            const auto id = "pad-" + juce::String (column) + "-" + juce::String (row);
            const auto key = keyboardKeys != nullptr ? keyTextFor (*keyboardKeys, column, row) : juce::String();
            layout->setTemplateArgument (id, "key", key);
            // The mark's plate is drawn only under a key.
            layout->setTemplateArgument (id, "keyLook", key.isEmpty() ? keyLookWithoutKey : keyLookWithKey);
        }
}

void PadKeyLabels::mappingsChanged (control::EventMappingSet*)
{
    // Several changes before the message thread gets round to it collapse into one relabelling.
    triggerAsyncUpdate();
}

void PadKeyLabels::pageLoaded (sorvane::LayoutManager&)
{
    relabel();
}

void PadKeyLabels::handleAsyncUpdate()
{
    relabel();
}
} // namespace quelbrane_program
