/*
 * Checks the arithmetic of a sample's envelope, a region with attack, decay, sustain and release
 * held in one of two forms. In the relative form attack, decay and release are lengths;
 * toPositions turns them into points on the sample's axis, orderPositions forces such points into
 * order, and fromPositions leads back. The clamped envelope adds setters that bring other values
 * into line after an edit and report whether that was needed. Tables of six numbers before and
 * after a call carry much of the checking.
 */
#include "engine/graph/processors/SampleEnvelope.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace sample_envelope_test
{
using quelbrane_engine::ClampedSampleEnvelope;
using quelbrane_engine::SampleEnvelope;

constexpr float tolerance = 1.0e-6f;

/** start, end, attack, decay, sustain, release. */
struct Six
{
    // In the relative form attack counts from start, decay from the end of the attack and release
    // back from end; in the positional form all three are points. Sustain is a level in both.
    float start, end, attack, decay, sustain, release;
};

void expectSix (const SampleEnvelope& e, const Six& six)
{
    EXPECT_NEAR (e.start, six.start, tolerance);
    EXPECT_NEAR (e.end, six.end, tolerance);
    EXPECT_NEAR (e.attack, six.attack, tolerance);
    EXPECT_NEAR (e.decay, six.decay, tolerance);
    EXPECT_NEAR (e.sustain, six.sustain, tolerance);
    EXPECT_NEAR (e.release, six.release, tolerance);
}

ClampedSampleEnvelope clampedOf (const Six& six, bool snapping)
{
    ClampedSampleEnvelope e;
    // set() stores the values uncorrected, which lets a case begin from an invalid envelope. It
    // comes before setSnapping because SampleEnvelope::set turns snapping on and would undo a
    // false.
    e.set (six.start, six.end, six.attack, six.decay, six.sustain, six.release);
    e.setSnapping (snapping);
    return e;
}

struct SetterCase
{
    const char* label;
    Six before;
    bool snapping;
    std::function<bool (ClampedSampleEnvelope&)> edit;
    // True when the envelope took just the given value or stayed as it was; false when something
    // else had to give. An out-of-range value is ignored and still answers true.
    bool result;
    Six after;
};

TEST (ClampedSampleEnvelope, SettersFollowTheEditingRules)
{
    // For startBeyondEnd, 0.7 lies past the end of 0.5, so the start is held the minimum length
    // before it, 0.5 - 0.01 = 0.49, and the kept length of 0.5 puts the end at 0.99.
    const Six region { 0.0f, 0.5f, 0.1f, 0.1f, 1.0f, 0.1f };
    // Decay gives way when there is no room between attack and release. In decayOrdered the attack
    // ends at 0.1 and the release begins at 0.5 - 0.1 = 0.4, so the 0.4 asked for becomes 0.3.
    const SetterCase cases[] {
        // The length snaps to 0.5 (0.75 x 0.5 does not exceed 0.4); attack, decay and release halve.
        { "snappedEnd", { 0.0f, 1.0f, 0.2f, 0.2f, 1.0f, 0.2f }, true, [] (auto& e) { return e.setEnd (0.4f); }, false,
          { 0.0f, 0.5f, 0.1f, 0.1f, 1.0f, 0.1f } },
        // The snapped length 1 no longer fits after 0.3: it halves, and attack, decay and release with it.
        { "snappedStartShrinksBeforeOne", { 0.0f, 1.0f, 0.2f, 0.2f, 1.0f, 0.2f }, true, [] (auto& e) { return e.setStart (0.3f); }, false,
          { 0.3f, 0.8f, 0.1f, 0.1f, 1.0f, 0.1f } },
        // Start and end stay; the decay that now runs into the release is ordered away.
        { "unsnappedStartOrdersTheDecay", region, false, [] (auto& e) { return e.setStart (0.3f); }, false,
          { 0.3f, 0.5f, 0.1f, 0.0f, 1.0f, 0.1f } },
        { "snappedStartKeepsLength", region, true, [] (auto& e) { return e.setStart (0.3f); }, false, { 0.3f, 0.8f, 0.1f, 0.1f, 1.0f, 0.1f } },
        { "startBeyondEnd", region, true, [] (auto& e) { return e.setStart (0.7f); }, false, { 0.49f, 0.99f, 0.1f, 0.1f, 1.0f, 0.1f } },
        // The default decay of 0.5 no longer fits and is ordered down to the new end first.
        { "endBelowMinimum", { 0.0f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f }, false, [] (auto& e) { return e.setEnd (0.005f); }, false,
          { 0.0f, 0.01f, 0.0f, 0.005f, 1.0f, 0.0f } },
        { "startOutOfRange", region, true, [] (auto& e) { return e.setStart (1.5f); }, true, region },
        { "unsnappedEnd", region, false, [] (auto& e) { return e.setEnd (0.4f); }, true, { 0.0f, 0.4f, 0.1f, 0.1f, 1.0f, 0.1f } },
        { "snappedEndSameLength", region, true, [] (auto& e) { return e.setEnd (0.45f); }, true, region },
        { "attackTaken", region, true, [] (auto& e) { return e.setAttack (0.2f); }, true, { 0.0f, 0.5f, 0.2f, 0.1f, 1.0f, 0.1f } },
        // Attack and decay run past the release: the decay is ordered back onto it.
        { "decayOrdered", region, true, [] (auto& e) { return e.setDecay (0.4f); }, false, { 0.0f, 0.5f, 0.1f, 0.3f, 1.0f, 0.1f } },
        { "sustainOutOfRange", region, true, [] (auto& e) { return e.setSustain (-0.5f); }, true, region },
        { "releaseTaken", region, true, [] (auto& e) { return e.setRelease (0.25f); }, true, { 0.0f, 0.5f, 0.1f, 0.1f, 1.0f, 0.25f } },
    };
    for (const auto& c : cases)
    {
        // expectSix reports failures at its own lines, so the label is what tells the cases apart.
        SCOPED_TRACE (c.label);
        auto e = clampedOf (c.before, c.snapping);
        EXPECT_EQ (c.edit (e), c.result);
        expectSix (e, c.after);
        EXPECT_FALSE (e.isChanged()) << "the pad's flag is the pad's";
        EXPECT_EQ (e.isSnapping(), c.snapping);
    }
}

TEST (ClampedSampleEnvelope, ConstructionAndMinimumLength)
{
    ClampedSampleEnvelope e;
    EXPECT_FALSE (e.isChanged());
    EXPECT_FLOAT_EQ (e.getMinimumLength(), 0.01f);
    EXPECT_TRUE (e.isRelative());
    EXPECT_TRUE (e.isSnapping());

    // The minimum length is itself held to 0..1: 2 becomes 1 and -1 becomes 0.
    for (const auto& [given, expected] : { std::pair { 2.0f, 1.0f }, std::pair { -1.0f, 0.0f }, std::pair { 0.25f, 0.25f } })
    {
        e.setMinimumLength (given);
        EXPECT_FLOAT_EQ (e.getMinimumLength(), expected) << given;
    }

    SampleEnvelope positional (false);
    positional.start = 0.3f;
    const ClampedSampleEnvelope fromRecord (positional);
    EXPECT_FALSE (fromRecord.isChanged());
    EXPECT_FLOAT_EQ (fromRecord.getMinimumLength(), 0.01f);
    EXPECT_TRUE (fromRecord == positional);
}

// An inverted region can only come from set(); snapping must still come to an end.
TEST (ClampedSampleEnvelope, SnappingAnInvertedRegionEnds)
{
    // The length starts at -0.2, and halving or doubling a negative number never makes it
    // positive, so the search for a snapped length needs another way out.
    auto e = clampedOf ({ 0.6f, 0.4f, 0.1f, 0.1f, 1.0f, 0.1f }, true);
    e.setEnd (0.8f);
    EXPECT_GE (e.getLength(), e.getMinimumLength() - tolerance);
    EXPECT_TRUE (e.isValid());
}

TEST (ClampedSampleEnvelope, NormaliseWidensTowardsTheStartAtTheEnd)
{
    // The region is 0.005 long, half the minimum of 0.01. The end can't pass 1, so the start moves
    // back from 0.995 to 0.99.
    auto e = clampedOf ({ 0.995f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f }, false);
    EXPECT_FALSE (e.normalise (true));
    EXPECT_NEAR (e.getStart(), 0.99f, tolerance);
    EXPECT_FLOAT_EQ (e.getEnd(), 1.0f);

    // Without write-back the order is reported but not applied.
    auto unordered = clampedOf ({ 0.0f, 0.5f, 0.3f, 0.3f, 1.0f, 0.0f }, false);
    // Attack and decay together reach 0.6, past the end at 0.5 where the empty release begins.
    // Writing back cuts the decay to 0.5 - 0.3 = 0.2, after which the third call finds nothing to
    // correct.
    EXPECT_FALSE (unordered.normalise (false));
    EXPECT_FLOAT_EQ (unordered.getDecay(), 0.3f);
    EXPECT_FALSE (unordered.normalise (true));
    EXPECT_NEAR (unordered.getDecay(), 0.2f, tolerance);
    EXPECT_TRUE (unordered.normalise (true));
}

TEST (SampleEnvelope, DefaultsAndPositions)
{
    struct PositionCase
    {
        const char* label;
        Six relative;
        double scale, sustainScale;
        Six positions; // start, end, attack, decay, sustain, release in the positional form
    };
    // The scaled case starts at 0.1 x 1000 = 100; the attack ends at 100 + 200 = 300, the decay at
    // 300 + 300 = 600, and the release begins at 900 - 250 = 650. Sustain uses its own factor, 0.4
    // x 50 = 20.
    const PositionCase cases[] {
        { "defaults", { 0.0f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f }, 1.0, 1.0, { 0.0f, 1.0f, 0.0f, 0.5f, 1.0f, 1.0f } },
        { "region", { 0.2f, 0.6f, 0.1f, 0.1f, 1.0f, 0.2f }, 1.0, 1.0, { 0.2f, 0.6f, 0.3f, 0.4f, 1.0f, 0.4f } },
        { "scaled", { 0.1f, 0.9f, 0.2f, 0.3f, 0.4f, 0.25f }, 1000.0, 50.0, { 100.0f, 900.0f, 300.0f, 600.0f, 20.0f, 650.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        SampleEnvelope e;
        e.set (c.relative.start, c.relative.end, c.relative.attack, c.relative.decay, c.relative.sustain, c.relative.release);
        EXPECT_TRUE (e.isValid());
        const auto p = e.toPositions (c.scale, c.sustainScale);
        EXPECT_FALSE (p.isRelative());
        EXPECT_TRUE (p.isValid());
        // Neighbouring floats near 900 lie about 0.00006 apart, so the tolerance used for relative
        // values would be too tight here.
        EXPECT_NEAR (p.start, c.positions.start, 1.0e-4);
        EXPECT_NEAR (p.end, c.positions.end, 1.0e-4);
        EXPECT_NEAR (p.attack, c.positions.attack, 1.0e-4);
        EXPECT_NEAR (p.decay, c.positions.decay, 1.0e-4);
        EXPECT_NEAR (p.sustain, c.positions.sustain, 1.0e-4);
        EXPECT_NEAR (p.release, c.positions.release, 1.0e-4);

        // Back again.
        SampleEnvelope back (false);
        // The target starts out positional, so isRelative below shows that fromPositions sets the
        // form as well as the values.
        back.fromPositions (p, c.scale, c.sustainScale, true);
        EXPECT_TRUE (back.isRelative());
        expectSix (back, c.relative);
    }

    SampleEnvelope defaults;
    EXPECT_TRUE (defaults.isRelative());
    EXPECT_TRUE (defaults.snapping);
    expectSix (defaults, { 0.0f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f });
    EXPECT_FALSE (SampleEnvelope (false).isRelative());
}

TEST (SampleEnvelope, IsValidInBothForms)
{
    // NaN is neither below 0 nor above 1, so the range check has to be written in a way that makes
    // it fail.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct ValidityCase
    {
        Six values;
        bool relative, valid;
    };
    const ValidityCase cases[] {
        { { 0.2f, 0.9f, 0.1f, 0.1f, 0.3f, 0.2f }, true, true },   { { -0.01f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f }, true, false },
        { { 0.0f, 1.01f, 0.0f, 0.5f, 1.0f, 0.0f }, true, false }, { { 0.0f, 1.0f, 1.5f, 0.5f, 1.0f, 0.0f }, true, false },
        { { 0.0f, 1.0f, 0.0f, nan, 1.0f, 0.0f }, true, false },   { { 0.0f, 1.0f, 0.0f, 0.5f, 1.0f, -1.0f }, true, false },
        // Positional: start <= attack <= decay <= release <= end; sustain is free.
        { { 0.0f, 10.0f, 2.0f, 3.0f, 7.0f, 4.0f }, false, true }, { { 0.0f, 10.0f, 3.0f, 2.0f, 1.0f, 4.0f }, false, false },
        { { 0.0f, 10.0f, 2.0f, 3.0f, 1.0f, 11.0f }, false, false },
    };
    for (const auto& c : cases)
    {
        SampleEnvelope e;
        e.set (c.values.start, c.values.end, c.values.attack, c.values.decay, c.values.sustain, c.values.release);
        // Written after set() so that isValid judges the numbers by the case's form: an end of 10
        // is valid as a position but out of range as a relative value.
        e.relative = c.relative ? 1 : 0;
        EXPECT_EQ (e.isValid(), c.valid) << c.values.start << " " << c.values.end << " " << c.values.attack << " " << c.values.decay;
    }
}

TEST (SampleEnvelope, OrderPositionsForcesTheOrder)
{
    struct OrderCase
    {
        const char* label;
        Six given;  // positional
        // The answer alone doesn't tell whether the values moved: decayBeforeStartOnly answers
        // true while its decay rises from 0.1 to 0.3.
        bool clean;
        Six ordered;
    };
    // In attackPastEverything attack and decay drop to 0.4, where the release was, and the release
    // moves to the end at 0.5. In startPastEnd the end wins and the other positions collapse onto
    // its 0.4.
    const OrderCase cases[] {
        { "alreadyOrdered", { 0.1f, 0.9f, 0.2f, 0.3f, 1.0f, 0.8f }, true, { 0.1f, 0.9f, 0.2f, 0.3f, 1.0f, 0.8f } },
        { "attackBeforeStartReleaseAfterEnd", { 0.2f, 0.8f, 0.1f, 0.5f, 1.0f, 0.9f }, false, { 0.2f, 0.8f, 0.2f, 0.5f, 1.0f, 0.8f } },
        { "decayPastRelease", { 0.0f, 1.0f, 0.2f, 0.7f, 1.0f, 0.6f }, false, { 0.0f, 1.0f, 0.2f, 0.6f, 1.0f, 0.6f } },
        { "attackPastEverything", { 0.0f, 0.5f, 0.9f, 0.9f, 1.0f, 0.4f }, false, { 0.0f, 0.5f, 0.4f, 0.4f, 1.0f, 0.5f } },
        // Step 2 changes the decay without counting the pass as a change.
        { "decayBeforeStartOnly", { 0.3f, 0.9f, 0.3f, 0.1f, 1.0f, 0.9f }, true, { 0.3f, 0.9f, 0.3f, 0.3f, 1.0f, 0.9f } },
        { "startPastEnd", { 0.6f, 0.4f, 0.6f, 0.6f, 1.0f, 0.6f }, false, { 0.4f, 0.4f, 0.4f, 0.4f, 1.0f, 0.4f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        SampleEnvelope p (false);
        p.start = c.given.start;
        p.end = c.given.end;
        p.attack = c.given.attack;
        p.decay = c.given.decay;
        p.sustain = c.given.sustain;
        p.release = c.given.release;
        EXPECT_EQ (SampleEnvelope::orderPositions (p), c.clean);
        expectSix (p, c.ordered);
        EXPECT_TRUE (p.isValid());
    }
}

TEST (SampleEnvelope, EqualityAssignAndReset)
{
    SampleEnvelope a;
    SampleEnvelope b;
    b.snapping = false;
    EXPECT_TRUE (a == b) << "snapping is not compared";
    // With no difference that equality sees, nothing is copied and a keeps its own snapping.
    EXPECT_FALSE (a.assignIfDifferent (b));
    EXPECT_TRUE (a.snapping);

    b.attack = 0.25f;
    EXPECT_TRUE (a != b);
    EXPECT_TRUE (a.assignIfDifferent (b));
    EXPECT_FALSE (a.snapping) << "every field is copied";
    EXPECT_FLOAT_EQ (a.attack, 0.25f);

    SampleEnvelope positional (false);
    EXPECT_TRUE (positional != SampleEnvelope (true));

    a.end = 0.4f;
    a.relative = 0;
    a.reset();
    EXPECT_TRUE (a == SampleEnvelope());
    EXPECT_FALSE (a.snapping) << "reset keeps snapping";

    // Unlike reset, set() turns snapping on; it was still off from the assignment above.
    a.set (0.1f, 0.2f, 0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_TRUE (a.snapping);
    EXPECT_FLOAT_EQ (a.getLength(), 0.1f);
    EXPECT_EQ (&a.self(), &a);
    EXPECT_FLOAT_EQ (a.get (SampleEnvelope::endValue), 0.2f);
}

TEST (SampleEnvelope, UnitValues)
{
    for (const auto& [x, unit] : { std::pair { 0.0f, true }, std::pair { 1.0f, true }, std::pair { 0.5f, true }, std::pair { -0.0001f, false },
                                   std::pair { 1.0001f, false }, std::pair { std::numeric_limits<float>::quiet_NaN(), false } })
        EXPECT_EQ (quelbrane_engine::isUnitValue (x), unit) << x;
}
} // namespace sample_envelope_test
