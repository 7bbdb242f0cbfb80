// Every effect the program lists, in a mini effect over the program's own factory: off, the
// signal passes as it came; on, somewhere on X/Y, it is changed.

#include "audio_engine/minifx/MiniFx.h"
#include "audio_engine/minifx/tests/MiniFxTestSupport.h"
#include "effects/fx/PresetList.h"
#include "effects/fx/QuelbraneMiniFxFactory.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace vorx::minifx_catalogue_test
{
using minifx_test::MiniFxRig;

/** A low partial, a high one and a band of noise under a slow swell: something for every
    kind of effect to act on (a phaser's notches find the noise wherever they are). */
float signal (std::int64_t frame)
{
    const double t = static_cast<double> (frame) / MiniFxRig::rate;
    const double swell = 0.6 + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.7 * t);
    // A hash of the frame: the same noise at the same frame, in every run.
    auto h = static_cast<std::uint32_t> (frame) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    const double noise = static_cast<double> (h) / 4294967295.0 * 2.0 - 1.0;
    return static_cast<float> (swell * (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * t)
                                        + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 3100.0 * t) + 0.15 * noise));
}

/** The RMS of what the effect changed (output less input) over `blocks` blocks, relative to
    the input's own RMS. */
double changedShare (MiniFxRig& rig, int blocks)
{
    double changed = 0.0, dry = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        const auto first = rig.position;
        rig.render (signal);
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < MiniFxRig::blockSize; ++s)
            {
                const double in = signal (first + s);
                const double d = rig.block.getSample (c, s) - in;
                changed += d * d;
                dry += in * in;
            }
    }
    return std::sqrt (changed / std::max (dry, 1e-12));
}

struct Catalogue
{
    std::array<fx::PresetList, 2> lists;
    quelbrane_engine::QuelbraneMiniFxFactory factory { lists.data() };
};

class MiniFxCatalogue : public ::testing::TestWithParam<int>
{
};

TEST_P (MiniFxCatalogue, OffTheSignalPassesAndOnItIsChanged)
{
    Catalogue catalogue;
    MiniFxRig rig (catalogue.factory);
    const int position = GetParam();
    ASSERT_LT (position, rig.mini->getNumEffects());
    std::vector<std::pair<juce::String, bool>> names;
    rig.mini->getEffectNames (names);
    const auto name = names[static_cast<std::size_t> (position)].first;

    rig.mini->selectEffect (position);
    rig.clock.start();
    rig.render (signal);
    EXPECT_LT (changedShare (rig, 40), 1e-4) << name << " off";

    rig.mini->setPower (true, true);
    // A preset may map its far corner to little (the low phaser's depth falls as X rises):
    // the effect must be heard at one of the corner and the centre.
    double heard = 0.0;
    for (const double xy : { 1.0, 0.5 })
    {
        rig.mini->setXValue (xy);
        rig.mini->setYValue (xy);
        rig.render (signal);
        heard = std::max (heard, changedShare (rig, 200));
    }
    EXPECT_GT (heard, 0.05) << name << " on";
}

INSTANTIATE_TEST_SUITE_P (Listed, MiniFxCatalogue, ::testing::Range (0, 15));
} // namespace vorx::minifx_catalogue_test
