/*
 * Checks how a Value takes its type and payload from what it is built from or set to, and how it
 * compares, prints, copies, swaps and reports changes. Plain expectations read a value back
 * through its type tests and getters, while the listener tests compare a shared text log in which
 * the order of entries matters. ObservingType supplies values that point to an outside object, so
 * a change can be followed from that object through the values holding it to their listeners.
 * Payload ownership is followed by comparing pointers and by counting destroyed objects.
 */
#include "foundation/trelm/Types.h"
#include "foundation/trelm/Value.h"
#include "foundation/trelm/tests/TestTypes.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace trelm;
using namespace trelm::testing;

namespace
{
// Goes through operator<<, so the expected strings are exactly what a stream receives, quotes
// included.
std::string printed (const Value& v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

/** An object a value can observe. */
struct ObservedThing : Object
{
};

/** A type whose payload points to an observed object (not owned). */
class ObservingType : public EmptyType
{
public:
    // One shared instance made on first use: all observing values then carry the same type
    // address, and type identity is compared by address.
    static const ObservingType& instance()
    {
        static const ObservingType type;
        return type;
    }
    // Copies the address only, so a copied value points to the same object as its source and has
    // to observe it as well.
    void copyPayload (const ValuePayload& s, ValuePayload& d) const override { d.setPointer (s.getPointer()); }
    // Forgets the pointer without deleting, because the object belongs to the test that declared
    // it.
    void destroyPayload (ValuePayload& p) const override { p.clear(); }
    bool holdsObject() const override { return true; }
    // A null pointer means there is nothing to observe. The cast relies on the payload having been
    // filled from an ObservedThing, as observing() does.
    void attachObjectListener (ValuePayload& p, ObjectListener& l) const override
    {
        if (auto* o = static_cast<ObservedThing*> (p.getPointer()))
            o->addObjectListener (&l);
    }
    // Has to mirror attachObjectListener on the same object; otherwise the object would go on
    // calling a listener whose value no longer holds it.
    void detachObjectListener (ValuePayload& p, ObjectListener& l) const override
    {
        if (auto* o = static_cast<ObservedThing*> (p.getPointer()))
            o->removeObjectListener (&l);
    }
};

// The thing must outlive the returned value and its copies, because the payload holds a bare
// address and detaching goes through it.
Value observing (ObservedThing& thing)
{
    ValuePayload p;
    p.setPointer (&thing);
    return Value (ObservingType::instance(), p);
}

// Both listeners write to one log, which makes the order between them visible. The log is declared
// first because members are initialised in declaration order and the listeners are given it.
struct ListenedValue : ::testing::Test
{
    std::vector<std::string> log;
    RecordingValueListener left { log, "a" };
    RecordingValueListener right { log, "b" };
};
} // namespace

TEST (Value, DefaultValueIsUndefinedAndPrintsQuestionMark)
{
    Value v;
    EXPECT_TRUE (v.isUndefined());
    EXPECT_FALSE (v.isDefined());
    EXPECT_TRUE (v.getPayload().isNone());
    // A value on the stack is held by no counted reference, so its count stays at zero.
    EXPECT_EQ (0, v.getReferenceCount());
    EXPECT_EQ ("?", printed (v));
}

// Numbers are mostly picked to fall outside a neighbouring type's range, so a wrong width or sign
// shows up: 250 does not fit int8_t, 60000 does not fit int16_t, and 4000000000 does not fit
// int32_t. Id shares its payload kind with uint64_t and Index with int64_t, so only the type tells
// those pairs apart.
TEST (Value, EachConstructorGivesItsTypeAndPayloadKind)
{
    struct Case
    {
        Value value;
        bool (Value::*test)() const noexcept;
        ValuePayload::Kind kind;
    };
    const Case cases[] = {
        { Value (true), &Value::isBool, ValuePayload::kindBool },
        { Value (int8_t (-5)), &Value::isInt8, ValuePayload::kindInt8 },
        { Value (uint8_t (250)), &Value::isUint8, ValuePayload::kindUint8 },
        { Value (int16_t (-300)), &Value::isInt16, ValuePayload::kindInt16 },
        { Value (uint16_t (60000)), &Value::isUint16, ValuePayload::kindUint16 },
        { Value (int32_t (-70000)), &Value::isInt32, ValuePayload::kindInt32 },
        { Value (uint32_t (4000000000u)), &Value::isUint32, ValuePayload::kindUint32 },
        { Value (int64_t (-9000000000)), &Value::isInt64, ValuePayload::kindInt64 },
        { Value (uint64_t (18000000000000000000ull)), &Value::isUint64, ValuePayload::kindUint64 },
        { Value (0.25f), &Value::isFloat, ValuePayload::kindFloat },
        { Value (-0.125), &Value::isDouble, ValuePayload::kindDouble },
        { Value (Id (42)), &Value::isId, ValuePayload::kindUint64 },
        { Value (Index (-3)), &Value::isIndex, ValuePayload::kindInt64 },
        { Value (juce::String ("s")), &Value::isString, ValuePayload::kindPointer },
        { Value ("c text"), &Value::isString, ValuePayload::kindPointer },
    };
    // Each case runs against all 15 tests and must pass its own alone. An Id that also answered
    // isUint64 would fail here, although its payload kind is the same.
    const std::vector<bool (Value::*)() const noexcept> allTests {
        &Value::isBool,  &Value::isInt8,   &Value::isUint8, &Value::isInt16,  &Value::isUint16,
        &Value::isInt32, &Value::isUint32, &Value::isInt64, &Value::isUint64, &Value::isFloat,
        &Value::isDouble, &Value::isId,    &Value::isIndex, &Value::isString, &Value::isUndefined,
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (i);
        const auto& c = cases[i];
        EXPECT_EQ (c.kind, c.value.getPayload().getKind());
        EXPECT_TRUE (c.value.isDefined());
        for (auto test : allTests)
            EXPECT_EQ (test == c.test, (c.value.*test)());
    }

    // These lines address the cases by position, so a row inserted above shifts the indices below
    // it.
    EXPECT_TRUE (cases[0].value.getBool());
    EXPECT_EQ (-5, cases[1].value.getInt8());
    EXPECT_EQ (250, cases[2].value.getUint8());
    EXPECT_EQ (-300, cases[3].value.getInt16());
    EXPECT_EQ (60000, cases[4].value.getUint16());
    EXPECT_EQ (-70000, cases[5].value.getInt32());
    EXPECT_EQ (4000000000u, cases[6].value.getUint32());
    EXPECT_EQ (-9000000000, cases[7].value.getInt64());
    EXPECT_EQ (18000000000000000000ull, cases[8].value.getUint64());
    // 0.25 and -0.125 are exact in binary, which makes plain equality valid here.
    EXPECT_EQ (0.25f, cases[9].value.getFloat());
    EXPECT_EQ (-0.125, cases[10].value.getDouble());
    EXPECT_EQ (Id (42), cases[11].value.getId());
    EXPECT_EQ (Index (-3), cases[12].value.getIndex());
    EXPECT_EQ (juce::String ("s"), cases[13].value.getString());
    EXPECT_EQ (juce::String ("c text"), cases[14].value.getString());
}

// The type tests ask for the built-in type itself: int32Value (1) has a 32-bit payload, yet
// isInt32 is false because its type is another one.
TEST (Value, DerivedTypeIsNotItsBaseType)
{
    EXPECT_FALSE (int32Value (1).isInt32());
    EXPECT_FALSE (stringValue ("x").isString());
}

// Each break character becomes one space, so "\r\n" yields two. Construction keeps outer blanks,
// turning "  a\nb  " into "  a b  ", whereas setting a value that is already a string also trims
// it to "a b".
TEST (Value, StringLineBreaksBecomeSpacesAndOnlySettingAStringValueTrims)
{
    struct Case
    {
        const char* text;
        const char* constructed; // also what setting a value of another type gives
        const char* setOnString;
    };
    const Case cases[] = {
        { "  a\nb  ", "  a b  ", "a b" },
        { "x\r\ny", "x  y", "x  y" },
        { "\n\tpad\r", " \tpad ", "pad" },
        { "", "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (juce::String (c.constructed), Value (juce::String (c.text)).getString());

        // Starting from an integer takes the path that changes the type, which must give the same
        // text as construction, untrimmed.
        Value other (int32_t (1));
        other.set (juce::String (c.text));
        EXPECT_EQ (juce::String (c.constructed), other.getString());

        Value string (juce::String ("old"));
        // Remembered to show that setting a string on a string value rewrites the text in place:
        // the payload pointer must be the same afterwards.
        const void* held = string.getPayload().getPointer();
        string.set (juce::String (c.text));
        EXPECT_EQ (juce::String (c.setOnString), string.getString());
        EXPECT_EQ (held, string.getPayload().getPointer());
    }
}

TEST_F (ListenedValue, SettingTheSameTypeNotifiesValueChangedOnlyEveryTime)
{
    Value v (int32_t (1));
    v.addValueListener (&left);
    v.set (int32_t (5));
    // Setting 5 over 5 still notifies, so a listener cannot take a notification as proof that the
    // number differs.
    v.set (int32_t (5));
    EXPECT_EQ ((std::vector<std::string> { "a:value", "a:value" }), log);
    EXPECT_EQ (5, v.getInt32());
    v.removeValueListener (&left);
}

TEST_F (ListenedValue, SettingAnotherTypeNotifiesTypeThenValue)
{
    Value v (int32_t (1));
    v.addValueListener (&left);
    v.addValueListener (&right);
    v.set (juce::String ("now text"));
    // All listeners hear of the type before any hears of the value; the calls are not grouped by
    // listener.
    EXPECT_EQ ((std::vector<std::string> { "a:type", "b:type", "a:value", "b:value" }), log);
    EXPECT_TRUE (v.isString());
    v.removeValueListener (&left);
    v.removeValueListener (&right);
}

// The value starts undefined and each set moves to a type other than the one before, so 14 calls
// log 28 entries. Two neighbouring calls with the same type would break that count.
TEST_F (ListenedValue, EveryTypedSetterLandsOnItsType)
{
    Value v;
    v.addValueListener (&left);
    v.set (true);
    EXPECT_TRUE (v.isBool() && v.getBool());
    v.set (int8_t (-1));
    EXPECT_TRUE (v.isInt8());
    v.set (uint8_t (1));
    EXPECT_TRUE (v.isUint8());
    v.set (int16_t (-2));
    EXPECT_TRUE (v.isInt16());
    v.set (uint16_t (2));
    EXPECT_TRUE (v.isUint16());
    v.set (int32_t (-3));
    EXPECT_TRUE (v.isInt32());
    v.set (uint32_t (3));
    EXPECT_TRUE (v.isUint32());
    v.set (int64_t (-4));
    EXPECT_TRUE (v.isInt64());
    v.set (uint64_t (4));
    EXPECT_TRUE (v.isUint64());
    v.set (1.0f);
    EXPECT_TRUE (v.isFloat());
    v.set (2.0);
    EXPECT_TRUE (v.isDouble());
    v.set (Id (7));
    EXPECT_TRUE (v.isId());
    EXPECT_EQ (Id (7), v.getId());
    v.set (Index (8));
    EXPECT_TRUE (v.isIndex());
    EXPECT_EQ (Index (8), v.getIndex());
    // C++ prefers converting a literal to bool over a user-defined conversion to juce::String, so
    // this checks that text still lands on the string type.
    v.set ("c");
    EXPECT_TRUE (v.isString());
    EXPECT_EQ (juce::String ("c"), v.getString());
    EXPECT_EQ (28u, log.size()); // 14 changes of type, each followed by a value change
    v.removeValueListener (&left);
}

TEST (Value, ValueWithoutListenersChangesAndIgnoresRemoval)
{
    std::vector<std::string> log;
    RecordingValueListener never (log, "x");
    Value v (int32_t (1));
    // Removing a listener that was never added must do nothing, also on a value that has no
    // listeners at all.
    v.removeValueListener (&never);
    v.set (juce::String ("t"));
    v.set (int32_t (2));
    EXPECT_EQ (2, v.getInt32());
    EXPECT_TRUE (log.empty());
}

TEST_F (ListenedValue, SwapExchangesContentAndNotifiesBothInOrder)
{
    Value a (int32_t (3));
    Value b (juce::String ("text"));
    a.addValueListener (&left);
    b.addValueListener (&right);

    a.swap (b);

    // Both type notifications come before both value notifications, starting with the value swap
    // was called on.
    EXPECT_EQ ((std::vector<std::string> { "a:type", "b:type", "a:value", "b:value" }), log);
    ASSERT_TRUE (a.isString());
    EXPECT_EQ (juce::String ("text"), a.getString());
    ASSERT_TRUE (b.isInt32());
    EXPECT_EQ (3, b.getInt32());

    // Listeners stayed with their values.
    log.clear();
    // After the swap a holds text, so setting an integer changes its type again, and only a's own
    // listener reports it.
    a.set (int32_t (0));
    EXPECT_EQ ((std::vector<std::string> { "a:type", "a:value" }), log);
    a.removeValueListener (&left);
    b.removeValueListener (&right);
}

TEST_F (ListenedValue, SwapOfSameTypeNotifiesValuesOnly)
{
    Value a (int32_t (3));
    Value b (int32_t (4));
    a.addValueListener (&left);
    b.addValueListener (&right);
    a.swap (b);
    // With equal types on both sides no type notification is sent, only one value notification
    // each.
    EXPECT_EQ ((std::vector<std::string> { "a:value", "b:value" }), log);
    EXPECT_EQ (4, a.getInt32());
    EXPECT_EQ (3, b.getInt32());
    a.removeValueListener (&left);
    b.removeValueListener (&right);
}

TEST_F (ListenedValue, AssigningNotifiesTheTargetAndLeavesTheSource)
{
    Value target (int32_t (3));
    Value source (juce::String ("src"));
    target.addValueListener (&left);
    source.addValueListener (&right);

    target = source;

    EXPECT_EQ ((std::vector<std::string> { "a:type", "a:value" }), log);
    EXPECT_EQ (juce::String ("src"), target.getString());
    EXPECT_EQ (juce::String ("src"), source.getString());
    // Equal text at different addresses: assignment copies the string instead of sharing it, and
    // the source's listener hears nothing.
    EXPECT_NE (target.getPayload().getPointer(), source.getPayload().getPointer());
    target.removeValueListener (&left);
    source.removeValueListener (&right);
}

TEST (Value, CopiedStringIsIndependentOfItsSource)
{
    Value source (juce::String ("one"));
    Value copy (source);
    copy.set (juce::String ("two"));
    EXPECT_EQ (juce::String ("one"), source.getString());
    EXPECT_EQ (juce::String ("two"), copy.getString());
}

TEST (Value, HeapPayloadIsFreedExactlyOncePerValue)
{
    // The destroyed counter keeps running across tests, so it is compared with its value at the
    // start.
    const int before = LiveCounted::destroyed;
    {
        Value a = liveCountedValue();
        Value b (a);
        Value c;
        c = a;
        EXPECT_EQ (3, LiveCounted::live);
        // Replacing the payload frees a's object at once, leaving those of b and c. They go at the
        // end of the block, which makes three destroyed for three created.
        a.set (int32_t (0));
        EXPECT_EQ (2, LiveCounted::live);
    }
    EXPECT_EQ (0, LiveCounted::live);
    EXPECT_EQ (before + 3, LiveCounted::destroyed);
}

// The smallest int32_t against 1 guards against comparing by subtraction, whose result would not
// fit into 32 bits.
TEST (Value, CompareOrdersValuesOfOneTypeAndNeverEqualsAcrossTypes)
{
    struct Case
    {
        Value a, b;
        int sign;
    };
    const Case cases[] = {
        { int32Value (3), int32Value (5), -1 },
        { int32Value (5), int32Value (3), 1 },
        { int32Value (std::numeric_limits<int32_t>::min()), int32Value (1), -1 },
        { Value(), Value(), 0 },
        { stringValue ("a"), stringValue ("a"), 0 },
        { stringValue ("a"), stringValue ("b"), -1 },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (i);
        const auto result = cases[i].a.compare (cases[i].b);
        // Reduces the result to -1, 0 or 1, because within one type only the sign of compare is
        // expected, not its size.
        EXPECT_EQ (cases[i].sign, (result > 0) - (result < 0));
    }

    EXPECT_TRUE (int32Value (3) < int32Value (5));
    EXPECT_TRUE (int32Value (5) >= int32Value (5));
    EXPECT_TRUE (int32Value (5) <= int32Value (5));
    EXPECT_TRUE (int32Value (6) > int32Value (5));
    EXPECT_TRUE (Value() == Value());
    EXPECT_TRUE (int32Value (3) != int16Value (3));
}

// Which type comes first depends on where the type objects lie in memory, so no fixed order is
// expected, only that both directions agree and none gives 0.
TEST (Value, DifferentTypesCompareByAConsistentTotalOrder)
{
    const Value values[] = { int32Value (3), int16Value (3), doubleValue (3.0), stringValue ("3"), Value(), Value (true) };
    for (const auto& a : values)
        for (const auto& b : values)
        {
            if (&a == &b || a.getType() == b.getType())
                continue;
            const int ab = a.compare (b);
            const int ba = b.compare (a);
            EXPECT_TRUE (ab == 1 || ab == -1);
            EXPECT_EQ (-ab, ba);
            // std::less gives a total order for unrelated pointers, which the built-in < does not
            // promise.
            EXPECT_EQ (std::less<const Type*>() (a.getType(), b.getType()), ab < 0);
        }
}

// Both values hold 3, but equality needs the very same value. The two directions must still be
// opposite, or sorting such values would have no consistent order.
TEST (Value, IncomparablePayloadsAreEqualOnlyToThemselves)
{
    ValuePayload payload;
    payload.setInt32 (3);
    Value a (CustomDataType::instance(), payload); // a type that does not compare its values
    Value b (CustomDataType::instance(), payload);
    EXPECT_EQ (0, a.compare (a));
    EXPECT_NE (0, a.compare (b));
    EXPECT_EQ (-a.compare (b), b.compare (a));
}

TEST (Value, StreamValueKeepsAStreamWhileACopyHoldsIt)
{
    int firstDeleted = 0, secondDeleted = 0;
    // Held by pointer so that each lifetime can end at a chosen point. The first stream survives
    // its replacement in value because copy still holds it, and is deleted once when copy goes.
    auto value = std::make_unique<Value>();
    auto stream = std::make_unique<CountingStream> (firstDeleted);
    std::unique_ptr<juce::InputStream> owned = std::move (stream);
    value->set (std::move (owned));
    EXPECT_EQ (nullptr, owned);
    auto copy = std::make_unique<Value> (*value);

    value->set (std::make_unique<CountingStream> (secondDeleted));
    EXPECT_EQ (0, firstDeleted);
    copy.reset();
    EXPECT_EQ (1, firstDeleted);
    EXPECT_EQ (0, secondDeleted);
    value.reset();
    EXPECT_EQ (1, secondDeleted);
}

TEST (Value, PrintsTextOrNamedAddressForTypesWithoutText)
{
    EXPECT_EQ ("7", printed (int32Value (7)));
    EXPECT_EQ ("\"q\"", printed (stringValue ("q")));

    Value stream;
    stream.set (std::unique_ptr<juce::InputStream> (new juce::MemoryInputStream (nullptr, 0, false)));
    // The address differs from run to run, so the expected text is built from the value's own data
    // pointer.
    const auto address = reinterpret_cast<juce::pointer_sized_int> (stream.getPayload().getDataPointer());
    EXPECT_EQ ("(InputStream instance at 0x" + juce::String::toHexString (address).toStdString() + ")", printed (stream));

    // A type the registry does not know prints with an empty name.
    ValuePayload p;
    p.setInt32 (1);
    Value custom (CustomDataType::instance(), p);
    // A find result of 0 means the text begins this way; the address after it is left unchecked.
    EXPECT_EQ (0u, printed (custom).find ("( instance at 0x"));
}

TEST_F (ListenedValue, ForwardedSettersNotifyAndFromDoubleOnlyWhenStored)
{
    auto v = int32Value (0);
    v.addValueListener (&left);

    v.setLogic (true);
    EXPECT_TRUE (v.getLogic());
    v.setIndex (Index (42));
    EXPECT_EQ (Index (42), v.indexOf());
    EXPECT_EQ (Index (100), v.getCount());
    // The integer payload drops the fraction, so 7.9 is stored as 7, and this is the third
    // notification after setLogic and setIndex.
    EXPECT_TRUE (v.fromDouble (7.9));
    EXPECT_EQ (7.0, v.toDouble());
    EXPECT_EQ ((std::vector<std::string> { "a:value", "a:value", "a:value" }), log);

    // NaN has no integer form: the call reports false, sends nothing and leaves the stored 7
    // alone.
    EXPECT_FALSE (v.fromDouble (std::nan ("")));
    EXPECT_EQ (3u, log.size());
    EXPECT_EQ (7, v.getPayload().getInt32());

    EXPECT_EQ (nullptr, v.createEditor());
    EXPECT_FALSE (v.getFormatter());
    v.removeValueListener (&left);
}

// The object is declared outside the inner block so that it outlives every value pointing to it. A
// change in it is reported as a type and then a value change, though the value still holds the
// same pointer.
TEST_F (ListenedValue, ObservedObjectChangesReachTheValueWhileItHoldsTheObject)
{
    ObservedThing thing;
    {
        auto v = observing (thing);
        v.addValueListener (&left);

        thing.notifyObjectChanged();
        EXPECT_EQ ((std::vector<std::string> { "a:type", "a:value" }), log);

        // The copy registers itself with the object too, so one change now yields four entries,
        // v's before the copy's.
        Value copy (v);
        copy.addValueListener (&right);
        log.clear();
        thing.notifyObjectChanged();
        EXPECT_EQ ((std::vector<std::string> { "a:type", "a:value", "b:type", "b:value" }), log);
        copy.removeValueListener (&right);

        // Replacing the payload must detach v from the object. The log is cleared next because the
        // set itself notifies.
        v.set (int32_t (1));
        log.clear();
        thing.notifyObjectChanged();
        EXPECT_TRUE (log.empty());
        v.removeValueListener (&left);

        // Still holds the object when the block ends, so its destructor has to detach. A value
        // left registered would be called after its destruction.
        Value other = observing (thing);
    }
    // Every value that held the object has stopped listening to it.
    thing.notifyObjectChanged();
    EXPECT_TRUE (log.empty());
}

TEST_F (ListenedValue, SwappingObservedObjectsMovesTheObservation)
{
    ObservedThing first, second;
    auto a = observing (first);
    auto b = observing (second);
    a.swap (b);
    // Listeners are added after the swap, so the log holds only what the objects trigger. A change
    // in first must now arrive through b, which holds it since the swap.
    a.addValueListener (&left);
    b.addValueListener (&right);

    first.notifyObjectChanged();
    EXPECT_EQ ((std::vector<std::string> { "b:type", "b:value" }), log);
    log.clear();
    second.notifyObjectChanged();
    EXPECT_EQ ((std::vector<std::string> { "a:type", "a:value" }), log);
    a.removeValueListener (&left);
    b.removeValueListener (&right);
}
