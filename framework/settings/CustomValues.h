#pragma once

#include "framework/settings/CustomPropertyValue.h"

namespace settings
{
/** Which MIDI devices a controller mapping uses, stored as
    "in:<name> out:<name> useIn:<0|1> useOut:<0|1> forced:<0|1> controllerId:<n>".
    Reading also accepts the older form with a " 14bits:" flag after useOut. */
class ControllerMappingPropertyValue : public MonomorphicPropertyValue<ControllerMappingPropertyValue>
{
public:
    static constexpr const char* typeName = "ControllerMapping";

    ControllerMappingPropertyValue() = default;
    ControllerMappingPropertyValue (const juce::String& inputName, const juce::String& outputName, int controller,
                                    bool useInput, bool useOutput, bool forced);

    void fromText (const juce::String& text) override;
    juce::String toText() const override;

    const juce::String& getInputName() const noexcept { return inputName; }
    const juce::String& getOutputName() const noexcept { return outputName; }
    int getController() const noexcept { return controller; }
    bool usesInput() const noexcept { return useInput; }
    bool usesOutput() const noexcept { return useOutput; }
    bool isForced() const noexcept { return forced; }

private:
    juce::String inputName, outputName;
    int controller = 0;
    bool useInput = false, useOutput = false, forced = false;
};

/** A list of texts, stored as its items joined by single blanks.

    An item that is empty or holds a blank, tab, line break, double quote or
    backslash is written between double quotes, with `"` and `\` inside escaped
    by a backslash, so that every array reads back as it was written. Plain items
    are written as they are, so older files (where only items with blanks were
    quoted) read the same.
*/
class StringArrayPropertyValue : public MonomorphicPropertyValue<StringArrayPropertyValue>
{
public:
    static constexpr const char* typeName = "StringArray";

    StringArrayPropertyValue() = default;
    explicit StringArrayPropertyValue (const juce::StringArray& items);

    void fromText (const juce::String& text) override;
    juce::String toText() const override;

    juce::StringArray& getArray() noexcept { return array; }
    const juce::StringArray& getArray() const noexcept { return array; }

private:
    juce::StringArray array;
};

/** Two integers stored as "<first>,<second>": the main window's position and size. */
class IntPairPropertyValue : public MonomorphicPropertyValue<IntPairPropertyValue>
{
public:
    static constexpr const char* typeName = "IntPair";

    IntPairPropertyValue() = default;
    IntPairPropertyValue (int first, int second);

    void fromText (const juce::String& text) override;
    juce::String toText() const override;

    int first = 0;
    int second = 0;
};
} // namespace settings
