/*
 * Recognises names that begin with "APP_" and turns them into text values such as folder paths, a
 * separator or the name itself. Two DatabaseView methods share the tables below: one only tests
 * whether a name belongs to this family, the other stores its value in a set under that same name.
 * The test accepts longer names that start with a table entry, while the lookup needs an exact
 * match, so a name can pass the first and still get false from the second.
 */
#include "database/core/Collection.h"
#include "database/core/Database.h"
#include "database/view/DatabaseView.h"

namespace samples
{
namespace app_functions
{
struct SpecialLocation
{
    const char* name;
    juce::File::SpecialLocationType type;
};

// Each "APP_" name is the JUCE special location of the same name.
const SpecialLocation specialLocations[] = {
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

// JUCE has this location only on Windows; elsewhere there is no such folder.
const char* const windowsSystemDirectory = "APP_windowsSystemDirectory";

// Their names mark the function as available to the templated-text expansion.
const char* const formattingFunctions[] = { "APP_friendlyDuration:", "APP_friendlyNumber:", "APP_friendlyDate:",
                                            "APP_friendlyFilesize:", "APP_isEmpty:", "APP_isNotEmpty:" };

// Written without the colon that formattingFunctions has, because these are compared as
// beginnings: "APP_friendlyDate:created" and plain "APP_friendlyDate" both match.
const char* const functionPrefixes[] = { "APP_sessionRecordingsArtworks", "APP_friendlyDuration", "APP_friendlyNumber",
                                         "APP_friendlyDate", "APP_friendlyFilesize", "APP_isEmpty", "APP_isNotEmpty" };

// With a user folder of /home/u, "Samples" gives /home/u/Samples/_artworks. The path is only put
// together as text; nothing here creates the folder or checks that it exists.
juce::String artworksPath (const char* folder)
{
    const auto userFolder = Collection::getInstance().getUserFolder();
    // A default-constructed File means there is no user folder, and the result is then empty text
    // rather than a path built on nothing.
    return userFolder == juce::File() ? juce::String() : userFolder.getChildFile (folder).getChildFile ("_artworks").getFullPathName();
}
} // namespace app_functions

bool DatabaseView::isAppFunction (const juce::String& name)
{
    // These three must match whole: "APP_packArtworks2" is not accepted, unlike names that extend
    // a table entry below.
    if (name == "APP_sampleArtworks" || name == "APP_packArtworks" || name == "APP_databaseSeparator")
        return true;
    for (const auto* prefix : app_functions::functionPrefixes)
        if (name.startsWith (prefix))
            return true;
    for (const auto& location : app_functions::specialLocations)
        if (name.startsWith (location.name))
            return true;
    return name.startsWith (app_functions::windowsSystemDirectory);
}

bool DatabaseView::resolveAppFunction (const juce::String& name, juce::NamedValueSet& values)
{
    // Only a matched name becomes a key: an empty one is no identifier.
    const auto put = [&] (const juce::String& value) {
        // An entry already in the set under this name is overwritten; other entries stay.
        values.set (juce::Identifier (name), value);
        return true;
    };
    if (name == "APP_sampleArtworks" || name == "APP_packArtworks")
        return put (app_functions::artworksPath ("Samples"));
    if (name == "APP_sessionRecordingsArtworks")
        return put (app_functions::artworksPath ("Recordings"));
    if (name == "APP_databaseSeparator")
        return put (juce::String (Database::rowKeySeparator));
    // The value is the name itself, colon included: "APP_isEmpty:" maps to "APP_isEmpty:", while
    // "APP_isEmpty" matches nothing here.
    for (const auto* function : app_functions::formattingFunctions)
        if (name == function)
            return put (name);
    // The path is asked from JUCE at each call, not kept in the table.
    for (const auto& location : app_functions::specialLocations)
        if (name == location.name)
            return put (juce::File::getSpecialLocation (location.type).getFullPathName());
    if (name == app_functions::windowsSystemDirectory)
        return put ({});
    // No match leaves the set untouched.
    return false;
}
} // namespace samples
