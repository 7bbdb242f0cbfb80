#pragma once

#include "skin/core/LayoutComponentPropertyPanel.h"
#include "skin/scripting/XmlCodeTokeniser.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

namespace sorvane
{
class LayoutComponent;
class LayoutManager;
class SkinSource;

/** One row of the layout debug window's "structure" and "style" lists: a key (a page file
    or a style source), the text shown for it, and an "enable" switch. Toggling the switch
    and releasing the mouse on the row tell the row's listeners, the last added first; a
    listener may delete the row, and the ones left are then not told.

    Threads: message thread only. */
class StyleSourceOptionComponent : public juce::Component,
                                   public juce::Button::Listener
{
public:
    class StyleSourceListener
    {
    public:
        virtual ~StyleSourceListener() = default;
        /** The row's switch was toggled; its state is the new one. */
        virtual void styleSourceToggled (StyleSourceOptionComponent& row) = 0;
        /** The mouse was released on the row. */
        virtual void styleSourceClicked (juce::String key) = 0;
    };

    StyleSourceOptionComponent (const juce::String& key, const juce::String& displayText, StyleSourceListener* listener,
                                bool enabled);
    ~StyleSourceOptionComponent() override;

    /** A list reusing the row for another entry gives it that entry's key, text and state. */
    void showEntry (const juce::String& key, const juce::String& displayText, bool enabled);

    void addListener (StyleSourceListener* listener);
    void removeListener (StyleSourceListener* listener);

    const juce::String& getKey() const noexcept { return key; }
    const juce::String& getDisplayText() const noexcept { return displayText; }
    juce::ToggleButton& getToggle() noexcept { return toggle; }
    bool isEnabledInList() const { return toggle.getToggleState(); }

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

private:
    template <typename Call>
    void tellListeners (Call&& call);

    juce::Array<StyleSourceListener*> listeners;
    juce::ToggleButton toggle { "enable" };
    juce::String key;
    juce::String displayText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StyleSourceOptionComponent)
};

/** What the two lists of the layout debug window share: no rows until the inspected
    manager's first page load, then one `StyleSourceOptionComponent` per entry of the
    manager's list, "[root]" standing for the empty entry (the main page, inline styles). */
class SourceListModel : public juce::ListBoxModel
{
public:
    SourceListModel (LayoutManager& inspected, StyleSourceOptionComponent::StyleSourceListener& window);

    void setReady (bool isReady) noexcept { ready = isReady; }
    bool isReady() const noexcept { return ready; }

    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

protected:
    virtual const juce::StringArray& getEntries() const = 0;
    virtual bool isEntryEnabled (const juce::String& key) const = 0;

    LayoutManager& inspected;

private:
    StyleSourceOptionComponent::StyleSourceListener& window;
    bool ready = false;
};

/** The page files of the inspected page; every row's switch is on. */
class StructureModel : public SourceListModel
{
public:
    using SourceListModel::SourceListModel;

protected:
    const juce::StringArray& getEntries() const override;
    bool isEntryEnabled (const juce::String&) const override { return true; }
};

/** The style sources of the inspected page; a row's switch shows the source's entry in the
    enable map, off when the source has none. */
class StyleModel : public SourceListModel
{
public:
    using SourceListModel::SourceListModel;

protected:
    const juce::StringArray& getEntries() const override;
    bool isEntryEnabled (const juce::String& key) const override;
};

/** The skin engine's debug mode for skin authors: a second top-level window beside the page,
    with the reload commands in a toolbar, a left panel of three tabs ("structure": the files
    of the loaded page; "style": the style sources, each with a switch; "watch": the
    "Enable debug mode" switch and the property panel of the component last clicked on the
    page) and, on the right, the source text of the row last clicked.

    It is a plain object: its interface is a small skin, the page "application.xml" compiled
    into the program, loaded by a layout manager of the window's own, which takes the
    window's components as named components. In the standalone program that manager opens
    the window's top-level window.

        LayoutDebugWindow window (LayoutManager::getInstance(), commandManager);
        window.pageLoaded();                // after each page load of the inspected manager
        window.showComponentProperties (c); // the overlay's clicks

    Commands go to the command manager (not owned, may be null: then the buttons do
    nothing), asynchronously. The inspected manager outlives the window.

    Threads: message thread only. */
class LayoutDebugWindow : public StyleSourceOptionComponent::StyleSourceListener,
                          public juce::Button::Listener,
                          public juce::ComponentListener
{
public:
    static constexpr const char* tabsName = "tabs";
    static constexpr const char* rootText = "[root]";

    LayoutDebugWindow (LayoutManager& inspected, juce::ApplicationCommandManager* commands);
    ~LayoutDebugWindow() override;

    /** Both lists fill from the inspected manager; the property panel shows nothing. */
    void pageLoaded();
    /** The component goes to the property panel of the "watch" tab. */
    void showComponentProperties (LayoutComponent* component);

    void styleSourceToggled (StyleSourceOptionComponent& row) override;
    void styleSourceClicked (juce::String key) override;
    void buttonClicked (juce::Button* button) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    bool isPageLoaded() const noexcept { return pageLoadedOnce; }
    /** The component the property panel shows; null after a page load, or once deleted. */
    LayoutComponent* getShownComponent() const;

    LayoutManager& getDebugLayoutManager() noexcept { return *debugLayoutManager; }
    juce::TabbedComponent& getTabs() noexcept { return tabs; }
    juce::TextButton& getReloadLayoutAndStyleButton() noexcept { return reloadLayoutAndStyleButton; }
    juce::TextButton& getReloadLayoutButton() noexcept { return reloadLayoutButton; }
    juce::TextButton& getReloadStyleButton() noexcept { return reloadStyleButton; }
    juce::ListBox& getStructureList() noexcept { return structureList; }
    juce::ListBox& getStyleList() noexcept { return styleList; }
    juce::CodeEditorComponent& getSourceView() noexcept { return *sourceView; }
    juce::CodeDocument& getSourceDocument() noexcept { return sourceDocument; }
    juce::Component& getWatchPage() noexcept { return watchPage; }
    juce::ToggleButton& getDebugSwitch() noexcept { return debugSwitch; }
    LayoutComponentPropertyPanel& getPropertyPanel() noexcept { return propertyPanel; }

    /** The text the source view shows before any row is clicked. */
    static const char* getBanner() noexcept;

private:
    void invoke (int commandId);

    std::unique_ptr<LayoutManager> debugLayoutManager;
    juce::ApplicationCommandManager* const commandManager;
    LayoutManager& inspected;
    bool pageLoadedOnce = false;
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    juce::TextButton reloadLayoutAndStyleButton, reloadLayoutButton, reloadStyleButton;
    juce::ListBox structureList, styleList;
    std::unique_ptr<StyleModel> styleModel;
    std::unique_ptr<StructureModel> structureModel;
    std::unique_ptr<juce::CodeEditorComponent> sourceView;
    juce::CodeDocument sourceDocument;
    XmlCodeTokeniser tokeniser;
    juce::Component watchPage;
    juce::ToggleButton debugSwitch;
    LayoutComponentPropertyPanel propertyPanel;
    std::unique_ptr<SkinSource> pageSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutDebugWindow)
};

/** Gives every layout manager set up in debug mode from now on a layout debug window and a
    debug body proxy for it. `installScripting` calls it; tests may call it alone.
    Message thread. */
void installLayoutDebugTools();
} // namespace sorvane
