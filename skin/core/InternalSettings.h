#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace settings
{
class SettingsManager;
}

namespace sorvane
{
/** The skin engine's own small store of named values that outlive a run: the
    user skins, the saved window state of components that ask for it, each
    skin's parameters and whatever the skin's scripts save.

    The values live in memory and are kept, as one XML document (root
    "sorvaneInternalSettings", one "VALUE" child per name), in a single string
    setting of the program. `setSettings` loads them, `save` writes them back;
    nothing else touches the store's copy.

    The same object backs the scripts' access to the program's ordinary
    settings. Scripts are outside input, so they reach only the program settings
    named in the scriptable list, and never one whose name marks it as a secret
    (client ids and secrets, tokens, passwords, keys); a refused name is reported
    on the console as a warning and reads as empty text.

    Owned by the layout manager. Threads: the values are a `juce::PropertySet`,
    whose own lock makes `getValue`, `getXmlValue` and `setValue` safe from the
    script thread and the message thread at once; the program settings have the
    settings manager's lock. `setSettings`, `save`, the user skins and the
    configuration calls belong to the message thread. */
class InternalSettings
{
public:
    /** A component whose window state is kept from one run to the next. */
    class StateSource
    {
    public:
        virtual ~StateSource() = default;
        /** Empty when the component has no identifier. */
        virtual juce::String getStateIdentifier() const = 0;
        /** The window state as text; empty when there is none. */
        virtual juce::String getStateText() const = 0;
    };

    /** Receives console messages: the text and its severity (3 a warning). */
    using ConsoleWriter = std::function<void (const juce::String& text, int severity)>;

    static constexpr int warningSeverity = 3;

    InternalSettings();

    /** Keeps the store and key, then loads the values from the key's setting. */
    void setSettings (settings::SettingsManager* store, int key);
    bool isValid() const noexcept { return settingsStore != nullptr && settingsKey != -1; }

    /** Collects the window states of `components`, stores the user skins and
        writes every value to the setting; nothing at all without a store. */
    void save (const juce::Array<const StateSource*>& components);

    juce::String getValue (const juce::String& name, const juce::String& defaultText = {}) const;
    /** The value parsed as an XML document, owned by the caller; null when absent or not XML. */
    std::unique_ptr<juce::XmlElement> getXmlValue (const juce::String& name) const;
    /** Only when both texts are non-empty: a text value is overwritten, never cleared. */
    void setValue (const juce::String& name, const juce::String& text);
    void setValue (const juce::String& name, int value);
    void setValue (const juce::String& name, double value);
    void setValue (const juce::String& name, bool value);
    void setValue (const juce::String& name, const char* text) { setValue (name, juce::String (text)); }

    /** The program setting's current value as text; empty when the name is
        refused to scripts or names no setting. */
    juce::String getProgramSetting (const juce::String& name) const;
    /** Sets the program setting at once (not queued) when the name is allowed to scripts. */
    void setProgramSetting (const juce::String& name, const juce::String& value);
    void setProgramSetting (const juce::String& name, int value);
    void setProgramSetting (const juce::String& name, double value);
    void setProgramSetting (const juce::String& name, bool value);
    void setProgramSetting (const juce::String& name, const char* value) { setProgramSetting (name, juce::String (value)); }

    /** The program settings scripts may read and write, by exact name. Empty by
        default: the program shell lists what its skins need. */
    void setScriptableProgramSettings (const juce::StringArray& names);
    /** True when `name` is listed and does not look like a secret. */
    bool isScriptableProgramSetting (const juce::String& name) const;
    /** True for names that mark a secret, whatever the scriptable list says. */
    static bool looksLikeSecret (const juce::String& name);

    /** Replaces the console; the default writes to `juce::Logger`. */
    void setConsoleWriter (ConsoleWriter writer);

    /** Adds the path unless the same path (case-sensitive) is listed; true when added. */
    bool addUserSkin (const juce::String& path);
    juce::StringArray& getUserSkins() noexcept { return userSkins; }
    const juce::StringArray& getUserSkins() const noexcept { return userSkins; }
    void removeUserSkin (const juce::String& path);
    void removeUserSkinAt (int index);

    static constexpr const char* documentTag = "sorvaneInternalSettings";
    static constexpr const char* userSkinsName = "userSkins";

private:
    void load();
    bool allowProgramSetting (const juce::String& name, const char* access) const;

    settings::SettingsManager* settingsStore = nullptr;
    int settingsKey = -1;
    juce::PropertySet values;
    juce::StringArray userSkins;
    juce::StringArray scriptableProgramSettings;
    ConsoleWriter console;

    JUCE_DECLARE_NON_COPYABLE (InternalSettings)
};
} // namespace sorvane
