/*
 * Keeps one typed value as a type index, a payload union and an optional heap text, and converts
 * it to and from text. The index tells which union member to use, and the setters change it
 * through `becomeType` before they write the payload. Work that differs by type goes through
 * `getTypeObject` to stateless objects shared by all values; these store what they read through
 * the value's setters, so clamping holds for text input too. Reading offers one token stream to
 * the type objects in turn, and each looks ahead before it takes its first token.
 */
#include "control/values/ControlValue.h"

#include "control/addresses/ControlScanner.h"
#include "foundation/core/ClampInt64.h"
#include "foundation/text/NumberText.h"
#include "foundation/text/TextHelpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace control
{
namespace
{
int compareDoubles (double a, double b) noexcept
{
    // Unordered numbers (NaN) compare equal, as the payload order asks.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Compares instead of subtracting, since a difference can overflow: for the lowest 32-bit integer
// against 1 this gives -1, where a - b would not fit.
template <typename T>
int compareNumbers (T a, T b) noexcept
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool isNumberToken (int kind)
{
    return kind == RealToken || kind == InfinityToken || kind == NegativeInfinityToken || kind == NotANumberToken;
}

// Takes a token only after its kind has been checked, so a refusal for the wrong kind leaves the
// stream where it was. Integer tokens are refused, which is why written numbers need their decimal
// point.
bool readReal (ControlTokens& tokens, double& number)
{
    if (! isNumberToken (tokens.peek()))
        return false;
    juce::String text;
    tokens.next (text);
    return parseControlNumber (text, number);
}

// Takes nothing from the stream when the next token is neither word, so the caller can try another
// form at the same place. `readPitchBend` relies on this to go on to its integer form.
bool readFlag (ControlTokens& tokens, bool& flag)
{
    const int kind = tokens.peek();
    if (kind != TrueToken && kind != FalseToken)
        return false;
    tokens.next();
    flag = kind == TrueToken;
    return true;
}

/** The pitch bend: "false" and "true" for 0 and 1 (the form older texts hold
    for every value), the decimal number for any other. */
bool readPitchBend (ControlTokens& tokens, int32_t& pitchBend)
{
    bool flag = false;
    if (readFlag (tokens, flag))
    {
        pitchBend = flag ? 1 : 0;
        return true;
    }
    if (tokens.peek() != IntegerToken)
        return false;
    juce::String text;
    tokens.next (text);
    const auto number = text.getLargeIntValue();
    // Checked in 64 bits before the narrowing cast, so 2147483648 is refused instead of turning
    // into -2147483648. The Integer reader saturates such numbers instead.
    if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
        return false;
    pitchBend = (int32_t) number;
    return true;
}

juce::String quote (const juce::String& text)
{
    return kelt::quote (text, '"', '\\');
}

// The token must still have its opening quote, which is skipped unseen. A quote ends the text only
// as the last character, and a backslash makes the next character literal before it can be tested
// as a quote: "a\"b" yields a, then the escaped quote, then b.
juce::String unquote (const juce::String& token)
{
    juce::String result;
    auto p = token.getCharPointer();
    ++p;
    for (;;)
    {
        auto c = p.getAndAdvance();
        if (c == 0 || (c == '"' && *p == 0))
            break;
        if (c == '\\')
            c = p.getAndAdvance();
        result += juce::String::charToString (c);
    }
    return result;
}
} // namespace

// Numbers without digits are handled first, because the decimal point added below would spoil
// their spelling. The text for all others is the shortest one that `parseControlNumber` turns back
// into the same double.
juce::String formatControlNumber (double number)
{
    // The spellings the control scanner reads for the numbers without digits.
    if (std::isnan (number))
        return "nan";
    if (std::isinf (number))
        return number < 0 ? "-inf" : "inf";

    auto text = trelm::numbertext::shortestDigits (number).toStdString();

    // A real-number token needs a decimal point, before any exponent.
    if (text.find ('.') == std::string::npos)
    {
        // The point goes before the exponent or, without one, at the end: "5" becomes "5.0" and
        // "1e-07" becomes "1.0e-07". Text that already has a point, such as "0.05", skips this
        // step.
        const auto exponent = text.find ('e');
        text.insert (exponent == std::string::npos ? text.size() : exponent, ".0");
    }
    return juce::String (text);
}

// `std::from_chars` ignores the locale and also reads "inf", "-inf" and "nan". The end pointer
// must reach the end of the text, so "1.5x" fails although 1.5 was parsed, and `number` is written
// only on success.
bool parseControlNumber (const juce::String& text, double& number)
{
    const auto utf8 = text.toStdString();
    double parsed = 0.0;
    const auto result = std::from_chars (utf8.data(), utf8.data() + utf8.size(), parsed);
    if (result.ec != std::errc() || result.ptr != utf8.data() + utf8.size())
        return false;
    number = parsed;
    return true;
}

//==============================================================================
class ControlValue::Type
{
public:
    virtual ~Type() = default;
    virtual void write (const ControlValue& value, juce::String& out) const = 0;
    /** Reads the payload; false, with the value unchanged, when the text is not of this type. */
    virtual bool read (ControlTokens& tokens, ControlValue& value) const = 0;
    // Negative, zero or positive for a before, equal to or after b. Both values must already be of
    // this type, because the payload is read without a check; the comparison operators of
    // ControlValue test that first.
    virtual int compare (const ControlValue& a, const ControlValue& b) const = 0;
    virtual bool hasDefault() const { return false; }
    // The do-nothing defaults here and below let ControlValue call `reset`, `setLowest` and
    // `setHighest` on any type without asking first. A type that overrides one of them should
    // report it through `hasDefault` or `hasRange`.
    virtual void reset (ControlValue&) const {}
    virtual bool hasRange() const { return false; }
    virtual void setLowest (ControlValue&) const {}
    virtual void setHighest (ControlValue&) const {}
};

// Base of the types with both a default and a range. A subclass has to override `reset`,
// `setLowest` and `setHighest` to match, or the empty versions of Type stay in force. Scratch and
// String have a default but no range, so they derive from Type directly.
class ControlValue::ValueType : public Type
{
public:
    bool hasDefault() const override { return true; }
    bool hasRange() const override { return true; }
};

class ControlValue::TriggerType final : public Type
{
public:
    void write (const ControlValue&, juce::String& out) const override { out << "."; }

    bool read (ControlTokens& tokens, ControlValue& value) const override
    {
        if (! tokens.accept (DotToken))
            return false;
        value.setTrigger();
        return true;
    }

    int compare (const ControlValue&, const ControlValue&) const override { return 0; }
};

class ControlValue::LogicType final : public ValueType
{
public:
    void write (const ControlValue& value, juce::String& out) const override { out << (value.getLogic() ? "true" : "false"); }

    bool read (ControlTokens& tokens, ControlValue& value) const override
    {
        bool flag = false;
        if (! readFlag (tokens, flag))
            return false;
        value.setLogic (flag);
        return true;
    }

    // The flags are compared as integers, which puts false before true.
    int compare (const ControlValue& a, const ControlValue& b) const override { return compareNumbers<int> (a.getLogic(), b.getLogic()); }
    void reset (ControlValue& value) const override { value.setLogic (false); }
    void setLowest (ControlValue& value) const override { value.setLogic (false); }
    void setHighest (ControlValue& value) const override { value.setLogic (true); }
};

/** Integer and Modifier: 32-bit numbers that differ only in their text form. */
class IntegerLikeType : public ControlValue::ValueType
{
public:
    explicit IntegerLikeType (bool isModifierType) : modifierType (isModifierType) {}

    void write (const ControlValue& value, juce::String& out) const override
    {
        if (modifierType)
            out << "mod(" << value.getModifier() << ")";
        else
            out << value.getInteger();
    }

    bool read (ControlTokens& tokens, ControlValue& value) const override
    {
        // The whole "mod ( n )" shape is checked by looking ahead before anything is taken. A
        // partial match therefore leaves the stream untouched for the types tried later.
        if (modifierType && ! (tokens.peek (1) == ModToken && tokens.peek (2) == OpenParenToken
                               && tokens.peek (3) == IntegerToken && tokens.peek (4) == CloseParenToken))
            return false;
        if (! modifierType && tokens.peek() != IntegerToken)
            return false;

        if (modifierType)
        {
            // Skips "mod" and the opening parenthesis; the closing one is skipped after the
            // number.
            tokens.next();
            tokens.next();
        }
        juce::String text;
        tokens.next (text);
        if (modifierType)
            tokens.next();

        // Out-of-range numbers saturate instead of wrapping into another value.
        const auto digits = text.trimCharactersAtStart ("-");
        // Eighteen digits always fit in 64 bits, so only longer texts are replaced by a 64-bit
        // limit, by sign, before parsing could overflow. The clamp then narrows to 32 bits:
        // 3000000000 has ten digits, is parsed as it is and ends as 2147483647.
        const int64_t number = digits.length() > 18 ? (text.startsWithChar ('-') ? std::numeric_limits<int64_t>::min()
                                                                                  : std::numeric_limits<int64_t>::max())
                                                    : text.getLargeIntValue();
        set (value, static_cast<int32_t> (core::clampInt64 (std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), number)));
        return true;
    }

    // `getInteger` serves Modifier values as well, since both types keep their number in the same
    // payload member.
    int compare (const ControlValue& a, const ControlValue& b) const override { return compareNumbers (a.getInteger(), b.getInteger()); }
    void reset (ControlValue& value) const override { set (value, 0); }
    void setLowest (ControlValue& value) const override { set (value, std::numeric_limits<int32_t>::min()); }
    void setHighest (ControlValue& value) const override { set (value, std::numeric_limits<int32_t>::max()); }

private:
    // Picks the setter by type, so that reading, resetting and the range calls also give the value
    // the right type index.
    void set (ControlValue& value, int32_t number) const
    {
        if (modifierType)
            value.setModifier (number);
        else
            value.setInteger (number);
    }

    bool modifierType;
};

class ControlValue::IntegerType final : public IntegerLikeType
{
public:
    IntegerType() : IntegerLikeType (false) {}
};

class ControlValue::ModifierType final : public IntegerLikeType
{
public:
    ModifierType() : IntegerLikeType (true) {}
};

/** Normal, Polar and Real: 64-bit floats with their own brackets and range. */
class NumberType : public ControlValue::ValueType
{
public:
    // A token of 0 means that the type has no bracket on that side, as for Real; the text for it
    // is then empty. The bracket strings are kept as pointers, so they must outlive the object, as
    // literals do.
    NumberType (int32_t typeIndex, int openToken, const char* openText, int closeToken, const char* closeText, double low, double high)
        : index (typeIndex), open (openToken), close (closeToken), openString (openText), closeString (closeText), lowest (low), highest (high)
    {
    }

    void write (const ControlValue& value, juce::String& out) const override
    {
        // `getReal` reads the number of Normal and Polar values too, because all three share one
        // payload member.
        out << openString << formatControlNumber (value.getReal()) << closeString;
    }

    bool read (ControlTokens& tokens, ControlValue& value) const override
    {
        // Position of the number in the lookahead: second after an opening bracket, first without
        // one. For ".[0.5]" the tokens at 1, 2 and 3 must be the bracket, the number and the
        // closing bracket, and only then is any of them taken.
        const int first = open != 0 ? 2 : 1;
        if ((open != 0 && tokens.peek (1) != open) || ! isNumberToken (tokens.peek (first)) || (close != 0 && tokens.peek (first + 1) != close))
            return false;
        if (open != 0)
            tokens.next();
        double number = 0.0;
        if (! readReal (tokens, number))
            return false;
        if (close != 0)
            tokens.next();
        set (value, number);
        return true;
    }

    int compare (const ControlValue& a, const ControlValue& b) const override { return compareDoubles (a.getReal(), b.getReal()); }
    void reset (ControlValue& value) const override { set (value, 0.0); }
    void setLowest (ControlValue& value) const override { set (value, lowest); }
    void setHighest (ControlValue& value) const override { set (value, highest); }

private:
    // Goes through the public setters for their clamping, so ".[1.5]" is read as 1.5 and stored as
    // the Normal value 1.0.
    void set (ControlValue& value, double number) const
    {
        if (index == ControlValue::Normal)
            value.setNormal (number);
        else if (index == ControlValue::Polar)
            value.setPolar (number);
        else
            value.setReal (number);
    }

    int32_t index;
    int open, close;
    const char* openString;
    const char* closeString;
    double lowest, highest;
};

class ControlValue::NormalType final : public NumberType
{
public:
    NormalType() : NumberType (Normal, DotBracketToken, ".[", CloseBracketToken, "]", 0.0, 1.0) {}
};

class ControlValue::PolarType final : public NumberType
{
public:
    PolarType() : NumberType (Polar, DotBraceToken, ".{", CloseBraceToken, "}", -1.0, 1.0) {}
};

class ControlValue::RealType final : public NumberType
{
public:
    // `lowest()` is the most negative double; `min()` would be the smallest positive normal one
    // and no lower bound.
    RealType() : NumberType (Real, 0, "", 0, "", std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max()) {}
};

class ControlValue::ScratchType final : public Type
{
public:
    void write (const ControlValue& value, juce::String& out) const override
    {
        const auto s = value.getScratch();
        auto flag = [] (bool on) { return on ? "true" : "false"; };
        // The order of the fields is fixed by the text form and differs from the order of the
        // struct's members: speed comes before position and time stamp. `read` takes the fields in
        // this same order, so the two have to change together.
        out << "~{ " << flag (s.touch) << " " << flag (s.move) << " " << flag (s.usePosition) << " "
            << formatControlNumber (s.speed) << " " << formatControlNumber (s.position) << " "
            << formatControlNumber (s.timeStamp) << " ";
        if (s.pitchBend == 0 || s.pitchBend == 1)
            out << flag (s.pitchBend != 0);
        else
            out << s.pitchBend;
        out << " }";
    }

    bool read (ControlTokens& tokens, ControlValue& value) const override
    {
        if (tokens.peek (1) != TildeToken || tokens.peek (2) != OpenBraceToken)
            return false;
        tokens.next();
        tokens.next();

        // Fields are collected in a local record and stored only after the closing brace, so an
        // incomplete text never leaves a half-filled value. A missing pitch bend keeps the
        // record's default of 0.
        Scratch s;
        if (! (readFlag (tokens, s.touch) && readFlag (tokens, s.move) && readFlag (tokens, s.usePosition)
               && readReal (tokens, s.speed) && readReal (tokens, s.position) && readReal (tokens, s.timeStamp)))
            return false;
        // The pitch bend is optional, so texts without it still read.
        readPitchBend (tokens, s.pitchBend);
        if (! tokens.accept (CloseBraceToken))
            return false;
        value.setScratch (s);
        return true;
    }

    // The time stamp decides first, so records sort by time, and the later fields only break ties.
    // Pitch bend takes no part: two records that differ in nothing else compare equal.
    int compare (const ControlValue& a, const ControlValue& b) const override
    {
        const auto x = a.getScratch(), y = b.getScratch();
        if (const int c = compareDoubles (x.timeStamp, y.timeStamp)) return c;
        if (const int c = compareDoubles (x.position, y.position)) return c;
        if (const int c = compareDoubles (x.speed, y.speed)) return c;
        if (const int c = compareNumbers<int> (x.usePosition, y.usePosition)) return c;
        if (const int c = compareNumbers<int> (x.move, y.move)) return c;
        return compareNumbers<int> (x.touch, y.touch);
    }

    bool hasDefault() const override { return true; }
    void reset (ControlValue& value) const override { value.setScratch (Scratch()); }
};

class ControlValue::StringType final : public Type
{
public:
    void write (const ControlValue& value, juce::String& out) const override
    {
        // A String value without text writes nothing, while one holding an empty text writes a
        // pair of quotes. That keeps the two apart when a state is read back.
        if (value.hasText())
            out << quote (value.getString());
    }

    bool read (ControlTokens& tokens, ControlValue& value) const override
    {
        if (tokens.peek() != QuotedStringToken)
            return false;
        juce::String text;
        tokens.next (text);
        value.setString (unquote (text));
        return true;
    }

    int compare (const ControlValue& a, const ControlValue& b) const override
    {
        // A value with text sorts before one without, and two without are equal. An empty text
        // still counts as text here.
        if (a.hasText() != b.hasText())
            return a.hasText() ? -1 : 1;
        if (! a.hasText())
            return 0;
        const int c = a.getString().compare (b.getString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }

    bool hasDefault() const override { return true; }
    void reset (ControlValue& value) const override
    {
        // `becomeType` keeps the text when the new type is String, so the text has to be dropped
        // separately.
        value.becomeType (String);
        value.dropText();
    }
};

//==============================================================================
const ControlValue::Type& ControlValue::getTypeObject (int32_t index)
{
    static const TriggerType trigger;
    static const LogicType logic;
    static const IntegerType integer;
    static const NormalType normal;
    static const PolarType polar;
    static const RealType real;
    static const ScratchType scratch;
    static const StringType string;
    static const ModifierType modifier;
    // The order must match TypeIndex, since the index is used directly as the position; the names
    // in `typeName` follow the same order. A new type needs an entry in both and a higher
    // `numTypes`.
    static const Type* const table[] = { &trigger, &logic, &integer, &normal, &polar, &real, &scratch, &string, &modifier };
    jassert (isValidTypeIndex (index));
    // An index outside the table falls back to the Trigger object in builds where the assertion is
    // compiled out, so the lookup stays within bounds.
    return *table[isValidTypeIndex (index) ? index : 0];
}

const char* ControlValue::typeName (int32_t index) noexcept
{
    static const char* const names[] = { "Trigger", "Logic", "Integer", "Normal", "Polar", "Real", "Scratch", "String", "Modifier" };
    return isValidTypeIndex (index) ? names[index] : "none";
}

// An invalid index leaves the value untyped. The type is set before `reset` because Trigger's
// `reset` does nothing and would not set it.
ControlValue::ControlValue (int32_t typeIndex)
{
    if (! isValidTypeIndex (typeIndex))
        return;
    type = typeIndex;
    getTypeObject (type).reset (*this);
}

// Copying a juce::String only shares its reference-counted buffer, so the text is rebuilt from its
// bytes to give each value its own. Unlike assignment, this takes over an untyped source as it is.
ControlValue::ControlValue (const ControlValue& other) : type (other.type), payload (other.payload)
{
    if (other.text != nullptr)
        text = std::make_unique<juce::String> (juce::String::fromUTF8 (other.text->toRawUTF8()));
}

// Code that must take over a missing type has to call `clear` on the target first, as ControlState
// does.
ControlValue& ControlValue::operator= (const ControlValue& other)
{
    // A value without a type changes nothing, so copies of it stay untyped too.
    if (this == &other || other.isNone())
        return *this;
    type = other.type;
    payload = other.payload;
    if (other.text != nullptr)
        text = std::make_unique<juce::String> (juce::String::fromUTF8 (other.text->toRawUTF8()));
    else
        text.reset();
    return *this;
}

ControlValue::~ControlValue() = default;

// Each factory starts untyped and goes through the matching setter, so the setters' rules apply:
// `normal (1.5)` holds 1.0.
ControlValue ControlValue::trigger() { ControlValue v; v.setTrigger(); return v; }
ControlValue ControlValue::logic (bool value) { ControlValue v; v.setLogic (value); return v; }
ControlValue ControlValue::integer (int32_t value) { ControlValue v; v.setInteger (value); return v; }
ControlValue ControlValue::normal (double value) { ControlValue v; v.setNormal (value); return v; }
ControlValue ControlValue::polar (double value) { ControlValue v; v.setPolar (value); return v; }
ControlValue ControlValue::real (double value) { ControlValue v; v.setReal (value); return v; }
ControlValue ControlValue::scratch (const Scratch& value) { ControlValue v; v.setScratch (value); return v; }
ControlValue ControlValue::string (const juce::String& value) { ControlValue v; v.setString (value); return v; }
ControlValue ControlValue::modifier (int32_t value) { ControlValue v; v.setModifier (value); return v; }

juce::String ControlValue::getString() const
{
    return text != nullptr ? *text : juce::String();
}

// Frees the text when the value stops being a String, which keeps the rule that only String values
// hold one. The payload is left to the caller, which has to write the member that fits the new
// type.
void ControlValue::becomeType (int32_t newType)
{
    if (newType != String)
        dropText();
    type = newType;
}

void ControlValue::dropText() noexcept
{
    text.reset();
}

void ControlValue::setTrigger() { becomeType (Trigger); payload.scratch = {}; }
void ControlValue::setLogic (bool value) { becomeType (Logic); payload.logic = value; }
void ControlValue::setInteger (int32_t value) { becomeType (Integer); payload.integer = value; }
void ControlValue::setModifier (int32_t value) { becomeType (Modifier); payload.integer = value; }
void ControlValue::setNormal (double value) { becomeType (Normal); payload.number = std::clamp (value, 0.0, 1.0); }
void ControlValue::setPolar (double value) { becomeType (Polar); payload.number = std::clamp (value, -1.0, 1.0); }
void ControlValue::setReal (double value) { becomeType (Real); payload.number = value; }
void ControlValue::setScratch (const Scratch& value) { becomeType (ScratchValue); payload.scratch = value; }

// The new text is built from the bytes, not shared with the caller's string, and replaces the old
// one only once it is complete.
void ControlValue::setString (const juce::String& value)
{
    becomeType (String);
    text = std::make_unique<juce::String> (juce::String::fromUTF8 (value.toRawUTF8()));
}

// The payload keeps its old bytes; with no type set, comparing and writing do not look at them.
void ControlValue::clear() noexcept
{
    type = NoType;
    dropText();
}

void ControlValue::reset()
{
    if (hasType())
        getTypeObject (type).reset (*this);
}

void ControlValue::setLowest()
{
    if (hasType())
        getTypeObject (type).setLowest (*this);
}

void ControlValue::setHighest()
{
    if (hasType())
        getTypeObject (type).setHighest (*this);
}

// Values of different types are never equal, even with the same number: Integer 1 differs from
// Modifier 1. Two untyped values are equal, and the test for that comes first because -1 is no
// valid table index.
bool ControlValue::operator== (const ControlValue& other) const
{
    if (type != other.type)
        return false;
    return isNone() || getTypeObject (type).compare (*this, other) == 0;
}

// Orders by type index first, so untyped values (-1) come before all others and a payload is
// compared only with one of its own type.
bool ControlValue::operator< (const ControlValue& other) const
{
    if (type != other.type)
        return type < other.type;
    return hasType() && getTypeObject (type).compare (*this, other) < 0;
}

juce::String ControlValue::toString() const
{
    if (isNone())
        return "nil";
    juce::String out;
    getTypeObject (type).write (*this, out);
    return out;
}

bool ControlValue::fromString (const juce::String& textToRead)
{
    ControlTokens tokens (textToRead);
    return read (tokens);
}

bool ControlValue::read (ControlTokens& tokens)
{
    if (tokens.accept (NilToken))
    {
        // Clears directly, because assigning an untyped value would leave the old one in place.
        clear();
        return true;
    }

    // Modifier comes before the String fallback, which succeeds on any text.
    static const int32_t order[] = { Trigger, Logic, Integer, Normal, Polar, Real, ScratchValue, Modifier, String };
    // The first type that accepts the tokens wins and has then already stored its value. When none
    // does, the result is still true and the caller sees its old value, so callers that need to
    // notice this start from an untyped value.
    for (auto index : order)
        if (getTypeObject (index).read (tokens, *this))
            return true;
    return true;
}
} // namespace control
