/*
 * Keeps named texts in a property set and carries them to and from one string setting as an XML
 * document. The user skins are held in a list of their own, which load fills from a single value
 * with one path per line. What setValue changes stays in memory until save writes the document,
 * while program settings bypass the set: they go straight to the store once the name has passed
 * the script check.
 */
#include "skin/core/InternalSettings.h"

#include "foundation/core/GuardedXml.h"
#include "framework/settings/SettingsManager.h"

namespace sorvane
{
InternalSettings::InternalSettings()
    : console ([] (const juce::String& text, int) { juce::Logger::writeToLog (text); })
{
}

void InternalSettings::setSettings (settings::SettingsManager* store, int key)
{
    settingsStore = store;
    settingsKey = key;
    load();
}

void InternalSettings::load()
{
    // Returning here, or below for a setting that is not a string, leaves the values and user
    // skins already in memory as they were.
    if (settingsStore == nullptr || ! settingsStore->hasKey (settingsKey))
        return;

    const auto stored = settingsStore->getValue (settingsKey);
    if (! stored.isString())
        return;

    const auto text = stored.getString();
    if (text.isNotEmpty())
    {
        // A document that parses replaces the whole set, because restoreFromXml clears it first. A
        // refused one leaves the values in memory untouched and is reported as a warning.
        auto read = core::GuardedXml::parse (text);
        if (read.root != nullptr)
            values.restoreFromXml (*read.root);
        else
            console ("Skin settings not read: " + read.refusal, warningSeverity);
    }

    // Rebuilt from the value rather than added to, so loading twice does not double the entries. A
    // value of "a\nb" gives the two skins a and b.
    userSkins.clear();
    const auto lines = values.getValue (userSkinsName);
    if (lines.isNotEmpty())
        userSkins.addLines (lines);
}

void InternalSettings::save (const juce::Array<const StateSource*>& components)
{
    if (settingsStore == nullptr)
        return;

    // The text overload ignores empty texts, so a component without an identifier is skipped and
    // one without a state keeps the state stored earlier.
    for (auto* component : components)
        if (component != nullptr)
            setValue (component->getStateIdentifier(), component->getStateText());

    setValue (userSkinsName, userSkins.joinIntoString ("\n"));

    const auto document = values.createXml (documentTag);
    settingsStore->setValue (settingsKey, settings::PropertyValue (document->toString()), false);
}

juce::String InternalSettings::getValue (const juce::String& name, const juce::String& defaultText) const
{
    return values.getValue (name, defaultText);
}

std::unique_ptr<juce::XmlElement> InternalSettings::getXmlValue (const juce::String& name) const
{
    // Null means either a missing name or a text the parser refused; unlike load, this writes no
    // warning.
    if (! values.containsKey (name))
        return nullptr;
    // The text may come from a script or an older run: read it like any outside document.
    return core::GuardedXml::parse (values.getValue (name)).root;
}

void InternalSettings::setValue (const juce::String& name, const juce::String& text)
{
    if (name.isNotEmpty() && text.isNotEmpty())
        values.setValue (name, text);
}

void InternalSettings::setValue (const juce::String& name, int value)
{
    if (name.isNotEmpty())
        values.setValue (name, juce::String (value));
}

void InternalSettings::setValue (const juce::String& name, double value)
{
    if (name.isNotEmpty())
        values.setValue (name, juce::var (value));
}

// The set holds text, so true is kept as "1" and false as "0". The const char* overload in the
// class matters here: without it a string literal would convert to bool and end up in this one.
void InternalSettings::setValue (const juce::String& name, bool value)
{
    if (name.isNotEmpty())
        values.setValue (name, juce::var (value));
}

bool InternalSettings::looksLikeSecret (const juce::String& name)
{
    // Spaces, underscores and dashes are dropped so "Client_Secret" and "client secret" match alike.
    const auto folded = name.toLowerCase().removeCharacters (" _-.");
    // A marker counts anywhere in the folded name, so the check leans towards refusing:
    // "API-Key.Main" becomes "apikeymain" and matches "apikey", and "TokenCount" is refused too. A
    // bare "key" is no marker, so "KeyboardLayout" passes.
    for (auto* marker : { "secret", "token", "password", "passwd", "clientid", "apikey", "credential", "privatekey" })
        if (folded.contains (marker))
            return true;
    return false;
}

bool InternalSettings::isScriptableProgramSetting (const juce::String& name) const
{
    // The list is matched case-sensitively, and the secret check comes on top of it, so listing a
    // secret's name does not open it to scripts.
    return name.isNotEmpty() && scriptableProgramSettings.contains (name, false) && ! looksLikeSecret (name);
}

// The access text is the verb put into the warning, "read" or "change".
bool InternalSettings::allowProgramSetting (const juce::String& name, const char* access) const
{
    if (isScriptableProgramSetting (name))
        return true;
    // The name only: a refused setting's value must not reach the console either.
    console (juce::String ("Scripts may not ") + access + " the program setting \"" + name + "\"", warningSeverity);
    return false;
}

juce::String InternalSettings::getProgramSetting (const juce::String& name) const
{
    // The store is tested first, so without one the result is empty and no refusal is logged.
    if (settingsStore == nullptr || ! allowProgramSetting (name, "read"))
        return {};
    return settingsStore->getValueByName (name).toText();
}

// The overloads share one check and differ in the type handed to PropertyValue, so a number or
// bool reaches the store as such and not as text.
void InternalSettings::setProgramSetting (const juce::String& name, const juce::String& value)
{
    if (settingsStore != nullptr && allowProgramSetting (name, "change"))
        settingsStore->setValueByName (name, settings::PropertyValue (value), false);
}

void InternalSettings::setProgramSetting (const juce::String& name, int value)
{
    if (settingsStore != nullptr && allowProgramSetting (name, "change"))
        settingsStore->setValueByName (name, settings::PropertyValue (value), false);
}

void InternalSettings::setProgramSetting (const juce::String& name, double value)
{
    if (settingsStore != nullptr && allowProgramSetting (name, "change"))
        settingsStore->setValueByName (name, settings::PropertyValue (value), false);
}

void InternalSettings::setProgramSetting (const juce::String& name, bool value)
{
    if (settingsStore != nullptr && allowProgramSetting (name, "change"))
        settingsStore->setValueByName (name, settings::PropertyValue (value), false);
}

void InternalSettings::setScriptableProgramSettings (const juce::StringArray& names)
{
    scriptableProgramSettings = names;
}

void InternalSettings::setConsoleWriter (ConsoleWriter writer)
{
    // The writer must hold a callable: messages are sent without a test, and calling an empty
    // std::function throws.
    console = std::move (writer);
}

bool InternalSettings::addUserSkin (const juce::String& path)
{
    return userSkins.addIfNotAlreadyThere (path, false);
}

void InternalSettings::removeUserSkin (const juce::String& path)
{
    userSkins.removeString (path, false);
}

void InternalSettings::removeUserSkinAt (int index)
{
    // An index outside the list is ignored by StringArray.
    userSkins.remove (index);
}
} // namespace sorvane
