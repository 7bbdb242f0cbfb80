/*
 * Exercises MidiMappingTableModel, which collects distinct MIDI events as rows and lets a row
 * carry one event name. The fixture attaches a listener to a fresh table for every test, feeds it
 * events built by `controller` and `note`, and reads the rows back as short texts. Events added on
 * the test's own thread can be read back directly; those added on a second thread are waited for
 * by running the message loop. Change notices are asynchronous, so a test that counts them flushes
 * the queue first.
 */
#include "midi/devices/MidiMappingTableModel.h"

#include "midi/devices/tests/MidiMappingTestSupport.h"
#include "testing/AllocationCounter.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

namespace midi_mapping_testing
{
namespace table_model_tests
{
using midi::MidiMappingTableModel;

struct ChangeLog : public midi::MidiMappingTableModelListener
{
    void tableChanged (MidiMappingTableModel*) override
    {
        ++count;
        // And-ed with the earlier value: one call from another thread leaves the flag false for
        // good.
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }
    int count = 0;
    // Starts true, so it proves something only together with a count of at least 1.
    bool onMessageThread = true;
};

class MidiMappingTableModelTest : public ::testing::Test
{
protected:
    void SetUp() override { table.addListener (&changes); }
    // `changes` is declared after `table` and so is destroyed first; it has to leave the table
    // here, while both still exist.
    void TearDown() override { table.removeListener (&changes); }

    // Turns the rows into texts that compare in one step. Controller 7 on channel 1 reads "CC7
    // CH1"; note 60 reads "N3C CH1", as 60 is 3C in hexadecimal.
    juce::StringArray rows()
    {
        juce::StringArray texts;
        for (int i = 0; i < table.getNumRows(); ++i)
        {
            juce::String text;
            table.getEvent (i)->getShortText (text, false);
            texts.add (text);
        }
        return texts;
    }

    // Replaces the whole list of names. Clearing the names also drops the assignments, so call
    // this before `assign`.
    void names (std::initializer_list<const char*> eventNames)
    {
        table.clearEventNames();
        for (auto* name : eventNames)
            table.addEventName (name);
    }

    MidiMappingTableModel table;
    ChangeLog changes;
};

// The value is not part of an event's key: controller 7 at 65, 66 and 63 gives one row, and a
// note's release at velocity 0 falls on the row of its touch. The channel is part of it, so
// controller 7 on channels 1 and 2 gives two rows.
TEST_F (MidiMappingTableModelTest, EachEventKeyIsRecordedOnceAndOnlyWhileRecording)
{
    const struct
    {
        const char* name;
        std::vector<midi::MidiEvent> played;
        bool recording;
        juce::StringArray rows;
    } cases[] = {
        { "a turn and its repeats", { controller (1, 7, 65), controller (1, 7, 66), controller (1, 7, 63) }, true, { "CC7 CH1" } },
        { "touch, turns, release",
          { note (1, 60, 127), controller (1, 7, 65), controller (1, 7, 66), note (1, 60, 0) },
          true,
          { "N3C CH1", "CC7 CH1" } },
        { "same number, other channel", { controller (1, 7, 1), controller (2, 7, 1) }, true, { "CC7 CH1", "CC7 CH2" } },
        { "not recording", { controller (1, 7, 1), note (1, 60, 1) }, false, {} },
    };
    for (const auto& c : cases)
    {
        // One table serves all the cases, so the rows of the case before must go first.
        table.clearRows();
        table.setRecording (c.recording);
        for (const auto& event : c.played)
            table.addEvent (event);
        EXPECT_EQ (rows(), c.rows) << c.name;
    }
}

TEST_F (MidiMappingTableModelTest, ANameAssignedToARowLeavesAnyOtherRowAndTheTableIsCompleteWhenEveryNameHasOne)
{
    // No `setRecording` here: a new table records from the start. These rows 0, 1 and 2 stay for
    // all the cases; only names and assignments start anew.
    for (const auto& event : { note (1, 60, 127), controller (1, 7, 65), controller (1, 8, 65) })
        table.addEvent (event);
    // A name sits on one row at most, and a row holds one name. Touch on 0, Move on 1, then Move
    // on 0 leaves just { 0, Move }: row 1 lost its name and Touch has no row, so the table is
    // incomplete. Completeness asks for a row for every name, not a name for every row: two names
    // on three rows are enough.
    const struct
    {
        const char* name;
        std::vector<juce::String> eventNames;
        std::vector<std::pair<int, const char*>> assigned;
        std::map<int, juce::String> expected;
        bool complete;
    } cases[] = {
        { "nothing assigned", { "Touch", "Move" }, {}, {}, false },
        { "one of two", { "Touch", "Move" }, { { 0, "Touch" } }, { { 0, "Touch" } }, false },
        { "both", { "Touch", "Move" }, { { 0, "Touch" }, { 1, "Move" } }, { { 0, "Touch" }, { 1, "Move" } }, true },
        { "a name moved to the other row", { "Touch", "Move" }, { { 0, "Touch" }, { 1, "Move" }, { 0, "Move" } }, { { 0, "Move" } }, false },
        { "a row renamed", { "Touch", "Move" }, { { 0, "Touch" }, { 0, "Move" }, { 1, "Touch" } }, { { 0, "Move" }, { 1, "Touch" } }, true },
        { "three roles", { "Touch", "Move", "Move alt." }, { { 0, "Touch" }, { 1, "Move" } }, { { 0, "Touch" }, { 1, "Move" } }, false },
        { "an empty name", { "Move" }, { { 2, "" } }, { { 2, "" } }, false },
    };
    for (const auto& c : cases)
    {
        table.clearEventNames();
        for (const auto& name : c.eventNames)
            table.addEventName (name);
        // The order counts, since a later assignment can undo an earlier one.
        for (const auto& [row, name] : c.assigned)
            table.assign (row, name);
        EXPECT_EQ (table.getAssignments(), c.expected) << c.name;
        EXPECT_EQ (table.isComplete(), c.complete) << c.name;
    }
}

TEST_F (MidiMappingTableModelTest, TheEventOfANameIsACopyOfItsRowsEvent)
{
    table.addEvent (note (1, 60, 127));
    table.addEvent (controller (1, 7, 65));
    names ({ "Touch", "Move" });
    // Row 1 is the controller, so getting the note of row 0 back would show a lookup by the wrong
    // row. Move is a known name without a row and gives an empty optional.
    table.assign (1, "Touch");
    const auto touch = table.getEventForName ("Touch");
    ASSERT_TRUE (touch.has_value());
    EXPECT_EQ (touch->getKey(), controller (1, 7, 65).getKey());
    EXPECT_FALSE (table.getEventForName ("Move").has_value());
}

TEST_F (MidiMappingTableModelTest, ResetAndNewNamesClearTheAssignmentsAndTellTheListenersOnce)
{
    table.addEvent (note (1, 60, 127));
    table.addEvent (controller (1, 7, 65));
    names ({ "Touch", "Move" });
    table.assign (0, "Touch");
    table.assign (1, "Move");
    // Delivers the notices of the setup, so that the count below covers only what follows.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    ASSERT_TRUE (table.isComplete());

    changes.count = 0;
    table.clearRows();
    EXPECT_EQ (table.getNumRows(), 0);
    EXPECT_TRUE (table.getAssignments().empty());
    EXPECT_FALSE (table.isComplete());
    // Falls between the clearing and the flush, so both changes share a single notice.
    table.addEvent (controller (1, 9, 1));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (changes.count, 1) << "one asynchronous update";
    EXPECT_EQ (rows(), juce::StringArray ("CC9 CH1")) << "the next events fill it anew";

    table.assign (0, "Touch");
    // The same names again still clear the assignment made on the line above.
    names ({ "Touch", "Move" });
    EXPECT_TRUE (table.getAssignments().empty());
}

TEST_F (MidiMappingTableModelTest, EventsFromTheDevicesThreadReachTheTableAndItsListenersOnTheMessageThread)
{
    std::thread device ([this] {
        // 80 events but three keys: controller 7 with values 64 to 66 is one row, notes 60 and 61
        // are two more. The first turns bring them in the order CC7, N3C, N3D, which the rows
        // keep.
        for (int turn = 0; turn < 40; ++turn)
        {
            table.addEvent (controller (1, 7, 64 + turn % 3));
            table.addEvent (note (1, 60 + turn % 2, 127));
        }
    });
    // The message thread draws meanwhile.
    juce::Image image (juce::Image::RGB, 100, 20, true);
    juce::Graphics g (image);
    // Asks for rows 0 to 2 whether or not they have arrived, so painting must cope with a row that
    // does not exist yet.
    for (int i = 0; i < 200; ++i)
        for (int row = 0; row < 3; ++row)
            table.paintCell (g, row, 2, 100, 20, false);
    device.join();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return table.getNumRows() == 3; }));
    EXPECT_EQ (rows(), juce::StringArray ("CC7 CH1", "N3C CH1", "N3D CH1"));
    // Notices may merge, so their number depends on timing and only a lower bound holds.
    EXPECT_GE (changes.count, 1);
    EXPECT_TRUE (changes.onMessageThread);
}

TEST_F (MidiMappingTableModelTest, TheDevicesThreadHandsEventsOverWithoutTakingMemory)
{
    // Built before the thread starts, which keeps the vector's own memory out of the count.
    const std::vector<midi::MidiEvent> played { note (1, 60, 127), controller (1, 7, 65), controller (1, 7, 66), note (1, 60, 0) };
    // Starts at -1, so a count that was never stored cannot pass for zero.
    long allocations = -1;
    std::thread device ([&] {
        // The first event posts the update, which is JUCE's message queue's business;
        // the copies into the table's slots take nothing.
        table.addEvent (controller (1, 1, 1));
        const quelbrane_testing::AllocationCounter counter;
        for (const auto& event : played)
            table.addEvent (event);
        allocations = counter.count();
    });
    device.join();
    EXPECT_EQ (allocations, 0);
    // Five events with three keys: controller 1, note 60 and controller 7.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return table.getNumRows() == 3; }));
}

TEST_F (MidiMappingTableModelTest, CellsShowTheRowNumberAndTheEventsShortTextInTheTablesColours)
{
    table.addEvent (controller (1, 7, 65));
    const juce::Colour background (21, 21, 21), ink (198, 206, 217);
    const struct
    {
        int column;
        bool text;
    } cases[] = { { 1, true }, { 2, true }, { 3, false } };
    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::RGB, 100, 20, true);
        {
            // The inner scope ends the Graphics before the pixels are read, so that all drawing
            // has reached the image.
            juce::Graphics g (image);
            table.paintRowBackground (g, 0, 100, 20, false);
            table.paintCell (g, 0, c.column, 100, 20, false);
        }
        int inked = 0, other = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 100; ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                // Smoothed glyph edges match neither colour and land in `other`. That is fine for
                // the text columns, while column 3 must have none.
                if (pixel == ink)
                    ++inked;
                else if (pixel != background)
                    ++other;
            }
        EXPECT_EQ (inked > 0, c.text) << "column " << c.column;
        if (! c.text)
        {
            EXPECT_EQ (other, 0) << "column " << c.column << ": the background only";
        }
        // Left-aligned: nothing drawn in the right half of a wide cell.
        for (int y = 0; y < 20; ++y)
            for (int x = 60; x < 100; ++x)
                EXPECT_EQ (image.getPixelAt (x, y), background) << "column " << c.column << " at " << x << "," << y;
    }
}

TEST_F (MidiMappingTableModelTest, TheControlColumnIsANewComboBoxOfTheEventNamesNamedByTheRow)
{
    table.addEvent (note (1, 60, 127));
    table.addEvent (controller (1, 7, 65));
    names ({ "Touch", "Move", "Move alt." });
    table.assign (1, "Move");

    EXPECT_EQ (table.refreshComponentForCell (1, 2, false, nullptr), nullptr);
    // The call takes over the component it is given and deletes it, so no owning pointer is kept
    // here; the SafePointer turns null when that happens.
    juce::Component::SafePointer<juce::Component> old (new juce::Label());
    std::unique_ptr<juce::Component> cell (table.refreshComponentForCell (1, 3, false, old.getComponent()));
    EXPECT_EQ (old.getComponent(), nullptr) << "the old component is deleted";
    auto* box = dynamic_cast<juce::ComboBox*> (cell.get());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "1");
    ASSERT_EQ (box->getNumItems(), 3);
    // Item ids start at 1 because a JUCE ComboBox uses 0 for "nothing selected".
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (box->getItemId (i), i + 1);
    EXPECT_EQ (box->getItemText (2), "Move alt.");
    EXPECT_EQ (box->getSelectedItemIndex(), 1);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

    // The user picks a name: it moves to this row.
    std::unique_ptr<juce::Component> first (table.refreshComponentForCell (0, 3, false, nullptr));
    auto* firstBox = dynamic_cast<juce::ComboBox*> (first.get());
    ASSERT_NE (firstBox, nullptr);
    // Row 0 has no name yet, which the box shows as index -1.
    EXPECT_EQ (firstBox->getSelectedItemIndex(), -1);
    // The synchronous notification makes the assignment visible on the next line. Index 1 is Move,
    // which leaves row 1 for row 0.
    firstBox->setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (table.getAssignments(), (std::map<int, juce::String> { { 0, "Move" } }));
}
} // namespace table_model_tests
} // namespace midi_mapping_testing
