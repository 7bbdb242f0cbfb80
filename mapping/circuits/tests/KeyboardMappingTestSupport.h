#pragma once

#include "control/centre/tests/CentreTestSupport.h"
#include "control/controlled/tests/EngineDoubles.h"
#include "control/events/KeyboardEvent.h"
#include "control/events/tests/StandInKeyboard.h"
#include "foundation/core/TimerSource.h"
#include "mapping/circuits/KeyboardPresetRegistry.h"
#include "mapping/circuits/KeyboardPresets.h"

#include <vector>

namespace keyboard_mapping_testing
{
using control::ControlAddress;
using control::ControlValue;

/** One control the built-in layouts name: its alias text, address and value type. */
struct LayoutControl
{
    juce::String alias;
    ControlAddress address;
    int32_t valueType;
};

/** Every control the two built-in keyboard layouts name, under the alias texts
    they use ("fam(PadColumn1)[0x1].State", "app(Preferences)", ...), each at an
    address of its own. */
inline std::vector<LayoutControl> layoutControls()
{
    using namespace control;
    std::vector<LayoutControl> controls;
    int family = 1;
    const auto add = [&controls] (const juce::String& alias, const ControlAddress& address, int32_t type) {
        controls.push_back ({ alias, address, type });
    };
    const auto familyControl = [] (int familyNumber, ControlInstance instance, int number) {
        return ControlAddress (ControlFamily ((uint8_t) familyNumber), instance, ControlNumber ((uint16_t) number));
    };
    const auto instanceText = [] (int instance) { return "[0x" + juce::String::toHexString (instance) + "]"; };

    for (const auto* pads : { "PadColumn", "DrummingPadColumn" })
        for (int column = 1; column <= 8; ++column, ++family)
            for (int row = 1; row <= 4; ++row)
                add ("fam(" + juce::String (pads) + juce::String (column) + ")" + instanceText (row) + ".State",
                     familyControl (family, ControlInstance ((uint8_t) row), 1), ControlValue::Logic);

    for (int column = 1; column <= 8; ++column)
        add ("fam(Column)" + instanceText (column) + ".ColumnMute", familyControl (family, ControlInstance ((uint8_t) column), 2),
             ControlValue::Logic);
    ++family;
    add ("fam(BeatClock)[0x1].StartStop", familyControl (family++, ControlInstance (1), 3), ControlValue::Logic);
    add ("fam(Session)[0x1].GridViewIndex", familyControl (family++, ControlInstance (1), 4), ControlValue::Integer);
    add ("fam(FocusedPad)[@].FocusColumn", familyControl (family, ControlInstance::Current, 5), ControlValue::Integer);
    add ("fam(FocusedPad)[@].FocusRow", familyControl (family++, ControlInstance::Current, 6), ControlValue::Integer);

    int number = 7;
    for (const auto* roll : { "ToggleRollOnequarter", "ToggleRollOnehalf", "ToggleRollOneeighth", "ToggleRollOne",
                              "ToggleRollOnesixteenth", "ToggleRollTwo" })
        add ("fam(FocusedFx)[0x1]." + juce::String (roll), familyControl (family, ControlInstance (1), number++), ControlValue::Logic);

    add ("app(Preferences)", ControlAddress (ApplicationCommandId (0x3001)), ControlValue::Trigger);
    return controls;
}

/** The address of a layout control's alias; the invalid address for another text. */
inline ControlAddress addressOf (const juce::String& alias)
{
    for (const auto& control : layoutControls())
        if (control.alias == alias)
            return control.address;
    return {};
}

/** A control centre whose root publishes every layout control as an input (and
    records what it is asked to do), the alias texts of those controls, the eight
    keyboard presets in the process-wide registry, a stand-in keyboard and a
    manual clock for the presets' timers. */
class KeyboardMappingTest : public control::centre_testing::CentreTest
{
protected:
    void SetUp() override
    {
        uint64_t nextId = 100;
        control::registerKeyboardPresets (control::KeyboardPresetRegistry::getInstance(), [&nextId] { return trelm::Id (nextId++); });

        for (const auto& control : layoutControls())
        {
            // A family's controls are described at instance 1; the centre reads the
            // current instance ("[@]") from there.
            auto described = control.address;
            if (described.getInstance().isReserved())
                described.setInstance (control::ControlInstance::First);
            publish (described, control.valueType, control::In);
            aliases.addAlias (control.alias, control.address);
        }
        centre->setRootControllable (&engine);
        registerAll ({ &engine });
    }

    void TearDown() override
    {
        releaseSets();
        control::KeyboardPresetRegistry::deleteInstance();
        CentreTest::TearDown();
    }

    /** Tests drop the sets they made here, before the presets and the centre go. */
    virtual void releaseSets() {}

    void publish (const ControlAddress& address, int32_t valueType, control::ControlDirection direction)
    {
        engine.addControl (control::centre_testing::describe (address, "Layout", address.toString(), direction, valueType));
    }

    /** The commands the root handled, as "address .= action" texts. */
    juce::StringArray handledCommands()
    {
        const std::lock_guard<std::mutex> lock (engine.tableLock);
        juce::StringArray texts;
        for (const auto& command : engine.handled)
            texts.add (command.toString());
        return texts;
    }

    void forgetHandledCommands()
    {
        const std::lock_guard<std::mutex> lock (engine.tableLock);
        engine.handled.clear();
        engine.handledOnMessageThread.clear();
    }

    static mapping::PresetInstance instanceOf (const juce::String& presetName)
    {
        mapping::PresetInstance instance;
        instance.setPreset (control::KeyboardPresetRegistry::getInstance().getPresetByName (presetName));
        return instance;
    }

    static control::KeyboardEvent keys (const juce::String& description)
    {
        return control::KeyboardEvent (juce::KeyPress::createFromDescription (description));
    }

    /** "address .= action" for a layout control. */
    static juce::String commandText (const juce::String& alias, const juce::String& action)
    {
        return addressOf (alias).toString() + " .= " + action;
    }

    core::ManualTimerSource clock;
    core::ScopedTimerSource useClock { clock };
    control_testing::StandInKeyboard keyboard;
    control::centre_testing::FakeControllable engine;
    control::engine_doubles::AliasTableDouble aliases;
};
} // namespace keyboard_mapping_testing
