#include "testing/JackDummyServer.h"

namespace
{
// Runs during static initialisation, before main starts JUCE or any test starts a thread,
// so the JACK variables are in place before anything can read them.
[[maybe_unused]] const bool jackTestEnvironmentPrepared = [] {
    device_test::JackDummyServer::prepareProcessEnvironment();
    return true;
}();
} // namespace
