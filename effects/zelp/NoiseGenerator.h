#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace zelp
{
/** The distributions a noise descriptor's `kind` selects. */
struct NoiseKind
{
    enum : std::int32_t
    {
        None = -1,
        Uniform = 0,
        Gaussian = 1
    };
};

/** A noise generator's distribution and parameters; a plain value owned by the caller.

    `seed` left empty means the default seed: the calendar time in whole seconds (or what
    NoiseGenerator::setSeedSource installed), so two generators set up within the same
    second with the same parameters give the same sequence. Give a seed for a sequence of
    one's own or a reproducible one. */
struct NoiseGeneratorDesc
{
    NoiseGeneratorDesc() = default;
    NoiseGeneratorDesc (const NoiseGeneratorDesc&) = default;
    NoiseGeneratorDesc& operator= (const NoiseGeneratorDesc&) = default;
    virtual ~NoiseGeneratorDesc() = default;

    std::int32_t kind = NoiseKind::None;
    std::optional<std::uint32_t> seed;

protected:
    explicit NoiseGeneratorDesc (std::int32_t k) : kind (k) {}
};

/** Values spread evenly between `low` and `high`. */
struct UniformNoiseGeneratorDesc : NoiseGeneratorDesc
{
    UniformNoiseGeneratorDesc() : NoiseGeneratorDesc (NoiseKind::Uniform) {}
    UniformNoiseGeneratorDesc (float lowValue, float highValue)
        : NoiseGeneratorDesc (NoiseKind::Uniform), low (lowValue), high (highValue) {}

    float low = 0.0f;
    float high = 1.0f;
};

/** Normally distributed values. */
struct GaussianNoiseGeneratorDesc : NoiseGeneratorDesc
{
    GaussianNoiseGeneratorDesc() : NoiseGeneratorDesc (NoiseKind::Gaussian) {}
    GaussianNoiseGeneratorDesc (float meanValue, float deviation)
        : NoiseGeneratorDesc (NoiseKind::Gaussian), mean (meanValue), stdDev (deviation) {}

    float mean = 0.0f;
    float stdDev = 1.0f;
};

/** Fills blocks of 32-bit floats with random values of a uniform or Gaussian distribution.

    Made by create() in every back end mode (there is always a generator), configured by
    setup() on the thread that builds the owner, then generate() runs on the audio thread
    without allocating. Successive generate calls continue one random sequence. setup and
    release replace what generate uses, so they must not run while generate runs on the
    same generator.

    @code
    auto noise = zelp::NoiseGenerator::create();
    noise->setup (zelp::UniformNoiseGeneratorDesc (0.0f, 1.0f));
    noise->generate (block, numSamples);
    @endcode
*/
class NoiseGenerator
{
public:
    /** Where default seeds come from; null restores the calendar time in whole seconds. */
    using SeedSource = std::uint32_t (*)();

    virtual ~NoiseGenerator() = default;

    /** A new unconfigured generator; the descriptor is not read. */
    static std::unique_ptr<NoiseGenerator> create (const NoiseGeneratorDesc* desc = nullptr);
    /** Releases and deletes the holder's generator and clears the holder. */
    static void destroy (std::unique_ptr<NoiseGenerator>& holder);

    /** Replaces the default seed source for every later setup without a seed (tests). */
    static void setSeedSource (SeedSource source) noexcept;
    /** The seed a setup without a seed takes now. */
    static std::uint32_t defaultSeed();

    /** Writes count values; an unconfigured generator writes zeros, a count of 0 or less
        writes nothing. */
    virtual void generate (float* samples, int count) = 0;
    /** NoiseKind::Uniform or Gaussian, or None when unconfigured. */
    virtual std::int32_t getKind() const = 0;
    /** Writes the kind and the two parameters into a descriptor of the matching class;
        false (and nothing written) when unconfigured or the class does not match. */
    virtual bool describe (NoiseGeneratorDesc& desc) const = 0;
    /** Configures the distribution and starts a new sequence from the descriptor's seed
        or the default one; any kind but Uniform and Gaussian leaves it unconfigured. */
    virtual void setup (const NoiseGeneratorDesc& desc) = 0;
    /** Drops the distribution: unconfigured again. */
    virtual void release() = 0;

protected:
    NoiseGenerator() = default;
    NoiseGenerator (const NoiseGenerator&) = default;
    NoiseGenerator& operator= (const NoiseGenerator&) = delete;
};
} // namespace zelp
