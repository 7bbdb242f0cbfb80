#include "ScriptFunctionsTestSupport.h"

#include <memory>

namespace script_dialogs_desktop_test
{
using script_functions_test::ScriptFunctionsFixture;

/** A key press as the window gets it from its peer. */
void press (juce::Component& window, int keyCode)
{
    window.keyPressed (juce::KeyPress (keyCode));
}

/** The program's own dialogs (JUCE alert windows), answered the way a user would: by a
    timer that finds the modal window and presses a key or a button, since the dialog's modal
    loop holds the message thread meanwhile. */
class ScriptDialogsOnTheDesktop : public ScriptFunctionsFixture
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        ScriptFunctionsFixture::SetUp();
        sorvane::resetScriptFunctionServices();
        loadPage();
    }

    struct Seen
    {
        juce::String title;
        int icon = -1;
        int buttons = 0;
        juce::String editorText;
        bool hasEditor = false;
    };

    /** Until an alert window is modal, looks every 10 ms; then notes what it shows and
        hands it to `answer`. */
    void answerWhenShown (std::function<void (juce::AlertWindow&)> answer)
    {
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [this, poll, answer] {
            if (auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent (0)))
            {
                seen.title = window->getName();
                seen.icon = (int) window->getAlertType();
                seen.buttons = window->getNumButtons();
                if (auto* editor = window->getTextEditor ("NameEditor"))
                {
                    seen.hasEditor = true;
                    seen.editorText = editor->getText();
                }
                answer (*window);
                *poll = nullptr;
                return;
            }
            juce::Timer::callAfterDelay (10, *poll);
        };
        juce::Timer::callAfterDelay (10, *poll);
    }

    juce::String evaluateAsync (const juce::String& expression)
    {
        const auto before = (int) records.snapshot().size();
        if (! runAsyncUntilRecorded ("record(" + expression + ")", before + 1))
            return "(no answer)";
        return records.texts()[before];
    }

    Seen seen;
};

TEST_F (ScriptDialogsOnTheDesktop, PromptAnswersTheEditedTextWhenReturnIsPressed)
{
    answerWhenShown ([] (juce::AlertWindow& window) {
        window.getTextEditor ("NameEditor")->setText ("My pack");
        press (window, juce::KeyPress::returnKey);
    });
    EXPECT_EQ ("My pack", evaluateAsync ("prompt('Name', 'Pack name:', 'untitled')"));
    EXPECT_EQ ("Name", seen.title);
    EXPECT_EQ ((int) juce::MessageBoxIconType::NoIcon, seen.icon);
    EXPECT_EQ (2, seen.buttons);
    EXPECT_TRUE (seen.hasEditor);
    EXPECT_EQ ("untitled", seen.editorText);
}

TEST_F (ScriptDialogsOnTheDesktop, PromptAnswersEmptyWhenEscapeIsPressed)
{
    answerWhenShown ([] (juce::AlertWindow& window) {
        window.getTextEditor ("NameEditor")->setText ("typed, then cancelled");
        press (window, juce::KeyPress::escapeKey);
    });
    EXPECT_EQ ("empty", evaluateAsync ("prompt('Name', 'Pack name:', 'untitled') === '' ? 'empty' : 'text'"));
}

TEST_F (ScriptDialogsOnTheDesktop, YesNoAlertShowsItsIconAndAnswersTheButton)
{
    answerWhenShown ([] (juce::AlertWindow& window) { window.triggerButtonClick ("OK"); });
    EXPECT_EQ ("true", evaluateAsync ("String(yesNoAlert('Delete', 'Delete the loop?', 'WarningIcon'))"));
    EXPECT_EQ ("Delete", seen.title);
    EXPECT_EQ ((int) juce::MessageBoxIconType::WarningIcon, seen.icon);
    EXPECT_EQ (2, seen.buttons);

    answerWhenShown ([] (juce::AlertWindow& window) { window.triggerButtonClick ("Cancel"); });
    EXPECT_EQ ("false", evaluateAsync ("String(yesNoAlert('Delete', 'Delete the loop?', 'questionicon'))"));
    EXPECT_EQ ((int) juce::MessageBoxIconType::NoIcon, seen.icon);
}

TEST_F (ScriptDialogsOnTheDesktop, AlertShowsAnInfoBoxWithOneButton)
{
    answerWhenShown ([] (juce::AlertWindow& window) { press (window, juce::KeyPress::returnKey); });
    EXPECT_EQ ("undefined", evaluateAsync ("String(alert('Saved.'))"));
    EXPECT_EQ ("Alert", seen.title);
    EXPECT_EQ ((int) juce::MessageBoxIconType::InfoIcon, seen.icon);
    EXPECT_EQ (1, seen.buttons);
}

TEST_F (ScriptDialogsOnTheDesktop, GiveAwayFocusTakesTheKeyboardFocusAway)
{
    struct Focusable : juce::Component
    {
        Focusable() { setWantsKeyboardFocus (true); }
        void focusLost (FocusChangeType) override { ++lost; }
        int lost = 0;
    };
    Focusable focusable;
    focusable.setBounds (0, 0, 100, 100);
    focusable.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    focusable.setVisible (true);
    focusable.toFront (true);
    focusable.grabKeyboardFocus();
    if (! quelbrane_testing::pumpUntil ([&] { return focusable.hasKeyboardFocus (false); }, 5000))
        GTEST_SKIP() << "the display gives no keyboard focus";

    // The window system's own focus events for the grab may still be on their way.
    quelbrane_testing::flushPostedMessages();
    const int lostBefore = focusable.lost;

    EXPECT_EQ ("undefined", evaluateAsync ("String(giveAwayFocus())"));
    // The focus is taken away once; a window system without a window manager may hand it
    // back to the window later, which is not the script's doing.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return focusable.lost > lostBefore; }, 5000));
    EXPECT_EQ (lostBefore + 1, focusable.lost);
}
} // namespace script_dialogs_desktop_test
