/*
 * Checks how a recording is sent to Dailymotion, from the small rules for answers, tags and hosts
 * up to whole runs of DailymotionUploadTask against the fake service. A run converts the file,
 * asks for an upload address, posts the file there, makes a video from the returned file address
 * and then sends the metadata, so a step depends on a value from the answer before it.
 * DailymotionTaskRun keeps the fake's answers in a map that its routes read at request time, which
 * lets a test swap one answer and see where the run ends.
 */
#include "online/services/DailymotionUpload.h"

#include "online/ServiceTask.h"
#include "online/auth/DailymotionAuth.h"
#include "online/services/tests/ServicesTestSupport.h"
#include "online/tests/UploadTestSupport.h"
#include "testing/LocalHttpServer.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
using Reply = quelbrane_testing::LocalHttpServer::Reply;
using Request = quelbrane_testing::LocalHttpServer::Request;

struct DailymotionAnswerCase
{
    const char* name;
    const char* answer;
    bool error;
    const char* message;
    const char* code;
    const char* id;
    // Null means that the result must hold no links at all, which is stricter than an empty View
    // link.
    const char* view;
    const char* imageURL;
};

TEST (DailymotionUploadResult, ReadsTheAnswer)
{
    // An error outranks an id: with both present the id stays empty and no link is made. An error
    // given as text is used as the message unless the answer has a message of its own, so
    // "access_denied" beside "No" gives "No". An empty error text does not count, and an answer
    // without a usable id fails with the general message.
    const DailymotionAnswerCase cases[] = {
        { "a video", R"({"id": "x7", "url": "https://dm.example/video/x7", "thumbnail_url": "https://dm.example/t.jpg"})", false, "",
          "", "x7", "https://dm.example/video/x7", "https://dm.example/t.jpg" },
        { "the service's error object", R"({"error": {"message": "Video not found", "code": 404, "type": "not_found"}})", true,
          "Video not found", "404", "", nullptr, "" },
        { "an error object beside an id", R"({"id": "x7", "error": {"message": "m", "code": "c"}})", true, "m", "c", "", nullptr, "" },
        { "an error text", R"({"id": "x7", "error": "access_denied"})", true, "access_denied", "", "", nullptr, "" },
        { "an error text with its message", R"({"error": "access_denied", "message": "No", "code": "403"})", true, "No", "403", "",
          nullptr, "" },
        { "an empty error is no error", R"({"id": "x7", "error": "", "url": "u"})", false, "", "", "x7", "u", "" },
        { "an empty id", R"({"id": "", "url": "u"})", true, "Upload failled", "", "", nullptr, "" },
        { "no id", R"({"url": "u"})", true, "Upload failled", "", "", nullptr, "" },
        { "not JSON", "<html>busy</html>", true, "Upload failled", "", "", nullptr, "" },
    };
    for (auto& c : cases)
    {
        // A new result for each case, so that no field can be left over from the answer before.
        DailymotionUploadResult result;
        result.parse (c.answer);
        EXPECT_EQ (result.error, c.error) << c.name;
        EXPECT_EQ (result.message, juce::String (c.message)) << c.name;
        EXPECT_EQ (result.code, juce::String (c.code)) << c.name;
        EXPECT_EQ (result.id, juce::String (c.id)) << c.name;
        EXPECT_EQ (result.imageURL, juce::String (c.imageURL)) << c.name;
        if (c.view == nullptr)
            EXPECT_EQ (result.links.size(), 0) << c.name;
        else
            EXPECT_EQ (result.links["View"], juce::String (c.view)) << c.name;
    }
}

TEST (DailymotionUploadTask, TagsJoinUserThenFixedTags)
{
    // The separating comma depends on the user tags alone. With user tags a and no fixed tags the
    // text is "a,", while no user tags and the fixed tag c give "c" without a leading comma.
    const struct
    {
        juce::StringArray userTags, fixedTags;
        const char* expected;
    } cases[] = {
        { { "a", "b" }, { "c" }, "a,b,c" },
        { {}, { "c" }, "c" },
        { { "a" }, {}, "a," },
        { {}, {}, "" },
        { { "a" }, { "c", "d" }, "a,c,d" },
    };
    for (auto& c : cases)
    {
        UploadDetails details;
        details.userTags = c.userTags;
        details.fixedTags = c.fixedTags;
        EXPECT_EQ (DailymotionUploadTask::tagsParameterOf (details), juce::String (c.expected)) << c.expected;
    }
}

TEST (DailymotionUploadTask, TheTokenGoesOnlyToTheApiHost)
{
    const struct
    {
        const char* address;
        const char* host;
        bool onHost;
    } cases[] = {
        { "https://api.example.com/upload?x=1", "https://api.example.com", true },
        { "https://API.example.com/upload", "https://api.example.com", true },
        { "https://upload-01.example.com/upload", "https://api.example.com", false },
        { "https://api.example.com.evil.net/upload", "https://api.example.com", false },
        { "http://api.example.com/upload", "https://api.example.com", false },
        { "https://api.example.com:8443/upload", "https://api.example.com", false },
        { "http://127.0.0.1:4000/upload/1", "http://127.0.0.1:4000", true },
        { "http://127.0.0.1:4001/upload/1", "http://127.0.0.1:4000", false },
        { "", "https://api.example.com", false },
    };
    for (auto& c : cases)
        EXPECT_EQ (DailymotionUploadTask::isOnHost (c.address, c.host), c.onHost) << c.address << " on " << c.host;
}

TEST (DailymotionUploadDetails, ACopyOfTheSharedDetailsHasNoTagLimitAndNoPrivacyOrChannel)
{
    UploadDetails shared;
    shared.title = "Take";
    shared.userTags = { "a" };
    shared.tagLimit = 5;
    const DailymotionUploadDetails details (shared);
    EXPECT_EQ (details.title, "Take");
    EXPECT_EQ (details.userTags, juce::StringArray ("a"));
    // The shared limit of 5 is not carried over; -1 stands for no limit.
    EXPECT_EQ (details.tagLimit, -1);
    EXPECT_TRUE (details.privacy.isEmpty());
    EXPECT_TRUE (details.channel.isEmpty());
}

/** A task whose service task is set without a run, for its callbacks. */
struct ProbedTask : DailymotionUploadTask
{
    using DailymotionUploadTask::DailymotionUploadTask;
    using UploadTask::begin;
};

/** The Dailymotion routes of the fake service: the upload address (on the fake), the file's
    receipt, the video and its metadata. Each answer can be replaced by a case. */
class DailymotionTaskRun : public servicetests::ServicesFixture
{
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        // The manager is shared by the whole process, so TearDown has to take the fake converter
        // out again.
        transcode::Manager::getInstance().setConverter (converter);
        // The converted file then has the bytes of take.wav, which is what lets a test compare the
        // sent file with recording.
        converter->copySource = true;

        // The size is 3145733 bytes, an odd number, so the file does not end on the edge of an
        // even-sized block. A final piece that was lost or padded would show when the bytes are
        // compared.
        const auto bytes = servicetests::randomBytes (3 * 1024 * 1024 + 5, 11);
        recording = bytes;
        ASSERT_TRUE (temp.file ("take.wav").replaceWithData (bytes.getData(), bytes.getSize()));
        details.sourceFile = temp.file ("take.wav").getFullPathName();
        // A path other than sourceFile makes the run convert first; the file written here belongs
        // to the run, which removes it at the end.
        details.uploadFile = temp.file ("take.webm").getFullPathName();
        details.title = "Take one";
        details.description = "Live & loud";
        details.userTags = { "live", "set" };
        details.fixedTags = { "quelbrane" };
        details.privacy = "private";
        details.channel = "music";

        // The address is on the fake itself, the same host as the API, so the token's header is
        // expected on the file transfer as well.
        uploadAddress = service.getAddress() + "/upload/dm-session-1";
        answers["/file/upload"] = R"({"upload_url": ")" + uploadAddress + R"("})";
        answers["/upload/dm-session-1"] = R"({"url": "https://files.example/f/abc?sig=1"})";
        answers["/videos"] = R"({"id": "x7vid"})";
        answers["/video/x7vid"] = R"({"id": "x7vid", "url": "https://dm.example/video/x7vid", "thumbnail_url": "https://dm.example/t.jpg"})";
        // The handler looks the answer up when a request arrives, so setAnswer takes effect
        // without adding the route again. The path is copied into the lambda because the loop
        // variable is gone by then.
        for (auto path : { "/file/upload", "/upload/dm-session-1", "/videos", "/video/x7vid" })
            service.addRoute (path, [this, p = juce::String (path)] (const Request&) { return Reply::status (200, answerFor (p)); });

        const auto grant = service.issueGrant();
        juce::PropertySet values;
        values.setValue ("access_token", grant.accessToken);
        values.setValue ("expires_in", juce::String (grant.expiresIn));
        values.setValue ("refresh_token", grant.refreshToken);
        // The age of the token is counted from this time. Taking the present moment keeps the
        // grant within its lifetime, so the run has no need to log in or refresh first.
        values.setValue ("generationTime", (double) juce::Time::getCurrentTime().toMilliseconds());
        token = std::make_unique<DailymotionAuthToken> (infos, values.createXml ("DailymotionAuth")->toString());
        task = std::make_unique<ProbedTask> (infos, *token);
        ASSERT_FALSE (token->needsLogin());
    }

    void TearDown() override
    {
        // The task was made with *token, so it goes before the token does.
        task.reset();
        token.reset();
        transcode::Manager::getInstance().setConverter (nullptr);
        ServicesFixture::TearDown();
    }

    juce::String answerFor (const juce::String& path)
    {
        // The fake's handlers and the test body both use the map, so reads and writes after SetUp
        // go through this lock.
        const std::lock_guard guard (answersLock);
        // A path with no entry gets an empty one here, so it is answered with an empty text.
        return answers[path];
    }

    void setAnswer (const juce::String& path, const juce::String& answer)
    {
        const std::lock_guard guard (answersLock);
        answers[path] = answer;
    }

    DailymotionUploadResult& runTask()
    {
        // A new service task for each run, so that a stop or a status from an earlier run does not
        // carry over.
        serviceTask = quietServices.makeServiceTask();
        // This is a reference to the result that run returns, not a copy, so callers look at it
        // before they start the task again.
        return task->run (details, serviceTask.get());
    }

    /** The requests of the runs after the first `skipped`, the token's own (user details)
        left out. */
    std::vector<Request> uploadRequests (size_t skipped = 0)
    {
        std::vector<Request> found;
        for (auto& request : service.getRequests())
            if (request.pathOnly() != "/user/me")
                found.push_back (request);
        // The cut is limited to the number found, so skipping more than there are gives an empty
        // list. After a first full run of four requests, uploadRequests (4) starts at the second
        // run's /file/upload.
        found.erase (found.begin(), found.begin() + (std::ptrdiff_t) juce::jmin (skipped, found.size()));
        return found;
    }

    // The parameters are returned by name and already unescaped. A repeated name keeps only its
    // last value, so a test that cares about order or repeats has to read the URL itself.
    static juce::StringPairArray queryOf (const Request& request)
    {
        juce::StringPairArray values;
        // A request target has only a path and a query; the made-up host turns it into something
        // juce::URL can parse.
        const juce::URL url ("http://host" + request.target);
        for (int i = 0; i < url.getParameterNames().size(); ++i)
            values.set (url.getParameterNames()[i], url.getParameterValues()[i]);
        return values;
    }

    std::shared_ptr<testsupport::FakeConverter> converter = std::make_shared<testsupport::FakeConverter>();
    // The bytes written to take.wav, kept in memory to compare with the body that reaches the
    // fake.
    juce::MemoryBlock recording;
    DailymotionServiceInfos infos { settings };
    std::unique_ptr<DailymotionAuthToken> token;
    DailymotionUploadDetails details;
    testsupport::ServiceFixture quietServices;
    core::Ref<ServiceTask> serviceTask;
    std::unique_ptr<ProbedTask> task;
    juce::String uploadAddress;
    std::mutex answersLock;
    std::map<juce::String, juce::String> answers;
};

TEST_F (DailymotionTaskRun, SendsTheFourRequestsInOrderWithTheHeader)
{
    const auto& result = runTask();
    ASSERT_FALSE (result.error) << result.message;
    EXPECT_EQ (result.id, "x7vid");
    EXPECT_EQ (result.links["View"], "https://dm.example/video/x7vid");
    EXPECT_EQ (result.imageURL, "https://dm.example/t.jpg");

    const auto requests = uploadRequests();
    ASSERT_EQ (requests.size(), 4u);
    const char* paths[] = { "/file/upload", "/upload/dm-session-1", "/videos", "/video/x7vid" };
    const char* methods[] = { "GET", "POST", "POST", "POST" };
    // The file's address, the video and the metadata are all sent by POST, although the last two
    // carry their values in the query. The header is checked on all four requests.
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (requests[i].pathOnly(), paths[i]);
        EXPECT_EQ (requests[i].method, methods[i]) << paths[i];
        EXPECT_EQ (requests[i].headers.getValue ("Authorization", {}).trim(), "OAuth " + token->getToken (false)) << paths[i];
    }
    EXPECT_EQ (queryOf (requests[0]).size(), 0);
    // The file address has a query of its own, so it comes back whole only if it was escaped as a
    // single value.
    EXPECT_EQ (queryOf (requests[2])["url"], "https://files.example/f/abc?sig=1");
    EXPECT_EQ (requests[2].bodyBytes.getSize(), 0u);
    EXPECT_TRUE (neverInAnAddress (token->getToken (false)));
    // The source is converted once for the whole run.
    EXPECT_EQ (converter->jobsAsked, 1);
    EXPECT_FALSE (juce::File (details.uploadFile).exists()) << "the converted file is removed";
}

TEST_F (DailymotionTaskRun, TheFileIsTheOnlyPartOfTheSecondRequest)
{
    ASSERT_FALSE (runTask().error);
    const auto sent = uploadRequests().at (1);
    const auto contentType = sent.headers.getValue ("Content-Type", {});
    ASSERT_TRUE (contentType.startsWith ("multipart/form-data")) << contentType;
    // The boundary may be given in quotes in the header but stands without them in the body, so
    // they are taken off before the comparison.
    const auto boundary = contentType.fromFirstOccurrenceOf ("boundary=", false, true).unquoted().trim();
    ASSERT_TRUE (boundary.isNotEmpty());

    const auto body = sent.bodyBytes;
    // Only the start of the body is read as text: the part's headers are there, and the rest is
    // binary.
    const juce::String text (static_cast<const char*> (body.getData()), juce::jmin ((size_t) 4096, body.getSize()));
    const auto headerEnd = text.indexOf ("\r\n\r\n");
    ASSERT_GT (headerEnd, 0);
    const auto partHeaders = text.substring (0, headerEnd);
    EXPECT_TRUE (partHeaders.startsWith ("--" + boundary)) << partHeaders;
    EXPECT_TRUE (partHeaders.contains ("name=\"file\"")) << partHeaders;
    EXPECT_TRUE (partHeaders.contains ("filename=\"take.webm\"")) << partHeaders;
    EXPECT_TRUE (partHeaders.contains ("video/*")) << partHeaders;

    // Skips the four characters of the blank line after the headers. The index counts characters,
    // but it serves as a byte offset because the headers before it are plain ASCII.
    const auto start = (size_t) headerEnd + 4;
    const juce::String closing ("\r\n--" + boundary + "--\r\n");
    // Checked first because the lines below read recording.getSize() bytes from start and subtract
    // sizes; a shorter body would make them run past its end.
    ASSERT_GE (body.getSize(), start + recording.getSize() + closing.length());
    EXPECT_EQ (juce::MemoryBlock (static_cast<const char*> (body.getData()) + start, recording.getSize()), recording);
    const juce::String tail (static_cast<const char*> (body.getData()) + start + recording.getSize(), body.getSize() - start - recording.getSize());
    EXPECT_EQ (tail, closing) << "nothing after the file but the closing boundary";
}

TEST_F (DailymotionTaskRun, TheMetadataTravelsInTheQueryInOrder)
{
    const struct
    {
        const char* privacy;
        const char* sentPrivate;
    } cases[] = { { "private", "true" }, { "", "false" }, { "public", "false" }, { "Private", "false" } };
    // Only the exact text "private" makes the video private; an empty value, "public" and
    // "Private" with a capital are all sent as false.
    for (auto& c : cases)
    {
        // The fake keeps the requests of earlier passes, so they are counted first and skipped
        // below; index 3 is then this run's metadata request.
        const auto before = uploadRequests().size();
        details.privacy = c.privacy;
        ASSERT_FALSE (runTask().error);
        const auto last = uploadRequests (before).at (3);
        const juce::URL url ("http://host" + last.target);
        // An unescaped & in "Live & loud" would split the description and add a name to this list.
        EXPECT_EQ (url.getParameterNames().joinIntoString (","), "title,description,tags,private,channel,published,fields");
        EXPECT_EQ (url.getParameterValues().joinIntoString ("|"),
                   "Take one|Live & loud|live,set,quelbrane|" + juce::String (c.sentPrivate) + "|music|true|url,thumbnail_url")
            << c.privacy;
        EXPECT_EQ (last.bodyBytes.getSize(), 0u);
    }
}

struct StepFault
{
    const char* name;
    const char* path;   // the step whose answer is replaced
    juce::String answer;
    // For a fault at /videos this is 3: the two requests before it get their normal answers, the
    // third gets the bad one, and no metadata request follows.
    size_t requestsSent; // the failed step's included
    const char* message;
};

TEST_F (DailymotionTaskRun, AMissingValueEndsTheRunAtItsStep)
{
    const StepFault faults[] = {
        { "no upload address", "/file/upload", "{}", 1, "Dailymotion gave no address to send the recording to." },
        { "no answer for the address", "/file/upload", "", 1, "Dailymotion gave no address to send the recording to." },
        { "an error for the address", "/file/upload", R"({"error": {"message": "denied", "code": 403}})", 1,
          "Dailymotion gave no address to send the recording to." },
        { "a plain http upload address off the loopback", "/file/upload", R"({"upload_url": "http://10.1.2.3/upload"})", 1,
          "Dailymotion gave no address to send the recording to." },
        { "an upload address that is no address", "/file/upload", R"({"upload_url": "upload/1"})", 1,
          "Dailymotion gave no address to send the recording to." },
        { "no file address", "/upload/dm-session-1", R"({"size": 5})", 2, "Dailymotion did not take the recording." },
        { "no video id", "/videos", R"({"id": ""})", 3, "Dailymotion did not make a video of the recording." },
        { "not JSON for the video", "/videos", "<html/>", 3, "Dailymotion did not make a video of the recording." },
    };
    for (auto& f : faults)
    {
        const auto before = uploadRequests().size();
        const auto normal = answerFor (f.path);
        setAnswer (f.path, f.answer);
        ASSERT_TRUE (temp.file ("take.wav").existsAsFile());
        const auto& result = runTask();
        // The normal answer is put back before the next case, which may need this step to succeed
        // in order to reach its own.
        setAnswer (f.path, normal);

        EXPECT_TRUE (result.error) << f.name;
        EXPECT_EQ (result.message, juce::String (f.message)) << f.name;
        EXPECT_EQ (result.links.size(), 0) << f.name;
        EXPECT_EQ (uploadRequests (before).size(), f.requestsSent) << f.name;
        for (auto& request : uploadRequests (before))
            EXPECT_FALSE (request.pathOnly().startsWith ("/video/")) << f.name;
        // The converted file is removed on failure as well, even when the run ends at the first
        // request.
        EXPECT_FALSE (juce::File (details.uploadFile).exists()) << f.name;
    }
}

TEST_F (DailymotionTaskRun, TheLastAnswerDecidesTheResult)
{
    // The earlier steps succeed here, so only the metadata answer differs. An empty answer is
    // reported as a cancelled upload, while one that can be read goes by its error or its missing
    // id.
    const struct
    {
        const char* answer;
        const char* message;
        const char* code;
    } cases[] = {
        { "", "Upload has been cancelled.", "" },
        { R"({"error": {"message": "Title too long", "code": 400}})", "Title too long", "400" },
        { R"({"id": ""})", "Upload failled", "" },
    };
    // The same task runs three times, so a run has to clear what the last one left: the third case
    // expects an empty code after the second gave 400.
    for (auto& c : cases)
    {
        setAnswer ("/video/x7vid", c.answer);
        const auto& result = runTask();
        EXPECT_TRUE (result.error) << c.answer;
        EXPECT_EQ (result.message, juce::String (c.message)) << c.answer;
        EXPECT_EQ (result.code, juce::String (c.code)) << c.answer;
    }
}

TEST_F (DailymotionTaskRun, AStopDuringTheFilesTransferEndsTheRunAsCancelled)
{
    details.uploadFile = details.sourceFile; // nothing to convert: the transfer sees the stop first
    serviceTask = quietServices.makeServiceTask();
    serviceTask->requestStop();
    // The task is run directly because runTask would replace the service task and lose the stop.
    const auto& result = task->run (details, serviceTask.get());
    EXPECT_TRUE (result.error);
    EXPECT_EQ (result.message, "Upload has been cancelled.");
    // The stop is noticed during the transfer, not before the first request, so up to two requests
    // may have been sent but no video is made.
    for (auto& request : uploadRequests())
        EXPECT_TRUE (request.pathOnly() == "/file/upload" || request.pathOnly() == "/upload/dm-session-1") << request.target;
    EXPECT_TRUE (juce::File (details.sourceFile).existsAsFile()) << "the recording itself is never removed";
}

TEST_F (DailymotionTaskRun, AFailedConversionSendsNothing)
{
    converter->outcome = testsupport::FakeConverter::Outcome::fails;
    const auto& result = runTask();
    EXPECT_TRUE (result.error);
    EXPECT_TRUE (result.message.isNotEmpty());
    // The conversion comes before the request for an upload address, so a failure there leaves
    // nothing behind on the service.
    EXPECT_TRUE (uploadRequests().empty());
}

TEST_F (DailymotionTaskRun, ProgressFollowsTheBytesAndIsZeroForNoBytes)
{
    serviceTask = quietServices.makeServiceTask();
    // Ties the service task to the upload task, as the callbacks report to it and ask it about a
    // stop.
    task->begin (serviceTask.get());
    const struct
    {
        int sent, total;
        float percent;
    } cases[] = { { 50, 200, 25.0f }, { 0, 0, 0.0f }, { 10, 0, 0.0f }, { 10, -1, 0.0f }, { 200, 200, 100.0f } };
    for (auto& c : cases)
    {
        // Sets a status for the callback to clear; without it the check for an empty status would
        // prove nothing.
        serviceTask->setStatus ("before", false);
        EXPECT_TRUE (DailymotionUploadTask::uploadProgressCallback (static_cast<UploadTask*> (task.get()), c.sent, c.total));
        EXPECT_FLOAT_EQ (serviceTask->getProgress(), c.percent) << c.sent << "/" << c.total;
        EXPECT_TRUE (serviceTask->getStatus().isEmpty());
    }
    // The conversion uses the same arithmetic, 3 of 4 being 75, but names its stage in the status
    // where the transfer leaves it empty.
    EXPECT_TRUE (DailymotionUploadTask::transcodeProgressCallback (static_cast<UploadTask*> (task.get()), 3, 4));
    EXPECT_FLOAT_EQ (serviceTask->getProgress(), 75.0f);
    EXPECT_EQ (serviceTask->getStatus(), "transcoding");
    EXPECT_TRUE (DailymotionUploadTask::transcodeProgressCallback (static_cast<UploadTask*> (task.get()), 3, 0));
    EXPECT_FLOAT_EQ (serviceTask->getProgress(), 0.0f);

    serviceTask->requestStop();
    // After a stop the callbacks return false, which is how a transfer or a conversion under way
    // is told to end.
    EXPECT_FALSE (DailymotionUploadTask::uploadProgressCallback (static_cast<UploadTask*> (task.get()), 1, 2));
    EXPECT_FALSE (DailymotionUploadTask::transcodeProgressCallback (static_cast<UploadTask*> (task.get()), 1, 2));
}
} // namespace
} // namespace remote_media
