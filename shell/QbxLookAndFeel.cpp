#include "shell/QbxLookAndFeel.h"

#include "skin/core/LookAndFeelCache.h"

namespace quelbrane_program
{
namespace
{
constexpr float buttonCornerSize = 5.0f;
constexpr float pressedOrHoveredOutline = 1.2f;
constexpr float disabledOutline = 0.4f;
// A connected edge runs on into its neighbour, so it keeps almost no gap whatever the outline.
constexpr float connectedEdgeInset = 0.1f;
constexpr float buttonShadeAmount = 0.4f;

const juce::Colour tickBoxFill (0xffffffff);
const juce::Colour tickBoxOutline (0xff000000);
const juce::Colour disabledTick (0xff808080);
constexpr float hoverOutlineAlpha = 0.2f;
} // namespace

QbxLookAndFeel::~QbxLookAndFeel()
{
    // Without creating it: at shutdown the cache may already be gone.
    if (auto* cache = sorvane::LookAndFeelCache::getInstanceWithoutCreating())
        cache->forgetLookAndFeel (*this);
}

void QbxLookAndFeel::playAlertSound() {}

void QbxLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();
    const auto enabled = button.isEnabled();
    const auto outlined = enabled && (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown);

    const auto thickness = enabled ? (outlined ? pressedOrHoveredOutline : 0.0f) : disabledOutline;
    const auto half = thickness * 0.5f;
    const auto left = button.isConnectedOnLeft() ? connectedEdgeInset : half;
    const auto right = button.isConnectedOnRight() ? connectedEdgeInset : half;
    const auto top = button.isConnectedOnTop() ? connectedEdgeInset : half;
    const auto bottom = button.isConnectedOnBottom() ? connectedEdgeInset : half;
    const juce::Rectangle<float> area (left, top, width - left - right, height - top - bottom);

    g.setColour (shouldDrawButtonAsDown ? backgroundColour.darker (buttonShadeAmount) : backgroundColour);
    g.fillRoundedRectangle (area, buttonCornerSize);

    if (outlined)
    {
        g.setColour (backgroundColour.brighter (buttonShadeAmount));
        g.drawRoundedRectangle (area, buttonCornerSize, thickness);
    }
}

void QbxLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                  bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted, bool)
{
    // Drawn in an 8 x 8 unit square scaled onto the area: the box takes its lower left
    // three quarters, which leaves room for the label and lines the box up with its text.
    juce::Path box;
    box.addRoundedRectangle (0.0f, 2.0f, 6.0f, 6.0f, 1.0f);
    const auto toArea = juce::AffineTransform::scale (w / 8.0f, h / 8.0f).translated (x, y);

    g.setColour (tickBoxFill);
    g.fillPath (box, toArea);
    g.setColour (tickBoxOutline);
    g.strokePath (box, juce::PathStrokeType (1.0f), toArea);

    if (shouldDrawButtonAsHighlighted)
    {
        g.setColour (tickBoxOutline.withAlpha (hoverOutlineAlpha));
        g.strokePath (box, juce::PathStrokeType (3.0f), toArea);
    }

    if (ticked)
    {
        juce::Path tick;
        tick.startNewSubPath (1.5f, 4.5f);
        tick.lineTo (3.0f, 6.0f);
        tick.lineTo (4.5f, 2.8f);
        g.setColour (isEnabled ? component.findColour (juce::ToggleButton::textColourId) : disabledTick);
        g.strokePath (tick, juce::PathStrokeType (3.0f), toArea);
    }
}
} // namespace quelbrane_program
