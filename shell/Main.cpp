#include "shell/QuelbraneProgram.h"

int main (int argc, char* argv[])
{
    // The skin's web view runs WebKit in a child started from this executable with JUCE's
    // own arguments: JUCE's main runs the child, before any program set-up.
    if (argc >= 2 && juce::String (argv[1]) == "--juce-gtkwebkitfork-child")
        return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));

    quelbrane_program::QuelbraneDemoProgram program;
    return program.run (juce::StringArray (argv, argc));
}
