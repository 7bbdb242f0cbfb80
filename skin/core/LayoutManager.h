#pragma once

#include "foundation/core/Notifier.h"
#include "foundation/core/Singleton.h"
#include "skin/core/LayoutComponentHost.h"
#include "skin/core/LayoutComponentIndexes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

namespace control
{
class AliasTranslator;
}

namespace settings
{
class SettingsManager;
}

namespace sorvane
{
class DataSourceRegistrar;
class ScriptHost;
class InternalSettings;
class LayoutComponent;
class LayoutComponentFactory;
class LayoutComponentStyle;
class LayoutComputation;
class LayoutDebugWindow;
class LayoutDebugBodyProxy;
class LayoutManager;
class SkinSource;
class StyleSheets;
struct SkinDescription;
struct SkinParameterValues;

/** Hears the layout manager's page events. With autoRegister the listener adds itself to
    the process-wide layout manager (making it when needed) and leaves it when destroyed,
    while the manager still exists. Called on the message thread. */
class LayoutManagerListener
{
public:
    explicit LayoutManagerListener (bool autoRegister);
    virtual ~LayoutManagerListener();

    /** A page has been loaded. */
    virtual void pageLoaded (LayoutManager&) {}
    /** The skin source is about to be (re)loaded. */
    virtual void skinChanged (LayoutManager&, SkinSource*) {}

private:
    const bool autoRegister;
};

/** The process-wide layout manager: the spine of the skin engine. It turns the current skin
    source's application page into a tree of layout components on the program's main window
    (the head's style sheets, look-and-feel documents and scripts, then one component per
    body element through the component factory), keeps the indexes scripts and control
    states find components by, owns the page's style classes, layout pass and the skin
    engine's own settings and data sources, and offers the "Layout" commands.

        auto& layout = LayoutManager::getInstance();
        layout.setUp (&mainWindow, &settings, 0xFF020012, 0xFF020013, false, true);
        if (layout.loadPage (&source, 0, true, true, true, nullptr) != 0)
            ...; // the page is empty or not XML (reported)

    Problems in the page go to the console writer (`setConsoleWriter`) with a severity: 3 a
    warning, 4 an error.

    Ownership: the root component, the screen component, the factory, the style sheets and
    the layout pass belong to the manager; the main window belongs to the program unless
    `setUp` made it; skin sources and registered components belong to their makers.

    Lifetime: created on first use (`getInstance`); deleting it clears the page (no layout
    component of it survives), withdraws its data sources from the registry while that
    exists, and deletes the settings.

    Threads: message thread only, creation and deletion included. Script-thread requests
    reach it by messages posted to the message thread; layout requests from other threads
    are posted by the layout pass. */
class LayoutManager : public core::Singleton<LayoutManager>,
                      public juce::ComponentListener,
                      public juce::ApplicationCommandTarget,
                      public core::Notifier<LayoutManager, LayoutManagerListener>,
                      public LayoutComponentHost
{
public:
    /** Where page problems go: the text and its severity (3 a warning, 4 an error). */
    using ConsoleWriter = std::function<void (const juce::String& text, int severity)>;
    /** Answers a "feature=Name" switch; the build's feature switches by default. */
    using FeatureQuery = std::function<bool (const juce::String& name)>;

    static constexpr int warningSeverity = 3;
    static constexpr int errorSeverity = 4;
    static constexpr const char* unregisteredControlMessage = "Using unregistered control: ";
    static constexpr const char* skinRootMessage = "Skin root, ";
    /** Elements nested deeper than this below the body (includes counted in) are not built:
        the page parser allows 256 per file, and a page chaining includes could go on. */
    static constexpr int maxElementDepth = 512;
    /** Includes nested deeper than this are not read: a module including itself stops here. */
    static constexpr int maxIncludeDepth = 16;

    /** The "Layout" and "debug" commands. */
    enum CommandIds
    {
        reloadLayoutAndStyleCommand = 0x2001,
        reloadLayoutCommand = 0x2002,
        reloadStyleCommand = 0x2003,
        openLayoutCommand = 0x2004,
        enableDebugTrackingCommand = 0x2005,
        disableDebugTrackingCommand = 0x2006
    };

    ~LayoutManager() override;

    //==============================================================================
    // Set-up and pages

    /** Called once by the program shell. With a store, the skin's settings load from
        internalSettingsKey and the data-source states from dataSourceSettingsKey. With a
        window the page is shown in it (not owned); without one, the standalone program
        makes its own window and command manager. Debug opens the layout debug window. */
    void setUp (juce::ResizableWindow* window, settings::SettingsManager* store, int internalSettingsKey,
                int dataSourceSettingsKey, bool debug, bool scripting);

    /** Loads the source's application page: head (style sheets, look-and-feel documents,
        scripts) and body. 0 on success; 3 when the page text is empty or not XML (the parse
        error is reported as "Skin root, " + error, severity 4). */
    int loadPage (SkinSource* source, int skinIndex, bool readStyles, bool runScripts, bool buildLayout,
                  const SkinParameterValues* parameters);
    /** Loads the current source's page again; true when that load failed, false on success
        or when a reload is already running (which is left alone). */
    bool reloadSkin (bool readStyles, bool runScripts, bool buildLayout, int skinIndex = -1, bool keepParameters = true);
    /** Empties what the next load refills. */
    void clearPage (bool styles, bool scripts, bool layoutTree, bool unloadSkin);

    /** The skin source whose page is loaded; null before the first load. */
    SkinSource* getSkinSource() const noexcept { return currentSource; }
    int getCurrentSkinIndex() const noexcept { return currentSkinIndex; }
    /** The current source's description of its current skin; null without a source. */
    const SkinDescription* getCurrentSkinDescription() const;
    /** False without a skin source, or in the standalone program without a main window. */
    bool isReady() const;

    bool isPageLoaded() const noexcept { return pageLoaded; }
    bool hasRootComponent() const noexcept { return rootComponent != nullptr; }
    bool isLoading() const noexcept { return loading; }
    bool isReloading() const noexcept { return reloading; }

    /** The body's layout component; null while no page is loaded. */
    LayoutComponent* getRootComponent() const;
    /** The component standing for the main display, parent of desktop components. */
    LayoutComponent* getScreenComponent() const noexcept { return screenComponent.get(); }
    juce::ResizableWindow* getMainWindow() const noexcept { return mainWindow; }
    /** The texts of the files the page included; the page itself first, as an empty text. */
    const juce::StringArray& getIncludedFiles() const noexcept { return includedFiles; }
    const juce::String& getBodyOnLoad() const noexcept { return bodyOnLoad; }

    //==============================================================================
    // Scripts (run only once a script engine is attached)

    /** The script manager; null while scripting is off. */
    ScriptHost* getActionManager() const noexcept { return actionManager; }
    /** The script manager is going: the page's components stop reporting to it and scripts
        stop until a set-up with scripting finds another. */
    void detachScriptHost (ScriptHost& host);
    juce::String evaluateScript (const juce::String& script, const juce::String& sourceName, int flags);
    bool evaluateScriptBool (const juce::String& script, const juce::String& sourceName, int flags);
    void runScript (const juce::String& script, const juce::String& sourceName);

    //==============================================================================
    // Parts the manager owns

    InternalSettings& getInternalSettings() noexcept { return *internalSettings; }
    const InternalSettings& getInternalSettings() const noexcept { return *internalSettings; }
    DataSourceRegistrar& getRegistrar() noexcept { return *registrar; }
    StyleSheets& getStyleSheets() noexcept { return *styleSheets; }
    LayoutComputation& getLayoutComputation() noexcept { return *computation; }
    /** The component factory; made on first need. */
    LayoutComponentFactory& getFactory();
    juce::ApplicationCommandManager* getCommandManager() const noexcept { return commandManager.get(); }
    LayoutDebugWindow* getDebugWindow() const noexcept { return debugWindow.get(); }
    LayoutDebugBodyProxy* getDebugBodyProxy() const noexcept { return debugBodyProxy; }

    void setConsoleWriter (ConsoleWriter writer);
    /** Reports a page problem on the console. */
    void report (const juce::String& text, int severity) const;
    void setFeatureQuery (FeatureQuery query);

    void setAliasResolver (control::AliasTranslator* resolver);
    control::AliasTranslator* getAliasResolver() const noexcept { return aliasResolver; }
    void setAnimateLayout (bool animate);
    void setDesktopLookAndFeel (juce::LookAndFeel* lookAndFeel);
    void setLayoutSuspended (bool suspended);
    void setApplyFrozen (bool frozen);

    /** The skin's parameter values, the persistent components' states and the data-source
        states go to the settings store. */
    void saveState();

    //==============================================================================
    // Components made by code

    /** Makes the component (not owned) the one an element with the id shows (the factory
        keeps it); the first registration of an id wins. */
    void registerNamedComponent (juce::Component* component, const juce::String& id);
    /** The owner withdraws its component before deleting it. */
    void unregisterNamedComponent (juce::Component* component);
    /** The component registered under the id; null when none or deleted. */
    juce::Component* getNamedComponent (const juce::String& id) const;

    //==============================================================================
    // The element tree

    /** Builds the children of the element into the parent component (see the page format
        in the README of the skin). Returns the parent, or the first component built when
        the parent is null. `variables` collects switch ids and their default cases. */
    LayoutComponent* readChildElements (const juce::XmlElement& parent, LayoutComponent* parentComponent,
                                        std::map<juce::String, juce::String>& variables, bool visible,
                                        int childIndex, bool index);

    /** "feature" and "notFeature" of the element allow it. */
    bool isElementEnabled (const juce::XmlElement& element) const;
    /** "win", "windows", "plugin-video", "feature=Name", "!feature=Name"; anything else false. */
    bool evaluateCondition (const juce::String& condition) const;
    /** Adds the class names of the text to the style's list and merges the classes. */
    void applyStyleClassList (LayoutComponentStyle& style, const juce::String& classText);

    /** The control attributes and script handler attributes of the element; with clear,
        each attribute present empties the field it would set. */
    void readControlAttributes (LayoutComponent& component, const juce::XmlElement& element, bool clear);
    void readScriptHandlers (LayoutComponent& component, const juce::XmlElement& element, bool clear);
    void readDataSourceAttribute (LayoutComponent& component, const juce::XmlElement& element);

    /** Rebinds every alias text the resolver knows to its canonical address text. */
    void resolveControlAddresses();

    /** The layout component of that switch case under start (the root when null), searched
        from the last child to the first, depth first; null when either text is empty. */
    LayoutComponent* findSwitchCase (const juce::String& switchId, const juce::String& caseId, LayoutComponent* start) const;
    /** Shows the case of the switch in place of the one shown so far and records it; false,
        changing nothing, unless both cases are found. The handing over of widgets named alike
        in both cases comes with the script-facing tree operations. */
    bool switchCase (const juce::String& switchId, const juce::String& caseId);
    /** The case each switch shows. */
    const std::map<juce::String, juce::String>& getSwitchStates() const noexcept { return switchStates; }

    //==============================================================================
    // Indexes

    LayoutComponentIndexes& getComponentIndexes() noexcept { return indexes; }
    const LayoutComponentIndexes& getComponentIndexes() const noexcept { return indexes; }
    juce::Component* getComponent (const juce::String& id, bool preferNamed) const;
    juce::Array<juce::Component*> getComponentsById (const juce::String& id) const;
    juce::Array<juce::Component*> getComponentsByName (const juce::String& identifier) const;
    juce::Component* getComponentByType (const juce::String& typeName) const;
    juce::Array<juce::Component*> getComponentsForAddress (const juce::String& canonicalText) const;

    //==============================================================================
    // Debugging

    /** The widget of the component with that id shows on screen, or it is the frontmost
        desktop component. */
    bool isComponentShowing (const juce::String& id) const;
    /** In debug mode, names the root's window after its size ("1280x720"). */
    void refreshDebugTitle();
    void setDeveloperConsoleShowing (bool showing);
    bool isDeveloperConsoleShowing() const noexcept { return developerConsoleShowing; }

    //==============================================================================
    // LayoutComponentHost
    void registerComponent (LayoutComponent& component, bool resolveNow) override;
    void unregisterComponent (LayoutComponent& component, bool withChildren) override;
    void reapplyStyles (LayoutComponent& component) override;
    void updateLayout (LayoutComponent* from, bool immediate, juce::uint32 timeMs) override;
    std::optional<juce::Rectangle<int>> measureContent (const LayoutComponent& component) override;
    juce::KeyListener* getKeyHandler() override;
    /** A layout component of the page is being destroyed. */
    void layoutComponentDeleted (LayoutComponent& component);

    // juce::ComponentListener
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component& component) override;
    void componentParentHierarchyChanged (juce::Component&) override {}
    void componentBeingDeleted (juce::Component& component) override;

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

private:
    friend class core::Singleton<LayoutManager>;
    LayoutManager();

    void readHeadContent (const juce::XmlElement& element, const juce::String& baseUrl, bool readStyles, bool runScripts,
                          bool stylesReadThisLoad);
    void runScriptElements (const juce::XmlElement& element, const juce::String& baseUrl, bool inlineScriptsRan);
    void readLookAndFeelReferences (const juce::XmlElement& element, int depth);
    void readBody (const juce::XmlElement* body);
    bool readInclude (const juce::XmlElement& element, LayoutComponent* parentComponent,
                      std::map<juce::String, juce::String>& variables);
    LayoutComponent* buildElement (const juce::XmlElement& element, LayoutComponent* parentComponent,
                                   std::map<juce::String, juce::String>& variables, bool& visible, int childIndex,
                                   bool index);
    void resolveInputAddresses (LayoutComponent& component);
    void registerRoot (LayoutComponent& root);
    void deleteRootComponent();
    void makeScreenComponent();
    void placeRoot (int width, int height);
    void showRootInWindow();
    juce::String readSkinFile (const juce::String& urlText);
    void notifySkinChanged (SkinSource* source);
    void notifyPageLoaded();
    void forwardConsole();
    void unregisterOne (LayoutComponent& component);

    std::unique_ptr<InternalSettings> internalSettings;
    std::unique_ptr<DataSourceRegistrar> registrar;
    std::unique_ptr<StyleSheets> styleSheets;
    std::unique_ptr<LayoutComputation> computation;
    std::unique_ptr<LayoutComponentFactory> factory;
    LayoutComponentIndexes indexes;

    control::AliasTranslator* aliasResolver = nullptr;
    ScriptHost* actionManager = nullptr;
    ConsoleWriter console;
    FeatureQuery featureQuery;

    juce::Component::SafePointer<juce::ResizableWindow> mainWindow;
    std::unique_ptr<juce::ResizableWindow> ownedMainWindow;
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;
    std::unique_ptr<LayoutDebugWindow> debugWindow;
    LayoutDebugBodyProxy* debugBodyProxy = nullptr;

    std::unique_ptr<LayoutComponent> screenComponent;
    std::unique_ptr<LayoutComponent> rootComponent;
    SkinSource* currentSource = nullptr;
    int currentSkinIndex = -1;

    juce::String bodyOnLoad;
    std::map<juce::String, juce::String> switchStates;
    juce::StringArray includedFiles;

    bool pageLoaded = false;
    bool reloading = false;
    bool loading = false;
    bool developerConsoleShowing = false;
    // How deep the element being built lies below the body, includes counted in.
    int elementDepth = 0;
    int includeDepth = 0;

    JUCE_DECLARE_NON_COPYABLE (LayoutManager)
};
} // namespace sorvane
