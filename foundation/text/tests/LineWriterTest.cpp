/*
 * Checks the trelm line writers by sending a few lines through each one and comparing the complete
 * result, so a wrong order, an extra line or a wrong line end shows up. The string array writer
 * also serves as the probe for the indenting printer and for the joining calls, because it keeps
 * each written line as a separate element. The stream writers are compared by their exact bytes,
 * since some end a line with a line feed and others with a carriage return and line feed. The file
 * tests read the file back only after the writer is destroyed or flushed, so they don't depend on
 * when it stores its lines.
 */
#include "foundation/text/LineWriter.h"
#include "foundation/text/PrettyLinePrinter.h"
#include "foundation/text/TextEditorLineWriter.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sstream>
#include <vector>

namespace
{
// Goes through a memory block so that the line ends arrive exactly as stored and \r\n can be told
// from \n. The result of the load is ignored: a missing file gives an empty string, and the
// comparison in the test then fails.
juce::String fileText (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data.toString();
}
} // namespace

TEST (PrettyLinePrinter, IndentsByDepthTimesRepeat)
{
    juce::StringArray lines;
    trelm::StringArrayLineWriter target (lines);
    // The indent text is one space, repeated twice per level from depth 0, so depth 1 gives two
    // spaces and depth 2 gives four.
    trelm::PrettyLinePrinter printer (target, " ", 2, 0);

    printer.printLine ("a");
    {
        // The scope object raises the depth for as long as it lives. The braces therefore matter:
        // "d" is back at two spaces because the inner scope has ended by then.
        trelm::IndentScope one (printer);
        printer.printLine ("b");
        {
            trelm::IndentScope two (printer);
            // Uses writeLine where the other lines use printLine, to show that this entry point is
            // indented too.
            printer.writeLine ("c");
        }
        printer.printLine ("d");
    }
    printer.printLine ("e");

    EXPECT_EQ ((juce::StringArray { "a", "  b", "    c", "  d", "e" }), lines);
    // Both scopes have ended, so each increase of the depth must have been undone.
    EXPECT_EQ (0, printer.getDepth());
}

TEST (PrettyLinePrinter, StartsAtItsInitialDepthWithItsOwnIndentText)
{
    juce::StringArray lines;
    trelm::StringArrayLineWriter target (lines);
    // Two levels times one repeat gives two copies of "->" before the first line, without any
    // IndentScope.
    trelm::PrettyLinePrinter printer (target, "->", 1, 2);
    printer.printLine ("x");
    EXPECT_EQ ((juce::StringArray { "->->x" }), lines);
}

TEST (LineWriter, WriteJoinedBuildsOneLine)
{
    struct Case
    {
        juce::StringArray items;
        const char *separator, *prefix, *suffix, *itemPrefix, *itemSuffix;
        const char* expected;
    };
    // An empty list still writes one line, prefix plus suffix, with no item decoration. Separators
    // stand only between items, and empty items count: two of them joined with "|" give "|".
    const Case cases[] = {
        { {}, ", ", "{", "}", "<", ">", "{}" },
        { { "x" }, ", ", "{ ", " }", "", "", "{ x }" },
        { { "x", "y", "z" }, ", ", "[", "]", "'", "'", "['x', 'y', 'z']" },
        { { "", "" }, "|", "", "", "", "", "|" },
    };
    for (const auto& c : cases)
    {
        juce::StringArray lines;
        trelm::StringArrayLineWriter writer (lines);
        writer.writeJoined (c.items, c.separator, c.prefix, c.suffix, c.itemPrefix, c.itemSuffix);
        EXPECT_EQ ((juce::StringArray { c.expected }), lines);
    }
}

TEST (LineWriter, CommaTabAndEachWritersKeepItemOrder)
{
    juce::StringArray lines;
    trelm::StringArrayLineWriter writer (lines);
    const std::vector<juce::String> items { "x", "y", "z" };

    writer.writeCommaSeparated (items, "");
    writer.writeCommaSeparated (items, "list: ");
    // The second argument goes once before the first item, not before each one, and is not
    // followed by a separator: ">" gives ">x\ty\tz".
    writer.writeTabSeparated (items, ">");
    writer.writeEach (items);

    EXPECT_EQ ((juce::StringArray { "x,y,z", "list: x,y,z", ">x\ty\tz", "x", "y", "z" }), lines);
}

TEST (OStreamLineWriter, WritesUtf8LinesEndedByNewline)
{
    std::ostringstream stream;
    trelm::OStreamLineWriter writer (stream);
    // The accented letter is two bytes in UTF-8, and both must reach the stream unchanged.
    writer.writeLine (juce::String::fromUTF8 ("caf\xc3\xa9"));
    writer.writeLine ("");
    writer.writeLine ("end");
    EXPECT_EQ ("caf\xc3\xa9\n\nend\n", stream.str());
}

TEST (StandardOutputLineWriter, WritesToTheStandardOutput)
{
    // The capture has to start before the line is written; GetCapturedStdout ends it and returns
    // what was collected.
    testing::internal::CaptureStdout();
    trelm::StandardOutputLineWriter writer;
    writer.writeLine ("to stdout");
    EXPECT_EQ ("to stdout\n", testing::internal::GetCapturedStdout());
}

TEST (OutputStreamLineWriter, EndsEveryLineWithCarriageReturnAndLineFeed)
{
    struct Case
    {
        const char* line;
        const char* expected;
    };
    // Line breaks inside a line are converted as well: "a\nb" gets a carriage return before the
    // inner line feed, while "a\r\nb" must not end up with two.
    const Case cases[] = {
        { "one", "one\r\n" },
        { "", "\r\n" },
        { "a\nb", "a\r\nb\r\n" },
        { "a\r\nb", "a\r\nb\r\n" },
        { "\xc3\xa9", "\xc3\xa9\r\n" },
    };
    for (const auto& c : cases)
    {
        juce::MemoryOutputStream stream;
        trelm::OutputStreamLineWriter writer (stream);
        writer.writeLine (juce::String::fromUTF8 (c.line));
        EXPECT_EQ (juce::String::fromUTF8 (c.expected), stream.toUTF8()) << c.line;
    }
}

TEST (FileLineWriter, AppendsLinesAfterTheFilesContent)
{
    juce::TemporaryFile temporary (".txt");
    const auto file = temporary.getFile();
    // The file starts with one complete line, so a writer that truncated it or wrote from the
    // beginning would lose "old".
    ASSERT_TRUE (file.replaceWithText ("old\r\n"));
    {
        // The inner block destroys the writer before the file is read back.
        trelm::FileLineWriter writer (file);
        EXPECT_EQ (file, writer.getFile());
        writer.writeLine ("one");
        writer.writeLine ("two");
    }
    EXPECT_EQ ("old\r\none\r\ntwo\r\n", fileText (file));
}

TEST (FileLineWriter, CreatesAMissingFile)
{
    // The fresh identifier in the name makes the file missing at the start and keeps parallel runs
    // apart.
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("lines-" + juce::Uuid().toDashedString() + ".txt");
    {
        trelm::FileLineWriter writer (file);
        writer.writeLine ("first");
    }
    EXPECT_EQ ("first\r\n", fileText (file));
    // No object owns this file, so the test removes it itself. EXPECT_EQ does not return on
    // failure, so this line is reached either way.
    file.deleteFile();
}

TEST (TemporaryFileLineWriter, WritesATemporaryFileAndDeletesIt)
{
    // Declared outside the block so that the path outlives the writer and its deletion can be
    // checked.
    juce::File file;
    {
        trelm::TemporaryFileLineWriter writer;
        file = writer.getFile();
        EXPECT_EQ (".tmp", file.getFileExtension());
        EXPECT_TRUE (file.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)));

        writer.writeLine ("kept until the writer goes");
        // The writer is still alive here, so the line has to be pushed to the file before it is
        // read.
        writer.flush();
        EXPECT_EQ ("kept until the writer goes\r\n", fileText (file));
    }
    EXPECT_FALSE (file.exists());
}

TEST (StringArrayLineWriter, AppendsEachLineAsAnElement)
{
    // The existing element must stay in front, and an empty line must still add an element.
    juce::StringArray lines { "before" };
    trelm::StringArrayLineWriter writer (lines);
    writer.writeLine ("a");
    writer.writeLine ("");
    EXPECT_EQ ((juce::StringArray { "before", "a", "" }), lines);
}

TEST (TextEditorLineWriter, AppendsAtTheEndWhereverTheCaretIs)
{
    juce::TextEditor editor;
    editor.setMultiLine (true);
    editor.setText ("first\n");
    // Puts the caret inside "first", where inserting at the caret would split the word.
    editor.setCaretPosition (2);

    trelm::TextEditorLineWriter writer (editor);
    writer.writeLine ("second");
    // Inserting into a text editor replaces the selection, so "fir" would be lost unless the
    // writer moves to the end first.
    editor.setHighlightedRegion ({ 0, 3 });
    writer.writeLine ("third");

    EXPECT_EQ ("first\nsecond\nthird\n", editor.getText());
}

TEST (TextEditorLineWriter, WritesIntoAReadOnlyLogView)
{
    juce::TextEditor editor;
    editor.setMultiLine (true);
    // Read-only stops the user from typing, but text from the writer must still get in.
    editor.setReadOnly (true);

    trelm::TextEditorLineWriter writer (editor);
    writer.writeLine ("log");
    EXPECT_EQ ("log\n", editor.getText());
}
