#include "shell/QuelbraneProgram.h"
#include "shell/TerminationHold.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
namespace
{
// Before any static initialiser of the program's own code: a request to end that comes
// while the process starts waits for the program, which answers it with the whole shutdown
// once the message loop runs.
__attribute__ ((constructor (101))) void holdTerminationRequestsFromTheStart()
{
    quelbrane_program::holdTerminationSignals();
}
} // namespace
#endif

int main (int argc, char* argv[])
{
    // The skin's web view runs WebKit in a child started from this executable with JUCE's
    // own arguments: JUCE's main runs the child, before any program set-up; the child hears
    // the requests to end at once.
    if (argc >= 2 && juce::String (argv[1]) == "--juce-gtkwebkitfork-child")
    {
        quelbrane_program::releaseTerminationSignals();
        return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
    }

    quelbrane_program::holdTerminationSignals();
    quelbrane_program::QuelbraneDemoProgram program;
    return program.run (juce::StringArray (argv, argc));
}
