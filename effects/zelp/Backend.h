#pragma once

#include <cstdint>

namespace zelp
{
/** Records which implementation set fills the primitives table (Primitives.h).

    Mode 0: the plain loops, in force from the start of the process (the table is never
    empty, so audio code that runs before start-up works); 1: the optimised set (portable
    C++ that keeps the optimised contracts: 32-byte blocks, saturating rounded conversions).
    The program shell calls initialise() on the message thread before any audio object
    exists and shutdown() after the engine is gone, which goes back to mode 0; tests may
    switch modes between runs.
*/
class Backend
{
public:
    static Backend* instance();
    /** Picks mode 1, falling back to mode 0; returns whether a mode was set. */
    static bool initialise();
    static void shutdown();

    std::int32_t getMode() const noexcept { return mode; }

    /** Fills every table entry for mode 0 or 1; any other mode fails and changes nothing. */
    bool setMode (std::int32_t newMode);

private:
    Backend() = default;
    std::int32_t mode = 0;
};
} // namespace zelp
