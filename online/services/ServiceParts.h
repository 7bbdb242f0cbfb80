#pragma once

#include "online/Service.h"
#include "online/auth/AuthInfo.h"
#include "online/auth/RemoteSettings.h"
#include "online/services/ServiceFlow.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace remote_media
{
/** What every one of the five services holds and does alike: the stored upload details
    (the service's own details class), the current upload task, the last upload result,
    the endpoint record, the identity operations read from that record, the upload run on
    the pool thread and the delivery of its result on the message thread.

    `Task` has `Result& run (const Details&, ServiceTask*)` and a constructor taking the
    endpoint record and the token. A service derives from this with its own classes and
    adds its login, its redirect, its upload hand-off and its delivery table. */
template <typename Infos, typename Details, typename Task, typename Result>
class ServiceParts : public Service, public juce::AsyncUpdater
{
public:
    ~ServiceParts() override
    {
        cancelPendingUpdate();
        currentTask.reset();
        // The token refers to the endpoint record: it goes first.
        authInfo.reset();
    }

    juce::String getName() override { return infos.name; }
    juce::Image getLogo() override { return infos.logo; }
    juce::Image getLargeLogo() override { return infos.secondImage; }
    juce::Image getButtonImage() override { return infos.thirdImage; }
    bool canUpload() override { return true; }
    bool hasUserContent() override { return true; }
    const ServiceInfos* getEndpointRecord() override { return &infos; }

    /** Pool thread: runs the current task with the stored details and hands its result to
        the message thread. */
    void runUpload (ServiceTask* serviceTask) override
    {
        if (currentTask == nullptr)
            return;
        runningServiceTask = serviceTask;
        lastResult = currentTask->run (storedDetails, serviceTask);
        triggerAsyncUpdate();
    }

    const Infos& getInfos() const noexcept { return infos; }
    const Details& getStoredDetails() const noexcept { return storedDetails; }
    const Result& getLastResult() const noexcept { return lastResult; }
    Task* getCurrentTask() const noexcept { return currentTask.get(); }
    int getTokenKey() const noexcept { return tokenKey; }

protected:
    ServiceParts (const juce::StringPairArray& settings, int tokenKeyToUse) : infos (settings), tokenKey (tokenKeyToUse) {}

    /** Which of the accent look, the showing and the filing this service's delivery does. */
    virtual ResultDelivery getResultDelivery() const = 0;

    /** Writes the token under the service's key. */
    void storeToken() { remote_media::storeToken (tokenKey, *authInfo); }

    /** True while an upload of this service is prepared, running or not yet delivered: its
        task is held, so no second one may replace it. */
    bool isUploadUnderWay() const noexcept { return currentTask != nullptr; }

    /** The failed result of a second upload asked for while one is under way. */
    UploadResult refuseSecondUpload()
    {
        UploadResult refused (false);
        refused.message = juce::translate ("An upload to NAME is already under way.").replace ("NAME", infos.name);
        return refused;
    }

    /** The accepted form's details become the stored ones; the task is made and started. */
    void acceptUpload (const Details& edited)
    {
        storedDetails = edited;
        currentTask = std::make_unique<Task> (infos, *authInfo);
        launchUploadTask();
    }

    void handleAsyncUpdate() override
    {
        deliverUploadResult (*this, infos, lastResult, runningServiceTask, getResultDelivery());
        runningServiceTask = nullptr;
        currentTask.reset();
    }

    Details storedDetails;
    std::unique_ptr<Task> currentTask;
    Result lastResult;
    Infos infos;

private:
    const int tokenKey;
    const ServiceTask* runningServiceTask = nullptr; // a key for the manager's end pool, not owned
};
} // namespace remote_media
