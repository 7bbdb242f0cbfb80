/*
 * Lets the user switch logic options of a mapping and carries them to and from the preset's
 * parameters as text. One editor ties its toggle to a key given at construction, the other turns
 * its toggle into one of two action names. Loading changes a toggle only when the parameters hold
 * a usable value.
 */
#include "mapping/editors/LogicOptionEditors.h"

namespace mapping
{
namespace logic_editors
{
const juce::String actionKey ("action");
} // namespace logic_editors

LogicOptionEditor::LogicOptionEditor (const juce::String& title, const juce::String& keyToEdit)
    : MappingOptionEditor (title), key (keyToEdit),
      toggle (addParameterEditor (std::make_unique<ParameterToggleButton> ("Enable"), {}))
{
}

void LogicOptionEditor::storeParameters (PresetParameters::ObjectParameters& values) const
{
    // emplace does not overwrite a value already stored under this key.
    values.emplace (key, toggle->getValueText());
}

void LogicOptionEditor::loadParameters (const PresetParameters::ObjectParameters& values)
{
    if (const auto found = values.find (key); found != values.end())
        toggle->setValueText (found->second);
}

TakeOverOptionEditor::TakeOverOptionEditor()
    : MappingOptionEditor ("TAKE-OVER"), toggle (addParameterEditor (std::make_unique<ParameterToggleButton> ("Enable"), {}))
{
    // Take-over starts enabled and stays so when loading finds no action.
    toggle->setToggleState (true);
}

void TakeOverOptionEditor::storeParameters (PresetParameters::ObjectParameters& values) const
{
    values.emplace (logic_editors::actionKey, toggle->getToggleState() ? takeOverAction : plainAction);
}

void TakeOverOptionEditor::loadParameters (const PresetParameters::ObjectParameters& values)
{
    const auto found = values.find (logic_editors::actionKey);
    if (found == values.end())
        return;
    // An action that is neither of the two leaves the toggle as it was.
    if (found->second == takeOverAction)
        toggle->setToggleState (true);
    else if (found->second == plainAction)
        toggle->setToggleState (false);
}
} // namespace mapping
