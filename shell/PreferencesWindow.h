#pragma once

#include "framework/localisation/Localisation.h"
#include "framework/program/FeatureSwitches.h"
#include "shell/EditorServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace program
{
class Program;
}

namespace settings
{
class SettingsManager;
}

namespace quelbrane_program
{
/** The preferences window's own colours, set by the window (JUCE's version 3 look). */
class PreferencesLookAndFeel : public juce::LookAndFeel_V3
{
};

/** The preferences: a dialog window holding the program's `quelbrane_engine::SettingsPanel`
    (682 x 640), in its own colours.

    It remembers, for the rest of the run, the page shown when it went and its last bounds,
    and keeps the bounds in the setting "PreferencesWindowLastBounds" ("x y w h") from every
    move and resize after it was built. A new window opens on the remembered page and at
    the remembered bounds while their centre lies on a display and not under an
    always-on-top window; otherwise it is centred over the desktop's first window.

    The close button saves the settings and, unless a modal component blocks the window,
    broadcasts a synchronous change and deletes the window: whoever holds it listens and
    lets go of it then. The escape key does not close it. A change of the interface
    language retitles it.

    The main editor makes it (through `createProgramPreferencesWindows`), shows and hides
    it, and deletes it with itself.

    Message thread only. */
class PreferencesWindow : public juce::DialogWindow,
                          public pelmora::LocalisationListener,
                          public juce::ChangeBroadcaster,
                          public juce::FocusChangeListener
{
public:
    /** What the window works with. */
    struct Environment
    {
        /** The settings the panel shows and the bounds are kept in; outlives the window. */
        settings::SettingsManager& settings;
        /** The program's name, for the title. */
        juce::String programName;
        /** The build: the plug-in build's window is a child of the host's window; the
            video edition always shows "Video". */
        program::FeatureSwitches switches;
        /** Writes the settings file. */
        std::function<void()> saveSettings;

        /** The program's; its settings must exist. */
        static Environment of (program::Program& program);
    };

    /** What outlives the window for the rest of the run: the page it showed and its bounds. */
    struct Remembered
    {
        juce::String lastPage;
        juce::Rectangle<int> lastBounds;
    };

    static constexpr int contentWidth = 682;
    static constexpr int contentHeight = 640;

    /** With the running program's settings, name and build; the settings must exist. */
    PreferencesWindow();
    explicit PreferencesWindow (Environment environment);
    ~PreferencesWindow() override;

    /** Shows the named page of the settings panel. */
    void showPage (const juce::String& pageName);

    /** The process-wide page and bounds (tests set them back between cases). */
    static Remembered& remembered();

    /** The localised "%s Preferences" with the program's name in place of %s. */
    static juce::String makeTitle (const juce::String& programName);

    void resized() override;
    void moved() override;
    int getDesktopWindowStyleFlags() const override;
    void closeButtonPressed() override;
    void languageChanged (pelmora::Localisation& localisation) override;
    void globalFocusChanged (juce::Component* focusedComponent) override;

private:
    void setResizeLimitsFromSize();
    void placeWindow();
    void recordBounds();

    Environment environment;
    // Set until the window first takes its native title bar: the moves and resizes of
    // building it are not the user's.
    bool beingBuilt = true;
    std::unique_ptr<PreferencesLookAndFeel> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreferencesWindow)
};

/** The program's preferences windows for the main editor: each a new `PreferencesWindow`
    of the program (none while the program has no settings). The program outlives it. */
std::unique_ptr<PreferencesWindows> createProgramPreferencesWindows (program::Program& program);
} // namespace quelbrane_program
