#include "shell/QuelbraneProgramer.h"

#include "shell/AboutWindow.h"
#include "shell/AliasRegistry.h"
#include "shell/AudioSettings.h"
#include "shell/AutopilotSettings.h"
#include "shell/ComponentHolder.h"
#include "shell/InstanceChannel.h"
#include "shell/KeyboardSettings.h"
#include "shell/KeyboardStartup.h"
#include "shell/LookAndFeelSetUp.h"
#include "shell/EngineFactories.h"
#include "shell/GeneralSettings.h"
#include "shell/PooledMessageMemory.h"
#include "shell/QuelbraneSettingsProvider.h"
#include "shell/PackLibrarySettings.h"
#include "shell/ServiceSettings.h"
#include "shell/ProgramEditor.h"
#include "shell/ProgramServices.h"
#include "shell/QuelbraneMenuBar.h"
#include "shell/PadFileDrop.h"
#include "shell/PadKeyLabels.h"
#include "shell/RecordSettings.h"
#include "shell/SkinDialogs.h"
#include "shell/SkinNotices.h"
#include "shell/TerminationHold.h"

#include "audio_engine/buffers/CachedMemoryPool.h"
#include "audio_engine/readers/AsynchronousAudioFormatReader.h"
#include "audio_engine/readers/CachedAudioReader.h"
#include "audio_engine/recorder/Recorder.h"
#include "control/centre/ControlCenter.h"
#include "control/controllers/ControllerFactory.h"
#include "control/controllers/ControllerInfo.h"
#include "control/controllers/ControllerList.h"
#include "effects/fx/TweakSheets.h"
#include "effects/zelp/Backend.h"
#include "engine/graph/device/VantorAudioIO.h"
#include "engine/graph/tempo/FourierMagnitudes.h"
#include "engine/session/Session.h"
#include "framework/program/UpdateCheck.h"
#include "framework/services/CrashHandler.h"
#include "framework/services/FileWatch.h"
#include "framework/services/MachineId.h"
#include "framework/services/Tracker.h"
#include "framework/settings/SettingsFile.h"
#include "mapping/circuits/KeyboardPresetRegistry.h"
#include "mapping/circuits/PresetCircuit.h"
#include "mapping/editors/ControllerInfoWindow.h"
#include "mapping/mapped/PluginHolder.h"
#include "resources/Resources.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/SkinSource.h"
#include "skin/scripting/GuiActionManager.h"
#include "skin/scripting/ScriptFunctions.h"
#include "skin/scripting/ScriptingSetUp.h"
#include "skin/widgets/TimedRepainter.h"
#include "skin/widgets/WidgetPlugins.h"

#include <unistd.h>

namespace quelbrane_program
{
namespace
{
// The tracker sends what it queued once an hour, and at the end of the session.
constexpr int32_t trackerDispatchIntervalMs = 3600000;
// The longest the end of analytics may hold up the program's exit.
constexpr int32_t trackerStopWaitMs = 60000;
} // namespace

QuelbraneProgramer::QuelbraneProgramer (const juce::String& name, const juce::String& companyName,
                                        const juce::String& applicationIdentifier, const juce::String& analyticsTrackingId,
                                        const program::Version& version, const juce::URL& mainWebAddress,
                                        const juce::URL& secondWebAddress)
    : Program (name, companyName, applicationIdentifier, analyticsTrackingId, version, mainWebAddress, secondWebAddress),
      messageMemory (std::make_unique<MessageMemoryPoolFactory>()),
      seams (std::make_unique<ProgramServices>()),
      aliasRegistry (std::make_unique<AliasRegistry>())
{
    setAliasTranslator (aliasRegistry.get());
    // Before any session is built: the engine asks for its video factory then.
    installEngineFactories();
    machine::startComputerIdRetrieval (true);
    fileWatch::start();
    kelt::MessageMemoryFactory::install (messageMemory.get());

    // A diagnostic for whoever runs the real program: each step's name, one a line, and
    // the threads (besides the main one) still there once the shutdown is over.
    if (const auto path = juce::SystemStats::getEnvironmentVariable ("QUELBRANE_STEP_LOG", {}); path.isNotEmpty())
    {
        stepTrace = [log = juce::File (path)] (const char* step) {
            juce::String line (step);
            if (line == "tracker")
            {
                // Detached workers that were told to end leave a moment after saying so:
                // the list is taken once the count has stayed put for 50 ms (1 s at most).
                const juce::File tasks ("/proc/self/task");
                auto count = [&tasks] { return tasks.getNumberOfChildFiles (juce::File::findDirectories); };
                for (int i = 0, steady = 0, last = count(); i < 100 && steady < 5; ++i)
                {
                    juce::Thread::sleep (10);
                    const int now = count();
                    steady = now == last ? steady + 1 : 0;
                    last = now;
                }
                juce::StringArray names;
                const auto self = juce::String (getpid());
                for (const auto& task : tasks.findChildFiles (juce::File::findDirectories, false))
                    if (task.getFileName() != self)
                        names.add (task.getChildFile ("comm").loadFileAsString().trim());
                line << "\nthreads " << names.joinIntoString (",");
            }
            log.appendText (line + "\n", false, false, "\n");
        };
    }
}

QuelbraneProgramer::~QuelbraneProgramer()
{
    messageReceiver.reset();
    setAliasTranslator (nullptr);
    aliasRegistry.reset();
    // A program that never ran its shutdown hook (a help text, a second instance) still
    // ends the threads its constructor started.
    machine::shutdown();
    fileWatch::shutdown();
}

juce::String QuelbraneProgramer::getSkinFilePath() { return {}; }
std::unique_ptr<sorvane::SkinSource> QuelbraneProgramer::createSkinSource() { return nullptr; }
juce::String QuelbraneProgramer::getDisplayName() { return {}; }
juce::String QuelbraneProgramer::getPluginFileName() { return {}; }
juce::Component* QuelbraneProgramer::createAboutComponent()
{
    const auto svg = resources::get ("about/about.svg");
    return new AboutWindow (svg.exists() ? juce::Drawable::createFromImageData (svg.data, svg.size) : nullptr);
}

void QuelbraneProgramer::getBuiltInControllerMappings (std::vector<BuiltInControllerDocument>&) {}
int QuelbraneProgramer::getProductVariant() { return 0; }
void QuelbraneProgramer::onProgramVersionChanged() {}
void QuelbraneProgramer::reportProgramEvent (const juce::String&, const juce::String&) {}

bool QuelbraneProgramer::isPluginBuild() const noexcept { return getFeatureSwitches().AudioPluginSpec; }
bool QuelbraneProgramer::createsAudioIO() const noexcept { return ! isPluginBuild(); }

void QuelbraneProgramer::setSeams (std::unique_ptr<ProgramSeams> newSeams)
{
    seams = newSeams != nullptr ? std::move (newSeams) : std::make_unique<ProgramServices>();
}

void QuelbraneProgramer::traceStep (const char* step) const
{
    if (stepTrace)
        stepTrace (step);
}

juce::String QuelbraneProgramer::getInterfaceLanguageCode()
{
    return quelbrane_shell::KeyboardStartup::getInterfaceLanguageCode();
}

//==============================================================================
juce::File QuelbraneProgramer::getDataFolder()
{
    return Program::getDataFolder().getChildFile ("Quelbrane");
}

juce::File QuelbraneProgramer::getSettingsFile()
{
    return getDataFolder().getChildFile (juce::File::createLegalFileName (getName())).withFileExtension ("settings");
}

void QuelbraneProgramer::anotherInstanceStarted (const juce::String& commandLine)
{
    traceStep ("anotherInstanceStarted");
    seams->offerAddressToServices (commandLine);
    if (editor != nullptr)
        editor->handleAnotherInstance (commandLine);
}

int QuelbraneProgramer::runWithOptions (trelm::Properties&, trelm::Values&)
{
    instanceChannel = std::make_unique<InstanceChannel> (getDataFolder());
    if (! instanceChannel->isFirst())
    {
        // Quoted as JUCE quotes its command line, so the running one reads the same words.
        juce::StringArray words;
        for (int i = 1; i < getArguments().size(); ++i)
            words.add (getArguments()[i].containsChar (' ') ? getArguments()[i].quoted() : getArguments()[i]);
        instanceChannel->sendToRunning (words.joinIntoString (" "));
        instanceChannel.reset();
        return 0;
    }
    const int result = runApplication (0);
    instanceChannel.reset();
    return result;
}

void QuelbraneProgramer::afterMainWindowShown()
{
    if (editor != nullptr)
        editor->mainWindowShown();
    auto* settings = getSettings();
    if (settings == nullptr || ! settingsUpgrader.updateStoredProgramVersion (*settings))
        return;
    onProgramVersionChanged();
    saveSettings();
}

bool QuelbraneProgramer::confirmQuit (uint8_t flag)
{
    if (auto* layout = sorvane::LayoutManager::getInstanceWithoutCreating())
        layout->saveState();
    return editor == nullptr || editor->confirmQuit (flag != 0, flag == terminationQuitFlag);
}

void QuelbraneProgramer::togglePreferences (bool show)
{
    if (editor != nullptr)
        editor->togglePreferences (show);
}

bool QuelbraneProgramer::isPreferencesVisible() const
{
    return editor != nullptr && editor->isPreferencesVisible();
}

quelbrane_engine::SessionAudioProcessor* QuelbraneProgramer::getSessionProcessor() const
{
    return editor != nullptr ? editor->getSessionProcessor() : nullptr;
}

//==============================================================================
int QuelbraneProgramer::initialiseServices()
{
    // The framework catches the requests to end by now; one that came earlier waited for it.
    releaseTerminationSignals();
    traceStep ("initialiseServices");

    zelp::Backend::initialise();
    // The tempo analysis's table, made here rather than by the first analysis on a worker.
    // It stays until the process ends: detached analysis workers may still read it.
    quelbrane_engine::SquareRootTable::createTable();
    traceStep ("dspBackEnd");

    lookAndFeel = installLookAndFeel();
    traceStep ("lookAndFeel");

    if (createsAudioIO())
    {
        // The host reads and keeps the device state in the program's settings, and opens
        // the default device (or warns that none opens) as it is made.
        quelbrane_engine::AudioHostEnvironment environment;
        environment.settings = getSettings();
        environment.applicationName = getName();
        environment.notifier = SkinNotices::createAudioHostNotifier();
        configureAudioHost (environment);
        quelbrane_engine::VantorAudioIO::setEnvironment (environment);
        quelbrane_engine::VantorAudioIO::getInstance();
        traceStep ("audioIO");
    }

    {
        juce::StringPairArray serviceSettings (false);
        fillServiceSettings (serviceSettings);
        seams->createServiceManager (serviceSettings);
    }
    // Before the catalogue's first use (the store is made on demand).
    pack_library_settings::applyDeployment (getVersion().isBeta());

    startAnalytics();
    traceStep ("analytics");

    crash::installUnhandledExceptionFilter();
    traceStep ("exceptionFilter");

    // A folder that cannot be made only means no crash report is written.
    const auto crashFolder = getDataFolder().getChildFile ("Crashes");
    if (! crashFolder.isDirectory())
        crashFolder.createDirectory();
    crash::Dumper::install (crashFolder.getFullPathName().toRawUTF8());
    traceStep ("crashFolder");

    // The effects sit below the program object, so they are told where user presets live.
    fx::setProgramDataFolder (getDataFolder());

    // Later starts hand their command lines over from now on, as the window would get them.
    if (instanceChannel != nullptr)
        instanceChannel->startListening ([this] (const juce::String& commandLine) {
            if (auto* application = getApplication())
                application->anotherInstanceStarted (commandLine);
            else
                anotherInstanceStarted (commandLine);
        });

    if (auto* settings = getSettings(); settings != nullptr && ! listeningToSettings)
    {
        settings->addListener (this);
        listeningToSettings = true;
    }
    traceStep ("settingsListener");
    return 0;
}

juce::String QuelbraneProgramer::getInstallationId()
{
    // A random id kept with the program's data, instead of anything that names the machine.
    const auto file = getDataFolder().getChildFile ("InstallationId");
    const auto stored = file.loadFileAsString().trim();
    if (stored.length() == 32 && stored.containsOnly ("0123456789abcdef"))
        return stored;
    const auto made = juce::Uuid().toString();
    file.getParentDirectory().createDirectory();
    file.replaceWithText (made);
    return made;
}

void QuelbraneProgramer::startAnalytics()
{
    google_analytics::TrackerSettings trackerSettings;
    trackerSettings.trackingId = getAnalyticsTrackingId();
    trackerSettings.clientId = getInstallationId();
    trackerSettings.dispatchIntervalMs = trackerDispatchIntervalMs;
    trackerSettings.endpoint = getAnalyticsEndpoint();
    google_analytics::startTracking (trackerSettings);
    // Nothing leaves before the user's choice is read: the loaded "Send anonymous data"
    // opts in when it is on.
    if (auto* tracker = google_analytics::getTracker())
        tracker->optOut();
}

juce::String QuelbraneProgramer::getAnalyticsEndpoint() { return {}; }
void QuelbraneProgramer::configureAudioHost (quelbrane_engine::AudioHostEnvironment&) {}

ProgramEditor::Services QuelbraneProgramer::createEditorServices()
{
    return ProgramEditor::Services::forProgram (*this);
}

bool QuelbraneProgramer::isSendingAllowed() const
{
    auto* settings = getSettings();
    return settings != nullptr && settings->hasKey (sendAnonymousDataKey) && settings->getValue (sendAnonymousDataKey).getBool();
}

void QuelbraneProgramer::registerSettingsGroups()
{
    traceStep ("registerSettingsGroups");
    auto* settings = getSettings();
    if (settings == nullptr)
        return;

    {
        // Only the keys stay registered; the provider is not needed afterwards.
        quelbrane_engine::QuelbraneSettingsProvider engineSettings (getProductVariant(), getFeatureSwitches(), getUserFolder());
        settings->addProvider (engineSettings);
    }
    traceStep ("engineSettings");

    settings->addGroup (new quelbrane_engine::GeneralSettings (*settings, getFeatureSwitches()));
    if (! isPluginBuild())
        settings->addGroup (new quelbrane_engine::AudioSettings (*settings));
    if (getFeatureSwitches().Stelloview)
    {
        settings->addGroup (new quelbrane_engine::AutopilotSettings (*settings, getFeatureSwitches()));
        settings->addGroup (new quelbrane_engine::RecordAndVideoSettings (*settings));
    }
    else
    {
        settings->addGroup (new quelbrane_engine::RecordSettings (*settings));
    }
    settings->addGroup (new quelbrane_engine::KeyboardSettings (*getControlCenter()));
    seams->setMidiControllerMappingLimit (8);
    if (getProductVariant() != 3)
        seams->addMidiSettings (*settings, getProductVariant());
    if (getFeatureSwitches().Stelloview)
        settings->addGroup (new quelbrane_engine::VideoSettings());
    seams->createOnlineServiceSettings();
}

juce::Component* QuelbraneProgramer::createMainComponent (kelt::KioskModeController&, kelt::Window& window)
{
    return buildMainComponent (&window);
}

std::unique_ptr<juce::Component> QuelbraneProgramer::createPluginMainComponent()
{
    return std::unique_ptr<juce::Component> (buildMainComponent (nullptr));
}

juce::Component* QuelbraneProgramer::buildMainComponent (kelt::Window* window)
{
    traceStep ("createMainComponent");

    vorx::CachedMemoryPool::getInstance();
    traceStep ("cachedMemoryPool");

    juce::Desktop::setScreenSaverEnabled (false);
    traceStep ("screenSaver");

    setDefaultFonts();
    traceStep ("defaultFonts");

    // Before the editor sets the layout manager up with scripting on.
    sorvane::installScripting();
    // The skin's element names make no widgets until the widget plug-ins are installed.
    sorvane::installWidgetPlugins();
    juce::ApplicationCommandManager* commands = nullptr;
    if (auto* centre = getControlCenter())
        commands = &centre->getCommandManager();
    editor = std::make_unique<ProgramEditor> (*this, window, commands, createEditorServices());
    if (auto* scripts = sorvane::GuiActionManager::getInstanceWithoutCreating())
        scripts->setProgramSettings (getSettings());
    traceStep ("createEditor");

    if (editor->isAnotherInstanceRunning())
    {
        editor.reset();
        return isPluginBuild() ? nullptr : createAlreadyRunningAlert();
    }

    if (! isPluginBuild())
        startEngine();
    // After the editor registered the commands and the engine start made the keyboard
    // mapping whose keys the items show.
    if (auto* centre = getControlCenter())
    {
        menuBar = std::make_unique<QuelbraneMenuBar> (*centre, getFeatureSwitches());
        padKeyLabels = std::make_unique<PadKeyLabels> (*centre);
    }
    skinNotices = std::make_unique<SkinNotices> (SkinNotices::createPageOutlet(), sorvane::LayoutManager::getInstanceWithoutCreating());
    {
        sorvane::ScriptFunctionServices scriptServices;
        pad_file_drop::addScriptHook (scriptServices);
        SkinNotices::addScriptHook (scriptServices);
        SkinDialogs::addScriptHook (scriptServices);
        sorvane::setScriptFunctionServices (std::move (scriptServices));
    }

    editor->attachToWindow();
    traceStep ("attach");

    postStartMessage();
    traceStep ("startMessage");
    // The window owns what it is given, the skin's layout manager the skin's root: the
    // window gets a holder of the root (an empty one without a skin, since the window
    // hears the keyboard only around a content).
    auto* holder = new ComponentHolder();
    holder->setComponent (editor->getContentComponent());
    if (auto* content = editor->getContentComponent())
        holder->setSize (content->getWidth(), content->getHeight());
    return holder;
}

quelbrane_engine::SessionAudioProcessor* QuelbraneProgramer::takeSessionAudioProcessor()
{
    auto* session = quelbrane_engine::Session::getInstance();
    if (editor == nullptr || session == nullptr)
        return nullptr;
    session->detachAudio();
    return getSessionProcessor();
}

juce::Component* QuelbraneProgramer::createContentHolder()
{
    auto* holder = new ComponentHolder();
    juce::Component* content = editor != nullptr ? editor->getContentComponent() : nullptr;
    if (content == nullptr)
    {
        if (fallbackContent == nullptr)
            fallbackContent = std::make_unique<juce::Component>();
        content = fallbackContent.get();
    }
    holder->setComponent (content);
    holder->setSize (juce::jmax (1, content->getWidth()), juce::jmax (1, content->getHeight()));
    // Shown in the host's editor, the program starts its analytics session.
    holder->addComponentListener (this);
    return holder;
}

juce::MenuBarModel* QuelbraneProgramer::createMenuBarModel()
{
    auto* centre = getControlCenter();
    return centre != nullptr ? new QuelbraneMenuBar (*centre, getFeatureSwitches()) : nullptr;
}

void QuelbraneProgramer::setDefaultFonts()
{
    // JUCE keeps one default typeface; the Japanese and Chinese texts reach their
    // typefaces through fontconfig's fallback. JUCE finds a typeface by its exact family
    // name only, and a name the system lacks gives glyphs without widths (a text field
    // draws every word of a line over the first): the system's default stays then.
    if (juce::Font::findAllTypefaceNames().contains ("Arial"))
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("Arial");
}

juce::Component* QuelbraneProgramer::createAlreadyRunningAlert()
{
    auto* alert = new juce::AlertWindow (getName() + " already running", "Another instance of " + getName() + " is already running",
                                         juce::MessageBoxIconType::WarningIcon);
    return alert;
}

void QuelbraneProgramer::startEngine()
{
    if (quelbrane_engine::Session::getInstance() == nullptr || engineStarted)
        return;
    auto* centre = getControlCenter();
    if (centre == nullptr)
        return;
    engineStarted = true;
    traceStep ("startEngine");

    // Every control the centre knows gets its readable name before any mapping reads one.
    aliasRegistry->setControlCenter (centre);
    aliasRegistry->registerControllable (*centre);
    aliasRegistry->refresh();
    traceStep ("aliases");

    seams->registerMidiPresets();
    // The presets, the two built-in layouts ("PC QWERTY" first) and the keyboard mapping.
    keyboard = std::make_unique<quelbrane_shell::KeyboardStartup> (*centre, aliasRegistry.get(), getSettings(), getProgramFolder(),
                                                                   getInterfaceLanguageCode());
    traceStep ("keyboard");

    if (const auto icon = resources::get ("images/controller-icon.png"); icon.exists())
        control::ControllerInfo::setDefaultIcon (icon.data, icon.size);
    control::ControllerList::setInfoEditor ([] (control::ControllerInfo& info, juce::Component* centreAround) {
        return control::ControllerInfoWindow::edit (info, centreAround);
    });
    traceStep ("defaultControllerIcon");

    if (auto* layout = sorvane::LayoutManager::getInstanceWithoutCreating())
        layout->setAliasResolver (getAliasTranslator());
    seams->setMidiAndLayoutTranslator (getAliasTranslator());

    std::vector<BuiltInControllerDocument> documents;
    getBuiltInControllerMappings (documents);
    seams->createMidiControllerList (documents);
    seams->bindMidiSetup (*centre);
    seams->restoreMidiControllerMappings (getSettings());
    if (isPluginBuild())
        seams->addPluginMidiInput();
    seams->setMidiRoutingMode (isPluginBuild() ? 0 : 1);
    seams->setOscAddressTranslator (getAliasTranslator());
    seams->createEngineOsc();
}

//==============================================================================
void QuelbraneProgramer::postProgramMessage (int type)
{
    if (messageReceiver == nullptr)
        messageReceiver = std::make_unique<AsyncProgramer> (*this);
    messageReceiver->postMessage (new AsyncProgramer::ProgramMessage (type));
}

void AsyncProgramer::handleMessage (const juce::Message& message)
{
    if (auto* programMessage = dynamic_cast<const ProgramMessage*> (&message))
        owner.handleProgramMessage (programMessage->type);
}

void QuelbraneProgramer::handleProgramMessage (int type)
{
    if (type == startMessage)
    {
        // The user's "Send anonymous data" comes before any hit, the session's start too.
        auto* tracker = google_analytics::getTracker();
        if (tracker == nullptr || ! isSendingAllowed())
            return;
        tracker->setUserId (getInstallationId());
        tracker->setApplicationId (getApplicationIdentifier());
        tracker->setApplicationName (getNameAndVersion());
        tracker->setApplicationVersion (getVersion().toString (false, false));
        tracker->startSession();
        tracker->sendEvent ("PROGRAM", "Type", isPluginBuild() ? "Plugin" : "Standalone", 0, true);
        tracker->dispatch();
        return;
    }

    if (type == updateCheckMessage && isPluginBuild())
    {
        const auto identifier = getUpdateApplicationId();
        if (identifier.isEmpty() || updateNotifier != nullptr)
            return;
        updateNotifier = std::make_unique<program::UpdateNotifier> (getSettings(), getUpdateEndpointHost(),
                                                                    program::createAlertWindowPresenter());
        updateNotifier->start (identifier, getVersion().toString (true, true));
    }
}

void QuelbraneProgramer::settingChanged (settings::SettingsManager* manager, int key)
{
    if (key != sendAnonymousDataKey || manager == nullptr)
        return;
    auto* tracker = google_analytics::getTracker();
    if (tracker == nullptr)
        return;
    if (manager->getValue (key).getBool())
        tracker->optIn();
    else
        tracker->optOut();
}

void QuelbraneProgramer::componentVisibilityChanged (juce::Component& component)
{
    if (component.isVisible())
        postStartMessage();
}

//==============================================================================
void QuelbraneProgramer::shutdownProgram()
{
    traceStep ("shutdownProgram");
    // No later start is heard any more; the lock stays until the run ends.
    if (instanceChannel != nullptr)
        instanceChannel->stopListening();

    if (auto* settings = getSettings(); settings != nullptr && listeningToSettings)
        settings->removeListener (this);
    listeningToSettings = false;
    traceStep ("settingsListener");

    if (auto* session = quelbrane_engine::Session::getInstance())
        session->stopRecordingIfRunning();
    traceStep ("recording");

    skinNotices.reset();
    if (editor != nullptr)
    {
        editor->prepareToClose();
        editor.reset();
    }
    // The script thread ends with the pages it served.
    if (auto* scripts = sorvane::GuiActionManager::getInstanceWithoutCreating())
        scripts->setProgramSettings (nullptr);
    sorvane::uninstallScripting();
    // The page's sliders and meters batch their repaints on the repainter's thread; with
    // the page gone it has nothing left to paint.
    sorvane::TimedRepainter::deleteInstance();
    traceStep ("deleteEditor");

    control::ControllerFactory::deleteInstance();
    traceStep ("controllerFactory");

    quelbrane_engine::VantorAudioIO::deleteInstance();
    // A late request must not find the settings that are about to go.
    quelbrane_engine::VantorAudioIO::setEnvironment ({});
    traceStep ("audioIO");

    vorx::Recorder::deleteInstance();
    traceStep ("recorder");

    menuBar.reset();
    padKeyLabels.reset();
    sorvane::resetScriptFunctionServices();

    // The mappings go with the set-up, before the list of the controllers they use.
    seams->deleteMidiSetupAndInputs();
    seams->deleteMidiControllerList();

    deleteEngineSingletons();
    traceStep ("engineSingletons");

    releaseLookAndFeel (lookAndFeel);
    traceStep ("lookAndFeel");

    vorx::CachedMemoryPool::deleteInstance();
    traceStep ("cachedMemoryPool");

    // What the engine layers may still hold: the mappings, the presets, the graph plug-ins.
    if (auto* centre = getControlCenter())
        centre->clearControllerMappings();
    control::KeyboardPresetRegistry::deleteInstance();
    mapping::PresetCircuit::setGraphPlugin (nullptr);
    mapped::PluginHolder::deleteInstance();
    traceStep ("engineRegistries");

    seams->deleteOnlineServices();

    machine::shutdown();
    traceStep ("machineId");

    zelp::Backend::shutdown();
    fileWatch::shutdown();
    fx::setProgramDataFolder ({});
    traceStep ("backEndAndFileWatcher");

    if (updateNotifier != nullptr)
    {
        updateNotifier->stop (1000);
        updateNotifier.reset();
    }
    stopAnalytics();
    traceStep ("analytics");

    google_analytics::stopTracking();
    traceStep ("tracker");
}

void QuelbraneProgramer::deleteEngineSingletons()
{
    seams->deleteEngineOsc();
    seams->deleteOscServer();
    if (auto* centre = getControlCenter())
        centre->clearControllerMappings();
    seams->deleteMidiPresetRegistry();
    // The keyboard path last: its presets go with it, after the MIDI ones.
    keyboard.reset();
    control::KeyboardPresetRegistry::deleteInstance();
    // No mapping translates through the registry any more, and the centre goes after the hook.
    aliasRegistry->clear();
    aliasRegistry->setControlCenter (nullptr);
    control::ControllerInfo::setDefaultIcon (nullptr, 0);
    // The pads' shared reading and loading threads, started by the first pad that loaded a
    // file; the session and its pads are gone by now.
    vorx::SharedAsynchronousAudioFormatReaderThread::deleteInstance();
    vorx::SharedCachableLoadingThread::deleteInstance();
}

void QuelbraneProgramer::stopAnalytics()
{
    auto* tracker = google_analytics::getTracker();
    if (tracker == nullptr || ! isSendingAllowed())
        return;
    tracker->endSession();
    tracker->dispatch();
    tracker->waitForDispatch (trackerStopWaitMs);
}
} // namespace quelbrane_program
