#pragma once

#include "framework/program/Version.h"

#include <juce_core/juce_core.h>

namespace control
{
class ControlCenter;
}

namespace settings
{
class SettingsManager;
}

/** How code anywhere in the system reaches the running program: its control centre,
    settings, names, folders, version, web addresses and preferences window. Each function
    asks the process-wide program object (`program::Program::getInstance`) and forwards one
    request; none keeps state.

        if (auto* centre = quelbrane_program::programControlCenter())
            centre->performAction (...);

    Every function requires the program object to exist (from the start of its run to its
    end); the ones that answer a service answer null while that service does not exist.
    Message thread, except the texts, folders and the version, which never change during a
    run. */
namespace quelbrane_program
{
control::ControlCenter* programControlCenter();
settings::SettingsManager* programSettings();
/** Writes the settings file when it exists; nothing otherwise. */
void saveProgramSettings();
juce::String programName();
juce::String programCompanyName();
/** The application id. */
juce::String getProgramString();
/** The usage-statistics tracking id. */
juce::String programTrackingId();
/** The name, a blank and the version text; the name alone when the version text is empty. */
juce::String programNameAndVersion();
/** The name, the build text and the version text. */
juce::String programFullNameAndVersion();
const program::Version& programVersion();
juce::File programDataFolder();
/** The root of the packs, samples and recordings. */
juce::File programUserFolder();
/** The second web address when `second` is set, else the first; a translation of the
    address text replaces it. */
juce::URL programUrl (bool second);
/** Shows the preferences window for a nonzero command id, hides it for 0. */
void toggleProgramPreferences (int commandId);
bool isProgramPreferencesVisible();
void reportProgramEvent (const juce::String& category, const juce::String& action);
} // namespace quelbrane_program
