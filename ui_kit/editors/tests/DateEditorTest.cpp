/*
 * Checks the date editors from binding a value to storing the chosen day, without a real menu on
 * screen. A test binds a value with edit and calls showPopup; the overridden runCalendarMenu then
 * hands the open calendar to a script that picks a day, browses, changes the value or deletes the
 * editor. When showPopup returns, the test compares the value's type and payload, and often the
 * logged listener calls, with what the script did. Further tests cover the keys that open the
 * pop-up, the painted face and the registration of the editors with their types.
 */
#include "foundation/trelm/BuiltinTypes.h"
#include "foundation/trelm/UnitTypes.h"
#include "ui_kit/editors/DateEditor.h"
#include "ui_kit/editors/ValueTypeFacets.h"
#include "ui_kit/tests/KitTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using core::Ref;
using kelt::calendarDate;
using kit_testing::clickDay;
using kit_testing::sameDay;
using trelm::DateAndTimeType;
using trelm::DateType;
using trelm::Value;
using trelm::ValuePayload;

namespace
{
// The pop-up's menu replaced by a script that acts on the open calendar, so the
// editor's flow runs without a modal loop.
template <typename Editor>
struct ScriptedEditor : Editor
{
    // Returning from here stands for the menu closing, so all that a script does happens while the
    // pop-up counts as open.
    void runCalendarMenu (kelt::CalendarComponent& calendar) override
    {
        // Counted before the script runs, because the object may be gone afterwards; no member is
        // touched after the call.
        ++menus;
        // A copy: the script may delete the editor and with it this member.
        const auto script = duringMenu;
        // With no script set, the menu closes at once without a choice. Calling an empty
        // std::function would throw.
        if (script)
            script (calendar);
    }
    std::function<void (kelt::CalendarComponent&)> duringMenu;
    int menus = 0;
};

Ref<Value> timeValue (const trelm::Type& type, juce::int64 millis)
{
    ValuePayload p;
    p.setInt64 (millis);
    return Ref<Value> (new Value (type, p));
}

// Keeps the order of the notifications as well as their number, so a test can tell a type change
// followed by a value change from a value change alone. It has to be removed from the value before
// it goes out of scope, since the value was given its address.
struct ValueLog : trelm::ValueListener
{
    void valueTypeChanged (Value*) override { calls.add ("type"); }
    void valueChanged (Value*) override { calls.add ("value"); }
    juce::StringArray calls;
};
} // namespace

TEST (DateEditors, EditOnlyTheirOwnTypeOrAnUndefinedValueAndLeaveOthersUntouched)
{
    struct Case
    {
        const char* name;
        Ref<Value> value;
        bool dateEditor, dateAndTimeEditor;
    };
    const Case cases[] = {
        { "date", timeValue (DateType::instance(), 1700000000000), true, false },
        { "date and time", timeValue (DateAndTimeType::instance(), 1700000000000), false, true },
        { "undefined", Ref<Value> (new Value()), true, true },
        { "time", timeValue (trelm::TimeType::instance(), 1700000000000), false, false },
        { "int64", Ref<Value> (new Value (int64_t (1700000000000))), false, false },
        { "string", Ref<Value> (new Value (juce::String ("2024-05-01"))), false, false },
        { "bool", Ref<Value> (new Value (true)), false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A copy taken before either editor sees the value, to compare with after both have
        // refused it.
        const Value before (*c.value);
        ValueLog log;
        c.value->addValueListener (&log);
        ScriptedEditor<trelm::DateEditor> date;
        ScriptedEditor<trelm::DateAndTimeEditor> dateAndTime;
        // Months count from 0, so this picks 3 March 2021. If a refusing editor did open its
        // calendar, the pick would try to overwrite the value and show up in the checks below.
        const auto pick = [] (kelt::CalendarComponent& cal) { cal.showDate (calendarDate (2021, 2, 3), true); };
        date.duringMenu = pick;
        dateAndTime.duringMenu = pick;

        EXPECT_EQ (c.dateEditor, date.edit (c.value));
        EXPECT_EQ (c.dateAndTimeEditor, dateAndTime.edit (c.value));
        // The pop-up is opened just on an editor that refused the value, to show that a refusal
        // leaves it with nothing to write to.
        if (! c.dateEditor)
            date.showPopup();
        if (! c.dateAndTimeEditor)
            dateAndTime.showPopup();
        if (! c.dateEditor && ! c.dateAndTimeEditor)
        {
            EXPECT_EQ (0, date.menus + dateAndTime.menus);
            EXPECT_EQ (before.getType(), c.value->getType());
            EXPECT_TRUE (before == *c.value);
            EXPECT_TRUE (log.calls.isEmpty());
        }
        c.value->removeValueListener (&log);
    }
}

TEST (DateEditors, TheCalendarOpensOnTheValuesDayOrOnTodayForNone)
{
    const auto today = juce::Time::getCurrentTime();
    struct Case
    {
        const char* name;
        Ref<Value> value;
        juce::Time expected;
    };
    // A payload of 0 means no date rather than 1 January 1970, so it opens on today just as an
    // undefined value does.
    const Case cases[] = {
        { "a date", timeValue (DateType::instance(), calendarDate (2019, 7, 20).toMilliseconds()), calendarDate (2019, 7, 20) },
        { "zero", timeValue (DateType::instance(), 0), today },
        { "undefined", Ref<Value> (new Value()), today },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptedEditor<trelm::DateEditor> editor;
        juce::Time shownSelected, shownMonth;
        // The calendar can be reached through the editor only while the menu runs, so the script
        // copies what it shows into locals that are checked after showPopup has returned.
        editor.duringMenu = [&] (kelt::CalendarComponent& cal) {
            EXPECT_EQ (&cal, editor.getOpenCalendar());
            shownSelected = cal.getSelectedDate();
            shownMonth = cal.getShownMonth();
        };
        ASSERT_TRUE (editor.edit (c.value));
        editor.showPopup();
        EXPECT_EQ (1, editor.menus);
        EXPECT_EQ (nullptr, editor.getOpenCalendar());
        EXPECT_TRUE (sameDay (c.expected, shownSelected));
        EXPECT_EQ (c.expected.getMonth(), shownMonth.getMonth());
        EXPECT_EQ (c.expected.getYear(), shownMonth.getYear());
    }
}

TEST (DateEditors, AChosenDayIsStoredAtNoonLocalInTheEditorsTypeAndPrintsAsThatDay)
{
    struct Case
    {
        bool dateAndTime;
        juce::Time start; // the time first held; null for an undefined value
        juce::Time chosen;
    };
    // The 1969 row stores a negative count of milliseconds, since the day lies before the epoch.
    // In the fourth row 15 May 2024 08:30:17.250 becomes 3 May 2024 12:00: the old time of day is
    // not carried over.
    const Case cases[] = {
        { false, calendarDate (2024, 4, 15), calendarDate (2024, 1, 29) },                // a leap day
        { false, calendarDate (2023, 11, 31), calendarDate (2024, 0, 1) },                // across the year
        { false, juce::Time(), calendarDate (1969, 6, 20) },                              // before 1970
        { true, juce::Time (2024, 4, 15, 8, 30, 17, 250, true), calendarDate (2024, 4, 3) }, // any time becomes noon
        { true, juce::Time(), calendarDate (2040, 5, 30) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen.formatted ("%Y-%m-%d"));
        // The cast gives both branches the base class as their common type. The reference still
        // names the type's single instance, whose address is compared with getType below.
        const trelm::Type& type = c.dateAndTime ? static_cast<const trelm::Type&> (DateAndTimeType::instance())
                                                : DateType::instance();
        // A default juce::Time is 0 milliseconds, which here marks the rows that start from an
        // undefined value.
        auto value = c.start.toMilliseconds() != 0 ? timeValue (type, c.start.toMilliseconds()) : Ref<Value> (new Value());
        ValueLog log;
        value->addValueListener (&log);

        std::unique_ptr<trelm::DateEditorBase> editor;
        const auto choose = [&] (kelt::CalendarComponent& cal) {
            // Brings the month of the chosen day into view first, for example February when the
            // value is in May. Passing false chooses nothing, so the click alone makes the choice.
            cal.showDate (calendarDate (c.chosen.getYear(), c.chosen.getMonth(), 1), false);
            clickDay (cal, c.chosen);
        };
        if (c.dateAndTime)
        {
            auto e = std::make_unique<ScriptedEditor<trelm::DateAndTimeEditor>>();
            // The script is set before the move, because duringMenu cannot be reached through the
            // base class pointer.
            e->duringMenu = choose;
            editor = std::move (e);
        }
        else
        {
            auto e = std::make_unique<ScriptedEditor<trelm::DateEditor>>();
            e->duringMenu = choose;
            editor = std::move (e);
        }
        ASSERT_TRUE (editor->edit (value));
        editor->showPopup();

        EXPECT_EQ (&type, value->getType());
        const juce::Time stored (value->getPayload().getInt64());
        EXPECT_TRUE (sameDay (c.chosen, stored));
        // Compares the full millisecond count, so leftover seconds or milliseconds such as the
        // 17.250 of the fourth row would fail here.
        EXPECT_EQ (calendarDate (c.chosen.getYear(), c.chosen.getMonth(), c.chosen.getDayOfMonth()), stored);
        EXPECT_EQ (12, stored.getHours());
        EXPECT_EQ (0, stored.getMinutes());
        // Any text from the first dash on is cut off, so one comparison serves both types: what is
        // left has to be the date alone.
        EXPECT_EQ (c.chosen.toString (true, false), type.prettyPrint (value->getPayload()).upToFirstOccurrenceOf ("-", false, false));
        // An undefined value first takes on the editor's type and then its payload, giving two
        // calls. A value that already has the type reports one, which also shows that a choice is
        // written once.
        const auto expectedLog = c.start.toMilliseconds() != 0 ? juce::StringArray { "value" }
                                                               : juce::StringArray { "type", "value" };
        EXPECT_EQ (expectedLog, log.calls);
        value->removeValueListener (&log);
    }
}

TEST (DateEditors, ClosingWithoutAChoiceWritesNothing)
{
    const auto start = juce::Time (2024, 4, 15, 8, 30, 0, 0, true).toMilliseconds();
    auto value = timeValue (DateAndTimeType::instance(), start);
    ValueLog log;
    value->addValueListener (&log);
    ScriptedEditor<trelm::DateAndTimeEditor> editor;
    editor.duringMenu = [] (kelt::CalendarComponent& cal) { cal.setMonth (1); }; // browsed, nothing chosen
    ASSERT_TRUE (editor.edit (value));
    editor.showPopup();
    EXPECT_EQ (&DateAndTimeType::instance(), value->getType());
    EXPECT_EQ (start, value->getPayload().getInt64());
    EXPECT_TRUE (log.calls.isEmpty());
    value->removeValueListener (&log);
}

TEST (DateEditors, AChangeMadeElsewhereWhileThePopupRunsIsKeptWhenNothingIsChosen)
{
    const auto start = juce::Time (2024, 4, 15, 8, 30, 0, 0, true).toMilliseconds();
    // 18:00 on another day differs both from the starting time and from the noon a choice would
    // store, so either kind of write by the editor would be noticed.
    const auto meanwhile = juce::Time (2025, 0, 2, 18, 0, 0, 0, true).toMilliseconds();
    auto value = timeValue (DateAndTimeType::instance(), start);
    ScriptedEditor<trelm::DateAndTimeEditor> editor;
    editor.duringMenu = [&] (kelt::CalendarComponent&) {
        ValuePayload p;
        p.setInt64 (meanwhile);
        value->set (DateAndTimeType::instance(), p);
    };
    ASSERT_TRUE (editor.edit (value));
    editor.showPopup();
    EXPECT_EQ (&DateAndTimeType::instance(), value->getType());
    EXPECT_EQ (meanwhile, value->getPayload().getInt64());
}

TEST (DateEditors, AnEditorDeletedWhileItsPopupRunsWritesNothing)
{
    const auto start = calendarDate (2024, 4, 15).toMilliseconds();
    auto value = timeValue (DateType::instance(), start);
    ValueLog log;
    value->addValueListener (&log);
    // Held by a plain pointer because the script deletes it while showPopup is still running; a
    // smart pointer here would delete it twice.
    auto* editor = new ScriptedEditor<trelm::DateEditor>();
    editor->duringMenu = [editor] (kelt::CalendarComponent& cal) {
        delete editor;
        cal.showDate (calendarDate (2024, 4, 20), true); // the calendar no longer calls the editor
    };
    ASSERT_TRUE (editor->edit (value));
    editor->showPopup();
    EXPECT_EQ (start, value->getPayload().getInt64());
    EXPECT_TRUE (log.calls.isEmpty());
    // The one reference left is this test's own, so the deleted editor has given up its hold on
    // the value.
    EXPECT_EQ (1, value->getReferenceCount());
    value->removeValueListener (&log);
}

TEST (DateEditors, ReturnAndCursorUpOrDownOpenThePopupAndOtherKeysPassOn)
{
    ScriptedEditor<trelm::DateEditor> editor;
    auto value = timeValue (DateType::instance(), calendarDate (2024, 4, 15).toMilliseconds());
    ASSERT_TRUE (editor.edit (value));
    struct Case
    {
        juce::KeyPress key;
        bool opens;
    };
    const Case cases[] = {
        { juce::KeyPress (juce::KeyPress::returnKey), true },
        { juce::KeyPress (juce::KeyPress::upKey), true },
        { juce::KeyPress (juce::KeyPress::downKey), true },
        { juce::KeyPress (juce::KeyPress::leftKey), false },
        { juce::KeyPress ('a'), false },
        { juce::KeyPress (juce::KeyPress::escapeKey), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        const int before = editor.menus;
        // The result tells whether the key was used: a key that opens nothing returns false and so
        // passes on to others.
        EXPECT_EQ (c.opens, editor.keyPressed (c.key));
        EXPECT_EQ (before + (c.opens ? 1 : 0), editor.menus);
    }

    editor.stopEditing();
    // Return is still consumed without a value, but the count stays at the 3 menus opened by
    // Return, up and down above.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (3, editor.menus); // no value: nothing opens
}

TEST (DateEditors, TheFaceShowsTheValuesTextAndNothingForZero)
{
    const auto faceOf = [] (juce::int64 millis) {
        trelm::DateEditor editor;
        auto value = timeValue (DateType::instance(), millis);
        editor.edit (value);
        editor.setBounds (0, 0, 160, 24);
        return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    };
    // An editor with no value gives the blank face that the other two snapshots are compared with.
    trelm::DateEditor unbound;
    unbound.setBounds (0, 0, 160, 24);
    const auto empty = unbound.createComponentSnapshot (unbound.getLocalBounds(), true, 1.0f);
    const auto zero = faceOf (0);
    const auto dated = faceOf (calendarDate (2024, 4, 15).toMilliseconds());

    // The last 24 columns are left out, so 136 of 160 are compared. A zero date must match the
    // blank face exactly, while a real date needs more than 10 differing pixels to count as drawn
    // text.
    int zeroDiffers = 0, datedDiffers = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 160 - 24; ++x) // the text area, left of the arrow
        {
            zeroDiffers += zero.getPixelAt (x, y) != empty.getPixelAt (x, y) ? 1 : 0;
            datedDiffers += dated.getPixelAt (x, y) != empty.getPixelAt (x, y) ? 1 : 0;
        }
    EXPECT_EQ (0, zeroDiffers);
    EXPECT_GT (datedDiffers, 10);
}

TEST (DateEditors, TheKitRegistersThemAsTheEditorsOfTheDateTypes)
{
    // Has to come before the createEditor calls, which rely on the editors registered here.
    kelt::registerValueEditors();
    ValuePayload p;
    p.setInt64 (0);
    std::unique_ptr<trelm::ValueEditor> date (DateType::instance().createEditor (p));
    std::unique_ptr<trelm::ValueEditor> dateAndTime (DateAndTimeType::instance().createEditor (p));
    ASSERT_NE (nullptr, dynamic_cast<trelm::DateEditor*> (date.get()));
    ASSERT_NE (nullptr, dynamic_cast<trelm::DateAndTimeEditor*> (dateAndTime.get()));
    // Each type recognises its own editor and rejects the other's, though both editors share a
    // base class.
    EXPECT_TRUE (DateType::instance().isOwnEditor (p, *date));
    EXPECT_FALSE (DateType::instance().isOwnEditor (p, *dateAndTime));
    EXPECT_TRUE (DateAndTimeType::instance().isOwnEditor (p, *dateAndTime));
    EXPECT_FALSE (DateAndTimeType::instance().isOwnEditor (p, *date));
    // The time type has no editor of its own, so creating one yields null.
    EXPECT_EQ (nullptr, trelm::TimeType::instance().createEditor (p));
}
