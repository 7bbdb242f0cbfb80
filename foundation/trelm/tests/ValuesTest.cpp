/*
 * Checks the Values list: its text form, bounds handling, searching, duplicate removal,
 * difference, sorting and cloning. Integer tests build a list with listOf, run one operation and
 * read the result back with numbersOf, so they compare plain vectors. The sorting tests lean on
 * how single values compare, including NaN, mixed types and values without a comparison of their
 * own.
 */
#include "foundation/trelm/Values.h"
#include "foundation/trelm/tests/TestTypes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace trelm;
using namespace trelm::testing;

namespace
{
Values listOf (std::initializer_list<int32_t> numbers)
{
    Values list;
    for (auto n : numbers)
        list.add (int32Value (n));
    return list;
}

// Reads the payload directly, so every element must hold a 32-bit integer payload, as those from
// listOf do.
std::vector<int32_t> numbersOf (const Values& list)
{
    std::vector<int32_t> numbers;
    for (int i = 0; i < list.size(); ++i)
        numbers.push_back (list.get (i).getPayload().getInt32());
    return numbers;
}
} // namespace

// An empty list has no inner spaces. Elements print as single values do, so strings are quoted and
// an undefined value shows as a question mark.
TEST (Values, TextFormBracesElementsSeparatedByCommas)
{
    struct Case
    {
        Values list;
        const char* text;
    };
    const Case cases[] = {
        { Values(), "{}" },
        { listOf ({ 7 }), "{ 7 }" },
        { listOf ({ 1, -2, 3 }), "{ 1, -2, 3 }" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (juce::String (c.text), c.list.toText());

    Values mixed;
    mixed.add (stringValue ("s"));
    mixed.add (Value());
    EXPECT_EQ (juce::String ("{ \"s\", ? }"), mixed.toText());
}

TEST (Values, IndexOutsideTheListGivesUndefinedAndRefusesToSet)
{
    auto list = listOf ({ 1, 2 });
    for (int index : { -1, 2, 99 })
    {
        SCOPED_TRACE (index);
        // The address is compared because a bad index gives the one shared undefined value, not a
        // fresh one. It must therefore still be undefined after the refused sets. Index 2 equals
        // the size and is the first invalid one.
        EXPECT_EQ (&undefinedValue, &list.get (index));
        EXPECT_FALSE (list.isValidIndex (index));
        EXPECT_FALSE (list.set (index, int32Value (9)));
    }
    EXPECT_TRUE (undefinedValue.isUndefined());
    EXPECT_EQ ((std::vector<int32_t> { 1, 2 }), numbersOf (list));

    EXPECT_TRUE (list.set (1, int32Value (5)));
    EXPECT_EQ ((std::vector<int32_t> { 1, 5 }), numbersOf (list));
}

TEST (Values, AddAndInsertAtStartCopyValuesIn)
{
    Values list;
    auto v = stringValue ("first");
    EXPECT_TRUE (list.insertAtStart (v));
    EXPECT_EQ (1, list.size());
    EXPECT_TRUE (list.add (stringValue ("last")));
    EXPECT_TRUE (list.insertAtStart (stringValue ("zero")));
    EXPECT_EQ (juce::String ("{ \"zero\", \"first\", \"last\" }"), list.toText());
    // The element sits at index 1 since "zero" went in before it; its string has its own address,
    // so the list holds a copy.
    EXPECT_NE (v.getPayload().getPointer(), list.get (1).getPayload().getPointer());

    EXPECT_TRUE (list.clear());
    EXPECT_EQ (0, list.size());
}

TEST (Values, IndexOfFindsTheFirstEqualElement)
{
    auto list = listOf ({ 4, 8, 4 });
    EXPECT_EQ (0, list.indexOf (int32Value (4)));
    EXPECT_EQ (1, list.indexOf (int32Value (8)));
    EXPECT_TRUE (list.contains (int32Value (8)));
    EXPECT_EQ (-1, list.indexOf (int32Value (5)));
    EXPECT_FALSE (list.contains (int32Value (5)));
    EXPECT_EQ (-1, list.indexOf (int16Value (4))); // another type is never equal
}

// Only runs collapse: 1, 1, 2, 1 becomes 1, 2, 1, because the last 1 has a 2 before it. Removing
// all duplicates needs equal elements to be adjacent first.
TEST (Values, RemoveAdjacentDuplicatesComparesNeighboursOnly)
{
    struct Case
    {
        std::initializer_list<int32_t> before;
        std::vector<int32_t> after;
    };
    const Case cases[] = {
        { { 1, 1, 2, 1 }, { 1, 2, 1 } },
        { { 3, 3, 3 }, { 3 } },
        { {}, {} },
        { { 1, 2, 3 }, { 1, 2, 3 } },
    };
    for (const auto& c : cases)
    {
        auto list = listOf (c.before);
        list.removeAdjacentDuplicates();
        EXPECT_EQ (c.after, numbersOf (list));
    }
}

// Each element of the other list cancels one equal element at most: 1, 1, 2, 3 without 1, 3 leaves
// 1, 2. Elements found only in the other list have no effect.
TEST (Values, DifferenceKeepsMultiplicity)
{
    struct Case
    {
        std::initializer_list<int32_t> mine, theirs;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        { { 1, 1, 2, 3 }, { 1, 3 }, { 1, 2 } },
        { { 1, 2, 3 }, {}, { 1, 2, 3 } },
        { {}, { 1 }, {} },
        { { 1, 1, 1 }, { 1, 1 }, { 1 } },
        { { 2, 4, 6 }, { 1, 3, 4, 7 }, { 2, 6 } },
    };
    for (const auto& c : cases)
    {
        const auto mine = listOf (c.mine);
        // The caller owns the returned list. It starts with a reference count of zero, so a
        // unique_ptr may delete it here.
        std::unique_ptr<Values> result (mine.difference (listOf (c.theirs)));
        EXPECT_EQ (c.expected, numbersOf (*result));
        EXPECT_EQ (0, result->getReferenceCount());
    }
}

TEST (Values, SortOrdersAscending)
{
    auto list = listOf ({ 5, -1, 3, 3, 0 });
    list.sort();
    EXPECT_EQ ((std::vector<int32_t> { -1, 0, 3, 3, 5 }), numbersOf (list));
}

// NaN is neither less than, equal to nor greater than a number, so sorting needs a fixed place for
// it. The three NaNs fill indices 0 to 2 and the four numbers follow.
TEST (Values, SortPutsNaNsFirstAndNumbersAscending)
{
    const double nan = std::nan ("");
    Values list;
    for (double d : { 3.0, nan, -1.0, nan, 2.0, nan, 0.5 })
        list.add (doubleValue (d));

    list.sort();

    ASSERT_EQ (7, list.size());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (std::isnan (list.get (i).getPayload().getDouble()));
    std::vector<double> numbers;
    for (int i = 3; i < 7; ++i)
        numbers.push_back (list.get (i).getPayload().getDouble());
    EXPECT_EQ ((std::vector<double> { -1.0, 0.5, 2.0, 3.0 }), numbers);
}

TEST (Values, SortOfValuesTheirTypeCannotCompareIsWellDefined)
{
    // Such values order by data address, which for inline payloads is where the
    // element sits: sorting must not let the order change while it runs.
    Values list;
    // The numbers go in descending, so a sort that compared them would reverse the list. Ordering
    // by position leaves 40 first and 1 last.
    for (int32_t n = 40; n > 0; --n)
    {
        ValuePayload payload;
        payload.setInt32 (n);
        list.add (Value (CustomDataType::instance(), payload));
    }
    list.sort();

    ASSERT_EQ (40, list.size());
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (40 - i, list.get (i).getInt32());
}

TEST (Values, SortGroupsValuesByType)
{
    Values list;
    list.add (int32Value (2));
    list.add (stringValue ("b"));
    list.add (int32Value (1));
    list.add (stringValue ("a"));
    list.sort();
    // Which type's group comes first is not fixed, so only the grouping and the order inside each
    // pair are checked.
    ASSERT_EQ (4, list.size());
    EXPECT_EQ (list.get (0).getType(), list.get (1).getType());
    EXPECT_EQ (list.get (2).getType(), list.get (3).getType());
    EXPECT_TRUE (list.get (0) < list.get (1));
    EXPECT_TRUE (list.get (2) < list.get (3));
}

TEST (Values, CloneAndCopyAreIndependentAndStartUncounted)
{
    core::Ref<Values> source (new Values());
    source->add (stringValue ("kept"));

    // The clone is reached through the base class and held by a counted reference. A count of 1
    // afterwards shows that it started at zero; the plain pointer below is valid only while
    // cloneFacet lives.
    core::Ref<ClonableObject> cloneFacet (static_cast<ClonableObject&> (*source).clone());
    auto* clone = dynamic_cast<Values*> (cloneFacet.get());
    ASSERT_NE (nullptr, clone);
    EXPECT_EQ (1, clone->getReferenceCount());

    clone->set (0, stringValue ("changed"));
    clone->add (int32Value (1));
    EXPECT_EQ (juce::String ("{ \"kept\" }"), source->toText());
    EXPECT_EQ (juce::String ("{ \"changed\", 1 }"), clone->toText());

    // Drops the source list to show that the clone does not depend on it.
    source = nullptr;
    EXPECT_EQ (2, clone->size());
}
