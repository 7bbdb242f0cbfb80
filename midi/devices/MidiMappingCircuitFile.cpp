/*
 * Reads a circuit's input mappings from XML and writes them back, holding on to those it cannot
 * take yet. readXml hands each mapping element to readMapping, which gathers events and controls
 * and passes them to addReadMapping for the preset lookup and the registration. An element that
 * fails on the way stays in keptMappings with a note of what it waits for: a control, a preset or
 * nothing. resolveMappings and resolvePreset retry the waiting ones later, and createXml writes
 * the taken mappings first and the kept elements after them.
 */
#include "midi/devices/MidiMappingCircuit.h"
#include "midi/devices/MidiPresetRegistry.h"

#include "control/aliases/AliasTranslator.h"
#include "control/centre/ControlCenter.h"

namespace midi
{
namespace midi_mapping_file
{
constexpr const char* inputMappingsTag = "input-mappings";
constexpr const char* mappingTag = "mapping";
constexpr const char* eventsTag = "events";
constexpr const char* midiTag = "midi";
constexpr const char* controlsTag = "controls";
constexpr const char* controlTag = "control";
constexpr const char* presetTag = "preset";
constexpr const char* parametersTag = "parameters";
constexpr const char* parameterTag = "parameter";

/** Files written before modifier presets existed mapped modifiers with the
    "Integer" presets, whose value key was "integer". */
void convertIntegerPreset (juce::XmlElement& preset)
{
    // The name decides whether anything is converted, so a second run changes nothing: once
    // "Integer" has been replaced, the function returns here.
    const auto name = preset.getStringAttribute ("name");
    if (! name.contains ("Integer"))
        return;
    // For example, "Integer Switch" becomes "Modifier Switch", and its parameter with the key
    // "integer" gets the key "modifier"; parameters with other keys stay as they are.
    preset.setAttribute ("name", name.replace ("Integer", "Modifier"));
    if (auto* parameters = preset.getChildByName (parametersTag))
        for (auto* parameter : parameters->getChildWithTagNameIterator (parameterTag))
            if (parameter->getStringAttribute ("key") == "integer")
                parameter->setAttribute ("key", "modifier");
}
} // namespace midi_mapping_file

bool MidiMappingCircuit::readXml (const juce::XmlElement& element, control::AliasTranslator& translator, control::ControlCenter& centre)
{
    using namespace midi_mapping_file;
    clear();
    pairTable.readXml (element);

    for (auto* mapping : element.getChildWithTagNameIterator (mappingTag))
    {
        KeptMapping kept;
        // readMapping fills kept on success as well, but it is stored only on failure; otherwise
        // createXml would write the mapping twice. The result of readXml stays true in both cases.
        if (! readMapping (*mapping, translator, centre, kept))
            keptMappings.push_back (std::move (kept));
    }
    return true;
}

bool MidiMappingCircuit::readMapping (const juce::XmlElement& element, control::AliasTranslator& translator,
                                      control::ControlCenter& centre, KeptMapping& kept)
{
    using namespace midi_mapping_file;
    // The copy is made before the first check, so that every failure below leaves kept with an
    // element that createXml can write out again.
    kept.element = std::make_unique<juce::XmlElement> (element);
    // The default covers failures that a new alias or preset cannot mend, such as a missing events
    // element. The resolve methods pass such entries by.
    kept.wait = KeptMapping::Wait::nothing;
    kept.mapping.reset();
    auto& copy = *kept.element;

    const auto* events = copy.getChildByName (eventsTag);
    if (events == nullptr)
        return false;

    control::EventMapping mapping;
    for (auto* midi : events->getChildWithTagNameIterator (midiTag))
    {
        auto event = std::make_unique<MidiEvent> (juce::MidiMessage (0x90, 0, 0));
        if (event->readXml (midi))
            mapping.addEvent (std::move (event));
    }
    // A mapping without events could never run, and the editors list mappings by their first event.
    if (mapping.getNumEvents() == 0)
        return false;

    if (const auto* controls = copy.getChildByName (controlsTag))
        for (auto* control : controls->getChildWithTagNameIterator (controlTag))
        {
            control::ControlAddress address;
            if (! translator.textToAddress (control->getStringAttribute ("alias"), address))
            {
                // The whole mapping waits: taking it without this control now and
                // with it later would make two mappings of one.
                kept.wait = KeptMapping::Wait::control;
                return false;
            }
            control::ControlDescription description;
            // An address that translates but is not described as an input is left out without
            // making the mapping wait. If no control remains, the check below refuses the mapping.
            if (centre.findControlDescription (address, description) && description.isInput())
                mapping.addCommand (control::ControlCommand (address));
        }

    auto* preset = copy.getChildByName (presetTag);
    if (mapping.getNumCommands() == 0 || preset == nullptr)
        return false;

    // This changes the kept copy, so a mapping that goes on to wait for its preset is looked up,
    // and written, under the converted name.
    if (mapping.targetsModifier())
        convertIntegerPreset (*preset);

    const auto name = copy.getStringAttribute ("name");
    if (addReadMapping (mapping, *preset, name))
        return true;

    // addReadMapping does not say why it failed, so the parameters are read again: if they are
    // readable, the preset was not found or addMapping refused, and a later try may succeed.
    mapping::PresetParameters parameters;
    if (parameters.readXml (*preset))
    {
        kept.wait = KeptMapping::Wait::preset;
        // wait and mapping are set together; the resolve methods dereference mapping whenever wait
        // is preset.
        kept.mapping = std::move (mapping);
    }
    return false;
}

bool MidiMappingCircuit::addReadMapping (const control::EventMapping& mapping, const juce::XmlElement& preset, const juce::String& name)
{
    mapping::PresetInstance instance;
    if (! instance.getParameters().readXml (preset))
        return false;

    // The registry is looked up without creating it. While there is none, the mapping counts as
    // having an unknown preset.
    auto* registry = MidiPresetRegistry::getInstanceWithoutCreating();
    auto* found = registry != nullptr ? registry->getPresetByName (preset.getStringAttribute ("name")) : nullptr;
    if (found == nullptr)
        return false;

    instance.setPreset (found);
    const auto id = addMapping (mapping, -1, instance);
    if (id < 0)
        return false;
    // A non-negative id must already be a key of mappingsById here, since at() throws for an
    // absent one.
    mappingsById.at (id)->setName (name);
    return true;
}

bool MidiMappingCircuit::resolveMappings (control::AliasTranslator& translator, control::ControlCenter& centre)
{
    bool added = false;
    for (auto kept = keptMappings.begin(); kept != keptMappings.end();)
    {
        bool taken = false;
        if (kept->wait == KeptMapping::Wait::control)
        {
            // The element is moved out because readMapping refills the same kept entry from it. An
            // entry whose control is now known may thereby change to waiting for its preset.
            const auto element = std::move (kept->element);
            taken = readMapping (*element, translator, centre, *kept);
        }
        else if (kept->wait == KeptMapping::Wait::preset)
        {
            const auto* preset = kept->element->getChildByName (midi_mapping_file::presetTag);
            // The events and addresses were read earlier and are held in kept->mapping, so only
            // the preset step is repeated.
            taken = addReadMapping (*kept->mapping, *preset, kept->element->getStringAttribute ("name"));
        }

        added = added || taken;
        // erase returns the entry after the removed one, so the loop neither skips an entry nor
        // uses an invalid iterator.
        kept = taken ? keptMappings.erase (kept) : kept + 1;
    }
    return added;
}

// Tries only the entries that wait for a preset of exactly this name. It needs no translator,
// since their controls are already resolved.
bool MidiMappingCircuit::resolvePreset (const juce::String& presetName)
{
    bool added = false;
    for (auto kept = keptMappings.begin(); kept != keptMappings.end();)
    {
        const auto* preset = kept->wait == KeptMapping::Wait::preset ? kept->element->getChildByName (midi_mapping_file::presetTag) : nullptr;
        const bool taken = preset != nullptr && preset->getStringAttribute ("name") == presetName
                           && addReadMapping (*kept->mapping, *preset, kept->element->getStringAttribute ("name"));
        added = added || taken;
        kept = taken ? keptMappings.erase (kept) : kept + 1;
    }
    return added;
}

int MidiMappingCircuit::getNumWaitingMappings() const
{
    return (int) std::count_if (keptMappings.begin(), keptMappings.end(), [] (const KeptMapping& kept) { return kept.wait != KeptMapping::Wait::nothing; });
}

std::unique_ptr<juce::XmlElement> MidiMappingCircuit::createXml (control::AliasTranslator& translator) const
{
    using namespace midi_mapping_file;
    auto element = std::make_unique<juce::XmlElement> (inputMappingsTag);
    pairTable.writeXml (*element);

    for (const auto& mapping : mappings)
    {
        auto* written = element->createNewChildElement (mappingTag);
        if (mapping->getName().isNotEmpty())
            written->setAttribute ("name", mapping->getName());

        const auto& eventMapping = mapping->getEventMapping();
        auto* events = written->createNewChildElement (eventsTag);
        for (const auto& event : eventMapping.getEvents())
            events->addChildElement (event->createXml().release());

        auto* controls = written->createNewChildElement (controlsTag);
        for (const auto& command : eventMapping.getCommands())
            controls->createNewChildElement (controlTag)->setAttribute ("alias", translator.addressToText (command.getAddress()));

        auto* preset = written->createNewChildElement (presetTag);
        preset->setAttribute ("name", mapping->getPresetName());
        preset->addChildElement (mapping->getPresetInstance().getParameters().createXml().release());
    }

    // Kept elements are written from their copies, whatever they wait for, and so move behind the
    // taken mappings in the file.
    for (const auto& kept : keptMappings)
        element->addChildElement (new juce::XmlElement (*kept.element));
    return element;
}
} // namespace midi
