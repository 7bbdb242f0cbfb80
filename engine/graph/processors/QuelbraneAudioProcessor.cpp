/*
 * Exposes a stereo processor to the host and forwards preparation, release, the offline flag and
 * rendering to the session processor, which does the audio work. The constructor creates the
 * host's parameters first and then binds them to the session, and the destructor undoes that
 * binding. The session pointer may be null, so it is tested before each use.
 */
#include "engine/graph/processors/QuelbraneAudioProcessor.h"

#include "engine/graph/processors/SessionAudioProcessor.h"

namespace quelbrane_engine
{
QuelbraneAudioProcessor::QuelbraneAudioProcessor (SessionAudioProcessor* sessionProcessor, const GraphFeatures& features)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      session (sessionProcessor)
{
    masterVolume = addFloat ("masterVolume", "Master Volume", 1.0f);
    // Creation order fixes each parameter's index: the master volume is 0 and column i starts at 1
    // + 5 * i, so i = 1 gives "col2Volume" index 6 and "col2Filter" index 10. "Video" comes last,
    // so its presence shifts no other index.
    for (int i = 0; i < features.getGridColumns(); ++i)
    {
        const auto column = "Col" + juce::String (i + 1);
        const auto id = "col" + juce::String (i + 1);
        GroupAudioProcessor::HostParameters record;
        record.volume = addFloat (id + "Volume", column + " Volume", 1.0f);
        record.high = addFloat (id + "High", column + " High", 0.5f);
        record.mid = addFloat (id + "Mid", column + " Mid", 0.5f);
        record.low = addFloat (id + "Low", column + " Low", 0.5f);
        record.filter = addFloat (id + "Filter", column + " Filter", 0.5f);
        columnParameters.push_back (record);
    }
    if (features.videoEdition)
        video = addFloat ("video", "Video", 0.0f);

    if (session != nullptr)
        session->bindHostParameters (masterVolume, columnParameters, video);
}

// This body runs before the base class frees the parameters, so the session lets go of them while
// the pointers are still valid.
QuelbraneAudioProcessor::~QuelbraneAudioProcessor()
{
    // The parameters go with this processor; the session processor may stay.
    if (session != nullptr)
        session->bindHostParameters (nullptr, {}, nullptr);
}

juce::AudioParameterFloat* QuelbraneAudioProcessor::addFloat (const juce::String& id, const juce::String& name, float defaultValue)
{
    auto parameter = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                                  juce::NormalisableRange<float> (0.0f, 1.0f), defaultValue);
    // The plain pointer is taken before release() empties the unique_ptr; addParameter then makes
    // the base class the owner, so the returned pointer must not be deleted.
    auto* kept = parameter.get();
    addParameter (parameter.release());
    return kept;
}

void QuelbraneAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    if (session != nullptr)
        session->prepareToPlay (sampleRate, maximumBlockSize);
}

void QuelbraneAudioProcessor::releaseResources()
{
    if (session != nullptr)
        session->releaseResources();
}

void QuelbraneAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    if (session != nullptr)
        session->setNonRealtime (isNonRealtime);
}

void QuelbraneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (session == nullptr)
        return;
    // The position goes in before the session renders, so it applies to this same block. A host
    // may supply no play head or no position, and then the session is rendered without an update.
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            session->setHostPosition (*position);
    session->processBlock (buffer, midi);
}
} // namespace quelbrane_engine
