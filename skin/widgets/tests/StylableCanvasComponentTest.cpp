/*
 * Draws rows of a data source through a canvas widget and checks the pixels that come out. Most
 * tests bind the canvas to a source as its listener, add rows that hold a command, a bounds text
 * and a colour text, then paint into an image and read pixels back. Parameterised cases pin down
 * how commands, bounds and colours are read from text, and other tests cover paint order, extreme
 * numbers and which calls cause a repaint. The last test loads a whole page instead and reaches
 * the source through the registry by its name.
 */
#include "skin/core/DataSource.h"
#include "skin/core/DataSourceRegistry.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/StylableCanvasComponent.h"
#include "testing/MessagePump.h"
#include "RepaintCount.h"
#include "StagePageTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace stylable_canvas_component_test
{
using skin_widgets_test::RepaintCount;
using sorvane::DataSource;
using sorvane::StylableCanvasComponent;

const auto opaqueBlack = juce::Colour (0xff000000);
const auto green = juce::Colour (0xff00ff00);

/** A 60 x 50 canvas, unbound until a test binds it to its own source. */
class Canvas : public ::testing::Test
{
protected:
    Canvas()
    {
        canvas.setSize (60, 50);
        // JUCE repaints only what is visible.
        canvas.setVisible (true);
    }
    // Members are destroyed in reverse order of declaration, so both sources go before the canvas.
    // Taking the canvas off their listener lists here happens while all three objects are still
    // alive.
    ~Canvas() override
    {
        rows.removeListener (canvas);
        other.removeListener (canvas);
    }

    // Kept out of the constructor because one test paints the canvas before it has a source, and
    // the repaint tests put their counter in place first.
    void bind() { rows.addListener (canvas, false); }

    // The command goes under the key "default". Bounds and colour are passed on as plain text, so
    // reading them is left to the canvas. A test that waits for the posted notification calls
    // postDataChanged() itself.
    void addRow (const juce::String& command, const juce::String& bounds, const juce::String& colour)
    {
        juce::NamedValueSet row;
        row.set ("default", command);
        row.set ("bounds", bounds);
        row.set ("colour", colour);
        rows.addEntry (row);
    }

    // The image starts cleared, so a pixel the canvas doesn't touch reads as fully transparent.
    // Painting is direct and needs no message loop, which lets a test add rows and look at the
    // result at once.
    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
        juce::Graphics g (image);
        canvas.paintEntireComponent (g, false);
        return image;
    }

    StylableCanvasComponent canvas;
    DataSource rows { "test://canvas", DataSource::singleSelection, DataSource::allAvailable };
    DataSource other { "test://elsewhere", DataSource::singleSelection, DataSource::allAvailable };
};

TEST_F (Canvas, UnboundCanvasStaysTransparentAndBoundEmptyOneIsBlack)
{
    // A default juce::Colour is transparent black, the value of the cleared image, so equality
    // here means nothing was painted.
    EXPECT_EQ (paint().getPixelAt (30, 25), juce::Colour());

    bind();
    const auto shown = paint();
    // The corners 0,0 and 59,49 are the first and last pixels of the 60 x 50 canvas, so the black
    // background has to reach the edges.
    for (const auto& [x, y] : { std::pair { 0, 0 }, { 59, 49 }, { 30, 25 } })
        EXPECT_EQ (shown.getPixelAt (x, y), opaqueBlack) << x << "," << y;
}

struct CommandCase
{
    // Also becomes the suffix of the generated test name, so it must be unique in its suite and
    // hold only letters, digits and underscores.
    const char* name;
    const char* command;
    const char* bounds;
    std::vector<juce::Point<int>> lit;    // pixels drawn in the row's colour (edges may be partly covered)
    std::vector<juce::Point<int>> black;  // pixels left black
};

// GoogleTest prints a parameter through this operator; without it a failing case would be shown as
// raw bytes.
std::ostream& operator<< (std::ostream& out, const CommandCase& c) { return out << c.name; }

class CanvasCommands : public Canvas, public ::testing::WithParamInterface<CommandCase>
{
};

TEST_P (CanvasCommands, EachCommandDrawsItsShapeInTheCanvasOwnPixels)
{
    bind();
    addRow (GetParam().command, GetParam().bounds, "ff00ff00");

    const auto shown = paint();
    for (const auto& p : GetParam().lit)
    {
        const auto pixel = shown.getPixelAt (p.x, p.y);
        // An antialiased edge blends green with the black below it. A half covered pixel comes out
        // near 0x80, so the limit of 0x60 accepts it and still rejects one that is hardly touched.
        EXPECT_GE (pixel.getGreen(), 0x60) << "lit " << p.x << "," << p.y;
        EXPECT_EQ (pixel.getRed(), 0) << "lit " << p.x << "," << p.y;
    }
    for (const auto& p : GetParam().black)
        EXPECT_EQ (shown.getPixelAt (p.x, p.y), opaqueBlack) << "black " << p.x << "," << p.y;
}

using Points = std::vector<juce::Point<int>>;

INSTANTIATE_TEST_SUITE_P (
    Commands, CanvasCommands,
    ::testing::Values (
        CommandCase { "FillRect", "fillRect", "10,20,30,20", Points { { 10, 20 }, { 39, 39 } }, Points { { 9, 20 }, { 40, 40 } } },
        CommandCase { "FillRectWithBlanks", "fillRect", "10 20 30 20", Points { { 10, 20 }, { 39, 39 } },
                      Points { { 9, 20 }, { 10, 19 } } },
        CommandCase { "FillEllipseLeavesTheCornersOut", "fillEllipse", "10,10,40,40", Points { { 30, 30 }, { 30, 12 } },
                      Points { { 11, 11 }, { 48, 48 } } },
        CommandCase { "DrawLineIsOnePixelWide", "drawLine", "0,5,60,5", Points { { 2, 5 }, { 57, 5 } },
                      Points { { 30, 7 }, { 30, 2 } } },
        CommandCase { "DrawVerticalLineIgnoresTheThirdNumber", "drawVerticalLine", "7,10,55,30", Points { { 7, 10 }, { 7, 29 } },
                      Points { { 7, 31 }, { 8, 20 }, { 40, 20 } } },
        CommandCase { "CommandsAreCaseSensitive", "fillrect", "0,0,60,50", Points {}, Points { { 0, 0 }, { 30, 25 } } },
        CommandCase { "UnknownCommandDrawsNothing", "strokeRect", "0,0,60,50", Points {}, Points { { 1, 1 }, { 30, 25 } } },
        CommandCase { "BlankAfterCommaMakesAnEmptyRectangle", "fillRect", "10, 20, 30, 40", Points {},
                      Points { { 10, 0 }, { 25, 25 }, { 15, 35 } } }),
    [] (const auto& info) { return std::string (info.param.name); });

struct BoundsCase
{
    const char* name;
    const char* text;
    std::array<int, 4> numbers;
};

std::ostream& operator<< (std::ostream& out, const BoundsCase& c) { return out << c.name; }

class CanvasBounds : public ::testing::TestWithParam<BoundsCase>
{
};

// parseBounds() is static, so these cases need neither a canvas nor a source.
TEST_P (CanvasBounds, BoundsTextGivesTheFirstFourTokensAsIntegers)
{
    EXPECT_EQ (StylableCanvasComponent::parseBounds (GetParam().text), GetParam().numbers);
}

// The expected results for numbers outside the int range: they stop at the nearest limit and don't
// wrap round.
constexpr auto intMax = std::numeric_limits<int>::max();
constexpr auto intMin = std::numeric_limits<int>::min();

// Each break character ends a token, even right after another one. In "10, 20, 30, 40" the tokens
// are 10, empty, 20, empty and so on; an empty token counts as 0 and the first four give
// 10,0,20,0. Text after the digits is dropped, so "3px" is 3, while "x9" has no leading number and
// is 0. A fifth token is ignored.
INSTANTIATE_TEST_SUITE_P (
    Texts, CanvasBounds,
    ::testing::Values (BoundsCase { "Commas", "10,20,30,40", { 10, 20, 30, 40 } },
                       BoundsCase { "Blanks", "10 20 30 40", { 10, 20, 30, 40 } },
                       BoundsCase { "EveryBreakCharacter", "1;2\t3\r4\n5", { 1, 2, 3, 4 } },
                       BoundsCase { "CommaThenBlankIsTwoBreaks", "10, 20, 30, 40", { 10, 0, 20, 0 } },
                       BoundsCase { "LeadingBlankIsAnEmptyToken", " 5", { 0, 5, 0, 0 } },
                       BoundsCase { "MissingTokensAreZero", "7,8", { 7, 8, 0, 0 } },
                       BoundsCase { "Empty", "", { 0, 0, 0, 0 } },
                       BoundsCase { "SignsAndTrailingText", "-5,+7,3px,x9", { -5, 7, 3, 0 } },
                       BoundsCase { "BeyondTheIntRange", "99999999999,-99999999999,2147483647,-2147483648",
                                    { intMax, intMin, intMax, intMin } }),
    [] (const auto& info) { return std::string (info.param.name); });

struct ColourCase
{
    const char* name;
    const char* text;
    juce::Colour shown;  // over the black canvas
};

std::ostream& operator<< (std::ostream& out, const ColourCase& c) { return out << c.name; }

class CanvasColours : public Canvas, public ::testing::WithParamInterface<ColourCase>
{
};

// The rectangle covers the whole canvas, so the centre pixel is the row's colour blended over the
// black background.
TEST_P (CanvasColours, ColourIsReadFromItsHexadecimalDigits)
{
    bind();
    addRow ("fillRect", "0,0,60,50", GetParam().text);

    const auto pixel = paint().getPixelAt (30, 25);
    // Only red gets a tolerance, since the half transparent case blends red: alpha 0x80 over black
    // gives about 0x80, and rounding may shift that by one.
    EXPECT_NEAR (pixel.getRed(), GetParam().shown.getRed(), 1);
    EXPECT_EQ (pixel.getGreen(), GetParam().shown.getGreen());
    EXPECT_EQ (pixel.getBlue(), GetParam().shown.getBlue());
    // The background is opaque, so the result stays opaque even where the fill is partly or fully
    // transparent.
    EXPECT_EQ (pixel.getAlpha(), 0xff);
}

// The digits are read as alpha, red, green, blue. "red" keeps just e and d, which makes
// 0x000000ed: alpha 0, so the canvas stays black. "12ff0000ff" loses its first two digits and
// leaves ff0000ff, an opaque blue.
INSTANTIATE_TEST_SUITE_P (Colours, CanvasColours,
                          ::testing::Values (ColourCase { "Opaque", "ff00ff00", juce::Colour (0xff00ff00) },
                                             ColourCase { "NumberSignIsSkipped", "#80FF0000", juce::Colour (0xff800000) },
                                             ColourCase { "NameKeepsOnlyItsHexDigitsAndIsTransparent", "red", opaqueBlack },
                                             ColourCase { "OnlyTheLastEightDigitsCount", "12ff0000ff", juce::Colour (0xff0000ff) }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The second rectangle starts at x 20, so 10,25 keeps the first row's red while 40,25 lies under
// both and must show the later green.
TEST_F (Canvas, LaterRowsPaintOverEarlierOnes)
{
    bind();
    addRow ("fillRect", "0,0,60,50", "ffff0000");
    addRow ("fillRect", "20,0,40,50", "ff00ff00");

    const auto shown = paint();
    EXPECT_EQ (shown.getPixelAt (10, 25), juce::Colour (0xffff0000));
    EXPECT_EQ (shown.getPixelAt (40, 25), green);
}

TEST_F (Canvas, NumbersFarBeyondTheScreenDrawWhatShows)
{
    bind();
    // Starts at the largest int, where adding the width would overflow. It lies far outside the
    // canvas and must leave no red behind.
    addRow ("fillRect", "2147483647,2147483647,2147483647,2147483647", "ffff0000");
    // The right edge is -1000000000 + 2147483647 = 1147483647, so this one covers the whole canvas
    // and gives the green that the later checks rely on.
    addRow ("fillRect", "-1000000000,-1000000000,2147483647,2147483647", "ff00ff00");
    // Here the right edge is -2147483648 + 2147483647 = -1, just left of the canvas. Drawn in the
    // wrong place it would turn the green pixels red.
    addRow ("fillRect", "-2147483648,-2147483648,2147483647,2147483647", "ffff0000");
    addRow ("fillEllipse", "-2147483648,-2147483648,-1,-1", "ffff0000");
    addRow ("drawVerticalLine", "30,-2147483648,0,2147483647", "ff0000ff");
    // Runs from one extreme corner to the other along x = y, so it crosses the canvas through
    // 20,20.
    addRow ("drawLine", "-2147483648,-2147483648,2147483647,2147483647", "ff0000ff");
    addRow ("drawLine", "-2147483648,45,2147483647,45", "ff0000ff");
    addRow ("drawLine", "2147483647,10,2147483647,20", "ffff0000");

    const auto shown = paint();
    EXPECT_EQ (shown.getPixelAt (10, 2), green);
    EXPECT_EQ (shown.getPixelAt (59, 30), green);
    EXPECT_EQ (shown.getPixelAt (30, 5), juce::Colour (0xff0000ff));
    EXPECT_GE (shown.getPixelAt (20, 20).getBlue(), 0x60) << "the diagonal";
    EXPECT_GE (shown.getPixelAt (10, 45).getBlue(), 0x60) << "the horizontal line";
}

TEST_F (Canvas, RepaintsForItsOwnSourceOnly)
{
    int repaints = 0;
    // The component takes ownership of the object passed here, so the test doesn't delete it.
    canvas.setCachedComponentImage (new RepaintCount (repaints));
    bind();
    // Taken after binding, so a repaint that binding may cause is not counted.
    const auto before = repaints;

    // None of these three may repaint: a change of a foreign source, a change of selection in the
    // canvas's own source, and a style applied with false as its last argument.
    canvas.dataSourceChanged (other);
    canvas.dataSourceSelectionChanged (rows);
    canvas.applyStyle ({}, nullptr, false);
    EXPECT_EQ (repaints, before);

    canvas.dataSourceChanged (rows);
    EXPECT_EQ (repaints, before + 1);
    canvas.applyStyle ({}, nullptr, true);
    EXPECT_EQ (repaints, before + 2);
}

TEST_F (Canvas, PostedChangeOfItsRowsRepaintsIt)
{
    int repaints = 0;
    canvas.setCachedComponentImage (new RepaintCount (repaints));
    bind();

    const auto before = repaints;
    addRow ("fillRect", "0,0,5,5", "ff00ff00");
    rows.postDataChanged();

    // The notification arrives through the message loop, so the test pumps messages until the
    // count has risen by one instead of checking straight away.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return repaints == before + 1; }));
    EXPECT_EQ (paint().getPixelAt (2, 2), green);
}

//==============================================================================
TEST (CanvasPage, CanvasElementDrawsTheRowsOfTheSourceItNames)
{
    stage_page_test::PageHarness harness;
    // The replace() puts a style for the class "scope" in front of the page's "box" style, which
    // gives the canvas element its 40 x 30 size.
    stage_page_test::SkinOnTheFly fly ({ { "application.xml",
                                           stage_page_test::pageWithBody (
                                               R"(<canvas id="scope" class="scope" dataSource="test://page-canvas"/>)")
                                               .replace ("<box ", R"(<scope width="40" height="30"/><box )") } });
    const auto source = stage_page_test::PageHarness::openSkin (fly.folder.folder);
    ASSERT_EQ (harness.load (*source), 0);

    auto* wrapper = harness.find ("scope");
    ASSERT_NE (wrapper, nullptr);
    auto* canvas = dynamic_cast<StylableCanvasComponent*> (wrapper->getContent());
    ASSERT_NE (canvas, nullptr);
    // Asking the registry for the same name must yield the very object the page bound its canvas
    // to; the pointer comparison below proves it.
    auto& rows = sorvane::DataSourceRegistry::getInstance().getDataSource ("test://page-canvas");
    ASSERT_EQ (canvas->getDataSource(), &rows);

    juce::NamedValueSet row;
    row.set ("default", "fillRect");
    row.set ("bounds", "0,0,10,10");
    row.set ("colour", "ff00ff00");
    // Checked as a pointer first, because a failed cast to a reference would throw instead of
    // failing the assertion.
    ASSERT_NE (dynamic_cast<DataSource*> (&rows), nullptr);
    dynamic_cast<DataSource&> (rows).addEntry (row, true);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

    // The snapshot is taken of the wrapper, not of the canvas, so the check also covers how the
    // page sizes and places its content.
    const auto shown = wrapper->createComponentSnapshot (wrapper->getLocalBounds(), true);
    ASSERT_EQ (shown.getWidth(), 40);
    EXPECT_EQ (shown.getPixelAt (5, 5), green);
    EXPECT_EQ (shown.getPixelAt (20, 20), opaqueBlack);
}
} // namespace stylable_canvas_component_test
