// The collection's "Record" dialog as the program opens it: the program's panel maker makes
// the recording details panel, the dialog shows it, and a click on "Youtube" hands the
// recording to the service.

#include "database/rows/SessionRecording.h"
#include "online/record/RecordDetails.h"
#include "online/record/tests/RecordDetailsTestSupport.h"
#include "shell/ProgramSessionParts.h"
#include "shell/tests/EditorTestSupport.h"
#include "testing/DesktopWindows.h"
#include "testing/MessagePump.h"

namespace record_details_dialog_desktop_test
{
using quelbrane_engine::RecordDetails;
using quelbrane_program::DesktopCollectionDialogs;
using record_details_testing::uploads;

struct RecordDialog : public ::testing::Test
{
    // The plain dialogs are made first and wrapped by reference, so they must outlive the wrapper.
    // The panel maker is set before a test opens a window, because the content of "Record" comes
    // from it.
    RecordDialog() : editorDialogs (quelbrane_program::createStandardDialogs()), dialogs (*editorDialogs)
    {
        quelbrane_program::setProgramPanelMakers (dialogs);
    }

    ~RecordDialog() override
    {
        // Windows a test left open go in the destructor body, while the fixture and the dialogs
        // still exist. Counting down keeps the index valid as the list shrinks: with two windows,
        // deleting index 1 leaves index 0 in place.
        for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
            if (auto* window = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                delete window;
    }

    static juce::DialogWindow* openWindowTitled (const juce::String& title)
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* window = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (window->getName() == title)
                    return window;
        return nullptr;
    }

    /** The colour drawn near the left end of a child, half way down (clear of a button's
        centred text), in the window's own drawing. */
    static juce::Colour drawnAt (const juce::Image& drawing, juce::Component& window, juce::Component& child)
    {
        // A child 30 high is read at (8, 15) in its own coordinates, then converted, because the
        // drawing starts at the window's corner.
        const auto at = window.getLocalPoint (&child, juce::Point<int> (8, child.getHeight() / 2));
        return drawing.getPixelAt (at.x, at.y);
    }

    // Declared first so that it is destroyed last, after both dialog objects.
    record_details_testing::RecordDetailsFixture fixture { false, { { "YOUTUBE", "webm" } } };
    std::unique_ptr<quelbrane_program::EditorDialogs> editorDialogs;
    DesktopCollectionDialogs dialogs;
};

TEST_F (RecordDialog, TheProgramsMakerShowsTheRecordingAndYoutubeReachesTheService)
{
    const auto id = fixture.addRecording ("Friday", 3.0);
    dialogs.showRecordDetails (juce::String (id));
    auto* window = openWindowTitled ("Record");
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([window] { return window->isShowing(); }));
    auto* panel = dynamic_cast<RecordDetails*> (window->getContentComponent());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getNameLabel().getText(), "Friday");
    EXPECT_GE (panel->getWidth(), 640);
    EXPECT_GE (panel->getHeight(), 480);
    EXPECT_EQ (fixture.previewPad().getMediaPath(), panel->getRecording()->getFilePath());

    quelbrane_testing::pumpFor (100);
    // At scale 1.0 one pixel of the picture is one unit of the window, so converted positions
    // index it directly.
    const auto drawing = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (drawnAt (drawing, *window, panel->getArtwork()), juce::Colours::black) << "the empty artwork well";
    const auto youtube = drawnAt (drawing, *window, panel->getYoutubeButton());
    EXPECT_GT (youtube.getRed(), 150);
    EXPECT_LT (youtube.getGreen(), 90);
    const auto soundCloud = drawnAt (drawing, *window, panel->getSoundCloudButton());
    EXPECT_GT (soundCloud.getRed(), 180);
    EXPECT_GT (soundCloud.getGreen(), 40);
    EXPECT_LT (soundCloud.getBlue(), 60);
    // The centre of the 4 by 4 patch lies 8 in from the panel's right edge and 132 down; a panel
    // 640 wide is read at (632, 132).
    const auto ground = window->getLocalArea (panel, juce::Rectangle<int> (panel->getWidth() - 10, 130, 4, 4)).getCentre();
    EXPECT_EQ (drawing.getPixelAt (ground.x, ground.y), juce::Colour (0xff1f1f1fu)) << "the dialog's background";
    // The name is drawn in light text over the dark ground.
    const auto nameArea = window->getLocalArea (panel, panel->getNameLabel().getBounds());
    // Counting bright pixels tolerates differences in font and smoothing, and asking for more than
    // 20 keeps a few stray ones from passing as text.
    int light = 0;
    for (int y = nameArea.getY(); y < nameArea.getBottom(); ++y)
        for (int x = nameArea.getX(); x < nameArea.getRight(); ++x)
            light += drawing.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
    EXPECT_GT (light, 20);

    ASSERT_TRUE (quelbrane_testing::clickCentre (panel->getYoutubeButton()));
    // The upload may be noted only after the click has returned, so messages are pumped first. The
    // size check then shows that one click made exactly one upload.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([] { return ! uploads().empty(); }));
    ASSERT_EQ (uploads().size(), 1u);
    EXPECT_EQ (uploads()[0].service, "Youtube");
    EXPECT_EQ (uploads()[0].details.title, "Friday");
    EXPECT_EQ (juce::File (uploads()[0].details.uploadFile).getFileExtension(), ".webm");
    EXPECT_EQ (uploads()[0].details.getTrackList().size(), 4);

    // The window takes its panel with it, so neither pointer may be used from here on.
    delete window;
    EXPECT_EQ (fixture.previewPad().getMediaPath(), "") << "the panel unloaded the preview pad";
}

TEST_F (RecordDialog, AnUnknownRecordingOpensAnEmptyPanel)
{
    // This test adds no recording, so the id finds no row; the window must still open, with a
    // panel that holds no recording.
    dialogs.showRecordDetails ("4711");
    auto* window = openWindowTitled ("Record");
    ASSERT_NE (window, nullptr);
    auto* panel = dynamic_cast<RecordDetails*> (window->getContentComponent());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getRecording(), nullptr);
    EXPECT_EQ (panel->getNameLabel().getText(), "");
}
} // namespace record_details_dialog_desktop_test
