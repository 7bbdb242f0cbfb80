#include "engine/session/DesktopSessionWindows.h"

namespace quelbrane_engine
{
/** The store's dialog window: its close button hides it (the session's "ShowStore" then
    reads false); it tells its owner whenever it is shown or hidden. */
class DesktopSessionWindows::StoreWindow final : public juce::DialogWindow
{
public:
    StoreWindow (std::atomic<bool>& visibleFlag, std::unique_ptr<juce::Component> content)
        // The store stays open on Escape; only its close button or the session closes it.
        : juce::DialogWindow ("Store", juce::Colour (storeBackground), false, true), visible (visibleFlag)
    {
        setUsingNativeTitleBar (true);
        setResizable (true, false);
        if (content == nullptr)
        {
            content = std::make_unique<juce::Component>();
            content->setSize (800, 600);
        }
        setContentOwned (content.release(), true);
        // Without a display (a headless run) there is nothing to centre on.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
            centreWithSize (getWidth(), getHeight());
    }

    ~StoreWindow() override { visible.store (false); }

    void closeButtonPressed() override { setVisible (false); }
    void visibilityChanged() override
    {
        juce::DialogWindow::visibilityChanged();
        visible.store (isVisible());
    }

private:
    std::atomic<bool>& visible;
};

DesktopSessionWindows::DesktopSessionWindows (Hooks windowHooks) : hooks (std::move (windowHooks)) {}

DesktopSessionWindows::~DesktopSessionWindows()
{
    storeWindow.reset();
}

void DesktopSessionWindows::showPreferences (bool show)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (hooks.showPreferences)
        hooks.showPreferences (show);
    preferencesShown.store (show);
}

void DesktopSessionWindows::openStore()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (storeWindow == nullptr)
        storeWindow = std::make_unique<StoreWindow> (storeVisible, hooks.makeStoreComponent ? hooks.makeStoreComponent() : nullptr);
    storeWindow->setVisible (true);
    storeWindow->toFront (true);
}

void DesktopSessionWindows::closeStore()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (storeWindow != nullptr)
        storeWindow->setVisible (false);
    storeWindow.reset();
}

void DesktopSessionWindows::showStoreItem (int item)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (storeWindow != nullptr)
        if (auto* view = dynamic_cast<StoreItemView*> (storeWindow->getContentComponent()))
            view->showItem (item);
}

void DesktopSessionWindows::showAlert (AlertKind kind, const juce::String& title, const juce::String& text, const juce::String& button)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto icon = kind == AlertKind::warning ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon;
    juce::AlertWindow::showMessageBoxAsync (icon, title, text, button);
}

juce::DialogWindow* DesktopSessionWindows::getStoreWindow() const noexcept
{
    return storeWindow.get();
}
} // namespace quelbrane_engine
