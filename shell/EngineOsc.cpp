#include "shell/EngineOsc.h"

namespace quelbrane_engine
{
Osc::Osc()
{
    osc::Server::getInstance().addListener (this);
}

Osc::~Osc()
{
    // The shutdown deletes this listener before the server; a server already gone has
    // nobody to remove it from.
    if (auto* server = osc::Server::getInstanceWithoutCreating())
        server->removeListener (this);
}
} // namespace quelbrane_engine
