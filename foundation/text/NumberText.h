#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

/** Locale-free number texts shared by the value types and the formatters: what is
    written here reads back to the same number. */
namespace trelm::numbertext
{
/** The shortest digits that read back to exactly `value`, as `std::to_chars` writes
    them: "5", "0.1", "1e+300", "inf", "-inf", "nan". The typed forms below and the
    control and setting texts decorate these. */
juce::String shortestDigits (double value);

/** The shortest text that reads back to exactly `value`; always holds a point or an
    exponent ("5.0", "-0.0", "1e+300"), NaN and infinities are "nan", "inf", "-inf". */
juce::String shortest (double value);
juce::String shortest (float value);

/** Exactly `decimals` places after the point (none for 0), rounded to nearest. */
juce::String fixed (double value, int decimals);

/** The decimal digits of an optionally signed integer literal, taken modulo 2^64
    (so every literal gives the low bits a narrower type keeps). Empty when the
    text holds no digit or anything but a sign and digits. */
std::optional<uint64_t> readIntegerBits (const juce::String& literal);

/** A decimal or integer literal (with optional exponent) read as the nearest
    double or float; out-of-range magnitudes give infinity or zero. Empty when the
    text is not such a literal. */
std::optional<double> readDouble (const juce::String& literal);
std::optional<float> readFloat (const juce::String& literal);
} // namespace trelm::numbertext
