/*
 * Checks how a text painter turns a style, a text, a size and a state into what is shown: letter
 * case, colour, font height, template text, scrolling and icons. Most tests take the same path:
 * fill a style, apply it, set size and text, then query the painter or paint it. Painting goes
 * either to a context that counts glyphs or to an image whose pixels are read back. Scrolling
 * depends on time, so those tests replace the painter's clock, and they paint once before they ask
 * about the scroll.
 */
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/TextPainter.h"
#include "skin/widgets/tests/PainterTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace text_painter_test
{
using painter_test::CountingContext;
using sorvane::LayoutComponentStyle;
using sorvane::TextPainter;

struct TransformCase
{
    const char* name;
    const char* text;
    // 1 capitalises words, 2 gives upper case, 3 lower case; 0 and unknown values such as 9 leave
    // the text alone.
    int transform;
    const char* expected;
};

std::ostream& operator<< (std::ostream& out, const TransformCase& c) { return out << c.name; }

class TextTransform : public testing::TestWithParam<TransformCase>
{
};

TEST_P (TextTransform, ChangesLetterCaseAsAsked)
{
    const auto& c = GetParam();
    EXPECT_EQ (TextPainter::transformText (juce::String::fromUTF8 (c.text), c.transform), juce::String::fromUTF8 (c.expected));

    // The same case again by way of a style. The painter holds the changed letters apart from the
    // text it was given, so the original case stays available through getText.
    LayoutComponentStyle style;
    style.textTransform.setValue (c.transform);
    TextPainter painter;
    painter.applyStyle (style);
    painter.setText (juce::String::fromUTF8 (c.text), false);
    EXPECT_EQ (painter.getText(), juce::String::fromUTF8 (c.text)) << "the text itself is kept";
    EXPECT_EQ (painter.getDisplayedText(), juce::String::fromUTF8 (c.expected));
}

// Only the first letter and letters after a blank are raised: in "a-b c_d e.f" the hyphen,
// underscore and dot start no word. Letters that are already capitals stay, so "mIxed CASE"
// becomes "MIxed CASE" rather than "Mixed Case". The two bytes \xc3\xaf form one character in the
// middle of a word; handling bytes one by one could break it or raise the letter after it.
INSTANTIATE_TEST_SUITE_P (
    Cases, TextTransform,
    testing::Values (TransformCase { "CapitaliseThreeWords", "three lower words", 1, "Three Lower Words" },
                     TransformCase { "CapitaliseOnlyAfterBlanks", "a-b c_d e.f", 1, "A-b C_d E.f" },
                     TransformCase { "CapitaliseKeepsOtherCapitals", "mIxed CASE", 1, "MIxed CASE" },
                     TransformCase { "CapitaliseReadsCharactersNotBytes", "na\xc3\xafve idea", 1, "Na\xc3\xafve Idea" },
                     TransformCase { "Upper", "Play all", 2, "PLAY ALL" },
                     TransformCase { "Lower", "Play ALL", 3, "play all" },
                     TransformCase { "None", "Play all", 0, "Play all" },
                     TransformCase { "UnknownTransformIsNone", "Play all", 9, "Play all" }),
    [] (const testing::TestParamInfo<TransformCase>& info) { return std::string (info.param.name); });

//==============================================================================
enum Set
{
    // One bit for each colour property, so that a case can combine the properties its style sets,
    // and name the expected one with a single bit.
    normal = 1,
    over = 2,
    disabled = 4,
    active = 8,
    activeOver = 16,
    activeDisabled = 32
};

struct ColourCase
{
    const char* name;
    // Bits of the colours the style is given; the others stay unset, which makes the painter fall
    // back.
    int set;
    bool isOver, isActive, isDisabled;
    // The one bit whose colour must be chosen.
    int expected;
};

std::ostream& operator<< (std::ostream& out, const ColourCase& c) { return out << c.name; }

// Gives each flag a hue of its own at full saturation and brightness: 1 becomes 1/64 of the colour
// circle and 32 becomes half of it. Two flags therefore can't share a colour, and a wrong choice
// can't pass by chance.
juce::Colour colourFor (int which) { return juce::Colour::fromHSV ((float) which / 64.0f, 1.0f, 1.0f, 1.0f); }

class TextColour : public testing::TestWithParam<ColourCase>
{
};

TEST_P (TextColour, FollowsStatePrecedence)
{
    const auto& c = GetParam();
    LayoutComponentStyle style;
    // Ties each bit to the style property it stands for. A new colour property needs a bit, an
    // entry here and a place in `all`.
    const std::pair<int, sorvane::LayoutColor*> properties[] = { { normal, &style.color }, { over, &style.colorOver },
                                                                 { disabled, &style.colorDisabled }, { active, &style.colorActive },
                                                                 { activeOver, &style.colorActiveOver },
                                                                 { activeDisabled, &style.colorActiveDisabled } };
    for (const auto& [flag, property] : properties)
        if (c.set & flag)
            property->setValue (colourFor (flag));
    TextPainter painter;
    painter.applyStyle (style);
    painter.setOverAndActive (c.isOver, c.isActive);
    painter.setDisabled (c.isDisabled);
    EXPECT_EQ (painter.chooseColour(), colourFor (c.expected));
}

constexpr int all = normal | over | disabled | active | activeOver | activeDisabled;

// Disabled is considered first: with all three states on, activeDisabled wins, and without that
// colour the plain disabled one does. Next comes active with over, then active, then over, so a
// style without activeOver shows active when both states hold. A state whose colour is unset ends
// at normal: a disabled painter that is not active ignores the active colour even though it is
// set.
INSTANTIATE_TEST_SUITE_P (
    Cases, TextColour,
    testing::Values (ColourCase { "ActiveDisabled", all, true, true, true, activeDisabled },
                     ColourCase { "DisabledWhenActiveDisabledUnset", all & ~activeDisabled, true, true, true, disabled },
                     ColourCase { "Disabled", all, false, false, true, disabled },
                     ColourCase { "ActiveOver", all, true, true, false, activeOver },
                     ColourCase { "ActiveBeatsOver", normal | over | active, true, true, false, active },
                     ColourCase { "Over", all, true, false, false, over },
                     ColourCase { "Normal", all, false, false, false, normal },
                     ColourCase { "DisabledUnsetGivesNormal", normal | active, false, false, true, normal }),
    [] (const testing::TestParamInfo<ColourCase>& info) { return std::string (info.param.name); });

//==============================================================================
struct HeightCase
{
    const char* name;
    const char* fontHeight;
    int width, height;
    float expected;
};

std::ostream& operator<< (std::ostream& out, const HeightCase& c) { return out << c.name; }

class FontHeight : public testing::TestWithParam<HeightCase>
{
};

TEST_P (FontHeight, ResolvesAgainstTheArea)
{
    const auto& c = GetParam();
    LayoutComponentStyle style;
    style.fontHeight.setFromText (c.fontHeight);
    TextPainter painter;
    painter.applyStyle (style);
    // The percentages are taken from this size, so it has to be set before the height is asked
    // for.
    painter.setSize (c.width, c.height);
    const auto pixels = painter.getFontHeightInPixels();
    // The height is optional; the check ends the test before an empty one could be read on the
    // next line.
    ASSERT_TRUE (pixels.has_value());
    EXPECT_FLOAT_EQ (*pixels, c.expected);
}

// In an area of 200 by 40, "50%" means half the height, 20 pixels. A trailing W or H names the
// side: "10W" is 10 percent of 200, also 20, and "25%H" is a quarter of 40, which is 10. A bare
// number is a height in pixels.
INSTANTIATE_TEST_SUITE_P (Cases, FontHeight,
                          testing::Values (HeightCase { "Pixels", "13", 200, 40, 13.0f },
                                           HeightCase { "PercentOfHeight", "50%", 200, 40, 20.0f },
                                           HeightCase { "PercentOfOwnWidth", "10W", 200, 40, 20.0f },
                                           HeightCase { "PercentOfOwnHeight", "25%H", 200, 40, 10.0f }),
                          [] (const testing::TestParamInfo<HeightCase>& info) { return std::string (info.param.name); });

//==============================================================================
int glyphsDrawn (TextPainter& painter)
{
    // Counting glyphs instead of reading pixels keeps the result independent of the shape and
    // smoothing of the font.
    CountingContext context;
    juce::Graphics g (context);
    painter.paint (g, true, true);
    return context.glyphs;
}

TEST (TextTemplates, TextWithPlaceholdersIsDrawnOnlyOnceResolved)
{
    LayoutComponentStyle style;
    style.fontHeight.setFromText ("12");
    style.textAlign.setValue (4);
    TextPainter painter;
    painter.applyStyle (style);
    painter.setSize (200, 30);
    // A name in double braces makes the text a template. While it has no value the painter calls
    // itself invisible and draws no glyph, so the raw braces do not reach the screen.
    painter.setText ("Take {{n}}", false);
    EXPECT_FALSE (painter.isVisible());
    EXPECT_TRUE (painter.hasTemplateArguments());
    EXPECT_EQ (painter.getTemplateArgumentNames(), juce::StringArray ("n"));
    EXPECT_EQ (glyphsDrawn (painter), 0);

    juce::StringPairArray arguments;
    arguments.set ("n", "7");
    // The result tells whether the shown text changed. The first call puts 7 in place of the
    // placeholder and makes the painter visible; the second call, with the same values, returns
    // false.
    EXPECT_TRUE (painter.applyTemplateArguments (arguments));
    EXPECT_TRUE (painter.isVisible());
    EXPECT_EQ (painter.getText(), "Take 7");
    EXPECT_EQ (glyphsDrawn (painter), 5) << "T, a, k, e and 7";
    EXPECT_FALSE (painter.applyTemplateArguments (arguments)) << "equal values change nothing";
}

juce::Image paintedText (TextPainter& painter)
{
    // Has the size both painters are given in the test below and starts out transparent, so two
    // images differ only where the painters drew differently.
    juce::Image image (juce::Image::ARGB, 200, 30, true);
    juce::Graphics g (image);
    painter.paint (g, true, true);
    return image;
}

TEST (TextTemplates, ArgumentsAppliedInTurnShowWhatAPainterGivenThemFirstShows)
{
    LayoutComponentStyle style;
    style.fontHeight.setFromText ("14");
    style.textAlign.setValue (4);
    style.textTransform.setValue (2);
    // One placeholder is nested in another: the value of bpm becomes part of the outer name, which
    // formats it as a number.
    const juce::String first = "{{name}} {{APP_friendlyNumber:{{bpm}}}}", second = "#{{n}}";

    struct Step
    {
        const char* templateText;
        std::vector<std::pair<const char*, const char*>> arguments;
    };
    // The steps change what an earlier step could leave behind: new values for one template, a
    // value that itself looks like a placeholder, empty values, and a switch of template and back.
    // The last step repeats the first, so anything kept from the steps between would show up
    // there.
    const std::vector<Step> steps {
        { "first", { { "name", "Loop" }, { "bpm", "120.5" }, { "APP_friendlyNumber:", "" } } },
        { "first", { { "name", "Beat" }, { "bpm", "98" }, { "APP_friendlyNumber:", "" } } },
        { "first", { { "name", "{{n}}" }, { "bpm", "1" } } },
        { "first", { { "name", "" }, { "bpm", "" } } },
        { "second", { { "n", "4" } } },
        { "second", { { "n", "{{n}}" } } },
        { "first", { { "name", "Loop" }, { "bpm", "120.5" }, { "APP_friendlyNumber:", "" } } },
    };

    TextPainter inTurn;
    inTurn.applyStyle (style);
    inTurn.setSize (200, 30);
    juce::String shownTemplate;
    for (size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE ("step " + std::to_string (i));
        const auto& templateText = juce::String (steps[i].templateText) == "first" ? first : second;
        juce::StringPairArray arguments;
        for (const auto& [name, value] : steps[i].arguments)
            arguments.set (name, value);

        // The text is set only when the template changes. In the other steps the painter has
        // already resolved its text and gets nothing but new arguments, so it must go back to the
        // template rather than to the resolved text.
        if (templateText != shownTemplate)
            inTurn.setText (templateText, false);
        shownTemplate = templateText;
        inTurn.applyTemplateArguments (arguments);

        // The reference painter has no past, and it gets the arguments before the text. The result
        // must not depend on that order.
        TextPainter fresh;
        fresh.applyStyle (style);
        fresh.setSize (200, 30);
        fresh.applyTemplateArguments (arguments);
        fresh.setText (templateText, false);

        EXPECT_EQ (inTurn.getText(), fresh.getText());
        EXPECT_EQ (inTurn.getDisplayedText(), fresh.getDisplayedText());
        EXPECT_EQ (inTurn.getTextWidth(), fresh.getTextWidth());
        EXPECT_EQ (inTurn.isVisible(), fresh.isVisible());
        // Equal strings and widths would not reveal an outdated drawing, so the pixels are
        // compared too. The assertion ends the test at the first difference instead of reporting
        // up to 6000 of them.
        const auto a = paintedText (inTurn), b = paintedText (fresh);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 200; ++x)
                ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y)) << x << "," << y;
    }
    EXPECT_TRUE (inTurn.getDisplayedText().startsWith ("LOOP ")) << "upper case, the number formatted";
}

struct AlignCase
{
    const char* name;
    int align;
    const char* fontHeight;
};

std::ostream& operator<< (std::ostream& out, const AlignCase& c) { return out << c.name; }

class TextDrawnOnce : public testing::TestWithParam<AlignCase>
{
};

TEST_P (TextDrawnOnce, EachGlyphIsDrawnOnce)
{
    const auto& c = GetParam();
    LayoutComponentStyle style;
    // An empty entry leaves the font height unset, which is a case of its own and not a height of
    // zero.
    if (juce::String (c.fontHeight).isNotEmpty())
        style.fontHeight.setFromText (c.fontHeight);
    style.textAlign.setValue (c.align);
    TextPainter painter;
    painter.applyStyle (style);
    painter.setSize (300, 60);
    painter.setText ("Loop one", false);
    EXPECT_EQ (glyphsDrawn (painter), 7) << "seven letters, the blank draws nothing";
}

// Wrapped, laid out, single-line and fitted text are each tried once. If one of them painted its
// text twice, the count would be 14 instead of 7.
INSTANTIATE_TEST_SUITE_P (Cases, TextDrawnOnce,
                          testing::Values (AlignCase { "LeftTopWithFontHeightWrapped", 0, "12" },
                                           AlignCase { "CentredLayout", 7, "12" },
                                           AlignCase { "RightCentreSingleLine", 4, "12" },
                                           AlignCase { "FittedWithoutFontHeight", 4, "" }),
                          [] (const testing::TestParamInfo<AlignCase>& info) { return std::string (info.param.name); });

TEST (TextPaint, DrawsInTheStateColourAndNothingInAnEmptyArea)
{
    LayoutComponentStyle style;
    style.fontHeight.setFromText ("30");
    style.textAlign.setValue (7);
    style.color.setValue (juce::Colours::red);
    style.colorOver.setValue (juce::Colours::blue);
    TextPainter painter;
    painter.applyStyle (style);
    painter.setText ("HHHH", false);

    // Paints at the given size and counts the pixels that have exactly this colour. It changes the
    // painter's size, which stays changed after the call.
    const auto countOf = [&painter] (int w, int h, juce::Colour colour)
    {
        // An image needs at least one pixel each way, so its size is raised to 1 while the painter
        // still gets the zero or negative size.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
        {
            // The block ends the graphics object before the pixels are read, so that drawing is
            // complete by then.
            juce::Graphics g (image);
            painter.setSize (w, h);
            painter.paint (g, true, true);
        }
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y) == colour ? 1 : 0;
        return count;
    };

    // Smoothed edges blend with the transparent background and do not match exactly. The test
    // therefore asks for more than 50 pixels of pure colour, not for a number that would change
    // with the font.
    EXPECT_GT (countOf (200, 80, juce::Colours::red), 50);
    painter.setOverAndActive (true, false);
    EXPECT_GT (countOf (200, 80, juce::Colours::blue), 50);
    EXPECT_EQ (countOf (200, 80, juce::Colours::red), 0);
    // No width, no height and a negative size: each must leave even the single remaining pixel
    // untouched.
    for (const auto& [w, h] : { std::pair { 0, 80 }, std::pair { 200, 0 }, std::pair { -10, -10 } })
        EXPECT_EQ (countOf (w, h, juce::Colours::blue), 0);
}

//==============================================================================
class TextScrolling : public testing::Test
{
protected:
    void SetUp() override
    {
        LayoutComponentStyle style;
        style.fontHeight.setFromText ("14");
        // With this value a text wider than its area scrolls instead of being cut short.
        style.textElipsis.setValue (2);
        style.textAlign.setValue (1);
        painter = std::make_unique<TextPainter>();
        // Set before the first paint, so the scroll counts its time from the test's zero and not
        // from the system clock.
        painter->setClock ([this] { return now; });
        painter->applyStyle (style);
        painter->setSize (60, 20);
        painter->setText ("A caption far wider than its sixty pixel box", false);
        CountingContext context;
        juce::Graphics g (context);
        // The tests start from a painter that has been painted with the long text, and its scroll
        // state is read only after that.
        painter->paint (g, true, false);
    }

    // Moves the test's clock and runs the timer callback by hand, so the offset belongs to exactly
    // this time and no real waiting is needed.
    int offsetAt (double time)
    {
        now = time;
        painter->timerCallback();
        return painter->getScrollOffset();
    }

    /** Pixels travelled at `speed` since the scroll began, wrapped at the text's width. */
    int expectedOffset (double sinceStart, double speed) const
    {
        // Speed is in pixels per second and time in milliseconds. At 40 for 250 ms this gives 10
        // pixels; with a text 300 pixels wide, 8000 ms give 320, which wraps to 20.
        return juce::roundToInt (std::fmod (speed * sinceStart / 1000.0, (double) painter->getTextWidth()));
    }

    // Milliseconds. The painter's clock reads this through the fixture; being declared before the
    // painter, it also outlives it.
    double now = 0.0;
    std::unique_ptr<TextPainter> painter;
};

TEST_F (TextScrolling, WaitsThenScrollsAtItsSpeedAndWrapsAround)
{
    ASSERT_TRUE (painter->isScrolling());
    ASSERT_GT (painter->getTextWidth(), 60);
    EXPECT_TRUE (painter->isTimerRunning());

    EXPECT_EQ (offsetAt (1000.0), 0) << "still in the pause before scrolling";
    // At 40 pixels per second these are 10, 20 and 40 pixels. The text is wider than 60, so none
    // of them wraps yet.
    for (const double since : { 250.0, 500.0, 1000.0 })
        EXPECT_EQ (offsetAt (TextPainter::scrollDelayMs + since), expectedOffset (since, 40.0)) << since;

    // Milliseconds the scroll needs to cover the text's width once, 7500 for a width of 300. A
    // quarter of a second after that the offset must be 10 again.
    const double period = 1000.0 * painter->getTextWidth() / 40.0;
    EXPECT_EQ (offsetAt (TextPainter::scrollDelayMs + period + 250.0), expectedOffset (250.0, 40.0)) << "one whole turn later";
}

TEST_F (TextScrolling, SpeedChangeKeepsThePlace)
{
    // Half a second at 40 pixels per second, so 20 pixels.
    const auto before = offsetAt (TextPainter::scrollDelayMs + 500.0);
    ASSERT_GT (before, 0);
    painter->setScrollSpeed (80.0);
    // No time has passed since the change. Working the place out anew from the start of the scroll
    // would jump to 40, since 80 times 0.5 is 40.
    EXPECT_EQ (offsetAt (now), before);
    // Another 250 ms at the new speed add 20 pixels. The sum of 40 is still below the text's
    // width, so no wrap interferes.
    EXPECT_EQ (offsetAt (now + 250.0), before + 20);
}

TEST_F (TextScrolling, ATextThatFitsStopsTheScroll)
{
    painter->setText ("Fits", false);
    CountingContext context;
    juce::Graphics g (context);
    // Painted again with the short text before the scroll state is read, as in SetUp.
    painter->paint (g, true, false);
    EXPECT_FALSE (painter->isScrolling());
    EXPECT_FALSE (painter->isTimerRunning());
    EXPECT_EQ (painter->getScrollOffset(), 0);
}
} // namespace text_painter_test

namespace text_painter_icon_test
{
using sorvane::LayoutComponentStyle;
using sorvane::TextPainter;

TEST (TextIcon, DesaturatingStyleGreysItsOwnCopyOfTheIcon)
{
    LayoutComponentStyle style;
    style.effect.setFromText ("desaturate-icon");
    style.textAlign.setValue (7);
    TextPainter painter;
    painter.applyStyle (style);
    juce::Image icon (juce::Image::ARGB, 8, 8, false);
    icon.clear (icon.getBounds(), juce::Colours::red);
    // Copies of a juce::Image share their pixels. The painter has to make a real copy before it
    // removes the colour, or the caller's red icon would turn grey as well.
    painter.setIcon (icon);
    EXPECT_EQ (icon.getPixelAt (4, 4), juce::Colours::red) << "the caller's image is left as it was";

    painter.setSize (8, 8);
    juce::Image canvas (juce::Image::ARGB, 8, 8, true);
    {
        juce::Graphics g (canvas);
        painter.paint (g, false, true);
    }
    const auto painted = canvas.getPixelAt (4, 4);
    // A transparent pixel has equal channels too, so the next two checks mean something only once
    // it is known that the icon was drawn here.
    EXPECT_EQ (painted.getAlpha(), 255);
    EXPECT_EQ (painted.getRed(), painted.getGreen());
    EXPECT_EQ (painted.getGreen(), painted.getBlue());
}
} // namespace text_painter_icon_test

namespace text_painter_bad_input_test
{
using sorvane::LayoutComponentStyle;
using sorvane::TextPainter;

struct BadTextCase
{
    const char* name;
    const char* fontHeight;
    // The padding is used for all four sides; an ellipsis of 2 asks for scrolling.
    int width, height, padding, ellipsis;
    const char* text;
    // Whether the text is expected to scroll once it has been painted.
    bool scrolls;
};

std::ostream& operator<< (std::ostream& out, const BadTextCase& c) { return out << c.name; }

class TextBadInput : public testing::TestWithParam<BadTextCase>
{
};

TEST_P (TextBadInput, PaintsWhatItCanWithoutFailing)
{
    const auto& c = GetParam();
    LayoutComponentStyle style;
    style.fontHeight.setFromText (c.fontHeight);
    style.textElipsis.setValue (c.ellipsis);
    style.textAlign.setValue (4);
    style.color.setValue (juce::Colours::red);
    for (auto* side : { &style.paddingTop, &style.paddingBottom, &style.paddingLeft, &style.paddingRight })
        side->setValue (c.padding);
    TextPainter painter;
    // Time stands still, so whether the painter scrolls depends on its input alone.
    painter.setClock ([] { return 0.0; });
    painter.applyStyle (style);
    painter.setSize (c.width, c.height);
    painter.setText (c.text, false);

    // Stays at 64 by 64 whatever size the painter has; drawing beyond it is clipped.
    juce::Image image (juce::Image::ARGB, 64, 64, true);
    {
        juce::Graphics g (image);
        painter.paint (g, true, true);
    }
    EXPECT_EQ (painter.isScrolling(), c.scrolls);
    // The timer must run exactly when the text scrolls, so a painter that gave up scrolling leaves
    // no timer behind.
    EXPECT_EQ (painter.isTimerRunning(), c.scrolls);
}

// The first case proves that this text scrolls at this width; the second differs from it only in
// its height of 4194304 pixels and must do without scrolling. A padding of 500 on each side leaves
// 64 - 1000 = -936 pixels for the text, while one of -40 widens the 64 pixels to 144.
INSTANTIATE_TEST_SUITE_P (
    Cases, TextBadInput,
    testing::Values (BadTextCase { "ScrollingControl", "14", 40, 20, 0, 2, "Wider than forty pixels by far", true },
                     BadTextCase { "ScrollImageTooLargeDrawsCutShort", "14", 40, 1 << 22, 0, 2, "Wider than forty pixels by far", false },
                     BadTextCase { "HugeFontHeight", "100000000", 64, 64, 0, 1, "Big", false },
                     BadTextCase { "ZeroFontHeight", "0", 64, 64, 0, 2, "No height, no scroll", false },
                     BadTextCase { "PaddingLargerThanTheArea", "12", 64, 64, 500, 1, "Squeezed", false },
                     BadTextCase { "NegativePadding", "12", 64, 64, -40, 1, "Spilled", false },
                     BadTextCase { "EmptyText", "12", 64, 64, 0, 2, "", false }),
    [] (const testing::TestParamInfo<BadTextCase>& info) { return std::string (info.param.name); });
} // namespace text_painter_bad_input_test
