/*
 * Feeds commands as text into a command viewer chip and checks the lines that reach the attached
 * view. A line arrives by way of the message thread, so each test sets an input, then pumps
 * messages before it reads the view. Where a line is expected the test pumps until it shows; where
 * none may appear it flushes what has been posted and then looks. The clock is under the test's
 * control, so the time at the start of a line is exact.
 */
#include "mapping/chips/CommandViewerChip.h"
#include "mapping/chips/EventViewer.h"
#include "mapping/chips/tests/PinDriveRig.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace command_viewer_tests
{
using pin_drive_rig::ChipRig;
using quelbrane_testing::flushPostedMessages;
using quelbrane_testing::pumpUntil;

const juce::String commandA = "@ctl[0x3][0x1][][0x12] .= SetNormal(.[0.5])";
const juce::String commandB = "@ctl[0x3][0x2][][0x7] .= SetLogic(true)";
const juce::String commandC = "@ctl[0x4][0x1][][0x1] .= Trigger";

/** Milliseconds of a local time of day on a fixed date. */
int64_t localMillis (int hours, int minutes, int seconds, int milliseconds)
{
    // juce::Time counts months from 0, so 2 is March. The final true makes the fields local time,
    // which keeps the expected texts independent of the machine's time zone.
    return juce::Time (2024, 2, 14, hours, minutes, seconds, milliseconds, true).toMilliseconds();
}

// Passes the text through a command and back, so expectations use the spelling that toString gives
// and not the one typed in the constants.
juce::String commandText (const juce::String& text)
{
    control::ControlCommand command;
    command.fromString (text);
    return command.toString();
}

/** A chip with a clock the test sets, and a view of the size the window gives it. */
struct ViewerRig
{
    ViewerRig()
    {
        // The lambda captures this and reads the clock member on whichever thread sets the input,
        // so the rig must stay at one address and the member is atomic.
        chip->setClock ([this] { return now.load(); });
        for (auto* viewer : { &viewer, &secondViewer })
            viewer->setSize (400, 400);
    }

    // The views are declared last and so destroyed first, while the rig and its chip still exist.
    // Detaching here, before any member goes, keeps the chip from holding a pointer to a destroyed
    // view.
    ~ViewerRig() { chip->setEditor (nullptr); }

    mapped::CommandViewerChip* chip = new mapped::CommandViewerChip();
    ChipRig rig { chip };
    std::atomic<int64_t> now { localMillis (15, 4, 5, 100) };
    mapped::EventViewer viewer, secondViewer;
};

TEST (EventViewer, IsAReadOnlyMultiLineViewOfWhiteOnBlack)
{
    mapped::EventViewer viewer;
    EXPECT_TRUE (viewer.isReadOnly());
    EXPECT_TRUE (viewer.isMultiLine());
    EXPECT_EQ (viewer.findColour (juce::TextEditor::backgroundColourId), juce::Colours::black);
    EXPECT_EQ (viewer.findColour (juce::TextEditor::textColourId), juce::Colours::white);

    // A long line breaks at the view's width.
    viewer.setSize (120, 400);
    viewer.setText (juce::String::repeatedString ("command code: ", 12), false);
    // The text is 168 characters without a line break of its own, so a height above three lines
    // can only come from wrapping.
    EXPECT_GT (viewer.getTextHeight(), 3 * (int) viewer.getFont().getHeight());
}

TEST (CommandViewerChip, RegistersItsCommandInput)
{
    core::Ref<mapping::Chip> chip (new mapped::CommandViewerChip());
    ASSERT_EQ (chip->getInputPins().size(), 1u);
    EXPECT_NE (dynamic_cast<control::ControlCommandPin*> (chip->getInputPin ("input")), nullptr);
    EXPECT_TRUE (chip->getOutputPins().empty());
}

// A local time of day and the text it must give. The cases cover midnight and noon, which both
// read 12, and 9:59:59.999, which must be cut to the second and not rounded up to 10:00:00.
struct TimeCase
{
    int hours, minutes, seconds, milliseconds;
    const char* text;
};

class CommandViewerTimes : public ::testing::TestWithParam<TimeCase>
{
};

TEST_P (CommandViewerTimes, LineStartsWithTheTwelveHourTimeWithSeconds)
{
    ViewerRig viewerRig;
    const auto& time = GetParam();
    // The clock is set before the command is sent, so the line cannot carry the rig's starting
    // time.
    viewerRig.now = localMillis (time.hours, time.minutes, time.seconds, time.milliseconds);
    viewerRig.chip->setEditor (&viewerRig.viewer);

    ASSERT_TRUE (viewerRig.rig.set ("input", commandA));

    const auto expected = juce::String (time.text) + " : command code: " + commandText (commandA) + "\n";
    // Waits only for some text; the exact comparison follows separately, so a wrong line is
    // reported with its content and not as a timeout.
    EXPECT_TRUE (pumpUntil ([&] { return viewerRig.viewer.getText().isNotEmpty(); }));
    EXPECT_EQ (viewerRig.viewer.getText(), expected);
}

INSTANTIATE_TEST_SUITE_P (Clock, CommandViewerTimes,
                          ::testing::Values (TimeCase { 15, 4, 5, 100, "3:04:05pm" },
                                             TimeCase { 0, 30, 9, 0, "12:30:09am" },
                                             TimeCase { 12, 0, 0, 0, "12:00:00pm" },
                                             TimeCase { 9, 59, 59, 999, "9:59:59am" }));

// The two times are 800 ms apart within one second: neither line may be dropped or merged because
// its time text repeats.
TEST (CommandViewerChip, TwoCommandsInOneSecondGiveTwoLinesWithTheSameTime)
{
    ViewerRig viewerRig;
    viewerRig.chip->setEditor (&viewerRig.viewer);

    viewerRig.now = localMillis (15, 4, 5, 100);
    ASSERT_TRUE (viewerRig.rig.set ("input", commandA));
    viewerRig.now = localMillis (15, 4, 5, 900);
    ASSERT_TRUE (viewerRig.rig.set ("input", commandB));

    const auto expected = "3:04:05pm : command code: " + commandText (commandA) + "\n" //
                          + "3:04:05pm : command code: " + commandText (commandB) + "\n";
    EXPECT_TRUE (pumpUntil ([&] { return viewerRig.viewer.getText() == expected; })) << viewerRig.viewer.getText();
}

TEST (CommandViewerChip, LogsNothingWhileClosedAndStartsEmptyWhenReopened)
{
    ViewerRig viewerRig;
    ASSERT_TRUE (viewerRig.rig.set ("input", commandA));

    viewerRig.chip->setEditor (&viewerRig.viewer);
    // A missing line cannot be waited for, so everything already posted is delivered first; only
    // then does an empty view prove that nothing was logged.
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (viewerRig.viewer.getText(), "");

    ASSERT_TRUE (viewerRig.rig.set ("input", commandB));
    ASSERT_TRUE (pumpUntil ([&] { return viewerRig.viewer.getText().isNotEmpty(); }));

    viewerRig.chip->setEditor (nullptr);
    // Sent between the two windows, this command must appear in neither of them.
    ASSERT_TRUE (viewerRig.rig.set ("input", commandC));
    viewerRig.chip->setEditor (&viewerRig.secondViewer);
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (viewerRig.secondViewer.getText(), "");

    ASSERT_TRUE (viewerRig.rig.set ("input", commandA));
    const auto expected = "3:04:05pm : command code: " + commandText (commandA) + "\n";
    EXPECT_TRUE (pumpUntil ([&] { return viewerRig.secondViewer.getText() == expected; })) << viewerRig.secondViewer.getText();
    // The first view still holds just the line from its own open period: detaching neither cleared
    // it nor left later lines going to it.
    EXPECT_EQ (viewerRig.viewer.getText(), "3:04:05pm : command code: " + commandText (commandB) + "\n");
}

TEST (CommandViewerChip, LinesNotYetShownWhenTheWindowClosesNeverReachTheNextWindow)
{
    ViewerRig viewerRig;
    viewerRig.chip->setEditor (&viewerRig.viewer);
    ASSERT_TRUE (viewerRig.rig.set ("input", commandA));
    // No messages are pumped between the command and this call, so its line is still pending when
    // the view is swapped. Pumping here would deliver it to the first view and the test would no
    // longer cover the case.
    viewerRig.chip->setEditor (nullptr);
    viewerRig.chip->setEditor (&viewerRig.secondViewer);

    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (viewerRig.secondViewer.getText(), "");
}

/** Counts the text insertions that happen off the message thread. */
class ThreadCheckingViewer : public mapped::EventViewer
{
public:
    void insertTextAtCaret (const juce::String& text) override
    {
        // The counter is atomic because the insertions it looks for would happen on another
        // thread. Only text that enters through this method is seen.
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++insertionsOffMessageThread;
        EventViewer::insertTextAtCaret (text);
    }

    std::atomic<int> insertionsOffMessageThread { 0 };
};

TEST (CommandViewerChip, AGraphDrivenFromAnotherThreadWritesTheViewOnlyOnTheMessageThread)
{
    constexpr int numCommands = 200;
    ViewerRig viewerRig;
    // Declared after the rig, this view is destroyed before it, so the rig's destructor would
    // detach it too late; the test therefore detaches it itself at the end.
    ThreadCheckingViewer viewer;
    viewer.setSize (400, 400);
    viewer.setVisible (true);
    viewerRig.chip->setEditor (&viewer);

    juce::StringArray expected;
    juce::StringArray sent;
    for (int i = 1; i <= numCommands; ++i)
    {
        // Each command carries a different number, so a lost, doubled or reordered line changes
        // the joined text.
        sent.add ("@ctl[0x3][0x1][][0x" + juce::String::toHexString (i) + "] .= Trigger");
        expected.add ("3:04:05pm : command code: " + commandText (sent[i - 1]));
    }

    std::atomic<bool> allSent { false };
    std::thread driver ([&] {
        for (auto& text : sent)
        {
            // The lock is taken anew for each command, as a thread driving the circuit must hold
            // it while it sets an input.
            const mapping::CircuitLock::ScopedLockType lock (viewerRig.chip->getCircuitLock());
            viewerRig.rig.set ("input", text);
        }
        allSent = true;
    });

    // Painting the view meanwhile reads its text as the window would.
    const bool allShown = pumpUntil ([&] {
        viewer.createComponentSnapshot (viewer.getLocalBounds());
        return allSent && viewer.getText() == expected.joinIntoString ("\n") + "\n";
    });
    // Joined before any check and also when the pump gave up, since destroying a thread that is
    // still joinable ends the program.
    driver.join();

    EXPECT_TRUE (allShown);
    EXPECT_EQ (viewer.insertionsOffMessageThread.load(), 0);
    viewerRig.chip->setEditor (nullptr);
}
} // namespace command_viewer_tests
