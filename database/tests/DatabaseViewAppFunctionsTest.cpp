/*
 * Checks how `DatabaseView` treats names starting with `APP_`: which ones it recognises as program
 * functions, and which value each puts into a value set under its own name. Recognition and
 * resolving differ for names with a colon: text after the colon is still recognised, but only the
 * bare marker resolves. Expected folders come from the fixture's temporary folder and from JUCE,
 * so the tests hold no fixed paths.
 */
#include "database/tests/CollectionTestSupport.h"
#include "database/view/DatabaseView.h"

#include <gtest/gtest.h>

namespace
{
using samples::DatabaseView;

TEST (DatabaseViewAppFunctionsTest, NamesThatAreProgramFunctions)
{
    // Names ending in a colon match as a prefix, so `APP_friendlyDate:12` passes. The others have
    // to match whole, so `APP_databaseSeparator2` does not.
    const struct
    {
        const char* name;
        bool isFunction;
    } cases[] = {
        { "APP_sampleArtworks", true },
        { "APP_packArtworks", true },
        { "APP_databaseSeparator", true },
        { "APP_sessionRecordingsArtworks", true },
        { "APP_friendlyDuration:{{duration}}", true },
        { "APP_friendlyNumber:", true },
        { "APP_friendlyDate:12", true },
        { "APP_friendlyFilesize:", true },
        { "APP_isEmpty:x", true },
        { "APP_isNotEmpty:", true },
        { "APP_userHomeDirectory", true },
        { "APP_tempDirectory", true },
        { "APP_windowsSystemDirectory", true },
        { "APP_globalApplicationsDirectory", true },
        // Exact names, exact case.
        { "APP_sampleArtworksX", false },
        { "app_sampleArtworks", false },
        { "APP_databaseSeparator2", false },
        { "APP_", false },
        { "name", false },
        { "sampleTracks.name", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (DatabaseView::isAppFunction (c.name), c.isFunction) << c.name;
}

class DatabaseViewAppValuesTest : public collection_testing::CollectionFixture
{
protected:
    // For names that must resolve. The value is read back under the function's full name, the key
    // `resolveAppFunction` stores it with; a name that fails is reported and gives an empty text.
    juce::String resolved (const juce::String& name)
    {
        juce::NamedValueSet values;
        EXPECT_TRUE (DatabaseView::resolveAppFunction (name, values)) << name;
        return values[juce::Identifier (name)].toString();
    }
};

TEST_F (DatabaseViewAppValuesTest, EachFunctionPutsItsValue)
{
    // Builds the expected path, for example `Samples/_artworks` below the temporary folder.
    // Samples and packs share that one; recordings have their own.
    const auto artworks = [this] (const char* folder) {
        return temp.folder.getChildFile (folder).getChildFile ("_artworks").getFullPathName();
    };
    EXPECT_EQ (resolved ("APP_sampleArtworks"), artworks ("Samples"));
    EXPECT_EQ (resolved ("APP_packArtworks"), artworks ("Samples"));
    EXPECT_EQ (resolved ("APP_sessionRecordingsArtworks"), artworks ("Recordings"));
    EXPECT_EQ (resolved ("APP_databaseSeparator"), "|");
    for (const auto* marker : { "APP_friendlyDuration:", "APP_friendlyNumber:", "APP_friendlyDate:",
                                "APP_friendlyFilesize:", "APP_isEmpty:", "APP_isNotEmpty:" })
        EXPECT_EQ (resolved (marker), marker);

    const struct
    {
        const char* name;
        juce::File::SpecialLocationType location;
    } locations[] = {
        { "APP_userHomeDirectory", juce::File::userHomeDirectory },
        { "APP_userDocumentsDirectory", juce::File::userDocumentsDirectory },
        { "APP_userDesktopDirectory", juce::File::userDesktopDirectory },
        { "APP_userMusicDirectory", juce::File::userMusicDirectory },
        { "APP_userMoviesDirectory", juce::File::userMoviesDirectory },
        { "APP_userPicturesDirectory", juce::File::userPicturesDirectory },
        { "APP_userApplicationDataDirectory", juce::File::userApplicationDataDirectory },
        { "APP_commonApplicationDataDirectory", juce::File::commonApplicationDataDirectory },
        { "APP_commonDocumentsDirectory", juce::File::commonDocumentsDirectory },
        { "APP_tempDirectory", juce::File::tempDirectory },
        { "APP_currentExecutableFile", juce::File::currentExecutableFile },
        { "APP_currentApplicationFile", juce::File::currentApplicationFile },
        { "APP_invokedExecutableFile", juce::File::invokedExecutableFile },
        { "APP_globalApplicationsDirectory", juce::File::globalApplicationsDirectory },
    };
    // Both sides ask the same machine, so the test holds wherever its user folders are.
    for (const auto& l : locations)
        EXPECT_EQ (resolved (l.name), juce::File::getSpecialLocation (l.location).getFullPathName()) << l.name;
    // Ties the test to the name of its executable: renaming the target, or building it with a file
    // extension, fails here.
    EXPECT_TRUE (resolved ("APP_currentExecutableFile").endsWith ("database_tests"));
    // This system has no such folder.
    EXPECT_EQ (resolved ("APP_windowsSystemDirectory"), "");
}

TEST_F (DatabaseViewAppValuesTest, AFunctionWithItsArgumentOrAnyOtherNameGetsNoValue)
{
    // The first two names pass `isAppFunction`, yet have no value of their own because an argument
    // follows the colon.
    for (const auto* name : { "APP_friendlyDuration:{{duration}}", "APP_isEmpty:x", "name", "APP_sampleArtworksX", "" })
    {
        juce::NamedValueSet values;
        // An entry already in the set: a size still at 1 afterwards shows that a refused name
        // added nothing.
        values.set ("kept", 1);
        EXPECT_FALSE (DatabaseView::resolveAppFunction (name, values)) << name;
        EXPECT_EQ (values.size(), 1) << name;
    }
}
} // namespace
