/*
 * Compiles token rules into a nondeterministic automaton and reads tokens by following all its
 * live paths at once. Each rule adds linked states through the Compiler, compile() joins them with
 * forking states, and flatten() reduces the graph to numbered leaves with ordered successor lists.
 * nextToken() then moves from one list of leaves to the next through transition(), which answers
 * from the step cache or computes the list with stepTo() and intern(). The order inside a list
 * carries the priority of the rules from compilation to the accepted kind, so every stage has to
 * preserve it. Adding a rule clears `start`, which makes the next read compile again.
 */
#include "foundation/text/Automaton.h"

#include "foundation/text/PrettyLinePrinter.h"

#include <algorithm>

namespace trelm
{
/** A state of the compiled automaton. Empty and forking states only link other
    states; symbol-matching, class and token states become the leaves that
    reading walks. */
struct Automaton::State
{
    enum class Type : std::uint8_t
    {
        empty,
        symbolMatching,
        symbolClass,
        forking,
        token
    };

    explicit State (Type t) : type (t) {}

    bool isLeaf() const noexcept { return type != Type::empty && type != Type::forking; }

    Type type;
    State* next = nullptr; // the left branch of a forking state
    State* right = nullptr;
    unsigned int symbol = 0;
    // Borrowed from the rule that made the state. flatten() copies the ranges out, so reading does
    // not go through this pointer.
    const SymbolClassRule* symbolClass = nullptr;
    int kind = 0;
    int leaf = -1;
    // Number of the last walk in flatten() that visited this state; 0 means none yet.
    std::uint64_t mark = 0;
};

// A flat copy of a leaf state. The begin and end pairs are half-open index ranges into classRanges
// and successors; a token leaf keeps both empty.
struct Automaton::Leaf
{
    State::Type type;
    unsigned int symbol;
    int kind;
    bool negated;
    int rangesBegin, rangesEnd;
    int successorsBegin, successorsEnd;
};

struct Automaton::StepCacheEntry
{
    std::vector<int> leaves;
    std::optional<int> acceptedKind; // of the first token leaf in the list
    std::array<int, 128> next;       // -1 until met
};

namespace
{
// Enough for every scanner of the system many times over; a table that needs
// more still reads correctly, only with the cache emptied now and then.
constexpr size_t stepCacheLimit = 4096;
} // namespace

/** Builds states for the rules, keeping the fragments (a start state and its
    unset successor links) on a stack, one per rule compiled. */
class Automaton::Compiler
{
public:
    struct Fragment
    {
        State* start;
        // Addresses of link fields inside states. They stay valid while the store grows, because
        // it holds each state by its own allocation and moves just the pointers.
        std::vector<State**> exits;
    };

    explicit Compiler (std::vector<std::unique_ptr<State>>& storeToFill) : store (storeToFill) {}

    State* add (State::Type type)
    {
        store.push_back (std::make_unique<State> (type));
        return store.back().get();
    }

    // A fragment of one new state, its successor link the only exit.
    void pushSingle (State* state) { stack.push_back ({ state, { &state->next } }); }

    Fragment pop()
    {
        auto fragment = std::move (stack.back());
        stack.pop_back();
        return fragment;
    }

    Fragment& top() { return stack.back(); }
    size_t size() const noexcept { return stack.size(); }

    static void patch (const std::vector<State**>& exits, State* target)
    {
        for (auto* exit : exits)
            *exit = target;
    }

    // A forking state over two fragments: the second's exits join the first's.
    void fork (Fragment second)
    {
        // The second fragment must already be popped, so that the top is the first. It goes to the
        // left link, which flatten() follows first, and so wins ties.
        auto& first = top();
        auto* f = add (State::Type::forking);
        f->next = first.start;
        f->right = second.start;
        first.start = f;
        first.exits.insert (first.exits.end(), second.exits.begin(), second.exits.end());
    }

private:
    std::vector<std::unique_ptr<State>>& store;
    std::vector<Fragment> stack;
};

void Automaton::EmptyRule::compile (Compiler& compiler) const
{
    compiler.pushSingle (compiler.add (State::Type::empty));
}

void Automaton::SymbolMatchingRule::compile (Compiler& compiler) const
{
    auto* state = compiler.add (State::Type::symbolMatching);
    state->symbol = symbol;
    compiler.pushSingle (state);
}

void Automaton::SymbolClassRule::compile (Compiler& compiler) const
{
    auto* state = compiler.add (State::Type::symbolClass);
    state->symbolClass = this;
    compiler.pushSingle (state);
}

void Automaton::ConcatenationRule::compile (Compiler& compiler) const
{
    // The left rule is compiled first, so the right one lies on top of the stack and is popped
    // first. The joined fragment keeps the left start and takes over the right exits.
    left->compile (compiler);
    right->compile (compiler);
    auto second = compiler.pop();
    auto& first = compiler.top();
    Compiler::patch (first.exits, second.start);
    first.exits = std::move (second.exits);
}

void Automaton::AlternationRule::compile (Compiler& compiler) const
{
    left->compile (compiler);
    right->compile (compiler);
    compiler.fork (compiler.pop());
}

void Automaton::RepetitionRule::compile (Compiler& compiler) const
{
    // For a repeated `a`, the loop links left to `a`, `a` links back to the loop, and the right
    // link leaves it. Entering at the loop is what allows zero repetitions.
    body->compile (compiler);
    auto& fragment = compiler.top();
    auto* loop = compiler.add (State::Type::forking);
    loop->next = fragment.start;
    Compiler::patch (fragment.exits, loop);
    fragment.start = loop;
    // Every exit of the body now leads back to the loop, so its one unset link
    // is the way out. (Following links to find unset ones would go round a
    // nested repetition forever.)
    fragment.exits = { &loop->right };
}

void Automaton::TokenRule::compile (Compiler& compiler) const
{
    jassert (rule != nullptr);
    rule->compile (compiler);
    auto* accept = compiler.add (State::Type::token);
    accept->kind = kind;
    auto& fragment = compiler.top();
    Compiler::patch (fragment.exits, accept);
    // Nothing may follow an accepting state, so a later fork() finds no exits to merge here.
    fragment.exits.clear();
}

Automaton::Automaton (int end, int error) : errorKind (error), endKind (end)
{
    stateStore.reserve (2048);
}

// Defined here because destroying the state store needs the complete State type, which the header
// only declares.
Automaton::~Automaton() = default;

void Automaton::addRule (int kind, std::unique_ptr<Rule> rule)
{
    primaryRules.emplace_back (kind, std::move (rule));
    start = nullptr;
}

void Automaton::addSkipRule (std::unique_ptr<Rule> rule)
{
    addRule (skipKind, std::move (rule));
}

void Automaton::addSecondaryRule (int kind, std::unique_ptr<Rule> rule)
{
    secondaryRules.emplace_back (kind, std::move (rule));
    start = nullptr;
}

bool Automaton::isWellFormed() const
{
    auto wellFormed = [] (const TokenRule& r) { return r.isWellFormed(); };
    return std::all_of (primaryRules.begin(), primaryRules.end(), wellFormed)
        && std::all_of (secondaryRules.begin(), secondaryRules.end(), wellFormed);
}

// Fragments lie on the stack in rule order, primary rules at the bottom. With rules A, B and C, C
// is first forked onto B and the result onto A, giving A or (B or C), so a walk that goes left
// first meets A, then B, then C.
void Automaton::compile()
{
    stateStore.clear();
    Compiler compiler (stateStore);

    for (const auto* list : { &primaryRules, &secondaryRules })
        for (const auto& rule : *list)
            if (rule.hasRule())
                rule.compile (compiler);

    // One forking state per rule after the first, leaning right, so the list
    // order of states follows the order of the rules.
    while (compiler.size() > 1)
        compiler.fork (compiler.pop());

    if (compiler.size() == 0)
        compiler.pushSingle (compiler.add (State::Type::empty)); // no rule: a start that accepts nothing

    start = compiler.top().start;
    flatten();
}

void Automaton::flatten()
{
    leaves.clear();
    successors.clear();
    classRanges.clear();

    for (auto& state : stateStore)
    {
        state->mark = 0;
        if (! state->isLeaf())
            continue;

        state->leaf = static_cast<int> (leaves.size());
        Leaf leaf { state->type, state->symbol, state->kind, false, 0, 0, 0, 0 };
        if (state->type == State::Type::symbolClass)
        {
            leaf.negated = state->symbolClass->isNegated();
            leaf.rangesBegin = static_cast<int> (classRanges.size());
            const auto& ranges = state->symbolClass->getRanges();
            classRanges.insert (classRanges.end(), ranges.begin(), ranges.end());
            leaf.rangesEnd = static_cast<int> (classRanges.size());
        }
        leaves.push_back (leaf);
    }

    // The leaves reachable from a state through empty and forking states, in
    // depth-first order, left before right: the order in which rules tie-break.
    std::uint64_t mark = 0;
    std::vector<State*> pending;
    auto collect = [&] (State* from, std::vector<int>& out) {
        ++mark;
        pending.assign (1, from);
        while (! pending.empty())
        {
            auto* state = pending.back();
            pending.pop_back();
            // Null is an unset link, as in the lone empty state made when there are no rules. The
            // mark check ends loops made by repetitions and lists a leaf once, at its first and
            // strongest place.
            if (state == nullptr || state->mark == mark)
                continue;
            state->mark = mark;
            if (state->isLeaf())
            {
                out.push_back (state->leaf);
                continue;
            }
            // Pushed before the left link, so the left one is popped and explored first.
            if (state->type == State::Type::forking)
                pending.push_back (state->right);
            pending.push_back (state->next);
        }
    };

    // A second pass, because a successor can be a leaf stored later and must have its number by
    // now.
    for (auto& state : stateStore)
    {
        if (! state->isLeaf() || state->type == State::Type::token)
            continue;
        auto& leaf = leaves[static_cast<size_t> (state->leaf)];
        leaf.successorsBegin = static_cast<int> (successors.size());
        collect (state->next, successors);
        leaf.successorsEnd = static_cast<int> (successors.size());
    }

    startLeaves.clear();
    collect (start, startLeaves);

    stamps.assign (leaves.size(), 0);
    stepNumber = 0;
    clearStepCache();
}

bool Automaton::matches (const Leaf& leaf, unsigned int symbol) const noexcept
{
    switch (leaf.type)
    {
        case State::Type::symbolMatching:
            return leaf.symbol == symbol;
        case State::Type::symbolClass:
        {
            bool inside = false;
            for (int i = leaf.rangesBegin; i < leaf.rangesEnd && ! inside; ++i)
            {
                const auto& r = classRanges[static_cast<size_t> (i)];
                inside = symbol >= r.low && symbol <= r.high;
            }
            // A class without ranges therefore matches nothing, or everything when negated.
            return inside != leaf.negated;
        }
        default:
            return false;
    }
}

// `to` is cleared first, so it must not be the same vector as `from`. If two matching leaves have
// the successors 7, 8 and 8, 9, the result is 7, 8, 9: the first occurrence keeps its place, and
// the stamp drops the repeat without clearing an array for each step.
void Automaton::stepTo (const std::vector<int>& from, unsigned int symbol, std::vector<int>& to)
{
    to.clear();
    ++stepNumber;
    for (auto index : from)
    {
        const auto& leaf = leaves[static_cast<size_t> (index)];
        if (! matches (leaf, symbol))
            continue;

        for (int i = leaf.successorsBegin; i < leaf.successorsEnd; ++i)
        {
            const auto successor = successors[static_cast<size_t> (i)];
            auto& stamp = stamps[static_cast<size_t> (successor)];
            if (stamp != stepNumber)
            {
                stamp = stepNumber;
                to.push_back (successor);
            }
        }
    }
}

// Entry ids are positions in stepCache, so emptying it invalidates every id held; nextToken() does
// so only before it takes startEntry. Without start leaves, startEntry and deadEntry are the same
// entry.
void Automaton::clearStepCache()
{
    stepCache.clear();
    stepCacheIndex.clear();
    deadEntry = intern ({});
    startEntry = intern (startLeaves);
}

int Automaton::intern (const std::vector<int>& list)
{
    if (const auto found = stepCacheIndex.find (list); found != stepCacheIndex.end())
        return found->second;

    StepCacheEntry entry { list, std::nullopt, {} };
    entry.next.fill (-1);
    // The list is in priority order, so the first token leaf decides. If a keyword rule was added
    // before an identifier rule and both accept the text, the keyword kind is kept.
    for (auto index : list)
    {
        const auto& leaf = leaves[static_cast<size_t> (index)];
        if (leaf.type == State::Type::token)
        {
            entry.acceptedKind = leaf.kind;
            break;
        }
    }

    const int id = static_cast<int> (stepCache.size());
    stepCache.push_back (std::move (entry));
    stepCacheIndex.emplace (list, id);
    return id;
}

int Automaton::transition (int from, unsigned int symbol)
{
    // The table covers symbols 0 to 127. Higher ones are stepped afresh each time, though their
    // resulting lists are still shared through intern().
    const bool cacheable = symbol < 128;
    if (cacheable)
        if (const int known = stepCache[static_cast<size_t> (from)].next[symbol]; known >= 0)
            return known;

    stepTo (stepCache[static_cast<size_t> (from)].leaves, symbol, stepScratch);
    const int to = intern (stepScratch);
    // The entry is indexed again because intern() may have grown stepCache and moved its entries.
    if (cacheable)
        stepCache[static_cast<size_t> (from)].next[symbol] = to;
    return to;
}

int Automaton::nextToken (core::Source<unsigned int>& source, std::vector<unsigned int>& symbols)
{
    if (start == nullptr)
        compile();
    else if (stepCache.size() > stepCacheLimit)
        clearStepCache();
    symbols.clear();

    if (primaryRules.empty() && secondaryRules.empty())
        return errorKind;
    if (! source.isAvailable())
        return endKind;

    int current = startEntry;
    for (;;)
    {
        if (! source.isAvailable())
        {
            // The source ended in mid-text: the current list tells whether that text is a token.
            // Trailing skipped text counts as the end.
            const auto kind = stepCache[static_cast<size_t> (current)].acceptedKind;
            if (! kind)
                return errorKind;
            return *kind == skipKind ? endKind : *kind;
        }

        const auto symbol = source.read();
        const int previous = current;
        current = transition (current, symbol);
        symbols.push_back (symbol);

        if (current != deadEntry)
            continue;

        // The dead symbol is already in the list, so two symbols mean a token of at least one.
        // Without this test, a skip rule that accepts the empty text would put an unmatched first
        // symbol back and read it again forever.
        if (symbols.size() >= 2)
        {
            // Just the list before the last symbol is asked. With rules for `a` and `abc`, the
            // text `abd` dies at `d`, and since `ab` is no token the result is the error kind,
            // although `a` alone was accepted earlier.
            if (const auto kind = stepCache[static_cast<size_t> (previous)].acceptedKind)
            {
                source.putBack (symbol);
                symbols.pop_back();
                if (*kind != skipKind)
                    return *kind;

                symbols.clear();
                current = startEntry;
                continue;
            }
        }

        // Every path died without a token to fall back on: the error takes the rest.
        while (source.isAvailable())
            symbols.push_back (source.read());
        return errorKind;
    }
}

int Automaton::nextToken (const unsigned int* codes, size_t count, std::vector<unsigned int>& symbols)
{
    // The source is local, so each call starts again at the first code.
    core::IteratorRangeSource<const unsigned int*> source (codes, codes + count);
    return nextToken (source, symbols);
}

void Automaton::dump (LineWriter& target) const
{
    PrettyLinePrinter printer (target, " ", 1, 0);
    for (const auto* list : { &primaryRules, &secondaryRules })
        for (const auto& rule : *list)
            rule.print (printer);
}

void Automaton::dump() const
{
    StandardOutputLineWriter output;
    dump (output);
}
} // namespace trelm
