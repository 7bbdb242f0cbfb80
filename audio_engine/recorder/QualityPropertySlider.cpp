/*
 * Keeps two sliders in step. A change made here is pushed to the source, and a change in the
 * source is pulled back through followSource, from either its slider or its value notification.
 * Both directions compare the values first, and pulling sends no notification, so a change does
 * not circle between the two.
 */
#include "audio_engine/recorder/QualityPropertySlider.h"

namespace vorx
{
QualityPropertySlider::QualityPropertySlider (std::unique_ptr<juce::Component> wrapped, RecorderThread* thread)
    : owned (std::move (wrapped)), recorderThread (thread != nullptr ? *thread : RecorderThread::getInstance())
{
    setName ("QualityPropertySlider");
    source = dynamic_cast<juce::Slider*> (owned.get());
    if (source == nullptr)
        return;
    setLookAndFeel (&source->getLookAndFeel());
    setSliderStyle (source->getSliderStyle());
    setRange (source->getMinimum(), source->getMaximum(), 1.0);
    source->addListener (this);
    source->getValueObject().addListener (this);
    // Set after the range, because a slider limits its value to the range it has at that moment.
    setValue (source->getValue(), juce::dontSendNotification);
}

QualityPropertySlider::~QualityPropertySlider()
{
    if (source != nullptr)
    {
        // The wrapped component is destroyed after this body, so the listeners must be removed
        // while the source still exists.
        source->getValueObject().removeListener (this);
        source->removeListener (this);
    }
    setLookAndFeel (nullptr);
}

void QualityPropertySlider::valueChanged()
{
    if (source != nullptr && ! juce::approximatelyEqual (source->getValue(), getValue()))
        source->setValue (getValue(), juce::sendNotificationAsync);
}

juce::String QualityPropertySlider::getTextFromValue (double value)
{
    return recorderThread.getQualityOptionName (juce::roundToInt (value));
}

void QualityPropertySlider::sliderValueChanged (juce::Slider* slider)
{
    if (slider == source)
        followSource();
}

void QualityPropertySlider::valueChanged (juce::Value&)
{
    followSource();
}

void QualityPropertySlider::followSource()
{
    if (source != nullptr && ! juce::approximatelyEqual (source->getValue(), getValue()))
        setValue (source->getValue(), juce::dontSendNotification);
}
} // namespace vorx
