#include "skin/widgets/StylableCanvasComponent.h"

#include "skin/core/DataSourceBase.h"
#include "skin/widgets/TimedRepainter.h"

#include <limits>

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

/** Far beyond any screen, yet small enough that no edge computed from it overflows. */
constexpr int drawingLimit = 1 << 24;

std::array<int, 4> drawable (const std::array<int, 4>& numbers) noexcept
{
    std::array<int, 4> limited {};
    for (size_t i = 0; i < numbers.size(); ++i)
        limited[i] = juce::jlimit (-drawingLimit, drawingLimit, numbers[i]);
    return limited;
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
        const auto n = canvas_rows::drawable (parseBounds (source->getValue (i, "bounds")));
        const auto colour = juce::Colour::fromString (source->getValue (i, "colour"));

        if (command == "fillRect")
        {
            g.setColour (colour);
            g.fillRect (n[0], n[1], n[2], n[3]);
        }
        else if (command == "fillEllipse")
        {
            g.setColour (colour);
            g.fillEllipse ((float) n[0], (float) n[1], (float) n[2], (float) n[3]);
        }
        else if (command == "drawLine")
        {
            g.setColour (colour);
            g.drawLine ((float) n[0], (float) n[1], (float) n[2], (float) n[3]);
        }
        else if (command == "drawVerticalLine")
        {
            g.setColour (colour);
            g.drawVerticalLine (n[0], (float) n[1], (float) n[3]);
        }
    }
}
} // namespace sorvane
