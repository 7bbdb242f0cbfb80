#pragma once

#include "engine/session/SessionWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace quelbrane_engine
{
/** The store's content as the session's windows ask it: an item to show. The pack
    library's store component implements it. */
class StoreItemView
{
public:
    virtual ~StoreItemView() = default;
    virtual void showItem (int item) = 0;
};

/** The session's windows on the desktop: the store as a dialog window titled "Store" with
    the background colour 0xff1f1f1f holding a store component made on demand, the
    preferences window through the program's hook, and alerts shown without waiting.

    Owned by the program (it outlives the session it is given to).

    Threads: message thread, except isPreferencesShown and isStoreVisible (flags, any
    thread). */
class DesktopSessionWindows final : public SessionWindows
{
public:
    /** The store window's background. */
    static constexpr juce::uint32 storeBackground = 0xff1f1f1f;

    struct Hooks
    {
        /** Makes the store's content; empty or null makes an empty store window. */
        std::function<std::unique_ptr<juce::Component>()> makeStoreComponent;
        /** Shows (true) or hides the program's preferences window. */
        std::function<void (bool)> showPreferences;
    };

    explicit DesktopSessionWindows (Hooks hooks);
    ~DesktopSessionWindows() override;

    void showPreferences (bool show) override;
    bool isPreferencesShown() const override { return preferencesShown.load(); }
    void openStore() override;
    void closeStore() override;
    bool isStoreVisible() const override { return storeVisible.load(); }
    void showStoreItem (int item) override;
    void showAlert (AlertKind kind, const juce::String& title, const juce::String& text, const juce::String& button) override;

    /** The store window, null when closed (tests and the program's window list). */
    juce::DialogWindow* getStoreWindow() const noexcept;

private:
    class StoreWindow;

    const Hooks hooks;
    std::unique_ptr<StoreWindow> storeWindow;
    std::atomic<bool> preferencesShown { false };
    std::atomic<bool> storeVisible { false };

    JUCE_DECLARE_NON_COPYABLE (DesktopSessionWindows)
};
} // namespace quelbrane_engine
