#pragma once

#include "framework/localisation/Localisation.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace pelmora
{
/** A combo box listing the registered languages by native name (item id = value
    + 1) that makes the picked one current and follows language changes. Its own
    change notice comes back as a no-op `setLanguage` of the same language, so
    one pick makes exactly one language change. Message thread only. */
class LanguageSelector : public juce::ComboBox, public LocalisationListener, private juce::ComboBox::Listener
{
public:
    explicit LanguageSelector (Localisation& localisation);
    ~LanguageSelector() override;

    static LanguageSelector* create (Localisation& localisation) { return new LanguageSelector (localisation); }

    void languageChanged (Localisation& localisation) override;

private:
    void comboBoxChanged (juce::ComboBox*) override;

    Localisation& localisation;
};

/** A label showing `juce::translate` of its component name, again at every language change. */
class LocalisedLabel : public LocalisationListener, public juce::Label
{
public:
    explicit LocalisedLabel (const juce::String& text);
    void languageChanged (Localisation&) override;
};

/** A text button showing `juce::translate` of its name. */
class LocalisedTextButton : public LocalisationListener, public juce::TextButton
{
public:
    explicit LocalisedTextButton (const juce::String& text);
    void languageChanged (Localisation&) override;
};

/** A toggle button showing `juce::translate` of its name. */
class LocalisedToggleButton : public LocalisationListener, public juce::ToggleButton
{
public:
    explicit LocalisedToggleButton (const juce::String& text);
    void languageChanged (Localisation&) override;
};

/** Shows `juce::translate` (prefix) followed directly by the size in words. */
class LocalisedDescriptionOfSizeInBytesLabel : public LocalisationListener, public juce::Label
{
public:
    LocalisedDescriptionOfSizeInBytesLabel (const juce::String& componentName, int64_t size, const juce::String& prefix);

    void setSize (int64_t newSize);
    void setPrefix (const juce::String& newPrefix);
    void languageChanged (Localisation&) override;

private:
    void rebuildText();

    int64_t size;
    juce::String prefix;
};

/** A plain combo box under a component name; it shows its items as given. */
class LocalisedComboBox : public juce::ComboBox
{
public:
    explicit LocalisedComboBox (const juce::String& componentName) : juce::ComboBox (componentName) {}
};

/** Replaces every item by `texts` (item id = index + 1) and selects the item at
    the old selected index again, or the first one when nothing was selected. */
void replaceItems (juce::ComboBox& comboBox, const juce::StringArray& texts);
} // namespace pelmora
