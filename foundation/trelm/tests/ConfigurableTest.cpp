/*
 * Pins how named properties are copied from one set to another, reached by position and announced
 * to listeners. Copying goes by name, whereas access by position uses a name list that is kept
 * from its first use and does not grow afterwards; several tests turn on that difference. Each
 * listener is declared after the object it listens to and so is destroyed first, which is why it
 * is removed before the test ends.
 */
#include "foundation/trelm/Properties.h"
#include "foundation/trelm/tests/TestTypes.h"

#include <gtest/gtest.h>

using namespace trelm;
using trelm::testing::int32Value;
using trelm::testing::RecordingObjectListener;

namespace
{
/** Lists names whose values cannot be read. */
struct UnreadableProperties : Configurable
{
    // Only the names are overridden. Reading a value falls to the base class, which answers false
    // for any name.
    void getNames (juce::StringArray& names) override { names = { "a", "b" }; }
};

// Builds the set with setValue in the order given; a repeated name would simply be set twice.
Properties propertiesOf (std::initializer_list<std::pair<const char*, int32_t>> entries)
{
    Properties properties;
    for (const auto& [name, v] : entries)
        properties.setValue (name, int32Value (v));
    return properties;
}

int32_t int32Of (Configurable& set, const char* name)
{
    // Stays undefined if the lookup fails; the expectation below then marks the calling test as
    // failed.
    Value v;
    EXPECT_TRUE (set.getValue (name, v));
    return v.getInt32();
}
} // namespace

TEST (Configurable, ConfigureCopiesEveryPropertyWithOneNotificationEach)
{
    auto source = propertiesOf ({ { "a", 1 }, { "b", 2 } });
    // Shares "b" with the source, to be overwritten, and has "c" of its own, which must survive
    // the copy.
    auto target = propertiesOf ({ { "b", 20 }, { "c", 30 } });
    RecordingObjectListener listener;
    target.addObjectListener (&listener);

    EXPECT_TRUE (source.configure (target));

    // One notification for each of the two source properties; "c" was not written and adds none.
    EXPECT_EQ (2u, listener.heard.size());
    EXPECT_EQ (1, int32Of (target, "a"));
    EXPECT_EQ (2, int32Of (target, "b"));
    EXPECT_EQ (30, int32Of (target, "c"));
    target.removeObjectListener (&listener);
}

TEST (Configurable, ConfigureFromUnreadableSourceFailsWithoutStoring)
{
    UnreadableProperties source;
    Properties target;
    RecordingObjectListener listener;
    target.addObjectListener (&listener);

    EXPECT_FALSE (source.configure (target));

    juce::StringArray names;
    target.getNames (names);
    EXPECT_TRUE (names.isEmpty());
    EXPECT_TRUE (listener.heard.empty());
    target.removeObjectListener (&listener);
}

// The kept name list holds just "b" when "a" is added. If configure looked values up by position
// in that old list, "a" could receive the value of "b" or be missed.
TEST (Configurable, ConfigureStoresEachValueUnderItsOwnNameAfterTheNameListWasKept)
{
    auto source = propertiesOf ({ { "b", 2 } });
    juce::String name;
    ASSERT_TRUE (source.getNameAt (0, name)); // the kept list is now just "b"
    source.setValue ("a", int32Value (1));

    Properties target;
    EXPECT_TRUE (source.configure (target));
    EXPECT_EQ (1, int32Of (target, "a"));
    EXPECT_EQ (2, int32Of (target, "b"));
}

TEST (Configurable, IndexOutsideTheNameListFailsAndLeavesTheOutArgument)
{
    auto properties = propertiesOf ({ { "a", 1 }, { "b", 2 } });
    // One below the start, the first index past the two entries, and one far beyond.
    for (int index : { -1, 2, 100 })
    {
        SCOPED_TRACE (index);
        juce::String name ("unchanged");
        EXPECT_FALSE (properties.getNameAt (index, name));
        EXPECT_EQ (juce::String ("unchanged"), name);

        // 77 is not in the set, so finding it afterwards proves that the failed call wrote
        // nothing.
        auto v = int32Value (77);
        EXPECT_FALSE (properties.getValueAt (index, v));
        EXPECT_EQ (77, v.getInt32());
    }

    juce::String name;
    Value v;
    ASSERT_TRUE (properties.getNameAt (1, name));
    EXPECT_EQ (juce::String ("b"), name);
    ASSERT_TRUE (properties.getValueAt (1, v));
    EXPECT_EQ (2, v.getInt32());
}

TEST (Configurable, PropertiesAddedAfterFirstIndexAccessAreReachableByNameOnly)
{
    auto properties = propertiesOf ({ { "m", 1 } });
    juce::String name;
    ASSERT_TRUE (properties.getNameAt (0, name));

    // Added after the list was fixed at one name, so position 0 still means "m" and position 1
    // does not exist.
    properties.setValue ("a", int32Value (5));

    ASSERT_TRUE (properties.getNameAt (0, name));
    EXPECT_EQ (juce::String ("m"), name);
    EXPECT_FALSE (properties.getNameAt (1, name));
    Value v;
    EXPECT_FALSE (properties.getValueAt (1, v));
    EXPECT_EQ (5, int32Of (properties, "a"));
}

TEST (Configurable, SetValueAndNotifyNotifiesOnlyWhatWasStored)
{
    // The plain base class has nowhere to store a value, so setting fails and the listener must
    // stay silent.
    Configurable noProperties;
    RecordingObjectListener listener;
    noProperties.addObjectListener (&listener);
    EXPECT_FALSE (noProperties.setValueAndNotify ("a", int32Value (1)));
    EXPECT_TRUE (listener.heard.empty());
    noProperties.removeObjectListener (&listener);

    Properties properties;
    properties.addObjectListener (&listener);
    EXPECT_TRUE (properties.setValueAndNotify ("a", int32Value (1)));
    EXPECT_EQ (1u, listener.heard.size());
    properties.removeObjectListener (&listener);
}

TEST (Configurable, DefaultSetHasNoPropertiesAndEmptiesTheNameArray)
{
    Configurable noProperties;
    // Holds an entry beforehand to show that getNames empties the array rather than appending to
    // it.
    juce::StringArray names { "x" };
    noProperties.getNames (names);
    EXPECT_TRUE (names.isEmpty());
    Value v;
    EXPECT_FALSE (noProperties.getValue ("x", v));
    EXPECT_FALSE (noProperties.setValue ("x", v));
    Properties target;
    // With no names to copy there is nothing to fail, so copying an empty set counts as success.
    EXPECT_TRUE (noProperties.configure (target));
}
