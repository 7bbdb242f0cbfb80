/*
 * Builds the debug window from ordinary JUCE components and hands them, by name, to a second
 * layout manager that places them. The two lists read their entries from the inspected manager
 * whenever they are asked and stay empty until pageLoaded() marks their models ready. A row
 * reports toggles and clicks to the window, which stores the new state, fetches source text or
 * sends a command; reloads go through the command manager. LayoutDebugSession ties a window to a
 * body proxy, and installLayoutDebugTools() registers the factory that makes such sessions.
 */
#include "skin/scripting/LayoutDebugWindow.h"

#include "resources/Resources.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutDebugTools.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/SkinManager.h"
#include "skin/core/SkinSourceBinaryData.h"
#include "skin/scripting/DebugBodyProxyComponent.h"

namespace sorvane
{
namespace
{
const juce::Colour tabColour { 0xff555555 };
constexpr int rowHeight = 20;

/** The window's own skin: its page and manifest, compiled in under "developer/". */
const void* findDeveloperResource (const juce::String& name, int& size)
{
    // Cleared first, so each early return pairs the null pointer with a size of 0.
    size = 0;
    // Backslashes are folded before the comparison, which takes two exact names:
    // "sub\application.xml" becomes "sub/application.xml" and is refused.
    const auto fileName = name.replaceCharacter ('\\', '/');
    if (fileName != "application.xml" && fileName != "manifest.xml")
        return nullptr;
    const auto found = resources::get (("developer/" + fileName).toStdString());
    if (! found.exists())
        return nullptr;
    size = (int) found.size;
    return found.data;
}

/** The text of a page file or style source, as the skin manager reads it. */
juce::String readSourceText (const juce::String& key)
{
    // Asking for a text must not bring a skin manager into being; without one the text is empty.
    auto* skins = SkinManager::getInstanceWithoutCreating();
    return skins != nullptr ? skins->getFileText (key) : juce::String();
}
} // namespace

//==============================================================================
StyleSourceOptionComponent::StyleSourceOptionComponent (const juce::String& keyToShow, const juce::String& textToShow,
                                                        StyleSourceListener* listener, bool enabled)
    : key (keyToShow), displayText (textToShow)
{
    addAndMakeVisible (toggle);
    toggle.addListener (this);
    // Set silently: the row already listens to its switch, and the initial state is not a user's
    // toggle.
    toggle.setToggleState (enabled, juce::dontSendNotification);
    addListener (listener);
}

StyleSourceOptionComponent::~StyleSourceOptionComponent()
{
    toggle.removeListener (this);
}

void StyleSourceOptionComponent::showEntry (const juce::String& newKey, const juce::String& newText, bool enabled)
{
    // The listeners stay as they are. The switch is set without a notification, because the window
    // would take one for a toggle and reload the style while the list is only refreshing its rows.
    key = newKey;
    displayText = newText;
    toggle.setToggleState (enabled, juce::dontSendNotification);
    repaint();
}

void StyleSourceOptionComponent::addListener (StyleSourceListener* listener)
{
    // Null is accepted, so the constructor can pass its argument on unchecked, and a listener
    // added twice is still told once.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void StyleSourceOptionComponent::removeListener (StyleSourceListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

template <typename Call>
void StyleSourceOptionComponent::tellListeners (Call&& call)
{
    // A listener may reload the list, which deletes this row.
    const juce::Component::SafePointer<StyleSourceOptionComponent> self (this);
    // Counting down means that a listener removing itself shifts only entries already told.
    for (int i = listeners.size(); --i >= 0;)
    {
        // Several listeners may vanish during one call. With three, if the call at i = 2 removes
        // two of them, i = 1 is skipped and i = 0 still runs.
        if (i >= listeners.size())
            continue;
        call (*listeners.getUnchecked (i));
        // After a deletion the loop may not touch `listeners` again, so this check comes directly
        // after the call.
        if (self == nullptr)
            return;
    }
}

void StyleSourceOptionComponent::buttonClicked (juce::Button* button)
{
    if (button == &toggle)
        tellListeners ([this] (StyleSourceListener& l) { l.styleSourceToggled (*this); });
}

void StyleSourceOptionComponent::mouseUp (const juce::MouseEvent&)
{
    // Copied, so that every listener gets the key that was clicked even if an earlier one gives
    // this row another entry.
    const auto clickedKey = key;
    tellListeners ([clickedKey] (StyleSourceListener& l) { l.styleSourceClicked (clickedKey); });
}

void StyleSourceOptionComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font ((float) h * 0.6f));
    // In a row 400 wide and 20 high the switch starts at 300; the text then starts at 26, is 270
    // wide and ends at 296, short of the switch.
    const int right = toggle.isVisible() ? toggle.getX() : w;
    g.drawText (displayText, h + 6, 0, right - h - 10, h, juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (0xffd3d3d3));
    g.fillRect (0, h - 1, w, 1);
}

void StyleSourceOptionComponent::resized()
{
    // One pixel is left free above and below, so the switch does not cover the dividing line that
    // paint() draws at h - 1.
    toggle.setBounds (getWidth() - 100, 1, 100, getHeight() - 2);
}

//==============================================================================
SourceListModel::SourceListModel (LayoutManager& manager, StyleSourceOptionComponent::StyleSourceListener& rowListener)
    : inspected (manager), window (rowListener)
{
}

int SourceListModel::getNumRows()
{
    return ready ? getEntries().size() : 0;
}

juce::Component* SourceListModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // The list box may ask for rows past the last entry and leaves `existing` to this method,
    // which must delete it when the row shows nothing.
    if (row < 0 || row >= getNumRows())
    {
        delete existing;
        return nullptr;
    }

    const auto entry = getEntries()[row];
    // Only the shown text is replaced. The key stays empty, so clicks and toggles still carry the
    // manager's own entry.
    const auto text = entry.isEmpty() ? juce::String (LayoutDebugWindow::rootText) : entry;
    const bool enabled = isEntryEnabled (entry);

    // The list hands a row component on to whichever row it shows next: it takes that row's entry.
    if (auto* reused = dynamic_cast<StyleSourceOptionComponent*> (existing))
    {
        // An unchanged row is left alone, which spares a repaint at each list update.
        if (reused->getKey() != entry || reused->getDisplayText() != text || reused->isEnabledInList() != enabled)
            reused->showEntry (entry, text, enabled);
        return reused;
    }
    // Reached with null, which delete accepts, or with a component of another class. The new row
    // belongs to the list box.
    delete existing;
    return new StyleSourceOptionComponent (entry, text, &window, enabled);
}

const juce::StringArray& StructureModel::getEntries() const
{
    return inspected.getIncludedFiles();
}

const juce::StringArray& StyleModel::getEntries() const
{
    return inspected.getStyleSources();
}

bool StyleModel::isEntryEnabled (const juce::String& key) const
{
    bool enabled = false;
    // The flag counts only when the source was found; a source without an entry shows as off.
    return inspected.findStyleSourceEnabled (key, enabled) && enabled;
}

//==============================================================================
LayoutDebugWindow::LayoutDebugWindow (LayoutManager& inspectedManager, juce::ApplicationCommandManager* commands)
    : commandManager (commands), inspected (inspectedManager)
{
    structureModel = std::make_unique<StructureModel> (inspected, *this);
    styleModel = std::make_unique<StyleModel> (inspected, *this);
    // The lists keep bare pointers to the models, which the window owns; the destructor has to
    // take them back.
    structureList.setModel (structureModel.get());
    styleList.setModel (styleModel.get());
    structureList.setRowHeight (rowHeight);
    styleList.setRowHeight (rowHeight);

    reloadLayoutAndStyleButton.setButtonText ("Reload Layout and Style");
    reloadLayoutButton.setButtonText ("Reload Layout");
    reloadStyleButton.setButtonText ("Reload Style");
    for (auto* button : { &reloadLayoutAndStyleButton, &reloadLayoutButton, &reloadStyleButton })
        button->addListener (this);

    // A provisional size: componentMovedOrResized() gives the switch its real bounds once the tabs
    // are laid out.
    debugSwitch.setBounds (0, 0, 10, 10);
    debugSwitch.setButtonText ("Enable debug mode");
    debugSwitch.addListener (this);
    watchPage.addAndMakeVisible (debugSwitch);
    watchPage.addAndMakeVisible (propertyPanel);

    tabs.addComponentListener (this);
    tabs.setName (tabsName);
    // The last argument keeps the tabs from deleting their pages, which are members of this
    // window.
    tabs.addTab ("structure", tabColour, &structureList, false);
    tabs.addTab ("style", tabColour, &styleList, false);
    tabs.addTab ("watch", tabColour, &watchPage, false);

    // The editor refers to the document and the tokeniser for its whole life, so it must be
    // destroyed before them.
    sourceView = std::make_unique<juce::CodeEditorComponent> (sourceDocument, &tokeniser);
    // The scheme's dark text is meant for a light page.
    sourceView->setColour (juce::CodeEditorComponent::backgroundColourId, juce::Colours::white);
    sourceView->setColour (juce::CodeEditorComponent::defaultTextColourId, juce::Colours::black);
    sourceView->loadContent (getBanner());

    debugLayoutManager = LayoutManager::createSecondary();
    debugLayoutManager->setUp (nullptr, nullptr, 0, 0, false, false);
    // The names are registered before loadPage(), so they are known when the page is built. The
    // manager gets bare pointers; the components stay the window's.
    debugLayoutManager->registerNamedComponent (&reloadLayoutAndStyleButton, "reloadLayoutAndStyle");
    debugLayoutManager->registerNamedComponent (&reloadLayoutButton, "reloadLayout");
    debugLayoutManager->registerNamedComponent (&reloadStyleButton, "reloadStyle");
    debugLayoutManager->registerNamedComponent (&tabs, "leftPanel");
    debugLayoutManager->registerNamedComponent (sourceView.get(), "rightPanel");

    // Held in a member because loadPage() gets only a bare pointer; the destructor drops the
    // manager before this source goes.
    pageSource = std::make_unique<SkinSourceBinaryData> ("", &findDeveloperResource);
    debugLayoutManager->loadPage (pageSource.get(), -1, true, false, true, nullptr);
}

LayoutDebugWindow::~LayoutDebugWindow()
{
    // Members are destroyed in reverse order, which would take the document and the tokeniser
    // before the editor using them. Resetting the editor here avoids that.
    sourceView.reset();
    for (auto* button : { &reloadLayoutAndStyleButton, &reloadLayoutButton, &reloadStyleButton })
        button->removeListener (this);
    debugSwitch.removeListener (this);
    tabs.removeComponentListener (this);
    // Declared first, the manager would otherwise be destroyed last, after the buttons and tabs
    // registered with it.
    debugLayoutManager.reset();
    // The models are declared after the lists and so are destroyed before them; without this the
    // lists would be left pointing at deleted models.
    structureList.setModel (nullptr);
    styleList.setModel (nullptr);
}

const char* LayoutDebugWindow::getBanner() noexcept
{
    return "/*\n"
           "    Layout debugging\n"
           "\n"
           "    structure: the files of the loaded page; click one to read it here.\n"
           "    style:     the style sheets of the page; switch one off to reload without it.\n"
           "    watch:     enable debug mode, then click a component on the page to see its properties.\n"
           "*/\n";
}

void LayoutDebugWindow::pageLoaded()
{
    // The models must be ready before updateContent(), which asks them for their row count and
    // would otherwise get 0.
    pageLoadedOnce = true;
    structureModel->setReady (true);
    styleModel->setReady (true);
    structureList.updateContent();
    styleList.updateContent();
    structureList.repaint();
    styleList.repaint();
    // The reload may have deleted the component shown.
    propertyPanel.clear();
}

void LayoutDebugWindow::showComponentProperties (LayoutComponent* component)
{
    propertyPanel.showComponent (component);
}

LayoutComponent* LayoutDebugWindow::getShownComponent() const
{
    return propertyPanel.getShownComponent();
}

void LayoutDebugWindow::invoke (int commandId)
{
    // Sent asynchronously: a reload may delete the row whose event is being handled, so that
    // handler has to return first. Without a command manager nothing happens.
    if (commandManager != nullptr)
        commandManager->invokeDirectly (commandId, true);
}

void LayoutDebugWindow::buttonClicked (juce::Button* button)
{
    if (button == &reloadLayoutAndStyleButton)
        invoke (LayoutManager::reloadLayoutAndStyleCommand);
    else if (button == &reloadLayoutButton)
        invoke (LayoutManager::reloadLayoutCommand);
    else if (button == &reloadStyleButton)
        invoke (LayoutManager::reloadStyleCommand);
    else if (button == &debugSwitch)
        invoke (debugSwitch.getToggleState() ? LayoutManager::enableDebugTrackingCommand
                                             : LayoutManager::disableDebugTrackingCommand);
}

void LayoutDebugWindow::styleSourceToggled (StyleSourceOptionComponent& row)
{
    // The new state is stored before the reload is requested, so the reload finds it. The row is
    // not used after that.
    inspected.setStyleSourceEnabled (row.getKey(), row.getToggle().getToggleState());
    invoke (LayoutManager::reloadStyleCommand);
}

void LayoutDebugWindow::styleSourceClicked (juce::String key)
{
    // A key without text, or a missing skin manager, empties the view.
    sourceView->loadContent (readSourceText (key));
}

void LayoutDebugWindow::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (component.getName() != tabs.getName())
        return;

    const int w = component.getWidth();
    const int h = component.getHeight();
    // Tabs of 300 by 400 give an area at (1, 30) of 298 by 369, which leaves one pixel at the
    // sides and the bottom. JUCE tells component listeners after the component's own resized(), so
    // these bounds replace those the tabs gave the lists. On the watch page the top 30 pixels
    // leave room for the switch, 20 high.
    const juce::Rectangle<int> panelArea (1, 30, w - 2, h - 31);
    structureList.setBounds (panelArea);
    styleList.setBounds (panelArea);
    propertyPanel.setBounds (panelArea);
    debugSwitch.setBounds (1, 0, w - 2, 20);
}

//==============================================================================
namespace
{
/** The tools of one debug-mode set-up: the window, and the proxy made for it. */
class LayoutDebugSession : public LayoutDebugTools
{
public:
    // Members are built in the order of their declaration, so the window exists when the proxy
    // receives its address.
    LayoutDebugSession (LayoutManager& inspected, juce::ApplicationCommandManager* commands)
        : window (inspected, commands), proxy (&window)
    {
    }

    void pageLoaded() override { window.pageLoaded(); }
    juce::Component& getBodyProxy() override { return proxy; }
    void setBody (juce::Component* body) override { proxy.setBody (body); }
    void setDebugTracking (bool tracking) override { proxy.setDebugTracking (tracking); }

private:
    // The proxy's overlay tells the window: it goes first.
    LayoutDebugWindow window;
    DebugBodyProxyComponent proxy;
};
} // namespace

void installLayoutDebugTools()
{
    // The factory captures nothing and makes a fresh session at each call, so sessions share no
    // window or proxy.
    JUCE_ASSERT_MESSAGE_THREAD
    LayoutDebugTools::setProvider ([] (LayoutManager& inspected, juce::ApplicationCommandManager* commands)
                                   { return std::make_unique<LayoutDebugSession> (inspected, commands); });
}
} // namespace sorvane
