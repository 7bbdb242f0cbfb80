#pragma once

#include "foundation/trelm/BuiltinTypes.h"

namespace trelm
{
// Numbers with a meaning: they keep the comparison, numeric facet, search and text
// form of their base (so they store as plain numbers) and pretty-print for people.
// Their editors come with the UI kit.

/** Milliseconds since 1970, printed as local "%m/%d/%y-%H:%M"; 0 prints as nothing. */
class TimeType : public Int64Type
{
public:
    static const TimeType& instance();
    juce::String prettyPrint (const ValuePayload& payload) const override;
};

/** A time printed as the local date only; 0 prints as nothing. */
class DateType : public TimeType
{
public:
    static const DateType& instance();
    juce::String prettyPrint (const ValuePayload& payload) const override;
};

/** A time printed as the local clock time "%H:%M:%S"; 0 prints as nothing. */
class TimeSecsType : public TimeType
{
public:
    static const TimeSecsType& instance();
    juce::String prettyPrint (const ValuePayload& payload) const override;
};

/** A time printed as local date, "-" and clock time without seconds; not registered. */
class DateAndTimeType : public TimeType
{
public:
    static const DateAndTimeType& instance();
    juce::String prettyPrint (const ValuePayload& payload) const override;
};

/** A byte count, printed as "1.5 KB" and the like (translated units). */
class BytesType : public Int64Type
{
public:
    static const BytesType& instance();
    juce::String prettyPrint (const ValuePayload& payload) const override;
};

/** A sample rate in hertz, printed "44100.0 Hz", or "N/A" when not above 0. */
class SampleRateType : public DoubleType
{
public:
    static const SampleRateType& instance();
    juce::String prettyPrint (const ValuePayload& payload) const override;
};

/** A duration in seconds, printed as [hh:]mm:ss with a "-" in front when negative;
    a zero duration prints as nothing. */
class RelativeTimeType : public DoubleType
{
public:
    static const RelativeTimeType& instance();
    juce::String prettyPrint (const ValuePayload& payload) const override;
};

/** A duration in seconds printed as [hh:]mm:ss:mmm. */
class RelativeTimeMsecType : public RelativeTimeType
{
public:
    static const RelativeTimeMsecType& instance();
    juce::String prettyPrint (const ValuePayload& payload) const override;
};
} // namespace trelm
