/*
 * Turns a skin source into the page on screen and keeps its scripts, styles and layout working
 * together until it is reloaded or deleted. A set-up chooses the window, command manager, script
 * host and debug tools; a load then parses the page text, reads the head's styles and scripts,
 * builds the body's component tree and puts it in the window. A reload clears what it is asked to
 * rebuild and runs the same load again. Changes of size come back as component events and start
 * new layout passes. A secondary manager holds the component host only during its own loads and
 * its destructor.
 */
#include "skin/core/LayoutManager.h"

#include "foundation/core/GuardedXml.h"
#include "framework/program/FeatureSwitches.h"
#include "skin/core/ApplicationMainWindow.h"
#include "skin/core/DataSourceRegistrar.h"
#include "skin/core/DataSourceRegistry.h"
#include "skin/core/InternalSettings.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentFactory.h"
#include "skin/core/LayoutComputation.h"
#include "skin/core/LayoutDebugTools.h"
#include "skin/core/LookAndFeelCache.h"
#include "skin/core/ScriptHost.h"
#include "skin/core/SkinManager.h"
#include "skin/core/SkinSource.h"
#include "skin/core/StyleSheets.h"

namespace sorvane
{
namespace
{
// Copies the members, so a caller can change the tree, and with it the index, while going through
// the result. Text without members gives an empty array.
juce::Array<juce::Component*> membersOf (const ComponentTextIndex& index, const juce::String& text)
{
    juce::Array<juce::Component*> found;
    if (auto* members = index.find (text))
        for (auto* member : *members)
            found.add (member);
    return found;
}

// The size a body takes in a window that has none yet.
constexpr int defaultPageWidth = 1280;
constexpr int defaultPageHeight = 720;

// Look-and-feel references are searched depth first through the head; a head is parsed
// with the XML guard's depth limit, so this only bounds a hand-built tree.
constexpr int maxHeadDepth = 256;

using SwitchNotification = core::NullaryNotification<LayoutManager, LayoutManagerListener, &LayoutManagerListener::pageLoaded>;

/** Makes a secondary manager the host of layout components while it builds or deletes its
    own page, and gives the program's page its host back afterwards. */
class HostScope
{
public:
    explicit HostScope (LayoutManager& manager) : previous (LayoutComponentHost::getCurrent()), active (manager.isSecondary())
    {
        if (active)
            LayoutComponentHost::setCurrent (&manager);
    }
    ~HostScope()
    {
        if (active)
            LayoutComponentHost::setCurrent (previous);
    }

private:
    LayoutComponentHost* const previous;
    const bool active;
    JUCE_DECLARE_NON_COPYABLE (HostScope)
};

// The console of what outlives a manager (the skin source, which its maker owns, and the
// process-wide look-and-feel catalogue): the manager there is when a problem is reported,
// never a deleted one, whose instance pointer is cleared before its destructor runs.
void reportToCurrentManager (const juce::String& text, int severity)
{
    if (auto* manager = LayoutManager::getInstanceWithoutCreating())
        manager->report (text, severity);
    else
        juce::Logger::writeToLog (text);
}
} // namespace

//==============================================================================
LayoutManagerListener::LayoutManagerListener (bool shouldAutoRegister) : autoRegister (shouldAutoRegister)
{
    if (autoRegister)
        LayoutManager::getInstance().addListener (this);
}

LayoutManagerListener::~LayoutManagerListener()
{
    if (autoRegister)
        if (auto* manager = LayoutManager::getInstanceWithoutCreating())
            manager->removeListener (this);
}

//==============================================================================
LayoutManager::LayoutManager() : LayoutManager (false) {}

LayoutManager::LayoutManager (bool isSecondary)
    : internalSettings (std::make_unique<InternalSettings>()),
      registrar (std::make_unique<DataSourceRegistrar>()),
      styleSheets (std::make_unique<StyleSheets>()),
      computation (std::make_unique<LayoutComputation>()),
      secondary (isSecondary)
{
    JUCE_ASSERT_MESSAGE_THREAD
    styleSheets->setConditionEvaluator ([this] (const juce::String& condition) { return evaluateCondition (condition); });
    // Sheet scripts come back through the manager rather than a stored script host, because the
    // host may appear later, in setUp. Until then evaluateScript gives an empty result.
    styleSheets->setScriptRunner ([this] (const juce::String& text, const juce::String& sourceName)
                                  { evaluateScript (text, sourceName, 0); });
    computation->desktopListener = this;
    forwardConsole();
    // A secondary manager stops here: the component host and the skin manager's settings stay with
    // the program's main manager.
    if (secondary)
        return;
    LayoutComponentHost::setCurrent (this);
    if (auto* skins = SkinManager::getInstanceWithoutCreating())
        skins->setInternalSettings (internalSettings.get());
}

std::unique_ptr<LayoutManager> LayoutManager::createSecondary()
{
    return std::unique_ptr<LayoutManager> (new LayoutManager (true));
}

LayoutManager::~LayoutManager()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The tools hold the body and look at this manager: they go before the page.
    debugTools.reset();
    {
        // Components being deleted may look up the current host, so a secondary manager has to be
        // it while its own page goes.
        const HostScope host (*this);
        // The page goes first, while everything its components reach is still here: no
        // layout component of it outlives the manager.
        clearPage (true, true, true, false);
        // clearPage deletes the desktop components but not the root, which takes this separate
        // call.
        deleteRootComponent();
        screenComponent.reset();
    }
    // The skin manager's sources may be the page's; it goes with the page, before the
    // settings it keeps its values in.
    if (! secondary)
        SkinManager::deleteInstance();
    currentSource = nullptr;

    if (LayoutComponentHost::getCurrent() == this)
        LayoutComponentHost::setCurrent (nullptr);

    // The script manager outlives no layout manager it was driven by.
    if (actionManager != nullptr)
        actionManager->setLayoutManager (nullptr, nullptr);

    // A window handed to setUp can live on after this manager and would otherwise call a deleted
    // listener.
    if (mainWindow != nullptr)
        mainWindow->removeComponentListener (this);

    commandManager.reset();
    factory.reset();
    indexes.clear();
    registrar.reset();
    computation.reset();
    styleSheets.reset();
    ownedMainWindow.reset();
    internalSettings.reset();
}

//==============================================================================
void LayoutManager::setConsoleWriter (ConsoleWriter writer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    console = std::move (writer);
    forwardConsole();
}

void LayoutManager::forwardConsole()
{
    // Both objects that keep this closure belong to the manager and are deleted in its destructor,
    // so they cannot call it after the manager is gone.
    auto writer = [this] (const juce::String& text, int severity) { report (text, severity); };
    styleSheets->setConsoleWriter (writer);
    internalSettings->setConsoleWriter (writer);
    if (auto* catalogue = LookAndFeelCache::getInstanceWithoutCreating())
        catalogue->setConsoleWriter (reportToCurrentManager);
}

void LayoutManager::report (const juce::String& text, int severity) const
{
    // Without a writer the severity goes into the log line itself: severity 2 gives a line that
    // starts with "[skin 2]".
    if (console)
        console (text, severity);
    else
        juce::Logger::writeToLog ("[skin " + juce::String (severity) + "] " + text);
}

void LayoutManager::setFeatureQuery (FeatureQuery query)
{
    featureQuery = std::move (query);
}

//==============================================================================
void LayoutManager::setUp (juce::ResizableWindow* window, settings::SettingsManager* store, int internalSettingsKey,
                           int dataSourceSettingsKey, bool debug, bool scripting)
{
    JUCE_ASSERT_MESSAGE_THREAD
    getFactory();

    if (store != nullptr)
    {
        internalSettings->setSettings (store, internalSettingsKey);
        DataSourceRegistry::getInstance().setSettings (store, dataSourceSettingsKey);
    }

    // The host is fetched once and kept: a later set-up with scripting off does not drop it. A
    // resolver set before the host existed is handed over here.
    if (scripting && actionManager == nullptr)
    {
        actionManager = ScriptHost::getOrCreate();
        if (actionManager != nullptr)
            actionManager->setAliasTranslator (aliasResolver);
    }

    if (mainWindow != nullptr)
        mainWindow->removeComponentListener (this);

    // A given window brings no command manager with it. One is made in the other branch only, so
    // with a given window the reload commands exist only if an earlier set-up made them.
    if (window != nullptr)
    {
        mainWindow = window;
        ownedMainWindow.reset();
        mainWindow->addComponentListener (this);
    }
    else
    {
        // A plug-in gets no window from here: its main window pointer stays as it was, null on the
        // first set-up.
        if (juce::JUCEApplicationBase::isStandaloneApp() && ownedMainWindow == nullptr)
        {
            auto made = std::make_unique<ApplicationMainWindow> ("", juce::Colour (0xFF000000), juce::DocumentWindow::allButtons);
            made->setUsingNativeTitleBar (true);
            made->setResizable (true, false);
            made->setVisible (true);
            ownedMainWindow = std::move (made);
            mainWindow = ownedMainWindow.get();
            mainWindow->addComponentListener (this);
        }

        if (commandManager == nullptr)
        {
            commandManager = std::make_unique<juce::ApplicationCommandManager>();
            commandManager->setFirstCommandTarget (this);
            commandManager->registerAllCommandsForTarget (this);
            if (mainWindow != nullptr)
                mainWindow->addKeyListener (commandManager->getKeyMappings());
        }
    }
    computation->setMainWindow (mainWindow);

    if (actionManager != nullptr)
        actionManager->setLayoutManager (this, commandManager.get());

    // The previous tools go before new ones are made: their overlay looks at their window.
    if (debugTools != nullptr)
    {
        // The proxy belongs to the tools and the body does not, so the body is taken out before
        // the tools are deleted.
        debugTools->setBody (nullptr);
        debugTools.reset();
    }
    // Set before the commands are registered below, because getCommandInfo reads it to decide
    // whether to offer the function keys.
    debugMode = debug;
    if (debug)
        debugTools = LayoutDebugTools::make (*this, commandManager.get());

    // A page already loaded moves into or out of the new proxy.
    showRootInWindow();

    // The function keys of the reload commands are bound only with the debug window.
    if (commandManager != nullptr)
    {
        // The manager keeps each command's keys as they were when it was registered.
        commandManager->registerAllCommandsForTarget (this);
        // For commands already known, registering changes the stored defaults; this call puts them
        // into force. It also replaces mappings changed since, so a set-up starts from the default
        // keys.
        commandManager->getKeyMappings()->resetToDefaultMappings();
    }
}

bool LayoutManager::isReady() const
{
    if (currentSource == nullptr)
        return false;
    return ! (juce::JUCEApplicationBase::isStandaloneApp() && mainWindow == nullptr);
}

const SkinDescription* LayoutManager::getCurrentSkinDescription() const
{
    return currentSource != nullptr ? currentSource->getSkin (currentSource->getCurrentSkinIndex()) : nullptr;
}

LayoutComponentFactory& LayoutManager::getFactory()
{
    // Made on first use. Methods that merely remove or look up a component test the pointer
    // instead, so they do not create an empty factory.
    if (factory == nullptr)
        factory = std::make_unique<LayoutComponentFactory>();
    return *factory;
}

LayoutComponent* LayoutManager::getRootComponent() const
{
    // Not a plain getter in a plug-in: there the whole layout is brought up to date before the
    // root is handed out. In a stand-alone program no layout is started here.
    if (rootComponent != nullptr && ! juce::JUCEApplicationBase::isStandaloneApp())
        computation->updateWholeLayout (computation->now(), false);
    return rootComponent.get();
}

void LayoutManager::forgetSkinSource (SkinSource* source)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (source == nullptr || source != currentSource)
        return;
    // Widgets keep the source they were built from: the page goes before the source does.
    deleteRootComponent();
    // Styles and scripts are kept; the tree's indexes and desktop components go. The source
    // pointers are cleared last, since the steps before may still reach the source.
    clearPage (false, false, true, false);
    currentSource = nullptr;
    styleSheets->setSkinSource (nullptr);
}

//==============================================================================
juce::String LayoutManager::readSkinFile (const juce::String& urlText)
{
    if (currentSource == nullptr || urlText.isEmpty())
        return {};
    return currentSource->getFileTextWithParameters (urlText);
}

void LayoutManager::notifySkinChanged (SkinSource* source)
{
    // The source travels in the notification because currentSource cannot supply it: during a load
    // it still holds the previous source when listeners hear of the new one.
    struct SkinChanged : core::Notification<LayoutManager, LayoutManagerListener>
    {
        explicit SkinChanged (SkinSource* s) : source (s) {}
        void deliver (LayoutManager* manager, LayoutManagerListener* listener) override { listener->skinChanged (*manager, source); }
        SkinSource* source;
    } notification (source);
    notify (this, notification);
}

void LayoutManager::notifyPageLoaded()
{
    SwitchNotification notification;
    notify (this, notification);
}

void LayoutManager::makeScreenComponent()
{
    LayoutComponentStyle style;
    // The size is the primary display's area without task bars; with no display it is 1280 by 720.
    // The area's position is not used: a user area starting at y 40 still gives a component at 0,
    // 0.
    screenComponent = std::make_unique<LayoutComponent> (nullptr, &style, nullptr, false);
    auto area = juce::Rectangle<int> (0, 0, defaultPageWidth, defaultPageHeight);
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        area = display->userArea;

    const auto stamp = computation->now();
    auto& shown = screenComponent->displayedStyle;
    shown.visible.setValue (true);
    for (auto [position, value] : { std::pair { &shown.xPosition, 0 }, std::pair { &shown.yPosition, 0 },
                                    std::pair { &shown.width, area.getWidth() }, std::pair { &shown.height, area.getHeight() } })
    {
        position->setValue (value);
        position->time = stamp;
    }
    screenComponent->setBounds (0, 0, area.getWidth(), area.getHeight());
    computation->setScreenComponent (screenComponent.get());
}

// Returns 0 for a loaded page and 3 when there is no text or it cannot be parsed. The steps depend
// on their order: source and parameters before the text, script context before styles, styles
// before the body, and the head's source scripts after the body, so that they find the finished
// tree.
int LayoutManager::loadPage (SkinSource* source, int skinIndex, bool readStyles, bool runScripts, bool buildLayout,
                             const SkinParameterValues* parameters)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const HostScope host (*this);
    loading = true;

    if (source != nullptr && parameters != nullptr)
        source->setParameterValues (*parameters);

    makeScreenComponent();
    // Held for the whole build and lifted just before the onLoad script, so that changes made by
    // that script can be laid out. A failed load lifts it as well.
    computation->layoutSuspended = true;

    notifySkinChanged (source);

    currentSource = source;
    currentSkinIndex = skinIndex;
    if (auto* skins = SkinManager::getInstanceWithoutCreating(); skins != nullptr && ! secondary)
        skins->setSkinSource (source, skinIndex);
    styleSheets->setSkinSource (source);
    // The source may outlive this manager, so the function captures nothing. It also swaps the
    // arguments: the source gives the severity first, the report takes the text first.
    if (source != nullptr)
        source->setConsole ([] (int severity, const juce::String& line) { reportToCurrentManager (line, severity); });

    // Clears both flags on an early exit; left set, they would mark a load as running for good.
    // The new source stays current, so a reload can try it again.
    auto fail = [this]
    {
        computation->layoutSuspended = false;
        loading = false;
        return 3;
    };

    const auto pageText = source != nullptr ? source->getApplicationText() : juce::String();
    if (pageText.isEmpty())
        return fail();

    auto parsed = core::GuardedXml::parse (pageText);
    if (parsed.root == nullptr)
    {
        report (skinRootMessage + parsed.refusal, errorSeverity);
        return fail();
    }

    const auto& root = *parsed.root;
    includedFiles.add ({});

    const auto* head = root.getChildByName ("head");

    // The script context comes first, with its prelude: the head's inline scripts and sheet
    // scripts run while the styles are read, and elements' onLoad texts while the body is
    // built, and none of them could run without it.
    if (head != nullptr && runScripts && actionManager != nullptr)
        runScript ("var operating_system = 'windows';", "env");

    if (head != nullptr && readStyles)
        readHeadContent (root, "application", true, false, false);

    // Without a new body, changed styles are applied to the tree that is already there, and the
    // function passed on lets a new body size reach the window. A load that does neither leaves
    // the tree as it was.
    if (buildLayout)
    {
        readBody (root.getChildByName ("body"));
        // A resolver known before the first page binds its aliases now, not at a reload.
        resolveControlAddresses();
    }
    else if (readStyles && rootComponent != nullptr)
        styleSheets->reapplyBodyStyles (*rootComponent, [this] (int w, int h) { placeRoot (w, h); });

    if (head != nullptr && runScripts)
    {
        // Inline scripts of the head already ran with the styles when they were read.
        readHeadContent (*head, "application", false, true, readStyles);
    }

    refreshDebugTitle();

    pageLoaded = true;
    notifyPageLoaded();
    if (debugTools != nullptr)
        debugTools->pageLoaded();
    computation->layoutSuspended = false;

    // The text comes from the last body read, so a reload of styles alone runs it again. Without a
    // script host the call has no effect.
    if (bodyOnLoad.isNotEmpty())
        evaluateScript (bodyOnLoad, "onLoad", 0);

    if (actionManager != nullptr)
        actionManager->pageComplete();

    loading = false;
    return 0;
}

// With a script host, a load that reads styles and runs scripts calls this twice. The first call
// reads the styles, and with them the inline scripts; the second has readStyles false but
// stylesReadThisLoad true, so only scripts with a source run. When the load reads no styles, both
// are false and the inline scripts run here.
void LayoutManager::readHeadContent (const juce::XmlElement& element, const juce::String& baseUrl, bool readStyles,
                                     bool runScripts, bool stylesReadThisLoad)
{
    if (readStyles)
        styleSheets->readHead (element);
    // Reading the styles evaluates the inline scripts met on the way; they run once per load.
    if (runScripts)
        runScriptElements (element, baseUrl, actionManager != nullptr && (readStyles || stylesReadThisLoad));
    readLookAndFeelReferences (element, 0);
}

void LayoutManager::runScriptElements (const juce::XmlElement& element, const juce::String& baseUrl, bool inlineScriptsRan)
{
    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            continue;

        if (child->hasTagName ("script"))
        {
            const bool disabled = child->hasAttribute ("disabled") && child->getBoolAttribute ("disabled");
            if (disabled || ! isElementEnabled (*child))
                continue;

            juce::String sourceName = baseUrl;
            juce::String text;
            if (child->hasAttribute ("source"))
            {
                sourceName = child->getStringAttribute ("source");
                text = readSkinFile (sourceName);
                runScript (text, sourceName);
            }
            else if (! inlineScriptsRan)
            {
                // An inline script runs once per load: with the styles when they were read.
                runScript (child->getAllSubText(), sourceName);
            }
        }
        styleSheets->readHead (*child);
    }
}

void LayoutManager::readLookAndFeelReferences (const juce::XmlElement& element, int depth)
{
    if (depth > maxHeadDepth)
        return;

    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            continue;
        if (child->hasTagName ("lookAndFeel") && child->hasAttribute ("source"))
        {
            const auto text = readSkinFile (child->getStringAttribute ("source"));
            if (text.isNotEmpty())
            {
                auto& catalogue = LookAndFeelCache::getInstance();
                catalogue.setConsoleWriter (reportToCurrentManager);
                catalogue.readLookAndFeel (text);
            }
        }
        readLookAndFeelReferences (*child, depth + 1);
    }
}

//==============================================================================
void LayoutManager::deleteRootComponent()
{
    if (rootComponent == nullptr)
        return;

    if (debugTools != nullptr)
        debugTools->setBody (nullptr);
    // In debug mode the window's content is the proxy, not the body, so the test fails and the
    // proxy stays in the window, empty.
    if (mainWindow != nullptr && mainWindow->getContentComponent() == rootComponent.get())
        mainWindow->clearContentComponent();

    // What could react to the deletion is detached first: component events, running animations and
    // the computation's root pointer.
    rootComponent->removeComponentListener (this);
    computation->stopAnimations (nullptr, true);
    computation->setRootComponent (nullptr);
    // The member is emptied before the components die, so a call that reaches the manager from a
    // destructor finds no root instead of a half-deleted one.
    auto doomed = std::move (rootComponent);
    doomed.reset();
}

void LayoutManager::readBody (const juce::XmlElement* body)
{
    if (body == nullptr)
        return;

    LayoutComponentStyle style;
    if (body->hasAttribute ("class"))
        styleSheets->applyClassText (style, body->getStringAttribute ("class"), true);

    bodyOnLoad = body->getStringAttribute ("onLoad");

    deleteRootComponent();

    // The factory hands over a new object, which the unique pointer below takes. Null leaves the
    // manager without a root, as the old one is already gone.
    auto* made = getFactory().createComponent ("body", "body", {}, style, currentSource, actionManager, body, true);
    if (made == nullptr)
        return;

    rootComponent.reset (made);
    computation->setRootComponent (made);
    made->setName ("body");
    registerRoot (*made);
    made->describedStyle = style;

    const auto& declared = made->describedStyle;
    // A body with both sizes in pixels decides the window's size. Otherwise the window decides: at
    // 800 by 630 with a title bar of 30, the body becomes 800 by 600. If one size is missing or
    // not in pixels, the other is not used here either.
    if (declared.width.isSet && declared.height.isSet && declared.width.isPixels() && declared.height.isPixels())
    {
        placeRoot (declared.width.getValue(), declared.height.getValue());
    }
    else if (mainWindow != nullptr)
    {
        // The window's content area: its frame and title bar are not the page's.
        const auto area = mainWindow->getContentComponentBorder().subtractedFrom (mainWindow->getLocalBounds());
        const int w = area.getWidth() > 0 ? area.getWidth() : defaultPageWidth;
        const int h = area.getHeight() > 0 ? area.getHeight() : defaultPageHeight;
        placeRoot (w, h);
        // Written back as the declared size, so later layout passes start from a fixed size and
        // not an unset one.
        made->describedStyle.width.setFromText (juce::String (w));
        made->describedStyle.height.setFromText (juce::String (h));
    }

    const auto stamp = computation->now();
    made->displayedStyle.width.setValue (made->getWidth());
    made->displayedStyle.width.time = stamp;
    made->displayedStyle.height.setValue (made->getHeight());
    made->displayedStyle.height.time = stamp;

    showRootInWindow();

    std::map<juce::String, juce::String> variables;
    elementDepth = 0;
    // With a main window, the body is already in it here, so the children are built inside a tree
    // that has a top-level component. The map collects the default cases of switches, which are
    // applied at the end.
    readChildElements (*body, made, variables, true, -1, true);

    // Listening starts after the build, so resizes of the body during it start no passes through
    // componentMovedOrResized; the call below lays out the finished tree.
    made->addComponentListener (this);
    computation->layoutChildren (computation->now(), made, true, false, true);

    // A default case other than the first is shown by the script manager's switch, which
    // calls back into the tree; without it the first case met stays shown.
    if (actionManager != nullptr)
        for (auto& [switchId, caseId] : variables)
            if (switchStates[switchId] != caseId)
                actionManager->resolvePair (switchId, caseId);
}

void LayoutManager::placeRoot (int width, int height)
{
    if (rootComponent == nullptr)
        return;
    if (mainWindow != nullptr)
    {
        // The page size is the content size, so the frame is added: a page of 800 by 600 in a
        // window with a 30 pixel title bar makes the window 800 by 630. readBody does the reverse
        // calculation.
        const auto border = mainWindow->getContentComponentBorder();
        mainWindow->setSize (width + border.getLeftAndRight(), height + border.getTopAndBottom());
    }
    rootComponent->setBounds (0, 0, width, height);
}

void LayoutManager::showRootInWindow()
{
    if (mainWindow == nullptr || rootComponent == nullptr)
        return;

    if (debugTools != nullptr)
    {
        // The proxy gets the page's size first, because the true below makes the window fit itself
        // to its content. An unsized proxy would shrink the window.
        auto& proxy = debugTools->getBodyProxy();
        proxy.setBounds (0, 0, rootComponent->getWidth(), rootComponent->getHeight());
        debugTools->setBody (rootComponent.get());
        mainWindow->setContentNonOwned (&proxy, true);
    }
    else
    {
        mainWindow->setContentNonOwned (rootComponent.get(), true);
    }
}

void LayoutManager::registerRoot (LayoutComponent& root)
{
    addToTextIndex<juce::Component> (&root, root.id.getText(), indexes.byName);
    addToTextIndex<juce::Component> (&root, root.getComponentID(), indexes.byIdentifier);
    if (auto* behaviour = root.getBehaviour())
        addToTextIndex<ComponentAdditionalBehaviour> (behaviour, behaviour->getTypeName(), indexes.byType);
}

//==============================================================================
bool LayoutManager::reloadSkin (bool readStyles, bool runScripts, bool buildLayout, int skinIndex, bool keepParameters)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (reloading)
        return false;
    // Scripts run by the load can ask for a reload; such a nested call is turned away, since it
    // would delete the tree being built. It returns false, as a successful reload does; true means
    // that the load failed.
    reloading = true;

    auto* source = currentSource;
    notifySkinChanged (source);

    std::optional<SkinParameterValues> kept;
    if (source != nullptr)
        kept = source->getParameterValues();

    // Must be settled before clearPage, which sets currentSkinIndex to -1.
    if (skinIndex == -1)
        skinIndex = currentSkinIndex;

    if (buildLayout)
        deleteRootComponent();

    // Without this the load could take the page and its files from the source's caches and miss
    // edits made since.
    if (source != nullptr)
        source->clearCaches();

    clearPage (readStyles, runScripts, buildLayout, false);
    // Null leaves the source's parameter values as they are; otherwise the copy, which lives until
    // this method ends, is set again before the text is read.
    const bool failed = loadPage (source, skinIndex, readStyles, runScripts, buildLayout,
                                  keepParameters && kept.has_value() ? &*kept : nullptr)
                     != 0;

    setAliasResolver (aliasResolver);
    reloading = false;
    return failed;
}

// Clears the chosen parts. The root component is not among them: callers that want it gone call
// deleteRootComponent themselves. Switch states, animations, the screen component and the skin
// index go whatever the flags say.
void LayoutManager::clearPage (bool styles, bool scripts, bool layoutTree, bool unloadSkin)
{
    JUCE_ASSERT_MESSAGE_THREAD
    computation->stopAnimations (nullptr, true);

    switchStates.clear();
    if (factory != nullptr)
        factory->resetRegisteredComponents();

    if (styles)
        styleSheets->clear();

    if (scripts && actionManager != nullptr)
        actionManager->resetScripts();

    if (layoutTree)
    {
        indexes.clear();
        includedFiles.clear();
        // Desktop components are page components in windows of their own: they go with the page.
        // Going on the desktop took them out of their parents, so nothing else deletes them.
        auto desktop = computation->getDesktopComponents();
        // Goes through a copy, because forgetDesktopComponent takes entries out of the list. The
        // pointers turn null on deletion, so a component deleted along with an earlier one is
        // skipped.
        for (auto& component : desktop)
        {
            computation->forgetDesktopComponent (component.getComponent());
            if (component == nullptr)
                continue;
            component->removeComponentListener (this);
            component->removeFromDesktop();
            if (auto* parent = component->getParentComponent())
                parent->removeChildComponent (component.getComponent());
            delete component.getComponent();
        }
    }

    // Releases images that nothing but the cache refers to, so page images can go only after the
    // components that use them.
    juce::ImageCache::releaseUnusedImages();
    currentSkinIndex = -1;
    computation->setScreenComponent (nullptr);
    screenComponent.reset();
    pageLoaded = false;

    // The process-wide catalogue and skin manager are the program page's.
    if (secondary)
        return;

    if (auto* catalogue = LookAndFeelCache::getInstanceWithoutCreating())
        catalogue->clear();

    if (auto* skins = SkinManager::getInstanceWithoutCreating())
    {
        if (unloadSkin)
            skins->unloadSkin();
        skins->setCurrentSkinIndex (-1);
    }
}

//==============================================================================
juce::String LayoutManager::evaluateScript (const juce::String& script, const juce::String& sourceName, int flags)
{
    // Without a script host the result stays empty, so a condition read through evaluateScriptBool
    // is then false.
    juce::String result;
    if (actionManager != nullptr)
        actionManager->executeScript (script, result, sourceName, flags, true);
    return result;
}

bool LayoutManager::evaluateScriptBool (const juce::String& script, const juce::String& sourceName, int flags)
{
    // Only the exact text counts: "1", "True" and an empty result are false.
    return evaluateScript (script, sourceName, flags) == "true";
}

void LayoutManager::runScript (const juce::String& script, const juce::String& sourceName)
{
    if (actionManager != nullptr)
        actionManager->createContextAndRun (script, sourceName);
}

void LayoutManager::detachScriptHost (ScriptHost& host)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (actionManager != &host)
        return;

    // Desktop components have left the tree, so they are put on the stack beside the root. Without
    // this walk, components would keep listeners that belong to the host and could call them after
    // it is gone.
    std::vector<LayoutComponent*> stack;
    if (rootComponent != nullptr)
        stack.push_back (rootComponent.get());
    for (auto& desktop : computation->getDesktopComponents())
        if (desktop != nullptr)
            stack.push_back (desktop.getComponent());

    while (! stack.empty())
    {
        auto* component = stack.back();
        stack.pop_back();
        component->removeListener (&host.getLayoutComponentListener());
        component->removeComponentListener (&host.getComponentListener());
        for (int i = 0; i < component->getNumChildLayoutComponents(); ++i)
            if (auto* child = component->getChildLayoutComponent (i))
                stack.push_back (child);
    }
    actionManager = nullptr;
}

juce::KeyListener* LayoutManager::getKeyHandler()
{
    return actionManager != nullptr ? &actionManager->getKeyListener() : nullptr;
}

//==============================================================================
void LayoutManager::setAliasResolver (control::AliasTranslator* resolver)
{
    // Kept even without a script host, so setUp can pass it on when the host is made.
    aliasResolver = resolver;
    if (actionManager != nullptr)
        actionManager->setAliasTranslator (resolver);
    resolveControlAddresses();
}

void LayoutManager::setAnimateLayout (bool animate) { computation->animateLayout = animate; }
void LayoutManager::setDesktopLookAndFeel (juce::LookAndFeel* lookAndFeel) { computation->desktopLookAndFeel = lookAndFeel; }
// A page load sets this flag itself and clears it at the end, so a suspension asked for before a
// load does not survive it.
void LayoutManager::setLayoutSuspended (bool suspended) { computation->layoutSuspended = suspended; }
void LayoutManager::setApplyFrozen (bool frozen) { computation->applyFrozen = frozen; }

namespace layout_manager_state
{
/** A component that keeps its window state, as the internal settings read it. */
class SavedComponent : public InternalSettings::StateSource
{
public:
    explicit SavedComponent (LayoutComponent& c) : component (c) {}
    juce::String getStateIdentifier() const override { return component.getComponentID(); }
    juce::String getStateText() const override { return component.getPersistentState(); }

private:
    LayoutComponent& component;
};
} // namespace layout_manager_state

void LayoutManager::saveState()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* skins = SkinManager::getInstanceWithoutCreating())
        skins->saveParameterValues();
    std::vector<layout_manager_state::SavedComponent> saved;
    saved.reserve (indexes.persistentComponents.size());
    for (auto* component : indexes.persistentComponents)
        if (auto* layoutComponent = dynamic_cast<LayoutComponent*> (component))
            saved.emplace_back (*layoutComponent);

    // Pointers to the entries are taken only after the vector is filled, because growth would move
    // them. They are good for this call only, since both lists are local.
    juce::Array<const InternalSettings::StateSource*> components;
    for (const auto& entry : saved)
        components.add (&entry);
    internalSettings->save (components);
    if (auto* registry = DataSourceRegistry::getInstanceWithoutCreating())
        registry->saveStates();
}

//==============================================================================
void LayoutManager::registerNamedComponent (juce::Component* component, const juce::String& id)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (component == nullptr || id.isEmpty())
        return;
    getFactory().registerComponent (component, id);
}

void LayoutManager::unregisterNamedComponent (juce::Component* component)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (factory != nullptr)
        factory->unregisterComponent (component);
}

juce::Component* LayoutManager::getNamedComponent (const juce::String& id) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return factory != nullptr ? factory->getRegisteredComponent (id) : nullptr;
}

//==============================================================================
juce::Component* LayoutManager::getComponent (const juce::String& id, bool preferNamed) const
{
    // Returns the first match in index order. With preferNamed, components without a name are
    // passed over and there is no fallback to them: if all matches are unnamed, the result is
    // null.
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto* component : membersOf (indexes.byName, id))
        if (component != nullptr && (! preferNamed || component->getName().isNotEmpty()))
            return component;
    return nullptr;
}

// The index called byName is keyed by the id text, as registerRoot shows; component IDs are in
// byIdentifier, which getComponentsByName reads.
juce::Array<juce::Component*> LayoutManager::getComponentsById (const juce::String& id) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return membersOf (indexes.byName, id);
}

juce::Array<juce::Component*> LayoutManager::getComponentsByName (const juce::String& identifier) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return membersOf (indexes.byIdentifier, identifier);
}

juce::Component* LayoutManager::getComponentByType (const juce::String& typeName) const
{
    // The type index holds behaviours, which need not be components; the cast passes over those
    // that are not.
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* members = indexes.byType.find (typeName))
        for (auto* behaviour : *members)
            if (auto* component = dynamic_cast<juce::Component*> (behaviour))
                return component;
    return nullptr;
}

juce::Array<juce::Component*> LayoutManager::getComponentsForAddress (const juce::String& canonicalText) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return membersOf (indexes.inputAddresses.canonical, canonicalText);
}

//==============================================================================
void LayoutManager::reapplyStyles (LayoutComponent& component)
{
    styleSheets->reapplyStyles (component, true);
}

void LayoutManager::updateLayout (LayoutComponent* from, bool immediate, juce::uint32 timeMs)
{
    // The computation's flag has the opposite sense, hence the negation: immediate true is passed
    // on as false.
    computation->updateLayout (from, ! immediate, false, false, timeMs);
}

void LayoutManager::finishAnimations (LayoutComponent& component)
{
    computation->stopAnimations (&component, false);
}

std::optional<juce::Rectangle<int>> LayoutManager::measureContent (const LayoutComponent& component)
{
    return computation->measureContent (component);
}

void LayoutManager::layoutComponentDeleted (LayoutComponent& component)
{
    if (&component == rootComponent.get())
        return; // the manager deletes its root itself, after taking it out of the window
    computation->forgetDesktopComponent (&component);
}

void LayoutManager::componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized)
{
    juce::ignoreUnused (wasMoved);
    const auto stamp = computation->now();

    if (&component == rootComponent.get())
    {
        // The actual size becomes the displayed size before the layout runs, so the pass works
        // from the new values. A mere move leaves the sizes alone but still runs a pass.
        if (wasResized)
        {
            rootComponent->displayedStyle.width.setValue (rootComponent->getWidth());
            rootComponent->displayedStyle.width.time = stamp;
            rootComponent->displayedStyle.height.setValue (rootComponent->getHeight());
            rootComponent->displayedStyle.height.time = stamp;
        }
        computation->updateWholeLayout (stamp, false);
        refreshDebugTitle();
        return;
    }

    if (&component == mainWindow.getComponent())
        return; // the window resizes its content, whose own event lays the page out

    // The event may come from a widget that is not a layout component; the nearest layout
    // component above it is used instead, with its own size. Without one there is nothing to lay
    // out.
    auto* layout = dynamic_cast<LayoutComponent*> (&component);
    if (layout == nullptr)
        layout = dynamic_cast<LayoutComponent*> (findLayoutComponentAncestor (&component));
    if (layout == nullptr)
        return;

    if (wasResized)
    {
        layout->displayedStyle.width.setValue (layout->getWidth());
        layout->displayedStyle.width.time = stamp;
        layout->displayedStyle.height.setValue (layout->getHeight());
        layout->displayedStyle.height.time = stamp;
    }
    computation->updateLayout (layout, false, false, false, stamp);
}

void LayoutManager::componentVisibilityChanged (juce::Component& component)
{
    if (&component == mainWindow.getComponent())
        computation->updateWholeLayout (computation->now(), false);
}

void LayoutManager::componentBeingDeleted (juce::Component& component)
{
    // From here the manager works without a window: isReady turns false in a stand-alone program,
    // and placeRoot sizes the body alone.
    if (&component == mainWindow.getComponent())
        mainWindow = nullptr;
    computation->forgetDesktopComponent (&component);
}

//==============================================================================
bool LayoutManager::isComponentShowing (const juce::String& id) const
{
    auto* component = getComponent (id, false);
    if (component == nullptr)
        return false;

    if (auto* layout = dynamic_cast<LayoutComponent*> (component))
        if (auto* widget = layout->getContent())
            if (widget->isShowing())
                return true;

    // Without a showing widget, the component counts as showing if it is the frontmost on the
    // desktop: with three desktop components, that is the one at index 2.
    auto& desktop = juce::Desktop::getInstance();
    const int count = desktop.getNumComponents();
    return count > 0 && desktop.getComponent (count - 1) == component;
}

void LayoutManager::refreshDebugTitle()
{
    if (! debugMode || rootComponent == nullptr)
        return;
    // Sets the title to the page size, such as "800x600". The top-level component may be the root
    // itself when it is in no window.
    if (auto* window = rootComponent->getTopLevelComponent())
        window->setName (juce::String (rootComponent->getWidth()) + "x" + juce::String (rootComponent->getHeight()));
}

const juce::StringArray& LayoutManager::getStyleSources() const
{
    return styleSheets->getStyleSources();
}

bool LayoutManager::findStyleSourceEnabled (const juce::String& key, bool& enabled) const
{
    const auto& map = styleSheets->getSheetEnabledMap();
    const auto found = map.find (key);
    // An unknown key leaves the caller's flag untouched, so the return value has to be checked
    // first.
    if (found == map.end())
        return false;
    enabled = found->second;
    return true;
}

void LayoutManager::setStyleSourceEnabled (const juce::String& key, bool enabled)
{
    styleSheets->setSheetEnabled (key, enabled);
}

void LayoutManager::setDeveloperConsoleShowing (bool showing)
{
    developerConsoleShowing = showing;
}

//==============================================================================
void LayoutManager::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    // Relies on the command values being consecutive from the first to the last; a command outside
    // this range is not registered.
    for (int id = reloadLayoutAndStyleCommand; id <= disableDebugTrackingCommand; ++id)
        commands.add (id);
}

void LayoutManager::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    // The result is stored at registration, so a change of mode reaches the keys only when setUp
    // registers the commands again.
    const bool debugKeys = debugMode;
    auto fill = [&result] (const char* name, const char* category)
    { result.setInfo (name, name, category, 0); };

    switch (commandID)
    {
        case reloadLayoutAndStyleCommand:
            fill ("Reload layout and style", "Layout");
            if (debugKeys)
                result.addDefaultKeypress (juce::KeyPress::F5Key, juce::ModifierKeys::noModifiers);
            break;
        case reloadLayoutCommand: fill ("Reload layout", "Layout"); break;
        case reloadStyleCommand: fill ("Reload style", "Layout"); break;
        case openLayoutCommand:
            fill ("Open layout", "Layout");
            if (debugKeys)
                result.addDefaultKeypress (juce::KeyPress::F5Key, juce::ModifierKeys::ctrlModifier);
            break;
        case enableDebugTrackingCommand: fill ("enableDebugTracking", "debug"); break;
        case disableDebugTrackingCommand: fill ("disableDebugTracking", "debug"); break;
        default: break;
    }
}

bool LayoutManager::perform (const InvocationInfo& info)
{
    switch (info.commandID)
    {
        // The flags are styles, scripts and layout, in that order. The three reloads keep the skin
        // index, through -1, and the parameter values; they count as performed even if the load
        // fails.
        case reloadLayoutAndStyleCommand: reloadSkin (true, true, true, -1, true); return true;
        case reloadLayoutCommand: reloadSkin (false, false, true, -1, true); return true;
        case reloadStyleCommand: reloadSkin (true, false, false, -1, true); return true;
        case enableDebugTrackingCommand:
        case disableDebugTrackingCommand:
            if (debugTools != nullptr)
                debugTools->setDebugTracking (info.commandID == enableDebugTrackingCommand);
            return true;
        default: return false;
    }
}
} // namespace sorvane
