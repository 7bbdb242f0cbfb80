// The envelope editor's arithmetic, without a widget: the six handles of an envelope, the
// envelope of six handles (put in order first), and the shortest played part an edit may
// leave.

#include "engine/pads/AdsrHandles.h"

#include <gtest/gtest.h>

namespace adsr_handles_test
{
using quelbrane_engine::AdsrHandles;
using quelbrane_engine::ClampedSampleEnvelope;

// The envelope holds 32-bit floats.
constexpr double floatTolerance = 1.0e-4;

// Snapping is switched off first, because with snapping a moved start carries the end along, and
// the six values are meant to arrive as given.
ClampedSampleEnvelope envelopeOf (double start, double end, double attack, double decay, double sustain, double release)
{
    ClampedSampleEnvelope e;
    e.setSnapping (false);
    e.setStart (start);
    e.setEnd (end);
    e.setAttack (attack);
    e.setDecay (decay);
    e.setSustain (sustain);
    e.setRelease (release);
    return e;
}

struct HandleCase
{
    const char* label;
    double start, end, attack, decay, sustain, release;
    double scaleX, scaleY;
    AdsrHandles expected;
};

// Handles are positions, while attack, decay and release are durations: attack and decay add up
// from the start, release counts back from the end. Start 0.1, end 0.9, attack 0.1, decay 0.2 and
// release 0.2 put the points at 0.2, 0.4 and 0.7. On a width of 360 these are 72, 144 and 252;
// sustain 0.5 on a height of 140 is 70.
TEST (AdsrHandles, AreTheEnvelopePointsOnTheScales)
{
    const HandleCase cases[] {
        { "defaults as slider values", 0.0, 1.0, 0.0, 0.5, 1.0, 0.0, 1.0, 1.0, { 0.0, 0.0, 0.5, 1.0, 1.0, 1.0 } },
        { "a shaped part as slider values", 0.1, 0.9, 0.1, 0.2, 0.5, 0.2, 1.0, 1.0, { 0.1, 0.2, 0.4, 0.5, 0.7, 0.9 } },
        { "on a 360 x 140 drawing", 0.1, 0.9, 0.1, 0.2, 0.5, 0.2, 360.0, 140.0, { 36.0, 72.0, 144.0, 70.0, 252.0, 324.0 } },
        { "silent sustain", 0.25, 0.75, 0.0, 0.0, 0.0, 0.5, 200.0, 50.0, { 50.0, 50.0, 50.0, 0.0, 50.0, 150.0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto h = AdsrHandles::fromEnvelope (envelopeOf (c.start, c.end, c.attack, c.decay, c.sustain, c.release), c.scaleX, c.scaleY);
        EXPECT_NEAR (c.expected.start, h.start, floatTolerance);
        EXPECT_NEAR (c.expected.attack, h.attack, floatTolerance);
        EXPECT_NEAR (c.expected.decay, h.decay, floatTolerance);
        EXPECT_NEAR (c.expected.sustain, h.sustain, floatTolerance);
        EXPECT_NEAR (c.expected.release, h.release, floatTolerance);
        EXPECT_NEAR (c.expected.end, h.end, floatTolerance);
    }
}

// Scaling out and back must cancel. The uneven pair 17 and 3 can show a mix-up of the axes or a
// scale applied one way, which 1 and 1 cannot.
TEST (AdsrHandles, GiveBackTheEnvelopeTheyCameFrom)
{
    const auto original = envelopeOf (0.1, 0.9, 0.1, 0.2, 0.5, 0.2);
    for (const auto& [x, y] : { std::pair { 1.0, 1.0 }, std::pair { 360.0, 140.0 }, std::pair { 17.0, 3.0 } })
    {
        SCOPED_TRACE (x);
        const auto back = AdsrHandles::fromEnvelope (original, x, y).toEnvelope (original, x, y);
        EXPECT_NEAR (0.1, back.getStart(), floatTolerance);
        EXPECT_NEAR (0.9, back.getEnd(), floatTolerance);
        EXPECT_NEAR (0.1, back.getAttack(), floatTolerance);
        EXPECT_NEAR (0.2, back.getDecay(), floatTolerance);
        EXPECT_NEAR (0.5, back.getSustain(), floatTolerance);
        EXPECT_NEAR (0.2, back.getRelease(), floatTolerance);
    }
}

struct OrderCase
{
    const char* label;
    AdsrHandles dragged;
    double attack, decay, release;
};

// Inner points are limited to the part from 0.2 to 0.8 and sorted, then turned into durations.
// Attack 0.5 and decay 0.4 become 0.4 and 0.5, so the attack lasts 0.4 - 0.2 = 0.2 and the decay
// 0.5 - 0.4 = 0.1. A release point at 0.95 is held at 0.8, which leaves a release of 0.
TEST (AdsrHandles, ArePutInOrderWithinThePlayedPartBeforeTheyBecomeAnEnvelope)
{
    // start 0.2, end 0.8 throughout: only the inner points move.
    const OrderCase cases[] {
        { "in order already", { 0.2, 0.3, 0.4, 0.5, 0.6, 0.8 }, 0.1, 0.1, 0.2 },
        { "attack past decay: they change places", { 0.2, 0.5, 0.4, 0.5, 0.6, 0.8 }, 0.2, 0.1, 0.2 },
        { "decay past release", { 0.2, 0.3, 0.7, 0.5, 0.6, 0.8 }, 0.1, 0.3, 0.1 },
        { "attack before the start stays at it", { 0.2, 0.05, 0.4, 0.5, 0.6, 0.8 }, 0.0, 0.2, 0.2 },
        { "release after the end stays at it", { 0.2, 0.3, 0.4, 0.5, 0.95, 0.8 }, 0.1, 0.1, 0.0 },
    };
    const auto base = envelopeOf (0.2, 0.8, 0.1, 0.1, 0.5, 0.2);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto e = c.dragged.toEnvelope (base, 1.0, 1.0);
        EXPECT_NEAR (0.2, e.getStart(), floatTolerance);
        EXPECT_NEAR (0.8, e.getEnd(), floatTolerance);
        EXPECT_NEAR (c.attack, e.getAttack(), floatTolerance);
        EXPECT_NEAR (c.decay, e.getDecay(), floatTolerance);
        EXPECT_NEAR (c.release, e.getRelease(), floatTolerance);
        EXPECT_NEAR (0.5, e.getSustain(), floatTolerance);
        // putInOrder changes the handles it is called on, so a copy is ordered. Neighbours may be
        // equal, as when a point is held at the start or the end.
        auto ordered = c.dragged;
        ordered.putInOrder();
        EXPECT_LE (ordered.start, ordered.attack);
        EXPECT_LE (ordered.attack, ordered.decay);
        EXPECT_LE (ordered.decay, ordered.release);
        EXPECT_LE (ordered.release, ordered.end);
    }
}

TEST (AdsrHandles, PlaceTheRegionWithoutCarryingTheEndAndKeepTheFlags)
{
    // With snapping a moved start carries the end along; placed from handles it must not.
    auto base = envelopeOf (0.1, 0.3, 0.0, 0.5, 1.0, 0.0);
    base.setSnapping (true);
    base.setMinimumLength (0.05);
    // The new start 0.5 lies past the base's end 0.3, so both edges have to come from the handles.
    const AdsrHandles moved { 0.5, 0.5, 0.5, 1.0, 0.9, 0.9 };
    const auto e = moved.toEnvelope (base, 1.0, 1.0);
    EXPECT_NEAR (0.5, e.getStart(), floatTolerance);
    EXPECT_NEAR (0.9, e.getEnd(), floatTolerance);
    EXPECT_TRUE (e.isSnapping());
    EXPECT_FLOAT_EQ (0.05f, e.getMinimumLength());

    // A region shorter than the shortest one is repaired by the envelope's own rule.
    const AdsrHandles tooShort { 0.5, 0.5, 0.5, 1.0, 0.52, 0.52 };
    // These edges are 0.02 apart, under the base's minimum of 0.05. Just the resulting length is
    // checked, not which edge moves.
    const auto repaired = tooShort.toEnvelope (base, 1.0, 1.0);
    EXPECT_NEAR (0.05, repaired.getLength(), floatTolerance);
}

// A scale of zero cannot be divided out again, so a zero in either axis hands back the base.
TEST (AdsrHandles, OnAnEmptyDrawingLeaveTheEnvelopeAsItIs)
{
    const auto base = envelopeOf (0.1, 0.9, 0.1, 0.2, 0.5, 0.2);
    const AdsrHandles anything { 1.0, 2.0, 3.0, 4.0, 5.0, 6.0 };
    EXPECT_EQ (base, anything.toEnvelope (base, 0.0, 10.0));
    EXPECT_EQ (base, anything.toEnvelope (base, 10.0, 0.0));
}

// The six values differ, so two swapped handles cannot pass, and get has to follow the same order
// as set.
TEST (AdsrHandles, IndexInSliderOrder)
{
    AdsrHandles h;
    for (int k = 0; k < AdsrHandles::numHandles; ++k)
        h.set (k, k + 1.0);
    EXPECT_EQ (1.0, h.start);
    EXPECT_EQ (2.0, h.attack);
    EXPECT_EQ (3.0, h.decay);
    EXPECT_EQ (4.0, h.sustain);
    EXPECT_EQ (5.0, h.release);
    EXPECT_EQ (6.0, h.end);
    for (int k = 0; k < AdsrHandles::numHandles; ++k)
        EXPECT_EQ (k + 1.0, h.get (k));
}

struct MinimumCase
{
    double bpm, lengthMs, expected;
};

// A beat lasts 60000 / bpm ms and is taken as a share of the media: at 120 BPM, 500 of 2000 ms is
// 0.25. At 60 BPM a beat of 1000 ms over 500 ms would be 2 and is cut to 1. Without a positive
// tempo the result is 0.01.
TEST (EnvelopeMinimumLength, IsOneBeatOfTheMediaWhenTheTempoIsKnown)
{
    const MinimumCase cases[] {
        { 120.0, 2000.0, 0.25 },   // 4 beats
        { 120.0, 500.0, 1.0 },     // exactly one beat
        { 60.0, 500.0, 1.0 },      // shorter than a beat: limited to the whole media
        { 120.0, 0.0, 0.0 },       // tempo without a length
        { 0.0, 2000.0, 0.01 },     // no tempo
        { -1.0, 2000.0, 0.01 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bpm) + " " + juce::String (c.lengthMs));
        EXPECT_NEAR (c.expected, quelbrane_engine::envelopeMinimumLength (c.bpm, c.lengthMs), 1.0e-7);
    }
}
} // namespace adsr_handles_test
