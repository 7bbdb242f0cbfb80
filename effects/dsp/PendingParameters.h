#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace mofx
{
/** Parameter values handed from the thread that sets them (the message thread, through the
    plug-in's setParameter slot) to the audio thread, which applies them at the start of
    its next block.

    The setter stores the value and then raises the parameter's bit with release order; the
    audio side takes all raised bits at once with acquire order and reads the values, so it
    sees every value stored before the bit it took (or a newer one, whose bit is then raised
    again). Wait-free on both sides; one setting thread and one audio thread. */
template <int Count>
class PendingParameters
{
    static_assert (Count > 0 && Count <= 32, "one bit per parameter");

public:
    PendingParameters() noexcept
    {
        for (auto& v : values)
            v.store (0.0f, std::memory_order_relaxed);
    }

    void set (int index, float value) noexcept
    {
        values[static_cast<std::size_t> (index)].store (value, std::memory_order_relaxed);
        dirty.fetch_or (1u << index, std::memory_order_release);
    }

    /** Stores without raising the bit: for values the audio side already holds. */
    void store (int index, float value) noexcept
    {
        values[static_cast<std::size_t> (index)].store (value, std::memory_order_relaxed);
    }

    float get (int index) const noexcept
    {
        return values[static_cast<std::size_t> (index)].load (std::memory_order_relaxed);
    }

    /** The bits raised since the last call, cleared; 0 costs one plain load. */
    std::uint32_t take() noexcept
    {
        if (dirty.load (std::memory_order_relaxed) == 0)
            return 0;
        return dirty.exchange (0, std::memory_order_acquire);
    }

    void discard() noexcept { dirty.store (0, std::memory_order_relaxed); }

private:
    std::array<std::atomic<float>, static_cast<std::size_t> (Count)> values;
    std::atomic<std::uint32_t> dirty { 0 };
};
} // namespace mofx
