/*
 * Expands "{{name}}" placeholders and a fixed set of formatting functions in a text, and keeps the
 * template so that new arguments can expand it again. Setting a text collects its placeholder
 * names; if there are any, the raw text becomes the template and is expanded with the arguments
 * held. Setting arguments stores them first, then expands from the template again, not from the
 * last result. The scanning works on UTF-8 bytes and counts, per thread, the bytes it searches. A
 * list class splits a text at blanks into such items and compares them by their expanded texts.
 */
#include "skin/core/TemplatedText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sorvane
{
namespace templated_text_scan
{
    // Per thread, so that texts expanded on another thread never disturb a measurement.
    thread_local std::uint64_t scannedBytes = 0;

    // Every search of the text goes through here, so the count is the real cost.
    size_t findIn (std::string_view haystack, std::string_view needle, size_t from)
    {
        // Also keeps the subtraction below from wrapping round, as sizes are unsigned.
        if (from > haystack.size())
            return std::string_view::npos;

        auto found = haystack.find (needle, from);
        // A hit costs the bytes up to the end of the match, a miss all the rest: finding "{{" in
        // "ab{{cd" from 0 adds 4, not finding it adds 6.
        scannedBytes += (found == std::string_view::npos ? haystack.size() : found + needle.size()) - from;
        return found;
    }

    bool contains (std::string_view haystack, std::string_view needle)
    {
        return findIn (haystack, needle, 0) != std::string_view::npos;
    }

    std::string toUtf8 (const juce::String& s)
    {
        return std::string (s.toRawUTF8(), s.getNumBytesAsUTF8());
    }

    juce::String fromUtf8 (std::string_view s)
    {
        return juce::String::fromUTF8 (s.data(), (int) s.size());
    }

    // The text read as a 64-bit integer the way skins write numbers: leading blanks, a sign,
    // digits up to the first other character. Saturates instead of overflowing.
    std::int64_t readInt64 (std::string_view s)
    {
        // Text without digits at this place gives 0, and " -12px" gives -12.
        size_t i = 0;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
            ++i;

        bool negative = false;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            negative = s[i++] == '-';

        constexpr auto limit = std::numeric_limits<std::int64_t>::max();
        std::int64_t value = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        {
            const int digit = s[i] - '0';
            // Tests before multiplying, so value never passes the limit. At 922337203685477580 a
            // next digit 7 still fits and gives the limit itself, while 8 saturates. The lowest
            // negative number also takes the saturating path, which gives its exact value, and
            // negating at the end cannot overflow.
            if (value > (limit - digit) / 10)
                return negative ? std::numeric_limits<std::int64_t>::min() : limit;
            value = value * 10 + digit;
        }
        return negative ? -value : value;
    }

    std::int64_t clampTo (std::int64_t v, std::int64_t lo, std::int64_t hi) { return std::clamp (v, lo, hi); }

    std::string friendlyDuration (std::string_view argument)
    {
        // RelativeTime counts its fields in int: keep the seconds inside what it can count.
        constexpr std::int64_t maxSeconds = std::numeric_limits<int>::max();
        // The argument is in milliseconds and the division drops the fraction towards zero:
        // "90500" gives 90 seconds, and "999" gives 0, which reads as "0 secs".
        const auto seconds = clampTo (readInt64 (argument) / 1000, -maxSeconds, maxSeconds);
        return toUtf8 (juce::RelativeTime::seconds ((double) seconds).getDescription ("0 secs"));
    }

    std::string formatOneDecimal (double value)
    {
        // Halves away from zero, and a "." whatever the locale.
        const double rounded = std::round (value * 10.0) / 10.0;
        // The largest finite double has 309 digits before the point, so sign, point and decimal
        // fit as well.
        char buffer[400];
        auto result = std::to_chars (buffer, buffer + sizeof (buffer), rounded, std::chars_format::fixed, 1);
        if (result.ec != std::errc())
            return "~";
        std::string text (buffer, result.ptr);
        // A small negative number rounds to negative zero: -0.04 becomes -0.4, then -0.0, and is
        // shown without its sign.
        return text == "-0.0" ? "0.0" : text;
    }

    std::string friendlyNumber (std::string_view argument)
    {
        const auto wide = readInt64 (argument);
        // Whole numbers are held to 32 bits, so "3000000000" is shown as 2147483647.
        const auto integer = (std::int32_t) clampTo (wide, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max());
        const double real = fromUtf8 (argument).getDoubleValue();

        // -1 is the stored "unknown"; a number too large to hold is unknown as well.
        if (integer == -1 || real == -1.0 || ! std::isfinite (real))
            return "~";

        // The "." in the text, not the value, chooses the format: "5.0" gives "5.0" and "5" gives
        // "5".
        if (argument.find ('.') != std::string_view::npos)
            return formatOneDecimal (real);

        return std::to_string (integer);
    }

    std::string friendlyDate (std::string_view argument)
    {
        // Years 1 to 9999: the range the calendar functions handle on every platform.
        constexpr std::int64_t firstSecond = -62135596800;
        constexpr std::int64_t lastSecond = 253402300799;
        // The argument is in seconds and Time takes milliseconds; the clamp also keeps the
        // multiplication by 1000 within 64 bits.
        const auto seconds = clampTo (readInt64 (argument), firstSecond, lastSecond);
        return toUtf8 (juce::Time (seconds * 1000).toString (true, true, true, false));
    }

    std::string friendlyFilesize (std::string_view argument)
    {
        return toUtf8 (juce::File::descriptionOfSizeInBytes (readInt64 (argument)));
    }

    enum class Function { none, duration, number, date, filesize, isEmpty, isNotEmpty };

    // The match is exact and includes the closing colon, which separates the function from its
    // argument in the text. Any other key is an ordinary placeholder name.
    Function functionForKey (std::string_view key)
    {
        if (key == "APP_friendlyDuration:") return Function::duration;
        if (key == "APP_friendlyNumber:")   return Function::number;
        if (key == "APP_friendlyDate:")     return Function::date;
        if (key == "APP_friendlyFilesize:") return Function::filesize;
        if (key == "APP_isEmpty:")          return Function::isEmpty;
        if (key == "APP_isNotEmpty:")       return Function::isNotEmpty;
        return Function::none;
    }

    std::string evaluate (Function function, std::string_view argument)
    {
        switch (function)
        {
            case Function::duration:   return friendlyDuration (argument);
            case Function::number:     return friendlyNumber (argument);
            case Function::date:       return friendlyDate (argument);
            case Function::filesize:   return friendlyFilesize (argument);
            // Only an argument of no bytes is empty; a single blank already counts as content.
            case Function::isEmpty:    return argument.empty() ? "true" : "false";
            case Function::isNotEmpty: return argument.empty() ? "false" : "true";
            case Function::none:       break;
        }
        return {};
    }

    // Output that would pass the limit leaves the text of this step unchanged.
    bool append (std::string& out, std::string_view chunk)
    {
        // Checked before adding, so out never grows past the limit. After a refusal out holds only
        // part of the result, and the callers drop it.
        if (out.size() + chunk.size() > TemplatedText::getMaxExpandedBytes())
            return false;
        out.append (chunk);
        return true;
    }

    // Replaces each "{{" key argument "}}" by the function's result, in one pass from the
    // left. A prefix without a closing "}}" ends the pass with the rest kept as it is.
    std::optional<std::string> expandFunction (std::string_view text, std::string_view key, Function function)
    {
        const std::string prefix = "{{" + std::string (key);
        // Lives for one pass only, so a template that repeats the same argument formats it once.
        std::unordered_map<std::string, std::string> results; // one evaluation per argument
        std::string out;
        size_t pos = 0;

        for (;;)
        {
            const auto start = findIn (text, prefix, pos);
            if (start == std::string_view::npos)
                break;

            const auto argumentStart = start + prefix.size();
            // The first "}}" after the prefix ends the argument, so an argument cannot hold a
            // placeholder that is still unexpanded.
            const auto close = findIn (text, "}}", argumentStart);
            if (close == std::string_view::npos)
                break;

            const std::string argument (text.substr (argumentStart, close - argumentStart));
            auto cached = results.find (argument);
            if (cached == results.end())
                cached = results.emplace (argument, evaluate (function, argument)).first;

            if (! append (out, text.substr (pos, start - pos)) || ! append (out, cached->second))
                return std::nullopt;
            // Moves past the closing braces in the source text; the result just added is not
            // searched in this pass. For "a{{APP_isEmpty:}}b", start is 1, the argument is empty,
            // pos becomes 17, and the output ends as "atrueb".
            pos = close + 2;
        }

        // A replacement moves pos past at least the braces, so 0 means that nothing was replaced
        // and out is still empty.
        if (pos == 0)
            return std::string (text);
        if (! append (out, text.substr (pos)))
            return std::nullopt;
        return out;
    }

    // The placeholder must not be empty, or pos would not advance; the caller always includes the
    // braces. The inserted value is not searched again for the same placeholder, so a value that
    // contains its own placeholder cannot loop.
    std::optional<std::string> replaceAll (std::string_view text, std::string_view placeholder, std::string_view value)
    {
        std::string out;
        size_t pos = 0;

        for (auto found = findIn (text, placeholder, 0); found != std::string_view::npos;
             found = findIn (text, placeholder, pos))
        {
            if (! append (out, text.substr (pos, found - pos)) || ! append (out, value))
                return std::nullopt;
            pos = found + placeholder.size();
        }

        if (pos == 0)
            return std::string (text);
        if (! append (out, text.substr (pos)))
            return std::nullopt;
        return out;
    }

    std::string expand (std::string text, const HeldTemplateArguments& arguments)
    {
        if (text.empty() || arguments.size() == 0)
            return text;

        const auto& keys = arguments.getKeys();
        const auto& values = arguments.getValues();

        // The order of the keys matters, as each step works on the result of the one before. In
        // "{{APP_isEmpty:{{name}}}}" with an empty name, "name" first leaves "{{APP_isEmpty:}}",
        // which then gives "true". With the function first, its argument is "{{name" and the
        // result is "false}}". A placeholder brought in by a value is expanded only if its key
        // comes later.
        for (int i = 0; i < keys.size(); ++i)
        {
            const auto key = toUtf8 (keys[i]);
            const auto function = functionForKey (key);

            // A function key only has to be present to switch the function on; the value stored
            // with it is not used.
            auto next = function != Function::none
                          ? expandFunction (text, key, function)
                          : replaceAll (text, "{{" + key + "}}", toUtf8 (values[i]));
            // A step that passed the size limit is skipped, and the later keys still run on the
            // text as it stood.
            if (next)
                text = std::move (*next);
        }
        return text;
    }

    // Names in order of occurrence. Scanning forward from each "}}" collects the same names
    // as cutting each placeholder out of a copy: the text kept before a cut never ends in
    // "{", or the first "{{" would have started there.
    juce::StringArray collectNames (std::string_view raw)
    {
        juce::StringArray names;
        if (! contains (raw, "}}"))
            return names;

        size_t pos = 0;
        for (;;)
        {
            const auto open = findIn (raw, "{{", pos);
            if (open == std::string_view::npos)
                break;
            const auto close = findIn (raw, "}}", open + 2);
            if (close == std::string_view::npos)
                break;
            // Repeated names are kept, so "{{a}} {{b}} {{a}}" gives a, b, a. A nested text such as
            // "{{f:{{x}}}}" gives the single name "f:{{x".
            names.add (fromUtf8 (raw.substr (open + 2, close - open - 2)));
            pos = close + 2;
        }
        return names;
    }
} // namespace templated_text_scan

//==============================================================================
void HeldTemplateArguments::assign (const juce::StringPairArray& arguments)
{
    take (arguments.getAllKeys(), arguments.getAllValues());
}

void HeldTemplateArguments::assign (const HeldTemplateArguments& other)
{
    if (&other != this)
        take (other.keys, other.values);
}

// Keys and values must run in parallel with equal counts: only the number of keys is compared, and
// the same index is then used in both arrays.
void HeldTemplateArguments::take (const juce::StringArray& newKeys, const juce::StringArray& newValues)
{
    if (newKeys.size() != keys.size())
    {
        keys = newKeys;
        values = newValues;
        return;
    }
    // The same text object (shared, as a row's keys are) needs no copy and no count change.
    const auto copy = [] (juce::String& to, const juce::String& from)
    {
        if (to.getCharPointer().getAddress() != from.getCharPointer().getAddress())
            to = from;
    };
    // Keys are copied too, since an equal count does not mean the same names.
    for (int i = 0; i < keys.size(); ++i)
    {
        copy (keys.getReference (i), newKeys.getReference (i));
        copy (values.getReference (i), newValues.getReference (i));
    }
}

//==============================================================================
bool isTemplated (const juce::String& text)
{
    // Looks only for both markers, not for their order or pairing, which is less than collectNames
    // needs to find a name.
    return text.isNotEmpty() && text.contains ("{{") && text.contains ("}}");
}

TemplatedText::TemplatedText (const juce::String& rawText)
{
    setText (rawText);
}

bool TemplatedText::setText (const juce::String& rawText)
{
    // Compares with the expanded text, not with the template: while "{{a}}" shows "x", setting "x"
    // changes nothing and the template stays in force.
    if (rawText == text)
        return false;

    update (rawText);
    return true;
}

bool TemplatedText::setArguments (const juce::StringPairArray& newArguments)
{
    arguments.assign (newArguments);
    return argumentsTaken();
}

bool TemplatedText::setArguments (const HeldTemplateArguments& newArguments)
{
    arguments.assign (newArguments);
    return argumentsTaken();
}

// The answer tells whether a template was expanded, not whether the text came out different. The
// arguments are stored by then in either case, so a template set later finds them.
bool TemplatedText::argumentsTaken()
{
    if (templateText.isNotEmpty())
    {
        // The template's names are those collected when it was set: only the values change.
        expand (templated_text_scan::toUtf8 (templateText));
        return true;
    }

    // Plain text has nothing to wait for once arguments have been given, so it counts as resolved
    // even with a stray "{{" that update had marked unresolved.
    resolved = true;
    return false;
}

void TemplatedText::update (const juce::String& rawText)
{
    namespace scan = templated_text_scan;

    const auto raw = scan::toUtf8 (rawText);
    argumentNames = scan::collectNames (raw);

    if (argumentNames.isEmpty())
    {
        // An empty template is the sign of plain text; it keeps later arguments from expanding an
        // earlier template over this text.
        templateText = {};
        text = rawText;
        resolved = ! scan::contains (raw, "{{") && ! scan::contains (raw, "}}");
        return;
    }

    templateText = rawText;
    expand (raw);
}

void TemplatedText::expand (const std::string& raw)
{
    namespace scan = templated_text_scan;

    const auto expanded = scan::expand (raw, arguments);
    text = scan::fromUtf8 (expanded);
    // Looks at the result, not at the names: a placeholder without an argument leaves its braces
    // there, and so does a value that contains braces itself.
    resolved = ! scan::contains (expanded, "{{") && ! scan::contains (expanded, "}}");
}

std::uint64_t TemplatedText::getScanCount() noexcept
{
    return templated_text_scan::scannedBytes;
}

void TemplatedText::resetScanCount() noexcept
{
    // Clears the count of the calling thread only.
    templated_text_scan::scannedBytes = 0;
}

//==============================================================================
void TemplatedTextList::addTokens (const juce::String& source, bool preserveQuotes)
{
    namespace scan = templated_text_scan;

    // Splitting by bytes cannot cut a character in two, as the separators and the quote are ASCII,
    // and UTF-8 uses no ASCII byte inside a longer sequence.
    const auto bytes = scan::toUtf8 (source);
    const auto isSeparator = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };

    size_t i = 0;
    while (i < bytes.size())
    {
        while (i < bytes.size() && isSeparator (bytes[i]))
            ++i;
        if (i == bytes.size())
            break;

        const auto start = i;
        bool inQuotes = false;
        // With preserveQuotes, blanks between quotes do not split and the quotes stay in the item:
        // a "b c" d gives three items, without it four. A quote left open runs to the end of the
        // text. Braces give no such protection, so a placeholder with a blank in it is split.
        for (; i < bytes.size() && (inQuotes || ! isSeparator (bytes[i])); ++i)
            if (preserveQuotes && bytes[i] == '"')
                inQuotes = ! inQuotes;

        add (TemplatedText (scan::fromUtf8 (std::string_view (bytes).substr (start, i - start))));
    }
}

bool TemplatedTextList::setArguments (const juce::StringPairArray& newArguments)
{
    bool anyExpanded = false;
    // The call stands before the "||" so that each item gets the arguments; the other way round,
    // the first expanded item would stop the calls for the rest.
    for (auto& item : *this)
        anyExpanded = item.setArguments (newArguments) || anyExpanded;
    return anyExpanded;
}

juce::StringArray TemplatedTextList::getAllArgumentNames() const
{
    juce::StringArray names;
    // Names come in item order, and one used by several items appears several times.
    for (const auto& item : *this)
        names.addArray (item.getArgumentNames());
    return names;
}

bool TemplatedTextList::hasArgumentNames() const
{
    return std::any_of (begin(), end(), [] (const TemplatedText& item) { return item.hasArgumentNames(); });
}

bool TemplatedTextList::containsText (const juce::String& itemText) const
{
    return std::any_of (begin(), end(), [&] (const TemplatedText& item) { return item.getText() == itemText; });
}

void TemplatedTextList::removeText (const juce::String& itemText, bool ignoreCase)
{
    // Runs from the end because a removal shifts the items after it, which have been visited
    // already. All matches go, not just the first.
    for (int i = size(); --i >= 0;)
    {
        const auto& itemTextHere = getReference (i).getText();
        if (ignoreCase ? itemTextHere.equalsIgnoreCase (itemText) : itemTextHere == itemText)
            remove (i);
    }
}

juce::String TemplatedTextList::joinTexts() const
{
    juce::StringArray texts;
    for (const auto& item : *this)
        texts.add (item.getText());
    // The comma makes this a text for reading: addTokens splits at blanks only and would leave the
    // commas in the items.
    return texts.joinIntoString (", ");
}

// Order counts, and only the expanded texts are compared, so lists made from different templates
// are equal when they currently show the same texts.
bool TemplatedTextList::operator== (const TemplatedTextList& other) const
{
    if (size() != other.size())
        return false;

    for (int i = size(); --i >= 0;)
        if (getReference (i).getText() != other.getReference (i).getText())
            return false;
    return true;
}

} // namespace sorvane
