#include "foundation/trelm/UnitTypes.h"
#include "testing/MessagePump.h"
#include "ui_kit/editors/DateEditor.h"
#include "ui_kit/tests/KitTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using core::Ref;
using kelt::calendarDate;
using kit_testing::clickDay;
using kit_testing::hasDisplay;
using trelm::Value;

namespace
{
// Acts on the real pop-up from inside its modal loop: waits until the calendar is
// on screen, then runs the action once. Gives up by closing every menu after a
// few seconds, so a failing test cannot hang.
struct MenuDriver : juce::Timer
{
    MenuDriver (trelm::DateEditorBase*& editorToWatch, std::function<void (kelt::CalendarComponent&)> act)
        : editor (editorToWatch), action (std::move (act))
    {
        startTimer (20);
    }
    ~MenuDriver() override { stopTimer(); }

    void timerCallback() override
    {
        auto* calendar = editor != nullptr ? editor->getOpenCalendar() : nullptr;
        if (calendar != nullptr && calendar->isShowing())
        {
            stopTimer();
            acted = true;
            action (*calendar);
            return;
        }
        if (++ticks > 250)
        {
            stopTimer();
            juce::PopupMenu::dismissAllActiveMenus();
        }
    }

    trelm::DateEditorBase*& editor;
    std::function<void (kelt::CalendarComponent&)> action;
    bool acted = false;
    int ticks = 0;
};

struct DateEditorWindow
{
    DateEditorWindow()
    {
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (&panel, false);
        panel.setSize (300, 100);
        panel.addAndMakeVisible (*editor);
        editor->setBounds (10, 10, 160, 24);
        window.setTopLeftPosition (60, 60);
        window.setVisible (true);
    }

    ~DateEditorWindow()
    {
        delete editor;
        window.removeFromDesktop();
    }

    // The X server gives the focus once the window is mapped; the menu closes
    // itself while the program is not the active one.
    bool focusEditor()
    {
        return kit_testing::focusWhenMapped (*editor);
    }

    juce::DocumentWindow window { "date", juce::Colours::black, 0, true };
    juce::Component panel;
    trelm::DateEditorBase* editor = new trelm::DateAndTimeEditor();
};

// The program may lose the X focus as the menu window maps, and the menu then
// closes by itself before the driver could act; such a round chooses nothing and
// writes nothing, so it is run again, a few times at most.
bool showPopupUntilActed (DateEditorWindow& w, MenuDriver& driver)
{
    for (int round = 0; round < 5 && ! driver.acted; ++round)
    {
        if (! w.focusEditor())
            return false;
        driver.ticks = 0;
        driver.startTimer (20);
        w.editor->showPopup();
    }
    return driver.acted;
}

Ref<Value> dateAndTime (juce::Time t)
{
    trelm::ValuePayload p;
    p.setInt64 (t.toMilliseconds());
    return Ref<Value> (new Value (trelm::DateAndTimeType::instance(), p));
}
} // namespace

TEST (DateEditorPopup, ClickingAFadedDayOfTheNextMonthChoosesItAndClosesTheMenu)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    DateEditorWindow w;
    auto value = dateAndTime (juce::Time (2024, 4, 15, 9, 45, 0, 0, true));
    ASSERT_TRUE (w.editor->edit (value));
    ASSERT_TRUE (w.focusEditor());

    MenuDriver driver (w.editor, [] (kelt::CalendarComponent& c) { clickDay (c, calendarDate (2024, 5, 1)); });
    EXPECT_TRUE (showPopupUntilActed (w, driver));
    EXPECT_EQ (nullptr, w.editor->getOpenCalendar());
    EXPECT_EQ (calendarDate (2024, 5, 1).toMilliseconds(), value->getPayload().getInt64());
}

TEST (DateEditorPopup, AMenuClosedWithoutAChoiceLeavesTheValueAsItIsThen)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    DateEditorWindow w;
    auto value = dateAndTime (juce::Time (2024, 4, 15, 9, 45, 0, 0, true));
    ASSERT_TRUE (w.editor->edit (value));
    ASSERT_TRUE (w.focusEditor());

    // Something else changes the value while the menu is open.
    const auto meanwhile = juce::Time (2025, 0, 2, 18, 0, 0, 0, true).toMilliseconds();
    MenuDriver driver (w.editor, [&] (kelt::CalendarComponent&) {
        trelm::ValuePayload p;
        p.setInt64 (meanwhile);
        value->set (trelm::DateAndTimeType::instance(), p);
        juce::PopupMenu::dismissAllActiveMenus();
    });
    EXPECT_TRUE (showPopupUntilActed (w, driver));
    EXPECT_EQ (meanwhile, value->getPayload().getInt64());
}

TEST (DateEditorPopup, DeletingTheEditorWhileTheMenuIsOpenWritesNothing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    DateEditorWindow w;
    const auto start = juce::Time (2024, 4, 15, 9, 45, 0, 0, true);
    auto value = dateAndTime (start);
    ASSERT_TRUE (w.editor->edit (value));
    ASSERT_TRUE (w.focusEditor());

    MenuDriver driver (w.editor, [&w] (kelt::CalendarComponent& c) {
        delete std::exchange (w.editor, nullptr);
        clickDay (c, calendarDate (2024, 4, 20)); // closes the menu; nobody hears the choice
    });
    EXPECT_TRUE (showPopupUntilActed (w, driver));
    EXPECT_EQ (nullptr, w.editor);
    EXPECT_EQ (start.toMilliseconds(), value->getPayload().getInt64());
    EXPECT_EQ (1, value->getReferenceCount());
}
