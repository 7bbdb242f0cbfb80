#pragma once

namespace fx
{
/** The beat fractions a synchronised time may take, with their display labels.

    The full table has 15 entries (1/32 to 8, then 16); the even table, chosen by a time
    parameter's "DiscardOddBeats" switch, has 10 (1/16 to 16 without 3, 5, 6, 7 and 1/32).
    A normalised value v selects the entry nearest to v x steps (ties to even), v taken at
    single precision first. Constant data; any thread. */
struct BeatFractionTable
{
    const double* values;
    const char* const* labels;
    /** Entries less one: the normalised value 1 selects entry `steps`. */
    int steps;

    int size() const noexcept { return steps + 1; }
    /** The entry a normalised value selects, kept within the table. */
    int indexOf (double normalised) const noexcept;
    double valueOf (double normalised) const noexcept { return values[indexOf (normalised)]; }
    const char* labelOf (double normalised) const noexcept { return labels[indexOf (normalised)]; }
    /** The normalised position of the first entry within 0.01 of beats; -1 when none is. */
    double positionOf (double beats) const noexcept;

    static const BeatFractionTable& full() noexcept;
    static const BeatFractionTable& even() noexcept;
    static const BeatFractionTable& select (bool discardOddBeats) noexcept { return discardOddBeats ? even() : full(); }
};
} // namespace fx
