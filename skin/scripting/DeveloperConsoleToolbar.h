#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace sorvane
{
class DeveloperConsoleComponent;

/** The console toolbar's search field: a single-line text editor in a toolbar slot. It
    shows "search" in grey while empty and tells its listener (the console) of each edit
    and of Return, which the console turns into find and find-next.

    Threads: message thread only. */
class CustomToolbarTextEditor : public juce::ToolbarItemComponent
{
public:
    static constexpr int itemId = 4;
    static constexpr int preferredWidth = 150;
    static constexpr int minimumWidth = 80;
    static constexpr int maximumWidth = 10000;
    static constexpr int maximumEditorHeight = 22;

    explicit CustomToolbarTextEditor (juce::TextEditor::Listener& listener);
    ~CustomToolbarTextEditor() override;

    juce::TextEditor& getEditor() noexcept { return editor; }

    /** Not offered in vertical toolbars: a search field needs the width. */
    bool getToolbarItemSizes (int toolbarDepth, bool isToolbarVertical, int& preferredSize, int& minSize, int& maxSize) override;
    void paintButtonArea (juce::Graphics&, int width, int height, bool isMouseOver, bool isMouseDown) override;
    /** Centres the editor in the area, one pixel in from each side and at most 22 high. */
    void contentAreaChanged (const juce::Rectangle<int>& newArea) override;

private:
    juce::TextEditor editor;
    juce::TextEditor::Listener& listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomToolbarTextEditor)
};

/** Makes the console toolbar's items: "Clear" (1), "Reload Skin" (3), "Keep Log" (5) and
    the search field (4), in that order in both the full and the default set. Each button
    has its item id as component ID, its label as name and the console as listener, so the
    console tells the buttons apart by name; "Keep Log" starts in the console's keep-log
    state and shows the debug icon while toggled on.

    Asked for item 2, it also makes "Attach Debugger", a button with the debug icon whose
    clicks toggle it and switch the script debugger with its state. Neither item set holds
    it, so no toolbar of the console shows it, and the debugger (whoever reaches its port
    runs script in the program) stays off unless code makes this item and clicks it.

    The console owns the factory; the factory only points back at it. Message thread only. */
class DeveloperConsoleToolbarItemFactory : public juce::ToolbarItemFactory
{
public:
    enum ItemIds
    {
        clearItem = 1,
        attachDebuggerItem = 2,
        reloadSkinItem = 3,
        searchItem = CustomToolbarTextEditor::itemId,
        keepLogItem = 5
    };

    static constexpr const char* clearName = "Clear";
    static constexpr const char* reloadSkinName = "Reload Skin";
    static constexpr const char* keepLogName = "Keep Log";
    static constexpr const char* attachDebuggerName = "Attach Debugger";
    static constexpr const char* searchName = "Search";

    explicit DeveloperConsoleToolbarItemFactory (DeveloperConsoleComponent& console);
    ~DeveloperConsoleToolbarItemFactory() override;

    void getAllToolbarItemIds (juce::Array<int>& ids) override;
    void getDefaultItemSet (juce::Array<int>& ids) override;
    juce::ToolbarItemComponent* createItem (int itemId) override;

    /** The toolbar icons, drawn in code: an eraser, a circular arrow, a bug. */
    static std::unique_ptr<juce::Drawable> makeEraseIcon();
    static std::unique_ptr<juce::Drawable> makeReloadIcon();
    static std::unique_ptr<juce::Drawable> makeDebugIcon();

private:
    juce::ToolbarItemComponent* makeButton (int itemId, const juce::String& label, std::unique_ptr<juce::Drawable> normal, std::unique_ptr<juce::Drawable> toggledOn);

    DeveloperConsoleComponent& console;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeveloperConsoleToolbarItemFactory)
};
} // namespace sorvane
