#pragma once

#include "foundation/core/Notifier.h"
#include "foundation/core/RefCounted.h"
#include "mapping/core/Chip.h"

#include <juce_core/juce_core.h>

namespace mapped
{
/** The graph side's handle on one chip: what the type registry and the engine need
    and a `mapping::Chip` does not have. A wrapper can be cloned (the registry holds
    one prototype per type name), is reference counted (the engine's object table),
    reports its type name and may open a viewer window.

    The wrapper keeps its chip alive through a counted reference; others may hold
    further references to the same chip.

    Threads: made and destroyed by the thread that builds the graph; `showWindow`
    only on the message thread. */
class Chip : public core::RefCounted, public core::Clonable<Chip>
{
public:
    /** Takes a counted reference to the chip, which may be null. */
    explicit Chip (mapping::Chip* chip);
    ~Chip() override;

    Chip (const Chip&) = delete;
    Chip& operator= (const Chip&) = delete;

    /** The wrapper class's type name: one text per class, made on first use. The
        base answers "Unregistered Class". */
    virtual const juce::String& typeName() const;

    /** Opens the chip's viewer window; the base has none and does nothing. */
    virtual void showWindow();

    /** The base answers a second wrapper around the same chip; every registered
        wrapper class answers a new wrapper around a new chip instead. */
    Chip* clone() const override;

    mapping::Chip* getChip() const noexcept { return chip.get(); }

private:
    core::Ref<mapping::Chip> chip;
};

/** The wrapper of one registered chip type. `Self` is the wrapper class, which
    names its type in `Self::typeText`; `ChipClass` is the wrapped chip class,
    made with its default constructor. A clone is a new `Self`, so a new chip in
    its default state: nothing of the prototype's chip is carried over.

        class LogicAnd final : public WrapperOf<LogicAnd, mapping::LogicAnd>
        {
        public:
            static constexpr const char* typeText = "LogicAnd";
        }; */
template <typename Self, typename ChipClass>
class WrapperOf : public Chip
{
public:
    WrapperOf() : Chip (new ChipClass()) {}

    const juce::String& typeName() const override
    {
        static const juce::String text (Self::typeText);
        return text;
    }

    Chip* clone() const override { return new Self(); }

    ChipClass& getTypedChip() const noexcept { return static_cast<ChipClass&> (*getChip()); }

protected:
    /** For wrappers whose chip needs constructor arguments. */
    explicit WrapperOf (ChipClass* chip) : Chip (chip) {}
};
} // namespace mapped

/** Declares `mapped::Name`, the wrapper of `ChipClass` whose type name is "Name".
    Use inside namespace mapped. */
#define QUELBRANE_MAPPED_WRAPPER(Name, ChipClass)         \
    class Name final : public WrapperOf<Name, ChipClass> \
    {                                                    \
    public:                                              \
        static constexpr const char* typeText = #Name;   \
    };
