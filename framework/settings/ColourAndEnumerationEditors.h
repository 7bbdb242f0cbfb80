#pragma once

#include "framework/localisation/LocalisedWidgets.h"
#include "framework/settings/PropertyEditors.h"
#include "ui_kit/popups/PopupComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace settings
{
/** A colour setting: one 32-bit ARGB colour, written as its lower-case
    hexadecimal word without leading zeros ("ff000000" is opaque black, a
    fully transparent black is "0"). Reading takes every hexadecimal digit of
    the text. The default is opaque black. */
class ColourPropertyValue : public MonomorphicPropertyValue<ColourPropertyValue>
{
public:
    static constexpr const char* typeName = "Colour";

    ColourPropertyValue() = default;
    explicit ColourPropertyValue (juce::Colour c) : colour (c) {}

    void fromText (const juce::String& text) override;
    juce::String toText() const override;

    juce::Colour getColour() const noexcept { return colour; }

private:
    juce::Colour colour { 0xff000000 };
};

/** Edits a `ColourPropertyValue` with the kit's pop-up colour selector; with
    `opaque` every chosen colour is made fully opaque. */
class ColourPropertyEditor : public PropertyEditor
{
public:
    explicit ColourPropertyEditor (bool opaque) : opaque (opaque) {}
    PropertyEditor* clone() const override { return new ColourPropertyEditor (*this); }
    bool canEdit (const PropertyValue& value) const override;
    juce::Component* createComponent (PropertyValue& value) const override;

private:
    bool opaque;
};

/** A choice among named options shown as radio buttons: an int value holds the
    option's index, a string value its (untranslated) label. */
class EnumerablePropertyEditor : public PropertyEditor
{
public:
    /** Tooltips are used only when there is one per label. */
    EnumerablePropertyEditor (const juce::StringArray& labels, const juce::StringArray& tooltips, bool vertical);
    PropertyEditor* clone() const override { return new EnumerablePropertyEditor (*this); }
    bool canEdit (const PropertyValue& value) const override { return value.isInt() || value.isString(); }
    juce::Component* createComponent (PropertyValue& value) const override;

private:
    juce::StringArray labels, tooltips;
    bool vertical;
};

//==============================================================================
/** The colour swatch of a colour setting, 4 pixels inside the component.
    Showing a colour the selector already holds does nothing, so storing and
    showing cannot loop. Message thread only. */
class ColourPropertyEditorComponent : public PropertyComponent, public juce::Component, public juce::ChangeListener
{
public:
    ColourPropertyEditorComponent (PropertyValue& value, bool opaque);
    ~ColourPropertyEditorComponent() override;

    kelt::PopupColourSelector& getSelector() noexcept { return selector; }

    void resized() override;
    void propertyValueChanged (const PropertyValue&, int) override { show(); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void show();
    juce::Colour storedColour() const;

    kelt::PopupColourSelector selector;
};

/** Radio buttons (group 1) for an enumeration, sharing the component's height
    (vertical) or width. A click stores the first button that is on; an int
    outside the list selects and stores the first option. Message thread only. */
class EnumerablePropertyEditorComponent : public juce::Component,
                                          public PropertyComponent,
                                          public juce::Button::Listener
{
public:
    EnumerablePropertyEditorComponent (PropertyValue& value, const juce::StringArray& labels,
                                       const juce::StringArray& tooltips, bool vertical);
    ~EnumerablePropertyEditorComponent() override;

    int getNumButtons() const noexcept { return (int) buttons.size(); }
    pelmora::LocalisedToggleButton& getButton (int index) const { return *buttons.at ((size_t) index); }
    bool isStringMode() const noexcept { return stringMode; }

    void resized() override;
    void propertyValueChanged (const PropertyValue&, int) override { show(); }
    void propertyValueEnabledChanged (const PropertyValue&) override { setEnabled (value.isEnabled()); }
    void buttonClicked (juce::Button*) override;

private:
    void show();
    void store();

    std::vector<std::unique_ptr<pelmora::LocalisedToggleButton>> buttons;
    bool stringMode;
    bool vertical;
};
} // namespace settings
