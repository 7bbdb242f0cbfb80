/*
 * Checks the upload task first step by step and then as whole runs that post a file to a fake
 * server. StepsTask opens the protected steps, while the RealUpload fixture drives run from
 * conversion through transfer and reading the answer to the removal of temporary files. The steps
 * work on one UploadDetails, where equal source and upload paths mean no conversion, and on one
 * ServiceTask, which takes the progress reports and carries the stop request. For conversions a
 * fake converter is set on the shared transcode manager and must be removed after the test.
 */
#include "online/UploadTask.h"

#include "online/ServiceTask.h"
#include "online/tests/UploadTestSupport.h"
#include "testing/FakeOnlineService.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>

namespace remote_media
{
namespace
{
using quelbrane_testing::FakeOnlineService;
using quelbrane_testing::TempFolder;
using testsupport::PostingUploadTask;
using testsupport::RecordingResult;

/** Reaches the protected steps for the cases that call them one at a time. */
class StepsTask : public UploadTask
{
public:
    using UploadTask::begin;
    using UploadTask::convert;
    using UploadTask::prepareArtwork;
    using UploadTask::readAnswer;
    using UploadTask::removeTemporaryFiles;
};

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// The content of the multipart field whose header names `fileName`.
juce::MemoryBlock fieldContent (const juce::MemoryBlock& body, const juce::String& fileName)
{
    // The size is passed because the body is binary and may hold zero bytes, at which a plain C
    // string would end.
    const std::string text (static_cast<const char*> (body.getData()), body.getSize());
    const auto boundaryEnd = text.find ("\r\n");
    // The first line of the body is the delimiter. The line break before a later delimiter belongs
    // to it and not to the content, so it is made part of the search text.
    const auto boundary = "\r\n" + text.substr (0, boundaryEnd);
    const auto header = text.find ("filename=\"" + fileName.toStdString() + "\"");

    if (boundaryEnd == std::string::npos || header == std::string::npos)
        return {};

    // A blank line ends the field's header; the 4 skips its two line breaks.
    const auto start = text.find ("\r\n\r\n", header) + 4;
    // The content runs up to the next delimiter, so a file that holds line breaks itself is still
    // returned whole.
    const auto end = text.find (boundary, start);
    return juce::MemoryBlock (text.data() + start, end - start);
}

// One flat colour lets a single pixel show whether the picture survived scaling or saving.
juce::Image filledImage (int width, int height)
{
    juce::Image picture (juce::Image::ARGB, width, height, true);
    juce::Graphics g (picture);
    g.fillAll (juce::Colours::orange);
    return picture;
}

struct FitCase
{
    int width, height, maxWidth, maxHeight, expectedWidth, expectedHeight;
};

class ArtworkFit : public ::testing::TestWithParam<FitCase>
{
};

TEST_P (ArtworkFit, FitsWithinBothLimitsKeepingTheAspect)
{
    const auto c = GetParam();
    const auto fitted = UploadTask::fitArtwork (filledImage (c.width, c.height), c.maxWidth, c.maxHeight);

    EXPECT_EQ (c.expectedWidth, fitted.getWidth());
    EXPECT_EQ (c.expectedHeight, fitted.getHeight());
    EXPECT_EQ (juce::Colours::orange, fitted.getPixelAt (fitted.getWidth() / 2, fitted.getHeight() / 2));
}

// The smaller of the two ratios decides and is capped at 1. For 3000 by 2000 in 2000 by 1000 they
// are 0.667 and 0.5, which gives 1500 by 1000. In 1000 by 1000 the ratio is one third, and the
// height of 666.67 is rounded to 667. For 100 by 5000 the height decides: 0.2 gives 20 by 1000.
INSTANTIATE_TEST_SUITE_P (Pictures, ArtworkFit,
                          ::testing::Values (FitCase { 3000, 2000, 2000, 1000, 1500, 1000 }, // halving case
                                             FitCase { 4000, 800, 1000, 1000, 1000, 200 },   // wide: reduced too
                                             FitCase { 3000, 2000, 1000, 1000, 1000, 667 },
                                             FitCase { 800, 600, 1000, 1000, 800, 600 },     // never enlarged
                                             FitCase { 1000, 1000, 1000, 1000, 1000, 1000 },
                                             FitCase { 100, 5000, 1000, 1000, 20, 1000 },
                                             FitCase { 1200, 900, 600, 450, 600, 450 }));

TEST (UploadArtwork, APictureThatFitsIsSentUnchanged)
{
    const auto picture = filledImage (800, 600);
    // Images compare equal when they share the same pixel data, so a scaled or copied picture
    // would fail here even at the same size.
    EXPECT_EQ (picture, UploadTask::fitArtwork (picture, 1000, 1000));
}

TEST (UploadArtwork, TheTemporaryFileIsAPngOfThePicture)
{
    const auto file = UploadTask::writeTemporaryArtwork (filledImage (40, 30));
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.getFileName().endsWith ("artwork.png"));
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::tempDirectory), file.getParentDirectory());

    const auto read = juce::ImageFileFormat::loadFrom (file);
    EXPECT_TRUE (juce::PNGImageFormat().canUnderstand (*file.createInputStream()));
    EXPECT_EQ (40, read.getWidth());
    EXPECT_EQ (30, read.getHeight());
    EXPECT_EQ (juce::Colours::orange, read.getPixelAt (20, 15));
    // The file lies in the system's temporary folder, outside a TempFolder, so the test has to
    // delete it itself.
    file.deleteFile();
}

TEST (UploadArtwork, NoPictureWritesNoFile)
{
    EXPECT_EQ (juce::File(), UploadTask::writeTemporaryArtwork ({}));
}

TEST (UploadArtwork, TheDefaultArtworkIsSentWhenAskedAndNothingWithoutAPicture)
{
    UploadDetails details;
    EXPECT_FALSE (StepsTask::prepareArtwork (details, 1000, 1000).isValid());

    details.artwork = filledImage (4000, 800);
    EXPECT_EQ (1000, StepsTask::prepareArtwork (details, 1000, 1000).getWidth());

    // The flag wins over the details' own picture, which is still set. The default is 500 by 500,
    // so its size tells it from the 1000 by 200 that the own picture gives.
    details.useDefaultArtwork = true;
    const auto sent = StepsTask::prepareArtwork (details, 1000, 1000);
    EXPECT_EQ (500, sent.getWidth());
    EXPECT_EQ (500, sent.getHeight());
}

TEST (UploadTaskReports, WithoutAServiceTaskNothingIsReportedAndTheUploadCountsAsCancelled)
{
    // begin is not called, so there is no service task to report to; the two setters must cope
    // with that.
    StepsTask task;
    task.setStatus ("Uploading");
    task.setProgress (0.5);
    EXPECT_EQ (nullptr, task.getServiceTask());
    EXPECT_TRUE (task.isCancelled());
    EXPECT_FALSE (UploadTask::uploadProgressCallback (static_cast<UploadTask*> (&task), 1, 2));
}

struct CallbackCase
{
    bool transcoding;
    int64_t done, total;
    float expectedPercent;
    const char* expectedStatus;
};

class ProgressCallbacks : public ::testing::TestWithParam<CallbackCase>
{
protected:
    testsupport::ServiceFixture fixture;
};

TEST_P (ProgressCallbacks, ReportPercentAndStatusAndAnswerFalseOnceStopped)
{
    const auto c = GetParam();
    StepsTask task;
    auto serviceTask = fixture.makeServiceTask();
    // Ties the task to the service task, which from here on gets the reports and is asked whether
    // to go on.
    task.begin (serviceTask.get());

    auto call = [&] {
        return c.transcoding ? UploadTask::transcodeProgressCallback (static_cast<UploadTask*> (&task), c.done, c.total)
                             : UploadTask::uploadProgressCallback (static_cast<UploadTask*> (&task), static_cast<int> (c.done),
                                                                   static_cast<int> (c.total));
    };

    EXPECT_TRUE (call());
    EXPECT_FLOAT_EQ (c.expectedPercent, serviceTask->getProgress());
    EXPECT_EQ (juce::String (c.expectedStatus), serviceTask->getStatus());
    EXPECT_FALSE (task.isCancelled());

    // The same call is repeated after the stop: the callback's answer is how a running transfer or
    // conversion learns that it must end.
    serviceTask->requestStop();
    EXPECT_TRUE (task.isCancelled());
    EXPECT_FALSE (call());
}

// Percent is done over total times 100, so 375 of 1000 gives 37.5. With a total of 0 no division
// may take place, and the progress stays at its starting value of 0.
INSTANTIATE_TEST_SUITE_P (Kinds, ProgressCallbacks,
                          ::testing::Values (CallbackCase { true, 250, 1000, 25.0f, "Transcoding" },
                                             CallbackCase { true, 3, 3, 100.0f, "Transcoding" },
                                             CallbackCase { false, 375, 1000, 37.5f, "Uploading" },
                                             CallbackCase { false, 0, 4096, 0.0f, "Uploading" },
                                             // an empty body has no fraction: the progress stays
                                             CallbackCase { false, 0, 0, 0.0f, "Uploading" }));

TEST (UploadTaskReports, ProgressIsTheFractionInPercent)
{
    testsupport::ServiceFixture fixture;
    StepsTask task;
    auto serviceTask = fixture.makeServiceTask();
    task.begin (serviceTask.get());

    task.setProgress (0.42);
    task.setStatus ("Sending");
    EXPECT_FLOAT_EQ (42.0f, serviceTask->getProgress());
    EXPECT_EQ (juce::String ("Sending"), serviceTask->getStatus());
    EXPECT_EQ (serviceTask.get(), task.getServiceTask());
}

// Calls to parse are counted, so the test can tell a cancel written by readAnswer from an error
// that parse reported.
TEST (UploadAnswer, AnEmptyAnswerIsACancelAndAnyOtherGoesToParse)
{
    RecordingResult cancelled;
    StepsTask::readAnswer ({}, cancelled);
    EXPECT_TRUE (cancelled.error);
    EXPECT_EQ (juce::String ("Upload has been cancelled."), cancelled.message);
    EXPECT_EQ (0, cancelled.parseCalls);

    RecordingResult answered;
    StepsTask::readAnswer (R"({"id": "12"})", answered);
    EXPECT_EQ (1, answered.parseCalls);
    EXPECT_FALSE (answered.error);
    EXPECT_EQ (juce::String ("12"), answered.id);
}

TEST (UploadSharedResult, IsOneFailedResult)
{
    EXPECT_TRUE (getSharedFailedResult().error);
    // Equal addresses show that each call returns the same object instead of a fresh copy.
    EXPECT_EQ (&getSharedFailedResult(), &getSharedFailedResult());
}

/** The conversions a case asks for, and what the fake job does. */
struct ConversionCase
{
    const char* name;
    bool sameFile;
    testsupport::FakeConverter::Outcome outcome;
    // The value convert should return: true lets the upload go on to sending.
    bool expectedGoOn;
    const char* expectedMessage;
};

class Conversion : public ::testing::TestWithParam<ConversionCase>
{
protected:
    void SetUp() override { transcode::Manager::getInstance().setConverter (converter); }
    // The transcode manager is one shared object, so the fake must be removed again or it would
    // serve later tests too.
    void TearDown() override { transcode::Manager::getInstance().setConverter (nullptr); }

    testsupport::ServiceFixture fixture;
    std::shared_ptr<testsupport::FakeConverter> converter = std::make_shared<testsupport::FakeConverter>();
    TempFolder temp;
};

TEST_P (Conversion, ANeededConversionMustCompleteBeforeAnythingIsSent)
{
    const auto c = GetParam();
    converter->outcome = c.outcome;

    UploadDetails details;
    details.sourceFile = temp.file ("take.wav").getFullPathName();
    details.uploadFile = c.sameFile ? details.sourceFile : temp.file ("take.ogg").getFullPathName();
    details.transcodeOption = 4;
    ASSERT_TRUE (temp.file ("take.wav").replaceWithText ("recording"));

    StepsTask task;
    auto serviceTask = fixture.makeServiceTask();
    task.begin (serviceTask.get());
    // The fake needs the task at hand for the outcome in which it requests a stop during the job.
    converter->stopTask = serviceTask.get();

    RecordingResult result;
    const auto trackList = testsupport::oneTrack();
    EXPECT_EQ (c.expectedGoOn, task.convert (details, trackList, UploadTask::transcodeProgressCallback, result));
    EXPECT_EQ (juce::String (c.expectedMessage), result.message);
    EXPECT_EQ (! c.expectedGoOn, result.error && result.message.isNotEmpty());

    if (c.sameFile)
    {
        EXPECT_EQ (0, converter->jobsAsked);
        return;
    }

    ASSERT_EQ (1, converter->jobsAsked);
    EXPECT_EQ (temp.file ("take.wav"), converter->lastSource);
    EXPECT_EQ (temp.file ("take.ogg"), converter->lastTarget);
    EXPECT_EQ (4, converter->lastOption);
    EXPECT_EQ (1, converter->lastTrackCount);
}

// Having no job and a failing job read the same to the user, while a stop during the job is
// reported as a cancel and not as a failed conversion.
INSTANTIATE_TEST_SUITE_P (
    Outcomes, Conversion,
    ::testing::Values (
        ConversionCase { "SameFile", true, testsupport::FakeConverter::Outcome::converts, true, "" },
        ConversionCase { "Converted", false, testsupport::FakeConverter::Outcome::converts, true, "" },
        ConversionCase { "NoJob", false, testsupport::FakeConverter::Outcome::noJob, false,
                         "The recording could not be converted for upload." },
        ConversionCase { "JobFails", false, testsupport::FakeConverter::Outcome::fails, false,
                         "The recording could not be converted for upload." },
        ConversionCase { "StoppedDuringJob", false, testsupport::FakeConverter::Outcome::stopsTask, false,
                         "Upload has been cancelled." }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (UploadTemporaryFiles, TheConvertedFileAndTheArtworkGoTheRecordingStays)
{
    TempFolder temp;
    UploadDetails details;
    details.sourceFile = temp.file ("take.wav").getFullPathName();
    details.uploadFile = temp.file ("take.ogg").getFullPathName();
    const auto artwork = temp.file ("x.artwork.png");
    ASSERT_TRUE (temp.file ("take.wav").replaceWithText ("a") && temp.file ("take.ogg").replaceWithText ("b")
                 && artwork.replaceWithText ("c"));

    StepsTask::removeTemporaryFiles (details, artwork);
    EXPECT_TRUE (temp.file ("take.wav").existsAsFile());
    EXPECT_FALSE (temp.file ("take.ogg").existsAsFile());
    EXPECT_FALSE (artwork.existsAsFile());

    // Now the upload file is the recording itself. Removing it here would destroy the user's own
    // file, so equal paths must protect it. The artwork is null, as it is when none was written.
    details.uploadFile = details.sourceFile;
    StepsTask::removeTemporaryFiles (details, {});
    EXPECT_TRUE (temp.file ("take.wav").existsAsFile());
}

class RealUpload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        transcode::Manager::getInstance().setConverter (converter);
        juce::MemoryBlock bytes (300000);
        // A fixed seed makes the content repeatable; random bytes include zeros and line breaks,
        // which the transfer has to carry unchanged.
        juce::Random random (7);

        for (size_t i = 0; i < bytes.getSize(); ++i)
            bytes[i] = static_cast<char> (random.nextInt (256));

        ASSERT_TRUE (temp.file ("take.ogg").replaceWithData (bytes.getData(), bytes.getSize()));
        details.sourceFile = temp.file ("take.ogg").getFullPathName();
        details.uploadFile = details.sourceFile;
        details.title = "Set one";
    }

    void TearDown() override { transcode::Manager::getInstance().setConverter (nullptr); }

    testsupport::ServiceFixture fixture;
    std::shared_ptr<testsupport::FakeConverter> converter = std::make_shared<testsupport::FakeConverter>();
    FakeOnlineService service;
    TempFolder temp;
    UploadDetails details;
};

TEST_F (RealUpload, SendsExactlyTheFileBytesAndReadsTheAnswer)
{
    details.artwork = filledImage (4000, 800);
    PostingUploadTask task (service.getAddress());
    auto serviceTask = fixture.makeServiceTask();

    auto& result = task.run (details, serviceTask.get());

    ASSERT_EQ (1u, service.getUploads().size());
    const auto body = service.getUploads().front();
    EXPECT_EQ (bytesOf (temp.file ("take.ogg")), fieldContent (body, "take.ogg"));

    // The picture is read from the body that was sent, since the file on disk has been removed by
    // the time run returns.
    const auto artwork = juce::ImageFileFormat::loadFrom (fieldContent (body, task.lastArtworkFile.getFileName()).getData(),
                                                          fieldContent (body, task.lastArtworkFile.getFileName()).getSize());
    EXPECT_EQ (1000, artwork.getWidth());
    EXPECT_EQ (200, artwork.getHeight());
    EXPECT_FALSE (task.lastArtworkFile.existsAsFile());

    EXPECT_FALSE (result.error);
    EXPECT_TRUE (result.id.isNotEmpty());
    EXPECT_EQ (juce::String ("Uploading"), serviceTask->getStatus());
    EXPECT_FLOAT_EQ (100.0f, serviceTask->getProgress());
    EXPECT_TRUE (temp.file ("take.ogg").existsAsFile()); // the recording itself is never removed
}

TEST_F (RealUpload, TheConvertedFileIsSentAndThenRemoved)
{
    converter->outcome = testsupport::FakeConverter::Outcome::converts;
    // The fake writes the recording's bytes to the target, so the sent field can be compared with
    // take.ogg.
    converter->copySource = true;
    details.uploadFile = temp.file ("converted.ogg").getFullPathName();
    PostingUploadTask task (service.getAddress());
    auto serviceTask = fixture.makeServiceTask();

    auto& result = task.run (details, serviceTask.get());

    ASSERT_EQ (1u, service.getUploads().size());
    EXPECT_EQ (bytesOf (temp.file ("take.ogg")), fieldContent (service.getUploads().front(), "converted.ogg"));
    EXPECT_FALSE (result.error);
    EXPECT_FALSE (temp.file ("converted.ogg").existsAsFile());
    EXPECT_EQ (1, converter->jobsAsked);
}

TEST_F (RealUpload, WithoutAConverterTheManagersOwnFormatsSendAWavRecordingAsOgg)
{
    // Undoes the fixture's setting, so the manager falls back to its built-in conversion.
    transcode::Manager::getInstance().setConverter (nullptr);
    const auto recording = temp.file ("take.wav");
    {
        // The inner scope destroys the writer before the upload starts, which completes the WAV
        // header and closes the file.
        auto stream = std::make_unique<juce::FileOutputStream> (recording);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        // Once a writer exists it owns the stream, so the pointer gives it up. Releasing before
        // the check above would leak the stream if no writer was made.
        stream.release();
        // One second of stereo sound; a step of 0.06 radians per sample at 44100 samples per
        // second is a tone of about 421 Hz at half of full scale.
        juce::AudioBuffer<float> tone (2, 44100);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            for (int channel = 0; channel < 2; ++channel)
                tone.setSample (channel, i, 0.5f * std::sin (0.06f * (float) i));
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples()));
    }
    details.sourceFile = recording.getFullPathName();
    details.uploadFile = temp.file ("converted.ogg").getFullPathName();
    PostingUploadTask task (service.getAddress());
    auto serviceTask = fixture.makeServiceTask();

    auto& result = task.run (details, serviceTask.get());

    ASSERT_EQ (1u, service.getUploads().size());
    const auto sent = fieldContent (service.getUploads().front(), "converted.ogg");
    juce::OggVorbisAudioFormat ogg;
    // The memory stream reads sent in place without copying it, so sent must outlive the reader.
    // The reader owns the stream, and true has it deleted too if opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader (ogg.createReaderFor (new juce::MemoryInputStream (sent, false), true));
    ASSERT_NE (reader, nullptr) << "an Ogg Vorbis file is sent";
    EXPECT_EQ (44100.0, reader->sampleRate);
    EXPECT_EQ (2u, reader->numChannels);
    // The length may be off a little after the lossy coding, so up to 2048 samples of difference
    // are accepted.
    EXPECT_NEAR (44100.0, (double) reader->lengthInSamples, 2048.0);
    EXPECT_FALSE (result.error);
    EXPECT_FALSE (temp.file ("converted.ogg").existsAsFile());
    EXPECT_TRUE (recording.existsAsFile());
}

TEST_F (RealUpload, AFailedConversionSendsNothingAndStillRemovesTheTarget)
{
    // The failed job leaves part of the target on disk, which gives the cleanup something to
    // remove.
    converter->outcome = testsupport::FakeConverter::Outcome::failsLeavingPartialFile;
    details.uploadFile = temp.file ("converted.ogg").getFullPathName();
    PostingUploadTask task (service.getAddress());
    auto serviceTask = fixture.makeServiceTask();

    auto& result = task.run (details, serviceTask.get());

    EXPECT_TRUE (service.getRequests().empty());
    EXPECT_TRUE (result.error);
    EXPECT_EQ (juce::String ("The recording could not be converted for upload."), result.message);
    EXPECT_FALSE (temp.file ("converted.ogg").existsAsFile());
}

TEST_F (RealUpload, AStopDuringTheConversionSendsNothing)
{
    converter->outcome = testsupport::FakeConverter::Outcome::stopsTask;
    details.uploadFile = temp.file ("converted.ogg").getFullPathName();
    PostingUploadTask task (service.getAddress());
    auto serviceTask = fixture.makeServiceTask();
    converter->stopTask = serviceTask.get();

    auto& result = task.run (details, serviceTask.get());

    EXPECT_TRUE (service.getRequests().empty());
    EXPECT_EQ (juce::String ("Upload has been cancelled."), result.message);
    // The status stays where the stop met it; Uploading would mean that the transfer had begun.
    EXPECT_EQ (juce::String ("Transcoding"), serviceTask->getStatus());
    EXPECT_TRUE (temp.file ("take.ogg").existsAsFile());
}

TEST_F (RealUpload, AStopDuringTheTransferAbortsItAndReadsAsCancelled)
{
    PostingUploadTask task (service.getAddress());
    // The hook runs inside the transfer and asks for the stop there, so the callback's answer
    // after it is false.
    task.duringTransfer = [] (PostingUploadTask& running) { running.getServiceTask()->requestStop(); };
    auto serviceTask = fixture.makeServiceTask();

    auto& result = task.run (details, serviceTask.get());

    // One report is enough: its false answer ends the transfer, and with no answer text there is
    // nothing to parse.
    EXPECT_EQ (1, task.transferReports);
    EXPECT_FALSE (task.lastCallbackAnswer);
    EXPECT_EQ (0, result.parseCalls);
    EXPECT_TRUE (result.error);
    EXPECT_EQ (juce::String ("Upload has been cancelled."), result.message);
}

struct AnswerCase
{
    const char* name;
    FakeOnlineService::Fault fault;
    bool expectedError;
};

class UploadAnswers : public RealUpload, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P (UploadAnswers, ErrorAndMalformedAnswersReachParse)
{
    const auto c = GetParam();
    service.fail (FakeOnlineService::Endpoint::upload, c.fault);
    PostingUploadTask task (service.getAddress());
    auto serviceTask = fixture.makeServiceTask();

    auto& result = task.run (details, serviceTask.get());

    // Failures that come with an answer are for parse to judge; the task itself does not turn them
    // into a cancel.
    EXPECT_EQ (1, result.parseCalls);
    EXPECT_TRUE (result.parsedAnswer.isNotEmpty());
    EXPECT_EQ (c.expectedError, result.error);
}

// Each faulty answer still has text, which is what sends it to parse; the test below covers the
// one without.
INSTANTIATE_TEST_SUITE_P (Answers, UploadAnswers,
                          ::testing::Values (AnswerCase { "Ok", FakeOnlineService::Fault::none, false },
                                             AnswerCase { "ClientError", FakeOnlineService::Fault::clientError, true },
                                             AnswerCase { "ServerError", FakeOnlineService::Fault::serverError, true },
                                             AnswerCase { "ErrorMember", FakeOnlineService::Fault::errorMember, true },
                                             AnswerCase { "Malformed", FakeOnlineService::Fault::malformedJson, true },
                                             AnswerCase { "NoId", FakeOnlineService::Fault::noAccessToken, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (RealUpload, NoAnswerAtAllReadsAsCancelled)
{
    // Without an answer the text is empty, and an empty text is read as a cancel, so a lost
    // connection and a user's stop look alike here.
    service.fail (FakeOnlineService::Endpoint::upload, FakeOnlineService::Fault::noAnswer);
    PostingUploadTask task (service.getAddress());
    auto serviceTask = fixture.makeServiceTask();

    auto& result = task.run (details, serviceTask.get());

    EXPECT_EQ (0, result.parseCalls);
    EXPECT_EQ (juce::String ("Upload has been cancelled."), result.message);
}
} // namespace
} // namespace remote_media
