/*
 * Checks a PropertyValue as a typed value: its text and stored forms, comparison, copying, and the
 * notifications it sends to listeners. The notification tests attach a listener, change the value
 * and read the listener's counters afterwards. A change made on the message thread is counted by
 * the time the setter returns, while one made on a worker thread arrives only when the test pumps
 * messages, so those tests join the worker first and pump afterwards. Each listener is detached
 * before it goes away.
 */
#include "framework/settings/CustomValues.h"
#include "framework/settings/PropertyValue.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <thread>

using settings::PropertyValue;

namespace
{
// Records what was delivered so that a test can look at it after the call. The fields are plain
// rather than atomic, which works because deliveries come on the message thread and the tests read
// them on that same thread.
struct RecordingPropertyListener : settings::PropertyValueListener
{
    void propertyValueChanged (const PropertyValue& value, int argument) override
    {
        ++changes;
        lastArgument = argument;
        // Copied out during the callback, so a test can still compare the text after the value has
        // changed again or been destroyed.
        lastText = value.toText();
        // Overwritten by each delivery, so it describes the thread of the last one only.
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    }
    void propertyValueEnabledChanged (const PropertyValue&) override { ++enabledChanges; }

    int changes = 0;
    int enabledChanges = 0;
    // Starts at -1 so that an expected argument of 0 proves that a delivery really took place.
    int lastArgument = -1;
    juce::String lastText;
    bool onMessageThread = false;
};
} // namespace

TEST (PropertyValue, KindsTypeNamesAndTextForms)
{
    struct Case
    {
        PropertyValue value;
        PropertyValue::Kind kind;
        const char* typeName;
        const char* text;
    };
    const Case cases[] = {
        { PropertyValue(), PropertyValue::none, "", "" },
        { PropertyValue (true), PropertyValue::boolKind, "bool", "1" },
        { PropertyValue (false), PropertyValue::boolKind, "bool", "0" },
        { PropertyValue (-42), PropertyValue::intKind, "int", "-42" },
        { PropertyValue (0.1), PropertyValue::doubleKind, "double", "0.1" },
        { PropertyValue ("a b"), PropertyValue::stringKind, "string", "a b" },
        { PropertyValue (settings::IntPairPropertyValue (3, 4)), PropertyValue::customKind, "IntPair", "3,4" },
    };
    for (auto& c : cases)
    {
        EXPECT_EQ (c.value.getKind(), c.kind);
        EXPECT_EQ (c.value.getTypeName(), c.typeName);
        // An undefined value has an empty type name and is exempt here: isOfType is not required
        // to match it.
        EXPECT_TRUE (c.value.isOfType (c.typeName) || c.kind == PropertyValue::none);
        EXPECT_EQ (c.value.toText(), c.text);
    }
}

TEST (PropertyValue, EverySetterNotifiesEvenWithoutChange)
{
    PropertyValue value (5);
    RecordingPropertyListener listener;
    value.addListener (&listener);

    value.setInt (5);
    value.setBool (true);
    value.setDouble (2.5);
    value.setString ("x");
    value.setString ("x");
    value.setCustom (settings::IntPairPropertyValue (1, 2));
    value.clear();
    // Seven calls, seven notifications: setInt (5) on a value that is already 5 and the second
    // setString ("x") count as well, and so does clear().
    EXPECT_EQ (listener.changes, 7);
    EXPECT_EQ (listener.lastArgument, 0);
    EXPECT_FALSE (value.isDefined());
    value.removeListener (&listener);
}

// Unlike the typed setters, setFromText compares before it notifies. The text is read as the kind
// the value already has, so a different text with the same meaning stays silent.
TEST (PropertyValue, SetFromTextNotifiesOnlyRealChanges)
{
    struct Case
    {
        PropertyValue value;
        const char* sameText;
        const char* otherText;
        const char* expectedAfter;
    };
    // "5" reads as true and "nonsense" as false, so neither changes the bool it is given to.
    // "12abc3" reads as its leading 12 and therefore leaves the int where it was.
    const Case cases[] = {
        { PropertyValue (12), "12", "12abc3", "12" },
        { PropertyValue (12), "12", "-7", "-7" },
        { PropertyValue (true), "5", "0", "0" },
        { PropertyValue (false), "nonsense", "1", "1" },
        { PropertyValue (1.0), "1.0", "1.5", "1.5" },
        { PropertyValue ("text"), "text", "other", "other" },
    };
    for (auto& c : cases)
    {
        // The table is const, so each row works on its own copy, which starts without listeners.
        PropertyValue value (c.value);
        RecordingPropertyListener listener;
        value.addListener (&listener);
        value.setFromText (c.sameText);
        EXPECT_EQ (listener.changes, 0) << c.sameText;
        value.setFromText (c.otherText);
        EXPECT_EQ (value.toText(), c.expectedAfter) << c.otherText;
        value.removeListener (&listener);
    }
}

TEST (PropertyValue, IntWithTrailingLettersReadsItsLeadingNumber)
{
    // Starts at 0, so reading 12 out of "12abc" is a real change and must notify once.
    PropertyValue value (0);
    RecordingPropertyListener listener;
    value.addListener (&listener);
    value.setFromText ("12abc");
    EXPECT_EQ (value.getInt(), 12);
    EXPECT_EQ (listener.changes, 1);
    value.removeListener (&listener);
}

TEST (PropertyValue, DoubleTextFormsReadBackExactly)
{
    // Hard cases for a text form: fractions without an exact binary form, the smallest subnormal
    // (5e-324), the largest double, and direct neighbours of round numbers such as 1.0 +
    // DBL_EPSILON. One digit too few would turn some of them into another double.
    const double tricky[] = { 0.1, 1.0 / 3.0, 2.0 / 3.0, 1e-300, 5e-324, DBL_MAX, -DBL_MIN, 123456789.123456789,
                              1.0 + DBL_EPSILON, 0.30000000000000004, -0.0, 44100.0 };
    for (double d : tricky)
    {
        const PropertyValue value (d);
        // 0.5 is not in the list, so a setFromText that did nothing would fail the comparison.
        PropertyValue back (0.5);
        back.setFromText (value.toText());
        EXPECT_EQ (back.getDouble(), d) << value.toText();

        juce::PropertySet set;
        value.storeTo (set, "k");
        PropertyValue loaded (0.0);
        // The default of 7.0 is not in the list either, so a lookup that fell back to it would be
        // noticed.
        loaded.loadFrom (set, "k", PropertyValue (7.0));
        EXPECT_EQ (loaded.getDouble(), d) << set.getValue ("k");
    }
}

TEST (PropertyValue, DoubleFromTextTakesChangesSmallerThanEpsilon)
{
    // A fixed tolerance would swallow every change of a value below it.
    PropertyValue tiny (1e-20);
    // The two values differ by 2e-20, far below DBL_EPSILON (about 2.2e-16), yet the change must
    // be taken.
    tiny.setFromText ("3e-20");
    EXPECT_EQ (tiny.getDouble(), 3e-20);

    PropertyValue one (1.0);
    RecordingPropertyListener listener;
    one.addListener (&listener);
    one.setFromText ("1.000000000000000001"); // reads as exactly 1.0
    EXPECT_EQ (listener.changes, 0);
    // This is the next double above 1.0, so toText must give enough digits to tell the two apart.
    one.setFromText (PropertyValue (1.0 + DBL_EPSILON).toText());
    EXPECT_EQ (one.getDouble(), 1.0 + DBL_EPSILON);
    one.removeListener (&listener);
}

TEST (PropertyValue, StoredFormsOfEveryKind)
{
    juce::PropertySet set;
    PropertyValue (true).storeTo (set, "b");
    PropertyValue (-3).storeTo (set, "i");
    PropertyValue (0.1).storeTo (set, "d");
    PropertyValue ("hello world").storeTo (set, "s");
    PropertyValue (settings::IntPairPropertyValue (1280, 720)).storeTo (set, "c");
    // An undefined value writes nothing, so its key must be absent afterwards rather than present
    // with an empty text.
    PropertyValue().storeTo (set, "none");

    EXPECT_EQ (set.getValue ("b"), "1");
    EXPECT_EQ (set.getValue ("i"), "-3");
    // The stored form has twenty significant digits, more than the seventeen that a double needs
    // to read back exactly. toText gives "0.1" for the same value.
    EXPECT_EQ (set.getValue ("d"), "0.10000000000000000555");
    EXPECT_EQ (set.getValue ("s"), "hello world");
    EXPECT_EQ (set.getValue ("c"), "1280,720");
    EXPECT_FALSE (set.containsKey ("none"));
}

TEST (PropertyValue, LoadFromKeepsKindAndFallsBackToDefault)
{
    juce::PropertySet set;
    set.setValue ("i", "17");
    set.setValue ("bad", "x17");
    set.setValue ("pair", "5,6");

    PropertyValue i (0);
    i.loadFrom (set, "i", PropertyValue (3));
    EXPECT_EQ (i.getInt(), 17);
    i.loadFrom (set, "missing", PropertyValue (3));
    EXPECT_EQ (i.getInt(), 3);
    // With an undefined default the value falls back to the zero of its own kind; it does not
    // become undefined itself.
    i.loadFrom (set, "missing", PropertyValue());
    EXPECT_EQ (i.getInt(), 0);
    // "x17" has no leading number and reads as 0. The default of 3 stands in only for a missing
    // key, not for an unreadable text.
    i.loadFrom (set, "bad", PropertyValue (3));
    EXPECT_EQ (i.getInt(), 0);

    PropertyValue pair (settings::IntPairPropertyValue (1, 1));
    pair.loadFrom (set, "pair", PropertyValue());
    EXPECT_EQ (pair.toText(), "5,6");
    pair.loadFrom (set, "missing", PropertyValue (settings::IntPairPropertyValue (9, 8)));
    EXPECT_EQ (pair.toText(), "9,8");
    // The same rule for a custom kind: the value stays an IntPair and falls back to that type's
    // empty state, 0,0.
    pair.loadFrom (set, "missing", PropertyValue());
    EXPECT_EQ (pair.toText(), "0,0");
}

TEST (PropertyValue, LoadFromAlwaysNotifies)
{
    juce::PropertySet set;
    PropertyValue value (4);
    RecordingPropertyListener listener;
    value.addListener (&listener);
    // The key is missing and the default equals the current 4, so nothing changes, yet loadFrom
    // notifies once. setFromText would stay silent here.
    value.loadFrom (set, "missing", PropertyValue (4));
    EXPECT_EQ (listener.changes, 1);
    value.removeListener (&listener);
}

TEST (PropertyValue, DiffersComparesKindsThenPayloads)
{
    // Both have the text "1", so the kinds must be compared and not just the texts.
    EXPECT_TRUE (PropertyValue (1).differs (PropertyValue (true)));
    EXPECT_FALSE (PropertyValue().differs (PropertyValue()));
    EXPECT_FALSE (PropertyValue (2.5).differs (PropertyValue (2.5)));
    // nextafter gives the closest double above 2.5: the comparison has no tolerance.
    EXPECT_TRUE (PropertyValue (2.5).differs (PropertyValue (std::nextafter (2.5, 3.0))));
    EXPECT_TRUE (PropertyValue ("a").differs (PropertyValue ("A")));
    EXPECT_FALSE (PropertyValue (settings::IntPairPropertyValue (1, 2))
                      .differs (PropertyValue (settings::IntPairPropertyValue (1, 2))));
    EXPECT_TRUE (PropertyValue (settings::IntPairPropertyValue (1, 2))
                     .differs (PropertyValue (settings::IntPairPropertyValue (2, 1))));

    EXPECT_TRUE (PropertyValue (settings::IntPairPropertyValue())
                     .isSameType (PropertyValue (settings::IntPairPropertyValue (4, 4))));
    // Both are customKind, so telling an IntPair from a string array takes more than comparing
    // getKind().
    EXPECT_FALSE (PropertyValue (settings::IntPairPropertyValue())
                      .isSameType (PropertyValue (settings::StringArrayPropertyValue())));
    EXPECT_FALSE (PropertyValue (1).isSameType (PropertyValue (1.0)));
}

TEST (PropertyValue, CopiesOwnTheirPayloadAndStartEnabledWithoutListeners)
{
    PropertyValue original (settings::StringArrayPropertyValue (juce::StringArray ("a", "b")));
    RecordingPropertyListener listener;
    original.addListener (&listener);
    // Disabled before copying, so an enabled copy shows that the flag is not taken over.
    original.setEnabled (false);

    PropertyValue copy (original);
    EXPECT_TRUE (copy.isEnabled());
    EXPECT_EQ (copy.getNumListeners(), 0);
    EXPECT_NE (copy.getCustom(), original.getCustom());
    // The edit goes straight into the copy's payload, past the setters. If both shared one
    // payload, the original's text would become "a b c" too.
    static_cast<settings::StringArrayPropertyValue*> (copy.getCustom())->getArray().add ("c");
    EXPECT_EQ (original.toText(), "a b");

    // Assignment takes over the payload but keeps the original's own listener, which hears of it
    // once. The earlier setEnabled did not count as a change.
    original = copy;
    EXPECT_EQ (original.toText(), "a b c");
    EXPECT_EQ (listener.changes, 1);
    original.removeListener (&listener);
}

TEST (PropertyValue, SwapExchangesAndNotifiesBoth)
{
    PropertyValue a (1), b ("two");
    RecordingPropertyListener la, lb;
    a.addListener (&la);
    b.addListener (&lb);
    // The contents change places while the listeners stay with their objects: la still belongs to
    // a, which now holds "two".
    a.swap (b);
    EXPECT_EQ (a.getString(), "two");
    EXPECT_EQ (b.getInt(), 1);
    EXPECT_EQ (la.changes, 1);
    EXPECT_EQ (lb.changes, 1);
    a.removeListener (&la);
    b.removeListener (&lb);
}

TEST (PropertyValue, EnabledFlagNotifiesOnlyOnChange)
{
    PropertyValue value (1);
    RecordingPropertyListener listener;
    value.addListener (&listener);
    value.setEnabled (true);
    value.setEnabled (false);
    value.setEnabled (false);
    value.setEnabled (true);
    // A value starts enabled, so the first call changes nothing, and neither does the repeated
    // false. Only the steps to false and back to true count.
    EXPECT_EQ (listener.enabledChanges, 2);
    EXPECT_EQ (listener.changes, 0);
    value.removeListener (&listener);
}

TEST (PropertyValue, GetXmlParsesXmlTextOnly)
{
    auto xml = PropertyValue ("<STATE a=\"1\"><CHILD/></STATE>").getXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("STATE"));
    EXPECT_EQ (xml->getIntAttribute ("a"), 1);
    EXPECT_EQ (PropertyValue ("not xml").getXml(), nullptr);
    EXPECT_EQ (PropertyValue (3).getXml(), nullptr);
}

// Stored texts come from the settings file, which may come from anywhere.
TEST (PropertyValue, GetXmlRefusesTextsThatWouldCrashOrMisleadTheParser)
{
    // A parser that recurses once per level would need 400000 stack frames for this text, so it
    // has to be refused with null.
    std::string nesting;
    for (int i = 0; i < 400000; ++i)
        nesting += "<n>";
    for (int i = 0; i < 400000; ++i)
        nesting += "</n>";
    EXPECT_EQ (PropertyValue (juce::String (nesting)).getXml(), nullptr);
    // Expanding the entity would give STATE a child element that its text does not plainly show.
    EXPECT_EQ (PropertyValue ("<!DOCTYPE S [<!ENTITY c \"<CHILD/>\">]><STATE>&c;</STATE>").getXml(), nullptr);
    // Two roots are not one document. Reading only the first would silently drop OTHER.
    EXPECT_EQ (PropertyValue ("<STATE/><OTHER/>").getXml(), nullptr);
}

TEST (PropertyValue, ChangeOnMessageThreadReachesListenerBeforeSetterReturns)
{
    PropertyValue value (0);
    RecordingPropertyListener listener;
    value.addListener (&listener);
    value.setInt (3);
    EXPECT_EQ (listener.changes, 1);
    EXPECT_TRUE (listener.onMessageThread);
    value.removeListener (&listener);
}

TEST (PropertyValue, ChangeOnWorkerThreadReachesListenerLaterOnMessageThread)
{
    PropertyValue value (0);
    RecordingPropertyListener listener;
    value.addListener (&listener);

    std::thread worker ([&] {
        value.setInt (1);
        value.setInt (2);
    });
    worker.join();
    // The deliveries wait for the message thread, which is this one, and it has not pumped yet.
    EXPECT_EQ (listener.changes, 0);

    // Both changes are delivered separately; two posted changes are not merged into one.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.changes == 2; }));
    EXPECT_TRUE (listener.onMessageThread);
    EXPECT_EQ (listener.lastText, "2");
    value.removeListener (&listener);
}

TEST (PropertyValue, PostedChangeSkipsADeletedValue)
{
    // Declared first because it must outlive both values that report to it.
    RecordingPropertyListener listener;
    {
        auto value = std::make_unique<PropertyValue> (0);
        value->addListener (&listener);
        std::thread worker ([&] { value->setInt (9); });
        worker.join();
        value->removeListener (&listener);
    }
    // A second value, changed after the first is gone. Its delivery shows that the messages posted
    // so far have been worked through, so the silence of the first one means something.
    auto survivor = std::make_unique<PropertyValue> (0);
    survivor->addListener (&listener);
    std::thread worker ([&] { survivor->setInt (5); });
    worker.join();

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.changes >= 1; }));
    // pumpUntil stops at the first delivery, so pump a little longer to let a wrongly sent second
    // one show up.
    quelbrane_testing::pumpFor (50);
    EXPECT_EQ (listener.changes, 1);
    EXPECT_EQ (listener.lastText, "5");
    survivor->removeListener (&listener);
}

namespace
{
// Counts into an int owned by the test, so the count can still be read after the listener has been
// deleted. The int must outlive the listener.
struct TallyListener : settings::PropertyValueListener
{
    explicit TallyListener (int& c) : count (c) {}
    void propertyValueChanged (const PropertyValue&, int) override { ++count; }
    int& count;
};
} // namespace

TEST (PropertyValue, PostedChangeNeverReachesADeletedListener)
{
    PropertyValue value (0);
    int deliveredToDeleted = 0;
    auto listener = std::make_unique<TallyListener> (deliveredToDeleted);
    value.addListener (listener.get());
    std::thread worker ([&] { value.setInt (4); });
    worker.join();
    // Removed and deleted while its change is still waiting to be delivered.
    value.removeListener (listener.get());
    listener.reset();

    // Its delivery proves that messages were handled, so the zero checked below does not merely
    // come from an idle queue.
    RecordingPropertyListener witness;
    value.addListener (&witness);
    std::thread second ([&] { value.setInt (6); });
    second.join();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return witness.changes == 1; }));
    EXPECT_EQ (deliveredToDeleted, 0);
    value.removeListener (&witness);
}
