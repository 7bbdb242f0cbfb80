#pragma once

#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/LayoutProperties.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <mutex>

namespace sorvane
{
/*  The widgets of elements whose style has "debug" on: the factory looks such an element
    up under "debug-" + its name, and these answer with plain, unskinned JUCE controls that
    keep the skinned widgets' control bindings and script-manager events. A page can so be
    checked for layout and wiring without its images.

    Threads: made, changed, painted and deleted on the message thread. `setControlState`
    may come from any thread: off the message thread the value is kept for
    `getControlValue` at once and posted to the message thread, holding the widget weakly
    (one deleted meanwhile is skipped); the caller keeps the widget alive while its call
    lasts. `getControlValue` may come from any thread and reads that kept copy there. */

/** "debug-block": a box filled with its style's "background-color", or with a new random
    opaque colour at every paint when the style has none, labelled with its component name
    and size in the middle and its name in each corner, in the fill's contrasting colour.

        StylableDebugComponent block;
        block.setName ("mixer");
        block.initialiseFromElement (style, {}, skin, nullptr, &element);

    A script's background colour shows only once a style with "background-color" was
    applied: until then the block keeps its random colours. It takes no mouse clicks. */
class StylableDebugComponent : public juce::Component,
                               public ComponentAdditionalBehaviour
{
public:
    StylableDebugComponent();
    ~StylableDebugComponent() override;

    juce::String getTypeName() const override { return "debug-block"; }

    /** Only applies the style: the element's text is not shown, the name is. */
    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;
    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow) override;
    /** Takes the colour expression as the fill, shown while the style gives a colour. */
    void setBackgroundColor (const juce::String& colourText) override;

    void paint (juce::Graphics& g) override;

    bool hasStyleColour() const noexcept { return hasColour; }
    juce::Colour getColour() const noexcept { return colour.getValue(); }
    /** The colour the last paint filled the block with. */
    juce::Colour getLastFillColour() const noexcept { return lastFill; }

private:
    bool hasColour = false;
    LayoutColor colour { juce::Colours::transparentBlack };
    juce::Colour lastFill;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableDebugComponent)
};

/** "debug-button": a text button showing the element's text. Its control value is the
    toggle state (a Logic value); a String state becomes its text. The script manager hears
    its clicks as a button listener. */
class StylableDebugButtonComponent : public juce::TextButton,
                                     public ComponentAdditionalBehaviour
{
public:
    StylableDebugButtonComponent();
    ~StylableDebugButtonComponent() override;

    juce::String getTypeName() const override { return "debug-button"; }
    bool interceptsMouseClicks() const override { return true; }

    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;
    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow) override;

    juce::String getText() const override { return getButtonText(); }
    void setText (const juce::String& newText) override { setButtonText (newText); }

    /** String: the text (empty for a value without one); Logic: the toggle state, without
        notification. Other types are ignored. */
    bool setControlState (const control::ControlAddress& address, const control::ControlValue& value) override;
    /** A Logic value with the toggle state. */
    control::ControlValue getControlValue (const control::ControlAddress& address) const override;

protected:
    void clicked() override;

private:
    void applyControlState (const control::ControlValue& value);

    // Script or control thread (getControlValue) <- message thread and posting threads.
    std::atomic<bool> toggleCopy { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableDebugButtonComponent)
};

/** The debug slider: a JUCE slider without a text box over JUCE's default range (0 to 10,
    continuous), its control value the Normal proportion of its travel. Its style follows
    the element's name: "slider-vertical" makes it vertical, "slider-rotary" rotary, any
    other name horizontal (a "debug-" before the name is passed over). The script manager
    hears its changes as a slider listener.

    Its own type name is "debugSliderComponent"; the factory makes the three variants below,
    which differ only in their type name and their style before initialisation. */
class StylableDebugSliderComponent : public juce::Slider,
                                     public ComponentAdditionalBehaviour
{
public:
    StylableDebugSliderComponent();
    ~StylableDebugSliderComponent() override;

    juce::String getTypeName() const override { return "debugSliderComponent"; }
    bool interceptsMouseClicks() const override { return true; }

    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;
    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow) override;

    /** A number (Normal, Real, Polar, Integer, or Logic as 0 or 1) taken as the proportion
        of the travel, limited to 0 ... 1, without notification. Other types and numbers
        that are not finite are ignored. */
    bool setControlState (const control::ControlAddress& address, const control::ControlValue& value) override;
    /** A Normal value with the proportion of the travel. */
    control::ControlValue getControlValue (const control::ControlAddress& address) const override;

    /** The slider style an element of that name gets. */
    static juce::Slider::SliderStyle styleForElementName (const juce::String& elementName);

protected:
    void valueChanged() override;

private:
    void applyProportion (double proportion);

    // Script or control thread (getControlValue) <- message thread and posting threads.
    std::atomic<double> proportionCopy { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableDebugSliderComponent)
};

/** "debug-slider-horizontal". */
class StylableDebugSliderComponentHorizontal : public StylableDebugSliderComponent
{
public:
    StylableDebugSliderComponentHorizontal() { setSliderStyle (juce::Slider::LinearHorizontal); }
    juce::String getTypeName() const override { return "debug-slider-horizontal"; }
};

/** "debug-slider-vertical". */
class StylableDebugSliderComponentVertical : public StylableDebugSliderComponent
{
public:
    StylableDebugSliderComponentVertical() { setSliderStyle (juce::Slider::LinearVertical); }
    juce::String getTypeName() const override { return "debug-slider-vertical"; }
};

/** "debug-slider-rotary". */
class StylableDebugSliderComponentRotary : public StylableDebugSliderComponent
{
public:
    StylableDebugSliderComponentRotary() { setSliderStyle (juce::Slider::Rotary); }
    juce::String getTypeName() const override { return "debug-slider-rotary"; }
};

/** "debug-edit": a plain text editor that starts with the element's text (telling its
    listeners), its control value a String with the text. The script manager hears it as
    a text-editor listener. */
class StylableDebugEditComponent : public juce::TextEditor,
                                   public ComponentAdditionalBehaviour
{
public:
    StylableDebugEditComponent();
    ~StylableDebugEditComponent() override;

    juce::String getTypeName() const override { return "debug-edit"; }
    bool interceptsMouseClicks() const override { return true; }
    // The editor's own text calls; the skin's text property keeps the mix-in's defaults.
    using juce::TextEditor::getText;
    using juce::TextEditor::setText;

    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;
    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow) override;

    /** String: the text, without change message. Other types are ignored. */
    bool setControlState (const control::ControlAddress& address, const control::ControlValue& value) override;
    /** A String value with the text. */
    control::ControlValue getControlValue (const control::ControlAddress& address) const override;

private:
    void showText (const juce::String& newText, bool sendChangeMessage);
    void rememberText (const juce::String& text);

    // Script or control thread (getControlValue) <- message thread and posting threads:
    // juce::String copies are not safe against a writer, so the copy is taken under a lock.
    mutable std::mutex textLock;
    juce::String textCopy;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableDebugEditComponent)
};
} // namespace sorvane
