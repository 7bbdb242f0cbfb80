#pragma once

#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/widgets/StylableGenericComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace juce
{
class ColourSelector;
}

namespace sorvane
{
/** Where the colour pickers report the colour chosen: a hidden text field holding the
    colour as text ("ffff0000" for opaque red, as `juce::Colour::toString` writes it), whose
    text-change event the picker raises itself towards its listeners (the script manager
    hears it as it hears any skin text field). Listeners are told from the last added to
    the first, only when the text changes, and no further once one of them deleted the
    picker. Message thread. */
class ColourTextReport
{
public:
    explicit ColourTextReport (juce::Component& picker);

    /** Null and a listener already there are ignored. */
    void addListener (juce::TextEditor::Listener* listener);
    /** Stores the text; with notify, tells the listeners when it changed. False when the
        picker was deleted by a listener. */
    bool report (const juce::String& colourText, bool notify);

    juce::TextEditor& getValueText() noexcept { return valueText; }
    const juce::TextEditor& getValueText() const noexcept { return valueText; }

private:
    juce::Component& picker;
    juce::TextEditor valueText;
    std::vector<juce::TextEditor::Listener*> listeners;
};

/** The skin's "colorpicker": a `juce::ColourSelector` (colour space, hue strip, sliders,
    swatch) filling the widget, whose colour is the widget's String control value as
    ARGB text.

    Element parameters: `param` children with a "name" ("value" is not needed) choose the
    selector's parts: "showAlphaChannel", "showColourAtTop", "showSliders",
    "showColourspace"; without any, all four show with an edge gap of 4 (0 otherwise). The
    element's text is the first colour. Style: "background-color" fills the selector,
    "color" colours its labels.

        <colorpicker onValueChanged="colourChosen">ff336699<param name="showSliders"/></colorpicker>

    Threads: made, changed, painted and deleted on the message thread. `setControlState`
    may come from any thread: off the message thread the colour is posted to the widget,
    held weakly, so one deleted meanwhile drops it. `getControlValue` may come from any
    thread and reads a locked copy of the colour, which a colour set from that thread
    replaces at once. A colour set in code reaches the listeners on a later turn of the
    message loop (the selector announces changes asynchronously). */
class StylableColorPickerComponent : public juce::Component,
                                     public juce::ChangeListener,
                                     public ComponentAdditionalBehaviour
{
public:
    StylableColorPickerComponent();
    ~StylableColorPickerComponent() override;

    juce::String getTypeName() const override { return "colorpicker"; }
    bool interceptsMouseClicks() const override { return true; }

    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;
    /** Every call makes a new look-and-feel: the colours the picker inherits, then the style's. */
    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow) override;

    /** A String value sets the selector's colour from its hexadecimal digits; other types
        are ignored. */
    bool setControlState (const control::ControlAddress& address, const control::ControlValue& value) override;
    /** A String value with the current colour as text. */
    control::ControlValue getControlValue (const control::ControlAddress& address) const override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void resized() override;

    juce::ColourSelector* getSelector() const noexcept { return selector.get(); }
    /** The selector's option flags and edge gap, as chosen by the element. */
    int getSelectorFlags() const noexcept { return selectorFlags; }
    int getSelectorEdgeGap() const noexcept { return selectorEdgeGap; }
    const juce::TextEditor& getValueText() const noexcept { return reporter.getValueText(); }
    const juce::LookAndFeel_V2* getStyleLookAndFeel() const noexcept { return lookAndFeel.get(); }

private:
    void setColourOnMessageThread (const juce::String& colourText);
    void rememberColour (const juce::String& colourText);

    std::unique_ptr<juce::ColourSelector> selector;
    ColourTextReport reporter;
    std::unique_ptr<juce::LookAndFeel_V2> lookAndFeel;
    int selectorFlags = 0, selectorEdgeGap = 0;

    // Script thread (getControlValue, setControlState) <-> message thread (every colour
    // change): the colour text, copied under the lock because juce::String copies are not
    // safe against a writer.
    mutable std::mutex colourLock;
    juce::String colourCopy;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableColorPickerComponent)
};

/** The skin's "imageColorPicker": a block (see `StylableGenericComponent`) whose
    background image is drawn on a checkerboard with a chroma key; a click or drag picks
    the key colour under the pointer, and the image is then drawn with that colour keyed
    out. The key colour is the widget's String control value as ARGB text.

    Picking needs the style's "forceHandleMouseEvents": like any block, the widget takes
    no mouse clicks by itself once wrapped.

    Script methods (`setParameter`): "setKeyColour" (colour text), the same without telling
    the listeners "setKeyColourWithoutNotifying", and "setKeyParam0" / "setKeyParam1" (the
    inner and outer key tolerance, as a number).

        <imageColorPicker class="photo" onValueChanged="keyChosen"/>
        invokeMethod ("photo", "setKeyColour", "ff00ff00");

    Threads: made, changed, painted and deleted on the message thread. `setControlState`
    may come from any thread: off the message thread the value is posted to the widget,
    held weakly, so one deleted meanwhile drops it. `getControlValue` may come from any
    thread and reads a locked copy of the key colour. */
class StylableImageColorPickerComponent : public StylableGenericComponent
{
public:
    StylableImageColorPickerComponent();
    ~StylableImageColorPickerComponent() override;

    juce::String getTypeName() const override { return "imageColorPicker"; }

    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;

    /** A String value sets the key colour and reports it, changed or not; other values are
        the block's. */
    bool setControlState (const control::ControlAddress& address, const control::ControlValue& value) override;
    /** A String value with the key colour as text. */
    control::ControlValue getControlValue (const control::ControlAddress& address) const override;
    void setParameter (const juce::String& methodName, const juce::String& argument) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

    juce::Colour getKeyColour() const noexcept { return background.getKeyColour(); }
    const juce::TextEditor& getValueText() const noexcept { return reporter.getValueText(); }

    static constexpr float defaultInnerTolerance = 0.0f;
    static constexpr float defaultOuterTolerance = 0.5f;

private:
    void pick (juce::Point<float> position);
    /** True when the colour changed. */
    bool setKeyColour (juce::Colour colour);
    /** Brings the value text and (with listeners) the listeners up to the key colour, then
        repaints. */
    void reportKeyColour (bool withListeners);

    ColourTextReport reporter;

    // Script thread (getControlValue) <- message thread (every key colour change): the
    // colour's ARGB value, one word, so no lock is needed.
    std::atomic<juce::uint32> keyColourCopy { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableImageColorPickerComponent)
};
} // namespace sorvane
