/*
 * Connects the program's start-up and shutdown to the MIDI set-up, its inputs, controller list and
 * presets, mostly by forwarding to process-wide instances. State kept between calls decides what
 * later calls do: the translator must be set before the set-up is bound, the plug-in input must be
 * added before a routing change can open the session's device, and the settings manager used for
 * restoring is remembered until teardown. A setting changed on a controller mapping travels the
 * other way, from the mapping into the store.
 */
#include "shell/ProgramMidi.h"

#include "engine/session/Session.h"
#include "framework/program/Program.h"
#include "mapping/circuits/KeyboardPresetRegistry.h"
#include "mapping/circuits/KeyboardPresets.h"
#include "mapping/circuits/PresetCircuit.h"
#include "mapping/mapped/PluginHolder.h"
#include "mapping/mapped/ViewerWrappers.h"
#include "midi/devices/MidiControllerList.h"
#include "midi/devices/MidiInputs.h"
#include "midi/devices/MidiPresetRegistry.h"
#include "midi/devices/MidiLiveMappers.h"
#include "midi/devices/MidiSetup.h"
#include "midi/editors/MidiIOSelector.h"
#include "midi/presets/MidiPresets.h"
#include "shell/MidiSettings.h"
#include "shell/QuelbraneProgramer.h"
#include "shell/VstMidi.h"

namespace quelbrane_engine
{
// The base class handles the change first, so the mappings are stored after its update.
void MidiControllerMapping::propertiesChanged()
{
    midi::MidiControllerMapping::propertiesChanged();
    storeMidiControllerMappings();
}

void registerMappingPresets()
{
    const auto programFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    // The graph plug-in is looked up by the folder that holds the running binary, and is set
    // before any preset is registered. In a plug-in build JUCE gives the plug-in's own binary
    // here, not the host's.
    mapping::PresetCircuit::setGraphPlugin (mapped::PluginHolder::getInstance().getPlugin (programFolder.getFullPathName()));

    // MIDI and keyboard presets draw from one counter, so their ids can't collide: the first id is
    // 1, the next 2. The lambda refers to this local, so it must not be called after the function
    // returns.
    uint64_t lastId = 0;
    const auto nextId = [&lastId] { return trelm::Id (++lastId); };
    midi::registerMidiPresets (midi::MidiPresetRegistry::getInstance(), nextId, [&nextId] {
        control::registerKeyboardPresets (control::KeyboardPresetRegistry::getInstance(), nextId);
    });
}
} // namespace quelbrane_engine

namespace quelbrane_program
{
void ProgramMidi::registerMidiPresets()
{
    quelbrane_engine::registerMappingPresets();
}

void ProgramMidi::setMidiControllerMappingLimit (int limit)
{
    midi::MidiSetup::setControllerMappingLimit (limit);
}

// Only kept here; `bindMidiSetup` hands it on, so a translator set after that call does not reach
// the set-up until it is bound again.
void ProgramMidi::setMidiAndLayoutTranslator (control::AliasTranslator* aliasTranslator)
{
    translator = aliasTranslator;
}

void ProgramMidi::createMidiControllerList (const std::vector<BuiltInControllerDocument>& documents)
{
    std::vector<midi::BuiltinControllerDocument> builtins;
    for (const auto& document : documents)
        builtins.push_back ({ document.data, document.size, document.flag });
    midi::createMidiControllerList (builtins, true);
}

void ProgramMidi::bindMidiSetup (control::ControlCenter& centre)
{
    auto& setup = midi::MidiSetup::getInstance();
    setup.setAliasTranslator (translator);
    setup.setControlCenter (&centre);
    // Mappings made through this factory are the engine's own kind, whose `propertiesChanged`
    // stores them.
    setup.setFactory (&quelbrane_engine::createMidiControllerMapping);
    midi::MidiControllerMapping::setLiveMapperFactory (&midi::makeMidiLiveMapper);
    // The graph's "MidiIOSelector" object opens the MIDI device selector.
    mapped::MidiIOSelector::setSelectorMaker ([] {
        auto selector = std::make_unique<midi::MidiIOSelector>();
        auto* chip = &selector->getChip();
        return mapped::MidiIOSelector::Selector { std::move (selector), chip };
    });
}

void ProgramMidi::addMidiSettings (settings::SettingsManager& manager, int)
{
    quelbrane_engine::MidiHelpLink help;
    // With no running program the link keeps its default address and host, and the settings group
    // is added all the same.
    if (auto* running = program::Program::getInstance())
    {
        help.address = running->getWebAddress (true);
        help.host = help.address.getDomain();
    }
    manager.addGroup (new quelbrane_engine::MidiSettings (manager, help));
}

void ProgramMidi::restoreMidiControllerMappings (settings::SettingsManager* manager)
{
    // Remembered even when null, in which case nothing is restored and teardown has no manager to
    // forget.
    restoredInto = manager;
    if (manager != nullptr)
        quelbrane_engine::restoreMidiControllerMappings (*manager);
}

void ProgramMidi::addPluginMidiInput()
{
    midi::MidiInputs::getInstance().addPermanentInput (quelbrane_engine::VstMidi::deviceName);
    pluginMidiInputAdded = true;
}

void ProgramMidi::setMidiRoutingMode (int mode)
{
    // The routing pass registers the permanent "VST MIDI" input the device opens.
    midi::MidiInputs::getInstance().setRoutingMode (mode);
    // Without an earlier `addPluginMidiInput` the mode is still set, but no device is opened.
    if (! pluginMidiInputAdded)
        return;
    if (auto* session = quelbrane_engine::Session::getInstance())
        if (auto* device = dynamic_cast<quelbrane_engine::VstMidi*> (session->getVstMidi()))
        {
            device->openInput();
            session->attachVstMidi();
        }
}

void ProgramMidi::deleteMidiControllerList()
{
    midi::deleteMidiControllerList();
}

void ProgramMidi::deleteMidiPresetRegistry()
{
    midi::MidiPresetRegistry::deleteInstance();
}

void ProgramMidi::deleteMidiSetupAndInputs()
{
    // The settings go after the set-up: a mapping that outlives it stores nothing.
    if (restoredInto != nullptr)
        quelbrane_engine::forgetMidiSettingsManager (*restoredInto);
    // Cleared so that a repeated call does not use a manager that may be gone by then.
    restoredInto = nullptr;
    // The mappings leave their inputs' routes before the inputs go.
    midi::MidiSetup::deleteInstance();
    midi::MidiInputs::deleteInstance();
}
} // namespace quelbrane_program
