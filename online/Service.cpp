/*
 * Supplies the defaults a derived service inherits, mostly empty or negative answers, and the
 * fixed frame of an upload around the overridable `startUpload`. `upload` stores the details,
 * refuses when the endpoint record lacks credentials, and otherwise lets the derived service start
 * and may show a modal progress window. `launchUploadTask` hands the work to the manager, which
 * runs a `ServiceTask` for this object in its task pool. Availability, the refusal text and the
 * window colour all go through the virtual `getEndpointRecord`.
 */
#include "online/Service.h"

#include "online/ServiceManager.h"
#include "online/ServiceTask.h"
#include "online/UploadProgress.h"
#include "online/auth/AuthInfo.h"
#include "online/auth/ServiceInfos.h"

namespace remote_media
{
Service::Service() = default;
Service::~Service() = default;

juce::String Service::getName() { return {}; }
juce::Image Service::getLogo() { return {}; }
juce::Image Service::getSmallLogo() { return getLogo(); }
juce::Image Service::getLargeLogo() { return {}; }
juce::Image Service::getButtonImage() { return {}; }
int Service::getCapabilities() { return 2; }

bool Service::isSupportedFile (const juce::String& path)
{
    // "mixes/Song.WAV" gives "WAV" and a bare "wav" gives itself; both match a listed "wav"
    // because the comparison ignores case.
    const auto extension = path.containsChar ('.') ? path.fromLastOccurrenceOf (".", false, false) : path;
    return supportedExtensions.contains (extension, true);
}

juce::String Service::getWildcardPattern()
{
    juce::String pattern;
    // The extensions "wav" and "mp3" give "*.wav;*.mp3;", trailing semicolon included; an empty
    // list gives an empty pattern.
    for (auto& extension : supportedExtensions)
        pattern << "*." << extension << ";";
    return pattern;
}

void Service::runUpload (ServiceTask*) {}
bool Service::hasUserContent() { return false; }
void Service::logout() {}
bool Service::prepareBrowse (const juce::String&) { return true; }

RemoteListing Service::browse (const juce::String&, bool, bool, const juce::String&, int, int, UploadProgressCallback, void*)
{
    return {};
}

juce::URL Service::getStreamURL (const juce::String&, juce::String&) { return {}; }

juce::InputStream* Service::createInputStream (const juce::String& trackUri, bool seekable, int* statusCode)
{
    juce::String extraHeaders;
    // Must come before the stream is opened, since this call also fills `extraHeaders` through its
    // reference parameter.
    const auto url = getStreamURL (trackUri, extraHeaders);
    return openStream (url, seekable ? seekableStream : plainStream, 1, extraHeaders, statusCode, nullptr).release();
}

bool Service::handleURL (const juce::String&) { return false; }

UploadResult Service::startUpload (const UploadDetails&) { return UploadResult (false); }

const ServiceInfos* Service::getEndpointRecord()
{
    return authInfo != nullptr ? &authInfo->getInfos() : nullptr;
}

bool Service::isAvailable()
{
    // A service without an endpoint record needs no credentials of the installation.
    const auto* record = getEndpointRecord();
    return record == nullptr || record->hasCredentials();
}

juce::String Service::getUnavailableMessage()
{
    if (isAvailable())
        return {};
    // Translating before inserting the name keeps one lookup key for all services; a translation
    // has to keep the word NAME.
    return juce::translate ("NAME is not set up in this installation.").replace ("NAME", getName());
}

juce::Colour Service::getUploadWindowBackground()
{
    const auto* record = getEndpointRecord();
    if (record != nullptr && record->accentLookAndFeel != nullptr)
        return record->accentLookAndFeel->findColour (juce::ResizableWindow::backgroundColourId);
    return juce::Colour (0xFF1F1F1Fu);
}

UploadResult Service::upload (const UploadDetails& details)
{
    // Stored before the availability check, so the title and target path getters reflect the
    // latest request even when it is refused.
    uploadDetails = details;

    if (! isAvailable())
    {
        UploadResult refused (false);
        refused.message = getUnavailableMessage();
        return refused;
    }

    // `result` describes how the start went; the modal window below doesn't change it.
    auto result = startUpload (details);
    if (! result.error && details.showProgressWindow)
    {
        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = juce::translate ("Uploading to ") + getName();
        options.content.setOwned (new UploadProgress (this, getEndpointRecord()));
        options.dialogBackgroundColour = getUploadWindowBackground();
        options.resizable = false;
        options.runModal();
    }
    return result;
}

void Service::launchUploadTask()
{
    auto& manager = ServiceManager::getInstance();
    // Relies on the message thread: check and start happen in one go there, so two calls can't
    // both pass.
    if (manager.hasRunningTask (this))
        return;

    auto wrapper = manager.startTask (this, new ServiceTask (this), 0.1f);
    // Attached before `execute`, so the listeners are in place when the job starts.
    manager.attachTaskListeners (wrapper.get());
    wrapper->execute (manager.getTaskPool());
}
} // namespace remote_media
