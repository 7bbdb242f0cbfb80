/*
 * Runs the real main-window application in the test process and checks that window state and
 * stored settings follow each other. Some tests write a settings file first and look at the window
 * that opens; others change the window or a setting while it runs, or start a second application
 * on the same folder to see what was kept. Stored sizes include the window frame while the
 * window's own bounds do not, so the comparisons add or subtract the frame. The order matters: the
 * file has to be in place before the application starts, and one application has to be gone before
 * the next uses its folder.
 */
#include "framework/program/MainWindowMarker.h"
#include "framework/program/ProgramSettingsProvider.h"
#include "framework/program/tests/ProgramFixtures.h"

#include <gtest/gtest.h>

using namespace program_testing;
using Keys = program::ProgramSettingsProvider::Keys;
using Window = program::Program::MainWindowApplication::Window;

namespace
{
/** A program whose settings file holds the given window state before it starts. */
struct StoredWindowState
{
    // Without a folder the state lives in its own temporary one; a given folder lets a test reopen
    // what an earlier launch left there.
    explicit StoredWindowState (const juce::StringPairArray& stored, const juce::File& folder = {})
        : program (folder == juce::File() ? temp.folder : folder)
    {
        // Empty values mean the settings file already in the folder is left alone, which the
        // relaunch test relies on.
        if (stored.size() > 0)
        {
            EXPECT_TRUE (settings::PrivatePropertiesFile::writeAtomically (stored, program.getSettingsFile()));
        }
        // A constructor cannot use gtest's ASSERT macros, so a failed start is only recorded here.
        // Each test therefore checks `window` for null before using it.
        EXPECT_TRUE (application.start());
        window = application.getWindow();
    }

    // Gives an empty border when there is no peer or the peer does not know its frame yet, so the
    // size is then compared without any correction.
    juce::BorderSize<int> frame() const
    {
        if (auto* peer = window->getPeer())
            if (const auto size = peer->getFrameSizeIfPresent())
                return *size;
        return {};
    }

    // Turns a stored outer size into the bounds the window reports. With a frame of 30 at the top
    // and 1 on the other sides, 1400x800 becomes 1398x769; the position is used as it is.
    juce::Rectangle<int> expectedBounds (int x, int y, int outerWidth, int outerHeight) const
    {
        const auto f = frame();
        return { x, y, outerWidth - f.getLeftAndRight(), outerHeight - f.getTopAndBottom() };
    }

    settings::IntPairPropertyValue stored (int key) const { return *program.getSettings()->getIntPair (key); }

    // The order of these members is needed: the folder must exist before the program is built on
    // it, and destruction in reverse stops the application before the program and the folder go.
    TempFolder temp;
    RecordingProgram program;
    InProcessApplication application { program };
    Window* window = nullptr;
};

// The values are texts in the form the settings file holds: pairs as "x,y" and flags as "0" or
// "1".
juce::StringPairArray windowState (const char* position, const char* size, const char* maximised = "0",
                                   const char* kiosk = "0")
{
    juce::StringPairArray values;
    values.set ("mainWindowPosition", position);
    values.set ("mainWindowSize", size);
    values.set ("mainWindowMaximized", maximised);
    values.set ("mainWindowKioskMode", kiosk);
    return values;
}
} // namespace

TEST (MainWindow, RestoresTheStoredPositionAndOuterSize)
{
    StoredWindowState state (windowState ("140,90", "1400,800"));
    ASSERT_NE (state.window, nullptr);
    EXPECT_EQ (state.window->getBounds(), state.expectedBounds (140, 90, 1400, 800));
    EXPECT_FALSE (state.window->isFullScreen());
    EXPECT_EQ (program::MainWindowMarker::getMainWindow(), state.window);
}

TEST (MainWindow, StoredSizesOutsideTheLimitsComeBackInsideThem)
{
    struct Case
    {
        const char* size;
        int width, height;
    };
    // The upper limit depends on the machine's displays, so it is read at run time. Each side is
    // limited on its own: 1000x5000 is raised to 1280 in width and cut to the largest display
    // height.
    int largestWidth = 0, largestHeight = 0;
    kelt::getLargestDisplaySize (largestWidth, largestHeight);
    for (const auto& c : { Case { "300,200", 1280, 720 }, Case { "1000,5000", 1280, largestHeight },
                           Case { "90000,700", largestWidth, 720 } })
    {
        StoredWindowState state (windowState ("10,20", c.size));
        ASSERT_NE (state.window, nullptr);
        EXPECT_EQ (state.window->getBounds(), state.expectedBounds (10, 20, c.width, c.height)) << c.size;
    }
}

TEST (MainWindow, AStoredMaximisedStateOpensFullScreenAndReturnsToTheStoredBounds)
{
    StoredWindowState state (windowState ("150,100", "1300,760", "1"));
    ASSERT_NE (state.window, nullptr);
    EXPECT_TRUE (state.window->isFullScreen());

    // Changing the setting acts on the open window. It opened full screen, so the stored bounds
    // must have been remembered for this moment.
    state.program.getSettings()->setValue (Keys::mainWindowMaximized, false);
    EXPECT_FALSE (state.window->isFullScreen());
    EXPECT_EQ (state.window->getBounds(), state.expectedBounds (150, 100, 1300, 760));
}

TEST (MainWindow, AStoredKioskStateEntersKioskModeWhereMovesAndSizesAreNotStored)
{
    StoredWindowState state (windowState ("150,100", "1300,760", "0", "1"));
    ASSERT_NE (state.window, nullptr);
    auto& kiosk = state.window->getKioskController();
    EXPECT_TRUE (kiosk.isInKioskMode());

    // In kiosk mode a move is not the user's normal window position, so the stored pair has to
    // stay at 150,100.
    state.window->setTopLeftPosition (7, 9);
    EXPECT_EQ (state.stored (Keys::mainWindowPosition).toText(), "150,100");
    EXPECT_TRUE (state.program.getSettings()->getValue (Keys::mainWindowKioskMode).getBool());

    const auto bounds = state.window->getBounds();
    // A new size must not disturb the kiosk window. It goes into the state kept for leaving kiosk
    // mode: x and y from the stored position, then the new 1320 and 780.
    state.program.getSettings()->setValue (Keys::mainWindowSize, settings::IntPairPropertyValue (1320, 780));
    EXPECT_EQ (state.window->getBounds(), bounds);
    EXPECT_EQ (kiosk.getSavedWindowState(), "150 100 1320 780");
}

TEST (MainWindow, MovesAndResizesAreStoredAndRestoredAtTheNextLaunch)
{
    TempFolder temp;
    // Filled inside the block and used after it. The block's end stops the first application, so
    // the second launch can only know the bounds from the file.
    juce::Rectangle<int> expected;
    {
        RecordingProgram program (temp.folder);
        InProcessApplication application (program);
        ASSERT_TRUE (application.start());
        auto* window = application.getWindow();
        window->setBounds (210, 160, 1300, 760);

        juce::BorderSize<int> frame;
        if (const auto size = window->getPeer()->getFrameSizeIfPresent())
            frame = *size;
        EXPECT_EQ (program.getSettings()->getIntPair (Keys::mainWindowPosition)->toText(), "210,160");
        // The stored size is the outer one: the 1300x760 set above plus the frame on both axes.
        EXPECT_EQ (program.getSettings()->getIntPair (Keys::mainWindowSize)->toText(),
                   juce::String (1300 + frame.getLeftAndRight()) + "," + juce::String (760 + frame.getTopAndBottom()));
        expected = window->getBounds();
    }

    StoredWindowState state ({}, temp.folder);
    ASSERT_NE (state.window, nullptr);
    EXPECT_EQ (state.window->getBounds(), expected);
}

TEST (MainWindow, FullScreenIsStoredAsMaximisedAndKeptForTheNextLaunch)
{
    TempFolder temp;
    {
        RecordingProgram program (temp.folder);
        InProcessApplication application (program);
        ASSERT_TRUE (application.start());
        application.getWindow()->setFullScreen (true);
        EXPECT_TRUE (program.getSettings()->getValue (Keys::mainWindowMaximized).getBool());
    }
    RecordingProgram program (temp.folder);
    InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    EXPECT_TRUE (application.getWindow()->isFullScreen());
}

TEST (MainWindow, KioskModeIsStoredAndKeptForTheNextLaunch)
{
    TempFolder temp;
    {
        RecordingProgram program (temp.folder);
        InProcessApplication application (program);
        ASSERT_TRUE (application.start());
        application.getWindow()->getKioskController().setKioskMode (true);
        EXPECT_TRUE (program.getSettings()->getValue (Keys::mainWindowKioskMode).getBool());
    }
    RecordingProgram program (temp.folder);
    InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    EXPECT_TRUE (application.getWindow()->getKioskController().isInKioskMode());
    application.getWindow()->getKioskController().setKioskMode (false);
    EXPECT_FALSE (program.getSettings()->getValue (Keys::mainWindowKioskMode).getBool());
}

TEST (MainWindow, NothingIsStoredWhileTheApplicationIsStillStarting)
{
    TempFolder temp;
    RecordingProgram program (temp.folder);
    InProcessApplication application (program);
    // The hook has to be set before `start`, because it fires during it. The window really is
    // moved at that point, yet the settings must still show the defaults afterwards.
    program.onHook = [&] (const std::string& hook) {
        if (hook == "afterMainWindowShown")
            application.getWindow()->setBounds (33, 44, 1290, 730);
    };
    ASSERT_TRUE (application.start());
    const auto& record = program.getWindowRecord();
    EXPECT_EQ (program.getSettings()->getIntPair (Keys::mainWindowPosition)->toText(),
               juce::String (record.defaultX) + "," + juce::String (record.defaultY));
    EXPECT_EQ (program.getSettings()->getIntPair (Keys::mainWindowSize)->toText(),
               juce::String (record.defaultWidth) + "," + juce::String (record.defaultHeight));
}

TEST (MainWindow, AStoredPositionChangeMovesTheWindowAndEndsFullScreen)
{
    StoredWindowState state (windowState ("140,90", "1400,800"));
    ASSERT_NE (state.window, nullptr);
    state.program.getSettings()->setValue (Keys::mainWindowPosition, settings::IntPairPropertyValue (250, 260));
    EXPECT_EQ (state.window->getPosition(), juce::Point<int> (250, 260));
    EXPECT_FALSE (state.program.getSettings()->getValue (Keys::mainWindowMaximized).getBool());
}

TEST (MainWindow, SettingChangesAskTheProgramWhetherToSave)
{
    struct Program : RecordingProgram
    {
        using RecordingProgram::RecordingProgram;
        // Records each question and answers yes, so the test sees both which keys were asked about
        // and the saving that follows.
        bool savesOnWindowSettingChange (int key) override
        {
            keys.push_back (key);
            return true;
        }
        std::vector<int> keys;
    };
    TempFolder temp;
    Program program (temp.folder);
    InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    // Drops questions asked during the start-up, so that only the change below is counted.
    program.keys.clear();

    program.getSettings()->setValue (Keys::mainWindowPosition, settings::IntPairPropertyValue (120, 130));
    // Exactly one question: the window move caused by the setting must not come back as a second
    // change.
    EXPECT_EQ (program.keys, (std::vector<int> { Keys::mainWindowPosition }));
    EXPECT_TRUE (program.getSettingsFile().existsAsFile());
}

TEST (MainWindow, ViewportTextIsWidthByHeight)
{
    EXPECT_EQ (Window::getViewportText (1280, 720), "1280x720");
}
