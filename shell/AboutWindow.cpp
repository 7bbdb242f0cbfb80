/*
 * Assembles and runs the program's splash and About window. The window's constructor takes its
 * size and text area from the picture, or falls back on a plain square, and hands the area to an
 * AboutComponent, which fills it with the title, the texts and the usage-data toggle. Layout runs
 * downwards from the window's resized() to that component's. Keys and mouse presses come back to
 * the window and end in close(), which hides it and leaves deletion to the owner.
 */
#include "shell/AboutWindow.h"

#include "framework/program/Program.h"
#include "framework/settings/SettingsManager.h"
#include "resources/Resources.h"
#include "shell/EngineSettingsKeys.h"
#include "shell/ProgramAccess.h"
#include "shell/SkinBinaryData.h"

namespace quelbrane_program
{
namespace about_window
{
// The picture's own palette (resources/about/about.svg), so the texts sit in it.
constexpr juce::uint32 titleColour = 0xffe6e8ee;
constexpr juce::uint32 textColour = 0xffc9cdd6;
// The border's blue at alpha 0x40, 64 of 255 or about a quarter opaque, so selected text stays
// readable through it.
constexpr juce::uint32 highlightColour = 0x404aa3df;
constexpr juce::uint32 groundTopColour = 0xff2b2f3a;
constexpr juce::uint32 groundBottomColour = 0xff12141a;
constexpr juce::uint32 borderColour = 0xff4aa3df;
constexpr int optionRowHeight = 20;
constexpr int toggleWidth = 20;

/** Return must close the window wherever the focus is, so nothing in it takes the focus
    (a focused button would take Return as a click). */
void keepFocusOff (juce::Component& component)
{
    component.setWantsKeyboardFocus (false);
    component.setMouseClickGrabsKeyboardFocus (false);
    // Reaches only children that exist at the time of the call, so it has to run on a finished
    // component.
    for (auto* child : component.getChildren())
        keepFocusOff (*child);
}
} // namespace about_window

//==============================================================================
juce::String AboutWindow::Details::getVersionTitle() const
{
    const auto numbers = version.toString (false, false) + version.getBuildNumberSuffix();
    const auto channel = version.getBuildText (false);
    return channel.isEmpty() ? numbers : numbers + " " + channel;
}

juce::String AboutWindow::Details::getNameWithChannel() const
{
    const auto channel = version.getBuildText (false);
    return channel.isEmpty() ? programName : programName + " " + channel;
}

AboutWindow::Details AboutWindow::Details::forRunningProgram()
{
    Details details;
    details.programName = quelbrane_program::programName();
    details.companyName = programCompanyName();
    details.version = programVersion();
    // Needs the program object to exist already, because the instance is dereferenced directly.
    details.videoEdition = program::Program::getInstance()->getFeatureSwitches().Stelloview;
    details.settings = programSettings();
    return details;
}

//==============================================================================
AboutWindow::AboutComponent::AboutComponent (juce::Rectangle<int> area, const Details& details) : textArea (area)
{
    // resized() stretches this label over the whole component, so the justification alone puts the
    // version in the top right corner. Being added first, it also lies beneath the text and the
    // toggle.
    titleLabel.setJustificationType (juce::Justification::topRight);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (about_window::titleColour));
    titleLabel.setText (details.getVersionTitle(), juce::dontSendNotification);
    addAndMakeVisible (titleLabel);

    textEditor.setMultiLine (true, true);
    textEditor.setReadOnly (true);
    textEditor.setCaretVisible (false);
    textEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    textEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    textEditor.setColour (juce::TextEditor::textColourId, juce::Colour (about_window::textColour));
    textEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (about_window::highlightColour));
    textEditor.setText (buildText (details), false);
    // A disabled child is not given the keyboard focus, so Return and Escape still get to the
    // window's keyPressed().
    textEditor.setEnabled (false);
    addAndMakeVisible (textEditor);

    optionLabel.setColour (juce::Label::textColourId, juce::Colour (about_window::textColour));
    optionLabel.setText (buildOptionText (details), juce::dontSendNotification);
    addAndMakeVisible (optionLabel);

    // The created component is owned here. Without one the option label is still shown, and
    // resized() keeps the toggle's space to its left empty.
    if (details.settings != nullptr)
        optionEditor.reset (details.settings->createEditorComponent (quelbrane_engine::engine_settings::sendAnonymousData));
    if (optionEditor != nullptr)
    {
        about_window::keepFocusOff (*optionEditor);
        addAndMakeVisible (*optionEditor);
    }
}

AboutWindow::AboutComponent::~AboutComponent() = default;

juce::String AboutWindow::AboutComponent::buildText (const Details& details)
{
    // Trimming removes line breaks at the ends of each text, so the gaps between blocks depend
    // only on the breaks added here.
    const auto block = [] (std::string_view name) { return resources::getText (name).trim(); };
    const auto acknowledgements = block ("about/asio-notice.txt") + "\n"
                                  + block (details.videoEdition ? "about/acknowledgements-video.txt" : "about/acknowledgements.txt");
    const auto text = block ("about/credits.txt") + "\n\n" + acknowledgements + "\n\n" + block ("about/website.txt");
    return text.replace ("%AppName%", details.getNameWithChannel());
}

juce::String AboutWindow::AboutComponent::buildOptionText (const Details& details)
{
    // The translation is looked up with the placeholders still in it, so the names must be put in
    // afterwards. A translation may use %APPPUBLISHER% even though the English sentence does not.
    return TRANS ("Help improve %APPNAME% by sending anonymous usage stats.")
        .replace ("%APPNAME%", details.programName)
        .replace ("%APPPUBLISHER%", details.companyName);
}

void AboutWindow::AboutComponent::resized()
{
    titleLabel.setBounds (getLocalBounds());
    // The option row is cut from the bottom of the text area. Over a picture the area spans 80 to
    // 260, so the text gets 80 to 240 and the row 240 to 260. An area only 10 high gives the row
    // all 10 and the text none, never a negative height.
    const int row = juce::jmin (about_window::optionRowHeight, textArea.getHeight());
    const int rowTop = textArea.getBottom() - row;
    textEditor.setBounds (textArea.withHeight (textArea.getHeight() - row));
    if (optionEditor != nullptr)
        optionEditor->setBounds (textArea.getX(), rowTop, about_window::toggleWidth, row);
    // An area narrower than the toggle gives the label a width of zero instead of a negative one.
    optionLabel.setBounds (textArea.getX() + about_window::toggleWidth, rowTop,
                           juce::jmax (0, textArea.getWidth() - about_window::toggleWidth), row);
}

//==============================================================================
AboutWindow::AboutWindow (std::unique_ptr<juce::Drawable> givenPicture)
    : AboutWindow (std::move (givenPicture), Details::forRunningProgram())
{
}

AboutWindow::AboutWindow (std::unique_ptr<juce::Drawable> givenPicture, const Details& details)
    : juce::TopLevelWindow (TRANS ("About"), false), picture (std::move (givenPicture))
{
    JUCE_ASSERT_MESSAGE_THREAD
    ++live;
    setDropShadowEnabled (false);
    // The window takes the focus itself, since the controls inside it are kept from doing so and
    // keyPressed() would otherwise hear nothing.
    setWantsKeyboardFocus (true);
    // The picture (or the plain ground) covers every pixel: no see-through native window.
    setOpaque (true);

    windowSize = { plainSize, plainSize };
    auto textArea = juce::Rectangle<int> (0, 0, plainSize, plainSize);
    // Reads the member, because the parameter has already been moved from. A drawable that is not
    // a composite is still painted, but in a window of the plain size.
    if (auto* composite = dynamic_cast<juce::DrawableComposite*> (picture.get()))
    {
        // JUCE writes the area as "x y width height"; the shared parser splits at blanks.
        contentArea = parseRectangle (composite->getContentArea().toString());
        // A picture without an area of its own would give a window nobody can see.
        if (contentArea.getWidth() > 0 && contentArea.getHeight() > 0)
        {
            // Only the width and height count, not the origin. A content area of "0 0 400 300"
            // gives a 400 by 300 window with the texts at 0, 80, 400 wide and 180 high. The text
            // height is fixed, so a picture has to be at least 260 high to show the option row.
            windowSize = { contentArea.getWidth(), contentArea.getHeight() };
            textArea = { 0, textTopOverPicture, contentArea.getWidth(), textHeightOverPicture };
        }
    }

    aboutComponent = std::make_unique<AboutComponent> (textArea, details);
    addAndMakeVisible (*aboutComponent);
    // The size comes before the centring, which works out the top left corner from the current
    // width and height.
    setSize (windowSize.getWidth(), windowSize.getHeight());
    setCentreRelative (0.5f, 0.5f);
    resized();
}

AboutWindow::~AboutWindow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Whoever registered it should have taken it off; a listener left behind would be
    // called after it is gone.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    // Matches the increment in the constructor that the other one delegates to, so each window
    // counts once.
    --live;
}

void AboutWindow::close()
{
    // Passing false also finds this window when another modal component is in front of it, so its
    // loop is ended in that case too.
    if (isCurrentlyModal (false))
        exitModalState (0);
    setVisible (false);
}

void AboutWindow::paint (juce::Graphics& g)
{
    if (picture != nullptr)
    {
        picture->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        return;
    }
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (about_window::groundTopColour), 0.0f,
                                                       juce::Colour (about_window::groundBottomColour), (float) getHeight()));
    g.fillAll();
    g.setColour (juce::Colour (about_window::borderColour));
    g.drawRect (getLocalBounds(), 1);
}

void AboutWindow::resized()
{
    if (aboutComponent != nullptr)
        aboutComponent->setBounds (getLocalBounds());
}

bool AboutWindow::keyPressed (const juce::KeyPress& key)
{
    // Only the key code is compared, so Shift+Return closes the window as well. Returning false
    // lets other keys travel on.
    if (! key.isKeyCode (juce::KeyPress::escapeKey) && ! key.isKeyCode (juce::KeyPress::returnKey))
        return false;
    close();
    return true;
}

void AboutWindow::mouseDown (const juce::MouseEvent& event)
{
    // A press inside the window can arrive twice, once directly and once through the global
    // listener. After the first has closed it, the visibility test makes the second do nothing.
    if (isVisible() && ! isPressKeptOpen (event))
        close();
}

bool AboutWindow::isPressKeptOpen (const juce::MouseEvent& event) const
{
    auto* target = event.eventComponent;
    if (target == nullptr || (target != this && ! isParentOf (target)))
        return false;
    // A press lands on the innermost component, which may be a part inside the text editor, so the
    // parents are searched up to the window. Labels and bare picture match nothing, and a press
    // there closes it.
    for (auto* c = target; c != nullptr && c != this; c = c->getParentComponent())
        if (dynamic_cast<juce::Button*> (c) != nullptr || dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return true;
    return false;
}

void AboutWindow::parentHierarchyChanged()
{
    // Restores the size chosen by the constructor whenever the window gets a new parent or moves
    // on or off the desktop.
    setSize (windowSize.getWidth(), windowSize.getHeight());
    juce::TopLevelWindow::parentHierarchyChanged();
}

int AboutWindow::getDesktopWindowStyleFlags() const { return juce::ComponentPeer::windowIsTemporary; }
} // namespace quelbrane_program
