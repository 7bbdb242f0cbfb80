#include "effects/zelp/IIRFilter.h"
#include "effects/zelp/IIRFilterIpp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

namespace
{
using Filters = std::vector<std::unique_ptr<zelp::IIRFilter>>;

/** A second-order design of each kind the equaliser and the column filter run. */
zelp::IIRPeakingDesc chainDesign (int kind, double frequency)
{
    using T = zelp::IIRFilterType;
    static constexpr int types[] { int (T::LowShelf), int (T::Peaking), int (T::HighShelf), int (T::ResonantLowPass), int (T::ResonantHighPass) };
    zelp::IIRPeakingDesc desc;
    desc.type = types[kind % 5];
    desc.sampleRate = 44100.0;
    desc.order = 2;
    desc.frequency = frequency;
    desc.q = kind % 5 >= 3 ? 3.1623 : 0.9999;
    desc.gain = kind % 2 == 0 ? 1.8 : 0.4;
    zelp::IIRFilter::design (desc, 1);
    return desc;
}

/** Left then right: `stages` filters per channel, the right ones designed apart from the
    left so that a lane mix-up shows. */
Filters makeChains (int stages)
{
    Filters made;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < stages; ++k)
        {
            auto desc = chainDesign (k + 2 * c, 300.0 * (k + 1) + 1700.0 * c);
            auto filter = std::make_unique<zelp::IIRFilterIpp>();
            filter->setup (desc);
            made.push_back (std::move (filter));
        }
    return made;
}

enum class Signal
{
    noise,
    silence,
    nearTheFloor,
    decayToSilence,
    nonFinite,
    huge
};

std::vector<float> makeSignal (Signal kind, int count, unsigned seed)
{
    std::vector<float> out (static_cast<std::size_t> (count));
    for (int n = 0; n < count; ++n)
    {
        seed = seed * 1664525u + 1013904223u;
        const auto noise = static_cast<float> (static_cast<double> (seed >> 8) / 8388608.0 - 1.0);
        float& v = out[static_cast<std::size_t> (n)];
        switch (kind)
        {
            case Signal::noise: v = noise; break;
            case Signal::silence: v = n % 7 == 0 ? -0.0f : 0.0f; break;
            case Signal::nearTheFloor: v = noise * 3.0e-25f; break;
            case Signal::decayToSilence: v = n < count / 4 ? noise * 1.0e-6f : 0.0f; break;
            case Signal::nonFinite:
                v = noise;
                if (n == count / 3)
                    v = std::numeric_limits<float>::quiet_NaN();
                if (n == count / 2)
                    v = -std::numeric_limits<float>::infinity();
                break;
            case Signal::huge: v = noise * 3.0e38f; break;
        }
    }
    return out;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

struct ChainCase
{
    Signal signal;
    int stages;
};

class IIRStereoChain : public ::testing::TestWithParam<ChainCase>
{
};

TEST_P (IIRStereoChain, GivesTheSameBitsAsEachFilterInTurn)
{
    const auto [signal, stages] = GetParam();
    constexpr int count = 4096;
    auto chained = makeChains (stages);
    auto serial = makeChains (stages);
    std::vector<zelp::IIRFilter*> pointers;
    zelp::IIRDirectForm::Stage stage;
    for (auto& f : chained)
    {
        // Each is one floored section, so the pair runs through the one-register pass.
        ASSERT_TRUE (f->getSingleStage (stage));
        pointers.push_back (f.get());
    }

    auto left = makeSignal (signal, count, 5), right = makeSignal (signal, count, 9);
    auto leftSerial = left, rightSerial = right;
    // Several blocks, so that the history carried from block to block counts too.
    for (int start = 0; start < count; start += 512)
    {
        float* rows[2] { left.data() + start, right.data() + start };
        zelp::IIRFilter::processChains (pointers.data(), stages, rows, 2, 512);
        for (int k = 0; k < stages; ++k)
        {
            serial[static_cast<std::size_t> (k)]->process (leftSerial.data() + start, 512);
            serial[static_cast<std::size_t> (stages + k)]->process (rightSerial.data() + start, 512);
        }
    }
    EXPECT_TRUE (sameBits (left, leftSerial));
    EXPECT_TRUE (sameBits (right, rightSerial));
    // The run changed the signal: the chain did filter it.
    EXPECT_FALSE (sameBits (left, makeSignal (signal, count, 5)));
}

INSTANTIATE_TEST_SUITE_P (Signals, IIRStereoChain,
                          ::testing::Values (ChainCase { Signal::noise, 1 }, ChainCase { Signal::noise, 2 }, ChainCase { Signal::noise, 3 },
                                             ChainCase { Signal::silence, 3 }, ChainCase { Signal::nearTheFloor, 3 },
                                             ChainCase { Signal::decayToSilence, 3 }, ChainCase { Signal::nonFinite, 3 },
                                             ChainCase { Signal::nonFinite, 1 }, ChainCase { Signal::huge, 2 }));

TEST (IIRStereoChainFallback, ABypassedOrHigherOrderFilterRunsEachFilterInTurn)
{
    for (int variant = 0; variant < 2; ++variant)
    {
        auto chained = makeChains (2);
        auto serial = makeChains (2);
        if (variant == 0)
        {
            chained[1]->setBypass (true);
            serial[1]->setBypass (true);
        }
        else
        {
            zelp::IIRBandCutDesc desc;
            desc.type = zelp::IIRFilterType::LowPass;
            desc.sampleRate = 44100.0;
            desc.order = 4;
            desc.frequency = 900.0;
            zelp::IIRFilter::design (desc, 1);
            chained[3]->setup (desc);
            serial[3]->setup (desc);
        }
        std::vector<zelp::IIRFilter*> pointers;
        for (auto& f : chained)
            pointers.push_back (f.get());
        auto left = makeSignal (Signal::noise, 512, 3), right = makeSignal (Signal::noise, 512, 4);
        auto leftSerial = left, rightSerial = right;
        float* rows[2] { left.data(), right.data() };
        zelp::IIRFilter::processChains (pointers.data(), 2, rows, 2, 512);
        for (int k = 0; k < 2; ++k)
        {
            serial[static_cast<std::size_t> (k)]->process (leftSerial.data(), 512);
            serial[static_cast<std::size_t> (2 + k)]->process (rightSerial.data(), 512);
        }
        EXPECT_TRUE (sameBits (left, leftSerial)) << variant;
        EXPECT_TRUE (sameBits (right, rightSerial)) << variant;
    }
}
} // namespace

namespace
{
struct BlockingCase
{
    Signal signal;
    int blockSize;
};

/** Each case runs with the build's own kernel and, where the processor has it, the wide one. */
class IIRStereoBlocking : public ::testing::TestWithParam<std::tuple<BlockingCase, bool>>
{
protected:
    void SetUp() override
    {
        if (! zelp::IIRDirectForm::allowWideKernel (std::get<1> (GetParam())) && std::get<1> (GetParam()))
            GTEST_SKIP() << "no AVX-512 here";
    }
    void TearDown() override { zelp::IIRDirectForm::allowWideKernel (true); }
};

/** Runs `run` over left and right in blocks of blockSize (the last one shorter). */
template <typename Run>
void inBlocks (std::vector<float>& left, std::vector<float>& right, int blockSize, Run run)
{
    const int count = static_cast<int> (left.size());
    for (int start = 0; start < count; start += blockSize)
    {
        float* rows[2] { left.data() + start, right.data() + start };
        run (rows, std::min (blockSize, count - start));
    }
}

/** Runs the chains (three stages a channel, left's then right's) over left and right in
    blocks, and the same filters one after the other over copies; expects the same bits. */
void expectChainsGiveEachFilterInTurn (Filters& chained, Filters& serial, std::vector<float>& left, std::vector<float>& right,
                                       int blockSize)
{
    std::vector<zelp::IIRFilter*> pointers;
    for (auto& f : chained)
        pointers.push_back (f.get());
    auto leftSerial = left, rightSerial = right;
    inBlocks (left, right, blockSize, [&] (float** rows, int n) { zelp::IIRFilter::processChains (pointers.data(), 3, rows, 2, n); });
    inBlocks (leftSerial, rightSerial, blockSize,
              [&] (float** rows, int n)
              {
                  for (int k = 0; k < 3; ++k)
                  {
                      serial[static_cast<std::size_t> (k)]->process (rows[0], n);
                      serial[static_cast<std::size_t> (3 + k)]->process (rows[1], n);
                  }
              });
    EXPECT_TRUE (sameBits (left, leftSerial));
    EXPECT_TRUE (sameBits (right, rightSerial));
}

// Blocks shorter and longer than the pass's unit of work, so that a floor, a zero band or a
// non-finite value lands at its start, its end and inside it.
TEST_P (IIRStereoBlocking, AChainGivesEachFilterInTurnAtAnyBlockSize)
{
    const auto [signal, blockSize] = std::get<0> (GetParam());
    constexpr int count = 3001;
    auto chained = makeChains (3);
    auto serial = makeChains (3);
    auto left = makeSignal (signal, count, 11), right = makeSignal (signal, count, 12);
    expectChainsGiveEachFilterInTurn (chained, serial, left, right, blockSize);
    EXPECT_FALSE (sameBits (left, makeSignal (signal, count, 11)));
}

// Two filters of the same input on their own rows, as the column filter's low and high
// stages run: one pass must give what each filter alone gives, history included.
TEST_P (IIRStereoBlocking, TwoFiltersSideBySideGiveEachAlone)
{
    const auto [signal, blockSize] = std::get<0> (GetParam());
    constexpr int count = 3001;
    auto together = makeChains (2);
    auto alone = makeChains (2);
    // Four designs, one per row, so that a swap of rows or lanes shows.
    zelp::IIRFilter* first[2] { together[0].get(), together[2].get() };
    zelp::IIRFilter* second[2] { together[1].get(), together[3].get() };

    const auto input = makeSignal (signal, count, 21);
    const auto inputRight = makeSignal (signal, count, 22);
    auto lowLeft = input, lowRight = inputRight, highLeft = input, highRight = inputRight;
    for (int start = 0; start < count; start += blockSize)
    {
        const int n = std::min (blockSize, count - start);
        float* lowRows[2] { lowLeft.data() + start, lowRight.data() + start };
        float* highRows[2] { highLeft.data() + start, highRight.data() + start };
        zelp::IIRFilter::processParallel (first, lowRows, second, highRows, 2, n);
    }

    auto lowLeftAlone = input, lowRightAlone = inputRight, highLeftAlone = input, highRightAlone = inputRight;
    for (int start = 0; start < count; start += blockSize)
    {
        const int n = std::min (blockSize, count - start);
        alone[0]->process (lowLeftAlone.data() + start, n);
        alone[2]->process (lowRightAlone.data() + start, n);
        alone[1]->process (highLeftAlone.data() + start, n);
        alone[3]->process (highRightAlone.data() + start, n);
    }
    EXPECT_TRUE (sameBits (lowLeft, lowLeftAlone));
    EXPECT_TRUE (sameBits (lowRight, lowRightAlone));
    EXPECT_TRUE (sameBits (highLeft, highLeftAlone));
    EXPECT_TRUE (sameBits (highRight, highRightAlone));
    EXPECT_FALSE (sameBits (lowLeft, highLeft));
}

INSTANTIATE_TEST_SUITE_P (
    Blocks, IIRStereoBlocking,
    ::testing::Combine (::testing::Values (BlockingCase { Signal::noise, 1 }, BlockingCase { Signal::noise, 255 }, BlockingCase { Signal::noise, 700 },
                       BlockingCase { Signal::silence, 700 }, BlockingCase { Signal::nearTheFloor, 256 },
                       BlockingCase { Signal::decayToSilence, 700 }, BlockingCase { Signal::decayToSilence, 3001 },
                       BlockingCase { Signal::nonFinite, 255 }, BlockingCase { Signal::nonFinite, 1000 },
                       BlockingCase { Signal::huge, 700 }),
                        ::testing::Bool()));
} // namespace

namespace
{
// A steady input through a high pass first: the input stays far above the floor, but the
// high pass's output sinks through the next stage's floor and then into its own zero band,
// between the stages, somewhere inside a block.
class IIRStereoChainInside : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (! zelp::IIRDirectForm::allowWideKernel (GetParam()) && GetParam())
            GTEST_SKIP() << "no AVX-512 here";
    }
    void TearDown() override { zelp::IIRDirectForm::allowWideKernel (true); }
};

TEST_P (IIRStereoChainInside, AStageOutputSinkingThroughTheFloorGivesEachFilterInTurn)
{
    const auto make = []
    {
        Filters made;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 3; ++k)
            {
                auto desc = chainDesign (k == 0 ? 4 : k, k == 0 ? 3000.0 + 500.0 * c : 400.0 * k + 900.0 * c);
                auto filter = std::make_unique<zelp::IIRFilterIpp>();
                filter->setup (desc);
                made.push_back (std::move (filter));
            }
        return made;
    };
    auto chained = make(), serial = make();
    constexpr int count = 6000;
    std::vector<float> left (count, 0.5f), right (count, -0.25f);
    expectChainsGiveEachFilterInTurn (chained, serial, left, right, 512);
    // The high pass's output did sink to the floor's range on the way.
    EXPECT_LT (std::abs (left.back()), 1.0e-20f);
    EXPECT_GT (std::abs (left.front()), 1.0e-3f);
}

INSTANTIATE_TEST_SUITE_P (Kernels, IIRStereoChainInside, ::testing::Bool());
} // namespace
