#pragma once

#include <juce_core/juce_core.h>

namespace trelm
{
/** Turns a real into display text and reads such text back.

    The numeric value types hand one out per request (the caller owns it) and
    pretty-print their values with it. Stateless apart from its settings, so any
    thread may use its own instance.
*/
class NumberFormatter
{
public:
    virtual ~NumberFormatter() = default;

    virtual juce::String format (double value) const = 0;

    /** True when the text gave a value, which is then stored in `value`; on false
        `value` keeps what it held. */
    virtual bool parse (const juce::String& text, double& value) const = 0;

    /** Whether `parse` would succeed; changes nothing. */
    virtual bool canParse (const juce::String& text) const;
};

/** A formatter with a fixed number of decimal places and an optional unit suffix.

        DecimalNumberFormatter f (2, " dB", false);
        f.format (1.5);   // "1.50 dB"

    Negative decimals select the free form (shortest exact text, no suffix). With
    `emptyMeansNaN`, the empty text stands for NaN both ways. The text never
    depends on the locale.
*/
class DecimalNumberFormatter : public NumberFormatter
{
public:
    DecimalNumberFormatter (int decimals, const juce::String& suffix, bool emptyMeansNaN);

    juce::String format (double value) const override;
    bool parse (const juce::String& text, double& value) const override;

    int getDecimals() const noexcept { return decimals; }
    const juce::String& getSuffix() const noexcept { return suffix; }
    bool isEmptyMeaningNaN() const noexcept { return emptyMeansNaN; }

private:
    int decimals;
    juce::String suffix;
    bool emptyMeansNaN;
};
} // namespace trelm
