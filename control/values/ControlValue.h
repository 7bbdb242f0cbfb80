#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace control
{
class ControlTokens;

/** What a jog wheel sends. */
struct Scratch
{
    bool touch = false;
    bool move = false;
    bool usePosition = false;
    double position = 0.0;
    double timeStamp = 0.0;
    int32_t pitchBend = 0;
    double speed = 1.0;
};

/** One typed value of a control: none, Trigger, Logic, Integer, Normal (0..1),
    Polar (-1..1), Real, Scratch, String or Modifier.

    A plain value copied between threads: every copy of a String value builds
    its own text from the source's UTF-8 bytes, so no two values share a buffer.
    Normal and Polar values are clamped on construction and on every set.

    Text forms: "nil", ".", "true", "false", decimal integers (Integer),
    "mod(n)" (Modifier), ".[x]" (Normal), ".{x}" (Polar), "x.y" (Real),
    "~{ touch move usePosition speed position timeStamp pitchBend }" (Scratch,
    the pitch bend as "false" or "true" for 0 or 1, else its number) and a
    double-quoted, backslash-escaped text (String; a String value without text
    writes nothing, which states and actions read back, the value alone not).
    Numbers are written with a decimal point and enough digits to read back
    exactly ("inf", "-inf" and "nan" for those without digits), so every
    written text reads back as an equal value.
*/
class ControlValue
{
public:
    enum TypeIndex : int32_t
    {
        NoType = -1,
        Trigger = 0,
        Logic = 1,
        Integer = 2,
        Normal = 3,
        Polar = 4,
        Real = 5,
        ScratchValue = 6,
        String = 7,
        Modifier = 8
    };

    static constexpr int numTypes = 9;

    /** The behaviour of one value type; nine process-wide objects in a table by index. */
    class Type;
    class ValueType;
    class TriggerType;
    class LogicType;
    class IntegerType;
    class NormalType;
    class PolarType;
    class RealType;
    class ScratchType;
    class StringType;
    class ModifierType;

    ControlValue() noexcept = default;
    /** A value of the type, at the type's default when it has one. */
    explicit ControlValue (int32_t typeIndex);
    ControlValue (const ControlValue& other);
    ControlValue& operator= (const ControlValue& other);
    virtual ~ControlValue();

    static ControlValue trigger();
    static ControlValue logic (bool value);
    static ControlValue integer (int32_t value);
    static ControlValue normal (double value);
    static ControlValue polar (double value);
    static ControlValue real (double value);
    static ControlValue scratch (const Scratch& value);
    static ControlValue string (const juce::String& value);
    static ControlValue modifier (int32_t value);

    static bool isValidTypeIndex (int32_t index) noexcept { return index >= 0 && index < numTypes; }
    /** "Trigger", "Logic", ... "Modifier"; "none" for an index outside the table. */
    static const char* typeName (int32_t index) noexcept;

    int32_t getType() const noexcept { return type; }
    bool isNone() const noexcept { return type == NoType; }
    bool hasType() const noexcept { return type != NoType; }
    bool isTrigger() const noexcept { return type == Trigger; }
    bool isLogic() const noexcept { return type == Logic; }
    bool isInteger() const noexcept { return type == Integer; }
    bool isNormal() const noexcept { return type == Normal; }
    bool isPolar() const noexcept { return type == Polar; }
    bool isReal() const noexcept { return type == Real; }
    bool isScratch() const noexcept { return type == ScratchValue; }
    bool isString() const noexcept { return type == String; }
    bool isModifier() const noexcept { return type == Modifier; }

    bool getLogic() const noexcept { return payload.logic; }
    int32_t getInteger() const noexcept { return payload.integer; }
    int32_t getModifier() const noexcept { return payload.integer; }
    double getNormal() const noexcept { return payload.number; }
    double getPolar() const noexcept { return payload.number; }
    double getReal() const noexcept { return payload.number; }
    Scratch getScratch() const noexcept { return payload.scratch; }
    /** The text; empty when the value holds none. */
    juce::String getString() const;
    /** Whether a String value holds a text (a reset String value holds none). */
    bool hasText() const noexcept { return text != nullptr; }

    void setTrigger();
    void setLogic (bool value);
    void setInteger (int32_t value);
    void setModifier (int32_t value);
    void setNormal (double value);
    void setPolar (double value);
    void setReal (double value);
    void setScratch (const Scratch& value);
    void setString (const juce::String& value);

    /** Makes the value one without a type (assigning an untyped value does not). */
    void clear() noexcept;

    /** The type's default; values of types without one are left as they are. */
    void reset();
    /** The type's lowest or highest value, for the types that have them. */
    void setLowest();
    void setHighest();

    bool operator== (const ControlValue& other) const;
    bool operator!= (const ControlValue& other) const { return ! operator== (other); }
    bool operator< (const ControlValue& other) const;

    juce::String toString() const;

    /** Reads a value from the start of the text; see Type::read for what each
        form gives. Always succeeds: text that matches no form leaves the value
        as it was, and text after a value is ignored. */
    bool fromString (const juce::String& textToRead);
    bool read (ControlTokens& tokens);

    static const Type& getTypeObject (int32_t index);

private:
    friend class Type;

    void becomeType (int32_t newType);
    void dropText() noexcept;

    int32_t type = NoType;
    std::unique_ptr<juce::String> text;
    union Payload
    {
        bool logic;
        int32_t integer;
        double number;
        Scratch scratch;
    } payload { .scratch = {} };
};

/** Writes a number so that it reads back exactly as a real-number token:
    shortest round-trip digits, always with a decimal point ("1.0", "0.05",
    "-0.5", "1.0e-07"), or "inf", "-inf", "nan"; locale-free. */
juce::String formatControlNumber (double number);
/** Reads a real-number token's text; false when it is not a number. */
bool parseControlNumber (const juce::String& text, double& number);
} // namespace control
