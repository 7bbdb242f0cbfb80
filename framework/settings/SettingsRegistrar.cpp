/*
 * Fills and copies the entry of one setting key. The short declare makes an internal setting and
 * the long one a setting with label, group and editor; the flags decide whether it is saved and on
 * which pages it appears.
 */
#include "framework/settings/SettingsRegistrar.h"

namespace settings
{
SettingsRegistrar::SettingsRegistrar (int k) : key (k) {}

SettingsRegistrar::SettingsRegistrar (const SettingsRegistrar& other)
    : key (other.key),
      flags (other.flags),
      name (other.name),
      label (other.label),
      group (other.group),
      section (other.section),
      rowHeight (other.rowHeight),
      defaultValue (other.defaultValue),
      currentValue (other.currentValue),
      editor (other.editor != nullptr ? other.editor->clone() : nullptr)
{
}

void SettingsRegistrar::declare (const juce::String& newName, const PropertyValue& newDefault)
{
    name = newName;
    defaultValue = newDefault;
    currentValue = newDefault;
    editor = std::make_unique<DefaultPropertyEditor>();
    // Added to the flags, so an earlier setStored (false) survives.
    flags |= internalFlag;
}

void SettingsRegistrar::declare (const juce::String& newName, const PropertyValue& newDefault, const juce::String& newLabel,
                                 const juce::String& newGroup, PropertyEditor* newEditor, int newRowHeight,
                                 const juce::String& newSection)
{
    name = newName;
    defaultValue = newDefault;
    currentValue = newDefault;
    label = newLabel;
    group = newGroup;
    editor.reset (newEditor);
    rowHeight = newRowHeight;
    section = newSection;
}

void SettingsRegistrar::setStored (bool stored)
{
    // Touches one bit only: flags 3 become 2 when stored is true, and 2 becomes 3 when false.
    flags = stored ? (flags & ~notStoredFlag) : (flags | notStoredFlag);
}

void SettingsRegistrar::setInternal (bool internal)
{
    flags = internal ? (flags | internalFlag) : (flags & ~internalFlag);
}
} // namespace settings
