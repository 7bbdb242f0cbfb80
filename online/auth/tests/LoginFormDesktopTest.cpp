/*
 * Runs the login form in a real modal dialog and checks what runModal returns: -1 for Cancel, 1
 * for Ok and 0 when the dialog is closed another way. As runModal blocks the test body, each test
 * first sets up a WhenDialogShows, whose timer fires inside the modal loop and plays the user.
 */
#include "online/auth/LoginForm.h"
#include "online/auth/SoundcloudAuth.h"
#include "online/auth/tests/AuthTestSupport.h"
#include "testing/DesktopWindows.h"
#include "testing/MessagePump.h"

#include <functional>

namespace
{
using namespace remote_media;

/** Waits, on the message thread's timer, for the form's modal dialog to be on screen and
    then acts on it as the user would: the modal loop never waits on a real user. */
class WhenDialogShows : private juce::Timer
{
public:
    WhenDialogShows (LoginForm& formToWatch, std::function<void (juce::DialogWindow&)> actionToRun)
        : form (formToWatch), action (std::move (actionToRun))
    {
        // Polls every 20 ms. The object must exist before runModal is called, since nothing after
        // that call runs until the dialog ends.
        startTimer (20);
    }

    ~WhenDialogShows() override { stopTimer(); }

    bool acted = false;

private:
    void timerCallback() override
    {
        auto* dialog = form.findParentComponentOfClass<juce::DialogWindow>();
        // The form has no dialog above it until runModal has built one, and a click needs both to
        // be on screen; until then the next tick looks again.
        if (dialog == nullptr || ! dialog->isShowing() || ! form.isShowing())
            return;
        // Stopped before the action, so a later tick can't run it twice.
        stopTimer();
        acted = true;
        action (*dialog);
    }

    LoginForm& form;
    std::function<void (juce::DialogWindow&)> action;
};

struct LoginFormDialog : auth_tests::FakeServiceFixture
{
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        service.setUserAuthScheme ("OAuth");
    }

    // Declared in order of use: the token refers to the infos and the form to both, and
    // destruction runs in reverse.
    SoundcloudServiceInfos infos { settings, identity };
    SoundcloudAuthToken token { infos, {} };
    SoundcloudLoginForm form { infos, token };
};

TEST_F (LoginFormDialog, CancelEndsTheDialogWithMinusOne)
{
    juce::String title;
    WhenDialogShows cancel (form, [&] (juce::DialogWindow& dialog) {
        title = dialog.getName();
        quelbrane_testing::clickCentre (form.getCancelButton());
    });
    EXPECT_EQ (form.runModal (false), -1);
    EXPECT_TRUE (cancel.acted);
    EXPECT_EQ (title, "SoundCloud");
    EXPECT_TRUE (opened.empty());
}

TEST_F (LoginFormDialog, APastedCodeAndOkLogInAndEndWithOne)
{
    WhenDialogShows paste (form, [&] (juce::DialogWindow&) {
        // The page is already open at this point because runModal was given true; with false, as
        // in the Cancel test, none is opened.
        form.getCodeEditor().setText (consentTo (opened.at (0)), true);
        quelbrane_testing::clickCentre (form.getOkButton());
    });
    EXPECT_EQ (form.runModal (true), 1);
    EXPECT_TRUE (paste.acted);
    EXPECT_FALSE (token.needsLogin());
    EXPECT_TRUE (service.isLive (token.getToken (true)));
}

TEST_F (LoginFormDialog, OkEndsWithOneEvenWhenTheExchangeGaveNoToken)
{
    WhenDialogShows paste (form, [&] (juce::DialogWindow&) {
        form.getCodeEditor().setText ("not-a-code", true);
        quelbrane_testing::clickCentre (form.getOkButton());
    });
    // The result tells how the dialog ended and not whether the login worked, so callers have to
    // ask needsLogin as well.
    EXPECT_EQ (form.runModal (true), 1);
    EXPECT_TRUE (token.needsLogin());
}

TEST_F (LoginFormDialog, ClosingTheDialogOtherwiseGivesZero)
{
    WhenDialogShows close (form, [&] (juce::DialogWindow& dialog) {
        // The Escape key closes it, as the close button would.
        static_cast<juce::Component&> (dialog).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    });
    EXPECT_EQ (form.runModal (false), 0);
    EXPECT_TRUE (close.acted);
}
} // namespace
