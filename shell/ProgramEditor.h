#pragma once

#include "control/controlled/Controlled.h"
#include "framework/settings/SettingsManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelt
{
class Window;
}

namespace quelbrane_engine
{
class SessionAudioProcessor;
}

namespace quelbrane_program
{
class QuelbraneProgramer;

/** What lies behind the main window's content: the live session, the sample database
    and its collection, the skin on the window, the program's application commands,
    the default packs and the imports named on the command line.

    Made by the program's main-component hook and deleted by its shutdown hook (after
    `prepareToClose`); without a window no skin is set up. Message thread only, except
    `perform`, which may come from the control bus and posts the window commands. */
class ProgramEditor : public juce::MessageListener,
                      public juce::ChangeListener,
                      public control::Controlled,
                      public settings::SettingsListener
{
public:
    /** `window` is null in the plug-in; `commands` is only kept. */
    ProgramEditor (QuelbraneProgramer& program, kelt::Window* window, juce::ApplicationCommandManager* commands);
    ~ProgramEditor() override;

    /** The skin's root component: what the program puts into the main window. */
    juce::Component* getContentComponent() const noexcept;
    bool isAnotherInstanceRunning() const noexcept { return anotherInstanceRunning; }
    /** Called once the main window exists; true when the command line named any argument. */
    bool attachToWindow();
    /** Sets the skin up on a window, or with none (the plug-in's editor). */
    void setUpSkin (kelt::Window* window);
    void handleAnotherInstance (const juce::String& commandLine);
    bool confirmQuit (bool force);
    void togglePreferences (bool show);
    bool isPreferencesVisible() const;
    void prepareToClose();
    quelbrane_engine::SessionAudioProcessor* getSessionProcessor() const;

    void handleMessage (const juce::Message& message) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void settingChanged (settings::SettingsManager* manager, int key) override;

private:
    QuelbraneProgramer& program;
    juce::ApplicationCommandManager* commandManager = nullptr;
    bool anotherInstanceRunning = false;
    bool quitInProgress = false;

    JUCE_DECLARE_NON_COPYABLE (ProgramEditor)
};
} // namespace quelbrane_program
