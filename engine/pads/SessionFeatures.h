#pragma once

#include "engine/graph/processors/GraphFeatures.h"

namespace program
{
class FeatureSwitches;
}

namespace quelbrane_engine
{
/** The build variants the session and its pads are shaped by, read once from the
    program's feature switches ("Stelloview", "Drumming", "QuelbraneAudioFx",
    "AudioPluginSpec", "Recording", "SpeedFactor"), which never change while the program
    runs. A plain value: copy it freely, read it from any thread. */
struct SessionFeatures
{
    bool videoEdition = false;
    bool drumming = false;
    bool columnEffects = false;
    bool pluginBuild = false;
    bool recording = false;
    bool speedFactor = false;

    static SessionFeatures fromSwitches (const program::FeatureSwitches& switches);

    /** N: grid columns, and rows per column (10, 8 in the video edition). */
    int getGridSize() const noexcept { return videoEdition ? 8 : 10; }
    /** D: drumming columns (N with the drumming grid, else 0). */
    int getDrumColumns() const noexcept { return drumming ? getGridSize() : 0; }
    /** E: effect slots, min (21, 1 + N + D) with the column effects, else 0. */
    int getEffectSlotCount() const noexcept;

    GraphFeatures toGraphFeatures() const noexcept;
};
} // namespace quelbrane_engine
