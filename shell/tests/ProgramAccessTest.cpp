/*
 * Checks the free functions through which code without a pointer to the program reaches the
 * running one: its names, folders, addresses, settings and events. Each of their tests builds a
 * program on a temporary folder and then calls the functions without handing it over, so
 * constructing it is enough to make it the running program. The settings come later, when an
 * application starts it. A separate parameterised test compares the product and demo editions, and
 * a recording subclass shows what gets forwarded.
 */
#include "shell/ProgramAccess.h"
#include "shell/tests/ProgramTestSupport.h"

#include "framework/settings/SettingsFile.h"

#include <gtest/gtest.h>


namespace
{
/** A translation table installed for one test. */
struct TranslationScope
{
    explicit TranslationScope (const juce::String& text)
    {
        // JUCE takes ownership of the table and deletes it when another is set. The false makes
        // the lookup case-sensitive.
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (text, false));
    }
    // Ends with no table rather than restoring an earlier one, so two scopes must not be nested.
    ~TranslationScope() { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};
} // namespace

TEST (ProgramAccess, TheTextsAndFoldersAreTheRunningProgramsOwn)
{
    quelbrane_testing::TempFolder temp;
    shell_testing::TestedProgram program (temp.folder);

    EXPECT_EQ (quelbrane_program::programName(), "Quelbrane");
    EXPECT_EQ (quelbrane_program::programCompanyName(), "Tarnweld");
    EXPECT_EQ (quelbrane_program::getProgramString(), "com.tarnweld.quelbrane-demo");
    EXPECT_EQ (quelbrane_program::programTrackingId(), "");
    EXPECT_EQ (quelbrane_program::programNameAndVersion(), "Quelbrane " + program.getVersion().toString (false, false));
    EXPECT_EQ (quelbrane_program::programFullNameAndVersion(), program.getNameAndVersion());
    // Compares addresses: the function has to return the program's own version object, not an
    // equal copy.
    EXPECT_EQ (&quelbrane_program::programVersion(), &program.getVersion());
    EXPECT_EQ (quelbrane_program::programDataFolder(), temp.folder);
    EXPECT_EQ (quelbrane_program::programUserFolder(), temp.folder.getChildFile ("user"));
    EXPECT_FALSE (quelbrane_program::isProgramPreferencesVisible()) << "no editor, no window";
}

TEST (ProgramAccess, AnAddressIsReplacedByItsTranslationOnly)
{
    quelbrane_testing::TempFolder temp;
    auto deployment = quelbrane_program::ProgramDeployment::placeholders (true);
    deployment.webAddress = juce::URL ("https://maker.invalid/");
    shell_testing::TestedProgram program (temp.folder, deployment);

    // Without a translation table both values of the flag give the deployment's address unchanged.
    EXPECT_EQ (quelbrane_program::programUrl (false).toString (true), "https://maker.invalid/");
    EXPECT_EQ (quelbrane_program::programUrl (true).toString (true), "https://maker.invalid/");
    // The key has to match the address exactly, down to the final slash.
    TranslationScope french ("language: French\n\"https://maker.invalid/\" = \"https://maker.invalid/fr/\"\n");
    EXPECT_EQ (quelbrane_program::programUrl (false).toString (true), "https://maker.invalid/fr/");
}

TEST (ProgramAccess, SavingBeforeTheSettingsExistDoesNothingAndAfterwardsWritesThem)
{
    quelbrane_testing::TempFolder temp;
    shell_testing::TestedProgram program (temp.folder);
    // The program exists but has not started, so there are no settings yet and the save below must
    // cope with null.
    EXPECT_EQ (quelbrane_program::programSettings(), nullptr);
    quelbrane_program::saveProgramSettings();
    EXPECT_FALSE (program.getSettingsFile().exists());

    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    EXPECT_EQ (quelbrane_program::programSettings(), program.getSettings());
    EXPECT_EQ (quelbrane_program::programControlCenter(), program.getControlCenter());
    // Removes whatever the start may have written, so the file found afterwards can only come from
    // the save.
    program.getSettingsFile().deleteFile();
    quelbrane_program::saveProgramSettings();
    EXPECT_TRUE (program.getSettingsFile().existsAsFile());
    EXPECT_EQ (application.stop(), 0);
}

struct EditionCase
{
    // Used as the test's suffix, not as a name of the program.
    const char* name;
    bool demo;
    const char* displayName;
    const char* updateId;
    const char* pluginFile;
};

class ProgramEditions : public ::testing::TestWithParam<EditionCase>
{
};

// Both editions are given the same name, "Quelbrane Demo". What differs must therefore come from
// the class and the deployment's demo flag, while version, folders and settings file stay the
// same.
TEST_P (ProgramEditions, OnlyTheDemoEditionNamesItself)
{
    const auto& edition = GetParam();
    // Held through the base class, because the branch below picks the concrete type at run time.
    std::unique_ptr<quelbrane_program::QuelbraneProgram> program;
    const auto deployment = quelbrane_program::ProgramDeployment::placeholders (edition.demo);
    if (edition.demo)
        program = std::make_unique<quelbrane_program::QuelbraneDemoProgram> (quelbrane_program::QuelbraneProgram::productVersion(),
                                                                              "Quelbrane Demo", deployment);
    else
        program = std::make_unique<quelbrane_program::QuelbraneProgram> (quelbrane_program::QuelbraneProgram::productVersion(),
                                                                          "Quelbrane Demo", deployment);
    EXPECT_EQ (program->getDisplayName(), edition.displayName);
    EXPECT_EQ (program->getUpdateApplicationId(), edition.updateId);
    EXPECT_EQ (program->getPluginFileName(), edition.pluginFile);
    EXPECT_EQ (program->getApplicationIdentifier().endsWith ("-demo"), edition.demo);
    EXPECT_EQ (program->getVersion().toString (false, false), program::Version (2, 0, 3, "Release").toString (false, false));
    EXPECT_FALSE (program->isSingleInstance()) << "the program keeps one instance per user itself";
    EXPECT_EQ (program->getUserFolder(),
               juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Tarnweld"));
    EXPECT_EQ (program->getSettingsFile(), program->getDataFolder().getChildFile ("Quelbrane.settings"));
    EXPECT_EQ (program->getDataFolder().getFileName(), "Quelbrane");
    EXPECT_EQ (program->getDataFolder().getParentDirectory().getFileName(), "Tarnweld");
}

INSTANTIATE_TEST_SUITE_P (Editions, ProgramEditions,
                          ::testing::Values (EditionCase { "Product", false, "", "QUELBRANE", "" },
                                             EditionCase { "Demo", true, "Quelbrane Demo", "QUELBRANE_DEMO", "quelbrane-plugin-demo" }),
                          [] (const auto& info) { return std::string (info.param.name); });

namespace
{
/** Records what the access functions hand to the running program. */
class ForwardingProgram final : public shell_testing::TestedProgram
{
public:
    using TestedProgram::TestedProgram;

    // Notes the request instead of passing it on, so no editor or window is needed.
    void requestPreferences (bool show) override { calls.add (show ? "show" : "hide"); }
    void reportProgramEvent (const juce::String& category, const juce::String& action) override
    {
        calls.add ("event " + category + "/" + action);
    }

    // One entry per call, in order, so a lost, doubled or swapped call shows.
    juce::StringArray calls;
};
} // namespace

TEST (ProgramAccess, PreferencesAndEventsGoToTheRunningProgram)
{
    quelbrane_testing::TempFolder temp;
    ForwardingProgram program (temp.folder);
    // The argument is reduced to a yes or no on the way: 0x20001 arrives as show and 0 as hide.
    quelbrane_program::toggleProgramPreferences (0x20001);
    quelbrane_program::toggleProgramPreferences (0);
    quelbrane_program::reportProgramEvent ("Pads", "Launch");
    EXPECT_EQ (program.calls, (juce::StringArray { "show", "hide", "event Pads/Launch" }));
}
