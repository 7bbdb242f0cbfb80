/*
 * Draws plain backgrounds and borders when no installed maker supplies a painter. A caller gets a
 * painter from make, gives it a style and a size, then paints; without a colour or a positive size
 * nothing is drawn.
 */
#include "skin/core/LayoutComponentPainter.h"

#include "skin/core/LayoutComponentStyle.h"

#include <optional>

namespace sorvane
{
namespace layout_component_painter
{
/** Fills the whole area with "background-color", or strokes its edge with "border-color". */
class PlainPainter : public LayoutComponentPainter
{
public:
    explicit PlainPainter (Kind paintedKind) : kind (paintedKind) {}

    void applyStyle (const LayoutComponentStyle& style, SkinSource*) override
    {
        const auto& colour = kind == Kind::background ? style.backgroundColor : style.borderColor;
        // Unset properties leave the earlier value alone, so a second style changes only what it
        // sets.
        if (colour.isSet)
            fill = colour.getValue();
        // A "border-top" of 0 still gives a 1 pixel stroke, and 3 gives 3; the other three sides
        // are not consulted.
        if (style.borderTop.isSet)
            thickness = juce::jmax (1, style.borderTop.getValue());
    }

    void setSize (int newWidth, int newHeight) override
    {
        width = newWidth;
        height = newHeight;
    }

    void paint (juce::Graphics& g) override
    {
        if (! fill || width <= 0 || height <= 0)
            return;
        g.setColour (*fill);
        if (kind == Kind::background)
            g.fillRect (0, 0, width, height);
        else
            g.drawRect (0, 0, width, height, thickness);
    }

private:
    const Kind kind;
    std::optional<juce::Colour> fill;
    int thickness = 1;
    int width = 0, height = 0;
};

LayoutComponentPainter::Maker& installedMaker()
{
    // Built on first use and empty until setMaker is called.
    static LayoutComponentPainter::Maker maker;
    return maker;
}
} // namespace layout_component_painter

std::unique_ptr<LayoutComponentPainter> LayoutComponentPainter::make (Kind kind)
{
    // Both an empty maker and a maker that returns null for this kind end at the plain painter.
    if (auto& maker = layout_component_painter::installedMaker())
        if (auto painter = maker (kind))
            return painter;
    return std::make_unique<layout_component_painter::PlainPainter> (kind);
}

void LayoutComponentPainter::setMaker (Maker maker)
{
    layout_component_painter::installedMaker() = std::move (maker);
}
} // namespace sorvane
