#pragma once

#include "shell/ProgramMidi.h"

namespace quelbrane_program
{
/** The program's start-up and shutdown steps of the remote-control (OSC) server, over the
    MIDI devices' (`ProgramMidi`): the engine start gives the server the alias registry as
    its address translator and makes the engine's listener of it (`quelbrane_engine::Osc`),
    and asks for no start, so the server stays off; the shutdown deletes the listener, then
    the server. The remote-device module is made first at the engine start and deleted
    last at shutdown; nothing connects it, so its library is never loaded. Message thread. */
class ProgramRemote : public ProgramMidi
{
public:
    void createRemoteDeviceModule() override;
    void deleteRemoteDeviceModule() override;
    void setOscAddressTranslator (control::AliasTranslator* translator) override;
    void createEngineOsc() override;
    void deleteEngineOsc() override;
    void deleteOscServer() override;
};
} // namespace quelbrane_program
