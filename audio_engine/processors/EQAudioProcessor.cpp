#include "audio_engine/processors/EQAudioProcessor.h"

#include <cmath>

namespace vorx
{
namespace
{
    // Frequencies and qualities count as changed only past double rounding.
    const double eqChangeThreshold = std::ldexp (1.0, -52);

    bool eqBandValid (int band) noexcept { return juce::isPositiveAndBelow (band, EQAudioProcessor::numBands); }
} // namespace

EQAudioProcessor::EQAudioProcessor (int numChannels)
    : VorxAudioProcessor ("EQGain", numChannels, numChannels),
      ownedPreset (EQAudioProcessorPreset::create (0)),
      wantedPreset (ownedPreset.get()),
      preset (ownedPreset.get()),
      equaliser (numChannels, numBands, preset),
      killer (numChannels, numBands, preset)
{
    for (int b = 0; b < numBands; ++b)
    {
        bands[b].frequency.store (EQAudioProcessorPreset::getDefaultFrequency (0, b));
        bands[b].q.store (EQAudioProcessorPreset::getDefaultQ (0, b));
    }
    updateBands();
}

EQAudioProcessor::~EQAudioProcessor() = default;

void EQAudioProcessor::markChanged (int band)
{
    // Released after the value, so the audio thread that sees the flag sees the value.
    bands[band].dirty.store (true, std::memory_order_release);
    notifyChange();
}

void EQAudioProcessor::setGain (int band, float gain)
{
    if (eqBandValid (band) && bands[band].gain.exchange (gain, std::memory_order_relaxed) != gain)
        markChanged (band);
}

void EQAudioProcessor::setGainNormalised (int band, float normalised)
{
    if (eqBandValid (band))
        setGain (band, EQAudioProcessorPreset::getMapping (getMode(), band).map (normalised));
}

void EQAudioProcessor::setKill (int band, bool kill)
{
    if (eqBandValid (band) && bands[band].kill.exchange (kill, std::memory_order_relaxed) != kill)
        markChanged (band);
}

void EQAudioProcessor::setFrequency (int band, double hz)
{
    if (eqBandValid (band) && std::abs (bands[band].frequency.exchange (hz, std::memory_order_relaxed) - hz) > eqChangeThreshold)
        markChanged (band);
}

void EQAudioProcessor::setQ (int band, double q)
{
    if (eqBandValid (band) && std::abs (bands[band].q.exchange (q, std::memory_order_relaxed) - q) > eqChangeThreshold)
        markChanged (band);
}

float EQAudioProcessor::getGain (int band) const noexcept
{
    return eqBandValid (band) ? bands[band].gain.load (std::memory_order_relaxed) : 0.0f;
}

float EQAudioProcessor::getGainNormalised (int band) const noexcept
{
    return eqBandValid (band) ? EQAudioProcessorPreset::getMapping (getMode(), band).unmap (getGain (band)) : 0.0f;
}

bool EQAudioProcessor::getKill (int band) const noexcept
{
    return eqBandValid (band) && bands[band].kill.load (std::memory_order_relaxed);
}

double EQAudioProcessor::getFrequency (int band) const noexcept
{
    return eqBandValid (band) ? bands[band].frequency.load (std::memory_order_relaxed) : 0.0;
}

double EQAudioProcessor::getQ (int band) const noexcept
{
    return eqBandValid (band) ? bands[band].q.load (std::memory_order_relaxed) : 0.0;
}

void EQAudioProcessor::setMode (int index)
{
    jassert (! core::isRealtimeThread());
    if (! juce::isPositiveAndBelow (index, EQAudioProcessorPreset::numModes))
        index = 0;

    auto made = EQAudioProcessorPreset::create (index);
    const std::lock_guard<std::mutex> lock (modeLock);
    for (int b = 0; b < numBands; ++b)
    {
        bands[b].frequency.store (EQAudioProcessorPreset::getDefaultFrequency (index, b), std::memory_order_relaxed);
        bands[b].q.store (EQAudioProcessorPreset::getDefaultQ (index, b), std::memory_order_relaxed);
    }
    mode.store (index, std::memory_order_relaxed);

    // Message thread -> audio thread: the preset is published through the generation. Its
    // increment is sequentially consistent with the ticket the retire below takes and with
    // the block's start and generation load (RenderEpoch's rule for pointers published
    // through a count): a block that misses the new generation is one the ticket counts,
    // so the old preset outlives it. The preset's release store is seen by whoever
    // acquires the new generation.
    wantedPreset.store (made.get(), std::memory_order_release);
    presetGeneration.fetch_add (1, std::memory_order_seq_cst);
    retired.retire (std::move (ownedPreset));
    ownedPreset = std::move (made);
    notifyChange();
}

void EQAudioProcessor::adoptWantedPreset() noexcept
{
    // Sequentially consistent: see setMode. An acquire load could miss an increment that
    // the retire's ticket already ordered before this block, and keep a deleted preset.
    const auto generation = presetGeneration.load (std::memory_order_seq_cst);
    if (generation == adoptedGeneration)
        return;
    adoptedGeneration = generation;
    preset = wantedPreset.load (std::memory_order_acquire);
    equaliser.setPreset (preset);
    equaliser.rebuildFilters();
    killer.setPreset (preset);
    for (auto& band : bands)
        band.dirty.store (true, std::memory_order_relaxed);
}

void EQAudioProcessor::updateBands() noexcept
{
    const double rate = designRate.load (std::memory_order_relaxed);
    for (int b = 0; b < numBands; ++b)
    {
        auto& band = bands[b];
        // Taken before the band is read, so a change made meanwhile waits for the next block.
        if (! band.dirty.exchange (false, std::memory_order_acquire))
            continue;
        preset->prepareBand (b, rate, band.frequency.load (std::memory_order_relaxed), band.q.load (std::memory_order_relaxed));
        preset->applyGain (b, band.gain.load (std::memory_order_relaxed), band.kill.load (std::memory_order_relaxed));
        auto& descriptor = *preset->getBandDescriptor (b);
        if (descriptor.sampleRate != 0.0)
        {
            zelp::IIRFilter::design (descriptor);
            equaliser.setBand (descriptor, static_cast<float> (descriptor.gain), b);
        }
    }
}

void EQAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    if (sampleRate > 0.0)
        designRate.store (sampleRate, std::memory_order_relaxed);
    adoptWantedPreset();
    for (auto& band : bands)
        band.dirty.store (true, std::memory_order_relaxed);
    updateBands();
    equaliser.prepareToPlay (sampleRate, maximumBlockSize);
    killer.prepareToPlay (sampleRate, maximumBlockSize);
    retired.collect();
}

void EQAudioProcessor::releaseResources()
{
    equaliser.releaseResources();
    killer.releaseResources();
    retired.collect();
}

void EQAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const core::RenderEpoch::ScopedBlock block (epoch);
    adoptWantedPreset();
    updateBands();
    equaliser.processBlock (buffer, midi);
    if (preset->usesKillProcessor())
        killer.processBlock (buffer, midi);
}

EQAudioProcessorPreset& EQAudioProcessor::getPreset() noexcept
{
    adoptWantedPreset();
    return *preset;
}
} // namespace vorx
