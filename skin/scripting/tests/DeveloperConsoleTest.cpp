/*
 * Tests the developer console from the adding of a line to its display, along with the toolbar,
 * the search field and the log's limits. Lines added on a worker thread wait in a queue until the
 * message thread delivers them, while a line added on the message thread goes to the log at once.
 * Tests therefore join their workers first, then run the message loop or deliver by hand, and read
 * the result back from the view. The console is one shared instance, so settings such as auto-show
 * have to be made again after it is deleted.
 */
#include "skin/scripting/tests/DeveloperConsoleTestSupport.h"

#include "testing/MessagePump.h"

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace developer_console_test
{
using sorvane::DeveloperConsole;
using sorvane::DeveloperConsoleToolbarItemFactory;
using quelbrane_testing::flushPostedMessages;
using quelbrane_testing::pumpUntil;
using quelbrane_testing::waitUntil;

/** Headless console tests: the developer window is never shown. */
class DeveloperConsoleTest : public ConsoleFixture
{
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        console().setAutoShow (false);
    }

    /** Adds the lines from a worker thread, so they reach the log as one delivery. */
    static void addFromWorker (int count, const std::function<juce::String (int)>& textOf, const std::function<int (int)>& levelOf = {})
    {
        // The join keeps the captured references valid and ends the adding before the caller goes
        // on. No messages run here, so the lines are still queued on return.
        std::thread worker ([&] {
            for (int i = 0; i < count; ++i)
                DeveloperConsole::getInstance().addMessage (textOf (i), levelOf ? levelOf (i) : DeveloperConsole::scriptOutput);
        });
        worker.join();
    }

    /** The start, a blank, then short words up to the length: no row breaks in it. */
    static juce::String wordsOfLength (const juce::String& start, int length)
    {
        // Each run of nine x becomes eight x and a blank, which breaks up the long word but leaves
        // the total length as it was.
        return (start + " ").paddedRight ('x', length).replace ("xxxxxxxxx", "xxxxxxxx ");
    }

    static void click (int itemId)
    {
        auto* button = dynamic_cast<juce::Button*> (toolbarItem (itemId));
        ASSERT_NE (nullptr, button);
        // The click is only posted, so the flush is needed before its effect can be checked.
        button->triggerClick();
        ASSERT_TRUE (flushPostedMessages());
    }
};

//==============================================================================
struct LevelColourCase
{
    const char* name;
    int level;
    // Empty for a level that has no colour of its own.
    std::optional<juce::uint32> argb;
};

class DeveloperConsoleLevelColour : public ::testing::TestWithParam<LevelColourCase>
{
};

TEST_P (DeveloperConsoleLevelColour, MatchesTheLevelTable)
{
    const auto colour = DeveloperConsole::getLevelColour (GetParam().level);
    ASSERT_EQ (GetParam().argb.has_value(), colour.has_value());
    // Comparing the has_value results first makes both safe to dereference here.
    if (colour.has_value())
    {
        EXPECT_EQ (juce::Colour (*GetParam().argb), *colour) << colour->toString();
    }
}

INSTANTIATE_TEST_SUITE_P (Levels, DeveloperConsoleLevelColour,
                          ::testing::Values (LevelColourCase { "EchoIsWhite", 0, 0xFFFFFFFFu },
                                             LevelColourCase { "ScriptOutputIsLightGreen", 1, 0xFF90EE90u },
                                             LevelColourCase { "DebuggerNoticeIsLightBlue", 2, 0xFFADD8E6u },
                                             LevelColourCase { "WarningIsOrange", 3, 0xFFFFA500u },
                                             LevelColourCase { "ErrorIsRed", 4, 0xFFFF0000u },
                                             LevelColourCase { "SevenHasNone", 7, std::nullopt },
                                             LevelColourCase { "MinusOneHasNone", -1, std::nullopt }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (DeveloperConsoleDefaultColour, IsLightGrey)
{
    EXPECT_EQ (juce::Colour (0xFFD3D3D3u), DeveloperConsole::getDefaultTextColour());
}

//==============================================================================
/** One line of each level (and one of an unknown level) drawn into an image: the line's
    strongest pixel is its level's colour (grey for the unknown level). */
class DeveloperConsoleRendering : public DeveloperConsoleTest,
                                  public ::testing::WithParamInterface<int>
{
protected:
    // Text edges are blended with the background, so the pixel with the largest channel sum comes
    // closest to the pure text colour. This needs a background with a smaller sum than the text;
    // pure red reaches just 255.
    static juce::Colour strongestPixel (const juce::Image& image, juce::Rectangle<int> area)
    {
        juce::Colour strongest;
        // Below the smallest possible sum, so that even a black pixel is taken as the first
        // candidate.
        int best = -1;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = juce::jmax (0, area.getY()); y < juce::jmin (image.getHeight(), area.getBottom()); ++y)
            for (int x = juce::jmax (0, area.getX()); x < juce::jmin (image.getWidth(), area.getRight()); ++x)
            {
                const auto colour = pixels.getPixelColour (x, y);
                const int sum = colour.getRed() + colour.getGreen() + colour.getBlue();
                if (sum > best)
                {
                    best = sum;
                    strongest = colour;
                }
            }
        return strongest;
    }
};

TEST_P (DeveloperConsoleRendering, DrawsEachLineInItsLevelColour)
{
    const int levels[] = { 0, 1, 2, 3, 4, 7 };
    auto& component = view();
    component.setSize (700, 400);
    // The wide letters and upright strokes give pixels that the text colour covers fully.
    for (const int level : levels)
        console().addMessage ("level " + juce::String (level) + " ##### MMMMM WWWWW |||||", level);

    const int wanted = GetParam();
    const auto text = component.getLogText();
    const int start = text.indexOf ("level " + juce::String (wanted) + " ");
    ASSERT_GE (start, 0);
    const int end = text.indexOf (start, "\n");

    auto& log = component.getLogView();
    // The bounds are relative to the log view, but the snapshot shows the whole component, so the
    // log's position is added.
    const auto area = log.getTextBounds ({ start, end }).getBounds() + log.getPosition();
    ASSERT_FALSE (area.isEmpty());

    const auto image = component.createComponentSnapshot (component.getLocalBounds());
    // Level 7 has no colour and falls back to the default grey.
    const auto expected = DeveloperConsole::getLevelColour (wanted).value_or (DeveloperConsole::getDefaultTextColour());
    const auto drawn = strongestPixel (image, area);
    const int tolerance = 24;
    EXPECT_NEAR (expected.getRed(), drawn.getRed(), tolerance) << drawn.toString();
    EXPECT_NEAR (expected.getGreen(), drawn.getGreen(), tolerance) << drawn.toString();
    EXPECT_NEAR (expected.getBlue(), drawn.getBlue(), tolerance) << drawn.toString();
}

INSTANTIATE_TEST_SUITE_P (Levels, DeveloperConsoleRendering, ::testing::Values (0, 1, 2, 3, 4, 7),
                          [] (const auto& info) { return "Level" + std::to_string (info.param); });

//==============================================================================
TEST_F (DeveloperConsoleTest, LinesFromSeveralThreadsArriveInOrderPerThreadAndOnlyOnTheMessageThread)
{
    constexpr int threadCount = 4;
    constexpr int linesPerThread = 150;
    view();

    std::atomic<int> finished { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < threadCount; ++t)
        workers.emplace_back ([t, &finished] {
            // The thread number doubles as the level, so lines of levels 0 to 3 are mixed in the
            // queue.
            for (int i = 0; i < linesPerThread; ++i)
                DeveloperConsole::getInstance().addMessage ("thread " + juce::String (t) + " line " + juce::String (i), t);
            ++finished;
        });
    // The message loop does not run meanwhile: the log must stay untouched by the workers.
    ASSERT_TRUE (waitUntil ([&] { return finished.load() == threadCount; }));
    for (auto& worker : workers)
        worker.join();
    // All 600 lines have been added by now, yet none may show before the message loop runs.
    EXPECT_EQ (0, view().getNumLines());
    EXPECT_TRUE (view().getLogText().isEmpty());

    ASSERT_TRUE (pumpUntil ([] { return view().getNumLines() == threadCount * linesPerThread; }));
    // The next line number expected from each thread. The order between threads is left open.
    int next[threadCount] = {};
    for (const auto& line : logLines())
    {
        const auto words = juce::StringArray::fromTokens (line, " ", "");
        ASSERT_EQ (4, words.size()) << line;
        const int thread = words[1].getIntValue();
        // Checked before the number is used as an array index.
        ASSERT_TRUE (thread >= 0 && thread < threadCount) << line;
        EXPECT_EQ (next[thread], words[3].getIntValue()) << line;
        // Goes on from the number actually seen, so one gap gives one failure and not a failure
        // for each later line.
        next[thread] = words[3].getIntValue() + 1;
    }
    for (const int count : next)
        EXPECT_EQ (linesPerThread, count);
}

TEST_F (DeveloperConsoleTest, ALineOnTheMessageThreadShowsAtOnceAfterTheLinesQueuedBeforeIt)
{
    view();
    addFromWorker (2, [] (int i) { return "queued " + juce::String (i); });
    EXPECT_EQ (0, view().getNumLines());

    // Adding on the message thread first delivers the two waiting lines, then shows this one
    // without a run of the message loop. Otherwise "direct" would overtake them.
    console().addMessage ("direct", DeveloperConsole::consoleEcho);

    EXPECT_EQ (juce::StringArray ({ "queued 0", "queued 1", "direct" }), logLines());
}

TEST_F (DeveloperConsoleTest, ShowsALongBacklogInSlicesWithTheMessageLoopRunningBetween)
{
    // Three full slices and a remainder of 5, so a single delivery cannot empty the queue.
    constexpr int count = 3 * DeveloperConsole::maxRunsPerDelivery + 5;
    view();
    // Alternating levels keep neighbouring lines from sharing a colour, so each line is a run of
    // its own and a slice of runs equals the same number of lines.
    addFromWorker (count, [] (int i) { return "line " + juce::String (i); }, [] (int i) { return i % 2 == 0 ? 1 : 3; });

    // Delivers one slice by hand. The rest has to follow from the message loop without another
    // call.
    console().deliverPendingLines();
    EXPECT_EQ (DeveloperConsole::maxRunsPerDelivery, view().getNumLines());

    ASSERT_TRUE (pumpUntil ([] { return view().getNumLines() == count; }));
    const auto lines = logLines();
    ASSERT_EQ (count, lines.size());
    for (int i = 0; i < count; ++i)
        EXPECT_EQ ("line " + juce::String (i), lines[i]);
}

TEST_F (DeveloperConsoleTest, KeepsOnlyTheNewestLinesThatFitWhileQueued)
{
    constexpr int lineLength = 1000;
    // Each line costs one character more than its text, for its line break.
    const int fitting = DeveloperConsole::maxKeptCharacters / (lineLength + 1);
    view();
    addFromWorker (fitting + 3, [] (int i) { return wordsOfLength (juce::String (i), lineLength); });

    console().deliverPendingLines();

    const auto lines = logLines();
    ASSERT_EQ (fitting, lines.size());
    // With three lines too many, 0, 1 and 2 are dropped. The blank after the 3 keeps a line such
    // as 30 from matching.
    EXPECT_TRUE (lines[0].startsWith ("3 x")) << lines[0].substring (0, 10);
}

TEST_F (DeveloperConsoleTest, FirstAskedForOnAWorkerItMakesItsComponentOnlyOnTheMessageThread)
{
    // Removes the console that the setup made, so that the worker is the first to ask for one.
    deleteBoth();
    std::thread worker ([] {
        auto& made = DeveloperConsole::getInstance();
        // The setup's setting went with the old instance and has to be made again on the new one.
        made.setAutoShow (false);
        made.addMessage ("from the script thread", DeveloperConsole::error);
    });
    worker.join();

    // Looks without creating, so a console found here is the one the worker made.
    auto* sink = DeveloperConsole::getInstanceWithoutCreating();
    ASSERT_NE (nullptr, sink);
    // The line is queued, but the component has to wait for the message thread, where JUCE
    // components belong.
    EXPECT_EQ (nullptr, sink->getComponentIfMade());

    ASSERT_TRUE (pumpUntil ([sink] { return sink->getComponentIfMade() != nullptr && sink->getComponentIfMade()->getNumLines() == 1; }));
    EXPECT_EQ (juce::StringArray ({ "from the script thread" }), logLines());
}

TEST_F (DeveloperConsoleTest, AnUnknownLevelIsAppendedAndTheFlagChangesNothing)
{
    // The two calls differ in the flag as well as the level, and both lines must arrive in order.
    console().addMessage ("seven", 7, false);
    console().addMessage ("minus one", -1, true);
    EXPECT_EQ (juce::StringArray ({ "seven", "minus one" }), logLines());
}

//==============================================================================
TEST_F (DeveloperConsoleTest, ToolbarShowsClearReloadKeepLogAndSearchInOrder)
{
    auto& toolbar = view().getToolbar();
    ASSERT_EQ (4, toolbar.getNumItems());
    // The ids are not in rising order: the keep-log button, 5, stands before the search field, 4.
    const int ids[] = { 1, 3, 5, 4 };
    const char* names[] = { "Clear", "Reload Skin", "Keep Log", "Search" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (ids[i], toolbar.getItemId (i));
        EXPECT_EQ (juce::String (ids[i]), toolbar.getItemComponent (i)->getComponentID());
        EXPECT_EQ (juce::String (names[i]), toolbar.getItemComponent (i)->getName());
    }
    auto* search = view().getSearchField();
    ASSERT_NE (nullptr, search);
    EXPECT_EQ (juce::String ("search"), search->getTextToShowWhenEmpty());
    EXPECT_FALSE (search->isMultiLine());
}

TEST_F (DeveloperConsoleTest, LaysOutToolbarLogAndCommandLineStrip)
{
    auto& component = view();
    component.setCommandLine (std::make_unique<juce::TextEditor>());
    component.setSize (600, 500);
    EXPECT_EQ (juce::Rectangle<int> (0, 0, 600, 30), component.getToolbar().getBounds());
    // The toolbar and the command line take 30 each, which leaves 500 - 60 = 440 for the log.
    EXPECT_EQ (juce::Rectangle<int> (0, 30, 600, 440), component.getLogView().getBounds());
    ASSERT_NE (nullptr, component.getCommandLine());
    EXPECT_EQ (juce::Rectangle<int> (0, 470, 600, 30), component.getCommandLine()->getBounds());
    EXPECT_TRUE (component.getLogView().isReadOnly());
}

TEST_F (DeveloperConsoleTest, ClearEmptiesTheLog)
{
    console().addMessage ("one", 1);
    console().addMessage ("two", 4);
    click (DeveloperConsoleToolbarItemFactory::clearItem);
    EXPECT_TRUE (view().getLogText().isEmpty());
    EXPECT_EQ (0, view().getNumLines());

    // A line added after clearing must be the sole content, with no blank row left in front of it.
    console().addMessage ("three", 3);
    EXPECT_EQ (juce::StringArray ({ "three" }), logLines());
}

TEST_F (DeveloperConsoleTest, ReloadSkinClearsTheLogBeforeTheReloadWhenNotKeepingIt)
{
    // Filled beforehand, so that an empty list at the end can only come from a hook that ran after
    // the log was cleared.
    juce::StringArray seenByReload { "not called" };
    int reloads = 0;
    console().setReloadSkinHook ([&] { ++reloads; seenByReload = logLines(); });
    console().addMessage ("before", 1);

    click (DeveloperConsoleToolbarItemFactory::reloadSkinItem);

    EXPECT_EQ (1, reloads);
    EXPECT_TRUE (seenByReload.isEmpty()) << seenByReload.joinIntoString ("|");
    EXPECT_TRUE (view().getLogText().isEmpty());
}

TEST_F (DeveloperConsoleTest, KeepLogKeepsTheLinesAcrossAReload)
{
    juce::StringArray seenByReload;
    int reloads = 0;
    // The hook copies the log at the moment of the reload, which shows whether the line was still
    // there during it and not just afterwards.
    console().setReloadSkinHook ([&] { ++reloads; seenByReload = logLines(); });
    console().addMessage ("before", 1);

    auto* keep = dynamic_cast<juce::Button*> (toolbarItem (DeveloperConsoleToolbarItemFactory::keepLogItem));
    ASSERT_NE (nullptr, keep);
    EXPECT_FALSE (keep->getToggleState());
    click (DeveloperConsoleToolbarItemFactory::keepLogItem);
    EXPECT_TRUE (keep->getToggleState());
    EXPECT_TRUE (view().isKeepingLog());

    click (DeveloperConsoleToolbarItemFactory::reloadSkinItem);
    console().addMessage ("after", 1);

    EXPECT_EQ (1, reloads);
    EXPECT_EQ (juce::StringArray ({ "before" }), seenByReload);
    EXPECT_EQ (juce::StringArray ({ "before", "after" }), logLines());

    // Switching the button off again must bring back clearing, so the second reload empties the
    // log.
    click (DeveloperConsoleToolbarItemFactory::keepLogItem);
    EXPECT_FALSE (keep->getToggleState());
    EXPECT_FALSE (view().isKeepingLog());
    click (DeveloperConsoleToolbarItemFactory::reloadSkinItem);
    EXPECT_EQ (2, reloads);
    EXPECT_TRUE (view().getLogText().isEmpty());
}

TEST_F (DeveloperConsoleTest, ReloadSkinWithoutAHookOnlyClears)
{
    console().addMessage ("before", 1);
    // No hook has been set here, so the button has to cope with an empty one and still clear.
    click (DeveloperConsoleToolbarItemFactory::reloadSkinItem);
    EXPECT_TRUE (view().getLogText().isEmpty());
}

//==============================================================================
class DeveloperConsoleSearch : public DeveloperConsoleTest
{
protected:
    void SetUp() override
    {
        DeveloperConsoleTest::SetUp();
        console().addMessage ("alpha", 1);
        console().addMessage ("beta", 3);
        console().addMessage ("alpha two", 4);
        search = view().getSearchField();
        ASSERT_NE (nullptr, search);
        // The log's length, where the highlight collapses when nothing more is found. It holds
        // only as long as a test adds no further lines.
        total = view().getLogText().length();
    }

    void type (const juce::String& text)
    {
        // The editor reports its change through a posted message, so the search has run only after
        // the flush.
        search->setText (text, true);
        ASSERT_TRUE (flushPostedMessages());
    }

    void pressReturn()
    {
        // Return is reported through a posted message too.
        search->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (flushPostedMessages());
    }

    juce::Range<int> highlighted() { return view().getLogView().getHighlightedRegion(); }

    juce::TextEditor* search = nullptr;
    int total = 0;
};

TEST_F (DeveloperConsoleSearch, TypingHighlightsTheFirstOccurrence)
{
    type ("alpha");
    EXPECT_EQ (juce::Range<int> (0, 5), highlighted());
    EXPECT_EQ (juce::Range<int> (0, 5), view().getLastFoundRange());
    EXPECT_EQ (juce::String ("alpha"), view().getLastSearchText());

    type ("beta");
    // "alpha" takes 0 to 4 and its line break 5, so "beta" starts at 6.
    EXPECT_EQ (juce::Range<int> (6, 10), highlighted());
}

TEST_F (DeveloperConsoleSearch, ReturnFindsTheNextOccurrenceThenStaysAtTheEnd)
{
    type ("alpha");
    pressReturn();
    // "beta" ends at 10 with its line break, so the second "alpha" starts at 11.
    EXPECT_EQ (juce::Range<int> (11, 16), highlighted());

    // There is no third occurrence. The search does not wrap round: it collapses at the end and
    // stays there on further presses.
    pressReturn();
    EXPECT_EQ (juce::Range<int> (total, total), highlighted());
    pressReturn();
    EXPECT_EQ (juce::Range<int> (total, total), highlighted());
    EXPECT_EQ (juce::Range<int> (total, total), view().getLastFoundRange());

    // A changed text starts again from the top, even though the last search had stopped at the
    // end.
    type ("alph");
    EXPECT_EQ (juce::Range<int> (0, 4), highlighted());
}

TEST_F (DeveloperConsoleSearch, ATextNotInTheLogCollapsesTheHighlightAtTheEnd)
{
    type ("gamma");
    EXPECT_EQ (juce::Range<int> (total, total), highlighted());
    pressReturn();
    EXPECT_EQ (juce::Range<int> (total, total), highlighted());
}

TEST_F (DeveloperConsoleSearch, TheCommandLineIsNotSearched)
{
    auto commandLine = std::make_unique<juce::TextEditor>();
    auto* editor = commandLine.get();
    // The view now hears changes from both editors and has to tell the search field from the
    // command line.
    editor->addListener (&view());
    view().setCommandLine (std::move (commandLine));
    type ("beta");

    // A search for this text would move the range to (0, 5), so the range still at "beta" shows
    // that it was ignored.
    editor->setText ("alpha", true);
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (juce::Range<int> (6, 10), view().getLastFoundRange());
    editor->removeListener (&view());
}

//==============================================================================
TEST_F (DeveloperConsoleTest, KeepsOnlyTheNewestLinesOfAQueue)
{
    constexpr int extra = 25;
    view();
    addFromWorker (DeveloperConsole::maxKeptLines + extra, [] (int i) { return "line " + juce::String (i); });
    // Waiting for the first line is enough: the lines share one level, form a single run and
    // arrive in one delivery.
    ASSERT_TRUE (pumpUntil ([] { return view().getNumLines() > 0; }));

    const auto lines = logLines();
    EXPECT_EQ (DeveloperConsole::maxKeptLines, view().getNumLines());
    ASSERT_EQ (DeveloperConsole::maxKeptLines, lines.size());
    EXPECT_EQ ("line " + juce::String (extra), lines[0]);
    EXPECT_EQ ("line " + juce::String (DeveloperConsole::maxKeptLines + extra - 1), lines[lines.size() - 1]);
}

TEST_F (DeveloperConsoleTest, NewLinesPushTheOldestOutOfAFullLog)
{
    view();
    addFromWorker (DeveloperConsole::maxKeptLines, [] (int i) { return "line " + juce::String (i); });
    ASSERT_TRUE (pumpUntil ([] { return view().getNumLines() == DeveloperConsole::maxKeptLines; }));

    for (int i = 0; i < 3; ++i)
        console().addMessage ("newer " + juce::String (i), 2);

    const auto lines = logLines();
    EXPECT_EQ (DeveloperConsole::maxKeptLines, view().getNumLines());
    ASSERT_EQ (DeveloperConsole::maxKeptLines, lines.size());
    EXPECT_EQ (juce::String ("line 3"), lines[0]);
    EXPECT_EQ (juce::String ("newer 2"), lines[lines.size() - 1]);
}

TEST_F (DeveloperConsoleTest, KeepsNoMoreCharactersThanItsLimit)
{
    constexpr int lineLength = 10000;
    const int fitting = DeveloperConsole::maxKeptCharacters / (lineLength + 1);
    view();
    // Five lines too many, so 0 to 4 are dropped from the queue and the log starts at 5.
    addFromWorker (fitting + 5, [] (int i) { return wordsOfLength (juce::String (i), lineLength); });
    ASSERT_TRUE (pumpUntil ([] { return view().getNumLines() > 0; }));
    console().addMessage (wordsOfLength ("last", lineLength), 1);

    const auto lines = logLines();
    EXPECT_EQ (fitting, lines.size());
    EXPECT_EQ (fitting, view().getNumLines());
    EXPECT_LE (view().getLogText().length(), DeveloperConsole::maxKeptCharacters);
    EXPECT_TRUE (lines[0].startsWith ("6 x")) << lines[0].substring (0, 10);
    EXPECT_TRUE (lines[lines.size() - 1].startsWith ("last x"));
}

TEST_F (DeveloperConsoleTest, CutsALineLongerThanItsLimit)
{
    // The repeats come to 298 to 300 characters over the limit, depending on the remainder of its
    // division by 3. The blanks keep words short, so no row breaks are added.
    const auto longText = juce::String::repeatedString ("ab ", DeveloperConsole::maxLineLength / 3 + 100);
    console().addMessage (longText, 1);
    const auto lines = logLines();
    ASSERT_EQ (1, lines.size());
    const int cut = longText.length() - DeveloperConsole::maxLineLength;
    // The text is cut at exactly the limit and the notice comes on top of it, so the shown line is
    // longer than the limit.
    EXPECT_EQ (longText.substring (0, DeveloperConsole::maxLineLength) + " [" + juce::String (cut) + " characters cut]", lines[0]);
}

TEST_F (DeveloperConsoleTest, BreaksAWordLongerThanItsLimitOntoRows)
{
    const int wordLength = DeveloperConsole::maxWordLength;
    // Makes two full rows and a rest of 50.
    const auto word = juce::String::repeatedString ("q", 2 * wordLength + 50);
    console().addMessage ("see " + word + " end", 1);

    juce::StringArray rows;
    // The limit counts the word's own characters, so "see " does not shorten the first piece, and
    // " end" follows the last piece on its row.
    rows.add ("see " + word.substring (0, wordLength));
    rows.add (word.substring (wordLength, 2 * wordLength));
    rows.add (word.substring (2 * wordLength) + " end");
    EXPECT_EQ (rows, logLines());
    // The three rows are still one added line, which is what the line count and its limit go by.
    EXPECT_EQ (1, view().getNumLines());

    // Words of exactly the limit are not broken, and the blank between them starts a new count.
    // The line adds one row to the three already there.
    console().addMessage (juce::String::repeatedString ("w", wordLength) + " " + juce::String::repeatedString ("v", wordLength), 1);
    EXPECT_EQ (4, logLines().size());
}

TEST_F (DeveloperConsoleTest, FindNextGoesOnFromTheSameTextAfterOldLinesAreDropped)
{
    view();
    addFromWorker (DeveloperConsole::maxKeptLines, [] (int i) { return "line " + juce::String (i); });
    ASSERT_TRUE (pumpUntil ([] { return view().getNumLines() == DeveloperConsole::maxKeptLines; }));
    console().addMessage ("marker one", 1);
    console().addMessage ("marker two", 1);
    auto* search = view().getSearchField();
    ASSERT_NE (nullptr, search);
    search->setText ("marker", true);
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (view().getLogText().indexOf ("marker one"), view().getLastFoundRange().getStart());

    console().addMessage ("pushes line 2 out", 1);
    search->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (flushPostedMessages());

    const auto text = view().getLogText();
    const auto found = view().getLastFoundRange();
    EXPECT_EQ (juce::String ("marker"), text.substring (found.getStart(), found.getEnd()));
    EXPECT_EQ (text.indexOf ("marker two"), found.getStart());
}
} // namespace developer_console_test
