/*
 * Runs scripts on a loaded page and compares their answers and console lines with the script
 * function table, the help text and the argument conversions. The registry is shared by the whole
 * process, so the listing test empties it before it counts what page loads put in. For the
 * conversions, a fixture adds small C++ functions to the page that read argument 0 and answer what
 * they read, which makes each reading visible to the script as text. Most checks run
 * synchronously; the sweep over the installed functions runs asynchronously and reports through
 * record().
 */
#include "skin/scripting/ScriptFunctionRegistry.h"

#include "ScriptFunctionsTestSupport.h"

#include <set>
#include <stdexcept>

namespace script_functions_test
{
using sorvane::ScriptCall;
using sorvane::ScriptFunctionRegistry;

// Built from the path of this source file, so the golden file is read from the source tree and the
// tests need that tree at the path they were compiled from.
const juce::File dataFolder = juce::File (__FILE__).getSiblingFile ("data");

//==============================================================================
class ScriptFunctionRegistryTest : public ScriptFunctionsFixture
{
};

// Three loads in a row and one after a cleared script state must leave the same list as a single
// load. The entries are then compared with the table position by position, so a changed order
// fails as well as a changed text.
TEST_F (ScriptFunctionRegistryTest, ListsEveryFunctionOnceInTableOrderHoweverOftenPagesLoad)
{
    // Entries left by an earlier test in this process would hide a page load that adds nothing, so
    // the count has to start from an empty registry.
    ScriptFunctionRegistry::getInstance().clear();
    for (int page = 0; page < 3; ++page)
    {
        loadPage();
        EXPECT_EQ ("ready", runSync ("'ready'"));
    }
    // The loads above replace a page without this call; here the state is dropped first, which
    // must neither lose entries nor add them again.
    manager->clearScriptState();
    loadPage();
    EXPECT_EQ ("ready", runSync ("'ready'"));

    const auto entries = ScriptFunctionRegistry::getInstance().getEntries();
    const auto& table = sorvane::getScriptFunctionTable();
    // Both sizes are asserted, not just expected, because the loop below indexes the table with
    // positions taken from the entries.
    ASSERT_EQ (77u, entries.size());
    ASSERT_EQ (table.size(), entries.size());
    std::set<juce::String> names;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ (table[i].name, entries[i].name);
        EXPECT_EQ (table[i].signature, entries[i].signature);
        EXPECT_EQ (table[i].help, entries[i].help);
        names.insert (entries[i].name);
    }
    // A set drops repeated names, so equal sizes mean that the 77 names are all different.
    EXPECT_EQ (entries.size(), names.size()) << "a name is listed twice";
    EXPECT_EQ ("help", entries.front().name);
    EXPECT_EQ ("setComponentsActive", entries.back().name);
}

// Builds one script that asks for the list, then for each table entry by name, and compares the
// whole printout with a file. A new or reworded function therefore needs a matching change in
// script-help.txt.
TEST_F (ScriptFunctionRegistryTest, HelpPrintsTheGoldenPageForTheListAndEveryFunction)
{
    loadPage();
    loadPage(); // a second page: the list must not grow
    juce::String script = "help();\n";
    for (const auto& entry : sorvane::getScriptFunctionTable())
        script << "help('" << entry.name << "');\n";
    // Three lookups beside the table's own names: an unknown one, a known one in other case, and
    // an argument that is given but undefined. What they print is fixed by the golden file.
    script << "help('nosuch');\nhelp('Log');\nhelp(undefined);\n";
    runSync (script);

    juce::String printed;
    // Every line gets its own line end, the last one too, so the golden file must end with a
    // newline.
    for (const auto& line : console.atLevel (1))
        printed << line << "\n";
    // JUCE loads a missing file as an empty text, so the comparison below fails if the golden file
    // cannot be found.
    const auto golden = dataFolder.getChildFile ("script-help.txt");
    EXPECT_EQ (golden.loadFileAsString(), printed);
}

// One call of help and the complete output it must give, in order. The script has to be an
// expression, because the test puts it inside String(...).
struct HelpCase
{
    // Becomes part of the test's name, so GoogleTest wants it unique in the suite and made of
    // letters, digits and underscores.
    const char* name;
    const char* script;
    std::vector<const char*> lines;
};

class ScriptHelp : public ScriptFunctionsFixture, public ::testing::WithParamInterface<HelpCase>
{
};

TEST_P (ScriptHelp, PrintsItsLinesAtLevelOne)
{
    loadPage();
    EXPECT_EQ ("undefined", runSync (juce::String ("String(") + GetParam().script + ")"));
    const auto printed = console.atLevel (1);
    // The count is checked first, so that an extra line fails too; on failure the lines are shown
    // joined by bars.
    ASSERT_EQ ((int) GetParam().lines.size(), printed.size()) << printed.joinIntoString ("|");
    for (size_t i = 0; i < GetParam().lines.size(); ++i)
        EXPECT_EQ (juce::String (GetParam().lines[i]), printed[(int) i]);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, ScriptHelp,
    ::testing::Values (HelpCase { "Log", "help('log')", { "log help :", " log, void log(msg)\n   Print message in console." } },
                       HelpCase { "BothTextsEmpty", "help('createDatasource')", { "createDatasource help :", " createDatasource, \n   " } },
                       HelpCase { "SignatureOnly", "help('prompt')", { "prompt help :", " prompt, String prompt(title, message, defaultText)\n   " } },
                       HelpCase { "UnknownName", "help('nosuch')", { "nosuch help :" } },
                       HelpCase { "NameIsCaseSensitive", "help('LOG')", { "LOG help :" } },
                       HelpCase { "NumberAsName", "help(12)", { "12 help :" } }),
    [] (const auto& info) { return std::string (info.param.name); });

// TEST_F on a parameterised fixture runs once and has no parameter, so GetParam() must not be
// called here.
TEST_F (ScriptHelp, WithoutArgumentListsEveryFunctionAfterOneBlank)
{
    loadPage();
    runSync ("help()");
    const auto printed = console.atLevel (1);
    // One heading and 77 names make 78 lines, which puts the last function at index 77.
    ASSERT_EQ (78, printed.size());
    EXPECT_EQ ("Availlable functions:", printed[0]);
    EXPECT_EQ (" help", printed[1]);
    EXPECT_EQ (" setComponentsActive", printed[77]);
}

//==============================================================================
// The conversions every function uses, through test functions that answer what they read.

void asText (ScriptCall& call) { call.returnText (call.getText (0)); }
void asNumber (ScriptCall& call) { call.returnText (juce::String (call.getNumber (0))); }
// The three integer readings part at the edges. In the table below 1e30 stops at
// 9223372036854775807 here, -1e12 stops at -2147483648 in asInt, and 4294967297, which is 2^32 +
// 1, wraps round to 1 in asInt32.
void asInteger (ScriptCall& call) { call.returnText (juce::String (call.getInteger (0))); }
void asInt (ScriptCall& call) { call.returnText (juce::String (call.getInt (0))); }
void asInt32 (ScriptCall& call) { call.returnText (juce::String (call.getInt32 (0))); }
void asBool (ScriptCall& call) { call.returnBool (call.getBool (0)); }
// Reads with a default of true, so asFlag() and asFlag(undefined) answer true where asBool()
// answers false; a given 0 is still read as false.
void asFlag (ScriptCall& call) { call.returnBool (call.getBool (0, true)); }
// Writes one letter for each of four positions. givenCount(1, undefined) gives "gg--": an explicit
// undefined counts as given, though a flag with a default treats it like an omitted one.
void givenCount (ScriptCall& call)
{
    juce::String text;
    for (int i = 0; i < 4; ++i)
        text << (call.isGiven (i) ? "g" : "-");
    call.returnText (text);
}
void throwsStd (ScriptCall&) { throw std::runtime_error ("out of range"); }
// An int is no std::exception and carries no text, so the console line can only say "unknown
// exception".
void throwsOther (ScriptCall&) { throw 42; }
// Sets an answer before it throws, to show that the answer is dropped: the script gets undefined,
// not "partial".
void setsThenThrows (ScriptCall& call)
{
    call.returnText ("partial");
    throw std::runtime_error ("late");
}

class ScriptConventions : public ScriptFunctionsFixture
{
protected:
    // The names listed here are the ones scripts call and the ones the console uses when a
    // function fails. record is listed as well because the sweep over all functions reports
    // through it.
    ExtraFunctions extraFunctions() override
    {
        return { { "record", &record },     { "asText", &asText },         { "asNumber", &asNumber },
                 { "asInteger", &asInteger }, { "asInt", &asInt },         { "asInt32", &asInt32 },
                 { "asBool", &asBool },     { "asFlag", &asFlag },         { "givenCount", &givenCount },
                 { "throwsStd", &throwsStd }, { "throwsOther", &throwsOther }, { "setsThenThrows", &setsThenThrows } };
    }
};

// An expression and the text String(...) must make of its answer. Both texts are UTF-8 bytes and
// have to be read with fromUTF8.
struct ConversionCase
{
    const char* name;
    const char* script;
    const char* expected;
};

class ScriptConversions : public ScriptConventions, public ::testing::WithParamInterface<ConversionCase>
{
};

TEST_P (ScriptConversions, ReadArgumentsAsTheConventionsSay)
{
    loadPage();
    EXPECT_EQ (juce::String::fromUTF8 (GetParam().expected), runSync (juce::String ("String(") + juce::String::fromUTF8 (GetParam().script) + ")"));
    // Conversions that cannot succeed must stay silent too: a throwing toString or a Symbol gives
    // an empty text and no error line.
    EXPECT_EQ (0, console.atLevel (4).size()) << console.atLevel (4).joinIntoString ("|");
}

INSTANTIATE_TEST_SUITE_P (
    Table, ScriptConversions,
    ::testing::Values (
        ConversionCase { "MissingTextIsUndefined", "asText()", "undefined" },
        ConversionCase { "NumberText", "asText(1.5)", "1.5" },
        ConversionCase { "BoolText", "asText(true)", "true" },
        ConversionCase { "NullText", "asText(null)", "null" },
        ConversionCase { "TextKeepsUtf8", "asText('caf\xc3\xa9 \xe2\x99\xab')", "caf\xc3\xa9 \xe2\x99\xab" },
        ConversionCase { "ObjectTextUsesToString", "asText({ toString: function() { return 'mine'; } })", "mine" },
        ConversionCase { "ThrowingToStringGivesEmptyText", "asText({ toString: function() { throw 'no'; } })", "" },
        ConversionCase { "SymbolGivesEmptyText", "asText(Symbol('s'))", "" },
        ConversionCase { "MissingNumberIsNaN", "asNumber()", "nan" },
        ConversionCase { "NumericText", "asNumber(' 12 ')", "12" },
        ConversionCase { "TruncatesTowardZeroDown", "asInteger(-2.7)", "-2" },
        ConversionCase { "TruncatesTowardZeroUp", "asInteger(2.7)", "2" },
        ConversionCase { "NotANumberIsZero", "asInteger('abc')", "0" },
        ConversionCase { "MissingIntegerIsZero", "asInteger()", "0" },
        ConversionCase { "HugeIntegerIsLimited", "asInteger(1e30)", "9223372036854775807" },
        ConversionCase { "IntIsLimitedToItsRange", "asInt(-1e12)", "-2147483648" },
        ConversionCase { "Int32WrapsModulo", "asInt32(4294967297)", "1" },
        ConversionCase { "Int32OfNegative", "asInt32(-1.9)", "-1" },
        ConversionCase { "MissingBoolIsFalse", "asBool()", "false" },
        ConversionCase { "EmptyTextIsFalse", "asBool('')", "false" },
        ConversionCase { "TextZeroIsTrue", "asBool('0')", "true" },
        ConversionCase { "EmptyArrayIsTrue", "asBool([])", "true" },
        ConversionCase { "OmittedFlagTakesItsDefault", "asFlag()", "true" },
        ConversionCase { "UndefinedFlagTakesItsDefault", "asFlag(undefined)", "true" },
        ConversionCase { "GivenFlagIsRead", "asFlag(0)", "false" },
        ConversionCase { "ArgumentsPastTheCallAreNotGiven", "givenCount(1, undefined)", "gg--" }),
    [] (const auto& info) { return std::string (info.param.name); });

// The three failing calls stand in one array literal. If one of them threw into the script, the
// array would not be finished and 'after' would not be reached.
TEST_F (ScriptConventions, ACppExceptionEndsTheCallWithUndefinedAndTheScriptGoesOn)
{
    loadPage();
    EXPECT_EQ ("undefined|undefined|undefined|after",
               runSync ("var r = [String(throwsStd()), String(throwsOther()), String(setsThenThrows())];"
                        "r.push('after'); r.join('|')"));
    const auto errors = console.atLevel (4);
    ASSERT_EQ (3, errors.size());
    EXPECT_EQ ("Script function throwsStd failed: out of range", errors[0]);
    EXPECT_EQ ("Script function throwsOther failed: unknown exception", errors[1]);
    EXPECT_EQ ("Script function setsThenThrows failed: late", errors[2]);
}

TEST_F (ScriptConventions, AStoppedScriptStaysStoppedInsideConversions)
{
    // The watchdog's stop may land while a conversion runs script code (toString, valueOf):
    // the conversion must let it through, or the endless loop around it would go on.
    GuiActionManager::Limits limits;
    // The run limit is far below both waits, so it is the stop after 200 ms that ends the loop and
    // not a thread that gives up waiting.
    limits.scriptRunMs = 200;
    limits.messageThreadWaitMs = 30000;
    limits.scriptThreadWaitMs = 30000;
    manager->setLimits (limits);
    loadPage();
    // The inner loop of 1000 steps keeps the script inside the conversion for much of the time, so
    // the stop is likely to land there. One text goes through toString and getText, the other
    // through valueOf and getNumber.
    for (const auto* loop : { "while (true) { asText({ toString: function() { for (var i = 0; i < 1000; ++i) {} return 'x'; } }); }",
                              "while (true) { asNumber({ valueOf: function() { for (var i = 0; i < 1000; ++i) {} return 1; } }); }" })
    {
        juce::String result;
        EXPECT_EQ (0, manager->executeScript (loop, result, {}, 0, true)) << loop;
    }
    EXPECT_EQ (2, console.countStartingWith (GuiActionManager::scriptStoppedText));
    // The page must still run scripts after two stopped runs.
    EXPECT_EQ ("after", runSync ("'after'"));
}

TEST_F (ScriptConventions, NoInstalledFunctionThrowsForMissingOrOddArguments)
{
    sorvane::ScriptFunctionServices services;
    services.dialogs = {}; // every dialog answers as cancelled
    sorvane::setScriptFunctionServices (services);
    loadPage();

    juce::String script = "var failures = [];\n";
    for (const auto& name : sorvane::getInstalledScriptFunctionNames())
    {
        // Timers would queue the odd texts as code: they get a text that runs nothing.
        const auto odd = name == "setTimeout" ? juce::String ("'', {}") : juce::String ("Symbol('s'), {}, [], null, -1e300");
        // Each function has its own try block and is called first with nothing, then with the odd
        // values. A throw is noted with the function's name and the next function still gets its
        // turn.
        script << "try { " << name << "(); " << name << "(" << odd << "); } catch (e) { failures.push('" << name
               << ": ' + e); }\n";
    }
    script << "record('failures:' + failures.join('|'));";
    // Runs asynchronously because a synchronous run refuses dialogs before they reach the services
    // set above.
    ASSERT_TRUE (runAsyncUntilRecorded (script, 1));
    EXPECT_EQ ("failures:", records.texts()[0]);
    // assert() fails its test and says so; nothing else may have gone wrong.
    for (const auto& error : console.atLevel (4))
        EXPECT_TRUE (error.startsWith ("Assertion faillure:\n")) << error;
}

// Compares three lists in the same order: the table, the functions found on the page and the
// installed names. typeof does not throw for an undeclared name, so a missing function just drops
// out of the script's list and the comparison shows it.
TEST_F (ScriptConventions, EveryListedFunctionIsOnTheGlobalObject)
{
    loadPage();
    juce::String script = "var defined = [];\n";
    for (const auto& entry : sorvane::getScriptFunctionTable())
        script << "if (typeof " << entry.name << " === 'function') defined.push('" << entry.name << "');\n";
    script << "defined.join(',')";
    juce::StringArray expected;
    for (const auto& entry : sorvane::getScriptFunctionTable())
        expected.add (entry.name);
    const auto installed = expected.joinIntoString (",");
    EXPECT_EQ (expected.size(), 77);
    EXPECT_EQ (installed, runSync (script));
    EXPECT_EQ (installed, sorvane::getInstalledScriptFunctionNames().joinIntoString (","));
}
} // namespace script_functions_test
