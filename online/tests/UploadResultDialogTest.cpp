/*
 * Checks the upload result dialog without opening it in a window: size, child positions, texts,
 * artwork view and retry timer. Each test builds an UploadResult, constructs the dialog from it
 * with a service and an endpoint record or null, and reads the outcome back through the dialog's
 * accessors. The layout and message tests take their cases from tables. The result is kept in a
 * local that lives longer than the dialog.
 */
#include "online/UploadResultDialog.h"

#include "online/tests/UploadTestSupport.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
UploadResult successWithLinks (int count)
{
    UploadResult result (true);

    // Numbered names and addresses let a test match each button to its link by index.
    for (int i = 0; i < count; ++i)
        result.links.set ("Link " + juce::String (i), "https://example.org/" + juce::String (i));

    return result;
}

class ResultDialog : public ::testing::Test
{
protected:
    testsupport::ServiceFixture fixture;
    testsupport::TestEndpoint endpoint;
};

struct LayoutCase
{
    const char* name;
    int links;
    int imageHeight; // 0: no image
    int expectedHeight;
    int expectedLabelY;
};

class ResultDialogLayout : public ResultDialog, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P (ResultDialogLayout, SizeAndPlacesFollowTheLinksAndTheImage)
{
    const auto c = GetParam();
    auto result = successWithLinks (c.links);

    // The view is 280 wide, so a 200 wide picture shows that the place does not follow the
    // picture's width.
    if (c.imageHeight > 0)
        result.image = juce::Image (juce::Image::RGB, 200, c.imageHeight, true);

    UploadResultDialog dialog (fixture.service.get(), &endpoint, result);

    EXPECT_EQ (300, dialog.getWidth());
    EXPECT_EQ (c.expectedHeight, dialog.getHeight());
    EXPECT_EQ (juce::Rectangle<int> (0, 20, 300, 120), dialog.getArtworkView().getBounds());
    EXPECT_EQ (juce::String ("logo"), dialog.getArtworkView().getName());

    // The message label is found by its place among the children, so adding a child before it
    // breaks this lookup.
    auto* label = dynamic_cast<juce::Label*> (dialog.getChildComponent (1));
    ASSERT_NE (nullptr, label);
    EXPECT_EQ (juce::Rectangle<int> (10, c.expectedLabelY, 280, 30), label->getBounds());

    ASSERT_EQ (c.links, dialog.getLinkButtons().size());

    for (int i = 0; i < c.links; ++i)
    {
        auto* link = dialog.getLinkButtons()[i];
        // The first link starts 40 below the label and each further one 40 lower: with the label
        // at 150 they sit at 190 and 230.
        EXPECT_EQ (juce::Rectangle<int> (10, c.expectedLabelY + 40 + 40 * i, 280, 30), link->getBounds());
        EXPECT_EQ ("Link " + juce::String (i), link->getButtonText());
        EXPECT_EQ (juce::URL ("https://example.org/" + juce::String (i)), link->getURL());
        EXPECT_TRUE (link->isVisible());
        EXPECT_EQ (&dialog, link->getParentComponent());
    }

    // The image view exists in either case; being a child of the dialog is what shows that it is
    // in use.
    const bool imageShown = dialog.getImageView().getParentComponent() == &dialog;
    EXPECT_EQ (c.imageHeight > 0, imageShown);

    if (imageShown)
    {
        EXPECT_EQ (juce::Rectangle<int> (10, 155, 280, c.imageHeight), dialog.getImageView().getBounds());
        EXPECT_EQ (result.image, dialog.getImageView().getImage());
    }
}

// Without links or image the height is 200 and the label starts at 150. Each link adds 40 to the
// height, and an image adds its own height plus 10 to both. Three links and a 120 high image give
// 200 + 120 + 130 = 450, with the label at 280.
INSTANTIATE_TEST_SUITE_P (Results, ResultDialogLayout,
                          ::testing::Values (LayoutCase { "TwoLinks", 2, 0, 280, 150 },
                                             LayoutCase { "NoLinks", 0, 0, 200, 150 },
                                             LayoutCase { "ImageAndOneLink", 1, 50, 300, 210 },
                                             LayoutCase { "ImageAndThreeLinks", 3, 120, 450, 280 }),
                          [] (const auto& info) { return std::string (info.param.name); });

struct MessageCase
{
    const char* name;
    bool error;
    const char* message;
    const char* code;
    const char* successText;
    const char* expected;
};

class ResultDialogMessage : public ResultDialog, public ::testing::WithParamInterface<MessageCase>
{
};

TEST_P (ResultDialogMessage, TheLabelSaysWhereTheFileIsOrWhatWentWrong)
{
    const auto c = GetParam();
    auto result = successWithLinks (2);
    result.error = c.error;
    result.message = c.message;
    result.code = c.code;
    result.successText = c.successText;

    UploadResultDialog dialog (fixture.service.get(), &endpoint, result);

    EXPECT_EQ (juce::String (c.expected), dialog.getMessageText());

    // An error hides the link buttons even though the result still carries two links.
    for (auto* link : dialog.getLinkButtons())
        EXPECT_EQ (! c.error, link->isVisible());
}

// An error takes precedence over a success text of its own, and an empty code drops the whole
// bracket.
INSTANTIATE_TEST_SUITE_P (
    Texts, ResultDialogMessage,
    ::testing::Values (MessageCase { "Success", false, "", "", "", "Your file is available:" },
                       MessageCase { "OwnSuccessText", false, "", "", "Shared.", "Shared." },
                       MessageCase { "ErrorWithCode", true, "Forbidden", "403", "", "Completed with error: Forbidden (code:403)." },
                       MessageCase { "ErrorWithoutCode", true, "Forbidden", "", "", "Completed with error: Forbidden." },
                       MessageCase { "ErrorOverSuccessText", true, "M", "", "Shared.", "Completed with error: M." }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ResultDialog, TheArtworkViewShowsTheLogoUntilAPictureArrives)
{
    auto result = successWithLinks (0);
    UploadResultDialog dialog (fixture.service.get(), &endpoint, result);

    auto& artwork = dialog.getArtworkView();
    EXPECT_EQ (endpoint.logo, artwork.getImage());
    EXPECT_EQ (juce::RectanglePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize),
               artwork.getImagePlacement());
    EXPECT_EQ (juce::String ("SoundCloud"), dialog.getTitle());
    // The result has no picture address, so there is nothing to retry.
    EXPECT_FALSE (dialog.isTimerRunning (UploadResultDialog::artworkTimer));
}

TEST_F (ResultDialog, WithoutAnEndpointRecordItHasNoTitleAndNoLogo)
{
    auto result = successWithLinks (1);
    UploadResultDialog dialog (fixture.service.get(), nullptr, result);

    EXPECT_TRUE (dialog.getTitle().isEmpty());
    EXPECT_FALSE (dialog.getArtworkView().getImage().isValid());
    // The base height of 200 plus 40 for the one link; the absent record does not change the
    // layout.
    EXPECT_EQ (240, dialog.getHeight());
}

TEST_F (ResultDialog, APictureAddressIsLoadedAndRetriedEveryFiveSecondsWhileShown)
{
    auto result = successWithLinks (1);
    result.imageURL = "http://127.0.0.1:9/artwork.jpg";
    UploadResultDialog dialog (fixture.service.get(), &endpoint, result);

    EXPECT_EQ (juce::URL (result.imageURL), dialog.getArtworkView().getURL());
    EXPECT_TRUE (dialog.isTimerRunning (UploadResultDialog::artworkTimer));
    EXPECT_EQ (5000, dialog.getTimerInterval (UploadResultDialog::artworkTimer));

    // Not shown in a window yet: the timer leaves the view alone.
    dialog.getArtworkView().setURL (juce::URL ("http://127.0.0.1:9/other.jpg"), {});
    // Called directly, so the test does not wait for five seconds.
    dialog.timerCallback (UploadResultDialog::artworkTimer);
    EXPECT_EQ (juce::URL ("http://127.0.0.1:9/other.jpg"), dialog.getArtworkView().getURL());
}

TEST_F (ResultDialog, EventsDuringItsModalLoopMayReachAnyResultWindow)
{
    auto result = successWithLinks (0);
    UploadResultDialog dialog (fixture.service.get(), &endpoint, result);
    // This window does not belong to the dialog; its type alone must be enough to let events
    // through.
    ResultDialogWindow window ("Other", juce::Colours::black, false);
    juce::Component elsewhere;

    EXPECT_TRUE (dialog.canModalEventBeSentToComponent (&window));
    EXPECT_FALSE (dialog.canModalEventBeSentToComponent (&elsewhere));
    EXPECT_FALSE (dialog.canModalEventBeSentToComponent (nullptr));
}
} // namespace
} // namespace remote_media
