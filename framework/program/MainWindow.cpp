/*
 * Builds the standalone window from parts the program supplies and keeps its geometry in step with
 * the settings in both directions. The constructor sets up content, limits and key listeners, then
 * applies the stored state, and only after that registers for setting changes. From then on
 * resized and moved store what happens to the window, while settingChanged applies values that
 * come from elsewhere; a size comparison there keeps the two from chasing each other. Stored sizes
 * include the native frame and JUCE's own sizes do not, so both paths convert with getNativeFrame.
 */
#include "framework/program/MainWindow.h"

#include "control/centre/ControlCenter.h"
#include "mapping/circuits/KeyboardControllerMapping.h"
#include "framework/program/MainWindowMarker.h"
#include "framework/program/ProgramSettingsProvider.h"
#include "framework/services/TrackerBase.h"
#include "framework/settings/CustomValues.h"
#include "framework/settings/SettingsFile.h"

namespace program
{
namespace
{
using Keys = ProgramSettingsProvider::Keys;

constexpr int allTitleBarButtons = juce::DocumentWindow::allButtons;
constexpr int titleBarStripWidth = 209;
} // namespace

Program::MainWindowApplication::Window::Window (Program& p)
    : kelt::Window (p.getWindowTitle(), juce::Colour (p.getWindowRecord().backgroundColour), allTitleBarButtons, true),
      program (p),
      kiosk (this),
      record (p.getWindowRecord())
{
    MainWindowMarker::setMainWindow (this);

    setVisible (false);
    setWantsKeyboardFocus (false);
    setSize (record.minimumWidth, record.minimumHeight);
    setUsingNativeTitleBar (record.nativeTitleBar);

    // The window owns the model through menuBarModel and gives setMenuBar the bare pointer, which
    // is why the destructor detaches it before resetting the owner.
    if (auto* model = program.createMenuBarModel())
    {
        menuBarModel.reset (model);
        setMenuBar (model, 0);
    }
    if (auto* component = program.createTitleBarComponent())
    {
        titleBarComponent = component;
        setTitleBarComponent (component, titleBarStripWidth, 0);
    }

    // Without content the constructor ends here: listening stays false and keyListeners empty, so
    // the destructor has no listener to remove, and the display fields keep their initial 0 and
    // 1.0.
    auto* content = program.createMainComponent (kiosk, *this);
    if (content == nullptr)
        return;

    program.beforeMainContentSet();
    // Read before the content becomes a child: JUCE searches the parent chain for a look-and-feel,
    // so this yields the content's own or the default one, not this window's.
    setLookAndFeel (&content->getLookAndFeel());
    setContentOwned (content, false);
    if (! program.hasOwnContentSetup())
        program.afterMainContentSet();

    setTitleBarTextCentred (record.titleCentred);
    setResizable (record.resizable, false);
    setResizeLimits (record.minimumWidth, record.minimumHeight, record.maximumWidth, record.maximumHeight);

    if (auto* controlCenter = program.getControlCenter())
    {
        auto mapping = controlCenter->getControllerMapping (control::ControllerMapping::keyboard, 0);
        if (auto* keyboard = dynamic_cast<control::KeyboardControllerMapping*> (mapping.get()))
        {
            // Held so that the key-event pool lives as long as the window listens to it.
            keyboardMapping = mapping;
            keyListeners.add (&keyboard->getKeyEventPool());
        }
        if (auto* listener = program.getKeyListener())
            keyListeners.add (listener);
        for (auto* listener : keyListeners)
            addKeyListener (listener);
    }

    // Done before listening begins, so a setting written while the stored state is applied does
    // not come back through settingChanged.
    restoreState();

    displayIndex = getDisplayIndexOfMouse();
    displayScale = getScaleAtCentre();

    if (auto* settings = program.getSettings())
    {
        settings->addListener (this);
        listening = true;
    }
}

Program::MainWindowApplication::Window::~Window()
{
    // First: the content, and the look-and-feel it lent, may still be deleted by
    // JUCE's window after this body.
    setLookAndFeel (nullptr);
    if (listening)
        if (auto* settings = program.getSettings())
            settings->removeListener (this);
    // keyboardMapping is a member and outlives this body, so the key-event pool still exists while
    // it is removed as a listener.
    for (auto* listener : keyListeners)
        removeKeyListener (listener);
    setMenuBar (nullptr);
    menuBarModel.reset();
}

void Program::MainWindowApplication::Window::deleteContent()
{
    setLookAndFeel (nullptr);
    clearContentComponent();
}

void Program::MainWindowApplication::Window::restoreState()
{
    auto* settings = program.getSettings();
    if (settings == nullptr)
        return;

    // Both flags are read before setBounds: if the application is no longer initialising, that
    // call reaches resized, which stores the present kiosk state and would overwrite the wanted
    // one.
    const bool maximised = settings->getValue (Keys::mainWindowMaximized).getBool();
    const bool kioskMode = settings->getValue (Keys::mainWindowKioskMode).getBool();
    const auto position = settings->getIntPair (Keys::mainWindowPosition)
                              .value_or (settings::IntPairPropertyValue (record.defaultX, record.defaultY));
    const auto size = settings->getIntPair (Keys::mainWindowSize)
                          .value_or (settings::IntPairPropertyValue (record.defaultWidth, record.defaultHeight));

    // The limits apply to the outer size, and JUCE gets the size without the frame. With a frame
    // of 8 left, 8 right, 31 top and 8 bottom, a stored 1000 by 700 becomes 984 by 661, if the
    // limits permit it.
    const auto outer = clampSize (size.first, size.second);
    const auto frame = getNativeFrame();
    const juce::Rectangle<int> bounds (position.first, position.second,
                                       outer.getWidth() - frame.getLeftAndRight(),
                                       outer.getHeight() - frame.getTopAndBottom());
    setBounds (bounds);

    // The window is still hidden, so JUCE would not remember these bounds for
    // leaving full screen by itself; restoring its state text from the bounds
    // it now has makes both the window and its native peer remember them.
    restoreWindowStateFromString (juce::String (bounds.getX()) + " " + juce::String (bounds.getY()) + " "
                                  + juce::String (bounds.getWidth()) + " " + juce::String (bounds.getHeight()));

    if (maximised)
        setFullScreen (true);
    if (kioskMode)
        kiosk.setKioskMode (true);
}

void Program::MainWindowApplication::Window::resized()
{
    kelt::Window::resized();

    if (! isApplicationInitialising())
    {
        if (! kiosk.isInKioskMode())
        {
            // Full screen stores only the flag, which leaves the last normal size untouched; an
            // empty window stores no size. The flag is cleared in settingChanged, when a position
            // or size is applied.
            if (getWidth() < 1 || getHeight() < 1 || isFullScreen())
            {
                if (isFullScreen())
                    setSetting (Keys::mainWindowMaximized, true);
            }
            else
            {
                const auto frame = getNativeFrame();
                setSetting (Keys::mainWindowSize,
                            settings::IntPairPropertyValue (getWidth() + frame.getLeftAndRight(),
                                                            getHeight() + frame.getTopAndBottom()));
            }
        }

        // Set to false first while on, so that listeners see a change every time.
        const bool inKiosk = kiosk.isInKioskMode();
        if (inKiosk)
            setSetting (Keys::mainWindowKioskMode, false);
        setSetting (Keys::mainWindowKioskMode, inKiosk);
    }

    // Outside the startup check, so the tracker also hears of sizes set while starting or in kiosk
    // mode.
    if (analyticsTracker != nullptr)
        analyticsTracker->setViewportSize (getViewportText (getWidth(), getHeight()));
}

void Program::MainWindowApplication::Window::moved()
{
    kelt::Window::moved();

    if (isApplicationInitialising())
        return;

    if (! kiosk.isInKioskMode())
        setSetting (Keys::mainWindowPosition, settings::IntPairPropertyValue (getX(), getY()));

    // The mouse's display serves as the trigger, and the scale is read at the window's centre.
    // Going from a display at 1.0 to another at 1.0 only updates the index; going to one at 2.0
    // also calls the hook once.
    const int index = getDisplayIndexOfMouse();
    if (index != displayIndex)
    {
        displayIndex = index;
        const double scale = getScaleAtCentre();
        if (! juce::approximatelyEqual (scale, displayScale))
        {
            displayScale = scale;
            program.displayScaleChanged();
        }
    }
}

// Only asks the application to quit and deletes nothing here. The program's own application type
// has an overload with an argument; another kind of application gets JUCE's plain request.
void Program::MainWindowApplication::Window::closeButtonPressed()
{
    if (auto* application = dynamic_cast<Program::Application*> (juce::JUCEApplicationBase::getInstance()))
        application->systemRequestedQuit (0);
    else if (auto* base = juce::JUCEApplicationBase::getInstance())
        base->systemRequestedQuit();
}

void Program::MainWindowApplication::Window::settingChanged (settings::SettingsManager* manager, int key)
{
    if (manager == nullptr)
        return;

    bool handled = false;
    switch (key)
    {
        case Keys::mainWindowPosition:
            if (! kiosk.isInKioskMode() && ! isFullScreen())
            {
                const auto position = manager->getIntPair (key).value_or (settings::IntPairPropertyValue (getX(), getY()));
                setTopLeftPosition (position.first, position.second);
                setSetting (Keys::mainWindowMaximized, false);
                handled = true;
            }
            break;

        case Keys::mainWindowSize:
            if (! record.resizable || (isFullScreen() && ! kiosk.isInKioskMode()))
                break;
            handled = true;
            if (const auto size = manager->getIntPair (key))
            {
                // The kiosk window keeps its bounds. Position and size go to the controller as a
                // state text such as "40 60 1000 700", and the break leaves the switch with
                // handled set, so the save below still applies.
                if (kiosk.isInKioskMode())
                {
                    const auto position = manager->getIntPair (Keys::mainWindowPosition)
                                              .value_or (settings::IntPairPropertyValue (getX(), getY()));
                    kiosk.setSavedWindowState (juce::String (position.first) + " " + juce::String (position.second) + " "
                                               + juce::String (size->first) + " " + juce::String (size->second));
                    break;
                }
                const auto outer = clampSize (size->first, size->second);
                const auto frame = getNativeFrame();
                const int width = outer.getWidth() - frame.getLeftAndRight();
                const int height = outer.getHeight() - frame.getTopAndBottom();
                // This ends the loop with resized: with the frame from the restoreState example, a
                // window of 984 by 661 is stored as 1000 by 700, which converts back to 984 by 661
                // and changes nothing.
                if (width != getWidth() || height != getHeight())
                    setSize (width, height);
                setSetting (Keys::mainWindowMaximized, false);
            }
            break;

        case Keys::mainWindowMaximized:
            if (record.resizable && ! kiosk.isInKioskMode())
            {
                setFullScreen (manager->getValue (key).getBool());
                handled = true;
            }
            break;

        default: break;
    }

    if (handled && program.savesOnWindowSettingChange (key))
        program.saveSettings();
}

juce::String Program::MainWindowApplication::Window::getViewportText (int width, int height)
{
    return juce::String (width) + "x" + juce::String (height);
}

// Empty while there is no peer or its frame is unknown; the sums then treat outer and inner size
// as equal.
juce::BorderSize<int> Program::MainWindowApplication::Window::getNativeFrame() const
{
    if (auto* peer = getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            return *frame;
    return {};
}

// jlimit needs a lower bound that is not above the upper one, so a smaller maximum is raised to
// the minimum: minimum 800 and maximum 600 give exactly 800 for every width. Without a constrainer
// the size passes unchanged.
juce::Rectangle<int> Program::MainWindowApplication::Window::clampSize (int width, int height) const
{
    auto* limits = const_cast<Window*> (this)->getConstrainer();
    if (limits == nullptr)
        return { width, height };
    return { juce::jlimit (limits->getMinimumWidth(), juce::jmax (limits->getMinimumWidth(), limits->getMaximumWidth()), width),
             juce::jlimit (limits->getMinimumHeight(), juce::jmax (limits->getMinimumHeight(), limits->getMaximumHeight()),
                           height) };
}

void Program::MainWindowApplication::Window::setSetting (int key, const settings::PropertyValue& value)
{
    if (auto* settings = program.getSettings())
        settings->setValue (key, value, false);
}

bool Program::MainWindowApplication::Window::isApplicationInitialising()
{
    auto* application = juce::JUCEApplicationBase::getInstance();
    return application != nullptr && application->isInitialising();
}

// Compares addresses, because JUCE returns a pointer into this same array. No display found gives
// 0, the same as the first display.
int Program::MainWindowApplication::Window::getDisplayIndexOfMouse()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForPoint (juce::Desktop::getMousePosition());
    for (int i = 0; i < displays.displays.size(); ++i)
        if (&displays.displays.getReference (i) == display)
            return i;
    return 0;
}

double Program::MainWindowApplication::Window::getScaleAtCentre() const
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (getScreenBounds().getCentre());
    return display != nullptr ? display->scale : 1.0;
}
} // namespace program
