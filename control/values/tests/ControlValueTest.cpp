/*
 * Pins down how a control value behaves: its text form, clamping, defaults, range ends, copying
 * and ordering, plus the number formatting its text relies on. Most tests run a table of cases
 * through the factory functions and compare with operator==, which ignores a scratch's pitch bend,
 * so that field needs checks of its own. Reading goes through readValue, whose starting value
 * matters: text that cannot be read still reports success and leaves that value as it was.
 */
#include "control/values/ControlValue.h"

#include <gtest/gtest.h>

#include <limits>

namespace control
{
namespace
{
// Reads into a copy of start and returns it. Since fromString also succeeds on unreadable text, a
// caller detects a failed read only by passing a start that differs from the value it expects.
ControlValue readValue (const juce::String& text, ControlValue start = {})
{
    EXPECT_TRUE (start.fromString (text)) << text;
    return start;
}

// The argument order is not the order in the text form, where speed comes before position and time
// stamp: "1.5 2.0 3.0" matches position 2.0, time stamp 3.0 and speed 1.5 here.
Scratch jog (bool touch, bool move, bool usePosition, double position, double timeStamp, int32_t pitchBend, double speed)
{
    Scratch s;
    s.touch = touch;
    s.move = move;
    s.usePosition = usePosition;
    s.position = position;
    s.timeStamp = timeStamp;
    s.pitchBend = pitchBend;
    s.speed = speed;
    return s;
}
} // namespace

TEST (ControlValue, WritesEachTypeInItsOwnForm)
{
    // Reals keep a decimal point even when whole, as in 250.0 or 1.0e-07, which sets them apart
    // from integers such as -42. A scratch with no pitch bend ends in false instead of a number,
    // and quotes and backslashes inside a string are escaped.
    const struct { ControlValue value; const char* text; } cases[] = {
        { ControlValue(), "nil" },
        { ControlValue::trigger(), "." },
        { ControlValue::logic (true), "true" },
        { ControlValue::logic (false), "false" },
        { ControlValue::integer (-42), "-42" },
        { ControlValue::modifier (3), "mod(3)" },
        { ControlValue::normal (0.5), ".[0.5]" },
        { ControlValue::normal (1.0), ".[1.0]" },
        { ControlValue::polar (-0.5), ".{-0.5}" },
        { ControlValue::real (0.05), "0.05" },
        { ControlValue::real (1e-7), "1.0e-07" },
        { ControlValue::real (250.0), "250.0" },
        { ControlValue::scratch (Scratch()), "~{ false false false 1.0 0.0 0.0 false }" },
        { ControlValue::string ("a \"b\" \\c"), "\"a \\\"b\\\" \\\\c\"" },
        { ControlValue (ControlValue::String), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.value.toString(), juce::String (c.text)) << c.text;
}

TEST (ControlValue, EveryWrittenValueReadsBackAsAnEqualValue)
{
    // The strings "nil" and "7" check that quoting keeps them from being read as an untyped value
    // or an integer. 1.0 / 3.0, denorm_min and the largest doubles fail if the writer drops digits
    // or range. A string without text is left out: it writes as empty text, which reads as no
    // change.
    const std::vector<ControlValue> values = {
        ControlValue(),
        ControlValue::trigger(),
        ControlValue::logic (true), ControlValue::logic (false),
        ControlValue::integer (0), ControlValue::integer (7), ControlValue::integer (-1),
        ControlValue::integer (std::numeric_limits<int32_t>::min()), ControlValue::integer (std::numeric_limits<int32_t>::max()),
        ControlValue::modifier (0), ControlValue::modifier (3), ControlValue::modifier (-7),
        ControlValue::normal (0.0), ControlValue::normal (1.0), ControlValue::normal (0.05), ControlValue::normal (0.5),
        ControlValue::normal (1.0 / 3.0), ControlValue::normal (1e-300),
        ControlValue::polar (-0.5), ControlValue::polar (-1.0), ControlValue::polar (1.0), ControlValue::polar (0.0),
        ControlValue::polar (-0.0), ControlValue::polar (0.123456789012345),
        ControlValue::real (0.0), ControlValue::real (1.0), ControlValue::real (-0.5), ControlValue::real (0.05),
        ControlValue::real (-250.0), ControlValue::real (1e-7), ControlValue::real (6.02214076e23),
        ControlValue::real (std::numeric_limits<double>::max()), ControlValue::real (std::numeric_limits<double>::lowest()),
        ControlValue::real (std::numeric_limits<double>::denorm_min()),
        ControlValue::scratch (Scratch()),
        ControlValue::scratch (jog (true, false, true, -0.25, 12345.678, 1, 0.05)),
        ControlValue::string (""), ControlValue::string ("hello"), ControlValue::string ("two\nlines \"quoted\" \\ back"),
        ControlValue::string (juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x99\xab")), ControlValue::string ("nil"), ControlValue::string ("7"),
    };
    for (const auto& value : values)
    {
        const auto text = value.toString();
        const auto back = readValue (text);
        EXPECT_EQ (back, value) << text;
        EXPECT_EQ (back.getType(), value.getType()) << text;
        // Comparing the texts catches what equality misses: -0.0 equals 0.0 as a number, but the
        // two are written differently.
        EXPECT_EQ (back.toString(), text);
        if (value.isScratch())
        {
            // Equality skips pitch bend, so it is checked here, though only as zero or non-zero;
            // the command and state round trips compare the exact number.
            EXPECT_EQ (back.getScratch().pitchBend != 0, value.getScratch().pitchBend != 0) << text;
        }
    }
}

TEST (ControlValue, ClampsNormalAndPolarOnEverySet)
{
    // The limits hold on every route into the value: the factory functions, the setter and reading
    // text. For example, 1.7 becomes 1.0 as a normal value and -3.0 becomes -1.0 as a polar one.
    EXPECT_EQ (ControlValue::normal (1.7).getNormal(), 1.0);
    EXPECT_EQ (ControlValue::normal (-0.2).getNormal(), 0.0);
    EXPECT_EQ (ControlValue::polar (-3.0).getPolar(), -1.0);
    EXPECT_EQ (ControlValue::polar (3.0).getPolar(), 1.0);
    ControlValue v;
    v.setNormal (2.0);
    EXPECT_EQ (v.getNormal(), 1.0);
    EXPECT_EQ (readValue (".[2.5]"), ControlValue::normal (1.0));
    EXPECT_EQ (readValue (".{-2.5}"), ControlValue::polar (-1.0));
}

TEST (ControlValue, ReadsTheAcceptedForms)
{
    // Integers beyond 32 bits stop at the nearest limit instead of wrapping, so 99999999999 reads
    // as 2147483647. Spaces in front and words after a complete value are ignored, and a scratch
    // text without its seventh field gets pitch bend 0.
    const struct { const char* text; ControlValue expected; } cases[] = {
        { ".[0.25]", ControlValue::normal (0.25) },
        { ".[1.]", ControlValue::normal (1.0) },
        { ".{-0.5}", ControlValue::polar (-0.5) },
        { "7", ControlValue::integer (7) },
        { "99999999999", ControlValue::integer (std::numeric_limits<int32_t>::max()) },
        { "-99999999999999999999999", ControlValue::integer (std::numeric_limits<int32_t>::min()) },
        { "mod(5)", ControlValue::modifier (5) },
        { "2.5", ControlValue::real (2.5) },
        { "  true  trailing", ControlValue::logic (true) },
        { ".", ControlValue::trigger() },
        { "~{ true true false 1.5 2.0 3.0 }", ControlValue::scratch (jog (true, true, false, 2.0, 3.0, 0, 1.5)) },
        { "\"x\"", ControlValue::string ("x") },
    };
    // No expected value equals logic (false), so a text that was not understood cannot pass by
    // leaving the start unchanged.
    for (const auto& c : cases)
        EXPECT_EQ (readValue (c.text, ControlValue::logic (false)), c.expected) << c.text;

    // Reading "nil" does clear the value, unlike assigning an untyped value. The start is typed
    // because the default start is already untyped and would pass without any read.
    EXPECT_TRUE (readValue ("nil", ControlValue::integer (3)).isNone());
}

TEST (ControlValue, UnreadableTextSucceedsAndLeavesTheValueUnchanged)
{
    // Includes texts that begin correctly and then break off, such as a scratch with one field or
    // a string without its closing quote. None of them may leave a partly changed value behind.
    for (const char* text : { "abc", "", "#", ".[abc]", "~{ true }", "mod(x)", "\"open" })
    {
        const auto value = readValue (text, ControlValue::integer (12));
        EXPECT_EQ (value, ControlValue::integer (12)) << text;
    }
}

TEST (ControlValue, ResetMinAndMaxFollowTheTypeTable)
{
    // Trigger and scratch have no range, so setLowest and setHighest leave them as they are, while
    // reset returns a scratch to its defaults. The lower end for reals is lowest(), since min()
    // for a double is the smallest positive normal number.
    const struct { ControlValue value; ControlValue reset, lowest, highest; } cases[] = {
        { ControlValue::logic (true), ControlValue::logic (false), ControlValue::logic (false), ControlValue::logic (true) },
        { ControlValue::integer (5), ControlValue::integer (0), ControlValue::integer (std::numeric_limits<int32_t>::min()), ControlValue::integer (std::numeric_limits<int32_t>::max()) },
        { ControlValue::modifier (5), ControlValue::modifier (0), ControlValue::modifier (std::numeric_limits<int32_t>::min()), ControlValue::modifier (std::numeric_limits<int32_t>::max()) },
        { ControlValue::normal (0.5), ControlValue::normal (0.0), ControlValue::normal (0.0), ControlValue::normal (1.0) },
        { ControlValue::polar (0.5), ControlValue::polar (0.0), ControlValue::polar (-1.0), ControlValue::polar (1.0) },
        { ControlValue::real (5.0), ControlValue::real (0.0), ControlValue::real (std::numeric_limits<double>::lowest()), ControlValue::real (std::numeric_limits<double>::max()) },
        { ControlValue::trigger(), ControlValue::trigger(), ControlValue::trigger(), ControlValue::trigger() },
        { ControlValue::scratch (jog (true, true, true, 1, 2, 0, 3)), ControlValue::scratch (Scratch()), ControlValue::scratch (jog (true, true, true, 1, 2, 0, 3)), ControlValue::scratch (jog (true, true, true, 1, 2, 0, 3)) },
    };
    for (const auto& c : cases)
    {
        auto v = c.value;
        v.reset();
        EXPECT_EQ (v, c.reset) << c.value.toString();
        // Each operation starts again from the case's value. Plain assignment is enough because
        // every case is typed; an untyped right-hand side would change nothing.
        v = c.value;
        v.setLowest();
        EXPECT_EQ (v, c.lowest) << c.value.toString();
        v = c.value;
        v.setHighest();
        EXPECT_EQ (v, c.highest) << c.value.toString();
    }
}

TEST (ControlValue, AResetStringHoldsNoTextAndDiffersFromAnEmptyText)
{
    // Reset keeps the type and removes the text. Both kinds of string write as empty text, so
    // toString cannot tell them apart; hasText and equality can, and the one without text sorts
    // after the empty one.
    auto v = ControlValue::string ("words");
    v.reset();
    EXPECT_TRUE (v.isString());
    EXPECT_FALSE (v.hasText());
    EXPECT_EQ (v.toString(), juce::String());
    EXPECT_NE (v, ControlValue::string (""));
    EXPECT_TRUE (ControlValue::string ("") < v);
}

TEST (ControlValue, TypedConstructionStartsAtTheDefault)
{
    // A type index outside the valid range, such as 42, gives an untyped value instead of failing.
    // Scratch defaults are not all zero: speed starts at 1.0.
    EXPECT_EQ (ControlValue (ControlValue::Normal), ControlValue::normal (0.0));
    EXPECT_EQ (ControlValue (ControlValue::Logic), ControlValue::logic (false));
    EXPECT_EQ (ControlValue (ControlValue::ScratchValue).getScratch().speed, 1.0);
    EXPECT_TRUE (ControlValue (42).isNone());
    EXPECT_TRUE (ControlValue::isValidTypeIndex (8));
    EXPECT_FALSE (ControlValue::isValidTypeIndex (9));
    EXPECT_FALSE (ControlValue::isValidTypeIndex (-1));
    EXPECT_STREQ (ControlValue::typeName (3), "Normal");
}

TEST (ControlValue, AssigningAnUntypedValueChangesNothing)
{
    auto v = ControlValue::integer (4);
    // Assignment from an untyped value is ignored, so the integer 4 stays. Code that wants to
    // empty a value has to call clear().
    v = ControlValue();
    EXPECT_EQ (v, ControlValue::integer (4));
    v.clear();
    EXPECT_TRUE (v.isNone());
}

TEST (ControlValue, CopiesNeverShareTheirText)
{
    const auto original = ControlValue::string ("shared?");
    ControlValue copy (original);
    // A plain juce::String copy shares its reference-counted characters, so different addresses
    // prove that the copy constructor and the assignment each made their own. The text must not be
    // empty, because empty juce strings share one static buffer.
    EXPECT_NE (copy.getString().getCharPointer().getAddress(), original.getString().getCharPointer().getAddress());
    ControlValue assigned;
    assigned = original;
    EXPECT_NE (assigned.getString().getCharPointer().getAddress(), original.getString().getCharPointer().getAddress());
    EXPECT_EQ (assigned, original);
}

TEST (ControlValue, OrdersByTypeThenByPayload)
{
    // Scratches compare by time stamp before position: position 9 at time 1 comes before position
    // 1 at time 2. Speed and touch then separate scratches with the same time and position. A
    // string without text follows all other strings, and modifiers come last.
    const std::vector<ControlValue> ascending = {
        ControlValue(),
        ControlValue::trigger(),
        ControlValue::logic (false), ControlValue::logic (true),
        ControlValue::integer (-5), ControlValue::integer (3),
        ControlValue::normal (0.1), ControlValue::normal (0.9),
        ControlValue::polar (-0.5),
        ControlValue::real (-100.0), ControlValue::real (2.0),
        ControlValue::scratch (jog (false, false, false, 9, 1, 0, 1)),
        ControlValue::scratch (jog (false, false, false, 1, 2, 0, 1)),
        ControlValue::scratch (jog (false, false, false, 1, 2, 0, 2)),
        ControlValue::scratch (jog (true, false, false, 1, 2, 0, 2)),
        ControlValue::string ("A"), ControlValue::string ("a"), ControlValue::string ("b"),
        ControlValue (ControlValue::String),
        ControlValue::modifier (-1), ControlValue::modifier (0),
    };
    // Testing each pair in both directions, and each value against itself, shows that the order is
    // strict and agrees with equality. A new entry must therefore go in its exact sorted place.
    for (size_t i = 0; i < ascending.size(); ++i)
        for (size_t j = 0; j < ascending.size(); ++j)
        {
            EXPECT_EQ (ascending[i] < ascending[j], i < j) << ascending[i].toString() << " vs " << ascending[j].toString();
            EXPECT_EQ (ascending[i] == ascending[j], i == j) << ascending[i].toString() << " vs " << ascending[j].toString();
        }
    // Pitch bends 0 and 1 compare equal, which is why the round-trip tests look at that field
    // separately.
    EXPECT_EQ (ControlValue::scratch (jog (false, false, false, 0, 0, 0, 1)), ControlValue::scratch (jog (false, false, false, 0, 0, 1, 1)));
}

TEST (ControlValue, NumberTextIsIndependentOfTheLocaleAndAlwaysReadable)
{
    const struct { double number; const char* text; } cases[] = {
        { 0.0, "0.0" }, { 1.0, "1.0" }, { -0.5, "-0.5" }, { 0.05, "0.05" }, { 1e-07, "1.0e-07" }, { 123456789.0, "123456789.0" }, { -0.0, "-0.0" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (formatControlNumber (c.number), juce::String (c.text));
        // Starts at a number found in no case, so a parse that returns true without storing its
        // result is noticed. The sign of -0.0 is checked only by the text comparison above, since
        // it equals 0.0.
        double back = 99.0;
        ASSERT_TRUE (parseControlNumber (c.text, back));
        EXPECT_EQ (back, c.number);
    }
    double unused = 0.0;
    // The number parser needs the whole text to be a number, whereas reading a value accepts
    // trailing words.
    EXPECT_FALSE (parseControlNumber ("1.0x", unused));
}
} // namespace control
