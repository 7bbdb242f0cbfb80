#include "online/UploadProgress.h"

#include "foundation/task/AsyncThreadedTask.h"
#include "online/Service.h"
#include "online/ServiceManager.h"
#include "online/ServiceTask.h"
#include "online/auth/ServiceInfos.h"

namespace remote_media
{
namespace
{
// The service task inside a notifying wrapper, when the notifier is one.
ServiceTask* serviceTaskOf (task::Task* notifying)
{
    auto* wrapper = dynamic_cast<task::AsyncThreadedTask*> (notifying);
    return wrapper != nullptr ? dynamic_cast<ServiceTask*> (wrapper->getWrappedTask()) : nullptr;
}
} // namespace

UploadProgress::UploadProgress (Service* serviceToShow, const ServiceInfos* endpointRecord)
    : service (serviceToShow)
{
    if (endpointRecord != nullptr && endpointRecord->accentLookAndFeel != nullptr)
        setLookAndFeel (endpointRecord->accentLookAndFeel.get());

    cancelButton.setButtonText (juce::translate ("Cancel"));
    cancelButton.addListener (this);

    ServiceManager::addTaskListener (this);

    addAndMakeVisible (progressBar);
    addAndMakeVisible (statusLabel);
    addAndMakeVisible (cancelButton);
    setSize (300, 120);
}

UploadProgress::~UploadProgress()
{
    ServiceManager::removeTaskListener (this);
    cancelButton.removeListener (this);
    setLookAndFeel (nullptr);
}

void UploadProgress::taskStarted (task::Task* notifying) { refresh (notifying); }
void UploadProgress::taskStatusChanged (task::Task* notifying) { refresh (notifying); }
void UploadProgress::taskProgressChanged (task::Task* notifying, float) { refresh (notifying); }

void UploadProgress::taskCancelled (task::Task* notifying)
{
    if (isOwnTask (notifying))
        closeDialog (0);
}

void UploadProgress::taskFinished (task::Task* notifying)
{
    if (isOwnTask (notifying))
        closeDialog (1);
}

bool UploadProgress::isOwnTask (task::Task* notifying) const
{
    auto* found = serviceTaskOf (notifying);
    return found != nullptr && found->getService().get() == service;
}

void UploadProgress::refresh (task::Task* notifying)
{
    auto* wrapper = dynamic_cast<task::AsyncThreadedTask*> (notifying);

    // Only a task of this view's service is remembered: a first notification from another
    // service's task must not take its place.
    if (wrapper == nullptr || ! isOwnTask (notifying))
        return;

    if (serviceTask == nullptr)
        serviceTask = serviceTaskOf (notifying);

    statusText = statusOfLine (ServiceManager::getInstance().getTaskStatusText (service));

    progress = wrapper->getProgress() / 100.0;
    triggerAsyncUpdate();
}

juce::String UploadProgress::statusOfLine (const juce::String& statusLine)
{
    juce::StringArray fields;
    fields.addTokens (statusLine, ":", "\"");
    fields.trim();
    return fields.size() >= 3 ? fields[2] : juce::String();
}

void UploadProgress::buttonClicked (juce::Button* button)
{
    // The service of the remembered task is this view's own, so it is asked by `service`
    // rather than through a task pointer that may have ended meanwhile.
    if (button == &cancelButton && serviceTask != nullptr)
        ServiceManager::getInstance().cancelTask (service);
}

void UploadProgress::handleAsyncUpdate()
{
    statusLabel.setText (statusText, juce::dontSendNotification);
}

void UploadProgress::closeDialog (int result)
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
    {
        // The result goes first: hiding a modal window ends its loop with 0.
        window->exitModalState (result);
        window->setVisible (false);
    }
}

void UploadProgress::resized()
{
    const int width = getWidth() - 40;
    statusLabel.setBounds (20, 20, width, 20);
    progressBar.setBounds (20, 50, width, 20);
    cancelButton.setBounds (20, 80, width, 20);
}
} // namespace remote_media
