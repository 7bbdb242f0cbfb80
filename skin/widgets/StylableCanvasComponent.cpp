#include "skin/widgets/StylableCanvasComponent.h"

#include "skin/core/DataSourceBase.h"
#include "skin/widgets/TimedRepainter.h"

#include <limits>
#include <optional>

namespace sorvane
{
namespace canvas_rows
{
bool isBoundsBreak (juce::juce_wchar c) noexcept
{
    return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/** A decimal integer after optional white space and sign, up to the first non-digit; 0
    without digits. Rows are outside input: a number beyond the int range reads as the
    nearest int rather than overflowing. */
int readInteger (juce::String::CharPointerType text, juce::String::CharPointerType end) noexcept
{
    while (text != end && juce::CharacterFunctions::isWhitespace (*text))
        ++text;

    bool negative = false;
    if (text != end && (*text == '-' || *text == '+'))
        negative = *text++ == '-';

    constexpr long long limit = (long long) std::numeric_limits<int>::max() + 1;
    long long magnitude = 0;
    for (; text != end && juce::CharacterFunctions::isDigit (*text); ++text)
        magnitude = juce::jmin (limit, magnitude * 10 + (*text - '0'));

    const auto value = negative ? -magnitude : magnitude;
    return (int) juce::jlimit ((long long) std::numeric_limits<int>::min(), (long long) std::numeric_limits<int>::max(), value);
}

/** Far beyond any screen, yet small enough that no edge computed from it overflows, in
    ints or in the rasteriser's fixed-point coordinates. */
constexpr long long drawingLimit = 1 << 20;

/** The rectangle's part within the drawing limits, its edges computed without overflow:
    rows are outside input, and an edge beyond the int range would wrap. */
juce::Rectangle<int> limitedRectangle (const std::array<int, 4>& n) noexcept
{
    const auto left = juce::jlimit (-drawingLimit, drawingLimit, (long long) n[0]);
    const auto top = juce::jlimit (-drawingLimit, drawingLimit, (long long) n[1]);
    const auto right = juce::jlimit (-drawingLimit, drawingLimit, (long long) n[0] + n[2]);
    const auto bottom = juce::jlimit (-drawingLimit, drawingLimit, (long long) n[1] + n[3]);
    return juce::Rectangle<int>::leftTopRightBottom ((int) left, (int) top, (int) juce::jmax (left, right),
                                                     (int) juce::jmax (top, bottom));
}

/** The part of the line from (x0, y0) to (x1, y1) within the drawing limits, if any:
    beyond them JUCE's rasteriser would lose the line. */
std::optional<juce::Line<float>> limitedLine (double x0, double y0, double x1, double y1) noexcept
{
    const auto limit = (double) drawingLimit;
    const auto dx = x1 - x0, dy = y1 - y0;
    double from = 0.0, to = 1.0;
    // Liang-Barsky: each side of the limits box narrows the visible span of the line.
    for (const auto& [p, q] : { std::pair { -dx, x0 + limit }, { dx, limit - x0 }, { -dy, y0 + limit }, { dy, limit - y0 } })
    {
        if (p == 0.0)
        {
            if (q < 0.0)
                return std::nullopt;
            continue;
        }
        const auto t = q / p;
        if (p < 0.0)
            from = juce::jmax (from, t);
        else
            to = juce::jmin (to, t);
    }
    if (from > to)
        return std::nullopt;
    return juce::Line<float> ((float) (x0 + from * dx), (float) (y0 + from * dy), (float) (x0 + to * dx), (float) (y0 + to * dy));
}
} // namespace canvas_rows

StylableCanvasComponent::StylableCanvasComponent() = default;
StylableCanvasComponent::~StylableCanvasComponent() = default;

//==============================================================================
void StylableCanvasComponent::initialiseFromElement (const LayoutComponentStyle& style, const juce::String&, SkinSource* skin,
                                                     ScriptHost*, const juce::XmlElement*)
{
    applyStyle (style, skin, false);
}

void StylableCanvasComponent::applyStyle (const LayoutComponentStyle&, SkinSource*, bool repaintNow)
{
    if (repaintNow)
        sorvane::requestRepaint (this);
}

void StylableCanvasComponent::dataSourceChanged (DataSourceBase& source)
{
    if (&source == getDataSource())
        sorvane::requestRepaint (this);
}

void StylableCanvasComponent::dataSourceSelectionChanged (DataSourceBase&) {}

//==============================================================================
std::array<int, 4> StylableCanvasComponent::parseBounds (const juce::String& text)
{
    std::array<int, 4> numbers {};
    auto start = text.getCharPointer();
    const auto end = start.findTerminatingNull();
    size_t index = 0;

    // Every break ends a token, so two breaks in a row make an empty token (a 0).
    for (auto p = start; index < numbers.size(); ++p)
    {
        if (p == end || canvas_rows::isBoundsBreak (*p))
        {
            numbers[index++] = canvas_rows::readInteger (start, p);
            if (p == end)
                break;
            start = p + 1;
        }
    }
    return numbers;
}

void StylableCanvasComponent::paint (juce::Graphics& g)
{
    auto* source = getDataSource();
    if (source == nullptr)
        return;

    g.fillAll (juce::Colours::black);

    // The count is read again for every row: rows may come and go while the canvas draws.
    for (int i = 0; i < source->getNumEntries(); ++i)
    {
        const auto command = source->getValue (i, DataSourceBase::defaultKey);
        const auto n = parseBounds (source->getValue (i, "bounds"));
        const auto colour = juce::Colour::fromString (source->getValue (i, "colour"));

        if (command == "fillRect")
        {
            g.setColour (colour);
            g.fillRect (canvas_rows::limitedRectangle (n));
        }
        else if (command == "fillEllipse")
        {
            g.setColour (colour);
            g.fillEllipse (canvas_rows::limitedRectangle (n).toFloat());
        }
        else if (command == "drawLine")
        {
            g.setColour (colour);
            if (const auto line = canvas_rows::limitedLine (n[0], n[1], n[2], n[3]))
                g.drawLine (*line);
        }
        else if (command == "drawVerticalLine")
        {
            g.setColour (colour);
            const auto limit = (float) canvas_rows::drawingLimit;
            g.drawVerticalLine (n[0], juce::jlimit (-limit, limit, (float) n[1]), juce::jlimit (-limit, limit, (float) n[3]));
        }
    }
}
} // namespace sorvane
