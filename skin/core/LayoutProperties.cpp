/*
 * Turns the text of layout attributes into typed values (flags, colours, numbers, lists, cursors,
 * placements, positions) and turns several of them back into text. Most setters follow one path:
 * the text becomes code points, non-owning views narrow it down, and readInt, readFloat or a name
 * table produces the stored value. Malformed text raises no error; it falls back to a default or
 * leaves the previous value in place. The isSet flag records that a value was assigned, even when
 * the text was not understood, though an empty position text changes nothing. For the types backed
 * by name tables the stored number is an index into the table, so the order of entries is part of
 * the meaning.
 */
#include "skin/core/LayoutProperties.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>

namespace sorvane
{
namespace layout_property_text
{
using Text = std::u32string_view;

// Gives one element per character, so the parsers can index and cut without splitting a UTF-8
// sequence. The result owns the characters: a caller that takes Text views of it must keep it
// alive as long as the views.
std::u32string toCodePoints (const juce::String& text)
{
    std::u32string result;
    result.reserve ((size_t) text.length());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        result.push_back ((char32_t) p.getAndAdvance());
    return result;
}

juce::String fromCodePoints (Text text)
{
    // A view carries no terminating zero, yet CharPointer_UTF32 reads until it meets one. The copy
    // supplies it; passing text.data() would read on past the end of a narrowed view.
    std::u32string copy (text);
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (copy.c_str())));
}

// A smaller set than the whitespace readInt skips. Trimming and the splitting of integer lists
// depend on this one.
bool isBlank (char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

Text trimmed (Text text)
{
    while (! text.empty() && isBlank (text.front()))
        text.remove_prefix (1);
    while (! text.empty() && isBlank (text.back()))
        text.remove_suffix (1);
    return text;
}

bool startsWith (Text text, Text prefix) { return text.substr (0, prefix.size()) == prefix; }

// Returns -1 for anything that is not a hex digit, so callers test the sign before using the
// result.
int hexDigitValue (char32_t c)
{
    if (c >= '0' && c <= '9') return (int) (c - '0');
    if (c >= 'a' && c <= 'f') return (int) (c - 'a') + 10;
    if (c >= 'A' && c <= 'F') return (int) (c - 'A') + 10;
    return -1;
}

/** Leading blanks, a sign and digits, as `String::getIntValue` reads them, but saturating
    at the int range instead of overflowing. */
int readInt (Text text)
{
    size_t i = 0;
    while (i < text.size() && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) text[i]))
        ++i;

    // At most one sign is consumed. Reading stops at the first non-digit, so "12px" gives 12,
    // while a lone "-" or an empty text gives 0.
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';

    long long magnitude = 0;
    // The negative limit is one larger, 2147483648, because INT_MIN has no positive int
    // counterpart. Clamping at each digit keeps magnitude far below the long long range however
    // long the text is: "99999999999" ends at 2147483647 and "-99999999999" at -2147483648.
    const long long limit = negative ? -(long long) INT_MIN : (long long) INT_MAX;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        magnitude = std::min (limit, magnitude * 10 + (long long) (text[i] - '0'));

    return (int) (negative ? -magnitude : magnitude);
}

/** A decimal number as `String::getDoubleValue` reads it, kept inside the float range so
    that every later conversion to float or to an integer is defined. */
float readFloat (Text text)
{
    const auto number = fromCodePoints (text).getDoubleValue();
    // NaN has to be caught before the clamp, since comparisons with it are false and it would pass
    // through. Infinities are handled by the clamp and become plus or minus FLT_MAX.
    if (std::isnan (number))
        return 0.0f;
    return (float) juce::jlimit ((double) -FLT_MAX, (double) FLT_MAX, number);
}

//==============================================================================
enum class ColourFunction
{
    darker,
    brighter,
    contrasting,
    withHue,
    withSaturation,
    withBrightness,
    withRotatedHue,
    withMultipliedSaturation,
    withMultipliedBrightness
};

// The name includes the opening parenthesis, so a match also tells the parser where the argument
// text begins, and a bare word such as "darker" is not taken for a call.
struct ColourFunctionName
{
    Text name;
    ColourFunction function;
};

// Tested in this order: none of the names is a prefix of another.
constexpr std::array<ColourFunctionName, 9> colourFunctions { {
    { U"darker(", ColourFunction::darker },
    { U"brighter(", ColourFunction::brighter },
    { U"contrasting(", ColourFunction::contrasting },
    { U"withHue(", ColourFunction::withHue },
    { U"withSaturation(", ColourFunction::withSaturation },
    { U"withBrightness(", ColourFunction::withBrightness },
    { U"withRotatedHue(", ColourFunction::withRotatedHue },
    { U"withMultipliedSaturation(", ColourFunction::withMultipliedSaturation },
    { U"withMultipliedBrightness(", ColourFunction::withMultipliedBrightness },
} };

// One peeled layer of a nested colour expression, kept until the base colour inside it is known.
struct AppliedFunction
{
    ColourFunction function;
    float amount;
};

juce::Colour applyFunction (juce::Colour colour, AppliedFunction applied)
{
    // JUCE's darker and brighter expect amounts of 0 or more and contrasting an alpha of
    // 0..1; outside those they would convert out-of-range floats to bytes.
    const auto amount = applied.amount;
    // There is no default label, so a compiler can warn when an enumerator is added without a
    // case. The return after the switch covers values outside the enumeration.
    switch (applied.function)
    {
        case ColourFunction::darker:                   return colour.darker (juce::jmax (0.0f, amount));
        case ColourFunction::brighter:                 return colour.brighter (juce::jmax (0.0f, amount));
        case ColourFunction::contrasting:              return colour.contrasting (juce::jlimit (0.0f, 1.0f, amount));
        case ColourFunction::withHue:                  return colour.withHue (amount);
        case ColourFunction::withSaturation:           return colour.withSaturation (amount);
        case ColourFunction::withBrightness:           return colour.withBrightness (amount);
        case ColourFunction::withRotatedHue:           return colour.withRotatedHue (amount);
        case ColourFunction::withMultipliedSaturation: return colour.withMultipliedSaturation (amount);
        case ColourFunction::withMultipliedBrightness: return colour.withMultipliedBrightness (amount);
    }
    return colour;
}

// Characters that are not hex digits are skipped and do not count as zero: "12x4" gives 0x124.
// Eight digits fill the 32 bits exactly; with more, the earliest ones are shifted out.
juce::uint32 readHexDigits (Text digits)
{
    juce::uint32 result = 0;
    for (auto c : digits)
        if (const auto digit = hexDigitValue (c); digit >= 0)
            result = (result << 4) | (juce::uint32) digit;
    return result;
}

juce::Colour readHashColour (Text afterHash)
{
    // Zero-initialised because both return paths below may read digits that were never supplied.
    std::array<int, 6> digits {};
    size_t count = 0;
    for (; count < digits.size() && count < afterHash.size(); ++count)
    {
        const auto digit = hexDigitValue (afterHash[count]);
        if (digit < 0)
            break;
        digits[count] = digit;
    }

    // Four or more digits are read as pairs, with missing ones as 0: "#1234" gives 0x12, 0x34,
    // 0x00. Up to three are the short form, where multiplying by 17 doubles the digit: in "#f80",
    // 8 becomes 136, which is 0x88. Both results are opaque.
    if (count > 3)
        return juce::Colour ((juce::uint8) (digits[0] * 16 + digits[1]),
                             (juce::uint8) (digits[2] * 16 + digits[3]),
                             (juce::uint8) (digits[4] * 16 + digits[5]));

    return juce::Colour ((juce::uint8) (digits[0] * 17), (juce::uint8) (digits[1] * 17), (juce::uint8) (digits[2] * 17));
}

// The search is for the parenthesis and not for "rgb(", so "rgba(" is accepted as well; reading
// stops after three components and a fourth is ignored. Without a parenthesis the result is black.
juce::Colour readRgbColour (Text text)
{
    const auto open = text.find ('(');
    if (open == Text::npos || open <= 2)
        return juce::Colour ((juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0);

    auto inside = text.substr (open + 1);
    // Without a closing parenthesis find returns npos and the rest of the text is used.
    inside = inside.substr (0, inside.find (')'));

    std::array<int, 3> components {};
    size_t found = 0;
    bool asPercent = false;
    while (found < components.size())
    {
        const auto comma = inside.find (',');
        const auto item = trimmed (inside.substr (0, comma));
        // Empty items are passed over without using up a component: "rgb(,10,20)" gives 10, 20, 0,
        // the last from the initialiser.
        if (! item.empty())
        {
            // The first component decides the mode for all three, so in "rgb(50%, 20, 0)" the 20
            // is a percentage too and becomes 51. The limits of -1 and 1000 keep lround's argument
            // small enough for its result to fit; the clamp to 0..255 comes afterwards.
            if (found == 0)
                asPercent = item.find ('%') != Text::npos;

            // number × 255 / 100 keeps halves exact, so 50% rounds up to 128 as 127.5 should.
            const auto component = asPercent ? (int) std::lround (juce::jlimit (-1.0, 1000.0, (double) readFloat (item)) * 255.0 / 100.0)
                                             : readInt (item);
            components[found++] = juce::jlimit (0, 255, component);
        }
        if (comma == Text::npos)
            break;
        inside.remove_prefix (comma + 1);
    }

    return juce::Colour ((juce::uint8) components[0], (juce::uint8) components[1], (juce::uint8) components[2]);
}

// Tries bare hex, then "#", then "rgb", then a colour name, with white for an unknown name.
// Hex-only text of another length, such as "fade", also reaches the name lookup, and so does empty
// text, for which all_of is true.
juce::Colour readBaseColour (Text text)
{
    const bool onlyHexCharacters = std::all_of (text.begin(), text.end(), [] (char32_t c)
                                                { return hexDigitValue (c) >= 0 || c == 'x' || c == 'X'; });
    if (onlyHexCharacters)
    {
        if (text.size() == 8)
            return juce::Colour (readHexDigits (text));
        // Six digits carry no alpha, so full opacity is added; the eight-digit forms supply their
        // own alpha in the first two digits.
        if (text.size() == 6)
            return juce::Colour (0xff000000u | readHexDigits (text));
        if (text.size() == 10 && (startsWith (text, U"0x") || startsWith (text, U"0X")))
            return juce::Colour (readHexDigits (text.substr (2)));
    }
    else if (startsWith (text, U"#"))
    {
        return readHashColour (text.substr (1));
    }
    else if (startsWith (text, U"rgb"))
    {
        return readRgbColour (text);
    }

    return juce::Colours::findColourForName (fromCodePoints (text), juce::Colours::white);
}
} // namespace layout_property_text

//==============================================================================
namespace layout_property_text
{
/** A description made only of modifier names ("shift", "ctrl + alt") names those
    modifiers with key code 0; JUCE's reader would take its last letter as the key. */
juce::KeyPress readKeyDescription (const juce::String& description)
{
    static const std::array<std::pair<const char*, int>, 8> modifierNames { {
        { "ctrl", juce::ModifierKeys::ctrlModifier },
        { "control", juce::ModifierKeys::ctrlModifier },
        { "ctl", juce::ModifierKeys::ctrlModifier },
        { "shift", juce::ModifierKeys::shiftModifier },
        { "cmd", juce::ModifierKeys::commandModifier },
        { "command", juce::ModifierKeys::commandModifier },
        { "alt", juce::ModifierKeys::altModifier },
        { "option", juce::ModifierKeys::altModifier },
    } };

    // Flags of the parts are combined, so "shift + alt" yields both. Empty text gives no parts and
    // ends as a key press with neither key nor modifiers, which LayoutBool treats as naming no
    // key.
    int modifiers = 0;
    for (const auto& part : juce::StringArray::fromTokens (description, "+", ""))
    {
        const auto name = part.trim();
        const auto found = std::find_if (modifierNames.begin(), modifierNames.end(),
                                         [&name] (const auto& entry) { return name.equalsIgnoreCase (entry.first); });
        // A single part outside the table means a real key is present, and the whole description
        // goes to JUCE, not just the remaining parts.
        if (found == modifierNames.end())
            return juce::KeyPress::createFromDescription (description);
        modifiers |= found->second;
    }
    return juce::KeyPress (0, juce::ModifierKeys (modifiers), 0);
}

// Key code 0 marks the modifier-only form made by readKeyDescription, which is checked against the
// live modifier state instead of a key.
bool isHeldNow (const juce::KeyPress& key)
{
    if (key.getKeyCode() != 0)
        return key.isCurrentlyDown();

    const auto wanted = key.getModifiers().getRawFlags() & juce::ModifierKeys::allKeyboardModifiers;
    const auto held = juce::ModifierKeys::getCurrentModifiersRealtime().getRawFlags();
    // Further modifiers may be held: wanting ctrl succeeds while ctrl and shift are down. The test
    // for zero is needed because an empty mask would otherwise match any state.
    return wanted != 0 && (held & wanted) == wanted;
}
} // namespace layout_property_text

void LayoutBool::setFromText (const juce::String& text)
{
    using namespace layout_property_text;
    // Reads the real keyboard during this call; the other overload lets the caller supply the key
    // test.
    setFromText (text, isHeldNow);
}

// Trailing "!" characters mark the value as important, a leading one negates a key description.
// "!shift!" is therefore important, and true while shift is up.
void LayoutBool::setFromText (const juce::String& text, const KeyIsDown& keyIsDown)
{
    using namespace layout_property_text;
    // Counted in one pass: dropping one "!" at a time would copy the text once per "!".
    auto codePoints = toCodePoints (text);
    const auto withoutBangs = codePoints.find_last_not_of (U'!');
    // When the text is empty or all "!", nothing is kept. The length comparison below then still
    // tells the two apart: "!!" is important, "" is not.
    const auto kept = withoutBangs == std::u32string::npos ? 0 : withoutBangs + 1;
    important = kept < codePoints.size();
    auto body = fromCodePoints (Text (codePoints).substr (0, kept));

    if (body == "true")
        value = true;
    else if (body == "false")
        value = false;
    else
    {
        const bool negated = body.startsWithChar ('!');
        if (negated)
            body = body.substring (1);

        // No key description is this long; reading one that is would only cost time.
        constexpr int longestKeyDescription = 256;
        const auto key = body.length() <= longestKeyDescription ? readKeyDescription (body) : juce::KeyPress();
        // A modifier-only key press has key code 0 and so is not valid in JUCE's sense, which is
        // why its modifiers are tested separately.
        const bool namesAKey = key.isValid() || key.getModifiers().isAnyModifierKeyDown();
        const bool down = namesAKey && keyIsDown != nullptr && keyIsDown (key);
        // Works as an exclusive or. Text that names no key, or a null keyIsDown, counts as not
        // held, giving false, or true when negated.
        value = down != negated;
    }

    isSet = true;
}

// An important value gives way only to another important one; an ordinary one is replaced by
// either. isSet becomes true even when the old value is kept.
void LayoutBool::assign (const LayoutBool& other)
{
    using namespace layout_property_text;
    if (! important || other.important)
    {
        important = other.important;
        if (other.important)
            importantValue = other.importantValue;
        value = other.value;
    }
    isSet = true;
}

//==============================================================================
juce::Colour LayoutColor::parse (const juce::String& text)
{
    using namespace layout_property_text;
    // Must stay a named local: remaining is a view into it throughout the loop.
    const auto codePoints = toCodePoints (text);
    auto remaining = trimmed (codePoints);

    // Peeled outermost first, applied innermost first. Each layer is a loop step, not a
    // call, and the depth is bounded, so the text is scanned a bounded number of times.
    std::vector<AppliedFunction> functions;
    for (bool peeled = true; peeled;)
    {
        peeled = false;
        for (const auto& candidate : colourFunctions)
        {
            if (! startsWith (remaining, candidate.name))
                continue;

            // Checked before the layer is added, so exactly maxFunctionDepth layers are accepted
            // and one more makes the whole expression white.
            if ((int) functions.size() == maxFunctionDepth)
                return juce::Colours::white;

            auto inner = remaining.substr (candidate.name.size());
            // Parenthesis and comma are searched from the right because the nested expression has
            // its own. "darker(withHue(red, 0.5), 0.2)" first yields darker with 0.2 and leaves
            // "withHue(red, 0.5)", which then yields withHue with 0.5 and leaves "red".
            inner = inner.substr (0, inner.rfind (')'));

            // Stays 0 when the call has no comma.
            float amount = 0.0f;
            if (const auto comma = inner.rfind (','); comma != Text::npos)
            {
                amount = readFloat (trimmed (inner.substr (comma + 1)));
                inner = inner.substr (0, comma);
            }

            functions.push_back ({ candidate.function, amount });
            remaining = trimmed (inner);
            peeled = true;
            // Leaves the table scan so that the shortened text is matched against all names again;
            // the outer loop ends once none of them fits.
            break;
        }
    }

    auto colour = readBaseColour (remaining);
    for (auto it = functions.rbegin(); it != functions.rend(); ++it)
        colour = applyFunction (colour, *it);
    return colour;
}

void LayoutColor::setFromText (const juce::String& text)
{
    using namespace layout_property_text;
    colour = parse (text);
    isSet = true;
}

juce::String LayoutColor::toString() const
{
    // The padding matters for reading the text back: 0x00ff0000 prints as "ff0000", and parse
    // would take those six digits as an opaque colour. With eight digits the alpha survives.
    return juce::String::toHexString ((int) colour.getARGB()).paddedLeft ('0', 8);
}

//==============================================================================
void LayoutInt::setFromText (const juce::String& text)
{
    using namespace layout_property_text;
    // Text without leading digits stores 0 and still counts as set.
    value = readInt (toCodePoints (text));
    isSet = true;
}

//==============================================================================
void LayoutIntArray::setFromText (const juce::String& text)
{
    using namespace layout_property_text;
    // The new list replaces the old one, so empty or blank text leaves it empty.
    const auto codePoints = toCodePoints (text);
    values.clear();

    size_t i = 0;
    while (i < codePoints.size())
    {
        if (isBlank (codePoints[i]))
        {
            ++i;
            continue;
        }

        // A token runs to the next blank outside double quotes; the quotes only group.
        std::u32string token;
        bool quoted = false;
        // An unclosed quote runs to the end of the text. Since a token yields one number, "\"1
        // 2\"" in quotes gives 1, and an empty pair of quotes gives 0.
        for (; i < codePoints.size() && (quoted || ! isBlank (codePoints[i])); ++i)
        {
            if (codePoints[i] == '"')
                quoted = ! quoted;
            else
                token.push_back (codePoints[i]);
        }
        values.push_back (readInt (token));
    }

    isSet = true;
}

// The output can be read back by setFromText: the blank after the comma separates the tokens, and
// readInt stops at the comma itself.
juce::String LayoutIntArray::toString() const
{
    juce::String result;
    for (size_t i = 0; i < values.size(); ++i)
        result << (i == 0 ? "" : ", ") << values[i];
    return result;
}

// Indices outside the list read as 0, so callers need not check the size first.
int LayoutIntArray::get (int index) const noexcept
{
    using namespace layout_property_text;
    return index >= 0 && index < size() ? values[(size_t) index] : 0;
}

// An index at or beyond the end appends a single value without filling the gap: with three values,
// set (10, x) stores x at index 3. Negative indices are ignored.
void LayoutIntArray::set (int index, int newValue)
{
    using namespace layout_property_text;
    if (index < 0)
        return;
    if (index < size())
        values[(size_t) index] = newValue;
    else
        values.push_back (newValue);
}

//==============================================================================
void LayoutFloat::setFromText (const juce::String& text)
{
    using namespace layout_property_text;
    // Text containing "pi" is compared exactly with four forms and not calculated. With any other
    // such text the previous value stays, while isSet still becomes true.
    if (! text.contains ("pi"))
        value = readFloat (toCodePoints (text));
    else if (text == "pi")
        value = juce::MathConstants<float>::pi;
    else if (text == "2*pi")
        value = juce::MathConstants<float>::twoPi;
    else if (text == "3*pi/2")
        value = (float) (3.0 * juce::MathConstants<double>::halfPi);
    else if (text == "pi/2")
        value = juce::MathConstants<float>::halfPi;

    isSet = true;
}

//==============================================================================
void LayoutStringArray::setFromText (const juce::String& text)
{
    using namespace layout_property_text;
    items.clear();
    if (text.isNotEmpty())
    {
        // One pass over the bytes: ',' never occurs inside a UTF-8 sequence, and stepping by
        // bytes cannot run past the end on a broken sequence as stepping by characters can.
        // StringArray::addTokens would also treat quotes, which this form has not.
        const char* start = text.toRawUTF8();
        // The terminating zero is handled like a comma, so the last item is stored before the loop
        // ends. Empty items are kept and blanks are not trimmed: "a,,b" gives three items and "a,"
        // gives two.
        for (const char* p = start;; ++p)
        {
            if (*p == 0 || *p == ',')
            {
                items.add (juce::String::fromUTF8 (start, (int) (p - start)));
                if (*p == 0)
                    break;
                start = p + 1;
            }
        }
    }
    isSet = true;
}

//==============================================================================
namespace layout_property_text
{
// The index of a name is JUCE's StandardCursorType number, so entries must follow that
// enumeration's order.
constexpr std::array<const char*, 20> cursorNames { {
    "",
    "NoCursor",
    "NormalCursor",
    "WaitCursor",
    "IBeamCursor",
    "CrosshairCursor",
    "CopyingCursor",
    "PointingHandCursor",
    "DraggingHandCursor",
    "LeftRightResizeCursor",
    "UpDownResizeCursor",
    "UpDownLeftRightResizeCursor",
    "TopEdgeResizeCursor",
    "BottomEdgeResizeCursor",
    "LeftEdgeResizeCursor",
    "RightEdgeResizeCursor",
    "TopLeftCornerResizeCursor",
    "TopRightCornerResizeCursor",
    "BottomLeftCornerResizeCursor",
    "BottomRightCornerResizeCursor",
} };

// Stops the build if the number of JUCE's cursor types differs from the table; it cannot notice a
// changed order.
static_assert (cursorNames.size() == (size_t) juce::MouseCursor::NumStandardCursorTypes);

// Exact, case-sensitive comparison; -1 means not found, and callers rely on that to pick their
// fallback.
template <size_t size>
int indexOfName (const std::array<const char*, size>& names, const juce::String& text)
{
    for (size_t i = 0; i < size; ++i)
        if (text == names[i])
            return (int) i;
    return -1;
}
} // namespace layout_property_text

void LayoutCursor::setFromText (const juce::String& text)
{
    using namespace layout_property_text;
    imageName.clear();
    // Entry 0 is excluded along with -1. Text that is neither a listed cursor nor "FromParent" is
    // kept as an image name, and cursorType retains its earlier value, which
    // getMouseCursorForImage uses when the image is not valid.
    if (const auto type = indexOfName (cursorNames, text); type > 0)
    {
        cursorType = type;
        fromParent = false;
    }
    else if (text == "FromParent")
    {
        fromParent = true;
    }
    else
    {
        imageName = text;
        fromParent = false;
    }
    isSet = true;
}

// Stores the number unchecked; getCursorName and getMouseCursorForImage do the range check and
// fall back to the normal cursor.
void LayoutCursor::setValue (int newType)
{
    using namespace layout_property_text;
    cursorType = newType;
    imageName.clear();
    fromParent = false;
    isSet = true;
}

juce::String LayoutCursor::getCursorName (int type)
{
    using namespace layout_property_text;
    return type >= 1 && type < (int) cursorNames.size() ? cursorNames[(size_t) type] : "NormalCursor";
}

juce::String LayoutCursor::toString() const
{
    return imageName.isNotEmpty() ? imageName : getCursorName (cursorType);
}

juce::MouseCursor LayoutCursor::getMouseCursorForImage (const juce::Image& image) const
{
    using namespace layout_property_text;
    // A valid image wins over cursorType, with its hot spot at the top left corner.
    if (image.isValid())
        return juce::MouseCursor (image, 0, 0);

    // The range is tested before the cast so that no number outside JUCE's enumeration reaches
    // MouseCursor.
    const bool standard = cursorType >= 0 && cursorType < juce::MouseCursor::NumStandardCursorTypes;
    return juce::MouseCursor (standard ? (juce::MouseCursor::StandardCursorType) cursorType
                                       : juce::MouseCursor::NormalCursor);
}

//==============================================================================
namespace layout_property_text
{
// Positions in these tables are the stored values. Index 0 also serves as the fallback of
// LayoutRelativeTo and LayoutRepeatType, so moving the first entry changes what unknown text
// means.
constexpr std::array<const char*, 6> relativeToNames { { "absolute", "top", "bottom", "left", "right", "center" } };
constexpr std::array<const char*, 6> repeatTypeNames { { "no-repeat", "repeat", "repeat-x", "repeat-y", "sliced-x", "sliced-y" } };
// The order is shared with the tables in getJustification and getRectanglePlacement and with the
// literal 7 in LayoutPlacement::setFromText; change them together.
constexpr std::array<const char*, 10> placementNames { {
    "left top", "left center", "left bottom",
    "right top", "right center", "right bottom",
    "center top", "center center", "center bottom",
    "fill",
} };
} // namespace layout_property_text

void LayoutRelativeTo::setFromText (const juce::String& text)
{
    using namespace layout_property_text;
    // Unknown text gives -1, which jmax turns into 0, "absolute".
    value = juce::jmax (0, indexOfName (relativeToNames, text));
    isSet = true;
}

juce::String LayoutRelativeTo::toString() const
{
    return value >= 0 && value < (int) layout_property_text::relativeToNames.size() ? layout_property_text::relativeToNames[(size_t) value] : "nothing";
}

void LayoutRepeatType::setFromText (const juce::String& text)
{
    using namespace layout_property_text;
    value = juce::jmax (0, indexOfName (repeatTypeNames, text));
    isSet = true;
}

juce::String LayoutRepeatType::toString() const
{
    return value >= 0 && value < (int) layout_property_text::repeatTypeNames.size() ? layout_property_text::repeatTypeNames[(size_t) value] : "no-repeat";
}

void LayoutPlacement::setFromText (const juce::String& text)
{
    using namespace layout_property_text;
    // A lone "center" is short for "center center", index 7. Unlike the two types above, unknown
    // text keeps the previous placement.
    if (text == "center")
        value = 7;
    else if (const auto index = indexOfName (placementNames, text); index >= 0)
        value = index;
    isSet = true;
}

juce::String LayoutPlacement::toString() const
{
    return value >= 0 && value < (int) layout_property_text::placementNames.size() ? layout_property_text::placementNames[(size_t) value] : "none";
}

juce::Justification LayoutPlacement::getJustification() const noexcept
{
    using J = juce::Justification;
    // Text cannot be stretched by a justification, so "fill" at index 9 maps to centred.
    static constexpr std::array<int, 10> justifications { {
        J::left | J::top, J::left | J::verticallyCentred, J::left | J::bottom,
        J::right | J::top, J::right | J::verticallyCentred, J::right | J::bottom,
        J::horizontallyCentred | J::top, J::centred, J::horizontallyCentred | J::bottom,
        J::centred,
    } };
    // A value outside the table is treated as "left top", although toString reports it as "none".
    return J (justifications[value >= 0 && value < 10 ? (size_t) value : 0]);
}

juce::RectanglePlacement LayoutPlacement::getRectanglePlacement() const noexcept
{
    using R = juce::RectanglePlacement;
    // The nine anchored placements keep the content at its own size; "fill" alone stretches it to
    // the destination, without keeping its proportions.
    static constexpr std::array<int, 10> placements { {
        R::xLeft | R::yTop | R::doNotResize, R::xLeft | R::yMid | R::doNotResize, R::xLeft | R::yBottom | R::doNotResize,
        R::xRight | R::yTop | R::doNotResize, R::xRight | R::yMid | R::doNotResize, R::xRight | R::yBottom | R::doNotResize,
        R::xMid | R::yTop | R::doNotResize, R::xMid | R::yMid | R::doNotResize, R::xMid | R::yBottom | R::doNotResize,
        R::fillDestination,
    } };
    return R (placements[value >= 0 && value < 10 ? (size_t) value : 0]);
}

//==============================================================================
namespace layout_property_text
{
bool endsWith (Text text, char32_t c) { return ! text.empty() && text.back() == c; }

// The second argument is a set of characters, not a suffix: U"px" removes trailing p and x in any
// order and number.
Text withoutTrailing (Text text, Text characters)
{
    while (! text.empty() && characters.find (text.back()) != Text::npos)
        text.remove_suffix (1);
    return text;
}
} // namespace layout_property_text

LayoutPosition::LayoutPosition (const juce::String& initial)
{
    parse (initial);
    // parse marks the position as set, so the flag is cleared afterwards to let an initial value
    // be told apart from one assigned later.
    isSet = false;
}

void LayoutPosition::setFromText (const juce::String& newText)
{
    using namespace layout_property_text;
    parse (newText);
}

void LayoutPosition::parse (const juce::String& newText)
{
    using namespace layout_property_text;
    // Empty text leaves all members alone, isSet included. Text of blanks passes this test and
    // ends as 0 pixels.
    if (newText.isEmpty())
        return;

    const auto codePoints = toCodePoints (newText);
    auto t = trimmed (codePoints);
    // Cleared first so that an earlier "H" position does not leave its flag on a new one of
    // another kind.
    ofHeight = false;

    if (endsWith (t, '%'))
    {
        kind = percent;
        value = readInt (withoutTrailing (t, U"%"));
    }
    else if (t == U"auto")
    {
        // "auto" shares its kind with percentages and is recognisable by the value -1 alone; "-1%"
        // stores the same state.
        kind = percent;
        value = -1;
    }
    else if (t == U"children")
    {
        kind = children;
        value = -3;
    }
    else if (t.size() >= 2 && t.substr (t.size() - 2) == U"VW")
    {
        // The two-letter units must be tested before the single "W" and "H", which would match
        // their last letter. "50%VW" loses its unit, then the percent sign, and gives 50.
        kind = percentOfWindowWidth;
        value = readInt (withoutTrailing (withoutTrailing (withoutTrailing (t, U"VW"), U"VH"), U"%"));
    }
    else if (t.size() >= 2 && t.substr (t.size() - 2) == U"VH")
    {
        kind = percentOfWindowHeight;
        value = readInt (withoutTrailing (withoutTrailing (withoutTrailing (t, U"VW"), U"VH"), U"%"));
    }
    else if (endsWith (t, 'W') || endsWith (t, 'H'))
    {
        kind = percentOfOwnSize;
        // Both letters share one kind, and this flag tells them apart: "50%H" stores 50 with
        // ofHeight true, "50%W" the same with false.
        ofHeight = endsWith (t, 'H');
        value = readInt (withoutTrailing (withoutTrailing (withoutTrailing (t, U"W"), U"H"), U"%"));
    }
    else if (t == U"text")
    {
        kind = text;
        value = -2;
    }
    else
    {
        // The fallback for the rest: "12" and "12px" both give 12, and an unknown word gives 0.
        kind = pixels;
        value = readInt (withoutTrailing (t, U"px"));
    }

    isSet = true;
}
} // namespace sorvane
