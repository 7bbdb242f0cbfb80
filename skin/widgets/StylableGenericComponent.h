#pragma once

#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/TemplatedText.h"
#include "skin/widgets/BackgroundPainter.h"
#include "skin/widgets/BorderPainter.h"
#include "skin/widgets/TextPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <mutex>

namespace core
{
class TimerSource;
}

namespace sorvane
{
/** The skin's "block": a styled box with a text, the element most of a page is made of
    (the page body too). It paints its background, text and border with the shared
    painters, frames every text it shows with a prefix and a suffix ("preunit", "unit"),
    shows numeric control values with a number of decimals, may bind its background image
    to template arguments, and flashes white for a moment when a trigger arrives.

    Element parameters (`param` children with "name" and "value"), read once when the
    widget initialises: "unit", "preunit", "numberOfDecimalPlaces", "background-image"
    (with a templated "enabled" condition: the image shows unless it reads "false"),
    "tooltipText", "dynamicTooltipText".

        StylableGenericComponent block;
        block.initialiseFromElement (style, "Tempo", skin, nullptr, &element);
        block.setControlState (address, control::ControlValue::real (120.0));  // "120.00 bpm"

    The flash is ticked by the shared timer (`MutualisedTimer`) and lasts until the first
    tick at least `flashDurationMs` after the trigger, on the clock of the timer source in
    force when the widget was made; then the widget leaves the shared timer.

    Threads: made, changed, painted and deleted on the message thread. `setControlState`
    may come from any thread: off the message thread the value is posted to the message
    thread holding the widget weakly (a widget deleted meanwhile is skipped); the caller
    keeps the widget alive while its call lasts.
    `getControlValue` may also come from any thread and reads a locked copy of the text. */
class StylableGenericComponent : public juce::Component,
                                 public juce::SettableTooltipClient,
                                 public ComponentAdditionalBehaviour,
                                 private juce::Timer
{
public:
    static constexpr int flashDurationMs = 50;
    static constexpr int defaultDecimalPlaces = 2;

    StylableGenericComponent();
    ~StylableGenericComponent() override;

    juce::String getTypeName() const override { return "block"; }

    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow) override;
    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;

    /** The text as it is drawn, preunit and unit included. */
    juce::String getText() const override;
    /** Shows preunit + text + unit. */
    void setText (const juce::String& newText) override;

    void setBackgroundColor (const juce::String& colourText) override;
    void setBackgroundColorActive (const juce::String& colourText) override;
    void setBackgroundOverlayColor (const juce::String& colourText) override;
    void setBackgroundOverlayColorActive (const juce::String& colourText) override;
    void setBorderColor (const juce::String& colourText) override;
    void setBorderColorOver (const juce::String& colourText) override;

    bool applyTemplateArguments (const juce::StringPairArray& arguments) override;
    bool hasTemplateArguments() const override;
    void addTemplateArgumentNames (juce::StringArray& names) const override;

    void dataSourceChanged (DataSourceBase& source) override;
    void dataSourceSelectionChanged (DataSourceBase& source) override;

    bool setControlState (const control::ControlAddress& address, const control::ControlValue& value) override;
    control::ControlValue getControlValue (const control::ControlAddress& address) const override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    bool isFlashing() const noexcept { return flashing; }
    /** Whether the shared timer ticks this widget (only while it flashes). */
    bool isTickedBySharedTimer() const;
    int getNumberOfDecimalPlaces() const noexcept { return numberOfDecimalPlaces; }
    const juce::String& getUnit() const noexcept { return unit; }
    const juce::String& getPreunit() const noexcept { return preunit; }

    /** The text a control value shows, before preunit and unit frame it; an empty text for
        a Logic, Trigger or untyped value. */
    static juce::String formatValue (const control::ControlValue& value, int decimalPlaces);

    static int getLiveCount() noexcept { return liveCount.load(); }

protected:
    void requestRepaint();

    TextPainter text;
    BorderPainter border;
    BackgroundPainter background;

private:
    void readParameters (const juce::XmlElement& element);
    /** True when the background painter's image changed. */
    bool bindBackgroundImage();
    bool backgroundImageShown() const;
    void startFlash();
    void timerCallback() override;
    void showText (const juce::String& framed);
    void rememberShownText();
    void clipToBorder (juce::Graphics& g) const;

    SkinSource* skin = nullptr;
    bool widthFollowsText = false;
    int lastTextWidth = -1;
    int numberOfDecimalPlaces = defaultDecimalPlaces;
    juce::String unit, preunit;
    bool dynamicTooltip = false;
    bool flashing = false;
    double flashStartMs = 0.0;
    core::TimerSource& clock;

    TemplatedText backgroundImageName, backgroundImageCondition;

    // Script thread (getControlValue) <- message thread (showText): the displayed text,
    // copied under the lock because juce::String copies are not safe against a writer.
    mutable std::mutex shownTextLock;
    juce::String shownText;

    static std::atomic<int> liveCount;

    JUCE_DECLARE_NON_COPYABLE (StylableGenericComponent)
};
} // namespace sorvane
