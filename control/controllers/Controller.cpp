/*
 * Draws controller icons: a custom controller's from the document read from its file, a built-in
 * one's from a document held in memory, with an emblem as a separate overlay. The icon is fetched
 * from the document's info at each draw, and a controller without a valid icon leaves its icon
 * area untouched.
 */
#include "control/controllers/Controller.h"

namespace control
{
namespace controllerdrawing
{
// The built-in emblem: a folded corner with a seal, drawn over the top right of
// a built-in controller's icon. The view box is the icon's square.
constexpr const char* builtinEmblemSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <path d="M40 0 H64 V24 Z" fill="#2b6fd6"/>
  <path d="M44 0 H64 V20 Z" fill="#4f8ff0"/>
  <circle cx="55" cy="9" r="5" fill="#ffffff"/>
  <path d="M52.5 9 L54.5 11 L58 7" fill="none" stroke="#2b6fd6" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>
</svg>
)";

// strlen leaves out the terminating null, so the parser gets just the SVG text. The result is null
// when the text cannot be read as an image, which drawOverlay checks for.
std::unique_ptr<juce::Drawable> createBuiltinEmblem()
{
    return juce::Drawable::createFromImageData (builtinEmblemSvg, std::strlen (builtinEmblemSvg));
}

constexpr auto iconPlacement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;
} // namespace controllerdrawing

Controller::~Controller() = default;

void Controller::drawOverlay (juce::Graphics&, juce::Rectangle<int>)
{
}

CustomController::CustomController (const juce::File& file, int kind, bool headerOnly) : document (file, kind, headerOnly)
{
}

CustomController::~CustomController() = default;

void CustomController::drawIcon (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto icon = document.getInfo().getIcon();
    if (icon.isValid())
        g.drawImage (icon, area.toFloat(), controllerdrawing::iconPlacement);
}

BuiltinController::BuiltinController (const void* text, size_t size)
    : document (text, size, true), emblem (controllerdrawing::createBuiltinEmblem())
{
}

BuiltinController::~BuiltinController() = default;

void BuiltinController::drawIcon (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto icon = document.getInfo().getIcon();
    // An invalid image has width and height 0, so going on would divide by zero when the scale is
    // worked out.
    if (! icon.isValid())
        return;

    const double width = area.getWidth();
    // The longer side is fitted to the area's width. In a 64 by 64 area a 128 by 64 icon gets
    // scale 0.5 and size 64 by 32, placed 0 from the left and 16 from the top.
    const double scale = width / juce::jmax (icon.getWidth(), icon.getHeight());
    const double scaledWidth = icon.getWidth() * scale;
    const double scaledHeight = icon.getHeight() * scale;
    // Both offsets from the width: the list's icon cells are square.
    const juce::Rectangle<int> target (juce::roundToInt (area.getX() + (width - scaledWidth) * 0.5),
                                       juce::roundToInt (area.getY() + (width - scaledHeight) * 0.5),
                                       juce::roundToInt (scaledWidth), juce::roundToInt (scaledHeight));
    g.drawImage (icon, target.toFloat(), controllerdrawing::iconPlacement);
}

void BuiltinController::drawOverlay (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (emblem != nullptr)
        emblem->drawWithin (g, area.toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
}
} // namespace control
