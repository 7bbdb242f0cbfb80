#include "plugin/QuelbranePluginDemoProgram.h"

#include "framework/program/FeatureSwitches.h"

QuelbranePluginDemoProgram::QuelbranePluginDemoProgram()
    : QuelbranePluginDemoProgram (quelbrane_program::ProgramDeployment::fromEnvironment (false))
{
}

QuelbranePluginDemoProgram::QuelbranePluginDemoProgram (const quelbrane_program::ProgramDeployment& deployment)
    : QuelbraneProgram (productVersion(), "Quelbrane", deployment)
{
    // The plug-in form whatever switches the library was built with: no audio host, the
    // "VST MIDI" device, the engine started by the inner processor.
    setFeatureSwitches (program::FeatureSwitches::plugin());
}

QuelbranePluginDemoProgram::~QuelbranePluginDemoProgram() = default;

juce::String QuelbranePluginDemoProgram::getDisplayName() { return getDisplayNameText(); }

bool QuelbranePluginDemoProgram::initialisePlugin()
{
    createBlinkersAndValueEditors();

    // No application object: there are no command targets, and a host's load is no launch.
    bool existed = false;
    if (startSettingsAndServices (nullptr, false, existed) != 0)
        return false;

    loadRemainingSettings();
    completeStartup (existed);

    // The update check waits for the message loop, so the host's load is not held up.
    postProgramMessage (updateCheckMessage);
    pluginStarted = true;
    return true;
}
