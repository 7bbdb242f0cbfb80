#pragma once

#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/LayoutProperties.h"
#include "skin/core/TemplatedText.h"
#include "skin/widgets/BackgroundPainter.h"
#include "skin/widgets/BorderPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <vector>

namespace core
{
class TimerSource;
}

namespace sorvane
{
/** The skin's "progress": shows a value between 0 and 1, or an activity animation while it
    has none, in one of fifteen drawing styles (spinner, bar waves, sine wave, ring, pies,
    level meters with peak hold, clock faces with beat segments, lines).

    Control states drive it: a Normal value sets the progress, a Logic value the active look,
    and a String value shows or hides the drawing by comparison with the "stringControlValue"
    parameter (which may hold template arguments).

        StylableProgressComponent meter;
        meter.initialiseFromElement (style, {}, skin, nullptr, &element);  // param style="VumeterV"
        meter.setControlState (address, control::ControlValue::normal (0.7));

    A value only marks the widget for animation: it joins the shared timer (`MutualisedTimer`)
    and on the next tick leaves it and asks for one repaint, in the timed repainter's next
    batch, so a fast control stream costs one repaint per tick, drawn with the page's others. Time (animations, phasors, peak hold) is read from the timer
    source in force when the widget was made.

    Threads: made, changed, painted and deleted on the message thread. `setControlState`
    may come from any thread: off the message thread the value is posted to the message
    thread through the shared `StateDelivery`, holding the widget weakly (one deleted meanwhile is skipped); the caller keeps
    the widget alive while its call lasts. */
class StylableProgressComponent : public juce::Component,
                                  public ComponentAdditionalBehaviour,
                                  private juce::Timer
{
public:
    enum Style
    {
        spinner = 0,
        waveBar,
        sinusoid,
        circle,
        pie,
        squarePie,
        vumeterH,
        vumeterV,
        clock,
        clockWithActiveFirstBeat,
        clockWithInactiveHandStyle,
        clockWithoutHand,
        line,
        terminatedLine,
        terminatedArrow
    };

    /** The style a text names (exact comparison); any other text is the spinner. */
    static int styleFromText (const juce::String& text);

    /** A phase that runs from 0 to 1 `frequency` times a second, from `phase` at `start`. */
    struct Phasor
    {
        double start = 0.0;  // milliseconds on the widget's clock
        double phase = 0.0;
        double offset = 0.0;
        double frequency = 0.0;  // cycles per second

        double getPhase (double nowMs) const;
        /** Keeps the phase continuous across the change: restarts from the phase reached now. */
        void setFrequency (double newFrequency, double nowMs);
    };

    /** A level meter colour, for levels from `min` to `max`. */
    struct ColourRange
    {
        float min = 0.0f, max = 0.0f;
        juce::Colour colour;
    };

    static constexpr int maxBarCount = 128;
    static constexpr double initialFrequency = 2.0;
    /** How long a level meter's peak stays drawn, fading, in milliseconds. */
    static constexpr double peakHoldMs = 1000.0;
    /** How long the window system's answer whether a window is minimised is used again. */
    static constexpr double minimisedAnswerMs = 500.0;

    StylableProgressComponent();
    ~StylableProgressComponent() override;

    juce::String getTypeName() const override { return "progress"; }

    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;
    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow) override;

    bool applyTemplateArguments (const juce::StringPairArray& arguments) override;
    bool hasTemplateArguments() const override;
    void addTemplateArgumentNames (juce::StringArray& names) const override;

    /** Normal, String (with a "stringControlValue") and Logic values; true when taken.
        Off the message thread the value is posted and the answer is true. */
    bool setControlState (const control::ControlAddress& address, const control::ControlValue& value) override;

    /** "style", "barCount", "minBarHeight", "barTimeOffset", "barPeriod", "clearColors" and
        "color" ("min:0.5;max:0.8;value:ff00ff00"); other names change nothing. */
    void setParameter (const juce::String& methodName, const juce::String& argument) override;

    void setStyle (const juce::String& styleText);
    /** Up to `maxBarCount`; a larger count is 1. */
    void setBarCount (int newCount);
    void setMinBarHeight (int newHeight) noexcept { minBarHeight = newHeight; }
    void setBarTimeOffset (int newOffsetMs) noexcept { barTimeOffset = newOffsetMs; }
    /** Milliseconds; also sets both phasors to 1000 / period cycles a second. A period that
        is not a positive number changes nothing. */
    void setBarPeriod (double newPeriodMs);
    void addColourRange (const ColourRange& range);
    void clearColourRanges();

    int getStyle() const noexcept { return style; }
    int getBarCount() const noexcept { return barCount; }
    int getMinBarHeight() const noexcept { return minBarHeight; }
    int getBarTimeOffset() const noexcept { return barTimeOffset; }
    double getBarPeriod() const noexcept { return barPeriod; }
    double getValue() const noexcept { return value; }
    bool isActive() const noexcept { return active; }
    bool isShown() const noexcept { return shown; }
    /** Whether the widget waits for the shared timer's next tick to repaint. */
    bool isAnimating() const noexcept { return animating; }
    /** Whether the shared timer ticks this widget (only while it animates). */
    bool isTickedBySharedTimer() const;
    const Phasor& getPhasor (int index) const { return phasors[(size_t) juce::jlimit (0, 1, index)]; }
    const std::vector<ColourRange>& getColourRanges() const noexcept { return colourRanges; }
    double getPeakValue() const noexcept { return peakValue; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void readParameters (const juce::XmlElement& element);
    void setStringControlValue (const juce::String& text);
    /** Whether the widget is on screen, as `isShowing` answers, asking the window system
        whether the window is minimised at most once every `minimisedAnswerMs`. */
    bool isOnScreen() const;
    void startAnimating();
    void timerCallback() override;
    void requestRepaint();
    void rebuildPaths();
    bool isClockStyle() const noexcept { return style >= clock && style <= clockWithoutHand; }
    double now() const;
    /** The progress a style draws: `value`, or the activity phase while there is none. */
    double progressOrPhase (double nowMs) const;

    void drawStyle (juce::Graphics& g, double nowMs);
    void drawSpinner (juce::Graphics& g, double nowMs) const;
    void drawWaveBars (juce::Graphics& g, double nowMs) const;
    void drawSinusoid (juce::Graphics& g, double nowMs) const;
    void drawCircle (juce::Graphics& g, double nowMs) const;
    void drawPie (juce::Graphics& g, double nowMs) const;
    void drawLevelMeter (juce::Graphics& g, double nowMs);
    void drawClock (juce::Graphics& g, double nowMs) const;
    void drawLine (juce::Graphics& g, double nowMs) const;
    juce::Rectangle<float> getDrawingSquare() const;

    int style = spinner;
    int barCount = -1;
    int minBarHeight = 0;
    int barTimeOffset = 50;
    double barPeriod = 0.1;
    double value = -2.0;
    bool active = false;
    bool shown = true;
    bool animating = false;
    core::TimerSource& timeSource;
    // [0] drives "WaveBar", [1] every other animated style.
    std::array<Phasor, 2> phasors;

    std::vector<ColourRange> colourRanges;
    double peakValue = -1.0, lastValue = -1.0;
    double peakTimeMs = 0.0;  // on the widget's clock, so that tests can age a peak

    TemplatedText stringControlValue;
    std::optional<control::ControlValue> stringControlValueState;
    juce::String lastString;
    bool stringReceived = false;

    juce::Path handPath, segmentsPath;

    LayoutColor backgroundColour, colour, overColour, activeColour, activeOverColour, disabledColour,
        activeDisabledColour;
    BorderPainter border;
    BackgroundPainter background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableProgressComponent)
};
} // namespace sorvane
