/*
 * Hold and release build their mask from one signal list, so the release unblocks exactly what the
 * hold blocked.
 */
#include "shell/TerminationHold.h"

#include <juce_core/juce_core.h>

#if ! JUCE_WINDOWS
 #include <signal.h>
#endif

namespace quelbrane_program
{
#if ! JUCE_WINDOWS
namespace
{
sigset_t terminationSignals()
{
    sigset_t set;
    // The set starts uninitialised, and sigaddset needs an initialised one.
    sigemptyset (&set);
    sigaddset (&set, SIGTERM);
    sigaddset (&set, SIGINT);
    sigaddset (&set, SIGHUP);
    return set;
}
} // namespace

void holdTerminationSignals()
{
    const auto set = terminationSignals();
    pthread_sigmask (SIG_BLOCK, &set, nullptr);
}

void releaseTerminationSignals()
{
    const auto set = terminationSignals();
    // Unblocks them even if they were blocked before the hold, which saved no earlier mask.
    pthread_sigmask (SIG_UNBLOCK, &set, nullptr);
}
#else
void holdTerminationSignals() {}
void releaseTerminationSignals() {}
#endif
} // namespace quelbrane_program
