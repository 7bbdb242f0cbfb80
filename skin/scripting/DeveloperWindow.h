#pragma once

#include "foundation/core/Singleton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sorvane
{
/** The separate top-level window of the developer tools. It holds one tab, "Console",
    whose content is the developer console; the tab bar has no depth, so no tab button
    shows. No menu or key opens it: the console shows it when a line arrives while the
    console's auto-show is on.

        DeveloperWindow::getInstance().showComponent (true, &DeveloperConsole::getInstance().getComponent());

    The window stays off the desktop until it is first shown; showing puts it on the desktop
    (native title bar, on the taskbar, resizable, minimise, maximise and close buttons, drop
    shadow), hiding and its close button take it off again. The tab's content is not owned.

    Lifetime: created on first use, deleted by `deleteInstance` or at JUCE's shutdown.
    Threads: message thread only, creation included. */
class DeveloperWindow : public core::Singleton<DeveloperWindow>,
                        public juce::TopLevelWindow
{
public:
    static constexpr const char* windowName = "DeveloperWindow";
    static constexpr const char* consoleTabName = "Console";

    ~DeveloperWindow() override;

    /** Selects the tab whose content is `content` (if one is), then shows the window on the
        desktop or hides it and takes it off the desktop. */
    void showComponent (bool show, juce::Component* content);

    juce::TabbedComponent& getTabs() noexcept { return tabs; }

    void userTriedToCloseWindow() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    int getDesktopWindowStyleFlags() const override;

private:
    friend class core::Singleton<DeveloperWindow>;
    DeveloperWindow();

    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtLeft };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeveloperWindow)
};
} // namespace sorvane
