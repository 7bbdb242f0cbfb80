#pragma once

#include "foundation/core/RefCounted.h"
#include "online/Service.h"
#include "online/ServiceManager.h"
#include "online/ServiceTask.h"
#include "online/auth/ServiceInfos.h"
#include "online/transcode/TranscodeManager.h"

#include <atomic>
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
        failsLeavingPart, // writes part of the target, answers false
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
                case Outcome::failsLeavingPart:
                    target.replaceWithText ("part");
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

/** A track list of one entry. */
inline transcode::MetadataList oneTrack()
{
    transcode::MetadataList list;
    list.add ({ "Artist", "Title", 0, {} });
    return list;
}
} // namespace remote_media::testsupport
