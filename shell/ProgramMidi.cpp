#include "shell/ProgramMidi.h"

#include "midi/devices/MidiControllerList.h"
#include "midi/devices/MidiInputs.h"
#include "midi/devices/MidiLiveMappers.h"
#include "midi/devices/MidiSetup.h"
#include "shell/QuelbraneProgramer.h"

namespace quelbrane_engine
{
void MidiControllerMapping::propertiesChanged()
{
    midi::MidiControllerMapping::propertiesChanged();
}
} // namespace quelbrane_engine

namespace quelbrane_program
{
void ProgramMidi::setMidiControllerMappingLimit (int limit)
{
    midi::MidiSetup::setControllerMappingLimit (limit);
}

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
    setup.setFactory ([] (control::ControlCenter& c, control::AliasTranslator& t) -> core::Ref<midi::MidiControllerMapping> {
        return new quelbrane_engine::MidiControllerMapping (c, t);
    });
    midi::MidiControllerMapping::setLiveMapperFactory (&midi::makeMidiLiveMapper);
}

void ProgramMidi::addPluginMidiInput()
{
    midi::MidiInputs::getInstance().addPermanentInput ("VST MIDI");
}

void ProgramMidi::setMidiRoutingMode (int mode)
{
    midi::MidiInputs::getInstance().setRoutingMode (mode);
}

void ProgramMidi::deleteMidiControllerList()
{
    midi::deleteMidiControllerList();
}

void ProgramMidi::deleteMidiSetupAndInputs()
{
    // The mappings leave their inputs' routes before the inputs go.
    midi::MidiSetup::deleteInstance();
    midi::MidiInputs::deleteInstance();
}
} // namespace quelbrane_program
