#pragma once

#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/StylableGenericComponent.h"
#include "skin/widgets/StylableImageButtonComponent.h"
#include "skin/widgets/StylableImageLinearSliderComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace sorvane
{
/** The skin's "pad": a two-dimensional controller, a styled block with one pin that the
    user drags (its "pad-pin" child element, the first child element of the pad). The pin's
    horizontal and vertical positions go out as two Normal values, and control states for
    the pad's two input addresses move the pin; the vertical axis is turned round, so 1 is
    the top.

    The pad does not talk to the control model itself. It owns two hidden linear sliders,
    one per axis, each in a layout component of its own ("fakeXSliderParent",
    "fakeYSliderParent") that carries that axis's input and output address: the script
    manager hears the sliders as it hears any skin slider and sends their values. They are
    made only when the pad element's "controlAddressIn" and "onValueChangedControlAddressOut"
    both hold exactly two ";"-separated addresses, x first.

        <pad controlAddressIn="@ctl[...];@ctl[...]" onValueChangedControlAddressOut="@ctl[...];@ctl[...]">
          <pad-pin class="pin" onLeftMouseDownControlAddressOut="@ctl[...]"/>
          <param name="onScreenMinimumProportion" value="0.5"/>
          <param name="defaultPosition" value="0.5,0.5"/>
        </pad>

    The pin is a skin button (`PadButton`) in a layout component of its own
    ("fakeButtonParent", covering the pad) that carries the pin's "controlAddressIn" and its
    left mouse-down and mouse-up outputs; a press anywhere on the pad makes the pin jump
    there and follow the mouse. Once the pad first shows inside its own layout component,
    that component takes the pin's mouse outputs too, so a press beside the pin sends them.

    Element parameters (`param` children with "name" and "value"), read once at
    initialisation, besides the block's own: "onScreenMinimumProportion" (the part of the
    pin's width and height that stays inside the pad, 0..1) and "defaultPosition" ("x,y" in
    slider terms: what a double click sets the sliders to).

    Moves made by the mouse (while its button is down on the pad or the pin) publish both
    axes; moves made by a resize update the sliders silently; moves made by control states
    leave the sliders alone.

    Threads: made, changed, painted and deleted on the message thread. `setControlState`
    may come from any thread: off the message thread the value is posted to the pad, held
    weakly, so a pad deleted meanwhile drops it. `getControlValue` may also come from any
    thread: there it compares the address with copies of the output texts kept under a lock
    and reads the sliders' stored values, touching no component. */
class StylablePadXY : public StylableGenericComponent,
                      private juce::ComponentListener
{
public:
    /** The pad's pin: a skin button the user drags inside the pad, at least
        `onScreenMinimumProportion` of its width and height staying inside. A double click
        on it is the pad's double click. Message thread. */
    class PadButton : public StylableImageButtonComponent
    {
    public:
        PadButton() = default;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void resized() override;

        void setOnScreenMinimumProportion (double proportion) noexcept { onScreenMinimumProportion = proportion; }
        double getOnScreenMinimumProportion() const noexcept { return onScreenMinimumProportion; }
        void setOwner (StylablePadXY* newOwner) noexcept { owner = newOwner; }
        StylablePadXY* getOwner() const noexcept { return owner; }
        const juce::ComponentBoundsConstrainer& getConstrainer() const noexcept { return constrainer; }

    private:
        juce::ComponentDragger dragger;
        juce::ComponentBoundsConstrainer constrainer;
        double onScreenMinimumProportion = 0.0;
        StylablePadXY* owner = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadButton)
    };

    StylablePadXY();
    ~StylablePadXY() override;

    juce::String getTypeName() const override { return "pad"; }
    bool interceptsMouseClicks() const override { return true; }

    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;
    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow) override;

    /** A Normal value for the x input address moves the pin across, one for the y input
        address (turned round) moves it up and down; anything else is not taken. Any thread. */
    bool setControlState (const control::ControlAddress& address, const control::ControlValue& value) override;
    /** The x or y slider's Normal value for that axis's output address; an untyped value
        for any other address. Any thread. */
    control::ControlValue getControlValue (const control::ControlAddress& address) const override;

    /** Moves the pin: 0 puts its left edge where only `onScreenMinimumProportion` of it is
        inside the pad, 1 its right edge likewise; the proportion is kept for resizes. The
        sliders are not told. */
    void setXProportion (double x);
    /** The same from the top down. */
    void setYProportion (double y);
    double getXProportion() const noexcept { return xProportion; }
    double getYProportion() const noexcept { return yProportion; }

    /** The pin jumps to the mouse and follows it. */
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    /** Sets each slider that has a default position to it, with notification. */
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void resized() override;

    /** True once the first child element was a "pad-pin": the pin is on the pad. */
    bool hasPin() const noexcept { return pinIsSetUp; }
    /** True when both address lists held two addresses: the sliders report. */
    bool hasAxisSliders() const noexcept { return slidersAreSetUp; }
    double getOnScreenMinimumProportion() const noexcept { return onScreenMinimumProportion; }
    /** -1 when no default position was given. */
    double getDefaultX() const noexcept { return defaultX; }
    double getDefaultY() const noexcept { return defaultY; }

    PadButton& getPin() noexcept { return pin; }
    LayoutComponent& getPinWrapper() noexcept { return pinWrapper; }
    LayoutComponent& getXSliderWrapper() noexcept { return xSliderWrapper; }
    LayoutComponent& getYSliderWrapper() noexcept { return ySliderWrapper; }
    StylableImageLinearSliderComponent& getXSlider() noexcept { return xSlider; }
    StylableImageLinearSliderComponent& getYSlider() noexcept { return ySlider; }

    static int getLiveCount() noexcept { return liveCount.load(); }

private:
    class ShowingWatcher;

    void readParameters (const juce::XmlElement& element);
    void setUpPin (const juce::XmlElement& pinElement, SkinSource* skin, ScriptHost* actions);
    void setUpAxisSliders (const juce::XmlElement& element, ScriptHost* actions);
    void rememberOutputTexts();
    /** The pin's mouse outputs go to the pad's own layout component, once, when the pad
        first shows in it. */
    void copyPinOutputsToWrapper();
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    PadButton pin;
    LayoutComponentStyle pinStyle;
    double xProportion = 0.5, yProportion = 0.5;
    double onScreenMinimumProportion = 0.0;
    bool updatingPin = false;
    LayoutComponent pinWrapper;
    LayoutComponent xSliderWrapper;
    StylableImageLinearSliderComponent xSlider;
    LayoutComponent ySliderWrapper;
    StylableImageLinearSliderComponent ySlider;
    double defaultX = -1.0, defaultY = -1.0;

    bool pinIsSetUp = false;
    bool slidersAreSetUp = false;
    bool pinOutputsCopied = false;
    std::unique_ptr<ShowingWatcher> showingWatcher;

    // Script thread (getControlValue) <- message thread: the first output text of each
    // slider's layout component, copied because the skin engine may rewrite those lists
    // (an alias bound to its canonical text) on the message thread at any time.
    mutable std::mutex outputTextLock;
    juce::String xOutputText, yOutputText;

    static std::atomic<int> liveCount;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylablePadXY)
};
} // namespace sorvane
