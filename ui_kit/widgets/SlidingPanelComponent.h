#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace kelt
{
/** Shows one of several named panels at a time. The panels lie side by side on a
    strip inside a clipping viewport; choosing another panel slides the strip
    (animated with the desktop's component animator) until that panel fills the
    viewport. Only the shown panel is enabled (or, with hidden unavailable
    buttons, visible).

    The style, fixed at construction, decides the navigation around the panels:
    0 none; 1 a row of dots at the bottom, one per panel; 2 "<" and ">" buttons at
    the sides; 3 a 30-pixel title row with a corner component, a "<" back button
    and the shown panel's title; 4 a "BACK" bar that always returns to the first
    panel. The title row and the "BACK" bar only take room while there is
    somewhere to go back to (style 3 also while the row is set always to show or
    has a corner component).

    Panels are found by name; a panel's component is held by weak reference and
    deleted by the sliding panel only when it was added as owned. Listeners are
    not owned, are held once each and must leave before they die. Message thread
    only.

        kelt::SlidingPanelComponent columns (kelt::SlidingPanelComponent::titleBarStyle);
        columns.addPanel ("root", new RootList(), true);   // shown at once
        columns.showPanel (columns.addPanel ("child", new ChildList(), true));
*/
class SlidingPanelComponent : public juce::Component, private juce::Button::Listener, private juce::ChangeListener
{
public:
    enum Style
    {
        plainStyle = 0,
        dotsStyle = 1,
        sideButtonsStyle = 2,
        titleBarStyle = 3,
        backBarStyle = 4
    };

    /** Hears which panel is shown. Either operation may be overridden: the default
        `slidingPanelChanged` passes the index on to `panelChanged`. */
    class Listener
    {
    public:
        virtual void slidingPanelChanged (int newIndex) { panelChanged (newIndex); }
        virtual void panelChanged (int newIndex) { juce::ignoreUnused (newIndex); }

    protected:
        ~Listener() = default;
    };

    /** One panel's dot in the dots style: a filled white dot for the shown panel,
        an outlined one for the others; a click shows its panel. */
    class DotButton : public juce::Button
    {
    public:
        DotButton (SlidingPanelComponent& owner, int index);

        int getIndex() const noexcept { return index; }

        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
        void clicked() override;

    private:
        friend class SlidingPanelComponent;

        SlidingPanelComponent& owner;
        int index;
    };

    explicit SlidingPanelComponent (int style);
    ~SlidingPanelComponent() override;

    /** Adds a panel under a name (also its first title) at the index (a negative
        or too large index appends) and returns its index. A name already present
        adds nothing and returns that panel's index; a null component adds nothing
        and returns -1. The first panel is shown at once; a panel inserted before
        the shown one leaves that one shown. */
    int addPanel (const juce::String& name, juce::Component* component, bool ownsComponent,
                  int insertionIndex = -1);
    /** Removes the panel (deleting its component when owned). The index of the
        shown panel is kept in range; no other panel is shown or enabled by this. */
    void removePanel (const juce::String& name);
    void removePanel (int index);
    void removeAllPanels();

    /** Shows the panel: slides to it (animated when a panel was shown before) and
        tells the listeners, last added first. Out of range does nothing; the panel
        already shown is only refreshed, without telling the listeners. */
    void showPanel (int index);
    void showNextPanel();
    void showPreviousPanel();

    /** Ignored out of range. */
    void setPanelTitle (int index, const juce::String& title);
    /** Empty out of range. */
    juce::String getPanelTitle (int index) const;

    /** Adds the listener once and at once tells it the shown index (-1 when none). */
    void addSlidingPanelListener (Listener* listener);
    void removeSlidingPanelListener (Listener* listener);
    void addListener (Listener* listener) { addSlidingPanelListener (listener); }
    void removeListener (Listener* listener) { removeSlidingPanelListener (listener); }

    /** Replace a navigation button: the old one is deleted, the new one (not null)
        is taken over, listened to and added as a child. */
    void setNextButton (juce::Button* button);
    void setPreviousButton (juce::Button* button);
    void setBackButton (juce::Button* button) { setPreviousButton (button); }

    /** Creates (replacing the previous one) a text button named "extraButton" with
        the text and listener; in the "BACK" bar style it sits at the bar's right end. */
    juce::Button* setExtraButton (const juce::String& text, juce::Button::Listener* listener);

    /** Takes over the component shown at the left of the title row (null for
        none); the previous one is deleted. A corner component keeps the row shown. */
    void setCornerComponent (juce::Component* component);
    void setAccessoryComponent (juce::Component* component) { setCornerComponent (component); }

    /** Milliseconds of the slide; 0 moves at once. */
    void setAnimationDuration (int milliseconds);
    /** With true, navigation buttons that do not apply and the panels not shown are
        hidden instead of disabled (a panel sliding out stays in view, disabled,
        until the slide ends). */
    void setHideInsteadOfDisable (bool hide);
    void setHideUnavailableButtons (bool hide) { setHideInsteadOfDisable (hide); }
    /** With true, the title row stays shown even with a single panel. */
    void setTitleBarAlwaysShown (bool alwaysShown);
    void setAlwaysShowTitleRow (bool alwaysShown) { setTitleBarAlwaysShown (alwaysShown); }
    void setTitleFont (const juce::Font& font);
    void setTitleJustification (juce::Justification justification);

    int getStyle() const noexcept { return style; }
    int getCurrentIndex() const noexcept { return currentIndex; }
    int getNumPanels() const noexcept { return (int) panels.size(); }
    /** -1 when no panel has that name. */
    int indexOfPanel (const juce::String& name) const;
    /** Null out of range or when the component has gone. */
    juce::Component* getPanelComponent (int index) const;
    juce::String getPanelName (int index) const;
    int getAnimationDuration() const noexcept { return animationDuration; }
    int getPanelWidth() const noexcept { return panelWidth; }
    int getPanelHeight() const noexcept { return panelHeight; }

    // Its buttons, label and dots, for owners that style them and tests that press them.
    juce::Button& getNextButton() noexcept { return *nextButton; }
    juce::Button& getPreviousButton() noexcept { return *previousButton; }
    juce::Button* getExtraButton() const noexcept { return extraButton.get(); }
    juce::Component* getCornerComponent() const noexcept { return cornerComponent.get(); }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    /** Null out of range. */
    DotButton* getDotButton (int index) const;

    void resized() override;

private:
    struct Panel
    {
        juce::WeakReference<juce::Component> component;
        std::unique_ptr<DotButton> dotButton;
        juce::String name, title;
        bool ownsComponent = false;
    };

    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    bool isValidIndex (int index) const noexcept { return index >= 0 && index < (int) panels.size(); }
    void setOn (juce::Component& c, bool on) const;
    void setPanelOn (int index, bool on);
    void hidePanelsSlidOut();
    void updateButtons();
    void renumberDots();
    void releasePanel (Panel& panel);
    void adoptButton (std::unique_ptr<juce::Button>& slot, juce::Button* button);
    juce::Rectangle<int> stripBounds() const;
    void layOutDots (juce::Rectangle<int> area);

    juce::Array<Listener*> listeners;
    std::vector<std::unique_ptr<Panel>> panels;
    int panelWidth = 0, panelHeight = 0;
    juce::Component strip;
    juce::Component viewport;
    std::unique_ptr<juce::Button> nextButton, previousButton;
    std::unique_ptr<juce::Button> extraButton;
    int currentIndex = -1;
    int dotSize = 20;
    int style;
    juce::Label titleLabel;
    int animationDuration = 300;
    bool titleBarAlwaysShown = false;
    bool hideInsteadOfDisable = false;
    std::unique_ptr<juce::Component> cornerComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlidingPanelComponent)
};
} // namespace kelt
