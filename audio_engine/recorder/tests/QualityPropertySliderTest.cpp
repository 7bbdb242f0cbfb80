/*
 * Checks a slider that mirrors another slider and shows the recorder thread's quality options as
 * its text. The fixture hands the source slider over and keeps a plain pointer to it, so tests can
 * move either side and look at the other.
 */
#include "audio_engine/recorder/QualityPropertySlider.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
struct QpsFixture
{
    // Declared first so that it outlives the slider, which is given its address.
    vorx::RecorderThread thread;
    juce::Slider* source = nullptr;
    std::unique_ptr<vorx::QualityPropertySlider> slider;

    QpsFixture()
    {
        thread.setFormat (std::make_unique<juce::OggVorbisAudioFormat>());
        auto owned = std::make_unique<juce::Slider> (juce::Slider::LinearBar, juce::Slider::TextBoxLeft);
        owned->setRange (1.0, 5.0, 0.5);
        owned->setValue (3.0);
        source = owned.get();
        slider = std::make_unique<vorx::QualityPropertySlider> (std::move (owned), &thread);
    }
};

TEST (QualityPropertySlider, TakesTheSourcesStyleRangeAndValue)
{
    QpsFixture f;
    EXPECT_EQ (f.slider->getName(), "QualityPropertySlider");
    EXPECT_EQ (f.slider->getSliderStyle(), juce::Slider::LinearBar);
    EXPECT_EQ (f.slider->getMinimum(), 1.0);
    EXPECT_EQ (f.slider->getMaximum(), 5.0);
    // The source steps by 0.5, but the slider must step by whole options.
    EXPECT_EQ (f.slider->getInterval(), 1.0);
    EXPECT_EQ (f.slider->getValue(), 3.0);
}

TEST (QualityPropertySlider, ShowsTheQualityOptionNames)
{
    QpsFixture f;
    const auto options = juce::OggVorbisAudioFormat().getQualityOptions();
    // Slider values count from 1 and the options from 0, so 3.0 shows options[2].
    EXPECT_EQ (f.slider->getTextFromValue (1.0), options[0]);
    EXPECT_EQ (f.slider->getTextFromValue (3.0), options[2]);
}

TEST (QualityPropertySlider, FollowsTheSourceBothWays)
{
    QpsFixture f;
    f.source->setValue (4.0, juce::sendNotificationSync);
    EXPECT_EQ (f.slider->getValue(), 4.0);

    f.slider->setValue (2.0, juce::sendNotificationSync);
    EXPECT_EQ (f.source->getValue(), 2.0);
}

TEST (QualityPropertySlider, FollowsASourceValueSetWithoutNotification)
{
    QpsFixture f;
    f.source->setValue (4.0, juce::dontSendNotification);
    // Without a notification the change is picked up through the message loop. The source must
    // then keep 4 rather than be set back to the slider's old 3.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return f.slider->getValue() == 4.0; }));
    EXPECT_EQ (f.source->getValue(), 4.0);
}
} // namespace
