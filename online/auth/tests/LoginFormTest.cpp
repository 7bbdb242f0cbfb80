/*
 * Checks the login form without a dialog, once for SoundCloud and once for Google, and then the
 * drawn service logo. The parameterised fixture builds the matching record, token and form for
 * each FormCase, and the tests compare the form's children with that case's texts. They then
 * follow a login through: Connect swaps its button for the code field and opens the page, and a
 * code handed to the form completes the exchange and hides it.
 */
#include "online/auth/GoogleAuth.h"
#include "online/auth/LoginForm.h"
#include "online/auth/SoundcloudAuth.h"
#include "online/auth/tests/AuthTestSupport.h"
#include "testing/MessagePump.h"

namespace
{
using namespace remote_media;

struct FormCase
{
    // Chooses which classes SetUp builds and also names the test, so it may hold just letters,
    // digits and underscores.
    const char* service;
    const char* logoName;
    const char* connectText;
    const char* hint;
    bool focusContainer;
    // A prefix of the page's parameter names; further names may follow it.
    const char* firstParameters;
};

class LoginFormLayout : public auth_tests::FakeServiceFixture, public testing::WithParamInterface<FormCase>
{
protected:
    // Compared as a juce::String because comparing the raw pointers would compare addresses and
    // not the text.
    bool soundcloud() const { return juce::String (GetParam().service) == "SoundCloud"; }

    void SetUp() override
    {
        if (soundcloud())
        {
            // The token is built on the record and the form on both, so this order is fixed.
            infos = std::make_unique<SoundcloudServiceInfos> (settings, identity);
            token = std::make_unique<SoundcloudAuthToken> (*infos, juce::String());
            form = std::make_unique<SoundcloudLoginForm> (*infos, *token);
        }
        else
        {
            infos = std::make_unique<YoutubeServiceInfos> (settings, identity);
            token = std::make_unique<GoogleAuthToken> (*infos, juce::String());
            form = std::make_unique<GoogleLoginForm> (*infos, *token);
        }
    }

    void TearDown() override
    {
        // Released in reverse, the form before the token it refers to; the record outlives both
        // and goes with the fixture.
        form.reset();
        token.reset();
    }

    std::unique_ptr<ServiceInfos> infos;
    std::unique_ptr<AuthInfo> token;
    std::unique_ptr<LoginForm> form;
};

TEST_P (LoginFormLayout, BuildsTheChildrenOfItsService)
{
    auto& param = GetParam();
    EXPECT_EQ (form->getBounds(), juce::Rectangle<int> (0, 0, 300, 324));
    EXPECT_EQ (form->getLogo().getName(), param.logoName);
    // The logo is centred: (300 - 180) / 2 = 60. The buttons keep 20 pixels at either side (20 +
    // 260 + 20 = 300), and Cancel ends at 274 + 30 = 304, which leaves 20 below it.
    EXPECT_EQ (form->getLogo().getBounds(), juce::Rectangle<int> (60, 40, 180, 104));
    EXPECT_EQ (form->getConnectButton().getButtonText(), param.connectText);
    EXPECT_EQ (form->getConnectButton().getName(), param.connectText);
    EXPECT_EQ (form->getConnectButton().getTooltip(), "Login");
    EXPECT_EQ (form->getConnectButton().getBounds(), juce::Rectangle<int> (20, 199, 260, 50));
    EXPECT_EQ (form->getOkButton().getButtonText(), "Ok");
    EXPECT_EQ (form->getOkButton().getTooltip(), "Ok");
    EXPECT_EQ (form->getCancelButton().getButtonText(), "Cancel");
    EXPECT_EQ (form->getCancelButton().getTooltip(), "Cancel");
    EXPECT_EQ (form->getCancelButton().getBounds(), juce::Rectangle<int> (20, 274, 260, 30));
    EXPECT_EQ (form->getCodeEditor().getName(), "Auth Code");
    EXPECT_EQ (form->getCodeEditor().getTextToShowWhenEmpty(), param.hint);
    EXPECT_TRUE (form->getCodeEditor().isMultiLine());
    EXPECT_TRUE (form->getConnectButton().isVisible());
    EXPECT_TRUE (form->getCancelButton().isVisible());
    // Ok and the code field stay hidden until Connect is clicked.
    EXPECT_FALSE (form->getOkButton().isVisible());
    EXPECT_FALSE (form->getCodeEditor().isVisible());
    EXPECT_EQ (form->isKeyboardFocusContainer(), param.focusContainer);
    // Addresses are compared: the form must use the very objects its record owns, not equal
    // copies, so the record has to outlive the form.
    EXPECT_EQ (&form->getLookAndFeel(), infos->accentLookAndFeel.get());
    EXPECT_EQ (&form->getOkButton().getLookAndFeel(), infos->strongAccentLookAndFeel.get());
}

TEST_P (LoginFormLayout, ConnectShowsTheCodeFieldAndOpensThePageWithItsParametersInOrder)
{
    form->getConnectButton().triggerClick();
    // triggerClick posts the click and returns, so nothing has changed until messages are pumped.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! opened.empty(); }));
    EXPECT_FALSE (form->getConnectButton().isVisible());
    EXPECT_TRUE (form->getCodeEditor().isVisible());
    EXPECT_TRUE (form->getOkButton().isVisible());
    // The field and Ok together fill the row Connect had: 20 + 210 = 230, a gap of 10, then 240 +
    // 40 = 280, which is also Connect's right edge (20 + 260).
    EXPECT_EQ (form->getCodeEditor().getBounds(), juce::Rectangle<int> (20, 199, 210, 50));
    EXPECT_EQ (form->getOkButton().getBounds(), juce::Rectangle<int> (240, 199, 40, 50));
    ASSERT_EQ (opened.size(), 1u);
    // Passing false leaves the parameters out, so the bare address can be compared.
    EXPECT_EQ (opened[0].toString (false), infos->authorizeURL);
    EXPECT_TRUE (opened[0].getParameterNames().joinIntoString (",").startsWith (GetParam().firstParameters));
}

TEST_P (LoginFormLayout, AuthCodeFromAnAddressIsExchangedAsIfOkWereClicked)
{
    form->getConnectButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! opened.empty(); }));
    // The exchange runs within this call, so the token and the form are checked without pumping.
    form->setAuthCode (consentTo (opened[0]));
    EXPECT_FALSE (token->needsLogin());
    EXPECT_FALSE (form->isVisible());
}

INSTANTIATE_TEST_SUITE_P (
    Members, LoginFormLayout,
    testing::Values (FormCase { "SoundCloud", "soundcloudLogo", "Connect to SoundCloud",
                                "Paste SoundCloud code here or confirm access in web browser.", true,
                                "client_id,redirect_uri,response_type,scope,state" },
                     FormCase { "Google", "logo", "Connect to Google", "Paste Google code here or confirm access in web browser.", false,
                                "client_id,redirect_uri,response_type,state,scope,access_type,approval_prompt " }),
    [] (const auto& info) { return juce::String (info.param.service).toStdString(); });

TEST (ServiceImages, AreDrawnInTheServiceColourAndShared)
{
    SoundcloudServiceInfos first (juce::StringPairArray {}, ProgramIdentity {});
    SoundcloudServiceInfos second (juce::StringPairArray {}, ProgramIdentity {});
    ASSERT_TRUE (first.logo.isValid());
    EXPECT_EQ (first.logo.getWidth(), 180);
    // A point near the left edge, clear of the text, so it shows the plain background colour.
    EXPECT_EQ (first.logo.getPixelAt (4, 52), juce::Colour (0xffff5500));
    // Some white text in the middle.
    bool white = false;
    // Scans one row and stops at the first white pixel. Brightness alone wouldn't do: the orange
    // background is fully bright too, and just its high saturation tells it from white.
    for (int x = 20; x < 160 && ! white; ++x)
        white = first.logo.getPixelAt (x, 52).getBrightness() > 0.9f && first.logo.getPixelAt (x, 52).getSaturation() < 0.2f;
    EXPECT_TRUE (white);
    // Equal pixel data pointers show that the two records share one image; two separate drawings
    // would look alike but differ here.
    EXPECT_EQ (first.logo.getPixelData(), second.logo.getPixelData());
}
} // namespace
