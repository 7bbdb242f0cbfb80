#pragma once

#include "framework/program/Program.h"
#include "framework/settings/SettingsManager.h"
#include "shell/EngineSettingsKeys.h"
#include "shell/ProgramEditor.h"
#include "shell/SettingsUpgrader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace sorvane
{
class SkinSource;
}

namespace quelbrane_engine
{
class SessionAudioProcessor;
struct AudioHostEnvironment;
} // namespace quelbrane_engine

namespace quelbrane_shell
{
class KeyboardStartup;
}

namespace quelbrane_program
{
class AliasRegistry;
class QbxLookAndFeel;
class AsyncProgramer;
class InstanceChannel;
class MessageMemoryPoolFactory;
class ProgramEditor;
class QuelbraneMenuBar;
class PadKeyLabels;
class SkinNotices;
class ProgramSeams;

/** A controller document compiled into the program: its bytes, its size and its flag. */
struct BuiltInControllerDocument
{
    const void* data = nullptr;
    std::size_t size = 0;
    bool flag = false;
};

/** The instrument's start-up and shutdown: every hook the product gives the framework
    lies here, the product's texts and resources in `QuelbraneProgram`, the edition's own
    answers in the edition class.

    Start-up: the services hook sets up the DSP back end, the look-and-feel, the audio host
    (standalone program), analytics (opted out until the settings say otherwise) and the
    crash folder; the settings-groups hook registers the keys of the shell; the
    main-component hook builds the main editor, starts the engine (the keyboard path and
    the controller layers), attaches the editor and posts the start message. The shutdown
    hook takes all of it down in the fixed order of `shutdownProgram`.

    The plug-in build is the same object with the "AudioPluginSpec" switch on: no audio
    host, the engine started by the plug-in's audio processor, program message 1 for the
    update check.

    One per process; message thread only, like the hooks. */
class QuelbraneProgramer : public program::Program,
                           public settings::SettingsListener,
                           public juce::ComponentListener
{
public:
    /** The engine setting "Send anonymous data": analytics sends only while it is true. */
    static constexpr int sendAnonymousDataKey = quelbrane_engine::engine_settings::sendAnonymousData;

    /** The types of the program's own posted messages. */
    enum ProgramMessageType : int
    {
        startMessage = 0,
        updateCheckMessage = 1
    };

    QuelbraneProgramer (const juce::String& name, const juce::String& companyName, const juce::String& applicationIdentifier,
                        const juce::String& analyticsTrackingId, const program::Version& version,
                        const juce::URL& mainWebAddress, const juce::URL& secondWebAddress);
    ~QuelbraneProgramer() override;

    //==============================================================================
    // The product's own hooks, answered by `QuelbraneProgram` and the edition classes.

    /** The skin that replaces the compiled-in one; empty: none does. */
    virtual juce::String getSkinFilePath();
    /** A new source over the compiled-in skin; owned by the caller. */
    virtual std::unique_ptr<sorvane::SkinSource> createSkinSource();
    virtual juce::String getDisplayName();
    /** Base name of the plug-in file of this edition; empty when it has none. */
    virtual juce::String getPluginFileName();
    /** The about window that also serves as the splash; null when the program has none. */
    virtual juce::Component* createAboutComponent();
    /** Appends the built-in MIDI controller documents of this deliverable. */
    virtual void getBuiltInControllerMappings (std::vector<BuiltInControllerDocument>& documents);
    virtual int getProductVariant();
    virtual void onProgramVersionChanged();
    /** Two texts of a program event; the product reports none. */
    virtual void reportProgramEvent (const juce::String& category, const juce::String& action);

    //==============================================================================
    // The framework's hooks.

    juce::File getDataFolder() override;
    juce::File getSettingsFile() override;
    /** False: the program keeps one instance per user itself (`InstanceChannel`), since
        JUCE's lock is one per machine and its hand-over does nothing on Linux. */
    bool isSingleInstance() override { return false; }
    void anotherInstanceStarted (const juce::String& commandLine) override;
    int runWithOptions (trelm::Properties& options, trelm::Values& arguments) override;
    int initialiseServices() override;
    void registerSettingsGroups() override;
    juce::Component* createMainComponent (kelt::KioskModeController& kiosk, kelt::Window& window) override;
    /** The main-component hook of a start without a window (the plug-in): the main editor
        with its session and skin; the returned holder is the caller's. */
    std::unique_ptr<juce::Component> createPluginMainComponent();
    bool confirmQuit (uint8_t flag) override;
    /** A program version other than the stored one is stored, `onProgramVersionChanged`
        hears it, and the settings are saved at once. */
    void afterMainWindowShown() override;
    void requestPreferences (bool show) override { togglePreferences (show); }
    void shutdownProgram() override;

    //==============================================================================
    /** Binds the controller and remote-control layers to the control centre; nothing
        without a session. The standalone program runs it from the main-component hook,
        the plug-in from its first prepare-to-play. Once per process. */
    void startEngine();

    /** The plug-in's hold on the session's audio: with a main editor, takes the session's
        processor off the program's own audio path (so only the caller drives it) and
        returns it; null without a main editor. Message thread. */
    quelbrane_engine::SessionAudioProcessor* takeSessionAudioProcessor();
    /** A new holder of the main editor's content (a plain fallback without a main editor),
        for the plug-in's editor, which owns it; the program hears it become visible. */
    juce::Component* createContentHolder();
    /** A new menu bar model over the control centre, owned by the caller; null without a
        centre. */
    juce::MenuBarModel* createMenuBarModel() override;

    void togglePreferences (bool show);
    bool isPreferencesVisible() const;

    /** Posts a program message of that type, delivered on the message thread. Message thread. */
    void postProgramMessage (int type);
    void postStartMessage() { postProgramMessage (startMessage); }
    /** Type 0 starts the analytics session (only while sending is allowed); type 1, in
        the plug-in build, starts the update check; others do nothing. */
    virtual void handleProgramMessage (int type);

    /** "Send anonymous data" allows or refuses the tracker's sending; other keys are ignored. */
    void settingChanged (settings::SettingsManager* manager, int key) override;
    /** The plug-in editor's content becoming visible posts the start message. */
    void componentVisibilityChanged (juce::Component& component) override;

    /** Null before the main-component hook, after shutdown, and while another instance runs. */
    ProgramEditor* getEditor() const noexcept { return editor.get(); }
    /** The main editor's session audio processor, or null without a main editor. */
    quelbrane_engine::SessionAudioProcessor* getSessionProcessor() const;
    /** The program's alias translator, made with the program and handed to the framework. */
    AliasRegistry& getAliasRegistry() const noexcept { return *aliasRegistry; }
    /** The keyboard path the engine start made; null before it and after shutdown. */
    quelbrane_shell::KeyboardStartup* getKeyboard() const noexcept { return keyboard.get(); }

    /** True in the standalone program: the services hook makes the audio host. */
    bool createsAudioIO() const noexcept;
    bool isPluginBuild() const noexcept;

    /** Replaces the services the program does not contain (tests record them). */
    void setSeams (std::unique_ptr<ProgramSeams> newSeams);
    ProgramSeams& getSeams() const noexcept { return *seams; }

    /** Whether "Send anonymous data" is registered and true; off when unknown, so that
        nothing is sent before the user's choice is read. */
    bool isSendingAllowed() const;

protected:
    /** Hears the name of each start-up and shutdown step as it runs. */
    void setStepTrace (std::function<void (const char*)> trace) { stepTrace = std::move (trace); }
    void traceStep (const char* step) const;

    /** The language that chooses the first keyboard controller. */
    virtual juce::String getInterfaceLanguageCode();
    /** Where analytics hits go (a host name, or a scheme and host); empty, the default,
        makes a tracker that sends nothing. A deployment choice of the product. */
    virtual juce::String getAnalyticsEndpoint();
    /** What the main editor works with; the running program's own by default. */
    virtual ProgramEditor::Services createEditorServices();
    /** Last word on the audio host's environment before the host is made (its settings and
        name are filled in); the program's own keeps JUCE's device types and message box. */
    virtual void configureAudioHost (quelbrane_engine::AudioHostEnvironment& environment);

    std::unique_ptr<ProgramEditor> editor;

private:
    juce::Component* buildMainComponent (kelt::Window* window);
    void startAnalytics();
    juce::String getInstallationId();
    void setDefaultFonts();
    juce::Component* createAlreadyRunningAlert();
    void stopAnalytics();
    void deleteEngineSingletons();

    // Before the framework's objects are made and after they have gone: the kit's posted
    // messages take their memory from it for the whole life of the program.
    std::unique_ptr<MessageMemoryPoolFactory> messageMemory;
    std::unique_ptr<ProgramSeams> seams;
    std::unique_ptr<AliasRegistry> aliasRegistry;
    std::unique_ptr<AsyncProgramer> messageReceiver;
    std::unique_ptr<QbxLookAndFeel> lookAndFeel;
    std::unique_ptr<InstanceChannel> instanceChannel;
    // Made by the main-component hook, deleted by the shutdown hook; the window has no
    // menu bar of its own (the skin shows this one's component).
    std::unique_ptr<QuelbraneMenuBar> menuBar;
    // Made and deleted with the menu bar: the grid's key marks follow the same mapping.
    std::unique_ptr<PadKeyLabels> padKeyLabels;
    // Made once the editor set the page up, deleted before the editor: the program's notices
    // reach the page through it.
    std::unique_ptr<SkinNotices> skinNotices;
    SettingsUpgrader settingsUpgrader;
    std::unique_ptr<quelbrane_shell::KeyboardStartup> keyboard;
    std::unique_ptr<program::UpdateNotifier> updateNotifier;
    // What a content holder shows without a main editor; the holder never deletes it.
    std::unique_ptr<juce::Component> fallbackContent;
    std::function<void (const char*)> stepTrace;
    bool engineStarted = false;
    bool listeningToSettings = false;

    JUCE_DECLARE_NON_COPYABLE (QuelbraneProgramer)
};

/** Receives the program's posted messages on the message thread and hands each to
    `QuelbraneProgramer::handleProgramMessage`. Owned by the program, made on the first
    posted message; messages still queued when it goes are dropped. */
class AsyncProgramer : public juce::MessageListener
{
public:
    explicit AsyncProgramer (QuelbraneProgramer& program) : owner (program) {}
    void handleMessage (const juce::Message& message) override;

    /** A program message: one integer, its type. */
    struct ProgramMessage : juce::Message
    {
        explicit ProgramMessage (int t) : type (t) {}
        const int type;
    };

private:
    QuelbraneProgramer& owner;
};
} // namespace quelbrane_program
