/*
 * Quotes text for SQL, checks the names and ORDER BY texts that go into statements, and reads the
 * running program's edition. isSqlOrderText splits its text at commas and passes the first word of
 * each term to isSqlIdentifier, so both follow one rule for names.
 */
#include "database/core/SqlStatement.h"

#include "framework/program/FeatureSwitches.h"
#include "framework/program/Program.h"

namespace samples
{
juce::String sqlQuote (const juce::String& text)
{
    return "'" + text.replace ("'", "''") + "'";
}

bool isSqlIdentifier (const juce::String& name)
{
    if (name.isEmpty())
        return false;
    const auto isLetter = [] (juce::juce_wchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    auto p = name.getCharPointer();
    if (! isLetter (*p))
        return false;
    // Digits are accepted only from the second character on: "a1" passes, "1a" does not.
    for (++p; ! p.isEmpty(); ++p)
        if (! isLetter (*p) && ! (*p >= '0' && *p <= '9'))
            return false;
    return true;
}

bool isSqlOrderText (const juce::String& order)
{
    juce::StringArray terms;
    terms.addTokens (order, ",", {});
    if (terms.isEmpty())
        return false;
    for (const auto& term : terms)
    {
        juce::StringArray words;
        words.addTokens (term, " \t\r\n", {});
        words.removeEmptyStrings();
        // An empty term, as in "a,,b", leaves no words and rejects the whole text.
        if (words.isEmpty() || words.size() > 2 || ! isSqlIdentifier (words[0]))
            return false;
        if (words.size() == 2 && ! words[1].equalsIgnoreCase ("ASC") && ! words[1].equalsIgnoreCase ("DESC"))
            return false;
    }
    return true;
}

Edition Edition::current()
{
    const auto* program = program::Program::getInstance();
    // Without a program object the switches come from their own singleton, so both flags are still
    // set.
    const auto& switches = program != nullptr ? program->getFeatureSwitches() : program::FeatureSwitches::getInstance();
    Edition edition;
    edition.video = switches.Stelloview;
    edition.drummingGrid = switches.Drumming;
    if (program != nullptr)
        edition.programVersion = program->getVersion().toString (false, false);
    return edition;
}
} // namespace samples
