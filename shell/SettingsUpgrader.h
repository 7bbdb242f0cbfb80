#pragma once

#include "framework/program/Version.h"
#include "framework/settings/SettingsProvider.h"

namespace settings
{
class SettingsManager;
}

namespace quelbrane_program
{
/** The program's settings upgrader. The program keeps one as a member but hands none to
    the framework: no stored key of an older version needs migrating, so every key is read
    as it was written. What it does carry is the check of the stored program version,
    which the program runs once its main window is shown:

        if (upgrader.updateStoredProgramVersion (*getSettings()))
            { onProgramVersionChanged(); getSettings()->save(); }

    Holds no state. Message thread, like the settings it is given.
*/
class SettingsUpgrader : public settings::SettingsUpgrader
{
public:
    /** Compares the stored "programVersion" with the running program's version text
        (major.minor.patch, no build name); when they differ, stores the running text and
        answers true. Otherwise, or when the settings have no "programVersion" key, it
        stores nothing and answers false. */
    bool updateStoredProgramVersion (settings::SettingsManager& settings) const;
    /** The same against a given running version. */
    static bool updateStoredProgramVersion (settings::SettingsManager& settings, const program::Version& running);
};
} // namespace quelbrane_program
