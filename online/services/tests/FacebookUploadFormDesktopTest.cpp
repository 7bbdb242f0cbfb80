/*
 * Builds the Facebook upload form on a set of upload details, a service record and a token, then
 * checks its texts, layout, painted colours and reactions. Edits flow from the text editors into
 * the shared details object, while login changes flow from the token to the share line. Both
 * arrive through the message loop, so the tests pump messages before they look at the outcome.
 */
#include "online/auth/FacebookAuth.h"
#include "online/services/FacebookUploadForm.h"
#include "online/services/tests/ServicesTestSupport.h"
#include "testing/MessagePump.h"

namespace facebook_form_tests
{
using namespace remote_media;

// Supplies upload details with known texts on top of the infos and token from the base fixture.
class FacebookForm : public servicetests::FormFixture<FacebookServiceInfos, FacebookAuthToken>
{
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        details.title = "Friday mix";
        details.description = "One take";
        // The entries are empty because the form's "(3 tracks)" depends on their number alone.
        for (int i = 0; i < 3; ++i)
            details.trackList.add ({});
    }

    // The form writes its edits into this object, so it must outlive the form. Forms are locals of
    // the test bodies and are gone before the fixture is.
    FacebookUploadDetails details;
};

TEST_F (FacebookForm, HoldsItsFieldsWithTheirTextsAndHints)
{
    FacebookUploadDetailsForm form (*infos, details, *token);
    EXPECT_EQ (form.getWidth(), 500);
    EXPECT_EQ (form.getHeight(), 600);
    EXPECT_EQ (form.title.getText(), "Friday mix");
    EXPECT_EQ (form.title.getTextToShowWhenEmpty(), "Title");
    EXPECT_FALSE (form.title.isMultiLine());
    EXPECT_FLOAT_EQ (form.title.getFont().getHeight(), 25.0f);
    EXPECT_EQ (form.description.getText(), "One take");
    EXPECT_EQ (form.description.getTextToShowWhenEmpty(), "Description");
    EXPECT_TRUE (form.description.isMultiLine());
    EXPECT_TRUE (form.description.getReturnKeyStartsNewLine());
    EXPECT_EQ (form.trackCount.getText(), "(3 tracks)");
    EXPECT_FLOAT_EQ (form.trackCount.getFont().getHeight(), 15.0f);
    EXPECT_EQ (form.logoutButton.getButtonText(), "Logout");
    EXPECT_EQ (form.okButton.getButtonText(), "Ok");
    EXPECT_EQ (form.cancelButton.getButtonText(), "Cancel");
    EXPECT_EQ (form.artwork.addButton.getTooltip(), "Add Image");
    EXPECT_EQ (form.artwork.removeButton.getTooltip(), "Remove Image");
    // Compares addresses: the Ok button must use the very look-and-feel object owned by the infos,
    // and Cancel the other one.
    EXPECT_EQ (&form.okButton.getLookAndFeel(), infos->strongAccentLookAndFeel.get());
    EXPECT_EQ (&form.cancelButton.getLookAndFeel(), infos->accentLookAndFeel.get());
    // No user yet: the share line starts with the blank.
    EXPECT_EQ (form.username.getText(), " mixed a playlist on Quelbrane");
}

struct BoundsCase
{
    const char* name;
    juce::Rectangle<int> expected;
};

class FacebookFormLayout : public FacebookForm, public testing::WithParamInterface<BoundsCase>
{
};

// Finds a child by its component name and compares its bounds, which are relative to its parent.
// Renaming a component breaks its case even if the layout stays the same.
TEST_P (FacebookFormLayout, PlacesEachChild)
{
    FacebookUploadDetailsForm form (*infos, details, *token);
    juce::Component* child = nullptr;
    for (auto* candidate : form.getChildren())
        if (candidate->getName() == GetParam().name)
            child = candidate;
    // The track image is taken from the artwork member instead of being looked up by name.
    if (juce::String (GetParam().name) == "trackImage")
        child = &form.artwork.trackImage;
    // Stops the test here if the name matched nothing, before the pointer is used.
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (child->getBounds(), GetParam().expected);
}

// The numbers hang together, so moving one child usually means changing several. Description,
// title and Cancel end at x = 460 (40 + 420, 140 + 320, 360 + 100). The remove button sits in the
// lower right corner of the track image: 102 + 18 = 40 + 80 and 492 + 18 = 430 + 80.
INSTANTIATE_TEST_SUITE_P (Cases, FacebookFormLayout,
                          testing::Values (BoundsCase { "facebookLogo", { 20, 3, 30, 30 } }, BoundsCase { "Logout", { 420, 8, 60, 20 } },
                                           BoundsCase { "userImage", { 40, 76, 40, 40 } }, BoundsCase { "username", { 80, 76, 360, 36 } },
                                           BoundsCase { "description", { 40, 136, 420, 274 } },
                                           BoundsCase { "trackImage", { 40, 430, 80, 80 } }, BoundsCase { "remove", { 102, 492, 18, 18 } },
                                           BoundsCase { "title", { 140, 440, 320, 35 } }, BoundsCase { "trackCount", { 140, 480, 320, 20 } },
                                           BoundsCase { "Ok", { 240, 530, 100, 30 } }, BoundsCase { "Cancel", { 360, 530, 100, 30 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (FacebookForm, PaintsTheHeaderThePanelAndTheBackground)
{
    FacebookUploadDetailsForm form (*infos, details, *token);
    // Starts out cleared to transparent, so a spot the form leaves unpainted reads as 0 and fails
    // the comparison.
    juce::Image image (juce::Image::ARGB, 500, 600, true);
    {
        // The inner scope ends the graphics context before the pixels are read.
        juce::Graphics g (image);
        form.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (250, 20).getARGB(), 0xff3b5998u);   // header band
    EXPECT_EQ (image.getPixelAt (250, 45).getARGB(), 0xffe9eaedu);   // background
    EXPECT_EQ (image.getPixelAt (20, 300).getARGB(), 0xffdfe0e4u);   // panel frame
    EXPECT_EQ (image.getPixelAt (250, 300).getARGB(), 0xffffffffu);  // panel
    // Ten pixels left of the frame, the background must show again beside the panel.
    EXPECT_EQ (image.getPixelAt (10, 300).getARGB(), 0xffe9eaedu);
}

TEST_F (FacebookForm, EditsTheDetailsAndMarksAnEmptyTitle)
{
    FacebookUploadDetailsForm form (*infos, details, *token);
    // Passing true asks for a change notification, which the editor posts as a message. Until the
    // messages are flushed, the details still hold the old text.
    form.title.setText ({}, true);
    form.description.setText ("Changed", true);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (details.title, "");
    EXPECT_EQ (details.description, "Changed");
    EXPECT_EQ (form.title.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xffff0000));
    form.title.setText ("Back", true);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (details.title, "Back");
    // Checks just that the red has gone, without fixing the normal outline colour.
    EXPECT_NE (form.title.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xffff0000));
}

TEST_F (FacebookForm, TheShareLineFollowsTheToken)
{
    FacebookUploadDetailsForm form (*infos, details, *token);
    // The user answer is set before the token is stored, because storing it is what leads the form
    // to the name.
    service.setUserJson (R"({"id": "7", "name": "Ann", "picture": {"data": {"url": "https://127.0.0.1:1/a.png"}}})");
    token->storeToken (service.issueGrant().accessToken, "3600");
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return form.username.getText() == "Ann mixed a playlist on Quelbrane"; }));
    // Logging out removes the name but keeps the rest of the line, including its leading blank.
    token->logout();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return form.username.getText() == " mixed a playlist on Quelbrane"; }));
}
} // namespace facebook_form_tests
