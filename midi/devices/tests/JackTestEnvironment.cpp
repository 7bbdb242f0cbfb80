#include "testing/JackDummyServer.h"

namespace
{
// During static initialisation, before any thread can read the JACK variables.
[[maybe_unused]] const bool midiJackTestEnvironmentPrepared = [] {
    device_test::JackDummyServer::prepareProcessEnvironment();
    return true;
}();
} // namespace
