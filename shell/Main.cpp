#include "framework/program/Program.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
/** The standalone instrument. Its window stays empty until the instrument's
    editor exists; everything else (command line, settings, control centre,
    window state, orderly shutdown) is the framework's. */
class QuelbraneProgram : public program::Program
{
public:
    QuelbraneProgram()
        : Program ("Quelbrane", "Quelbrane", "quelbrane", {}, program::Version (2, 0, 3, "Release"), juce::URL(),
                   juce::URL())
    {
        getWindowRecord().backgroundColour = 0xff1d2126;
    }

    // One folder per product under the company's.
    juce::File getDataFolder() override { return Program::getDataFolder().getChildFile (getName()); }

    int runWithOptions (trelm::Properties&, trelm::Values&) override { return runApplication (0); }

    juce::Component* createMainComponent (kelt::KioskModeController&, kelt::Window&) override
    {
        return new juce::Component ("Quelbrane");
    }
};
} // namespace

int main (int argc, char* argv[])
{
    QuelbraneProgram program;
    return program.run (juce::StringArray (argv, argc));
}
