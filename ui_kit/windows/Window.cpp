/*
 * Lays out a document window whose menu-bar row is shared between the menu bar on the left and one
 * owned component on the right. The base class places its own parts first, then resized() narrows
 * the menu bar, puts the component beside it and insets the content below the taller of the two.
 * The component is enabled only while the window is active.
 */
#include "ui_kit/windows/Window.h"

namespace kelt
{
Window::Window (const juce::String& title, juce::Colour backgroundColour,
                int requiredButtons, bool addToDesktop)
    : juce::DocumentWindow (title, backgroundColour, requiredButtons, addToDesktop)
{
}

Window::~Window()
{
    if (titleBarComponent != nullptr)
        removeChildComponent (titleBarComponent.get());
}

void Window::setTitleBarComponent (juce::Component* component, int width, int height)
{
    // Must come before the reset below, which would delete the very component being set. A new
    // width or height for the same component is therefore ignored.
    if (component == titleBarComponent.get())
        return;

    if (titleBarComponent != nullptr)
    {
        removeChildComponent (titleBarComponent.get());
        titleBarComponent.reset();
        // A width of 0 gives the menu bar the whole row back at the next layout.
        titleBarComponentWidth = 0;
    }

    if (component != nullptr)
    {
        titleBarComponent.reset (component);
        titleBarComponentWidth = width > 0 ? width : 100;
        titleBarComponentHeight = height > 0 ? height : getLookAndFeel().getDefaultMenuBarHeight();
        // Bypasses ResizableWindow's add, which would put it in the content.
        juce::Component::addAndMakeVisible (component);
        // Sets the starting state; activeWindowStatusChanged() keeps it in step from here on.
        component->setEnabled (isActiveWindow());
    }
    resized();
}

int Window::getOwnTitleBarHeight() const
{
    // A native title bar lies outside the component's area, so it takes no room in the layout.
    return isUsingNativeTitleBar() ? 0 : getTitleBarHeight();
}

int Window::getMenuBarHeight() const
{
    // JUCE keeps the menu bar's height private; the bar itself carries it once
    // the document window has placed it.
    if (auto* bar = getMenuBarComponent())
        return bar->getHeight();
    return 0;
}

void Window::resized()
{
    juce::DocumentWindow::resized();

    const int border = getBorderThickness().getLeft();
    if (auto* bar = getMenuBarComponent())
        bar->setSize (getWidth() - 2 * border - titleBarComponentWidth, bar->getHeight());

    // The two parts meet without a gap: at window width 800, border 4 and component width 100, the
    // menu bar is 692 wide and ends at 696, where the component starts.
    if (titleBarComponent != nullptr)
        titleBarComponent->setBounds (getWidth() - titleBarComponentWidth - border,
                                      border + getOwnTitleBarHeight(),
                                      titleBarComponentWidth, titleBarComponentHeight);

    // The content was placed before the menu bar got its height; place it again
    // against the settled border.
    if (auto* content = getContentComponent())
        content->setBoundsInset (getContentComponentBorder());
}

void Window::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();
    if (titleBarComponent != nullptr)
        titleBarComponent->setEnabled (isActiveWindow());
}

juce::BorderSize<int> Window::getContentComponentBorder()
{
    const int b = getBorderThickness().getLeft();
    // The row is as high as its taller part. With border 1, menu bar 24, component 30 and title
    // bar 26, the content starts at 1 + 30 + 26 = 57.
    const int rowHeight = juce::jmax (getMenuBarHeight(),
                                      titleBarComponent != nullptr ? titleBarComponentHeight : 0);
    return { b + rowHeight + getOwnTitleBarHeight(), b, b, b };
}

bool centreAroundFirstDesktopWindow (juce::TopLevelWindow& window)
{
    auto& desktop = juce::Desktop::getInstance();
    if (desktop.getNumComponents() == 0)
        return false;

    auto* first = desktop.getComponent (0);
    // A window that is itself first in the list has nothing to be centred over.
    if (first == nullptr || first == &window)
        return false;

    window.centreAroundComponent (first, window.getWidth(), window.getHeight());
    return true;
}
} // namespace kelt
