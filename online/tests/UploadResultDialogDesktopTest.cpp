/*
 * Shows the upload result dialog in a real window and checks its place, its look and how it
 * closes. Showing blocks in a modal loop, so each test first sets up a WhenShown timer, which
 * waits for the window, runs the test's checks inside that loop and then closes the window so that
 * the call can return. What holds just while the window is open is copied into locals and checked
 * afterwards. Without a display the tests are skipped.
 */
#include "online/UploadResultDialog.h"

#include "framework/program/MainWindowMarker.h"
#include "online/tests/UploadTestSupport.h"
#include "testing/LocalHttpServer.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>

namespace remote_media
{
namespace
{
/** Acts on the result window once it is on the screen, from inside the dialog's modal
    loop, then closes it the way the case says. */
class WhenShown : private juce::Timer
{
public:
    WhenShown (UploadResultDialog& shown, std::function<void (ResultDialogWindow&)> check, bool byEscapeKey)
        : dialog (shown), action (std::move (check)), escape (byEscapeKey)
    {
        startTimer (10);
    }

    // Lets a test tell a window that was checked from one that did not come up, where the checks
    // would silently not have run.
    bool acted = false;

private:
    void timerCallback() override
    {
        auto* window = dialog.getWindow();

        // The window may exist before it is on screen and modal, so the timer keeps polling until
        // all three hold.
        if (window == nullptr || ! window->isShowing() || ! dialog.isCurrentlyModal())
            return;

        // Stopped first, so the action and the close happen once.
        stopTimer();
        action (*window);
        acted = true;

        // The key goes through the native peer to cover the window's key handling; the other way
        // calls the close button's handler directly.
        if (escape)
            window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        else
            window->closeButtonPressed();
    }

    UploadResultDialog& dialog;
    std::function<void (ResultDialogWindow&)> action;
    bool escape;
};

class ResultWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";

        result.links.set ("Track", "https://example.org/track");
        result.links.set ("Profile", "https://example.org/me");
        result.imageURL = server.getAddress() + "/artwork.jpg";
        // Artwork requests are answered with 404, so no picture arrives while a test runs.
        server.answerWith (quelbrane_testing::LocalHttpServer::Answer::status, 404);
    }

    // The marker is global, so it must not keep pointing at a window that was local to a test.
    void TearDown() override { program::MainWindowMarker::setMainWindow (nullptr); }

    quelbrane_testing::LocalHttpServer server;
    testsupport::ServiceFixture fixture;
    testsupport::TestEndpoint endpoint;
    UploadResult result { true };
};

TEST_F (ResultWindow, ShowsCentredAroundTheMainWindowUntilTheCloseButtonHidesIt)
{
    juce::DocumentWindow mainWindow ("Main", juce::Colours::black, 0);
    mainWindow.setBounds (120, 90, 900, 640);
    mainWindow.setVisible (true);
    program::MainWindowMarker::setMainWindow (&mainWindow);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return mainWindow.isShowing(); }));

    UploadResultDialog dialog (fixture.service.get(), &endpoint, result);
    juce::Rectangle<int> shownBounds;
    bool reloadedWhileShown = false;

    WhenShown closer (dialog, [&] (ResultDialogWindow& window) {
        shownBounds = window.getScreenBounds();
        EXPECT_EQ (juce::String ("SoundCloud"), window.getName());
        EXPECT_EQ (&dialog, window.getContentComponent());
        EXPECT_FALSE (window.isResizable());
        EXPECT_TRUE (window.isUsingNativeTitleBar());
        EXPECT_TRUE (window.isAlwaysOnTop());
        EXPECT_EQ (dialog.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), window.getBackgroundColour());
        EXPECT_EQ (280, dialog.getHeight());

        // Another address is set so that the timer call has something to undo: with the window
        // shown it must load the result's address again.
        dialog.getArtworkView().setURL (juce::URL (server.getAddress() + "/other.jpg"), {});
        dialog.timerCallback (UploadResultDialog::artworkTimer);
        reloadedWhileShown = dialog.getArtworkView().getURL() == juce::URL (result.imageURL);
    }, false);

    dialog.showInWindow();

    ASSERT_TRUE (closer.acted);
    EXPECT_TRUE (reloadedWhileShown);
    EXPECT_FALSE (dialog.isCurrentlyModal());
    ASSERT_NE (nullptr, dialog.getWindow());
    EXPECT_FALSE (dialog.getWindow()->isVisible()); // hidden, kept until the next showing
    EXPECT_NEAR (mainWindow.getScreenBounds().getCentreX(), shownBounds.getCentreX(), 2);
    EXPECT_NEAR (mainWindow.getScreenBounds().getCentreY(), shownBounds.getCentreY(), 2);
}

TEST_F (ResultWindow, WithoutAMainWindowItIsCentredOnTheScreenAndTheEscapeKeyHidesIt)
{
    UploadResultDialog dialog (fixture.service.get(), &endpoint, result);
    juce::Rectangle<int> shownBounds;

    WhenShown closer (dialog, [&] (ResultDialogWindow& window) { shownBounds = window.getScreenBounds(); }, true);
    dialog.showInWindow();

    ASSERT_TRUE (closer.acted);
    EXPECT_FALSE (dialog.getWindow()->isVisible());

    // The screen is the one on which the window appeared, and its user area leaves out space taken
    // by task bars.
    const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (shownBounds)->userArea;
    EXPECT_NEAR (screen.getCentreX(), shownBounds.getCentreX(), 2);
    EXPECT_NEAR (screen.getCentreY(), shownBounds.getCentreY(), 2);
}

TEST_F (ResultWindow, AnotherShowingReplacesTheEarlierWindow)
{
    UploadResultDialog dialog (fixture.service.get(), &endpoint, result);
    {
        WhenShown closer (dialog, [] (ResultDialogWindow&) {}, false);
        dialog.showInWindow();
        ASSERT_TRUE (closer.acted);
    }

    // A safe pointer turns null when its component is deleted, which shows below that the earlier
    // window is gone.
    juce::Component::SafePointer<ResultDialogWindow> first (dialog.getWindow());
    ASSERT_NE (nullptr, first.getComponent());
    bool firstGone = false;

    WhenShown closer (dialog, [&] (ResultDialogWindow& window) { firstGone = first == nullptr && window.isShowing(); }, false);
    dialog.showInWindow();

    ASSERT_TRUE (closer.acted);
    EXPECT_TRUE (firstGone);
}
} // namespace
} // namespace remote_media
