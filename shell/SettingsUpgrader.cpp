#include "shell/SettingsUpgrader.h"

#include "framework/program/Program.h"
#include "framework/program/ProgramSettingsProvider.h"
#include "framework/settings/SettingsManager.h"

namespace quelbrane_program
{
bool SettingsUpgrader::updateStoredProgramVersion (settings::SettingsManager& settings) const
{
    auto* program = program::Program::getInstance();
    jassert (program != nullptr);
    return program != nullptr && updateStoredProgramVersion (settings, program->getVersion());
}

bool SettingsUpgrader::updateStoredProgramVersion (settings::SettingsManager& settings, const program::Version& running)
{
    constexpr int key = program::ProgramSettingsProvider::programVersion;
    if (! settings.hasKey (key))
        return false;

    // Whatever the file held (an older or newer version, or text that is no version at
    // all) counts as a change, so the program's reaction to one runs and the key heals.
    const auto runningText = running.toString (false, false);
    if (settings.getValue (key).toText() == runningText)
        return false;

    settings.setValue (key, settings::PropertyValue (runningText));
    return true;
}
} // namespace quelbrane_program
