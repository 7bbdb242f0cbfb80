/*
 * Publishes a playlist share on Facebook. When there is artwork, it is written to a temporary file
 * and staged first, because the address returned for it goes into the JSON object sent with the
 * Open Graph action. The action's answer then decides the result, which also carries the site host
 * and success picture needed to show a successful share. No media file is involved, and the
 * temporary artwork lives only as long as the run.
 */
#include "online/services/FacebookUpload.h"

#include "foundation/core/GuardedJson.h"
#include "online/auth/AuthInfo.h"
#include "online/auth/FacebookAuth.h"
#include "online/net/HttpRequests.h"

namespace remote_media
{
FacebookUploadResult::FacebookUploadResult (const juce::String& siteAddress, const juce::Image& picture)
    : UploadResult (false), siteHost (siteAddress), successPicture (picture)
{
}

void FacebookUploadResult::parse (const juce::String& answer)
{
    const auto json = core::GuardedJson::parse (answer).value;
    const auto failure = json["error"];
    if (failure.isObject())
    {
        error = true;
        message = failure["message"].toString();
        code = failure["type"].toString();
        return;
    }
    // An error told as text (or as true) is an error too, whatever else the answer holds.
    if ((failure.isString() && failure.toString().isNotEmpty() && failure.toString() != "false")
        || (failure.isBool() && static_cast<bool> (failure)))
    {
        error = true;
        message = json.hasProperty ("message") ? json["message"].toString() : juce::translate ("Upload failled");
        return;
    }

    // Also reached when "error" is an empty text or the text "false", both of which count as no
    // error; the id then decides.
    const auto published = json["id"].toString();
    // Without the action's id there is nothing to link to: no id, no success.
    if (published.isEmpty())
    {
        error = true;
        message = juce::translate ("Upload failled");
        return;
    }

    error = false;
    id = published;
    image = successPicture;
    // The slash is added here, so the host is expected without one at its end: the id "123"
    // becomes the host followed by "/123".
    links.set ("View", siteHost + "/" + published);
}

// The addresses and types are copied as strings, so the run does not go back to the service record
// for them. The token is only referred to and must outlive the task.
FacebookUploadTask::FacebookUploadTask (const FacebookServiceInfos& infos, AuthInfo& tokenToUse)
    : result (infos.siteHost, infos.thirdImage),
      token (tokenToUse),
      stagingURL (infos.getStagingURL()),
      actionURL (infos.getActionURL()),
      actionType (infos.actionType),
      objectType (infos.objectType),
      objectURL (infos.objectURL)
{
}

bool FacebookUploadTask::uploadProgressCallback (void* task, int bytesSent, int totalBytes)
{
    auto& upload = *static_cast<UploadTask*> (task);
    // With no known total the progress stays where it was instead of dropping back to 0.
    if (totalBytes > 0)
        upload.setProgress ((double) bytesSent / (double) totalBytes);
    upload.setStatus ({});
    return ! upload.isCancelled();
}

juce::String FacebookUploadTask::quoted (const juce::String& text)
{
    juce::String out ("\"");
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        // Steps through whole characters, not bytes, so accented letters and other non-ASCII text
        // pass through unchanged.
        const auto c = p.getAndAdvance();
        switch (c)
        {
            case '"': out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '\t': out << "\\t"; break;
            case '\b': out << "\\b"; break;
            case '\f': out << "\\f"; break;
            default:
                if (c < 0x20 || c == 0x7f)
                    out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                else
                    out << juce::String::charToString (c);
        }
    }
    return out + "\"";
}

juce::String FacebookUploadTask::buildObjectText (int trackCount, const juce::String& type, const juce::String& address,
                                                  const juce::String& title, const juce::String& imageURL)
{
    juce::String text;
    // Each value that varies goes through quoted, so a quote or backslash in a title cannot end
    // its string early and change the object around it. Twelve tracks give the description "(12
    // tracks)". The two closing braces at the end finish "og" and then the whole object.
    text << "{\"fb\": {\"explicitly_shared\":" << quoted ("true") << "},";
    text << "\"og\": {\"description\":" << quoted ("(" + juce::String (trackCount) + " tracks)");
    text << ",\"type\": " << quoted (type);
    text << ",\"url\": " << quoted (address);
    text << ",\"title\": " << quoted (title);
    if (imageURL.isNotEmpty())
        text << ",\"image\": {\"url\": " << quoted (imageURL) << "}";
    text << "}}";
    return text;
}

juce::String FacebookUploadTask::stageArtwork (const juce::File& artworkFile)
{
    auto url = RequestURL (stagingURL)
                   .withParameter ("access_token", token.getToken (true))
                   .withFileToUpload ("artwork_data", artworkFile, "image/png");
    const auto answer = request (url, &FacebookUploadTask::uploadProgressCallback, static_cast<UploadTask*> (this), {},
                                 "application/x-www-form-urlencoded", "POST", true, false);
    // An answer without "uri" gives an empty address, and the object text then leaves out "image":
    // failed staging costs the share its picture but does not stop it.
    return core::GuardedJson::parse (answer).value["uri"].toString();
}

FacebookUploadResult& FacebookUploadTask::run (const FacebookUploadDetails& details, ServiceTask* serviceTask)
{
    begin (serviceTask);
    // The reset passes on the host and picture of the old result; a default one would lose both,
    // and the link would be built without its site.
    result = FacebookUploadResult (result.siteHost, result.successPicture);

    // Without its action type the action address would end in "/me/": nothing is sent.
    if (actionType.isEmpty())
    {
        result.message = juce::translate ("Upload failled");
        return result;
    }

    juce::File artworkFile;
    // Without a valid picture the file stays a default File, which later skips both the staging
    // and the deletion.
    const auto picture = prepareArtwork (details, maxArtworkWidth, maxArtworkHeight);
    if (picture.isValid())
        artworkFile = writeTemporaryArtwork (picture);

    juce::String imageURL;
    if (artworkFile.existsAsFile())
        imageURL = stageArtwork (artworkFile);

    juce::String answer;
    // A share stopped during the staging is not published.
    if (! isCancelled() || serviceTask == nullptr)
    {
        // Built only now, since it needs the address from the staging step. Cancellation holds it
        // back only when the run has a service task.
        const auto objectText = buildObjectText (details.trackList.size(), objectType, objectURL, details.title, imageURL);
        auto url = RequestURL (actionURL)
                       .withParameter ("access_token", token.getToken (true))
                       .withParameter ("format", "json")
                       .withParameter ("method", "post")
                       .withParameter ("playlist", objectText)
                       .withParameter ("message", details.description)
                       .withParameter ("fb:explicitly_shared", "true");
        answer = request (url, &FacebookUploadTask::uploadProgressCallback, static_cast<UploadTask*> (this), {},
                          "application/x-www-form-urlencoded", "POST", true, false);
    }
    // After a stopped share the answer is still empty; it has no id, which parsing counts as a
    // failure.
    readAnswer (answer, result);

    // Deleted only after the requests, as the staging request reads the file from disk.
    if (artworkFile != juce::File())
        artworkFile.deleteFile();
    return result;
}
} // namespace remote_media
