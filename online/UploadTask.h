#pragma once

#include "online/UploadDetails.h"
#include "online/transcode/TranscodeManager.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace remote_media
{
class ServiceTask;

/** The base of the per-service upload tasks: the service task it reports to, and the
    steps every service's `run` shares (the conversion, the artwork file, the reading of
    the last answer, the removal of the temporary files). A service's task embeds its
    result and calls these steps from its own non-virtual `run`.

    Created by the service on the message thread; `run`, the progress callbacks and every
    helper here run on the service's task-pool thread. The only way back to the message
    thread is the service task's notifications, which its wrapper re-delivers there. */
class UploadTask
{
public:
    UploadTask() = default;
    virtual ~UploadTask() = default;

    /** The service task the upload reports to; null until the task runs. */
    ServiceTask* getServiceTask() const noexcept { return serviceTask; }

    /** Sets the service task's status and tells its listeners; nothing without a task. */
    void setStatus (const juce::String& text);
    /** Sets the service task's progress to fraction x 100 percent and tells its
        listeners; nothing without a task. */
    void setProgress (double fraction);
    /** True without a service task, or once a stop was asked for it. */
    bool isCancelled() const;

    /** The conversion's progress callback of the SoundCloud and YouTube tasks: the user
        value is the `UploadTask*`. Reports position / length and "Transcoding"; false
        once the upload is cancelled, which stops the conversion. */
    static bool transcodeProgressCallback (void* task, int64_t position, int64_t length);
    /** The transfer's progress callback of the SoundCloud and YouTube tasks: the user
        value is the `UploadTask*`. Reports bytes sent / total and "Uploading"; false once
        the upload is cancelled, which aborts the transfer. */
    static bool uploadProgressCallback (void* task, int bytesSent, int totalBytes);

    /** `picture` fitted within maxWidth x maxHeight keeping its aspect, resampled with
        medium quality; unchanged when it already fits (it is never enlarged). */
    static juce::Image fitArtwork (const juce::Image& picture, int maxWidth, int maxHeight);
    /** Writes `picture` as PNG to a new temporary file ending in "artwork.png"; the file,
        or a null file when nothing could be written (the partial file is removed). */
    static juce::File writeTemporaryArtwork (const juce::Image& picture);

protected:
    /** The first step of every run: remembers the service task. */
    void begin (ServiceTask* task) noexcept { serviceTask = task; }

    /** The conversion from sourceFile to uploadFile when they differ (exact text), with
        the given track list and `callback` (the task as user value). True when nothing
        had to be converted or the job converted the whole recording; otherwise `result`
        is set failed with its message and nothing may be sent. */
    bool convert (const UploadDetails& details, const transcode::MetadataList& trackList,
                  transcode::ConversionJob::ProgressCallback callback, UploadResult& result);

    /** The picture to send: the built-in default (500 x 500) when useDefaultArtwork is
        set, else the details' artwork; fitted within the limits. Invalid when there is
        neither, so nothing is attached. */
    static juce::Image prepareArtwork (const UploadDetails& details, int maxWidth, int maxHeight);

    /** The last answer into the result: empty (stopped, or nothing came back) is the
        error "Upload has been cancelled."; anything else goes to `parse`. */
    static void readAnswer (const juce::String& answer, UploadResult& result);

    /** Removes the converted file (uploadFile, whenever it differs from sourceFile) and
        the artwork file when there is one. */
    static void removeTemporaryFiles (const UploadDetails& details, const juce::File& artworkFile);

private:
    ServiceTask* serviceTask = nullptr; // not owned; outlives the run

    JUCE_DECLARE_NON_COPYABLE (UploadTask)
};

/** The process-wide failed result: what a service hands back when no upload could be
    started. Built once, failed, never changed. */
const UploadResult& getSharedFailedResult();
} // namespace remote_media
