/*
 * Stores values under names and reads them back, to pin down how a property map treats names,
 * copies and its own clones. Values go in through setValue and come out through getValue into a
 * variable of the caller's, while getNames and getNameAt show the sorted names. The clone test
 * also covers reference counting, since source and clone are held by separate references and
 * released in both orders.
 */
#include "foundation/trelm/Properties.h"
#include "foundation/trelm/tests/TestTypes.h"

#include <gtest/gtest.h>

using namespace trelm;
using namespace trelm::testing;

TEST (Properties, NamesAreAppendedInCaseSensitiveCharacterOrder)
{
    Properties properties;
    for (const char* name : { "b", "a", "B", "ab" })
        properties.setValue (name, int32Value (1));

    // The entry already in the array stays first, so getNames appends without clearing or sorting
    // what was there. Order goes by character code: "B" (66) comes before "a" (97), and "ab" falls
    // between "a" and "b".
    juce::StringArray names { "kept" };
    properties.getNames (names);
    EXPECT_EQ (juce::StringArray ({ "kept", "B", "a", "ab", "b" }), names);
}

TEST (Properties, SetValueReplacesAndGetValueCopiesOut)
{
    Properties properties;
    EXPECT_TRUE (properties.setValue ("x", int32Value (1)));
    // Replacing may change the type too, here from integer to string, and it returns true just as
    // adding does.
    EXPECT_TRUE (properties.setValue ("x", stringValue ("two")));

    Value out;
    ASSERT_TRUE (properties.getValue ("x", out));
    EXPECT_EQ (stringValue ("two"), out);

    out.set (int32_t (9)); // the copy out is the caller's own
    Value again;
    ASSERT_TRUE (properties.getValue ("x", again));
    EXPECT_EQ (stringValue ("two"), again);
}

TEST (Properties, MissingPropertyLeavesTheCallersValue)
{
    Properties properties;
    properties.setValue ("help", int32Value (1));
    auto out = int32Value (42);
    // Names differ by case, so "Help" misses "help". A miss returns false and must not write to
    // out, which still holds 42 below.
    EXPECT_FALSE (properties.getValue ("Help", out));
    EXPECT_FALSE (properties.getValue ("usage", out));
    EXPECT_EQ (int32Value (42), out);
}

TEST (Properties, CloneIsIndependentAndEitherMayGoFirst)
{
    for (bool sourceFirst : { true, false })
    {
        SCOPED_TRACE (sourceFirst);
        core::Ref<Properties> source (new Properties());
        source->setValue ("a", stringValue ("one"));
        juce::String name;
        ASSERT_TRUE (source->getNameAt (0, name));

        core::Ref<Properties> clone (source->clone());
        // A count of 1 means the Ref is the sole holder; a higher count would keep the clone alive
        // after the Ref lets go.
        EXPECT_EQ (1, clone->getReferenceCount());
        clone->setValue ("a", stringValue ("changed"));
        clone->setValue ("b", int32Value (2));

        // The clone built its own name list, so it sees "b" by index.
        ASSERT_TRUE (clone->getNameAt (1, name));
        EXPECT_EQ (juce::String ("b"), name);
        EXPECT_FALSE (source->getNameAt (1, name));

        Value v;
        ASSERT_TRUE (source->getValue ("a", v));
        EXPECT_EQ (stringValue ("one"), v);
        EXPECT_FALSE (source->getValue ("b", v));

        if (sourceFirst)
            source = nullptr;
        clone = nullptr;
        source = nullptr;
    }
}

TEST (Properties, ClearRemovesEveryProperty)
{
    Properties properties;
    properties.setValue ("a", int32Value (1));
    properties.setValue ("b", int32Value (2));
    properties.clear();
    juce::StringArray names;
    properties.getNames (names);
    EXPECT_TRUE (names.isEmpty());
    Value v;
    EXPECT_FALSE (properties.getValue ("a", v));
}
