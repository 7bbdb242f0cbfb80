/*
 * Forwards the remote-control start-up and shutdown steps to process-wide instances, where each
 * instance made by a create step has its own delete step.
 */
#include "shell/ProgramRemote.h"

#include "remote/osc/Server.h"
#include "remote/plov/RemoteDeviceModule.h"
#include "shell/EngineOsc.h"

namespace quelbrane_program
{
void ProgramRemote::createRemoteDeviceModule()
{
    // The returned instance is dropped: the call is made only so that the module exists.
    plov::RemoteDeviceModule::getInstance();
}

void ProgramRemote::deleteRemoteDeviceModule()
{
    plov::RemoteDeviceModule::deleteInstance();
}

void ProgramRemote::setOscAddressTranslator (control::AliasTranslator* translator)
{
    osc::Server::setAddressTranslator (translator);
}

void ProgramRemote::createEngineOsc()
{
    quelbrane_engine::Osc::getInstance();
}

void ProgramRemote::deleteEngineOsc()
{
    quelbrane_engine::Osc::deleteInstance();
}

void ProgramRemote::deleteOscServer()
{
    osc::Server::deleteInstance();
}
} // namespace quelbrane_program
