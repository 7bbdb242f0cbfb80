/*
 * Checks a registry that numbers control entries in order of addition and finds them by address,
 * category or context. New entries leave keys pending for the category and context queries; these
 * are merged by the next such query, by an explicit merge, or by a thread that a timer starts once
 * additions pause. The tests tell these ways apart through hasPendingKeys and getNumThreadMerges,
 * and pump the message loop only where the timer is meant to fire. The last test runs additions
 * and lookups on several threads at once.
 */
#include "control/centre/OldControlRegistry.h"
#include "control/centre/tests/CentreTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

namespace control
{
using centre_testing::ctl;

namespace
{
// Only the description matters to these tests, so the entry's second argument is null and the
// value type is fixed.
ControlEntry makeEntry (const ControlAddress& address, const juce::String& category, const juce::String& context = {},
                        const juce::String& name = {})
{
    ControlDescription d;
    d.address = address;
    d.category = category;
    d.context = context;
    d.name = name;
    d.valueType = ControlValue::Normal;
    return ControlEntry (d, nullptr);
}

// Keeps the order of the entries, so one comparison checks both which were found and in what
// sequence.
std::vector<juce::String> namesOf (const std::vector<ControlEntry>& entries)
{
    std::vector<juce::String> names;
    for (const auto& e : entries)
        names.push_back (e.description.name);
    return names;
}
} // namespace

TEST (OldControlRegistry, AnEmptyRegistryAnswersEveryQueryWithNothing)
{
    OldControlRegistry registry;
    // Filled beforehand so that a query which empties the list without finding anything would be
    // noticed.
    std::vector<ControlEntry> list { makeEntry (ctl (1, 1, 1), "Kept") };
    ControlEntry entry;

    EXPECT_EQ (registry.size(), 0);
    EXPECT_FALSE (registry.findByAddress (ctl (1, 1, 1)).has_value());
    EXPECT_EQ (registry.findAllByCategory ("Pads", list), 0);
    EXPECT_EQ (registry.findAllByContext ("Pads", list), 0);
    EXPECT_FALSE (registry.findByCategory ("Pads", entry, 0));
    ASSERT_EQ (list.size(), 1u) << "a query that finds nothing leaves the caller's list untouched";
    EXPECT_EQ (list[0].description.category, "Kept");
}

TEST (OldControlRegistry, TheLatestOfTwoEntriesWithOneAddressAnswers)
{
    OldControlRegistry registry;
    registry.add (makeEntry (ctl (3, 1, 2), "Pads", {}, "first"));
    registry.add (makeEntry (ctl (3, 1, 1), "Pads", {}, "other"));
    registry.add (makeEntry (ctl (3, 1, 2), "Pads", {}, "second"));

    // Entries with equal addresses are both kept: first is number 0, other is 1 and second is 2.
    // Only the lookup by address prefers the later one.
    EXPECT_EQ (registry.size(), 3);
    auto found = registry.findByAddress (ctl (3, 1, 2));
    ASSERT_TRUE (found.has_value());
    EXPECT_EQ (found->description.name, "second");
    EXPECT_EQ (registry.getEntry (0).description.name, "first") << "entry numbers never change";
    EXPECT_EQ (registry.findByAddress (ctl (3, 1, 1))->description.name, "other");
    EXPECT_FALSE (registry.findByAddress (ctl (3, 1, 3)).has_value());
}

TEST (OldControlRegistry, CategoryAndContextQueriesSeeAnEntryBeforeTheTimerMerges)
{
    OldControlRegistry registry;
    registry.add (makeEntry (ctl (3, 1, 1), "Pads", "Pad", "a"));
    ASSERT_TRUE (registry.hasPendingKeys());

    std::vector<ControlEntry> list;
    // The query itself merges the pending key, which is why none is left two lines further down.
    EXPECT_EQ (registry.findAllByCategory ("Pads", list), 1);
    EXPECT_EQ (namesOf (list), std::vector<juce::String> { "a" });
    EXPECT_FALSE (registry.hasPendingKeys());

    registry.add (makeEntry (ctl (3, 2, 1), "Pads", "Pad", "b"));
    // The list still holds "a" from the previous query, so appending instead of replacing would
    // give three names.
    EXPECT_EQ (registry.findAllByContext ("Pad", list), 2);
    EXPECT_EQ (namesOf (list), (std::vector<juce::String> { "a", "b" })) << "the list is emptied first";
    // Only merges by the thread are counted. The message loop was not pumped here, so the queries
    // did the work.
    EXPECT_EQ (registry.getNumThreadMerges(), 0);
}

// The index counts within one category and not over the registry: the two Pads are entries 0 and
// 2, and index 1 gives p1 although an Fx entry lies between them.
TEST (OldControlRegistry, FindByCategoryCountsFromZeroAndStopsAtTheRangeLength)
{
    OldControlRegistry registry;
    registry.add (makeEntry (ctl (3, 1, 1), "Pads", {}, "p0"));
    registry.add (makeEntry (ctl (4, 1, 1), "Fx", {}, "f0"));
    registry.add (makeEntry (ctl (3, 1, 2), "Pads", {}, "p1"));
    registry.add (makeEntry (ctl (2, 1, 1), "Deck", {}, "d0"));

    const struct
    {
        const char* category;
        int k;
        const char* expected;
    } cases[] = {
        { "Pads", 0, "p0" }, { "Pads", 1, "p1" }, { "Pads", 2, nullptr }, { "Fx", 0, "f0" },
        { "Fx", 1, nullptr }, { "Pads", -1, nullptr }, { "pads", 0, nullptr }, { "", 0, nullptr },
    };
    for (const auto& c : cases)
    {
        // Fresh for each case, so a name left by an earlier find cannot pass for a result.
        ControlEntry entry;
        const bool found = registry.findByCategory (c.category, entry, c.k);
        EXPECT_EQ (found, c.expected != nullptr) << c.category << " " << c.k;
        // Skips the name comparison where nothing is expected, as there the expected pointer is
        // null.
        if (found && c.expected != nullptr)
        {
            EXPECT_EQ (entry.description.name, c.expected);
        }
    }
}

TEST (OldControlRegistry, MergedBatchesKeepEqualKeysInAdditionOrderAndSortTheIndex)
{
    OldControlRegistry registry;
    const char* categories[] = { "b", "a", "c", "a", "b" };
    int n = 0;
    for (auto* category : categories)
    {
        ++n;
        // The names join category and number, giving b1, a2, c3, a4, b5, so a name shows when its
        // entry was added.
        registry.add (makeEntry (ctl (1, 1, n), category, {}, juce::String (category) + juce::String (n)));
    }
    registry.merge();
    // A second batch for an index already in order as a2, a4, b1, b5, c3. The key a6 must land
    // behind a4, and 07 in front of them all, since "0" sorts before the letters.
    registry.add (makeEntry (ctl (1, 1, 6), "a", {}, "a6"));
    registry.add (makeEntry (ctl (1, 1, 7), "0", {}, "07"));

    std::vector<ControlEntry> list;
    EXPECT_EQ (registry.findAllByCategory ("a", list), 3);
    EXPECT_EQ (namesOf (list), (std::vector<juce::String> { "a2", "a4", "a6" }));
    EXPECT_EQ (registry.findAllByCategory ("b", list), 2);
    EXPECT_EQ (namesOf (list), (std::vector<juce::String> { "b1", "b5" }));
    EXPECT_EQ (registry.findAllByCategory ("0", list), 1);
}

TEST (OldControlRegistry, ABurstOfAdditionsStartsTheMergeThreadOnce)
{
    OldControlRegistry registry;
    // The timer restarts at every addition; the message loop cannot fire it
    // while the burst runs, so the whole burst is one batch.
    for (int i = 1; i <= 20; ++i)
        registry.add (makeEntry (ctl (2, 1, i), "Deck", "Deck"));
    EXPECT_EQ (registry.getNumThreadMerges(), 0);

    // Pumping lets the timer fire at last; it starts one thread for the twenty entries.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return registry.getNumThreadMerges() == 1; }));
    EXPECT_FALSE (registry.hasPendingKeys());
    // Waits well past the delay, so a timer that kept running would show up as a second merge.
    quelbrane_testing::pumpFor (OldControlRegistry::mergeDelayMs + 200);
    EXPECT_EQ (registry.getNumThreadMerges(), 1) << "an idle registry starts no further merge";

    // An addition after the merge must set the timer going again, which brings the count to 2.
    registry.add (makeEntry (ctl (2, 1, 21), "Deck", "Deck"));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return registry.getNumThreadMerges() == 2; }));
    std::vector<ControlEntry> list;
    EXPECT_EQ (registry.findAllByCategory ("Deck", list), 21);
}

TEST (OldControlRegistry, ConcurrentAdditionsAndLookupsSeeEveryEntryWhole)
{
    OldControlRegistry registry;
    constexpr int writers = 4;
    constexpr int perWriter = 300;
    std::atomic<bool> done { false };
    std::atomic<int> badReads { 0 };

    std::vector<std::thread> threads;
    // Each writer has its own family and category, so an entry that turns up under the wrong
    // category is a bad read.
    for (int w = 0; w < writers; ++w)
        threads.emplace_back ([&, w] {
            for (int i = 1; i <= perWriter; ++i)
                registry.add (makeEntry (ctl (w + 1, 1, i), "Writer" + juce::String (w), {}, juce::String (i)));
        });
    std::thread reader ([&] {
        std::vector<ControlEntry> list;
        while (! done.load())
        {
            for (int w = 0; w < writers; ++w)
            {
                const int count = registry.findAllByCategory ("Writer" + juce::String (w), list);
                // Bounded by the returned count and not by the list's size: a query that finds
                // nothing leaves the previous writer's entries in the list, and those would look
                // like bad reads.
                for (int i = 0; i < count; ++i)
                    if (list[(size_t) i].description.category != "Writer" + juce::String (w))
                        ++badReads;
                // Empty until the writer's first entry is in, which is no error. Once found, its
                // name must already be "1".
                if (auto e = registry.findByAddress (ctl (w + 1, 1, 1)))
                    if (e->description.name != "1")
                        ++badReads;
            }
        }
    });
    for (auto& t : threads)
        t.join();
    // Set only after the writers are joined, so the reader keeps querying for as long as entries
    // are being added.
    done = true;
    reader.join();

    EXPECT_EQ (badReads.load(), 0);
    EXPECT_EQ (registry.size(), writers * perWriter);
    std::vector<ControlEntry> list;
    for (int w = 0; w < writers; ++w)
    {
        // With the threads finished, the counts are exact: 300 for each writer, 1200 together.
        ASSERT_EQ (registry.findAllByCategory ("Writer" + juce::String (w), list), perWriter);
        for (int i = 1; i <= perWriter; ++i)
            ASSERT_EQ (registry.findByAddress (ctl (w + 1, 1, i))->description.name, juce::String (i));
    }
}
} // namespace control
