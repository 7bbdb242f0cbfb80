/*
 * Keeps an ordered list of values and offers lookup, sorting, duplicate removal and set-like
 * difference on it. Matching and ordering rest on Value::compare, so the types must agree as well
 * as the contents. Removing duplicates and taking a difference look at the elements in list order
 * and expect sorted input, so call sort first.
 */
#include "foundation/trelm/Values.h"

#include "foundation/trelm/Type.h"

#include <algorithm>

namespace trelm
{
// Returned by reference from get for a position outside the list.
const Value undefinedValue;

Values::Values (const Values& other)
    : Object (other), Serializable (other), ClonableObject (other), elements (other.elements)
{
}

Values& Values::operator= (const Values& other)
{
    elements = other.elements;
    return *this;
}

const Value& Values::get (int index) const
{
    return isValidIndex (index) ? elements[static_cast<size_t> (index)] : undefinedValue;
}

bool Values::set (int index, const Value& value)
{
    if (! isValidIndex (index))
        return false;
    // Assignment keeps the element itself, so its listeners stay and hear the change.
    elements[static_cast<size_t> (index)] = value;
    return true;
}

bool Values::add (const Value& value)
{
    elements.push_back (value);
    return true;
}

bool Values::insertAtStart (const Value& value)
{
    elements.insert (elements.begin(), value);
    return true;
}

bool Values::clear()
{
    elements.clear();
    return true;
}

bool Values::contains (const Value& value) const
{
    return indexOf (value) >= 0;
}

// A linear search for the first match. An int32 5 does not find an int64 5.
int Values::indexOf (const Value& value) const
{
    for (size_t i = 0; i < elements.size(); ++i)
        if (elements[i] == value)
            return static_cast<int> (i);
    return -1;
}

// Values whose type cannot compare them are ordered by the address of their data,
// which for inline payloads is the element's own address. Sorting the elements in
// place would move them and change that order under the sort's feet, so the sort
// orders pointers to elements that stay put and then rebuilds the list.
void Values::sort()
{
    std::vector<const Value*> order;
    order.reserve (elements.size());
    for (const auto& element : elements)
        order.push_back (&element);

    std::sort (order.begin(), order.end(), [] (const Value* a, const Value* b) { return a->compare (*b) < 0; });

    // The pointers refer into elements, so the copies are made while that list is intact and
    // swapped in last. Copies carry no listeners.
    std::vector<Value> sorted;
    sorted.reserve (elements.size());
    for (const auto* element : order)
        sorted.push_back (*element);
    elements.swap (sorted);
}

// Compares neighbours only: 1, 1, 2, 1 becomes 1, 2, 1.
void Values::removeAdjacentDuplicates()
{
    if (elements.empty())
        return;

    std::vector<Value> kept;
    kept.reserve (elements.size());
    kept.push_back (elements.front());
    for (size_t i = 1; i < elements.size(); ++i)
        if (elements[i] != elements[i - 1])
            kept.push_back (elements[i]);
    elements.swap (kept);
}

// Walks both sorted lists in step, each element of other cancelling at most one equal element
// here: 1, 2, 2, 3 without 2, 3 leaves 1, 2. The caller owns the result.
Values* Values::difference (const Values& other) const
{
    auto* result = new Values();
    size_t i = 0, j = 0;
    while (i < elements.size() && j < other.elements.size())
    {
        const auto& mine = elements[i];
        const auto& theirs = other.elements[j];
        if (mine < theirs)
        {
            result->elements.push_back (mine);
            ++i;
            continue;
        }
        // Equal elements advance both positions; a smaller one in other has no partner here and is
        // skipped alone.
        if (! (theirs < mine))
            ++i;
        ++j;
    }
    // Once other is used up, nothing can cancel the remaining elements.
    for (; i < elements.size(); ++i)
        result->elements.push_back (elements[i]);
    return result;
}

juce::String Values::toText() const
{
    if (elements.empty())
        return "{}";

    juce::String text ("{ ");
    for (size_t i = 0; i < elements.size(); ++i)
    {
        if (i > 0)
            text << ", ";
        text << elements[i].getType()->toText (elements[i].getPayload());
    }
    return text << " }";
}

bool Values::parse (TokenStream&)
{
    return false;
}

Values* Values::clone() const
{
    return new Values (*this);
}
} // namespace trelm
