#pragma once

#include "control/values/ControlValue.h"
#include "foundation/core/RefCounted.h"

#include <atomic>

namespace juce
{
class ApplicationCommandTarget;
}

namespace control
{
/** What connects a control address to an engine object: a counted object of
    one fixed value type. Input controls take values (actions land here),
    output controls report them. `Control` is a virtual base, so a value control
    that is both is one counted object with one value type.

    Created by the engine object that registers them; live while a counted
    reference holds them (the registry entry holds one). Called on the thread
    of the command or of the state request; the owner decides its own locking. */
class Control : public core::RefCounted
{
public:
    explicit Control (int32_t type) : valueType (type) {}
    int32_t getValueType() const noexcept { return valueType; }

private:
    const int32_t valueType;
};

class InputControlBase
{
public:
    virtual ~InputControlBase() = default;
    virtual void setValue (const ControlValue& value) = 0;
};

class OutputControlBase
{
public:
    virtual ~OutputControlBase() = default;
    virtual void getValue (ControlValue& value) = 0;
};

class InputControl : public virtual Control, public InputControlBase
{
protected:
    InputControl() : Control (ControlValue::NoType) {}
};

class OutputControl : public virtual Control, public OutputControlBase
{
protected:
    OutputControl() : Control (ControlValue::NoType) {}
};

/** Fires on any value. */
class TriggerInputControl : public InputControl
{
public:
    TriggerInputControl() : Control (ControlValue::Trigger) {}
    void setValue (const ControlValue&) override { trigger(); }
    virtual void trigger() = 0;
};

// Typed controls: the generic operation turned into a typed one. A value of
// another type is not a value of the control, so it is ignored.
#define QUELBRANE_CONTROL_INPUT(Name, Arg, TypeIndex)                                  \
    class Name##InputControl : public InputControl                                     \
    {                                                                                  \
    public:                                                                            \
        Name##InputControl() : Control (ControlValue::TypeIndex) {}                    \
        void setValue (const ControlValue& value) override                             \
        {                                                                              \
            if (value.getType() == ControlValue::TypeIndex)                            \
                set##Name (value.get##Name());                                         \
        }                                                                              \
        virtual void set##Name (Arg value) = 0;                                        \
    };

#define QUELBRANE_CONTROL_OUTPUT(Name, Ret, TypeIndex)                                 \
    class Name##OutputControl : public OutputControl                                   \
    {                                                                                  \
    public:                                                                            \
        Name##OutputControl() : Control (ControlValue::TypeIndex) {}                   \
        void getValue (ControlValue& value) override { value.set##Name (get##Name()); } \
        virtual Ret get##Name() = 0;                                                   \
    };                                                                                 \
                                                                                       \
    class Name##ValueControl : public virtual Name##InputControl,                      \
                               public virtual Name##OutputControl                      \
    {                                                                                  \
    public:                                                                            \
        Name##ValueControl() : Control (ControlValue::TypeIndex) {}                    \
    };

QUELBRANE_CONTROL_INPUT (Logic, bool, Logic)
QUELBRANE_CONTROL_INPUT (Integer, int32_t, Integer)
QUELBRANE_CONTROL_INPUT (Normal, double, Normal)
QUELBRANE_CONTROL_INPUT (Polar, double, Polar)
QUELBRANE_CONTROL_INPUT (Real, double, Real)
QUELBRANE_CONTROL_INPUT (Scratch, const Scratch&, ScratchValue)
QUELBRANE_CONTROL_INPUT (String, const juce::String&, String)

QUELBRANE_CONTROL_OUTPUT (Logic, bool, Logic)
QUELBRANE_CONTROL_OUTPUT (Integer, int32_t, Integer)
QUELBRANE_CONTROL_OUTPUT (Normal, double, Normal)
QUELBRANE_CONTROL_OUTPUT (Real, double, Real)
QUELBRANE_CONTROL_OUTPUT (String, juce::String, String)

#undef QUELBRANE_CONTROL_INPUT
#undef QUELBRANE_CONTROL_OUTPUT

/** A trigger that invokes one JUCE command of its target directly and
    synchronously. A call that arrives while the same control is already
    invoking (the target's `perform` leading back here) is dropped, so the
    two never call each other without end. */
class ApplicationTriggerInputControl : public TriggerInputControl
{
public:
    ApplicationTriggerInputControl (juce::ApplicationCommandTarget& target, int commandId);
    void trigger() override;

private:
    juce::ApplicationCommandTarget& target;
    const int commandId;
    std::atomic<bool> invoking { false };
};
} // namespace control
