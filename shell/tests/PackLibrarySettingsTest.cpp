/*
 * Checks how settings text becomes the store's catalogue address, archive password and beta flag.
 * Text goes through parse, or through readFrom when it sits in a file, and apply then puts the
 * values into state the whole process shares. A Store built afterwards picks its catalogue path by
 * that flag, so apply has to run first. Tests that call apply put the shared state back before
 * they end.
 */
#include "packs/jobs/PackArchive.h"
#include "packs/store/Store.h"
#include "packs/store/StoreSettings.h"
#include "shell/PackLibrarySettings.h"
#include "testing/LocalHttpServer.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
namespace pls = quelbrane_program::pack_library_settings;

TEST (PackLibrarySettings, ReadsTheTwoKeysAndNothingElse)
{
    struct Case
    {
        const char* what;
        const char* text;
        const char* address;
        const char* password;
    };
    // The key is matched without case or outer blanks, and the value loses its outer blanks and
    // carriage return but keeps inner ones, as in "pass word". The split is at the first '=', so
    // "archivePassword=a=b" gives "a=b".
    const Case cases[] = {
        { "empty", "", "", "" },
        { "both", "catalogueAddress=https://packs.example.org\narchivePassword=s3cret\n", "https://packs.example.org", "s3cret" },
        { "any case, blanks round the key", "  CATALOGUEADDRESS = https://a.example \r\nArchivePassword=pass word", "https://a.example", "pass word" },
        { "comments and other keys", "# archivePassword=no\nother=1\ncatalogueAddress\narchivePassword=yes", "", "yes" },
        { "an '=' in the value", "archivePassword=a=b", "", "a=b" },
    };
    for (const auto& c : cases)
    {
        const auto values = pls::parse (c.text);
        EXPECT_EQ (values.catalogueAddress, c.address) << c.what;
        EXPECT_EQ (values.archivePassword, c.password) << c.what;
    }
}

TEST (PackLibrarySettings, ApplySetsTheCatalogueThePasswordAndTheBetaFlag)
{
    const auto oldPassword = quelbrane_engine::getArchivePassword();
    // The trailing slash is dropped from the stored address.
    pls::apply ({ "https://packs.example.org/", "Another1" }, true);
    EXPECT_EQ (quelbrane_engine::StoreSettings::getCatalogueAddress(), "https://packs.example.org");
    EXPECT_EQ (quelbrane_engine::getArchivePassword(), "Another1");
    EXPECT_TRUE (quelbrane_engine::Store::isBetaCatalogue());

    // An address the catalogue refuses is no address; no password keeps the one there.
    pls::apply ({ "http://packs.example.org", "" }, false);
    EXPECT_EQ (quelbrane_engine::StoreSettings::getCatalogueAddress(), "");
    EXPECT_EQ (quelbrane_engine::getArchivePassword(), "Another1");
    EXPECT_FALSE (quelbrane_engine::Store::isBetaCatalogue());

    // The beta flag needs no reset here, since the second apply already cleared it.
    quelbrane_engine::setArchivePassword (oldPassword);
    quelbrane_engine::StoreSettings::setCatalogueAddress ({});
}

TEST (PackLibrarySettings, ABetaProgramsStoreReadsTheBetaCatalogue)
{
    quelbrane_testing::TempFolder temp;
    quelbrane_testing::LocalHttpServer server;
    struct Case
    {
        bool beta;
        const char* path;
    };
    for (const auto& c : { Case { true, quelbrane_engine::Inapplist::betaCataloguePath }, Case { false, quelbrane_engine::Inapplist::cataloguePath } })
    {
        SCOPED_TRACE (c.beta);
        // Both cases share one server, so its request count marks where this store's own request
        // will land: 0 for the first case, then 1 if the first store asked once.
        const auto before = server.getRequests().size();
        server.queueReplies ({ quelbrane_testing::LocalHttpServer::Reply::status (200, R"({"inapp":[]})") });
        pls::apply ({ server.getAddress(), "" }, c.beta);
        quelbrane_engine::Store store (temp.folder);
        const auto requests = server.waitForRequests (before + 1);
        // Stops here if no request came, because the index below would be past the end.
        ASSERT_GT (requests.size(), before);
        EXPECT_EQ (requests[before].path, c.path);
    }
    pls::apply ({}, false);
}

TEST (PackLibrarySettings, AMissingOrOversizedFileGivesTheDefaults)
{
    quelbrane_testing::TempFolder temp;
    EXPECT_TRUE (pls::readFrom (temp.folder.getChildFile ("none.conf")).archivePassword.isEmpty());
    const auto big = temp.folder.getChildFile ("big.conf");
    // The valid line comes first and the padding alone reaches the limit, so an empty password
    // shows the file is rejected whole, not cut short.
    big.replaceWithText ("archivePassword=x\n" + juce::String::repeatedString ("#", static_cast<int> (pls::maximumFileSize)));
    EXPECT_TRUE (pls::readFrom (big).archivePassword.isEmpty());
    const auto good = temp.folder.getChildFile ("good.conf");
    good.replaceWithText ("archivePassword=x\n");
    EXPECT_EQ (pls::readFrom (good).archivePassword, "x");
}
} // namespace
