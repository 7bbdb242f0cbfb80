/*
 * Checks that the stored program version follows the running program and that the upgrader leaves
 * other settings as they are. StoredSettings opens a settings file with the program's and the
 * engine's keys registered. The parameterised test writes a file as an earlier run would, opens it
 * anew, updates the version, saves, and compares the documents on disk before and after. The
 * remaining tests cover settings without the version key, the overload that asks the running
 * program for its version, and the two framework hooks.
 */
#include "framework/program/Program.h"
#include "framework/program/ProgramSettingsProvider.h"
#include "framework/settings/SettingsFile.h"
#include "shell/QuelbraneSettingsProvider.h"
#include "shell/SettingsUpgrader.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

using program::ProgramSettingsProvider;
using quelbrane_program::SettingsUpgrader;

namespace
{
// Carries a build name on purpose: what gets stored is the plain "2.0.3", without "Beta2".
const program::Version running (2, 0, 3, "Beta2");

/** The program's and the engine's keys, kept in `file`, loaded as the start-up does. */
struct StoredSettings
{
    // Both providers add their keys before anything is loaded, and the loading takes two passes
    // with different flags. Keep this order, as the tests rely on it to stand for a real start-up.
    explicit StoredSettings (const juce::File& file) : settings (file, settings::CmdLineOptions())
    {
        ProgramSettingsProvider programKeys (window, running);
        settings.addProvider (programKeys);
        quelbrane_engine::QuelbraneSettingsProvider engineKeys (0, program::FeatureSwitches::standalone(), file.getParentDirectory());
        settings.addProvider (engineKeys);
        settings.load (false, false);
        settings.load (true, true);
    }

    juce::String storedVersion() const { return settings.getValue (ProgramSettingsProvider::programVersion).toText(); }

    // Declared before the settings, so it is constructed first and destroyed after them.
    program::WindowRecord window;
    settings::SettingsFile settings;
};

/** Every stored name and text of a settings document but the program version's. */
juce::StringPairArray storedEntriesButVersion (const juce::File& file)
{
    juce::StringPairArray entries;
    // A file that is missing or is not XML gives a null root, and the result is then an empty
    // list.
    if (auto root = juce::parseXML (file))
        for (auto* value : root->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") != "programVersion")
                entries.set (value->getStringAttribute ("name"), value->getStringAttribute ("val"));
    return entries;
}

struct VersionCase
{
    const char* what;
    const char* stored; // null: no settings file yet
    // The expected return value: whether the stored text had to be replaced.
    bool changed;
};

void PrintTo (const VersionCase& versionCase, std::ostream* out)
{
    *out << versionCase.what;
}

class StoredProgramVersion : public ::testing::TestWithParam<VersionCase>
{
protected:
    quelbrane_testing::TempFolder temp;
    // Initialised from temp, so it must stay declared after it. GoogleTest builds a new fixture
    // for every case, so no case sees another's file.
    const juce::File file = temp.file ("Quelbrane.settings");
};

const VersionCase versionCases[] = {
    { "first run", nullptr, false },
    { "same version", "2.0.3", false },
    { "older version", "2.0.2", true },
    { "newer version", "2.1.0", true },
    { "version with a build name", "2.0.3 Beta2", true },
    { "empty text", "", true },
    { "no version at all", "<garbage & more>", true },
};
} // namespace

TEST_P (StoredProgramVersion, StoresTheRunningVersionOnlyWhenItDiffers)
{
    if (GetParam().stored != nullptr)
    {
        // A file an earlier run left, with some of the musician's own settings in it.
        StoredSettings earlier (file);
        earlier.settings.setValue (ProgramSettingsProvider::programVersion, settings::PropertyValue (GetParam().stored));
        earlier.settings.setValue (quelbrane_engine::engine_settings::masterClockNumBeats, settings::PropertyValue (1));
        earlier.settings.setValue (quelbrane_engine::engine_settings::recordBasePath, settings::PropertyValue ("/srv/takes"));
        earlier.settings.setValue (ProgramSettingsProvider::launchCount, settings::PropertyValue (41));
        // Must reach the disk, because the steps below read the file and not this object, which
        // ends with the block.
        ASSERT_TRUE (earlier.settings.save());
    }
    // Taken before the file is opened again, so that it shows what the earlier run left.
    const auto before = storedEntriesButVersion (file);

    StoredSettings opened (file);
    EXPECT_EQ (SettingsUpgrader::updateStoredProgramVersion (opened.settings, running), GetParam().changed);
    EXPECT_EQ (opened.storedVersion(), "2.0.3");

    // Only the version may change: every other key is read and written as it was.
    ASSERT_TRUE (opened.settings.save());
    // On a first run there was no document to compare with, so the list from before is empty while
    // the save may have written entries.
    if (GetParam().stored != nullptr)
    {
        EXPECT_EQ (storedEntriesButVersion (file), before);
    }

    // The check has healed the key: a second one finds nothing to do.
    EXPECT_FALSE (SettingsUpgrader::updateStoredProgramVersion (opened.settings, running));
}

INSTANTIATE_TEST_SUITE_P (SettingsUpgrader, StoredProgramVersion, ::testing::ValuesIn (versionCases));

TEST (SettingsUpgrader, SettingsWithoutTheVersionKeyAreLeftAlone)
{
    // No provider is added, so the version key is unknown here. The update must report no change
    // and must not create the key.
    settings::SettingsManager settings;
    EXPECT_FALSE (SettingsUpgrader::updateStoredProgramVersion (settings, running));
    EXPECT_FALSE (settings.hasKey (ProgramSettingsProvider::programVersion));
}

TEST (SettingsUpgrader, ChecksAgainstTheRunningProgramsVersion)
{
    struct VersionedProgram : program::Program
    {
        VersionedProgram() : Program ("Tester", "Tester Works", "tester", {}, program::Version (3, 1, 4, "Release"), {}, {}) {}
        int runWithOptions (trelm::Properties&, trelm::Values&) override { return 0; }
    };

    quelbrane_testing::TempFolder temp;
    StoredSettings opened (temp.file ("Quelbrane.settings"));
    opened.settings.setValue (ProgramSettingsProvider::programVersion, settings::PropertyValue ("2.0.3"));
    // Never handed to the upgrader: that this object exists is enough for the overload without a
    // version to find 3.1.4.
    const VersionedProgram program;
    const SettingsUpgrader upgrader;
    EXPECT_TRUE (upgrader.updateStoredProgramVersion (opened.settings));
    EXPECT_EQ (opened.storedVersion(), "3.1.4");
    // The version just stored now matches the running one, so a repeated check reports no change.
    EXPECT_FALSE (upgrader.updateStoredProgramVersion (opened.settings));
}

TEST (SettingsUpgrader, MigratesNoStoredKey)
{
    quelbrane_testing::TempFolder temp;
    StoredSettings opened (temp.file ("Quelbrane.settings"));
    ASSERT_TRUE (opened.settings.save());
    auto& properties = opened.settings.getPropertiesFile();
    // A copy, not a reference, so that a change made by the hooks would show in the comparison at
    // the end.
    const auto before = properties.getAllProperties();

    SettingsUpgrader upgrader;
    // The hooks are called through the framework's base type, the way the framework itself reaches
    // them. Both must return false and leave the properties untouched.
    settings::SettingsUpgrader& asFrameworkSees = upgrader;
    EXPECT_FALSE (asFrameworkSees.upgrade (properties));
    EXPECT_FALSE (asFrameworkSees.beforeFinalSave (properties));
    EXPECT_EQ (properties.getAllProperties(), before);
}
