#pragma once

#include "framework/settings/SettingsGroups.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace control
{
class ControlCenter;
class ControllerMappingEditor;
} // namespace control

namespace quelbrane_engine
{
/** The "Keyboard" preference page: the controller mapping editor over the
    keyboard controller list, editing the keyboard controller mapping that the
    control centre holds first (the one the engine start binds,
    `quelbrane_shell::KeyboardStartup`, which also stores every change of its
    controller). Without a keyboard mapping the editor edits none. The editor
    always fills the page. Message thread only. */
class KeyboardSettingsComponent : public juce::Component
{
public:
    /** The centre outlives the page. */
    explicit KeyboardSettingsComponent (control::ControlCenter& centre);
    ~KeyboardSettingsComponent() override;

    control::ControllerMappingEditor& getEditor() noexcept { return *editor; }

    void resized() override;

private:
    std::unique_ptr<control::ControllerMappingEditor> editor;

    JUCE_DECLARE_NON_COPYABLE (KeyboardSettingsComponent)
};

/** The program's "Keyboard" settings group, whose page is a
    `KeyboardSettingsComponent`. It stores nothing of its own: the keyboard
    controller is a setting of the engine ("keyboardControllerMapping"). The
    settings manager owns it; the centre outlives every page it makes. */
class KeyboardSettings : public settings::KeyboardSettings
{
public:
    explicit KeyboardSettings (control::ControlCenter& centre);
    ~KeyboardSettings() override;

    /** A new page, owned by the caller. */
    juce::Component* createComponent() override;

private:
    control::ControlCenter& centre;

    JUCE_DECLARE_NON_COPYABLE (KeyboardSettings)
};
} // namespace quelbrane_engine
