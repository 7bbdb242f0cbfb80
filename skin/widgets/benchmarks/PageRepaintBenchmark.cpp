// A full repaint of a page: 300 blocks tiling a 1280 x 800 window, painted into a juce::Image
// through the software renderer; once with the painters alone, each block painted the way a
// block widget paints (clip to its rounded border, background, text, border), and once with
// real block widgets, the page component painted whole, so that figure also holds what JUCE
// adds per child (clip, origin, state saves).
//
// Goal: under 8 ms per repaint on one core (the "goal_ms" counter; "repaint_ms" is the wall
// time measured per repaint, "within_goal" 1 when it meets the goal). Meters and sliders
// repaint at 30 frames a second while the audio runs, and a whole page repaints on every
// window resize and page switch: a full repaint has to leave most of a frame to the rest of
// the message thread.
//
// The blocks mix what skins use: plain and gradient fills, a sliced frame bitmap, an SVG
// drawable, overlays, per-state colours with every other block shown as under the mouse,
// captions in three alignments. Images are made here, the same every run, and cached in
// the painters before the first repaint, as they are once a page has shown.

#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/SkinSource.h"
#include "skin/widgets/BackgroundPainter.h"
#include "skin/widgets/BorderPainter.h"
#include "skin/widgets/StylableGenericComponent.h"
#include "skin/widgets/TextPainter.h"
#include "testing/benchmarks/GoalReport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace
{
constexpr double goalMilliseconds = 8.0;
constexpr int pageWidth = 1280, pageHeight = 800;
constexpr int columns = 20, rows = 15; // 300 blocks

/** The images of the page, made in memory. */
class GeneratedSkin final : public sorvane::SkinSource
{
public:
    GeneratedSkin() : sorvane::SkinSource ("generated", 0)
    {
        juce::Image frame (juce::Image::ARGB, 24, 24, true);
        {
            juce::Graphics g (frame);
            g.setColour (juce::Colour (0xff3a4658));
            g.fillRoundedRectangle (0.0f, 0.0f, 24.0f, 24.0f, 6.0f);
            g.setColour (juce::Colour (0xff5c6f8a));
            g.drawRoundedRectangle (1.0f, 1.0f, 22.0f, 22.0f, 5.0f, 1.5f);
        }
        images["frame.png"] = frame;
    }

    juce::Image getImage (const juce::String& name, int) override
    {
        const auto found = images.find (name);
        return found != images.end() ? found->second : juce::Image();
    }

    std::unique_ptr<juce::Drawable> getDrawable (const juce::String&) override
    {
        const auto xml = juce::parseXML (R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">
            <circle cx="8" cy="8" r="6" fill="#e08a3c"/><path d="M8 3 L8 8" stroke="#202020" stroke-width="1.5"/></svg>)");
        return juce::Drawable::createFromSVG (*xml);
    }

    void getFileList (juce::StringArray&) const override {}
    juce::String readFile (const juce::String&) override { return {}; }
    juce::Image loadImage (const juce::String&) override { return {}; }
    std::unique_ptr<juce::Drawable> loadDrawable (const juce::String&) override { return nullptr; }
    std::unique_ptr<juce::InputStream> createInputStream (const juce::String&) override { return nullptr; }

private:
    std::map<juce::String, juce::Image> images;
};

struct Block
{
    juce::Rectangle<int> bounds;
    sorvane::BackgroundPainter background;
    sorvane::BorderPainter border;
    sorvane::TextPainter text;

    void paint (juce::Graphics& g)
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (bounds.getPosition());
        g.reduceClipRegion (0, 0, bounds.getWidth(), bounds.getHeight());
        if (border.hasBorder())
            border.clipToOutline (g);
        background.paint (g);
        text.paint (g, true, true);
        if (border.hasBorder())
            border.paint (g);
    }
};

/** Times the repaints after a first one (which lays out texts, as the first showing of a
    page does), refuses a page that painted nothing (the figure would measure less than a
    repaint) and reports the time per repaint against the goal. */
template <typename Repaint>
void measureRepaints (benchmark::State& state, const juce::Image& image, Repaint&& repaint, int blocks, const char* goal)
{
    repaint();

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        repaint();
        benchmark::DoNotOptimize (image);
    }
    const auto elapsed = std::chrono::duration<double, std::milli> (Clock::now() - start).count();

    if (image.getPixelAt (pageWidth / columns / 2, 1) == juce::Colours::black)
        state.SkipWithError ("the first block painted nothing");

    quelbrane_benchmarks::reportAgainstGoal (state, "repaint_ms", elapsed, goalMilliseconds, goal);
    state.counters["blocks"] = (double) blocks;
}

sorvane::LayoutComponentStyle styleFor (int index)
{
    sorvane::LayoutComponentStyle style;
    style.backgroundColor.setFromText (index % 3 == 0 ? "ff1c2330" : "ff232b3a");
    style.backgroundColorOver.setFromText ("ff2c3850");
    style.backgroundColorActive.setFromText ("ff2c3850");
    if (index % 4 == 1)
        style.backgroundColorGradient.setFromText ("ff10151e");
    if (index % 5 == 2)
    {
        style.backgroundImage.setValue ("frame.png");
        style.backgroundImageMap.setFromText ("6 8 16 18 6 8 16 18");
    }
    if (index % 7 == 3)
        style.backgroundImage.setValue ("knob.svg");
    if (index % 6 == 4)
        style.backgroundOverlayColor.setFromText ("18ffffff");
    style.borderType.setValue (0);
    for (auto* side : { &style.borderTop, &style.borderBottom, &style.borderLeft, &style.borderRight })
        side->setValue (1);
    for (auto* corner : { &style.borderRadiusTopLeft, &style.borderRadiusTopRight, &style.borderRadiusBottomLeft,
                          &style.borderRadiusBottomRight })
        corner->setValue (4);
    style.borderColor.setFromText ("ff46556e");
    style.color.setFromText ("ffdde3ec");
    style.fontHeight.setFromText ("12");
    style.textAlign.setValue (index % 3 == 0 ? 7 : (index % 3 == 1 ? 1 : 4));
    style.paddingLeft.setValue (4);
    style.paddingRight.setValue (4);
    return style;
}

std::vector<std::unique_ptr<Block>> makePage (GeneratedSkin& skin)
{
    std::vector<std::unique_ptr<Block>> blocks;
    const int w = pageWidth / columns, h = pageHeight / rows;
    for (int i = 0; i < columns * rows; ++i)
    {
        auto block = std::make_unique<Block>();
        block->bounds = { (i % columns) * w, (i / columns) * h, w, h };
        const auto style = styleFor (i);
        block->background.applyStyle (style, &skin);
        block->border.applyStyle (style);
        block->text.applyStyle (style);
        block->background.setSize (w, h);
        block->border.setSize (w, h);
        block->text.setSize (w, h);
        block->background.setOver (i % 2 == 1);
        block->text.setOverAndActive (i % 2 == 1, false);
        block->text.setText ("Pad " + juce::String (i + 1), false);
        blocks.push_back (std::move (block));
    }
    return blocks;
}

void repaintWholePage (benchmark::State& state)
{
    GeneratedSkin skin;
    auto blocks = makePage (skin);
    juce::Image page (juce::Image::ARGB, pageWidth, pageHeight, true);

    const auto repaint = [&]
    {
        juce::Graphics g (page);
        g.fillAll (juce::Colours::black);
        for (auto& block : blocks)
            block->paint (g);
    };
    measureRepaints (state, page, repaint, (int) blocks.size(), "goal: a 1280 x 800 page of 300 painted blocks repainted in under 8 ms");
}
BENCHMARK (repaintWholePage)->Unit (benchmark::kMillisecond);

void repaintPageOfBlockWidgets (benchmark::State& state)
{
    GeneratedSkin skin;
    juce::Component page;
    page.setSize (pageWidth, pageHeight);
    std::vector<std::unique_ptr<sorvane::StylableGenericComponent>> blocks;
    const int w = pageWidth / columns, h = pageHeight / rows;
    for (int i = 0; i < columns * rows; ++i)
    {
        auto block = std::make_unique<sorvane::StylableGenericComponent>();
        block->initialiseFromElement (styleFor (i), "Pad " + juce::String (i + 1), &skin, nullptr, nullptr);
        block->setBounds ((i % columns) * w, (i / columns) * h, w, h);
        if (i % 2 == 1)
            block->setControlState ({}, control::ControlValue::logic (true));
        page.addAndMakeVisible (*block);
        blocks.push_back (std::move (block));
    }

    juce::Image image (juce::Image::ARGB, pageWidth, pageHeight, true);
    const auto repaint = [&]
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        page.paintEntireComponent (g, false);
    };
    measureRepaints (state, image, repaint, (int) blocks.size(), "goal: a 1280 x 800 page of 300 block widgets repainted in under 8 ms");
    blocks.clear();
}
BENCHMARK (repaintPageOfBlockWidgets)->Unit (benchmark::kMillisecond);
} // namespace
