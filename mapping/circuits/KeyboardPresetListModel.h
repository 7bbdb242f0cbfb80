#pragma once

#include "control/centre/ControlCenter.h"
#include "control/events/Event.h"
#include "mapping/circuits/KeyboardPresetRegistry.h"
#include "mapping/editors/PresetListModel.h"

namespace control
{
/** Finds keyboard presets by id in a keyboard preset registry (not owned). */
class KeyboardPresetListAdaptor : public mapping::IdentifiablePresetListAdaptor
{
public:
    explicit KeyboardPresetListAdaptor (KeyboardPresetRegistry& registry);
    mapping::MappingPreset* getPreset (trelm::Id id) override;

private:
    KeyboardPresetRegistry& registry;
};

/** The keyboard presets a learn window offers for one control: those of the
    registry, in registry order, that take key presses and drive a control of the
    control's value type (trigger, logic, integer, normal or polar; no preset fits
    another value type).

    Made by the keyboard live mapper with the list filled, so the window opens
    with the first fitting preset selected. Message thread only. */
class KeyboardPresetListModel : public mapping::PresetListModel
{
public:
    /** Over the process's keyboard preset registry. */
    KeyboardPresetListModel (ControlCenter& centre, const ControlCommand& command);
    /** Over another registry (not owned), which outlives the model. */
    KeyboardPresetListModel (ControlCenter& centre, const ControlCommand& command, KeyboardPresetRegistry& registry);

    /** The value type of the control being mapped; -1 when the centre knows none. */
    int32_t getValueType() const noexcept { return valueType; }

    /** Offers the presets that fit the control anew (the event does not change
        which): the selection stays when its preset is still offered, else the
        first offered preset is selected. */
    void updatePresets (const Event* event);

    /** Shows the preset and the stored options of an existing mapping: offers the
        presets anew, selects the instance's preset (none when it is not offered),
        loads its options into the preset's option editors and selects it again,
        announcing the selection, so the window shows the loaded values. */
    void selectPresetOf (const Event* event, const mapping::PresetInstance& instance);

    /** The preset control kind that fits a control value type; -1 when none does. */
    static int controlKindFor (int32_t valueType);

private:
    KeyboardPresetRegistry& registry;
    const int32_t valueType;
};
} // namespace control
