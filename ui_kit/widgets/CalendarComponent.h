#pragma once

#include "ui_kit/widgets/ColouredTextComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace kelt
{
/** The day (year, month counted from 0, day of month) at 12:00:00.000 local time:
    the form in which the calendar keeps and compares every date. Noon keeps a day
    on its date when a daylight-saving change shifts the clock by an hour. */
juce::Time calendarDate (int year, int month, int day);

/** The day of `t` at noon local time. */
juce::Time calendarDay (juce::Time t);

/** Colours and texts of a calendar's cells, shared by the calendars that use it:
    weekday names, month names, per-weekday colours, and special days and periods
    with colours and descriptions of their own. A date whose year is 1000 stands
    for that day in every year. Not thread-safe: message thread. */
class CalendarStyle
{
public:
    struct DayStyle
    {
        juce::String description;
        juce::Colour textColour, backgroundColour;
    };

    struct Period
    {
        juce::Time from, to; // both inclusive
        juce::String description;
        juce::Colour textColour, backgroundColour;
    };

    /** What `lookUp` found for a date. */
    enum Kind
    {
        plainWeekday = 0,
        specialDay = 1,
        period = 2,
        specialDayInPeriod = 3
    };

    CalendarStyle();

    /** The order key of a day: year, month (from 0) and day as one number. */
    static int dayKey (int year, int month, int day) noexcept { return (year * 12 + month) * 32 + day; }
    static int dayKey (juce::Time t);

    /** An index above 6 is ignored. */
    void setWeekdayColours (int weekday, juce::Colour text, juce::Colour background);
    void addSpecialDay (juce::Time date, const DayStyle& day);
    void addPeriod (const Period& p);

    /** The colours and description of the date: a special day's overlaid on a
        period's, else either alone, else the weekday's colours. */
    int lookUp (juce::Time date, juce::Colour& textColour, juce::Colour& backgroundColour,
                juce::String& description) const;

    int firstDayOfWeek = 0; // 0 = Sunday
    std::array<std::pair<juce::Colour, juce::Colour>, 7> weekdayColours;
    std::map<int, DayStyle> specialDays; // by dayKey
    std::vector<Period> periods;
    juce::StringArray dayNames;
    juce::StringArray monthNames;
};

/** The process-wide style of the pop-up calendars of the date editors. */
extern CalendarStyle defaultCalendarStyle;

class CalendarComponent;

/** Hears a calendar's steps. Default bodies do nothing and allow every change;
    listeners are not owned and must leave before they die. */
class CalendarComponentListener
{
public:
    virtual void calendarDayMouseEnter (CalendarComponent*, ColouredTextComponent*, const juce::MouseEvent&) {}
    virtual void calendarDayMouseExit (CalendarComponent*, ColouredTextComponent*, const juce::MouseEvent&) {}
    virtual void calendarDayClicked (CalendarComponent*, ColouredTextComponent*, const juce::MouseEvent&) {}
    virtual void calendarDateSelected (CalendarComponent*) {}
    /** False keeps the calendar on its month. */
    virtual bool calendarMonthChanging (CalendarComponent*, juce::Time /*firstDayOfMonth*/) { return true; }
    virtual void calendarMonthChanged (CalendarComponent*) {}
    /** False keeps the calendar on its year. */
    virtual bool calendarYearChanging (CalendarComponent*, juce::Time /*firstDayOfMonth*/) { return true; }
    virtual void calendarYearChanged (CalendarComponent*) {}

protected:
    ~CalendarComponentListener() = default;
};

/** A month calendar: a title row with steppers for the year and the month, the
    weekday names, six weeks of day cells and a description line.

    It keeps a shown month and a selected day (both at noon local time), moves
    between months and years by its buttons, the mouse wheel on the month or year,
    or a year typed after a double click on the year, and reports every step to
    its listeners, which may veto month and year changes. Years wrap within
    1600 to 3000. The style is not owned and must outlive the calendar. Message
    thread only.
*/
class CalendarComponent : public juce::Component,
                          private juce::Button::Listener,
                          private ColouredTextComponentListener,
                          private juce::TextEditor::Listener
{
public:
    CalendarComponent (const juce::String& componentName, CalendarStyle* style);
    ~CalendarComponent() override;

    /** Shows the month of `t` (listeners may veto) and, with `select`, selects its day. */
    void showDate (juce::Time t, bool select);
    /** Shows month `m` of the shown year; 12 or more becomes 0, a negative month 11. */
    void setMonth (int m);
    /** Shows year `y`; above 3000 becomes 1600, below 1600 becomes 3000. */
    void setYear (int y);
    /** Recolours and renumbers every cell from the style, the shown month and the selection. */
    void refresh();

    void addListener (CalendarComponentListener* l);
    void removeListener (CalendarComponentListener* l);

    juce::Time getSelectedDate() const { return selectedDate; }
    juce::Time getShownMonth() const { return shownMonth; }

    void setBackgroundColour (juce::Colour c);
    void setHeaderGlassVisible (bool visible);
    void setHeaderGlassColour (juce::Colour c);
    void setBorderVisible (bool visible);
    void setDayHighlightColour (juce::Colour c);

    // The parts, for owners that style them and for tests that press them.
    ColouredTextComponent& getYearLabel() noexcept { return yearLabel; }
    ColouredTextComponent& getMonthLabel() noexcept { return monthLabel; }
    ColouredTextComponent& getWeekdayCell (int column) noexcept { return *weekdayCells[(size_t) column]; }
    ColouredTextComponent& getDayCell (int index) noexcept { return *dayCells[(size_t) index]; }
    ColouredTextComponent& getDescriptionLabel() noexcept { return descriptionLabel; }
    ColouredTextComponent* getSelectedCell() const noexcept { return selectedCell; }
    juce::TextEditor& getYearEditor() noexcept { return yearEditor; }
    juce::Button& getPreviousMonthButton() noexcept { return *previousMonthButton; }
    juce::Button& getNextMonthButton() noexcept { return *nextMonthButton; }
    juce::Button& getPreviousYearButton() noexcept { return *previousYearButton; }
    juce::Button& getNextYearButton() noexcept { return *nextYearButton; }

    static constexpr int dayCellCount = 42;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void buttonClicked (juce::Button* b) override;

    void colouredTextMouseEnter (ColouredTextComponent* c, const juce::MouseEvent& e) override;
    void colouredTextMouseExit (ColouredTextComponent* c, const juce::MouseEvent& e) override;
    void colouredTextMouseDown (ColouredTextComponent* c, const juce::MouseEvent& e) override;
    void colouredTextMouseWheelMove (ColouredTextComponent* c, const juce::MouseEvent& e, float dx, float dy) override;
    void colouredTextMouseDoubleClick (ColouredTextComponent* c, const juce::MouseEvent& e) override;

    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    bool allowMonthChange (juce::Time firstDay);
    bool allowYearChange (juce::Time firstDay);
    template <typename Call>
    void tellListeners (Call call);
    bool isDayCell (const ColouredTextComponent* c) const;
    void stepMonth (int delta);

    CalendarStyle* style;
    std::vector<CalendarComponentListener*> listeners;
    ColouredTextComponent yearLabel { "Year" };
    ColouredTextComponent monthLabel { "Month" };
    std::array<std::unique_ptr<ColouredTextComponent>, 7> weekdayCells;
    std::array<std::unique_ptr<ColouredTextComponent>, dayCellCount> dayCells;
    ColouredTextComponent descriptionLabel { "Description" };
    juce::TextEditor yearEditor;
    std::array<StaticGradientComponent, 3> separators;
    std::unique_ptr<juce::DrawableButton> previousMonthButton, nextMonthButton, previousYearButton, nextYearButton;
    juce::Colour backgroundColour { 0xffffffff };
    int marginY = 5, marginX = 15;
    juce::Time shownMonth;
    juce::Time selectedDate;
    ColouredTextComponent* selectedCell = nullptr;
    bool headerGlassVisible = false, borderVisible = false;
    juce::Colour headerGlassColour { 0xffd3d3d3 }, borderColour { 0xffd3d3d3 };
};

/** A calendar inside a pop-up menu item that closes the menu when a day is
    selected. The calendar is not owned and must outlive this item. */
class PopupMenuCalendarComponent : public juce::PopupMenu::CustomComponent,
                                   private CalendarComponentListener
{
public:
    explicit PopupMenuCalendarComponent (CalendarComponent& calendar);
    ~PopupMenuCalendarComponent() override;

    void getIdealSize (int& idealWidth, int& idealHeight) override;

private:
    void calendarDateSelected (CalendarComponent*) override;

    CalendarComponent& calendar;
};
} // namespace kelt
