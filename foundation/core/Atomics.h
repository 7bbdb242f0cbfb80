#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

/** Single read-modify-write operations on plain cells shared between threads
    (task flags and progress, worker threads, the beat clock). Each call is one
    atomic operation on the addressed cell, done through std::atomic_ref. */
namespace core
{
inline int32_t atomicIncrement32 (int32_t& cell) noexcept { return std::atomic_ref (cell).fetch_add (1) + 1; }
inline int32_t atomicDecrement32 (int32_t& cell) noexcept { return std::atomic_ref (cell).fetch_sub (1) - 1; }
inline int32_t atomicExchange32 (int32_t& cell, int32_t value) noexcept { return std::atomic_ref (cell).exchange (value); }

/** Stores the new value only when the cell holds `expected`; returns the previous value either way. */
inline int32_t atomicCompareExchange32 (int32_t& cell, int32_t expected, int32_t value) noexcept
{
    std::atomic_ref (cell).compare_exchange_strong (expected, value);
    return expected;
}

template <typename T>
T* atomicExchangePointer (T*& cell, T* value) noexcept { return std::atomic_ref (cell).exchange (value); }

inline int64_t atomicIncrement64 (int64_t& cell) noexcept { return std::atomic_ref (cell).fetch_add (1) + 1; }
inline int64_t atomicDecrement64 (int64_t& cell) noexcept { return std::atomic_ref (cell).fetch_sub (1) - 1; }
inline int64_t atomicExchange64 (int64_t& cell, int64_t value) noexcept { return std::atomic_ref (cell).exchange (value); }
inline float atomicExchangeFloat (float& cell, float value) noexcept { return std::atomic_ref (cell).exchange (value); }
inline double atomicExchangeDouble (double& cell, double value) noexcept { return std::atomic_ref (cell).exchange (value); }

/** Compares bit for bit (so NaN payloads and signed zeros are told apart); returns the previous value. */
inline float atomicCompareExchangeFloat (float& cell, float expected, float value) noexcept
{
    auto& bits = reinterpret_cast<uint32_t&> (cell);
    auto expectedBits = std::bit_cast<uint32_t> (expected);
    std::atomic_ref (bits).compare_exchange_strong (expectedBits, std::bit_cast<uint32_t> (value));
    return std::bit_cast<float> (expectedBits);
}
} // namespace core
