/*
 * Tests the Mixcloud upload without its forms, from copied details, parsed answers and progress up
 * to whole runs against the fake service. In a run, SetUp provides a token, a recording and a
 * success answer; the test changes the details, the converter or the answer; runTask() carries the
 * upload through to its end; and the result is compared with the request the service received.
 * Equal source and upload paths mean no conversion. Different ones convert first, and the
 * converted file is deleted afterwards.
 */
#include "online/services/MixcloudUpload.h"

#include "online/ServiceTask.h"
#include "online/auth/MixcloudAuth.h"
#include "online/services/tests/MixcloudTestSupport.h"
#include "online/services/tests/ServicesTestSupport.h"
#include "online/tests/UploadTestSupport.h"
#include "online/ui/Artwork.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
using namespace mixcloudtests;
using Outcome = testsupport::FakeConverter::Outcome;
using Fault = quelbrane_testing::FakeOnlineService::Fault;
using Endpoint = quelbrane_testing::FakeOnlineService::Endpoint;

// Copying generic details keeps their texts, tags and conversion option, but not their tag limit:
// the option 3 replaces the default of 10, while the limit of -1 gives way to five.
TEST (MixcloudUploadDetails, TakeFiveTagsAndKeepAGivenConversionOption)
{
    MixcloudUploadDetails fresh;
    EXPECT_EQ (fresh.tagLimit, 5);
    EXPECT_EQ (fresh.transcodeOption, 10);

    UploadDetails generic;
    generic.title = "Set";
    generic.transcodeOption = 3;
    generic.tagLimit = -1;
    generic.userTags = { "a", "b" };
    MixcloudUploadDetails copied (generic);
    EXPECT_EQ (copied.tagLimit, 5);
    EXPECT_EQ (copied.transcodeOption, 3);
    EXPECT_EQ (copied.title, "Set");
    EXPECT_EQ (copied.userTags, generic.userTags);
}

// An answer from the service and what parsing should make of it. Message and code are empty for a
// success.
struct MixcloudAnswerCase
{
    const char* name;
    const char* answer;
    bool error;
    const char* message;
    const char* code;
};

class MixcloudAnswers : public testing::TestWithParam<MixcloudAnswerCase>
{
};

// A success needs a key that is not empty and a success that is a true boolean, not the text
// "true". An error in the answer outweighs a successful result beside it, unless the error is an
// empty text.
TEST_P (MixcloudAnswers, SucceedOnlyWithSuccessAndAKey)
{
    const auto& c = GetParam();
    // The links are this address followed by the key, and "edit" after that for the second one.
    MixcloudUploadResult result ("https://site.example");
    result.parse (c.answer);
    EXPECT_EQ (result.error, c.error);
    EXPECT_EQ (result.message, juce::String (c.message));
    EXPECT_EQ (result.code, juce::String (c.code));
    // A failed result must offer no links or id, even when the answer held a key.
    if (c.error)
    {
        EXPECT_EQ (result.links.size(), 0);
        EXPECT_TRUE (result.id.isEmpty());
        return;
    }
    EXPECT_EQ (result.id, "/u/x/");
    EXPECT_EQ (result.links.getAllKeys().joinIntoString (","), "View,Edit");
    EXPECT_EQ (result.links["View"], "https://site.example/u/x/");
    EXPECT_EQ (result.links["Edit"], "https://site.example/u/x/edit");
}

// The general message stands wherever the answer gives no error text of its own. The code is
// filled only from an error object's type.
INSTANTIATE_TEST_SUITE_P (
    Cases, MixcloudAnswers,
    testing::Values (MixcloudAnswerCase { "Success", R"({"result": {"success": true, "key": "/u/x/", "message": "ok"}})", false, "", "" },
                     MixcloudAnswerCase { "SuccessWithoutKey", R"({"result": {"success": true}})", true, "Upload failled", "" },
                     MixcloudAnswerCase { "SuccessWithEmptyKey", R"({"result": {"success": true, "key": ""}})", true, "Upload failled", "" },
                     MixcloudAnswerCase { "NoSuccess", R"({"result": {"success": false, "key": "/u/x/"}})", true, "Upload failled", "" },
                     MixcloudAnswerCase { "SuccessMissing", R"({"result": {"key": "/u/x/"}})", true, "Upload failled", "" },
                     MixcloudAnswerCase { "SuccessAsText", R"({"result": {"success": "true", "key": "/u/x/"}})", true, "Upload failled", "" },
                     MixcloudAnswerCase { "NoResult", R"({"id": 7, "permalink_url": "x"})", true, "Upload failled", "" },
                     MixcloudAnswerCase { "ErrorObject", R"({"error": {"message": "Too big", "type": "OAuthException"}, "result": {"success": true, "key": "/u/x/"}})",
                                  true, "Too big", "OAuthException" },
                     MixcloudAnswerCase { "ErrorText", R"({"error": "nope"})", true, "nope", "" },
                     MixcloudAnswerCase { "ErrorTextWithSuccess", R"({"error": "Bad token", "result": {"success": true, "key": "/u/x/"}})", true,
                                  "Bad token", "" },
                     MixcloudAnswerCase { "EmptyErrorText", R"({"error": "", "result": {"success": true, "key": "/u/x/"}})", false, "", "" },
                     MixcloudAnswerCase { "NotJson", "<html>busy</html>", true, "Upload failled", "" }),
    [] (const auto& info) { return std::string (info.param.name); });

// One progress report and what the service task should show for it.
struct ProgressCase
{
    // Chooses the callback: the transfer's when true, the conversion's when false.
    bool transfer;
    int done, total;
    float percent;
    const char* status;
};

class MixcloudProgress : public testing::TestWithParam<ProgressCase>
{
protected:
    // Held as a member because the base class here is gtest's own parameterised test.
    testsupport::ServiceFixture fixture;
};

// Both phases share one scale. The conversion covers 0 to 25, so 5 of 10 gives 12.5. The transfer
// covers the remaining 75, so 50 of 100 gives 25 + 37.5 = 62.5, and its start meets the
// conversion's end at 25.
TEST_P (MixcloudProgress, WeighTheConversionAQuarterAndTheTransferTheRest)
{
    const auto& c = GetParam();
    auto serviceTask = fixture.makeServiceTask();
    // Ties an upload task to the service task without running an upload, which is all the
    // callbacks need.
    struct Probe : UploadTask
    {
        explicit Probe (ServiceTask* reportTo) { begin (reportTo); }
    } task (serviceTask.get());
    // The type is lost in a void pointer, so the base pointer is taken first; a pointer to the
    // derived type need not hold the same address.
    void* user = static_cast<UploadTask*> (&task);

    auto call = [&] {
        return c.transfer ? MixcloudUploadTask::uploadProgressCallback (user, c.done, c.total)
                          : MixcloudUploadTask::transcodeProgressCallback (user, c.done, c.total);
    };
    // True tells the caller to carry on. After a stop request the same call answers false, which
    // is how a conversion or transfer gets to know of it.
    EXPECT_TRUE (call());
    EXPECT_FLOAT_EQ (serviceTask->getProgress(), c.percent);
    EXPECT_EQ (serviceTask->getStatus(), c.status);

    serviceTask->requestStop();
    EXPECT_FALSE (call());
}

INSTANTIATE_TEST_SUITE_P (Cases, MixcloudProgress,
                          testing::Values (ProgressCase { false, 5, 10, 12.5f, "transcoding" }, ProgressCase { false, 10, 10, 25.0f, "transcoding" },
                                           ProgressCase { true, 0, 100, 25.0f, "uploading" }, ProgressCase { true, 50, 100, 62.5f, "uploading" },
                                           ProgressCase { true, 100, 100, 100.0f, "uploading" }));

/** One Mixcloud upload task against the fake service, with a logged-in token and a
    recording in the test's folder. */
class MixcloudRun : public servicetests::ServicesFixture
{
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        transcode::Manager::getInstance().setConverter (converter);
        service.setUploadAnswer (R"({"result": {"success": true, "key": "/u/x/"}})");
        token.setToken (grant.accessToken, false);
        ASSERT_FALSE (writeRecording (recording, 1.0).isEmpty());
        details.sourceFile = recording.getFullPathName();
        // The same path as the source, so runs send the recording unconverted unless a test sets
        // another path.
        details.uploadFile = details.sourceFile;
        details.title = "Set one";
        details.description = "Live at home";
    }

    void TearDown() override
    {
        // The conversion manager outlives the test, so it must not keep this test's converter.
        transcode::Manager::getInstance().setConverter (nullptr);
        ServicesFixture::TearDown();
    }

    // Makes a new service task for the run and keeps it in the member, so a test can read its
    // progress afterwards. Tests that need the service task before the run make it themselves.
    MixcloudUploadResult& runTask()
    {
        serviceTask = runner.makeServiceTask();
        return task.run (details, serviceTask.get());
    }

    // The parts of the latest upload, or none if nothing was sent.
    std::vector<FormPart> sentParts()
    {
        const auto uploads = service.getUploads();
        return uploads.empty() ? std::vector<FormPart> {} : readMultipart (uploads.back());
    }

    // An invalid image means that no picture was sent or that it could not be decoded.
    juce::Image sentPicture()
    {
        const auto parts = sentParts();
        const auto* picture = findPart (parts, "picture");
        if (picture == nullptr)
            return {};
        return juce::ImageFileFormat::loadFrom (picture->data.getData(), picture->data.getSize());
    }

    std::shared_ptr<testsupport::FakeConverter> converter = std::make_shared<testsupport::FakeConverter>();
    // These members are built in the order they are declared: the token needs the infos, and the
    // upload task needs both. The settings, service and folder they use belong to the base fixture
    // and exist by then.
    MixcloudServiceInfos infos { settings };
    MixcloudAuthToken token { infos, {} };
    quelbrane_testing::FakeOnlineService::Grant grant = service.issueGrant();
    MixcloudUploadTask task { infos, token };
    MixcloudUploadDetails details;
    juce::File recording = temp.file ("take.mp3");
    // A second fixture, used only to make service tasks.
    testsupport::ServiceFixture runner;
    core::Ref<ServiceTask> serviceTask;
};

// One upload with every kind of part, whose order is checked as well as its content. The user's
// tags come before the fixed ones, and both share one numbering. Starts go from milliseconds to
// whole seconds, so 61500 is sent as "61".
TEST_F (MixcloudRun, SendsTheTextsTagsSectionsTokenFileAndPictureInOrder)
{
    details.userTags = { "house", "live" };
    details.fixedTags = { "quelbrane" };
    details.trackList.add ({ "First Artist", "First Song", 1999, {} });
    details.trackList.add ({ "Second Artist", "Second Song", 61500, {} });
    details.artwork = juce::Image (juce::Image::RGB, 200, 100, true);

    const auto& result = runTask();
    EXPECT_FALSE (result.error) << result.message;
    EXPECT_EQ (result.links["View"], service.getAddress() + "/u/x/");
    EXPECT_EQ (result.links["Edit"], service.getAddress() + "/u/x/edit");

    const auto requests = service.getRequestsTo ("/upload/");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    // The target has no query, and there is no Authorization header either; the token travels as a
    // field of the form.
    EXPECT_EQ (requests[0].target, "/upload/");
    EXPECT_TRUE (requests[0].headers.getValue ("Content-Type", {}).startsWith ("multipart/form-data; boundary="));
    EXPECT_TRUE (requests[0].headers.getValue ("Authorization", {}).isEmpty());

    const auto parts = sentParts();
    EXPECT_EQ (namesOf (parts).joinIntoString (","),
               "name,description,tags-0-tag,tags-1-tag,tags-2-tag,"
               "sections-0-artist,sections-0-song,sections-0-start_time,sections-1-artist,sections-1-song,sections-1-start_time,"
               "access_token,mp3,picture");
    const std::pair<const char*, const char*> values[] = {
        { "name", "Set one" },
        { "description", "Live at home" },
        { "tags-0-tag", "house" },
        { "tags-1-tag", "live" },
        { "tags-2-tag", "quelbrane" },
        { "sections-0-artist", "First Artist" },
        { "sections-0-song", "First Song" },
        { "sections-0-start_time", "1" },
        { "sections-1-start_time", "61" },
    };
    for (auto& [name, value] : values)
        EXPECT_EQ (findPart (parts, name)->text(), juce::String (value)) << name;
    EXPECT_EQ (findPart (parts, "access_token")->text(), grant.accessToken);
    EXPECT_TRUE (neverInAnAddress (grant.accessToken));

    const auto* mp3 = findPart (parts, "mp3");
    EXPECT_EQ (mp3->contentType, "audio/mp3");
    EXPECT_EQ (mp3->fileName, "take.mp3");
    EXPECT_TRUE (mp3->data == bytesOf (recording));
    EXPECT_EQ (findPart (parts, "picture")->contentType, "image/*");

    // The recording stays (nothing was converted); the picture's file goes.
    EXPECT_TRUE (recording.existsAsFile());
    // The picture is written to a temporary file for sending, and that file must be gone once the
    // run is over.
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::tempDirectory).findChildFiles (juce::File::findFiles, false, "*artwork.png").size(), 0);
}

struct ArtworkCase
{
    const char* name;
    // Zero leaves the details without an artwork of their own.
    int width, height;
    // The default picture goes before an artwork that is also set.
    bool useDefault;
    int sentWidth, sentHeight; // 0: no picture sent
};

class MixcloudArtwork : public MixcloudRun, public testing::WithParamInterface<ArtworkCase>
{
};

// The longer side is brought down to 1000 and the other follows in proportion: 1200 by 2400
// becomes 500 by 1000. A smaller picture such as 800 by 600 is not enlarged.
TEST_P (MixcloudArtwork, FitsWithinAThousandSquareOrIsLeftOut)
{
    const auto& c = GetParam();
    if (c.width > 0)
        details.artwork = juce::Image (juce::Image::RGB, c.width, c.height, true);
    details.useDefaultArtwork = c.useDefault;

    EXPECT_FALSE (runTask().error);
    const auto picture = sentPicture();
    if (c.sentWidth == 0)
    {
        EXPECT_FALSE (picture.isValid());
        EXPECT_EQ (namesOf (sentParts()).indexOf ("picture"), -1);
        // Without a picture the form simply ends with the recording; no empty part is sent for it.
        EXPECT_EQ (namesOf (sentParts()).indexOf ("mp3"), namesOf (sentParts()).size() - 1);
        return;
    }
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), c.sentWidth);
    EXPECT_EQ (picture.getHeight(), c.sentHeight);
}

INSTANTIATE_TEST_SUITE_P (Cases, MixcloudArtwork,
                          testing::Values (ArtworkCase { "Wide", 3000, 2000, false, 1000, 667 },
                                           ArtworkCase { "VeryWide", 4000, 800, false, 1000, 200 },
                                           ArtworkCase { "Small", 800, 600, false, 800, 600 },
                                           ArtworkCase { "Tall", 1200, 2400, false, 500, 1000 },
                                           ArtworkCase { "Default", 0, 0, true, 500, 500 },
                                           ArtworkCase { "DefaultOverArtwork", 3000, 3000, true, 500, 500 },
                                           ArtworkCase { "None", 0, 0, false, 0, 0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The upload path differs from the source, so the task converts first. What it sends is the
// converter's output, here a copy of the WAV file.
TEST_F (MixcloudRun, ConvertsFirstWithItsOptionAndSendsTheConvertedBytes)
{
    converter->copySource = true;
    const auto wav = temp.file ("take.wav");
    ASSERT_FALSE (writeRecording (wav, 2.0).isEmpty());
    details.sourceFile = wav.getFullPathName();
    details.uploadFile = temp.file ("take-converted.mp3").getFullPathName();
    details.trackList.add ({ "A", "B", 0, {} });

    EXPECT_FALSE (runTask().error);
    EXPECT_EQ (converter->jobsAsked, 1);
    EXPECT_EQ (converter->lastOption, 10);
    // The details hold one track, but the converter is given none; the track list goes to the
    // service as sections instead.
    EXPECT_EQ (converter->lastTrackCount, 0);
    EXPECT_EQ (converter->lastTarget, juce::File (details.uploadFile));
    EXPECT_TRUE (findPart (sentParts(), "mp3")->data == bytesOf (wav));
    EXPECT_FALSE (juce::File (details.uploadFile).existsAsFile());
    EXPECT_TRUE (wav.existsAsFile());
    // Conversion and transfer together fill the whole scale.
    EXPECT_FLOAT_EQ (serviceTask->getProgress(), 100.0f);
}

struct ConversionFailureCase
{
    const char* name;
    // What the fake converter does when it is asked for the job.
    Outcome outcome;
    const char* message;
};

class MixcloudConversionFailures : public MixcloudRun, public testing::WithParamInterface<ConversionFailureCase>
{
};

// A failed conversion ends the run before any request and removes whatever the converter had
// written. The recording has to survive that clean-up.
TEST_P (MixcloudConversionFailures, SendNothingAndLeaveNoPartialFile)
{
    const auto& c = GetParam();
    converter->outcome = c.outcome;
    // A path of its own makes the conversion necessary, so the configured outcome comes into play.
    details.uploadFile = temp.file ("take-converted.mp3").getFullPathName();
    serviceTask = runner.makeServiceTask();
    // The converter needs the service task in advance, as one outcome stops it in the middle of
    // the conversion. That is why runTask() is not used here.
    converter->stopTask = serviceTask.get();

    const auto& result = task.run (details, serviceTask.get());
    EXPECT_TRUE (result.error);
    EXPECT_EQ (result.message, c.message);
    EXPECT_TRUE (service.getRequestsTo ("/upload/").empty());
    EXPECT_FALSE (juce::File (details.uploadFile).existsAsFile());
    EXPECT_TRUE (recording.existsAsFile());
}

// The three failures share one message. Only the stopped conversion is reported as cancelled.
INSTANTIATE_TEST_SUITE_P (
    Cases, MixcloudConversionFailures,
    testing::Values (ConversionFailureCase { "NoJob", Outcome::noJob, "The recording could not be converted for upload." },
                     ConversionFailureCase { "Fails", Outcome::fails, "The recording could not be converted for upload." },
                     ConversionFailureCase { "PartialFile", Outcome::failsLeavingPartialFile, "The recording could not be converted for upload." },
                     ConversionFailureCase { "Stopped", Outcome::stopsTask, "Upload has been cancelled." }),
    [] (const auto& info) { return std::string (info.param.name); });

struct ServiceAnswerCase
{
    const char* name;
    Fault fault;
    // Empty keeps the success answer from SetUp, so that only the fault makes the run fail.
    const char* answer;
    const char* message;
};

class MixcloudServiceAnswers : public MixcloudRun, public testing::WithParamInterface<ServiceAnswerCase>
{
};

TEST_P (MixcloudServiceAnswers, FailWithTheirTexts)
{
    const auto& c = GetParam();
    // Set before the run, because the fault has to be in place when the request arrives.
    service.fail (Endpoint::upload, c.fault);
    if (juce::String (c.answer).isNotEmpty())
        service.setUploadAnswer (c.answer);
    const auto& result = runTask();
    EXPECT_TRUE (result.error);
    EXPECT_EQ (result.message, c.message);
    EXPECT_EQ (result.links.size(), 0);
}

// A transfer that gets no answer is reported with the same text as a stopped one. An answer that
// cannot be used gives the general message, and an error object gives its own.
INSTANTIATE_TEST_SUITE_P (
    Cases, MixcloudServiceAnswers,
    testing::Values (ServiceAnswerCase { "NoAnswer", Fault::noAnswer, "", "Upload has been cancelled." },
                     ServiceAnswerCase { "ServerError", Fault::serverError, "", "Upload failled" },
                     ServiceAnswerCase { "FakesOwnAnswer", Fault::none, R"({"id": 7, "permalink_url": "x"})", "Upload failled" },
                     ServiceAnswerCase { "ErrorObject", Fault::none, R"({"error": {"message": "Quota reached", "type": "LimitException"}})",
                                         "Quota reached" }),
    [] (const auto& info) { return std::string (info.param.name); });

// The stop is requested before the run starts. As nothing needs converting, it is the transfer
// that meets it and ends with the cancelled message.
TEST_F (MixcloudRun, AStopDuringTheTransferCancelsTheUpload)
{
    serviceTask = runner.makeServiceTask();
    serviceTask->requestStop();
    const auto& result = task.run (details, serviceTask.get());
    EXPECT_TRUE (result.error);
    EXPECT_EQ (result.message, "Upload has been cancelled.");
}
} // namespace
} // namespace remote_media
