/*
 * Checks VirtualDataSource, which shows several member data sources as one list of rows. Each
 * member takes a heading row followed by its own items, and reads, selections and edits of an item
 * row go to the member that holds it. Changes also travel back: the virtual source listens to its
 * members and announces their changes to its own listeners through posted messages, so those tests
 * pump messages before counting. Members are owned outside it, so later tests delete, unregister
 * and replace them through DataSourceRegistry, and the last one reads rows from a second thread.
 */
#include "skin/core/DataSourceRegistry.h"
#include "skin/core/VirtualDataSource.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace sorvane_virtual_test
{
using sorvane::DataSource;
using sorvane::DataSourceBase;
using sorvane::DataSourceListener;
using sorvane::DataSourceRegistry;
using sorvane::VirtualDataSource;
using Location = VirtualDataSource::Location;

std::unique_ptr<DataSource> makeSource (const juce::String& uri, std::initializer_list<const char*> names,
                                        int selection = 0, int availability = 0)
{
    auto source = std::make_unique<DataSource> (uri, selection, availability);
    for (const auto* name : names)
    {
        juce::NamedValueSet item;
        item.set ("default", juce::String (name));
        item.set ("kind", juce::String (uri.fromLastOccurrenceOf ("/", false, false)));
        source->addEntry (item);
    }
    return source;
}

struct CountingListener : DataSourceListener
{
    void dataSourceChanged (DataSourceBase&) override { ++dataCalls; }
    void dataSourceSelectionChanged (DataSourceBase&) override { ++selectionCalls; }
    void dataSourceAvailabilityChanged (DataSourceBase&) override { ++availabilityCalls; }
    std::atomic<int> dataCalls { 0 }, selectionCalls { 0 }, availabilityCalls { 0 };
};

/** A (a0, a1, a2) then B (b0, b1), both unregistered. */
class VirtualDataSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The registry is one shared instance, so it is dropped before and after each test to keep
        // registrations from reaching the next one.
        DataSourceRegistry::deleteInstance();
        virtualSource.addSource (a.get(), false);
        virtualSource.addSource (b.get(), false);
    }
    void TearDown() override
    {
        // Members are let go before the registry is deleted, so its deletion finds none of them
        // still in the list.
        virtualSource.removeAllSources();
        DataSourceRegistry::deleteInstance();
    }

    std::unique_ptr<DataSource> a = makeSource ("data://a", { "a0", "a1", "a2" });
    std::unique_ptr<DataSource> b = makeSource ("data://b", { "b0", "b1" });
    // A fills rows 0 to 3 and B rows 4 to 6, each with its heading first, so there are 7 rows and
    // item n of B is row 5 + n. It is declared after a and b so that it is destroyed before them,
    // as it holds only pointers to them.
    VirtualDataSource virtualSource { "data://a,data://b" };
};

struct RowCase
{
    const char* name;
    int row;
    Location location;
    const char* text;
};

class VirtualRows : public VirtualDataSourceTest, public ::testing::WithParamInterface<RowCase>
{
};

// For a heading, locate gives the member with entry -1; past the end both are -1. Reading one
// value and copying the whole row must agree on the text, also for rows past the end, which read
// as a separator and do not fail.
TEST_P (VirtualRows, EachRowIsAHeadingAMemberItemOrTheSeparator)
{
    const auto& c = GetParam();
    EXPECT_EQ (virtualSource.getNumEntries(), 7);
    const auto where = virtualSource.locate (c.row);
    EXPECT_EQ (where.member, c.location.member);
    EXPECT_EQ (where.entry, c.location.entry);
    EXPECT_EQ (virtualSource.getValue (c.row, "default"), juce::String (c.text));
    EXPECT_EQ (virtualSource.getEntry (c.row)["default"].toString(), juce::String (c.text));
}

INSTANTIATE_TEST_SUITE_P (AThenB, VirtualRows,
                          ::testing::Values (RowCase { "HeadingOfA", 0, { 0, -1 }, "---" },
                                             RowCase { "A0", 1, { 0, 0 }, "a0" },
                                             RowCase { "A1", 2, { 0, 1 }, "a1" },
                                             RowCase { "A2", 3, { 0, 2 }, "a2" },
                                             RowCase { "HeadingOfB", 4, { 1, -1 }, "---" },
                                             RowCase { "B0", 5, { 1, 0 }, "b0" },
                                             RowCase { "B1", 6, { 1, 1 }, "b1" },
                                             RowCase { "PastTheEnd", 7, { -1, -1 }, "---" },
                                             RowCase { "FarPastTheEnd", 100, { -1, -1 }, "---" }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The two ways of reading differ below zero: getValue gives an empty string, while getEntry still
// hands out the separator row. Code that moves from one to the other must allow for that.
TEST_F (VirtualDataSourceTest, NegativeRowsReadEmptyButCopyAsTheSeparator)
{
    EXPECT_EQ (virtualSource.locate (-1), Location {});
    EXPECT_EQ (virtualSource.getValue (-1, "default"), juce::String());
    EXPECT_EQ (virtualSource.getEntry (-1)["default"].toString(), "---");
}

TEST_F (VirtualDataSourceTest, MemberPropertiesAreReadThroughWithTheNameUnchanged)
{
    EXPECT_EQ (virtualSource.getValue (6, "kind"), "b");
    EXPECT_EQ (virtualSource.getValue (2, "kind"), "a");
    EXPECT_EQ (virtualSource.getValue (2, ""), juce::String()); // an empty name is not "default"
    // A heading row has no "kind" of its own and does not borrow its member's, so the answer is
    // empty.
    EXPECT_EQ (virtualSource.getValue (0, "kind"), juce::String());
    EXPECT_EQ (virtualSource.getValue (7, "selectableEntryType"), "0");
    EXPECT_FALSE (static_cast<bool> (VirtualDataSource::separatorRow()["selectableEntryType"]));
}

TEST_F (VirtualDataSourceTest, HeadingTextShowsAsASectionHeading)
{
    auto c = makeSource ("data://c", { "c0" });
    // The third member starts behind the 7 existing rows: its heading is row 7 and c0 is row 8. A
    // heading with text shows it behind ">>>", and one without text shows "---".
    virtualSource.addSource (c.get(), false, "Effects");
    EXPECT_EQ (virtualSource.getValue (7, "default"), ">>>Effects");
    EXPECT_EQ (virtualSource.getValue (8, "default"), "c0");
    EXPECT_EQ (virtualSource.getNumEntries(), 9);
}

TEST_F (VirtualDataSourceTest, SelectionInAMemberReadsAsItsVirtualRow)
{
    EXPECT_EQ (virtualSource.getFirstSelectedIndex(), -1);
    EXPECT_TRUE (virtualSource.getSelection().empty());

    // Item 1 of B is row 5 + 1 = 6. The selection is kept by the members and only translated here,
    // so selecting directly in b is seen at once.
    b->setSelected (1, true, false);
    EXPECT_EQ (virtualSource.getSelection(), std::vector<int> { 6 });
    EXPECT_EQ (virtualSource.getFirstSelectedIndex(), 6);
    EXPECT_TRUE (virtualSource.isSelected (6));
    EXPECT_FALSE (virtualSource.isSelected (5));
    EXPECT_FALSE (virtualSource.isSelected (4));

    // Selected after b's item, yet row 1 comes first: the rows are listed in member order, not in
    // the order of selection.
    a->setSelected (0, true, false);
    EXPECT_EQ (virtualSource.getSelection(), (std::vector<int> { 1, 6 }));
    EXPECT_EQ (virtualSource.getFirstSelectedIndex(), 1);
}

TEST_F (VirtualDataSourceTest, CallsThroughTheBaseInterfaceGetTheVirtualAnswers)
{
    // All calls go through the base type, so a method that failed to override the base version
    // would answer from the base class and not from the members.
    DataSourceBase& base = virtualSource;
    EXPECT_EQ (base.getNumEntries(), 7);
    EXPECT_EQ (base.getValue (5, "default"), "b0");
    EXPECT_EQ (base.getValue (5, ""), juce::String());
    EXPECT_EQ (base.indexOfText ("b1"), 6);
    EXPECT_EQ (base.indexOfProperty ("kind", "b"), 5);
    EXPECT_TRUE (base.isMultipleSelection());
    EXPECT_FALSE (base.isAvailable (-1));
    EXPECT_EQ (base.getProperties()["default"].toString(), "---");

    EXPECT_TRUE (base.setSelected (6, true, false));
    EXPECT_EQ (b->getSelection(), std::vector<int> { 1 });
    EXPECT_EQ (base.getSelection(), std::vector<int> { 6 });
    EXPECT_EQ (base.getFirstSelectedIndex(), 6);
    EXPECT_TRUE (base.isSelected (6));
    EXPECT_TRUE (base.setSelectedByProperty ("default", "a2", true, false));
    EXPECT_EQ (a->getSelection(), std::vector<int> { 2 });

    EXPECT_EQ (base.getEntryForReading (4)->getWithDefault ("default", {}).toString(), "---");
    {
        // The edit handle reaches the member's own item, not a copy. It lives only in this block,
        // so it is gone before b is read back.
        auto edited = base.getEntryForEditing (5);
        ASSERT_TRUE (edited);
        edited->set ("default", "b0 edited");
    }
    EXPECT_EQ (b->getValue (0, "default"), "b0 edited");
    EXPECT_FALSE (base.getEntryForEditing (4)) << "a heading is not edited in place";

    base.setPersistent (true);
    EXPECT_FALSE (base.isPersistent());
    EXPECT_TRUE (base.writeXml (false, true).isEmpty());
}

TEST_F (VirtualDataSourceTest, AMembersOwnHeadingTextShowsOnItsHeadingRow)
{
    b->setHeadingText ("Fx");
    EXPECT_EQ (virtualSource.getValue (4, "default"), ">>>Fx");
    EXPECT_EQ (virtualSource.getValue (0, "default"), "---");
    // The virtual source has no heading of its own, so a text set on it changes nothing; headings
    // take theirs from the members.
    virtualSource.setHeadingText ("ignored");
    EXPECT_EQ (virtualSource.getProperties()["default"].toString(), "---");
}

struct SelectCase
{
    const char* name;
    int row;
    bool accepted;
};

class VirtualSelect : public VirtualDataSourceTest, public ::testing::WithParamInterface<SelectCase>
{
};

TEST_P (VirtualSelect, OnlyItemRowsCanBeSelected)
{
    const auto& c = GetParam();
    EXPECT_EQ (virtualSource.setSelected (c.row, true, false), c.accepted);
    const auto where = virtualSource.locate (c.row);
    if (c.accepted)
    {
        // Accepted rows lie only in A or B, so the member index is 0 or 1. For row 5, locate gives
        // member 1 and entry 0, and b must then hold item 0 as its selection.
        auto* member = where.member == 0 ? a.get() : b.get();
        EXPECT_EQ (member->getSelection(), std::vector<int> { where.entry });
        EXPECT_EQ (virtualSource.getSelection(), std::vector<int> { c.row });
    }
    else
    {
        // A refused row must not reach either member, not even as a cleared or shifted selection.
        EXPECT_TRUE (a->getSelection().empty());
        EXPECT_TRUE (b->getSelection().empty());
    }
}

INSTANTIATE_TEST_SUITE_P (AThenB, VirtualSelect,
                          ::testing::Values (SelectCase { "A1", 2, true },
                                             SelectCase { "B0", 5, true },
                                             SelectCase { "HeadingOfA", 0, false },
                                             SelectCase { "HeadingOfB", 4, false },
                                             SelectCase { "PastTheEnd", 7, false },
                                             SelectCase { "Negative", -3, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

struct TextCase
{
    const char* name;
    const char* text;
    int row;
};

class VirtualText : public VirtualDataSourceTest, public ::testing::WithParamInterface<TextCase>
{
};

TEST_P (VirtualText, IndexOfTextAndContainsTextAgree)
{
    // Headings take part in the text search, so "---" is found at row 0 before any item is looked
    // at.
    EXPECT_EQ (virtualSource.indexOfText (GetParam().text), GetParam().row);
    EXPECT_EQ (virtualSource.containsText (GetParam().text), GetParam().row >= 0);
}

INSTANTIATE_TEST_SUITE_P (AThenB, VirtualText,
                          ::testing::Values (TextCase { "B0", "b0", 5 },
                                             TextCase { "A2", "a2", 3 },
                                             TextCase { "FirstHeading", "---", 0 },
                                             TextCase { "Absent", "zz", -1 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (VirtualDataSourceTest, PropertySearchAndSelectionGoToTheFirstMemberThatMatches)
{
    // Headings carry no "kind", so the search for "b" passes row 4 and stops at the first item of
    // B, row 5.
    EXPECT_EQ (virtualSource.indexOfProperty ("kind", "b"), 5);
    EXPECT_EQ (virtualSource.indexOfProperty ("kind", "a"), 1);
    EXPECT_EQ (virtualSource.indexOfProperty ("kind", "none"), -1);

    EXPECT_TRUE (virtualSource.setSelectedByProperty ("default", "b1", true, false));
    EXPECT_EQ (b->getSelection(), std::vector<int> { 1 });
    EXPECT_FALSE (virtualSource.setSelectedByProperty ("default", "zz", true, false));
}

TEST_F (VirtualDataSourceTest, AvailabilityFollowsTheMembers)
{
    auto c = makeSource ("data://c", { "c0", "c1" }, 0, 3);
    // A second virtual source shares a with the fixture's one. Here A fills rows 0 to 3, the
    // heading of C is row 4, and c0 and c1 are rows 5 and 6. It is declared after c and so
    // destroyed before it.
    VirtualDataSource withC { "data://a,data://c" };
    withC.addSource (a.get(), false);
    withC.addSource (c.get(), false);

    withC.setAvailable (5, false);
    EXPECT_FALSE (c->isAvailable (0));
    EXPECT_FALSE (withC.isAvailable (5));
    EXPECT_TRUE (withC.isAvailable (6));
    EXPECT_TRUE (withC.isAvailable (4)); // heading
    EXPECT_TRUE (withC.isAvailable (50)); // past the end
    // Out of range is not treated alike at both ends: rows past the end count as available,
    // negative rows do not.
    EXPECT_FALSE (withC.isAvailable (-1));

    withC.setAvailable (4, false); // heading: nothing
    EXPECT_TRUE (withC.isAvailable (4));

    withC.clearAvailability();
    EXPECT_TRUE (withC.isAvailable (5));
}

TEST (VirtualDataSource, MultipleSelectionDependsOnTheMembers)
{
    auto single = makeSource ("data://single", { "x" }, 0);
    auto multiple = makeSource ("data://multiple", { "y" }, 1);

    VirtualDataSource empty { "none" };
    EXPECT_FALSE (empty.isMultipleSelection());
    EXPECT_EQ (empty.getNumEntries(), 0);
    EXPECT_EQ (empty.getFirstSelectedIndex(), -1);

    VirtualDataSource one { "data://single" };
    one.addSource (single.get(), false);
    EXPECT_FALSE (one.isMultipleSelection());

    VirtualDataSource oneMultiple { "data://multiple" };
    oneMultiple.addSource (multiple.get(), false);
    EXPECT_TRUE (oneMultiple.isMultipleSelection());

    // Two members make the selection multiple even if each allows just one item, since each keeps
    // a selection of its own. The same source added twice counts as two members.
    VirtualDataSource two { "data://single,data://single" };
    two.addSource (single.get(), false);
    two.addSource (single.get(), false);
    EXPECT_TRUE (two.isMultipleSelection());
}

TEST_F (VirtualDataSourceTest, NeitherPersistentNorWritten)
{
    virtualSource.setPersistent (true);
    EXPECT_FALSE (virtualSource.isPersistent());
    EXPECT_TRUE (virtualSource.writeXml (false, false).isEmpty());
    // The XML comes from a real source with three items, so a refusal must come from the virtual
    // source itself; the row count below shows that nothing was taken over.
    EXPECT_FALSE (virtualSource.readXml (a->writeXml (false, true)));
    EXPECT_EQ (virtualSource.getNumEntries(), 7);
}

TEST_F (VirtualDataSourceTest, ClearEmptiesEveryMember)
{
    virtualSource.clear();
    EXPECT_EQ (a->getNumEntries(), 0);
    EXPECT_EQ (b->getNumEntries(), 0);
    // Clearing empties the members themselves but leaves them in the list, so their two heading
    // rows remain.
    EXPECT_EQ (virtualSource.getNumEntries(), 2);
}

TEST_F (VirtualDataSourceTest, RemovingMembersStopsListeningAndPostsNothing)
{
    CountingListener listener;
    virtualSource.addListener (listener, false);
    // Messages already under way are delivered first, so that a later rise in the count could only
    // come from the removals or from the members removed.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    const int before = listener.dataCalls;

    virtualSource.removeSource ("data://a");
    EXPECT_EQ (virtualSource.getSources(), std::vector<DataSourceBase*> { b.get() });
    // The link is cut on both sides: the member leaves the list, and the virtual source leaves the
    // member's listeners, so a's next post has nobody to relay it.
    EXPECT_TRUE (a->getListeners().empty());
    a->postDataChanged();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (listener.dataCalls, before);
    EXPECT_EQ (virtualSource.getNumEntries(), 3);

    virtualSource.removeAllSources();
    EXPECT_EQ (virtualSource.getNumEntries(), 0);
    b->postDataChanged();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (listener.dataCalls, before);
    virtualSource.removeListener (listener);
}

TEST_F (VirtualDataSourceTest, MemberChangesAreRelayedOnePostLater)
{
    CountingListener listener;
    virtualSource.addListener (listener, false);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    listener.dataCalls = 0;

    b->postDataChanged();
    // b posts to the virtual source, which then posts to its own listeners. The news therefore
    // needs a second round of messages, and the test pumps until it arrives.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.dataCalls == 1; }));

    a->setSelected (1, true, true);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.selectionCalls == 1; }));

    b->setAvailable (0, false);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.availabilityCalls == 1; }));
    virtualSource.removeListener (listener);
}

TEST_F (VirtualDataSourceTest, SelectingThroughTheVirtualSourceIsAnnouncedTwice)
{
    CountingListener listener;
    virtualSource.addListener (listener, false);
    ASSERT_TRUE (virtualSource.setSelected (6, true, true));
    // Once by the virtual source, once relayed from b.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.selectionCalls == 2; }));
    // One more flush gives a third announcement the chance to arrive before the exact count is
    // checked.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (listener.selectionCalls, 2);
    virtualSource.removeListener (listener);
}

TEST_F (VirtualDataSourceTest, AddingWithNotifyAnnouncesDataAndSelection)
{
    CountingListener listener;
    virtualSource.addListener (listener, false);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    listener.dataCalls = 0;

    auto c = makeSource ("data://c", { "c0" });
    virtualSource.addSource (c.get(), true);
    // One relayed from listening to c, one of its own.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.dataCalls == 2 && listener.selectionCalls == 1; }));
    virtualSource.removeListener (listener);
}

TEST_F (VirtualDataSourceTest, NullMembersAreIgnored)
{
    virtualSource.addSource (nullptr, true);
    EXPECT_EQ (virtualSource.getSources().size(), 2u);
}

TEST_F (VirtualDataSourceTest, AMemberDeletedWhileRegisteredLeavesTheList)
{
    auto& registry = DataSourceRegistry::getInstance();
    registry.registerDataSource (*b);
    CountingListener listener;
    virtualSource.addListener (listener, false);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    const int dataBefore = listener.dataCalls, selectionBefore = listener.selectionCalls;

    // Deleting a source that is still registered takes it out of the list at once, before any
    // message is pumped. No successor is expected, so 4 rows remain, the heading and items of A,
    // and listeners hear nothing.
    b.reset();
    EXPECT_EQ (virtualSource.getSources(), std::vector<DataSourceBase*> { a.get() });
    EXPECT_EQ (virtualSource.getNumEntries(), 4);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (listener.dataCalls, dataBefore);
    EXPECT_EQ (listener.selectionCalls, selectionBefore);
    virtualSource.removeListener (listener);
}

TEST_F (VirtualDataSourceTest, AMemberUnregisteredThenDeletedIsFollowedToItsSuccessor)
{
    auto& registry = DataSourceRegistry::getInstance();
    registry.registerDataSource (*b);
    registry.unregisterSource (*b);
    b.reset();

    // The placeholder for b's URI stands in: an empty member with its heading.
    auto* placeholder = registry.findDataSource ("data://b");
    ASSERT_NE (placeholder, nullptr);
    EXPECT_TRUE (registry.isPlaceholder (*placeholder));
    EXPECT_EQ (virtualSource.getSources(), (std::vector<DataSourceBase*> { a.get(), placeholder }));
    EXPECT_EQ (virtualSource.getNumEntries(), 5);

    auto successor = makeSource ("data://b", { "n0", "n1", "n2" });
    registry.registerDataSource (*successor);
    EXPECT_EQ (virtualSource.getSources(), (std::vector<DataSourceBase*> { a.get(), successor.get() }));
    // The successor takes the same place in the list: heading at row 4, then n0, n1 and n2 at rows
    // 5 to 7.
    EXPECT_EQ (virtualSource.getValue (7, "default"), "n2");

    CountingListener listener;
    virtualSource.addListener (listener, false);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    listener.selectionCalls = 0;
    // A selection in the successor must be announced too, which shows that the virtual source
    // listens to it and does not merely point to it.
    successor->setSelected (2, true, true);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.selectionCalls == 1; }));
    EXPECT_EQ (virtualSource.getFirstSelectedIndex(), 7);
    virtualSource.removeListener (listener);
    // The successor is local to this test and is destroyed before TearDown runs, so the members
    // are let go while it still exists.
    virtualSource.removeAllSources();
}

TEST_F (VirtualDataSourceTest, APlaceholderMemberGoingWithTheRegistryLeavesWithoutANewRegistry)
{
    auto& placeholder = DataSourceRegistry::getInstance().getDataSource ("data://later");
    virtualSource.addSource (&placeholder, false);
    ASSERT_EQ (virtualSource.getSources().size(), 3u);

    // The placeholder belongs to the registry and goes with it. Dropping it from the list must not
    // ask for the registry in a way that creates a new one, which the next check makes sure of
    // before anything else runs.
    DataSourceRegistry::deleteInstance();
    EXPECT_EQ (DataSourceRegistry::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (virtualSource.getSources(), (std::vector<DataSourceBase*> { a.get(), b.get() }));
}

TEST_F (VirtualDataSourceTest, DeletingTheVirtualSourceLetsGoOfItsMembers)
{
    CountingListener widget;
    {
        VirtualDataSource owned { "data://a,data://b" };
        owned.addSource (a.get(), false);
        owned.addSource (b.get(), false);
        owned.addListener (widget, false);
        // Both the fixture's virtual source and this one listen to a, hence two listeners.
        EXPECT_EQ (a->getListeners().size(), 2u);
    }
    EXPECT_EQ (a->getListeners().size(), 1u); // only the fixture's virtual source remains
    // The virtual source also clears the link held by its own listener, so the listener is not
    // left pointing to a deleted source.
    EXPECT_EQ (widget.getDataSource(), nullptr);
}

TEST_F (VirtualDataSourceTest, RowsAreReadOnAnotherThreadWhileMembersChange)
{
    // A script thread reads and selects rows while the message thread swaps members.
    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };
    std::thread reader ([&] {
        while (! stop.load())
        {
            // The count can be out of date by the next line, because the other thread adds and
            // removes c meanwhile. The loop also goes one row past it on purpose: a row that no
            // longer exists must read as the separator. The values are not compared, since they
            // depend on timing.
            const int count = virtualSource.getNumEntries();
            for (int row = 0; row <= count; ++row)
                (void) virtualSource.getValue (row, "default");
            (void) virtualSource.setSelected (1, true, false);
            (void) virtualSource.getSelection();
            ++rounds;
        }
    });
    auto c = makeSource ("data://c", { "c0", "c1" });
    for (int i = 0; i < 200; ++i)
    {
        virtualSource.addSource (c.get(), false);
        virtualSource.removeSource ("data://c");
    }
    // Without this wait the 200 swaps might finish before the reader completes even one round, and
    // the test would have exercised nothing at the same time.
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return rounds.load() > 0; }));
    // The flag is set before join, because the reader leaves its loop only when it sees it.
    stop = true;
    reader.join();
    EXPECT_EQ (virtualSource.getNumEntries(), 7);
    EXPECT_TRUE (c->getListeners().empty());
}
} // namespace sorvane_virtual_test
