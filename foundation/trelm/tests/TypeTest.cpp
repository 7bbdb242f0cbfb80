/*
 * Checks the rules by which types work on payloads. A payload holds only a kind and its data, so
 * each test fills one on the stack, hands it to a type and looks at what came back or what
 * changed. The ownership tests follow a payload through copyPayload and destroyPayload, which
 * clone and free for strings, share a counted holder for streams and move plain bits for numbers.
 * The last tests use ValuePayload alone, with no type between.
 */
#include "foundation/trelm/BuiltinTypes.h"
#include "foundation/trelm/CustomTypes.h"
#include "foundation/trelm/tests/TestTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <thread>

using namespace trelm;
using namespace trelm::testing;

namespace
{
// Overrides just the copying and destroying of payloads, so the other calls in the test below
// reach the behaviour EmptyType itself provides.
struct PlainEmptyType : EmptyType
{
    // Plain assignment fits the empty destroyPayload below: this type owns nothing a payload may
    // point to, so two payloads can share the same bits.
    void copyPayload (const ValuePayload& s, ValuePayload& d) const override { d = s; }
    void destroyPayload (ValuePayload&) const override {}
};
} // namespace

TEST (EmptyType, EveryOperationGivesItsAbsentDefault)
{
    PlainEmptyType type;
    ValuePayload payload;
    // A number other than zero, so that a default of 0 or false cannot be mistaken for a value
    // read from the payload.
    payload.setInt32 (42);
    const auto before = payload.getInt32();

    EXPECT_FALSE (type.holdsObject());
    EXPECT_FALSE (type.isComparable (payload));
    EXPECT_FALSE (type.canCompare (payload, payload));
    EXPECT_EQ (0, type.compare (payload, payload));
    EXPECT_FALSE (type.isEditable (payload));
    EXPECT_EQ (nullptr, type.createEditor (payload));
    EXPECT_FALSE (type.isEnumerable (payload));
    EXPECT_EQ (Index (0), type.getCount (payload));
    EXPECT_EQ (Index (0), type.indexOf (payload));
    // The three writers, setIndex, setLogic and fromDouble, get 3, true and 9.0. None of these
    // would leave 42 behind, so a write would show in the last two checks.
    type.setIndex (payload, Index (3));
    EXPECT_FALSE (type.isLogic (payload));
    EXPECT_FALSE (type.getLogic (payload));
    type.setLogic (payload, true);
    EXPECT_FALSE (type.isNumeric (payload));
    EXPECT_EQ (0.0, type.toDouble (payload));
    // 0.0 and -0.0 compare equal, so the line above would accept either; the sign bit tells them
    // apart.
    EXPECT_FALSE (std::signbit (type.toDouble (payload)));
    EXPECT_FALSE (type.fromDouble (payload, 9.0));
    EXPECT_FALSE (type.getFormatter (payload));
    EXPECT_FALSE (type.isPresentable (payload));
    EXPECT_EQ (nullptr, type.createViewer (payload));
    EXPECT_FALSE (type.isPrettyPrintable (payload));
    EXPECT_TRUE (type.prettyPrint (payload).isEmpty());
    EXPECT_FALSE (type.isClassifiable (payload));
    EXPECT_EQ (nullptr, type.createClassifier (payload));
    EXPECT_FALSE (type.isSearchable (payload));
    EXPECT_FALSE (type.isSerializable (payload));
    EXPECT_TRUE (type.toText (payload).isEmpty());

    EXPECT_TRUE (payload.isInt32());
    EXPECT_EQ (before, payload.getInt32());
}

TEST (TypeInstances, InstanceIsTheSameOnEveryCallAndThread)
{
    // Sized before the threads start, so that each one writes its own element without a lock. The
    // vector must not grow while they run, as that would move the elements.
    std::vector<const Type*> seen (8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = (i % 2 == 0) ? static_cast<const Type*> (&Int32Type::instance())
                                                                   : static_cast<const Type*> (&StringType::instance()); });
    // Joining makes the writes visible to this thread before they are read; destroying a thread
    // that is still joinable would end the program.
    for (auto& t : threads)
        t.join();

    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ ((i % 2 == 0) ? static_cast<const Type*> (&Int32Type::instance())
                                : static_cast<const Type*> (&StringType::instance()),
                   seen[i]);
    // Types are told apart by address, so two type classes must not share one object. The casts
    // give both pointers a common type for the comparison.
    EXPECT_NE (static_cast<const Type*> (&Int64Type::instance()), static_cast<const Type*> (&IndexType::instance()));
}

TEST (TypeComparison, TypeComparesOnlyPayloadsOfItsOwnKind)
{
    ValuePayload int16, int32, otherInt32;
    int16.setInt16 (3);
    int32.setInt32 (3);
    otherInt32.setInt32 (5);
    const auto& type = TestInt32Type::instance();

    // Both argument orders are tried because a check of just one side would let the other through.
    EXPECT_FALSE (type.canCompare (int32, int16));
    EXPECT_FALSE (type.canCompare (int16, int32));
    // Stops the test on failure, since compare reads both payloads as int32 without looking at
    // their kinds. For 3 and 5 it gives 0 - 1 = -1.
    ASSERT_TRUE (type.canCompare (int32, otherInt32));
    EXPECT_LT (type.compare (int32, otherInt32), 0);
}

// With plain < every comparison with NaN is false, so NaN would count as equal to all numbers and
// sorting would have no consistent order. compareDoubles must place it instead.
TEST (TypeComparison, DoublesOrderNaNBelowEveryNumberAndEqualToNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double a, b;
        int expected;
    };
    // NaN sits below even negative infinity, and the mirrored pairs show that swapping the
    // arguments flips the sign. The sign of a zero or of a NaN makes no difference.
    const Case cases[] = {
        { 1.0, 2.0, -1 }, { 2.0, 1.0, 1 }, { -0.0, 0.0, 0 }, { nan, nan, 0 }, { nan, -inf, -1 },
        { -inf, nan, 1 }, { nan, 0.0, -1 }, { 5.0, nan, 1 }, { -nan, nan, 0 }, { inf, inf, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ (c.expected, compareDoubles (c.a, c.b));
    }
}

TEST (PayloadOwnership, CopiedStringOutlivesItsSource)
{
    const auto& type = StringType::instance();
    ValuePayload source, copy;
    source.setPointer (new juce::String ("kept"));
    // Clones the heap string. Were the pointer shared, destroying the source would leave the copy
    // dangling.
    type.copyPayload (source, copy);
    EXPECT_NE (source.getPointer(), copy.getPointer());
    type.destroyPayload (source);
    EXPECT_TRUE (source.isNone());
    EXPECT_EQ (juce::String ("kept"), *StringType::get (copy));
    type.destroyPayload (copy);
}

TEST (PayloadOwnership, CopyableObjectsAreFreedOncePerPayload)
{
    const auto& type = LiveCountedType::instance();
    // The counters are static and are not reset here, so the total is compared with its value at
    // the start.
    const int destroyedBefore = LiveCounted::destroyed;
    ValuePayload source, copy;
    source.setPointer (new LiveCounted());
    type.copyPayload (source, copy);
    // One object came from new, the other from the copy constructor inside copyPayload; each
    // payload then frees its own.
    EXPECT_EQ (2, LiveCounted::live);
    type.destroyPayload (source);
    type.destroyPayload (copy);
    EXPECT_EQ (0, LiveCounted::live);
    EXPECT_EQ (destroyedBefore + 2, LiveCounted::destroyed);
}

TEST (PayloadOwnership, CopiedStreamSharesOneHolderUntilTheLastCopyGoes)
{
    const auto& type = InputStreamType::instance();
    // Declared before the payloads because the stream keeps a reference to it and writes to it
    // when deleted.
    int deletions = 0;
    ValuePayload first, second;
    InputStreamType::store (first, std::make_unique<CountingStream> (deletions));
    auto* holder = InputStreamType::getHolder (first);
    // getHolder lends the pointer without adding a reference, so the count stays at 1.
    EXPECT_EQ (1, holder->getReferenceCount());

    // Unlike a string, the stream is not duplicated: the second payload points to the same holder
    // and raises its count to 2.
    type.copyPayload (first, second);
    EXPECT_EQ (holder, InputStreamType::getHolder (second));
    EXPECT_EQ (2, holder->getReferenceCount());

    type.destroyPayload (first);
    EXPECT_EQ (0, deletions);
    // The holder may still be read here because the second payload keeps it alive. After the next
    // destroyPayload the pointer must not be used.
    EXPECT_EQ (1, holder->getReferenceCount());
    type.destroyPayload (second);
    EXPECT_EQ (1, deletions);
}

TEST (PayloadOwnership, BuiltinAndCustomDataPayloadsCopyTheirKindAndBits)
{
    ValuePayload source, copy;
    // All eight bytes differ and the top bit is set, so a truncated, reordered or sign-changed
    // copy would be noticed.
    source.setUint64 (0xFEDCBA9876543210ull);
    Uint64Type::instance().copyPayload (source, copy);
    EXPECT_TRUE (copy.isUint64());
    EXPECT_EQ (0xFEDCBA9876543210ull, copy.getUint64());

    // The copy still holds the uint64 from above, so this also shows that copying replaces the old
    // kind along with the data.
    source.setInt32 (-12345);
    CustomDataType::instance().copyPayload (source, copy);
    EXPECT_TRUE (copy.isInt32());
    EXPECT_EQ (-12345, copy.getInt32());

    // The source holds an int32, yet the result is none: UndefinedType drops whatever it is given.
    UndefinedType::instance().copyPayload (source, copy);
    EXPECT_TRUE (copy.isNone());
}

TEST (UndefinedType, WritesQuestionMarkForPeopleAndText)
{
    const auto& type = UndefinedType::instance();
    ValuePayload payload;
    EXPECT_TRUE (type.isSerializable (payload));
    EXPECT_TRUE (type.isPrettyPrintable (payload));
    EXPECT_EQ (juce::String ("?"), type.toText (payload));
    EXPECT_EQ (juce::String ("?"), type.prettyPrint (payload));
    EXPECT_FALSE (type.isComparable (payload));
}

// One payload passes through all the kinds, so each setter must replace what the one before it
// left. The numbers are picked to expose a wrong width or sign: 200 read as int8 would be -56, and
// -9000000000 does not fit in 32 bits. 1.5 and -2.25 are exact in binary, so equality is a fair
// check.
TEST (ValuePayload, EachKindStoresAndReadsItsOwnData)
{
    ValuePayload p;
    EXPECT_TRUE (p.isNone());
    EXPECT_FALSE (p.isSet());

    p.setBool (true);
    EXPECT_TRUE (p.isBool() && p.getBool());
    p.setInt8 (-100);
    EXPECT_TRUE (p.isInt8());
    EXPECT_EQ (-100, p.getInt8());
    p.setUint8 (200);
    EXPECT_TRUE (p.isUint8());
    EXPECT_EQ (200, p.getUint8());
    p.setInt16 (-30000);
    EXPECT_TRUE (p.isInt16());
    EXPECT_EQ (-30000, p.getInt16());
    p.setUint16 (60000);
    EXPECT_TRUE (p.isUint16());
    EXPECT_EQ (60000, p.getUint16());
    p.setInt32 (std::numeric_limits<int32_t>::min());
    EXPECT_TRUE (p.isInt32());
    EXPECT_EQ (std::numeric_limits<int32_t>::min(), p.getInt32());
    p.setUint32 (4000000000u);
    EXPECT_TRUE (p.isUint32());
    EXPECT_EQ (4000000000u, p.getUint32());
    p.setInt64 (-9000000000ll);
    EXPECT_TRUE (p.isInt64());
    EXPECT_EQ (-9000000000ll, p.getInt64());
    p.setFloat (1.5f);
    EXPECT_TRUE (p.isFloat());
    EXPECT_EQ (1.5f, p.getFloat());
    p.setDouble (-2.25);
    EXPECT_TRUE (p.isDouble());
    EXPECT_EQ (-2.25, p.getDouble());
    EXPECT_TRUE (p.isSet());

    // A narrow kind clears the bytes it does not use.
    p.setUint64 (~0ull);
    p.setUint8 (1);
    // Reads eight bytes after a one-byte write. Stale bytes would give 0xFFFFFFFFFFFFFF01 on a
    // little-endian machine.
    EXPECT_EQ (1u, p.getUint64());

    p.clear();
    EXPECT_TRUE (p.isNone());
}

TEST (ValuePayload, DataPointerDependsOnKind)
{
    ValuePayload p;
    EXPECT_EQ (nullptr, p.getDataPointer());
    int target = 0;
    // The target lives on the stack, which is fine as no type's destroyPayload ever sees this
    // payload.
    p.setPointer (&target);
    EXPECT_TRUE (p.isPointer());
    EXPECT_EQ (&target, p.getDataPointer());
    p.setInt16 (4);
    // For a pointer kind the result is the stored pointer; for a number it leads to the number
    // itself, and for none it is null.
    const void* inlineData = p.getDataPointer();
    EXPECT_NE (nullptr, inlineData);
    EXPECT_EQ (4, *static_cast<const int16_t*> (inlineData));
}

TEST (ValuePayload, SwapExchangesKindAndData)
{
    // An eight-byte and a two-byte kind, so the swap has to carry the full data and the kind
    // together.
    ValuePayload a, b;
    a.setDouble (0.5);
    b.setInt16 (-7);
    a.swap (b);
    EXPECT_TRUE (a.isInt16());
    EXPECT_EQ (-7, a.getInt16());
    EXPECT_TRUE (b.isDouble());
    EXPECT_EQ (0.5, b.getDouble());
}
