// A full repaint of a page of real block widgets: 300 blocks tiling a 1280 x 800 page, the
// page component painted whole into a juce::Image through the software renderer, so the
// figure holds what JUCE adds per child (clip, origin, state saves) besides the painters.
//
// Goal: under 8 ms per repaint on one core ("repaint_ms" against "goal_ms"; "within_goal" 1
// when met), the same budget as the painters alone: a page repaints on every resize and
// page switch and must leave most of a frame to the rest of the message thread.

#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/StylableGenericComponent.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{
constexpr double goalMilliseconds = 8.0;
constexpr int pageWidth = 1280, pageHeight = 800;
constexpr int columns = 20, rows = 15; // 300 blocks

sorvane::LayoutComponentStyle blockStyle (int index)
{
    sorvane::LayoutComponentStyle style;
    style.backgroundColor.setFromText (index % 3 == 0 ? "ff1c2330" : "ff232b3a");
    style.backgroundColorActive.setFromText ("ff2c3850");
    if (index % 4 == 1)
        style.backgroundColorGradient.setFromText ("ff10151e");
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

void repaintPageOfBlocks (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::Component page;
    page.setSize (pageWidth, pageHeight);
    std::vector<std::unique_ptr<sorvane::StylableGenericComponent>> blocks;
    const int w = pageWidth / columns, h = pageHeight / rows;
    for (int i = 0; i < columns * rows; ++i)
    {
        auto block = std::make_unique<sorvane::StylableGenericComponent>();
        block->initialiseFromElement (blockStyle (i), "Pad " + juce::String (i + 1), nullptr, nullptr, nullptr);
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
    repaint(); // lays out texts, as the first showing of a page does

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        repaint();
        benchmark::DoNotOptimize (image);
    }
    const auto elapsed = std::chrono::duration<double, std::milli> (Clock::now() - start).count();

    if (image.getPixelAt (w / 2, 1) == juce::Colours::black)
        state.SkipWithError ("the first block painted nothing");

    const double repaintMilliseconds = elapsed / (double) state.iterations();
    state.counters["repaint_ms"] = repaintMilliseconds;
    state.counters["goal_ms"] = goalMilliseconds;
    state.counters["within_goal"] = repaintMilliseconds < goalMilliseconds ? 1.0 : 0.0;
    state.counters["blocks"] = (double) blocks.size();
    state.SetLabel ("goal: a 1280 x 800 page of 300 block widgets repainted in under 8 ms");

    blocks.clear();
}
BENCHMARK (repaintPageOfBlocks)->Unit (benchmark::kMillisecond);
} // namespace
