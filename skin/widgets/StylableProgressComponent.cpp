/*
 * Draws a skinnable progress or activity indicator as a spinner, bars, sine wave, ring, pie, level
 * meter, clock or line, chosen by a style number. Parameters come from the skin's XML or by name
 * at run time; control values arrive through setControlState, which passes calls from other
 * threads on to the message thread. A change worth drawing puts the widget on the shared timer,
 * whose next tick takes it off again and asks for one repaint. A value of -1 lets the drawings
 * that show progress run on a phasor instead. Clock shapes are cached paths, to be rebuilt
 * whenever style, bar count or size changes.
 */
#include "skin/widgets/StylableProgressComponent.h"

#include "foundation/core/TimerSource.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/MutualisedTimer.h"
#include "skin/widgets/StateDelivery.h"
#include "skin/widgets/TimedRepainter.h"

#include <cmath>

namespace sorvane
{
namespace
{
// The machine epsilon of a double: a new value that differs by no more than this counts as
// unchanged and starts no redraw.
constexpr double valueTolerance = 2.220446049250313e-16;
constexpr float fullTurn = juce::MathConstants<float>::twoPi;
// A twelfth of a turn in radians, so the spinner's twelve spokes close the circle exactly.
constexpr float spokeAngle = 0.5235988f;
// Despite its name this is the length of the arc that is drawn, 330 degrees; the gap is the 30
// degrees left over.
constexpr float circleGapAngle = 5.759586691856384f;

/** The integer nearest to x, halves away from zero. */
int nearestInt (double x) { return (int) std::lround (x); }

/** The first set colour of the two, or nothing. */
const LayoutColor* firstSetColour (const LayoutColor& preferred, const LayoutColor& fallback)
{
    // The pointer refers to the caller's own colour, so it must not outlive the style it was taken
    // from.
    if (preferred.isSet)
        return &preferred;
    return fallback.isSet ? &fallback : nullptr;
}

// Reads a range packed in one string, such as "min:0.2;max:0.6;value:...", with its parts in any
// order. Unknown keys are skipped, and a key that is absent leaves that field of the range at its
// default.
StylableProgressComponent::ColourRange parseColourRange (const juce::String& argument)
{
    StylableProgressComponent::ColourRange range;
    for (const auto& part : juce::StringArray::fromTokens (argument, ";", {}))
    {
        const auto key = part.upToFirstOccurrenceOf (":", false, false).trim();
        // The text runs from the first colon to the end of the part, so a colour may itself
        // contain colons but not a semicolon. A part without a colon gives empty text, which reads
        // as 0 for min and max.
        const auto text = part.fromFirstOccurrenceOf (":", false, false).trim();
        if (key == "min")
            range.min = text.getFloatValue();
        else if (key == "max")
            range.max = text.getFloatValue();
        else if (key == "value")
            range.colour = LayoutColor::parse (text);
    }
    return range;
}
} // namespace

// Turns a skin's style name into the number that drawStyle switches on. The match is exact, case
// included, and any other text gives the spinner.
int StylableProgressComponent::styleFromText (const juce::String& text)
{
    // The position in this table plus one is the style number, so the order must follow the style
    // constants: "WaveBar" gives 1, "Circle" gives 3. A new name belongs at the place of its
    // constant.
    static const char* const names[] = { "WaveBar",
                                         "Sinusoid",
                                         "Circle",
                                         "Pie",
                                         "SquarePie",
                                         "VumeterH",
                                         "VumeterV",
                                         "Clock",
                                         "ClockWithActiveFirstBeat",
                                         "ClockWithInactiveHandStyle",
                                         "ClockWithoutHand",
                                         "Line",
                                         "TerminatedLine",
                                         "TerminatedArrow" };
    for (int i = 0; i < (int) std::size (names); ++i)
        if (text == names[i])
            return i + 1;
    return spinner;
}

//==============================================================================
double StylableProgressComponent::Phasor::getPhase (double nowMs) const
{
    // A start still to come, or a frequency of zero, holds the phase where it is; zero would also
    // divide by zero below.
    if (start > nowMs || frequency == 0.0)
        return phase;
    const auto period = 1000.0 / frequency;
    // Offset and phase are shares of a cycle and become milliseconds here. At 2 Hz the period is
    // 500 ms; with phase 0.25, offset 0 and 200 ms elapsed, 200 + 125 = 325 ms, which gives 0.65.
    const auto cycled = std::fmod ((nowMs - start) + period * (offset + phase), period);
    return juce::jlimit (0.0, 1.0, cycled / period);
}

void StylableProgressComponent::Phasor::setFrequency (double newFrequency, double nowMs)
{
    // The phase reached so far has to be read before start and frequency are overwritten, as
    // getPhase uses both. With an offset of zero the motion then carries on from the same point at
    // the new speed instead of jumping.
    phase = getPhase (nowMs);
    start = nowMs;
    frequency = newFrequency;
}

//==============================================================================
StylableProgressComponent::StylableProgressComponent() : timeSource (core::TimerSource::getCurrent())
{
    // Values and repaints for this widget may be posted from other threads, which take weak
    // references to it: the anchor has to exist before they do.
    TimedRepainter::prepareForRequests (*this);
    // The phasors start together at one frequency. now() reads timeSource, which the initialiser
    // list has already bound.
    for (auto& phasor : phasors)
        phasor.setFrequency (initialFrequency, now());
}

// A change may still be waiting for its tick, and the shared timer must not call a widget that is
// gone.
StylableProgressComponent::~StylableProgressComponent()
{
    MutualisedTimer::unregisterTimer (*this);
}

double StylableProgressComponent::now() const
{
    return timeSource.getMillisecondCounterHiRes();
}

//==============================================================================
void StylableProgressComponent::initialiseFromElement (const LayoutComponentStyle& newStyle, const juce::String&,
                                                       SkinSource* skin, ScriptHost*, const juce::XmlElement* element)
{
    // Without an element the parameters keep their present values and only the style is applied.
    if (element != nullptr)
        readParameters (*element);
    applyStyle (newStyle, skin, false);
}

// Applies the param children in document order. Entries that lack a name or a value are skipped,
// and unknown names are ignored. Each "color" entry appends one range, so their order here is the
// order in which drawLevelMeter stacks them.
void StylableProgressComponent::readParameters (const juce::XmlElement& element)
{
    for (const auto* param : element.getChildWithTagNameIterator ("param"))
    {
        if (! param->hasAttribute ("name") || ! param->hasAttribute ("value"))
            continue;
        const auto name = param->getStringAttribute ("name");
        const auto text = param->getStringAttribute ("value");

        if (name == "style")
            setStyle (text);
        else if (name == "isActive")
            active = param->getBoolAttribute ("value");
        else if (name == "barCount")
            setBarCount (text.getIntValue());
        else if (name == "minBarHeight")
            setMinBarHeight (text.getIntValue());
        else if (name == "barTimeOffset")
            setBarTimeOffset (text.getIntValue());
        else if (name == "barPeriod")
            setBarPeriod (param->getDoubleAttribute ("value", 0.0));
        else if (name == "color")
            addColourRange ({ (float) param->getDoubleAttribute ("min", 0.0), (float) param->getDoubleAttribute ("max", 0.0),
                              LayoutColor::parse (text) });
        else if (name == "stringControlValue")
            setStringControlValue (text);
    }
}

// Sets the string that makes the drawing visible. The text may hold template arguments, so it is
// kept in stringControlValue, while the state holds the text as it currently resolves, ready for
// comparison in setControlState.
void StylableProgressComponent::setStringControlValue (const juce::String& text)
{
    stringControlValue.setText (text);
    stringControlValueState = control::ControlValue::string (stringControlValue.getText());
}

// Takes over colours, border and background from the style. The pointers from firstSetColour are
// used at once, while newStyle is alive. Initialisation passes false for repaintNow and so asks
// for no repaint.
void StylableProgressComponent::applyStyle (const LayoutComponentStyle& newStyle, SkinSource* skin, bool repaintNow)
{
    backgroundColour = newStyle.backgroundColor;
    colour = newStyle.color;
    overColour = newStyle.colorOver;
    activeColour = newStyle.colorActive;
    activeOverColour = newStyle.colorActiveOver;
    // The disabled looks fall back on the over looks, and keep what they had without either.
    if (const auto* source = firstSetColour (newStyle.colorDisabled, newStyle.colorOver))
        disabledColour = *source;
    if (const auto* source = firstSetColour (newStyle.colorActiveDisabled, newStyle.colorActiveOver))
        activeDisabledColour = *source;

    border.applyStyle (newStyle);
    background.applyStyle (newStyle, skin);

    if (repaintNow)
        requestRepaint();
}

//==============================================================================
bool StylableProgressComponent::applyTemplateArguments (const juce::StringPairArray& arguments)
{
    // Without argument names the text cannot change, so the compared state stays valid as it is.
    if (! stringControlValue.hasArgumentNames())
        return false;

    const auto before = stringControlValue.getText();
    stringControlValue.setArguments (arguments);
    // The state has to be refreshed before the last string is replayed below, since
    // setControlState compares against it. If the last string was "b" and the text now resolves to
    // "b", the drawing appears without a new control value. The return value tells whether the
    // resolved text changed, not whether the visibility did.
    stringControlValueState = control::ControlValue::string (stringControlValue.getText());

    // Before any string came there is nothing to compare: the drawing keeps its visibility.
    if (stringReceived)
        setControlState ({}, control::ControlValue::string (lastString));
    return stringControlValue.getText() != before;
}

bool StylableProgressComponent::hasTemplateArguments() const
{
    return stringControlValue.hasArgumentNames();
}

void StylableProgressComponent::addTemplateArgumentNames (juce::StringArray& names) const
{
    names.addArray (stringControlValue.getArgumentNames());
}

//==============================================================================
bool StylableProgressComponent::setControlState (const control::ControlAddress& address, const control::ControlValue& newValue)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Script or engine thread -> message thread: every field here is read by paint on
        // the message thread, so the value travels by copy, with the states of the other
        // widgets, and is applied there; the widget is held weakly (its anchor was made at
        // construction), so one deleted meanwhile is skipped.
        StateDelivery::getInstance().post (*this, [] (juce::Component& widget, const control::ControlAddress& posted,
                                                      const control::ControlValue& postedValue)
        {
            static_cast<StylableProgressComponent&> (widget).setControlState (posted, postedValue);
        }, address, newValue);
        // The answer is true before the value has been examined: the posted call judges it later,
        // and its result is dropped.
        return true;
    }

    if (newValue.isNormal())
    {
        // Normal values lie in 0..1; a NaN fails the comparison and is never taken.
        const auto normal = newValue.getNormal();
        if (std::abs (normal - value) > valueTolerance)
        {
            // The value is stored even off screen, where only the timer is spared; the next paint
            // reads the current value.
            value = normal;
            if (isOnScreen())
                startAnimating();
        }
        return true;
    }

    if (stringControlValueState.has_value() && newValue.isString())
    {
        const auto string = newValue.getString();
        // The drawing shows only while the received string equals the expected one. A repeat that
        // leaves the visibility as it was starts no redraw.
        const auto nowShown = string == stringControlValueState->getString();
        if (nowShown != shown)
        {
            shown = nowShown;
            startAnimating();
        }
        // Kept even when nothing changed on screen, because applyTemplateArguments compares it
        // again once the expected text resolves differently.
        lastString = string;
        stringReceived = true;
        return true;
    }

    if (newValue.isLogic())
    {
        // The active flag selects between the active and disabled colours of the clock and line
        // drawings.
        active = newValue.getLogic();
        startAnimating();
        requestRepaint();
        return true;
    }
    return false;
}

bool StylableProgressComponent::isOnScreen() const
{
    // As juce::Component::isShowing, whose last question, whether the window is minimised,
    // is a round trip to the window system: for meters fed fast streams that would be one
    // per value. The answer is kept a while for the window asked about last. An answer out
    // of date costs at most the repaints of a minimised window, or a value drawn only when
    // the window shows again, which repaints it whole: the value is taken all the same.
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    // A component that is in no window has no peer, and then nothing can be drawn.
    auto* peer = getPeer();
    if (peer == nullptr)
        return false;

    struct Answer
    {
        juce::uint32 peerId = 0;
        double askedMs = 0.0;
        bool minimised = false;
    };
    // One answer serves every widget of this class, so many meters in one window share a single
    // question. Widgets in two windows updated by turns replace each other's answer and ask again
    // each time.
    static Answer last;  // message thread only
    const auto nowMs = juce::Time::getMillisecondCounterHiRes();
    // The window is compared by its id rather than its pointer, as a later window could reuse the
    // address. The last test asks again should the clock read earlier than the stored time.
    if (last.peerId != peer->getUniqueID() || nowMs - last.askedMs >= minimisedAnswerMs || nowMs < last.askedMs)
        last = { peer->getUniqueID(), nowMs, peer->isMinimised() };
    return ! last.minimised;
}

// Leaves the repaint to the shared timer's next tick, so a fast stream of values does not cause a
// repaint for each one. timerCallback ends the registration, and the widget stays on the timer
// only as long as changes keep coming.
void StylableProgressComponent::startAnimating()
{
    animating = true;
    MutualisedTimer::registerTimer (*this);
}

bool StylableProgressComponent::isTickedBySharedTimer() const
{
    return MutualisedTimer::getInstance().isRegistered (*this);
}

void StylableProgressComponent::timerCallback()
{
    // One tick, one repaint: every value that came since the last tick is drawn at once,
    // by the next batch, with the other widgets of the page rather than at a moment of its own.
    animating = false;
    MutualisedTimer::unregisterTimer (*this);
    sorvane::requestRepaint (this, true);
}

void StylableProgressComponent::requestRepaint()
{
    sorvane::requestRepaint (this);
}

//==============================================================================
void StylableProgressComponent::setParameter (const juce::String& methodName, const juce::String& argument)
{
    if (methodName == "style")
        setStyle (argument);
    else if (methodName == "barCount")
        setBarCount (argument.getIntValue());
    else if (methodName == "minBarHeight")
        setMinBarHeight (argument.getIntValue());
    else if (methodName == "barTimeOffset")
        setBarTimeOffset (argument.getIntValue());
    else if (methodName == "barPeriod")
        setBarPeriod (argument.getDoubleValue());
    else if (methodName == "clearColors")
        clearColourRanges();
    else if (methodName == "color")
        addColourRange (parseColourRange (argument));

    // Asked for here once, since the setters above only store values and rebuild paths.
    requestRepaint();
}

void StylableProgressComponent::setStyle (const juce::String& styleText)
{
    style = styleFromText (styleText);
    rebuildPaths();
}

void StylableProgressComponent::setBarCount (int newCount)
{
    // A count above the maximum becomes 1 rather than the maximum. Zero and negative counts pass
    // through: the wave bars then choose a number from the width, and the clock has no segments.
    barCount = newCount <= maxBarCount ? newCount : 1;
    rebuildPaths();
}

void StylableProgressComponent::setBarPeriod (double newPeriodMs)
{
    // A period of zero or less (an unreadable parameter reads as 0) has no frequency.
    if (! std::isfinite (newPeriodMs) || newPeriodMs <= 0.0)
        return;

    barPeriod = newPeriodMs;
    // The time is read once so that all phasors restart from the same instant and stay in step. A
    // period of 500 ms gives a frequency of 2 per second.
    const auto nowMs = now();
    for (auto& phasor : phasors)
        phasor.setFrequency (1000.0 / barPeriod, nowMs);
    rebuildPaths();
}

// Ranges are neither sorted nor checked for overlap; the order of the calls decides how
// drawLevelMeter stacks them.
void StylableProgressComponent::addColourRange (const ColourRange& range)
{
    colourRanges.push_back (range);
}

void StylableProgressComponent::clearColourRanges()
{
    colourRanges.clear();
}

//==============================================================================
void StylableProgressComponent::resized()
{
    border.setSize (getWidth(), getHeight());
    background.setSize (getWidth(), getHeight());
    rebuildPaths();
}

// The largest square that fits, centred in the bounds, so rings, pies and clocks stay round in a
// widget of any proportions.
juce::Rectangle<float> StylableProgressComponent::getDrawingSquare() const
{
    const auto m = (float) juce::jmin (getWidth(), getHeight());
    return getLocalBounds().toFloat().withSizeKeepingCentre (m, m);
}

// Rebuilds the clock's hand and segments, which depend on style, bar count and size; a setter that
// changes one of these must end here, or drawClock paints old shapes. Other styles leave both
// paths empty.
void StylableProgressComponent::rebuildPaths()
{
    handPath.clear();
    segmentsPath.clear();
    if (! isClockStyle())
        return;

    const auto square = getDrawingSquare();
    const auto m = square.getWidth();
    const auto centre = square.getCentre();

    if (style != clockWithoutHand)
    {
        // A hub a quarter of the square wide, with a hand reaching 0.3 of the square up from the
        // centre. It points to twelve o'clock, where pie angles start too, so drawClock can turn
        // it by the progress angle directly.
        handPath.addEllipse (juce::Rectangle<float> (m / 4.0f, m / 4.0f).withCentre (centre));
        handPath.addRectangle (centre.x - 0.05f * m, centre.y - 0.3f * m, 0.1f * m, 0.3f * m);
    }

    // Each segment starts 0.05 radians late and ends 0.1 early, which leaves 0.15 between
    // neighbours. The hole takes 0.8 of the diameter, so they form a thin ring. drawClock repeats
    // these numbers for its highlight, and both must change together. With a count of zero the
    // loop does not run, and nothing is divided by it.
    for (int i = 0; i < barCount; ++i)
        segmentsPath.addPieSegment (square, fullTurn * (float) i / (float) barCount + 0.05f,
                                    fullTurn * (float) (i + 1) / (float) barCount - 0.1f, 0.8f);
}

//==============================================================================
void StylableProgressComponent::paint (juce::Graphics& g)
{
    // JUCE saves and restores the graphics state around paint, so the clip ends here.
    if (border.hasBorder())
        border.clipToOutline (g);

    if (backgroundColour.isSet)
    {
        g.setColour (backgroundColour.getValue());
        g.fillRect (getLocalBounds());
    }

    background.paint (g);

    // Only the drawing depends on the control string: background and border are painted even while
    // it is hidden. The time is read once here, so that all parts of a frame agree.
    if (shown)
        drawStyle (g, now());

    if (border.hasBorder())
        border.paint (g);
}

// A negative value means that no progress is known, and the phasor then sweeps from 0 to 1 over
// and over in its place.
double StylableProgressComponent::progressOrPhase (double nowMs) const
{
    return value < 0.0 ? phasors[1].getPhase (nowMs) : value;
}

// Not const, because the level meter records its peak while it paints.
void StylableProgressComponent::drawStyle (juce::Graphics& g, double nowMs)
{
    switch (style)
    {
        case waveBar:    drawWaveBars (g, nowMs); break;
        case sinusoid:   drawSinusoid (g, nowMs); break;
        case circle:     drawCircle (g, nowMs); break;
        case pie:
        case squarePie:  drawPie (g, nowMs); break;
        case vumeterH:
        case vumeterV:   drawLevelMeter (g, nowMs); break;
        case clock:
        case clockWithActiveFirstBeat:
        case clockWithInactiveHandStyle:
        case clockWithoutHand: drawClock (g, nowMs); break;
        case line:
        case terminatedLine:
        case terminatedArrow: drawLine (g, nowMs); break;
        default:         drawSpinner (g, nowMs); break;
    }
}

void StylableProgressComponent::drawSpinner (juce::Graphics& g, double nowMs) const
{
    // Spokes run from 0.4 d to d from the centre and are 0.15 d thick, so the whole figure spans
    // 0.8 of the shorter side.
    const auto d = 0.4f * (float) juce::jmin (getWidth(), getHeight());
    const auto e = 0.15f * d;
    const auto centre = getLocalBounds().toFloat().getCentre();
    // The step advances every 100 ms, so one round takes 1.2 seconds.
    const auto step = (int) (((juce::int64) nowMs / 100) % 12);
    const auto baseAlpha = colour.getValue().getFloatAlpha();

    juce::Path spoke;
    spoke.addRoundedRectangle (0.4f * d, -0.5f * e, 0.6f * d, e, 0.5f * e);

    for (int i = 0; i < 12; ++i)
    {
        // The spoke just behind the step is brightest and the one at the step faintest. At step 3,
        // spoke 2 gets 12/12, spoke 1 gets 11/12 and spoke 3 only 1/12. The share scales the
        // colour's own alpha, so a translucent colour stays translucent.
        const auto share = (float) ((i - step + 12) % 12 + 1) / 12.0f;
        g.setColour (colour.getValue().withAlpha (baseAlpha * share));
        g.fillPath (spoke, juce::AffineTransform::rotation ((float) i * spokeAngle).translated (centre));
    }
}

void StylableProgressComponent::drawWaveBars (juce::Graphics& g, double nowMs) const
{
    const auto w = getWidth(), h = getHeight();
    // A count below 1 means automatic, about one bar every 6 pixels: a width of 100 gives 17 bars.
    const auto n = barCount >= 1 ? barCount : nearestInt (w / 6.0);
    if (n < 1)
        return;

    // One pixel of each bar's share is the gap. With 17 bars in 100 pixels, 100 / 17 - 1 is cut to
    // 4; the row covers 17 * 5 - 1 = 84 pixels and starts at 8, which centres it.
    const auto barWidth = (int) ((double) w / n - 1.0);
    const auto firstX = nearestInt ((w - n * (barWidth + 1) + 1) / 2.0);
    g.setColour (colour.getValue());

    for (int k = 0; k < n; ++k)
    {
        // Each bar reads the same phasor at a slightly later time, and this makes the wave travel
        // along the row.
        const auto q = phasors[0].getPhase (nowMs + (double) k * barTimeOffset);
        // Folds the phase into a triangle, up to 1 at mid-cycle and back to 0: phases 0.25 and
        // 0.75 both give half the height.
        const auto level = q < 0.5 ? 2.0 * q : 2.0 - 2.0 * q;
        const auto barHeight = juce::jmax (minBarHeight, nearestInt (level * h));
        g.fillRect (firstX + k * (barWidth + 1), (int) ((h - barHeight) / 2.0), barWidth, barHeight);
    }
}

void StylableProgressComponent::drawSinusoid (juce::Graphics& g, double nowMs) const
{
    const auto w = getWidth(), h = getHeight();
    const auto b = nearestInt (0.2 * h);
    const auto c = b + 1;
    // The margins leave room for the pulsing circles at the right end. At a height of 50, b is 10,
    // c is 11, top is 6 + 2 = 8 and span is 35, so the wave moves between 8 and 43.
    const auto top = (int) (nearestInt (0.5 * c) + 2);
    const auto span = nearestInt (h - b - 1 - 4);
    const auto length = (int) (w - nearestInt (0.5 * c) - 2);
    if (length <= 0)
        return;

    juce::Path wave;
    float lastY = 0.0f;
    for (int x = 0; x < length; x += 4)
    {
        // Across the length the angle gains barCount full turns, one wave for each. Time adds one
        // radian per barPeriod, so a full cycle takes about 6.28 periods.
        const auto angle = nowMs / barPeriod + barCount * x * juce::MathConstants<double>::twoPi / length;
        lastY = (float) (int) (top + std::sin (angle) * span / 2.0 + span / 2.0);
        if (x == 0)
            wave.startNewSubPath ((float) x, lastY);
        else
            wave.lineTo ((float) x, lastY);
    }

    g.setColour (colour.getValue());
    g.strokePath (wave, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    for (int i = 0; i < 3; ++i)
    {
        // Each circle grows from nothing to c pixels once a second. Adding multiples of pi shifts
        // the fractional parts by about 0.14 and 0.28, so the three are never in step; they centre
        // on the height of the wave's last point.
        const auto s = nowMs / 1000.0 + i * juce::MathConstants<double>::pi;
        const auto diameter = (float) (int) ((s - std::floor (s)) * c);
        g.setColour (colour.getValue().withAlpha (0.4f + 0.3f * (float) i));
        g.drawEllipse (juce::Rectangle<float> (diameter, diameter).withCentre ({ (float) length, lastY }), 2.0f);
    }
}

void StylableProgressComponent::drawCircle (juce::Graphics& g, double nowMs) const
{
    juce::Path ring;
    if (value < 0.0)
    {
        // Without a known progress an arc of fixed length circles round; otherwise the ring grows
        // clockwise from the top.
        const auto from = fullTurn * (float) phasors[1].getPhase (nowMs);
        ring.addPieSegment (getDrawingSquare(), from, from + circleGapAngle, 0.9f);
    }
    else
    {
        ring.addPieSegment (getDrawingSquare(), 0.0f, fullTurn * (float) value, 0.9f);
    }
    g.setColour (colour.getValue());
    g.fillPath (ring);
}

void StylableProgressComponent::drawPie (juce::Graphics& g, double nowMs) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The square pie is a pie twice the size whose square corners are the component's bounds.
    const auto area = style == squarePie ? juce::Rectangle<float> (-w / 2.0f, -h / 2.0f, 2.0f * w, 2.0f * h)
                                         : getDrawingSquare();
    juce::Path slice;
    slice.addPieSegment (area, 0.0f, fullTurn * (float) progressOrPhase (nowMs), 0.0f);
    g.setColour (colour.getValue());
    g.fillPath (slice);
}

// Fills the meter up to the level, in one colour or in stacked ranges, then adds a fading line at
// the recent peak. Peak and last level are updated by painting itself, so they follow the levels
// that were drawn, not every value received.
void StylableProgressComponent::drawLevelMeter (juce::Graphics& g, double nowMs)
{
    const auto level = value == -1.0 ? phasors[1].getPhase (nowMs) : value;
    if (level <= 0.0)
        return;

    // Any rise over the last drawn level restarts the peak, even below the old one: after 0.8 and
    // 0.3, a level of 0.4 moves the peak to 0.4. While the level falls or holds, the peak stays
    // and ages.
    if (level > peakValue || level > lastValue)
    {
        peakValue = level;
        peakTimeMs = nowMs;
    }
    lastValue = level;

    const auto vertical = style == vumeterV;
    const auto w = getWidth(), h = getHeight();
    const auto length = vertical ? h : w;

    // A stretch of the meter from `from` to `to` (shares of its length), from the bottom or the left.
    auto fillShare = [&] (double from, double to)
    {
        // Both ends are rounded from shares of the whole length, not from a width, so neighbouring
        // stretches meet without a gap or an overlap.
        const auto start = nearestInt (from * length), end = nearestInt (to * length);
        if (vertical)
            g.fillRect (0, h - end, w, end - start);
        else
            g.fillRect (start, 0, end - start, h);
    };

    auto peakColour = std::optional<juce::Colour>();
    if (colourRanges.empty())
    {
        g.setColour (colour.getValue());
        fillShare (0.0, level);
        peakColour = colour.getValue();
    }
    else
    {
        auto remaining = level;
        auto stacked = 0.0;
        for (const auto& range : colourRanges)
        {
            // A range's min decides only whether it takes part; its place follows from the ranges
            // before it. With 0 to 0.6 and 0.6 to 1 at level 0.8, the first fills 0 to 0.6 and
            // leaves 0.2, which the second draws from 0.6 to 0.8.
            if (range.min > level)
                continue;
            // A range whose max lies below its min adds nothing.
            const auto share = juce::jmax (0.0, juce::jmin (remaining, (double) range.max - range.min));
            g.setColour (range.colour);
            fillShare (stacked, stacked + share);
            stacked += share;
            remaining -= share;
        }
        // The first range that holds the peak gives its colour. Max is exclusive, so where two
        // ranges meet the upper one is taken.
        for (const auto& range : colourRanges)
            if (range.min <= peakValue && peakValue < range.max)
            {
                peakColour = range.colour;
                break;
            }
    }

    const auto age = nowMs - peakTimeMs;
    if (! peakColour.has_value() || age > peakHoldMs)
        return;

    // The line goes from opaque to invisible over the hold time; halfway through, its alpha is
    // 0.5.
    const auto fade = (float) juce::jmax (0.0, 1.0 - age / peakHoldMs);
    g.setColour (peakColour->brighter (0.7f).withAlpha (fade));
    // The peak line is the last pixel the peak's fill would cover.
    const auto peakEnd = nearestInt (peakValue * length);
    if (vertical)
        g.fillRect (0, juce::jlimit (0, h - 1, h - peakEnd), w, 1);
    else
        g.fillRect (juce::jlimit (0, w - 1, peakEnd - 1), 0, 1, h);
}

void StylableProgressComponent::drawClock (juce::Graphics& g, double nowMs) const
{
    // The cached ring of all segments goes down first, and the highlighted one is painted over it.
    g.setColour (active ? overColour.getValue() : disabledColour.getValue());
    g.fillPath (segmentsPath);

    if (style == clockWithoutHand)
        return;

    const auto f = fullTurn * (float) progressOrPhase (nowMs);
    // Without segments there is none to highlight, and the hand never passes the first.
    auto held = 0;
    if (barCount > 0)
    {
        const auto segmentAngle = fullTurn / (float) barCount;
        // A full turn belongs to the last segment.
        held = juce::jlimit (0, barCount - 1, (int) std::floor (f / segmentAngle));

        juce::Path segment;
        segment.addPieSegment (getDrawingSquare(), segmentAngle * (float) held + 0.05f,
                               segmentAngle * (float) (held + 1) - 0.1f, 0.8f);
        g.setColour (active ? activeOverColour.getValue() : activeDisabledColour.getValue());
        g.fillPath (segment);
    }

    auto handColour = activeColour.getValue();
    if (style == clockWithInactiveHandStyle && ! active)
        handColour = colour.getValue();
    // In this style the hand has its active colour only during the first segment and the plain
    // colour in the others.
    if (style == clockWithActiveFirstBeat && held > 0)
        handColour = colour.getValue();

    const auto centre = getDrawingSquare().getCentre();
    g.setColour (handColour);
    g.fillPath (handPath, juce::AffineTransform::rotation (f, centre.x, centre.y));
}

void StylableProgressComponent::drawLine (juce::Graphics& g, double nowMs) const
{
    const auto w = getWidth(), h = getHeight();
    // The thickness c sets the whole layout. At 200 by 50 it is 4: the track starts at 5 and is
    // 190 long, ending at 195, and the end bars cover 0 to 4 and 196 to 200, a pixel away on
    // either side.
    const auto c = juce::jmax (2, nearestInt (0.08 * h));
    const auto e = juce::jmax (0, w - 2 * c - 2);
    const auto trackX = c + 1;
    const auto trackTop = nearestInt (h / 2.0 - c / 2.0);
    const auto centreY = (float) trackTop + (float) c / 2.0f;
    const auto trackColour = active ? overColour.getValue() : disabledColour.getValue();

    juce::Path arrow;
    if (style == terminatedArrow)
        arrow.addArrow ({ (float) trackX, centreY, (float) (trackX + e), centreY }, (float) c, 3.0f * (float) c,
                        3.0f * (float) c);

    g.setColour (trackColour);
    if (style == terminatedArrow)
        g.fillPath (arrow);
    else
        g.fillRect (trackX, trackTop, e, c);

    if (style != line)
    {
        // The end bars take the track's colour: they frame it.
        const auto barTop = nearestInt (centreY - 1.5 * c);
        g.fillRect (0, barTop, c, 3 * c);
        g.fillRect (w - c, barTop, c, 3 * c);
    }

    const auto progress = progressOrPhase (nowMs);
    if (progress <= 0.0)
        return;

    // Cut to whole pixels, so the filled part never runs past the share reached: half of 190 gives
    // 95.
    const auto done = (int) (e * progress);
    g.setColour (active ? activeOverColour.getValue() : activeDisabledColour.getValue());
    if (style == terminatedArrow)
    {
        // The same arrow is painted again through a clip as wide as the progress, so its head
        // fills gradually and keeps its shape. The saved state ends the clip with this block;
        // otherwise it would also cut the border that paint draws afterwards.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (trackX, 0, done, h);
        g.fillPath (arrow);
    }
    else
    {
        g.fillRect (trackX, trackTop, done, c);
    }
}
} // namespace sorvane
