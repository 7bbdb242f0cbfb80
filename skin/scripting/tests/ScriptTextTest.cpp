/*
 * Turns sample texts into script source with sorvane::buildScriptCall and runs the result in a
 * fresh engine. The text has to come back unchanged, and the script reports whether anything else
 * was called on the way. A second test pins the escaped form itself, so a change of quoting shows
 * up there even when the round trip still works.
 */
#include "skin/core/ScriptText.h"
#include "skin/scripting/tests/OneShotScriptEngine.h"

#include <gtest/gtest.h>

namespace script_text_test
{
using script_testing::OneShotEngine;

struct Hostile
{
    // Becomes part of the gtest case name, so it must be unique in the list and free of spaces and
    // punctuation.
    const char* name;
    juce::String text;
};

class ScriptTextEscaping : public ::testing::TestWithParam<Hostile>
{
};

// The handler receives the text through a call built the way every event and state road
// builds it; the script also records whether anything else ran.
TEST_P (ScriptTextEscaping, ArrivesAsTheExactTextAndRunsNothing)
{
    const auto& text = GetParam().text;
    // buildScriptCall adds the brackets and the semicolon, so "x" gives handler('x');. The last
    // expression is the result: a bar and the received text, with "ran" in front if alert was
    // called.
    const auto source = "var ran = false; function alert() { ran = true; }"
                        "var got = null; function handler (value) { got = value; }"
                        "handler" + sorvane::buildScriptCall (text)
                      + "(ran ? 'ran' : '') + '|' + got;";

    OneShotEngine engine;
    const auto result = engine.run (source);
    EXPECT_EQ (result, "|" + text.toStdString());
}

// Literals such as "\xa8" "b" are split because b is a hex digit and would join the escape.
INSTANTIATE_TEST_SUITE_P (
    Cases, ScriptTextEscaping,
    ::testing::Values (Hostile { "Plain", "Kick 01" }, Hostile { "Apostrophe", "Rock'n'Roll" },
                       Hostile { "Backslash", "C:\\Samples\\kick.wav" }, Hostile { "TrailingBackslash", "end\\" },
                       Hostile { "DoubleQuote", "say \"hi\"" }, Hostile { "Newline", "two\nlines" },
                       Hostile { "CarriageReturn", "a\r\nb" }, Hostile { "LineSeparators", juce::String::fromUTF8 ("a\xe2\x80\xa8" "b\xe2\x80\xa9" "c") },
                       Hostile { "ScriptEnd", "</script><script>alert(1)</script>" },
                       Hostile { "BreakOut", "');alert(1);('" }, Hostile { "BreakOutWithBackslash", "\\');alert(1);//" },
                       Hostile { "ControlCharacters", juce::String::charToString (1) + "x" + juce::String::charToString (0x1f) },
                       Hostile { "Tab", "a\tb" }, Hostile { "Unicode", juce::String::fromUTF8 ("Caf\xc3\xa9 \xf0\x9f\x8e\xb5") },
                       Hostile { "Empty", "" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ScriptText, EscapesOnlyWhatALiteralNeeds)
{
    EXPECT_EQ (sorvane::escapeScriptText ("it's a\\b"), "it\\'s a\\\\b");
    // Only the slash after < is escaped; the one in a/b stays.
    EXPECT_EQ (sorvane::escapeScriptText ("a/b </x>"), "a/b <\\/x>");
    EXPECT_EQ (sorvane::buildScriptCall ("x"), "('x');");
}
} // namespace script_text_test
