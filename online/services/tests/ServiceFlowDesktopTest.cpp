/*
 * Delivers a SoundCloud code redirect while the login form is open and checks who takes it. The
 * modal loop blocks the test body, so the redirect is handled in a timer callback that runs inside
 * that loop, and captured locals carry its findings out to the checks that follow. A genuine
 * redirect makes the form log in and close with 1; one with a forged state must leave it open.
 */
#include "online/auth/LoginForm.h"
#include "online/auth/PendingLogins.h"
#include "online/auth/SoundcloudAuth.h"
#include "online/services/ServiceFlow.h"
#include "online/services/tests/ServicesTestSupport.h"
#include "testing/MessagePump.h"

namespace remote_media
{
namespace
{
/** A redirect that arrives while the service's login form is the front modal dialog. */
class RedirectDuringLogin : public servicetests::ServicesFixture
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        ServicesFixture::SetUp();
        service.setUserAuthScheme ("OAuth");
    }

    void TearDown() override
    {
        // The pending logins are a singleton that outlives the fixture, so a login still waiting
        // would leak into the next test.
        PendingLogins::getInstance().end (infos.name);
        ServicesFixture::TearDown();
    }

    /** Runs the form modally; once it shows, `action` runs from the message loop. */
    int runFormAnd (LoginForm& form, std::function<void()> action)
    {
        // The timer has to be set before runModal, which returns only once the form is closed. If
        // the form never shows, closing the front dialog with 0 keeps the test from hanging.
        juce::Timer::callAfterDelay (50, [this, &form, action]
        {
            if (quelbrane_testing::pumpUntil ([&] { return form.isShowing(); }, 5000))
                action();
            else
                closeFront (0);
        });
        return form.runModal (true);
    }

    static void closeFront (int result)
    {
        if (auto* front = juce::ModalComponentManager::getInstance()->getModalComponent (0))
            front->exitModalState (result);
    }

    SoundcloudServiceInfos infos { settings };
    SoundcloudAuthToken token { infos, {} };
    // Made from the same settings as `infos` but a separate object, so a lookup that compared
    // contents instead of the record itself would wrongly match it.
    SoundcloudServiceInfos otherInfos { settings };
    juce::StringArray exchangedWithoutForm;
};

TEST_F (RedirectDuringLogin, TheCodeGoesToTheOpenFormWhichLogsInAndCloses)
{
    SoundcloudLoginForm form (infos, token);
    bool taken = false, found = false;
    const auto result = runFormAnd (form, [&]
    {
        found = findOpenLoginForm (infos) == &form && findOpenLoginForm (otherInfos) == nullptr;
        taken = handleCodeRedirect (redirectFor ("soundcloud/"), "soundcloud/", infos,
                                    [&] (const juce::String& code) { exchangedWithoutForm.add (code); });
        // Nobody else would close a form that did not get its code, and runModal would then wait
        // on.
        if (! taken)
            closeFront (0);
    });
    EXPECT_TRUE (found) << "the front dialog's form is found for its own record only";
    EXPECT_TRUE (taken);
    EXPECT_EQ (result, 1);
    EXPECT_TRUE (exchangedWithoutForm.isEmpty()) << "the form did the exchange";
    EXPECT_TRUE (service.isLive (token.getToken (false)));
    EXPECT_EQ (findOpenLoginForm (infos), nullptr);
}

TEST_F (RedirectDuringLogin, AForgedStateLeavesTheFormOpenAndLoggedOut)
{
    SoundcloudLoginForm form (infos, token);
    // `taken` starts as true so that the check below fails if the callback never ran.
    bool taken = true, stillOpen = false;
    const auto result = runFormAnd (form, [&]
    {
        // Keeps the genuine code and replaces only the state, so the state alone decides the
        // refusal.
        auto forged = redirectFor ("soundcloud/").upToFirstOccurrenceOf ("&state=", false, false) + "&state=forged";
        taken = handleCodeRedirect (forged, "soundcloud/", infos, [&] (const juce::String& code) { exchangedWithoutForm.add (code); });
        stillOpen = findOpenLoginForm (infos) == &form;
        // Closing with -1 tells this ending apart from the 0 used when the form never showed.
        closeFront (-1);
    });
    EXPECT_FALSE (taken);
    EXPECT_TRUE (stillOpen);
    EXPECT_EQ (result, -1);
    EXPECT_TRUE (token.needsLogin());
    EXPECT_TRUE (exchangedWithoutForm.isEmpty());
}
} // namespace
} // namespace remote_media
