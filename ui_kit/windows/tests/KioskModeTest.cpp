/*
 * Checks two free helpers, one that measures the displays and one that draws a component's
 * snapshot. The first is compared with JUCE's display list and skips when that is empty; the
 * second draws into an in-memory image whose pixels are then read back.
 */
#include "ui_kit/windows/KioskModeController.h"

#include <gtest/gtest.h>

TEST (WindowHelpers, TheLargestDisplaySizeCoversEveryDisplayAndEachSideIsADisplays)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;
    if (displays.isEmpty())
        GTEST_SKIP() << "no display";
    int width = -1, height = -1;
    kelt::getLargestDisplaySize (width, height);
    // Width and height are matched separately because they may come from different displays:
    // 1920x1080 beside 1080x1920 must give 1920x1920, which is the size of neither.
    bool widthOfADisplay = false, heightOfADisplay = false;
    for (const auto& d : displays)
    {
        EXPECT_GE (width, d.totalArea.getWidth());
        EXPECT_GE (height, d.totalArea.getHeight());
        widthOfADisplay = widthOfADisplay || width == d.totalArea.getWidth();
        heightOfADisplay = heightOfADisplay || height == d.totalArea.getHeight();
    }
    EXPECT_TRUE (widthOfADisplay);
    EXPECT_TRUE (heightOfADisplay);
}

TEST (WindowHelpers, ASnapshotIsDrawnIntoTheDestination)
{
    struct Red : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
    } red;
    red.setBounds (5, 5, 20, 10);
    // Starts cleared to transparent, so an alpha of 0 later means that nothing was drawn there.
    juce::Image target (juce::Image::ARGB, 100, 100, true, juce::SoftwareImageType());
    {
        juce::Graphics g (target);
        kelt::drawComponentSnapshot (red, g, { 10.0f, 10.0f, 40.0f, 20.0f }, juce::RectanglePlacement::stretchToFit);
    }
    // The grab is not clipped to the component, so its fill covers the whole destination.
    EXPECT_EQ (target.getPixelAt (12, 12), juce::Colours::red);
    // The destination spans x 10 to 50 and y 10 to 30, so this pixel lies near its far corner. The
    // 20x10 component reaches it only by being stretched to twice its size.
    EXPECT_EQ (target.getPixelAt (48, 28), juce::Colours::red);
    // This is the component's own position in its parent, which must not influence where the
    // snapshot lands.
    EXPECT_EQ (target.getPixelAt (5, 5).getAlpha(), 0);
    EXPECT_EQ (target.getPixelAt (60, 20).getAlpha(), 0);
}
