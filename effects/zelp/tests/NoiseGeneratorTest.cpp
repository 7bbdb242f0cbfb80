/*
 * Runs noise generators under back end modes 0 and 1 and checks their values, kinds, seeds and
 * allocations. The usual path is to create a generator, hand it a descriptor through setup, fill a
 * block with noiseBlock and then judge the samples or the reported state. The mode and the seed
 * source outlive a single generator, so the fixture sets the mode before a test body and puts both
 * back afterwards. The statistical tests fix their seeds, which keeps their tolerances from
 * failing by chance on some runs.
 */
#include "effects/zelp/Backend.h"
#include "effects/zelp/NoiseGenerator.h"
#include "effects/zelp/NoiseGeneratorIpp.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace
{
/** Runs each test in back end mode 0 and in mode 1, with the time seed restored after. */
class NoiseEachMode : public ::testing::TestWithParam<int>
{
protected:
    // A refused mode is a fatal failure here, so the test body does not run under the wrong back
    // end.
    void SetUp() override { ASSERT_TRUE (zelp::Backend::instance()->setMode (GetParam())); }
    void TearDown() override
    {
        // Undoes fixedNoiseSeed for the tests that install it; the others are unaffected by the
        // reset.
        zelp::NoiseGenerator::setSeedSource (nullptr);
        zelp::Backend::initialise();
    }
};

std::vector<float> noiseBlock (zelp::NoiseGenerator& generator, int count)
{
    // The -99 fill lies outside the uniform ranges tested and is not silence, so a sample that
    // generate fails to write shows up in the checks.
    std::vector<float> out (static_cast<size_t> (count), -99.0f);
    generator.generate (out.data(), count);
    return out;
}

std::uint32_t fixedNoiseSeed() { return 12345u; }
} // namespace

TEST_P (NoiseEachMode, EveryModeMakesAGeneratorWhoseKindFollowsItsSetup)
{
    auto generator = zelp::NoiseGenerator::create();
    ASSERT_NE (generator, nullptr);
    EXPECT_EQ (generator->getKind(), -1);

    generator->setup (zelp::UniformNoiseGeneratorDesc (0.0f, 1.0f));
    EXPECT_EQ (generator->getKind(), 0);
    generator->setup (zelp::GaussianNoiseGeneratorDesc (0.0f, 0.5f));
    EXPECT_EQ (generator->getKind(), 1);

    // A plain base descriptor takes a configured generator back to having no kind, just as release
    // does below.
    zelp::NoiseGeneratorDesc none;
    generator->setup (none);
    EXPECT_EQ (generator->getKind(), -1);

    generator->setup (zelp::UniformNoiseGeneratorDesc());
    generator->release();
    EXPECT_EQ (generator->getKind(), -1);
    // The variable itself must be null afterwards, so destroy has to work on the caller's pointer
    // and not on a copy.
    zelp::NoiseGenerator::destroy (generator);
    EXPECT_EQ (generator, nullptr);
}

TEST_P (NoiseEachMode, UniformValuesStayWithinTheirRangeAndFillIt)
{
    struct Case { float low; float high; };
    // The third range holds only four distinct floats, where rounding in the scaling could step
    // past a bound. The fourth has its bounds reversed, and the values must still lie between -1
    // and 1.
    for (const auto& c : { Case { 0.0f, 1.0f }, Case { -2.0f, 3.0f }, Case { 0.25f, 0.2500001f }, Case { 1.0f, -1.0f } })
    {
        auto generator = zelp::NoiseGenerator::create();
        zelp::UniformNoiseGeneratorDesc desc (c.low, c.high);
        desc.seed = 99u;
        generator->setup (desc);
        const auto values = noiseBlock (*generator, 100000);
        const auto [lo, hi] = std::minmax_element (values.begin(), values.end());
        const float lowest = std::min (c.low, c.high), highest = std::max (c.low, c.high);
        EXPECT_GE (*lo, lowest) << c.low << " " << c.high;
        EXPECT_LE (*hi, highest) << c.low << " " << c.high;
        const double span = highest - lowest;
        // The extremes must come within a thousandth of the span: for -2 to 3 the lowest value has
        // to be under -1.995. The added 1.0e-7 serves the narrow range, where a thousandth of the
        // span is smaller than one float step.
        EXPECT_LT (*lo - lowest, 0.001 * span + 1.0e-7);
        EXPECT_GT (*hi - highest, -0.001 * span - 1.0e-7);
        double mean = 0.0;
        for (float v : values)
            mean += v;
        mean /= values.size();
        // The mean of 100000 uniform values strays by about 0.0009 of the span, so 0.01 leaves
        // ample room.
        EXPECT_NEAR (mean, 0.5 * (c.low + c.high), 0.01 * span + 1.0e-6);
    }
}

TEST_P (NoiseEachMode, GaussianValuesHaveTheirMeanAndDeviation)
{
    struct Case { float mean; float deviation; };
    for (const auto& c : { Case { 0.0f, 1.0f }, Case { 0.5f, 0.25f }, Case { -3.0f, 2.0f } })
    {
        auto generator = zelp::NoiseGenerator::create();
        zelp::GaussianNoiseGeneratorDesc desc (c.mean, c.deviation);
        desc.seed = 7u;
        generator->setup (desc);
        const auto values = noiseBlock (*generator, 200000);
        double sum = 0.0, squares = 0.0;
        int withinOne = 0;
        for (float v : values)
        {
            sum += v;
            squares += double (v) * v;
            withinOne += std::abs (v - c.mean) <= c.deviation ? 1 : 0;
        }
        const double mean = sum / values.size();
        // Variance is the mean square less the squared mean. For mean -3 and deviation 2 that is
        // about 13 - 9 = 4, whose root is 2.
        const double deviation = std::sqrt (squares / values.size() - mean * mean);
        EXPECT_NEAR (mean, c.mean, 0.01 * c.deviation);
        EXPECT_NEAR (deviation, c.deviation, 0.01 * c.deviation);
        // Checks the shape and not just the moments: a normal distribution has 68.27% of its
        // values within one deviation, while a uniform one with the same mean and deviation would
        // have about 58%.
        EXPECT_NEAR (withinOne / double (values.size()), 0.6827, 0.005);
    }
}

TEST_P (NoiseEachMode, AFixedSeedReproducesTheSequenceAndBlocksContinueIt)
{
    for (int kind : { 0, 1 })
    {
        zelp::UniformNoiseGeneratorDesc uniform (-1.0f, 1.0f);
        zelp::GaussianNoiseGeneratorDesc gaussian (0.0f, 1.0f);
        // A reference to the base lets one path serve both classes without slicing off the bounds
        // or the mean. The cast is needed because the two descriptor types share no other common
        // type in the conditional.
        zelp::NoiseGeneratorDesc& desc = kind == 0 ? static_cast<zelp::NoiseGeneratorDesc&> (uniform) : gaussian;
        desc.seed = 2024u;

        auto first = zelp::NoiseGenerator::create();
        auto second = zelp::NoiseGenerator::create();
        first->setup (desc);
        second->setup (desc);
        const auto whole = noiseBlock (*first, 1000);
        // 400 and then 600 values must equal one run of 1000, so generate has to carry its
        // position in the sequence from call to call.
        auto split = noiseBlock (*second, 400);
        const auto rest = noiseBlock (*second, 600);
        split.insert (split.end(), rest.begin(), rest.end());
        EXPECT_EQ (whole, split) << kind;

        // A new setup starts the sequence again from its seed.
        first->setup (desc);
        EXPECT_EQ (noiseBlock (*first, 1000), whole) << kind;

        desc.seed = 2025u;
        first->setup (desc);
        EXPECT_NE (noiseBlock (*first, 1000), whole) << kind;
    }
}

// Without a seed of their own, generators set up within the same second share the time
// seed and so the sequence.
TEST_P (NoiseEachMode, GeneratorsSetUpInTheSameSecondShareTheTimeSeed)
{
    const auto before = static_cast<std::uint32_t> (std::time (nullptr));
    auto first = zelp::NoiseGenerator::create();
    first->setup (zelp::UniformNoiseGeneratorDesc());
    // The seed is read through the concrete class. The clock may tick between the calls, so the
    // seed is held between two readings instead of compared with one.
    const auto seed = dynamic_cast<zelp::NoiseGeneratorIpp&> (*first).getSeed();
    const auto after = static_cast<std::uint32_t> (std::time (nullptr));
    EXPECT_GE (seed, before);
    EXPECT_LE (seed, after);

    // With a fixed source the two setups below get the same seed even if a second boundary falls
    // between them.
    zelp::NoiseGenerator::setSeedSource (&fixedNoiseSeed);
    auto a = zelp::NoiseGenerator::create();
    auto b = zelp::NoiseGenerator::create();
    a->setup (zelp::GaussianNoiseGeneratorDesc (0.0f, 0.3f));
    b->setup (zelp::GaussianNoiseGeneratorDesc (0.0f, 0.3f));
    EXPECT_EQ (dynamic_cast<zelp::NoiseGeneratorIpp&> (*a).getSeed(), 12345u);
    EXPECT_EQ (noiseBlock (*a, 500), noiseBlock (*b, 500));
}

TEST_P (NoiseEachMode, DescribeGivesTheDistributionIntoADescriptorOfItsClass)
{
    auto generator = zelp::NoiseGenerator::create();
    zelp::GaussianNoiseGeneratorDesc out;
    EXPECT_FALSE (generator->describe (out));

    generator->setup (zelp::GaussianNoiseGeneratorDesc (0.0f, 0.5f));
    // A value the generator was never given, so the 0 read back must have been written by
    // describe.
    out.mean = 9.0f;
    ASSERT_TRUE (generator->describe (out));
    EXPECT_EQ (out.kind, 1);
    EXPECT_EQ (out.mean, 0.0f);
    EXPECT_EQ (out.stdDev, 0.5f);

    zelp::UniformNoiseGeneratorDesc wrongClass (3.0f, 4.0f);
    // On a class mismatch describe returns false and leaves the descriptor's fields as they were.
    EXPECT_FALSE (generator->describe (wrongClass));
    EXPECT_EQ (wrongClass.low, 3.0f);

    generator->setup (zelp::UniformNoiseGeneratorDesc (-0.5f, 0.75f));
    ASSERT_TRUE (generator->describe (wrongClass));
    EXPECT_EQ (wrongClass.kind, 0);
    EXPECT_EQ (wrongClass.low, -0.5f);
    EXPECT_EQ (wrongClass.high, 0.75f);
}

TEST_P (NoiseEachMode, CopiesHaveTheSameDistributionAndAFreshSeed)
{
    zelp::NoiseGenerator::setSeedSource (&fixedNoiseSeed);
    zelp::NoiseGeneratorIpp source;
    zelp::GaussianNoiseGeneratorDesc desc (1.0f, 2.0f);
    desc.seed = 5u;
    source.setup (desc);

    zelp::NoiseGeneratorIpp copy (source);
    zelp::GaussianNoiseGeneratorDesc described;
    ASSERT_TRUE (copy.describe (described));
    EXPECT_EQ (described.mean, 1.0f);
    EXPECT_EQ (described.stdDev, 2.0f);
    // The source was seeded with 5, so 12345 shows that the copy asked the seed source anew and
    // did not inherit the seed.
    EXPECT_EQ (copy.getSeed(), 12345u);

    zelp::NoiseGeneratorIpp unconfigured;
    zelp::NoiseGeneratorIpp emptyCopy (unconfigured);
    EXPECT_EQ (emptyCopy.getKind(), -1);
}

// The noise unit generates into its work buffer unguarded: an unconfigured generator, or
// one whose descriptor class does not carry its kind, gives silence, never garbage.
TEST_P (NoiseEachMode, UnconfiguredGeneratorsWriteSilenceAndEmptyCountsNothing)
{
    auto generator = zelp::NoiseGenerator::create();
    const auto values = noiseBlock (*generator, 64);
    EXPECT_TRUE (std::all_of (values.begin(), values.end(), [] (float v) { return v == 0.0f; }));

    zelp::NoiseGeneratorDesc mislabelled;
    mislabelled.kind = 0;
    generator->setup (mislabelled);
    EXPECT_EQ (generator->getKind(), -1);

    generator->setup (zelp::UniformNoiseGeneratorDesc());
    float untouched[4] { 7.0f, 7.0f, 7.0f, 7.0f };
    // Zero and negative counts must return without writing to the buffer.
    generator->generate (untouched, 0);
    generator->generate (untouched, -3);
    EXPECT_EQ (untouched[0], 7.0f);
}

TEST_P (NoiseEachMode, GenerateAndReseedingSetupsDoNotAllocate)
{
    auto generator = zelp::NoiseGenerator::create();
    zelp::UniformNoiseGeneratorDesc desc (0.0f, 1.0f);
    desc.seed = 1u;
    generator->setup (desc);
    std::vector<float> block (512);
    // This first call comes before the counter exists, so buffers made on first use are not
    // counted.
    generator->generate (block.data(), 512);

    quelbrane_testing::AllocationCounter counter;
    for (int i = 0; i < 50; ++i)
        generator->generate (block.data(), 512);
    // A changed range and seed of the same descriptor class must be taken up without new memory.
    desc.high = 2.0f;
    desc.seed = 2u;
    generator->setup (desc);
    generator->generate (block.data(), 512);
    EXPECT_EQ (counter.count(), 0);
}

INSTANTIATE_TEST_SUITE_P (BothBackEndModes, NoiseEachMode, ::testing::Values (0, 1));
