/*
 * Turns the program's switches into a plain value, then answers from that copy alone: the effect
 * slot count is worked out from the grid sizes, and the graph gets its own smaller set of flags.
 */
#include "engine/pads/SessionFeatures.h"

#include "framework/program/FeatureSwitches.h"

#include <algorithm>

namespace quelbrane_engine
{
SessionFeatures SessionFeatures::fromSwitches (const program::FeatureSwitches& switches)
{
    SessionFeatures features;
    features.videoEdition = switches.Stelloview;
    features.drumming = switches.Drumming;
    features.columnEffects = switches.QuelbraneAudioFx;
    features.pluginBuild = switches.AudioPluginSpec;
    features.recording = switches.Recording;
    features.speedFactor = switches.SpeedFactor;
    return features;
}

int SessionFeatures::getEffectSlotCount() const noexcept
{
    constexpr int maximumEffectSlots = 21;
    // With drumming, 1 + 10 + 10 just reaches the limit of 21; the video edition gives 17.
    return columnEffects ? std::min (maximumEffectSlots, 1 + getGridSize() + getDrumColumns()) : 0;
}

GraphFeatures SessionFeatures::toGraphFeatures() const noexcept
{
    // Recording and speedFactor are not passed on.
    GraphFeatures graph;
    graph.videoEdition = videoEdition;
    graph.drumming = drumming;
    graph.columnEffects = columnEffects;
    graph.pluginBuild = pluginBuild;
    return graph;
}
} // namespace quelbrane_engine
