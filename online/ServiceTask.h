#pragma once

#include "foundation/core/RefCounted.h"
#include "foundation/task/Task.h"
#include "online/Service.h"
#include "ui_kit/mixins/StoppableObject.h"

namespace remote_media
{
/** The task in which a service performs one upload on the task pool. Named after the
    service ("SoundCloud Upload"), it starts with the status "waiting"; its run is the
    service's `runUpload`, which reports status and progress through it.

    Built on the message thread; run on the service's pool thread; cancelled on the
    message thread. `isStopRequested` and `requestStop` may be called on any thread. */
class ServiceTask : public task::Task, public kelt::StoppableObject
{
public:
    explicit ServiceTask (Service* service);
    ~ServiceTask() override;

    /** True when no stop was requested while the service uploaded. */
    bool run() override;
    /** Hands the service back to the manager for release. */
    void cancel() override;
    bool isRestartable() const override { return false; }

    bool isStopRequested() const override { return ! shouldContinue(); }
    /** Stops the upload: sets the task's stop flag at once, so the running upload sees it
        at its next check, and asks the manager to cancel its service's running task;
        answers whether the manager had one. */
    bool requestStop() override;

    core::Ref<Service> getService() const { return service; }

private:
    const core::Ref<Service> service;
};
} // namespace remote_media
