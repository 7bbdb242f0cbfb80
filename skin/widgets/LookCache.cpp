/*
 * Paints a component through stored images of its looks, so that a look painted once is afterwards
 * drawn from pixels. A paint asks the client for a key, finds or renders the look for that key and
 * draws its pieces at the context's physical scale; without a key, or when an image could not
 * stand in for the component, it paints directly. The stored looks share one size and one scale,
 * and a change of either drops them. Repaint requests take a separate path that leaves the looks
 * alone: they go on to JUCE or join a timed batch.
 */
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
        // paintEntireComponent does not go through the cached component image, so this call does
        // not lead back into paint.
        owner.paintEntireComponent (g, false);
        return;
    }

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto& look = lookFor (*key, bounds.expanded (margin) * scale, scale);
    // The caller saved the graphics state: the colour only sets the images' opacity.
    g.setColour (juce::Colours::black);
    // The image begins `margin` units left of and above the widget, so at scale 2 the widget's
    // origin is image pixel (4, 4). A piece at (4, 4) is translated to (0, 0), then scaled by 0.5,
    // which puts one image pixel on one physical pixel.
    for (const auto& piece : look.pieces)
        g.drawImageTransformed (piece.image, juce::AffineTransform::translation ((float) piece.position.x - (float) margin * scale,
                                                                                 (float) piece.position.y - (float) margin * scale)
                                                 .scaled (1.0f / scale));
}

std::vector<LookCache::Look::Piece> LookCache::cutIntoPieces (const juce::Image& image)
{
    // Only what the look covers is drawn; of that, the longest band of rows that it covers
    // opaquely from its left to its right end is copied rather than blended, which is the
    // most of a pad's pixels.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto alphaAt = [&pixels] (int x, int y) { return reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y))->getAlpha(); };

    int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (alphaAt (x, y) != 0)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = y;
            }
    // A fully transparent look yields no pieces; lookFor still stores it, so its key is found next
    // time and nothing is painted again.
    if (right < 0)
        return {};
    const auto covered = juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);

    int bandTop = 0, bandRows = 0;
    for (int y = covered.getY(), runTop = y, run = 0; y < covered.getBottom(); ++y)
    {
        auto opaque = true;
        for (int x = covered.getX(); x < covered.getRight() && opaque; ++x)
            opaque = alphaAt (x, y) == 255;
        run = opaque ? run + 1 : 0;
        if (run == 1)
            runTop = y;
        // Strictly longer, so the first of two equal runs stays. With rows 3 to 4 and 6 to 9
        // opaque, the band is rows 3 to 4 until row 8 makes the second run longer; it then starts
        // at 6 and ends with 4 rows.
        if (run > bandRows)
        {
            bandRows = run;
            bandTop = runTop;
        }
    }

    std::vector<Look::Piece> pieces;
    if (bandRows == 0)
    {
        pieces.push_back ({ image.getClippedImage (covered), covered.getPosition() });
        return pieces;
    }

    const auto addPiece = [&] (juce::Rectangle<int> area, bool opaque)
    {
        if (area.isEmpty())
            return;
        // The clipped image refers to the pixels of the whole one, while the conversion to RGB
        // makes a copy. Dropping the alpha loses nothing there, because each pixel of the band has
        // alpha 255.
        auto piece = image.getClippedImage (area);
        pieces.push_back ({ opaque ? piece.convertedToFormat (juce::Image::RGB) : piece, area.getPosition() });
    };
    const auto band = covered.withTop (bandTop).withHeight (bandRows);
    addPiece (covered.withBottom (band.getY()), false);
    addPiece (band, true);
    addPiece (covered.withTop (band.getBottom()), false);
    return pieces;
}

const LookCache::Look& LookCache::lookFor (Key key, juce::Rectangle<int> imageBounds, float scale)
{
    // Looks are searched by key alone, so those made for another size or scale must go before the
    // search or they would match.
    if (imageBounds != lookBounds || scale != lookScale)
    {
        looks.clear();
        lookBounds = imageBounds;
        lookScale = scale;
    }

    const auto found = std::find_if (looks.begin(), looks.end(), [key] (const Look& look) { return look.key == key; });
    if (found != looks.end())
        return *found;

    if ((int) looks.size() >= maxLooks)
        looks.clear();

    juce::Image image (juce::Image::ARGB, imageBounds.getWidth(), imageBounds.getHeight(), true);
    {
        // The block ends the drawing before cutIntoPieces reads the pixels. The scale is set
        // before the origin, so the margin counts in widget units: 4 pixels at scale 2.
        juce::Graphics imageGraphics (image);
        imageGraphics.addTransform (juce::AffineTransform::scale (scale));
        imageGraphics.setOrigin ({ margin, margin });
        owner.paintEntireComponent (imageGraphics, true);
    }
    ++looksPainted;
    looks.push_back ({ key, cutIntoPieces (image) });
    return looks.back();
}

bool LookCache::invalidateAll()
{
    // True lets JUCE carry the repaint on towards the window; false stops it here.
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
