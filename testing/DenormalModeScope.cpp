/*
 * Switches denormal handling by rewriting the thread's floating-point control register. The
 * constructor saves the whole register and changes only the denormal bits, so rounding and
 * exception settings stay as they were; the destructor writes the saved value back. Platform
 * differences are confined to the mask and the two register helpers.
 */
#include "testing/DenormalModeScope.h"

#if defined(__x86_64__) || defined(__i386__)
 #include <xmmintrin.h>
#elif ! defined(__aarch64__)
 #error "DenormalModeScope knows the floating-point control register of x86 and 64-bit ARM only"
#endif

namespace quelbrane_testing
{
namespace
{
#if defined(__x86_64__) || defined(__i386__)
    // MXCSR: flush-to-zero (bit 15) and denormals-are-zero (bit 6).
    constexpr std::uint64_t denormalBits = 0x8040;

    std::uint64_t readControl() noexcept { return _mm_getcsr(); }
    void writeControl (std::uint64_t state) noexcept { _mm_setcsr (static_cast<unsigned int> (state)); }
#else
    // FPCR: flush-to-zero (bit 24), which covers denormal inputs and results alike.
    constexpr std::uint64_t denormalBits = 1u << 24;

    std::uint64_t readControl() noexcept
    {
        std::uint64_t state;
        asm volatile ("mrs %0, fpcr" : "=r"(state));
        return state;
    }
    void writeControl (std::uint64_t state) noexcept { asm volatile ("msr fpcr, %0" : : "r"(state)); }
#endif
} // namespace

DenormalModeScope::DenormalModeScope (Mode wanted) noexcept : previous (readControl())
{
    // asBefore matches neither branch and writes nothing. On x86, flushing turns 0x1f80 into
    // 0x9fc0.
    if (wanted == denormalsKept)
        writeControl (previous & ~denormalBits);
    else if (wanted == denormalsFlushed)
        writeControl (previous | denormalBits);
}

DenormalModeScope::~DenormalModeScope()
{
    writeControl (previous);
}

bool DenormalModeScope::areDenormalsKept() noexcept
{
    // Both x86 bits must be clear; either one alone gives false.
    return (readControl() & denormalBits) == 0;
}

std::uint64_t DenormalModeScope::controlState() noexcept
{
    return readControl();
}
} // namespace quelbrane_testing
