/*
 * Runs a service's upload as a pool task and passes its release and cancellation to the manager.
 */
#include "online/ServiceTask.h"

#include "online/Service.h"
#include "online/ServiceManager.h"

namespace remote_media
{
ServiceTask::ServiceTask (Service* owner) : task::Task (owner->getName() + " Upload"), service (owner)
{
    setStatus ("waiting", true);
}

ServiceTask::~ServiceTask() = default;

bool ServiceTask::run()
{
    service->runUpload (this);
    return shouldContinue();
}

void ServiceTask::cancel()
{
    if (auto* manager = ServiceManager::getInstanceWithoutCreating())
        manager->releaseService (service.get());
}

bool ServiceTask::requestStop()
{
    task::Task::requestStop();
    // Looked up without creating one: during shutdown the manager is already unpublished, so the
    // stop flag alone takes effect and the answer is false.
    auto* manager = ServiceManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->cancelTask (service.get());
}
} // namespace remote_media
