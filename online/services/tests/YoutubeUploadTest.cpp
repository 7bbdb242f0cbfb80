/*
 * Checks the parts of an upload below the dialogs: the metadata text, the reading of the server's
 * answer, the test of the upload address, and the whole task run against a fake service. A run
 * converts the recording if the two paths differ, posts the metadata, takes the file's address
 * from the Location header, puts the file there and removes the converted copy. The failure tests
 * replace one server route before `runTask` and then check the message, which requests were made,
 * and that the converted copy is gone.
 */
#include "online/services/YoutubeUpload.h"

#include "online/ServiceTask.h"
#include "online/auth/GoogleAuth.h"
#include "online/services/tests/ServicesTestSupport.h"
#include "online/tests/UploadTestSupport.h"
#include "testing/LocalHttpServer.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
using Reply = quelbrane_testing::LocalHttpServer::Reply;

// One set of details and the exact text expected for it, spaces included.
struct YoutubeMetadataCase
{
    const char* name;
    const char* title;
    const char* description;
    // Kept as two lists because their order in the output is fixed: user tags first, then fixed
    // tags.
    juce::StringArray userTags, fixedTags;
    int32_t categoryId;
    const char* privacy;
    const char* expected;
};

TEST (YoutubeMetadata, IsWrittenByteForByte)
{
    const YoutubeMetadataCase cases[] = {
        { "four tags in order", "Set", "Live", { "a", "b" }, { "X", "Y" }, 10, "public",
          R"({"snippet": {"title": "Set","description": "Live","tags": ["a","b","X","Y"],"categoryId": 10},"status": {"privacyStatus": "public"}})" },
        { "no user tags give an empty first tag", "Set", "", {}, { "X" }, 10, "private",
          R"({"snippet": {"title": "Set","description": "","tags": ["","X"],"categoryId": 10},"status": {"privacyStatus": "private"}})" },
        { "no tags at all give two empty tags", "", "", {}, {}, 0, "",
          R"({"snippet": {"title": "","description": "","tags": ["",""],"categoryId": 0},"status": {"privacyStatus": ""}})" },
        { "user tags without fixed ones end in an empty tag", "T", "D", { "a" }, {}, 10, "unlisted",
          R"({"snippet": {"title": "T","description": "D","tags": ["a",""],"categoryId": 10},"status": {"privacyStatus": "unlisted"}})" },
        { "a line feed becomes backslash n", "T", "line one\nline two", { "a" }, { "X" }, 10, "public",
          R"({"snippet": {"title": "T","description": "line one\nline two","tags": ["a","X"],"categoryId": 10},"status": {"privacyStatus": "public"}})" },
        { "quotes and backslashes are escaped", "Say \"hi\" \\ bye", "tab\there", { "q\"t" }, { "X" }, -3, "public",
          R"({"snippet": {"title": "Say \"hi\" \\ bye","description": "tab\there","tags": ["q\"t","X"],"categoryId": -3},"status": {"privacyStatus": "public"}})" },
        { "a control character is a unicode escape", "bell\a", "", { "a" }, { "X" }, 10, "public",
          R"({"snippet": {"title": "bell\u0007","description": "","tags": ["a","X"],"categoryId": 10},"status": {"privacyStatus": "public"}})" },
        { "empty tag pieces are kept", "T", "", { "", "b" }, { "X" }, 10, "public",
          R"({"snippet": {"title": "T","description": "","tags": ["","b","X"],"categoryId": 10},"status": {"privacyStatus": "public"}})" },
    };
    for (auto& c : cases)
    {
        YoutubeUploadDetails details;
        details.title = c.title;
        details.description = c.description;
        details.userTags = c.userTags;
        details.fixedTags = c.fixedTags;
        details.categoryId = c.categoryId;
        details.privacyStatus = c.privacy;
        const auto written = writeYoutubeMetadata (details);
        // Compared as text and not as parsed JSON, so a changed space or order of fields fails
        // too.
        EXPECT_EQ (written, juce::String (c.expected)) << c.name;

        // Whatever the texts hold, the body stays JSON that reads back the same texts.
        const auto read = juce::JSON::parse (written);
        EXPECT_EQ (read["snippet"]["title"].toString(), juce::String (c.title)) << c.name;
        EXPECT_EQ (read["snippet"]["description"].toString(), juce::String (c.description)) << c.name;
        // Reads back as a number; the case with -3 shows that the sign is kept.
        EXPECT_EQ ((int) read["snippet"]["categoryId"], c.categoryId) << c.name;
    }
}

TEST (YoutubeMetadata, NonAsciiTextIsWrittenAsItIs)
{
    YoutubeUploadDetails details;
    // The bytes c3 a9 are the UTF-8 form of one accented letter. They go through
    // `CharPointer_UTF8` because a plain narrow literal is expected to be ASCII.
    details.title = juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9"));
    const auto written = writeYoutubeMetadata (details);
    // The letter stands in the body itself, between its quotes, and not as a unicode escape like
    // the control character above.
    EXPECT_TRUE (written.contains (juce::String (juce::CharPointer_UTF8 ("\"Caf\xc3\xa9\""))));
}

TEST (YoutubeUploadDetails, ACopyOfTheSharedDetailsStartsWithoutCategoryAndPrivacy)
{
    // The shared type has no category or privacy of its own, so a copy made from it cannot carry
    // them over.
    UploadDetails shared;
    shared.title = "Take";
    shared.userTags = { "a" };
    shared.tagLimit = 5;
    const YoutubeUploadDetails details (shared);
    EXPECT_EQ (details.title, "Take");
    EXPECT_EQ (details.userTags, juce::StringArray ("a"));
    EXPECT_EQ (details.tagLimit, 5);
    // Whoever makes the copy has to set the category and the privacy status before the metadata is
    // written.
    EXPECT_EQ (details.categoryId, 0);
    EXPECT_TRUE (details.privacyStatus.isEmpty());
}

// An answer body and the fields expected from it. The watch link is not listed, as it follows from
// `id` and `error`.
struct YoutubeAnswerCase
{
    const char* name;
    const char* answer;
    bool error;
    const char* message;
    const char* code;
    const char* id;
    const char* imageURL;
};

TEST (YoutubeUploadResult, ReadsTheAnswer)
{
    // A false or empty "error" does not count as one, while an object, a non-empty text or true
    // does. An object brings its own message and code, the number 403 being read as "403". A text
    // or true takes them from the top level, and a text alone serves as the message. With an error
    // the id stays empty even if the answer has one. Without an error a missing or empty id is
    // still a failure.
    const YoutubeAnswerCase cases[] = {
        { "a video", R"({"id": "abc", "snippet": {"thumbnails": {"default": {"url": "u"}}}})", false, "", "", "abc", "u" },
        { "a video without thumbnail", R"({"id": "abc"})", false, "", "", "abc", "" },
        { "error false is no error", R"({"id": "abc", "error": false})", false, "", "", "abc", "" },
        { "an empty error is no error", R"({"id": "abc", "error": ""})", false, "", "", "abc", "" },
        { "the service's error object", R"({"error": {"code": 403, "message": "quotaExceeded"}})", true, "quotaExceeded", "403", "", "" },
        { "an error text with an id", R"({"id": "abc", "error": "backendError", "message": "try later", "code": "503"})", true,
          "try later", "503", "", "" },
        { "an error text alone", R"({"error": "backendError"})", true, "backendError", "", "", "" },
        { "error true", R"({"error": true, "message": "m"})", true, "m", "", "", "" },
        { "an empty id", R"({"id": "", "snippet": {"thumbnails": {"default": {"url": "u"}}}})", true, "Upload failled", "", "", "" },
        { "no id", R"({"kind": "youtube#video"})", true, "Upload failled", "", "", "" },
        { "not JSON", "<html>busy</html>", true, "Upload failled", "", "", "" },
    };
    for (auto& c : cases)
    {
        // The address is the base of the watch link. A new result is made for each case, so
        // nothing is left over from the answer before.
        YoutubeUploadResult result (false, "https://www.example.com");
        result.parse (c.answer);
        EXPECT_EQ (result.error, c.error) << c.name;
        EXPECT_EQ (result.message, juce::String (c.message)) << c.name;
        EXPECT_EQ (result.code, juce::String (c.code)) << c.name;
        EXPECT_EQ (result.id, juce::String (c.id)) << c.name;
        EXPECT_EQ (result.imageURL, juce::String (c.imageURL)) << c.name;
        // A failed result must offer no link, even for an answer that held an id.
        if (c.error)
            EXPECT_EQ (result.links.size(), 0) << c.name;
        else
            EXPECT_EQ (result.links["Watch"], "https://www.example.com/watch?v=" + juce::String (c.id)) << c.name;
    }
}

TEST (YoutubeUploadResult, TheWatchLinkEscapesTheId)
{
    YoutubeUploadResult result (false, "https://www.example.com");
    result.parse (R"({"id": "a&b c"})");
    // The & becomes %26 and the space %20. Left as it is, the & would end the value and begin
    // another query parameter.
    EXPECT_EQ (result.links["Watch"], "https://www.example.com/watch?v=a%26b%20c");
}

// The address that the server named for the file, the host that the API was called on, and whether
// the file may go there.
struct YoutubeAddressCase
{
    const char* location;
    const char* apiHost;
    bool accepted;
};

TEST (YoutubeUploadTask, OnlyAnAddressOnTheApiHostGetsTheFile)
{
    // Scheme, host and port must all agree, with the case of the host ignored.
    // "api.example.com.evil.net" begins with the right name, so comparing only the start of the
    // text would wrongly accept it. Port 8443 differs from the default port of https. Plain http
    // is taken on the loopback address alone, even when both sides agree, and a relative or empty
    // address is refused. The rule matters because the PUT carries the access token besides the
    // file.
    const YoutubeAddressCase cases[] = {
        { "https://api.example.com/upload/youtube/v3/videos?upload_id=1", "https://api.example.com", true },
        { "https://API.example.com/upload", "https://api.example.com", true },
        { "https://other.example.com/upload", "https://api.example.com", false },
        { "https://api.example.com.evil.net/upload", "https://api.example.com", false },
        { "http://api.example.com/upload", "https://api.example.com", false },
        { "https://api.example.com:8443/upload", "https://api.example.com", false },
        { "http://127.0.0.1:4000/upload/session/1", "http://127.0.0.1:4000", true },
        { "http://127.0.0.1:4001/upload/session/1", "http://127.0.0.1:4000", false },
        { "http://10.0.0.1:4000/upload", "http://10.0.0.1:4000", false }, // plain http off the loopback
        { "/upload/session/1", "http://127.0.0.1:4000", false },
        { "", "https://api.example.com", false },
    };
    for (auto& c : cases)
        EXPECT_EQ (YoutubeUploadTask::isUploadAddressOnHost (c.location, c.apiHost), c.accepted) << c.location << " on " << c.apiHost;
}

/** One task run against the fake service: a WAV recording converted (by the fake
    converter, a copy) to the WebM file that is sent, with a live token. */
class YoutubeTaskRun : public servicetests::ServicesFixture
{
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        // Set in a process-wide manager, so the tear-down has to take it out again.
        transcode::Manager::getInstance().setConverter (converter);
        converter->copySource = true;

        // 3 * 1024 * 1024 + 17 = 3145745 bytes: several megabytes with an odd remainder, so a last
        // block that is not full has to arrive as well.
        const auto bytes = servicetests::randomBytes (3 * 1024 * 1024 + 17, 5);
        recording = bytes;
        ASSERT_TRUE (temp.file ("take.wav").replaceWithData (bytes.getData(), bytes.getSize()));
        details.sourceFile = temp.file ("take.wav").getFullPathName();
        // Another path than the source, which asks for a conversion; a test that wants the file
        // sent unchanged makes both paths equal.
        details.uploadFile = temp.file ("take.webm").getFullPathName();
        details.title = "Take one";
        details.userTags = { "live" };
        details.categoryId = 10;
        details.privacyStatus = "unlisted";

        // Logs in before the run, as the task takes the token for its Authorization headers and
        // opens no login of its own here.
        token.exchangeCode (service.issueCode());
        ASSERT_FALSE (token.needsLogin());
    }

    void TearDown() override
    {
        transcode::Manager::getInstance().setConverter (nullptr);
        ServicesFixture::TearDown();
    }

    YoutubeUploadResult& runTask()
    {
        // Held in a member so that it outlives the run, which is given only a plain pointer to it.
        serviceTask = quietServices.makeServiceTask();
        // Runs the whole upload before it returns, so the callers can check the result and the
        // server's requests at once without pumping messages.
        return task.run (details, serviceTask.get());
    }

    std::vector<quelbrane_testing::LocalHttpServer::Request> putsTo (const juce::String& prefix)
    {
        std::vector<quelbrane_testing::LocalHttpServer::Request> found;
        for (auto& request : service.getRequests())
            if (request.method == "PUT" && request.pathOnly().startsWith (prefix))
                found.push_back (request);
        return found;
    }

    std::shared_ptr<testsupport::FakeConverter> converter = std::make_shared<testsupport::FakeConverter>();
    juce::MemoryBlock recording;
    YoutubeServiceInfos infos { settings };
    GoogleAuthToken token { infos, {} };
    YoutubeUploadDetails details;
    testsupport::ServiceFixture quietServices;
    core::Ref<ServiceTask> serviceTask;
    // Made from `infos` and `token`, so it has to be declared after them.
    YoutubeUploadTask task { infos, token };
};

TEST_F (YoutubeTaskRun, PostsTheMetadataThenPutsExactlyTheConvertedFile)
{
    const auto& result = runTask();

    ASSERT_FALSE (result.error) << result.message;
    EXPECT_TRUE (result.id.isNotEmpty());
    EXPECT_EQ (result.links["Watch"], service.getAddress() + "/watch?v=" + result.id);

    auto starts = service.getRequestsTo ("/upload/youtube/v3/videos");
    // A single request starts the session, and the file itself goes in a separate one.
    ASSERT_EQ (starts.size(), 1u);
    const auto& start = starts.front();
    EXPECT_EQ (start.method, "POST");
    EXPECT_TRUE (start.target.contains ("uploadType=resumable")) << start.target;
    // The comma may be sent escaped or plain, as both mean the same to the server.
    EXPECT_TRUE (start.target.contains ("part=snippet%2Cstatus") || start.target.contains ("part=snippet,status")) << start.target;
    // Taken from the same writer that the byte-for-byte test checks, so here it shows only that
    // the text reaches the server unchanged.
    EXPECT_EQ (start.body, writeYoutubeMetadata (details));
    EXPECT_TRUE (start.headers.getValue ("Content-Type", {}).startsWith ("application/json"));
    EXPECT_EQ (start.headers.getValue ("Authorization", {}).trim(), "Bearer " + token.getToken (false));

    // This path comes from the fake service's Location header and not from the task, so a PUT
    // found here shows that the header was followed.
    auto puts = putsTo ("/upload/session/");
    ASSERT_EQ (puts.size(), 1u);
    EXPECT_EQ (puts.front().bodyBytes, recording) << "the file's bytes and nothing else";
    EXPECT_EQ (puts.front().headers.getValue ("Content-Type", {}).trim(), "video/*");
    // The second request needs the token as well; it goes in the header, and the last check makes
    // sure that it is in no address.
    EXPECT_EQ (puts.front().headers.getValue ("Authorization", {}).trim(), "Bearer " + token.getToken (false));

    EXPECT_EQ (converter->jobsAsked, 1);
    EXPECT_FALSE (juce::File (details.uploadFile).exists()) << "the converted file is removed";
    // Only the copy is the task's to delete, and the source must survive a successful upload.
    EXPECT_TRUE (juce::File (details.sourceFile).existsAsFile()) << "the recording stays";
    EXPECT_TRUE (neverInAnAddress (token.getToken (false)));
}

/** A scripted answer to the metadata request and what the run must make of it. */
struct YoutubeSessionCase
{
    // Also used as the suffix of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    // A function and not a ready reply, because the addresses of the two servers are known only
    // when the test runs.
    std::function<Reply (const juce::String& serverAddress, const juce::String& otherAddress)> answer;
    const char* message;
};

class YoutubeSessionFailure : public YoutubeTaskRun, public ::testing::WithParamInterface<YoutubeSessionCase>
{
protected:
    // A second real server, which makes a request to the wrong host visible instead of merely
    // failing to connect.
    quelbrane_testing::LocalHttpServer other;
};

TEST_P (YoutubeSessionFailure, SendsNoFileAndRemovesTheConvertedOne)
{
    const auto otherAddress = other.getAddress();
    const auto serverAddress = service.getAddress();
    // The addresses are captured by reference, which holds because the run ends before this
    // function returns. The route has to be replaced before the run.
    service.addRoute ("/upload/youtube/v3/videos", [&] (const auto&) { return GetParam().answer (serverAddress, otherAddress); });

    const auto& result = runTask();

    EXPECT_TRUE (result.error);
    EXPECT_EQ (result.message, juce::String (GetParam().message));
    // Stays empty even where the body has code 401: the body of this first answer is not read for
    // the error.
    EXPECT_TRUE (result.code.isEmpty());
    EXPECT_TRUE (result.id.isEmpty());
    EXPECT_EQ (service.getRequestsTo ("/upload/youtube/v3/videos").size(), 1u);
    // The prefix "/" covers every path, so this rules out a PUT to the server altogether.
    EXPECT_TRUE (putsTo ("/").empty()) << "no upload request";
    EXPECT_TRUE (other.getRequests().empty()) << "nothing goes to another host";
    EXPECT_TRUE (service.getUploads().empty());
    EXPECT_FALSE (juce::File (details.uploadFile).exists());
}

INSTANTIATE_TEST_SUITE_P (
    Answers, YoutubeSessionFailure,
    ::testing::Values (
        YoutubeSessionCase { "NoLocation", [] (auto, auto) { return Reply::status (200, "{}"); }, "Informations upload failled.\n" },
        YoutubeSessionCase { "NoLocationWithMessage",
                      [] (auto, auto)
                      {
                          // The body has a code but no text. The text added to the message comes
                          // from the header on the next line, after the fixed sentence and its
                          // line feed: "Informations upload failled.\ntoken expired".
                          auto reply = Reply::status (401, R"({"error": {"code": 401}})");
                          reply.headers.add ("message: token expired");
                          return reply;
                      },
                      "Informations upload failled.\ntoken expired" },
        YoutubeSessionCase { "LocationOnAnotherHost",
                      [] (auto, const juce::String& otherAddress)
                      {
                          auto reply = Reply::status (200, "{}");
                          // The path looks like a real session and the host is the same loopback
                          // address, but the port differs, so the address is refused.
                          reply.headers.add ("Location: " + otherAddress + "/upload/session/9");
                          return reply;
                      },
                      "Informations upload failled.\n" },
        YoutubeSessionCase { "RelativeLocation",
                      [] (auto, auto)
                      {
                          auto reply = Reply::status (200, "{}");
                          // It is not completed with the API host; a Location without a host
                          // counts as unusable.
                          reply.headers.add ("Location: /upload/session/9");
                          return reply;
                      },
                      "Informations upload failled.\n" },
        YoutubeSessionCase { "NoAnswer", [] (auto, auto) { return Reply::closing(); }, "Informations upload failled.\n" }),
    [] (const auto& info) { return std::string (info.param.name); });

// An answer to the PUT itself, after the metadata request has gone well.
struct YoutubeUploadAnswerCase
{
    const char* name;
    std::function<Reply()> answer;
    const char* message;
    const char* code;
};

// Needs no second server, as the session address given in these cases is accepted.
class YoutubeUploadAnswer : public YoutubeTaskRun, public ::testing::WithParamInterface<YoutubeUploadAnswerCase>
{
};

TEST_P (YoutubeUploadAnswer, IsAFailureWithItsTextAndTheConvertedFileIsRemoved)
{
    const auto serverAddress = service.getAddress();
    service.addRoute ("/upload/youtube/v3/videos",
                      [serverAddress] (const auto&)
                      {
                          auto reply = Reply::status (200, "{}");
                          // Leads to a path of the test's own, where the scripted answer waits.
                          // The address is captured by value, so the route does not depend on the
                          // test's local variable.
                          reply.headers.add ("Location: " + serverAddress + "/session-under-test?upload_id=7");
                          return reply;
                      });
    service.addRoute ("/session-under-test", [] (const auto&) { return GetParam().answer(); });

    const auto& result = runTask();

    EXPECT_TRUE (result.error);
    EXPECT_EQ (result.message, juce::String (GetParam().message));
    EXPECT_EQ (result.code, juce::String (GetParam().code));
    // A failure at this stage must not leave a watch link behind.
    EXPECT_EQ (result.links.size(), 0);
    auto puts = putsTo ("/session-under-test");
    // One PUT was made in each case, so the failure comes from the answer to it, and the file is
    // not sent a second time.
    ASSERT_EQ (puts.size(), 1u);
    EXPECT_TRUE (puts.front().target.contains ("upload_id=7")) << "the session's own query is kept";
    EXPECT_FALSE (juce::File (details.uploadFile).exists());
}

// The message tells the cases apart: an error object passes on its own text and code, an answer
// without a usable id gives the general failure, and a connection closed without a reply is
// reported as a cancelled upload.
INSTANTIATE_TEST_SUITE_P (
    Answers, YoutubeUploadAnswer,
    ::testing::Values (YoutubeUploadAnswerCase { "ServiceError", [] { return Reply::status (403, R"({"error": {"code": 403, "message": "forbidden"}})"); },
                                          "forbidden", "403" },
                       YoutubeUploadAnswerCase { "EmptyId", [] { return Reply::status (200, R"({"id": ""})"); }, "Upload failled", "" },
                       YoutubeUploadAnswerCase { "NoAnswer", [] { return Reply::closing(); }, "Upload has been cancelled.", "" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (YoutubeTaskRun, AFailedConversionSendsNothing)
{
    // The converter fails after it has written part of the target, so there is a file that the
    // task has to clean up.
    converter->outcome = testsupport::FakeConverter::Outcome::failsLeavingPartialFile;

    const auto& result = runTask();

    EXPECT_TRUE (result.error);
    EXPECT_EQ (result.message, "The recording could not be converted for upload.");
    // Conversion comes before the metadata request, so a failed one leaves no started session at
    // the server.
    EXPECT_TRUE (service.getRequestsTo ("/upload/youtube/v3/videos").empty());
    EXPECT_FALSE (juce::File (details.uploadFile).exists());
}

TEST_F (YoutubeTaskRun, AFileSentAsItIsIsNotConvertedNorRemoved)
{
    // Equal paths mean that the file is sent as it is. It has to be set before the run, which
    // decides from the two paths.
    details.uploadFile = details.sourceFile;

    const auto& result = runTask();

    ASSERT_FALSE (result.error) << result.message;
    // No job was asked for, so the bytes below were read straight from the recording.
    EXPECT_EQ (converter->jobsAsked, 0);
    auto puts = putsTo ("/upload/session/");
    ASSERT_EQ (puts.size(), 1u);
    EXPECT_EQ (puts.front().bodyBytes, recording);
    // The upload file is the user's recording here; the removal that follows a converted upload
    // must not touch it.
    EXPECT_TRUE (juce::File (details.sourceFile).existsAsFile());
}
} // namespace
} // namespace remote_media
