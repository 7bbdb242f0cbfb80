#include "skin/widgets/LookCache.h"

#include "skin/widgets/TimedRepainter.h"

#include <algorithm>

namespace sorvane
{
LookCache::LookCache (juce::Component& ownerToDraw, Client& clientToAsk) : owner (ownerToDraw), client (clientToAsk)
{
}

void LookCache::clear()
{
    looks.clear();
}

bool LookCache::canDrawFromImage() const
{
    // What paintEntireComponent would add around the widget's own paint (its children, an
    // effect, a transparency layer) or a resampling transform would not be in the image.
    if (owner.getNumChildComponents() > 0 || owner.getComponentEffect() != nullptr || owner.getAlpha() < 1.0f)
        return false;
    for (auto* c = &owner; c != nullptr; c = c->getParentComponent())
        if (c->isTransformed())
            return false;
    return true;
}

void LookCache::paint (juce::Graphics& g)
{
    const auto key = canDrawFromImage() ? client.getLookKey() : std::nullopt;
    const auto bounds = owner.getLocalBounds();
    if (! key.has_value() || bounds.isEmpty())
    {
        owner.paintEntireComponent (g, false);
        return;
    }

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto& image = imageFor (*key, bounds.expanded (margin) * scale, scale);
    // The caller saved the graphics state: the colour only sets the image's opacity.
    g.setColour (juce::Colours::black);
    g.drawImageTransformed (image, juce::AffineTransform::translation ((float) -margin * scale, (float) -margin * scale)
                                       .scaled (1.0f / scale));
}

const juce::Image& LookCache::imageFor (Key key, juce::Rectangle<int> imageBounds, float scale)
{
    if (imageBounds != lookBounds || scale != lookScale)
    {
        looks.clear();
        lookBounds = imageBounds;
        lookScale = scale;
    }

    const auto found = std::find_if (looks.begin(), looks.end(), [key] (const Look& look) { return look.key == key; });
    if (found != looks.end())
        return found->image;

    if ((int) looks.size() >= maxLooks)
        looks.clear();

    juce::Image image (juce::Image::ARGB, imageBounds.getWidth(), imageBounds.getHeight(), true);
    {
        juce::Graphics imageGraphics (image);
        imageGraphics.addTransform (juce::AffineTransform::scale (scale));
        imageGraphics.setOrigin ({ margin, margin });
        owner.paintEntireComponent (imageGraphics, true);
    }
    ++looksPainted;
    looks.push_back ({ key, std::move (image) });
    return looks.back().image;
}

bool LookCache::invalidateAll()
{
    if (! client.isBatchingRepaints())
        return true;
    // The batch repaints the whole widget, with whatever it shows by then.
    TimedRepainter::getInstance().requestRepaint (owner, true);
    return false;
}

bool LookCache::invalidate (const juce::Rectangle<int>&)
{
    return invalidateAll();
}

void LookCache::releaseResources()
{
    clear();
}
} // namespace sorvane
