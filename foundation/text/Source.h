#pragma once

#include <deque>
#include <iterator>

namespace core
{
/** A sequence of symbols handed out one at a time, with put-back.

    Readers test `isAvailable` before every `read`. A symbol given to `putBack`
    is read again before any new one, the last one put back first, so a scanner
    can look past the end of a token and return what it over-read.

    Derived sources implement `next` (a new symbol; called only while `hasMore`
    is true and nothing is pending) and `hasMore` (whether new symbols remain;
    it ignores the pending ones). One thread at a time.
*/
template <typename Symbol>
struct Source
{
    virtual ~Source() = default;

    virtual Symbol next() = 0;
    virtual bool hasMore() = 0;

    Symbol read()
    {
        if (pending.empty())
            return next();

        const auto symbol = pending.back();
        pending.pop_back();
        return symbol;
    }

    void putBack (Symbol symbol) { pending.push_back (symbol); }

    bool hasPending() const noexcept { return ! pending.empty(); }
    bool isAvailable() { return hasPending() || hasMore(); }

private:
    std::deque<Symbol> pending;
};

/** Reads the values of an iterator range in place; the range must outlive the source. */
template <typename Iterator>
struct IteratorRangeSource : Source<std::iter_value_t<Iterator>>
{
    IteratorRangeSource (Iterator firstToRead, Iterator last) : current (firstToRead), end (last) {}

    std::iter_value_t<Iterator> next() override { return *current++; }
    bool hasMore() override { return current != end; }

private:
    Iterator current;
    Iterator end;
};
} // namespace core
