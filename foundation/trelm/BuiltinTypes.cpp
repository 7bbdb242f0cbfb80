/*
 * Implements the undefined, boolean, id and index types and the number handling that numeric types
 * share. The type objects hold no value themselves: a value lives in a ValuePayload, which the
 * methods read or fill. toText and parse are counterparts, with parse taking its tokens from a
 * TokenStream fed by ValueScanner kinds. It peeks before it consumes, so a text of the wrong kind
 * stays for another reader. The templates in detail are defined here and instantiated at the end
 * for a fixed list of number types.
 */
#include "foundation/trelm/BuiltinTypes.h"

#include "foundation/text/NumberFormatter.h"
#include "foundation/text/NumberText.h"
#include "foundation/text/TextSearch.h"
#include "foundation/text/TokenStream.h"
#include "foundation/text/ValueScanner.h"
#include "foundation/trelm/NumericRange.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <optional>

namespace trelm
{
// The local static is built on the first call, in a thread-safe way, so other static objects may
// call this during their own construction. Types are compared by address, which works because this
// one object is shared.
const UndefinedType& UndefinedType::instance()
{
    static const UndefinedType type;
    return type;
}

// There is no content to copy, so the source is ignored and the destination is just reset.
void UndefinedType::copyPayload (const ValuePayload&, ValuePayload& destination) const
{
    destination.clear();
}

void UndefinedType::destroyPayload (ValuePayload& payload) const
{
    payload.clear();
}

bool UndefinedType::isPrettyPrintable (const ValuePayload&) const { return true; }
juce::String UndefinedType::prettyPrint (const ValuePayload&) const { return "?"; }
bool UndefinedType::isSerializable (const ValuePayload&) const { return true; }
juce::String UndefinedType::toText (const ValuePayload&) const { return "?"; }
// The "?" written by toText is not accepted back: parse refuses any input and leaves the tokens
// alone.
bool UndefinedType::parse (ValuePayload&, TokenStream&) const { return false; }

// Defines instance() in the same way as UndefinedType above. A type listed below needs nothing
// else for its shared object, and the macro is removed again after the list.
#define TRELM_TYPE_INSTANCE(Class)          \
    const Class& Class::instance()          \
    {                                       \
        static const Class type;            \
        return type;                        \
    }

TRELM_TYPE_INSTANCE (BoolType)
TRELM_TYPE_INSTANCE (PrettyBoolType)
TRELM_TYPE_INSTANCE (PrettyBoolSelectorType)
TRELM_TYPE_INSTANCE (Int8Type)
TRELM_TYPE_INSTANCE (Uint8Type)
TRELM_TYPE_INSTANCE (Int16Type)
TRELM_TYPE_INSTANCE (Uint16Type)
TRELM_TYPE_INSTANCE (Int32Type)
TRELM_TYPE_INSTANCE (Uint32Type)
TRELM_TYPE_INSTANCE (Int64Type)
TRELM_TYPE_INSTANCE (Uint64Type)
TRELM_TYPE_INSTANCE (FloatType)
TRELM_TYPE_INSTANCE (DoubleType)
TRELM_TYPE_INSTANCE (IdType)
TRELM_TYPE_INSTANCE (IndexType)

#undef TRELM_TYPE_INSTANCE

bool BoolType::isEnumerable (const ValuePayload&) const { return true; }
Index BoolType::getCount (const ValuePayload&) const { return Index (2); }
Index BoolType::indexOf (const ValuePayload& payload) const { return Index (payload.getBool() ? 1 : 0); }
// Index 0 is false and 1 is true, matching indexOf. Any other index also gives true, so an index
// of 5 reads back as 1.
void BoolType::setIndex (ValuePayload& payload, Index index) const { payload.setBool (index.getValue() != 0); }

bool BoolType::isLogic (const ValuePayload&) const { return true; }
bool BoolType::getLogic (const ValuePayload& payload) const { return payload.getBool(); }
void BoolType::setLogic (ValuePayload& payload, bool value) const { payload.setBool (value); }

bool BoolType::isPrettyPrintable (const ValuePayload&) const { return true; }
juce::String BoolType::prettyPrint (const ValuePayload& payload) const { return toText (payload); }

// These words are for display only; BoolType::parse knows just the true and false tokens.
juce::String PrettyBoolSelectorType::prettyPrint (const ValuePayload& payload) const
{
    return payload.getBool() ? "Yes" : "No";
}

juce::String BoolType::toText (const ValuePayload& payload) const
{
    return payload.getBool() ? "true" : "false";
}

bool BoolType::parse (ValuePayload& payload, TokenStream& tokens) const
{
    const int kind = tokens.peek();
    if (kind != ValueScanner::trueWord && kind != ValueScanner::falseWord)
        return false;

    juce::String text;
    // next must be called to remove the token, although its text is not needed. The kind was saved
    // beforehand, because a peek after this would describe the following token.
    tokens.next (text);
    payload.setBool (kind == ValueScanner::trueWord);
    return true;
}

namespace
{
/** Consumes the "@" or "#" and the integer after it, or nothing. */
std::optional<uint64_t> readPrefixedInteger (TokenStream& tokens, int prefixKind)
{
    // Both tokens are checked before either is taken. With "# x" the prefix fits but the second
    // token does not, and the "#" stays in the stream.
    if (tokens.peek (1) != prefixKind || tokens.peek (2) != ValueScanner::integer)
        return std::nullopt;

    juce::String text;
    tokens.next (text);
    // Overwrites the prefix with the digits, which are what gets converted.
    tokens.next (text);
    return numbertext::readIntegerBits (text);
}
} // namespace

juce::String IdType::toText (const ValuePayload& payload) const
{
    // Ids are written unsigned and indexes signed: the same 64 bits appear as
    // "@18446744073709551615" or as "#-1".
    return "@" + juce::String (payload.getUint64());
}

bool IdType::parse (ValuePayload& payload, TokenStream& tokens) const
{
    const auto bits = readPrefixedInteger (tokens, ValueScanner::at);
    if (! bits)
        return false;
    payload.setUint64 (*bits);
    return true;
}

juce::String IndexType::toText (const ValuePayload& payload) const
{
    return "#" + juce::String (payload.getInt64());
}

bool IndexType::parse (ValuePayload& payload, TokenStream& tokens) const
{
    const auto bits = readPrefixedInteger (tokens, ValueScanner::hash);
    if (! bits)
        return false;
    // The bits come back unsigned; for "#-1" they are 2^64 - 1, and the cast turns them into -1
    // again.
    payload.setInt64 (static_cast<int64_t> (*bits));
    return true;
}

namespace detail
{
// Display text of a number, empty when there is nothing to show. The range test is strict, so a
// value equal to either limit prints nothing. It is written as a negated "inside" test because
// comparisons with NaN are false, which sends NaN to the empty result too. A type without a
// formatter also gives an empty text.
juce::String prettyPrintNumber (const Type& type, const ValuePayload& payload)
{
    NumericRange range;
    type.getRange (payload, range);
    const double x = type.toDouble (payload);

    // The limits are the extremes of the type, which stand for "no value" and so
    // print as nothing.
    if (! (x > range.range.left.value && x < range.range.right.value))
        return {};

    const auto formatter = type.getFormatter (payload);
    return formatter ? formatter->format (x) : juce::String();
}

// Searches the displayed text, not the stored number, so a value that prints as nothing is matched
// as an empty string.
bool matchesPrettyPrint (const Type& type, const ValuePayload& payload, const TextSearch& search)
{
    return matches (search, type.prettyPrint (payload));
}

OwnedPointer<NumberFormatter> makeDecimalFormatter (int decimals)
{
    return OwnedPointer<NumberFormatter> (new DecimalNumberFormatter (decimals, {}, false));
}

// Callers supply only the limits; origin 0 and step 0.01 are common to the types that use this.
void setRange (NumericRange& range, double lowest, double highest)
{
    range.origin = 0.0;
    range.step = 0.01;
    range.range = Range<double> (lowest, true, highest, true);
}

// Integers are widened to 64 bits of their own signedness first. An int8_t is thereby written as a
// number and not as a character, and the highest uint64_t does not turn negative.
template <typename T>
juce::String numberToText (T value)
{
    if constexpr (std::is_floating_point_v<T>)
        return numbertext::shortest (value);
    else if constexpr (std::is_signed_v<T>)
        return juce::String (static_cast<juce::int64> (value));
    else
        return juce::String (static_cast<juce::uint64> (value));
}

namespace
{
/** A real written as "nan", "inf" or "-inf": consumes the one or two tokens. */
std::optional<double> readNonNumber (TokenStream& tokens)
{
    juce::String text;
    switch (tokens.peek (1))
    {
        case ValueScanner::notANumber:
            tokens.next (text);
            return std::nan ("");
        case ValueScanner::infinity:
            tokens.next (text);
            return std::numeric_limits<double>::infinity();
        // A minus counts only together with an infinity behind it. For "- 5" nothing is taken, and
        // the caller then refuses the minus itself.
        case ValueScanner::minus:
            if (tokens.peek (2) != ValueScanner::infinity)
                return std::nullopt;
            tokens.next (text);
            tokens.next (text);
            return -std::numeric_limits<double>::infinity();
        default:
            return std::nullopt;
    }
}

// Special values are tried first, since they are not number tokens. After that exactly one literal
// is taken or the stream is left as it was.
template <typename T>
bool parseReal (ValuePayload& payload, TokenStream& tokens)
{
    if (const auto special = readNonNumber (tokens))
    {
        payload.set<T> (static_cast<T> (*special));
        return true;
    }

    // The float type keeps to decimal literals; the double type also takes integer
    // literals, read whole (64-bit and beyond, rounded once), not as 32-bit numbers.
    const int kind = tokens.peek();
    // "5" is therefore valid for a double but refused for a float, which needs "5.0".
    const bool accepted = kind == ValueScanner::decimal || (std::is_same_v<T, double> && kind == ValueScanner::integer);
    if (! accepted)
        return false;

    juce::String text;
    tokens.next (text);
    // Each type has its own reader, so a float is converted from the text directly and not
    // narrowed here from a double.
    std::optional<T> value;
    if constexpr (std::is_same_v<T, float>)
        value = numbertext::readFloat (text);
    else
        value = numbertext::readDouble (text);
    payload.set<T> (value.value_or (T (0)));
    return true;
}
} // namespace

// Shared parse of the numeric types. Integers accept a single integer token, so "2.5" is refused
// for them and not truncated.
template <typename T>
bool parseNumber (ValuePayload& payload, TokenStream& tokens)
{
    if constexpr (std::is_floating_point_v<T>)
        return parseReal<T> (payload, tokens);
    else
    {
        if (tokens.peek() != ValueScanner::integer)
            return false;

        juce::String text;
        // Too large a number is not an error: 300 read as uint8_t becomes 300 - 256 = 44, and 200
        // read as int8_t becomes -56.
        tokens.next (text);
        // Only the low bits that fit the type are kept.
        payload.set<T> (static_cast<T> (numbertext::readIntegerBits (text).value_or (0)));
        return true;
    }
}

namespace
{
// Truncation toward zero that stays defined for every real: NaN gives 0 and values
// beyond the target's limits give the nearest limit, where a plain cast would be
// undefined behaviour.
template <typename Int>
Int truncateToward0 (double x) noexcept
{
    // NaN has to go first. Both limit tests below are false for it, and it would reach the cast.
    if (std::isnan (x))
        return 0;
    // The lowest value is 0 or a power of two with a minus, so it is exact as a double. The
    // highest 64-bit values are not, hence the detour through half of them: for int32_t,
    // 2147483647 / 2 + 1 = 1073741824, and doubled that is 2147483648. Anything below it truncates
    // to a value that fits.
    constexpr double lowest = static_cast<double> (std::numeric_limits<Int>::lowest());
    // 2^(bits) exactly: the first value above the highest one.
    constexpr double aboveHighest = static_cast<double> (std::numeric_limits<Int>::max() / 2 + 1) * 2.0;
    if (x <= lowest)
        return std::numeric_limits<Int>::lowest();
    if (x >= aboveHighest)
        return std::numeric_limits<Int>::max();
    // Reached only with x strictly between the two limits, where the cast is defined.
    return static_cast<Int> (x);
}
} // namespace

template <typename T>
T fromReal (double x) noexcept
{
    if constexpr (std::is_floating_point_v<T>)
        return static_cast<T> (x);
    else if constexpr (sizeof (T) < 4 || std::is_same_v<T, int32_t>)
        return static_cast<T> (truncateToward0<int32_t> (x));
    else if constexpr (std::is_same_v<T, uint32_t>)
        return static_cast<uint32_t> (truncateToward0<int64_t> (x));
    else if constexpr (std::is_same_v<T, int64_t>)
        return truncateToward0<int64_t> (x);
    else
        return x < 0.0 ? static_cast<uint64_t> (truncateToward0<int64_t> (x)) : truncateToward0<uint64_t> (x);
}

// The template bodies are visible only in this source file, so other files can link only against
// the types instantiated here. A new number type needs its own line in the list.
#define TRELM_NUMERIC_OPERATIONS(T)                                      \
    template juce::String numberToText<T> (T);                           \
    template bool parseNumber<T> (ValuePayload&, TokenStream&);          \
    template T fromReal<T> (double) noexcept;

TRELM_NUMERIC_OPERATIONS (int8_t)
TRELM_NUMERIC_OPERATIONS (uint8_t)
TRELM_NUMERIC_OPERATIONS (int16_t)
TRELM_NUMERIC_OPERATIONS (uint16_t)
TRELM_NUMERIC_OPERATIONS (int32_t)
TRELM_NUMERIC_OPERATIONS (uint32_t)
TRELM_NUMERIC_OPERATIONS (int64_t)
TRELM_NUMERIC_OPERATIONS (uint64_t)
TRELM_NUMERIC_OPERATIONS (float)
TRELM_NUMERIC_OPERATIONS (double)

#undef TRELM_NUMERIC_OPERATIONS
} // namespace detail
} // namespace trelm
