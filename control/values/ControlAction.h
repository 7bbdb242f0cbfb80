#pragma once

#include "control/values/ControlValue.h"

#include <vector>

namespace control
{
/** One of twenty kinds of change with an optional argument: applied to a
    control's current value it yields the new value. A plain value; any thread.

    The tag names the source of the action for take-over and takes no part in
    equality, order or text. Text: "null", a kind name ("Trigger"), or a kind
    name and its argument ("SetNormal(.[0.5])"); `fromString` reads it back. */
class ControlAction
{
public:
    enum Kind : int32_t
    {
        NoKind = -1,
        Trigger = 0,
        Reset,
        Min,
        Max,
        SetLogic,
        ToggleLogic,
        SetInteger,
        AddInteger,
        SetNormal,
        AddNormal,
        SubNormal,
        SetNormalTakeOver,
        SetPolar,
        AddPolar,
        SetReal,
        AddReal,
        SetScratch,
        SetString,
        SetModifier,
        ToggleModifier
    };

    static constexpr int numKinds = 20;

    /** The behaviour of one kind; twenty process-wide objects in a table by kind. */
    class Type;
    class NullaryType;
    class UnaryType;

    ControlAction() = default;
    explicit ControlAction (int32_t kind);
    ControlAction (int32_t kind, const ControlValue& argument, int32_t tag = 0);
    virtual ~ControlAction() = default;
    ControlAction (const ControlAction& other);
    ControlAction& operator= (const ControlAction& other);

    /** The program's named constant actions. */
    static const ControlAction& increment();
    static const ControlAction& decrement();
    static const ControlAction& reset();
    static const ControlAction& toggle();
    static const ControlAction& trigger();

    virtual int32_t getKind() const noexcept { return kind; }
    ControlValue getArgument() const { return argument; }
    int32_t getTag() const noexcept { return tag; }
    bool usesTakeOver() const noexcept { return kind == SetNormalTakeOver; }

    /** Applies the action to a control's value; true when the value changed.
        An action whose argument is not of the kind's argument type does nothing. */
    bool perform (ControlValue& value) const;

    /** The same with take-over: with a typed `lastControllerValue` a
        SetNormalTakeOver applies only near the control's value or when the
        controller passes over it; otherwise applies plainly and stores the
        argument in `lastControllerValue`. */
    bool perform (ControlValue& value, ControlValue& lastControllerValue, int32_t lastTag) const;

    static const char* kindName (int32_t kind) noexcept;
    /** Fills `kinds` with the kinds whose argument has the value type (-1: the
        kinds without argument), in kind order; returns their count. */
    static int kindsTakingArgument (int32_t valueType, std::vector<int32_t>& kinds);
    static bool takesArgument (int32_t kind) noexcept;
    static int32_t argumentType (int32_t kind) noexcept;
    /** Whether the kind is meant for controls of the value type. */
    static bool isMeantFor (int32_t kind, int32_t valueType) noexcept;

    bool operator== (const ControlAction& other) const;
    bool operator!= (const ControlAction& other) const { return ! operator== (other); }
    bool operator< (const ControlAction& other) const;

    juce::String toString() const;
    /** Reads an action; false, with the action unchanged, when the text is not one. */
    bool fromString (const juce::String& text);
    bool read (ControlTokens& tokens);

private:
    static const Type& getKindObject (int32_t kind);

    int32_t kind = NoKind;
    ControlValue argument;
    int32_t tag = 0;
};
} // namespace control
