#pragma once

#include "control/chips/ControlCommandPin.h"
#include "mapping/chips/TestChip.h"
#include "mapping/core/Pins.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

/** Drives a chip as a circuit does: an upstream output pin of the right class is
    connected to each input, and every value the chip's outputs pass is recorded. */
namespace pin_drive_rig
{
/** A pin's value as tests write it: the text form, "fired" for a trigger, the
    command text for a command pin. */
inline juce::String describe (const mapping::ChipPin& pin)
{
    if (dynamic_cast<const mapping::TriggerPin*> (&pin) != nullptr)
        return "fired";
    if (auto* command = dynamic_cast<const control::ControlCommandPin*> (&pin))
        return command->getCommand().toString();
    return mapping::pinText (pin);
}

/** An output pin of the same class as a chip's input, connected to it; null for a
    class the rig does not know. */
inline core::Ref<mapping::ChipPin> makeSourceFor (mapping::ChipPin& input)
{
    core::Ref<mapping::ChipPin> source;
    if (dynamic_cast<mapping::TriggerPin*> (&input) != nullptr)
        source = new mapping::TriggerPin (nullptr);
    else if (dynamic_cast<mapping::LogicPin*> (&input) != nullptr)
        source = new mapping::LogicPin (nullptr);
    else if (dynamic_cast<mapping::NormalPin*> (&input) != nullptr)
        source = new mapping::NormalPin (nullptr);
    else if (dynamic_cast<mapping::PolarPin*> (&input) != nullptr)
        source = new mapping::PolarPin (nullptr);
    else if (dynamic_cast<mapping::SpartanPin*> (&input) != nullptr)
        source = new mapping::SpartanPin (nullptr);
    else if (dynamic_cast<mapping::StringPin*> (&input) != nullptr)
        source = new mapping::StringPin (nullptr);
    else if (dynamic_cast<mapping::IntPin*> (&input) != nullptr)
        source = new mapping::IntPin (nullptr);
    else if (dynamic_cast<mapping::UnsignedCharPin*> (&input) != nullptr)
        source = new mapping::UnsignedCharPin (nullptr);
    else if (dynamic_cast<mapping::UnsignedShortPin*> (&input) != nullptr)
        source = new mapping::UnsignedShortPin (nullptr);
    else if (dynamic_cast<mapping::Int2Pin*> (&input) != nullptr)
        source = new mapping::Int2Pin (nullptr);
    else if (dynamic_cast<mapping::UnsignedShort2Pin*> (&input) != nullptr)
        source = new mapping::UnsignedShort2Pin (nullptr);
    else if (dynamic_cast<mapping::Double2Pin*> (&input) != nullptr)
        source = new mapping::Double2Pin (nullptr);
    else if (dynamic_cast<mapping::DoublePin*> (&input) != nullptr)
        source = new mapping::DoublePin (nullptr);
    else if (dynamic_cast<mapping::DoubleArrayPin*> (&input) != nullptr)
        source = new mapping::DoubleArrayPin (nullptr);
    else if (dynamic_cast<control::ControlCommandPin*> (&input) != nullptr)
        source = new control::ControlCommandPin (nullptr);

    if (source != nullptr)
    {
        source->setOutput();
        source->connect (&input);
    }
    return source;
}

class ChipRig : private mapping::ChipPinListener
{
public:
    explicit ChipRig (core::Ref<mapping::Chip> chipToDrive) : chip (std::move (chipToDrive))
    {
        for (auto& [name, pin] : chip->getInputPins())
            sources[name] = makeSourceFor (*pin);
        for (auto& [name, pin] : chip->getOutputPins())
        {
            outputNames[pin] = name;
            pin->addListener (this);
        }
    }

    ~ChipRig() override
    {
        for (auto& [name, pin] : chip->getOutputPins())
            pin->removeListener (this);
    }

    /** Sets the upstream pin of an input from a text: "fire" for triggers, a
        command text for command pins, the pin's text form otherwise. */
    bool set (const juce::String& input, const juce::String& value)
    {
        auto found = sources.find (input);
        if (found == sources.end() || found->second == nullptr)
            return false;

        if (auto* command = dynamic_cast<control::ControlCommandPin*> (found->second.get()))
        {
            control::ControlCommand parsed;
            if (! parsed.fromString (value))
                return false;
            command->setCommand (parsed, true);
            return true;
        }
        return found->second->setFromString (value, true);
    }

    mapping::ChipPin* getSource (const juce::String& input) const
    {
        auto found = sources.find (input);
        return found != sources.end() ? found->second.get() : nullptr;
    }

    /** "output=value" for each value passed since the last call, in order. */
    std::vector<std::string> takePassed() { return std::exchange (passed, {}); }

    mapping::Chip& getChip() { return *chip; }

private:
    void pinChanged (mapping::ChipPin* pin) override { passed.push_back ((outputNames[pin] + "=" + describe (*pin)).toStdString()); }

    core::Ref<mapping::Chip> chip;
    std::map<juce::String, core::Ref<mapping::ChipPin>> sources;
    std::map<mapping::ChipPin*, juce::String> outputNames;
    std::vector<std::string> passed;
};

/** The "output=value" a command output records for a command text. */
inline std::string passedCommand (const juce::String& output, const juce::String& commandText)
{
    control::ControlCommand command;
    command.fromString (commandText);
    return (output + "=" + command.toString()).toStdString();
}
} // namespace pin_drive_rig
