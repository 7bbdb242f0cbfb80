/*
 * Builds, copies and prints trees of rules that describe which text a token may hold. The factory
 * functions in `rules` combine small nodes into larger ones; a node owns its children, so a rule
 * passed to a factory is moved from and cannot be used again. Printing and cloning walk the tree
 * recursively, with the printer carrying the indentation from parent to child. Only symbol classes
 * test ranges here.
 */
#include "foundation/text/Automaton.h"

#include "foundation/text/PrettyLinePrinter.h"

#include <algorithm>

namespace trelm
{
namespace
{
// Control characters and what is not a character would garble a dump line.
juce::String describeSymbol (unsigned int symbol)
{
    const bool printable = (symbol >= 0x20 && symbol < 0x7f) || (symbol > 0x9f && symbol <= 0x10ffff && (symbol < 0xd800 || symbol > 0xdfff));
    if (printable)
        return juce::String::charToString (static_cast<juce::juce_wchar> (symbol));
    // Padded to at least four digits, so a line feed (10) shows as "U+000A" while longer codes
    // keep all their digits.
    return "U+" + juce::String::toHexString (static_cast<juce::int64> (symbol)).toUpperCase().paddedLeft ('0', 4);
}
} // namespace

void Automaton::EmptyRule::print (PrettyLinePrinter& printer) const
{
    printer.printLine ("EmptyRule");
}

void Automaton::SymbolMatchingRule::print (PrettyLinePrinter& printer) const
{
    printer.printLine ("SymbolMatchingRule(" + describeSymbol (symbol) + ")");
}

Automaton::SymbolClassRule::SymbolClassRule (std::vector<Range> classRanges, bool isNegated)
    : ranges (std::move (classRanges)), negated (isNegated)
{
}

// The result has no ranges and is not negated, so it matches no symbol; the reason is kept for the
// dump instead of being thrown.
std::unique_ptr<Automaton::SymbolClassRule> Automaton::SymbolClassRule::invalid (juce::String reason)
{
    auto rule = std::make_unique<SymbolClassRule> (std::vector<Range> {}, false);
    rule->error = std::move (reason);
    return rule;
}

// Both ends of a range belong to it. The comparison with `negated` flips the result: for the
// negated range 10 to 10, symbol 10 gives true != true, so no match, and 'a' gives false != true,
// a match. Without ranges nothing matches, or everything when negated.
bool Automaton::SymbolClassRule::matches (unsigned int symbol) const noexcept
{
    const bool inside = std::any_of (ranges.begin(), ranges.end(), [symbol] (const Range& r) { return symbol >= r.low && symbol <= r.high; });
    return inside != negated;
}

void Automaton::SymbolClassRule::print (PrettyLinePrinter& printer) const
{
    // Tested first because an invalid class has no ranges and would otherwise print like an
    // ordinary empty one.
    if (! error.isEmpty())
    {
        printer.printLine ("SymbolClassRule(invalid: " + error + ")");
        return;
    }

    juce::StringArray parts;
    for (const auto& r : ranges)
        parts.add (r.low == r.high ? describeSymbol (r.low) : describeSymbol (r.low) + "-" + describeSymbol (r.high));
    printer.printLine ("SymbolClassRule(" + juce::String (negated ? "^" : "") + parts.joinIntoString (",") + ")");
}

Automaton::UnaryRule::UnaryRule (const char* ruleName, std::unique_ptr<Rule> bodyRule)
    : name (ruleName), body (std::move (bodyRule))
{
    // `print` uses the body without testing it, so a null body must never get in.
    jassert (body != nullptr);
}

void Automaton::UnaryRule::print (PrettyLinePrinter& printer) const
{
    printer.printLine (juce::String (name) + "(");
    {
        // The block ends this scope before the closing parenthesis is printed, which puts it back
        // at the level of the rule's name.
        IndentScope inner (printer);
        body->print (printer);
    }
    printer.printLine (")");
}

// Returns a raw pointer that the caller must take over; the copy of the body is wrapped at once
// for the same reason. The result shares no node with the original.
Automaton::Rule* Automaton::RepetitionRule::clone() const
{
    return new RepetitionRule (std::unique_ptr<Rule> (body->clone()));
}

Automaton::BinaryRule::BinaryRule (const char* ruleName, std::unique_ptr<Rule> leftRule, std::unique_ptr<Rule> rightRule)
    : name (ruleName), left (std::move (leftRule)), right (std::move (rightRule))
{
    jassert (left != nullptr && right != nullptr);
}

void Automaton::BinaryRule::print (PrettyLinePrinter& printer) const
{
    printer.printLine (juce::String (name) + "(");
    {
        IndentScope inner (printer);
        left->print (printer);
        printer.printLine (",");
        right->print (printer);
    }
    printer.printLine (")");
}

Automaton::Rule* Automaton::AlternationRule::clone() const
{
    return new AlternationRule (std::unique_ptr<Rule> (left->clone()), std::unique_ptr<Rule> (right->clone()));
}

Automaton::Rule* Automaton::ConcatenationRule::clone() const
{
    return new ConcatenationRule (std::unique_ptr<Rule> (left->clone()), std::unique_ptr<Rule> (right->clone()));
}

Automaton::Rule* Automaton::TokenRule::clone() const
{
    // Unlike the unary and binary rules, a token may have no rule, and its copy then has none
    // either.
    return new TokenRule (kind, rule != nullptr ? std::unique_ptr<Rule> (rule->clone()) : nullptr);
}

void Automaton::TokenRule::print (PrettyLinePrinter& printer) const
{
    if (rule == nullptr)
        return;

    printer.printLine ("TokenRule(");
    {
        IndentScope inner (printer);
        printer.printLine (juce::String (kind) + ",");
        rule->print (printer);
    }
    printer.printLine (")");
}

namespace rules
{
namespace
{
// Decodes UTF-8, so a character of several bytes becomes one code: "é" gives the single code 0xE9.
// A null text counts as empty.
std::vector<unsigned int> codePointsOf (const char* text)
{
    std::vector<unsigned int> codes;
    for (auto p = juce::CharPointer_UTF8 (text != nullptr ? text : ""); ! p.isEmpty();)
        codes.push_back (static_cast<unsigned int> (p.getAndAdvance()));
    return codes;
}

using Range = Automaton::SymbolClassRule::Range;

RulePtr symbolClass (std::vector<Range> ranges, bool negated = false)
{
    return std::make_unique<Automaton::SymbolClassRule> (std::move (ranges), negated);
}

// The Latin-1 codes 0 to 255 without the excluded ones, as ranges.
std::vector<Range> latin1Without (std::vector<unsigned int> excluded)
{
    // The single pass below needs ascending codes. Excluding 13 and 10 gives 0 to 9, 11 to 12 and
    // 14 to 255.
    std::sort (excluded.begin(), excluded.end());
    std::vector<Range> ranges;
    unsigned int low = 0;
    for (auto code : excluded)
    {
        if (code > 255)
            break;
        // No range is added when the code equals `low`, which also keeps `code - 1` from wrapping
        // at 0. A duplicate lies below `low` and adds nothing.
        if (code > low)
            ranges.push_back ({ low, code - 1 });
        low = std::max (low, code + 1);
    }
    // When 255 itself is excluded, `low` is 256 and no last range remains.
    if (low <= 255)
        ranges.push_back ({ low, 255 });
    return ranges;
}
} // namespace

RulePtr empty()
{
    return std::make_unique<Automaton::EmptyRule>();
}

RulePtr symbol (unsigned int code)
{
    return std::make_unique<Automaton::SymbolMatchingRule> (code);
}

RulePtr alternation (RulePtr a, RulePtr b)
{
    return std::make_unique<Automaton::AlternationRule> (std::move (a), std::move (b));
}

RulePtr concatenation (RulePtr a, RulePtr b)
{
    return std::make_unique<Automaton::ConcatenationRule> (std::move (a), std::move (b));
}

RulePtr repetition (RulePtr r)
{
    return std::make_unique<Automaton::RepetitionRule> (std::move (r));
}

RulePtr optional (RulePtr r)
{
    return alternation (std::move (r), empty());
}

RulePtr sequence (const char* text)
{
    const auto codes = codePointsOf (text);
    if (codes.empty())
        return empty();

    // Built from the back: first symbol, then the sequence of the rest.
    auto rule = symbol (codes.back());
    // The test comes before the decrement, so the unsigned index stops after 0. With three codes
    // the loop runs for 1 and 0, giving a, then (b, then c); with one code it does not run.
    for (auto i = codes.size() - 1; i-- > 0;)
        rule = concatenation (symbol (codes[i]), std::move (rule));
    return rule;
}

RulePtr anyOf (const char* text)
{
    const auto codes = codePointsOf (text);
    // No characters to choose from means a class that matches nothing, whereas `sequence` turns an
    // empty text into the empty rule.
    if (codes.empty())
        return symbolClass ({});

    auto rule = symbol (codes.back());
    for (auto i = codes.size() - 1; i-- > 0;)
        rule = alternation (symbol (codes[i]), std::move (rule));
    return rule;
}

RulePtr range (unsigned int low, unsigned int high)
{
    // Inverted bounds still yield a rule, so callers never get null; it matches nothing and names
    // both bounds when printed.
    if (high < low)
        return Automaton::SymbolClassRule::invalid ("inverted range " + juce::String (low) + " to " + juce::String (high));
    if (low == high)
        return symbol (low);
    return symbolClass ({ { low, high } });
}

// Stays within codes 0 to 255: a symbol above 255 does not match even though it is not excluded.
// `anyCharacterExcept` has no such limit.
RulePtr anyExcept (unsigned int c)
{
    return symbolClass (latin1Without ({ c }));
}

RulePtr anyExceptTwo (unsigned int a, unsigned int b)
{
    return symbolClass (latin1Without ({ a, b }));
}

RulePtr anyCharacterExcept (std::initializer_list<unsigned int> excluded)
{
    std::vector<Range> ranges;
    for (auto code : excluded)
        ranges.push_back ({ code, code });
    // Negating the one-symbol ranges lets in every other code, those beyond Latin-1 too; an empty
    // list excludes nothing.
    return symbolClass (std::move (ranges), true);
}

RulePtr digit()
{
    return range ('0', '9');
}

RulePtr hexDigit()
{
    return alternation (range ('0', '9'), alternation (range ('a', 'f'), range ('A', 'F')));
}

RulePtr letter()
{
    return alternation (range ('a', 'z'), range ('A', 'Z'));
}

RulePtr letterOrDigit()
{
    return alternation (letter(), digit());
}

RulePtr positiveInteger()
{
    // The first digit comes from 1 to 9, which rules out leading zeros: "10" fits, "07" does not.
    return concatenation (range ('1', '9'), repetition (digit()));
}

RulePtr natural()
{
    return alternation (symbol ('0'), positiveInteger());
}

RulePtr integer()
{
    // The sign belongs to the positive branch only, so "0" and "-12" fit but "-0" does not.
    return alternation (symbol ('0'), concatenation (optional (symbol ('-')), positiveInteger()));
}

RulePtr delimitedString (unsigned int delimiter, unsigned int escape)
{
    // Any character other than these, so file names in any script read; a
    // quoted text stays on one line.
    auto plain = anyCharacterExcept ({ escape, delimiter, '\n', '\r' });
    auto escaped = alternation (concatenation (symbol (escape), symbol (delimiter)),
                                concatenation (symbol (escape), symbol (escape)));
    return concatenation (symbol (delimiter),
                          concatenation (repetition (alternation (std::move (plain), std::move (escaped))),
                                         symbol (delimiter)));
}
} // namespace rules
} // namespace trelm
