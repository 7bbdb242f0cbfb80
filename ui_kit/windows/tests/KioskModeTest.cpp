#include "ui_kit/windows/KioskModeController.h"

#include <gtest/gtest.h>

TEST (WindowHelpers, LargestDisplaySizeMaximisesEachAxis)
{
    int width = -1, height = -1;
    kelt::getLargestDisplaySize (width, height);
    int expectedWidth = 0, expectedHeight = 0;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
    {
        expectedWidth = std::max (expectedWidth, d.totalArea.getWidth());
        expectedHeight = std::max (expectedHeight, d.totalArea.getHeight());
    }
    EXPECT_GT (width, 0);
    EXPECT_EQ (width, expectedWidth);
    EXPECT_EQ (height, expectedHeight);
}

TEST (WindowHelpers, ASnapshotIsDrawnIntoTheDestination)
{
    struct Red : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
    } red;
    red.setBounds (5, 5, 20, 10);
    juce::Image target (juce::Image::ARGB, 100, 100, true, juce::SoftwareImageType());
    {
        juce::Graphics g (target);
        kelt::drawComponentSnapshot (red, g, { 10.0f, 10.0f, 40.0f, 20.0f }, juce::RectanglePlacement::stretchToFit);
    }
    // The grab is not clipped to the component, so its fill covers the whole destination.
    EXPECT_EQ (target.getPixelAt (12, 12), juce::Colours::red);
    EXPECT_EQ (target.getPixelAt (48, 28), juce::Colours::red);
    EXPECT_EQ (target.getPixelAt (5, 5).getAlpha(), 0);
    EXPECT_EQ (target.getPixelAt (60, 20).getAlpha(), 0);
}
