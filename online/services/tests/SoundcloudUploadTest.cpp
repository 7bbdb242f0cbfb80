/*
 * Exercises the SoundCloud upload against a local fake service: reading the answer, copying the
 * details, building the tag list, and whole uploads with conversion, artwork and track list
 * comments. The parsing, copying and tag tests need no server. The others share a fixture whose
 * set-up installs a fake converter, a token and a comment route and fills in valid details; a test
 * then alters those details, calls run() and inspects both the returned result and the requests
 * the service recorded. Details, service answers and converter behaviour therefore have to be set
 * before run(). The converter and the temporary folder variable are process-wide, so the fixtures
 * put them back afterwards.
 */
#include "online/ServiceTask.h"
#include "online/services/SoundcloudUpload.h"
#include "online/services/tests/SoundcloudTestSupport.h"
#include "online/tests/UploadTestSupport.h"
#include "online/ui/Artwork.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace
{
using namespace remote_media;
using namespace remote_media::servicetests;
using quelbrane_testing::LocalHttpServer;

// One service answer and the fields expected after parsing it. The name becomes the test's suffix,
// so it has to be unique and made of characters GoogleTest accepts in a test name.
struct ParseCase
{
    const char* name;
    const char* answer;
    bool error;
    const char* message;
    const char* code;
    const char* trackId;
};

class AnswerReading : public testing::TestWithParam<ParseCase>
{
};

// Error, message, code and track id are compared for each answer, but the link and picture only
// for a success, because every success row uses the same TRACK text.
TEST_P (AnswerReading, OnlyAnAnswerWithoutErrorAndWithIdAndLinkIsASuccess)
{
    const auto c = GetParam();
    SoundcloudUploadResult result;
    result.parse (c.answer);

    EXPECT_EQ (c.error, result.error);
    EXPECT_EQ (juce::String (c.message), result.message);
    EXPECT_EQ (juce::String (c.code), result.code);
    EXPECT_EQ (juce::String (c.trackId), result.trackId);
    if (c.error)
    {
        // Matters most for rows such as ErrorObjectBesideATrack: the answer carries a complete
        // track, yet the error wins and no link may be left for the user to open.
        EXPECT_EQ (0, result.links.size());
    }
    else
    {
        EXPECT_EQ (juce::String ("https://sc.test/t/123"), result.links["View"]);
        EXPECT_EQ (juce::String ("https://sc.test/a.png"), result.imageURL);
        EXPECT_EQ (result.trackId, result.id);
    }
}

// Holds the members without the surrounding braces, so a row can use them alone or after an
// "error" member. The compiler joins the neighbouring literals into one JSON text.
#define TRACK R"("id": 123, "permalink_url": "https://sc.test/t/123", "artwork_url": "https://sc.test/a.png")"

// The value of "error" decides first: an object, true, 2 or a text such as "nope" is an error,
// while false, 0, null, "" and the text "false" are not. An object supplies message and code, with
// the number 403 read as the text "403"; a text becomes the message itself; true and 2 leave the
// message empty. Without an error, a missing or empty id or link still fails, with the fixed
// message, and so does text that is not JSON.
INSTANTIATE_TEST_SUITE_P (
    Answers, AnswerReading,
    testing::Values (ParseCase { "Track", "{" TRACK "}", false, "", "", "123" },
                     ParseCase { "ErrorObject", R"({"error": {"message": "Forbidden", "code": 403}})", true, "Forbidden", "403", "" },
                     ParseCase { "ErrorObjectBesideATrack", R"({"error": {"message": "Late", "code": "x1"}, )" TRACK "}", true, "Late", "x1", "" },
                     ParseCase { "ErrorTrue", R"({"error": true, )" TRACK "}", true, "", "", "" },
                     ParseCase { "ErrorNumber", R"({"error": 2, )" TRACK "}", true, "", "", "" },
                     ParseCase { "ErrorText", R"({"error": "invalid_token", )" TRACK "}", true, "invalid_token", "", "" },
                     ParseCase { "ErrorTextWithoutTrack", R"({"error": "nope"})", true, "nope", "", "" },
                     ParseCase { "ErrorTextFalse", R"({"error": "false", )" TRACK "}", false, "", "", "123" },
                     ParseCase { "ErrorFalse", R"({"error": false, )" TRACK "}", false, "", "", "123" },
                     ParseCase { "ErrorZero", R"({"error": 0, )" TRACK "}", false, "", "", "123" },
                     ParseCase { "ErrorEmptyText", R"({"error": "", )" TRACK "}", false, "", "", "123" },
                     ParseCase { "ErrorNull", R"({"error": null, )" TRACK "}", false, "", "", "123" },
                     ParseCase { "NoLink", R"({"id": 123})", true, "Upload failled", "", "" },
                     ParseCase { "EmptyLink", R"({"id": 123, "permalink_url": ""})", true, "Upload failled", "", "" },
                     ParseCase { "NoId", R"({"permalink_url": "https://sc.test/t/123"})", true, "Upload failled", "", "" },
                     ParseCase { "EmptyId", R"({"id": "", "permalink_url": "https://sc.test/t/123"})", true, "Upload failled", "", "" },
                     ParseCase { "NotJson", "Internal Server Error", true, "Upload failled", "", "" }),
    [] (const auto& info) { return std::string (info.param.name); });

// Copying from plain details keeps the shared fields and leaves the service's own at their
// defaults: no tags, no sharing, and the track list posted.
TEST (SoundcloudDetails, ACopyOfOtherDetailsTakesTheSharedPartAndTheServicesOwnOnlyFromItsOwnKind)
{
    UploadDetails plain;
    plain.title = "Set";
    plain.fixedTags = { "f1" };
    const SoundcloudUploadDetails fromPlain (plain);
    EXPECT_EQ (juce::String ("Set"), fromPlain.title);
    EXPECT_EQ (juce::StringArray ("f1"), fromPlain.fixedTags);
    EXPECT_TRUE (fromPlain.soundcloudTags.isEmpty());
    EXPECT_TRUE (fromPlain.sharing.isEmpty());
    EXPECT_TRUE (fromPlain.postTracklist);

    SoundcloudUploadDetails own;
    own.title = "Own";
    own.soundcloudTags = { "a", "b" };
    own.sharing = "private";
    own.postTracklist = false;
    // The reference to the base type matters: passing own directly would pick the ordinary copy
    // constructor. Through the reference, the constructor taking UploadDetails is used and has to
    // recognise the real type behind it to recover tags, sharing and postTracklist.
    const UploadDetails& generic = own;
    const SoundcloudUploadDetails fromOwn (generic);
    EXPECT_EQ (juce::String ("Own"), fromOwn.title);
    EXPECT_EQ (juce::StringArray ({ "a", "b" }), fromOwn.soundcloudTags);
    EXPECT_EQ (juce::String ("private"), fromOwn.sharing);
    EXPECT_FALSE (fromOwn.postTracklist);
}

struct TagCase
{
    juce::StringArray soundcloudTags, fixedTags;
    const char* expected;
};

// Each list is joined with blanks and one more blank always stands between the two. An empty list
// therefore leaves a leading or trailing blank, as in " f1" and "s1 ". In the last row the empty
// second tag adds its own separator, which gives two blanks before the fixed tag. A tag of two
// words is passed on without quotes.
TEST (SoundcloudTags, TheTagListIsTheFormsTagsABlankAndTheFixedTags)
{
    const std::vector<TagCase> cases {
        { { "s1", "s2" }, { "f1", "f2" }, "s1 s2 f1 f2" },
        { {}, { "f1" }, " f1" },
        { { "s1" }, {}, "s1 " },
        { { "two words", "" }, { "soundcloud:source=tarnweld" }, "two words  soundcloud:source=tarnweld" },
    };
    for (const auto& c : cases)
    {
        SoundcloudUploadDetails details;
        details.soundcloudTags = c.soundcloudTags;
        details.fixedTags = c.fixedTags;
        // Filled in to show that this list does not reach the tag text, whatever the other two
        // contain.
        details.userTags = { "never sent" };
        EXPECT_EQ (juce::String (c.expected), SoundcloudUploadTask::tagListOf (details)) << c.expected;
    }
}

/** One upload task against the fake service, logged in, with a recording in the folder. */
class SoundcloudUploading : public ServicesFixture
{
protected:
    // The base set-up comes first because the steps below use its service and temporary folder.
    // The token is set directly, so a test starts logged in without going through a login.
    void SetUp() override
    {
        ServicesFixture::SetUp();
        transcode::Manager::getInstance().setConverter (converter);
        token.setToken (grant.accessToken, false);
        service.addRoute ("/tracks/123/comments", [this] (const LocalHttpServer::Request&) {
            // The counter is raised before the comparison, so it starts at 1 and a
            // failFirstComments of 0 never matches: every comment is accepted. With 1, the first
            // comment gets status 500 and the second 201. Only the comment with exactly that
            // number fails, so 2 would let the first one through.
            return ++commentsAnswered == failFirstComments ? LocalHttpServer::Reply::status (500, "down")
                                                           : LocalHttpServer::Reply::status (201, "{}");
        });

        recording = temp.file ("take.ogg");
        recordingBytes = randomBytes (300000, 7);
        ASSERT_TRUE (recording.replaceWithData (recordingBytes.getData(), recordingBytes.getSize()));

        details.title = "Friday set";
        details.description = "Two decks";
        details.sharing = "public";
        details.soundcloudTags = { "s1", "s2" };
        details.fixedTags = { "f1", "f2" };
        details.sourceFile = recording.getFullPathName();
        // With both paths equal the recording is sent as it is. A test that wants a conversion
        // gives uploadFile a different path.
        details.uploadFile = details.sourceFile;
    }

    // The manager is a singleton that outlives the test, so the fake converter is taken out again
    // before the fixture's members are destroyed.
    void TearDown() override
    {
        transcode::Manager::getInstance().setConverter (nullptr);
        ServicesFixture::TearDown();
    }

    // Builds a fresh task for each call and hands it the details as they stand at that moment. The
    // service task is kept in a local variable because run() gets only a plain pointer to it,
    // which has to stay valid until the upload has returned.
    SoundcloudUploadResult run()
    {
        SoundcloudUploadTask task (infos, token);
        auto serviceTask = fixture.makeServiceTask();
        return task.run (details, serviceTask.get());
    }

    // The trailing slash keeps the upload itself, sent to "/tracks.json", out of the list.
    // Matching by prefix instead of the full path also catches a comment sent with a wrong or
    // empty track id.
    std::vector<LocalHttpServer::Request> commentRequests()
    {
        std::vector<LocalHttpServer::Request> found;
        for (auto& request : service.getRequests())
            if (request.pathOnly().startsWith ("/tracks/"))
                found.push_back (request);
        return found;
    }

    static juce::Image pictureOf (const FormPart& part)
    {
        return juce::ImageFileFormat::loadFrom (part.data.getData(), part.data.getSize());
    }

    // Looks only at files directly in the folder and returns full paths, so a failing check can
    // name what was left behind.
    static juce::StringArray artworkFilesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (auto& file : folder.findChildFiles (juce::File::findFiles, false, "*artwork.png"))
            names.add (file.getFullPathName());
        return names;
    }

    // The order of these members is the order of their construction: the token is built from
    // infos, so infos has to be declared before it.
    SoundcloudServiceInfos infos { settings };
    SoundcloudAuthToken token { infos, {} };
    quelbrane_testing::FakeOnlineService::Grant grant = service.issueGrant();
    testsupport::ServiceFixture fixture;
    std::shared_ptr<testsupport::FakeConverter> converter = std::make_shared<testsupport::FakeConverter>();
    juce::File recording;
    juce::MemoryBlock recordingBytes;
    SoundcloudUploadDetails details;
    // Atomic because it is raised in the route's handler, which need not run on the test's thread.
    std::atomic<int> commentsAnswered { 0 };
    int failFirstComments = 0;
};

// The parts are compared by position, so a change in the order of the parameters fails here even
// when all of them are sent. Seven parameters and the recording make eight parts; an artwork part
// would be a ninth.
TEST_F (SoundcloudUploading, SendsTheParametersInOrderThenTheRecordingInOneMultipartBody)
{
    const auto result = run();

    ASSERT_FALSE (result.error) << result.message;
    const auto requests = service.getRequestsTo ("/tracks.json");
    ASSERT_EQ (1u, requests.size());
    EXPECT_EQ (juce::String ("POST"), requests[0].method);
    EXPECT_EQ (juce::String ("/tracks.json"), requests[0].target) << "nothing in the address";
    EXPECT_TRUE (neverInAnAddress (grant.accessToken));

    const auto parts = readMultipart (requests[0].bodyBytes, requests[0].headers["Content-Type"]);
    const std::vector<std::pair<const char*, juce::String>> expected {
        { "oauth_token", grant.accessToken }, { "track[title]", "Friday set" }, { "track[description]", "Two decks" },
        { "track[sharing]", "public" },       { "track[tag_list]", "s1 s2 f1 f2" }, { "track[genre]", "mix" },
        { "track[track_type]", "recording" },
    };
    ASSERT_EQ (expected.size() + 1, parts.size()) << "no artwork part without artwork";
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (juce::String (expected[i].first), parts[i].name);
        EXPECT_EQ (expected[i].second, parts[i].text()) << expected[i].first;
    }
    const auto& asset = parts.back();
    EXPECT_EQ (juce::String ("track[asset_data]"), asset.name);
    EXPECT_EQ (juce::String ("take.ogg"), asset.fileName);
    EXPECT_EQ (juce::String ("audio/*"), asset.contentType);
    EXPECT_TRUE (asset.data == recordingBytes) << "exactly the recording's bytes";

    const auto answerId = juce::String (result.trackId);
    EXPECT_TRUE (answerId.isNotEmpty());
    EXPECT_EQ (service.getAddress() + "/tracks/" + answerId, result.links["View"]);
    EXPECT_TRUE (recording.existsAsFile()) << "the recording itself is never removed";
}

// The fake converter copies its source, so the received bytes can be compared with the original
// WAV while the file name shows that the converted file was sent. Afterwards only the converted
// file may be gone; the user's own recording stays.
TEST_F (SoundcloudUploading, AConvertedRecordingIsSentAndRemovedAfterwards)
{
    const auto wav = temp.file ("take.wav");
    const auto wavBytes = writeRecording (wav, 20);
    ASSERT_GT (wavBytes.getSize(), 3000000u);
    converter->copySource = true;
    details.sourceFile = wav.getFullPathName();
    details.uploadFile = temp.file ("take-upload.ogg").getFullPathName();

    const auto result = run();

    ASSERT_FALSE (result.error) << result.message;
    EXPECT_EQ (1, converter->jobsAsked.load());
    EXPECT_EQ (juce::File (details.uploadFile), converter->lastTarget);
    EXPECT_EQ (0, converter->lastTrackCount) << "an empty track list";
    const auto parts = uploadedParts (service);
    ASSERT_EQ (1u, parts.size());
    const auto* asset = findPart (parts[0], "track[asset_data]");
    ASSERT_NE (nullptr, asset);
    EXPECT_EQ (juce::String ("take-upload.ogg"), asset->fileName);
    EXPECT_TRUE (asset->data == wavBytes);
    EXPECT_FALSE (juce::File (details.uploadFile).exists());
    EXPECT_TRUE (wav.existsAsFile());
}

// The upload path differs from the source, so the converter is asked and fails. The error has to
// end the task before any upload request goes out.
TEST_F (SoundcloudUploading, AFailedConversionSendsNothing)
{
    converter->outcome = testsupport::FakeConverter::Outcome::fails;
    details.uploadFile = temp.file ("take-upload.mp3").getFullPathName();

    const auto result = run();

    EXPECT_TRUE (result.error);
    EXPECT_EQ (juce::String ("The recording could not be converted for upload."), result.message);
    EXPECT_TRUE (service.getRequestsTo ("/tracks.json").empty());
}

struct ArtworkCase
{
    const char* name;
    int width, height; // 0: no artwork of the user's
    bool useDefault;
    int sentWidth, sentHeight; // 0: no artwork part
};

/** The temporary files go to the case's own folder, where no other program's can be. */
class SoundcloudArtwork : public SoundcloudUploading, public testing::WithParamInterface<ArtworkCase>
{
protected:
    // The old value is copied into a string before setenv, since the pointer from getenv may no
    // longer be valid after the variable changes. The folder has to exist before the task writes a
    // file there.
    void SetUp() override
    {
        SoundcloudUploading::SetUp();
        if (const char* old = getenv ("TMPDIR"))
            previousTemp = old;
        ASSERT_TRUE (ownTemp.createDirectory());
        setenv ("TMPDIR", ownTemp.getFullPathName().toRawUTF8(), 1);
    }

    // The variable is restored before the base class tears down, so that it no longer points into
    // this test's folder. An empty previousTemp stands for a variable that was not set, and it is
    // removed again.
    void TearDown() override
    {
        if (previousTemp.isEmpty())
            unsetenv ("TMPDIR");
        else
            setenv ("TMPDIR", previousTemp.toRawUTF8(), 1);
        SoundcloudUploading::TearDown();
    }

    juce::File ownTemp = temp.file ("tmp");
    juce::String previousTemp;
};

TEST_P (SoundcloudArtwork, TheArtworkIsSentAsPngWithinTheLimitsAndItsFileRemoved)
{
    const auto c = GetParam();
    if (c.width > 0)
    {
        // Cleared to one opaque colour so the picture has defined content; only its size is
        // checked later.
        details.artwork = juce::Image (juce::Image::RGB, c.width, c.height, true);
        details.artwork.clear (details.artwork.getBounds(), juce::Colours::green);
    }
    details.useDefaultArtwork = c.useDefault;
    // Guards the last check of this test: if JUCE used some other temporary folder, the search for
    // leftover artwork would look in the wrong place and find nothing.
    ASSERT_EQ (ownTemp, juce::File::getSpecialLocation (juce::File::tempDirectory));

    const auto result = run();

    ASSERT_FALSE (result.error) << result.message;
    const auto parts = uploadedParts (service);
    ASSERT_EQ (1u, parts.size());
    const auto* art = findPart (parts[0], "track[artwork_data]");
    if (c.sentWidth == 0)
    {
        EXPECT_EQ (nullptr, art);
    }
    else
    {
        ASSERT_NE (nullptr, art);
        EXPECT_EQ (&parts[0].back(), art) << "the artwork comes last";
        EXPECT_EQ (juce::String ("image/png"), art->contentType);
        const auto picture = pictureOf (*art);
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (c.sentWidth, picture.getWidth());
        EXPECT_EQ (c.sentHeight, picture.getHeight());
        if (c.useDefault)
        {
            const auto large = getDefaultArtwork (false);
            // PNG keeps colours exactly, so one pixel from the middle of the 500 by 500 picture
            // can be compared for equality. For DefaultBeatsArtwork this also tells the default
            // from the green picture.
            EXPECT_EQ (large.getPixelAt (250, 250).getARGB(), picture.getPixelAt (250, 250).getARGB()) << "the large default";
        }
    }
    EXPECT_TRUE (artworkFilesIn (ownTemp).isEmpty()) << "the artwork file is removed";
}

// Neither side may exceed 1000 and the proportions are kept. 3000 by 2000 is divided by 3, and
// 666.67 is rounded to 667; 800 by 4000 is divided by 4, which gives 200 by 1000. A picture of 400
// by 300 already fits and is not enlarged. The default picture is used whenever it is asked for,
// even if the user has set artwork.
INSTANTIATE_TEST_SUITE_P (Pictures, SoundcloudArtwork,
                          testing::Values (ArtworkCase { "None", 0, 0, false, 0, 0 }, ArtworkCase { "Small", 400, 300, false, 400, 300 },
                                           ArtworkCase { "Wide", 3000, 2000, false, 1000, 667 },
                                           ArtworkCase { "Tall", 800, 4000, false, 200, 1000 },
                                           ArtworkCase { "DefaultWithoutArtwork", 0, 0, true, 500, 500 },
                                           ArtworkCase { "DefaultBeatsArtwork", 400, 300, true, 500, 500 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (SoundcloudUploading, AfterASuccessTheTrackListIsPostedAsTimedCommentsWithTheTokenInTheBody)
{
    // The answer is fixed to id 123 because the comment route of the fixture is registered for
    // that id alone.
    service.setUploadAnswer (R"({"id": 123, "permalink_url": "https://sc.test/t/123"})");
    details.trackList.add ({ "Artist A", "Opening", 0, {} });
    details.trackList.add ({ "Artist B", "Closing", 61000, {} });
    failFirstComments = 1; // a failed comment stops neither the next one nor the result

    const auto result = run();

    ASSERT_FALSE (result.error);
    EXPECT_EQ (juce::String ("123"), result.trackId);
    const auto comments = commentRequests();
    ASSERT_EQ (2u, comments.size());
    // Each comment reads "artist - title", and the track's start time goes out unchanged as text:
    // 61000 becomes "61000". The order is that of the track list.
    const std::vector<std::pair<const char*, const char*>> expected { { "Artist A - Opening", "0" }, { "Artist B - Closing", "61000" } };
    for (size_t i = 0; i < comments.size(); ++i)
    {
        EXPECT_EQ (juce::String ("POST"), comments[i].method);
        EXPECT_EQ (juce::String ("/tracks/123/comments"), comments[i].target);
        const auto form = comments[i].form();
        EXPECT_EQ (grant.accessToken, form["oauth_token"]);
        EXPECT_EQ (juce::String (expected[i].first), form["comment[body]"]);
        EXPECT_EQ (juce::String (expected[i].second), form["comment[timestamp]"]);
    }
    EXPECT_TRUE (neverInAnAddress (grant.accessToken));
}

// An empty message stands for an expected success, since the test derives the expected error flag
// from it.
struct NoCommentCase
{
    const char* name;
    const char* answer; // empty: the answer is lost
    bool postTracklist;
    const char* message;
};

class SoundcloudNoComments : public SoundcloudUploading, public testing::WithParamInterface<NoCommentCase>
{
};

TEST_P (SoundcloudNoComments, CommentsFollowOnlyASuccessWithATrackId)
{
    const auto c = GetParam();
    if (juce::String (c.answer).isEmpty())
        service.fail (quelbrane_testing::FakeOnlineService::Endpoint::upload, quelbrane_testing::FakeOnlineService::Fault::noAnswer);
    else
        service.setUploadAnswer (c.answer);
    // One track is enough to cause a comment, so an empty request list shows that the answer, or
    // postTracklist, prevented it and not a lack of tracks.
    details.trackList.add ({ "Artist A", "Opening", 0, {} });
    details.postTracklist = c.postTracklist;

    const auto result = run();

    EXPECT_EQ (juce::String (c.message).isNotEmpty(), result.error);
    EXPECT_EQ (juce::String (c.message), result.message);
    EXPECT_TRUE (commentRequests().empty()) << "never to \"/tracks//comments\"";
}

// The first four rows ask for comments but fail, each in its own way. The last one is a full
// success in which only the user's choice holds the comments back.
INSTANTIATE_TEST_SUITE_P (
    Answers, SoundcloudNoComments,
    testing::Values (NoCommentCase { "ErrorAnswer", R"({"error": {"message": "Quota", "code": 429}})", true, "Quota" },
                     NoCommentCase { "EmptyId", R"({"id": "", "permalink_url": "https://sc.test/t/"})", true, "Upload failled" },
                     NoCommentCase { "NoLink", R"({"id": 123})", true, "Upload failled" },
                     NoCommentCase { "LostAnswer", "", true, "Upload has been cancelled." },
                     NoCommentCase { "NotWanted", R"({"id": 123, "permalink_url": "https://sc.test/t/123"})", false, "" }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
