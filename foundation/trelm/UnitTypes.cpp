/*
 * Turns plain stored numbers into display text for dates, clock times, byte counts, sample rates
 * and durations. Each prettyPrint reads the payload as int64 or double, whichever its base type
 * stores, and does not test the stored kind, so the payload must have been written for that type.
 * The two duration types share clockText, which does its arithmetic in whole milliseconds.
 */
#include "foundation/trelm/UnitTypes.h"

#include "foundation/text/SizeText.h"

#include <cmath>

namespace trelm
{
// The local static is built once, on first use, even when several threads call at the same time.
// Its address is what identifies the type elsewhere.
#define TRELM_TYPE_INSTANCE(Class)          \
    const Class& Class::instance()          \
    {                                       \
        static const Class type;            \
        return type;                        \
    }

TRELM_TYPE_INSTANCE (TimeType)
TRELM_TYPE_INSTANCE (DateType)
TRELM_TYPE_INSTANCE (TimeSecsType)
TRELM_TYPE_INSTANCE (DateAndTimeType)
TRELM_TYPE_INSTANCE (BytesType)
TRELM_TYPE_INSTANCE (SampleRateType)
TRELM_TYPE_INSTANCE (RelativeTimeType)
TRELM_TYPE_INSTANCE (RelativeTimeMsecType)

#undef TRELM_TYPE_INSTANCE

namespace
{
juce::String formatTime (const ValuePayload& payload, const char* format)
{
    const auto millis = payload.getInt64();
    return millis != 0 ? juce::Time (millis).formatted (format) : juce::String();
}

juce::String twoDigits (int64_t n) { return juce::String (n).paddedLeft ('0', 2); }

juce::String clockText (double seconds, bool withMilliseconds)
{
    // NaN, infinities and spans beyond 64-bit milliseconds have no clock text.
    // Whole milliseconds first, so 1.001 s is not taken for 1.000 s by a product
    // that lands just below.
    if (! (std::abs (seconds) < 9.0e15))
        return {};
    // The bound above keeps this product below 9.0e18 in size, which fits the 64-bit result of
    // llround.
    const auto totalMillis = std::llround (seconds * 1000.0);
    // Tested after rounding: 0.0004 s becomes 0 ms and gives no text, while 0.4 s becomes 400 ms
    // and prints 00:00 when milliseconds are off.
    if (totalMillis == 0)
        return {};

    const auto millis = totalMillis < 0 ? -totalMillis : totalMillis;
    const auto totalSeconds = millis / 1000;
    const auto hours = totalSeconds / 3600;

    juce::String text (totalMillis < 0 ? "-" : "");
    // For 3725.5 s there are 3725 whole seconds: hours 1, minutes 62 % 60 = 2, seconds 5, so the
    // text is 01:02:05, or 01:02:05:500 with milliseconds. Hours do not wrap into days: 90000 s
    // prints 25:00:00.
    if (hours > 0)
        text << twoDigits (hours) << ":";
    text << twoDigits ((totalSeconds / 60) % 60) << ":" << twoDigits (totalSeconds % 60);
    if (withMilliseconds)
        text << ":" << juce::String (millis % 1000).paddedLeft ('0', 3);
    return text;
}
} // namespace

juce::String TimeType::prettyPrint (const ValuePayload& payload) const
{
    return formatTime (payload, "%m/%d/%y-%H:%M");
}

juce::String DateType::prettyPrint (const ValuePayload& payload) const
{
    const auto millis = payload.getInt64();
    return millis != 0 ? juce::Time (millis).toString (true, false) : juce::String();
}

juce::String TimeSecsType::prettyPrint (const ValuePayload& payload) const
{
    return formatTime (payload, "%H:%M:%S");
}

juce::String DateAndTimeType::prettyPrint (const ValuePayload& payload) const
{
    const auto millis = payload.getInt64();
    if (millis == 0)
        return {};
    const juce::Time time (millis);
    return time.toString (true, false) + "-" + time.toString (false, true, false);
}

juce::String BytesType::prettyPrint (const ValuePayload& payload) const
{
    return kelt::describeSizeInBytes (payload.getInt64());
}

juce::String SampleRateType::prettyPrint (const ValuePayload& payload) const
{
    const double rate = payload.getDouble();
    // The test is written so that NaN also ends up as N/A.
    return rate > 0.0 ? juce::String (rate) + " Hz" : juce::String ("N/A");
}

juce::String RelativeTimeType::prettyPrint (const ValuePayload& payload) const
{
    return clockText (payload.getDouble(), false);
}

juce::String RelativeTimeMsecType::prettyPrint (const ValuePayload& payload) const
{
    return clockText (payload.getDouble(), true);
}
} // namespace trelm
