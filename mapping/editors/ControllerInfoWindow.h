#pragma once

#include "control/controllers/ControllerInfo.h"
#include "ui_kit/layout/LayoutManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace control
{
/** One text of a controller's info: a label ("Model:", ...) attached to the
    left of a text field that writes every change straight into the info. */
class ControllerPropertyEditor : public juce::Component
{
public:
    /** The field of one property; Tab and Shift+Tab move the focus, Return and
        Escape go on to the window's buttons. */
    class PropertyTextEditor : public juce::TextEditor, private juce::TextEditor::Listener
    {
    public:
        PropertyTextEditor (ControllerInfo& info, int property);
        ~PropertyTextEditor() override;

        bool keyPressed (const juce::KeyPress& key) override;
        bool keyStateChanged (bool isKeyDown) override;
        void lookAndFeelChanged() override;

    private:
        void textEditorTextChanged (juce::TextEditor&) override;

        ControllerInfo& info;
        const int property;
    };

    /** The info is not owned and outlives the editor. */
    ControllerPropertyEditor (ControllerInfo& info, int property);
    ~ControllerPropertyEditor() override;

    juce::Label& getLabel() noexcept { return label; }
    PropertyTextEditor& getField() noexcept { return field; }

    void resized() override;

private:
    juce::Label label { "controllerPropertyLabel" };
    PropertyTextEditor field;
};

/** The controller's icon with a "Browse" button under it; a picture file
    (jpg, png, gif) chosen there or dropped here becomes the icon. */
class ControllerIconEditor : public juce::Component, private juce::Button::Listener, public juce::FileDragAndDropTarget
{
public:
    /** Draws a copy of the icon inside a thin outline, never enlarged; "No Icon" without one. */
    class ImageViewer : public juce::Component
    {
    public:
        void setImage (const juce::Image& newImage);
        const juce::Image& getImage() const noexcept { return image; }
        void paint (juce::Graphics& g) override;

    private:
        juce::Image image;
    };

    /** The info is not owned and outlives the editor. */
    explicit ControllerIconEditor (ControllerInfo& info);
    ~ControllerIconEditor() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    /** Reads the picture and gives it to the info as its icon. */
    void setIconFile (const juce::File& file);

    ImageViewer& getViewer() noexcept { return viewer; }
    juce::TextButton& getBrowseButton() noexcept { return browse; }

    void resized() override;

private:
    void buttonClicked (juce::Button*) override;

    ControllerInfo& info;
    juce::TextButton browse { "Browse" };
    ImageViewer viewer;
    std::unique_ptr<juce::FileChooser> chooser;
};

/** The content of the controller info window: the four texts in a column 250
    pixels wide, the icon editor beside them. Edits its own copy of the info. */
class ControllerInfoEditor : public juce::Component
{
public:
    explicit ControllerInfoEditor (const ControllerInfo& info);
    ~ControllerInfoEditor() override;

    ControllerInfo& getInfo() noexcept { return info; }
    ControllerPropertyEditor& getPropertyEditor (int property) { return *properties[(size_t) property]; }
    ControllerIconEditor& getIconEditor() noexcept { return *icon; }

    void resized() override;

private:
    ControllerInfo info;
    std::vector<std::unique_ptr<ControllerPropertyEditor>> properties;
    std::unique_ptr<ControllerIconEditor> icon;
    kelt::HorizontalLayoutManager row;

    JUCE_DECLARE_NON_COPYABLE (ControllerInfoEditor)
};

/** The modal dialog in which the user names a controller and gives it an icon.
    It edits a copy of the info; the caller reads `getInfo` after OK (result 1;
    Cancel gives 0) and stores it in the controller's document.

        ControllerInfoWindow window (document.getInfo(), nullptr);
        if (window.runModalLoop() != 0)
            document.setInfo (window.getInfo());

    With a parent, the window is shown centred inside it; without, it is a
    desktop window when run. Message thread only. */
class ControllerInfoWindow : public juce::AlertWindow
{
public:
    ControllerInfoWindow (const ControllerInfo& info, juce::Component* parent);
    ~ControllerInfoWindow() override;

    ControllerInfo& getInfo() noexcept { return editor->getInfo(); }
    ControllerInfoEditor& getEditor() noexcept { return *editor; }

    /** Runs the window modally over the info, with the look-and-feel when one is
        given; true (and the info replaced by the edit) after OK. The controller
        lists' info editor (`ControllerList::setInfoEditor`). */
    static bool edit (ControllerInfo& info, juce::Component* parent, juce::LookAndFeel* lookAndFeel = nullptr);

private:
    std::unique_ptr<ControllerInfoEditor> editor;

    JUCE_DECLARE_NON_COPYABLE (ControllerInfoWindow)
};
} // namespace control
