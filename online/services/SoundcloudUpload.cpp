/*
 * Turns filled-in details into one track upload and reads the service's answer. A run converts the
 * recording if needed, builds the request with optional artwork, sends it and parses the answer
 * into the task's result. That result then decides whether the track list follows as comments,
 * since their address needs the new track's id. Temporary files are removed at the end whether or
 * not anything was sent.
 */
#include "online/services/SoundcloudUpload.h"

#include "foundation/core/GuardedJson.h"
#include "online/auth/AuthInfo.h"
#include "online/auth/SoundcloudAuth.h"
#include "online/net/HttpRequests.h"
#include "online/net/RequestURL.h"

namespace remote_media
{
SoundcloudUploadDetails::SoundcloudUploadDetails (const UploadDetails& other) : UploadDetails (other)
{
    // Plain shared details fail this cast and keep the defaults: no tags, an empty sharing and the
    // track list posted.
    if (auto* soundcloud = dynamic_cast<const SoundcloudUploadDetails*> (&other))
    {
        soundcloudTags = soundcloud->soundcloudTags;
        sharing = soundcloud->sharing;
        postTracklist = soundcloud->postTracklist;
    }
}

namespace
{
/** Whether the answer's "error" says the upload failed. A text counts too (the service
    answers errors as plain texts as well as objects), unless it is empty or "false". */
bool isSetError (const juce::var& value)
{
    // A missing "error" key reads as a void value, which is the normal case for a successful
    // answer.
    if (value.isVoid() || value.isUndefined())
        return false;
    if (value.isString())
        return value.toString().isNotEmpty() && ! value.toString().equalsIgnoreCase ("false");
    if (value.isArray())
        return value.size() > 0;
    // Numbers, booleans and objects end here: 0 and false mean no error, while 404 or an object
    // means one.
    return (bool) value;
}
} // namespace

void SoundcloudUploadResult::parse (const juce::String& answer)
{
    // An answer that is not a JSON object has no fields to find, so it passes the error test and
    // ends in the branch for a missing link or id.
    const auto json = core::GuardedJson::parse (answer).value;
    const auto failure = json["error"];

    if (isSetError (failure))
    {
        error = true;
        // Looking up a key in a text gives a void value, so message and code are empty for a
        // plain-text error. For example, {"error": "too large"} ends with the message "too large"
        // and an empty code.
        message = failure["message"].toString();
        code = failure["code"].toString();
        // A plain-text error carries its reason as the text itself.
        if (message.isEmpty() && failure.isString())
            message = failure.toString();
        return;
    }

    const auto permalink = json["permalink_url"].toString();
    // A numeric id becomes text here, so 293 is kept as "293" and can be put into the comments
    // address.
    const auto trackIdText = json["id"].toString();
    if (permalink.isEmpty() || trackIdText.isEmpty())
    {
        error = true;
        message = juce::translate ("Upload failled");
        return;
    }

    error = false;
    links.set ("View", permalink);
    imageURL = json["artwork_url"].toString();
    trackId = trackIdText;
    id = trackIdText;
}

SoundcloudUploadTask::SoundcloudUploadTask (const SoundcloudServiceInfos& infos, AuthInfo& tokenToUse)
    : token (tokenToUse), apiHost (infos.apiHost)
{
}

juce::String SoundcloudUploadTask::tagListOf (const SoundcloudUploadDetails& details)
{
    // Tags "live" and "house" with the fixed tag "x=y" give "live house x=y"; without form tags
    // the value starts with the blank.
    return details.soundcloudTags.joinIntoString (" ") + " " + details.fixedTags.joinIntoString (" ");
}

SoundcloudUploadResult& SoundcloudUploadTask::run (const SoundcloudUploadDetails& details, ServiceTask* task)
{
    begin (task);
    juce::File artworkFile;

    // A failed conversion skips both the upload and the comments, but still reaches the cleanup
    // below.
    if (convert (details, {}, transcodeProgressCallback, result))
    {
        // The token goes in the body with the other parameters, never in the address.
        auto url = RequestURL (apiHost + "/tracks.json")
                       .withParameter ("oauth_token", token.getToken (true))
                       .withParameter ("track[title]", details.title)
                       .withParameter ("track[description]", details.description)
                       .withParameter ("track[sharing]", details.sharing)
                       .withParameter ("track[tag_list]", tagListOf (details))
                       .withParameter ("track[genre]", "mix")
                       .withParameter ("track[track_type]", "recording")
                       .withFileToUpload ("track[asset_data]", juce::File (details.uploadFile), "audio/*");

        if (details.artwork.isValid() || details.useDefaultArtwork)
        {
            artworkFile = writeTemporaryArtwork (prepareArtwork (details, maxArtworkWidth, maxArtworkHeight));
            // A default File means there is no picture on disk; the track is then sent without
            // artwork.
            if (artworkFile != juce::File())
                url = url.withFileToUpload ("track[artwork_data]", artworkFile, "image/png");
        }

        // The cast to the base comes before the pointer is passed as the callback's context,
        // because an untyped pointer must be turned back into exactly the type it was made from.
        const auto answer = request (url, uploadProgressCallback, static_cast<UploadTask*> (this), {},
                                     "application/x-www-form-urlencoded", "POST", true, false);
        readAnswer (answer, result);

        // Comments need the new track's id: never posted to "/tracks//comments".
        if (details.postTracklist && ! result.error && result.trackId.isNotEmpty())
            postTrackList (details);
    }

    // This has to wait until the request is over, because the upload reads these files.
    // artworkFile is declared outside the block so that it can be cleaned up here on either path.
    removeTemporaryFiles (details, artworkFile);
    return result;
}

void SoundcloudUploadTask::postTrackList (const SoundcloudUploadDetails& details)
{
    const auto address = apiHost + "/tracks/" + result.trackId + "/comments";
    // Entries are sent one after another, each as its own request, so a long list prolongs the
    // run. An entry starting at 1:30 is sent with the timestamp "90000", in milliseconds.
    for (const auto& entry : details.trackList)
    {
        auto url = RequestURL (address)
                       .withParameter ("oauth_token", token.getToken (true))
                       .withParameter ("comment[body]", entry.artist + " - " + entry.title)
                       .withParameter ("comment[timestamp]", juce::String (entry.startTimeMs));
        // The answers are not read: a failed comment changes neither the others nor the result.
        requestText (url, {}, {}, true, true);
    }
}
} // namespace remote_media
