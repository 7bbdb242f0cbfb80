#include "shell/ProgramEditor.h"

#include "control/centre/ControlCenter.h"
#include "database/browser/BrowserComponents.h"
#include "database/core/Collection.h"
#include "engine/pads/PadTimeline.h"
#include "engine/session/MissingFilesAlert.h"
#include "engine/session/Session.h"
#include "engine/graph/device/VantorAudioIO.h"
#include "engine/session/SessionPartsFactory.h"
#include "packs/CollectionDialogs.h"
#include "packs/storeui/StoreComponent.h"
#include "engine/session/DesktopSessionWindows.h"
#include "engine/session/SessionWindows.h"
#include "framework/settings/SettingsFile.h"
#include "shell/CollectionPackImports.h"
#include "shell/DefaultPackImports.h"
#include "shell/PreferencesWindow.h"
#include "shell/ProgramSessionParts.h"
#include "shell/QuelbraneProgramer.h"
#include "shell/SkinBinaryData.h"
#include "shell/SkinDialogs.h"
#include "skin/core/DesktopPlacement.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/SkinManager.h"
#include "skin/widgets/TimedRepainter.h"
#include "ui_kit/windows/Window.h"

namespace quelbrane_program
{
/** The session's windows in the program: its alerts go to the editor's dialogs, without
    waiting; the preferences are the editor's; the store is the catalogue's pack list in
    the session's store window. */
class ProgramEditor::SessionAlerts final : public quelbrane_engine::SessionWindows
{
public:
    explicit SessionAlerts (ProgramEditor& owner) : editor (owner), storeWindows (storeHooks()) {}

    void showPreferences (bool show) override { editor.togglePreferences (show); }
    bool isPreferencesShown() const override { return editor.isPreferencesVisible(); }
    void openStore() override { storeWindows.openStore(); }
    void closeStore() override { storeWindows.closeStore(); }
    bool isStoreVisible() const override { return storeWindows.isStoreVisible(); }
    void showStoreItem (int item) override { storeWindows.showStoreItem (item); }

    void showAlert (AlertKind kind, const juce::String& title, const juce::String& text, const juce::String&) override
    {
        if (kind == AlertKind::warning)
            editor.dialogs.showWarning (title, text);
        else
            editor.dialogs.showInformation (title, text);
    }

private:
    static quelbrane_engine::DesktopSessionWindows::Hooks storeHooks()
    {
        quelbrane_engine::DesktopSessionWindows::Hooks hooks;
        hooks.makeStoreComponent = [] { return std::make_unique<quelbrane_engine::StoreComponent>(); };
        return hooks;
    }

    ProgramEditor& editor;
    quelbrane_engine::DesktopSessionWindows storeWindows;
};

/** The media files the session's pads could not find, as one warning of the editor's
    dialogs (a notice on the page in the program), without waiting. */
class ProgramEditor::MissingFiles final : public quelbrane_engine::MissingFilesAlert
{
public:
    explicit MissingFiles (ProgramEditor& owner) : editor (owner) {}

    void show (const juce::StringArray& paths) override
    {
        editor.dialogs.showWarning ("Missing files", "These files could not be found:\n" + paths.joinIntoString ("\n"));
    }

private:
    ProgramEditor& editor;
};

/** A command to perform, or the OpenGL attach request, posted to the editor. */
class ProgramEditor::EditorMessage final : public juce::Message
{
public:
    EditorMessage (int messageType, int command) : type (messageType), commandId (command) {}

    const int type;
    const int commandId;
};

/** Takes the splash away a moment after start-up. */
class ProgramEditor::SplashTimer final : public juce::Timer
{
public:
    explicit SplashTimer (ProgramEditor& owner) : editor (owner) {}

    void timerCallback() override
    {
        stopTimer();
        editor.hideSplash();
    }

private:
    ProgramEditor& editor;
};

//==============================================================================
ProgramEditor::Services ProgramEditor::Services::forProgram (QuelbraneProgramer& program)
{
    Services s;
    s.settings = program.getSettings();
    s.saveSettings = [&program] {
        if (auto* file = program.getSettings())
            file->save();
    };
    s.controlCenter = program.getControlCenter();
    s.switches = program.getFeatureSwitches();
    s.standalone = juce::JUCEApplicationBase::getInstance() != nullptr && ! s.switches.AudioPluginSpec;
    s.userFolder = program.getUserFolder();
    const auto& version = program.getVersion();
    s.versionText = juce::String (version.getMajor()) + "." + juce::String (version.getMinor()) + "." + juce::String (version.getPatch());
    s.arguments = juce::JUCEApplicationBase::getCommandLineParameterArray();
    s.executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    s.pluginFileName = program.getPluginFileName();
    if (s.standalone)
        s.audioIO = &quelbrane_engine::VantorAudioIO::getInstance();
    s.preferences = createProgramPreferencesWindows (program);
    s.imports = std::make_unique<CollectionPackImports>();
    s.dialogs = std::make_unique<SkinDialogs> (SkinDialogs::createPageQuestions(), createStandardDialogs());
    return s;
}

//==============================================================================
ProgramEditor::ProgramEditor (QuelbraneProgramer& owner, kelt::Window* window, juce::ApplicationCommandManager* commands)
    : ProgramEditor (owner, window, commands, Services::forProgram (owner))
{
}

ProgramEditor::ProgramEditor (QuelbraneProgramer& owner, kelt::Window* window, juce::ApplicationCommandManager* commands,
                              Services givenServices)
    : control::Controlled (nullptr),
      program (owner),
      commandManager (commands),
      services (std::move (givenServices)),
      standardDialogs (services.dialogs == nullptr ? createStandardDialogs() : nullptr),
      dialogs (services.dialogs != nullptr ? *services.dialogs : *standardDialogs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The weak reference's shared half is made here, on the message thread: a post from
    // another thread then only copies it (a counted pointer), never creates it.
    juce::WeakReference<juce::MessageListener> self (this);

    defaultPacksFolder = services.userFolder.getChildFile ("Samples").getChildFile ("_default packs").getChildFile (services.versionText);

    showSplash();

    // The collection learns its folder and edition before the session, whose parts reach it.
    auto& collection = samples::Collection::getInstance();
    collectionCreated = true;
    collection.setUserFolder (services.userFolder);
    samples::Edition edition;
    edition.video = services.switches.Stelloview;
    edition.drummingGrid = services.switches.Drumming;
    edition.programVersion = services.versionText;
    collection.setEdition (edition);

    // The focused pads' waveform and envelope editors: the page shows one where it names
    // "focusedloopPadTimeline" (or the drum pad's id); they read their snap from the settings.
    // An editor registers with the page's layout manager, and so does control learning, so a
    // program that is told another instance runs (and shows no page) makes neither. Control
    // learning is made only for a window's page: its registration makes the layout manager,
    // which only a program with a page deletes again.
    const bool toldAnotherInstance = services.isAnotherInstanceRunning && services.isAnotherInstanceRunning();
    auto desktopDialogs = std::make_unique<DesktopCollectionDialogs> (dialogs);
    setProgramPanelMakers (*desktopDialogs);
    collectionDialogs = std::move (desktopDialogs);
    sessionParts = std::make_unique<ProgramSessionParts> (
        toldAnotherInstance ? quelbrane_engine::SessionPartsFactory::TimelineMaker()
                            : quelbrane_engine::makePadTimelineMaker (services.settings, services.switches),
        *collectionDialogs, ! toldAnotherInstance && window != nullptr);
    quelbrane_engine::SessionEnvironment environment;
    environment.switches = services.switches;
    environment.controlCenter = services.controlCenter;
    environment.settingsManager = services.settings;
    environment.parts = sessionParts.get();
    environment.applicationName = program.getName();
    environment.audioIO = services.audioIO;
    sessionAlerts = std::make_unique<SessionAlerts> (*this);
    environment.windows = sessionAlerts.get();
    missingFiles = std::make_unique<MissingFiles> (*this);
    environment.missingFilesAlert = missingFiles.get();
    // The session makes itself the process-wide one. It opens the sample library, and a
    // library another process holds is another instance.
    session = std::make_unique<quelbrane_engine::Session> (this, environment);
    anotherInstanceRunning = services.isAnotherInstanceRunning ? toldAnotherInstance : session->isDatabaseLocked();
    if (anotherInstanceRunning)
        return;

    samples::registerBrowserComponents();
    if (collection.getDatabase() == nullptr)
        collection.openOrRecover();

    // The plug-in has no window: its editor shows the skin's root.
    if (window != nullptr || services.switches.AudioPluginSpec)
        setUpSkin (window);

    registerCommands();

    if (services.settings != nullptr && ! listeningToSettings)
    {
        services.settings->addListener (this);
        listeningToSettings = true;
        // Settings are loaded before the editor exists: the tooltips follow the stored value now.
        updateTooltips();
    }

    if (services.standalone && services.audioIO != nullptr)
        session->attachAudio();
}

ProgramEditor::~ProgramEditor()
{
    JUCE_ASSERT_MESSAGE_THREAD
    forgetPreferencesWindow();
    // The store window's list listens to the store and plays through the session's preview
    // pad: it goes before both.
    if (sessionAlerts != nullptr)
        sessionAlerts->closeStore();
    // Downloads are jobs of the pack library: they end before the session and its collection.
    if (services.imports != nullptr)
        services.imports->deleteStore();

    session.reset();
    if (services.controlCenter != nullptr)
        services.controlCenter->unregisterControllable (this);

    if (layoutManager != nullptr)
    {
        // The page goes before the collection its browser elements read.
        if (sorvane::DesktopPlacement::getMainComponent() == rootComponent)
            sorvane::DesktopPlacement::setMainComponent (nullptr);
        rootComponent = nullptr;
        layoutManager = nullptr;
        sorvane::LayoutManager::deleteInstance();
        // The page's meters and sliders had their repaints batched: the batching thread
        // goes with the page rather than outliving the program's shutdown.
        sorvane::TimedRepainter::deleteInstance();
    }

    if (collectionCreated)
    {
        if (! anotherInstanceRunning)
            samples::unregisterBrowserComponents();
        samples::Collection::deleteInstance();
    }

    tooltipWindow.reset();
    if (listeningToSettings)
        services.settings->removeListener (this);

    splashTimer.reset();
    if (splash != nullptr)
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (splash.get());
        splash.reset();
    }
}

//==============================================================================
void ProgramEditor::showSplash()
{
    splash.reset (program.createAboutComponent());
    if (splash == nullptr)
        return;
    splash->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    if (services.switches.AudioPluginSpec)
        splash->setAlwaysOnTop (true);
    // A window put on the desktop stays unmapped until it is made visible.
    splash->setVisible (true);
    juce::Desktop::getInstance().addGlobalMouseListener (splash.get());
    splashTimer = std::make_unique<SplashTimer> (*this);
}

void ProgramEditor::mainWindowShown()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (splash == nullptr || ! splash->isVisible())
        return;
    // The main window was mapped after the splash and lies over it now. A temporary window
    // is no window manager's to raise (on X11 `toFront` only asks the manager), but a new
    // native window starts on top of the others: the splash gets one.
    if (auto* peer = splash->getPeer())
    {
        const auto styleFlags = peer->getStyleFlags();
        splash->removeFromDesktop();
        splash->addToDesktop (styleFlags);
    }
    splashTimer->startTimer (splashHideDelayMs);
}

void ProgramEditor::hideSplash()
{
    // The About box the user opened meanwhile stays until the user closes it.
    if (splash != nullptr && ! splash->isCurrentlyModal (false))
    {
        splash->setVisible (false);
        parkSplash();
    }
}

void ProgramEditor::parkSplash()
{
    // Hidden, it keeps no native window (whose refresh timer ticks at the display's rate)
    // and no global mouse listener (which has the desktop poll the mouse): the About
    // command brings both back.
    juce::Desktop::getInstance().removeGlobalMouseListener (splash.get());
    if (splash->isOnDesktop())
        splash->removeFromDesktop();
}

void ProgramEditor::setUpSkin (kelt::Window* window)
{
    auto& layout = sorvane::LayoutManager::getInstance();
    layoutManager = &layout;
    layout.setUp (window, services.settings, SettingKeys::skinInternalSettings, SettingKeys::skinDataSourceSettings, false, true);
    layout.setAnimateLayout (false);

    auto& skins = sorvane::SkinManager::getInstance();
    skins.setInternalSettings (&layout.getInternalSettings());
    juce::Logger::writeToLog ("Loading builtInSkinSource skin file");
    auto source = program.createSkinSource();
    if (source == nullptr)
        source = createBuiltInSkinSource();
    skins.setBuiltInSource (std::move (source));
    skins.setSkin ({}, -1);
    skins.reloadCurrentSkin();

    rootComponent = layout.getRootComponent();
    sorvane::DesktopPlacement::setMainComponent (rootComponent);
    layout.setAnimateLayout (true);
}

juce::Component* ProgramEditor::getContentComponent() const noexcept { return rootComponent; }

//==============================================================================
bool ProgramEditor::fillCommandInfo (int id, bool videoEdition, juce::ApplicationCommandInfo& info)
{
    const auto set = [&info] (const juce::String& name, const juce::String& description, const juce::String& category) {
        info.setInfo (name, description, category, 0);
        return true;
    };
    switch (id)
    {
        case preferencesCommand: return set ("Preferences", "Preferences...", "General");
        case videoPreferencesCommand: return set ("Video preferences", "Video preferences...", "General");
        case recordingPreferencesCommand: return set ("Recording preferences", "Recording preferences...", "General");
        case aboutCommand: return set ("About", "About", "General");
        case faqCommand: return set ("FAQ", "FAQ", "General");
        case installVstCommand: return set ("Install as VST plugin", "Install as VST", "General");
        case locateVstCommand: return set ("Locate VST plugin", "Locate VST plugin", "General");
        case installDefaultPacksCommand: return set ("Install default sample packs", "Install default sample packs", "General");
        case importCommand: return set ("Import Pack/Sample", "Import Pack/Sample", "File");
        case watchTutorialsCommand: return videoEdition && set ("Watch tutorials", "Watch tutorials", "General");
        default: return false;
    }
}

void ProgramEditor::registerCommands()
{
    for (int id = firstCommand; id <= lastCommand; ++id)
    {
        juce::ApplicationCommandInfo info (id);
        if (! fillCommandInfo (id, services.switches.Stelloview, info))
            continue;
        info.flags |= control::Controllable::notLearnLiveFlag;
        registerApplicationCommand (info);
    }
    if (auto* centre = services.controlCenter)
    {
        if (auto* application = juce::JUCEApplication::getInstance())
            centre->registerCommandTarget (application);
        centre->registerControllable (this);
        centre->setRootControllable (session.get());
    }
}

bool ProgramEditor::perform (const juce::ApplicationCommandTarget::InvocationInfo& invocation)
{
    const int id = invocation.commandID;
    juce::ApplicationCommandInfo info (id);
    if (! fillCommandInfo (id, true, info))
        return false;
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // From the control bus (MIDI, remote control): the windows and dialogs of every
        // command belong to the message thread. JUCE's message holds a weak reference to
        // this listener, made in the constructor.
        postMessage (new EditorMessage (commandMessage, id));
        return true;
    }
    performOnMessageThread (id);
    return true;
}

void ProgramEditor::handleMessage (const juce::Message& message)
{
    const auto* posted = dynamic_cast<const EditorMessage*> (&message);
    if (posted != nullptr && posted->type == commandMessage)
        performOnMessageThread (posted->commandId);
}

void ProgramEditor::performOnMessageThread (int id)
{
    switch (id)
    {
        case preferencesCommand: togglePreferencesWindow(); break;
        case videoPreferencesCommand: togglePreferencesWindow(); showPreferencesPage ("Video"); break;
        case recordingPreferencesCommand: togglePreferencesWindow(); showPreferencesPage ("Recording"); break;
        case aboutCommand: showAbout(); break;
        case faqCommand: dialogs.openInBrowser (services.faqAddress); break;
        case installVstCommand: break;
        case locateVstCommand: locatePlugin(); break;
        case installDefaultPacksCommand: checkDefaultPacks (true); break;
        case importCommand: showImportDialog(); break;
        case watchTutorialsCommand: dialogs.openInBrowser (services.tutorialsAddress); break;
        default: break;
    }
}

void ProgramEditor::showAbout()
{
    if (splash == nullptr)
        return;
    splashTimer->stopTimer();
    if (! splash->isOnDesktop())
        splash->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    splash->setVisible (true);
    if (rootComponent != nullptr)
        splash->setBounds (rootComponent->getScreenBounds().withSizeKeepingCentre (splash->getWidth(), splash->getHeight()));
    splash->toFront (true);
    juce::Desktop::getInstance().addGlobalMouseListener (splash.get());
    splash->runModalLoop();
    if (splash != nullptr && ! splash->isVisible())
        parkSplash();
}

juce::File ProgramEditor::getPluginFolder() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".lv2"); }

void ProgramEditor::locatePlugin()
{
    const auto folder = getPluginFolder();
    const auto plugin = folder.getChildFile (services.pluginFileName + ".lv2");
    const auto title = TRANS ("Bad Installation");
    if (! folder.isDirectory())
        dialogs.showWarning (title, TRANS ("Can not locate VST folder") + " (" + folder.getFullPathName() + ").");
    else if (plugin.exists())
        dialogs.revealInFileBrowser (plugin);
    else
        dialogs.showWarning (title, TRANS ("Can not locate VST file") + " (" + plugin.getFullPathName() + ")");
}

//==============================================================================
bool ProgramEditor::isImportableFile (const juce::File& file)
{
    const auto extension = file.getFileExtension();
    return (extension == ".qbxl" || extension == ".qbxv" || extension == ".zip") && file.existsAsFile();
}

void ProgramEditor::offerForImport (const juce::Array<juce::File>& files, bool loadWhenDone)
{
    // Nobody is asked about an import that nothing would carry out.
    if (services.imports == nullptr || ! services.imports->importsPackFiles())
        return;
    juce::Array<juce::File> accepted;
    for (const auto& file : files)
        if (isImportableFile (file) && dialogs.askOkCancel (TRANS ("Import..."), TRANS ("Import ") + file.getFileName() + " ?"))
            accepted.add (file);
    if (! accepted.isEmpty())
    {
        PackImports::Options options;
        options.loadWhenDone = loadWhenDone;
        services.imports->importPaths (accepted, options, {});
    }
}

bool ProgramEditor::attachToWindow()
{
    if (services.standalone)
    {
        storeSetting (SettingKeys::lastStandaloneBinary, settings::PropertyValue (services.executable.getFullPathName()), false);
        checkDefaultPacks (false);
    }
    juce::Array<juce::File> files;
    for (const auto& argument : services.arguments)
        if (argument.isNotEmpty())
            files.add (juce::File::getCurrentWorkingDirectory().getChildFile (argument));
    offerForImport (files, true);
    return ! services.arguments.isEmpty();
}

void ProgramEditor::handleAnotherInstance (const juce::String& commandLine)
{
    const auto path = commandLine.trim().unquoted();
    if (path.isEmpty())
        return;
    offerForImport ({ juce::File::getCurrentWorkingDirectory().getChildFile (path) }, true);
}

void ProgramEditor::showImportDialog()
{
    if (services.imports == nullptr || ! services.imports->importsPackFiles())
        return;
    const auto files = dialogs.chooseFilesToOpen (TRANS ("Import Pack/Sample"), "*.*");
    if (! files.isEmpty())
        services.imports->importPaths (files, {}, {});
}

//==============================================================================
juce::File ProgramEditor::getDefaultPacksFolder() const { return defaultPacksFolder; }

void ProgramEditor::checkDefaultPacks (bool alwaysAsk)
{
    if (services.imports == nullptr)
        return;
    if (alwaysAsk)
    {
        askForDefaultPacks();
        return;
    }
    const auto stored = readSetting (SettingKeys::lastInstalledPackVersion).getInt();
    if (stored >= installedPackVersion)
        return;
    if (stored <= 0)
        installDefaultPacks();
    else
        askForDefaultPacks();
}

void ProgramEditor::askForDefaultPacks()
{
    const bool update = readSetting (SettingKeys::lastInstalledPackVersion).getInt() < installedPackVersion;
    const auto title = update ? TRANS ("Update default sample packs?") : TRANS ("Install default sample packs?");
    const auto message = update ? TRANS ("Do you want to install (and reset) the new default Sample Packs?")
                                : TRANS ("Do you want to install/reset default Sample Packs?");
    // The answer may come after the editor is gone (the box is not modal).
    juce::WeakReference<juce::MessageListener> self (this);
    dialogs.askYesNoAsync (title, message, TRANS ("Yes"), TRANS ("No"), [self] (bool yes) {
        auto* editor = static_cast<ProgramEditor*> (self.get());
        if (editor == nullptr)
            return;
        if (yes)
            editor->installDefaultPacks();
        else
            editor->storeSetting (SettingKeys::lastInstalledPackVersion, settings::PropertyValue (installedPackVersion), false);
    });
}

void ProgramEditor::installDefaultPacks()
{
    const auto folder = getDefaultPacksFolder();
    // A build or an unpacked archive carries the packs beside the executable; an installer
    // would have put them in the folder already. Files there are kept, missing ones added.
    const auto shipped = services.executable.getParentDirectory().getChildFile (DefaultPackImports::shippedFolderName);
    if (services.imports != nullptr && shipped.isDirectory())
        DefaultPackImports::copyMissingFiles (shipped, folder);
    if (! folder.isDirectory())
        return;
    auto packs = folder.findChildFiles (juce::File::findDirectories, false, "*");
    packs.sort();
    juce::Array<juce::File> leaveOut;
    for (const auto& pack : packs)
        leaveOut.add (pack.getChildFile ("artworks"));
    // Without an importer nothing is installed, and the stored version must not say so:
    // the next start, with one, installs them.
    if (services.imports == nullptr)
        return;
    PackImports::Options options;
    options.asCollectionImport = true;
    options.readFolderDefaults = true;
    // A failed import is not stored as installed: the next start tries again.
    if (services.imports->importPaths ({ folder }, options, leaveOut))
        storeSetting (SettingKeys::lastInstalledPackVersion, settings::PropertyValue (installedPackVersion), true);
}

//==============================================================================
bool ProgramEditor::confirmQuit (bool force, bool terminating)
{
    if (terminating)
    {
        quitInProgress = true;
        if (layoutManager != nullptr)
            layoutManager->saveState();
        return true;
    }
    if (quitInProgress)
        return false;
    quitInProgress = true;

    const auto title = TRANS ("Quit Quelbrane?").replace ("Quelbrane", program.getName());
    const auto ask = [&] (const juce::String& message) { return dialogs.askQuit (title, message, TRANS ("Yes"), TRANS ("No")); };
    bool accepted = true;
    if (services.imports != nullptr && services.imports->hasRunningJobs())
        // Only whether a job runs is known, not how many: the figure is always 1.
        accepted = ask (TRANS ("Some import/export tasks are still running (") + "1)");
    else if (! force && readSetting (SettingKeys::securityMode).getBool())
        accepted = ask ({});

    if (! accepted)
    {
        quitInProgress = false;
        return false;
    }
    if (layoutManager != nullptr)
        layoutManager->saveState();
    return true;
}

void ProgramEditor::prepareToClose()
{
    if (layoutManager != nullptr)
        layoutManager->clearPage (true, true, true, true);
    if (sorvane::DesktopPlacement::getMainComponent() == rootComponent)
        sorvane::DesktopPlacement::setMainComponent (nullptr);
    rootComponent = nullptr;
}

quelbrane_engine::SessionAudioProcessor* ProgramEditor::getSessionProcessor() const
{
    return session != nullptr ? &session->getAudioProcessor() : nullptr;
}

//==============================================================================
void ProgramEditor::togglePreferences (bool show)
{
    if (show != isPreferencesVisible())
        togglePreferencesWindow();
    else if (show)
        preferencesWindow->toFront (true);
}

bool ProgramEditor::isPreferencesVisible() const { return preferencesWindow != nullptr && preferencesWindow->isVisible(); }

void ProgramEditor::togglePreferencesWindow()
{
    if (preferencesWindow != nullptr)
    {
        if (preferencesWindow->isVisible())
        {
            preferencesWindow->setVisible (false);
            storeSetting (SettingKeys::preferencesAreOpened, settings::PropertyValue (false), true);
        }
        else
        {
            preferencesWindow->setVisible (true);
            preferencesWindow->toFront (true);
            storeSetting (SettingKeys::preferencesAreOpened, settings::PropertyValue (true), false);
        }
        return;
    }
    if (services.preferences == nullptr)
        return;
    preferencesWindow = services.preferences->create();
    if (preferencesWindow == nullptr)
        return;
    preferencesBroadcaster = services.preferences->getBroadcaster (*preferencesWindow);
    if (preferencesBroadcaster != nullptr)
        preferencesBroadcaster->addChangeListener (this);
    storeSetting (SettingKeys::preferencesAreOpened, settings::PropertyValue (true), false);
    if (! preferencesWindow->isOnDesktop())
        preferencesWindow->addToDesktop();
    preferencesWindow->setVisible (true);
    preferencesWindow->toFront (true);
}

void ProgramEditor::showPreferencesPage (const juce::String& pageName)
{
    if (preferencesWindow == nullptr || services.preferences == nullptr)
        return;
    if (! preferencesWindow->isOnDesktop())
        preferencesWindow->addToDesktop();
    preferencesWindow->setVisible (true);
    preferencesWindow->toFront (true);
    services.preferences->showPage (*preferencesWindow, pageName);
}

void ProgramEditor::forgetPreferencesWindow()
{
    if (preferencesBroadcaster != nullptr)
        preferencesBroadcaster->removeChangeListener (this);
    preferencesBroadcaster = nullptr;
    preferencesWindow.reset();
}

void ProgramEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == nullptr || source != preferencesBroadcaster)
        return;
    // The window broadcasts as it deletes itself: let go of it without deleting it.
    preferencesBroadcaster->removeChangeListener (this);
    preferencesBroadcaster = nullptr;
    [[maybe_unused]] auto* goingAway = preferencesWindow.release();
}

//==============================================================================
void ProgramEditor::settingChanged (settings::SettingsManager*, int key)
{
    if (key == SettingKeys::showTooltips)
        updateTooltips();
}

void ProgramEditor::updateTooltips()
{
    const bool on = readSetting (SettingKeys::showTooltips).getBool();
    if (on && tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, tooltipDelayMs);
    else if (! on)
        tooltipWindow.reset();
}

settings::PropertyValue ProgramEditor::readSetting (int key) const
{
    return services.settings != nullptr ? services.settings->getValue (key) : settings::PropertyValue();
}

void ProgramEditor::storeSetting (int key, const settings::PropertyValue& value, bool saveNow)
{
    if (services.settings == nullptr)
        return;
    services.settings->setValue (key, value);
    if (saveNow && services.saveSettings)
        services.saveSettings();
}
} // namespace quelbrane_program
