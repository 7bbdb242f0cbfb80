#pragma once

#include "shell/QuelbraneProgram.h"

/** The program object the plug-in runs inside a host: the product in its plug-in form
    (the "AudioPluginSpec" switch on), version 2.0.3 "Release", display name "Quelbrane".

    It starts without a main window (`initialisePlugin`); the inner processor then builds
    the main editor and drives the session from the host's callbacks. Program message 1,
    posted by the start, runs the update check with the id "QUELBRANE" on the message
    thread. One per host process (`QuelbraneProgram::exists`). Message thread only. */
class QuelbranePluginDemoProgram : public quelbrane_program::QuelbraneProgram
{
public:
    /** The product's version and the deployment's values from the environment. */
    QuelbranePluginDemoProgram();
    explicit QuelbranePluginDemoProgram (const quelbrane_program::ProgramDeployment& deployment);
    ~QuelbranePluginDemoProgram() override;

    /** The application's start-up without its window: the standalone's steps in their
        order, except that no command target is registered, the launch count stays, no
        window is made, and program message 1 is posted for the update check. False when
        the services hook failed (the steps stopped after it). */
    bool initialisePlugin();
    /** Whether `initialisePlugin` ran to its end: the settings are then saved at the end. */
    bool isPluginStarted() const noexcept { return pluginStarted; }

    juce::String getDisplayName() override;

private:
    bool pluginStarted = false;
};
