#pragma once

#include "framework/settings/PropertyEditor.h"
#include "framework/settings/PropertyValue.h"

#include <memory>

namespace settings
{
/** The registry entry of one setting key, filled by its provider's `declareKey`.

    Holds the setting's name in the settings file, its page label, group and
    section, its default and current value and its editor. Owned by the settings
    manager; the current value lives as long as the entry.
*/
class SettingsRegistrar
{
public:
    enum Flags
    {
        notStoredFlag = 1, // neither written to nor read from the settings file
        internalFlag = 2   // no label or group: shown only on the internal page
    };

    explicit SettingsRegistrar (int key);
    SettingsRegistrar (const SettingsRegistrar& other);

    /** Name and default only: an internal setting with the default editor. */
    void declare (const juce::String& name, const PropertyValue& defaultValue);
    /** Everything; takes ownership of `editor`. The flags stay as they are. */
    void declare (const juce::String& name, const PropertyValue& defaultValue, const juce::String& label,
                  const juce::String& group, PropertyEditor* editor, int rowHeight, const juce::String& section);
    void setStored (bool stored);
    void setInternal (bool internal);

    int getKey() const noexcept { return key; }
    int getFlags() const noexcept { return flags; }
    bool isStored() const noexcept { return (flags & notStoredFlag) == 0; }
    bool isInternal() const noexcept { return (flags & internalFlag) != 0; }
    const juce::String& getName() const noexcept { return name; }
    const juce::String& getLabel() const noexcept { return label; }
    const juce::String& getGroup() const noexcept { return group; }
    const juce::String& getSection() const noexcept { return section; }
    int getRowHeight() const noexcept { return rowHeight; }
    const PropertyValue& getDefaultValue() const noexcept { return defaultValue; }
    PropertyValue& getCurrentValue() noexcept { return currentValue; }
    const PropertyValue& getCurrentValue() const noexcept { return currentValue; }
    const PropertyEditor* getEditor() const noexcept { return editor.get(); }

private:
    int key;
    int flags = 0;
    juce::String name, label, group, section;
    int rowHeight = 0;
    PropertyValue defaultValue;
    PropertyValue currentValue;
    std::unique_ptr<PropertyEditor> editor;
};
} // namespace settings
