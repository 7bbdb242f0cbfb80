#include "online/services/YoutubeUpload.h"

#include "foundation/core/GuardedJson.h"
#include "online/auth/AuthInfo.h"
#include "online/auth/GoogleAuth.h"
#include "online/net/HttpRequests.h"

namespace remote_media
{
namespace
{
/** A JSON string literal. JUCE's own escaper writes "\a", which JSON does not have, so
    control characters are written as \u escapes here and everything else as it is. */
juce::String youtubeJsonText (const juce::String& text)
{
    juce::String out ("\"");
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        switch (c)
        {
            case '"': out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\b': out << "\\b"; break;
            case '\f': out << "\\f"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '\t': out << "\\t"; break;
            default:
                if (c < 0x20)
                    out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                else
                    out += c;
        }
    }
    return out << "\"";
}

/** One list of tags as a run of the array: an empty list still writes one empty text. */
juce::String youtubeTagRun (const juce::StringArray& tags)
{
    if (tags.isEmpty())
        return youtubeJsonText ({});
    juce::StringArray items;
    for (auto& tag : tags)
        items.add (youtubeJsonText (tag));
    return items.joinIntoString (",");
}

/** An "error" member that means an error: an object, true, a non-zero number or a
    non-empty text. The service's own answers carry an object; a text is an error too. */
bool youtubeAnswerIsError (const juce::var& error)
{
    if (error.isVoid() || error.isUndefined())
        return false;
    if (error.isString())
        return error.toString().isNotEmpty() && error.toString() != "false";
    return error.isObject() || error.isArray() || static_cast<bool> (error);
}

/** A response header's value, the name compared ignoring case; empty when absent. */
juce::String youtubeHeaderValue (const juce::StringPairArray& headers, const juce::String& name)
{
    for (int i = 0; i < headers.size(); ++i)
        if (headers.getAllKeys()[i].equalsIgnoreCase (name))
            return headers.getAllValues()[i].trim();
    return {};
}
} // namespace

juce::String writeYoutubeMetadata (const YoutubeUploadDetails& details)
{
    juce::String json;
    json << "{" << youtubeJsonText ("snippet") << ": {" << youtubeJsonText ("title") << ": " << youtubeJsonText (details.title) << ","
         << youtubeJsonText ("description") << ": " << youtubeJsonText (details.description) << "," << youtubeJsonText ("tags") << ": ["
         << youtubeTagRun (details.userTags) << "," << youtubeTagRun (details.fixedTags) << "]," << youtubeJsonText ("categoryId") << ": "
         << juce::String (details.categoryId) << "}," << youtubeJsonText ("status") << ": {" << youtubeJsonText ("privacyStatus") << ": "
         << youtubeJsonText (details.privacyStatus) << "}}";
    return json;
}

void YoutubeUploadResult::parse (const juce::String& answer)
{
    const auto json = core::GuardedJson::parse (answer).value;
    const auto errorValue = json["error"];
    if (youtubeAnswerIsError (errorValue))
    {
        error = true;
        const auto& source = errorValue.isObject() ? errorValue : json;
        message = source["message"].toString();
        code = source["code"].toString();
        if (message.isEmpty() && errorValue.isString())
            message = errorValue.toString();
        return;
    }

    // An answer without the video's id names no video: it was not uploaded.
    const auto videoId = json["id"].toString();
    if (videoId.isEmpty())
    {
        error = true;
        message = juce::translate ("Upload failled");
        return;
    }

    error = false;
    id = videoId;
    links.set ("Watch", juce::URL (webHost + "/watch").withParameter ("v", videoId).toString (true));
    imageURL = json["snippet"]["thumbnails"]["default"]["url"].toString();
}

YoutubeUploadTask::YoutubeUploadTask (const YoutubeServiceInfos& infos, AuthInfo& tokenToUse)
    : result (false, infos.webHost), token (&tokenToUse), apiHost (infos.apiHost)
{
}

bool YoutubeUploadTask::isUploadAddressOnHost (const juce::String& location, const juce::String& host)
{
    if (! isAllowedAddress (location))
        return false;
    const juce::URL target (location), api (host);
    return target.getScheme() == api.getScheme() && target.getDomain().equalsIgnoreCase (api.getDomain())
           && target.getPort() == api.getPort();
}

juce::String YoutubeUploadTask::sendRequest (RequestURL url, const juce::String& extraHeaders, const juce::String& contentType,
                                             const juce::String& method, bool parametersInBody, juce::StringPairArray& responseHeaders)
{
    responseHeaders.clear();
    return request (url, uploadProgressCallback, static_cast<UploadTask*> (this), extraHeaders,
                    contentType.isEmpty() ? juce::String ("application/x-www-form-urlencoded") : contentType, method,
                    parametersInBody, false, &responseHeaders);
}

YoutubeUploadResult& YoutubeUploadTask::run (const YoutubeUploadDetails& details, ServiceTask* task)
{
    begin (task);
    if (! convert (details, details.getTrackList(), transcodeProgressCallback, result))
    {
        removeTemporaryFiles (details, {});
        return result;
    }

    // Read once: both requests go out with the same token.
    const auto authorization = "Authorization: Bearer " + token->getToken (true);
    juce::StringPairArray responseHeaders (true);

    auto metadata = RequestURL (apiHost + "/upload/youtube/v3/videos")
                        .withParameter ("uploadType", "resumable")
                        .withParameter ("part", "snippet,status")
                        .withPOSTData (writeYoutubeMetadata (details));
    sendRequest (metadata, authorization, "application/json", "POST", false, responseHeaders);

    const auto location = youtubeHeaderValue (responseHeaders, "Location");
    // The session's address gets the token and the file: only one on the API host.
    if (location.isNotEmpty() && isUploadAddressOnHost (location, apiHost))
    {
        const auto file = juce::File::isAbsolutePath (details.uploadFile) ? juce::File (details.uploadFile) : juce::File();
        auto upload = RequestURL (location).withFileToUpload ("file", file, "video/*");
        readAnswer (sendRequest (upload, authorization, "application/octet-stream", "PUT", false, responseHeaders), result);
    }
    else
    {
        result.error = true;
        result.message = juce::translate ("Informations upload failled.") + "\n" + youtubeHeaderValue (responseHeaders, "message");
    }

    removeTemporaryFiles (details, {});
    return result;
}
} // namespace remote_media
