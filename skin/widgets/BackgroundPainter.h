#pragma once

#include "skin/core/LayoutProperties.h"
#include "skin/widgets/SliceMap.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

namespace sorvane
{
class LayoutComponentStyle;
class SkinSource;

/** The part of a chroma-keyed pixel that stays: 0 inside the inner tolerance of the key
    colour (distance in the Cb/Cr plane, each channel quantised to a byte), rising linearly
    to 1 at the outer tolerance. */
float chromaKeyFactor (juce::Colour pixel, juce::Colour key, float innerTolerance, float outerTolerance) noexcept;

/** Paints a widget's background: a fill colour or gradient, a bitmap or vector image for
    each of four states (normal, active, over, active-over), optionally cut into a 5 x 5
    slice grid, then an overlay colour.

    The widget copies its style in (`applyStyle`), forwards its size and state and calls
    `paint` from its own `paint`. Everything that costs (gradients, image pieces, keyed
    images, the faded fill) is prepared when the style, size, state or images change, so
    `paint` itself allocates nothing.

        BackgroundPainter background;
        background.applyStyle (style, skin);
        background.setSize (getWidth(), getHeight());
        background.paint (g);

    A missing image draws nothing for its state; an empty or negative size draws nothing.
    Held by value by its widget; message thread only, no locks. */
class BackgroundPainter
{
public:
    enum class ImageState { normal = 0, active = 1, over = 2, activeOver = 3 };
    enum class FillKind { none, colour, gradient };

    struct FillChoice
    {
        FillKind kind = FillKind::none;
        juce::Colour colour;          // the plain colour, or the gradient's base colour
        juce::Colour gradientColour;  // for a gradient
    };

    BackgroundPainter();
    virtual ~BackgroundPainter();

    /** Fill and overlay colours replace the current ones with their is-set flags; images,
        slice map, repeat, alignment and stretch follow the style where it sets them. */
    virtual void applyStyle (const LayoutComponentStyle& style, SkinSource* skin);
    /** Loads the four state images; nothing happens when the names are the last ones. Names
        ending "svg" (or holding "?") load as drawables. */
    virtual void setImages (const juce::String& normal, const juce::String& active, const juce::String& over,
                            const juce::String& activeOver, SkinSource* skin);

    void paint (juce::Graphics& g);

    void setSize (int newWidth, int newHeight);
    void setActive (bool shouldBeActive);
    void setOver (bool shouldBeOver);
    void setEnabled (bool shouldBeEnabled);
    void setOpacity (float newOpacity);

    /** One bitmap as the normal image; a null skin clears it. Answers whether anything changed. */
    bool setBackgroundImage (const juce::String& name, SkinSource* skin);
    /** A picture the widget made itself as the normal image, drawn with the placement; a
        null image clears it. */
    void setNormalImage (const juce::Image& image, juce::RectanglePlacement newPlacement);

    void setColourText (const juce::String& text);
    void setActiveColourText (const juce::String& text);
    void setOverlayColourText (const juce::String& text);
    void setActiveOverlayColourText (const juce::String& text);

    /** An empty path clears the clip. */
    void setClipPath (const juce::Path& path);
    /** The identity clears the transform. */
    void setTransform (const juce::AffineTransform& transform);

    bool setCheckerboard (bool shouldShow);
    bool setKeyColour (juce::Colour colour);
    juce::Colour getKeyColour() const noexcept { return keyColour; }
    /** Index 0 the inner tolerance, 1 the outer; any other index changes nothing. */
    bool setKeyTolerance (int index, float tolerance);

    /** An empty list switches slicing off. */
    void setSliceMap (const LayoutIntArray& cuts);
    bool isSliced() const noexcept { return sliced; }
    const SliceMap& getSliceMap() const noexcept { return sliceMap; }

    /** Width over height of the current state's drawable view box, else of its bitmap; 0 without either. */
    double getImageAspectRatio() const;
    /** The fill chosen for the current state is fully opaque. */
    bool isOpaque() const;
    juce::RectanglePlacement getPlacement() const noexcept { return placement; }

    /** What the current state paints: its fill, which of the four images, its overlay. */
    FillChoice chooseFill() const;
    ImageState chooseImageState() const;
    std::optional<juce::Colour> chooseOverlay() const;

    /** The gradient in force for the normal or active fill, when its colours are set. */
    const juce::ColourGradient* getGradient (bool forActive) const;

    /** The bitmap a state shows (the keyed copy while the checkerboard is on). */
    juce::Image getStateImage (ImageState state) const;
    const juce::Drawable* getStateDrawable (ImageState state) const;

    static int getLiveCount() noexcept { return liveCount.load(); }

protected:
    void setPlacement (juce::RectanglePlacement newPlacement) noexcept { placement = newPlacement; }
    /** Placement for a style's alignment value, as the skin engine maps it. */
    static juce::RectanglePlacement placementFor (const LayoutPlacement& align);
    void setPlacementForDrawable();
    bool stateHasDrawable() const;

    LayoutColor colour, activeColour, overColour, activeOverColour, gradientColour, activeGradientColour;
    LayoutBool gradientIsRadial;
    LayoutColor overlayColour, activeOverlayColour;
    LayoutRepeatType repeat;

private:
    static constexpr int stateCount = 4;
    static constexpr int maxTiles = 4096;

    void rebuildGradients();
    void rebuildFills();
    void rebuildKeyedImages();
    const juce::Image& shownImage (ImageState state) const;
    void rebuildSlicePieces();
    void clearImages();
    /** Any image, drawable, piece or name of any state is held. */
    bool holdsImages() const;
    void setDrawables (std::array<std::unique_ptr<juce::Drawable>, stateCount> newDrawables);
    juce::Rectangle<float> sourceBoundsOf (ImageState state) const;
    bool hasImage (ImageState state) const;
    float imageOpacity() const noexcept;

    void paintBitmap (juce::Graphics& g, ImageState state);
    void paintSlices (juce::Graphics& g, ImageState state) const;
    void paintDrawable (juce::Graphics& g, const juce::Drawable& drawable, ImageState state);

    int width = 0, height = 0;
    bool active = false, over = false, sliced = false, enabled = true;
    float opacity = 1.0f;

    std::optional<juce::ColourGradient> normalGradient, activeGradient;
    // Prepared fills with the opacity applied: handing these to the graphics copies nothing here.
    juce::FillType colourFill, activeColourFill, overColourFill, activeOverColourFill, normalGradientFill, activeGradientFill;

    std::array<juce::Image, stateCount> images, keyedImages;
    std::array<std::unique_ptr<juce::Drawable>, stateCount> drawables;
    std::array<juce::Rectangle<float>, stateCount> viewBoxes {};
    std::array<juce::String, stateCount> names;

    juce::RectanglePlacement placement { 804 };
    SliceMap sliceMap;
    // The slice pieces of each state's bitmap, cut once so painting copies no image.
    std::array<std::array<juce::Image, SliceMap::pieceCount>, stateCount> slicePieces;
    // Each state's pieces put together at the painted size, so a repaint is one plain blit
    // instead of 25 resampled ones; made on first use at a size, dropped when size or pieces change.
    std::array<juce::Image, stateCount> sliceComposites;
    static constexpr int maxCompositePixels = 2048 * 2048;

    juce::Path clipPath;
    bool hasClipPath = false;
    std::unique_ptr<juce::AffineTransform> drawTransform;

    bool checkerboard = false, keyedStale = false;
    juce::Colour keyColour;
    std::array<float, 2> keyTolerance { 0.0f, 0.0f };

    static std::atomic<int> liveCount;

    JUCE_DECLARE_NON_COPYABLE (BackgroundPainter)
};

/** A background painter fed from a style's button properties: images "button-normal",
    "button-down", "button-over", "button-down-over", slices "button-map", alignment
    "button-align" (centred whenever the state shows a drawable). Fill colours, overlay and
    repeat are not read from the style. */
class ButtonPainter : public BackgroundPainter
{
public:
    ButtonPainter();
    ~ButtonPainter() override;

    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin) override;

    static int getLiveCount() noexcept { return liveButtonCount.load(); }

private:
    static std::atomic<int> liveButtonCount;
};
} // namespace sorvane
