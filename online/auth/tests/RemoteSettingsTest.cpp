/*
 * Checks how login tokens are kept in the program's settings file. A provider names twelve keys,
 * creating RemoteSettings declares them in the open file, and readToken() and writeToken() work on
 * that file. Without the declaration, or without a program, reads give an empty text and writes
 * are dropped, so tests that store a token call getInstance() beforehand. The fixture opens a
 * program on a temporary folder and deletes the RemoteSettings instance on both sides of a test,
 * since the declaration belongs to one settings file.
 */
#include "online/auth/RemoteSettings.h"

#include "framework/program/Program.h"
#include "framework/settings/PropertyPage.h"
#include "framework/settings/SettingsFile.h"
#include "testing/CapturedLog.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

namespace remote_settings_tests
{
using quelbrane_testing::TempFolder;

/** A program that keeps its settings file in the test's folder. */
class TokenProgram : public program::Program
{
public:
    explicit TokenProgram (const juce::File& dataFolder)
        : Program ("Quelbrane", "Quelbrane Test Company", "quelbrane.test", "UA-0", program::Version (2, 0, 3, "Release"),
                   juce::URL ("https://example.org/"), juce::URL ("https://example.org/midi")),
          folder (dataFolder)
    {
    }

    // Points the settings file into the test's temporary folder, away from the user's real
    // settings.
    juce::File getDataFolder() override { return folder; }
    bool isSingleInstance() override { return false; }
    int runWithOptions (trelm::Properties&, trelm::Values&) override { return 0; }

    const juce::File folder;
};

/** The program with its settings file open, as after start-up's settings step. */
class RemoteSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The keys are declared when the instance is created. One left over from another test
        // would keep getInstance() from declaring them in this test's new settings file.
        remote_media::RemoteSettings::deleteInstance();
        program.setApplication (&application);
        ASSERT_TRUE (static_cast<juce::JUCEApplicationBase&> (application).initialiseApp());
        ASSERT_NE (settings(), nullptr);
    }

    void TearDown() override
    {
        // The instance goes while the settings file is still open; then the application shuts
        // down, and only after that does the program let go of it.
        remote_media::RemoteSettings::deleteInstance();
        static_cast<juce::JUCEApplicationBase&> (application).shutdownApp();
        program.setApplication (nullptr);
    }

    settings::SettingsFile* settings() const { return program.getSettings(); }

    // The order of these three members matters: the program takes its folder from temp and the
    // application takes the program. They are destroyed in reverse, so the folder outlasts both.
    TempFolder temp;
    TokenProgram program { temp.folder };
    program::Program::InvisibleApplication application { program };
};

struct KeyCase
{
    int key;
    const char* name;
};

// The casts are needed because these numbers do not fit a positive int: 0xFF050000 becomes
// -16449536 and 0xFF05000B becomes -16449525. The order stays ascending, and the provider test
// compares by position, so a new key has to go in its sorted place.
const std::vector<KeyCase> tokenKeys {
    { (int) 0xFF050000, "YoutubeAuthToken" },     { (int) 0xFF050001, "DriveAuthToken" },
    { (int) 0xFF050002, "SoundcloudAuthToken" },  { (int) 0xFF050003, "MixcloudAuthToken" },
    { (int) 0xFF050004, "DropboxAuthToken" },     { (int) 0xFF050005, "DailymotionAuthToken" },
    { (int) 0xFF050006, "DeezerAuthToken" },      { (int) 0xFF050007, "BeatsmusicAuthToken" },
    { (int) 0xFF050008, "FacebookAuthToken" },    { (int) 0xFF050009, "SpotifyAuthToken" },
    { (int) 0xFF05000A, "SpotifyLegacyAuthToken" }, { (int) 0xFF05000B, "RdioAuthToken" },
};

TEST (RemoteMediaSettingsProviderTest, ListsTheTwelveKeysAscendingAndNamesOnlyThose)
{
    remote_media::RemoteMediaSettingsProvider provider;
    EXPECT_EQ (provider.getNumKeys(), 12);
    juce::Array<int> keys;
    provider.getKeys (keys);
    ASSERT_EQ (keys.size(), 12);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (keys[i], tokenKeys[(size_t) i].key);
        EXPECT_EQ (remote_media::RemoteMediaSettingsProvider::getKeyName (keys[i]), tokenKeys[(size_t) i].name);
    }
    // The first two lie right outside the range, one below the first key and one above the last,
    // where an off-by-one in the range check would show.
    for (const int outside : { (int) 0xFF04FFFF, (int) 0xFF05000C, 0, -1 })
    {
        settings::SettingsRegistrar entry (outside);
        provider.declareKey (outside, entry);
        // declareKey() must leave an entry for a foreign key as it was built, with neither name
        // nor editor.
        EXPECT_TRUE (entry.getName().isEmpty()) << std::hex << outside;
        EXPECT_EQ (entry.getEditor(), nullptr);
    }
}

TEST_F (RemoteSettingsTest, StartUpDeclaresTwelveSecretStringKeysWithAnEmptyDefault)
{
    // The create functions hand over ownership, hence the unique_ptrs. Counting rows on both pages
    // shows whether a token key has found its way onto either of them.
    const auto rowsOf = [this] {
        std::unique_ptr<settings::PropertyPage> internal (settings()->createInternalPage());
        std::unique_ptr<settings::SearchablePropertyPage> searchable (settings()->createSearchablePage());
        return std::pair { internal->getRowCount(), searchable->getRowCount() };
    };
    // Must be taken before getInstance() declares the keys; otherwise rows added by the
    // declaration would be in both counts and go unnoticed.
    const auto rowsBefore = rowsOf();
    remote_media::RemoteSettings::getInstance();
    for (const auto& c : tokenKeys)
    {
        const auto* entry = settings()->getEntry (c.key);
        // An assertion and not an expectation, because the lines below use the pointer.
        ASSERT_NE (entry, nullptr) << c.name;
        EXPECT_EQ (entry->getName(), c.name);
        EXPECT_EQ (entry->getDefaultValue().getKind(), settings::PropertyValue::stringKind) << c.name;
        EXPECT_EQ (entry->getDefaultValue().getString(), "");
        EXPECT_TRUE (entry->isStored());
        // No preference page may show a token.
        EXPECT_EQ (entry->getEditor(), nullptr) << c.name;
        EXPECT_EQ (settings()->createEditorComponent (c.key), nullptr) << c.name;
    }
    EXPECT_FALSE (settings()->hasKey ((int) 0xFF05000C));
    EXPECT_FALSE (settings()->hasKey ((int) 0xFF04FFFF));

    // The rows are compared only after a token has a value, so a page that listed stored values
    // would be caught as well.
    remote_media::writeToken (remote_media::soundcloudTokenKey, "<token access=\"secret-value\"/>");
    EXPECT_EQ (rowsOf(), rowsBefore);
}

TEST_F (RemoteSettingsTest, TheKeysAreDeclaredOncePerProcess)
{
    auto& first = remote_media::RemoteSettings::getInstance();
    EXPECT_EQ (&remote_media::RemoteSettings::getInstance(), &first);
    EXPECT_EQ (remote_media::RemoteSettings::getInstanceWithoutCreating(), &first);
}

TEST_F (RemoteSettingsTest, AFreshFileReadsEmptyTokens)
{
    remote_media::RemoteSettings::getInstance();
    EXPECT_EQ (remote_media::readToken ((int) 0xFF050003), "");
    for (const auto& c : tokenKeys)
        EXPECT_EQ (remote_media::readToken (c.key), "") << c.name;
}

/** Records the keys it hears, and whether the value was already there. */
struct KeyListener : settings::SettingsListener
{
    void settingChanged (settings::SettingsManager* manager, int key) override
    {
        // Asks the manager during the callback, which shows that the new value is stored before
        // listeners are told.
        heard.push_back ({ key, manager->getValue (key).getString() });
    }
    std::vector<std::pair<int, juce::String>> heard;
};

TEST_F (RemoteSettingsTest, AWrittenTokenReadsBackAndItsListenersHearItBeforeTheWriteReturns)
{
    remote_media::RemoteSettings::getInstance();
    KeyListener listener;
    settings()->addListener (&listener);
    const juce::String text ("<SoundcloudToken><access>abc</access></SoundcloudToken>");

    remote_media::writeToken ((int) 0xFF050002, text);
    // No messages are pumped in between: a write on the message thread calls its listeners before
    // it returns.
    ASSERT_EQ (listener.heard.size(), 1u);
    EXPECT_EQ (listener.heard[0].first, (int) 0xFF050002);
    EXPECT_EQ (listener.heard[0].second, text);
    EXPECT_EQ (remote_media::readToken ((int) 0xFF050002), text);
    EXPECT_EQ (remote_media::readToken ((int) 0xFF050003), "");

    // The same text again changes nothing, so nobody is told.
    remote_media::writeToken ((int) 0xFF050002, text);
    EXPECT_EQ (listener.heard.size(), 1u);
    // Logging out writes the empty text.
    remote_media::writeToken ((int) 0xFF050002, {});
    EXPECT_EQ (remote_media::readToken ((int) 0xFF050002), "");
    // Two calls for three writes: the first text and the clearing count, the repeated text does
    // not.
    EXPECT_EQ (listener.heard.size(), 2u);
    settings()->removeListener (&listener);
}

TEST_F (RemoteSettingsTest, KeysNotDeclaredYetReadEmptyAndIgnoreWrites)
{
    // The prototype services read their keys before the start-up declares them.
    EXPECT_EQ (remote_media::readToken (remote_media::youtubeTokenKey), "");
    // This write is dropped and not held back for later: the key still reads empty once it has
    // been declared.
    remote_media::writeToken (remote_media::youtubeTokenKey, "early");
    EXPECT_EQ (remote_media::readToken (remote_media::youtubeTokenKey), "");
    remote_media::RemoteSettings::getInstance();
    EXPECT_EQ (remote_media::readToken (remote_media::youtubeTokenKey), "");
    EXPECT_EQ (remote_media::readToken ((int) 0xFF05000C), "");
}

TEST_F (RemoteSettingsTest, TokensWrittenOnAnotherThreadAreSeenAtOnceAndHeardOnTheMessageThread)
{
    remote_media::RemoteSettings::getInstance();
    KeyListener listener;
    settings()->addListener (&listener);
    juce::String readThere;
    std::thread writer ([&readThere] {
        remote_media::writeToken (remote_media::mixcloudTokenKey, "from a pool thread");
        readThere = remote_media::readToken (remote_media::mixcloudTokenKey);
    });
    // Joining makes readThere safe to read here. The loop has not run yet, so both reads show that
    // the value itself does not wait for it.
    writer.join();
    EXPECT_EQ (readThere, "from a pool thread");
    EXPECT_EQ (remote_media::readToken (remote_media::mixcloudTokenKey), "from a pool thread");
    // Unlike the value, the listener's call needs the message loop when the write came from
    // another thread.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&listener] { return ! listener.heard.empty(); }));
    EXPECT_EQ (listener.heard[0].first, (int) remote_media::mixcloudTokenKey);
    settings()->removeListener (&listener);
}

TEST_F (RemoteSettingsTest, AWrittenTokenIsSavedToAnOwnerOnlyFileAndNeverLogged)
{
    remote_media::RemoteSettings::getInstance();
    const juce::String secret ("<DailymotionToken><access>s3cr3t-access</access></DailymotionToken>");
    // Created before the write, so that lines logged while writing and while saving are both
    // captured.
    quelbrane_testing::CapturedLog log;
    remote_media::writeToken (remote_media::dailymotionTokenKey, secret);
    program.saveSettings();

    const auto file = program.getSettingsFile();
    ASSERT_TRUE (file.existsAsFile());
    struct stat info {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    // The mask keeps the permission bits and drops the file type. 0600 lets the owner read and
    // write and gives group and others nothing.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_TRUE (file.loadFileAsString().contains ("DailymotionAuthToken"));
    EXPECT_TRUE (file.loadFileAsString().contains ("s3cr3t-access"));
    for (const auto& line : log.lines)
        EXPECT_FALSE (line.contains ("s3cr3t")) << line;

    // The next run reads it back.
    settings::SettingsFile reopened (file, settings::CmdLineOptions());
    remote_media::RemoteMediaSettingsProvider provider;
    reopened.addProvider (provider);
    reopened.loadAll (reopened.getPropertiesFile());
    EXPECT_EQ (reopened.getValue (remote_media::dailymotionTokenKey).getString(), secret);
}

TEST (RemoteSettingsWithoutProgramTest, ReadsEmptyAndWritesNothing)
{
    // Holds only if the fixture's TearDown() has cleared the program; with one still set, the
    // checks below would test something else.
    ASSERT_EQ (program::Program::getInstance(), nullptr);
    remote_media::RemoteSettings::deleteInstance();
    EXPECT_NO_FATAL_FAILURE (remote_media::RemoteSettings::getInstance());
    remote_media::writeToken (remote_media::facebookTokenKey, "nowhere");
    EXPECT_EQ (remote_media::readToken (remote_media::facebookTokenKey), "");
    // This instance was made without a program and declared nothing, so it must not be left for a
    // later test.
    remote_media::RemoteSettings::deleteInstance();
}
} // namespace remote_settings_tests
