#include "shell/QuelbraneProgram.h"

int main (int argc, char* argv[])
{
    quelbrane_shell::QuelbraneProgram program;
    return program.run (juce::StringArray (argv, argc));
}
