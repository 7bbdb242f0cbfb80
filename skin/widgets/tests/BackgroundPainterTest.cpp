/*
 * Checks which fill, gradient and image a background painter picks from its style and state, and
 * what it then paints. Most tests load a painter through applyStyle or setImages, set its size and
 * state, and then either query its choice or draw it through paintInto into a transparent image
 * whose pixels are sampled. Parameterised suites cover the state table, gradient geometry, bad
 * input, dropped images and the chroma key; single tests cover slicing, tiling, clipping and
 * caching. Images come from an in-memory FakeSkin, whose load count shows whether names were
 * looked up again. Nearly every test builds its own skin; only the state table shares one.
 */
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/BackgroundPainter.h"
#include "skin/widgets/tests/PainterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>

namespace background_painter_test
{
using painter_test::FakeSkin;
using painter_test::solidImage;
using sorvane::BackgroundPainter;
using sorvane::LayoutComponentStyle;
using ImageState = BackgroundPainter::ImageState;
using FillKind = BackgroundPainter::FillKind;

// Each role has its own colour, so a wrong choice shows up as a mismatch. All are opaque, which
// lets the state test expect isOpaque to be true exactly when there is a fill.
const juce::Colour normalColour (0xffff0000), activeColour (0xff00ff00), overColour (0xff0000ff),
    activeOverColour (0xffffff00), gradientColour (0xff000000), activeGradientColour (0xff808080);

// Bits to be combined into StateCase::colours: normal | over is 5, and styleWithColours then sets
// those two properties and leaves the others unset.
enum Colours
{
    normal = 1,
    active = 2,
    over = 4,
    activeOver = 8,
    gradient = 16,
    activeGradient = 32
};

// Bits for StateCase::images. The values do not line up with Colours: 4 is over there but
// activeOverImage here, so the two sets must not be mixed. The normal image has no bit because the
// test always sets it.
enum Images
{
    overImage = 1,
    activeImage = 2,
    activeOverImage = 4
};

// One row of the state table: what the style sets, the state the painter is put in, and the fill
// and image expected. fillColour is not compared when fill is none, so those rows leave it
// default.
struct StateCase
{
    const char* name;
    int colours, images;
    bool isActive, isOver;
    FillKind fill;
    juce::Colour fillColour;
    ImageState image;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on a failure instead
// of the raw bytes of the struct. It has to stay in the same namespace as the type.
std::ostream& operator<< (std::ostream& out, const StateCase& c) { return out << c.name; }

// Properties whose bit is missing are never touched, so the painter sees them as unset rather than
// as a transparent colour. Passing 0 gives a style with no fill at all.
LayoutComponentStyle styleWithColours (int colours)
{
    LayoutComponentStyle style;
    if (colours & normal)         style.backgroundColor.setValue (normalColour);
    if (colours & active)         style.backgroundColorActive.setValue (activeColour);
    if (colours & over)           style.backgroundColorOver.setValue (overColour);
    if (colours & activeOver)     style.backgroundColorActiveOver.setValue (activeOverColour);
    if (colours & gradient)       style.backgroundColorGradient.setValue (gradientColour);
    if (colours & activeGradient) style.backgroundColorGradientActive.setValue (activeGradientColour);
    return style;
}

/** A skin with a differently coloured 4 x 4 image per state name. */
FakeSkin& stateSkin()
{
    static FakeSkin skin;
    // The initialiser of a local static runs once, so the images are added on the first call only.
    // The lambda needs no capture because skin is static too, and skin must stay declared first so
    // that it exists when the lambda runs.
    static const bool filled = [] {
        skin.addImage ("n.png", solidImage (4, 4, juce::Colours::white));
        skin.addImage ("a.png", solidImage (4, 4, juce::Colours::orange));
        skin.addImage ("o.png", solidImage (4, 4, juce::Colours::purple));
        skin.addImage ("ao.png", solidImage (4, 4, juce::Colours::brown));
        return true;
    }();
    juce::ignoreUnused (filled);
    return skin;
}

class BackgroundState : public testing::TestWithParam<StateCase>
{
};

TEST_P (BackgroundState, ChoosesFillAndImageByState)
{
    const auto& c = GetParam();
    auto style = styleWithColours (c.colours);
    // Set in every case, so ImageState::normal is expected whenever no more specific image
    // applies, even in the row named NothingSet.
    style.backgroundImage.setValue ("n.png");
    if (c.images & activeImage)     style.backgroundImageActive.setValue ("a.png");
    if (c.images & overImage)       style.backgroundImageOver.setValue ("o.png");
    if (c.images & activeOverImage) style.backgroundImageActiveOver.setValue ("ao.png");

    BackgroundPainter painter;
    painter.applyStyle (style, &stateSkin());
    painter.setSize (10, 10);
    painter.setActive (c.isActive);
    painter.setOver (c.isOver);

    const auto fill = painter.chooseFill();
    EXPECT_EQ (fill.kind, c.fill);
    // With no fill there is no meaningful colour to compare, so only the kind is checked.
    if (c.fill != FillKind::none)
    {
        EXPECT_EQ (fill.colour, c.fillColour);
    }
    EXPECT_EQ (painter.chooseImageState(), c.image);
    // Only the fill makes the painter opaque. NothingSet still shows the normal image, yet it is
    // expected not to be opaque, since an image need not cover the whole area.
    EXPECT_EQ (painter.isOpaque(), c.fill != FillKind::none);
}

// Fill and image are chosen separately and fall back in different orders. With active and over
// both on and nothing set for the pair, the fill takes the active colour but the image takes the
// over one. In ActiveWithoutActiveColoursFallsBackToOver the active image is set but the over
// image is not, and the result is the normal image; the same active image does show once the
// pointer is away. A gradient colour without its base colour fills nothing.
INSTANTIATE_TEST_SUITE_P (
    Cases, BackgroundState,
    testing::Values (
        StateCase { "NormalAtRest", normal, overImage, false, false, FillKind::colour, normalColour, ImageState::normal },
        StateCase { "OverColourAndImage", normal | over, overImage, false, true, FillKind::colour, overColour, ImageState::over },
        StateCase { "ActiveOverWithoutActiveOverColourFillsActiveShowsOverImage", normal | active | over, overImage | activeImage,
                    true, true, FillKind::colour, activeColour, ImageState::over },
        StateCase { "ActiveOverEverythingSet", normal | active | over | activeOver, overImage | activeImage | activeOverImage,
                    true, true, FillKind::colour, activeOverColour, ImageState::activeOver },
        StateCase { "ActiveWithoutActiveColoursFallsBackToOver", normal | over, activeImage, true, true,
                    FillKind::colour, overColour, ImageState::normal },
        StateCase { "ActiveWithoutActiveColoursAtRest", normal, activeImage, true, false, FillKind::colour, normalColour, ImageState::active },
        StateCase { "NormalGradient", normal | gradient, 0, false, false, FillKind::gradient, normalColour, ImageState::normal },
        StateCase { "ActiveGradient", normal | active | activeGradient, 0, true, false, FillKind::gradient, activeColour, ImageState::normal },
        StateCase { "GradientWithoutItsBaseColour", gradient, 0, false, false, FillKind::none, {}, ImageState::normal },
        StateCase { "NothingSet", 0, 0, false, true, FillKind::none, {}, ImageState::normal },
        StateCase { "OverWithoutOverImage", normal | over, activeImage, false, true, FillKind::colour, overColour, ImageState::normal },
        StateCase { "ActiveOverWithoutActiveOverImage", active, activeImage | overImage, true, true, FillKind::colour, activeColour, ImageState::over }),
    [] (const testing::TestParamInfo<StateCase>& info) { return std::string (info.param.name); });

struct GradientCase
{
    const char* name;
    bool radial, isActive;
    int width, height;
};

std::ostream& operator<< (std::ostream& out, const GradientCase& c) { return out << c.name; }

class BackgroundGradient : public testing::TestWithParam<GradientCase>
{
};

// Both the resting and the active colour pairs are set, so taking an end colour from the wrong
// state fails the comparison instead of passing by default.
TEST_P (BackgroundGradient, RunsFromTheBaseColourToTheGradientColourAcrossTheArea)
{
    const auto& c = GetParam();
    auto style = styleWithColours (normal | active | gradient | activeGradient);
    style.backgroundColorGradientIsRadial.setValue (c.radial);
    BackgroundPainter painter;
    painter.applyStyle (style, nullptr);
    painter.setSize (c.width, c.height);
    painter.setActive (c.isActive);

    const auto* g = painter.getGradient (c.isActive);
    // Stops the test here, because the lines below dereference the pointer.
    ASSERT_NE (g, nullptr);
    const auto w = (float) c.width, h = (float) c.height;
    EXPECT_EQ (g->isRadial, c.radial);
    EXPECT_EQ (g->getColour (0), c.isActive ? activeColour : normalColour);
    EXPECT_EQ (g->getColour (1), c.isActive ? activeGradientColour : gradientColour);
    // A linear gradient runs straight down from (0, 0) to (0, h). A radial one starts at the
    // centre and ends at the bottom right corner: for 120 x 40 that is (60, 20) to (120, 40). JUCE
    // takes the distance between the two points as the radius, so the end colour is reached at the
    // corners and not at the nearer edges.
    const auto expectedStart = c.radial ? juce::Point<float> (w * 0.5f, h * 0.5f) : juce::Point<float>();
    const auto expectedEnd = c.radial ? juce::Point<float> (w, h) : juce::Point<float> (0.0f, h);
    EXPECT_EQ (g->point1, expectedStart);
    EXPECT_EQ (g->point2, expectedEnd);
}

// The 33 x 17 case has its centre at (16.5, 8.5), so a centre computed with integer division would
// fail.
INSTANTIATE_TEST_SUITE_P (Cases, BackgroundGradient,
                          testing::Values (GradientCase { "Linear", false, false, 120, 40 },
                                           GradientCase { "LinearActive", false, true, 64, 300 },
                                           GradientCase { "Radial", true, false, 120, 40 },
                                           GradientCase { "RadialActive", true, true, 33, 17 }),
                          [] (const testing::TestParamInfo<GradientCase>& info) { return std::string (info.param.name); });

//==============================================================================
juce::Image paintInto (BackgroundPainter& painter, int width, int height)
{
    // A juce::Image needs at least one pixel each way, so zero and negative sizes are raised to 1,
    // which also leaves pixel (0, 0) readable for the bad input cases. The image starts
    // transparent, so alpha 0 afterwards means nothing was painted there. The painter's own area
    // comes from setSize, not from this image.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    painter.paint (g);
    return image;
}

// The tolerance absorbs rounding in blending and resampling. The failure text carries both whole
// colours, since one channel alone says little about which colour was painted.
void expectNear (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << actual.toString() << " vs " << expected.toString();
}

TEST (BackgroundPaint, GradientShadesFromTopToBottomAndOpacityScalesTheFill)
{
    auto style = styleWithColours (normal | gradient);
    BackgroundPainter painter;
    painter.applyStyle (style, nullptr);
    painter.setSize (20, 100);
    auto image = paintInto (painter, 20, 100);
    // A pixel is sampled at its centre, so row 0 is already half a pixel into the gradient and row
    // 99 half a pixel short of its end; the wider tolerance of 6 allows for that.
    expectNear (image.getPixelAt (10, 0), normalColour, 6);
    expectNear (image.getPixelAt (10, 99), gradientColour, 6);
    expectNear (image.getPixelAt (10, 50), normalColour.interpolatedWith (gradientColour, 0.5f), 6);

    painter.setOpacity (0.5f);
    image = paintInto (painter, 20, 100);
    // Half of 255 is 127.5. The target starts transparent, so the pixel's alpha is the opacity of
    // the fill itself.
    EXPECT_NEAR (image.getPixelAt (10, 50).getAlpha(), 128, 2);
}

/** A 40 x 20 image cut in fives of 8 x 4, each piece its own colour. */
juce::Colour pieceColour (int piece) { return juce::Colour::fromHSV ((float) piece / 25.0f, 0.9f, 0.9f, 1.0f); }

// Pieces are numbered row by row, the order in which the slice destinations are indexed too: piece
// 7 is column 2, row 1, and fills 8 x 4 pixels from (16, 4). The image is created uncleared, which
// works because the 25 pieces cover all of its 40 x 20 pixels.
juce::Image pieceImage()
{
    juce::Image image (juce::Image::ARGB, 40, 20, false);
    for (int piece = 0; piece < 25; ++piece)
        image.clear ({ (piece % 5) * 8, (piece / 5) * 4, 8, 4 }, pieceColour (piece));
    return image;
}

/** The piece image as a background sliced 8/16/24/32 across and 4/8/12/16 down. */
void applySlicedGrid (BackgroundPainter& painter, FakeSkin& skin)
{
    skin.addImage ("grid.png", pieceImage());
    LayoutComponentStyle style;
    style.backgroundImage.setValue ("grid.png");
    // The cuts across come first, then the cuts down. They must match the grid drawn by
    // pieceImage, so that each slice holds one flat colour and stretching it cannot change the
    // colour at its centre.
    style.backgroundImageMap.setFromText ("8 16 24 32 4 8 12 16");
    painter.applyStyle (style, &skin);
}

TEST (BackgroundPaint, SlicedBitmapPutsEachPieceWhereTheGridSays)
{
    FakeSkin skin;
    BackgroundPainter painter;
    applySlicedGrid (painter, skin);
    ASSERT_TRUE (painter.isSliced());

    // 61 x 33 does not divide evenly among the pieces, so rounding of the slice edges is exercised
    // as well as the rounder 100 x 50.
    for (const auto& [w, h] : { std::pair { 100, 50 }, std::pair { 61, 33 } })
    {
        SCOPED_TRACE (juce::String (w) + "x" + juce::String (h));
        painter.setSize (w, h);
        const auto image = paintInto (painter, w, h);
        // The destinations come from the painter's own slice map, so this checks that the pixels
        // follow the map, not that the map's geometry is right. Sampling each centre keeps clear
        // of edges where neighbouring colours may blend.
        const auto destinations = painter.getSliceMap().getBitmapDestinations (w, h);
        for (int piece = 0; piece < 25; ++piece)
        {
            const auto centre = destinations[(size_t) piece].getCentre();
            expectNear (image.getPixelAt (centre.x, centre.y), pieceColour (piece));
        }
    }
}

TEST (BackgroundPaint, SlicedBitmapInATinyAreaKeepsItsCornersAtTheirSize)
{
    FakeSkin skin;
    BackgroundPainter painter;
    applySlicedGrid (painter, skin);
    painter.setSize (20, 10);
    const auto image = paintInto (painter, 20, 10);
    // Fixed pieces draw in order over one another; the last one (bottom right) lands whole at w - 8, h - 4.
    expectNear (image.getPixelAt (19, 9), pieceColour (24));
    // The top left pixel of the last piece: 20 - 8 = 12 across and 10 - 4 = 6 down. Together with
    // (19, 9) it shows that the 8 x 4 corner was neither shrunk nor covered.
    expectNear (image.getPixelAt (12, 6), pieceColour (24));
    expectNear (image.getPixelAt (0, 0), pieceColour (0));
}

TEST (BackgroundPaint, OverlayCoversTheImageAndDisabledImagesDrawAtHalfOpacity)
{
    FakeSkin skin;
    skin.addImage ("n.png", solidImage (10, 10, juce::Colours::red));
    LayoutComponentStyle style;
    style.backgroundImage.setValue ("n.png");
    // Repeats the 10 x 10 image over the 30 x 30 area, so the pixel at (29, 29) belongs to the
    // last tile.
    style.backgroundRepeat.setValue (1);
    BackgroundPainter painter;
    painter.applyStyle (style, &skin);
    painter.setSize (30, 30);
    expectNear (paintInto (painter, 30, 30).getPixelAt (29, 29), juce::Colours::red);

    painter.setEnabled (false);
    EXPECT_NEAR (paintInto (painter, 30, 30).getPixelAt (15, 15).getAlpha(), 128, 2);

    painter.setEnabled (true);
    // The overlay is opaque blue, so it hides the red completely; any red left would mean that it
    // was drawn under the image.
    painter.setOverlayColourText ("ff0000ff");
    expectNear (paintInto (painter, 30, 30).getPixelAt (15, 15), juce::Colours::blue);
}

TEST (BackgroundPaint, DrawableImageIsCentredAndFitted)
{
    FakeSkin skin;
    skin.addSvg ("dot.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" width="10" height="10">
                               <rect x="0" y="0" width="10" height="10" fill="#0000ff"/></svg>)");
    LayoutComponentStyle style;
    style.backgroundImage.setValue ("dot.svg");
    BackgroundPainter painter;
    painter.applyStyle (style, &skin);
    // The 10 x 10 drawable fits the height of 20 and so becomes 20 x 20, centred from x = 20 to
    // 40. That puts x = 30 inside it and x = 5 in the empty margin.
    painter.setSize (60, 20);
    ASSERT_NE (painter.getStateDrawable (ImageState::normal), nullptr);
    EXPECT_DOUBLE_EQ (painter.getImageAspectRatio(), 1.0);
    const auto image = paintInto (painter, 60, 20);
    expectNear (image.getPixelAt (30, 10), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (5, 10).getAlpha(), 0) << "a square drawable fitted into a wide area leaves the sides empty";
}

/** Two 10 x 10 tiles side by side: red on the left, blue on the right. */
const char* const halvesSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" width="10" height="10">
    <rect x="0" y="0" width="5" height="10" fill="#ff0000"/><rect x="5" y="0" width="5" height="10" fill="#0000ff"/></svg>)";

TEST (BackgroundPaint, RepeatedDrawableTilesByItsViewBox)
{
    FakeSkin skin;
    skin.addSvg ("halves.svg", halvesSvg);
    LayoutComponentStyle style;
    style.backgroundImage.setValue ("halves.svg");
    style.backgroundRepeat.setValue (1);
    BackgroundPainter painter;
    painter.applyStyle (style, &skin);
    painter.setSize (40, 10);
    const auto image = paintInto (painter, 40, 10);
    // Offsets 2 and 7 fall near the middle of the red and the blue half of each 10 pixel tile,
    // away from the seam. The last tile is read at x = 32 and 37.
    for (int tile = 0; tile < 4; ++tile)
    {
        expectNear (image.getPixelAt (tile * 10 + 2, 5), juce::Colours::red);
        expectNear (image.getPixelAt (tile * 10 + 7, 5), juce::Colours::blue);
    }
}

TEST (BackgroundPaint, DrawableCarriesItsOwnSliceMap)
{
    FakeSkin skin;
    skin.addSvg ("halves.svg", halvesSvg, "5 5 5 5");
    BackgroundPainter painter;
    painter.setImages ("halves.svg", "", "", "", &skin);
    ASSERT_TRUE (painter.isSliced());
    // No style is involved here, so these cuts can only have come with the drawable from the skin.
    EXPECT_EQ (painter.getSliceMap().getCuts().getValue(), (std::vector<int> { 5, 5, 5, 5 }));
    // Column 0 is the red half and column 4 the blue half, each kept at 5 pixels; nothing stretches between.
    painter.setSize (40, 10);
    const auto image = paintInto (painter, 40, 10);
    expectNear (image.getPixelAt (2, 5), juce::Colours::red);
    expectNear (image.getPixelAt (37, 5), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (20, 5).getAlpha(), 0);
}

TEST (BackgroundPaint, ClipPathAndTransformShapeWhatIsPainted)
{
    BackgroundPainter painter;
    painter.setColourText ("ff00ff00");
    painter.setSize (20, 20);
    juce::Path leftHalf;
    leftHalf.addRectangle (0.0f, 0.0f, 10.0f, 20.0f);
    painter.setClipPath (leftHalf);
    auto image = paintInto (painter, 20, 20);
    expectNear (image.getPixelAt (5, 10), juce::Colours::lime);
    EXPECT_EQ (image.getPixelAt (15, 10).getAlpha(), 0);

    // The empty path lifts the clip. If the left half stayed in force, x = 15 would lie outside
    // it, and the empty pixel at (15, 5) would prove nothing about the transform.
    painter.setClipPath ({});
    painter.setTransform (juce::AffineTransform::translation (0.0f, 10.0f));
    image = paintInto (painter, 20, 20);
    EXPECT_EQ (image.getPixelAt (15, 5).getAlpha(), 0) << "the fill moved down with the transform";
    expectNear (image.getPixelAt (15, 15), juce::Colours::lime);
}

//==============================================================================
struct BadInputCase
{
    const char* name;
    const char* imageName;
    const char* sliceMap;
    int width, height;
};

std::ostream& operator<< (std::ostream& out, const BadInputCase& c) { return out << c.name; }

class BackgroundBadInput : public testing::TestWithParam<BadInputCase>
{
};

TEST_P (BackgroundBadInput, FallsBackWithoutFailing)
{
    const auto& c = GetParam();
    FakeSkin skin;
    // The same red as normalColour, so the pixel expected below holds whether a case ends up
    // showing this image or falling back to the fill.
    skin.addImage ("n.png", solidImage (10, 10, juce::Colours::red));
    // Cut off in the middle of a tag, so it cannot be parsed as XML.
    skin.addSvg ("broken.svg", "<svg><rect");
    auto style = styleWithColours (normal);
    style.backgroundImage.setValue (c.imageName);
    if (juce::String (c.sliceMap).isNotEmpty())
        style.backgroundImageMap.setFromText (c.sliceMap);
    BackgroundPainter painter;
    painter.applyStyle (style, &skin);
    painter.setSize (c.width, c.height);
    const auto image = paintInto (painter, c.width, c.height);
    // An area without width or height must paint nothing. paintInto still returns at least one
    // pixel, and it has to have stayed transparent.
    if (c.width > 0 && c.height > 0)
        expectNear (image.getPixelAt (0, 0), normalColour);
    else
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

// HugeSliceInsets mixes the largest int, its negative and cuts out of order, so plain int sums of
// the cuts could overflow. NegativeSize reaches setSize as -30 x -5 while the image behind it is 1
// x 1.
INSTANTIATE_TEST_SUITE_P (
    Cases, BackgroundBadInput,
    testing::Values (BadInputCase { "MissingBitmap", "nowhere.png", "", 20, 20 },
                     BadInputCase { "MissingDrawable", "nowhere.svg", "", 20, 20 },
                     BadInputCase { "UnreadableDrawable", "broken.svg", "", 20, 20 },
                     BadInputCase { "MissingSlicedBitmap", "nowhere.png", "1 2 3 4 1 2 3 4", 20, 20 },
                     BadInputCase { "HugeSliceInsets", "n.png", "2147483647 -2147483647 99999999 5 2147483647 0 -1 7", 20, 20 },
                     BadInputCase { "ZeroWidth", "n.png", "", 0, 20 },
                     BadInputCase { "ZeroHeight", "n.png", "2 4 6 8 2 4 6 8", 20, 0 },
                     BadInputCase { "NegativeSize", "n.png", "2 4 6 8 2 4 6 8", -30, -5 }),
    [] (const testing::TestParamInfo<BadInputCase>& info) { return std::string (info.param.name); });

// The area is 268,435,456 pixels a side. Looping over all of its cells would not end in any useful
// time, so painting has to be limited to the clip region, here 48 x 16. The samples are 16 pixels
// apart and must alternate grey, white, grey.
TEST (BackgroundBadInputs, CheckerboardOverAHugeAreaFillsOnlyWhatShows)
{
    BackgroundPainter painter;
    painter.setCheckerboard (true);
    painter.setSize (1 << 28, 1 << 28);
    const auto image = paintInto (painter, 48, 16);
    expectNear (image.getPixelAt (4, 4), juce::Colour (0xffd6d6d6));
    expectNear (image.getPixelAt (20, 4), juce::Colours::white);
    expectNear (image.getPixelAt (36, 4), juce::Colour (0xffd6d6d6));
}

TEST (BackgroundImages, SameNamesAreNotReloadedAndANullSkinClears)
{
    FakeSkin skin;
    skin.addImage ("n.png", solidImage (10, 10, juce::Colours::red));
    BackgroundPainter painter;
    // The skin has no o.png, so the names held include one that could not be found. The repeated
    // call must not look for it again either.
    painter.setImages ("n.png", "", "o.png", "", &skin);
    const auto loadsAfterFirst = skin.loads;
    EXPECT_GT (loadsAfterFirst, 0);
    painter.setImages ("n.png", "", "o.png", "", &skin);
    EXPECT_EQ (skin.loads, loadsAfterFirst);
    EXPECT_TRUE (painter.getStateImage (ImageState::normal).isValid());

    // The names are unchanged, so the shortcut for equal names must not apply when the skin is
    // null: the images have to go.
    painter.setImages ("n.png", "", "o.png", "", nullptr);
    EXPECT_FALSE (painter.getStateImage (ImageState::normal).isValid());
    EXPECT_EQ (painter.getPlacement(), juce::RectanglePlacement (804));
}

/** How a painter came to hold an image before a style without images reaches it. */
struct HeldImageCase
{
    const char* name;
    std::function<void (BackgroundPainter&, FakeSkin&)> load;
};

std::ostream& operator<< (std::ostream& out, const HeldImageCase& c) { return out << c.name; }

class BackgroundImagesCleared : public testing::TestWithParam<HeldImageCase>
{
};

TEST_P (BackgroundImagesCleared, AStyleWithoutImagesDropsWhatWasHeldAndLoadsAgainAfter)
{
    FakeSkin skin;
    skin.addImage ("n.png", solidImage (10, 10, juce::Colours::red));
    skin.addImage ("grid.png", pieceImage());
    skin.addSvg ("halves.svg", halvesSvg);
    BackgroundPainter painter;
    GetParam().load (painter, skin);
    painter.setSize (40, 20);
    // Without this check the transparent pixel expected after clearing would also pass for a
    // painter that never showed anything. (20, 10) is the middle of the area, which every case
    // covers: a centred 10 x 10 image spans 15 to 25 across and 5 to 15 down.
    ASSERT_GT (paintInto (painter, 40, 20).getPixelAt (20, 10).getAlpha(), 0) << "something was held and painted";

    // Has no fill colours either, so once the image is gone nothing is left to paint the sampled
    // pixel.
    const auto withoutImages = styleWithColours (0);
    // The skin passed is a real one, so it is the missing image names that clear the painter and
    // not a null skin, which the test above covers.
    painter.applyStyle (withoutImages, &skin);
    EXPECT_FALSE (painter.getStateImage (ImageState::normal).isValid());
    EXPECT_EQ (painter.getStateDrawable (ImageState::normal), nullptr);
    EXPECT_EQ (paintInto (painter, 40, 20).getPixelAt (20, 10).getAlpha(), 0);
    EXPECT_EQ (painter.getPlacement(), juce::RectanglePlacement (804));

    // The names went with the images: the same images load again.
    const auto loadsBefore = skin.loads;
    GetParam().load (painter, skin);
    // Had the old names been kept, they would equal the new ones, the load would be skipped and
    // the painter would stay empty.
    EXPECT_GT (skin.loads, loadsBefore);
    EXPECT_GT (paintInto (painter, 40, 20).getPixelAt (20, 10).getAlpha(), 0);
}

// The cases reach the painter by different routes: a plain bitmap, a sliced one, a tiled drawable,
// and an image set directly on the painter. Each must be dropped by the same style without images.
INSTANTIATE_TEST_SUITE_P (
    Held, BackgroundImagesCleared,
    testing::Values (HeldImageCase { "Bitmap", [] (BackgroundPainter& p, FakeSkin& skin) {
                                        LayoutComponentStyle style;
                                        style.backgroundImage.setValue ("n.png");
                                        p.applyStyle (style, &skin);
                                    } },
                     HeldImageCase { "SlicedBitmap", [] (BackgroundPainter& p, FakeSkin& skin) { applySlicedGrid (p, skin); } },
                     HeldImageCase { "Drawable", [] (BackgroundPainter& p, FakeSkin& skin) {
                                        LayoutComponentStyle style;
                                        style.backgroundImage.setValue ("halves.svg");
                                        style.backgroundRepeat.setValue (1);
                                        p.applyStyle (style, &skin);
                                    } },
                     HeldImageCase { "ScriptImage", [] (BackgroundPainter& p, FakeSkin& skin) {
                                        // This image never came from a style, yet applying a style
                                        // without images must still remove it.
                                        p.setBackgroundImage ("n.png", &skin);
                                    } }),
    [] (const testing::TestParamInfo<HeldImageCase>& info) { return std::string (info.param.name); });

// Applying the same style twice must change nothing. The alignment to the right makes the
// placement differ from the starting one, so a second pass that wrongly reset it would be noticed.
TEST (BackgroundImages, RestylingWithoutImagesKeepsThePaintingAndThePlacement)
{
    auto style = styleWithColours (normal);
    style.backgroundAlign.setFromText ("right");
    BackgroundPainter painter;
    painter.applyStyle (style, nullptr);
    painter.setSize (20, 10);
    const auto before = paintInto (painter, 20, 10);
    const auto placement = painter.getPlacement();

    painter.applyStyle (style, nullptr);
    EXPECT_EQ (painter.getPlacement(), placement);
    const auto after = paintInto (painter, 20, 10);
    // ASSERT_EQ leaves the test at the first differing pixel instead of reporting up to 200 of
    // them.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ (after.getPixelAt (x, y), before.getPixelAt (x, y)) << x << "," << y;

    // Without an alignment the placement is the one an image-less painter starts with.
    painter.applyStyle (styleWithColours (normal), nullptr);
    EXPECT_EQ (painter.getPlacement(), juce::RectanglePlacement (804));
}

TEST (BackgroundImages, ButtonPainterTakesTheButtonImagesAndMap)
{
    FakeSkin skin;
    skin.addImage ("up.png", solidImage (10, 10, juce::Colours::red));
    skin.addImage ("down.png", solidImage (10, 10, juce::Colours::green));
    skin.addImage ("hover.png", solidImage (10, 10, juce::Colours::blue));
    skin.addImage ("downhover.png", solidImage (10, 10, juce::Colours::yellow));
    LayoutComponentStyle style;
    style.buttonNormal.setValue ("up.png");
    style.buttonDown.setValue ("down.png");
    style.buttonOver.setValue ("hover.png");
    style.buttonDownOver.setValue ("downhover.png");
    // The only slice map in this style, so isSliced below can be true only if the button map was
    // read. The black background colour, in turn, must be ignored.
    style.buttonMap.setFromText ("2 4 6 8 2 4 6 8");
    style.backgroundColor.setValue (juce::Colours::black);
    style.backgroundImage.setValue ("up.png");

    sorvane::ButtonPainter painter;
    painter.applyStyle (style, &skin);
    EXPECT_TRUE (painter.isSliced());
    EXPECT_EQ (painter.chooseFill().kind, FillKind::none) << "fill colours are not read from a button style";
    // The down images stand for the active states. Each image has its own colour, so two swapped
    // states would be caught.
    const std::pair<ImageState, juce::Colour> expected[] = { { ImageState::normal, juce::Colours::red },
                                                             { ImageState::active, juce::Colours::green },
                                                             { ImageState::over, juce::Colours::blue },
                                                             { ImageState::activeOver, juce::Colours::yellow } };
    for (const auto& [state, colour] : expected)
        EXPECT_EQ (painter.getStateImage (state).getPixelAt (5, 5), colour);
}

//==============================================================================
/** Cb and Cr of the keyed images, each rounded to a byte, from their defining sums. */
std::pair<float, float> chroma (juce::Colour c)
{
    // For lime the sums are 0.1687 and 0.0813, which round to 43/255 and 21/255. For any grey the
    // three weights cancel out and leave 0.5 in both.
    const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    const auto toByte = [] (float v) { return (float) juce::roundToInt (v * 255.0f) / 255.0f; };
    return { toByte (-0.1687f * r - 0.3313f * g + 0.5f * b + 0.5f), toByte (0.5f * r - 0.4187f * g - 0.0813f * b + 0.5f) };
}

// A pixel and a key colour with the two tolerances, and the band in which the factor should fall:
// fully keyed, partly keyed or kept.
struct KeyCase
{
    const char* name;
    juce::Colour pixel, key;
    float inner, outer;
    enum { zero, ramp, one } expected;
};

std::ostream& operator<< (std::ostream& out, const KeyCase& c) { return out << c.name; }

class ChromaKey : public testing::TestWithParam<KeyCase>
{
};

// The distance is worked out again here, apart from the painter's code, and each branch also
// checks that it lies in the band the case claims, so a badly chosen case fails instead of passing
// by luck.
TEST_P (ChromaKey, AlphaFactorRampsWithDistanceInTheChromaPlane)
{
    const auto& c = GetParam();
    const auto factor = sorvane::chromaKeyFactor (c.pixel, c.key, c.inner, c.outer);
    const auto [pb, pr] = chroma (c.pixel);
    const auto [kb, kr] = chroma (c.key);
    const auto d = std::hypot (pb - kb, pr - kr);
    switch (c.expected)
    {
        case KeyCase::zero: EXPECT_FLOAT_EQ (factor, 0.0f); EXPECT_LT (d, c.inner); break;
        case KeyCase::one:  EXPECT_FLOAT_EQ (factor, 1.0f); EXPECT_GE (d, c.outer); break;
        case KeyCase::ramp:
            EXPECT_GT (factor, 0.0f);
            EXPECT_LT (factor, 1.0f);
            // Linear between the tolerances. For BetweenTolerancesRamps the chroma bytes are (85,
            // 99) against (43, 21), a distance of about 88.6/255 = 0.347, and with 0 and 0.5 as
            // tolerances the factor is about 0.69.
            EXPECT_NEAR (factor, (d - c.inner) / (c.outer - c.inner), 1.0e-5f);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, ChromaKey,
    testing::Values (KeyCase { "KeyColourItself", juce::Colours::lime, juce::Colours::lime, 0.05f, 0.2f, KeyCase::zero },
                     KeyCase { "GreysShareTheirChromaWhateverTheirLight", juce::Colours::white, juce::Colour (0xff202020), 0.01f, 0.2f, KeyCase::zero },
                     KeyCase { "FarColourKept", juce::Colours::magenta, juce::Colours::lime, 0.05f, 0.2f, KeyCase::one },
                     KeyCase { "BetweenTolerancesRamps", juce::Colour (0xff40c040), juce::Colours::lime, 0.0f, 0.5f, KeyCase::ramp },
                     KeyCase { "TolerancesReversedKeepEverythingOutsideTheInner", juce::Colours::red, juce::Colours::lime, 0.1f, 0.05f, KeyCase::one }),
    [] (const testing::TestParamInfo<KeyCase>& info) { return std::string (info.param.name); });

TEST (ChromaKeyImages, CheckerboardShowsKeyedCopiesAndTheSourceReturnsWithoutIt)
{
    FakeSkin skin;
    // An RGB image has no alpha channel, so the keyed copy must be made in a format that has one
    // for its lime half to turn transparent.
    juce::Image image (juce::Image::RGB, 8, 4, false);
    image.clear ({ 0, 0, 4, 4 }, juce::Colours::lime);
    image.clear ({ 4, 0, 4, 4 }, juce::Colours::red);
    skin.addImage ("photo.jpg", image);

    BackgroundPainter painter;
    painter.setImages ("photo.jpg", "", "", "", &skin);
    EXPECT_TRUE (painter.setKeyColour (juce::Colours::lime));
    // The setters report whether anything changed: the same key again gives false, and so does
    // tolerance index 2 below, as only 0 and 1 are accepted.
    EXPECT_FALSE (painter.setKeyColour (juce::Colours::lime));
    EXPECT_TRUE (painter.setKeyTolerance (0, 0.05f));
    EXPECT_TRUE (painter.setKeyTolerance (1, 0.2f));
    EXPECT_FALSE (painter.setKeyTolerance (2, 0.3f));
    EXPECT_EQ (painter.getStateImage (ImageState::normal).getPixelAt (1, 1).getAlpha(), 255) << "no keying without the checkerboard";

    EXPECT_TRUE (painter.setCheckerboard (true));
    const auto keyed = painter.getStateImage (ImageState::normal);
    EXPECT_EQ (keyed.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_EQ (keyed.getPixelAt (6, 1).getAlpha(), 255);

    // Unscaled and centred: the keyed half lets the grey first cell under it show, the other half stays red.
    painter.setSize (32, 32);
    // The 8 x 4 image lands at x 12 to 20 and y 14 to 18. (13, 15) is in its lime half, (18, 15)
    // in its red half, and (18, 2) lies above it, where only the checkerboard shows.
    const auto painted = paintInto (painter, 32, 32);
    expectNear (painted.getPixelAt (13, 15), juce::Colour (0xffd6d6d6));
    expectNear (painted.getPixelAt (18, 15), juce::Colours::red);
    expectNear (painted.getPixelAt (18, 2), juce::Colours::white);

    // Switching the checkerboard off must bring back the lime pixels, so keying has to work on a
    // copy and leave the loaded image as it was.
    EXPECT_TRUE (painter.setCheckerboard (false));
    EXPECT_EQ (painter.getStateImage (ImageState::normal).getPixelAt (1, 1).getAlpha(), 255);
}
} // namespace background_painter_test
