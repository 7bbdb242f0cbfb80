#pragma once

#include "framework/program/Version.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace settings
{
class SettingsManager;
}

namespace quelbrane_program
{
/** The one window that is both the start-up splash and the About box: the program's
    picture, its version, the credits and acknowledgements, and the "Send anonymous data"
    toggle.

    The program's about-component hook makes it from the compiled-in picture; the main
    editor owns it, puts it on the desktop as a temporary window at start-up, registers it
    as a global mouse listener and runs it modally for the "About" command.

        auto about = std::make_unique<AboutWindow> (juce::Drawable::createFromImageData (svg, size), details);
        about->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        juce::Desktop::getInstance().addGlobalMouseListener (about.get());

    It closes on Escape or Return, and on any press on the desktop while it is visible,
    except a press inside it on a button (the toggle) or on the text. Closing leaves a
    modal loop with result 0 and hides the window; it is never deleted by closing.

    Message thread only. */
class AboutWindow : public juce::TopLevelWindow
{
public:
    /** What the window says of the program. `forRunningProgram` reads the process-wide
        program object; tests fill it themselves. */
    struct Details
    {
        /** The program's name ("%APPNAME%") and the company's ("%APPPUBLISHER%"). */
        juce::String programName, companyName;
        program::Version version;
        /** The video edition's acknowledgements instead of the audio edition's. */
        bool videoEdition = false;
        /** Where "Send anonymous data" lives; null, or without that key: no toggle. */
        settings::SettingsManager* settings = nullptr;

        /** major.minor.patch with the build number suffix, then the release channel
            ("2.1.0.3 Beta"); the numbers alone for a release. */
        juce::String getVersionTitle() const;
        /** The name followed by the release channel ("Quelbrane Beta"): what "%AppName%"
            stands for in the texts. */
        juce::String getNameWithChannel() const;

        static Details forRunningProgram();
    };

    /** Sizes of the window and of the text area when there is no picture. */
    static constexpr int plainSize = 420;
    /** Where the texts go over a picture: from this height down, this tall. */
    static constexpr int textTopOverPicture = 80;
    static constexpr int textHeightOverPicture = 180;

    /** The title label over the whole component, the text in the text area above one row
        that holds the toggle and its label. */
    class AboutComponent : public juce::Component
    {
    public:
        AboutComponent (juce::Rectangle<int> textArea, const Details& details);
        ~AboutComponent() override;

        void resized() override;

        juce::Label& getTitleLabel() noexcept { return titleLabel; }
        juce::TextEditor& getTextEditor() noexcept { return textEditor; }
        juce::Label& getOptionLabel() noexcept { return optionLabel; }
        /** The toggle bound to "Send anonymous data"; null without the setting. */
        juce::Component* getOptionEditor() const noexcept { return optionEditor.get(); }
        juce::Rectangle<int> getTextArea() const noexcept { return textArea; }

        /** The credits, the acknowledgements of the edition and the website block,
            separated by empty lines, each "%AppName%" replaced. */
        static juce::String buildText (const Details& details);
        /** The option label's text, translated, with the program's and company's names. */
        static juce::String buildOptionText (const Details& details);

    private:
        juce::Label titleLabel;
        juce::TextEditor textEditor;
        const juce::Rectangle<int> textArea;
        juce::Label optionLabel { "sendAnonymousDataLabel" };
        std::unique_ptr<juce::Component> optionEditor;

        JUCE_DECLARE_NON_COPYABLE (AboutComponent)
    };

    /** `picture` may be null: the window then draws a plain ground of its own. */
    AboutWindow (std::unique_ptr<juce::Drawable> picture, const Details& details);
    /** With the running program's details. */
    explicit AboutWindow (std::unique_ptr<juce::Drawable> picture);
    ~AboutWindow() override;

    /** Ends a modal loop with 0 when it runs one, then hides the window. */
    void close();

    AboutComponent& getAboutComponent() noexcept { return *aboutComponent; }
    /** The picture's content area as read from its text form; empty without a picture. */
    juce::Rectangle<int> getContentArea() const noexcept { return contentArea; }
    const juce::Drawable* getPicture() const noexcept { return picture.get(); }

    static int getNumLive() noexcept { return live; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    /** Heard for presses on the window itself and, as a global listener, anywhere. */
    void mouseDown (const juce::MouseEvent& event) override;
    void parentHierarchyChanged() override;
    /** A temporary window: no task bar entry, no shadow. */
    int getDesktopWindowStyleFlags() const override;

private:
    bool isPressKeptOpen (const juce::MouseEvent& event) const;

    std::unique_ptr<AboutComponent> aboutComponent;
    std::unique_ptr<juce::Drawable> picture;
    juce::Rectangle<int> contentArea;
    juce::Rectangle<int> windowSize;

    static inline int live = 0;

    JUCE_DECLARE_NON_COPYABLE (AboutWindow)
};
} // namespace quelbrane_program
