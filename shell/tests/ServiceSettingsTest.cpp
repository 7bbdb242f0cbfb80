/*
 * Checks how the table of online-service settings is filled and how a deployment's own credentials
 * reach it. Text passes through ServiceCredentials::parse or readFrom, lines of the wrong form are
 * refused, and fillServiceSettings puts the accepted values next to the fixed on/off switches.
 * Called without credentials, fillServiceSettings takes them from the deployment file, found
 * through QUELBRANE_SERVICE_CREDENTIALS or else beside the executable. That variable belongs to
 * the whole process, so the tests that depend on it set or clear it themselves. The rows of
 * formCases serve the form checks, the sample file and the check that no credential lacks a form.
 */
#include "shell/ServiceSettings.h"
#include "testing/CapturedLog.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

using quelbrane_program::fillServiceSettings;
using quelbrane_program::ServiceCredentials;

namespace
{
/** The keys of the table, in the order they are set. */
const char* const tableKeys[] = {
    "BEATSMUSIC_ENABLED",      "BEATSMUSIC_CLIENTID",      "BEATSMUSIC_CLIENTSECRET",
    "DAILYMOTION_ENABLED",     "DAILYMOTION_CLIENTID",     "DAILYMOTION_CLIENTSECRET",
    "DEEZER_ENABLED",          "DEEZER_CLIENTID",          "DEEZER_CLIENTSECRET",
    "DROPBOX_ENABLED",         "DROPBOX_CLIENTID",         "DROPBOX_CLIENTSECRET",
    "GOOGLEDRIVE_ENABLED",     "GOOGLEDRIVE_CLIENTID",     "GOOGLEDRIVE_CLIENTSECRET",
    "GOOGLEDRIVE_CLIENTEMAIL", "GOOGLEDRIVE_CLIENTCERTURL", "FACEBOOK_ENABLED",
    "FACEBOOK_CLIENTID",       "FACEBOOK_CLIENTSECRET",    "MIXCLOUD_ENABLED",
    "MIXCLOUD_CLIENTID",       "MIXCLOUD_CLIENTSECRET",    "RDIO_ENABLED",
    "RDIO_CLIENTID",           "RDIO_CLIENTSECRET",        "RDIO_LEGACYCLIENTID",
    "RDIO_LEGACYCLIENTSECRET", "SOUNDCLOUD_ENABLED",       "SOUNDCLOUD_CLIENTID",
    "SOUNDCLOUD_CLIENTSECRET", "YOUTUBE_ENABLED",          "YOUTUBE_CLIENTID",
    "YOUTUBE_CLIENTSECRET",    "YOUTUBE_CLIENTEMAIL",      "YOUTUBE_CLIENTCERTURL",
    "SPOTIFY_ENABLED",
};

/** A made-up value of the form the service issues for the key, and one that misses it. */
struct FormCase
{
    const char* key;
    const char* wellFormed;
    // Misses the form by a small step where possible, so that a loose check shows up:
    // FACEBOOK_CLIENTID has 15 digits when well formed and 16 here.
    const char* illFormed;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormCase. A failing case is then reported by its key instead of a dump of the struct's bytes.
void PrintTo (const FormCase& formCase, std::ostream* out)
{
    *out << formCase.key;
}

// A macro and not a constant, because the rows join it to their neighbouring literals at compile
// time. It is undefined again right after the table.
#define FAKE_PROJECT "123456789012-abcdefghijklmnopqrstuvwxyz012345"
const FormCase formCases[] = {
    { "BEATSMUSIC_CLIENTID", "abcdefghijklmnop01234567", "ABCDEFGHIJKLMNOP01234567" },
    { "BEATSMUSIC_CLIENTSECRET", "ABCDefghIJKLmnop01234567", "ABCDefghIJKLmnop0123456" },
    { "DAILYMOTION_CLIENTID", "0123456789abcdef0123", "0123456789abcdef012g" },
    { "DAILYMOTION_CLIENTSECRET", "0123456789abcdef0123456789ABCDEF01234567", "0123456789abcdef" },
    { "DEEZER_CLIENTID", "123456", "12345a" },
    { "DEEZER_CLIENTSECRET", "0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdeX" },
    { "DROPBOX_CLIENTID", "abcdefghij01234", "abcdefghij0123" },
    { "DROPBOX_CLIENTSECRET", "0123456789abcde", "0123456789ABCDE" },
    { "GOOGLEDRIVE_CLIENTID", FAKE_PROJECT ".apps.googleusercontent.com", FAKE_PROJECT ".apps.example.com" },
    { "GOOGLEDRIVE_CLIENTSECRET", "ABCdef0123456789GHIjklMN", "ABCdef0123456789GHIjkl_N" },
    { "GOOGLEDRIVE_CLIENTEMAIL", FAKE_PROJECT "@developer.gserviceaccount.com", "someone@example.com" },
    { "GOOGLEDRIVE_CLIENTCERTURL", "https://www.googleapis.com/robot/v1/metadata/x509/" FAKE_PROJECT "%40developer.gserviceaccount.com",
      "http://www.googleapis.com/robot/v1/metadata/x509/" FAKE_PROJECT "%40developer.gserviceaccount.com" },
    { "FACEBOOK_CLIENTID", "123456789012345", "1234567890123456" },
    { "FACEBOOK_CLIENTSECRET", "abcdef0123456789abcdef0123456789", "abcdef0123456789abcdef012345678" },
    { "MIXCLOUD_CLIENTID", "ABCdef0123456789gh", "ABCdef0123456789g-" },
    { "MIXCLOUD_CLIENTSECRET", "ABCdef0123456789ghIJKL0123456789", "ABCdef0123456789ghIJKL012345678" },
    { "RDIO_CLIENTID", "ABCdef0123456789ghIJKL", "ABCdef0123456789ghIJK-" },
    { "RDIO_CLIENTSECRET", "ABCdef0123-456789ghIJK", "ABCdef0123_456789ghIJK" },
    { "RDIO_LEGACYCLIENTID", "abcdef0123456789ghijklmn", "Abcdef0123456789ghijklmn" },
    { "RDIO_LEGACYCLIENTSECRET", "ABCdef0123", "ABCdef012" },
    { "SOUNDCLOUD_CLIENTID", "0123456789abcdef0123456789ABCDEF", "0123456789abcdef 0123456789ABCDE" },
    { "SOUNDCLOUD_CLIENTSECRET", "fedcba9876543210fedcba9876543210", "" },
    { "YOUTUBE_CLIENTID", "210987654321-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com",
      "210987654321-abcdefghijklmnopqrstuvwxyz01234.apps.googleusercontent.com" },
    { "YOUTUBE_CLIENTSECRET", "ABC_def-0123456789GHIjkl", "ABC_def-0123456789GHIjk!" },
    { "YOUTUBE_CLIENTEMAIL", FAKE_PROJECT "@developer.gserviceaccount.com", FAKE_PROJECT "@developer.gserviceaccount.com.evil" },
    { "YOUTUBE_CLIENTCERTURL", "https://www.googleapis.com/robot/v1/metadata/x509/" FAKE_PROJECT "@developer.gserviceaccount.com",
      "https://www.googleapis.com/robot/v1/metadata/x509/" FAKE_PROJECT "@developer.gserviceaccount.com/../x" },
};
#undef FAKE_PROJECT

// Holds no state; it exists to give TEST_P a suite name and GetParam() its FormCase type.
class ServiceCredentialForms : public ::testing::TestWithParam<FormCase>
{
};

/** Every well-formed value of the form table, one line each. */
juce::String wellFormedFile()
{
    // The comment line and the blank line make the parser step over both before the first
    // credential. The spaces put around each equals sign must not end up in the key or the value,
    // since the table is later compared with the exact text.
    juce::String text ("# made-up credentials of the right forms\n\n");
    for (auto& formCase : formCases)
        text << formCase.key << " = " << formCase.wellFormed << "\n";
    return text;
}

/** Sets an environment variable for the life of the object. */
struct ScopedEnvironment
{
    // The last argument of setenv makes it replace a value that is already there. Only the pointer
    // to the name is kept, so the name must outlive the object; the callers pass literals.
    ScopedEnvironment (const char* variableName, const juce::String& value) : name (variableName)
    {
        ::setenv (name, value.toRawUTF8(), 1);
    }
    // Removes the variable, so that later tests in the same process do not read this test's file.
    ~ScopedEnvironment() { ::unsetenv (name); }
    const char* name;
};
} // namespace

TEST (ServiceSettings, SetsTheThirtySevenKeysInTheTableOrder)
{
    // The table starts out with an entry of its own, which filling must drop: kept, it would make
    // 38 entries instead of 37.
    juce::StringPairArray table (false);
    table.set ("LEFT_FROM_BEFORE", "x");
    auto& filled = fillServiceSettings (table, {});
    EXPECT_EQ (&filled, &table);
    // Has to stop the test on a mismatch, because the loop runs to the table's size and would read
    // past the end of tableKeys if the table were longer.
    ASSERT_EQ (table.size(), 37);
    for (int i = 0; i < table.size(); ++i)
        EXPECT_EQ (table.getAllKeys()[i], tableKeys[i]);
}

TEST (ServiceSettings, OnlySoundCloudAndYouTubeAreSwitchedOn)
{
    juce::StringPairArray table;
    fillServiceSettings (table, {});
    for (const auto& key : table.getAllKeys())
    {
        if (! key.endsWith ("_ENABLED"))
            continue;
        // The switches are stored as the texts "true" and "false", so they are compared as text.
        // Of the eleven _ENABLED keys, these two are on.
        const bool on = key == "SOUNDCLOUD_ENABLED" || key == "YOUTUBE_ENABLED";
        EXPECT_EQ (table[key], on ? "true" : "false") << key;
    }
}

TEST (ServiceSettings, KeysAreFoundWhateverTheirCase)
{
    // Passing false makes the table compare keys by exact case. The lower-case lookups below can
    // succeed only if fillServiceSettings also makes the table ignore case.
    juce::StringPairArray table (false);
    fillServiceSettings (table, ServiceCredentials::parse ("soundcloud_clientid=0123456789abcdef0123456789ABCDEF", "test"));
    EXPECT_EQ (table["soundcloud_enabled"], "true");
    // The fallback tells a key that is not found from one with an empty value; the index operator
    // gives an empty string for both.
    EXPECT_EQ (table.getValue ("Soundcloud_Enabled", "missing"), "true");
    EXPECT_EQ (table["SOUNDCLOUD_CLIENTID"], "0123456789abcdef0123456789ABCDEF");
    EXPECT_EQ (table["soundcloud_clientid"], table["SOUNDCLOUD_CLIENTID"]);
}

TEST (ServiceSettings, WithoutTheDeploymentsCredentialsEveryCredentialIsEmpty)
{
    quelbrane_testing::TempFolder temp;
    // Names a file that is never created. Leaving the variable unset instead would let a
    // credentials file beside the test executable decide the result.
    const ScopedEnvironment variable ("QUELBRANE_SERVICE_CREDENTIALS", temp.file ("absent.conf").getFullPathName());
    juce::StringPairArray table;
    fillServiceSettings (table);
    // Credentials that are not given still have their keys in the table, with empty values, so the
    // count stays the same.
    ASSERT_EQ (table.size(), 37);
    for (const auto& key : table.getAllKeys())
    {
        if (! key.endsWith ("_ENABLED"))
        {
            EXPECT_TRUE (table[key].isEmpty()) << key;
        }
    }
}

TEST (ServiceSettings, TheDeploymentFileFillsTheCredentials)
{
    quelbrane_testing::TempFolder temp;
    const auto file = temp.file ("credentials.conf");
    ASSERT_TRUE (file.replaceWithText (wellFormedFile()));
    const ScopedEnvironment variable ("QUELBRANE_SERVICE_CREDENTIALS", file.getFullPathName());
    // The path in the variable takes precedence over the place beside the executable.
    EXPECT_EQ (ServiceCredentials::getDeploymentFile(), file);

    juce::StringPairArray table;
    fillServiceSettings (table);
    ASSERT_EQ (table.size(), 37);
    for (auto& formCase : formCases)
        EXPECT_EQ (table[formCase.key], formCase.wellFormed) << formCase.key;
}

// The variable is cleared first because the process may have inherited one from its surroundings.
// Only the path is compared, so no file has to exist there.
TEST (ServiceSettings, WithoutTheVariableTheFileLiesBesideTheProgram)
{
    ::unsetenv ("QUELBRANE_SERVICE_CREDENTIALS");
    EXPECT_EQ (ServiceCredentials::getDeploymentFile(),
               juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("service-credentials.conf"));
}

TEST_P (ServiceCredentialForms, TakesTheServicesFormAndRefusesAnother)
{
    EXPECT_TRUE (ServiceCredentials::hasExpectedForm (GetParam().key, GetParam().wellFormed));
    EXPECT_FALSE (ServiceCredentials::hasExpectedForm (GetParam().key, GetParam().illFormed));
}

// Makes one test of each row, so a wrong form is reported for its own key and does not hide the
// others.
INSTANTIATE_TEST_SUITE_P (ServiceSettings, ServiceCredentialForms, ::testing::ValuesIn (formCases));

TEST (ServiceSettings, EveryCredentialOfTheTableHasAForm)
{
    juce::StringPairArray table;
    fillServiceSettings (table, {});
    int credentials = 0;
    for (const auto& key : table.getAllKeys())
    {
        if (key.endsWith ("_ENABLED"))
            continue;
        ++credentials;
        // Yields the end of formCases when no row has this key, which the expectation below
        // reports with the key's name.
        const auto* found = std::find_if (std::begin (formCases), std::end (formCases),
                                          [&] (const FormCase& formCase) { return key == formCase.key; });
        EXPECT_NE (found, std::end (formCases)) << key;
    }
    // Covers the other direction. The table has 37 keys, 11 of them switches, which leaves 26
    // credentials; with 26 rows and a row found for each, no row can be a duplicate or belong to
    // an unknown key.
    EXPECT_EQ (credentials, (int) std::size (formCases));
}

TEST (ServiceSettings, RefusedLinesNameTheirKeyButNeverTheirValue)
{
    quelbrane_testing::CapturedLog log;
    // One line for each way to be refused: a value of the wrong form, a switch, an unknown service
    // and a line without an equals sign. The last line is good and must still be taken after the
    // four before it.
    const auto credentials = ServiceCredentials::parse ("SOUNDCLOUD_CLIENTSECRET=topsecret-but-mistyped\n"
                                                        "SOUNDCLOUD_ENABLED=false\n"
                                                        "NOSUCHSERVICE_CLIENTID=0123456789\n"
                                                        "just some words\n"
                                                        "deezer_clientid=123456\n",
                                                        "deployment");
    // Refused lines are listed in file order. The fourth has no key to name, so it appears by its
    // number, counted from one.
    EXPECT_EQ (credentials.getRefused(),
               juce::StringArray ("SOUNDCLOUD_CLIENTSECRET", "SOUNDCLOUD_ENABLED", "NOSUCHSERVICE_CLIENTID", "line 4"));
    // The key was written in lower case and is found in upper case.
    EXPECT_EQ (credentials.get ("DEEZER_CLIENTID"), "123456");
    EXPECT_TRUE (credentials.get ("SOUNDCLOUD_CLIENTSECRET").isEmpty());
    // One message for each refused line, and none for the accepted one.
    ASSERT_EQ (log.lines.size(), 4);
    for (const auto& line : log.lines)
    {
        EXPECT_FALSE (line.contains ("topsecret")) << line;
        EXPECT_FALSE (line.contains ("0123456789")) << line;
        EXPECT_FALSE (line.contains ("words")) << line;
    }

    // The switches are the table's alone.
    juce::StringPairArray table;
    fillServiceSettings (table, credentials);
    EXPECT_EQ (table["SOUNDCLOUD_ENABLED"], "true");
}

TEST (ServiceSettings, AnOversizedFileGivesNoCredentials)
{
    quelbrane_testing::TempFolder temp;
    const auto file = temp.file ("credentials.conf");
    // Begins with good credentials and grows by comment lines only, which leaves the size as the
    // one reason to refuse the file.
    auto text = wellFormedFile();
    // Stops at the first length above the limit. The text is plain ASCII, so the file has at least
    // as many bytes as the text has characters.
    while (text.length() <= ServiceCredentials::maximumFileSize)
        text << "# padding padding padding padding padding padding padding padding\n";
    ASSERT_TRUE (file.replaceWithText (text));
    quelbrane_testing::CapturedLog log;
    // The SoundCloud line stands near the start, well before the limit, so an empty result shows
    // that the file is dropped whole and not cut off at the maximum.
    EXPECT_TRUE (ServiceCredentials::readFrom (file).get ("SOUNDCLOUD_CLIENTID").isEmpty());
    EXPECT_EQ (log.lines.size(), 1);
}

TEST (ServiceSettings, TheServicesAddressesAreHttpsOrThisMachineAndOnlyWhenGiven)
{
    struct AddressCase
    {
        const char* key;
        const char* value;
        bool taken;
    };
    const AddressCase cases[] = {
        { "AUTH_RELAY", "https://auth.example.com/relay", true },
        { "auth_relay", "https://auth.example.com:8443", true },
        { "SOUNDCLOUD_APIHOST", "http://127.0.0.1:4567", true },
        { "GOOGLE_ACCOUNTHOST", "http://localhost:80/accounts", true },
        { "SOUNDCLOUD_WEBHOST", "http://example.com", false },
        { "GOOGLE_APIHOST", "ftp://example.com", false },
        { "AUTH_RELAY", "https://exa mple.com", false },
        { "SOMEONE_HOST", "https://example.com", false },
        { "MIXCLOUD_APIHOST", "https://api.mixcloud.example", true },
        { "DAILYMOTION_APIHOST", "http://dailymotion.example", false },
        { "FACEBOOK_OBJECTURL", "https://apps.example/quelbrane/playlist", true },
        { "FACEBOOK_ACTIONTYPE", "quelbrane:mix", true },
        { "FACEBOOK_OBJECTTYPE", "quelbrane:playlist", true },
        { "FACEBOOK_ACTIONTYPE", "quelbrane:mix&x=1", false },
        { "FACEBOOK_OBJECTTYPE", "playlist", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ServiceCredentials::hasExpectedForm (c.key, c.value), c.taken) << c.key << " = " << c.value;

    juce::StringPairArray table;
    fillServiceSettings (table, ServiceCredentials::parse ("AUTH_RELAY=https://auth.example.com/relay\n"
                                                           "SOUNDCLOUD_APIHOST=http://127.0.0.1:4567\n",
                                                           "test"));
    EXPECT_EQ (table["AUTH_RELAY"], "https://auth.example.com/relay");
    EXPECT_EQ (table["SOUNDCLOUD_APIHOST"], "http://127.0.0.1:4567");
    // Left out, the services keep their own default.
    EXPECT_FALSE (table.containsKey ("GOOGLE_APIHOST"));
    // Giving SOUNDCLOUD_APIHOST does not bring in its sibling. Unlike a missing credential, which
    // stays as an empty value, an address that is not given has no key at all.
    EXPECT_FALSE (table.containsKey ("SOUNDCLOUD_WEBHOST"));
}
