/*
 * Checks how a two-axis amount travels through a curve and a combinator to one target parameter,
 * and how a set of such modulators covers a whole target. Test doubles record each write to the
 * target, each call of the combinator and each deletion. Most tests first set Active, which
 * applies nothing by itself, then set Amount and look at the recorded writes. Others count
 * references and listeners to show that the modulators let go of what they hold.
 */
#include "effects/fx/MicroModulator.h"
#include "effects/fx/tests/TweakTestDoubles.h"

#include <gtest/gtest.h>

using namespace tweak_test_doubles;

namespace modulators_test
{
// One modulator on parameter 1, "Rez", of a two-parameter target. The deletion counters are
// declared first, so they outlive the objects that hold pointers to them.
struct ModulatorRig
{
    ModulatorRig()
        : target (new LeafTweakable ({ "Freq", "Rez" }, &targetDeletions)),
          product (new ProductCombinator (&combinatorDeletions)),
          curve (new fx::ModulatorCurve<2>())
    {
        // Set before the modulator is built, so the product combinator is in place whenever the
        // modulator asks its target for one.
        target->combinator = product;
        modulator = new fx::MultiCurveModulator<2> (target, 1, curve);
    }

    // Tests call this before setAmount, since a change of Active takes effect only with the next
    // amount.
    void setActive (double x, double y) { modulator->setTweak (1, fx::MultiTweak<2> (x, y)); }
    void setAmount (double x, double y) { modulator->setTweak (0, fx::MultiTweak<2> (x, y)); }

    std::atomic<int> targetDeletions { 0 }, combinatorDeletions { 0 };
    core::Ref<LeafTweakable> target;
    core::Ref<ProductCombinator> product;
    core::Ref<fx::ModulatorCurve<2>> curve;
    core::Ref<fx::MultiCurveModulator<2>> modulator;
};

TEST (CurveModulators, TweaksAreAmountActiveThenTheCurve)
{
    ModulatorRig rig;
    auto& m = *rig.modulator;
    ASSERT_EQ (m.getNumTweaks(), 10);
    const char* names[] = { "Amount", "Active", "Invert", "Min", "Max", "Begin", "End", "Curvature", "Asymmetry", "CurveOrigin" };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (m.getTweakDescriptor (i).name, names[i]);
    EXPECT_EQ (m.getTweakDescriptor (0).type, 1);
    EXPECT_EQ (m.getTweakDescriptor (1).type, 0);
    EXPECT_EQ (m.getTweakDescriptor (0).valueCount, 2);
    EXPECT_EQ (m.getTweak (0).getDouble (1), 0.0);
    EXPECT_EQ (m.getTweak (1).getDouble (0), 0.0);
    // The modulator's tweaks from index 2 on are the curve's own objects, not copies: index 4 is
    // the curve's index 2, "Max".
    EXPECT_EQ (&m.getTweak (4), &rig.curve->getTweak (2));
    EXPECT_EQ (&m.getCurve(), rig.curve.get());
}

TEST (CurveModulators, OnlyActiveAxesReachTheCombinator)
{
    struct Case
    {
        double activeX, activeY;
        bool seenX, seenY;
        bool written;
        double value;
    };
    // An axis counts as active only at full value, so 0.9999 is still off. With X and Y at 0.2 and
    // 0.8 the product is 0.16; with one axis off the other passes alone; with both off nothing is
    // written.
    const Case cases[] = {
        { 1.0, 1.0, true, true, true, 0.2 * 0.8 },
        { 0.0, 1.0, false, true, true, 0.8 },
        { 1.0, 0.0, true, false, true, 0.2 },
        { 0.0, 0.0, false, false, false, 0.0 },
        { 0.9999, 1.0, false, true, true, 0.8 },
    };
    for (const auto& c : cases)
    {
        // A new rig per case keeps the recorded writes and the seen flags of one case out of the
        // next.
        ModulatorRig rig;
        rig.setActive (c.activeX, c.activeY);
        EXPECT_TRUE (rig.target->writes.empty()) << "Active alone does not apply";
        rig.setAmount (0.2, 0.8);

        ASSERT_EQ (rig.product->seen.size(), 2u);
        EXPECT_EQ (rig.product->seen[0], c.seenX);
        EXPECT_EQ (rig.product->seen[1], c.seenY);
        ASSERT_EQ (rig.target->writes.size(), c.written ? 1u : 0u) << c.activeX << " " << c.activeY;
        if (c.written)
        {
            EXPECT_EQ (rig.target->writes[0].index, 1);
            EXPECT_NEAR (rig.target->writes[0].value, c.value, 1e-12);
        }
    }
}

TEST (CurveModulators, TheDefaultCombinatorWritesZeroWhenXIsIdle)
{
    auto target = core::Ref<LeafTweakable> (new LeafTweakable ({ "Freq" }));
    // A starting value of 0.6 tells a written zero apart from a target that was left alone.
    target->values[0].setDouble (0.6);
    core::Ref<fx::MultiCurveModulator<2>> modulator (new fx::MultiCurveModulator<2> (target, 0, new fx::ModulatorCurve<2>()));
    modulator->setTweak (1, fx::MultiTweak<2> (0.0, 1.0));
    modulator->setTweak (0, fx::MultiTweak<2> (0.3, 0.9));
    ASSERT_EQ (target->writes.size(), 1u);
    // Y is active at 0.9 but X is idle, and the result is 0 rather than 0.9. A target that should
    // follow Y alone needs a combinator of its own, as the product double shows.
    EXPECT_EQ (target->writes[0].value, 0.0);
}

TEST (CurveModulators, AmountGoesThroughTheCurvePerAxis)
{
    ModulatorRig rig;
    // X is inverted over the full range, so 0.25 becomes 1 - 0.25 = 0.75. Y keeps its direction
    // but ends at 0.5, so 0.5 becomes 0.25. Only one axis is active at a time, so each result
    // shows a single curve.
    rig.curve->setTweak (rig.curve->findTweak ("Invert"), fx::MultiTweak<2> (1.0, 0.0));
    rig.curve->setTweak (rig.curve->findTweak ("Max"), fx::MultiTweak<2> (1.0, 0.5));
    rig.setActive (1.0, 0.0);
    rig.setAmount (0.25, 0.5);
    ASSERT_FALSE (rig.target->writes.empty());
    EXPECT_NEAR (rig.target->writes.back().value, 0.75, 1e-12);

    rig.setActive (0.0, 1.0);
    rig.setAmount (0.25, 0.5);
    EXPECT_NEAR (rig.target->writes.back().value, 0.25, 1e-12);
}

TEST (CurveModulators, ACurveChangeReappliesTheCurrentAmount)
{
    ModulatorRig rig;
    rig.setActive (1.0, 0.0);
    rig.setAmount (0.5, 0.0);
    ASSERT_EQ (rig.target->writes.size(), 1u);
    EXPECT_NEAR (rig.target->writes[0].value, 0.5, 1e-12);

    CountingListener listener;
    rig.modulator->addListener (&listener);
    // The curve's tweaks start at index 2 of the modulator, after Amount and Active.
    const int minIndex = 2 + rig.curve->findTweak ("Min");
    rig.modulator->setTweak (minIndex, fx::MultiTweak<2> (0.5, 0.5));
    ASSERT_EQ (rig.target->writes.size(), 2u);
    // With Min at 0.5 the amount 0.5 lands halfway between 0.5 and 1, at 0.75, without a new
    // amount being set. Listeners hear of the change exactly once.
    EXPECT_NEAR (rig.target->writes[1].value, 0.75, 1e-12);
    EXPECT_EQ (listener.changed, 1);

    // A write straight to the curve reaches the target the same way.
    rig.curve->setTweak (rig.curve->findTweak ("Invert"), fx::MultiTweak<2> (1.0, 1.0));
    // Inverting 0.5 gives 0.5 again, so the value stays at 0.75 and it is the third write that
    // proves the curve was applied anew.
    ASSERT_EQ (rig.target->writes.size(), 3u);
    EXPECT_NEAR (rig.target->writes[2].value, 0.75, 1e-12);
    // The listener was declared after the rig and is destroyed before it, so it has to be taken
    // off first.
    rig.modulator->removeListener (&listener);
}

TEST (CurveModulators, ADecliningCombinatorLeavesTheTarget)
{
    ModulatorRig rig;
    rig.target->values[1].setDouble (0.42);
    rig.setActive (0.0, 0.0);
    rig.setAmount (1.0, 1.0);
    // The single call comes from the amount; setting Active didn't ask the combinator. When it
    // declines, the old value of 0.42 stays.
    EXPECT_EQ (rig.product->calls, 1);
    EXPECT_TRUE (rig.target->writes.empty());
    EXPECT_EQ (rig.target->values[1].getDouble(), 0.42);
}

TEST (CurveModulators, ReleasesEverythingItHolds)
{
    // The counters sit outside the inner block so that they can still be read after the objects
    // are gone.
    std::atomic<int> targetDeletions { 0 }, combinatorDeletions { 0 };
    {
        core::Ref<LeafTweakable> target (new LeafTweakable ({ "Freq" }, &targetDeletions));
        target->combinator = new ProductCombinator (&combinatorDeletions);
        core::Ref<fx::ModulatorCurve<2>> curve (new fx::ModulatorCurve<2>());
        {
            core::Ref<fx::MultiCurveModulator<2>> modulator (new fx::MultiCurveModulator<2> (target, 0, curve));
            // The modulator listens to its curve and holds one reference each to curve and target,
            // next to the local ones. Its destruction has to undo all three.
            EXPECT_EQ (curve->getNumListeners(), 1);
            EXPECT_EQ (target->getReferenceCount(), 2);
            EXPECT_EQ (curve->getReferenceCount(), 2);
        }
        EXPECT_EQ (curve->getNumListeners(), 0);
        EXPECT_EQ (target->getReferenceCount(), 1);
        EXPECT_EQ (curve->getReferenceCount(), 1);
        target->combinator = nullptr;
        // The target's reference was the last one, so the combinator is deleted here only if the
        // modulator kept none.
        EXPECT_EQ (combinatorDeletions, 1);
    }
    EXPECT_EQ (targetDeletions, 1);
}

TEST (MicroModulators, TweakNamesCarryTheTargetsNames)
{
    core::Ref<LeafTweakable> target (new LeafTweakable ({ "Freq", "Rez" }));
    core::Ref<fx::MultiMicroModulator<2>> micro (new fx::MultiMicroModulator<2> (target));
    // One shared Amount plus ten tweaks for each of the two parameters: 1 + 2 * 10 = 21. The Rez
    // group starts at 11 and ends at 20.
    ASSERT_EQ (micro->getNumTweaks(), 21);
    ASSERT_EQ (micro->getNumModulators(), 2);
    const char* names[] = { "Amount", "FreqAmount", "FreqActive", "FreqInvert", "FreqMin", "FreqMax", "FreqBegin",
                            "FreqEnd", "FreqCurvature", "FreqAsymmetry", "FreqCurveOrigin", "RezAmount" };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (micro->getTweakDescriptor (i).name, names[i]);
    EXPECT_EQ (micro->getTweakDescriptor (20).name, "RezCurveOrigin");
    EXPECT_EQ (micro->getTweakDescriptor (0).valueCount, 2);
    EXPECT_EQ (&micro->getTarget(), target.get());
    EXPECT_EQ (micro->getModulator (1).getTargetIndex(), 1);
    // Each parameter has a curve of its own, so shaping Freq leaves Rez alone.
    EXPECT_NE (&micro->getModulator (0).getCurve(), &micro->getModulator (1).getCurve());
}

TEST (MicroModulators, AmountDrivesEveryParameterThenOneCanBeDrivenAlone)
{
    core::Ref<LeafTweakable> target (new LeafTweakable ({ "Freq", "Rez" }));
    core::Ref<fx::MultiMicroModulator<2>> micro (new fx::MultiMicroModulator<2> (target));
    micro->setTweak (micro->findTweak ("FreqActive"), fx::MultiTweak<2> (1.0, 0.0));
    micro->setTweak (micro->findTweak ("RezActive"), fx::MultiTweak<2> (1.0, 0.0));
    micro->setTweak (micro->findTweak ("RezInvert"), fx::MultiTweak<2> (1.0, 0.0));
    // Setting up can already write to the target, because a curve change applies the current
    // amount again. Those writes are dropped before counting.
    target->writes.clear();

    CountingListener listener;
    micro->addListener (&listener);
    // Both modulators get 0.3 and write in parameter order: Freq takes 0.3, and Rez, being
    // inverted, takes 0.7.
    micro->setTweak (0, fx::MultiTweak<2> (0.3, 0.0));
    ASSERT_EQ (target->writes.size(), 2u);
    EXPECT_EQ (target->writes[0].index, 0);
    EXPECT_NEAR (target->writes[0].value, 0.3, 1e-12);
    EXPECT_EQ (target->writes[1].index, 1);
    EXPECT_NEAR (target->writes[1].value, 0.7, 1e-12);
    EXPECT_GE (listener.changed, 1);
    EXPECT_EQ (micro->getTweak (0).getDouble (0), 0.3);

    target->writes.clear();
    // Driving Rez alone writes 1 - 0.9 = 0.1 and doesn't touch Freq.
    micro->setTweak (micro->findTweak ("RezAmount"), fx::MultiTweak<2> (0.9, 0.0));
    ASSERT_EQ (target->writes.size(), 1u);
    EXPECT_EQ (target->writes[0].index, 1);
    EXPECT_NEAR (target->writes[0].value, 0.1, 1e-12);

    target->writes.clear();
    // The shared amount replaces the one set for Rez alone: both parameters are written again, and
    // the Rez modulator's own Amount reads 0.5 instead of 0.9.
    micro->setTweak (0, fx::MultiTweak<2> (0.5, 0.0));
    ASSERT_EQ (target->writes.size(), 2u);
    EXPECT_NEAR (target->writes[1].value, 0.5, 1e-12);
    EXPECT_EQ (micro->getModulator (1).getTweak (0).getDouble (0), 0.5);
    micro->removeListener (&listener);
}

TEST (MicroModulators, ReleasesItsTargetModulatorsCurvesAndCombinators)
{
    std::atomic<int> targetDeletions { 0 }, combinatorDeletions { 0 };
    {
        core::Ref<LeafTweakable> target (new LeafTweakable ({ "A", "B", "C" }, &targetDeletions));
        target->combinator = new ProductCombinator (&combinatorDeletions);
        core::Ref<fx::CurveModulator> kept;
        {
            core::Ref<fx::MultiMicroModulator<2>> micro (new fx::MultiMicroModulator<2> (target));
            // One reference is the local one, one belongs to the micro modulator and one to each
            // of its three modulators.
            EXPECT_EQ (target->getReferenceCount(), 5);
            kept = &micro->getModulator (2);
            micro->setTweak (0, fx::MultiTweak<2> (0.5, 0.5));
        }
        // A modulator still held elsewhere outlives the micro modulator, unheard by it.
        EXPECT_EQ (kept->getNumListeners(), 0);
        // The local reference and the one held by the kept modulator remain; the other three are
        // gone.
        EXPECT_EQ (target->getReferenceCount(), 2);
        kept = nullptr;
        EXPECT_EQ (target->getReferenceCount(), 1);
        target->combinator = nullptr;
    }
    EXPECT_EQ (targetDeletions, 1);
    // Read after the target has been dropped, a count of 1 means that no modulator still held the
    // combinator and that it was deleted just once.
    EXPECT_EQ (combinatorDeletions, 1);
}
} // namespace modulators_test
