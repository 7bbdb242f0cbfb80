#pragma once

#include "foundation/core/RefCounted.h"
#include "online/RemoteListing.h"
#include "online/UploadDetails.h"
#include "online/net/HttpRequests.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace remote_media
{
class AuthInfo;
class ServiceInfos;
class ServiceTask;

/** The base of every online service object: its name and pictures, its login, its remote
    tracks, and the upload it starts. Service objects are counted and shared (the
    manager's live list, running tasks, service tasks, callers).

    `upload`, `startUpload`, `launchUploadTask`, the login and the browse operations run
    on the message thread; `runUpload` runs on the service's pool thread. A derived
    service hands its upload result back to the message thread through an
    `juce::AsyncUpdater` of its own.

    A service whose endpoint record lacks its client credentials stays listed but is
    unavailable: `upload` then fails at once with `getUnavailableMessage` and shows no
    form. */
class Service : public core::RefCounted
{
public:
    Service();
    ~Service() override;

    virtual juce::String getName();
    virtual juce::Image getLogo();
    virtual juce::Image getSmallLogo();
    virtual juce::Image getLargeLogo();
    virtual juce::Image getButtonImage();
    virtual int getCapabilities();
    virtual bool canBrowse() = 0;
    virtual bool canUpload() = 0;
    /** Whether the text after the last "." (the whole path without one) is one of the
        supported extensions, ignoring case. */
    virtual bool isSupportedFile (const juce::String& path);
    /** "*." + extension + ";" for each supported extension, in order. */
    virtual juce::String getWildcardPattern();
    /** Runs the prepared upload on the pool thread, reading the task's stop flag. */
    virtual void runUpload (ServiceTask* serviceTask);
    virtual bool hasUserContent();
    /** True when logged in; `openPage` asks the form to open the authorisation page at once. */
    virtual bool login (bool storeToken, bool openPage) = 0;
    virtual void logout();
    virtual bool prepareBrowse (const juce::String& path);
    virtual RemoteListing browse (const juce::String& path, bool wantFolders, bool wantTracks, const juce::String& searchText,
                                  int offset, int limit, UploadProgressCallback progressCallback, void* context);
    virtual juce::URL getStreamURL (const juce::String& trackUri, juce::String& extraHeaders);
    /** Opens the track's stream address (two attempts); null when none could be opened.
        Blocks: not on the message thread. The caller owns the stream. */
    virtual juce::InputStream* createInputStream (const juce::String& trackUri, bool seekable, int* statusCode);
    virtual bool handleURL (const juce::String& url);
    /** Logs in, asks for the upload form and prepares the upload task; a failed result
        when the user cancels or nothing could be prepared. */
    virtual UploadResult startUpload (const UploadDetails& details);

    /** The endpoint record of the authorisation object; null without one. */
    virtual const ServiceInfos* getEndpointRecord();
    /** False when the endpoint record lacks the client credentials of this installation. */
    bool isAvailable();
    /** Why the service cannot be used, for lists and failed uploads; empty when available. */
    juce::String getUnavailableMessage();

    /** Stores the details and starts the upload; with `showProgressWindow` set and an
        upload under way, returns only once the modal progress window was closed. */
    UploadResult upload (const UploadDetails& details);
    /** Queues a service task for this object unless one is running already. */
    void launchUploadTask();

    AuthInfo* getAuthInfo() const noexcept { return authInfo.get(); }
    juce::String getUploadTitle() const { return uploadDetails.title; }
    juce::String getUploadTargetPath() const { return uploadDetails.uploadFile; }

    /** The background of the upload window: the endpoint record's accent look's window
        colour, else 0xFF1F1F1F. */
    juce::Colour getUploadWindowBackground();

protected:
    juce::StringArray supportedExtensions;
    UploadDetails uploadDetails;
    std::unique_ptr<AuthInfo> authInfo;

private:
    JUCE_DECLARE_NON_COPYABLE (Service)
};
} // namespace remote_media
