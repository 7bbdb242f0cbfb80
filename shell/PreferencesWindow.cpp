/*
 * Builds, places, remembers and closes the preferences dialog, and gives the main editor an
 * adapter through which it creates and steers that dialog without knowing its class. The adapter
 * takes an Environment from the program, and the constructor turns it into a coloured, sized and
 * placed window around a settings panel. Bounds flow in a circle: moves and resizes write them to
 * a process-wide record and to the settings, and the next constructor reads them back. The
 * constructor's order matters, since the resize limits come from the content's size and the
 * placement obeys those limits.
 */
#include "shell/PreferencesWindow.h"

#include "framework/program/Program.h"
#include "framework/settings/SettingsFile.h"
#include "framework/settings/SettingsManager.h"
#include "shell/EngineSettingsKeys.h"
#include "shell/ProgramAccess.h"
#include "shell/SettingsPanel.h"
#include "shell/SkinBinaryData.h"
#include "ui_kit/windows/Window.h"

namespace quelbrane_program
{
namespace
{
constexpr int lastBoundsKey = quelbrane_engine::engine_settings::preferencesWindowLastBounds;

// The colours go into the given look-and-feel object alone, so the rest of the program keeps its
// own. A component uses them only where it has no colour of its own set for the same id.
void setPreferencesColours (juce::LookAndFeel& lookAndFeel)
{
    const juce::Colour grey81 (0xff515151);
    const auto grey57 = grey81.darker (0.4f);
    const juce::Colour black (0xff000000), white (0xffffffff), lightGrey (0xffd3d3d3), background (0xffededed);

    const std::pair<int, juce::Colour> colours[] = {
        { juce::PopupMenu::backgroundColourId, lightGrey },
        { juce::PopupMenu::textColourId, black },
        { juce::PopupMenu::highlightedTextColourId, white },
        { juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff555555) },
        { juce::PopupMenu::headerTextColourId, black },
        { juce::ComboBox::buttonColourId, grey57 },
        { juce::ComboBox::outlineColourId, grey81 },
        { juce::ComboBox::backgroundColourId, white },
        { juce::ComboBox::textColourId, black },
        { juce::ComboBox::arrowColourId, grey81 },
        { juce::Slider::backgroundColourId, juce::Colour (0x00000000) },
        { juce::Slider::thumbColourId, grey81 },
        { juce::Slider::textBoxOutlineColourId, black },
        { juce::Slider::textBoxTextColourId, black },
        { juce::Slider::trackColourId, black },
        { juce::Slider::rotarySliderFillColourId, grey81 },
        { juce::TextButton::buttonColourId, juce::Colour (0x00000000) },
        { juce::TextButton::buttonOnColourId, grey81 },
        { juce::TextButton::textColourOnId, white },
        { juce::TextButton::textColourOffId, black },
        { juce::ToggleButton::textColourId, grey81 },
        { juce::AlertWindow::backgroundColourId, background },
        { juce::AlertWindow::textColourId, lightGrey },
        { juce::AlertWindow::outlineColourId, black },
        { juce::TextEditor::backgroundColourId, white },
        { juce::TextEditor::textColourId, black },
        { juce::TextEditor::highlightColourId, grey81 },
        { juce::TextEditor::highlightedTextColourId, white },
        { juce::TextEditor::outlineColourId, black },
        { juce::TextEditor::focusedOutlineColourId, lightGrey.withAlpha (0.3f) },
        { juce::ListBox::backgroundColourId, background },
        { juce::ListBox::textColourId, black },
        { juce::Label::textColourId, black },
        { juce::Toolbar::backgroundColourId, juce::Colour (0xff2b2b2b) },
        { juce::Toolbar::separatorColourId, grey81 },
    };
    for (const auto& [id, colour] : colours)
        lookAndFeel.setColour (id, colour);
}

/** Whether remembered bounds may be used again: a size, and a centre that lies on a
    display and not under a window that stays on top. */
bool canReuseBounds (const juce::Rectangle<int>& bounds)
{
    // A default-constructed rectangle, which is what the record holds before any bounds are known,
    // fails here and leads to centring.
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return false;

    // In 64 bits: the remembered numbers come from a text anyone can edit.
    const auto centreX = (juce::int64) bounds.getX() + bounds.getWidth() / 2;
    const auto centreY = (juce::int64) bounds.getY() + bounds.getHeight() / 2;
    // This check must precede the narrowing casts. With x = 2147483600 and width 800 the centre is
    // 2147484000, above INT_MAX (2147483647), so the bounds are refused instead of wrapping to a
    // negative position.
    if (centreX < INT_MIN || centreX > INT_MAX || centreY < INT_MIN || centreY > INT_MAX)
        return false;
    const juce::Point<int> centre ((int) centreX, (int) centreY);

    bool onDisplay = false;
    // One display holding the centre is enough, so a window may hang partly over an edge. Bounds
    // saved on a monitor that has since been unplugged match no display.
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        onDisplay = onDisplay || display.totalArea.contains (centre);
    if (! onDisplay)
        return false;

    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            if (peer->getComponent().isAlwaysOnTop() && peer->getComponent().getScreenBounds().contains (centre))
                return false;
    return true;
}

/** The native window of the component that has the keyboard focus: the host's, in the plug-in. */
void* nativeWindowOfFocus()
{
    // With no focused JUCE component, or one without a native window, the result is null and the
    // new window gets no parent.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        if (auto* peer = focused->getPeer())
            return peer->getNativeHandle();
    return nullptr;
}

class ProgramPreferencesWindows final : public PreferencesWindows
{
public:
    explicit ProgramPreferencesWindows (program::Program& owner) : program (owner) {}

    std::unique_ptr<juce::TopLevelWindow> create() override
    {
        // Environment::of dereferences the settings pointer, so this test has to come first. The
        // caller must be ready for a null window.
        if (program.getSettings() == nullptr)
            return nullptr;
        return std::make_unique<PreferencesWindow> (PreferencesWindow::Environment::of (program));
    }

    void showPage (juce::TopLevelWindow& window, const juce::String& pageName) override
    {
        // The interface hands over a plain TopLevelWindow; a window of another class is left
        // alone.
        if (auto* preferences = dynamic_cast<PreferencesWindow*> (&window))
            preferences->showPage (pageName);
    }

    juce::ChangeBroadcaster* getBroadcaster (juce::TopLevelWindow& window) override
    {
        // The cast finds the full class first, then converts to its ChangeBroadcaster base; for a
        // window of another class the answer is null.
        return dynamic_cast<PreferencesWindow*> (&window);
    }

private:
    program::Program& program;
};
} // namespace

//==============================================================================
PreferencesWindow::Environment PreferencesWindow::Environment::of (program::Program& program)
{
    jassert (program.getSettings() != nullptr);
    // The environment holds a reference to the settings and the lambda one to the program, so both
    // must outlive the window.
    return { *program.getSettings(), program.getName(), program.getFeatureSwitches(), [&program] { program.saveSettings(); } };
}

PreferencesWindow::PreferencesWindow() : PreferencesWindow (Environment::of (*program::Program::getInstance())) {}

// Base classes are initialised before members, so the title and the desktop flag are read from env
// before it is moved into environment. Code after that must use environment, not env.
PreferencesWindow::PreferencesWindow (Environment env)
    : juce::DialogWindow (makeTitle (env.programName), juce::Colour (0xffededed), false, ! env.switches.AudioPluginSpec),
      environment (std::move (env))
{
    // The plug-in's window belongs to the host's window that has the focus.
    if (environment.switches.AudioPluginSpec)
        addToDesktop (getDesktopWindowStyleFlags(), nativeWindowOfFocus());
    setDropShadowEnabled (false);

    lookAndFeel = std::make_unique<PreferencesLookAndFeel>();
    setPreferencesColours (*lookAndFeel);
    // The window keeps only a pointer to this object, which is why the destructor resets it before
    // the member is destroyed.
    setLookAndFeel (lookAndFeel.get());

    auto* panel = new quelbrane_engine::SettingsPanel (environment.settings, environment.switches);
    // The panel needs its size before it is handed over: passing true below makes the window fit
    // itself around the content. From then on the window owns and deletes the panel.
    panel->setSize (contentWidth, contentHeight);
    setContentOwned (panel, true);
    panel->sendLookAndFeelChange();
    if (remembered().lastPage.isNotEmpty())
        panel->setCurrentPage (remembered().lastPage);

    setResizable (true, false);
    // Takes the current size as the smallest one, so it must run after the content is fitted and
    // before placeWindow applies remembered bounds.
    setResizeLimitsFromSize();

    // A stored text replaces the bounds remembered in this run; an empty one leaves them in force.
    const auto storedBounds = environment.settings.getValue (lastBoundsKey).getString();
    if (storedBounds.isNotEmpty())
        remembered().lastBounds = parseRectangle (storedBounds);
    placeWindow();

    // Moves and resizes count from here on, including those the switch to the native title bar may
    // cause.
    beingBuilt = false;
    setUsingNativeTitleBar (true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

PreferencesWindow::~PreferencesWindow()
{
    // The page name must be read while the panel still exists; clearContentComponent below deletes
    // it.
    if (auto* panel = dynamic_cast<quelbrane_engine::SettingsPanel*> (getContentComponent()))
        remembered().lastPage = panel->getCurrentPageName();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    clearContentComponent();
    setLookAndFeel (nullptr);
}

void PreferencesWindow::setResizeLimitsFromSize()
{
    // X11 may not know the frame yet, just after the window was made: none then.
    juce::BorderSize<int> frame;
    if (auto* peer = getPeer())
        if (const auto known = peer->getFrameSizeIfPresent())
            frame = *known;
    const auto width = getWidth(), height = getHeight();
    // The upper limits multiply before dividing, because 5 / 3 alone would be 1 in integers. A
    // window of 690 x 660 may grow to 1150 x 880; the frame is added to the lower limits only.
    setResizeLimits (width + frame.getLeftAndRight(), height + frame.getTopAndBottom(), width * 5 / 3, height * 4 / 3);
}

void PreferencesWindow::placeWindow()
{
    const auto bounds = remembered().lastBounds;
    // Through the resize limits: a size edited into the settings file stays within them.
    if (canReuseBounds (bounds))
        setBoundsConstrained (bounds);
    else
        kelt::centreAroundFirstDesktopWindow (*this);
}

void PreferencesWindow::showPage (const juce::String& pageName)
{
    if (auto* panel = dynamic_cast<quelbrane_engine::SettingsPanel*> (getContentComponent()))
        panel->setCurrentPage (pageName);
}

PreferencesWindow::Remembered& PreferencesWindow::remembered()
{
    // One instance serves every window of the process, so a window made later finds what an
    // earlier one left.
    static Remembered state;
    return state;
}

juce::String PreferencesWindow::makeTitle (const juce::String& programName)
{
    // The translation is a text, never a format: the name goes in by replacement.
    return juce::translate ("%s Preferences").replace ("%s", programName);
}

void PreferencesWindow::resized()
{
    juce::DialogWindow::resized();
    recordBounds();
}

void PreferencesWindow::moved()
{
    juce::DialogWindow::moved();
    recordBounds();
}

void PreferencesWindow::recordBounds()
{
    if (beingBuilt)
        return;
    const auto bounds = getBounds();
    remembered().lastBounds = bounds;
    // Four numbers parted by blanks, such as "120 80 690 660", which the constructor reads back
    // through parseRectangle.
    environment.settings.setValue (lastBoundsKey, settings::PropertyValue (juce::String (bounds.getX()) + " " + juce::String (bounds.getY()) + " "
                                                                           + juce::String (bounds.getWidth()) + " "
                                                                           + juce::String (bounds.getHeight())));
}

int PreferencesWindow::getDesktopWindowStyleFlags() const
{
    // A managed window with its native title bar, border and close button, off the task
    // bar. Not "temporary": on X11 that makes the window override-redirect, without a
    // title bar or a window manager to move it.
    return juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable | juce::ComponentPeer::windowHasCloseButton;
}

void PreferencesWindow::closeButtonPressed()
{
    // Saving comes before the modal check, so the settings are written even when the window then
    // stays open.
    if (environment.saveSettings)
        environment.saveSettings();
    if (isCurrentlyBlockedByAnotherModalComponent())
        return;
    // The call must be synchronous: the editor's unique_ptr still owns the window, and its
    // listener releases that pointer during this call. Otherwise the pointer would delete the
    // window a second time. Nothing may touch a member after the delete, and the window must live
    // on the heap.
    sendSynchronousChangeMessage();
    delete this;
}

void PreferencesWindow::languageChanged (pelmora::Localisation&) { setName (makeTitle (environment.programName)); }

void PreferencesWindow::globalFocusChanged (juce::Component*) {}

//==============================================================================
std::unique_ptr<PreferencesWindows> createProgramPreferencesWindows (program::Program& program)
{
    return std::make_unique<ProgramPreferencesWindows> (program);
}
} // namespace quelbrane_program
