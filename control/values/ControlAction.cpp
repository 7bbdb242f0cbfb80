/*
 * Carries out, compares, prints and parses actions. A kind is a number that indexes a table of
 * shared objects, each holding the argument type it demands and the function that changes a value.
 * perform checks the argument against that object, applies it and reports whether the value
 * differs; with a known controller position it takes the take-over path, where one kind may
 * decline to move the control. The enum, the object table and the list of names run in the same
 * order, so a new kind has to enter each at the same place, with numKinds raised.
 */
#include "control/values/ControlAction.h"

#include "control/addresses/ControlScanner.h"

#include <cmath>

namespace control
{
namespace
{
using V = ControlValue;
using Apply = void (*) (ControlValue& value, const ControlValue& argument);

// The type has to be 0 to 31: shifting by a negative count such as NoType is undefined, which is
// why isMeantFor checks the index first.
constexpr uint32_t bit (int32_t type) { return 1u << type; }
constexpr uint32_t allButTrigger = 0x1FFu & ~bit (V::Trigger);
constexpr uint32_t ranged = bit (V::Logic) | bit (V::Integer) | bit (V::Normal) | bit (V::Polar) | bit (V::Real) | bit (V::Modifier);

// Adds in unsigned arithmetic because signed overflow is undefined: 2147483647 plus 1 wraps to
// -2147483648.
int32_t wrappingAdd (int32_t a, int32_t b) noexcept
{
    return static_cast<int32_t> (static_cast<uint32_t> (a) + static_cast<uint32_t> (b));
}

// The current value as the kind's type sees it: a value of another type counts as that type's zero.
bool currentLogic (const ControlValue& v) { return v.isLogic() && v.getLogic(); }
int32_t currentInteger (const ControlValue& v) { return v.isInteger() ? v.getInteger() : 0; }
int32_t currentModifier (const ControlValue& v) { return v.isModifier() ? v.getModifier() : 0; }
// An AddNormal of 0.25 on a control holding integer 5 thus starts from 0.0 and makes it a Normal
// of 0.25.
double currentNumber (const ControlValue& v, int32_t type) { return v.getType() == type ? v.getReal() : 0.0; }

// Positions are compared in steps of 1/128 rather than as doubles: 0.5 becomes 64 and 0.6 becomes
// 77, from 76.8.
int scaled (double normal) { return static_cast<int> (std::nearbyint (normal * 128.0)); }
} // namespace

// A kind that needs no more than a function passes it to the constructor; one with its own rules
// overrides the virtual methods. Nothing changes after construction, so threads can share the
// objects without a lock.
class ControlAction::Type
{
public:
    Type (const char* kindName, int32_t argType, uint32_t meantForTypes, Apply applyFunction)
        : name (kindName), argumentType (argType), meantFor (meantForTypes), applyKind (applyFunction)
    {
    }

    virtual ~Type() = default;
    virtual bool takesArgument() const { return argumentType != V::NoType; }
    virtual bool usesTakeOver() const { return false; }
    virtual bool acceptsArgument (int32_t valueType) const { return valueType == argumentType; }
    virtual bool isMeantFor (int32_t valueType) const { return V::isValidTypeIndex (valueType) && (meantFor & bit (valueType)) != 0; }
    virtual void apply (ControlValue& value, const ControlValue& arg) const { applyKind (value, arg); }

    virtual void applyWithTakeOver (ControlValue& value, const ControlValue& arg, const ControlValue&, int32_t, int32_t) const
    {
        apply (value, arg);
    }

    const char* name;
    int32_t argumentType;

private:
    // One bit per value type, answering isMeantFor. perform does not look at it, so SetInteger can
    // turn a Logic value into an Integer.
    uint32_t meantFor;
    Apply applyKind;
};

class ControlAction::NullaryType : public Type
{
public:
    NullaryType (const char* kindName, uint32_t meantForTypes, Apply applyFunction) : Type (kindName, V::NoType, meantForTypes, applyFunction) {}
};

class ControlAction::UnaryType : public Type
{
public:
    UnaryType (const char* kindName, int32_t argType, Apply applyFunction) : Type (kindName, argType, bit (argType), applyFunction) {}
};

namespace
{
class SetNormalTakeOverKind final : public ControlAction::UnaryType
{
public:
    SetNormalTakeOverKind()
        : UnaryType ("SetNormalTakeOver", V::Normal, [] (ControlValue& v, const ControlValue& a) { v.setNormal (a.getNormal()); })
    {
    }

    bool usesTakeOver() const override { return true; }

    // Keeps a control from jumping when the controller sits elsewhere: the argument is applied if
    // it lands within one step of the current value, or if the controller's last position was at
    // the value or on its other side. Otherwise the value stays. perform has already made sure
    // that arg is a Normal.
    void applyWithTakeOver (ControlValue& value, const ControlValue& arg, const ControlValue& last, int32_t actionTag, int32_t lastTag) const override
    {
        // A control that holds no Normal has nothing to take over from.
        if (! value.isNormal())
        {
            apply (value, arg);
            return;
        }

        const int next = scaled (arg.getNormal());
        const int current = scaled (value.getNormal());
        bool applies = std::abs (next - current) <= 1;

        // The last position counts only if it came from the same source, as another controller's
        // position says nothing about this one's path.
        if (! applies && actionTag == lastTag && last.isNormal())
        {
            const int previous = scaled (last.getNormal());
            // With the control at 64, a move from 51 to 77 passes over it and applies, while 90 to
            // 102 stays on one side and does not. A start within one step also counts, so a fast
            // move away from the value is not dropped.
            applies = std::abs (previous - current) <= 1
                   || (previous < current && current < next)
                   || (next < current && current < previous);
        }

        if (applies)
            apply (value, arg);
    }
};
} // namespace

// The objects are function-local statics: the language builds them once, on the first call, even
// when threads race to it.
const ControlAction::Type& ControlAction::getKindObject (int32_t kind)
{
    // Changes nothing, so performing a Trigger returns false.
    static const NullaryType trigger ("Trigger", bit (V::Trigger), [] (ControlValue&, const ControlValue&) {});
    static const NullaryType reset ("Reset", allButTrigger, [] (ControlValue& v, const ControlValue&) { v.reset(); });
    static const NullaryType min ("Min", ranged, [] (ControlValue& v, const ControlValue&) { v.setLowest(); });
    static const NullaryType max ("Max", ranged, [] (ControlValue& v, const ControlValue&) { v.setHighest(); });
    static const UnaryType setLogic ("SetLogic", V::Logic, [] (ControlValue& v, const ControlValue& a) { v.setLogic (a.getLogic()); });
    static const NullaryType toggleLogic ("ToggleLogic", bit (V::Logic), [] (ControlValue& v, const ControlValue&) { v.setLogic (! currentLogic (v)); });
    static const UnaryType setInteger ("SetInteger", V::Integer, [] (ControlValue& v, const ControlValue& a) { v.setInteger (a.getInteger()); });
    static const UnaryType addInteger ("AddInteger", V::Integer, [] (ControlValue& v, const ControlValue& a) { v.setInteger (wrappingAdd (currentInteger (v), a.getInteger())); });
    static const UnaryType setNormal ("SetNormal", V::Normal, [] (ControlValue& v, const ControlValue& a) { v.setNormal (a.getNormal()); });
    static const UnaryType addNormal ("AddNormal", V::Normal, [] (ControlValue& v, const ControlValue& a) { v.setNormal (currentNumber (v, V::Normal) + a.getNormal()); });
    static const UnaryType subNormal ("SubNormal", V::Normal, [] (ControlValue& v, const ControlValue& a) { v.setNormal (currentNumber (v, V::Normal) - a.getNormal()); });
    static const SetNormalTakeOverKind setNormalTakeOver;
    static const UnaryType setPolar ("SetPolar", V::Polar, [] (ControlValue& v, const ControlValue& a) { v.setPolar (a.getPolar()); });
    static const UnaryType addPolar ("AddPolar", V::Polar, [] (ControlValue& v, const ControlValue& a) { v.setPolar (currentNumber (v, V::Polar) + a.getPolar()); });
    static const UnaryType setReal ("SetReal", V::Real, [] (ControlValue& v, const ControlValue& a) { v.setReal (a.getReal()); });
    static const UnaryType addReal ("AddReal", V::Real, [] (ControlValue& v, const ControlValue& a) { v.setReal (currentNumber (v, V::Real) + a.getReal()); });
    static const UnaryType setScratch ("SetScratch", V::ScratchValue, [] (ControlValue& v, const ControlValue& a) { v.setScratch (a.getScratch()); });
    static const UnaryType setString ("SetString", V::String, [] (ControlValue& v, const ControlValue& a)
    {
        // A String argument may have no text; the value then becomes a String without text, which
        // still has a type and so replaces the old value.
        if (a.hasText())
            v.setString (a.getString());
        else
            v = ControlValue (V::String);
    });
    static const UnaryType setModifier ("SetModifier", V::Modifier, [] (ControlValue& v, const ControlValue& a) { v.setModifier (a.getModifier()); });
    static const UnaryType toggleModifier ("ToggleModifier", V::Modifier, [] (ControlValue& v, const ControlValue& a)
    {
        // An argument of 3 turns 0 into 3 and 5 into 0; the old number is not remembered.
        v.setModifier (currentModifier (v) != 0 ? 0 : a.getModifier());
    });

    // Indexed by Kind, so the order must follow the enum: setNormalTakeOver sits at 11.
    static const Type* const table[] = { &trigger, &reset, &min, &max, &setLogic, &toggleLogic, &setInteger, &addInteger,
                                         &setNormal, &addNormal, &subNormal, &setNormalTakeOver, &setPolar, &addPolar,
                                         &setReal, &addReal, &setScratch, &setString, &setModifier, &toggleModifier };
    jassert (kind >= 0 && kind < numKinds);
    // Outside the range, a build without assertions falls back to Trigger, which changes nothing,
    // instead of reading past the table.
    return *table[kind >= 0 && kind < numKinds ? kind : 0];
}

// A number outside 0 to 19 becomes NoKind, so kind is either a valid table index or NoKind; the
// other methods rely on that.
ControlAction::ControlAction (int32_t actionKind) : kind (actionKind >= 0 && actionKind < numKinds ? actionKind : NoKind)
{
}

// The argument's type is not checked here; an action with the wrong one can be built, and perform
// then does nothing.
ControlAction::ControlAction (int32_t actionKind, const ControlValue& actionArgument, int32_t actionTag)
    : ControlAction (actionKind)
{
    argument = actionArgument;
    tag = actionTag;
}

ControlAction::ControlAction (const ControlAction& other) : kind (other.kind), argument (other.argument), tag (other.tag)
{
}

ControlAction& ControlAction::operator= (const ControlAction& other)
{
    // Assigning an untyped value keeps the old one, so clear first: an action
    // without argument must not keep the previous argument.
    kind = other.kind;
    argument.clear();
    argument = other.argument;
    tag = other.tag;
    return *this;
}

const ControlAction& ControlAction::increment() { static const ControlAction a (AddInteger, ControlValue::integer (1)); return a; }
const ControlAction& ControlAction::decrement() { static const ControlAction a (AddInteger, ControlValue::integer (-1)); return a; }
const ControlAction& ControlAction::reset() { static const ControlAction a (Reset); return a; }
const ControlAction& ControlAction::toggle() { static const ControlAction a (ToggleLogic); return a; }
const ControlAction& ControlAction::trigger() { static const ControlAction a (Trigger); return a; }

bool ControlAction::perform (ControlValue& value) const
{
    // Untyped, which sends the call down the plain branch: without a known position, a
    // SetNormalTakeOver sets the value directly.
    ControlValue last;
    return perform (value, last, tag);
}

bool ControlAction::perform (ControlValue& value, ControlValue& lastControllerValue, int32_t lastTag) const
{
    if (kind == NoKind)
        return false;
    const auto& type = getKindObject (kind);
    if (! type.acceptsArgument (argument.getType()))
        return false;

    // Comparing with a copy spares the kinds from reporting changes: SetLogic false on a false
    // value returns false.
    const ControlValue kept (value);
    // This branch leaves lastControllerValue as it was, so recording later positions is up to the
    // caller.
    if (lastControllerValue.hasType())
        type.applyWithTakeOver (value, argument, lastControllerValue, tag, lastTag);
    else
    {
        type.apply (value, argument);
        lastControllerValue = argument;
    }
    return value != kept;
}

const char* ControlAction::kindName (int32_t kind) noexcept
{
    // Listed in the order of Kind. read looks kinds up by these words, so renaming one makes text
    // written with the old name unreadable.
    static const char* const names[] = { "Trigger", "Reset", "Min", "Max", "SetLogic", "ToggleLogic", "SetInteger", "AddInteger",
                                          "SetNormal", "AddNormal", "SubNormal", "SetNormalTakeOver", "SetPolar", "AddPolar",
                                          "SetReal", "AddReal", "SetScratch", "SetString", "SetModifier", "ToggleModifier" };
    return kind >= 0 && kind < numKinds ? names[kind] : "null";
}

// For Normal this gives kinds 8 to 11 and returns 4. For NoType it gives Trigger, Reset, Min, Max
// and ToggleLogic.
int ControlAction::kindsTakingArgument (int32_t valueType, std::vector<int32_t>& kinds)
{
    kinds.clear();
    for (int32_t k = 0; k < numKinds; ++k)
        if (getKindObject (k).argumentType == valueType)
            kinds.push_back (k);
    return (int) kinds.size();
}

bool ControlAction::takesArgument (int32_t kind) noexcept
{
    return kind >= 0 && kind < numKinds && getKindObject (kind).takesArgument();
}

int32_t ControlAction::argumentType (int32_t kind) noexcept
{
    return kind >= 0 && kind < numKinds ? getKindObject (kind).argumentType : ControlValue::NoType;
}

bool ControlAction::isMeantFor (int32_t kind, int32_t valueType) noexcept
{
    return kind >= 0 && kind < numKinds && getKindObject (kind).isMeantFor (valueType);
}

bool ControlAction::operator== (const ControlAction& other) const
{
    // Null actions are equal whatever argument they were built with, and operator< agrees by
    // placing neither first.
    return kind == other.kind && (kind == NoKind || argument == other.argument);
}

bool ControlAction::operator< (const ControlAction& other) const
{
    if (kind != other.kind)
        return kind < other.kind;
    return kind != NoKind && argument < other.argument;
}

juce::String ControlAction::toString() const
{
    if (kind == NoKind)
        return "null";
    juce::String text (kindName (kind));
    if (argument.hasType())
        text << "(" << argument.toString() << ")";
    return text;
}

bool ControlAction::fromString (const juce::String& text)
{
    ControlTokens tokens (text);
    return read (tokens);
}

// On false the action is as before, but tokens may already have moved on. An action read this way
// gets tag 0, as the text does not carry one.
bool ControlAction::read (ControlTokens& tokens)
{
    if (tokens.peek() != IdentifierToken)
        return false;
    juce::String name;
    tokens.next (name);

    if (name == "null")
    {
        *this = ControlAction();
        return true;
    }

    int32_t readKind = NoKind;
    for (int32_t k = 0; k < numKinds; ++k)
        if (name == kindName (k))
            readKind = k;
    if (readKind == NoKind)
        return false;

    // Stays untyped when no parenthesis follows, which suits Trigger; a bare SetLogic is refused
    // by the type check below.
    ControlValue readArgument;
    if (tokens.accept (OpenParenToken))
    {
        // A String argument without text is written as nothing between the parentheses.
        if (tokens.peek() == CloseParenToken && getKindObject (readKind).acceptsArgument (ControlValue::String))
            readArgument = ControlValue (ControlValue::String);
        else
            readArgument.read (tokens);
        if (! tokens.accept (CloseParenToken))
            return false;
    }
    if (! getKindObject (readKind).acceptsArgument (readArgument.getType()))
        return false;

    *this = ControlAction (readKind, readArgument);
    return true;
}
} // namespace control
