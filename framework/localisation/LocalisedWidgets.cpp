/*
 * Widgets that keep an untranslated key, in the component name or a prefix, and look it up again
 * whenever the language changes. The selector works in both directions: a pick calls setLanguage,
 * and languageChanged moves the selection to match. The equality check in setLanguage ends that
 * circle.
 */
#include "framework/localisation/LocalisedWidgets.h"
#include "foundation/text/SizeText.h"

namespace pelmora
{
LanguageSelector::LanguageSelector (Localisation& l) : juce::ComboBox ("LanguageSelector"), localisation (l)
{
    addListener (this);
    localisation.addListener (this);

    auto* singleton = Localisation::getInstance();
    for (int i = 0; i < singleton->getNumLanguages(); ++i)
    {
        const auto language = singleton->getLanguage (i);
        // JUCE keeps id 0 for "nothing selected", so ids are the language value plus one: English,
        // value 0, gets id 1 and French, value 1, gets id 2.
        addItem (language.getNativeName(), language.getValue() + 1);
    }
    setSelectedId (localisation.getCurrentLanguage().getValue() + 1, juce::sendNotificationSync);
}

LanguageSelector::~LanguageSelector()
{
    removeListener (this);
    localisation.removeListener (this);
}

void LanguageSelector::languageChanged (Localisation&)
{
    setSelectedId (localisation.getCurrentLanguage().getValue() + 1, juce::sendNotificationSync);
}

void LanguageSelector::comboBoxChanged (juce::ComboBox*)
{
    localisation.setLanguage (Language (getSelectedId() - 1));
}

//==============================================================================
LocalisedLabel::LocalisedLabel (const juce::String& text) : juce::Label (text, juce::translate (text)) {}

void LocalisedLabel::languageChanged (Localisation&)
{
    // The lookup starts from the name because the shown text may already be a translation and
    // would not be found as a key. No notification is sent, so label listeners do not take this
    // for an edit.
    setText (juce::translate (getName()), juce::dontSendNotification);
}

LocalisedTextButton::LocalisedTextButton (const juce::String& text) : juce::TextButton (text)
{
    setButtonText (juce::translate (text));
}

void LocalisedTextButton::languageChanged (Localisation&)
{
    setButtonText (juce::translate (getName()));
}

LocalisedToggleButton::LocalisedToggleButton (const juce::String& text)
{
    // The name must be set here, since languageChanged uses it as the key.
    setName (text);
    setButtonText (juce::translate (text));
}

void LocalisedToggleButton::languageChanged (Localisation&)
{
    setButtonText (juce::translate (getName()));
}

//==============================================================================
LocalisedDescriptionOfSizeInBytesLabel::LocalisedDescriptionOfSizeInBytesLabel (const juce::String& componentName,
                                                                                 int64_t s, const juce::String& p)
    : juce::Label (componentName, {}), size (s), prefix (p)
{
    rebuildText();
}

// Hides Component::setSize (width, height) for calls through this type; bounds need setBounds or a
// base class reference.
void LocalisedDescriptionOfSizeInBytesLabel::setSize (int64_t newSize)
{
    if (newSize == size)
        return;
    size = newSize;
    rebuildText();
}

void LocalisedDescriptionOfSizeInBytesLabel::setPrefix (const juce::String& newPrefix)
{
    if (newPrefix == prefix)
        return;
    prefix = newPrefix;
    rebuildText();
}

void LocalisedDescriptionOfSizeInBytesLabel::languageChanged (Localisation&)
{
    rebuildText();
}

void LocalisedDescriptionOfSizeInBytesLabel::rebuildText()
{
    setText (juce::translate (prefix) + kelt::describeSizeInBytes (size), juce::dontSendNotification);
}

//==============================================================================
void replaceItems (juce::ComboBox& comboBox, const juce::StringArray& texts)
{
    // Read before clear, which drops the selection. With no selection the index is -1 and jmax
    // turns it into 0. An old index past the new end leaves nothing selected.
    const int selected = comboBox.getSelectedItemIndex();
    comboBox.clear (juce::sendNotificationAsync);
    for (int i = 0; i < texts.size(); ++i)
        comboBox.addItem (texts[i], i + 1);
    comboBox.setSelectedItemIndex (juce::jmax (0, selected), juce::sendNotificationAsync);
}
} // namespace pelmora
