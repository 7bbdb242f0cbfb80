#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
class ColourSelector;
} // namespace juce

namespace kelt
{
/** A borderless desktop window that holds one content component, stays glued
    to an anchor component and, with a hide delay, hides itself that long after
    the mouse has left both it and the anchor.

    Placements of the top-left corner: 0 unchanged, 1 on the anchor, 2 above,
    3 below, 4 left of, 5 right of it. Size modes: 0 own size, 1 the anchor's
    width, 2 its height, 3 both. Neither anchor nor content is owned.
    Message thread only. */
class PopupComponent : public juce::Component,
                       private juce::ComponentListener,
                       private juce::Timer
{
public:
    PopupComponent();
    ~PopupComponent() override;

    void setContent (juce::Component* newContent);
    void setAnchor (int newPlacement, juce::Component* newAnchor, int newSizeMode);
    void setHideDelay (int milliseconds) noexcept { hideDelay = milliseconds; }

    void reposition();
    void show();
    void hide();
    bool isPopupShowing() const noexcept { return showing; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** What the hide timer does; public so its decision can be driven directly. */
    void timerCallback() override { hide(); }
    using juce::Timer::isTimerRunning;

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override { reposition(); }
    void componentBeingDeleted (juce::Component& c) override;
    void listenToAnchor (bool on);
    bool isInsidePopupOrAnchor (juce::Point<int> screenPosition) const;

    bool showing = false;
    int hideDelay = 0;
    int placement = 0;
    int sizeMode = 0;
    juce::Component* anchor = nullptr;
    juce::Component* anchorTopLevel = nullptr;
    juce::Component* content = nullptr;
};

/** A colour swatch over a checkerboard, so transparency shows; optionally
    with the colour's "#AARRGGBB" (or "#RRGGBB") text. */
class ColourDisplay : public juce::Component
{
public:
    explicit ColourDisplay (juce::Colour c = {}) : colour (c) {}

    void setColour (juce::Colour c);
    juce::Colour getColour() const noexcept { return colour; }
    void setShowsAlpha (bool on) { showsAlpha = on; repaint(); }
    void setShowsText (bool on) { showsText = on; repaint(); }

    /** The text shown with showsText: alpha first only when alpha is shown. */
    juce::String getColourText() const;

    void paint (juce::Graphics& g) override;

private:
    bool showsAlpha = true;
    bool showsText = false;
    juce::Colour colour;
};

/** A colour swatch that opens a JUCE colour selector in a pop-up below it
    when clicked. Without alpha every colour it takes is made opaque. Tells
    its change listeners (asynchronously) whenever its colour changes.
    Message thread only. */
class PopupColourSelector : public juce::Component,
                            public juce::ChangeListener,
                            public juce::ChangeBroadcaster
{
public:
    PopupColourSelector (bool withoutAlpha, juce::Colour initialColour);
    ~PopupColourSelector() override;

    void setColour (juce::Colour newColour, bool updateSelector);
    juce::Colour getColour() const noexcept { return colour; }
    bool isPopupShowing() const noexcept { return popup != nullptr && popup->isPopupShowing(); }

    ColourDisplay& getDisplay() noexcept { return display; }
    juce::ColourSelector* getSelector() const noexcept { return selector.get(); }
    PopupComponent* getPopup() const noexcept { return popup.get(); }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void openPopup();

    bool alphaShown;
    juce::Colour colour;
    ColourDisplay display;
    std::unique_ptr<juce::ColourSelector> selector;
    std::unique_ptr<PopupComponent> popup;
};
} // namespace kelt
