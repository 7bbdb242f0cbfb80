#pragma once

#include "effects/fx/PresetList.h"

#include <cstdint>
#include <span>

/** The program's built-in mini-effect presets: the entries over the compiled-in tweak
    sheets ("fx/presets/<name>.fts" among the program's resources) in two variants, variant 0
    using the X axis and variant 1 mostly giving Y a parameter of its own. The other
    compiled-in sheets ("fx/library/<name>.fts") are reached by name through resources::get.

    The entries are built on first use and live for the whole run; the mini-effect factory
    registers their groups in its preset lists and sets their `listed` flags on the message
    thread. */
namespace fx
{
/** Where a kind's presets lie among a variant's entries. */
struct BuiltInPresetGroup
{
    std::int32_t kind;
    int first;
    int count;
};

/** A variant's entries (0 or 1): the 15 registered presets in group order ("Low-Pass",
    "Hi-Pass", "Delay", "Infinite Delay", "Low Phaser", "Flangus", "Jet-Up", "Metalizer",
    "Basic Slicer", "Fast Gate", "Crush", "Bliss", "Big Bright Hall", "Freezer", "Reactor"),
    then the five that no list registers ("Chopper", "Brake", "Backspin", "Roll",
    "SlipRoll"). Any other variant gives variant 1's. */
std::span<PresetEntry> getBuiltInPresets (int variant);

/** The registered groups, in the order the factory registers them (kinds 0, 1, 2, 3, 4, 5,
    7, 8, 13). */
std::span<const BuiltInPresetGroup> getBuiltInPresetGroups();

/** The resource name of the column filter's built-in sheet. */
inline constexpr const char* columnFilterSheetName = "fx/library/column-filter-1.fts";
} // namespace fx
