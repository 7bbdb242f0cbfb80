#pragma once

#include "database/core/Database.h"

#include <cstdint>

namespace quelbrane_engine
{
/** The rows a pack's session is made of, written by both pack editors: the session row,
    one column row per column (effect "Infinite Delay") and its grids (type 0, and type 1
    with the drumming grid). Each call writes inside the caller's transaction or a
    transaction of its own, so a failure leaves nothing of it behind.

    Any thread but the audio thread; the editors call it on the message thread. */
struct PackSessionRows
{
    static constexpr const char* columnEffectName = "Infinite Delay";

    /** Adds a session of that size to the pack; its id, or -1 with nothing written. */
    static int64_t addSession (samples::Database& db, int64_t packId, int columns, int rows, bool isDefault,
                               bool drummingGrid);

    /** Makes the session's column rows match a column count: rows for missing column
        numbers 0 to columns - 1 are added, rows numbered `columns` or more removed. False,
        with nothing changed, when a statement failed. */
    static bool matchColumnRows (samples::Database& db, int64_t sessionId, int columns);

    /** An id as the database binds it: a 64-bit integer. */
    static juce::var id64 (int64_t id) { return juce::var (static_cast<juce::int64> (id)); }
};
} // namespace quelbrane_engine
