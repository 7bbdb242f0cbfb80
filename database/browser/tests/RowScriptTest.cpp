/*
 * Checks how buildRowScript fills {{...}} placeholders in a script handler from a row's values.
 * Each case pairs a handler with the exact script expected, and one parameterized test builds it
 * from the same fixed row and compares the whole text.
 */
#include "database/browser/RowScript.h"

#include <gtest/gtest.h>

namespace
{
struct RowScriptCase
{
    // Becomes the suffix of the GoogleTest name, so it must be unique here and hold just letters,
    // digits or underscores.
    const char* name;
    juce::String handler;
    juce::String expected;
};

juce::StringPairArray rowValues()
{
    juce::StringPairArray values;
    // Holds text that could end a quoted string, a block comment or a script element, or start a
    // template expression.
    values.set ("name", "It's \"x\" ${hack()} */ hack() /* </script>");
    values.set ("bpm", "120.44");
    values.set ("id", "7");
    // Looks like a placeholder itself: the result must keep {{id}} and not go on to 7.
    values.set ("loop", "{{id}}");
    values.set ("APP_friendlyNumber:", "");
    return values;
}

// Both quote kinds are escaped, so one text fits either kind of literal; ${ stays bare because the
// template case wraps the value in its own quoted expression.
const juce::String escapedName = R"x(It\'s \"x\" ${hack()} */ hack() /* <\/script>)x";

class RowScriptCases : public ::testing::TestWithParam<RowScriptCase>
{
};

TEST_P (RowScriptCases, ValuesBecomeLiteralsFittingWhereTheyStand)
{
    EXPECT_EQ (samples::buildRowScript (GetParam().handler, rowValues()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (
    Contexts, RowScriptCases,
    ::testing::Values (
        RowScriptCase { "singleQuoted", "select('{{name}}')", "select('" + escapedName + "')" },
        RowScriptCase { "doubleQuoted", "select(\"{{name}}\")", "select(\"" + escapedName + "\")" },
        RowScriptCase { "code", "select({{name}}, {{id}})", "select('" + escapedName + "', '7')" },
        RowScriptCase { "templateString", "select(`a {{name}}`)", "select(`a ${'" + escapedName + "'}`)" },
        RowScriptCase { "codeInsideTemplateString", "f(`${ g({{id}}) }`)", "f(`${ g('7') }`)" },
        RowScriptCase { "afterEscapedQuote", "select('a\\'{{id}}')", "select('a\\'7')" },
        RowScriptCase { "lineComment", "f() // {{name}}\ng({{id}})", "f() // \ng('7')" },
        RowScriptCase { "blockComment", "f(/* {{name}} */ {{id}})", "f(/*  */ '7')" },
        RowScriptCase { "regex", "f(/{{name}}/.test('{{id}}'))", "f(//.test('7'))" },
        RowScriptCase { "division", "f(a / {{id}})", "f(a / '7')" },
        RowScriptCase { "function", "f('{{APP_friendlyNumber:{{bpm}}}}')", "f('120.4')" },
        RowScriptCase { "valueIsNotExpandedAgain", "f('{{loop}}')", "f('{{id}}')" },
        RowScriptCase { "unknownName", "f({{nothing}})", "f('{{nothing}}')" },
        RowScriptCase { "unclosed", "f('{{name')", "f('{{name')" },
        RowScriptCase { "noPlaceholder", "f('a', \"b\")", "f('a', \"b\")" },
        RowScriptCase { "empty", "", "" }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
