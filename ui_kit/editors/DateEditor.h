#pragma once

#include "ui_kit/editors/ValueEditor.h"
#include "ui_kit/widgets/CalendarComponent.h"

namespace trelm
{
/** The common body of the date editors: a closed combo box showing the edited
    value's text; a click, Return or a cursor key opens a month calendar in a
    pop-up menu, and the day chosen there becomes the value, at 12:00 local time,
    when the menu closes. A menu closed without a choice writes nothing.

    It edits values of the type it writes and undefined values (which then take
    that type); a value of any other type is refused and left untouched. The
    editor may be deleted while its pop-up runs: it then writes nothing. Message
    thread only; the pop-up runs a nested modal loop.
*/
class DateEditorBase : public CustomValueEditor<juce::Component>,
                       private kelt::CalendarComponentListener
{
public:
    ~DateEditorBase() override;

    bool canEdit (const Value& value) const override;
    void valueChanged (Value*) override {}

    /** Opens the calendar on the value's day (today for none) and waits for the
        pop-up to close; nothing without a bound value. */
    void showPopup();

    /** The calendar while the pop-up is open, else null. */
    kelt::CalendarComponent* getOpenCalendar() const noexcept { return openCalendar; }

    void paint (juce::Graphics& g) override;
    void paintSurface (juce::Graphics& g, const SurfaceStyle& style) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    void resized() override;

protected:
    /** `writtenType` is the type a chosen day is stored as. */
    explicit DateEditorBase (const Type& writtenType);

    /** Shows the calendar in a pop-up menu attached to the editor and returns when
        the menu has closed. The editor may be gone by then. */
    virtual void runCalendarMenu (kelt::CalendarComponent& calendar);

private:
    void calendarDateSelected (kelt::CalendarComponent* calendar) override;

    const Type& writtenType;
    Value workingValue;
    bool dayChosen = false;
    juce::ComboBox lookBox;
    kelt::CalendarComponent* openCalendar = nullptr;
};

/** Edits a `DateType` value with a pop-up calendar. */
class DateEditor : public DateEditorBase
{
public:
    DateEditor();
};

/** Edits a `DateAndTimeType` value with a pop-up calendar; only the day is
    chosen, the time stored is always 12:00:00.000 local time. */
class DateAndTimeEditor : public DateEditorBase
{
public:
    DateAndTimeEditor();
};
} // namespace trelm
