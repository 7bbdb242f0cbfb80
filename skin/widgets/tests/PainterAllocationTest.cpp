/*
 * Checks that repainting a widget's background, text and border takes no heap memory once a first
 * frame has been painted. Each case builds a style, applies it to the three painters and paints
 * one warm-up frame into a context that only counts draw calls. Fifty more frames then run under
 * an allocation counter, with the hover state flipping between them. The draw counts are checked
 * as well, so a painter that skipped its work could not pass.
 */
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/BackgroundPainter.h"
#include "skin/widgets/BorderPainter.h"
#include "skin/widgets/TextPainter.h"
#include "skin/widgets/tests/PainterTestSupport.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <ostream>

namespace painter_allocation_test
{
using painter_test::CountingContext;
using painter_test::FakeSkin;
using painter_test::solidImage;
using quelbrane_testing::AllocationCounter;
using sorvane::LayoutComponentStyle;

/** The painters of one widget, painted in the widget order: clip to the outline, background,
    text, border. */
struct Widget
{
    sorvane::BackgroundPainter background;
    sorvane::BorderPainter border;
    sorvane::TextPainter text;

    void paint (juce::Graphics& g)
    {
        // Undoes the outline clip on return, so clips do not pile up from frame to frame.
        const juce::Graphics::ScopedSaveState saved (g);
        if (border.hasBorder())
            border.clipToOutline (g);
        background.paint (g);
        text.paint (g, true, true);
        if (border.hasBorder())
            border.paint (g);
    }
};

// One look to paint. An empty slice map leaves that style field unset, and ellipsis 2 also selects
// the long caption.
struct LookCase
{
    const char* name;
    const char* image;
    const char* sliceMap;
    bool gradient;
    int ellipsis;
    int align;
};

// Lets GoogleTest print a failing case by name instead of as raw bytes.
std::ostream& operator<< (std::ostream& out, const LookCase& c) { return out << c.name; }

class RepaintLoop : public testing::TestWithParam<LookCase>
{
};

// Counted against a context that itself draws nothing and allocates nothing, so every
// allocation counted is the painters' own.
TEST_P (RepaintLoop, AllocatesNothingOnceTheFirstFrameIsLaidOut)
{
    const auto& c = GetParam();
    FakeSkin skin;
    skin.addImage ("frame.png", solidImage (40, 20, juce::Colours::teal));
    skin.addSvg ("knob.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">
                                <circle cx="5" cy="5" r="4" fill="#ff8800" stroke="#000000"/></svg>)");

    LayoutComponentStyle style;
    style.backgroundColor.setFromText ("ff203040");
    if (c.gradient)
        style.backgroundColorGradient.setFromText ("ff101820");
    style.backgroundOverlayColor.setFromText ("20ffffff");
    style.backgroundImage.setValue (c.image);
    if (juce::String (c.sliceMap).isNotEmpty())
        style.backgroundImageMap.setFromText (c.sliceMap);
    style.borderType.setValue (0);
    for (auto* side : { &style.borderTop, &style.borderBottom, &style.borderLeft, &style.borderRight })
        side->setValue (2);
    style.borderRadiusTopLeft.setValue (6);
    style.borderColor.setFromText ("ffe0e0e0");
    style.fontHeight.setFromText ("14");
    style.textAlign.setValue (c.align);
    style.textElipsis.setValue (c.ellipsis);
    style.color.setFromText ("fff0f0f0");

    Widget widget;
    widget.background.applyStyle (style, &skin);
    widget.border.applyStyle (style);
    widget.text.applyStyle (style);
    // The clock given to the text painter stands still, so the result does not hang on how fast
    // the test runs.
    widget.text.setClock ([] { return 10000.0; });
    widget.background.setSize (120, 40);
    widget.border.setSize (120, 40);
    widget.text.setSize (120, 40);
    widget.text.setText (c.ellipsis == 2 ? "A long caption that has to scroll along" : "Loop 1", false);

    CountingContext context;
    juce::Graphics g (context);
    // Painted before counting starts, so that what the painters build once and keep is not held
    // against them.
    widget.paint (g);

    // Drops the warm-up frame's draw calls, so the minimums below are met by the counted frames
    // alone.
    context.reset();
    long allocations = 0;
    {
        AllocationCounter counter;
        for (int frame = 0; frame < 50; ++frame)
        {
            // Even frames are not hovered and odd ones are, giving 25 of each and a change of
            // state at each step after the first.
            widget.background.setOver ((frame & 1) != 0);
            widget.border.setOver ((frame & 1) != 0);
            // Called by hand, as no message loop runs here to fire the timer.
            widget.text.timerCallback();
            widget.paint (g);
        }
        // Read inside the block, before the expectations below can allocate memory of their own.
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    // Two fills a frame over 50 frames make 100. These are minimums, because some looks draw more.
    EXPECT_GE (context.fills, 50 * 2) << "every frame fills its background and overlay";
    EXPECT_GE (context.paths, 50) << "every frame strokes its border";
    // Summed because text arrives as glyphs and a bitmap as image draws, and the cases mix them
    // differently.
    EXPECT_GE (context.glyphs + context.imageDraws, 50) << "every frame draws its text or image";
}

// The slice maps list four x cuts, then four y cuts. On the 40 by 20 bitmap, 8 16 24 32 and 4 8 12
// 16 give five columns of 8 and five rows of 4.
INSTANTIATE_TEST_SUITE_P (
    Cases, RepaintLoop,
    testing::Values (LookCase { "PlainBitmap", "frame.png", "", false, 1, 4 },
                     LookCase { "SlicedBitmapWithGradient", "frame.png", "8 16 24 32 4 8 12 16", true, 1, 7 },
                     LookCase { "Drawable", "knob.svg", "", true, 1, 0 },
                     LookCase { "SlicedDrawable", "knob.svg", "2 4 6 8 2 4 6 8", false, 0, 4 },
                     LookCase { "ScrollingText", "frame.png", "", false, 2, 1 },
                     LookCase { "CentredTextWithoutImage", "", "", true, 1, 7 }),
    [] (const testing::TestParamInfo<LookCase>& info) { return std::string (info.param.name); });
} // namespace painter_allocation_test
