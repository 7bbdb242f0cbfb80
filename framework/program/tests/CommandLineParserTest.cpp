/*
 * Checks the command-line parser from outside: elements are declared, a word list is parsed, and
 * the resulting options, values or usage text are compared. Elements take words in the order of
 * declaration, except that flags may come in any order among themselves. Options and values are
 * filled by reference and can be left partly filled by a failed parse, so a later parse gets fresh
 * objects wherever old contents would matter. The last test goes one step further and checks how a
 * parse turns into an exit code and an output text.
 */
#include "framework/program/CommandLineParser.h"

#include <gtest/gtest.h>

using program::CommandLineParser;

namespace
{
/** The program's own grammar: two terminal flags and a free argument list. */
CommandLineParser systemGrammar()
{
    CommandLineParser parser;
    parser.addTerminalFlag ("help", "help", 'h');
    parser.addTerminalFlag ("usage", "usage", 'u');
    parser.addArgumentList ("arguments", 0, 0);
    return parser;
}

juce::StringArray commandLine (std::initializer_list<const char*> arguments)
{
    // The first word stands for the program's own path, as in argv. The parser does not hand it
    // out as an argument, which is why no expected value list contains it.
    juce::StringArray array ("/usr/bin/quelbrane");
    for (auto* argument : arguments)
        array.add (argument);
    return array;
}

// False when the option is absent, is not a bool, or is false, so a failed lookup and a flag set
// to false look the same to the caller.
bool isTrue (trelm::Properties& options, const char* name)
{
    trelm::Value value;
    return options.getValue (name, value) && value.isBool() && value.getBool();
}

juce::StringArray texts (const trelm::Values& values)
{
    juce::StringArray result;
    for (int i = 0; i < values.size(); ++i)
        result.add (values.get (i).getString());
    return result;
}
} // namespace

TEST (CommandLineParser, SystemGrammarUsageText)
{
    juce::String usage;
    systemGrammar().appendUsage (usage);
    EXPECT_EQ (usage, "[ -h | help ] [ -u | usage ] [ -- ] [ ... ]  ");
}

// Each row declares a single element, so its text is seen alone. A list with minimum 2 and maximum
// 3 prints two required entries and one optional one. The `[ -- ]` mark is printed even when no
// flag is declared, and trailing spaces count in the comparison.
TEST (CommandLineParser, ElementUsageTexts)
{
    struct Case
    {
        std::function<void (CommandLineParser&)> declare;
        const char* usage;
    };
    const Case cases[] = {
        { [] (auto& p) { p.addArgument ("file"); }, "[ -- ] <file> " },
        { [] (auto& p) { p.addOptionalArgument ("name"); }, "[ -- ] [ name ]  " },
        { [] (auto& p) { p.addArgumentList ("x", 2, 3); }, "[ -- ] < x > < x > [ x ]  " },
        { [] (auto& p) { p.addInputList ("wav", 1, 0); }, "[ -- ] [file.wav ... ] " },
        { [] (auto& p) { p.addInputList ("wav", 0, 2); }, "[ -- ] <file.wav> " },
        { [] (auto& p) { p.addFlag ("verbose", "verbose", 'v'); }, "[ -v | verbose ] [ -- ] " },
    };
    for (auto& c : cases)
    {
        CommandLineParser parser;
        c.declare (parser);
        juce::String usage;
        parser.appendUsage (usage);
        EXPECT_EQ (usage, c.usage);
    }
}

TEST (CommandLineParser, TerminalFlagStopsTheParse)
{
    auto parser = systemGrammar();
    trelm::Properties options;
    trelm::Values values;
    // `-u` is terminal, so the parse succeeds on the spot: `-h` is not recorded, and `extra` does
    // not reach the values although the grammar has a list that would take it.
    ASSERT_TRUE (parser.parse (commandLine ({ "-u", "-h", "extra" }), options, values));
    EXPECT_TRUE (isTrue (options, "usage"));
    EXPECT_FALSE (isTrue (options, "help"));
    EXPECT_EQ (values.size(), 0);

    trelm::Properties longOptions;
    ASSERT_TRUE (parser.parse (commandLine ({ "--help" }), longOptions, values));
    EXPECT_TRUE (isTrue (longOptions, "help"));
}

TEST (CommandLineParser, DoubleDashEndsTheOptions)
{
    auto parser = systemGrammar();
    trelm::Properties options;
    trelm::Values values;
    // The `--` itself is consumed. After it `-h` is plain text and goes to the list, although the
    // same word is a declared flag.
    ASSERT_TRUE (parser.parse (commandLine ({ "--", "-h", "b" }), options, values));
    EXPECT_FALSE (isTrue (options, "help"));
    EXPECT_EQ (texts (values), juce::StringArray ("-h", "b"));
}

TEST (CommandLineParser, UndeclaredOptionBecomesAnArgument)
{
    auto parser = systemGrammar();
    trelm::Properties options;
    trelm::Values values;
    // An unknown option is no error here: no flag claims `-x`, so the argument list takes it
    // unchanged, dash included.
    ASSERT_TRUE (parser.parse (commandLine ({ "-x", "song.wav" }), options, values));
    EXPECT_EQ (texts (values), juce::StringArray ("-x", "song.wav"));
}

TEST (CommandLineParser, FlagsMayComeInAnyOrder)
{
    CommandLineParser parser;
    parser.addFlag ("verbose", "verbose", 'v');
    parser.addFlag ("quiet", "quiet", 'q');
    parser.addArgument ("file");
    trelm::Properties options;
    trelm::Values values;
    // The flags are given in the reverse of their declared order, one short and one long. `left
    // over` finds no element to take it; the parse still succeeds and the word is dropped from the
    // values.
    ASSERT_TRUE (parser.parse (commandLine ({ "-q", "--verbose", "f.txt", "left over" }), options, values));
    EXPECT_TRUE (isTrue (options, "verbose"));
    EXPECT_TRUE (isTrue (options, "quiet"));
    EXPECT_EQ (texts (values), juce::StringArray ("f.txt"));
}

TEST (CommandLineParser, TooFewArgumentsFailBeforeTheListParses)
{
    CommandLineParser parser;
    parser.addArgument ("first");
    parser.addArgumentList ("rest", 2, 0);
    trelm::Properties options;
    trelm::Values values;
    // `first` takes `a`, which leaves one word for a list that needs two. The parse fails without
    // storing `b`, but `a` stays in the values, hence the separate `enough` for the second parse.
    EXPECT_FALSE (parser.parse (commandLine ({ "a", "b" }), options, values));
    EXPECT_EQ (texts (values), juce::StringArray ("a"));
    trelm::Values enough;
    EXPECT_TRUE (parser.parse (commandLine ({ "a", "b", "c", "d" }), options, enough));
    EXPECT_EQ (texts (enough), juce::StringArray ("a", "b", "c", "d"));
}

TEST (CommandLineParser, ArgumentListStopsAtItsMaximum)
{
    CommandLineParser parser;
    parser.addArgumentList ("two", 0, 2);
    parser.addOptionalArgument ("third");
    trelm::Properties options;
    trelm::Values values;
    // The list takes `a` and `b` and stops at two, the optional argument takes `c`, and `d` is
    // left over without failing the parse.
    ASSERT_TRUE (parser.parse (commandLine ({ "a", "b", "c", "d" }), options, values));
    EXPECT_EQ (texts (values), juce::StringArray ("a", "b", "c"));
}

TEST (CommandLineParser, WithoutOptionParsersDoubleDashIsAnArgument)
{
    CommandLineParser parser;
    parser.addArgumentList ("all", 0, 0);
    trelm::Properties options;
    trelm::Values values;
    // With no flag declared there are no options to end, so `--` is kept as an ordinary value
    // instead of being consumed.
    ASSERT_TRUE (parser.parse (commandLine ({ "--", "x" }), options, values));
    EXPECT_EQ (texts (values), juce::StringArray ("--", "x"));
}

TEST (CommandLineParser, InputListOpensFilesAndCountsDashArguments)
{
    auto file = juce::File::createTempFile ("input");
    // The file must exist on disk, since the list fails on a path it cannot find, as the
    // `.missing` case below shows.
    file.replaceWithText ("data");

    CommandLineParser parser;
    parser.addInputList ("in", 1, 0);
    trelm::Properties options;
    trelm::Values dashesOnly;
    // Dash arguments satisfy the list's minimum of one but add no value, so the parse succeeds
    // with nothing in the values. The empty command line at the end fails, because there is
    // nothing to count.
    EXPECT_TRUE (parser.parse (commandLine ({ "-a", "-b" }), options, dashesOnly));
    EXPECT_EQ (dashesOnly.size(), 0);

    trelm::Values opened;
    EXPECT_TRUE (parser.parse (juce::StringArray ("prog", file.getFullPathName(), "-z"), options, opened));
    EXPECT_EQ (opened.size(), 1);

    trelm::Values missing;
    EXPECT_FALSE (parser.parse (juce::StringArray ("prog", file.getFullPathName() + ".missing"), options, missing));

    trelm::Values none;
    EXPECT_FALSE (parser.parse (commandLine ({}), options, none));
    file.deleteFile();
}

TEST (CommandLineParser, CopiesAreIndependent)
{
    auto parser = systemGrammar();
    CommandLineParser copy (parser);
    // Clearing the source must not reach the copy, which still prints the full grammar. The
    // cleared parser prints only the `[ -- ] ` mark.
    parser.clear();
    juce::String usage;
    copy.appendUsage (usage);
    EXPECT_EQ (usage, "[ -h | help ] [ -u | usage ] [ -- ] [ ... ]  ");
    juce::String cleared;
    parser.appendUsage (cleared);
    EXPECT_EQ (cleared, "[ -- ] ");
}

TEST (CommandLineParser, BadCommandLineExitsNonZeroWithTheUsualTexts)
{
    CommandLineParser parser;
    parser.addTerminalFlag ("help", "help", 'h');
    parser.addTerminalFlag ("usage", "usage", 'u');
    parser.addArgument ("file");

    struct Case
    {
        juce::StringArray arguments;
        bool finished;
        int exitCode;
        const char* output;
    };
    // The required `file` decides the first row: without it the outcome is exit code 2 and an
    // error placed before the usage text. A terminal flag finishes with code 0 even though `file`
    // is missing. Only the last row is unfinished, meaning the program should go on.
    const Case cases[] = {
        { commandLine ({}), true, 2, "Error: Bad command line.\n\nquelbrane USAGE\n" },
        { commandLine ({ "-u" }), true, 0, "quelbrane USAGE\n" },
        { commandLine ({ "--help" }), true, 0, "HELP\n" },
        { commandLine ({ "song.wav" }), false, 0, "" },
    };
    for (auto& c : cases)
    {
        trelm::Properties options;
        trelm::Values values;
        // The usage and help texts are passed in as short markers, so the output shows which one
        // was chosen; a newline follows it.
        const auto outcome = program::answerCommandLine (parser, c.arguments, "quelbrane USAGE", "HELP", options, values);
        EXPECT_EQ (outcome.finished, c.finished);
        EXPECT_EQ (outcome.exitCode, c.exitCode);
        EXPECT_EQ (outcome.output, c.output);
    }
}
