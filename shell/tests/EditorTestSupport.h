#pragma once

// A main editor for tests: a test program object, a control centre, the engine settings the
// editor reads declared by a small provider, a temporary user folder, and doubles of the
// pack imports and the dialogs that record what the editor asked and answer as told.

#include "audio_engine/recorder/Recorder.h"
#include "control/centre/ControlCenter.h"
#include "database/core/Collection.h"
#include "engine/session/EngineSettingKeys.h"
#include "engine/session/Session.h"
#include "framework/settings/SettingsProvider.h"
#include "framework/settings/SettingsRegistrar.h"
#include "shell/ProgramEditor.h"
#include "shell/QuelbraneProgramer.h"
#include "skin/core/DataSourceRegistry.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutManager.h"
#include "skin/scripting/ScriptingSetUp.h"
#include "skin/widgets/WidgetPlugins.h"
#include "ui_kit/windows/Window.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace editor_testing
{
using quelbrane_program::ProgramEditor;
using Keys = ProgramEditor::SettingKeys;

class TestProgram final : public quelbrane_program::QuelbraneProgramer
{
public:
    TestProgram()
        : QuelbraneProgramer ("Quelbrane Test", "Tarnweld", "com.tarnweld.quelbrane.test", {}, program::Version (2, 0, 3, {}), {}, {})
    {
    }

    int runWithOptions (trelm::Properties&, trelm::Values&) override { return 0; }
    void settingChanged (settings::SettingsManager*, int) override {}
    juce::Component* createAboutComponent() override { return makeAbout ? makeAbout() : nullptr; }

    /** Makes the about window (the splash); empty: the program has none. */
    std::function<juce::Component*()> makeAbout;
};

/** The settings the editor and the page read and write, with the program's defaults. */
class EditorSettingsProvider final : public settings::SettingsProvider
{
public:
    EditorSettingsProvider()
    {
        defaults = {
            { Keys::securityMode, { "Security Mode", settings::PropertyValue (false) } },
            { Keys::lastInstalledPackVersion, { "Last Installed Pack Version", settings::PropertyValue (0) } },
            { Keys::showTooltips, { "Show Tooltips", settings::PropertyValue (false) } },
            { Keys::preferencesAreOpened, { "preferencesAreOpened", settings::PropertyValue (false) } },
            { Keys::skinInternalSettings, { "Sorvane Internal Settings", settings::PropertyValue (juce::String()) } },
            { Keys::skinDataSourceSettings, { "Sorvane DataSources Settings", settings::PropertyValue (juce::String()) } },
            { Keys::lastStandaloneBinary, { "lastStandaloneBinary", settings::PropertyValue (juce::String()) } },
            // The engine's setting the page's autopilot pane chooses, through the session.
            { quelbrane_engine::engine_settings::autopilotPattern, { "Autopilot Pattern", settings::PropertyValue (0) } },
        };
    }

    int getNumKeys() const override { return (int) defaults.size(); }
    void getKeys (juce::Array<int>& keys) const override
    {
        for (const auto& [key, entry] : defaults)
            keys.add (key);
    }
    void declareKey (int key, settings::SettingsRegistrar& registrar) const override
    {
        if (const auto found = defaults.find (key); found != defaults.end())
            registrar.declare (found->second.first, found->second.second);
    }

private:
    std::map<int, std::pair<juce::String, settings::PropertyValue>> defaults;
};

/** What the editor asked to import, and whether jobs "run". */
class RecordingImports final : public quelbrane_program::PackImports
{
public:
    struct Call
    {
        juce::Array<juce::File> paths;
        Options options;
        juce::Array<juce::File> leaveOut;
    };

    bool importPaths (const juce::Array<juce::File>& paths, const Options& options, const juce::Array<juce::File>& leaveOut) override
    {
        calls.push_back ({ paths, options, leaveOut });
        return succeeds;
    }
    bool hasRunningJobs() const override { return jobsRunning; }
    void deleteStore() override
    {
        ++storeDeletions;
        storeDeletionRecord->push_back (quelbrane_engine::Session::getInstance() != nullptr
                                        && samples::Collection::getInstanceWithoutCreating() != nullptr);
    }

    std::vector<Call> calls;
    bool jobsRunning = false;
    bool succeeds = true;
    int storeDeletions = 0;
    /** For each store deletion, whether the session (with the pack collection) and the
        sample library were still there; it outlives these imports, which go with the editor. */
    std::shared_ptr<std::vector<bool>> storeDeletionRecord = std::make_shared<std::vector<bool>>();
};

/** Every question as "kind|title|message", answered from the fields. */
class ScriptedDialogs final : public quelbrane_program::EditorDialogs
{
public:
    bool askOkCancel (const juce::String& title, const juce::String& message) override
    {
        asked.add ("okCancel|" + title + "|" + message);
        return okAnswers.isEmpty() ? true : okAnswers.removeAndReturn (0);
    }

    void askYesNoAsync (const juce::String& title, const juce::String& message, const juce::String& yes, const juce::String& no,
                        std::function<void (bool)> answered) override
    {
        asked.add ("yesNo|" + title + "|" + message + "|" + yes + "/" + no);
        pendingAnswer = std::move (answered);
    }

    bool askQuit (const juce::String& title, const juce::String& message, const juce::String& yes, const juce::String& no) override
    {
        asked.add ("quit|" + title + "|" + message + "|" + yes + "/" + no);
        if (whileQuitQuestionShows)
            whileQuitQuestionShows();
        return quitAnswer;
    }

    void showWarning (const juce::String& title, const juce::String& message) override { asked.add ("warning|" + title + "|" + message); }
    void showInformation (const juce::String& title, const juce::String& message) override { asked.add ("information|" + title + "|" + message); }

    juce::Array<juce::File> chooseFilesToOpen (const juce::String& title, const juce::String& pattern) override
    {
        asked.add ("choose|" + title + "|" + pattern);
        return chosenFiles;
    }

    void revealInFileBrowser (const juce::File& file) override { asked.add ("reveal|" + file.getFullPathName()); }
    void openInBrowser (const juce::URL& address) override { asked.add ("browse|" + address.toString (false)); }

    /** Gives the pending Yes/No answer; false when there was no question. */
    bool answer (bool yes)
    {
        if (! pendingAnswer)
            return false;
        auto answered = std::move (pendingAnswer);
        pendingAnswer = nullptr;
        answered (yes);
        return true;
    }

    juce::StringArray asked;
    juce::Array<bool> okAnswers;
    bool quitAnswer = true;
    std::function<void()> whileQuitQuestionShows;
    std::function<void (bool)> pendingAnswer;
    juce::Array<juce::File> chosenFiles;
};

/** The editor with its world; `make` builds it, the destructor takes everything down. */
class EditorRig
{
public:
    EditorRig() { settingsManager.addProvider (provider); }

    ~EditorRig()
    {
        editor.reset();
        quelbrane_testing::flushPostedMessages();
        // An editor without a window shows no page, yet its focused pads ask for the layout
        // manager: left behind, that pageless manager would be the next program's.
        sorvane::LayoutManager::deleteInstance();
        sorvane::DataSourceRegistry::deleteInstance();
        vorx::Recorder::deleteInstance();
        centre.finishRegistration();
        settingsManager.removeProvider (provider);
    }

    ProgramEditor::Services services()
    {
        ProgramEditor::Services s;
        s.settings = &settingsManager;
        s.saveSettings = [this] { ++saves; };
        s.controlCenter = &centre;
        s.switches = program::FeatureSwitches::standalone();
        s.switches.Stelloview = false;
        s.switches.AudioPluginSpec = false;
        s.standalone = true;
        s.userFolder = temp.folder.getChildFile ("user");
        s.versionText = "2.0.3";
        s.executable = temp.folder.getChildFile ("bin").getChildFile ("quelbrane");
        s.pluginFileName = "Quelbrane";
        auto ownImports = std::make_unique<RecordingImports>();
        auto ownDialogs = std::make_unique<ScriptedDialogs>();
        imports = ownImports.get();
        storeDeletions = ownImports->storeDeletionRecord;
        dialogs = ownDialogs.get();
        s.imports = std::move (ownImports);
        s.dialogs = std::move (ownDialogs);
        return s;
    }

    ProgramEditor& make (kelt::Window* window = nullptr, const std::function<void (ProgramEditor::Services&)>& change = {})
    {
        auto s = services();
        if (change)
            change (s);
        editor = std::make_unique<ProgramEditor> (program, window, nullptr, std::move (s));
        return *editor;
    }

    void store (int key, const settings::PropertyValue& value) { settingsManager.setValue (key, value); }
    settings::PropertyValue stored (int key) const { return settingsManager.getValue (key); }

    juce::File defaultPacksFolder() const
    {
        return temp.folder.getChildFile ("user").getChildFile ("Samples").getChildFile ("_default packs").getChildFile ("2.0.3");
    }

    quelbrane_testing::TempFolder temp;
    TestProgram program;
    control::ControlCenter centre;
    EditorSettingsProvider provider;
    settings::SettingsManager settingsManager;
    RecordingImports* imports = nullptr;
    std::shared_ptr<std::vector<bool>> storeDeletions;
    ScriptedDialogs* dialogs = nullptr;
    int saves = 0;
    std::unique_ptr<ProgramEditor> editor;
};
/** Puts a test's main window on the desktop at the given bounds, shown, as the program
    shows its own before the editor fills it. */
/** A control address text read as the skin reads it; a failure fails the test. */
inline control::ControlAddress parsed (const juce::String& text)
{
    control::ControlAddress address;
    EXPECT_TRUE (address.fromString (text)) << text;
    return address;
}

/** Whether two lists of address texts name the same addresses in the same order, whatever
    their spelling. */
inline bool sameAddresses (const juce::StringArray& texts, const juce::StringArray& expected)
{
    if (texts.size() != expected.size())
        return false;
    for (int i = 0; i < texts.size(); ++i)
    {
        control::ControlAddress a, b;
        if (! a.fromString (texts[i]) || ! b.fromString (expected[i]) || a != b)
            return false;
    }
    return true;
}

inline void showOnDesktop (juce::TopLevelWindow& window, juce::Rectangle<int> bounds)
{
    window.setBounds (bounds);
    window.addToDesktop();
    window.setVisible (true);
}
/** The built-in page as the program shows it, its scripts running and its controls
    addressable, in `window` at 1280×800: `content` is the page once it is laid out at that
    size (a fatal failure of the test when it is not). `change` alters the editor's services
    first (the page's own dialogs, say). */
inline void openScriptedPage (EditorRig& rig, kelt::Window& window, juce::Component*& content,
                              const std::function<void (ProgramEditor::Services&)>& change = {})
{
    sorvane::LayoutManager::deleteInstance();
    sorvane::installWidgetPlugins();
    // The program's scripting, so that moved widgets send to their controls and the page's
    // scripts run.
    sorvane::installScripting();
    showOnDesktop (window, { 0, 0, 1280, 800 });
    auto& editor = rig.make (&window, change);
    // As the program's start does once its window exists: the session's controls become
    // addressable.
    rig.centre.finishRegistration();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! rig.centre.isRegistrationThreadRunning(); }));
    sorvane::LayoutManager::getInstance().setAliasResolver (rig.program.getAliasTranslator());
    content = editor.getContentComponent();
    ASSERT_NE (content, nullptr);
    content->setSize (1280, 800);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return content->isShowing() && content->getWidth() == 1280; }));
    quelbrane_testing::flushPostedMessages();
}
/** The page's element of that id, or null. */
inline sorvane::LayoutComponent* findElement (const juce::String& id)
{
    return dynamic_cast<sorvane::LayoutComponent*> (sorvane::LayoutManager::getInstance().getComponent (id, false));
}

/** The page's element of that id; a failure of the test when the page has none. */
inline sorvane::LayoutComponent& getElement (const juce::String& id)
{
    auto* c = findElement (id);
    EXPECT_NE (c, nullptr) << id;
    return *c;
}

/** The left button pressed and released at the middle of `target`, through its window's
    peer as the display sends it. */
inline void clickCentre (juce::Component& target)
{
    auto* peer = target.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto at = peer->getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    for (const auto buttons : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
}

/** A side tab clicked, as the performer does, and its pane (the element `paneId`) shown. */
inline void showSidePaneByTab (const juce::String& tabId, const juce::String& paneId)
{
    auto* tab = findElement (tabId);
    ASSERT_NE (tab, nullptr) << tabId;
    clickCentre (*tab);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] {
        auto* pane = findElement (paneId);
        return pane != nullptr && pane->isShowing();
    })) << paneId;
    quelbrane_testing::flushPostedMessages();
}
} // namespace editor_testing
