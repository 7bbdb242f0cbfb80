/*
 * Forwards free-function calls to the one running program object, looked up afresh on each call.
 * Requests that any program can answer go through program(), which demands that the object exists;
 * those that need the concrete QuelbraneProgramer go through product(), which may yield null.
 */
#include "shell/ProgramAccess.h"

#include "shell/QuelbraneProgramer.h"

#include "framework/program/Program.h"
#include "framework/settings/SettingsFile.h"

namespace quelbrane_program
{
namespace
{
// The assertion stops only debug builds; in others the dereference relies on the caller keeping to
// the run of the program.
program::Program& program()
{
    auto* running = program::Program::getInstance();
    jassert (running != nullptr);
    return *running;
}

// Null both when no program exists and when the running one is of another class, so callers must
// test it.
QuelbraneProgramer* product()
{
    return dynamic_cast<QuelbraneProgramer*> (program::Program::getInstance());
}
} // namespace

control::ControlCenter* programControlCenter() { return program().getControlCenter(); }
settings::SettingsManager* programSettings() { return program().getSettings(); }
void saveProgramSettings() { program().saveSettings(); }
juce::String programName() { return program().getName(); }
juce::String programCompanyName() { return program().getCompanyName(); }
juce::String getProgramString() { return program().getApplicationIdentifier(); }
juce::String programTrackingId() { return program().getAnalyticsTrackingId(); }

juce::String programNameAndVersion()
{
    const auto version = program().getVersion().toString (false, false);
    return version.isEmpty() ? program().getName() : program().getName() + " " + version;
}

juce::String programFullNameAndVersion() { return program().getNameAndVersion(); }
// The reference points into the program object, so it must not be kept beyond that object's life.
const program::Version& programVersion() { return program().getVersion(); }
juce::File programDataFolder() { return program().getDataFolder(); }
juce::File programUserFolder() { return program().getUserFolder(); }
juce::URL programUrl (bool second) { return program().getWebAddress (second); }
void toggleProgramPreferences (int commandId) { program().requestPreferences (commandId != 0); }

bool isProgramPreferencesVisible()
{
    // A program of another class counts as having no visible preferences.
    auto* running = product();
    return running != nullptr && running->isPreferencesVisible();
}

void reportProgramEvent (const juce::String& category, const juce::String& action)
{
    // Without a matching program the event is dropped silently.
    if (auto* running = product())
        running->reportProgramEvent (category, action);
}
} // namespace quelbrane_program
