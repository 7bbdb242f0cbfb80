#pragma once

#include "foundation/core/Notifier.h"
#include "foundation/text/Source.h"

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace trelm
{
class LineWriter;
class PrettyLinePrinter;

/** The lexical engine behind every scanner: token rules (regular expressions
    over code points, each tagged with a token kind) compiled into a
    nondeterministic automaton that reads one token at a time.

    The longest text some rule accepts wins; on equal texts the rule added first
    wins, primary rules before secondary ones. A token ends where every path
    dies, and the one symbol read past it goes back into the source; there is no
    further backtracking. Text of the skip kind (white space) is dropped within
    the same read. A text no rule accepts gives the error kind with the rest of
    the input; reading at the end gives the end kind.

        Automaton automaton (-1, -2);
        automaton.addSkipRule (rules::repetition (rules::anyOf (" \t")));
        automaton.addRule (1, rules::sequence ("now"));
        automaton.addSecondaryRule (2, rules::concatenation (rules::letter(), rules::repetition (rules::letterOrDigit())));

    Compilation is lazy: adding a rule drops the compiled form and the next
    read compiles again. Reading writes the automaton's step state, so one
    reader at a time; no lock is taken.
*/
class Automaton
{
public:
    /** Tags rules whose text is thrown away. */
    static constexpr int skipKind = std::numeric_limits<std::int32_t>::min();

    class Compiler;

    /** A regular expression over symbols; owns its sub-rules. */
    class Rule : public core::Clonable<Rule>
    {
    public:
        /** Adds the rule's states, leaving one fragment for it on the compiler's stack. */
        virtual void compile (Compiler& compiler) const = 0;
        virtual void print (PrettyLinePrinter& printer) const = 0;

        /** False when the rule, or a rule inside it, was built from bad arguments
            (an inverted range); such a rule matches nothing. */
        virtual bool isWellFormed() const { return true; }
    };

    /** Matches the empty text. */
    class EmptyRule final : public Rule
    {
    public:
        Rule* clone() const override { return new EmptyRule(); }
        void compile (Compiler&) const override;
        void print (PrettyLinePrinter&) const override;
    };

    /** Matches one symbol. */
    class SymbolMatchingRule final : public Rule
    {
    public:
        explicit SymbolMatchingRule (unsigned int symbolToMatch) : symbol (symbolToMatch) {}

        Rule* clone() const override { return new SymbolMatchingRule (symbol); }
        void compile (Compiler&) const override;
        void print (PrettyLinePrinter&) const override;

        unsigned int getSymbol() const noexcept { return symbol; }

    private:
        unsigned int symbol;
    };

    /** Matches one symbol of a class: inside one of its inclusive ranges, or,
        when negated, outside all of them. One state however wide the class, so
        a class costs one test per symbol read. */
    class SymbolClassRule final : public Rule
    {
    public:
        struct Range
        {
            unsigned int low, high;
        };

        SymbolClassRule (std::vector<Range> ranges, bool negated);

        /** A class that matches nothing and reports itself as not well formed. */
        static std::unique_ptr<SymbolClassRule> invalid (juce::String reason);

        Rule* clone() const override { return new SymbolClassRule (*this); }
        void compile (Compiler&) const override;
        void print (PrettyLinePrinter&) const override;
        bool isWellFormed() const override { return error.isEmpty(); }

        bool matches (unsigned int symbol) const noexcept;
        const std::vector<Range>& getRanges() const noexcept { return ranges; }
        bool isNegated() const noexcept { return negated; }

    private:
        std::vector<Range> ranges;
        bool negated;
        juce::String error;
    };

    class UnaryRule : public Rule
    {
    public:
        void print (PrettyLinePrinter&) const override;
        bool isWellFormed() const override { return body->isWellFormed(); }
        const Rule& getBody() const noexcept { return *body; }

    protected:
        UnaryRule (const char* ruleName, std::unique_ptr<Rule> bodyRule);

        const char* name;
        std::unique_ptr<Rule> body;
    };

    /** Zero or more repetitions of its body. */
    class RepetitionRule final : public UnaryRule
    {
    public:
        explicit RepetitionRule (std::unique_ptr<Rule> bodyRule) : UnaryRule ("RepetitionRule", std::move (bodyRule)) {}

        Rule* clone() const override;
        void compile (Compiler&) const override;
    };

    class BinaryRule : public Rule
    {
    public:
        void print (PrettyLinePrinter&) const override;
        bool isWellFormed() const override { return left->isWellFormed() && right->isWellFormed(); }

    protected:
        BinaryRule (const char* ruleName, std::unique_ptr<Rule> leftRule, std::unique_ptr<Rule> rightRule);

        const char* name;
        std::unique_ptr<Rule> left;
        std::unique_ptr<Rule> right;
    };

    /** What the left or the right rule matches. */
    class AlternationRule final : public BinaryRule
    {
    public:
        AlternationRule (std::unique_ptr<Rule> l, std::unique_ptr<Rule> r) : BinaryRule ("AlternationRule", std::move (l), std::move (r)) {}

        Rule* clone() const override;
        void compile (Compiler&) const override;
    };

    /** A text of the left rule followed by a text of the right rule. */
    class ConcatenationRule final : public BinaryRule
    {
    public:
        ConcatenationRule (std::unique_ptr<Rule> l, std::unique_ptr<Rule> r) : BinaryRule ("ConcatenationRule", std::move (l), std::move (r)) {}

        Rule* clone() const override;
        void compile (Compiler&) const override;
    };

    /** A rule tagged with the kind of token its text makes. */
    class TokenRule final : public Rule
    {
    public:
        TokenRule (int tokenKind, std::unique_ptr<Rule> tokenText) : kind (tokenKind), rule (std::move (tokenText)) {}

        Rule* clone() const override;
        void compile (Compiler&) const override;
        void print (PrettyLinePrinter&) const override;
        bool isWellFormed() const override { return rule == nullptr || rule->isWellFormed(); }

        int getKind() const noexcept { return kind; }
        bool hasRule() const noexcept { return rule != nullptr; }

    private:
        int kind;
        std::unique_ptr<Rule> rule;
    };

    Automaton (int endKind, int errorKind);
    ~Automaton();

    Automaton (const Automaton&) = delete;
    Automaton& operator= (const Automaton&) = delete;

    void addRule (int kind, std::unique_ptr<Rule> rule);
    void addSkipRule (std::unique_ptr<Rule> rule);
    void addSecondaryRule (int kind, std::unique_ptr<Rule> rule);

    /** Reads one token: fills `symbols` with its text and returns its kind, the
        end kind or the error kind. */
    int nextToken (core::Source<unsigned int>& source, std::vector<unsigned int>& symbols);
    int nextToken (const unsigned int* codes, size_t count, std::vector<unsigned int>& symbols);

    /** False when some rule was built from bad arguments; such a rule matches nothing. */
    bool isWellFormed() const;

    /** Writes every primary, then every secondary rule, one space of indent per level. */
    void dump() const;
    void dump (LineWriter& target) const;

    int getEndKind() const noexcept { return endKind; }
    int getErrorKind() const noexcept { return errorKind; }

private:
    struct State;
    struct Leaf;

    void compile();
    void flatten();
    bool matches (const Leaf& leaf, unsigned int symbol) const noexcept;
    void stepTo (const std::vector<int>& from, unsigned int symbol, std::vector<int>& to);
    int transition (int from, unsigned int symbol);
    int intern (const std::vector<int>& list);
    void clearStepCache();

    int errorKind;
    int endKind;
    std::vector<TokenRule> primaryRules;
    std::vector<TokenRule> secondaryRules;
    std::vector<std::unique_ptr<State>> stateStore;
    State* start = nullptr;

    // The compiled form that reading walks: only symbol-matching, class and token
    // states ("leaves"); each matching leaf lists, in order, the leaves its
    // successor reaches through empty and forking states.
    std::vector<Leaf> leaves;
    std::vector<int> successors;
    std::vector<SymbolClassRule::Range> classRanges;
    std::vector<int> startLeaves;
    std::vector<std::uint64_t> stamps;
    std::uint64_t stepNumber = 0;
    std::vector<int> stepScratch;

    // Each distinct list of leaves met while reading is kept with its accepted
    // kind and, for ASCII symbols, the list that follows it, so reading known
    // text costs one table look-up per symbol. The cache is bounded and emptied
    // between tokens when full.
    struct StepCacheEntry;
    std::vector<StepCacheEntry> stepCache;
    std::map<std::vector<int>, int> stepCacheIndex;
    int startEntry = -1;
    int deadEntry = -1;
};

/** Builders of automaton rules; each returns a new rule the caller owns and
    takes over the rules it is given. Texts are UTF-8 and give one symbol per
    code point. */
namespace rules
{
using RulePtr = std::unique_ptr<Automaton::Rule>;

RulePtr empty();
RulePtr symbol (unsigned int code);
RulePtr alternation (RulePtr a, RulePtr b);
RulePtr concatenation (RulePtr a, RulePtr b);
RulePtr repetition (RulePtr r);
RulePtr optional (RulePtr r);
/** The characters of the text one after another; an empty text matches the empty text. */
RulePtr sequence (const char* text);
/** Any one character of the text; an empty text matches nothing. */
RulePtr anyOf (const char* text);
/** Any code from low to high inclusive; low == high is `symbol` (low); an inverted
    range matches nothing and leaves the rule not well formed. */
RulePtr range (unsigned int low, unsigned int high);
/** Any code from 0 to 255 except c. */
RulePtr anyExcept (unsigned int c);
/** Any code from 0 to 255 except a and b. */
RulePtr anyExceptTwo (unsigned int a, unsigned int b);
/** Any code at all except those listed (any Unicode character, not only Latin-1). */
RulePtr anyCharacterExcept (std::initializer_list<unsigned int> excluded);
RulePtr digit();
RulePtr hexDigit();
RulePtr letter();
RulePtr letterOrDigit();
RulePtr positiveInteger();
RulePtr natural();
RulePtr integer();
/** A delimited string: delimiter, then any characters other than the delimiter,
    the escape and line ends, or escape + delimiter, or escape + escape; then
    the delimiter. The text keeps its delimiters and escapes. */
RulePtr delimitedString (unsigned int delimiter, unsigned int escape);
} // namespace rules
} // namespace trelm
