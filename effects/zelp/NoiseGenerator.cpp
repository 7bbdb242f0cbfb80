/*
 * Produces uniform or Gaussian noise from a seeded Mersenne Twister. The outer generator owns at
 * most one distribution object, created during setup, and forwards block generation and queries to
 * it. Each configuration starts a new sequence, with a seed taken from the descriptor, else from
 * an installed source, else from the clock; later blocks continue that sequence. Without a
 * distribution the output is silence.
 */
#include "effects/zelp/NoiseGenerator.h"
#include "effects/zelp/NoiseGeneratorIpp.h"

#include <algorithm>
#include <atomic>
#include <ctime>

namespace zelp
{
namespace
{
    // Written by tests on their own thread before generators are set up; read by setup.
    std::atomic<NoiseGenerator::SeedSource> noiseSeedSource { nullptr };
} // namespace

// The result has no distribution yet, so it writes zeros until setup is called.
std::unique_ptr<NoiseGenerator> NoiseGenerator::create (const NoiseGeneratorDesc*)
{
    return std::make_unique<NoiseGeneratorIpp>();
}

void NoiseGenerator::destroy (std::unique_ptr<NoiseGenerator>& holder)
{
    if (holder == nullptr)
        return;
    holder->release();
    holder.reset();
}

void NoiseGenerator::setSeedSource (SeedSource source) noexcept
{
    noiseSeedSource.store (source);
}

// The pointer is loaded once into a local, so the null test and the call use the same source even
// if another thread replaces it in between. The clock value keeps its low 32 bits.
std::uint32_t NoiseGenerator::defaultSeed()
{
    if (auto source = noiseSeedSource.load())
        return source();
    return static_cast<std::uint32_t> (static_cast<std::uint64_t> (std::time (nullptr)));
}

// The descriptor's class decides here, not its `kind`. On a mismatch the old parameters and
// sequence stay untouched.
bool UniformImpl::init (const NoiseGeneratorDesc& desc, std::uint32_t newSeed)
{
    const auto* uniform = dynamic_cast<const UniformNoiseGeneratorDesc*> (&desc);
    if (uniform == nullptr)
        return false;
    low = uniform->low;
    high = uniform->high;
    seed = newSeed;
    engine.seed (newSeed);
    return true;
}

// The seed is not written, so a generator configured from this descriptor takes a default seed
// unless the caller sets one.
bool UniformImpl::describe (NoiseGeneratorDesc& desc) const
{
    auto* uniform = dynamic_cast<UniformNoiseGeneratorDesc*> (&desc);
    if (uniform == nullptr)
        return false;
    uniform->kind = kind;
    uniform->low = low;
    uniform->high = high;
    return true;
}

// Compares the parameters exactly and ignores the seed.
bool UniformImpl::matches (const NoiseGeneratorDesc& desc) const
{
    const auto* uniform = dynamic_cast<const UniformNoiseGeneratorDesc*> (&desc);
    return uniform != nullptr && uniform->low == low && uniform->high == high;
}

void UniformImpl::generate (float* samples, int count) noexcept
{
    // 24 random bits are exactly a float's precision; rounding in low + span u could
    // still step past the upper end, hence the clamp.
    const float lowest = std::min (low, high);
    // `low` may exceed `high`; `span` is then negative, and the clamp needs its bounds in rising
    // order.
    const float highest = std::max (low, high);
    const float span = high - low;
    for (int n = 0; n < count; ++n)
    {
        // The shift leaves 0 to 16777215, so `u` lies in [0, 1). With low -1 and high 1, an engine
        // value of 3221225472 becomes 12582912, `u` is 0.75 and the sample 0.5.
        const float u = static_cast<float> (engine() >> 8) * (1.0f / 16777216.0f);
        samples[n] = std::clamp (low + span * u, lowest, highest);
    }
}

bool GaussianImpl::init (const NoiseGeneratorDesc& desc, std::uint32_t newSeed)
{
    const auto* gaussian = dynamic_cast<const GaussianNoiseGeneratorDesc*> (&desc);
    if (gaussian == nullptr)
        return false;
    mean = gaussian->mean;
    stdDev = gaussian->stdDev;
    seed = newSeed;
    engine.seed (newSeed);
    // The distribution may hold a value left over from the previous sequence; without this reset,
    // the same seed could give a different start.
    normal.reset();
    return true;
}

bool GaussianImpl::describe (NoiseGeneratorDesc& desc) const
{
    auto* gaussian = dynamic_cast<GaussianNoiseGeneratorDesc*> (&desc);
    if (gaussian == nullptr)
        return false;
    gaussian->kind = kind;
    gaussian->mean = mean;
    gaussian->stdDev = stdDev;
    return true;
}

bool GaussianImpl::matches (const NoiseGeneratorDesc& desc) const
{
    const auto* gaussian = dynamic_cast<const GaussianNoiseGeneratorDesc*> (&desc);
    return gaussian != nullptr && gaussian->mean == mean && gaussian->stdDev == stdDev;
}

// With mean 0.5 and deviation 2, a draw of -1 gives -1.5. The engine and `normal` both keep their
// state between calls.
void GaussianImpl::generate (float* samples, int count) noexcept
{
    // A standard normal value scaled, so any deviation (0 or negative too) is valid.
    for (int n = 0; n < count; ++n)
        samples[n] = mean + stdDev * normal (engine);
}

NoiseGeneratorIpp::NoiseGeneratorIpp (const NoiseGenerator& source)
    : NoiseGenerator()
{
    copyFrom (source);
}

// Needed besides the constructor above, because the `unique_ptr` member rules out an implicit copy
// constructor.
NoiseGeneratorIpp::NoiseGeneratorIpp (const NoiseGeneratorIpp& source)
    : NoiseGenerator()
{
    copyFrom (source);
}

// Carries the settings over through a descriptor of the source's kind, whose empty seed makes
// setup take a default one. An unconfigured source leaves this generator unconfigured.
void NoiseGeneratorIpp::copyFrom (const NoiseGenerator& source)
{
    if (source.getKind() == NoiseKind::Uniform)
    {
        UniformNoiseGeneratorDesc desc;
        if (source.describe (desc))
            setup (desc);
    }
    else if (source.getKind() == NoiseKind::Gaussian)
    {
        GaussianNoiseGeneratorDesc desc;
        if (source.describe (desc))
            setup (desc);
    }
}

void NoiseGeneratorIpp::generate (float* samples, int count)
{
    if (samples == nullptr || count <= 0)
        return;
    if (impl == nullptr)
    {
        std::fill (samples, samples + count, 0.0f);
        return;
    }
    impl->generate (samples, count);
}

std::int32_t NoiseGeneratorIpp::getKind() const
{
    return impl != nullptr ? impl->getKind() : NoiseKind::None;
}

bool NoiseGeneratorIpp::describe (NoiseGeneratorDesc& desc) const
{
    return impl != nullptr && impl->describe (desc);
}

// 0 can also be a real seed, so use getKind to tell whether a distribution exists.
std::uint32_t NoiseGeneratorIpp::getSeed() const noexcept
{
    return impl != nullptr ? impl->getSeed() : 0u;
}

void NoiseGeneratorIpp::setup (const NoiseGeneratorDesc& desc)
{
    // A new setup of the same kind keeps the object even if its parameters differ; init then
    // overwrites them without allocating.
    if (impl != nullptr && ! impl->matches (desc) && impl->getKind() != desc.kind)
        release();

    if (desc.kind != NoiseKind::Uniform && desc.kind != NoiseKind::Gaussian)
        return;

    // An explicit seed of 0 counts as given; only an empty optional falls back to the default.
    const std::uint32_t seed = desc.seed.has_value() ? *desc.seed : defaultSeed();
    if (impl == nullptr)
    {
        if (desc.kind == NoiseKind::Uniform)
            impl = std::make_unique<UniformImpl>();
        else
            impl = std::make_unique<GaussianImpl>();
    }
    // A descriptor whose class does not carry its kind's parameters configures nothing.
    if (! impl->init (desc, seed))
        release();
}

void NoiseGeneratorIpp::release()
{
    impl.reset();
}
} // namespace zelp
