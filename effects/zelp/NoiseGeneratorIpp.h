#pragma once

#include "effects/zelp/NoiseGenerator.h"

#include <random>

namespace zelp
{
/** One distribution with its random engine; owned by a NoiseGeneratorIpp. */
class NoiseGeneratorIppImpl
{
public:
    virtual ~NoiseGeneratorIppImpl() = default;

    /** Copies the two parameters and seeds a new sequence; false when the descriptor is
        not of this distribution's class. */
    virtual bool init (const NoiseGeneratorDesc& desc, std::uint32_t newSeed) = 0;
    virtual bool describe (NoiseGeneratorDesc& desc) const = 0;
    /** The descriptor is of this distribution's class and both parameters are equal. */
    virtual bool matches (const NoiseGeneratorDesc& desc) const = 0;
    virtual void generate (float* samples, int count) noexcept = 0;

    std::int32_t getKind() const noexcept { return kind; }
    std::uint32_t getSeed() const noexcept { return seed; }

protected:
    explicit NoiseGeneratorIppImpl (std::int32_t k) : kind (k) {}

    std::int32_t kind;
    std::uint32_t seed = 0;
    std::mt19937 engine;
};

/** Values in [low, high] from 24 random bits per value. */
class UniformImpl final : public NoiseGeneratorIppImpl
{
public:
    UniformImpl() : NoiseGeneratorIppImpl (NoiseKind::Uniform) {}

    bool init (const NoiseGeneratorDesc&, std::uint32_t newSeed) override;
    bool describe (NoiseGeneratorDesc&) const override;
    bool matches (const NoiseGeneratorDesc&) const override;
    void generate (float* samples, int count) noexcept override;

private:
    float low = 0.0f;
    float high = 1.0f;
};

/** Normally distributed values with `mean` and `stdDev`. */
class GaussianImpl final : public NoiseGeneratorIppImpl
{
public:
    GaussianImpl() : NoiseGeneratorIppImpl (NoiseKind::Gaussian) {}

    bool init (const NoiseGeneratorDesc&, std::uint32_t newSeed) override;
    bool describe (NoiseGeneratorDesc&) const override;
    bool matches (const NoiseGeneratorDesc&) const override;
    void generate (float* samples, int count) noexcept override;

private:
    float mean = 0.0f;
    float stdDev = 1.0f;
    std::normal_distribution<float> normal;
};

/** The generator create() makes in every back end mode: portable random engines that keep
    the optimised engine's contracts, so the plain mode has noise too.

    A setup of the distribution already in use re-seeds it in place (no allocation); a
    setup of another distribution replaces it. */
class NoiseGeneratorIpp final : public NoiseGenerator
{
public:
    NoiseGeneratorIpp() = default;
    /** Same distribution and parameters as the source, with a default seed of its own. */
    NoiseGeneratorIpp (const NoiseGenerator& source);
    NoiseGeneratorIpp (const NoiseGeneratorIpp& source);
    ~NoiseGeneratorIpp() override = default;

    void generate (float* samples, int count) override;
    std::int32_t getKind() const override;
    bool describe (NoiseGeneratorDesc& desc) const override;
    void setup (const NoiseGeneratorDesc& desc) override;
    void release() override;

    /** The seed of the current sequence; 0 when unconfigured. */
    std::uint32_t getSeed() const noexcept;

private:
    void copyFrom (const NoiseGenerator& source);

    std::unique_ptr<NoiseGeneratorIppImpl> impl;
};
} // namespace zelp
