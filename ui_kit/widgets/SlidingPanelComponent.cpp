/*
 * Lays the panels side by side on one wide strip and moves that strip behind a clipping viewport
 * to show one of them. Buttons and dots all end in showPanel, which turns the old panel off, aims
 * the strip, tells the listeners and turns the new panel on. updateButtons then sets the
 * navigation state and resized works out the geometry from it, so they run in that order. The
 * desktop's shared animator moves the strip and reports back through changeListenerCallback, which
 * hides panels that have slid out. currentIndex is -1 while there are no panels.
 */
#include "ui_kit/widgets/SlidingPanelComponent.h"

namespace kelt
{
namespace
{
constexpr int slidingBarHeight = 30;
constexpr int slidingSideButtonWidth = 30;
constexpr int slidingBackButtonWidth = 60;

juce::ComponentAnimator& slidingAnimator()
{
    return juce::Desktop::getInstance().getAnimator();
}
} // namespace

SlidingPanelComponent::DotButton::DotButton (SlidingPanelComponent& o, int i) : juce::Button ({}), owner (o), index (i) {}

void SlidingPanelComponent::DotButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto bounds = getLocalBounds().toFloat();
    // The inset is a quarter of the width on each side, so a 20 by 20 button draws a 10 by 10 dot.
    const auto dot = bounds.reduced (bounds.getWidth() / 4.0f);
    g.setColour (juce::Colours::white);
    if (owner.getCurrentIndex() == index)
        g.fillEllipse (dot);
    else
        g.drawEllipse (dot, 1.0f);
}

void SlidingPanelComponent::DotButton::clicked()
{
    owner.showPanel (index);
}

SlidingPanelComponent::SlidingPanelComponent (int s) : style (s)
{
    addAndMakeVisible (viewport);
    viewport.addAndMakeVisible (strip);
    slidingAnimator().addChangeListener (this);

    // Both buttons are made in every style, so other methods can use them without a null check; a
    // style that does not show one leaves it without a parent here.
    nextButton = std::make_unique<juce::TextButton>();
    nextButton->setButtonText (">");
    previousButton = std::make_unique<juce::TextButton>();
    previousButton->setButtonText (style == backBarStyle ? juce::translate ("BACK") : juce::String ("<"));
    titleLabel.setJustificationType (juce::Justification::centred);

    if (style == sideButtonsStyle)
    {
        nextButton->addListener (this);
        addAndMakeVisible (*nextButton);
    }
    if (style == sideButtonsStyle || style == titleBarStyle || style == backBarStyle)
    {
        previousButton->addListener (this);
        addAndMakeVisible (*previousButton);
    }
    if (style == titleBarStyle)
        addAndMakeVisible (titleLabel);

    updateButtons();
}

SlidingPanelComponent::~SlidingPanelComponent()
{
    // The animator belongs to the desktop and outlives this component, so it must drop the
    // listener and the strip's slide here.
    slidingAnimator().removeChangeListener (this);
    slidingAnimator().cancelAnimation (&strip, false);
    for (auto& p : panels)
        releasePanel (*p);
    panels.clear();
}

int SlidingPanelComponent::indexOfPanel (const juce::String& name) const
{
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i]->name == name)
            return (int) i;
    return -1;
}

int SlidingPanelComponent::addPanel (const juce::String& name, juce::Component* component, bool ownsComponent,
                                     int insertionIndex)
{
    // On this return and the next the component is not taken over, even when passed as owned, and
    // stays with the caller.
    if (const auto existing = indexOfPanel (name); existing >= 0)
        return existing;
    if (component == nullptr)
        return -1;

    const auto count = (int) panels.size();
    const auto index = insertionIndex < 0 || insertionIndex > count ? count : insertionIndex;

    auto panel = std::make_unique<Panel>();
    panel->component = component;
    panel->dotButton = std::make_unique<DotButton> (*this, index);
    panel->name = name;
    panel->title = name;
    panel->ownsComponent = ownsComponent;

    addAndMakeVisible (*panel->dotButton);
    panel->dotButton->setVisible (style == dotsStyle);
    strip.addAndMakeVisible (component);
    panels.insert (panels.begin() + index, std::move (panel));
    renumberDots();

    // The shown panel stays the shown one when another is put in front of it.
    if (currentIndex >= 0 && index <= currentIndex)
        ++currentIndex;
    // The new panel starts off; the first one is turned on by showPanel (0) below.
    setPanelOn (index, index == currentIndex);

    updateButtons();
    resized();

    // Also true for the first panel added after all were removed, as removal brings currentIndex
    // back to -1.
    if (panels.size() == 1 && currentIndex < 0)
        showPanel (0);
    return index;
}

void SlidingPanelComponent::removePanel (const juce::String& name)
{
    removePanel (indexOfPanel (name));
}

void SlidingPanelComponent::removePanel (int index)
{
    if (! isValidIndex (index))
        return;

    // Taken out of the list before it is released, so code run by the component's deletion finds
    // the list and the shown index already adjusted.
    auto panel = std::move (panels[(size_t) index]);
    panels.erase (panels.begin() + index);

    // Panels behind the removed one move down a place, the shown one with them.
    if (index < currentIndex)
        --currentIndex;
    // Removing the last of three while it is shown gives min (2, 1) = 1; removing the only panel
    // gives -1.
    currentIndex = juce::jmin (currentIndex, (int) panels.size() - 1);

    releasePanel (*panel);
    renumberDots();
    updateButtons();
    resized();
}

void SlidingPanelComponent::removeAllPanels()
{
    slidingAnimator().cancelAnimation (&strip, false);
    currentIndex = -1;
    // The list is emptied and the index reset before components are deleted, for the same reason
    // as in removePanel. Listeners are not told.
    auto gone = std::move (panels);
    panels.clear();
    for (auto& p : gone)
        releasePanel (*p);
    updateButtons();
    resized();
}

void SlidingPanelComponent::releasePanel (Panel& panel)
{
    removeChildComponent (panel.dotButton.get());
    // The weak reference is null when the component has already been deleted elsewhere, and then
    // only the dot is removed.
    if (auto* c = panel.component.get())
    {
        strip.removeChildComponent (c);
        if (panel.ownsComponent)
            delete c;
    }
}

void SlidingPanelComponent::showPanel (int n)
{
    if (! isValidIndex (n))
        return;

    // A slide needs a different panel to leave, a width from an earlier layout and a duration;
    // otherwise the strip jumps.
    const auto slides = n != currentIndex && panelWidth != 0 && currentIndex >= 0 && animationDuration > 0;
    if (isValidIndex (currentIndex))
    {
        // A panel that is hidden when not shown stays in view while it slides out.
        if (slides && hideInsteadOfDisable)
        {
            if (auto* c = getPanelComponent (currentIndex))
                c->setEnabled (false);
        }
        else
            setPanelOn (currentIndex, false);
    }

    if (n != currentIndex)
    {
        // Set before the move and the listeners, so that a callback asking for the index gets the
        // new one.
        currentIndex = n;

        auto& animator = slidingAnimator();
        // Panel 2 at a width of 300 puts the strip at x = -600.
        const auto destination = strip.getBounds().withX (-n * panelWidth);
        if (slides)
            animator.animateComponent (&strip, destination, 1.0f, animationDuration, false, 0.0, 0.0);
        else
        {
            animator.cancelAnimation (&strip, false);
            strip.setBounds (destination);
            hidePanelsSlidOut();
        }

        // A copy: a listener may add or remove listeners, show another panel or delete us.
        const juce::Component::SafePointer<SlidingPanelComponent> self (this);
        const auto told = listeners;
        for (int i = told.size(); --i >= 0;)
        {
            auto* l = told.getUnchecked (i);
            // Skips a listener that an earlier one has just removed, since it may no longer exist.
            if (! listeners.contains (l))
                continue;
            l->slidingPanelChanged (n);
            // The self test comes first because currentIndex is gone with the component. A changed
            // index means a listener moved on, and telling the rest about n would give them a
            // stale index.
            if (self == nullptr || currentIndex != n)
                return;
        }
        if (! isValidIndex (n))
            return;
    }

    // Called by hand because, when panels are only disabled, the visible flag does not change and
    // JUCE would send nothing. It also runs when the panel was already shown.
    if (auto* c = panels[(size_t) n]->component.get())
        c->visibilityChanged();
    setPanelOn (n, true);
    updateButtons();
    resized();
    repaint();
}

void SlidingPanelComponent::showNextPanel()
{
    if (currentIndex + 1 < (int) panels.size())
        showPanel (currentIndex + 1);
}

void SlidingPanelComponent::showPreviousPanel()
{
    if (currentIndex > 0)
        showPanel (currentIndex - 1);
}

void SlidingPanelComponent::setPanelTitle (int index, const juce::String& title)
{
    if (! isValidIndex (index))
        return;
    panels[(size_t) index]->title = title;
    // Rereads the shown panel's title, so renaming another panel leaves the label as it is.
    titleLabel.setText (getPanelTitle (currentIndex), juce::dontSendNotification);
}

juce::String SlidingPanelComponent::getPanelTitle (int index) const
{
    return isValidIndex (index) ? panels[(size_t) index]->title : juce::String();
}

juce::String SlidingPanelComponent::getPanelName (int index) const
{
    return isValidIndex (index) ? panels[(size_t) index]->name : juce::String();
}

juce::Component* SlidingPanelComponent::getPanelComponent (int index) const
{
    return isValidIndex (index) ? panels[(size_t) index]->component.get() : nullptr;
}

SlidingPanelComponent::DotButton* SlidingPanelComponent::getDotButton (int index) const
{
    return isValidIndex (index) ? panels[(size_t) index]->dotButton.get() : nullptr;
}

void SlidingPanelComponent::addSlidingPanelListener (Listener* listener)
{
    if (listener == nullptr || listeners.contains (listener))
        return;
    listeners.add (listener);
    listener->slidingPanelChanged (currentIndex);
}

void SlidingPanelComponent::removeSlidingPanelListener (Listener* listener)
{
    listeners.removeAllInstancesOf (listener);
}

void SlidingPanelComponent::adoptButton (std::unique_ptr<juce::Button>& slot, juce::Button* button)
{
    // Resetting the slot with the button it already holds would delete that button, hence the
    // second test.
    if (button == nullptr || button == slot.get())
        return;
    slot.reset (button);
    button->addListener (this);
    addAndMakeVisible (button);
    updateButtons();
    resized();
}

void SlidingPanelComponent::setNextButton (juce::Button* button)
{
    adoptButton (nextButton, button);
}

void SlidingPanelComponent::setPreviousButton (juce::Button* button)
{
    adoptButton (previousButton, button);
}

juce::Button* SlidingPanelComponent::setExtraButton (const juce::String& text, juce::Button::Listener* listener)
{
    // Deletes the previous extra button, so pointers returned by earlier calls become invalid.
    extraButton = std::make_unique<juce::TextButton> ("extraButton");
    extraButton->setButtonText (text);
    if (listener != nullptr)
        extraButton->addListener (listener);
    addAndMakeVisible (*extraButton);
    resized();
    return extraButton.get();
}

void SlidingPanelComponent::setCornerComponent (juce::Component* component)
{
    if (component == cornerComponent.get())
        return;
    if (cornerComponent != nullptr)
        removeChildComponent (cornerComponent.get());
    cornerComponent.reset (component);
    if (component != nullptr)
        addAndMakeVisible (component);
    resized();
}

void SlidingPanelComponent::setAnimationDuration (int milliseconds)
{
    animationDuration = juce::jmax (0, milliseconds);
}

void SlidingPanelComponent::setHideInsteadOfDisable (bool hide)
{
    if (hide == hideInsteadOfDisable)
        return;

    // Undo what the other way did before applying this one.
    const auto restore = [] (juce::Component& c) {
        c.setEnabled (true);
        c.setVisible (true);
    };
    restore (*nextButton);
    restore (*previousButton);
    for (auto& p : panels)
        if (auto* c = p->component.get())
            restore (*c);

    // Switched between undoing and reapplying, because setPanelOn acts according to this flag.
    hideInsteadOfDisable = hide;
    for (int i = 0; i < (int) panels.size(); ++i)
        setPanelOn (i, i == currentIndex);
    updateButtons();
    resized();
}

void SlidingPanelComponent::setTitleBarAlwaysShown (bool alwaysShown)
{
    titleBarAlwaysShown = alwaysShown;
    resized();
}

void SlidingPanelComponent::setTitleFont (const juce::Font& font)
{
    titleLabel.setFont (font);
}

void SlidingPanelComponent::setTitleJustification (juce::Justification justification)
{
    titleLabel.setJustificationType (justification);
}

void SlidingPanelComponent::buttonClicked (juce::Button* button)
{
    // No range check is needed: showPanel ignores -1 and an index past the last panel.
    if (button == nextButton.get())
        showPanel (currentIndex + 1);
    else if (button == previousButton.get())
        showPanel (style == backBarStyle ? 0 : currentIndex - 1);
}

void SlidingPanelComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The desktop's animator tells of every animation that starts, ends or is cancelled.
    if (! slidingAnimator().isAnimating (&strip))
        hidePanelsSlidOut();
}

void SlidingPanelComponent::hidePanelsSlidOut()
{
    if (! hideInsteadOfDisable)
        return;
    for (int i = 0; i < (int) panels.size(); ++i)
        if (i != currentIndex)
            setPanelOn (i, false);
}

void SlidingPanelComponent::setOn (juce::Component& c, bool on) const
{
    if (hideInsteadOfDisable)
        c.setVisible (on);
    else
        c.setEnabled (on);
}

void SlidingPanelComponent::setPanelOn (int index, bool on)
{
    auto* c = getPanelComponent (index);
    if (c == nullptr)
        return;
    setOn (*c, on);
    // Hidden panels stay enabled, so that the one that slid out is usable again when shown.
    if (hideInsteadOfDisable)
        c->setEnabled (true);
}

// With three panels, index 0 turns only next on, 1 turns on both and 2 only previous; a single
// panel turns both off. It must run before resized, which reads whether the previous button is
// visible.
void SlidingPanelComponent::updateButtons()
{
    const auto count = (int) panels.size();
    setOn (*nextButton, count > 1 && currentIndex < count - 1);
    setOn (*previousButton, count > 1 && currentIndex > 0);
    titleLabel.setText (getPanelTitle (currentIndex), juce::dontSendNotification);
    for (auto& p : panels)
        p->dotButton->repaint();
}

void SlidingPanelComponent::renumberDots()
{
    for (size_t i = 0; i < panels.size(); ++i)
        panels[i]->dotButton->index = (int) i;
}

juce::Rectangle<int> SlidingPanelComponent::stripBounds() const
{
    // Three 300-wide panels with index 1 shown give x = -300 and a width of 900; with no panels,
    // index -1 counts as 0.
    return { -panelWidth * juce::jmax (0, currentIndex), 0, panelWidth * (int) panels.size(), panelHeight };
}

void SlidingPanelComponent::resized()
{
    const auto w = getWidth(), h = getHeight();
    // When buttons are disabled rather than hidden, the previous button stays visible, so two or
    // more panels keep the row even on the first one.
    const auto backRowShown = panels.size() > 1 && previousButton->isVisible();
    juce::Rectangle<int> area (0, 0, w, h);

    switch (style)
    {
        case sideButtonsStyle:
        {
            const auto inner = juce::jmax (0, w - 2 * slidingSideButtonWidth);
            previousButton->setBounds (0, 0, slidingSideButtonWidth, h);
            nextButton->setBounds (w - slidingSideButtonWidth, 0, slidingSideButtonWidth, h);
            area = { slidingSideButtonWidth, 0, inner, h };
            break;
        }
        case titleBarStyle:
        {
            const auto bar = backRowShown || titleBarAlwaysShown || cornerComponent != nullptr ? slidingBarHeight : 0;
            const auto d = cornerComponent != nullptr ? slidingBarHeight : 0;
            if (cornerComponent != nullptr)
                cornerComponent->setBounds (0, 0, slidingBarHeight, slidingBarHeight);
            // A bar of 0 gives the button and the title no height, which takes them out of view
            // without touching their visible flags.
            previousButton->setBounds (d, 0, slidingSideButtonWidth, bar);
            titleLabel.setBounds (d + slidingSideButtonWidth, 0, juce::jmax (0, w - d - slidingSideButtonWidth), bar);
            area = { 0, bar, w, juce::jmax (0, h - bar) };
            break;
        }
        case backBarStyle:
        {
            const auto bar = backRowShown ? slidingBarHeight : 0;
            previousButton->setBounds (0, 0, slidingBackButtonWidth, bar);
            if (extraButton != nullptr)
                extraButton->setBounds (w - slidingBackButtonWidth, 0, slidingBackButtonWidth, bar);
            area = { 0, bar, w, juce::jmax (0, h - bar) };
            break;
        }
        // The other styles use the whole area; dots are laid over the bottom of the panels.
        default:
            break;
    }

    // Stored before stripBounds is called, which computes from them.
    panelWidth = area.getWidth();
    panelHeight = area.getHeight();
    viewport.setBounds (area);

    const auto target = stripBounds();
    auto& animator = slidingAnimator();
    // A slide already heading for this target is left alone, so that repeated layouts do not
    // restart its time.
    if (animator.isAnimating (&strip) && animationDuration > 0)
    {
        // A slide under way is aimed anew, at its full size at once, so that only
        // its position moves (the title row may just have come or gone).
        if (animator.getComponentDestination (&strip) != target)
        {
            strip.setBounds (target.withX (strip.getX()));
            animator.animateComponent (&strip, target, 1.0f, animationDuration, false, 0.0, 0.0);
        }
    }
    else
    {
        animator.cancelAnimation (&strip, false);
        strip.setBounds (target);
        hidePanelsSlidOut();
    }

    // Positions are relative to the strip: at a width of 300 the panels sit at x = 0, 300 and 600.
    for (size_t i = 0; i < panels.size(); ++i)
        if (auto* c = panels[i]->component.get())
            c->setBounds ((int) i * panelWidth, 0, panelWidth, panelHeight);

    if (style == dotsStyle)
        layOutDots (area);
}

void SlidingPanelComponent::layOutDots (juce::Rectangle<int> area)
{
    const auto count = (int) panels.size();
    // In a 300 by 200 area three dots of 20 start at x = 120, y = 170 and are 20 high. An area
    // only 30 high shrinks the band to 30 and the dots' height to 10.
    const auto band = juce::jmin (dotSize + 20, area.getHeight());
    auto x = area.getX() + (area.getWidth() - dotSize * count) / 2;
    const auto y = area.getBottom() - band + 10;
    const auto height = juce::jmax (0, band - 20);
    for (auto& p : panels)
    {
        // Cuts dots at the right edge: in a width of 50, three dots start at x = -5 and get widths
        // 20, 20 and 15.
        const auto width = juce::jlimit (0, dotSize, area.getRight() - x);
        p->dotButton->setBounds (x, y, width, height);
        x += width;
    }
}
} // namespace kelt
