#pragma once

// Test helpers shared by the kit's tests: components that tell what happened to
// them, synthetic mouse events, the default surface style for one test, and the
// display and focus checks of the desktop tests.

#include "foundation/trelm/SurfaceStyle.h"
#include "testing/MessagePump.h"
#include "ui_kit/widgets/CalendarComponent.h"

#include <gtest/gtest.h>

namespace kit_testing
{
/** Whether there is a display to open windows on; desktop tests skip without one. */
inline bool hasDisplay()
{
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

/** Asks for the keyboard focus until the component has it. The X server gives the
    focus only once the window is mapped, so one request may not be enough. */
inline bool focusWhenMapped (juce::Component& c)
{
    return quelbrane_testing::pumpUntil ([&c] {
        if (! c.hasKeyboardFocus (false))
            c.grabKeyboardFocus();
        return c.hasKeyboardFocus (false);
    });
}

/** A component that wants the keyboard focus, or explicitly does not. */
struct Focusable : juce::Component
{
    explicit Focusable (bool wants = true) { setWantsKeyboardFocus (wants); }
};

/** Sets its flag when deleted, to see who deletes a child. */
struct DeletionWatch : juce::Component
{
    explicit DeletionWatch (bool& f) : flag (f) {}
    ~DeletionWatch() override { flag = true; }
    bool& flag;
};

/** A default surface style for the duration of one test. */
struct DefaultStyle
{
    DefaultStyle() { trelm::SurfaceStyle::setDefaultStyle (&style); }
    ~DefaultStyle() { trelm::SurfaceStyle::setDefaultStyle (nullptr); }
    trelm::SurfaceStyle style;
};

/** A left-button mouse event at (2, 2) on the component, as if the user clicked there. */
inline juce::MouseEvent eventOn (juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at { 2.0f, 2.0f };
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(), 1.0f,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1, false);
}

inline bool sameDay (juce::Time a, juce::Time b)
{
    return a.getYear() == b.getYear() && a.getMonth() == b.getMonth() && a.getDayOfMonth() == b.getDayOfMonth();
}

/** Presses the mouse on the calendar's cell that shows the day; fails the test when none does. */
inline void clickDay (kelt::CalendarComponent& calendar, juce::Time day)
{
    for (int i = 0; i < kelt::CalendarComponent::dayCellCount; ++i)
    {
        auto& cell = calendar.getDayCell (i);
        if (sameDay (cell.getDate(), day))
        {
            cell.mouseDown (eventOn (cell));
            return;
        }
    }
    ADD_FAILURE() << "no cell shows " << day.formatted ("%Y-%m-%d");
}
} // namespace kit_testing
