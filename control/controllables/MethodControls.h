/*
 * Turns member functions of an owner object into typed controls: a value that reaches an input
 * control ends in a call to the owner's setter, and a query to an output control ends in a call to
 * its getter. MethodBase stores the owner and the member pointer, and two macros generate the
 * class templates for each value family. A value control joins an input half and an output half.
 * Control is a virtual base of them all, so the most derived class sets the value type.
 */
#pragma once

#include "control/controllables/Controls.h"

namespace control
{
/** The owner (not owned; it outlives the control) and one member-function
    pointer of a method control. */
template <typename T, typename Method>
class MethodBase
{
protected:
    MethodBase (T& controlOwner, Method controlMethod) : methodOwner (controlOwner), method (controlMethod) {}

    T& methodOwner;
    // The pointer type is a template argument, so the two halves of a value control have different
    // MethodBase bases, one holding the setter and one the getter, each with its own reference to
    // the owner.
    Method method;
};

/** A trigger that calls a member function of its owner. */
template <typename T>
class TriggerMethodInputControl : public TriggerInputControl, private MethodBase<T, void (T::*)()>
{
public:
    // Control is a virtual base and so has to be initialised here; a class derived from this one
    // would have to initialise it again itself.
    TriggerMethodInputControl (T& ownerObject, void (T::*method)())
        : Control (ControlValue::Trigger), MethodBase<T, void (T::*)()> (ownerObject, method) {}

    // Members of a base that depends on T are found only through `this->`, and the inner
    // parentheses are needed because a call binds tighter than `.*`.
    void trigger() override { (this->methodOwner.*this->method)(); }
};

// Method controls bind a typed control to a setter and, for the families with
// outputs, a getter of one owner class.
#define QUELBRANE_METHOD_INPUT(Name, Arg, TypeIndex)                                                   \
    template <typename T>                                                                              \
    class Name##MethodInputControl : public virtual Name##InputControl,                                \
                                     private MethodBase<T, void (T::*) (Arg)>                          \
    {                                                                                                  \
    public:                                                                                            \
        Name##MethodInputControl (T& ownerObject, void (T::*setter) (Arg))                                   \
            : Control (ControlValue::TypeIndex), MethodBase<T, void (T::*) (Arg)> (ownerObject, setter) {}   \
        void set##Name (Arg value) override { (this->methodOwner.*this->method) (value); }                   \
    };

// Arg is what the setter takes and Ret what the getter returns; they differ for String, which is
// set by const reference and read by value. The value control takes the getter first, then the
// setter.
#define QUELBRANE_METHOD_OUTPUT(Name, Arg, Ret, TypeIndex)                                             \
    template <typename T>                                                                              \
    class Name##MethodOutputControl : public virtual Name##OutputControl,                              \
                                      private MethodBase<T, Ret (T::*)() const>                        \
    {                                                                                                  \
    public:                                                                                            \
        Name##MethodOutputControl (T& ownerObject, Ret (T::*getter)() const)                                 \
            : Control (ControlValue::TypeIndex), MethodBase<T, Ret (T::*)() const> (ownerObject, getter) {}  \
        Ret get##Name() override { return (this->methodOwner.*this->method)(); }                             \
    };                                                                                                 \
                                                                                                       \
    template <typename T>                                                                              \
    class Name##MethodValueControl : public Name##MethodInputControl<T>,                               \
                                     public Name##MethodOutputControl<T>,                              \
                                     public Name##ValueControl                                         \
    {                                                                                                  \
    public:                                                                                            \
        Name##MethodValueControl (T& ownerObject, Ret (T::*getter)() const, void (T::*setter) (Arg))         \
            : Control (ControlValue::TypeIndex),                                                       \
              Name##MethodInputControl<T> (ownerObject, setter),                                             \
              Name##MethodOutputControl<T> (ownerObject, getter) {}                                          \
    };

// An input line has to precede the output line of the same name, whose value template derives from
// the input template. Polar and Scratch have no output line and stay input-only. TypeIndex is
// separate from Name because Scratch uses the constant ScratchValue.
QUELBRANE_METHOD_INPUT (Logic, bool, Logic)
QUELBRANE_METHOD_INPUT (Integer, int32_t, Integer)
QUELBRANE_METHOD_INPUT (Normal, double, Normal)
QUELBRANE_METHOD_INPUT (Polar, double, Polar)
QUELBRANE_METHOD_INPUT (Real, double, Real)
QUELBRANE_METHOD_INPUT (Scratch, const Scratch&, ScratchValue)
QUELBRANE_METHOD_INPUT (String, const juce::String&, String)

QUELBRANE_METHOD_OUTPUT (Logic, bool, bool, Logic)
QUELBRANE_METHOD_OUTPUT (Integer, int32_t, int32_t, Integer)
QUELBRANE_METHOD_OUTPUT (Normal, double, double, Normal)
QUELBRANE_METHOD_OUTPUT (Real, double, double, Real)
QUELBRANE_METHOD_OUTPUT (String, const juce::String&, juce::String, String)

#undef QUELBRANE_METHOD_INPUT
#undef QUELBRANE_METHOD_OUTPUT
} // namespace control
