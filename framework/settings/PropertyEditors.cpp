/*
 * Builds the components that show a setting and write the user's edits back to it. A
 * createComponent() call binds a new component to a PropertyValue, and the PropertyComponent base
 * listens to that value for the component's lifetime. Data then takes two paths: show() copies the
 * value into the widget with change messages off, so displaying never counts as an edit, and the
 * widget's callback converts the user's input and stores it. Scaling, inversion and index offsets
 * therefore have to be exact opposites in the two directions.
 */
#include "framework/settings/PropertyEditors.h"

namespace settings
{
bool DefaultPropertyEditor::canEdit (const PropertyValue& value) const
{
    return value.isDefined();
}

juce::Component* DefaultPropertyEditor::createComponent (PropertyValue& value) const
{
    // True selects toText() and setFromText(), which suit values of other types too;
    // StringPropertyEditor passes false for the plain string.
    return new StringPropertyEditorComponent (value, true);
}

//==============================================================================
PropertyComponent::PropertyComponent (PropertyValue& v) : value (v)
{
    // Only a reference is kept, and the destructor uses it again to unregister, so the value must
    // outlive the component.
    value.addListener (this);
}

PropertyComponent::~PropertyComponent()
{
    value.removeListener (this);
}

//==============================================================================
StringPropertyEditorComponent::StringPropertyEditorComponent (PropertyValue& v, bool textForm)
    : PropertyComponent (v), textFormMode (textForm)
{
    editor.setName ({});
    editor.addListener (this);
    editor.onFocusGained = [this] { fieldFocusGained(); };
    addAndMakeVisible (editor);
    setEnabled (value.isEnabled());
    show();
}

StringPropertyEditorComponent::~StringPropertyEditorComponent()
{
    editor.removeListener (this);
}

void StringPropertyEditorComponent::show()
{
    // shownText is the baseline that commit() compares with, so it has to change together with the
    // field's content.
    shownText = textFormMode ? value.toText() : value.getString();
    editor.setText (shownText, false);
}

void StringPropertyEditorComponent::commit()
{
    // Unedited text is left alone: rewriting the shown text could only round it.
    if (editor.getText() == shownText)
        return;
    // The baseline moves along with the edit. The return key commits and the loss of focus that
    // follows commits again; the second call finds equal texts and stores nothing.
    shownText = editor.getText();
    if (textFormMode)
        value.setFromText (editor.getText());
    else
        value.setString (editor.getText());
}

void StringPropertyEditorComponent::propertyValueEnabledChanged (const PropertyValue&)
{
    setEnabled (value.isEnabled());
}

void StringPropertyEditorComponent::setTooltip (const juce::String& text)
{
    // JUCE looks up the tip of the component directly under the mouse, which over the field is the
    // editor and not this parent.
    juce::SettableTooltipClient::setTooltip (text);
    editor.setTooltip (text);
}

void StringPropertyEditorComponent::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Giving the focus to the window ends typing in the field. That is possible only with a
    // showing top-level component other than this one, so commit() is called below in either case.
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this && top->isShowing())
        top->grabKeyboardFocus();
    commit();
}

void StringPropertyEditorComponent::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this && top->isShowing())
        top->grabKeyboardFocus();
    // Discards the edit by loading the value's text again. Field and shownText are then equal, so
    // a commit() caused by the lost focus has nothing to write.
    show();
}

void StringPropertyEditorComponent::textEditorFocusLost (juce::TextEditor&)
{
    commit();
    // Ends the modal state begun in fieldFocusGained(); if it stayed, the rest of the interface
    // would remain blocked.
    if (isCurrentlyModal())
        exitModalState (0);
}

void StringPropertyEditorComponent::fieldFocusGained()
{
    // Modal so that a click elsewhere commits like the return key; focus stays
    // in the field (taking it here would end the edit at once).
    if (! isCurrentlyModal())
        enterModalState (false, nullptr, false);
}

void StringPropertyEditorComponent::inputAttemptWhenModal()
{
    textEditorReturnKeyPressed (editor);
    // Checked again because the focus change made by the return key handler may already have ended
    // the modal state.
    if (isCurrentlyModal())
        exitModalState (0);
}

//==============================================================================
BoolPropertyEditor::BoolPropertyEditor (const juce::String& text, bool push, bool invert)
    : usePushButton (push), buttonText (text), inverted (invert)
{
}

juce::Component* BoolPropertyEditor::createComponent (PropertyValue& value) const
{
    juce::Button* button = usePushButton ? static_cast<juce::Button*> (new juce::TextButton (buttonText))
                                         : static_cast<juce::Button*> (new juce::ToggleButton());
    // The name keeps the untranslated text. The component's constructor and languageChanged() use
    // it as the key for translate(), so it must be set before the component is made.
    button->setName (buttonText);
    return new BoolPropertyEditorComponent (value, button, inverted);
}

BoolPropertyEditorComponent::BoolPropertyEditorComponent (PropertyValue& v, juce::Button* b, bool invert)
    : PropertyComponent (v), button (b), inverted (invert)
{
    button->addListener (this);
    // Lets a push button hold an on/off state like a tick box. The state flips before
    // buttonClicked() runs, which therefore reads the new one.
    button->setClickingTogglesState (true);
    button->setButtonText (juce::translate (button->getName()));
    addAndMakeVisible (*button);
    show();
    if (button->getName().isEmpty())
    {
        preferredWidth = preferredHeight = 30;
        setSize (30, 30);
    }
    setEnabled (value.isEnabled());
}

BoolPropertyEditorComponent::~BoolPropertyEditorComponent()
{
    button->removeListener (this);
}

void BoolPropertyEditorComponent::show()
{
    // "!= inverted" flips the state only when inverted is set, and is its own opposite in
    // buttonClicked(). With inverted set, a stored true shows as off; a click turns the button on
    // and stores true != true, which is false.
    button->setToggleState (value.getBool() != inverted, juce::dontSendNotification);
}

void BoolPropertyEditorComponent::buttonClicked (juce::Button*)
{
    value.setBool (button->getToggleState() != inverted);
}

void BoolPropertyEditorComponent::languageChanged (pelmora::Localisation&)
{
    button->setButtonText (juce::translate (button->getName()));
}

//==============================================================================
IntPropertyEditor::IntPropertyEditor (int min, int max) : IntPropertyEditor (min, max, min - 1, 1.0) {}

IntPropertyEditor::IntPropertyEditor (int min, int max, int doubleClick, double s)
    : minimum (min), maximum (max), doubleClickValue (doubleClick), scale (s)
{
}

juce::Component* IntPropertyEditor::createComponent (PropertyValue& value) const
{
    // A double-click value outside the range means "no double-click return";
    // the scale always applies, as it converts stored to shown values.
    return new IntPropertyEditorComponent (value, minimum, maximum, doubleClickValue, scale);
}

IntPropertyEditorComponent::IntPropertyEditorComponent (PropertyValue& v, int minimum, int maximum, int doubleClickValue,
                                                        double s)
    : PropertyComponent (v), scale (s)
{
    setSliderStyle (juce::Slider::LinearBar);
    setRange (minimum, maximum, 1.0);
    // The two-argument IntPropertyEditor passes min - 1, which fails this test and so leaves the
    // double-click off.
    const bool hasDoubleClick = doubleClickValue >= minimum && doubleClickValue <= maximum;
    setDoubleClickReturnValue (hasDoubleClick, hasDoubleClick ? doubleClickValue : minimum);
    setEnabled (value.isEnabled());
    // Comes after setRange(), since a slider limits its value to the current range. A stored value
    // outside the range is shown at the limit but stays as stored until the user moves the slider.
    show();
}

void IntPropertyEditorComponent::show()
{
    const double stored = value.isDouble() ? value.getDouble() : (double) value.getInt();
    // The range is in shown units. With scale 100 a stored 0.5 appears as 50, and moving the
    // slider to 75 stores 75 / 100 = 0.75. The scale must not be zero, as valueChanged() divides
    // by it.
    setValue (stored * scale, juce::dontSendNotification);
}

void IntPropertyEditorComponent::valueChanged()
{
    const double stored = getValue() / scale;
    // The value keeps its own type: an int gets the nearest whole number, a double the exact
    // quotient, and a value of another type is not written.
    if (value.isInt())
        value.setInt (juce::roundToInt (stored));
    else if (value.isDouble())
        value.setDouble (stored);
}

//==============================================================================
DoublePropertyEditor::DoublePropertyEditor (double min, double max, double step, int style, int textBox)
    : interval (step), minimum (min), maximum (max), sliderStyle (style), textBoxPosition (textBox)
{
}

juce::Component* DoublePropertyEditor::createComponent (PropertyValue& value) const
{
    return new DoublePropertyEditorComponent (value, minimum, maximum, interval, sliderStyle, textBoxPosition);
}

DoublePropertyEditorComponent::DoublePropertyEditorComponent (PropertyValue& v, double minimum, double maximum,
                                                              double interval, int style, int textBox)
    : PropertyComponent (v),
      juce::Slider ((juce::Slider::SliderStyle) style, (juce::Slider::TextEntryBoxPosition) textBox)
{
    setRange (minimum, maximum, interval);
    // Double-click returns to the middle of the range: for -10 to 30 that is 40 * 0.5 - 10 = 10.
    setDoubleClickReturnValue (true, (maximum - minimum) * 0.5 + minimum);
    setSize (100, 20);
    setEnabled (value.isEnabled());
    show();
}

void DoublePropertyEditorComponent::show()
{
    setValue (value.isDouble() ? value.getDouble() : (double) value.getInt(), juce::dontSendNotification);
}

void DoublePropertyEditorComponent::valueChanged()
{
    if (value.isInt())
        value.setInt (juce::roundToInt (getValue()));
    else if (value.isDouble())
        value.setDouble (getValue());
}

//==============================================================================
ListPropertyEditor::ListPropertyEditor (const juce::StringArray& list) : items (list) {}

juce::Component* ListPropertyEditor::createComponent (PropertyValue& value) const
{
    return new ListPropertyEditorComponent (value, items);
}

ListPropertyEditorComponent::ListPropertyEditorComponent (PropertyValue& v, const juce::StringArray& items)
    : PropertyComponent (v), stringMode (v.isString())
{
    // Ids are the index plus one because a ComboBox reserves 0 for "nothing selected". Index 2
    // gets id 3, and the number modes of show() and comboBoxChanged() add and subtract the same
    // one.
    for (int i = 0; i < items.size(); ++i)
        comboBox.addItem (juce::translate (items[i]), i + 1);
    comboBox.addListener (this);
    addAndMakeVisible (comboBox);
    setEnabled (value.isEnabled());
    show();
}

ListPropertyEditorComponent::~ListPropertyEditorComponent()
{
    comboBox.removeListener (this);
}

void ListPropertyEditorComponent::show()
{
    if (! stringMode)
    {
        // An index without an item leaves the box with no selection.
        comboBox.setSelectedId (value.getInt() + 1, juce::dontSendNotification);
        return;
    }

    const auto text = value.getString();
    for (int i = 0; i < comboBox.getNumItems(); ++i)
    {
        // Compares with the text as shown in the box. When no item matches, the loop ends and the
        // previous selection stays.
        if (comboBox.getItemText (i) == text)
        {
            comboBox.setSelectedId (i + 1, juce::dontSendNotification);
            return;
        }
    }
}

void ListPropertyEditorComponent::comboBoxChanged (juce::ComboBox*)
{
    if (stringMode)
        value.setString (comboBox.getText());
    else
        value.setInt (comboBox.getSelectedId() - 1);
    // Reads the value back so that the box shows what is stored; show() sends no change message,
    // so this does not call itself again.
    show();
}

void ListPropertyEditorComponent::setTooltip (const juce::String& text)
{
    juce::SettableTooltipClient::setTooltip (text);
    comboBox.setTooltip (text);
}

//==============================================================================
FilePropertyEditor::FilePropertyEditor (bool directory, const juce::String& browse, const juce::String& title,
                                        const juce::String& pattern)
    : isDirectory (directory), browseButtonText (browse), chooserTitle (title), filePattern (pattern)
{
}

juce::Component* FilePropertyEditor::createComponent (PropertyValue& value) const
{
    return new FilePropertyEditorComponent (value, isDirectory, browseButtonText, filePattern);
}

FilePropertyEditorComponent::FilePropertyEditorComponent (PropertyValue& v, bool directory, const juce::String& browse,
                                                          const juce::String& pattern)
    : PropertyComponent (v),
      isDirectory (directory),
      chooser ("peakDirectory", {}, true, directory, false, pattern, {}, {})
{
    show();
    setEnabled (value.isEnabled());
    addAndMakeVisible (chooser);
    chooser.setBrowseButtonText (browse);
    chooser.addListener (this);
    chooser.setTooltip ({});
}

FilePropertyEditorComponent::~FilePropertyEditorComponent()
{
    chooser.removeListener (this);
}

void FilePropertyEditorComponent::show()
{
    const auto path = value.getString();
    // juce::File expects an absolute path. Empty or relative text is shown as no file, while the
    // stored string stays untouched until the user chooses something.
    currentFile = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    chooser.setDefaultBrowseTarget (currentFile);
    chooser.setCurrentFile (currentFile, true, juce::dontSendNotification);
}

void FilePropertyEditorComponent::filenameComponentChanged (juce::FilenameComponent*)
{
    // Stores the full path, the form that show() accepts as a file.
    value.setString (chooser.getCurrentFile().getFullPathName());
    show();
}

void FilePropertyEditorComponent::resized()
{
    // The chooser is at most 25 pixels high; in a component 65 high it sits centred, starting at y
    // = 20.
    if (getHeight() <= 25)
        chooser.setBounds (getLocalBounds());
    else
        chooser.setBounds (getLocalBounds().withSizeKeepingCentre (getWidth(), 25));
}

void FilePropertyEditorComponent::setTooltip (const juce::String& text)
{
    juce::SettableTooltipClient::setTooltip (text);
    chooser.setTooltip (text);
}

//==============================================================================
juce::Component* StringPropertyEditor::createComponent (PropertyValue& value) const
{
    return new StringPropertyEditorComponent (value, false);
}
} // namespace settings
