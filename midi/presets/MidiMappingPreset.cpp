/*
 * Holds what MIDI presets have in common: the event filter, the list of options with their
 * editors, and the path of option values between those editors and a mapping's parameters. Storing
 * gathers the values of the options on the same graph object into one map, then adds fixed
 * entries; loading gives each editor the map of its object. The mirror option travels separately,
 * from setMirrorState into its own editor and back through readMirrorOption.
 */
#include "midi/presets/MidiMappingPreset.h"

#include "resources/Resources.h"

namespace midi
{
bool MidiMappingPreset::acceptsStatus (int inputEventKind, int statusByte) noexcept
{
    // The low four bits of a channel message hold the channel, so they are masked off: 0x93
    // becomes 0x90, a note on for noteEvents on whatever channel.
    const int high = statusByte & 0xf0;
    switch (inputEventKind)
    {
        case programChangeEvents: return high == 0xc0;
        case noteEvents: return high == 0x80 || high == 0x90;
        case controllerEvents: return high == 0xb0 || high == 0xe0;
        default: return false;
    }
}

MidiMappingPreset::MidiMappingPreset (const juce::String& presetName, trelm::Id presetId, const juce::String& graphText,
                                      int eventKind, int kind, std::vector<Option> presetOptions)
    : mapping::MappingPreset (presetName, presetId, graphText),
      inputEventKind (eventKind),
      controlKind (kind),
      options (std::move (presetOptions))
{
    // Each object name enters once, at its first appearance. Options on "jog", "jog" and "stop
    // timer" give the order "jog", "stop timer".
    for (const auto& option : options)
        if (std::find (storeOrder.begin(), storeOrder.end(), option.objectName) == storeOrder.end())
            storeOrder.push_back (option.objectName);
}

// The option editors go in the base; the mirror editor is this class's own.
MidiMappingPreset::~MidiMappingPreset() = default;

juce::String MidiMappingPreset::graphResource (const char* fileName)
{
    const auto text = resources::getText (std::string ("midi/presets/") + fileName);
    jassert (text.isNotEmpty());
    return text;
}

juce::String MidiMappingPreset::getOptionObjectName (int index) const
{
    return juce::isPositiveAndBelow (index, (int) options.size()) ? options[(size_t) index].objectName : juce::String();
}

// Maps are not merged: if the name is already there, even keys it lacks are not added. Whoever
// stores first therefore decides the whole object.
void MidiMappingPreset::storeObjectOnce (mapping::PresetParameters& parameters, const juce::String& objectName,
                                         const mapping::PresetParameters::ObjectParameters& values)
{
    if (parameters.getObjects().count (objectName) == 0)
        parameters.setObjectParameters (objectName, values);
}

void MidiMappingPreset::storeInterpretControllerAsNote (mapping::PresetParameters& parameters, bool asNote)
{
    storeObjectOnce (parameters, "dispatch", { { "interpretCCasNote", asNote ? "on" : "off" } });
}

// An object is stored only if at least one of its options has an editor, even when that editor
// writes nothing. Options whose object is not in storeOrder are passed over.
void MidiMappingPreset::storeParameters (mapping::PresetInstance& instance)
{
    auto& parameters = instance.getParameters();
    for (const auto& objectName : storeOrder)
    {
        mapping::PresetParameters::ObjectParameters values;
        bool anyEditor = false;
        for (int i = 0; i < (int) options.size(); ++i)
            if (options[(size_t) i].objectName == objectName)
                if (auto* editor = getOptionEditor (i))
                {
                    editor->storeParameters (values);
                    anyEditor = true;
                }
        if (anyEditor)
            storeObjectOnce (parameters, objectName, values);
    }
    // Runs last, so for an object the options have already stored, a fixed entry written with
    // storeObjectOnce has no effect.
    storeFixedEntries (parameters);
}

void MidiMappingPreset::loadParameters (const mapping::PresetInstance& instance)
{
    const auto& parameters = instance.getParameters();
    if (loadsOnlyFromStoredObjects && parameters.getObjectCount() == 0)
        return;
    for (int i = 0; i < (int) options.size(); ++i)
        if (auto* editor = getOptionEditor (i))
            editor->loadParameters (parameters.getObjectParameters (options[(size_t) i].objectName));
}

std::unique_ptr<mapping::MappingOptionEditor> MidiMappingPreset::createOptionEditor (int index)
{
    // The second test covers an option without a factory; calling an empty std::function would
    // throw.
    if (! juce::isPositiveAndBelow (index, (int) options.size()) || ! options[(size_t) index].createEditor)
        return nullptr;
    return options[(size_t) index].createEditor();
}

// The preset keeps ownership of the returned editor. It is returned even when the option is not on
// offer, in which case loadMirrorOption leaves its value alone.
mapping::MappingOptionEditor* MidiMappingPreset::getMirrorOptionEditor()
{
    if (mirrorEditor == nullptr)
        mirrorEditor = std::make_unique<mapping::LogicOptionEditor> (mirrorTitle, mirrorKey);
    loadMirrorOption();
    return mirrorEditor.get();
}

// Both members are set before the reload because loadMirrorOption reads them. The value is
// remembered even while the option is unavailable or the editor has not been made.
void MidiMappingPreset::setMirrorState (bool available, bool value)
{
    mirrorAvailable = available;
    mirrorValue = value;
    loadMirrorOption();
}

void MidiMappingPreset::loadMirrorOption()
{
    if (mirrorEditor == nullptr || ! hasMirrorOption())
        return;
    mirrorEditor->loadParameters ({ { mirrorKey, mirrorValue ? "on" : "off" } });
}

// If the editor is missing, the option is not on offer or the editor stores no mirror key, the
// instance keeps the mirror setting it had.
void MidiMappingPreset::readMirrorOption (mapping::PresetInstance& instance) const
{
    if (mirrorEditor == nullptr || ! hasMirrorOption())
        return;
    mapping::PresetParameters::ObjectParameters values;
    mirrorEditor->storeParameters (values);
    if (const auto found = values.find (mirrorKey); found != values.end())
        instance.setMirror (found->second == "on");
}
} // namespace midi
