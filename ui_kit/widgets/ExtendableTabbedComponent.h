#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelt
{
/** A tabbed component with an add ("+") and a remove ("-") button beside its tab bar.

    The tab bar never owns the contents. Each content carries the component property
    "deleteAtTabRemoval": removing its tab deletes it exactly when that is true. A class
    that uses it derives from it and overrides the virtual operations:

        struct Pages : kelt::ExtendableTabbedComponent<Page>
        {
            Pages() : ExtendableTabbedComponent (juce::TabbedButtonBar::TabsAtTop) {}
            void getTabName (int index, juce::String& name) override { name = getTabContent (index)->title; }
        };

    The buttons start hidden and 20 by 20 pixels; showing them is the deriving class's
    choice (usually in `currentTabChanged`). The tab bar's change messages, which JUCE
    delivers asynchronously, call `currentTabChanged`. Destroying the component removes the
    remaining tabs without notification, with the template's own operations.

    Message thread only. */
template <typename ContentType>
class ExtendableTabbedComponent : public juce::Component,
                                  private juce::Button::Listener,
                                  private juce::ChangeListener
{
public:
    /** What `addTab` makes a tab of. */
    struct TabInfo
    {
        juce::Colour backgroundColour { juce::Colours::white };
        ContentType* content = nullptr;
        bool deleteAtTabRemoval = false;
        /** -1 puts the tab at the end. */
        int insertIndex = -1;
    };

    static constexpr const char* deleteAtTabRemovalProperty = "deleteAtTabRemoval";
    static constexpr int buttonSize = 20;

    explicit ExtendableTabbedComponent (juce::TabbedButtonBar::Orientation orientation) : tabs (orientation)
    {
        addAndMakeVisible (tabs);
        for (auto* button : { &addButton, &removeButton })
        {
            button->setSize (buttonSize, buttonSize);
            addChildComponent (*button);
            button->addListener (this);
        }
        tabs.getTabbedButtonBar().addChangeListener (this);
    }

    ~ExtendableTabbedComponent() override
    {
        tabs.getTabbedButtonBar().removeChangeListener (this);
        removeAllTabs (false);
    }

    /** Adds a tab named after `getTabName`, with the description's colour and content. */
    void addTab (const TabInfo& info, bool notify)
    {
        tabs.addTab (juce::String (tabs.getNumTabs()), info.backgroundColour, info.content, false, info.insertIndex);
        const int last = tabs.getNumTabs() - 1;
        juce::String name;
        getTabName (last, name);
        tabs.setTabName (last, name);
        if (info.content != nullptr)
            info.content->getProperties().set (deleteAtTabRemovalProperty, info.deleteAtTabRemoval);
        if (notify)
            tabAdded (info.content);
    }

    /** The add button's operation: a tab made by `createTabContent`, made current. */
    void addNewTab()
    {
        TabInfo info;
        createTabContent (info);
        addTab (info, true);
        tabs.setCurrentTabIndex (tabs.getNumTabs() - 1);
    }

    /** Removes the current tab, or the last one when none is current. */
    void removeCurrentTab (bool notify)
    {
        int index = tabs.getCurrentTabIndex();
        if (index < 0)
            index = tabs.getNumTabs() - 1;
        if (index < 0)
            return;

        auto* content = getTabContent (index);
        tabs.removeTab (index);
        if (notify)
            tabRemoved (content);
        if (content != nullptr && (bool) content->getProperties()[deleteAtTabRemovalProperty])
            delete content;
        renameTabs();
    }

    void removeAllTabs (bool notify)
    {
        while (tabs.getNumTabs() > 0)
            removeCurrentTab (notify);
    }

    void renameTabs()
    {
        for (int i = 0; i < tabs.getNumTabs(); ++i)
        {
            juce::String name;
            getTabName (i, name);
            tabs.setTabName (i, name);
        }
    }

    int getNumTabs() const { return tabs.getNumTabs(); }

    /** Null for an index outside the tabs. */
    ContentType* getTabContent (int index) const
    {
        if (! juce::isPositiveAndBelow (index, tabs.getNumTabs()))
            return nullptr;
        return dynamic_cast<ContentType*> (tabs.getTabContentComponent (index));
    }

    juce::TabbedComponent& getTabbedComponent() noexcept { return tabs; }
    const juce::TabbedComponent& getTabbedComponent() const noexcept { return tabs; }
    juce::TextButton& getAddButton() noexcept { return addButton; }
    juce::TextButton& getRemoveButton() noexcept { return removeButton; }

    /** Fills in the content of a tab that the add button makes; nothing here. */
    virtual void createTabContent (TabInfo&) {}
    virtual void tabAdded (ContentType*) {}
    virtual void tabRemoved (ContentType*) {}
    /** "Tab " and the index + 1 here. */
    virtual void getTabName (int index, juce::String& name) { name = "Tab " + juce::String (index + 1); }
    virtual void currentTabChanged (int, const juce::String&) {}

    void resized() override
    {
        tabs.setBounds (getLocalBounds());
        const int w = getWidth(), h = getHeight();
        switch (tabs.getOrientation())
        {
            case juce::TabbedButtonBar::TabsAtTop:
                addButton.setTopLeftPosition (w - 50, 5);
                removeButton.setTopLeftPosition (w - 25, 5);
                break;
            case juce::TabbedButtonBar::TabsAtBottom:
                addButton.setTopLeftPosition (w - 50, h - 25);
                removeButton.setTopLeftPosition (w - 25, h - 25);
                break;
            case juce::TabbedButtonBar::TabsAtLeft:
                addButton.setTopLeftPosition (5, h - 50);
                removeButton.setTopLeftPosition (5, h - 25);
                break;
            case juce::TabbedButtonBar::TabsAtRight:
                addButton.setTopLeftPosition (w - 25, h - 50);
                removeButton.setTopLeftPosition (w - 25, h - 25);
                break;
        }
    }

private:
    void buttonClicked (juce::Button* button) override
    {
        if (button == &addButton)
            addNewTab();
        else if (button == &removeButton)
            removeCurrentTab (true);
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        currentTabChanged (tabs.getCurrentTabIndex(), tabs.getCurrentTabName());
    }

    juce::TabbedComponent tabs;
    juce::TextButton addButton { "+" }, removeButton { "-" };

    JUCE_DECLARE_NON_COPYABLE (ExtendableTabbedComponent)
};
} // namespace kelt
