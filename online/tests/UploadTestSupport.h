#pragma once

#include "foundation/core/RefCounted.h"
#include "online/Service.h"
#include "online/ServiceManager.h"
#include "online/ServiceTask.h"
#include "online/UploadTask.h"
#include "online/net/HttpRequests.h"
#include "online/auth/ServiceInfos.h"
#include "online/transcode/TranscodeManager.h"

#include <atomic>
#include <functional>
#include <memory>

namespace remote_media::testsupport
{
/** A service that uploads nothing itself: the pipeline's tests drive its tasks. */
class QuietService : public Service
{
public:
    explicit QuietService (const juce::String& serviceName = "SoundCloud") : name (serviceName) {}

    juce::String getName() override { return name; }
    bool canBrowse() override { return false; }
    bool canUpload() override { return true; }
    bool login (bool, bool) override { return true; }

    juce::String name;
};

/** One service object and the service tasks made for it. A manager that the case made
    (a stop request or a progress view asks for one) goes with the fixture. */
struct ServiceFixture
{
    ~ServiceFixture()
    {
        if (ServiceManager::getInstanceWithoutCreating() != nullptr)
            shutdownServices();
    }

    core::Ref<ServiceTask> makeServiceTask() { return core::Ref<ServiceTask> (new ServiceTask (service.get())); }

    core::Ref<QuietService> service { new QuietService() };
};

/** A converter whose jobs do what a case asks, recording what they were asked for. */
class FakeConverter : public transcode::Converter
{
public:
    enum class Outcome
    {
        converts,         // calls back once, writes the target, answers true
        noJob,            // makes no job
        fails,            // answers false
        failsLeavingPartialFile, // writes the target half-way, answers false
        stopsTask         // the user stops the upload during the job
    };

    bool canConvert (const juce::String&, const juce::String&) const override { return outcome != Outcome::noJob; }

    std::unique_ptr<transcode::ConversionJob> createJob (const juce::File& source, const juce::File& target, int32_t option,
                                                         const transcode::MetadataList& trackList) const override
    {
        ++jobsAsked;
        lastSource = source;
        lastTarget = target;
        lastOption = option;
        lastTrackCount = trackList.size();

        if (outcome == Outcome::noJob)
            return nullptr;

        return std::make_unique<Job> (*this, source, target);
    }

    Outcome outcome = Outcome::converts;
    bool copySource = false;
    task::Task* stopTask = nullptr;
    mutable std::atomic<int> jobsAsked { 0 };
    mutable juce::File lastSource, lastTarget;
    mutable int32_t lastOption = -1;
    mutable int lastTrackCount = -1;

private:
    class Job : public transcode::ConversionJob
    {
    public:
        Job (const FakeConverter& owner, juce::File from, juce::File to) : converter (owner), source (from), target (to) {}

        bool run (ProgressCallback callback, void* userData) override
        {
            switch (converter.outcome)
            {
                case Outcome::converts:
                    if (! callback (userData, 10, 10))
                        return false;
                    return converter.copySource ? source.copyFileTo (target) : target.replaceWithText ("converted");
                case Outcome::failsLeavingPartialFile:
                    target.replaceWithText ("half");
                    return false;
                case Outcome::stopsTask:
                    callback (userData, 1, 10);
                    converter.stopTask->requestStop();
                    return callback (userData, 2, 10);
                case Outcome::fails:
                case Outcome::noJob:
                    break;
            }
            return false;
        }

    private:
        const FakeConverter& converter;
        juce::File source, target;
    };
};

/** An endpoint record with a name and a plain logo; it fetches no user. */
class TestEndpoint : public ServiceInfos
{
public:
    explicit TestEndpoint (const juce::String& serviceName = "SoundCloud")
    {
        name = serviceName;
        logo = juce::Image (juce::Image::ARGB, 60, 40, true);
        logo.clear (logo.getBounds(), juce::Colours::red);
        accentColour = juce::Colours::orange;
        buildLookAndFeels();
    }

    std::unique_ptr<UserInfo> fetchUserInfo (AuthInfo&) const override { return std::make_unique<UserInfo>(); }
};

/** A result that reads the fake service's answer: an "id" is a success, anything else
    an error with the answer kept. */
class RecordingResult : public UploadResult
{
public:
    void parse (const juce::String& answer) override
    {
        ++parseCalls;
        parsedAnswer = answer;
        const auto json = juce::JSON::parse (answer);
        const auto id = json.getProperty ("id", {}).toString();

        if (json.isObject() && id.isNotEmpty())
        {
            error = false;
            this->id = id;
            return;
        }

        error = true;
        message = "Unreadable answer";
        code = json.getProperty ("error", {}).toString();
    }

    int parseCalls = 0;
    juce::String parsedAnswer;
};

/** The shared steps as a service's run uses them, posting the file as multipart to the
    fake service's upload endpoint. */
class PostingUploadTask : public UploadTask
{
public:
    explicit PostingUploadTask (juce::String host) : address (std::move (host)) {}

    RecordingResult& run (const UploadDetails& details, ServiceTask* task)
    {
        begin (task);
        juce::File artworkFile;

        if (convert (details, {}, transcodeProgressCallback, result))
        {
            artworkFile = writeTemporaryArtwork (prepareArtwork (details, 1000, 1000));
            auto url = RequestURL (address + "/tracks.json")
                           .withParameter ("track[title]", details.title)
                           .withFileToUpload ("track[asset_data]", juce::File (details.uploadFile), "audio/ogg");

            if (artworkFile != juce::File())
                url = url.withFileToUpload ("track[artwork_data]", artworkFile, "image/png");

            lastArtworkFile = artworkFile;
            const auto answer = request (url, duringTransfer != nullptr ? interruptedCallback : uploadProgressCallback,
                                         static_cast<UploadTask*> (this), {}, {}, "POST", true, true);
            readAnswer (answer, result);
        }

        removeTemporaryFiles (details, artworkFile);
        return result;
    }

    // Something happening while the body is on its way (the user's cancel): run once, at
    // the first report of the transfer, before the shared callback answers.
    static bool interruptedCallback (void* task, int bytesSent, int totalBytes)
    {
        auto* upload = static_cast<PostingUploadTask*> (static_cast<UploadTask*> (task));

        if (upload->transferReports++ == 0)
            upload->duringTransfer (*upload);

        upload->lastCallbackAnswer = uploadProgressCallback (task, bytesSent, totalBytes);
        return upload->lastCallbackAnswer;
    }

    RecordingResult result;
    juce::String address;
    juce::File lastArtworkFile;
    std::function<void (PostingUploadTask&)> duringTransfer;
    std::atomic<int> transferReports { 0 };
    std::atomic<bool> lastCallbackAnswer { true };
};

/** A track list of one entry. */
inline transcode::MetadataList oneTrack()
{
    transcode::MetadataList list;
    list.add ({ "Artist", "Title", 0, {} });
    return list;
}
} // namespace remote_media::testsupport
