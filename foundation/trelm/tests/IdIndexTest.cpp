/*
 * Pins the arithmetic, ordering and special values of Index and Id, mostly at the edges of their
 * 64-bit ranges. Index is checked against signed numbers, with -1 as its invalid value, and Id
 * against unsigned numbers, with 0 as null. Both are expected to wrap around at their ends.
 */
#include "foundation/trelm/Id.h"
#include "foundation/trelm/Index.h"

#include <gtest/gtest.h>

#include <map>

// The invalid value is the one just below 0, so a counter can start out invalid and reach the
// first position with a single increment.
TEST (Index, DefaultIsInvalidAndIncrementMakesItZero)
{
    trelm::Index index;
    EXPECT_TRUE (index.isInvalid());
    EXPECT_EQ (trelm::Index::invalid, index);
    ++index;
    EXPECT_EQ (0, index.getValue());
    EXPECT_TRUE (index.isValid());
    --index;
    EXPECT_TRUE (index.isInvalid());
}

// The end is exclusive, so 12 into [0, 10) gives 9. With an empty range the result lies outside
// it: for [5, 5), 7 is not below 5 and gives end - 1 = 4, while 2 is below and gives 5.
TEST (Index, ClampIntoHalfOpenRange)
{
    struct Case { int64_t value, begin, end, expected; };
    const Case cases[] = {
        { 12, 0, 10, 9 },
        { -3, 0, 10, 0 },
        { 4, 0, 10, 4 },
        { 7, 5, 5, 4 },  // empty range: not below begin gives end - 1
        { 2, 5, 5, 5 },
        { 0, 0, 1, 0 },
    };
    for (const auto& c : cases)
    {
        const trelm::Index index (c.value);
        EXPECT_EQ (c.expected, index.clamped (trelm::Index (c.begin), trelm::Index (c.end)).getValue())
            << c.value << " into [" << c.begin << ", " << c.end << ")";
        auto inPlace = index;
        inPlace.clamp (trelm::Index (c.begin), trelm::Index (c.end));
        EXPECT_EQ (c.expected, inPlace.getValue());
    }
}

TEST (Index, ArithmeticSignExtendsIntsAndWraps)
{
    const trelm::Index five (5);
    // The int must be widened with its sign: 5 - (-1) is 6. Widened as unsigned, -1 would be
    // 4294967295 and the result -4294967290.
    EXPECT_EQ (6, (five - int32_t (-1)).getValue());
    EXPECT_EQ (8, (five + trelm::Index (3)).getValue());
    EXPECT_EQ (2, (five - trelm::Index (3)).getValue());
    auto sum = five;
    sum += trelm::Index (10);
    sum -= trelm::Index (1);
    EXPECT_EQ (14, sum.getValue());
    EXPECT_TRUE (trelm::Index (-1) < five);
    EXPECT_TRUE (five <= five);
    EXPECT_EQ (0, (trelm::Index::invalid + trelm::Index (1)).getValue());

    // One step past the largest int64 is expected to land on the smallest one.
    trelm::Index top (std::numeric_limits<int64_t>::max());
    ++top;
    EXPECT_EQ (std::numeric_limits<int64_t>::min(), top.getValue());
}

TEST (Id, NullTestsAndUnsignedOrder)
{
    EXPECT_TRUE (trelm::Id (0).isNull());
    EXPECT_FALSE (trelm::Id (0).isValid());
    EXPECT_TRUE (trelm::Id (7).isValid());
    EXPECT_EQ (trelm::Id::null, trelm::Id());

    // Has just the top bit set; read as signed it would be negative and sort before 1.
    const trelm::Id high (uint64_t (1) << 63);
    EXPECT_TRUE (trelm::Id::less (trelm::Id (1), high));
    EXPECT_FALSE (trelm::Id::less (high, trelm::Id (1)));

    // The larger key is listed first, so finding 1 at the front shows that the comparator decides
    // the order.
    std::map<trelm::Id, int, trelm::Id::Less> byId { { high, 2 }, { trelm::Id (1), 1 } };
    EXPECT_EQ (1, byId.begin()->second);
}

TEST (Id, ArithmeticWraps)
{
    trelm::Id id (std::numeric_limits<uint64_t>::max());
    ++id;
    EXPECT_TRUE (id.isNull());
    // Steps back from 0 to the maximum; adding 3 then passes 0 again and ends at 2.
    id -= trelm::Id (1);
    EXPECT_EQ (std::numeric_limits<uint64_t>::max(), id.getValue());
    id += trelm::Id (3);
    EXPECT_EQ (2u, id.getValue());
}
