/*
 * Works out which registry presets a learn window can offer for one target mapping, and selects
 * and loads the preset an existing mapping uses. Both list builders walk the registry, filter by
 * id, complexity and control kind, and hand the surviving ids to the base list. The selecting
 * methods then look up a row in that list, so one has to be built before they can find a preset.
 */
#include "midi/devices/MidiPresetListModel.h"

#include "control/centre/ControlCenter.h"

namespace midi
{
mapping::MappingPreset* MidiPresetListAdaptor::getPresetById (int32_t id) const
{
    // The cast through int64_t repeats the sign bit: -2 looks up 0xFFFFFFFFFFFFFFFE, where a
    // zero-filled widening would give 0xFFFFFFFE.
    return registry.findPresetById (trelm::Id ((uint64_t) (int64_t) id));
}

mapping::MappingPreset* MidiPresetListAdaptor::getPreset (trelm::Id id)
{
    return getPresetById ((int32_t) id.getValue());
}

//==============================================================================
MidiPresetListModel::MidiPresetListModel (control::ControlCenter& centre, const control::EventMapping& mappingToEdit,
                                          MidiPresetRegistry& registryToUse)
    : mapping::PresetListModel (std::make_unique<MidiPresetListAdaptor> (registryToUse)),
      controlCenter (centre),
      registry (registryToUse),
      mapping (mappingToEdit)
{
    control::ControlDescription description;
    // The description is read only after the lookup has succeeded; a failed lookup leaves the
    // mirror option unavailable.
    mirrorAvailable = controlCenter.findControlDescription (mapping.getFirstCommand().getAddress(), description)
                   && description.isOutput();
}

bool MidiPresetListModel::acceptsControlKind (int kind) const
{
    using Value = control::ControlValue;
    // A target whose value type is none of these fits no preset, so its single-event list comes
    // out empty.
    switch (controlCenter.getControlValueType (mapping.getFirstCommand().getAddress()))
    {
        case Value::Trigger: return kind == mapping::MappingPreset::triggerControl;
        case Value::Logic: return kind == mapping::MappingPreset::logicControl;
        case Value::Integer: return kind == mapping::MappingPreset::integerControl;
        case Value::Normal: return kind == mapping::MappingPreset::normalControl;
        case Value::Polar: return kind == mapping::MappingPreset::polarControl;
        case Value::Modifier: return kind == mapping::MappingPreset::modifierControl;
        default: return false;
    }
}

bool MidiPresetListModel::acceptsEventKind (const MidiEvent& event, int kind)
{
    const auto& message = event.getMessage();
    switch (kind)
    {
        case 0: return message.isProgramChange();
        case 1: return message.isNoteOnOrOff();
        case 2: return message.isController() || message.isPitchWheel();
        default: return false;
    }
}

void MidiPresetListModel::buildSingleEventList (const MidiEvent& event)
{
    std::vector<trelm::Id> ids;
    for (int i = 0; i < registry.getNumPresets(); ++i)
    {
        auto* preset = registry.getPreset (i);
        // A preset that a newer one replaced under its id can no longer be found by it.
        const auto id = registry.getIdOf (preset);
        if (! id.isValid() || preset->isComplex() || ! acceptsControlKind (preset->getControlKind())
            || ! acceptsEventKind (event, preset->getInputEventKind()))
            continue;
        // Listed presets take the current mirror state here, so mirrorValue has to be right before
        // the list is built.
        preset->setMirrorState (mirrorAvailable, mirrorValue);
        ids.push_back (id);
    }
    setPresetIds (ids);
}

void MidiPresetListModel::buildComplexList()
{
    const auto kindName = controlCenter.getControlDisplayName (mapping.getFirstCommand().getAddress());
    // Leaves before complexList is set, so an earlier list and its flag stay as they were.
    if (kindName.isEmpty())
        return;

    std::vector<trelm::Id> ids;
    for (int i = 0; i < registry.getNumPresets(); ++i)
    {
        auto* preset = registry.getPreset (i);
        const auto id = registry.getIdOf (preset);
        if (id.isValid() && preset->isComplex() && preset->acceptsControlKind (kindName))
            ids.push_back (id);
    }
    complexList = true;
    setPresetIds (ids);
}

int MidiPresetListModel::indexOfPreset (const mapping::MappingPreset* preset) const
{
    return preset == nullptr ? -1 : indexOfId (registry.getIdOf (preset));
}

void MidiPresetListModel::requestOptionEditors (mapping::MappingPreset& preset)
{
    // A preset loads only into editors that exist.
    for (int i = 0; i < preset.getOptionCount(); ++i)
        preset.getOrCreateOptionEditor (i);
}

mapping::MappingPreset* MidiPresetListModel::selectPresetOf (const mapping::PresetInstance& instance)
{
    selectRow (indexOfPreset (instance.getPreset()), false);
    auto* selected = getSelectedPreset();
    if (selected != nullptr)
    {
        requestOptionEditors (*selected);
        selected->loadParameters (instance);
    }
    return selected;
}

void MidiPresetListModel::showMapping (const control::EventMapping& edited, const mapping::PresetInstance& instance)
{
    mirrorValue = edited.hasFeedback();
    // An event of another class, such as a MidiSequence, leaves the list as it was, and the row is
    // looked up in that list.
    if (auto* event = dynamic_cast<const MidiEvent*> (edited.getEvent()))
        buildSingleEventList (*event);
    // Looked up after the rebuild, since filtering decides the row: a preset fifth in the registry
    // is row 1 when only one earlier preset fits.
    const int row = indexOfPreset (instance.getPreset());
    selectRow (row, false);
    if (auto* selected = getSelectedPreset())
    {
        requestOptionEditors (*selected);
        selected->loadParameters (instance);
    }
    // The same row again, now with true: listeners find the editors already holding the instance's
    // options.
    selectRow (row, true);
}
} // namespace midi
