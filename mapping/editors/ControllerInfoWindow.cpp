/*
 * Lets the user edit a controller's texts and icon in a modal dialog. The window owns an editor
 * that holds a copy of the info, and the text fields and the icon editor inside it write each
 * change into that copy through references. The caller's info is therefore untouched until edit
 * copies the result back after OK, and Cancel simply drops the copy.
 */
#include "mapping/editors/ControllerInfoWindow.h"

#include "foundation/platform/SafeImageLoading.h"

namespace control
{
ControllerPropertyEditor::PropertyTextEditor::PropertyTextEditor (ControllerInfo& infoToEdit, int propertyIndex)
    : juce::TextEditor ("controllerPropertyEditor"), info (infoToEdit), property (propertyIndex)
{
    // The text is set without a notification and before the listener is added, so filling the
    // field does not write back into the info.
    setText (info.getProperty (property), false);
    addListener (this);
}

ControllerPropertyEditor::PropertyTextEditor::~PropertyTextEditor()
{
    removeListener (this);
}

bool ControllerPropertyEditor::PropertyTextEditor::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::tabKey)
    {
        if (key.getModifiers().isShiftDown())
            moveKeyboardFocusToSibling (false);
        else
            moveKeyboardFocusToSibling (true);
        // Reporting Tab as handled keeps it out of the text; the focus has already moved to the
        // sibling.
        return true;
    }
    // Left to the window, whose OK and Cancel buttons answer them.
    if (key.getKeyCode() == juce::KeyPress::returnKey || key.getKeyCode() == juce::KeyPress::escapeKey)
        return false;
    return juce::TextEditor::keyPressed (key);
}

bool ControllerPropertyEditor::PropertyTextEditor::keyStateChanged (bool isKeyDown)
{
    // Key releases are reported as not handled, without asking the base class.
    return isKeyDown && juce::TextEditor::keyStateChanged (isKeyDown);
}

void ControllerPropertyEditor::PropertyTextEditor::lookAndFeelChanged()
{
    juce::TextEditor::lookAndFeelChanged();
    // A text editor keeps the font and colour with text already entered, so both are applied again
    // to the existing text when the look changes.
    applyFontToAllText (getFont());
    applyColourToAllText (findColour (juce::TextEditor::textColourId));
}

void ControllerPropertyEditor::PropertyTextEditor::textEditorTextChanged (juce::TextEditor&)
{
    info.setProperty (property, getText());
}

ControllerPropertyEditor::ControllerPropertyEditor (ControllerInfo& info, int property) : field (info, property)
{
    label.setText (TRANS (ControllerInfo::getPropertyName (property)) + TRANS (":"), juce::dontSendNotification);
    addAndMakeVisible (field);
    addAndMakeVisible (label);
    label.attachToComponent (&field, true);
}

ControllerPropertyEditor::~ControllerPropertyEditor() = default;

void ControllerPropertyEditor::resized()
{
    // The attached label follows the field and takes the 100 pixels on its left.
    field.setBounds (100, 0, getWidth() - 100, getHeight());
}

//==============================================================================
void ControllerIconEditor::ImageViewer::setImage (const juce::Image& newImage)
{
    // Copies of a juce::Image share their pixels, so createCopy gives the viewer pixels of its
    // own.
    image = newImage.isValid() ? newImage.createCopy() : juce::Image();
    repaint();
}

void ControllerIconEditor::ImageViewer::paint (juce::Graphics& g)
{
    g.drawRect (getLocalBounds(), 1);
    if (image.isValid())
        g.drawImageWithin (image, 0, 0, getWidth(), getHeight(),
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    else
        g.drawText ("No Icon", getLocalBounds(), juce::Justification::centred, true);
}

ControllerIconEditor::ControllerIconEditor (ControllerInfo& infoToEdit) : info (infoToEdit)
{
    browse.setWantsKeyboardFocus (false);
    browse.addListener (this);
    addAndMakeVisible (browse);
    addAndMakeVisible (viewer);
    viewer.setImage (info.getIcon());
}

ControllerIconEditor::~ControllerIconEditor()
{
    browse.removeListener (this);
}

void ControllerIconEditor::resized()
{
    viewer.setBounds (20, 0, 66, 66);
    browse.setSize (60, 20);
    // The button is centred under the 66 pixel viewer: x is 20 + 33 = 53, and with a height of 20
    // a centre at y = 76 puts its top edge at 66, right below the picture.
    browse.setCentrePosition (20 + 33, 66 + 10);
}

void ControllerIconEditor::buttonClicked (juce::Button*)
{
    chooser = std::make_unique<juce::FileChooser> ("Set Mapping Icon",
                                                   juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                   "*.jpg;*.png;*.gif", true);
    // This call blocks until the dialog closes; when the user cancels, the icon stays as it is.
    if (chooser->browseForFileToOpen())
        setIconFile (chooser->getResult());
    chooser.reset();
}

bool ControllerIconEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.size() != 1)
        return false;
    // The extension is what follows the last dot, compared without regard to case: "pad.v2.PNG"
    // gives "PNG" and is accepted.
    const auto extension = files[0].fromLastOccurrenceOf (".", false, false);
    return extension.equalsIgnoreCase ("jpg") || extension.equalsIgnoreCase ("png") || extension.equalsIgnoreCase ("gif");
}

void ControllerIconEditor::filesDropped (const juce::StringArray& files, int, int)
{
    if (! isInterestedInFileDrag (files))
        return;
    if (const juce::File file (files[0]); file.existsAsFile())
        setIconFile (file);
}

void ControllerIconEditor::setIconFile (const juce::File& file)
{
    info.setIcon (core::loadImage (file));
    // The viewer takes the icon back from the info, so it shows what the info holds.
    viewer.setImage (info.getIcon());
}

//==============================================================================
ControllerInfoEditor::ControllerInfoEditor (const ControllerInfo& infoToCopy) : info (infoToCopy)
{
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    auto* column = new kelt::VerticalLayoutManager();
    for (int property = 0; property < ControllerInfo::shortPropertyCount; ++property)
    {
        // The property editors and the icon editor refer to the info member. It is declared before
        // them, so it is destroyed after them.
        properties.push_back (std::make_unique<ControllerPropertyEditor> (info, property));
        addAndMakeVisible (*properties.back());
        column->addStretchingComponent (properties.back().get());
    }
    icon = std::make_unique<ControllerIconEditor> (info);
    addAndMakeVisible (*icon);

    row.addManager (column, 250);
    row.addStretchingComponent (icon.get());
}

ControllerInfoEditor::~ControllerInfoEditor() = default;

void ControllerInfoEditor::resized()
{
    row.layOut (getLocalBounds());
}

//==============================================================================
ControllerInfoWindow::ControllerInfoWindow (const ControllerInfo& info, juce::Component* parent)
    : juce::AlertWindow (TRANS ("Controller Info"), {}, juce::MessageBoxIconType::NoIcon),
      editor (std::make_unique<ControllerInfoEditor> (info))
{
    setUsingNativeTitleBar (true);
    setBounds (100, 100, 400, 300);
    addButton (TRANS ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The editor needs its size before it is added, because the alert window lays itself out
    // around the size of a custom component.
    editor->setSize (getWidth(), getHeight());
    addCustomComponent (editor.get());

    if (parent != nullptr)
    {
        parent->addAndMakeVisible (this);
        setCentrePosition (parent->getLocalBounds().getCentre());
    }
}

ControllerInfoWindow::~ControllerInfoWindow()
{
    // An alert window does not own its custom components. The editor, the one added at index 0, is
    // detached here before its unique_ptr deletes it.
    removeCustomComponent (0);
}

bool ControllerInfoWindow::edit (ControllerInfo& info, juce::Component* parent, juce::LookAndFeel* lookAndFeel)
{
    ControllerInfoWindow window (info, parent);
    if (lookAndFeel != nullptr)
        window.setLookAndFeel (lookAndFeel);
    // The loop returns the value of the button pressed, 1 for OK and 0 for Cancel.
    const bool confirmed = window.runModalLoop() != 0;
    if (confirmed)
        info = window.getInfo();
    // The look-and-feel belongs to the caller, so the window lets go of it before being destroyed.
    window.setLookAndFeel (nullptr);
    return confirmed;
}
} // namespace control
