/*
 * Covers tweak values, their texts, listeners and combinators, and the two ways of joining several
 * Tweakables into one. Tweaks collects entries at run time and StaticTweaks takes a fixed number
 * of sources; both turn one running index into a source and an index within it, and pass reads,
 * writes and change notifications through. LeafTweakable records the writes that reach a source
 * and CountingListener counts what listeners are told, so the tests can separate a direct
 * notification from one that came through a source.
 */
#include "effects/fx/CurveStages.h"
#include "effects/fx/StaticTweaks.h"
#include "effects/fx/Tweaks.h"
#include "effects/fx/tests/TweakTestDoubles.h"

#include <gtest/gtest.h>

using namespace tweak_test_doubles;

namespace tweak_model_test
{
TEST (TweakValues, OneValueTweakHoldsOneValueAndIgnoresTheIndex)
{
    fx::MultiTweak<1> t;
    EXPECT_EQ (t.getValueCount(), 1);
    EXPECT_TRUE (t.isSingleValue());
    EXPECT_EQ (t.getDouble(), 0.0);

    // Index 1 does not exist here, so the write lands in the single value and both indexes read it
    // back.
    t.setDouble (0.25, 1);
    EXPECT_EQ (t.getDouble (0), 0.25);
    EXPECT_EQ (t.getDouble (1), 0.25);
    EXPECT_EQ (t.getValuePointer (0), t.getValuePointer (1));
    EXPECT_EQ (t.getFirstValue(), 0.25);
    EXPECT_EQ (t.getValues()[0], 0.25);
}

TEST (TweakValues, ASwitchIsOnOnlyAtExactlyOne)
{
    struct Case
    {
        double value;
        bool on;
    };
    // The comparison with 1.0 is exact in both directions: 1.0001 is as much off as 0.9999. A
    // switch must therefore be written as exactly 1.
    for (const auto& c : { Case { 1.0, true }, Case { 0.9999, false }, Case { 0.0, false }, Case { 1.0001, false }, Case { 0.5, false } })
    {
        fx::MultiTweak<1> t (c.value);
        EXPECT_EQ (t.getBool (0), c.on) << c.value;
    }
}

TEST (TweakValues, TwoValueTweakKeepsEachAxis)
{
    fx::MultiTweak<2> t;
    EXPECT_EQ (t.getValueCount(), 2);
    EXPECT_FALSE (t.isSingleValue());
    EXPECT_EQ (t.getDouble (0), 0.0);
    EXPECT_EQ (t.getDouble (1), 0.0);

    // setBool writes 1.0 or 0.0 and returns the tweak, so calls can be chained. Clearing axis 1
    // afterwards must leave axis 0 on.
    t.setBool (true, 0).setBool (true, 1);
    t.setBool (false, 1);
    EXPECT_EQ (t.getDouble (0), 1.0);
    EXPECT_EQ (t.getDouble (1), 0.0);

    t.fill (0.75);
    EXPECT_EQ (t.getDouble (0), 0.75);
    EXPECT_EQ (t.getDouble (1), 0.75);
}

TEST (TweakValues, AssignCopiesWhatTheTargetHolds)
{
    fx::MultiTweak<2> two (0.2, 0.8);
    fx::MultiTweak<1> one (0.4);

    fx::MultiTweak<1> fromTwo;
    // The target's size decides what is copied, so the second value, 0.8, is dropped.
    fromTwo.assign (two);
    EXPECT_EQ (fromTwo.getDouble(), 0.2);

    fx::MultiTweak<2> fromTwoToTwo;
    fromTwoToTwo.assign (two);
    EXPECT_EQ (fromTwoToTwo.getDouble (0), 0.2);
    EXPECT_EQ (fromTwoToTwo.getDouble (1), 0.8);

    // A one-value source gives its one value to both axes, never a value beyond it.
    fx::MultiTweak<2> fromOne (0.9, 0.9);
    // The target starts at 0.9 on both axes, so an axis that assign() skipped would still show it.
    fromOne.assign (one);
    EXPECT_EQ (fromOne.getDouble (0), 0.4);
    EXPECT_EQ (fromOne.getDouble (1), 0.4);
}

TEST (TweakValues, InvalidTweakIgnoresEveryWrite)
{
    const auto& shared = fx::InvalidTweak::instance();
    auto& writable = const_cast<fx::InvalidTweak&> (shared);
    writable.setDouble (5.0);
    writable.setBool (true);
    writable.fill (3.0);
    writable.assign (fx::MultiTweak<1> (2.0));
    *writable.getValuePointer (0) = 7.0;

    // One instance answers for invalid indexes everywhere, so a write that stuck would show up in
    // unrelated lookups. Even after 7.0 was written through the pointer, asking for the pointer
    // again must lead to 0.
    EXPECT_EQ (shared.getDouble(), 0.0);
    EXPECT_EQ (*shared.getValuePointer (0), 0.0);
    EXPECT_FALSE (shared.getBool());
    EXPECT_EQ (shared.getValueCount(), 1);
    EXPECT_TRUE (shared.isSingleValue());
    EXPECT_EQ (&fx::InvalidTweak::instance(), &shared);
}

TEST (TweakValues, InvalidDescriptorFields)
{
    // Type -1 has no standard text, so an invalid tweak displays as empty. One value matches what
    // InvalidTweak reports.
    const auto& d = fx::TweakDescriptor::invalid();
    EXPECT_TRUE (d.name.isEmpty());
    EXPECT_EQ (d.type, -1);
    EXPECT_EQ (d.timeRelated, -1);
    EXPECT_EQ (d.style, 0);
    EXPECT_EQ (d.defaultValue, 0.0);
    EXPECT_EQ (d.valueCount, 1);
}

TEST (TweakTexts, StandardTextByType)
{
    struct Case
    {
        std::int32_t type;
        double value;
        const char* text;
    };
    // Type 0 reads as a switch, on only at exactly 1. Types 1 and 2 print three rounded decimals,
    // so 0.9996 becomes "1.000". Other types give an empty text.
    const Case cases[] = {
        { 0, 1.0, "true" }, { 0, 0.0, "false" }, { 0, 0.9999, "false" }, { 1, 0.5, "0.500" },
        { 1, 1.0, "1.000" }, { 1, 0.12345, "0.123" }, { 2, -0.25, "-0.250" }, { 2, 0.9996, "1.000" },
        { -1, 0.5, "" }, { 7, 0.5, "" },
    };
    for (const auto& c : cases)
    {
        LeafTweakable leaf ({ "A" });
        leaf.descriptors[0].type = c.type;
        leaf.setTweak (0, fx::MultiTweak<1> (c.value));
        EXPECT_EQ (leaf.getTweakText (0, 0), juce::String (c.text)) << c.type << " " << c.value;
    }
}

TEST (TweakTexts, SecondValueOfATwoValueTweak)
{
    fx::OutputScalingCurve<2> stage;
    // The stage's tweaks hold two values each, and the second argument of getTweakText picks which
    // one is printed.
    stage.setTweak (0, fx::MultiTweak<2> (0.1, 0.25));
    EXPECT_EQ (stage.getTweakText (0, 0), "0.100");
    EXPECT_EQ (stage.getTweakText (0, 1), "0.250");
}

TEST (Tweakables, FindTweakMatchesTheExactNameFirst)
{
    // "Freq" occurs twice and the lower index wins. "freq" is a different name, since case counts,
    // and the part "Fre" matches nothing.
    LeafTweakable leaf ({ "Freq", "Rez", "Freq", "freq" });
    EXPECT_EQ (leaf.findTweak ("Freq"), 0);
    EXPECT_EQ (leaf.findTweak ("Rez"), 1);
    EXPECT_EQ (leaf.findTweak ("freq"), 3);
    EXPECT_EQ (leaf.findTweak ("Fre"), -1);
    EXPECT_EQ (leaf.findTweak (""), -1);
}

TEST (Tweakables, DeletionIsToldToEveryListener)
{
    // Declared outside the inner scope so that both outlive the leaf and can still be called from
    // its destructor.
    CountingListener first, second;
    fx::Tweakable* address = nullptr;
    {
        LeafTweakable leaf ({ "A" });
        address = &leaf;
        leaf.addListener (&first);
        leaf.addListener (&second);
    }
    EXPECT_EQ (first.deletedCount, 1);
    EXPECT_EQ (second.deletedCount, 1);
    // Only the address is compared. The object is gone by now and must not be reached through it.
    EXPECT_EQ (first.lastDeleted, address);
    EXPECT_EQ (first.changed, 0);
}

TEST (Tweakables, ListenersChangedDuringADeliveryWaitForItsEnd)
{
    LeafTweakable leaf ({ "A" });
    CountingListener late, removed;

    struct Reorganiser : fx::TweakableListener
    {
        void tweakableChanged (fx::Tweakable& source) override
        {
            ++calls;
            // Only the first delivery rearranges the listeners, so the second shows the settled
            // list.
            if (calls == 1)
            {
                source.addListener (late);
                source.removeListener (removed);
            }
        }
        fx::TweakableListener* late = nullptr;
        fx::TweakableListener* removed = nullptr;
        int calls = 0;
    } reorganiser;
    reorganiser.late = &late;
    reorganiser.removed = &removed;

    leaf.addListener (&reorganiser);
    leaf.addListener (&removed);
    leaf.notifyTweaksChanged();
    // A listener added during a delivery is first called in the next one.
    EXPECT_EQ (late.changed, 0);
    // Removal works at once: this listener stood behind the reorganiser and would have been called
    // next, yet it is skipped in the same delivery.
    EXPECT_EQ (removed.changed, 0);

    leaf.notifyTweaksChanged();
    EXPECT_EQ (late.changed, 1);
    EXPECT_EQ (removed.changed, 0);
    EXPECT_EQ (reorganiser.calls, 2);
    // The leaf is declared first and so destroyed last. Listeners still registered then would be
    // told of its deletion after they were gone themselves.
    leaf.removeListener (&reorganiser);
    leaf.removeListener (&late);
}

TEST (Tweakables, CountedReferencesDeleteOnTheLastRelease)
{
    std::atomic<int> deletions { 0 };
    core::Ref<fx::Tweakable> first (new LeafTweakable ({ "A" }, &deletions));
    {
        core::Ref<fx::Tweakable> second = first;
        EXPECT_EQ (first->getReferenceCount(), 2);
    }
    // The inner reference has been released, but the first one still holds the object. Only
    // clearing that one deletes it.
    EXPECT_EQ (deletions, 0);
    first = nullptr;
    EXPECT_EQ (deletions, 1);
}

TEST (Combinators, DefaultTakesSourceZeroOrLeavesTheResult)
{
    core::Ref<fx::FakeTweakCombinator> combinator (new fx::FakeTweakCombinator());
    fx::MultiCombinableTweak<2> sources;

    double result = 0.0;
    // Only source 1 is given a value, and the default combinator looks at source 0 alone. It
    // returns true all the same, so the return value does not tell whether the result was written,
    // and the caller must give the result a starting value.
    sources.setSourceValue (0.7, 1);
    EXPECT_TRUE (combinator->combine (sources, &result));
    EXPECT_EQ (result, 0.0);

    sources.setSourceValue (0.3, 0);
    EXPECT_TRUE (combinator->combine (sources, &result));
    EXPECT_EQ (result, 0.3);
}

TEST (Combinators, DefaultCombinatorIsNewAtEachRequest)
{
    LeafTweakable leaf ({ "A" });
    auto first = leaf.getCombinator (0);
    auto second = leaf.getCombinator (0);
    ASSERT_NE (first.get(), nullptr);
    EXPECT_NE (first.get(), second.get());
    EXPECT_NE (dynamic_cast<fx::FakeTweakCombinator*> (first.get()), nullptr);
    // The returned reference is the only owner, so the combinator belongs to the caller and goes
    // with that reference.
    EXPECT_EQ (first->getReferenceCount(), 1);
}

TEST (Combinators, TwoSourcesHavePresenceFlags)
{
    fx::MultiCombinableTweak<2> sources;
    EXPECT_FALSE (sources.isSingleSource());
    EXPECT_EQ (sources.getNumSources(), 2);
    EXPECT_FALSE (sources.hasSourceValue (0));
    EXPECT_FALSE (sources.hasSourceValue (1));

    sources.setSourceValue (1.0, 1);
    EXPECT_FALSE (sources.hasSourceValue (0));
    EXPECT_TRUE (sources.hasSourceValue (1));
    EXPECT_TRUE (sources.getBool (1));
    EXPECT_EQ (sources.getSourceValues().getDouble (1), 1.0);

    // Indexes 2 and -1 lie outside the two sources. Such writes are dropped and leave no presence
    // flag.
    sources.setSourceValue (0.5, 2);
    sources.setSourceValue (0.5, -1);
    EXPECT_FALSE (sources.hasSourceValue (2));
    EXPECT_FALSE (sources.hasSourceValue (-1));

    sources.clear();
    EXPECT_FALSE (sources.hasSourceValue (1));
}

TEST (TweakLists, PrefixNamesEachEntry)
{
    fx::OutputScalingCurve<2> stage;
    fx::Tweaks list;
    list.addAllTweaks (stage, true, "Freq");
    ASSERT_EQ (list.getNumTweaks(), 2);
    EXPECT_EQ (list.getTweakDescriptor (0).name, "FreqMin");
    EXPECT_EQ (list.getTweakDescriptor (1).name, "FreqMax");
    EXPECT_EQ (list.getTweakDescriptor (1).defaultValue, 1.0);
    EXPECT_EQ (list.getTweakDescriptor (1).valueCount, 2);
    // The prefix goes into the list's own descriptor. The source keeps its plain name and can
    // appear elsewhere under another prefix.
    EXPECT_EQ (stage.getTweakDescriptor (0).name, "Min");
}

TEST (TweakLists, RangesAndSingleEntries)
{
    LeafTweakable leaf ({ "A", "B", "C", "D" });
    fx::Tweaks list;
    // Adds "B" and "C". The next call starts at "C", and its -1 means up to the last tweak, so "C"
    // appears twice: entries are appended without a check for duplicates.
    list.addTweaks (leaf, 1, 2, false, "x");
    list.addTweaks (leaf, 2, -1, false);
    list.addTweak (leaf, 0, "y");
    ASSERT_EQ (list.getNumTweaks(), 5);
    const char* names[] = { "xB", "xC", "C", "D", "yA" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (list.getTweakDescriptor (i).name, names[i]);
}

TEST (TweakLists, ASourceAddedTwiceIsListenedToOnce)
{
    LeafTweakable leaf ({ "A", "B" });
    {
        fx::Tweaks list;
        list.addAllTweaks (leaf, true, "p");
        list.addAllTweaks (leaf, true, "q");
        // Four entries but a single registration, so one change in the leaf is not passed on
        // twice.
        EXPECT_EQ (leaf.getNumListeners(), 1);
        EXPECT_EQ (list.getNumTweaks(), 4);
    }
    EXPECT_EQ (leaf.getNumListeners(), 0);

    // The first registration's flag stays, whatever the later one asks.
    fx::Tweaks quiet;
    quiet.addAllTweaks (leaf, false);
    quiet.addAllTweaks (leaf, true);
    EXPECT_EQ (leaf.getNumListeners(), 0);
}

TEST (TweakLists, ReadsAndWritesReachTheSource)
{
    LeafTweakable a ({ "A" }), b ({ "B0", "B1" });
    fx::Tweaks list;
    list.addAllTweaks (a, true);
    list.addAllTweaks (b, false);
    CountingListener listener;
    list.addListener (&listener);

    // The first source fills index 0, so list index 2 is index 1 of the second source.
    list.setTweak (2, fx::MultiTweak<1> (0.6));
    ASSERT_EQ (b.writes.size(), 1u);
    EXPECT_EQ (b.writes[0].index, 1);
    EXPECT_EQ (list.getTweak (2).getDouble(), 0.6);
    EXPECT_EQ (listener.changed, 1) << "a source the list does not listen to: told once, directly";

    list.setTweak (0, fx::MultiTweak<1> (0.1));
    EXPECT_EQ (a.values[0].getDouble(), 0.1);
    EXPECT_EQ (listener.changed, 3) << "a source it listens to: told through the source and directly";

    // A change made in a source itself is passed on only where the list listens, so the count goes
    // up for a but not for b.
    a.notifyTweaksChanged();
    EXPECT_EQ (listener.changed, 4);
    b.notifyTweaksChanged();
    EXPECT_EQ (listener.changed, 4);
    list.removeListener (&listener);
}

TEST (TweakLists, DefaultCombinatorNotTheSources)
{
    LeafTweakable leaf ({ "A" });
    // The source has a combinator of its own, so the default returned below can only be the list's
    // choice.
    leaf.combinator = new ProductCombinator();
    fx::Tweaks list;
    list.addAllTweaks (leaf, false);
    auto combinator = list.getCombinator (0);
    EXPECT_NE (dynamic_cast<fx::FakeTweakCombinator*> (combinator.get()), nullptr);
}

TEST (TweakLists, ASourceThatGoesFirstIsNotToldLater)
{
    // The list lives on the heap so that it can outlast its source, the reverse of the usual
    // order. The source must be forgotten when it goes, or the list's destructor would unregister
    // from a deleted object.
    auto list = std::make_unique<fx::Tweaks>();
    {
        LeafTweakable leaf ({ "A" });
        list->addAllTweaks (leaf, true);
        EXPECT_EQ (leaf.getNumListeners(), 1);
    }
    // Destroying the list must not reach the deleted source (AddressSanitizer watches).
    list.reset();
    SUCCEED();
}

TEST (StaticTweakLists, SourcesFollowOneAnother)
{
    LeafTweakable s0 ({ "a" }), s1 ({ "b0", "b1" }), s2 ({ "c0", "c1" }), s3 ({ "d" }), s4 ({ "e" }), s5 ({ "f" });
    fx::StaticTweaks<6> tweaks;
    tweaks.setSources (s0, s1, s2, s3, s4, s5);

    // The sources hold 1, 2, 2, 1, 1 and 1 tweaks. Index 3 comes after the first 1 + 2, so it is
    // index 0 of s2, and index 7 is the last.
    EXPECT_EQ (tweaks.getNumTweaks(), 8);
    EXPECT_EQ (tweaks.getTweakDescriptor (3).name, "c0");
    EXPECT_EQ (tweaks.getTweakDescriptor (7).name, "f");

    tweaks.setTweak (3, fx::MultiTweak<1> (0.4));
    ASSERT_EQ (s2.writes.size(), 1u);
    EXPECT_EQ (s2.writes[0].index, 0);
    // The address is the source's own tweak, so a read shows the source's current value and not a
    // copy.
    EXPECT_EQ (&tweaks.getTweak (3), &s2.values[0]);
}

TEST (StaticTweakLists, BeyondTheLastSourceIsInvalid)
{
    LeafTweakable s0 ({ "a" }), s1 ({ "b0", "b1" }), s2 ({ "c0", "c1" }), s3 ({ "d" }), s4 ({ "e" }), s5 ({ "f" });
    fx::StaticTweaks<6> tweaks;
    tweaks.setSources (s0, s1, s2, s3, s4, s5);
    CountingListener listener;
    tweaks.addListener (&listener);

    // 8 is one past the last tweak. Reads give the shared invalid objects, and a write is dropped
    // without reaching a source or telling the listener.
    for (int index : { 8, 100, -1 })
    {
        EXPECT_EQ (&tweaks.getTweakDescriptor (index), &fx::TweakDescriptor::invalid());
        EXPECT_EQ (&tweaks.getTweak (index), &fx::InvalidTweak::instance());
        tweaks.setTweak (index, fx::MultiTweak<1> (1.0));
    }
    EXPECT_EQ (listener.changed, 0);
    for (auto* s : { &s0, &s1, &s2, &s3, &s4, &s5 })
        EXPECT_TRUE (s->writes.empty());

    s4.notifyTweaksChanged();
    EXPECT_EQ (listener.changed, 1);
    tweaks.removeListener (&listener);
}

TEST (StaticTweakLists, ListensAtTheBackOfEachSourceAndLeavesOnDestruction)
{
    LeafTweakable s0 ({ "a" }), s1 ({ "b" }), s2 ({ "c" }), s3 ({ "d" }), s4 ({ "e" }), s5 ({ "f" });
    CountingListener first;
    s0.addListener (&first);
    {
        fx::StaticTweaks<6> tweaks;
        tweaks.setSources (s0, s1, s2, s3, s4, s5);
        // The earlier listener keeps place 0 and the list joins behind it, so it hears of a change
        // after those already registered.
        ASSERT_EQ (s0.getNumListeners(), 2);
        EXPECT_EQ (s0.getListeners()[0], &first);
        EXPECT_EQ (s5.getNumListeners(), 1);
    }
    // Destroying the list takes away only its own registration and leaves the other listener in
    // place.
    EXPECT_EQ (s0.getNumListeners(), 1);
    EXPECT_EQ (s5.getNumListeners(), 0);
    s0.removeListener (&first);
}
} // namespace tweak_model_test
