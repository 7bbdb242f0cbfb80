/*
 * Carries out one Mixcloud upload and reads its answer. run converts the audio, gathers the texts,
 * tags, track list, audio file and artwork into one POST, and passes the reply to the result's
 * parse. Two static callbacks report progress on a single scale shared by conversion and transfer,
 * and stop the work once the task is cancelled. Temporary files are removed both when the
 * conversion fails and after the request.
 */
#include "online/services/MixcloudUpload.h"

#include "foundation/core/GuardedJson.h"
#include "online/auth/AuthInfo.h"
#include "online/auth/MixcloudAuth.h"
#include "online/net/HttpRequests.h"

namespace remote_media
{
MixcloudUploadDetails::MixcloudUploadDetails()
{
    tagLimit = 5;
    transcodeOption = 10;
}

MixcloudUploadDetails::MixcloudUploadDetails (const UploadDetails& details) : UploadDetails (details)
{
    tagLimit = 5;
}

MixcloudUploadResult::MixcloudUploadResult (const juce::String& siteAddress) : UploadResult (false), siteHost (siteAddress) {}

void MixcloudUploadResult::parse (const juce::String& answer)
{
    const auto json = core::GuardedJson::parse (answer).value;
    // A missing "error" reads as a void value, which is neither object nor text, so parsing goes
    // on to "result".
    const auto failure = json["error"];
    if (failure.isObject())
    {
        error = true;
        message = failure["message"].toString();
        code = failure["type"].toString();
        return;
    }
    // An error told as plain text is still an error, whatever else the answer says.
    if (failure.isString() && failure.toString().isNotEmpty())
    {
        error = true;
        message = failure.toString();
        return;
    }

    const auto outcome = json["result"];
    const auto success = outcome["success"];
    const auto key = outcome["key"].toString();
    // Without its key the upload cannot be found again: no link, no success.
    if (success.isBool() && static_cast<bool> (success) && key.isNotEmpty())
    {
        error = false;
        id = key;
        // The parts are joined without adding a slash, so the key has to bring its own:
        // "/user/show/" gives an edit link ending in "/user/show/edit".
        links.set ("View", siteHost + key);
        links.set ("Edit", siteHost + key + "edit");
        return;
    }

    error = true;
    message = juce::translate ("Upload failled");
}

MixcloudUploadTask::MixcloudUploadTask (const MixcloudServiceInfos& infos, AuthInfo& tokenToUse)
    : result (infos.siteHost), token (tokenToUse), apiHost (infos.apiHost)
{
}

bool MixcloudUploadTask::transcodeProgressCallback (void* task, int64_t position, int64_t length)
{
    // The pointer must have been turned into void* from an UploadTask*, not from the derived task.
    // run casts before passing it for that reason.
    auto& upload = *static_cast<UploadTask*> (task);
    // 30 of 120 gives 0.0625. With an unknown length of 0 the progress stays where it was, which
    // also avoids a division by zero.
    if (length > 0)
        upload.setProgress (static_cast<double> (position) / static_cast<double> (length) * 0.25);
    upload.setStatus (juce::translate ("transcoding"));
    return ! upload.isCancelled();
}

bool MixcloudUploadTask::uploadProgressCallback (void* task, int bytesSent, int totalBytes)
{
    auto& upload = *static_cast<UploadTask*> (task);
    // Starts where the conversion stopped: 50 of 200 bytes gives 0.25 + 0.1875 = 0.4375.
    if (totalBytes > 0)
        upload.setProgress (0.25 + static_cast<double> (bytesSent) / static_cast<double> (totalBytes) * 0.75);
    upload.setStatus (juce::translate ("uploading"));
    return ! upload.isCancelled();
}

MixcloudUploadResult& MixcloudUploadTask::run (const MixcloudUploadDetails& details, ServiceTask* serviceTask)
{
    begin (serviceTask);
    // Begins with an empty result that keeps just the site address, so links or an error from an
    // earlier run cannot leak into this one.
    result = MixcloudUploadResult (result.siteHost);

    // A conversion that did not complete leaves no recording to send.
    if (! convert (details, {}, &MixcloudUploadTask::transcodeProgressCallback, result))
    {
        // No artwork has been written yet, hence the empty file.
        removeTemporaryFiles (details, {});
        return result;
    }

    auto url = RequestURL (apiHost + "/upload/")
                   .withParameter ("name", details.title)
                   .withParameter ("description", details.description);

    // One index runs through both lists, so user tags a and b and fixed tag c become tags-0-tag,
    // tags-1-tag and tags-2-tag. Restarting it for the second list would give two tags the same
    // name.
    int tagIndex = 0;
    for (auto* tags : { &details.userTags, &details.fixedTags })
        for (auto& tag : *tags)
            url = url.withParameter ("tags-" + juce::String (tagIndex++) + "-tag", tag);

    for (int n = 0; n < details.trackList.size(); ++n)
    {
        const auto& entry = details.trackList[n];
        const auto section = "sections-" + juce::String (n);
        // Start times are sent in whole seconds, rounded down: 61999 ms becomes "61".
        url = url.withParameter (section + "-artist", entry.artist)
                  .withParameter (section + "-song", entry.title)
                  .withParameter (section + "-start_time", juce::String (entry.startTimeMs / 1000));
    }

    // The token travels in the body, never in the address.
    url = url.withParameter ("access_token", token.getToken (true))
              .withFileToUpload ("mp3", juce::File (details.uploadFile), "audio/mp3");

    juce::File artworkFile;
    if (details.artwork.isValid() || details.useDefaultArtwork)
    {
        // If no artwork file could be written, the file stays empty and the upload goes on without
        // a picture.
        artworkFile = writeTemporaryArtwork (prepareArtwork (details, maxArtworkWidth, maxArtworkHeight));
        if (artworkFile != juce::File())
            url = url.withFileToUpload ("picture", artworkFile, "image/*");
    }

    const auto answer = request (url, &MixcloudUploadTask::uploadProgressCallback, static_cast<UploadTask*> (this), {},
                                 "application/x-www-form-urlencoded", "POST", true, false);
    readAnswer (answer, result);
    // Comes after the request, which reads the audio and the artwork from these files.
    removeTemporaryFiles (details, artworkFile);
    return result;
}
} // namespace remote_media
