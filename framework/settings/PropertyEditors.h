/*
 * Pairs two families of classes that put settings on screen: editors, which are copyable
 * descriptions that say through canEdit() which values they accept, and components, which are the
 * live controls bound to one PropertyValue. createComponent() is the step from the first to the
 * second. Data then runs both ways: the control's callback (slider, button, combo box, file
 * chooser or text field) carries a user's edit towards the value, and propertyValueChanged() calls
 * show() to bring the value back into the control. The value is held by reference, so it has to
 * exist before the component and outlive it.
 */
#pragma once

#include "framework/localisation/LocalisedWidgets.h"
#include "framework/settings/PropertyEditor.h"
#include "framework/settings/PropertyValue.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace settings
{
/** Editors of the setting kinds the program declares. Each is an immutable
    description; `createComponent` makes a component bound to one value, which
    shows the value, writes the user's edits into it and follows its later
    changes and its enabled flag. Message thread only. */
class BoolPropertyEditor : public PropertyEditor
{
public:
    BoolPropertyEditor (const juce::String& buttonText, bool usePushButton, bool inverted);
    // Copies through the implicit copy constructor, so a member added to the class is carried over
    // without a change here. The copy is on the heap and belongs to the caller.
    PropertyEditor* clone() const override { return new BoolPropertyEditor (*this); }
    // Looser than the other editors: a defined value of whatever kind is accepted, not just a
    // bool.
    bool canEdit (const PropertyValue& value) const override { return value.isDefined(); }
    juce::Component* createComponent (PropertyValue& value) const override;

private:
    bool usePushButton;
    juce::String buttonText;
    bool inverted;
};

class IntPropertyEditor : public PropertyEditor
{
public:
    /** Double-click value minimum - 1 (outside the range: no double-click return), scale 1. */
    IntPropertyEditor (int minimum, int maximum);
    IntPropertyEditor (int minimum, int maximum, int doubleClickValue, double scale);
    PropertyEditor* clone() const override { return new IntPropertyEditor (*this); }
    // A double is accepted too, so the component may be bound to a value that holds no int;
    // getInt() on such a value gives 0 rather than a rounded number.
    bool canEdit (const PropertyValue& value) const override { return value.isInt() || value.isDouble(); }
    juce::Component* createComponent (PropertyValue& value) const override;

private:
    int minimum, maximum, doubleClickValue;
    double scale;
    int sliderStyle = juce::Slider::LinearBar;
};

class DoublePropertyEditor : public PropertyEditor
{
public:
    DoublePropertyEditor (double minimum, double maximum, double interval, int sliderStyle, int textBoxPosition);
    PropertyEditor* clone() const override { return new DoublePropertyEditor (*this); }
    bool canEdit (const PropertyValue& value) const override { return value.isInt() || value.isDouble(); }
    juce::Component* createComponent (PropertyValue& value) const override;

private:
    double interval, minimum, maximum;
    int sliderStyle, textBoxPosition;
};

class ListPropertyEditor : public PropertyEditor
{
public:
    explicit ListPropertyEditor (const juce::StringArray& items);
    PropertyEditor* clone() const override { return new ListPropertyEditor (*this); }
    // Two kinds are accepted, so the component has to work with both an int and a string.
    bool canEdit (const PropertyValue& value) const override { return value.isInt() || value.isString(); }
    juce::Component* createComponent (PropertyValue& value) const override;

private:
    juce::StringArray items;
};

class FilePropertyEditor : public PropertyEditor
{
public:
    FilePropertyEditor (bool isDirectory, const juce::String& browseButtonText, const juce::String& chooserTitle,
                        const juce::String& filePattern);
    PropertyEditor* clone() const override { return new FilePropertyEditor (*this); }
    bool canEdit (const PropertyValue& value) const override { return value.isString(); }
    juce::Component* createComponent (PropertyValue& value) const override;

private:
    bool isDirectory;
    juce::String browseButtonText, chooserTitle, filePattern;
};

/** A text field over a string value's own text. */
class StringPropertyEditor : public PropertyEditor
{
public:
    PropertyEditor* clone() const override { return new StringPropertyEditor (*this); }
    bool canEdit (const PropertyValue& value) const override { return value.isString(); }
    juce::Component* createComponent (PropertyValue& value) const override;
};

//==============================================================================
/** The base of every editor component: listens to its value (borrowed; the
    settings manager's value outlives the page that holds the component). */
class PropertyComponent : public PropertyValueListener
{
public:
    explicit PropertyComponent (PropertyValue& value);
    ~PropertyComponent() override;

    PropertyValue& getPropertyValue() const noexcept { return value; }

protected:
    // A reference cannot be rebound, so a component serves the same value for its whole life;
    // showing another value takes a new component.
    PropertyValue& value;
};

// Lets a caller reach the text field inside a component without knowing the component's class, for
// example through a dynamic_cast from juce::Component.
class TextEditorContainer
{
public:
    virtual ~TextEditorContainer() = default;
    virtual juce::TextEditor& getTextEditor() = 0;
};

/** A text field over a value's text form (or, in string mode, its string).

    The field's text is written back only when the user changed it, on return,
    focus loss or a click elsewhere while it has focus; escape restores the
    stored text. A field that was only looked at never rewrites its value, so a
    double is never rounded through the text it shows.
*/
class StringPropertyEditorComponent : public PropertyComponent,
                                      public juce::Component,
                                      public juce::TextEditor::Listener,
                                      public juce::SettableTooltipClient,
                                      public TextEditorContainer
{
public:
    StringPropertyEditorComponent (PropertyValue& value, bool textFormMode);
    ~StringPropertyEditorComponent() override;

    juce::TextEditor& getTextEditor() override { return editor; }
    // Runs for changes from elsewhere and also for the one caused by this component's own write,
    // so show() has to cope with being called from within commit().
    void propertyValueChanged (const PropertyValue&, int) override { show(); }
    void propertyValueEnabledChanged (const PropertyValue&) override;
    void resized() override { editor.setBounds (getLocalBounds()); }
    void setTooltip (const juce::String& text) override;
    // JUCE calls this when the user clicks outside a component that is currently modal, so a click
    // elsewhere is noticed even if the clicked component would not take the focus.
    void inputAttemptWhenModal() override;

private:
    /** JUCE's text editor has no focus-gained listener call; this adds it. */
    class Field : public juce::TextEditor
    {
    public:
        std::function<void()> onFocusGained;
        void focusGained (FocusChangeType cause) override
        {
            // The base class goes first, so the callback meets a field that has already handled
            // the focus change. The check below matters because calling an empty std::function
            // throws.
            juce::TextEditor::focusGained (cause);
            if (onFocusGained != nullptr)
                onFocusGained();
        }
    };

    void show();
    void commit();
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void fieldFocusGained();

    bool textFormMode;
    juce::String shownText;
    // Declared last and so destroyed first, while shownText and the bound value are still there
    // for a callback from it.
    Field editor;
};

// Wraps a button rather than being one, so the same class can show a toggle or a push button,
// whichever juce::Button it is given.
class BoolPropertyEditorComponent : public juce::Component,
                                    public PropertyComponent,
                                    private juce::Button::Listener,
                                    public pelmora::LocalisationListener,
                                    public juce::SettableTooltipClient
{
public:
    /** Takes ownership of `button`. */
    BoolPropertyEditorComponent (PropertyValue& value, juce::Button* button, bool inverted);
    ~BoolPropertyEditorComponent() override;

    juce::Button& getButton() noexcept { return *button; }
    int getPreferredWidth() const noexcept { return preferredWidth; }
    int getPreferredHeight() const noexcept { return preferredHeight; }

    void propertyValueChanged (const PropertyValue&, int) override { show(); }
    // Disabling the component is enough: JUCE treats a child as disabled while its parent is.
    void propertyValueEnabledChanged (const PropertyValue&) override { setEnabled (value.isEnabled()); }
    void languageChanged (pelmora::Localisation&) override;
    void resized() override { button->setBounds (getLocalBounds()); }

private:
    void show();
    void buttonClicked (juce::Button*) override;

    std::unique_ptr<juce::Button> button;
    int preferredWidth = 0, preferredHeight = 0;
    bool inverted;
};

// Is itself the slider, so there is no child to lay out. Two directions meet here: valueChanged()
// is JUCE's call when the slider moves, propertyValueChanged() the setting's call when the value
// moves, and each can set off the other.
class IntPropertyEditorComponent : public PropertyComponent, public juce::Slider
{
public:
    IntPropertyEditorComponent (PropertyValue& value, int minimum, int maximum, int doubleClickValue, double scale);

    void propertyValueChanged (const PropertyValue&, int) override { show(); }
    void propertyValueEnabledChanged (const PropertyValue&) override { setEnabled (value.isEnabled()); }
    void valueChanged() override;

private:
    void show();
    double scale;
};

// Same arrangement as the int slider, but the step, style and text box position are passed in, and
// there is neither a scale nor a double-click value.
class DoublePropertyEditorComponent : public PropertyComponent, public juce::Slider
{
public:
    DoublePropertyEditorComponent (PropertyValue& value, double minimum, double maximum, double interval, int sliderStyle,
                                   int textBoxPosition);

    void propertyValueChanged (const PropertyValue&, int) override { show(); }
    void propertyValueEnabledChanged (const PropertyValue&) override { setEnabled (value.isEnabled()); }
    void valueChanged() override;

private:
    void show();
};

// The public juce::ComboBox::Listener base matters outside this class: PropertyPage::layoutRows()
// finds it with a dynamic_cast and gives such an editor the whole slot instead of keeping its
// proportions. With a private base the cast would fail.
class ListPropertyEditorComponent : public juce::Component,
                                    public PropertyComponent,
                                    public juce::ComboBox::Listener,
                                    public juce::SettableTooltipClient
{
public:
    ListPropertyEditorComponent (PropertyValue& value, const juce::StringArray& items);
    ~ListPropertyEditorComponent() override;

    juce::ComboBox& getComboBox() noexcept { return comboBox; }
    void propertyValueChanged (const PropertyValue&, int) override { show(); }
    void propertyValueEnabledChanged (const PropertyValue&) override { setEnabled (value.isEnabled()); }
    void resized() override { comboBox.setBounds (getLocalBounds()); }
    void setTooltip (const juce::String& text) override;

private:
    void show();
    void comboBoxChanged (juce::ComboBox*) override;

    pelmora::LocalisedComboBox comboBox { "ListPropertyEditorComponent:comboBox" };
    bool stringMode;
};

class FilePropertyEditorComponent : public PropertyComponent,
                                    public juce::Component,
                                    private juce::FilenameComponentListener,
                                    public juce::SettableTooltipClient
{
public:
    FilePropertyEditorComponent (PropertyValue& value, bool isDirectory, const juce::String& browseButtonText,
                                 const juce::String& filePattern);
    ~FilePropertyEditorComponent() override;

    juce::FilenameComponent& getChooser() noexcept { return chooser; }
    const juce::File& getCurrentFile() const noexcept { return currentFile; }
    void propertyValueChanged (const PropertyValue&, int) override { show(); }
    void propertyValueEnabledChanged (const PropertyValue&) override { setEnabled (value.isEnabled()); }
    void resized() override;
    void setTooltip (const juce::String& text) override;

private:
    void show();
    void filenameComponentChanged (juce::FilenameComponent*) override;

    bool isDirectory;
    juce::File currentFile;
    // Has no default constructor, so it is built in the initialiser list, after isDirectory and
    // currentFile, which are declared above it.
    juce::FilenameComponent chooser;
};
} // namespace settings
