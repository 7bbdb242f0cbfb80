/*
 * Sends a converted recording to Dailymotion and turns the service's JSON answers into an upload
 * result. A run converts first, then makes four requests in a fixed order: ask for an upload
 * address, send the file there, make a video from the returned file address, and set that video's
 * metadata. Each of the first three answers supplies the value the next request is built from, so
 * a missing one ends the run with a failure written straight into the shared result. Both progress
 * callbacks reach the task through an untyped pointer and answer false once it is cancelled.
 */
#include "online/services/DailymotionUpload.h"

#include "foundation/core/GuardedJson.h"
#include "online/auth/AuthInfo.h"
#include "online/auth/DailymotionAuth.h"
#include "online/net/HttpRequests.h"

namespace remote_media
{
namespace
{
juce::var readJson (const juce::String& answer)
{
    return core::GuardedJson::parse (answer).value;
}
} // namespace

void DailymotionUploadResult::parse (const juce::String& answer)
{
    const auto json = readJson (answer);
    // Indexing a JUCE var that holds no object gives a void value, so an answer that is not a JSON
    // object passes both error checks and fails below for its missing id.
    const auto failure = json["error"];
    if (failure.isObject())
    {
        error = true;
        message = failure["message"].toString();
        code = failure["code"].toString();
        return;
    }
    // A plain error text (or true) is as much a failure as the service's error object.
    if ((failure.isString() && failure.toString().isNotEmpty()) || (failure.isBool() && static_cast<bool> (failure)))
    {
        error = true;
        // A separate "message" wins over the error text: {"error":"denied"} gives "denied", but
        // with "message":"Try later" beside it the result says "Try later".
        message = json.hasProperty ("message") ? json["message"].toString() : failure.toString();
        code = json["code"].toString();
        return;
    }

    const auto videoId = json["id"].toString();
    if (videoId.isEmpty())
    {
        error = true;
        message = juce::translate ("Upload failled");
        return;
    }
    error = false;
    id = videoId;
    links.set ("View", json["url"].toString());
    imageURL = json["thumbnail_url"].toString();
}

DailymotionUploadTask::DailymotionUploadTask (const DailymotionServiceInfos& infos, AuthInfo& tokenToUse)
    : token (tokenToUse), apiHost (infos.apiHost)
{
}

bool DailymotionUploadTask::transcodeProgressCallback (void* task, int64_t position, int64_t length)
{
    auto& upload = *static_cast<UploadTask*> (task);
    // Converted before dividing, since whole-number division would stay at 0 until the end: 30 of
    // 120 gives 0.25. An unknown length reports 0.
    upload.setProgress (length > 0 ? static_cast<double> (position) / static_cast<double> (length) : 0.0);
    upload.setStatus (juce::translate ("transcoding"));
    return ! upload.isCancelled();
}

bool DailymotionUploadTask::uploadProgressCallback (void* task, int bytesSent, int totalBytes)
{
    auto& upload = *static_cast<UploadTask*> (task);
    upload.setProgress (totalBytes > 0 ? static_cast<double> (bytesSent) / static_cast<double> (totalBytes) : 0.0);
    upload.setStatus ({});
    return ! upload.isCancelled();
}

juce::String DailymotionUploadTask::tagsParameterOf (const UploadDetails& details)
{
    // User tags "a" and "b" with the fixed tag "c" give "a,b,c"; without user tags the result is
    // just "c", with no leading comma.
    auto tags = details.userTags.joinIntoString (",");
    if (! details.userTags.isEmpty())
        tags << ",";
    return tags + details.fixedTags.joinIntoString (",");
}

bool DailymotionUploadTask::isUsableUploadAddress (const juce::String& address)
{
    return address.isNotEmpty() && isAllowedAddress (address);
}

bool DailymotionUploadTask::isOnHost (const juce::String& address, const juce::String& host)
{
    const juce::URL a (address), h (host);
    // Scheme, domain and port must all match, so the same domain on another port counts as a
    // different host and gets no token. The last test keeps two addresses without a domain from
    // matching as equal empty strings.
    return a.getScheme().equalsIgnoreCase (h.getScheme()) && a.getDomain().equalsIgnoreCase (h.getDomain())
           && a.getPort() == h.getPort() && a.getDomain().isNotEmpty();
}

void DailymotionUploadTask::failStep (const juce::String& message)
{
    result.error = true;
    // The steps see only a missing value, whatever its cause, so cancellation is told apart here.
    // It replaces the step's message only when the run has a service task.
    result.message = isCancelled() && getServiceTask() != nullptr ? juce::translate ("Upload has been cancelled.") : message;
}

DailymotionUploadResult& DailymotionUploadTask::run (const DailymotionUploadDetails& details, ServiceTask* serviceTask)
{
    begin (serviceTask);
    // Starts clean, so an id, link or message from an earlier run cannot show up in this one.
    result = DailymotionUploadResult();

    if (! convert (details, details.getTrackList(), &DailymotionUploadTask::transcodeProgressCallback, result))
    {
        removeTemporaryFiles (details, {});
        return result;
    }

    // The callbacks cast their void pointer back to UploadTask*, which is valid only if the
    // pointer was made from that same type; passing the derived pointer directly would break this
    // rule.
    auto* context = static_cast<UploadTask*> (this);
    const auto callback = &DailymotionUploadTask::uploadProgressCallback;
    const juce::String octets ("application/octet-stream");
    const auto header = "Authorization: OAuth " + token.getToken (true);
    juce::StringPairArray responseHeaders;

    // Each step needs a value from the one before: a missing one ends the run, so nothing
    // is ever sent to an address built without it.
    const auto finish = [&] (const juce::String& message) -> DailymotionUploadResult&
    {
        failStep (message);
        removeTemporaryFiles (details, {});
        return result;
    };

    RequestURL askAddress (apiHost + "/file/upload");
    const auto uploadAddress = readJson (request (askAddress, callback, context, header, octets, "GET", false, false, &responseHeaders))
                                   ["upload_url"]
                                       .toString();
    // Checked before the file request is even built, so the recording leaves only for an address
    // that is both present and allowed.
    if (! isUsableUploadAddress (uploadAddress))
        return finish (juce::translate ("Dailymotion gave no address to send the recording to."));

    responseHeaders.clear();
    // The token goes only to the configured API host; an upload address elsewhere is
    // signed by the service and gets the file alone.
    auto sendFile = RequestURL (uploadAddress).withFileToUpload ("file", juce::File (details.uploadFile), "video/*");
    const auto fileAddress = readJson (request (sendFile, callback, context, isOnHost (uploadAddress, apiHost) ? header : juce::String(),
                                                octets, "POST", false, true, &responseHeaders))["url"]
                                 .toString();
    if (fileAddress.isEmpty())
        return finish (juce::translate ("Dailymotion did not take the recording."));

    responseHeaders.clear();
    // The file is not sent again: this request passes only the address at which the service
    // already holds it.
    auto makeVideo = RequestURL (apiHost + "/videos").withParameter ("url", fileAddress);
    const auto videoId = readJson (request (makeVideo, callback, context, header, octets, "POST", false, false, &responseHeaders))["id"]
                             .toString();
    if (videoId.isEmpty())
        return finish (juce::translate ("Dailymotion did not make a video of the recording."));

    responseHeaders.clear();
    // The id becomes part of the path, so it is escaped: "a/b" is sent as "a%2Fb" and cannot point
    // the request at another address. Any privacy other than "private", including the empty
    // default, is sent as "false".
    auto describe = RequestURL (apiHost + "/video/" + juce::URL::addEscapeChars (videoId, false))
                        .withParameter ("title", details.title)
                        .withParameter ("description", details.description)
                        .withParameter ("tags", tagsParameterOf (details))
                        .withParameter ("private", details.privacy == "private" ? "true" : "false")
                        .withParameter ("channel", details.channel)
                        .withParameter ("published", "true")
                        .withParameter ("fields", "url,thumbnail_url");
    readAnswer (request (describe, callback, context, header, octets, "POST", false, false, &responseHeaders), result);
    removeTemporaryFiles (details, {});
    return result;
}
} // namespace remote_media
