#pragma once

#include <cstdint>

namespace quelbrane_testing
{
/** Sets how the calling thread's floating-point unit treats denormals for one scope and
    restores the thread's whole previous control state (MXCSR on x86, FPCR on ARM) when
    the scope ends.

    A test that checks that a unit keeps its own state out of the denormal range must run
    with denormals kept, or the hardware flushes them to zero and the check cannot fail.
    The mode is per thread and outlives the test that set it: zelp's optimised back end
    switches flush-to-zero and denormals-are-zero on for the thread that selects it, so a
    test that inherits the mode from an earlier one passes or fails by test order. So a
    denormal test states the mode it needs, and code under test that switches the mode is
    wrapped so the next test starts from the state before it, e.g.
        const DenormalModeScope denormals (DenormalModeScope::denormalsKept);
        EXPECT_FALSE (hasSubnormal (renderTail (unit)));

    Only the thread that made a scope may end it. */
class DenormalModeScope
{
public:
    enum Mode
    {
        asBefore,        ///< changes nothing now; only restores on exit
        denormalsKept,   ///< denormal inputs and results stay denormal
        denormalsFlushed ///< denormal inputs read as zero and denormal results become zero
    };

    explicit DenormalModeScope (Mode wanted) noexcept;
    ~DenormalModeScope();
    DenormalModeScope (const DenormalModeScope&) = delete;
    DenormalModeScope& operator= (const DenormalModeScope&) = delete;

    /** True when the calling thread neither flushes denormal results nor reads denormal
        inputs as zero. */
    static bool areDenormalsKept() noexcept;

    /** The calling thread's floating-point control state, whole. */
    static std::uint64_t controlState() noexcept;

private:
    const std::uint64_t previous;
};
} // namespace quelbrane_testing
