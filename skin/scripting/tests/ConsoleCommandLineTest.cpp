/*
 * Checks an editor that remembers entered lines, first on its own, then as the developer console's
 * command line over a real script manager, and last the button that switches the script debugger.
 * A typed line goes from the editor to the script thread while the message thread waits; its echo
 * and value come back as log lines, and errors and notices arrive as reports through the message
 * loop. The fixtures therefore flush posted messages after Return and pump the loop until the
 * recorded reports show in the log. The script manager is a singleton that a console test sets up
 * before loading a page and deletes at its end.
 */
#include "skin/scripting/GuiActionManager.h"
#include "skin/scripting/TextEditorWithHistory.h"
#include "skin/scripting/tests/DeveloperConsoleTestSupport.h"
#include "skin/scripting/tests/ScriptFunctionsTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <v8.h>

#include <atomic>
#include <memory>

namespace console_command_line_test
{
using quelbrane_testing::flushPostedMessages;
using quelbrane_testing::pumpUntil;
using sorvane::DeveloperConsole;
using sorvane::DeveloperConsoleComponent;
using sorvane::DeveloperConsoleToolbarItemFactory;
using sorvane::GuiActionManager;
using sorvane::TextEditorWithHistory;

const juce::KeyPress upKey (juce::KeyPress::upKey);
const juce::KeyPress downKey (juce::KeyPress::downKey);
const juce::KeyPress returnKey (juce::KeyPress::returnKey);

/** Counts the text changes an editor tells its listeners of. */
struct TextChanges final : juce::TextEditor::Listener
{
    void textEditorTextChanged (juce::TextEditor&) override { ++count; }
    int count = 0;
};

//==============================================================================
/** The history editor on its own, with a small capacity. */
class CommandHistory : public ::testing::Test
{
protected:
    // Small enough that a sixth line already pushes one out.
    static constexpr int capacity = 5;

    void enter (const juce::String& line)
    {
        // The text is set without a change notice, so only the key press itself is under test.
        editor.setText (line, false);
        editor.keyPressed (returnKey);
        // Work that Return posts to the message loop must have run before a test reads the editor.
        // A failed assertion leaves only this helper, not the calling test.
        ASSERT_TRUE (flushPostedMessages());
    }

    /** The key's result and the text it leaves. */
    juce::String press (const juce::KeyPress& key)
    {
        // An expectation rather than an assertion, because a fatal assertion cannot be used in a
        // function that returns a value.
        EXPECT_TRUE (editor.keyPressed (key));
        return editor.getText();
    }

    TextEditorWithHistory editor { capacity };
};

TEST_F (CommandHistory, UpAndDownOnAnEmptyHistoryChangeNothingAndAreConsumed)
{
    // With no entries, position 0 is both the oldest end and one past the newest. Neither key has
    // anywhere to go, and the text that was never entered must survive both.
    editor.setText ("half typed", false);
    EXPECT_EQ (press (upKey), "half typed");
    EXPECT_EQ (press (downKey), "half typed");
    EXPECT_EQ (editor.getBrowsePosition(), 0);
    EXPECT_TRUE (editor.getHistory().isEmpty());
}

TEST_F (CommandHistory, ReturnKeepsTheLineClearsTheEditorAndBrowsesFromTheEnd)
{
    enter ("first");
    enter ("second");

    EXPECT_TRUE (editor.isEmpty());
    EXPECT_EQ (editor.getHistory(), juce::StringArray ({ "first", "second" }));
    // The browse position is an index into the history, and the history's size means "not
    // browsing". With two lines it starts at 2; Up goes to 1 ("second"), then 0 ("first"). Going
    // Down to 2 again shows an empty line.
    EXPECT_EQ (editor.getBrowsePosition(), 2);

    EXPECT_EQ (press (upKey), "second");
    EXPECT_EQ (press (upKey), "first");
    // The oldest end holds.
    EXPECT_EQ (press (upKey), "first");
    EXPECT_EQ (editor.getBrowsePosition(), 0);
    EXPECT_EQ (press (downKey), "second");
    EXPECT_EQ (press (downKey), "");
    // One past the newest holds too.
    EXPECT_EQ (press (downKey), "");
    EXPECT_EQ (editor.getBrowsePosition(), 2);
}

TEST_F (CommandHistory, AFullHistoryDropsTheOldestAndBrowsesFromTheNewest)
{
    for (int i = 0; i <= capacity; ++i)
        enter ("line " + juce::String (i));

    ASSERT_EQ (editor.getHistory().size(), capacity);
    EXPECT_EQ (editor.getHistory()[0], "line 1");
    EXPECT_EQ (editor.getHistory()[capacity - 1], "line " + juce::String (capacity));
    EXPECT_EQ (editor.getBrowsePosition(), capacity);

    EXPECT_EQ (press (upKey), "line " + juce::String (capacity));
    for (int i = 0; i < capacity + 2; ++i)
        press (upKey);
    EXPECT_EQ (editor.getText(), "line 1");
}

TEST_F (CommandHistory, AnEnteredLineAfterBrowsingGoesAtTheEnd)
{
    enter ("a");
    enter ("b");
    // Two Ups leave the position at "a". The next line must still be appended, not inserted there,
    // and must put the position back at the end so that Up finds it first.
    press (upKey);
    press (upKey);
    enter ("a again");

    EXPECT_EQ (editor.getHistory(), juce::StringArray ({ "a", "b", "a again" }));
    EXPECT_EQ (press (upKey), "a again");
}

TEST_F (CommandHistory, BrowsingTellsListenersOfTheNewText)
{
    TextChanges changes;
    // Entered before the listener is attached, so that its own changes are not counted.
    enter ("x");
    editor.addListener (&changes);

    press (upKey);
    // Change notices can come through the message loop, so the count is read only after a flush.
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (changes.count, 1);
    press (downKey);
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (changes.count, 2);
    // The listener is local to the test and dies before the fixture's editor, which would
    // otherwise keep a dangling pointer to it.
    editor.removeListener (&changes);
}

TEST_F (CommandHistory, OtherKeysEditTheLine)
{
    editor.setText ("ab", false);
    // A typed character goes in at the caret, so "abc" is only certain with the caret at the end.
    editor.moveCaretToEnd();
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('c', 0, 'c')));
    EXPECT_EQ (editor.getText(), "abc");
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (editor.getText(), "ab");
    EXPECT_TRUE (editor.getHistory().isEmpty());
}

TEST (CommandHistoryOfTheConsole, HoldsFiftyLinesAndTakesTheFocus)
{
    EXPECT_EQ (DeveloperConsoleComponent::commandHistoryCapacity, 50);
    const TextEditorWithHistory editor (DeveloperConsoleComponent::commandHistoryCapacity);
    EXPECT_EQ (editor.getCapacity(), 50);
    EXPECT_TRUE (editor.getWantsKeyboardFocus());
}

/** A script function that asks for the message thread, as the dialogs do; answers whether
    its call ran there. */
std::atomic<int> messageThreadCalls { 0 };

void needsMessageThread (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    // The lambda is what has to run on the message thread; the result says whether it did. The
    // name passed along is the one that ends the warning when the call is refused.
    const bool ran = GuiActionManager::getInstance().invokeOnMessageThread ([] { ++messageThreadCalls; }, "needsMessageThread");
    info.GetReturnValue().Set (ran);
}

//==============================================================================
/** The console's command line over a real script manager whose reports go to the console. */
class ConsoleCommandLine : public developer_console_test::ConsoleFixture
{
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        console().setAutoShow (false);
        manager = &GuiActionManager::getInstance();
        // Each report is recorded before it goes to the console, so waitForReports() can compare
        // what was reported with what the log shows. The writer captures this fixture, which must
        // therefore outlive the manager.
        manager->setConsoleWriter ([this] (const juce::String& text, int level) {
            reports.add (text, level);
            DeveloperConsole::getInstance().addMessage (text, level);
        });
        manager->setLimits ({ 60000, 60000, 60000, size_t (256) * 1024 * 1024 });
        manager->setDebuggerPort (0);
        // Installed before a test loads its page, since a context only has the functions its
        // global template held when the context was made.
        manager->setGlobalFunctionInstaller ([] (v8::Isolate& isolate, v8::Local<v8::ObjectTemplate>& global) {
            global->Set (&isolate, "needsMessageThread", v8::FunctionTemplate::New (&isolate, &needsMessageThread));
        });
    }

    void TearDown() override
    {
        // The manager goes first, because its writer still uses this fixture and the console that
        // the base class tears down. A test may have deleted it already, so this must also work
        // when there is none.
        GuiActionManager::deleteInstance();
        ConsoleFixture::TearDown();
    }

    /** A page's script context, as the page loader makes it. */
    void loadPage()
    {
        // The skin change disposes of the old engine, so the context has to be made after it.
        manager->skinChanged();
        manager->createContextAndRun ("var operating_system = 'linux';", "env");
    }

    static TextEditorWithHistory& commandLine()
    {
        auto* editor = dynamic_cast<TextEditorWithHistory*> (view().getCommandLine());
        jassert (editor != nullptr);
        return *editor;
    }

    /** Types the line and presses Return; the lines the script thread reported are shown. */
    void enter (const juce::String& line)
    {
        commandLine().setText (line, true);
        EXPECT_TRUE (commandLine().keyPressed (returnKey));
        // The flush carries the line through its whole run, since the message thread waits for the
        // script. After it, only reports can still be on their way.
        ASSERT_TRUE (flushPostedMessages());
        waitForReports();
    }

    /** The script thread's reports reach the log through the message loop. */
    void waitForReports()
    {
        // The snapshot is taken anew on every round, so a report that arrives while pumping is
        // waited for as well. With nothing reported the condition holds at once.
        ASSERT_TRUE (pumpUntil ([this] {
            const auto log = view().getLogText();
            for (const auto& report : reports.snapshot())
                if (! log.contains (report.first))
                    return false;
            return true;
        }));
    }

    // Echoed input starts with "> " and a value with "< ", so a prefix is enough to tell whether a
    // line gave a value.
    static int countStartingWith (const juce::String& start)
    {
        int count = 0;
        for (const auto& line : logLines())
            count += line.startsWith (start) ? 1 : 0;
        return count;
    }

    script_functions_test::ConsoleLines reports;
    // Not owned: it points at the singleton and must not be used once deleteInstance() has been
    // called.
    GuiActionManager* manager = nullptr;
};

TEST_F (ConsoleCommandLine, IsAHistoryEditorUnderTheLog)
{
    auto& component = view();
    component.setSize (500, 400);
    // Cast here rather than through commandLine(), so that another editor type fails this test
    // instead of tripping the helper's debug assertion.
    auto* editor = dynamic_cast<TextEditorWithHistory*> (component.getCommandLine());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getCapacity(), 50);
    EXPECT_FALSE (editor->isMultiLine());
    // The editor takes the bottom 30 pixels at full width: 400 - 30 = 370.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 370, 500, 30));
    EXPECT_EQ (editor->findColour (juce::TextEditor::outlineColourId), juce::Colour (0xFF555555));
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), juce::Colours::black);
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colours::white);
    EXPECT_EQ (editor->findColour (juce::CaretComponent::caretColourId), juce::Colours::white);
}

TEST_F (ConsoleCommandLine, RunsTheLineAndEchoesItAndItsValueThenBrowsesBack)
{
    loadPage();

    enter ("1+1");

    EXPECT_EQ (logLines(), juce::StringArray ({ "> 1+1", "< 2" }));
    EXPECT_TRUE (commandLine().isEmpty());
    EXPECT_TRUE (commandLine().keyPressed (upKey));
    EXPECT_EQ (commandLine().getText(), "1+1");
    // There is a single entry, so the second Up holds at it.
    EXPECT_TRUE (commandLine().keyPressed (upKey));
    EXPECT_EQ (commandLine().getText(), "1+1");
    EXPECT_TRUE (commandLine().keyPressed (downKey));
    EXPECT_EQ (commandLine().getText(), "");
}

TEST_F (ConsoleCommandLine, RunsInThePageContextAndEchoesNoValueForUndefined)
{
    loadPage();
    // No skin change comes between, so this script joins the context loadPage() made, and a
    // console line can see the variables of both.
    manager->createContextAndRun ("var tempo = 120;", "page");

    // A var statement yields undefined and so gives no "< " line, but the variable stays in the
    // page's context: the next line reads 120 * 2 = 240 from it.
    enter ("var doubled = tempo * 2");
    enter ("doubled + ' bpm ' + operating_system");

    EXPECT_EQ (logLines(), juce::StringArray ({ "> var doubled = tempo * 2", "> doubled + ' bpm ' + operating_system", "< 240 bpm linux" }));
}

TEST_F (ConsoleCommandLine, AThrowingLineGivesTheErrorAndNoValue)
{
    loadPage();

    enter ("throw new Error('boom')");

    EXPECT_EQ (countStartingWith ("< "), 0);
    EXPECT_EQ (logLines()[0], "> throw new Error('boom')");
    const auto errors = reports.atLevel (GuiActionManager::errorLevel);
    ASSERT_GE (errors.size(), 2);
    EXPECT_EQ (errors[0], "Error: boom");
    EXPECT_TRUE (errors[1].startsWith ("Filename: native:console\n Line: 1\n Exception: Error: boom")) << errors[1];
    for (const auto& error : errors)
        EXPECT_GE (view().getLogText().indexOf (error.upToFirstOccurrenceOf ("\n", false, false)), 0) << error;

    // The command line goes on as before.
    enter ("'after'");
    EXPECT_EQ (logLines()[logLines().size() - 1], "< after");
}

TEST_F (ConsoleCommandLine, ALineThatDoesNotCompileGivesTheScriptErrorAndNoValue)
{
    loadPage();

    // An unfinished expression fails before any of it runs. It is still echoed, and the failure
    // shows as one line with the script error prefix.
    enter ("1 +");

    EXPECT_EQ (countStartingWith ("< "), 0);
    EXPECT_EQ (countStartingWith ("> 1 +"), 1);
    EXPECT_EQ (countStartingWith (GuiActionManager::scriptErrorPrefix), 1);
}

TEST_F (ConsoleCommandLine, ALineThatNeedsTheWaitingMessageThreadIsRefusedNotStuck)
{
    loadPage();
    // The counter is shared by the whole program, so it is reset before use.
    messageThreadCalls = 0;

    enter ("needsMessageThread()");

    // The message thread is waiting for this very script, so a call back to it could not finish.
    // It is refused instead, and the function's false becomes the value of the line.
    EXPECT_EQ (countStartingWith ("< false"), 1);
    EXPECT_EQ (reports.atLevel (GuiActionManager::warningLevel),
               juce::StringArray ({ juce::String (GuiActionManager::refusedDuringSyncRunText) + "needsMessageThread" }));

    // Run asynchronously, as a handler is, the same call goes through.
    juce::String unused;
    // The result 1 is for a script queued to run later, 0 for a synchronous run that succeeded.
    // The message thread is free this time, and pumping it lets the call through.
    ASSERT_EQ (manager->executeScript ("ranLater = needsMessageThread();", unused, {}, 0, false), 1);
    ASSERT_TRUE (pumpUntil ([] { return messageThreadCalls.load() == 1; }));
    juce::String ranLater;
    // The counter rises inside the call, possibly before the script has stored its result. This
    // synchronous run queues behind that script, so it reads the variable after the assignment.
    EXPECT_EQ (manager->executeScript ("ranLater", ranLater, {}, 0, true), 0);
    EXPECT_EQ (ranLater, "true");
}

TEST_F (ConsoleCommandLine, AnEmptyLineIsEchoedAndKept)
{
    loadPage();

    enter ("");

    // The echo is the prefix, nothing, and the line end. No value or report follows, yet the empty
    // line counts as a history entry.
    EXPECT_EQ (view().getLogText(), "> \n");
    EXPECT_EQ (commandLine().getHistory(), juce::StringArray ({ "" }));
    EXPECT_TRUE (reports.snapshot().empty());
}

TEST_F (ConsoleCommandLine, WithoutAScriptContextOnlyTheLineIsEchoed)
{
    // SetUp() made a manager, but no page was loaded, so there is nothing to run the line in.
    enter ("1+1");
    EXPECT_EQ (logLines(), juce::StringArray ({ "> 1+1" }));

    // No script manager at all: the console does not make one.
    GuiActionManager::deleteInstance();
    // enter() uses the editor, the view and the recorded reports but not the manager, so it still
    // works after the deletion.
    enter ("2+2");
    EXPECT_EQ (logLines(), juce::StringArray ({ "> 1+1", "> 2+2" }));
    EXPECT_EQ (GuiActionManager::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (commandLine().getHistory(), juce::StringArray ({ "1+1", "2+2" }));
}

TEST_F (ConsoleCommandLine, EchoesAreDrawnInTheEchoColour)
{
    loadPage();
    auto& component = view();
    component.setSize (600, 300);

    // A long run of wide letters gives both the echo and the value plenty of lit pixels to
    // measure.
    enter ("'WWWWWWWWWWWWWWWWWWWW'");

    const auto text = component.getLogText();
    auto& log = component.getLogView();
    const auto image = component.createComponentSnapshot (component.getLocalBounds());
    for (const auto& line : logLines())
    {
        const int start = text.indexOf (line);
        // The text bounds are relative to the log view and the snapshot to the whole component, so
        // the view's position is added.
        const auto area = log.getTextBounds ({ start, start + line.length() }).getBounds() + log.getPosition();
        ASSERT_FALSE (area.isEmpty()) << line;
        // The brightest pixel of the text is the line's colour: white, not the grey of
        // lines without a level.
        int brightest = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                // The weakest channel counts, so a strong colour cannot pass for white: pure red
                // gives 0, white 255.
                brightest = juce::jmax (brightest, juce::jmin ((int) pixel.getRed(), (int) pixel.getGreen(), (int) pixel.getBlue()));
            }
        // The margin below 255 leaves room for smoothed glyph edges.
        EXPECT_GT (brightest, 240) << line;
    }
}

//==============================================================================
/** The "Attach Debugger" item: made only when asked for, it switches the debugger. */
class ConsoleDebuggerToggle : public ConsoleCommandLine
{
protected:
    std::unique_ptr<juce::Button> makeToggle()
    {
        DeveloperConsoleToolbarItemFactory factory (view());
        // The item is made straight from the factory, because the toolbar does not offer it. The
        // caller owns the button, and the pointer is null if the item is not a button.
        return std::unique_ptr<juce::Button> (dynamic_cast<juce::Button*> (factory.createItem (DeveloperConsoleToolbarItemFactory::attachDebuggerItem)));
    }

    /** Clicks, then waits for the script thread to have started or stopped the agent. */
    void click (juce::Button& toggle)
    {
        // triggerClick() only posts the click, so it takes effect during the flush.
        toggle.triggerClick();
        ASSERT_TRUE (flushPostedMessages());
        juce::String unused;
        if (GuiActionManager::getInstanceWithoutCreating() != nullptr)
        {
            // This trivial script serves as a barrier: it runs behind the start or stop the click
            // queued, and returns once that is done. Without it the port could be read too early.
            ASSERT_EQ (manager->executeScript ("0", unused, {}, 0, true), 0);
        }
        waitForReports();
    }
};

TEST_F (ConsoleDebuggerToggle, IsNoItemOfTheToolbar)
{
    DeveloperConsoleToolbarItemFactory factory (view());
    juce::Array<int> all, defaults;
    factory.getAllToolbarItemIds (all);
    factory.getDefaultItemSet (defaults);
    EXPECT_FALSE (all.contains (DeveloperConsoleToolbarItemFactory::attachDebuggerItem));
    EXPECT_FALSE (defaults.contains (DeveloperConsoleToolbarItemFactory::attachDebuggerItem));
    // The item must be missing from the toolbar as built, as well as from the two lists the
    // factory gives out.
    for (int i = 0; i < view().getToolbar().getNumItems(); ++i)
        EXPECT_NE (view().getToolbar().getItemId (i), DeveloperConsoleToolbarItemFactory::attachDebuggerItem);
}

TEST_F (ConsoleDebuggerToggle, ClicksStartAndStopTheDebuggerOnLoopback)
{
    loadPage();
    const auto toggle = makeToggle();
    ASSERT_NE (toggle, nullptr);
    EXPECT_EQ (toggle->getName(), "Attach Debugger");
    EXPECT_EQ (toggle->getComponentID(), "2");
    EXPECT_FALSE (toggle->getToggleState());
    EXPECT_EQ (manager->getDebuggerPort(), 0);

    click (*toggle);
    EXPECT_TRUE (toggle->getToggleState());
    // The port is read back after the start and kept, as the manager reports 0 again once the
    // debugger has stopped.
    const int port = manager->getDebuggerPort();
    ASSERT_GT (port, 0);
    {
        // The scope closes the client's socket before the second click stops the debugger.
        juce::StreamingSocket client;
        EXPECT_TRUE (client.connect ("127.0.0.1", port, 5000));
    }
    const auto opened = juce::String (GuiActionManager::debuggerOpenedText) + juce::String (port) + GuiActionManager::debuggerOpenedEnd;
    // The list is exact, so the client's connection must not have added a notice at this level.
    EXPECT_EQ (reports.atLevel (GuiActionManager::debuggerLevel), juce::StringArray ({ opened }));
    EXPECT_GE (view().getLogText().indexOf (opened), 0);

    click (*toggle);
    EXPECT_FALSE (toggle->getToggleState());
    EXPECT_EQ (manager->getDebuggerPort(), 0);
    juce::StringArray notices;
    notices.add (opened);
    notices.add (GuiActionManager::debuggerClosedText);
    EXPECT_EQ (reports.atLevel (GuiActionManager::debuggerLevel), notices);
    {
        juce::StreamingSocket client;
        // Tried on the port kept from before, to show that stopping really closed it.
        EXPECT_FALSE (client.connect ("127.0.0.1", port, 1000));
    }
}

TEST_F (ConsoleDebuggerToggle, WithoutAScriptManagerAClickDoesNothing)
{
    GuiActionManager::deleteInstance();
    // Cleared because the object is gone; click() asks for the singleton instead and skips its
    // barrier script.
    manager = nullptr;
    const auto toggle = makeToggle();

    click (*toggle);

    // The button flips its own state on a click, even with no debugger behind it.
    EXPECT_TRUE (toggle->getToggleState());
    EXPECT_EQ (GuiActionManager::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (view().getNumLines(), 0);
}
} // namespace console_command_line_test
