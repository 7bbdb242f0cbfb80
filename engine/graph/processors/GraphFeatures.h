#pragma once

namespace quelbrane_engine
{
/** The build variants the session's processor tree is shaped by: the video edition (8
    columns of 8 pads instead of 10 of 10), the drumming grid (one drum column per grid
    column), the column effects (a mini effect and a loop roll on the master and on every
    column) and the plug-in build (the host's transport may lead the clock).

    A plain value given to the session audio processor at construction; the session fills
    it from the program's feature switches ("Stelloview", "Drumming", "QuelbraneAudioFx",
    "AudioPluginSpec"), which never change while the program runs. */
struct GraphFeatures
{
    bool videoEdition = false;
    bool drumming = false;
    bool columnEffects = false;
    bool pluginBuild = false;

    /** C: grid columns. */
    constexpr int getGridColumns() const noexcept { return videoEdition ? 8 : 10; }
    /** R: pads per grid column. */
    constexpr int getRows() const noexcept { return videoEdition ? 8 : 10; }
    /** G: column processors, the grid columns followed by as many drum columns with the
        drumming grid. */
    constexpr int getColumnProcessorCount() const noexcept { return getGridColumns() * (drumming ? 2 : 1); }
};
} // namespace quelbrane_engine
