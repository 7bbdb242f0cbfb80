#pragma once

#include "foundation/task/Task.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace remote_media
{
class Service;
class ServiceInfos;
class ServiceTask;

/** The view of one running upload: its status text, a progress bar and a "Cancel"
    button. It follows the service manager's tasks as a global task listener, shows only
    the task of its own service, and closes its dialog when that task ends.
    Message thread; the manager's notifications arrive there. */
class UploadProgress : public juce::Component,
                       public task::TaskListener,
                       public juce::Button::Listener,
                       public juce::AsyncUpdater
{
public:
    /** `endpointRecord` may be null (no accent look then). */
    UploadProgress (Service* service, const ServiceInfos* endpointRecord);
    ~UploadProgress() override;

    void taskStarted (task::Task*) override; // "task added"
    void taskCancelled (task::Task*) override;
    void taskFinished (task::Task*) override;
    void taskStatusChanged (task::Task*) override;
    void taskProgressChanged (task::Task*, float percent) override;

    void buttonClicked (juce::Button*) override;
    void handleAsyncUpdate() override;
    void resized() override;

    juce::String getStatusText() const { return statusLabel.getText(); }
    /** The status of the manager's status line (name, ": ", progress, "%", ":",
        status): its third field split at ":" with '"' quoting, trimmed; empty when the
        line has fewer than three fields. */
    static juce::String statusOfLine (const juce::String& statusLine);
    double getProgress() const noexcept { return progress; }

private:
    void refresh (task::Task* notifying);
    void closeDialog (int result);
    bool isOwnTask (task::Task* notifying) const;

    Service* service;
    ServiceTask* serviceTask = nullptr;
    double progress = 0.0;
    juce::ProgressBar progressBar { progress };
    juce::Label statusLabel;
    juce::TextButton cancelButton;
    juce::String statusText;
};
} // namespace remote_media
