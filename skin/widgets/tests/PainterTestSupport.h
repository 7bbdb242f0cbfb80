#pragma once

#include "skin/core/SkinSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace painter_test
{
/** A skin whose images and SVG drawables are made by the test, counting each load. */
class FakeSkin final : public sorvane::SkinSource
{
public:
    FakeSkin() : sorvane::SkinSource ("fake", 0) {}

    // Adding a name again replaces its image.
    void addImage (const juce::String& name, const juce::Image& image) { images[name] = image; }
    /** A slice map given here rides on the drawable as the skin sources put it there. */
    void addSvg (const juce::String& name, const juce::String& svgText, const juce::String& sliceMap = {})
    {
        svgs[name] = svgText;
        sliceMaps[name] = sliceMap;
    }

    // Counts the request even when the name is unknown, which yields a null image. The second
    // argument is ignored.
    juce::Image getImage (const juce::String& name, int) override
    {
        ++loads;
        const auto found = images.find (name);
        return found != images.end() ? found->second : juce::Image();
    }

    // Parses the SVG text afresh on each call, so the caller owns a drawable of its own. The
    // result is null for an unknown name or for text that does not parse as XML.
    std::unique_ptr<juce::Drawable> getDrawable (const juce::String& name) override
    {
        ++loads;
        const auto found = svgs.find (name);
        if (found == svgs.end())
            return nullptr;
        const auto xml = juce::parseXML (found->second);
        auto drawable = xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
        // addSvg fills both maps under the same name, so this lookup finds an entry and adds none.
        if (drawable != nullptr && sliceMaps[name].isNotEmpty())
            drawable->getProperties().set ("slice-map", sliceMaps[name]);
        return drawable;
    }

    // This and the four overrides after it answer with nothing and leave loads unchanged.
    void getFileList (juce::StringArray&) const override {}
    juce::String readFile (const juce::String&) override { return {}; }
    juce::Image loadImage (const juce::String&) override { return {}; }
    std::unique_ptr<juce::Drawable> loadDrawable (const juce::String&) override { return nullptr; }
    std::unique_ptr<juce::InputStream> createInputStream (const juce::String&) override { return nullptr; }

    // Requests made through getImage and getDrawable, found or not. A test can compare it before
    // and after to see whether a painter asked again.
    int loads = 0;

private:
    std::map<juce::String, juce::Image> images;
    std::map<juce::String, juce::String> svgs, sliceMaps;
};

/** An image of one colour. */
inline juce::Image solidImage (int width, int height, juce::Colour colour)
{
    // The pixels start uninitialised, as the last argument is false; the clear below sets them
    // all.
    juce::Image image (juce::Image::ARGB, width, height, false);
    image.clear (image.getBounds(), colour);
    return image;
}

/** A graphics context that draws nothing and allocates nothing: it counts what it is asked
    to draw, so that the allocations of a painter alone can be counted. */
class CountingContext final : public juce::LowLevelGraphicsContext
{
public:
    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int>) override {}
    void addTransform (const juce::AffineTransform&) override {}
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    // True tells the caller that some clip area is left, so drawing goes on after any clip.
    bool clipToRectangle (const juce::Rectangle<int>&) override { return true; }
    bool clipToRectangleList (const juce::RectangleList<int>&) override { return true; }
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override {}
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>&) override { return true; }
    // A fixed square of 16384 pixels, whatever clip or origin was set, so clipping here does not
    // cause drawing to be skipped.
    juce::Rectangle<int> getClipBounds() const override { return { 0, 0, 1 << 14, 1 << 14 }; }
    bool isClipEmpty() const override { return false; }
    // Nothing is stacked, so a font set after saveState stays in force after restoreState.
    void saveState() override {}
    void restoreState() override {}
    void beginTransparencyLayer (float) override {}
    void endTransparencyLayer() override {}
    void setFill (const juce::FillType&) override {}
    void setOpacity (float) override {}
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>&, bool) override { ++fills; }
    void fillRect (const juce::Rectangle<float>&) override { ++fills; }
    // A whole list counts as one fill, however many rectangles it holds.
    void fillRectList (const juce::RectangleList<float>&) override { ++fills; }
    void fillPath (const juce::Path&, const juce::AffineTransform&) override { ++paths; }
    void drawImage (const juce::Image&, const juce::AffineTransform&) override { ++imageDraws; }
    // Lines share the counter of filled paths, so a border counts the same whichever way it is
    // drawn.
    void drawLine (const juce::Line<float>&) override { ++paths; }
    // Kept as a member because getFont returns a reference, which must outlive the call.
    void setFont (const juce::Font& newFont) override { font = newFont; }
    const juce::Font& getFont() override { return font; }
    void drawGlyph (int, const juce::AffineTransform&) override { ++glyphs; }

    int total() const noexcept { return fills + paths + imageDraws + glyphs; }
    // Clears the four counters but leaves the font as it is.
    void reset() noexcept { fills = paths = imageDraws = glyphs = 0; }

    int fills = 0, paths = 0, imageDraws = 0, glyphs = 0;

private:
    juce::Font font { 12.0f };
};
} // namespace painter_test
