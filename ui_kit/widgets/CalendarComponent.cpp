/*
 * Shows one month as six weeks of day cells, with buttons, the mouse wheel and a typed year to
 * move about. The state is shownMonth, the first of the month at noon, and selectedDate; refresh
 * rebuilds the texts, colours and highlights from these two and the style. A change of month or
 * year first asks the listeners, any of whom can refuse, then sets the state, tells the listeners
 * and refreshes last. Colours and descriptions come from the style's lookup of weekdays, special
 * days and periods. A second component puts a calendar into a pop-up menu and triggers the item
 * when a date is selected.
 */
#include "ui_kit/widgets/CalendarComponent.h"

#include <algorithm>

namespace kelt
{
// Months count from 0, as in juce::Time. Noon leaves room on both sides: when 24 hours are added
// across a daylight-saving change, the result is 11:00 or 13:00 but still on the intended date.
juce::Time calendarDate (int year, int month, int day)
{
    return juce::Time (year, month, day, 12, 0, 0, 0, true);
}

// Brings a time back to noon of its local date, so that shifted hours do not add up.
juce::Time calendarDay (juce::Time t)
{
    return calendarDate (t.getYear(), t.getMonth(), t.getDayOfMonth());
}

namespace
{
bool sameMonth (juce::Time a, juce::Time b)
{
    return a.getYear() == b.getYear() && a.getMonth() == b.getMonth();
}

bool sameDay (juce::Time a, juce::Time b)
{
    return sameMonth (a, b) && a.getDayOfMonth() == b.getDayOfMonth();
}

// The step buttons' face: a pale disc behind a dark disc with the symbol cut out.
std::unique_ptr<juce::Drawable> stepImage (bool plus, float alpha)
{
    juce::Path halo;
    halo.addEllipse (-10.0f, -10.0f, 120.0f, 120.0f);
    auto back = std::make_unique<juce::DrawablePath>();
    back->setPath (halo);
    back->setFill (juce::Colours::white.withAlpha (0.6f));

    juce::Path disc;
    disc.addEllipse (0.0f, 0.0f, 100.0f, 100.0f);
    disc.addRectangle (22.0f, 43.0f, 56.0f, 14.0f);
    if (plus)
    {
        // The upright arms stop at the bar's edges (22 + 21 = 43 and 43 + 14 = 57). If they
        // crossed the bar, the middle would count as inside once more and be filled again.
        disc.addRectangle (43.0f, 22.0f, 14.0f, 21.0f);
        disc.addRectangle (43.0f, 57.0f, 14.0f, 21.0f);
    }
    // Even-odd filling: a point in both the disc and the symbol is inside twice and so left open,
    // which cuts the symbol out.
    disc.setUsingNonZeroWinding (false);
    auto front = std::make_unique<juce::DrawablePath>();
    front->setPath (disc);
    front->setFill (juce::Colours::black.withAlpha (alpha));

    auto image = std::make_unique<juce::DrawableComposite>();
    // The halo goes in first so that it lies behind the disc; the composite takes over both
    // children.
    image->addAndMakeVisible (back.release());
    image->addAndMakeVisible (front.release());
    image->resetBoundingBoxToContentArea();
    return image;
}

std::unique_ptr<juce::DrawableButton> makeStepButton (bool plus)
{
    auto button = std::make_unique<juce::DrawableButton> ("tabs", juce::DrawableButton::ImageFitted);
    const auto normal = stepImage (plus, 0.35f);
    const auto over = stepImage (plus, 0.8f);
    // The button makes its own copies of the drawables, so the local ones may be deleted on
    // return.
    button->setImages (normal.get(), over.get());
    return button;
}
} // namespace

//==============================================================================
CalendarStyle::CalendarStyle()
    : dayNames ({ "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" }),
      monthNames ({ "January", "February", "March", "April", "May", "June", "July", "August", "September",
                    "October", "November", "December" })
{
    // Black text on a background of alpha 0, which lets the calendar's own background through.
    weekdayColours.fill ({ juce::Colour (0xff000000), juce::Colour (0x00ffffff) });
}

// The period lookup compares keys with <=, so a later date must have a larger key.
int CalendarStyle::dayKey (juce::Time t)
{
    return dayKey (t.getYear(), t.getMonth(), t.getDayOfMonth());
}

// Weekday 0 is Sunday, as in dayNames and juce::Time; a number outside 0 to 6 is ignored.
void CalendarStyle::setWeekdayColours (int weekday, juce::Colour text, juce::Colour background)
{
    if (weekday >= 0 && weekday < 7)
        weekdayColours[(size_t) weekday] = { text, background };
}

// A second entry for the same date replaces the first. An entry under year 1000 applies to that
// day in each year.
void CalendarStyle::addSpecialDay (juce::Time date, const DayStyle& day)
{
    specialDays[dayKey (date)] = day;
}

// The order of adding counts: where periods overlap, the last match gives the colours, while the
// first one with a description gives the text.
void CalendarStyle::addPeriod (const Period& p)
{
    periods.push_back (p);
}

// Sets both colours and the description and returns which kind of day it found. A special day
// comes before a period and a period before the plain weekday, except that a special day within a
// period blends the two.
int CalendarStyle::lookUp (juce::Time date, juce::Colour& textColour, juce::Colour& backgroundColour,
                           juce::String& description) const
{
    description.clear();
    const int year = date.getYear(), month = date.getMonth(), day = date.getDayOfMonth();
    const int exact = dayKey (year, month, day);
    // Year 1000 stands for every year: 25 December 2024 is looked up under 2024 first and then
    // under 1000, so an entry for the exact year wins.
    const int everyYear = dayKey (1000, month, day);

    auto special = specialDays.find (exact);
    if (special == specialDays.end())
        special = specialDays.find (everyYear);
    const bool isSpecial = special != specialDays.end();
    if (isSpecial)
        description = special->second.description;

    const Period* inPeriod = nullptr;
    for (const auto& p : periods)
    {
        const int from = dayKey (p.from), to = dayKey (p.to);
        // Both ends belong to the period. A period from 20 to 31 December of year 1000 matches 25
        // December of each year through the second comparison.
        const bool matches = (from <= exact && exact <= to) || (from <= everyYear && everyYear <= to);
        if (! matches)
            continue;
        // A special day's own description is already in place here and is kept; periods only fill
        // an empty one.
        if (description.isEmpty())
            description = p.description;
        inPeriod = &p;
    }

    if (isSpecial && inPeriod != nullptr)
    {
        // The special day's colour is laid over the period's: an opaque one hides it, and one with
        // alpha 0 leaves the period's colour as it is.
        textColour = inPeriod->textColour.overlaidWith (special->second.textColour);
        backgroundColour = inPeriod->backgroundColour.overlaidWith (special->second.backgroundColour);
        return specialDayInPeriod;
    }
    if (isSpecial)
    {
        textColour = special->second.textColour;
        backgroundColour = special->second.backgroundColour;
        return specialDay;
    }
    if (inPeriod != nullptr)
    {
        textColour = inPeriod->textColour;
        backgroundColour = inPeriod->backgroundColour;
        return period;
    }
    const auto& pair = weekdayColours[(size_t) date.getDayOfWeek()];
    textColour = pair.first;
    backgroundColour = pair.second;
    return plainWeekday;
}

// Shared and changeable: a calendar that points to it picks up a change at its next refresh.
CalendarStyle defaultCalendarStyle;

//==============================================================================
CalendarComponent::CalendarComponent (const juce::String& componentName, CalendarStyle* calendarStyle)
    : juce::Component (componentName), style (calendarStyle)
{
    // The pointer is kept, and refresh follows it without a check, so the style has to be there
    // for as long as the calendar refreshes.
    jassert (style != nullptr);
    previousYearButton = makeStepButton (false);
    nextYearButton = makeStepButton (true);
    previousMonthButton = makeStepButton (false);
    nextMonthButton = makeStepButton (true);

    addAndMakeVisible (yearLabel);
    addAndMakeVisible (monthLabel);
    for (auto& cell : weekdayCells)
    {
        cell = std::make_unique<ColouredTextComponent> ("DayOfWeek");
        addAndMakeVisible (*cell);
    }
    // Unlike the weekday cells, the day cells report their mouse events to the calendar.
    for (auto& cell : dayCells)
    {
        cell = std::make_unique<ColouredTextComponent> ("DayOfMonth");
        addAndMakeVisible (*cell);
        cell->addListener (this);
    }
    descriptionLabel.setTextColour (juce::Colour (0xff808080));
    addAndMakeVisible (descriptionLabel);
    for (auto& separator : separators)
        addAndMakeVisible (separator);
    for (auto* b : { previousYearButton.get(), nextYearButton.get(), previousMonthButton.get(), nextMonthButton.get() })
    {
        addAndMakeVisible (*b);
        b->addListener (this);
    }

    // Digits only, with no limit on the length; setYear brings the number into range.
    yearEditor.setInputRestrictions (0, "0123456789");
    yearEditor.setSelectAllWhenFocused (true);
    yearEditor.addListener (this);
    // Added hidden; a double click on the year label shows it.
    addChildComponent (yearEditor);

    yearLabel.addListener (this);
    monthLabel.addListener (this);

    const auto today = juce::Time::getCurrentTime();
    selectedDate = calendarDay (today);
    shownMonth = calendarDate (today.getYear(), today.getMonth(), 1);
    // Has to come last: it writes to the cells made above and reads both dates.
    refresh();
}

CalendarComponent::~CalendarComponent()
{
    // The editor is a member and outlives this body, so a late focus loss could otherwise call a
    // calendar that is half destroyed.
    yearEditor.removeListener (this);
}

// Ignores null and duplicates, so a listener is called once a round and one removeListener is
// enough.
void CalendarComponent::addListener (CalendarComponentListener* l)
{
    if (l != nullptr && std::find (listeners.begin(), listeners.end(), l) == listeners.end())
        listeners.push_back (l);
}

void CalendarComponent::removeListener (CalendarComponentListener* l)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), l), listeners.end());
}

// A listener added during a round is not in the copy and is first called in the next round.
template <typename Call>
void CalendarComponent::tellListeners (Call call)
{
    // A copy: the pop-up item closes its menu from a callback, and a listener that
    // left meanwhile is not called.
    const auto current = listeners;
    for (auto* l : current)
        if (std::find (listeners.begin(), listeners.end(), l) != listeners.end())
            call (*l);
}

// Asks before anything has changed, so listeners still see the old month. The first refusal ends
// the round and the rest are not asked.
bool CalendarComponent::allowMonthChange (juce::Time firstDay)
{
    const auto current = listeners;
    for (auto* l : current)
        if (! l->calendarMonthChanging (this, firstDay))
            return false;
    return true;
}

bool CalendarComponent::allowYearChange (juce::Time firstDay)
{
    const auto current = listeners;
    for (auto* l : current)
        if (! l->calendarYearChanging (this, firstDay))
            return false;
    return true;
}

//==============================================================================
void CalendarComponent::refresh()
{
    yearLabel.setText (juce::String (shownMonth.getYear()));
    const int month = shownMonth.getMonth();
    // A style may hold fewer than twelve names; the label is then empty for the missing ones.
    monthLabel.setText (month >= 0 && month < style->monthNames.size() ? style->monthNames[month] : juce::String());

    for (int k = 0; k < 7; ++k)
    {
        // With a first day of 1 (Monday) the columns take weekdays 1 to 6 and then 0.
        const int w = (style->firstDayOfWeek + k) % 7;
        auto& cell = *weekdayCells[(size_t) k];
        cell.setText (style->dayNames[w]);
        cell.setTextColour (style->weekdayColours[(size_t) w].first);
        cell.setBackgroundColour (style->weekdayColours[(size_t) w].second);
    }

    // Days of the previous month before the first. With weeks from Monday, a month starting on
    // Wednesday gives (3 - 1 + 7) % 7 = 2, and one starting on Sunday gives 6; the + 7 keeps the
    // sum from going negative.
    const int lead = (shownMonth.getDayOfWeek() - style->firstDayOfWeek + 7) % 7;
    const auto first = calendarDay (shownMonth - juce::RelativeTime::days (lead));

    // The selected date may lie outside the new grid. A pointer left over would then name a cell
    // that shows some other day.
    selectedCell = nullptr;
    // Six weeks are enough for any month: at most 6 leading days and 31 of its own fill 37 of the
    // 42 cells.
    for (size_t i = 0; i < dayCells.size(); ++i)
    {
        // Each day from the first at noon, so a daylight-saving hour never moves a cell to another date.
        const auto d = calendarDay (first + juce::RelativeTime::days ((double) i));
        juce::Colour text, background;
        juce::String description;
        style->lookUp (d, text, background, description);
        // Days of the neighbouring months fade to a fifth of their alpha. The grid is far shorter
        // than a year, so comparing the month alone is enough.
        if (d.getMonth() != shownMonth.getMonth())
        {
            text = text.withMultipliedAlpha (0.2f);
            background = background.withMultipliedAlpha (0.2f);
        }
        auto& cell = *dayCells[i];
        const bool selected = sameDay (d, selectedDate);
        cell.setText (juce::String (d.getDayOfMonth()));
        cell.setTextColour (text);
        cell.setBackgroundColour (background);
        cell.setHighlighted (selected);
        cell.setDate (d);
        cell.setDescription (description);
        if (selected && selectedCell == nullptr)
            selectedCell = &cell;
    }
}

// Wraps within the shown year: 12 becomes January and -1 December, while the year stays as it is.
void CalendarComponent::setMonth (int m)
{
    if (m >= 12)
        m = 0;
    else if (m < 0)
        m = 11;
    const auto proposed = calendarDate (shownMonth.getYear(), m, 1);
    if (! allowMonthChange (proposed))
        return;
    // Tested after the listeners were asked, so they are asked even about the month already shown,
    // but no change is reported then.
    if (m == shownMonth.getMonth())
        return;
    shownMonth = proposed;
    // Listeners already see the new month here while the cells still show the old one; the refresh
    // afterwards also covers what a callback changed.
    tellListeners ([this] (CalendarComponentListener& l) { l.calendarMonthChanged (this); });
    refresh();
}

// Keeps the year within 1600 to 3000 by jumping to the other end: 3001 becomes 1600 and 1599
// becomes 3000.
void CalendarComponent::setYear (int y)
{
    if (y > 3000)
        y = 1600;
    if (y < 1600)
        y = 3000;
    const auto proposed = calendarDate (y, shownMonth.getMonth(), 1);
    if (! allowYearChange (proposed))
        return;
    if (y == shownMonth.getYear())
        return;
    shownMonth = proposed;
    tellListeners ([this] (CalendarComponentListener& l) { l.calendarYearChanged (this); });
    refresh();
}

void CalendarComponent::showDate (juce::Time t, bool select)
{
    const int year = t.getYear(), month = t.getMonth();
    bool monthChanged = false;
    if (! sameMonth (t, shownMonth))
    {
        const bool yearDiffers = year != shownMonth.getYear();
        const bool monthDiffers = month != shownMonth.getMonth();
        // Both questions come before any change, so a refusal of either leaves the month and the
        // selection alone. Each question changes one part only: going from March 2024 to May 2025
        // asks about March 2025 and then about May 2024.
        if (yearDiffers && ! allowYearChange (calendarDate (year, shownMonth.getMonth(), 1)))
            return;
        if (monthDiffers && ! allowMonthChange (calendarDate (shownMonth.getYear(), month, 1)))
            return;
        // Year and month are set together before anyone is told, so the callbacks do not see a
        // half-made move.
        shownMonth = calendarDate (year, month, 1);
        monthChanged = true;
        if (yearDiffers)
            tellListeners ([this] (CalendarComponentListener& l) { l.calendarYearChanged (this); });
        if (monthDiffers)
            tellListeners ([this] (CalendarComponentListener& l) { l.calendarMonthChanged (this); });
    }

    const auto day = calendarDay (t);
    // At most one refresh runs here, whether the month, the selection or both have changed.
    if (select && ! sameDay (day, selectedDate))
    {
        selectedDate = day;
        tellListeners ([this] (CalendarComponentListener& l) { l.calendarDateSelected (this); });
        refresh();
    }
    else if (monthChanged)
    {
        refresh();
    }
}

//==============================================================================
void CalendarComponent::stepMonth (int delta)
{
    setMonth (shownMonth.getMonth() + delta);
}

void CalendarComponent::buttonClicked (juce::Button* b)
{
    if (b == previousMonthButton.get())
        stepMonth (-1);
    else if (b == nextMonthButton.get())
        stepMonth (1);
    else if (b == previousYearButton.get())
        setYear (shownMonth.getYear() - 1);
    else if (b == nextYearButton.get())
        setYear (shownMonth.getYear() + 1);
}

// The year and month labels report to the same callbacks as the day cells, so the handlers use
// this to tell them apart.
bool CalendarComponent::isDayCell (const ColouredTextComponent* c) const
{
    return std::any_of (dayCells.begin(), dayCells.end(), [c] (const auto& cell) { return cell.get() == c; });
}

void CalendarComponent::colouredTextMouseEnter (ColouredTextComponent* c, const juce::MouseEvent& e)
{
    if (! isDayCell (c))
        return;
    c->setHighlighted (true);
    descriptionLabel.setText (c->getDescription());
    tellListeners ([&] (CalendarComponentListener& l) { l.calendarDayMouseEnter (this, c, e); });
}

void CalendarComponent::colouredTextMouseExit (ColouredTextComponent* c, const juce::MouseEvent& e)
{
    if (! isDayCell (c))
        return;
    // The selected day keeps its highlight when the mouse leaves it.
    if (! sameDay (c->getDate(), selectedDate))
        c->setHighlighted (false);
    descriptionLabel.setText ({});
    tellListeners ([&] (CalendarComponentListener& l) { l.calendarDayMouseExit (this, c, e); });
}

void CalendarComponent::colouredTextMouseDown (ColouredTextComponent* c, const juce::MouseEvent& e)
{
    if (! isDayCell (c))
        return;
    const auto date = c->getDate();
    // Within the shown month the grid stays as it is, so moving the highlight from one cell to the
    // other replaces a full refresh.
    if (date.getMonth() == shownMonth.getMonth())
    {
        if (! sameDay (date, selectedDate))
        {
            selectedDate = date;
            // Null when the selected date is not in the grid, for example after stepping several
            // months away.
            if (selectedCell != nullptr)
                selectedCell->setHighlighted (false);
            selectedCell = c;
            c->setHighlighted (true);
            tellListeners ([this] (CalendarComponentListener& l) { l.calendarDateSelected (this); });
        }
    }
    else
    {
        // Goes to the neighbouring month and selects the day there, unless a listener refuses; the
        // click is reported either way.
        showDate (date, true);
    }
    // After a move to another month the cell already has its new date. With weeks from Sunday, the
    // cell for 1 May in April 2024 shows 29 May once May is up.
    tellListeners ([&] (CalendarComponentListener& l) { l.calendarDayClicked (this, c, e); });
}

void CalendarComponent::colouredTextMouseWheelMove (ColouredTextComponent* c, const juce::MouseEvent&, float dx, float dy)
{
    // One step for each event, however far the wheel turned; a positive value on either axis goes
    // forward.
    const int step = (dy > 0.0f || dx > 0.0f) ? 1 : -1;
    if (c == &monthLabel)
        stepMonth (step);
    else if (c == &yearLabel)
        setYear (shownMonth.getYear() + step);
}

void CalendarComponent::colouredTextMouseDoubleClick (ColouredTextComponent* c, const juce::MouseEvent&)
{
    if (c != &yearLabel)
        return;
    yearEditor.setText (juce::String (shownMonth.getYear()), false);
    yearEditor.setVisible (true);
    // Comes after setVisible, since a hidden component cannot take the keyboard focus.
    yearEditor.grabKeyboardFocus();
}

void CalendarComponent::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Hiding may take the focus away and call textEditorFocusLost, which does no more than hide
    // the editor again; the text is still there to read.
    yearEditor.setVisible (false);
    // An empty field reads as 0, which setYear turns into 3000.
    setYear (yearEditor.getText().getIntValue());
}

void CalendarComponent::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    yearEditor.setVisible (false);
}

void CalendarComponent::textEditorFocusLost (juce::TextEditor&)
{
    // Leaving the editor drops what was typed; only the return key applies it.
    yearEditor.setVisible (false);
}

//==============================================================================
void CalendarComponent::setBackgroundColour (juce::Colour c)
{
    // An unchanged value costs no repaint; the setters below do the same.
    if (c == backgroundColour)
        return;
    backgroundColour = c;
    repaint();
}

void CalendarComponent::setHeaderGlassVisible (bool visible)
{
    if (visible == headerGlassVisible)
        return;
    headerGlassVisible = visible;
    repaint();
}

void CalendarComponent::setHeaderGlassColour (juce::Colour c)
{
    if (c == headerGlassColour)
        return;
    headerGlassColour = c;
    repaint();
}

void CalendarComponent::setBorderVisible (bool visible)
{
    if (visible == borderVisible)
        return;
    borderVisible = visible;
    repaint();
}

void CalendarComponent::setDayHighlightColour (juce::Colour c)
{
    for (auto& cell : dayCells)
        cell->setHighlightColour (c);
}

// Nine rows share the height: header, weekday names, six weeks and the description. At 200 by 150
// the margins are 13 and 3, a column is (200 - 26) / 7 = 24 wide and a row (150 - 6) / 9 = 16
// high.
void CalendarComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    marginX = (int) ((float) w * 0.067f);
    marginY = (int) ((float) h * 0.022f);
    const int c = (w - 2 * marginX) / 7;
    const int r = (h - 2 * marginY) / 9;

    previousYearButton->setBounds (marginX, marginY, r, r);
    yearLabel.setBounds (marginX + r, marginY, 2 * r, r);
    nextYearButton->setBounds (marginX + 3 * r, marginY, r, r);
    previousMonthButton->setBounds (marginX + 5 * r, marginY, r, r);
    // Takes what is left up to the next-month button: at width 200 it runs from 109 for 62 pixels
    // and ends at 171, where the button starts.
    monthLabel.setBounds (marginX + 6 * r, marginY, w - 7 * r - 2 * marginX, r);
    nextMonthButton->setBounds (w - marginX - r, marginY, r, r);
    // Covers the year label and both its buttons, four row heights in all.
    yearEditor.setBounds (marginX, marginY, 4 * r, r);
    yearEditor.applyFontToAllText (yearLabel.getFont());

    for (int k = 0; k < 7; ++k)
    {
        weekdayCells[(size_t) k]->setBounds (marginX + k * c, marginY + r, c, r);
        // Cells are stored week by week, the same order in which refresh hands out the dates.
        for (int j = 0; j < 6; ++j)
            dayCells[(size_t) (j * 7 + k)]->setBounds (marginX + k * c, marginY + (2 + j) * r, c, r);
    }

    const int separatorYs[] = { marginY + r, marginY + 2 * r - 2, marginY + 8 * r + 1 };
    for (size_t i = 0; i < separators.size(); ++i)
        separators[i].setBounds (marginX / 2, separatorYs[i], w - marginX, 1);

    descriptionLabel.setBounds (marginX + r, marginY + 8 * r, w - 2 * marginX - r, r);
}

void CalendarComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    // The glass ends where the header row ends, at the first separator; flat on each side, it is a
    // plain strip.
    if (headerGlassVisible)
        juce::LookAndFeel_V2::drawGlassLozenge (g, 0.0f, 0.0f, (float) getWidth(),
                                                (float) (marginY + (getHeight() - 2 * marginY) / 9),
                                                headerGlassColour, 0.0f, 0.0f, true, true, true, true);
    if (borderVisible)
    {
        g.setColour (borderColour);
        g.drawRect (getLocalBounds(), 1);
    }
}

//==============================================================================
PopupMenuCalendarComponent::PopupMenuCalendarComponent (CalendarComponent& shownCalendar)
    : juce::PopupMenu::CustomComponent (false), calendar (shownCalendar)
{
    // The base got false, so a click inside, on a step button for example, does not trigger the
    // menu item by itself.
    calendar.addListener (this);
    calendar.setBounds (0, 0, 200, 150);
    addAndMakeVisible (calendar);
}

// The calendar belongs to someone else: it is taken out of the listener and child lists so that it
// can live on and be shown again.
PopupMenuCalendarComponent::~PopupMenuCalendarComponent()
{
    calendar.removeListener (this);
    removeChildComponent (&calendar);
}

// The same size that the constructor gives the calendar, so the item fits it exactly.
void PopupMenuCalendarComponent::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 200;
    idealHeight = 150;
}

// Runs when the selection changes, so clicking the day already selected leaves the menu open.
void PopupMenuCalendarComponent::calendarDateSelected (CalendarComponent*)
{
    triggerMenuItem();
}
} // namespace kelt
