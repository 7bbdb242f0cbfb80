#pragma once

#include "foundation/trelm/ClonableObject.h"
#include "foundation/trelm/Facets.h"
#include "foundation/trelm/Value.h"

#include <vector>

namespace trelm
{
/** The undefined value that `Values::get` answers for an index outside the list;
    lives for the whole run and is never modified. */
extern const Value undefinedValue;

/** An ordered list of typed values that writes itself as text and can be cloned.

    The list owns its elements and copies values in and out. A copy gets a fresh
    reference count and no object listeners. One thread at a time.
*/
class Values : public Serializable, public ClonableObject
{
public:
    Values() = default;
    Values (const Values& other);
    Values& operator= (const Values& other);

    int size() const noexcept { return static_cast<int> (elements.size()); }
    bool isValidIndex (int index) const noexcept { return index >= 0 && index < size(); }

    /** The element, or `undefinedValue` when the index is outside the list. */
    const Value& get (int index) const;
    /** Assigns the element; false, with no change, when the index is outside the list. */
    bool set (int index, const Value& value);

    bool add (const Value& value);
    bool insertAtStart (const Value& value);
    bool clear();

    bool contains (const Value& value) const;
    /** The first element equal to `value`, or -1. */
    int indexOf (const Value& value) const;

    /** Ascending by value order; equal elements may change places. */
    void sort();

    /** Removes every element equal to the one just before it (sort first to keep each
        value once). */
    void removeAdjacentDuplicates();

    /** The elements of this sorted list that the sorted `other` does not cancel: each
        element of `other` cancels at most one equal element here. */
    Values* difference (const Values& other) const;

    /** "{}" when empty, otherwise "{ " + the elements' texts joined by ", " + " }". */
    juce::String toText() const override;

    /** A list cannot be read back from text: always false. */
    bool parse (TokenStream& tokens) override;

    Values* clone() const override;

private:
    std::vector<Value> elements;
};
} // namespace trelm
