/*
 * Checks how a DataSource keeps its entries, selection and availability marks in step, and which
 * notifications it posts as they change. A typical test fills a source, registers a
 * RecordingListener, acts on the source, reads the new state straight back, and then pumps the
 * message queue to compare the events heard. That order matters, because state is expected to
 * change at once while posted notifications wait for flushPostedMessages or pumpUntil. Tables of
 * cases drive the selection, availability, insertion and removal suites, and the single tests
 * after them cover lookup, editing, copying, threads and deletion.
 */
#include "skin/core/DataSource.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

namespace sorvane_data_source_test
{
using sorvane::DataSource;
using sorvane::DataSourceBase;
using sorvane::DataSourceListener;

/** Hears everything and writes it down in order. */
struct RecordingListener : DataSourceListener
{
    void dataSourceChanged (DataSourceBase&) override
    {
        ++dataCalls;
        events.push_back ("data");
    }
    void dataSourceSelectionChanged (DataSourceBase& source) override
    {
        ++selectionCalls;
        events.push_back ("selection");
        // Read from the source at delivery, not carried by the message, so several queued changes
        // can all report the newest selection.
        lastSelected = source.getFirstSelectedIndex();
        selectionThreadIsMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        // The hook runs last, after this call has been counted and recorded, so a hook that
        // changes the listener list cannot disturb the record.
        if (onSelection)
            onSelection();
    }
    void dataSourceAvailabilityChanged (DataSourceBase&) override
    {
        ++availabilityCalls;
        events.push_back ("availability");
    }
    void dataSourceEntryRemoved (DataSourceBase&, int index) override { events.push_back ("removed " + std::to_string (index)); }
    void dataSourceDeleted (DataSourceBase& source) override { goneUri = source.getName(); }

    // lastSelected starts at -2 because -1 is a real answer, meaning nothing selected; -2
    // therefore shows that no selection callback has run.
    int dataCalls = 0, selectionCalls = 0, availabilityCalls = 0, lastSelected = -2;
    bool selectionThreadIsMessageThread = false;
    std::vector<std::string> events;
    // Taken while the source is being deleted, so that its name can still be checked once the
    // source itself is gone.
    juce::String goneUri;
    std::function<void()> onSelection;
};

// The id goes in as an integer on purpose: the source is expected to keep it as text, which the
// value and search tests rely on.
juce::NamedValueSet makeEntry (const juce::String& text, int id)
{
    juce::NamedValueSet entry;
    entry.set ("default", text);
    entry.set ("id", id);
    return entry;
}

juce::String entryText (int i)
{
    return "entry" + juce::String (i);
}

// Ids are ten times the index, so an id cannot pass for an index: entry 2 reads "entry2" with id
// "20". Numbering starts at 0 on every call, whatever the source already holds. These additions
// are expected to post nothing.
void fill (DataSource& source, int count)
{
    for (int i = 0; i < count; ++i)
        source.addEntry (makeEntry (entryText (i), i * 10));
}

// The empty key passed to getValue stands for "default", so these are the texts given to
// makeEntry, in entry order.
std::vector<juce::String> textsOf (const DataSource& source)
{
    std::vector<juce::String> texts;
    for (int i = 0; i < source.getNumEntries(); ++i)
        texts.push_back (source.getValue (i, {}));
    return texts;
}

/** Selected and unavailable indexes, set without notifications. */
void prepare (DataSource& source, const std::vector<int>& selected, const std::vector<int>& unavailable)
{
    // Order counts for a single-selection source, where each selection replaces the one before and
    // the last index listed wins.
    for (int index : selected)
        source.setSelected (index, true, false);
    // setAvailable takes no notify flag and is expected to post on each call, which is why the
    // queue has to be drained below.
    for (int index : unavailable)
        source.setAvailable (index, false);
    // Delivered now, before a test's listener starts hearing.
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
}

// upTo may run past the last entry. The removal tests use this to catch a mark left behind beyond
// the shortened list; an index with no mark is expected to read as available.
std::vector<int> unavailableOf (const DataSource& source, int upTo)
{
    std::vector<int> indexes;
    for (int i = 0; i < upTo; ++i)
        if (! source.isAvailable (i))
            indexes.push_back (i);
    return indexes;
}

// Clears the record after copying it, so a second call returns only what was heard since the
// first. EXPECT is used because a gtest ASSERT cannot return from a function that has a result.
std::vector<std::string> eventsAfterDelivery (RecordingListener& listener)
{
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
    auto events = listener.events;
    listener.events.clear();
    return events;
}

TEST (DataSource, ANewSourceIsEmptyAndItsOwnRowIsASeparatorUntilItGetsAHeading)
{
    DataSource source ("data://new", 0, 0);
    EXPECT_EQ (source.getNumEntries(), 0);
    EXPECT_EQ (source.getFirstSelectedIndex(), -1);
    EXPECT_FALSE (source.isPersistent());
    // The source has a property set for itself, apart from its entries. Its text is "---" until a
    // heading is set, and then ">>>" followed by the heading.
    EXPECT_EQ (source.getProperties()["default"].toString(), "---");
    source.setHeadingText ("Fx");
    EXPECT_EQ (source.getProperties()["default"].toString(), ">>>Fx");
}

// One row of the selection table. selection and reportedSelected are separate because behaviour 2
// holds selected indexes while isSelected answers no for them.
struct SelectionCase
{
    const char* name;
    // 0 keeps one entry, 1 keeps several, and 2 keeps several but hides them from isSelected. 5
    // stands for a value outside these: it collects entries as 1 does, yet isMultipleSelection is
    // false.
    int behaviour;
    std::vector<std::pair<int, bool>> calls; // index, shouldSelect; all with notify
    // One answer per call, true when the call changed the selection rather than when the index was
    // valid.
    std::vector<bool> answers;
    std::vector<int> selection;
    std::vector<int> reportedSelected; // what isSelected says yes to
    bool multiple;
    std::vector<std::string> events;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failure would print the parameter as raw bytes.
void PrintTo (const SelectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class SelectionBehaviours : public ::testing::TestWithParam<SelectionCase>
{
};

TEST_P (SelectionBehaviours, SelectAnswersChangesAndPostsAsTheBehaviourSays)
{
    const auto& c = GetParam();
    DataSource source ("data://selection", c.behaviour, 0);
    fill (source, 4);
    RecordingListener listener;
    source.addListener (listener, false);

    std::vector<bool> answers;
    for (const auto& [index, select] : c.calls)
        answers.push_back (source.setSelected (index, select, true));

    EXPECT_EQ (answers, c.answers);
    EXPECT_EQ (source.getSelection(), c.selection);
    EXPECT_EQ (source.getFirstSelectedIndex(), c.selection.empty() ? -1 : c.selection.front());
    // Each of the four entries is checked, so an entry wrongly reported as selected fails as
    // surely as a missing one.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (source.isSelected (i), std::count (c.reportedSelected.begin(), c.reportedSelected.end(), i) == 1) << i;
    EXPECT_EQ (source.isMultipleSelection(), c.multiple);
    EXPECT_EQ (eventsAfterDelivery (listener), c.events);
    // The listener is declared after the source and so is destroyed before it; it is unregistered
    // first.
    source.removeListener (listener);
}

// In MultipleKeepsAll, selecting 0 and 2 and then deselecting 2 leaves { 0 } after three changes.
// HiddenIsHeldButNeverReported keeps { 1, 3 } and posts "availability" in place of "selection",
// though clearing with -1 posts "selection" even there. With four entries, index 4 is the first
// one outside. The name becomes part of the test name, so it must be unique in the suite and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (
    DataSource, SelectionBehaviours,
    ::testing::Values (
        SelectionCase { "SingleKeepsTheLast", 0, { { 2, true }, { 1, true } }, { true, true }, { 1 }, { 1 }, false, { "selection", "selection" } },
        SelectionCase { "SingleDeselectClears", 0, { { 2, true }, { 2, false } }, { true, true }, {}, {}, false, { "selection", "selection" } },
        SelectionCase { "SingleReselectIsNoChange", 0, { { 1, true }, { 1, true } }, { true, false }, { 1 }, { 1 }, false, { "selection" } },
        SelectionCase { "SingleDeselectUnselectedIsNoChange", 0, { { 1, true }, { 2, false } }, { true, false }, { 1 }, { 1 }, false, { "selection" } },
        SelectionCase { "MultipleKeepsAll", 1, { { 0, true }, { 2, true }, { 2, false } }, { true, true, true }, { 0 }, { 0 }, true, { "selection", "selection", "selection" } },
        SelectionCase { "HiddenIsHeldButNeverReported", 2, { { 1, true }, { 3, true } }, { true, true }, { 1, 3 }, {}, false, { "availability", "availability" } },
        SelectionCase { "OtherValueActsAsMultipleButSaysNot", 5, { { 0, true }, { 2, true } }, { true, true }, { 0, 2 }, { 0, 2 }, false, { "selection", "selection" } },
        SelectionCase { "MinusOneClears", 1, { { 0, true }, { 2, true }, { -1, true } }, { true, true, true }, {}, {}, true, { "selection", "selection", "selection" } },
        SelectionCase { "MinusOneClearsAHiddenSelectionAsASelectionChange", 2, { { 1, true }, { -1, true } }, { true, true }, {}, {}, false, { "availability", "selection" } },
        SelectionCase { "MinusOneOnNothingIsNoChange", 0, { { -1, true } }, { false }, {}, {}, false, {} },
        SelectionCase { "OutsideTheEntriesIsNoChange", 0, { { 7, true }, { 4, true } }, { false, false }, {}, {}, false, {} }),
    [] (const auto& info) { return std::string (info.param.name); });

// Behaviour 2 is used because its two calls would post different kinds of event, availability for
// the select and selection for the clear, so both are shown to stay quiet.
TEST (DataSource, SelectingWithoutNotifyPostsNothing)
{
    DataSource source ("data://quiet", 2, 0);
    fill (source, 3);
    RecordingListener listener;
    source.addListener (listener, false);
    EXPECT_TRUE (source.setSelected (1, true, false));
    EXPECT_TRUE (source.setSelected (-1, true, false));
    EXPECT_TRUE (eventsAfterDelivery (listener).empty());
    source.removeListener (listener);
}

struct AvailabilityCase
{
    const char* name;
    // 0 makes every entry available, 1 makes the selected ones unavailable, 2 does the same but
    // spares entry 0, and 3 follows the marks made by setAvailable. 7 stands for a value outside
    // these and acts as 0.
    int availability;
    int selection;
    std::vector<int> selected;
    std::vector<int> unavailable;
    std::vector<bool> available; // entries 0..4
};

void PrintTo (const AvailabilityCase& c, std::ostream* os)
{
    *os << c.name;
}

class AvailabilityBehaviours : public ::testing::TestWithParam<AvailabilityCase>
{
};

TEST_P (AvailabilityBehaviours, IsAvailableFollowsTheBehaviour)
{
    const auto& c = GetParam();
    // The constructor takes the selection behaviour first, while AvailabilityCase lists
    // availability first; swapping them here would still compile.
    DataSource source ("data://availability", c.selection, c.availability);
    fill (source, 5);
    prepare (source, c.selected, c.unavailable);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (source.isAvailable (i), c.available[(size_t) i]) << i;
}

// UnselectedAvailable selects 1 and 3 and marks 0: entry 0 stays available because marks count
// only under behaviour 3, while 1 and 3 do not. UnselectedAvailableExceptFirst selects 0 and 3,
// and only 3 becomes unavailable. A hidden selection still counts, although isSelected denies it.
INSTANTIATE_TEST_SUITE_P (
    DataSource, AvailabilityBehaviours,
    ::testing::Values (
        AvailabilityCase { "AllAvailable", 0, 1, { 1 }, { 2 }, { true, true, true, true, true } },
        AvailabilityCase { "UnselectedAvailable", 1, 1, { 1, 3 }, { 0 }, { true, false, true, false, true } },
        AvailabilityCase { "UnselectedAvailableReadsAHiddenSelection", 1, 2, { 1 }, {}, { true, false, true, true, true } },
        AvailabilityCase { "UnselectedAvailableExceptFirst", 2, 1, { 0, 3 }, {}, { true, true, true, false, true } },
        AvailabilityCase { "ExplicitAvailability", 3, 1, { 1 }, { 4 }, { true, true, true, true, false } },
        AvailabilityCase { "OtherValueActsAsAllAvailable", 7, 1, { 0 }, { 0 }, { true, true, true, true, true } }),
    [] (const auto& info) { return std::string (info.param.name); });

// Three posts are expected from three calls: the repeated setAvailable changes nothing but still
// posts, and clearAvailability posts once. This differs from setSelected, which stays silent when
// nothing changes.
TEST (DataSource, AvailabilityIsRecordedAndPostedEvenWithoutAChange)
{
    DataSource source ("data://explicit", 0, 3);
    fill (source, 5);
    RecordingListener listener;
    source.addListener (listener, false);
    source.setAvailable (4, false);
    source.setAvailable (4, false);
    EXPECT_FALSE (source.isAvailable (4));
    source.clearAvailability();
    EXPECT_TRUE (source.isAvailable (4));
    EXPECT_EQ (eventsAfterDelivery (listener), (std::vector<std::string> { "availability", "availability", "availability" }));
    source.removeListener (listener);
}

struct InsertCase
{
    const char* name;
    std::vector<int> selected, unavailable;
    int insertAt;
    // Where the entry should land, which insertEntry also returns. It differs from insertAt when
    // the request is negative or past the end: with five entries, both -1 and 9 give 5.
    int expectedIndex;
    std::vector<int> selectedAfter, unavailableAfter;
};

void PrintTo (const InsertCase& c, std::ostream* os)
{
    *os << c.name;
}

class InsertRenumbering : public ::testing::TestWithParam<InsertCase>
{
};

TEST_P (InsertRenumbering, TheSelectionAndTheUnavailableSetKeepTheirEntries)
{
    const auto& c = GetParam();
    // Multiple selection and explicit availability are chosen so that both index sets can hold
    // several entries and be read back.
    DataSource source ("data://insert", 1, 3);
    fill (source, 5);
    prepare (source, c.selected, c.unavailable);
    auto expectedTexts = textsOf (source);
    // Built before the insertion from the texts then present. An expectedIndex of 5 is the end
    // position, which is valid for insert.
    expectedTexts.insert (expectedTexts.begin() + c.expectedIndex, "new");
    RecordingListener listener;
    source.addListener (listener, false);

    EXPECT_EQ (source.insertEntry (makeEntry ("new", 99), c.insertAt, true), c.expectedIndex);

    EXPECT_EQ (textsOf (source), expectedTexts);
    EXPECT_EQ (source.getSelection(), c.selectedAfter);
    // Six is the five filled entries plus the new one.
    EXPECT_EQ (unavailableOf (source, 6), c.unavailableAfter);
    // Only a data event is expected, even when selected indexes moved up; removal, by contrast,
    // posts a selection event when they move.
    EXPECT_EQ (eventsAfterDelivery (listener), std::vector<std::string> { "data" });
    source.removeListener (listener);
}

// Indexes at or after the insertion point go up by one and lower ones stay. In AtOne, selection {
// 0, 1, 3 } becomes { 0, 2, 4 } and unavailable { 1, 3 } becomes { 2, 4 }. Appending moves
// nothing.
INSTANTIATE_TEST_SUITE_P (DataSource, InsertRenumbering,
                          ::testing::Values (InsertCase { "AtOne", { 0, 1, 3 }, { 1, 3 }, 1, 1, { 0, 2, 4 }, { 2, 4 } },
                                             InsertCase { "AtZero", { 0, 3 }, { 0 }, 0, 0, { 1, 4 }, { 1 } },
                                             InsertCase { "AtTheLastEntry", { 4 }, { 4 }, 4, 4, { 5 }, { 5 } },
                                             InsertCase { "NegativeAppends", { 0, 1, 3 }, { 3 }, -1, 5, { 0, 1, 3 }, { 3 } },
                                             InsertCase { "PastTheEndAppends", { 0, 4 }, { 2 }, 9, 5, { 0, 4 }, { 2 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

struct RemoveCase
{
    const char* name;
    int behaviour;
    int count;
    std::vector<int> selected, unavailable;
    int notSelectable; // the entry marked "selectableEntryType" false, -1 for none
    int removeAt;
    std::vector<int> selectedAfter, unavailableAfter;
    // Order is part of the check: data, then selection if its indexes changed, then the removal
    // with the index the entry had before it went.
    std::vector<std::string> events;
};

void PrintTo (const RemoveCase& c, std::ostream* os)
{
    *os << c.name;
}

class RemoveRenumbering : public ::testing::TestWithParam<RemoveCase>
{
};

TEST_P (RemoveRenumbering, TheSelectionAndTheUnavailableSetFollowTheirEntries)
{
    const auto& c = GetParam();
    DataSource source ("data://remove", c.behaviour, 3);
    fill (source, c.count);
    // Set before prepare and without notifying, so the mark is in place when the removal looks for
    // an entry to select.
    if (c.notSelectable >= 0)
        source.setValue (c.notSelectable, "selectableEntryType", "false", false);
    prepare (source, c.selected, c.unavailable);
    auto expectedTexts = textsOf (source);
    // An index outside the entries leaves the expected texts as they are, and erase would be
    // undefined for it.
    if (c.removeAt >= 0 && c.removeAt < c.count)
        expectedTexts.erase (expectedTexts.begin() + c.removeAt);
    RecordingListener listener;
    source.addListener (listener, false);

    source.removeEntry (c.removeAt, true);

    EXPECT_EQ (textsOf (source), expectedTexts);
    EXPECT_EQ (source.getSelection(), c.selectedAfter);
    // Scans the old count, one more than remains after a removal, so a stale mark on the former
    // last index would show up.
    EXPECT_EQ (unavailableOf (source, c.count), c.unavailableAfter);
    EXPECT_EQ (eventsAfterDelivery (listener), c.events);
    source.removeListener (listener);
}

// A single selection keeps its place when its own entry goes: removing 1 of four leaves 1
// selected, now the next entry. Removing the selected last entry, 2 of three, falls back to 1, or
// to nothing if entry 1 is not selectable. A multiple selection drops the removed index and shifts
// higher ones: { 0, 2 } without 0 becomes { 1 }.
INSTANTIATE_TEST_SUITE_P (
    DataSource, RemoveRenumbering,
    ::testing::Values (
        RemoveCase { "SingleLastSelectedMovesToTheNewLast", 0, 3, { 2 }, {}, -1, 2, { 1 }, {}, { "data", "selection", "removed 2" } },
        RemoveCase { "SingleNewLastNotSelectable", 0, 3, { 2 }, {}, 1, 2, {}, {}, { "data", "selection", "removed 2" } },
        RemoveCase { "SingleOnlyEntry", 0, 1, { 0 }, {}, -1, 0, {}, {}, { "data", "selection", "removed 0" } },
        RemoveCase { "SingleSelectedGoesToTheEntryTakingItsPlace", 0, 4, { 1 }, {}, -1, 1, { 1 }, {}, { "data", "selection", "removed 1" } },
        RemoveCase { "SingleSelectedAboveFollowsItsEntry", 0, 4, { 2 }, {}, -1, 0, { 1 }, {}, { "data", "selection", "removed 0" } },
        RemoveCase { "SingleSelectedBelowStays", 0, 4, { 0 }, {}, -1, 3, { 0 }, {}, { "data", "removed 3" } },
        RemoveCase { "MultipleDropsTheRemovedAndShiftsTheRest", 1, 4, { 0, 2 }, {}, -1, 0, { 1 }, {}, { "data", "selection", "removed 0" } },
        RemoveCase { "MultipleUnselectedRemoved", 1, 5, { 0, 3 }, { 1, 4 }, -1, 2, { 0, 2 }, { 1, 3 }, { "data", "selection", "removed 2" } },
        RemoveCase { "UnavailableRemovedIsDropped", 1, 4, {}, { 1, 2 }, -1, 1, {}, { 1 }, { "data", "removed 1" } },
        RemoveCase { "OutsideTheEntriesChangesNothing", 1, 3, { 1 }, { 2 }, -1, 5, { 1 }, { 2 }, {} }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (DataSource, ValuesAreReadAsTextWithAnEmptyKeyMeaningDefault)
{
    DataSource source ("data://values", 0, 0);
    fill (source, 3);
    juce::NamedValueSet flagged;
    flagged.set ("default", "flag");
    flagged.set ("userEditableEntryType", true);
    source.addEntry (flagged);

    EXPECT_EQ (source.getValue (0, {}), entryText (0));
    EXPECT_EQ (source.getValue (1, "default"), entryText (1));
    EXPECT_EQ (source.getValue (2, "id"), "20");
    // A JUCE boolean true turns into the text "1", not "true".
    EXPECT_EQ (source.getValue (3, "userEditableEntryType"), "1");
    EXPECT_TRUE (source.getEntry (2)["id"].isString()) << "kept as text";
    // There are four entries, so these indexes lie on both sides of the valid range 0 to 3. Reads
    // give empty values and the two handle getters give handles that test false, so callers must
    // check a handle before using it.
    for (int index : { -1, 5, 100 })
    {
        EXPECT_EQ (source.getValue (index, {}), juce::String()) << index;
        EXPECT_EQ (source.getEntry (index).size(), 0) << index;
        EXPECT_FALSE (source.getEntryForReading (index)) << index;
        EXPECT_FALSE (source.getEntryForEditing (index)) << index;
    }
    // A missing key reads the same as a bad index, so an empty text alone does not tell which one
    // was wrong.
    EXPECT_EQ (source.getValue (0, "missing"), juce::String());
}

TEST (DataSource, SearchesCompareWholeTextsCaseSensitively)
{
    DataSource source ("data://keys", 0, 0);
    // The id is the entry count before the addition, so it equals the new entry's index; the
    // second "D" has id 3.
    for (auto* key : { "C", "D", "d", "D" })
        source.addEntry (makeEntry (key, source.getNumEntries()));
    // "D" is at 1 and 3, and the lowest index wins.
    EXPECT_EQ (source.indexOfText ("D"), 1);
    EXPECT_EQ (source.indexOfText ("d"), 2);
    EXPECT_EQ (source.indexOfText ("C "), -1);
    EXPECT_TRUE (source.containsText ("C"));
    EXPECT_FALSE (source.containsText ("c"));
    EXPECT_EQ (source.indexOfProperty ("id", "3"), 3);
    // "30" must not match the stored "3", just as "C " above must not match "C": neither prefixes
    // nor trimmed texts count.
    EXPECT_EQ (source.indexOfProperty ("id", "30"), -1);

    EXPECT_TRUE (source.setSelectedByProperty ({}, "D", true, false));
    EXPECT_EQ (source.getSelection(), std::vector<int> { 1 });
    // The answer here means that an entry was found, unlike setSelected, which returns false when
    // the selection did not change.
    EXPECT_TRUE (source.setSelectedByProperty ("default", "D", true, false)) << "found, though already selected";
    EXPECT_FALSE (source.setSelectedByProperty ("default", "E", true, false));
    EXPECT_TRUE (source.setSelectedByProperty ("id", "1", false, false));
    EXPECT_EQ (source.getFirstSelectedIndex(), -1);
}

TEST (DataSource, EntriesAreReplacedAndEditedInPlace)
{
    DataSource source ("data://edit", 0, 0);
    fill (source, 2);
    RecordingListener listener;
    source.addListener (listener, false);

    EXPECT_TRUE (source.replaceEntry (1, makeEntry ("other", 7), true));
    // Index 2 is one past the end of two entries; replacing there is refused rather than treated
    // as an append.
    EXPECT_FALSE (source.replaceEntry (2, makeEntry ("none", 8), true));
    EXPECT_EQ (source.getValue (1, "id"), "7");
    EXPECT_TRUE (source.setValue (0, "iconUri", "icon.svg", true));
    // An empty key is refused for writing, although getValue reads it as "default".
    EXPECT_FALSE (source.setValue (0, {}, "x", true));
    EXPECT_FALSE (source.setValue (-1, "iconUri", "x", true));
    EXPECT_EQ (source.getValue (0, "iconUri"), "icon.svg");
    {
        // The inner block ends the handle's life before the source is called again. Edits made
        // through the handle post nothing, so postDataChanged supplies the third data event, and
        // the two refused calls add none.
        auto entry = source.getEntryForEditing (0);
        ASSERT_TRUE (entry);
        entry->set ("default", "edited");
    }
    source.postDataChanged();
    EXPECT_EQ (source.getValue (0, {}), "edited");
    EXPECT_EQ (source.getEntryForReading (1)->getWithDefault ("default", {}).toString(), "other");
    EXPECT_EQ (eventsAfterDelivery (listener), (std::vector<std::string> { "data", "data", "data" }));
    source.removeListener (listener);
}

TEST (DataSource, ClearPostsNothingAndClearEntriesPostsAChange)
{
    DataSource source ("data://clear", 1, 3);
    fill (source, 3);
    prepare (source, { 0, 2 }, { 1 });
    RecordingListener listener;
    source.addListener (listener, false);
    source.clear();
    EXPECT_EQ (source.getNumEntries(), 0);
    EXPECT_TRUE (source.getSelection().empty());
    // Explicit availability is in force, so this shows that clear dropped the mark on entry 1 as
    // well as the entries and the selection.
    EXPECT_TRUE (source.isAvailable (1));
    EXPECT_TRUE (eventsAfterDelivery (listener).empty());
    fill (source, 1);
    source.clearEntries (true);
    EXPECT_EQ (source.getNumEntries(), 0);
    EXPECT_EQ (eventsAfterDelivery (listener), std::vector<std::string> { "data" });
    source.removeListener (listener);
}

TEST (DataSource, ACopyTakesEntriesBehavioursAndPersistenceButNoSelection)
{
    DataSource original ("data://original", 1, 3);
    fill (original, 3);
    original.setPersistent (true);
    prepare (original, { 1 }, { 2 });
    DataSource copy ("data://copy", original);
    EXPECT_EQ (copy.getName(), "data://copy");
    EXPECT_EQ (textsOf (copy), textsOf (original));
    EXPECT_EQ (copy.getSelectionBehaviour(), 1);
    EXPECT_EQ (copy.getAvailabilityBehaviour(), 3);
    EXPECT_TRUE (copy.isPersistent());
    EXPECT_TRUE (copy.getSelection().empty());
    // The copy has availability behaviour 3 as well, so a mark carried over for entry 2 would make
    // this false.
    EXPECT_TRUE (copy.isAvailable (2));
}

TEST (DataSource, NotificationsArePostedOnlyWhenAsked)
{
    DataSource source ("data://notify", 0, 0);
    fill (source, 3);
    RecordingListener listener;
    // Passing true calls dataSourceChanged during addListener itself, which is why the count is 1
    // before anything is pumped.
    source.addListener (listener, true);
    EXPECT_EQ (listener.dataCalls, 1);
    EXPECT_EQ (listener.getDataSource(), &source);

    source.addEntry (makeEntry ("quiet", 1));
    source.setSelected (0, true, false);
    source.setSelected (2, true, true);
    // Still zero although the change was made on this thread: notifications go through the queue
    // and are not called directly.
    EXPECT_EQ (listener.selectionCalls, 0);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.selectionCalls == 1; }));
    EXPECT_EQ (listener.lastSelected, 2);
    source.postDataChanged();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.dataCalls == 2; }));
    // pumpUntil can stop as soon as its condition holds, so the flush afterwards lets any surplus
    // delivery arrive and be counted.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (listener.selectionCalls, 1);

    source.addListener (listener, false);
    source.postDataChanged();
    source.postDataChanged();
    // From 2 calls, two posts to one registration give 4. Merged posts would give 3, and a doubled
    // registration would give 6.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.dataCalls == 4; }));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (listener.dataCalls, 4) << "added twice, called once per post; posts are not merged";

    // One removal is enough even though the listener was added twice.
    source.removeListener (listener);
    EXPECT_EQ (listener.getDataSource(), nullptr);
    source.postDataChanged();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (listener.dataCalls, 4);
}

TEST (DataSource, ListenersChangedDuringADeliveryTakeEffectAfterIt)
{
    DataSource source ("data://changing", 0, 0);
    fill (source, 2);
    RecordingListener first, added;
    auto removed = std::make_unique<RecordingListener>();
    source.addListener (first, false);
    source.addListener (*removed, false);
    first.onSelection = [&]
    {
        source.addListener (added, false);
        // Unregistered and then destroyed while the source is still delivering; if the delivery
        // called this listener afterwards, it would touch freed memory.
        source.removeListener (*removed);
        removed.reset();
    };
    source.setSelected (1, true, true);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return first.selectionCalls == 1; }));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (removed, nullptr);
    EXPECT_EQ (added.selectionCalls, 0) << "added during the delivery: hears the next one";

    // The hook must go before the next delivery, since removed is now null and running it again
    // would dereference it.
    first.onSelection = nullptr;
    source.setSelected (0, true, true);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return added.selectionCalls == 1; }));
    EXPECT_EQ (first.selectionCalls, 2);
    source.removeListener (first);
    source.removeListener (added);
}

TEST (DataSource, SelectionFromAnotherThreadIsDeliveredOnTheMessageThread)
{
    DataSource source ("data://threads", 0, 0);
    fill (source, 8);
    RecordingListener listener;
    source.addListener (listener, false);
    std::thread control ([&] {
        for (int i = 0; i < 8; ++i)
            source.setSelected (i, true, true);
    });
    // This thread pumps nothing while it waits, so setSelected must not wait for delivery or the
    // join would never return. The eight changes are then delivered after the last one was made,
    // so lastSelected is 7.
    control.join();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.selectionCalls == 8; }));
    EXPECT_TRUE (listener.selectionThreadIsMessageThread);
    EXPECT_EQ (listener.lastSelected, 7);
    source.removeListener (listener);
}

TEST (DataSource, FirstChangesPostedFromTwoThreadsAtOnceAllArrive)
{
    // Fresh sources, each first posted to by two threads released together.
    constexpr int sourceCount = 32;
    std::vector<std::unique_ptr<DataSource>> sources;
    // Held by pointer so that a listener's address stays the same as the vector grows; the sources
    // are given references to them.
    std::vector<std::unique_ptr<RecordingListener>> listeners;
    for (int i = 0; i < sourceCount; ++i)
    {
        sources.push_back (std::make_unique<DataSource> ("data://first" + juce::String (i), 0, 0));
        listeners.push_back (std::make_unique<RecordingListener>());
        sources.back()->addListener (*listeners.back(), false);
    }
    std::atomic<int> ready { 0 };
    const auto poster = [&] {
        for (int round = 1; round <= sourceCount; ++round)
        {
            ++ready;
            // Both threads meet here each round: ready must reach 2 in round 1, 4 in round 2, and
            // so on. The counter is never reset, so a thread that is already in the next round
            // only raises it and cannot trap the slower one.
            while (ready.load() < 2 * round)
                std::this_thread::yield();
            sources[(size_t) round - 1]->postDataChanged();
        }
    };
    std::thread first (poster);
    std::thread second (poster);
    first.join();
    second.join();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] {
        // Each source gets one post from each thread, and posts are not merged, so a lost first
        // post would leave a count at 1 and the wait would fail.
        return std::all_of (listeners.begin(), listeners.end(), [] (const auto& l) { return l->dataCalls == 2; });
    }));
    for (int i = 0; i < sourceCount; ++i)
        sources[(size_t) i]->removeListener (*listeners[(size_t) i]);
}

TEST (DataSource, DeletionTellsEveryListenerAndDropsPendingChanges)
{
    // Declared outside the block so that they outlive the source and can be examined after its
    // destructor has run.
    RecordingListener first, second;
    {
        DataSource source ("data://going", 0, 0);
        fill (source, 2);
        source.addListener (first, false);
        source.addListener (second, false);
        // Posted but not pumped, so the change is still pending when the block ends and the source
        // is destroyed.
        source.setSelected (1, true, true);
    }
    for (auto* listener : { &first, &second })
    {
        EXPECT_EQ (listener->goneUri, "data://going");
        EXPECT_EQ (listener->getDataSource(), nullptr);
    }
    // Gives the pending message its chance to run; the zero count below means something only after
    // this.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (first.selectionCalls + second.selectionCalls, 0);
}
} // namespace sorvane_data_source_test
