/*
 * Keeps a floating window glued to another component, and builds a clickable colour swatch on top
 * of it. A move of the anchor or of its top-level window leads to reposition, which recomputes the
 * bounds from the anchor's screen position. The showing flag lets show and hide be called
 * repeatedly, and the timer, a second click and the destructor all close through the same hide. A
 * colour picked in the selector comes back as a change message and passes through setColour, which
 * drops repeats before telling listeners.
 */
#include "ui_kit/popups/PopupComponent.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace kelt
{
PopupComponent::PopupComponent()
{
    setOpaque (true);
    setAlwaysOnTop (true);
}

PopupComponent::~PopupComponent()
{
    stopTimer();
    hide();
    // The anchor may outlive the pop-up and would otherwise go on calling a deleted listener.
    listenToAnchor (false);
}

void PopupComponent::setContent (juce::Component* newContent)
{
    if (content != nullptr)
        removeChildComponent (content);
    content = newContent;
    if (content != nullptr)
    {
        addAndMakeVisible (content);
        resized();
    }
}

void PopupComponent::resized()
{
    // The one-pixel inset keeps the content off the outline drawn in paint; an 80 x 50 pop-up
    // gives it 78 x 48.
    if (content != nullptr)
        content->setBounds (1, 1, getWidth() - 2, getHeight() - 2);
}

// Works on whatever the two pointers hold at the moment, so they must be unhooked before they
// change and hooked up again afterwards.
void PopupComponent::listenToAnchor (bool on)
{
    for (auto* c : { anchor, anchorTopLevel })
    {
        if (c == nullptr)
            continue;
        if (on)
            c->addComponentListener (this);
        else
            c->removeComponentListener (this);
    }
}

void PopupComponent::setAnchor (int newPlacement, juce::Component* newAnchor, int newSizeMode)
{
    if (newPlacement == placement && newAnchor == anchor && newSizeMode == sizeMode)
        return;
    listenToAnchor (false);
    anchor = newAnchor;
    // An anchor keeps its own bounds when its window is dragged, so the window has to be listened
    // to as well. It is left null when the anchor is itself top-level, so that one component isn't
    // handled twice.
    anchorTopLevel = anchor != nullptr ? anchor->getTopLevelComponent() : nullptr;
    if (anchorTopLevel == anchor)
        anchorTopLevel = nullptr;
    listenToAnchor (true);
    placement = newPlacement;
    sizeMode = newSizeMode;
    // While hidden there is no need to move, since show repositions anyway.
    if (showing)
        reposition();
}

void PopupComponent::componentBeingDeleted (juce::Component& c)
{
    // An anchor that goes first leaves the pop-up where it is.
    listenToAnchor (false);
    // Both pointers go together, whichever component is dying. With the anchor null, later calls
    // to reposition return early.
    if (&c == anchor || &c == anchorTopLevel)
        anchor = anchorTopLevel = nullptr;
}

// Works in screen coordinates, which are the pop-up's own coordinates once it is on the desktop.
// The size is settled before the position, and the parts that the modes don't claim keep their
// current values.
void PopupComponent::reposition()
{
    if ((placement == 0 && sizeMode == 0) || anchor == nullptr)
        return;
    const auto a = anchor->getScreenBounds();
    auto bounds = getBounds();
    // The size mode is a pair of bits, so 3 takes both width and height.
    if (sizeMode & 1)
        bounds.setWidth (a.getWidth());
    if (sizeMode & 2)
        bounds.setHeight (a.getHeight());
    switch (placement)
    {
        case 1: bounds.setPosition (a.getX(), a.getY()); break;
        case 2: bounds.setPosition (a.getX(), a.getY() - a.getHeight()); break;
        case 3: bounds.setPosition (a.getX(), a.getBottom()); break;
        case 4: bounds.setPosition (a.getX() - a.getWidth(), a.getY()); break;
        case 5: bounds.setPosition (a.getRight(), a.getY()); break;
        default: break;
    }
    setBounds (bounds);
}

void PopupComponent::show()
{
    if (showing)
        return;
    addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow);
    // Done before the window becomes visible, so it first appears in its place.
    reposition();
    setVisible (true);
    // Brings in enter and exit events from other components too, among them the anchor and the
    // content, which the pop-up would not receive by itself.
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    // The countdown starts on opening, so the pop-up can close even if the mouse never enters it.
    if (hideDelay > 0)
        startTimer (hideDelay);
    showing = true;
}

void PopupComponent::hide()
{
    if (! showing)
        return;
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    removeFromDesktop();
    stopTimer();
    showing = false;
}

bool PopupComponent::isInsidePopupOrAnchor (juce::Point<int> p) const
{
    return getScreenBounds().contains (p) || (anchor != nullptr && anchor->getScreenBounds().contains (p));
}

void PopupComponent::mouseEnter (const juce::MouseEvent& e)
{
    // The event may come from another component, so the test uses its screen position.
    if (hideDelay > 0 && isInsidePopupOrAnchor (e.getScreenPosition()))
        stopTimer();
}

void PopupComponent::mouseExit (const juce::MouseEvent& e)
{
    // Crossing from the pop-up into its content or the anchor also raises an exit, but the point
    // is still inside and no countdown starts.
    if (hideDelay > 0 && ! isInsidePopupOrAnchor (e.getScreenPosition()))
        startTimer (hideDelay);
}

void PopupComponent::paint (juce::Graphics& g)
{
    // 0x1001B10 is the alert window's outline colour id in JUCE.
    g.setColour (findColour (0x1001b10));
    g.drawRect (getLocalBounds(), 1);
}

//==============================================================================
void ColourDisplay::setColour (juce::Colour c)
{
    colour = c;
    repaint();
}

juce::String ColourDisplay::getColourText() const
{
    // Padding keeps two digits per channel: 5 becomes "05".
    const auto hex = [] (juce::uint8 v) { return juce::String::toHexString ((int) v).paddedLeft ('0', 2).toUpperCase(); };
    juce::String text ("#");
    if (showsAlpha)
        text << hex (colour.getAlpha());
    return text << hex (colour.getRed()) << hex (colour.getGreen()) << hex (colour.getBlue());
}

void ColourDisplay::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::Label::outlineColourId));
    g.drawRect (getLocalBounds(), 1);
    const auto inner = getLocalBounds().reduced (1);
    // The colour is blended into both square colours beforehand, so an opaque one makes them equal
    // and the checkerboard disappears.
    g.fillCheckerBoard (inner.toFloat(), 10.0f, 10.0f, juce::Colours::white.overlaidWith (colour),
                        juce::Colour (0xffdddddd).overlaidWith (colour));
    if (showsText)
    {
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.setColour (juce::Colours::white.overlaidWith (colour).contrasting (1.0f));
        g.drawText (getColourText(), 0, 1, getWidth(), getHeight() - 2, juce::Justification::centred, false);
    }
}

//==============================================================================
PopupColourSelector::PopupColourSelector (bool withoutAlpha, juce::Colour initialColour)
    : alphaShown (! withoutAlpha), colour (initialColour), display (initialColour)
{
    display.setShowsAlpha (alphaShown);
    // The display covers the whole swatch; clicks must pass through it to reach mouseDown here.
    display.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (display);
}

PopupColourSelector::~PopupColourSelector()
{
    // The pop-up holds plain pointers to the selector and to this component, so it goes first.
    popup.reset();
    if (selector != nullptr)
        selector->removeChangeListener (this);
}

void PopupColourSelector::resized()
{
    display.setBounds (getLocalBounds());
}

void PopupColourSelector::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    g.drawRect (getLocalBounds(), 1);
}

void PopupColourSelector::mouseDown (const juce::MouseEvent&)
{
    if (isPopupShowing())
        popup->hide();
    else
        openPopup();
}

void PopupColourSelector::openPopup()
{
    // Built on the first click and kept for later ones.
    if (selector == nullptr)
    {
        int flags = juce::ColourSelector::showSliders | juce::ColourSelector::showColourspace;
        if (alphaShown)
            flags |= juce::ColourSelector::showAlphaChannel;
        selector = std::make_unique<juce::ColourSelector> (flags, 4, 7);
        selector->addChangeListener (this);
        popup = std::make_unique<PopupComponent>();
        popup->setContent (selector.get());
        // The width of 0 is a placeholder: size mode 1 takes the swatch's width when the pop-up is
        // shown.
        popup->setSize (0, 200);
        popup->setHideDelay (500);
        popup->setAnchor (3, this, 1);
    }
    // setColour may have been told not to update the selector, so each opening copies the current
    // colour in.
    selector->setCurrentColour (colour, juce::sendNotification);
    popup->show();
}

void PopupColourSelector::setColour (juce::Colour newColour, bool updateSelector)
{
    // Forced before the comparison, so 0x80112233 counts as unchanged when the colour is already
    // 0xff112233.
    if (! alphaShown)
        newColour = newColour.withAlpha ((juce::uint8) 255);
    if (newColour == colour)
        return;
    colour = newColour;
    display.setColour (colour);
    if (updateSelector && selector != nullptr)
        selector->setCurrentColour (colour, juce::dontSendNotification);
    sendChangeMessage();
}

void PopupColourSelector::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Passes false because the selector already holds this colour.
    if (selector != nullptr)
        setColour (selector->getCurrentColour(), false);
}
} // namespace kelt
