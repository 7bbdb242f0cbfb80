/*
 * Prepares and paints a widget background in layers: an optional checkerboard, a fill, one image,
 * then an overlay colour. Setters store style, size and state, then refresh what depends on them;
 * image and key changes run through rebuildKeyedImages into rebuildSlicePieces, while colour and
 * size changes run through rebuildGradients into rebuildFills. The choose functions turn the
 * active and over flags into a fill, an image state and an overlay, and paint draws from the
 * prepared results. Images have to be in place before a slice map is set, because the grid is
 * measured from the current image. ButtonPainter reuses all this with a style's button properties.
 */
#include "skin/widgets/BackgroundPainter.h"

#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/SkinSource.h"

#include <cmath>

namespace sorvane
{
std::atomic<int> BackgroundPainter::liveCount { 0 };
// A ButtonPainter raises both counters, since its base constructor runs as well.
std::atomic<int> ButtonPainter::liveButtonCount { 0 };

namespace
{
// A position in the chroma plane: both axes run from 0 to 1 in steps of 1/255, with greys near
// 0.5.
struct ChromaPoint
{
    float cb, cr;
};

/** Cb and Cr of a colour, each kept as a byte, as the keyed images store them. */
ChromaPoint chromaOf (juce::Colour c) noexcept
{
    const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    // Rounding to a byte and back makes the distance match stored chroma. Pure green gives cb
    // 0.1687, which becomes 43/255, and cr 0.0813, which becomes 21/255.
    const auto asByteFraction = [] (float v) { return (float) juce::jlimit (0, 255, juce::roundToInt (v * 255.0f)) / 255.0f; };
    return { asByteFraction (-0.1687f * r - 0.3313f * g + 0.5f * b + 0.5f),
             asByteFraction (0.5f * r - 0.4187f * g - 0.0813f * b + 0.5f) };
}

// Moves the source corner to the origin, scales, then moves to the target corner. From (10, 0, 20,
// 20) to (100, 50, 40, 40) the point (15, 10) becomes (5, 10), then (10, 20), then (110, 70). The
// source must have a width and height above zero, because both are divisors.
juce::AffineTransform mapping (juce::Rectangle<float> from, juce::Rectangle<float> to)
{
    return juce::AffineTransform::translation (-from.getX(), -from.getY())
        .scaled (to.getWidth() / from.getWidth(), to.getHeight() / from.getHeight())
        .translated (to.getX(), to.getY());
}

// One name decides for all four states: the normal one, or the active one when normal is empty.
// With both empty the answer is false, so a set with only over images loads as bitmaps.
bool namesDrawables (const juce::String& normal, const juce::String& active)
{
    const auto& name = normal.isNotEmpty() ? normal : active;
    return name.endsWithIgnoreCase ("svg") || name.containsChar ('?');
}

juce::FillType colourFillFor (const LayoutColor& c, float opacity)
{
    return juce::FillType (c.getValue().withMultipliedAlpha (opacity));
}

juce::FillType gradientFillFor (const std::optional<juce::ColourGradient>& gradient, float opacity)
{
    if (! gradient.has_value())
        return {};
    // The stored gradient stays unfaded, so opacity changes don't build up: fading it in place at
    // 0.5 twice would leave 0.25.
    auto copy = *gradient;
    copy.multiplyOpacity (opacity);
    return juce::FillType (copy);
}
} // namespace

float chromaKeyFactor (juce::Colour pixel, juce::Colour key, float innerTolerance, float outerTolerance) noexcept
{
    const auto p = chromaOf (pixel), k = chromaOf (key);
    const float d = std::hypot (p.cb - k.cb, p.cr - k.cr);
    if (d < innerTolerance)
        return 0.0f;
    // The division is reached only when the outer tolerance is above the inner one, so equal
    // tolerances can't divide by zero. With 0.1 and 0.3, a distance of 0.2 gives 0.5; with both at
    // 0, every pixel keeps its full alpha.
    if (d < outerTolerance)
        return (d - innerTolerance) / (outerTolerance - innerTolerance);
    return 1.0f;
}

BackgroundPainter::BackgroundPainter() { ++liveCount; }
BackgroundPainter::~BackgroundPainter() { --liveCount; }

//==============================================================================
void BackgroundPainter::applyStyle (const LayoutComponentStyle& style, SkinSource* skin)
{
    colour = style.backgroundColor;
    activeColour = style.backgroundColorActive;
    overColour = style.backgroundColorOver;
    activeOverColour = style.backgroundColorActiveOver;
    gradientColour = style.backgroundColorGradient;
    activeGradientColour = style.backgroundColorGradientActive;
    gradientIsRadial = style.backgroundColorGradientIsRadial;
    overlayColour = style.backgroundOverlayColor;
    activeOverlayColour = style.backgroundOverlayColorActive;

    // Must come before the slice map and placement steps: newly named images reset both slicing
    // and placement, and the grid is measured from the loaded image.
    setImages (style.backgroundImage.getValue(), style.backgroundImageActive.getValue(),
               style.backgroundImageOver.getValue(), style.backgroundImageActiveOver.getValue(), skin);

    // Applied after the images, so a style's map replaces one that the normal drawable carries
    // itself.
    if (style.backgroundImageMap.isSet)
        setSliceMap (style.backgroundImageMap);
    if (style.backgroundRepeat.isSet)
    {
        repeat = style.backgroundRepeat;
        placement = juce::RectanglePlacement (777);
    }
    // The later setting wins. An explicit alignment replaces the placement that came with repeat,
    // a drawable without one is centred, and stretch overrides them all.
    if (style.backgroundAlign.isSet)
        placement = placementFor (style.backgroundAlign);
    else
        setPlacementForDrawable();
    if (style.backgroundStretchImage.isSet)
        placement = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit);

    rebuildGradients();
}

juce::RectanglePlacement BackgroundPainter::placementFor (const LayoutPlacement& align)
{
    return align.getRectanglePlacement();
}

// Only acts when the current state shows a drawable; bitmaps keep the placement they have.
void BackgroundPainter::setPlacementForDrawable()
{
    if (stateHasDrawable())
        placement = juce::RectanglePlacement (juce::RectanglePlacement::centred);
}

bool BackgroundPainter::stateHasDrawable() const
{
    return drawables[(size_t) chooseImageState()] != nullptr;
}

void BackgroundPainter::setImages (const juce::String& normal, const juce::String& active, const juce::String& overName,
                                   const juce::String& activeOver, SkinSource* skin)
{
    if (skin == nullptr || (normal.isEmpty() && active.isEmpty() && overName.isEmpty() && activeOver.isEmpty()))
    {
        clearImages();
        return;
    }

    const std::array<juce::String, stateCount> newNames { normal, active, overName, activeOver };
    if (newNames == names)
        return;

    names = newNames;
    // A grid belongs to the images it was cut for. It is switched off before setDrawables runs,
    // because that call may switch it on again from the drawable's own map.
    sliced = false;

    std::array<std::unique_ptr<juce::Drawable>, stateCount> newDrawables;
    if (namesDrawables (normal, active))
    {
        images = {};
        for (size_t i = 0; i < stateCount; ++i)
            if (names[i].isNotEmpty())
                newDrawables[i] = skin->getDrawable (names[i]);
    }
    else
    {
        // Each state loads from its own name: a skin giving only normal and over images still shows its over image.
        for (size_t i = 0; i < stateCount; ++i)
            images[i] = names[i].isNotEmpty() ? skin->getImage (names[i], -1) : juce::Image();
    }

    placement = juce::RectanglePlacement (804);
    // In the bitmap case this array holds only nulls, so the call drops the drawables of the
    // previous set.
    setDrawables (std::move (newDrawables));
    // Runs last because it ends by cutting the slice pieces, which have to come from the new
    // images.
    rebuildKeyedImages();
}

void BackgroundPainter::setDrawables (std::array<std::unique_ptr<juce::Drawable>, stateCount> newDrawables)
{
    // Compared before the move, since afterwards the old pointer is gone. Two nulls count as
    // unchanged, so a bitmap set skips the search for a slice map.
    const bool normalChanged = newDrawables[0].get() != drawables[0].get();
    drawables = std::move (newDrawables);
    for (size_t i = 0; i < stateCount; ++i)
    {
        // Drawables that are not composites keep an empty view box, and sourceBoundsOf then falls
        // back to their drawn bounds.
        viewBoxes[i] = {};
        if (auto* composite = dynamic_cast<juce::DrawableComposite*> (drawables[i].get()))
            viewBoxes[i] = composite->getContentArea();
    }

    if (! normalChanged || drawables[0] == nullptr)
        return;

    // The map is looked for first as a property of the normal drawable, then as a text element
    // with that ID. It can only be applied once drawables and view boxes are stored, because
    // setSliceMap measures them.
    auto mapText = drawables[0]->getProperties()["slice-map"].toString();
    if (mapText.isEmpty())
        if (auto* element = dynamic_cast<juce::DrawableText*> (drawables[0]->findChildWithID ("slice-map")))
            mapText = element->getText();
    if (mapText.trim().isNotEmpty())
    {
        LayoutIntArray cuts;
        cuts.setFromText (mapText);
        setSliceMap (cuts);
    }
}

// Names count as well as pictures. If a name whose image failed to load were left behind, a later
// setImages with the same names would return early and not try again.
bool BackgroundPainter::holdsImages() const
{
    for (size_t i = 0; i < stateCount; ++i)
    {
        if (images[i].isValid() || keyedImages[i].isValid() || sliceComposites[i].isValid() || drawables[i] != nullptr
            || names[i].isNotEmpty() || ! viewBoxes[i].isEmpty())
            return true;
        for (const auto& piece : slicePieces[i])
            if (piece.isValid())
                return true;
    }
    return false;
}

void BackgroundPainter::clearImages()
{
    placement = juce::RectanglePlacement (804);
    // Every restyle of an image-less widget comes here: emptying what is empty already
    // would cost more than the rest of its style.
    if (! holdsImages())
        return;
    images = {};
    keyedImages = {};
    for (auto& pieces : slicePieces)
        pieces = {};
    sliceComposites = {};
    drawables = {};
    viewBoxes = {};
    names = {};
}

// Replaces the normal state only and loads the name as a bitmap whatever its ending. The same name
// is still loaded again when a drawable occupies the state, since the bitmap has to take its
// place.
bool BackgroundPainter::setBackgroundImage (const juce::String& name, SkinSource* skin)
{
    if (skin == nullptr)
    {
        const bool had = images[0].isValid();
        images[0] = {};
        names[0] = {};
        rebuildKeyedImages();
        return had;
    }
    if (name == names[0] && drawables[0] == nullptr)
        return false;

    names[0] = name;
    drawables[0].reset();
    viewBoxes[0] = {};
    images[0] = name.isNotEmpty() ? skin->getImage (name, -1) : juce::Image();
    rebuildKeyedImages();
    return true;
}

void BackgroundPainter::setNormalImage (const juce::Image& image, juce::RectanglePlacement newPlacement)
{
    // Forgetting the name makes the next setImages that gives a normal name see a difference and
    // load it, instead of keeping this picture.
    names[0] = {};
    drawables[0].reset();
    viewBoxes[0] = {};
    images[0] = image;
    placement = newPlacement;
    rebuildKeyedImages();
}

//==============================================================================
void BackgroundPainter::setSliceMap (const LayoutIntArray& cuts)
{
    if (cuts.size() == 0)
    {
        // The pieces may stay in memory here, because the paint functions check this flag before
        // they use them.
        sliced = false;
        return;
    }
    // Must be set before rebuildSlicePieces, which cuts nothing while the flag is off.
    sliced = true;
    const auto source = sourceBoundsOf (chooseImageState());
    sliceMap.set (cuts, juce::roundToInt (source.getWidth()), juce::roundToInt (source.getHeight()));
    rebuildSlicePieces();
}

juce::Rectangle<float> BackgroundPainter::sourceBoundsOf (ImageState state) const
{
    const auto i = (size_t) state;
    if (drawables[i] != nullptr)
        return viewBoxes[i].isEmpty() ? drawables[i]->getDrawableBounds() : viewBoxes[i];
    return images[i].getBounds().toFloat();
}

// Cuts the pieces again from whichever bitmaps are showing, raw or keyed. Call it after any change
// to the images, the grid or the checkerboard. The composites go first, as they were put together
// from the old pieces.
void BackgroundPainter::rebuildSlicePieces()
{
    sliceComposites = {};
    if (sliced)
    {
        // The grid takes its size from the image of the state current at this moment, and the
        // other states are cut with that same grid.
        const auto source = sourceBoundsOf (chooseImageState());
        sliceMap.setSourceSize (juce::roundToInt (source.getWidth()), juce::roundToInt (source.getHeight()));
    }
    // Every state is cut with the same grid, each held inside its own image.
    for (size_t i = 0; i < stateCount; ++i)
    {
        slicePieces[i] = {};
        const auto& image = shownImage ((ImageState) i);
        if (! sliced || ! image.isValid())
            continue;
        for (size_t p = 0; p < SliceMap::pieceCount; ++p)
        {
            // A state's image may be smaller than the measured one: a cell from x 20 to 30 on an
            // image 24 wide is cut to 4 pixels, and a cell wholly outside yields no piece.
            const auto source = sliceMap.getSources()[p].getIntersection (image.getBounds());
            // A clipped image refers to its parent's pixels, so cutting copies no picture data.
            if (! source.isEmpty())
                slicePieces[i][p] = image.getClippedImage (source);
        }
    }
}

//==============================================================================
bool BackgroundPainter::setCheckerboard (bool shouldShow)
{
    if (checkerboard == shouldShow)
        return false;
    checkerboard = shouldShow;
    // Keyed copies are computed only while they show; copies that went stale meanwhile are renewed now.
    if (checkerboard && keyedStale)
        rebuildKeyedImages();
    else
        rebuildSlicePieces();
    return true;
}

bool BackgroundPainter::setKeyColour (juce::Colour newColour)
{
    // Stops an unchanged colour from starting another pass over the pixels of all four images.
    if (keyColour == newColour)
        return false;
    keyColour = newColour;
    rebuildKeyedImages();
    return true;
}

bool BackgroundPainter::setKeyTolerance (int index, float tolerance)
{
    // The range is tested first, so an index outside 0 and 1 never reaches the array.
    if (index < 0 || index > 1 || keyTolerance[(size_t) index] == tolerance)
        return false;
    keyTolerance[(size_t) index] = tolerance;
    rebuildKeyedImages();
    return true;
}

// Drops the keyed copies and makes new ones only while the checkerboard shows; otherwise it marks
// them stale for setCheckerboard. It ends by cutting the slice pieces in both cases, so callers
// that change an image need no second call.
void BackgroundPainter::rebuildKeyedImages()
{
    keyedImages = {};
    keyedStale = ! checkerboard;
    if (checkerboard)
    {
        for (size_t i = 0; i < stateCount; ++i)
        {
            if (! images[i].isValid())
                continue;
            // Keying works through alpha, so the copy needs an alpha channel whatever the source
            // format is.
            auto keyed = images[i].convertedToFormat (juce::Image::ARGB);
            // Converting an image that is already ARGB returns one sharing the same pixels;
            // without this step the keying would be written into the original.
            keyed.duplicateIfShared();
            const juce::Image::BitmapData pixels (keyed, juce::Image::BitmapData::readWrite);
            for (int y = 0; y < pixels.height; ++y)
                for (int x = 0; x < pixels.width; ++x)
                {
                    const auto c = pixels.getPixelColour (x, y);
                    // Multiplies the alpha already there, so soft edges stay soft: alpha 128 with
                    // a factor of 0.5 becomes 64.
                    pixels.setPixelColour (x, y, c.withMultipliedAlpha (chromaKeyFactor (c, keyColour, keyTolerance[0], keyTolerance[1])));
                }
            keyedImages[i] = keyed;
        }
    }
    rebuildSlicePieces();
}

const juce::Image& BackgroundPainter::shownImage (ImageState state) const
{
    return checkerboard ? keyedImages[(size_t) state] : images[(size_t) state];
}

//==============================================================================
void BackgroundPainter::setSize (int newWidth, int newHeight)
{
    if (newWidth == width && newHeight == height)
        return;
    width = newWidth;
    height = newHeight;
    // Composites hold pixels for one exact size. The slice pieces stay, since they depend only on
    // the source image.
    sliceComposites = {};
    rebuildGradients();
}

void BackgroundPainter::setActive (bool shouldBeActive)
{
    if (active == shouldBeActive)
        return;
    active = shouldBeActive;
    rebuildGradients();
}

// The fills of the different states are prepared in advance, so paint just picks another one and
// nothing is rebuilt.
void BackgroundPainter::setOver (bool shouldBeOver) { over = shouldBeOver; }
void BackgroundPainter::setEnabled (bool shouldBeEnabled) { enabled = shouldBeEnabled; }

void BackgroundPainter::setOpacity (float newOpacity)
{
    if (opacity == newOpacity)
        return;
    opacity = newOpacity;
    // Opacity doesn't affect gradient geometry, so only the fills are renewed. Slice composites
    // stay valid too, because they are drawn with the opacity rather than holding it.
    rebuildFills();
}

// New text can change whether the colour is set, and with that whether a gradient exists at all,
// so both steps are rebuilt. The overlay setters skip this because paint reads overlay colours
// directly.
void BackgroundPainter::setColourText (const juce::String& text)              { colour.setFromText (text); rebuildGradients(); }
void BackgroundPainter::setActiveColourText (const juce::String& text)        { activeColour.setFromText (text); rebuildGradients(); }
void BackgroundPainter::setOverlayColourText (const juce::String& text)       { overlayColour.setFromText (text); }
void BackgroundPainter::setActiveOverlayColourText (const juce::String& text) { activeOverlayColour.setFromText (text); }

void BackgroundPainter::setClipPath (const juce::Path& path)
{
    clipPath = path;
    hasClipPath = ! path.isEmpty();
}

void BackgroundPainter::setTransform (const juce::AffineTransform& transform)
{
    // Leaves the pointer null for the identity, so paint adds no transform.
    if (transform.isIdentity())
        drawTransform.reset();
    else
        drawTransform = std::make_unique<juce::AffineTransform> (transform);
}

// Builds both gradients for the current size, then the fills, which copy them. The order matters:
// fills built first would carry the old gradients.
void BackgroundPainter::rebuildGradients()
{
    const auto build = [this] (const LayoutColor& base, const LayoutColor& end) -> std::optional<juce::ColourGradient>
    {
        // A gradient needs both of its colours; with one missing, chooseFill falls back to a plain
        // colour or to none.
        if (! base.isSet || ! end.isSet)
            return std::nullopt;
        const auto w = (float) width, h = (float) height;
        if (gradientIsRadial.getValue())
            return juce::ColourGradient (base.getValue(), w * 0.5f, h * 0.5f, end.getValue(), w, h, true);
        return juce::ColourGradient (base.getValue(), 0.0f, 0.0f, end.getValue(), 0.0f, h, false);
    };
    normalGradient = build (colour, gradientColour);
    activeGradient = build (activeColour, activeGradientColour);
    rebuildFills();
}

void BackgroundPainter::rebuildFills()
{
    colourFill = colourFillFor (colour, opacity);
    activeColourFill = colourFillFor (activeColour, opacity);
    overColourFill = colourFillFor (overColour, opacity);
    activeOverColourFill = colourFillFor (activeOverColour, opacity);
    normalGradientFill = gradientFillFor (normalGradient, opacity);
    activeGradientFill = gradientFillFor (activeGradient, opacity);
}

const juce::ColourGradient* BackgroundPainter::getGradient (bool forActive) const
{
    const auto& g = forActive ? activeGradient : normalGradient;
    // The pointer leads into the painter's own member, and a later rebuild can replace or remove
    // what it shows, so it should not be kept.
    return g.has_value() ? &*g : nullptr;
}

//==============================================================================
BackgroundPainter::FillChoice BackgroundPainter::chooseFill() const
{
    if (active)
    {
        if (over && activeOverColour.isSet)
            return { FillKind::colour, activeOverColour.getValue(), {} };
        if (activeColour.isSet)
        {
            if (activeGradient.has_value())
                return { FillKind::gradient, activeColour.getValue(), activeGradientColour.getValue() };
            return { FillKind::colour, activeColour.getValue(), {} };
        }
    }
    if (over && overColour.isSet)
        return { FillKind::colour, overColour.getValue(), {} };
    if (normalGradient.has_value())
        return { FillKind::gradient, colour.getValue(), gradientColour.getValue() };
    if (colour.isSet)
        return { FillKind::colour, colour.getValue(), {} };
    return {};
}

bool BackgroundPainter::hasImage (ImageState state) const
{
    const auto i = (size_t) state;
    // Looks at the raw bitmap, not the keyed copy, so the checkerboard doesn't influence which
    // state is chosen.
    return images[i].isValid() || drawables[i] != nullptr;
}

// The fallback differs from the one for fills: under the mouse a missing active-over image leads
// to the over image and then to normal, not to active. With only normal and active images, an
// active widget shows its normal image while hovered.
BackgroundPainter::ImageState BackgroundPainter::chooseImageState() const
{
    if (over)
    {
        if (active && hasImage (ImageState::activeOver))
            return ImageState::activeOver;
        return hasImage (ImageState::over) ? ImageState::over : ImageState::normal;
    }
    return active && hasImage (ImageState::active) ? ImageState::active : ImageState::normal;
}

std::optional<juce::Colour> BackgroundPainter::chooseOverlay() const
{
    // An active widget without its own overlay colour still gets the general one.
    if (active && activeOverlayColour.isSet)
        return activeOverlayColour.getValue();
    if (overlayColour.isSet)
        return overlayColour.getValue();
    return std::nullopt;
}

juce::Image BackgroundPainter::getStateImage (ImageState state) const { return shownImage (state); }
const juce::Drawable* BackgroundPainter::getStateDrawable (ImageState state) const { return drawables[(size_t) state].get(); }

double BackgroundPainter::getImageAspectRatio() const
{
    const auto bounds = sourceBoundsOf (chooseImageState());
    // A zero height, as when no image is loaded, answers 0 instead of dividing by it.
    return bounds.getHeight() > 0.0f ? (double) bounds.getWidth() / (double) bounds.getHeight() : 0.0;
}

// Judges the fill's colours alone: a gradient needs both ends opaque, and having no fill answers
// false even if an image would cover the area.
bool BackgroundPainter::isOpaque() const
{
    const auto fill = chooseFill();
    switch (fill.kind)
    {
        case FillKind::colour:   return fill.colour.isOpaque();
        case FillKind::gradient: return fill.colour.isOpaque() && fill.gradientColour.isOpaque();
        case FillKind::none:     break;
    }
    return false;
}

float BackgroundPainter::imageOpacity() const noexcept
{
    // Disabled widgets show their image at half strength, for example 0.4 at an opacity of 0.8;
    // fill and overlay are not dimmed by this.
    return enabled ? opacity : opacity * 0.5f;
}

//==============================================================================
void BackgroundPainter::paint (juce::Graphics& g)
{
    if (width <= 0 || height <= 0)
        return;

    // Restores the caller's clip and transform on every way out.
    const juce::Graphics::ScopedSaveState saved (g);
    // Clipping comes before the transform, so the path is read in the widget's own untransformed
    // coordinates.
    if (hasClipPath)
        g.reduceClipRegion (clipPath);
    if (drawTransform != nullptr)
        g.addTransform (*drawTransform);

    const juce::Rectangle<int> area (0, 0, width, height);
    if (checkerboard)
    {
        // Only the cells that can show are filled, however large the area.
        constexpr int cell = 16;
        g.setColour (juce::Colours::white);
        g.fillRect (area);
        g.setColour (juce::Colour (0xffd6d6d6));
        // Intersecting with the area also keeps the coordinates at zero or above, which the
        // integer division and remainder below rely on.
        const auto shown = area.getIntersection (g.getClipBounds());
        for (int y = shown.getY() / cell * cell; y < shown.getBottom(); y += cell)
            for (int x = shown.getX() / (2 * cell) * (2 * cell) + ((y / cell) % 2) * cell; x < shown.getRight(); x += 2 * cell)
                g.fillRect (x, y, cell, cell);
    }

    const auto fill = chooseFill();
    if (fill.kind != FillKind::none)
    {
        // Mirrors the active branch of chooseFill: the active fills apply unless the active-over
        // colour takes precedence.
        const bool useActive = active && activeColour.isSet && (! over || ! activeOverColour.isSet);
        if (fill.kind == FillKind::gradient)
            g.setFillType (useActive ? activeGradientFill : normalGradientFill);
        else if (active && over && activeOverColour.isSet)
            g.setFillType (activeOverColourFill);
        else if (useActive)
            g.setFillType (activeColourFill);
        else if (over && overColour.isSet)
            g.setFillType (overColourFill);
        else
            g.setFillType (colourFill);
        g.fillRect (area);
    }

    const auto state = chooseImageState();
    // A drawable takes precedence over a bitmap in the same state.
    if (auto* drawable = drawables[(size_t) state].get())
        paintDrawable (g, *drawable, state);
    else if (shownImage (state).isValid())
        paintBitmap (g, state);

    if (const auto overlay = chooseOverlay())
    {
        g.setColour (*overlay);
        g.fillRect (area);
    }
}

void BackgroundPainter::paintBitmap (juce::Graphics& g, ImageState state)
{
    const auto& image = shownImage (state);
    g.setOpacity (imageOpacity());

    if (sliced)
    {
        // The cast widens the product before multiplying, so huge sizes can't overflow an int.
        // Above the limit of 4,194,304 pixels, such as 3000 x 1500, the pieces are drawn directly
        // and no large image is kept.
        if ((juce::int64) width * height > maxCompositePixels)
        {
            paintSlices (g, state);
            return;
        }
        auto& composite = sliceComposites[(size_t) state];
        if (! composite.isValid())
        {
            // Starts fully transparent and is filled at full opacity; the current opacity is
            // applied when the composite is drawn, so a fade doesn't force a new one.
            composite = juce::Image (juce::Image::ARGB, width, height, true);
            juce::Graphics into (composite);
            paintSlices (into, state);
        }
        g.drawImageAt (composite, 0, 0);
        return;
    }

    const auto bounds = image.getBounds().toFloat();
    const auto w = (float) width, h = (float) height;
    // Bitmaps are stretched here, not tiled. An image of 10 x 20 in a 100 x 50 area becomes 100 x
    // 20 for 2, 10 x 50 for 3 and 100 x 50 for 1; other values follow the placement.
    switch (repeat.getValue())
    {
        case 2:  g.drawImageTransformed (image, mapping (bounds, { 0.0f, 0.0f, w, bounds.getHeight() })); break;
        case 3:  g.drawImageTransformed (image, mapping (bounds, { 0.0f, 0.0f, bounds.getWidth(), h })); break;
        case 1:  g.drawImageTransformed (image, mapping (bounds, { 0.0f, 0.0f, w, h })); break;
        default: g.drawImage (image, { 0.0f, 0.0f, w, h }, placement); break;
    }
}

void BackgroundPainter::paintSlices (juce::Graphics& g, ImageState state) const
{
    const auto destinations = sliceMap.getBitmapDestinations (width, height);
    const auto& pieces = slicePieces[(size_t) state];
    for (size_t p = 0; p < SliceMap::pieceCount; ++p)
    {
        const auto& piece = pieces[p];
        const auto& destination = destinations[p];
        // Pieces that had no source pixels, or whose target has shrunk to nothing, are left out.
        if (! piece.isValid() || destination.getWidth() <= 0 || destination.getHeight() <= 0)
            continue;
        g.drawImageTransformed (piece, mapping (piece.getBounds().toFloat(), destination.toFloat()));
    }
}

void BackgroundPainter::paintDrawable (juce::Graphics& g, const juce::Drawable& drawable, ImageState state)
{
    const auto alpha = imageOpacity();
    const auto w = (float) width, h = (float) height;
    const auto source = sourceBoundsOf (state);

    if (sliced)
    {
        const auto destinations = sliceMap.getDrawableDestinations (w, h);
        for (size_t p = 0; p < SliceMap::pieceCount; ++p)
        {
            // The grid counts from zero while a view box may start elsewhere: with one starting at
            // (10, 10), the cell (0, 0, 5, 5) is read from (10, 10, 5, 5).
            const auto from = sliceMap.getSources()[p].toFloat().translated (source.getX(), source.getY());
            const auto& to = destinations[p];
            // An empty source cell would make mapping divide by zero.
            if (from.getWidth() <= 0.0f || from.getHeight() <= 0.0f || to.getWidth() <= 0.0f || to.getHeight() <= 0.0f)
                continue;
            // Each cell draws the whole drawable, scaled for that cell, and the clip leaves just
            // its part. Without restoring the state each time, the clips would add up and later
            // cells would vanish.
            const juce::Graphics::ScopedSaveState piece (g);
            g.reduceClipRegion (to.getSmallestIntegerContainer());
            drawable.draw (g, alpha, mapping (from, to));
        }
        return;
    }

    const auto& viewBox = viewBoxes[(size_t) state];
    // The size tests come first so the divisions never see an empty view box. The cap bounds the
    // number of draws: 10 x 10 tiles over 1000 x 500 would need 5000, above 4096, so the drawable
    // is placed once instead.
    const bool tileable = viewBox.getWidth() > 0.0f && viewBox.getHeight() > 0.0f
                          && std::ceil (w / viewBox.getWidth()) * std::ceil (h / viewBox.getHeight()) <= (float) maxTiles;
    if (repeat.getValue() == 1 && tileable)
    {
        // Tiles start at the top left, and the last row and column may reach past the area.
        for (float y = 0.0f; y < h; y += viewBox.getHeight())
            for (float x = 0.0f; x < w; x += viewBox.getWidth())
                drawable.draw (g, alpha, mapping (viewBox, viewBox.withPosition (x, y)));
        return;
    }

    drawable.drawWithin (g, { 0.0f, 0.0f, w, h }, placement, alpha);
}

//==============================================================================
ButtonPainter::ButtonPainter() { ++liveButtonCount; }
ButtonPainter::~ButtonPainter() { --liveButtonCount; }

// Doesn't call the base version, so fills, overlay and repeat stay as they are. The down images
// take the active slots, which means setActive is what shows a button pressed.
void ButtonPainter::applyStyle (const LayoutComponentStyle& style, SkinSource* skin)
{
    setImages (style.buttonNormal.getValue(), style.buttonDown.getValue(), style.buttonOver.getValue(),
               style.buttonDownOver.getValue(), skin);
    if (style.buttonMap.isSet)
        setSliceMap (style.buttonMap);
    if (style.buttonAlign.isSet)
        setPlacement (placementFor (style.buttonAlign));
    // Runs after the alignment, so centring wins for a drawable; in the base version an explicit
    // alignment wins.
    setPlacementForDrawable();
}
} // namespace sorvane
