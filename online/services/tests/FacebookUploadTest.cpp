/*
 * Shares playlists through FacebookUploadTask to a local HTTP server and checks both the requests
 * sent and the results handed back. A share with artwork first posts the picture to the staging
 * route, then posts an action whose playlist object names the returned uri; without artwork, or
 * after failed staging, the action goes out with no image. The object text, its quoting and the
 * parsing of answers are also tested without a server. The routes read their answers from fixture
 * fields, so a test sets those fields before it calls share.
 */
#include "online/ServiceTask.h"
#include "online/auth/FacebookAuth.h"
#include "online/auth/SavedTokenText.h"
#include "online/services/FacebookUpload.h"
#include "online/services/tests/ServicesTestSupport.h"
#include "online/tests/UploadTestSupport.h"

namespace facebook_upload_tests
{
using namespace remote_media;
using Reply = quelbrane_testing::LocalHttpServer::Reply;
using Request = quelbrane_testing::LocalHttpServer::Request;

// Makes the saved form of a token generated now. It goes straight into the FacebookAuthToken
// constructor, so these tests need no login and no stored setting.
juce::String facebookTokenText (const juce::String& accessToken)
{
    juce::PropertySet values;
    values.setValue ("access_token", accessToken);
    values.setValue ("expires", 3600);
    values.setValue ("generationTime", (double) juce::Time::currentTimeMillis());
    return writeTokenText (values, "FacebookAuth");
}

/** The picture inside a multipart body's part named `name`. */
juce::Image pictureInPart (const Request& request, const juce::String& name)
{
    const auto& bytes = request.bodyBytes;
    const juce::String marker = "name=\"" + name + "\"";
    const char* data = (const char*) bytes.getData();
    const auto size = (size_t) bytes.getSize();
    // The length is given explicitly because picture data contains zero bytes, which would cut off
    // a string built from the pointer alone.
    const std::string body (data, size);
    const auto at = body.find (marker.toStdString());
    if (at == std::string::npos)
        return {};
    // A blank line ends the headers of a part, so the content starts four bytes later, after both
    // line breaks. A missing part or blank line gives an invalid image.
    const auto start = body.find ("\r\n\r\n", at);
    if (start == std::string::npos)
        return {};
    // The range runs to the end of the whole body, closing boundary included. The decoder stops at
    // the picture's own end, so the extra bytes do no harm.
    return juce::ImageFileFormat::loadFrom (data + start + 4, size - start - 4);
}

juce::Image pictureOf (int width, int height)
{
    juce::Image picture (juce::Image::RGB, width, height, true);
    // The temporary graphics context ends with this statement, so the fill is complete before the
    // picture is returned.
    juce::Graphics (picture).fillAll (juce::Colours::orange);
    return picture;
}

// Keeps one service record and one token for the test, along with the answers the two routes give.
// The defaults make both the staging and the action succeed.
struct FacebookShare : servicetests::ServicesFixture
{
    void SetUp() override
    {
        ServicesFixture::SetUp();
        // Captures this instead of copying the values, so the fields are read when a request
        // arrives. A test can therefore change an answer after SetUp has run.
        service.addRoute ("/v2.1/me/staging_resources",
                          [this] (const Request&) { return Reply::status (stagingStatus, stagingAnswer); });
        service.addRoute ("/v2.1/me/quelbrane:mix", [this] (const Request&) { return Reply::status (200, actionAnswer); });
        infos = std::make_unique<FacebookServiceInfos> (settings);
        token = std::make_unique<FacebookAuthToken> (*infos, facebookTokenText ("FB-TOKEN"));
    }

    void TearDown() override
    {
        // The token was built on *infos, so it goes first, and both go before the base fixture is
        // torn down.
        token.reset();
        infos.reset();
        ServicesFixture::TearDown();
    }

    // Runs one upload to its end with a new task and a new service task, so no progress or stop
    // request carries over between calls.
    FacebookUploadResult share (const FacebookUploadDetails& details)
    {
        FacebookUploadTask task (*infos, *token);
        auto serviceTask = fixture.makeServiceTask();
        return task.run (details, serviceTask.get());
    }

    // Leaves the artwork unset, which means no staging request. A test that wants one sets artwork
    // or useDefaultArtwork itself.
    static FacebookUploadDetails detailsWithTracks (int tracks)
    {
        FacebookUploadDetails details;
        details.title = "Night set";
        details.description = "Recorded live";
        for (int i = 0; i < tracks; ++i)
            details.trackList.add ({});
        return details;
    }

    std::vector<Request> stagings() { return service.getRequestsTo ("/v2.1/me/staging_resources"); }
    std::vector<Request> actions() { return service.getRequestsTo ("/v2.1/me/quelbrane:mix"); }

    int stagingStatus = 200;
    juce::String stagingAnswer { R"({"uri": "fbstaging://graph.facebook.com/staging_resources/MDAx"})" };
    juce::String actionAnswer { R"({"id": "1020304"})" };
    testsupport::ServiceFixture fixture;
    std::unique_ptr<FacebookServiceInfos> infos;
    std::unique_ptr<FacebookAuthToken> token;
};

TEST (FacebookObjectText, HasItsExactSpacingAndOrder)
{
    // The raw strings need the x delimiter: the text holds a closing bracket followed by a quote,
    // as in "(3 tracks)", which would end a plain raw string too early. An empty image address
    // leaves the image member out altogether, as opposed to writing an empty one.
    EXPECT_EQ (FacebookUploadTask::buildObjectText (3, "app:playlist", "https://example.org/o", "Set", {}),
               R"x({"fb": {"explicitly_shared":"true"},"og": {"description":"(3 tracks)","type": "app:playlist","url": "https://example.org/o","title": "Set"}})x");
    EXPECT_EQ (FacebookUploadTask::buildObjectText (0, "t", "u", "Set", "https://img/1"),
               R"x({"fb": {"explicitly_shared":"true"},"og": {"description":"(0 tracks)","type": "t","url": "u","title": "Set","image": {"url": "https://img/1"}}})x");
}

struct QuotingCase
{
    const char* name;
    juce::String text, json;
};

class FacebookQuoting : public testing::TestWithParam<QuotingCase>
{
};

// Checks the exact JSON text and then the way back. The brackets make a one-element array, since
// juce::JSON::parse expects an object or array at the top level, not a bare string.
TEST_P (FacebookQuoting, EscapesQuotesBackslashesAndControlCharacters)
{
    EXPECT_EQ (FacebookUploadTask::quoted (GetParam().text), GetParam().json);
    // What is escaped reads back as the text it came from.
    EXPECT_EQ (juce::JSON::parse ("[" + GetParam().json + "]")[0].toString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, FacebookQuoting,
    testing::Values (QuotingCase { "Plain", "Set one", "\"Set one\"" }, QuotingCase { "Quote", "The \"best\" set", R"("The \"best\" set")" },
                     QuotingCase { "Backslash", "a\\b", R"("a\\b")" }, QuotingCase { "NewLineAndTab", "a\nb\tc\r", R"("a\nb\tc\r")" },
                     QuotingCase { "OtherControl", juce::String::charToString (1) + "x", R"("\u0001x")" },
                     QuotingCase { "NonAscii", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")), juce::String (juce::CharPointer_UTF8 ("\"caf\xc3\xa9\"")) }),
    [] (const auto& info) { return std::string (info.param.name); });

// Holds an answer and the four result fields it must lead to. For a success, the message and code
// stay empty.
struct ParseCase
{
    const char* name;
    const char* answer;
    bool error;
    const char* message;
    const char* code;
    const char* id;
};

class FacebookResultParsing : public testing::TestWithParam<ParseCase>
{
};

TEST_P (FacebookResultParsing, NeedsAnIdAndCarriesTheServicesError)
{
    // Starts with a valid picture, so the failure cases prove that parse drops it and don't just
    // find it missing.
    FacebookUploadResult result ("https://site.example", pictureOf (4, 4));
    result.parse (GetParam().answer);
    EXPECT_EQ (result.error, GetParam().error);
    EXPECT_EQ (result.message, GetParam().message);
    EXPECT_EQ (result.code, GetParam().code);
    EXPECT_EQ (result.id, GetParam().id);
    if (GetParam().error)
    {
        EXPECT_EQ (result.links.size(), 0);
        EXPECT_FALSE (result.image.isValid());
    }
    else
    {
        // The link is the site address, a slash and the id, so id 55 gives a link ending in "/55".
        EXPECT_EQ (result.links["View"], "https://site.example/" + juce::String (GetParam().id));
        EXPECT_TRUE (result.image.isValid());
    }
}

// In ErrorObject the answer also has id "9", yet the error wins and the id stays empty; the
// error's type ends up in code. In ErrorText the error is a plain string with no message to read,
// so the general failure text is used.
INSTANTIATE_TEST_SUITE_P (
    Cases, FacebookResultParsing,
    testing::Values (ParseCase { "Success", R"({"id": "55"})", false, "", "", "55" },
                     ParseCase { "ErrorObject", R"({"error": {"message": "Invalid OAuth access token.", "type": "OAuthException"}, "id": "9"})",
                                 true, "Invalid OAuth access token.", "OAuthException", "" },
                     ParseCase { "EmptyId", R"({"id": ""})", true, "Upload failled", "", "" },
                     ParseCase { "NoId", R"({"success": true})", true, "Upload failled", "", "" },
                     ParseCase { "NotJson", "<html>", true, "Upload failled", "", "" },
                     ParseCase { "ErrorText", R"({"error": "denied"})", true, "Upload failled", "", "" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (FacebookShare, WithoutArtworkPublishesTheActionAloneWithItsParametersInOrder)
{
    auto details = detailsWithTracks (3);
    // The quotes in the title must reach the server escaped inside the playlist JSON, which is
    // compared in full below.
    details.title = "The \"best\" set";
    const auto result = share (details);

    EXPECT_FALSE (result.error) << result.message;
    EXPECT_EQ (result.id, "1020304");
    EXPECT_EQ (result.links["View"], service.getAddress() + "/1020304");
    EXPECT_TRUE (stagings().empty());
    const auto sentActions = actions();
    ASSERT_EQ (sentActions.size(), 1u);
    const auto& action = sentActions[0];
    EXPECT_EQ (action.method, "POST");
    EXPECT_TRUE (action.headers["Content-Type"].startsWith ("application/x-www-form-urlencoded"));
    const auto form = action.form();
    // Joining the keys checks their order and that no other parameter is sent.
    EXPECT_EQ (form.getAllKeys().joinIntoString (","), "access_token,format,method,playlist,message,fb:explicitly_shared");
    EXPECT_EQ (form["access_token"], "FB-TOKEN");
    EXPECT_EQ (form["format"], "json");
    EXPECT_EQ (form["method"], "post");
    EXPECT_EQ (form["message"], "Recorded live");
    EXPECT_EQ (form["fb:explicitly_shared"], "true");
    EXPECT_EQ (form["playlist"], R"x({"fb": {"explicitly_shared":"true"},"og": {"description":"(3 tracks)","type": "quelbrane:playlist","url": ")x"
                                     + service.getAddress() + R"x(/object","title": "The \"best\" set"}})x");
    EXPECT_FALSE (form["playlist"].contains ("\"image\""));
    // The token was found in the form body above and must not show up in a request address as
    // well.
    EXPECT_TRUE (neverInAnAddress ("FB-TOKEN"));
}

// Gives the size of the source picture and the size expected on the server. With useDefault set,
// the source size is ignored.
struct ArtworkCase
{
    const char* name;
    int width, height, sentWidth, sentHeight;
    bool useDefault;
};

class FacebookArtwork : public FacebookShare, public testing::WithParamInterface<ArtworkCase>
{
};

// Follows one picture through both requests: its size and its place in the multipart body, then
// the uri from the staging answer in the action.
TEST_P (FacebookArtwork, IsStagedWithinTheLimitThenNamedInTheObject)
{
    auto details = detailsWithTracks (1);
    if (GetParam().useDefault)
        details.useDefaultArtwork = true;
    else
        details.artwork = pictureOf (GetParam().width, GetParam().height);

    const auto result = share (details);
    EXPECT_FALSE (result.error) << result.message;

    const auto sentStagings = stagings();
    ASSERT_EQ (sentStagings.size(), 1u);
    const auto& staging = sentStagings[0];
    EXPECT_TRUE (staging.headers["Content-Type"].startsWith ("multipart/form-data"));
    const std::string body ((const char*) staging.bodyBytes.getData(), staging.bodyBytes.getSize());
    const auto tokenPart = body.find ("name=\"access_token\"");
    const auto artworkPart = body.find ("name=\"artwork_data\"");
    ASSERT_NE (tokenPart, std::string::npos);
    ASSERT_NE (artworkPart, std::string::npos);
    // The token part has to come before the picture data in the body.
    EXPECT_LT (tokenPart, artworkPart);
    EXPECT_NE (body.find ("Content-Type: image/png"), std::string::npos);
    const auto sent = pictureInPart (staging, "artwork_data");
    ASSERT_TRUE (sent.isValid());
    EXPECT_EQ (sent.getWidth(), GetParam().sentWidth);
    EXPECT_EQ (sent.getHeight(), GetParam().sentHeight);

    ASSERT_EQ (actions().size(), 1u);
    // The image is the last member of the object. The three closing braces end the image, the og
    // part and the whole text.
    EXPECT_TRUE (actions()[0].form()["playlist"].endsWith (
        R"(,"image": {"url": "fbstaging://graph.facebook.com/staging_resources/MDAx"}}})"));
    EXPECT_TRUE (neverInAnAddress ("FB-TOKEN"));
}

// The longer side is limited to 500 and the other follows in proportion. 1200 x 900 shrinks by 500
// / 1200 to 500 x 375, and 300 x 1000 halves to 150 x 500. 400 x 300 already fits and is not
// enlarged.
INSTANTIATE_TEST_SUITE_P (Cases, FacebookArtwork,
                          testing::Values (ArtworkCase { "Wide", 1200, 900, 500, 375, false },
                                           ArtworkCase { "Small", 400, 300, 400, 300, false },
                                           ArtworkCase { "Tall", 300, 1000, 150, 500, false },
                                           ArtworkCase { "Default", 0, 0, 500, 500, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A failed staging costs the share its picture but not its success. One staging request is
// expected, so there is no second try.
TEST_F (FacebookShare, FailedStagingPublishesWithoutAnImage)
{
    stagingStatus = 500;
    stagingAnswer = "broken";
    auto details = detailsWithTracks (2);
    details.artwork = pictureOf (100, 100);
    const auto result = share (details);

    EXPECT_FALSE (result.error);
    EXPECT_EQ (stagings().size(), 1u);
    ASSERT_EQ (actions().size(), 1u);
    EXPECT_FALSE (actions()[0].form()["playlist"].contains ("image"));
}

TEST_F (FacebookShare, TheTemporaryArtworkIsRemoved)
{
    // Takes a count before and after instead of expecting none, since the shared temporary folder
    // may already hold matching files. Another process that adds or removes such a file during the
    // test would upset the comparison.
    const auto before = juce::File::getSpecialLocation (juce::File::tempDirectory).findChildFiles (juce::File::findFiles, false, "*artwork.png").size();
    auto details = detailsWithTracks (1);
    details.artwork = pictureOf (100, 100);
    share (details);
    const auto after = juce::File::getSpecialLocation (juce::File::tempDirectory).findChildFiles (juce::File::findFiles, false, "*artwork.png").size();
    EXPECT_EQ (after, before);
}

struct FailureCase
{
    const char* name;
    const char* answer;
    const char* message;
};

class FacebookShareFailures : public FacebookShare, public testing::WithParamInterface<FailureCase>
{
};

// The action route answers with status 200 in these cases, so the failure is recognised from the
// body alone.
TEST_P (FacebookShareFailures, AreReportedWithTheirTexts)
{
    actionAnswer = GetParam().answer;
    const auto result = share (detailsWithTracks (1));
    EXPECT_TRUE (result.error);
    EXPECT_EQ (result.message, GetParam().message);
    EXPECT_EQ (result.links.size(), 0);
}

// An empty answer is reported as a cancelled upload, whereas a readable answer with an empty id
// gets the general failure text. A message sent by the service is passed on word for word.
INSTANTIATE_TEST_SUITE_P (
    Cases, FacebookShareFailures,
    testing::Values (FailureCase { "Empty", "", "Upload has been cancelled." },
                     FailureCase { "ServiceError", R"({"error": {"message": "Duplicate status", "type": "OAuthException"}})", "Duplicate status" },
                     FailureCase { "EmptyId", R"({"id": ""})", "Upload failled" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (FacebookShare, WithoutAnActionTypeNothingIsPosted)
{
    // The setting is emptied before new infos are built from it, as the fixture's own were made in
    // SetUp with the earlier value. The token still belongs to the fixture's infos.
    settings.set (settingKeys::facebookActionType, {});
    FacebookServiceInfos unregistered (settings);
    FacebookUploadTask task (unregistered, *token);
    auto serviceTask = fixture.makeServiceTask();
    const auto result = task.run (detailsWithTracks (1), serviceTask.get());
    EXPECT_TRUE (result.error);
    EXPECT_TRUE (service.getRequestsTo ("/v2.1/me/").empty());
    EXPECT_TRUE (actions().empty());
}

TEST_F (FacebookShare, ProgressIsTheSentFractionWithAnEmptyStatusUntilCancelled)
{
    auto serviceTask = fixture.makeServiceTask();
    // Makes begin callable from the test, so progress can be checked without running an upload.
    struct Probe : FacebookUploadTask
    {
        using FacebookUploadTask::begin;
        using FacebookUploadTask::FacebookUploadTask;
    } probe (*infos, *token);
    // Ties the probe to the service task. The callback below receives the probe alone and has to
    // reach the service task through it.
    probe.begin (serviceTask.get());
    // The callback gets its object as an untyped context, so the pointer is first converted to
    // UploadTask*, the type it has to be turned back into. 25 of 100 bytes then reads as 25.0 on
    // the progress scale.
    EXPECT_TRUE (FacebookUploadTask::uploadProgressCallback (static_cast<UploadTask*> (&probe), 25, 100));
    EXPECT_NEAR (serviceTask->getProgress(), 25.0, 0.01);
    EXPECT_EQ (serviceTask->getStatus(), "");
    serviceTask->requestStop();
    // After a stop request the callback returns false, which tells JUCE to abandon the transfer.
    EXPECT_FALSE (FacebookUploadTask::uploadProgressCallback (static_cast<UploadTask*> (&probe), 50, 100));
}
} // namespace facebook_upload_tests
