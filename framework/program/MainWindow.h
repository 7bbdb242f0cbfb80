#pragma once

#include "control/controllers/ControllerMapping.h"
#include "foundation/core/RefCounted.h"
#include "foundation/platform/ScreenClockPacer.h"
#include "framework/program/Program.h"
#include "framework/settings/SettingsManager.h"
#include "ui_kit/windows/KioskModeController.h"
#include "ui_kit/windows/Window.h"

namespace google_analytics
{
class TrackerBase;
}

namespace program
{
/** The program's one top-level window in the standalone program.

    It shows the content of `Program::createMainComponent`, restores its position,
    size, full-screen and kiosk state from the program settings, writes them back
    when the user moves or resizes it (never while the application is still
    starting), and turns its close button into a quit request. Without content
    it sets no limits and does not listen to the settings.

    The stored size is the outer size (frame included); the stored position is
    the window's own top-left corner. Created and deleted by the main-window
    application; message thread only. */
class Program::MainWindowApplication::Window : public kelt::Window, public settings::SettingsListener
{
public:
    explicit Window (Program& program);
    ~Window() override;

    /** Deletes the content, after the window has let go of the look-and-feel it
        took from the content (which may go with it). */
    void deleteContent();

    void resized() override;
    void moved() override;
    void closeButtonPressed() override;
    void settingChanged (settings::SettingsManager* manager, int key) override;

    kelt::KioskModeController& getKioskController() noexcept { return kiosk; }
    juce::MenuBarModel* getMenuBarModel() const noexcept { return menuBarModel.get(); }
    int getDisplayIndex() const noexcept { return displayIndex; }
    double getDisplayScale() const noexcept { return displayScale; }

    /** Where the window reports its size; none by default. Not owned. */
    void setAnalyticsTracker (google_analytics::TrackerBase* tracker) noexcept { analyticsTracker = tracker; }
    /** The analytics viewport text of a window size, "1280x720". */
    static juce::String getViewportText (int width, int height);

private:
    void restoreState();
    juce::BorderSize<int> getNativeFrame() const;
    juce::Rectangle<int> clampSize (int width, int height) const;
    void setSetting (int key, const settings::PropertyValue& value);
    static bool isApplicationInitialising();
    static int getDisplayIndexOfMouse();
    double getScaleAtCentre() const;

    Program& program;
    std::unique_ptr<juce::MenuBarModel> menuBarModel;
    juce::Component* titleBarComponent = nullptr;
    kelt::KioskModeController kiosk;
    WindowRecord& record;
    int displayIndex = 0;
    double displayScale = 1.0;
    bool listening = false;
    core::Ref<control::ControllerMapping> keyboardMapping;
    juce::Array<juce::KeyListener*> keyListeners;
    google_analytics::TrackerBase* analyticsTracker = nullptr;
    // The program's polling timers ride on this window's refresh rounds.
    core::ScreenClockPacer clockPacer { *this };

    JUCE_DECLARE_NON_COPYABLE (Window)
};
} // namespace program
