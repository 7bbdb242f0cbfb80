/*
 * Turns a block of real samples into bin magnitudes: transform in place, sum of squares per bin,
 * then a square root by table or by vector primitive. The constructor fixes the root's route for
 * the life of the transform, creating the shared table only when that route is forced. A transform
 * made before the table exists stays on the library route under automatic.
 */
#include "engine/graph/tempo/FourierMagnitudes.h"

#include "effects/zelp/Primitives.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <random>

namespace quelbrane_engine
{
namespace
{
// Published once with release order and never freed, so readers on any thread need no lock.
std::atomic<const float*> squareRootTableData { nullptr };
std::mutex squareRootTableCreation;

// 50 * 4000 is exactly the table's 200,000 entries, so a sum strictly below 50 indexes at most
// entry 199,999. Change it together with size and scale.
constexpr float squareRootTableLimit = 50.0f;
} // namespace

void SquareRootTable::createTable()
{
    const std::lock_guard<std::mutex> lock (squareRootTableCreation);
    // Checked under the mutex, so a second caller never resizes storage that readers already use.
    if (squareRootTableData.load (std::memory_order_acquire) != nullptr)
        return;
    static std::vector<float> storage;
    storage.resize (static_cast<size_t> (size));
    for (std::int32_t i = 0; i < size; ++i)
        storage[static_cast<size_t> (i)] = std::sqrt (static_cast<float> (i) / scale);
    squareRootTableData.store (storage.data(), std::memory_order_release);
}

const float* SquareRootTable::get() noexcept
{
    return squareRootTableData.load (std::memory_order_acquire);
}

// size is declared first because work is sized from it: order 11 gives 2,048 points and 4,096
// floats.
SpectrumTransform::SpectrumTransform (std::int32_t order, MagnitudeRoute route)
    : size (1 << order), fft (order), work (static_cast<size_t> (2 * size), 0.0f)
{
    if (route == MagnitudeRoute::table)
    {
        SquareRootTable::createTable();
        tableRoute = true;
    }
    else if (route == MagnitudeRoute::automatic && SquareRootTable::get() != nullptr)
    {
        tableRoute = tableIsFaster();
    }
}

void SpectrumTransform::magnitudes (const float* signal, float* out, bool normalise) noexcept
{
    std::copy (signal, signal + size, work.begin());
    std::fill (work.begin() + size, work.end(), 0.0f);
    // Passing true limits the result to the non-negative frequencies, enough for the size / 2 bins
    // read next.
    fft.performRealOnlyForwardTransform (work.data(), true);
    magnitudesOf (work.data(), out, size / 2, tableRoute);

    if (normalise)
    {
        const auto half = size / 2;
        const auto lowest = zelp::minFloats (out, half);
        const auto highest = zelp::maxFloats (out, half);
        // Equal extremes would divide by zero. With 2 and 6, every value loses 2 and is multiplied
        // by 0.25, so 6 becomes 1.
        if (highest > lowest)
        {
            zelp::addScalar (out, -lowest, half);
            zelp::multiplyByScalar (out, 1.0f / (highest - lowest), half);
        }
    }
}

void SpectrumTransform::magnitudesOf (const float* complexBins, float* out, std::int32_t count, bool useTable) noexcept
{
    for (std::int32_t k = 0; k < count; ++k)
    {
        const auto re = complexBins[2 * k];
        const auto im = complexBins[2 * k + 1];
        out[k] = re * re + im * im;
    }

    const auto* table = SquareRootTable::get();
    if (useTable && table != nullptr)
    {
        // The index is truncated, so a sum of 0.0003 reads entry 1, about 0.0158 instead of
        // 0.0173. A NaN fails the comparison and goes to std::sqrt, never to an index.
        for (std::int32_t k = 0; k < count; ++k)
            out[k] = out[k] < squareRootTableLimit ? table[static_cast<std::int32_t> (SquareRootTable::scale * out[k])]
                                                   : std::sqrt (out[k]);
        return;
    }
    zelp::sqrtFloats (out, out, count);
}

bool SpectrumTransform::tableIsFaster()
{
    constexpr std::int32_t runs = 100;
    constexpr std::int32_t values = 256;
    // The seed is fixed, so every transform times the same data. Parts within 4 keep each sum at
    // or below 32, so the table run measures lookups alone.
    std::mt19937 random (12345u);
    std::uniform_real_distribution<float> uniform (-4.0f, 4.0f);
    std::vector<float> bins (2 * values);
    for (auto& value : bins)
        value = uniform (random);

    std::vector<float> out (values);
    auto timeRoute = [&] (bool useTable) {
        const auto start = juce::Time::getHighResolutionTicks();
        for (std::int32_t run = 0; run < runs; ++run)
            magnitudesOf (bins.data(), out.data(), values, useTable);
        return juce::Time::getHighResolutionTicks() - start;
    };
    const auto tableTicks = timeRoute (true);
    const auto libraryTicks = timeRoute (false);
    // A tie goes to the library route.
    return tableTicks < libraryTicks;
}
} // namespace quelbrane_engine
