/*
 * Exercises a month calendar: how its style picks colours, how the 42 day cells are filled, how
 * month and year change, and how it is laid out and painted. The fixture tests share a style, a
 * calendar showing May 2024 and a recorder; they drive the calendar through setters, made-up mouse
 * events and button clicks, then compare its state and the recorder's ordered log. Mouse events
 * are handed straight to a component, while button clicks and editor keys are waited for by
 * pumping messages. Months passed to calendarDate count from 0, but logged dates use ordinary
 * numbers, so calendarDate (2024, 4, 15) is 2024-05-15.
 */
#include "testing/MessagePump.h"
#include "ui_kit/tests/KitTestSupport.h"
#include "ui_kit/widgets/CalendarComponent.h"

#include <gtest/gtest.h>

using kelt::calendarDate;
using kelt::CalendarComponent;
using kelt::CalendarStyle;
using kit_testing::eventOn;
using kit_testing::sameDay;

namespace
{
// Hands a vertical wheel move directly to the component's handler. The empty braces zero the other
// fields of the details, so only deltaY can have an effect.
void wheel (juce::Component& c, float dy)
{
    juce::MouseWheelDetails details {};
    details.deltaY = dy;
    c.mouseWheelMove (eventOn (c), details);
}

// Logs the callbacks as strings in arrival order, so a single comparison checks which calls came,
// with which dates and in which order. The two flags are the answers to the changing questions: a
// test clears one to refuse that kind of change.
struct CalendarRecorder : kelt::CalendarComponentListener
{
    void calendarDayMouseEnter (CalendarComponent*, kelt::ColouredTextComponent*, const juce::MouseEvent&) override { calls.add ("enter"); }
    void calendarDayMouseExit (CalendarComponent*, kelt::ColouredTextComponent*, const juce::MouseEvent&) override { calls.add ("exit"); }
    void calendarDayClicked (CalendarComponent*, kelt::ColouredTextComponent*, const juce::MouseEvent&) override { calls.add ("clicked"); }
    void calendarDateSelected (CalendarComponent* c) override
    {
        calls.add ("selected " + c->getSelectedDate().formatted ("%Y-%m-%d"));
    }
    // The question mark keeps the question apart from the later notice, which is logged as plain
    // "month". The date is the first day of the month on offer, as in "month? 2024-06-01".
    bool calendarMonthChanging (CalendarComponent*, juce::Time first) override
    {
        calls.add ("month? " + first.formatted ("%Y-%m-%d"));
        return allowMonth;
    }
    void calendarMonthChanged (CalendarComponent*) override { calls.add ("month"); }
    bool calendarYearChanging (CalendarComponent*, juce::Time first) override
    {
        calls.add ("year? " + first.formatted ("%Y-%m-%d"));
        return allowYear;
    }
    void calendarYearChanged (CalendarComponent*) override { calls.add ("year"); }

    juce::StringArray calls;
    bool allowMonth = true, allowYear = true;
};

// Starts each test with a 200 by 150 calendar that has 15 May 2024 selected. The member order
// matters: the calendar points to the style, so the style is declared first and is destroyed after
// it.
struct Calendar : ::testing::Test
{
    Calendar()
    {
        calendar.setBounds (0, 0, 200, 150);
        calendar.showDate (calendarDate (2024, 4, 15), true); // 15 May 2024
        // Registered after showDate, so calls made during set-up are not logged and each test
        // begins with an empty list.
        calendar.addListener (&recorder);
    }
    // The recorder is declared after the calendar and so is destroyed before it; it must leave the
    // listener list while both still exist.
    ~Calendar() override { calendar.removeListener (&recorder); }

    /** The index of the day cell that shows the date. */
    int cellOf (juce::Time date)
    {
        for (int i = 0; i < CalendarComponent::dayCellCount; ++i)
            if (sameDay (calendar.getDayCell (i).getDate(), date))
                return i;
        return -1;
    }

    // The date must be in one of the cells on display, since cellOf gives -1 for others. Faded
    // days of the neighbouring months qualify as long as their cell is in the grid.
    void click (juce::Time date)
    {
        auto& cell = calendar.getDayCell (cellOf (date));
        cell.mouseDown (eventOn (cell));
    }

    CalendarStyle style;
    CalendarComponent calendar { {}, &style };
    CalendarRecorder recorder;
};
} // namespace

TEST (CalendarStyleLookUp, SpecialDaysOverlayPeriodsAndYear1000StandsForEveryYear)
{
    CalendarStyle style;
    style.setWeekdayColours (3, juce::Colours::red, juce::Colours::yellow);
    style.setWeekdayColours (7, juce::Colours::green, juce::Colours::green); // ignored
    // Half transparency tells blending from replacing: laid over the period's pink this blue gives
    // a mix, whereas an opaque blue would hide the pink completely.
    const auto halfBlue = juce::Colours::blue.withAlpha (0.5f);
    style.addSpecialDay (calendarDate (2024, 11, 25), { "Christmas", juce::Colours::white, halfBlue });
    style.addSpecialDay (calendarDate (1000, 0, 1), { "New year", juce::Colours::orange, juce::Colours::black });
    style.addPeriod ({ calendarDate (2024, 11, 20), calendarDate (2024, 11, 31), "Holidays", juce::Colours::grey,
                       juce::Colours::pink });
    style.addPeriod ({ calendarDate (1000, 6, 1), calendarDate (1000, 6, 31), "July", juce::Colours::brown,
                       juce::Colours::cyan });
    style.addPeriod ({ calendarDate (2024, 6, 10), calendarDate (2024, 6, 12), "Fair", juce::Colours::olive,
                       juce::Colours::gold });

    struct Case
    {
        juce::Time date;
        // 0 means no entry matches, 1 a special day, 2 a period and 3 both. 25 December 2024 is a
        // special day that also lies within 20 to 31 December, hence 3.
        int kind;
        juce::Colour text, background;
        juce::String description;
    };
    // The 2023 row shows that entries stored for 2024 do not apply to another year, while the 2031
    // and 2019 rows match entries stored under year 1000. Where no entry matches, the weekday
    // decides: Wednesday was given red on yellow, and Monday, which was given nothing, gets black
    // on a fully transparent white.
    const Case cases[] = {
        { calendarDate (2024, 11, 25), 3, juce::Colours::grey.overlaidWith (juce::Colours::white),
          juce::Colours::pink.overlaidWith (halfBlue), "Christmas" },
        { calendarDate (2024, 11, 21), 2, juce::Colours::grey, juce::Colours::pink, "Holidays" },
        { calendarDate (2023, 11, 25), 0, juce::Colours::black, juce::Colour (0x00ffffff), "" }, // a Monday
        { calendarDate (2031, 0, 1), 1, juce::Colours::orange, juce::Colours::black, "New year" },
        { calendarDate (2019, 6, 4), 2, juce::Colours::brown, juce::Colours::cyan, "July" },
        // Two matching periods: the first description, the last colours.
        { calendarDate (2024, 6, 11), 2, juce::Colours::olive, juce::Colours::gold, "July" },
        { calendarDate (2024, 4, 15), 0, juce::Colours::red, juce::Colours::yellow, "" }, // a Wednesday
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.date.formatted ("%Y-%m-%d"));
        juce::Colour text, background;
        // The non-empty start value proves that lookUp writes the description even when nothing
        // matches and the result is empty.
        juce::String description = "stale";
        EXPECT_EQ (c.kind, style.lookUp (c.date, text, background, description));
        EXPECT_EQ (c.text, text);
        EXPECT_EQ (c.background, background);
        EXPECT_EQ (c.description, description);
    }
}

TEST (CalendarGrid, ShowsEachMonthWithItsLengthFromTheFirstDayOfTheWeek)
{
    struct Case
    {
        int year, month, length, firstCellDay; // the day of month in the first cell
    };
    const Case cases[] = {
        { 2024, 1, 29, 28 }, // leap February, starts on Thursday 1st
        { 2023, 1, 28, 29 }, // plain February
        { 2000, 1, 29, 30 }, // divisible by 400: leap
        { 1900, 1, 28, 28 }, // divisible by 100: not leap
        { 2023, 9, 31, 1 },  // October 2023 starts on a Sunday: the grid starts with the 1st
        { 2024, 3, 30, 31 }, // April
        { 2024, 11, 31, 1 }, // December 2024 starts on a Sunday
        { 2026, 11, 31, 29 }, // December 2026 starts on a Tuesday
    };
    CalendarStyle style;
    CalendarComponent calendar ({}, &style);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.year) + "-" + juce::String (c.month + 1));
        calendar.showDate (calendarDate (c.year, c.month, 1), false);
        int inMonth = 0;
        for (int i = 0; i < CalendarComponent::dayCellCount; ++i)
        {
            const auto& cell = calendar.getDayCell (i);
            // Counting by month number alone is enough: the grid covers six weeks, so the same
            // month of another year cannot get into the count.
            const bool shown = cell.getDate().getMonth() == c.month;
            inMonth += shown ? 1 : 0;
            EXPECT_EQ (cell.getText(), juce::String (cell.getDate().getDayOfMonth()));
            // Noon leaves room on both sides, so a clock change of an hour cannot push a cell into
            // the day before or after.
            EXPECT_EQ (12, cell.getDate().getHours());
            if (i > 0)
            {
                // Two neighbouring noons can be 23 or 25 hours apart when the clocks change, about
                // 0.96 or 1.04 days, so the difference is rounded before it is compared with 1.
                EXPECT_EQ (1, (int) std::lround ((cell.getDate() - calendar.getDayCell (i - 1).getDate()).inDays()));
            }
        }
        EXPECT_EQ (c.length, inMonth);
        EXPECT_EQ (c.firstCellDay, calendar.getDayCell (0).getDate().getDayOfMonth());
        // Without a change to the style the week starts on Sunday, day 0. February 2024 begins on
        // a Thursday, day 4, so the grid goes back four days from the 1st to 28 January.
        EXPECT_EQ (0, calendar.getDayCell (0).getDate().getDayOfWeek());
        EXPECT_EQ (juce::String (c.year), calendar.getYearLabel().getText());
        EXPECT_EQ (style.monthNames[c.month], calendar.getMonthLabel().getText());
    }
}

TEST (CalendarGrid, FirstDayOfWeekTurnsTheHeaderAndTheGrid)
{
    CalendarStyle style;
    style.firstDayOfWeek = 1;
    style.setWeekdayColours (0, juce::Colours::red, juce::Colours::yellow);
    CalendarComponent calendar ({}, &style);
    // With Monday first, Sunday is the last column. Six September days therefore come before this
    // Sunday, and the 1st lands in cell 6.
    calendar.showDate (calendarDate (2023, 9, 1), false); // Sunday 1 October 2023

    EXPECT_EQ ("Mon", calendar.getWeekdayCell (0).getText());
    EXPECT_EQ ("Sun", calendar.getWeekdayCell (6).getText());
    // The Monday on or before the 1st.
    EXPECT_TRUE (sameDay (calendarDate (2023, 8, 25), calendar.getDayCell (0).getDate()));
    EXPECT_TRUE (sameDay (calendarDate (2023, 9, 1), calendar.getDayCell (6).getDate()));

    // Other months' days fade to a fifth of their alpha; the weekday colours reach their cells.
    style.setWeekdayColours (1, juce::Colours::red, juce::Colours::yellow);
    // The style was changed after showDate had filled the grid, so the calendar has to take its
    // colours again before the cells are painted.
    calendar.refresh();
    // Paints one cell alone into a cleared, transparent image, so the alpha read back is the
    // cell's own and not that of something behind it. It also resizes the cell, which overrides
    // the calendar's layout; nothing later in this test depends on positions.
    const auto backgroundOf = [&] (int index) {
        juce::Image image (juce::Image::ARGB, 20, 10, true);
        juce::Graphics g (image);
        auto& cell = calendar.getDayCell (index);
        cell.setBounds (0, 0, 20, 10);
        cell.paint (g);
        return image.getPixelAt (1, 1);
    };
    // A fifth of full alpha is 51 of 255, or 0.2; the tolerance absorbs rounding to 8 bits.
    EXPECT_NEAR (0.2f, backgroundOf (0).getFloatAlpha(), 0.01f); // Monday 25 September
    EXPECT_EQ (juce::Colours::yellow, backgroundOf (6));          // Sunday 1 October
    EXPECT_EQ (juce::Colours::yellow, backgroundOf (7));          // Monday 2 October
}

TEST_F (Calendar, TheMonthButtonsStepWithinTheYearAndTheYearButtonsStepTheYear)
{
    struct Step
    {
        juce::Button& button;
        int year, month;
    };
    // December shows the wrap: the month goes from 11 to 0 while the year stays 2024, so moving to
    // another year is left to the year buttons.
    calendar.showDate (calendarDate (2024, 11, 5), false);
    // Each row continues from the state the row before it left, so the rows cannot be reordered.
    const Step steps[] = {
        { calendar.getNextMonthButton(), 2024, 0 },      // December forward: January of the same year
        { calendar.getPreviousMonthButton(), 2024, 11 }, // and back
        { calendar.getPreviousMonthButton(), 2024, 10 },
        { calendar.getNextYearButton(), 2025, 10 },
        { calendar.getPreviousYearButton(), 2024, 10 },
    };
    for (const auto& s : steps)
    {
        s.button.triggerClick();
        // triggerClick only posts a message, so the change shows once the message loop has run.
        // ASSERT ends the test at the first failed step, because the later steps build on it.
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] {
            return calendar.getShownMonth().getYear() == s.year && calendar.getShownMonth().getMonth() == s.month;
        }));
        // The shown month is expressed as its first day, although showDate was given the 5th.
        EXPECT_EQ (1, calendar.getShownMonth().getDayOfMonth());
    }
}

TEST_F (Calendar, AMonthVetoHoldsForButtonsWheelAndClicksOnOtherMonths)
{
    recorder.allowMonth = false;
    const auto shown = calendar.getShownMonth();
    const auto selected = calendar.getSelectedDate();

    calendar.setMonth (7);
    wheel (calendar.getMonthLabel(), 1.0f);
    click (calendarDate (2024, 5, 1)); // a faded June day
    calendar.getNextMonthButton().triggerClick(); // delivered as a posted message
    // Counts questions, not changes. Four are due: one each from setMonth, the wheel, the click on
    // a June day and the button, whose question comes only through the message loop.
    const auto asked = [&] {
        int n = 0;
        for (const auto& call : recorder.calls)
            n += call.startsWith ("month?") ? 1 : 0;
        return n;
    };
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return asked() == 4; })) << recorder.calls.joinIntoString (",");

    EXPECT_EQ (shown, calendar.getShownMonth());
    EXPECT_EQ (selected, calendar.getSelectedDate());
    // StringArray::contains compares whole entries, so "month?" lines do not count as "month".
    // Entries for a selection end in a date, which is why they are searched for in the joined text
    // instead.
    EXPECT_FALSE (recorder.calls.contains ("month"));
    // The click itself is still reported when the month change it needs is refused; only the
    // selection is dropped.
    EXPECT_TRUE (recorder.calls.contains ("clicked"));
    EXPECT_FALSE (recorder.calls.joinIntoString (",").contains ("selected"));
}

TEST_F (Calendar, YearsWrapBetween1600And3000AndAVetoKeepsTheYear)
{
    struct Case
    {
        int asked, shown;
    };
    // A year past one limit goes to the opposite one, not the nearest: 3001 gives 1600 and 1599
    // gives 3000. The last row leaves 1600 on display, which the check after the refused changes
    // relies on.
    const Case cases[] = { { 3001, 1600 }, { 999, 3000 }, { 0, 3000 }, { 1599, 3000 }, { 2100, 2100 }, { 1600, 1600 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        calendar.setYear (c.asked);
        EXPECT_EQ (c.shown, calendar.getShownMonth().getYear());
        // A new year keeps the month, here May.
        EXPECT_EQ (4, calendar.getShownMonth().getMonth());
    }
    recorder.allowYear = false;
    calendar.setYear (2000);
    wheel (calendar.getYearLabel(), -1.0f);
    EXPECT_EQ (1600, calendar.getShownMonth().getYear());
}

TEST_F (Calendar, TheWheelStepsMonthAndYear)
{
    // A positive delta goes forward and a negative one goes back: May, June, May, April.
    wheel (calendar.getMonthLabel(), 1.0f);
    EXPECT_EQ (5, calendar.getShownMonth().getMonth());
    wheel (calendar.getMonthLabel(), -1.0f);
    wheel (calendar.getMonthLabel(), -1.0f);
    EXPECT_EQ (3, calendar.getShownMonth().getMonth());
    wheel (calendar.getYearLabel(), 1.0f);
    EXPECT_EQ (2025, calendar.getShownMonth().getYear());
    // Each step asks first and reports the change afterwards. The year question carries the month
    // reached by then, April, so it reads 2025-04-01.
    EXPECT_EQ ((juce::StringArray { "month? 2024-06-01", "month", "month? 2024-05-01", "month", "month? 2024-04-01",
                                    "month", "year? 2025-04-01", "year" }),
               recorder.calls);
}

TEST_F (Calendar, ATypedYearIsShownOnReturnAndWrapsWhenOutOfRange)
{
    struct Case
    {
        const char* typed;
        int shown;
    };
    const Case cases[] = { { "1999", 1999 }, { "999", 3000 }, { "", 3000 }, { "3001", 1600 }, { "20x3y1", 2031 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Puts the year back in each round, so the editor opens with 2024 whatever the previous
        // row left behind.
        calendar.setYear (2024);
        auto& label = calendar.getYearLabel();
        label.mouseDoubleClick (eventOn (label));
        auto& editor = calendar.getYearEditor();
        EXPECT_TRUE (editor.isVisible());
        EXPECT_EQ ("2024", editor.getText());
        // With everything selected, the inserted text replaces 2024 instead of being added to it.
        editor.selectAll();
        editor.insertTextAtCaret (c.typed); // the editor drops anything but digits
        editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // The editor disappearing is the sign that the return key has been handled; the year is
        // read only after that.
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! editor.isVisible(); }));
        EXPECT_EQ (c.shown, calendar.getShownMonth().getYear());
    }
}

TEST_F (Calendar, EscapeHidesTheYearEditorAndKeepsTheYear)
{
    auto& label = calendar.getYearLabel();
    label.mouseDoubleClick (eventOn (label));
    auto& editor = calendar.getYearEditor();
    // A year within the limits but different from 2024, so the final check would notice if it were
    // taken over.
    editor.setText ("1800");
    editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! editor.isVisible(); }));
    EXPECT_EQ (2024, calendar.getShownMonth().getYear());
}

TEST_F (Calendar, ClickingADayOfTheMonthSelectsItOnceAndMovesTheHighlight)
{
    // The fixture selected 15 May, so this cell starts out as the highlighted one.
    const int before = cellOf (calendarDate (2024, 4, 15));
    EXPECT_EQ (&calendar.getDayCell (before), calendar.getSelectedCell());
    EXPECT_TRUE (calendar.getDayCell (before).isHighlighted());

    click (calendarDate (2024, 4, 20));
    EXPECT_TRUE (sameDay (calendarDate (2024, 4, 20), calendar.getSelectedDate()));
    EXPECT_FALSE (calendar.getDayCell (before).isHighlighted());
    const int after = cellOf (calendarDate (2024, 4, 20));
    EXPECT_TRUE (calendar.getDayCell (after).isHighlighted());
    EXPECT_EQ (&calendar.getDayCell (after), calendar.getSelectedCell());

    click (calendarDate (2024, 4, 20)); // already selected: only the click
    // A selection is reported before the click that caused it. No month question appears, because
    // 20 May belongs to the month already on display.
    EXPECT_EQ ((juce::StringArray { "selected 2024-05-20", "clicked", "clicked" }), recorder.calls);
}

TEST_F (Calendar, ClickingAFadedDayOfTheNextMonthShowsThatMonthSelectsTheDayThenReportsTheClick)
{
    // The May grid starts on 28 April, which puts 1 June in cell 34. Once June is shown the grid
    // starts on 26 May and the same date is in cell 6, so the final check asks the calendar for
    // the selected cell instead of reusing the clicked one.
    click (calendarDate (2024, 5, 1));
    EXPECT_EQ (5, calendar.getShownMonth().getMonth());
    EXPECT_TRUE (sameDay (calendarDate (2024, 5, 1), calendar.getSelectedDate()));
    EXPECT_EQ ((juce::StringArray { "month? 2024-06-01", "month", "selected 2024-06-01", "clicked" }), recorder.calls);
    EXPECT_TRUE (calendar.getSelectedCell()->isHighlighted());
}

TEST_F (Calendar, ShowDateAcrossYearsAsksYearThenMonthAndTellsYearThenMonth)
{
    calendar.showDate (calendarDate (2026, 1, 3), true);
    // Both questions start from the month shown before the move, May 2024: the first puts 2026
    // with May, the second puts February with 2024. Both are asked before either notice goes out,
    // and the selection comes last.
    EXPECT_EQ ((juce::StringArray { "year? 2026-05-01", "month? 2024-02-01", "year", "month", "selected 2026-02-03" }),
               recorder.calls);
    recorder.calls.clear();
    recorder.allowYear = false;
    calendar.showDate (calendarDate (2030, 1, 3), true);
    // February is already on display, so only the year is asked about. Its refusal also drops the
    // selection that the true argument requested.
    EXPECT_TRUE (sameDay (calendarDate (2026, 1, 3), calendar.getSelectedDate()));
    EXPECT_EQ ((juce::StringArray { "year? 2030-02-01" }), recorder.calls);
}

TEST_F (Calendar, HoveringADayShowsItsDescriptionAndLeavingKeepsOnlyTheSelectionHighlighted)
{
    style.addSpecialDay (calendarDate (2024, 4, 9), { "Fair", juce::Colours::black, juce::Colours::white });
    // Makes the filled cells take up the special day that was just added.
    calendar.refresh();
    auto& cell = calendar.getDayCell (cellOf (calendarDate (2024, 4, 9)));
    cell.mouseEnter (eventOn (cell));
    EXPECT_TRUE (cell.isHighlighted());
    EXPECT_EQ ("Fair", calendar.getDescriptionLabel().getText());
    cell.mouseExit (eventOn (cell));
    EXPECT_FALSE (cell.isHighlighted());
    EXPECT_TRUE (calendar.getDescriptionLabel().getText().isEmpty());

    // On this cell the highlight also marks the selection, so the mouse leaving it must not clear
    // it.
    auto& selected = *calendar.getSelectedCell();
    selected.mouseEnter (eventOn (selected));
    selected.mouseExit (eventOn (selected));
    EXPECT_TRUE (selected.isHighlighted());
    EXPECT_EQ ((juce::StringArray { "enter", "exit", "enter", "exit" }), recorder.calls);
}

TEST_F (Calendar, LayoutPlacesTitleWeekdaysDaysAndDescriptionOnNineRows)
{
    // The sizes come from whole-number division: (300 - 2 * 20) / 7 gives 37 and (200 - 2 * 4) / 9
    // gives 21. The buttons are squares of one row height.
    calendar.setBounds (0, 0, 300, 200); // margins 20 and 4, columns 37, rows 21
    EXPECT_EQ (juce::Rectangle<int> (20, 4, 21, 21), calendar.getPreviousYearButton().getBounds());
    EXPECT_EQ (juce::Rectangle<int> (41, 4, 42, 21), calendar.getYearLabel().getBounds());
    EXPECT_EQ (juce::Rectangle<int> (83, 4, 21, 21), calendar.getNextYearButton().getBounds());
    EXPECT_EQ (juce::Rectangle<int> (125, 4, 21, 21), calendar.getPreviousMonthButton().getBounds());
    // The month label fills the space between its two buttons, 113 pixels here, so the next button
    // ends at 280, right at the margin.
    EXPECT_EQ (juce::Rectangle<int> (146, 4, 300 - 147 - 40, 21), calendar.getMonthLabel().getBounds());
    EXPECT_EQ (juce::Rectangle<int> (259, 4, 21, 21), calendar.getNextMonthButton().getBounds());
    // The editor covers both year buttons and the label between them: 21 + 42 + 21 = 84.
    EXPECT_EQ (juce::Rectangle<int> (20, 4, 84, 21), calendar.getYearEditor().getBounds());
    EXPECT_EQ (juce::Rectangle<int> (20 + 3 * 37, 25, 37, 21), calendar.getWeekdayCell (3).getBounds());
    // Cell 41 is in the sixth week, last column. Title and weekday names take rows 0 and 1, so the
    // sixth week is row 7.
    EXPECT_EQ (juce::Rectangle<int> (20 + 6 * 37, 4 + 7 * 21, 37, 21), calendar.getDayCell (41).getBounds());
    EXPECT_EQ (juce::Rectangle<int> (41, 4 + 8 * 21, 300 - 40 - 21, 21), calendar.getDescriptionLabel().getBounds());
}

TEST_F (Calendar, PaintShowsTheSelectedDayInTheHighlightColour)
{
    calendar.setBackgroundColour (juce::Colour (0xff151515));
    calendar.setDayHighlightColour (juce::Colour::fromRGB (230, 230, 230));
    const auto image = calendar.createComponentSnapshot (calendar.getLocalBounds(), true, 1.0f);

    const auto selected = calendar.getSelectedCell()->getBounds();
    // Sampled on the cell's left edge, because the highlight is an outline and leaves the middle
    // in the background colour.
    EXPECT_EQ (juce::Colour::fromRGB (230, 230, 230), image.getPixelAt (selected.getX(), selected.getCentreY()));
    const auto other = calendar.getDayCell (cellOf (calendarDate (2024, 4, 16))).getBounds();
    EXPECT_EQ (juce::Colour (0xff151515), image.getPixelAt (other.getX(), other.getCentreY()));

    // Both days are in May, so the grid keeps its dates and the two rectangles taken earlier still
    // belong to the same days.
    click (calendarDate (2024, 4, 16));
    const auto after = calendar.createComponentSnapshot (calendar.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (juce::Colour::fromRGB (230, 230, 230), after.getPixelAt (other.getX(), other.getCentreY()));
    EXPECT_EQ (juce::Colour (0xff151515), after.getPixelAt (selected.getX(), selected.getCentreY()));
}

TEST_F (Calendar, HeaderGlassAndBorderPaintOnlyWhenVisible)
{
    calendar.setBackgroundColour (juce::Colours::black);
    const auto plain = calendar.createComponentSnapshot (calendar.getLocalBounds(), true, 1.0f);
    // With a height of 150, (0, 75) is on the left edge halfway down, where the border appears
    // later; (2, 2) is in the corner margin.
    EXPECT_EQ (juce::Colours::black, plain.getPixelAt (0, 75));
    EXPECT_EQ (juce::Colours::black, plain.getPixelAt (2, 2));

    calendar.setBorderVisible (true);
    calendar.setHeaderGlassVisible (true);
    calendar.setHeaderGlassColour (juce::Colour (0xff555555));
    const auto decorated = calendar.createComponentSnapshot (calendar.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (juce::Colour (0xffd3d3d3), decorated.getPixelAt (0, 75));
    // Checks only that the glass leaves a trace in the title row, not the exact colour it produces
    // there.
    EXPECT_NE (juce::Colours::black, decorated.getPixelAt (2, 5));
}

TEST (PopupMenuCalendar, HoldsTheCalendarAt200By150AndLeavesItsListenersWhenDeleted)
{
    CalendarStyle style;
    CalendarComponent calendar ({}, &style);
    CalendarRecorder other;
    calendar.addListener (&other);
    {
        // The item works on a calendar it does not own, and the block ends its life while the
        // calendar lives on.
        kelt::PopupMenuCalendarComponent item (calendar);
        int w = 0, h = 0;
        item.getIdealSize (w, h);
        EXPECT_EQ (200, w);
        EXPECT_EQ (150, h);
        EXPECT_EQ (juce::Rectangle<int> (0, 0, 200, 150), calendar.getBounds());
        EXPECT_EQ (&item, calendar.getParentComponent());
    }
    EXPECT_EQ (nullptr, calendar.getParentComponent());
    // Only the remaining listener hears a selection now.
    calendar.showDate (calendarDate (2020, 1, 2), true);
    EXPECT_TRUE (other.calls.contains ("selected 2020-02-02"));
    // This recorder is declared after the calendar and is destroyed first, so it has to leave the
    // list here.
    calendar.removeListener (&other);
}
