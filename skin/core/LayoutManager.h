#pragma once

#include "foundation/core/Notifier.h"
#include "foundation/core/Singleton.h"
#include "skin/core/LayoutComponentHost.h"
#include "skin/core/LayoutComponentIndexes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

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
class LayoutDebugTools;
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

    /** A layout manager of its own, beside the process-wide one, for a small interface built
        as a skin (the layout debug window's): it is not the host of the program's page, and
        leaves the process-wide skin manager and look-and-feel catalogue alone. It is the
        current host only while it loads a page, so its page's components register with it. */
    static std::unique_ptr<LayoutManager> createSecondary();
    bool isSecondary() const noexcept { return secondary; }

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
    /** The source is about to be deleted by its owner: when it is the page's, the page (root
        and desktop components) is deleted and the manager stops pointing at the source. */
    void forgetSkinSource (SkinSource* source);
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
    /** The style sheets the page's head names, switched off or not; inline styles as an
        empty text (the style-source list). */
    const juce::StringArray& getStyleSources() const;
    /** Whether each style source is read at the next style load (the style-source enable map). */
    bool findStyleSourceEnabled (const juce::String& key, bool& enabled) const;
    void setStyleSourceEnabled (const juce::String& key, bool enabled);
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
    /** The layout debug window and body proxy of debug mode; null out of debug mode or
        without the developer tools installed. */
    LayoutDebugTools* getDebugTools() const noexcept { return debugTools.get(); }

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
    /** The drop highlight and drag image styles of "dropHighlightClass" and "dragHighlighClass",
        for components that have the painters; the drop highlight class is kept on the
        component either way. */
    void readDragHighlightClasses (LayoutComponent& component, const juce::XmlElement& element);

    /** Rebinds every alias text the resolver knows to its canonical address text. */
    void resolveControlAddresses();
    /** Hands the component's widget the current value of each control its input addresses
        name; an address the resolver does not know is reported ("Using unregistered
        control: " + address, severity 3). Components that code places outside the page
        ask for it when they join it. */
    void resolveInputAddresses (LayoutComponent& component);

    /** The layout component of that switch case under start (the root when null), searched
        from the last child to the first, depth first; null when either text is empty. */
    LayoutComponent* findSwitchCase (const juce::String& switchId, const juce::String& caseId, LayoutComponent* start) const;
    /** Shows the case of the switch in place of the one shown so far, records it, and
        answers the case's component. Widgets named alike in several cases are one widget:
        each component of the new case that has none (the factory shows a code-registered
        widget only once) takes the widget of its namesake in the case shown so far, else of
        a namesake elsewhere on the page; the old case keeps its components without them.
        Changes nothing unless both cases are found; answers null without the new case. */
    LayoutComponent* switchTo (const juce::String& switchId, const juce::String& caseId);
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
    ScriptHost* getScriptHost() const override { return actionManager; }
    void finishAnimations (LayoutComponent& component) override;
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
    explicit LayoutManager (bool isSecondary);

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
    /** Takes the component out of every index, leaving it listened to and on the desktop. */
    void removeFromIndexes (LayoutComponent& component);
    void handOverSharedWidgets (const juce::String& switchId, LayoutComponent& shown, LayoutComponent& target);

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
    std::unique_ptr<LayoutDebugTools> debugTools;
    // The reload keys are bound in debug mode, with or without the tools.
    bool debugMode = false;
    const bool secondary = false;

    std::unique_ptr<LayoutComponent> screenComponent;
    std::unique_ptr<LayoutComponent> rootComponent;
    SkinSource* currentSource = nullptr;
    int currentSkinIndex = -1;

    juce::String bodyOnLoad;
    std::map<juce::String, juce::String> switchStates;
    juce::StringArray includedFiles;

    bool pageLoaded = false;
    bool reloading = false;
    std::atomic<bool> loading { false };
    bool developerConsoleShowing = false;
    // How deep the element being built lies below the body, includes counted in.
    int elementDepth = 0;
    int includeDepth = 0;


    //==============================================================================
    // Operations for scripts
public:
    /** Scripts change the live page through these: by component id (the first component
        registered under it; an id that finds nothing changes nothing), by class name, or
        by a weak reference to a layout component.

        Threads: any. On the message thread each acts at once; on any other thread (the
        script thread) it posts the request to the message thread, carrying copies of its
        texts and, for a component, a weak reference taken from the one the component made
        when it was constructed, and returns. Requests run in posting order; one whose
        component or manager is gone by then does nothing. Where a call answers something
        (callWidgetMethod, hasClass, isMouseOver) the caller waits for the message thread at
        most `scriptWaitTimeoutMs`, and not at all while a page is loading (the message
        thread may then be waiting for the script thread itself). */
    static constexpr int scriptWaitTimeoutMs = 1000;

    /** Calls the widget's `setParameter` (method, argument) when it has the skin
        behaviour. True when that ran before the call returned: at once on the message
        thread; elsewhere only when synchronous (not async), no page is loading, and the
        message thread ran it within the bound. A request still runs when the wait gave up. */
    bool callWidgetMethod (const juce::String& id, const juce::String& method, const juce::String& argument, bool async);

    /** Adds the blank-separated classes the component lacks, styles it again from its
        class list, refreshes its cursor, effect and visibility, and with relayout lays it out
        again from its layout parent (animated with animate). */
    void addClasses (const juce::String& id, const juce::String& classText, bool relayout, bool animate);
    /** The same, taking the classes away. */
    void removeClasses (const juce::String& id, const juce::String& classText, bool relayout, bool animate);
    /** removeClasses (toRemove, no layout), then addClasses (toAdd, relayout, animate), as one request. */
    void replaceClasses (const juce::String& id, const juce::String& toRemove, const juce::String& toAdd, bool relayout,
                         bool animate);
    /** The component's class list holds exactly that name; false without the component or
        when its widget lacks the skin behaviour. */
    bool hasClass (const juce::String& id, const juce::String& className);
    /** Sets one property of a style class from its text; every component using the class
        is styled and laid out again. An unknown class is reported and changes nothing. */
    void setClassStyle (const juce::String& className, const juce::String& propertyName, const juce::String& value);

    /** Builds the elements of the text as the last children of the component, in their
        order, and lays its children out again. Text that is not XML adds nothing. */
    void appendContent (const juce::String& parentId, const juce::String& elementText);
    /** The same, the new components going in the component's parent just before it, or
        just after it, in the order of the text. */
    void insertContentBefore (const juce::String& id, const juce::String& elementText);
    void insertContentAfter (const juce::String& id, const juce::String& elementText);

    /** deleteComponent of the component (faded out over fadeOutMs when above 0). */
    void removeComponent (const juce::String& id, int fadeOutMs);
    /** deleteComponent of each child layout component, the last first. */
    void removeChildren (const juce::String& id, int fadeOutMs);
    /** Takes the component out of its parent and of every index, with its subtree, and
        deletes it; a desktop component laid out under it goes too. With fadeOutMs above 0
        an image of it fades out meanwhile. Null (or gone) does nothing. Another thread
        passes the weak reference it holds (taken on the message thread), never a pointer. */
    void deleteComponent (juce::Component::SafePointer<LayoutComponent> component, int fadeOutMs);

    /** Moves the component into the new parent (the first component of that name that
        shows, else the first declared visible up its whole chain, else the first of the
        name): just after afterId's component, else just before beforeId's, else last, and
        lays the new parent's children out again. A move into the component's own subtree,
        or without either component, does nothing. */
    void moveComponent (const juce::String& id, const juce::String& newParentId, const juce::String& afterId,
                        const juce::String& beforeId);

    /** The component's declared visibility becomes visible; its layout parent is laid out
        again. Another thread passes its weak reference, as to deleteComponent. */
    void setVisible (juce::Component::SafePointer<LayoutComponent> component, bool visible, bool animate);
    /** Sets the template argument (the others kept) on the component and its subtree, and
        refreshes the texts that use it. */
    void setTemplateArgument (const juce::String& id, const juce::String& name, const juce::String& value);
    /** switchTo from any thread. */
    void requestSwitchCase (const juce::String& switchId, const juce::String& caseId);

    /** Reads the control, script handler and data-source attributes of the element text
        into every component with that component identifier, indexes them again under their
        new addresses, adds the element's "class" classes to them (laid out again) and
        rebinds the page's aliases. Text that is not one XML element changes nothing. */
    void applyElementAttributes (const juce::String& id, const juce::String& elementText);
    /** The reverse for the same components: the element's classes are removed (laid out
        again) and each control and handler attribute the element carries is emptied. */
    void removeElementAttributes (const juce::String& id, const juce::String& elementText);

    /** Sets one property of a component by the name scripts give it on component objects
        ("marginTop", "x", "visible", ...), from a text: a whole number is taken as a
        number, anything else as a text. */
    using ComponentPropertySetter
        = std::function<void (LayoutComponent& component, const juce::String& propertyName, const juce::String& value)>;
    /** The setter `setComponentProperty` uses in every layout manager; the scripting set-up,
        which owns the property table, installs it. An empty function removes it. Any thread. */
    static void setComponentPropertySetter (ComponentPropertySetter setter);
    /** Hands the property to the installed setter. False, changing nothing, for a null
        component or without a setter. On the message thread that holds for a component
        gone by now as well; elsewhere the request is posted (a weak reference and copies of
        the texts) and the answer is true, the component being looked at only when the
        request runs. */
    bool setComponentProperty (juce::Component::SafePointer<LayoutComponent> component, const juce::String& propertyName,
                               const juce::String& value);

    /** The component's drop highlight takes the style of the blank-separated classes
        (its drop painters, when it takes drops; the classes are kept for painters made
        later). Another thread passes its weak reference, as to deleteComponent. */
    void setDropHighlightClass (juce::Component::SafePointer<LayoutComponent> component, const juce::String& classText);

    /** A value of the skin's own settings, kept with them; any thread (the settings lock
        themselves). The value of an absent key is empty. */
    void setInternalValue (const juce::String& key, const juce::String& value);
    juce::String getInternalValue (const juce::String& key) const;

    /** The mouse is over the component's widget (or a child of it), or the widget or the
        component is the front-most component on the desktop; false when not found. */
    bool isMouseOver (const juce::String& id);

    /** Layout requests that are not forced are ignored while this is on (as while a page loads). */
    void setPreventLayoutUpdate (bool prevent);
    /** The layout pass computes but moves, sizes and shows nothing while this is on. */
    void setPreventComponentMotion (bool prevent);

    /** A named question program code answers for scripts. */
    using NativeHandler = std::function<bool (const juce::String& argument)>;
    /** Stores the handler under the name; false, storing nothing, when the name is taken
        or the handler empty. Any thread. */
    bool registerNativeHandler (const juce::String& name, NativeHandler handler);
    void unregisterNativeHandler (const juce::String& name);
    /** The answer of the handler of that name, asked on the calling thread; false when
        none is registered. A handler unregistered meanwhile may still finish a call under
        way on another thread. Any thread. */
    bool invokeNativeHandler (const juce::String& name, const juce::String& argument);
    /** invokeNativeHandler under the scripts' name for it. */
    bool getAnswerFromRequest (const juce::String& requestName, const juce::String& argument);

    /** Touch bars are not on this platform: always empty, and setting does nothing. */
    juce::String getActiveTouchbar() const { return {}; }
    void setActiveTouchbar (const juce::String&) {}

private:
    using ScriptRequest = std::function<void (LayoutManager&)>;
    /** Runs the request at once on the message thread, else posts it there. */
    void runForScripts (ScriptRequest request);
    /** runForScripts, then waits (bounded; not while a page loads) until it ran. */
    bool runForScriptsAndWait (ScriptRequest request);
    LayoutComponent* findLayoutComponent (const juce::String& id) const;
    void changeClasses (LayoutComponent& component, const juce::StringArray& toRemove, const juce::StringArray& toAdd,
                        bool relayout, bool animate);
    void insertContent (const juce::String& id, const juce::String& elementText, int offsetFromTarget, bool intoTarget);
    LayoutComponent* findMoveTarget (const juce::String& parentName) const;
    void changeElementAttributes (const juce::String& id, const juce::String& elementText, bool apply);
    /** The drop painters (when made) take the style of the component's drop highlight class. */
    void applyDropHighlightClass (LayoutComponent& component);

    // Posted requests hold this weakly: one that arrives after the manager has gone does
    // nothing. Made with the manager, read only afterwards, so any thread may copy it.
    const std::shared_ptr<LayoutManager*> scriptRequestTarget = std::make_shared<LayoutManager*> (this);
    std::mutex nativeHandlerLock;
    std::map<juce::String, std::shared_ptr<const NativeHandler>> nativeHandlers;

    JUCE_DECLARE_NON_COPYABLE (LayoutManager)
};
} // namespace sorvane
