/*
 * Draws a date value as a closed combo box and lets a calendar in a pop-up menu replace it. Mouse
 * and keys lead to showPopup(), which runs the menu in a nested loop while calendarDateSelected()
 * puts the choice into a working copy. That copy is written to the bound value only after the menu
 * has closed. The editor or its value may go away during the loop, so both are checked again
 * afterwards.
 */
#include "ui_kit/editors/DateEditor.h"

#include "foundation/trelm/BuiltinTypes.h"
#include "foundation/trelm/UnitTypes.h"
#include "ui_kit/editors/ValueViewer.h"

namespace trelm
{
DateEditorBase::DateEditorBase (const Type& type) : writtenType (type)
{
    // Stays hidden: it is only handed to drawComboBox(), which needs a combo box to draw for.
    addChildComponent (lookBox);
    setWantsKeyboardFocus (true);
    setRepaintsOnMouseActivity (true);
}

DateEditorBase::~DateEditorBase()
{
    // Deleted from inside the pop-up's loop: the calendar outlives us for a moment
    // and must not call back.
    if (openCalendar != nullptr)
        openCalendar->removeListener (this);
    releaseValue();
}

bool DateEditorBase::canEdit (const Value& value) const
{
    return value.getType() == &writtenType || value.isUndefined();
}

void DateEditorBase::resized()
{
    lookBox.setBounds (getLocalBounds());
}

void DateEditorBase::paint (juce::Graphics& g)
{
    // Without any style the face is still drawn: a plain component would show nothing.
    if (getEffectiveStyle() != nullptr)
    {
        CustomValueEditor<juce::Component>::paint (g);
        return;
    }
    SurfaceStyle style;
    style.setLookAndFeel (&getLookAndFeel());
    paintSurface (g, style);
}

void DateEditorBase::paintSurface (juce::Graphics& g, const SurfaceStyle& style)
{
    const int w = getWidth(), h = getHeight();
    // The arrow button is nearly square at the right end and the value's text gets the rest: at
    // 120 by 24 the button starts at x = 100 and is 20 wide, and the text area below runs from x =
    // 1 to 100.
    style.effectiveLookAndFeel().drawComboBox (g, w, h, isMouseButtonDown(), w - h + 4, 0, h - 4, h, lookBox);
    if (isEnabled() && hasKeyboardFocus (false))
    {
        g.setColour (findColour (juce::TextButton::buttonColourId));
        g.drawRect (getLocalBounds(), 2);
    }
    if (getValue())
        paintValue (*getValue(), g, { 1, 1, w - h + 3, h - 2 }, { 0, 0, w, h }, style);
}

void DateEditorBase::mouseUp (const juce::MouseEvent&)
{
    showPopup();
}

bool DateEditorBase::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::returnKey || key.getKeyCode() == juce::KeyPress::upKey
        || key.getKeyCode() == juce::KeyPress::downKey)
    {
        showPopup();
        return true;
    }
    return CustomValueEditor<juce::Component>::keyPressed (key);
}

void DateEditorBase::showPopup()
{
    if (! getValue() || openCalendar != nullptr)
        return;

    workingValue = *getValue();
    dayChosen = false;
    auto millis = workingValue.getType() == &writtenType ? workingValue.getPayload().getInt64() : juce::int64 (0);
    // 0 counts as no date here, so an undefined value and one holding 0 both open on today.
    if (millis == 0)
        millis = juce::Time::currentTimeMillis();

    kelt::CalendarComponent calendar ({}, &kelt::defaultCalendarStyle);
    calendar.showDate (juce::Time (millis), true);
    calendar.addListener (this);
    calendar.setHeaderGlassVisible (true);
    calendar.setHeaderGlassColour (juce::Colour (0xff555555));
    calendar.setBackgroundColour (juce::Colour (0xff151515));
    calendar.setDayHighlightColour (juce::Colour::fromRGB (230, 230, 230));
    calendar.setBorderVisible (false);
    // These colours go into the shared default style that the calendar points to, so they last
    // beyond this pop-up.
    for (int weekday = 0; weekday < 7; ++weekday)
        kelt::defaultCalendarStyle.setWeekdayColours (weekday, juce::Colour::fromRGB (230, 230, 230),
                                                      juce::Colour (0x00ffffff));
    calendar.refresh();

    // Turns null if the editor is deleted while the menu runs; no member may be touched after
    // that.
    const juce::Component::SafePointer<DateEditorBase> self (this);
    openCalendar = &calendar;
    runCalendarMenu (calendar);
    if (self == nullptr)
        return; // deleted meanwhile; its destructor left the calendar's listeners

    openCalendar = nullptr;
    calendar.removeListener (this);
    // Only a chosen day is written: the copy taken at opening would undo whatever
    // changed the value while the menu ran. A bound value may have been released
    // meanwhile.
    if (dayChosen && getValue())
        *getValue() = workingValue;
}

void DateEditorBase::runCalendarMenu (kelt::CalendarComponent& calendar)
{
    juce::PopupMenu menu;
    menu.addCustomItem (1, std::make_unique<kelt::PopupMenuCalendarComponent> (calendar), nullptr);
    // Blocks until the menu closes. An override must do so too, because the calendar is a local of
    // showPopup().
    menu.showMenu (juce::PopupMenu::Options().withTargetComponent (this));
}

void DateEditorBase::calendarDateSelected (kelt::CalendarComponent* calendar)
{
    ValuePayload payload;
    payload.setInt64 (kelt::calendarDay (calendar->getSelectedDate()).toMilliseconds());
    // Sets the type along with the day, so an undefined value becomes a date. A second choice
    // replaces the first.
    workingValue.set (writtenType, payload);
    dayChosen = true;
    repaint();
}

DateEditor::DateEditor() : DateEditorBase (DateType::instance()) {}

DateAndTimeEditor::DateAndTimeEditor() : DateEditorBase (DateAndTimeType::instance()) {}
} // namespace trelm
