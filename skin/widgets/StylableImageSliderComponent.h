#pragma once

#include "skin/core/ComponentAdditionalBehaviour.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sorvane
{
/** What the skin's image sliders share: a `juce::Slider` (and so a tooltip client) with
    the skin behaviour, a list of listeners told after every value change, and a ghost
    value, a second value drawn half-transparent where a controller stands while it has
    not taken over the control yet.

        slider.addValueListener (&meter);              // meter.imageSliderValueChanged (slider) after each change
        slider.showGhostControlValue (0.8);            // a controller sits at 0.8 of the control

    Threads: message thread; subclasses say which of their operations may come from
    elsewhere. */
class StylableImageSliderComponent : public juce::Slider, public ComponentAdditionalBehaviour
{
public:
    class ValueListener
    {
    public:
        virtual ~ValueListener() = default;
        /** The slider's value changed (whatever moved it); the listener may delete the slider. */
        virtual void imageSliderValueChanged (StylableImageSliderComponent& slider) = 0;
    };

    StylableImageSliderComponent() = default;
    ~StylableImageSliderComponent() override = default;

    void addValueListener (ValueListener* listener) { valueListeners.addIfNotAlreadyThere (listener); }
    void removeValueListener (ValueListener* listener) { valueListeners.removeAllInstancesOf (listener); }

    /** A value in the slider's range, snapped and limited as the slider limits its own. */
    virtual void setGhostValue (double newGhostValue) = 0;
    virtual double getGhostValue() const = 0;

    /** The ghost at a control's Normal value (0..1), mapped as the slider maps its control
        state; the script manager calls it when a controller's take-over value arrives. */
    virtual void showGhostControlValue (double normal);

    bool interceptsMouseClicks() const override { return true; }

protected:
    /** Tells the value listeners, last added first; false when one of them deleted the slider. */
    bool callValueListeners();

private:
    juce::Array<ValueListener*> valueListeners;

    JUCE_DECLARE_NON_COPYABLE (StylableImageSliderComponent)
};
} // namespace sorvane
