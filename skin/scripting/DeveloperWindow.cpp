#include "skin/scripting/DeveloperWindow.h"

#include "skin/scripting/DeveloperConsole.h"

namespace sorvane
{
DeveloperWindow::DeveloperWindow()
    : juce::TopLevelWindow (windowName, false)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setName (windowName);
    setComponentID (windowName);

    tabs.addTab (consoleTabName, juce::Colours::lightgrey, &DeveloperConsole::getInstance().getComponent(), false);
    tabs.setTabBarDepth (0);
    addAndMakeVisible (tabs);

    setOpaque (true);
    setBounds (50, 50, 500, 400);
    setDropShadowEnabled (true);
    setUsingNativeTitleBar (true);
}

DeveloperWindow::~DeveloperWindow()
{
    // The console outlives the window (it owns its component): hand the component back
    // before the tabs go, so it leaves no parent behind.
    tabs.clearTabs();
}

void DeveloperWindow::showComponent (bool show, juce::Component* content)
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (int i = 0; i < tabs.getNumTabs(); ++i)
        if (content != nullptr && tabs.getTabContentComponent (i) == content)
            tabs.setCurrentTabIndex (i);

    if (show)
    {
        setVisible (true);
        // Already there: a window re-created for every line would flicker and lose its place.
        if (! isOnDesktop())
            addToDesktop();
    }
    else
    {
        setVisible (false);
        if (isOnDesktop())
            removeFromDesktop();
    }
}

void DeveloperWindow::userTriedToCloseWindow()
{
    showComponent (false, nullptr);
}

void DeveloperWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void DeveloperWindow::resized()
{
    tabs.setBounds (getLocalBounds());
}

int DeveloperWindow::getDesktopWindowStyleFlags() const
{
    return juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasTitleBar
         | juce::ComponentPeer::windowIsResizable | juce::ComponentPeer::windowHasMinimiseButton
         | juce::ComponentPeer::windowHasMaximiseButton | juce::ComponentPeer::windowHasCloseButton
         | juce::ComponentPeer::windowHasDropShadow;
}
} // namespace sorvane
