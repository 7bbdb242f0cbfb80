#include "online/services/YoutubeLookup.h"

#include "foundation/core/GuardedJson.h"

namespace remote_media
{
namespace
{
/** A query string's names and values, decoded; the first of a repeated name counts. */
struct QueryText
{
    // The text has no address of its own, so a dummy one is put in front to let juce::URL split
    // and decode it. Nothing is requested from that host.
    explicit QueryText (const juce::String& query) : url ("http://query.invalid/?" + query) {}

    juce::String operator[] (const juce::String& name) const
    {
        const auto index = url.getParameterNames().indexOf (name);
        return index >= 0 ? url.getParameterValues()[index] : juce::String();
    }

    const juce::URL url;
};
} // namespace

YoutubeLookup::YoutubeLookup (Service& s, const YoutubeServiceInfos& i) : service (s), infos (i) {}

RemoteListing YoutubeLookup::browse (const juce::String& path)
{
    RemoteListing listing;
    // Only an https page is taken; its address is never requested, only its "v" is read.
    if (! path.startsWithIgnoreCase ("https://"))
        return listing;

    const juce::URL page (path);
    const auto index = page.getParameterNames().indexOf ("v");
    const auto videoId = index >= 0 ? page.getParameterValues()[index] : juce::String();

    const auto lookup = RequestURL (infos.feedHost + "/feeds/api/videos/" + juce::URL::addEscapeChars (videoId, false))
                            .withParameter ("fields", "title,author")
                            .withParameter ("alt", "json");
    const auto reply = core::GuardedJson::parse (readText (lookup, false)).value;
    // Looking up a missing key gives a void value, not an error, so an entry without title or
    // author still becomes an item, with those left empty.
    const auto& entry = reply["entry"];
    const auto title = entry["title"]["$t"];
    juce::var author;
    if (auto* authors = entry["author"].getArray(); authors != nullptr && ! authors->isEmpty())
        author = (*authors)[0]["name"]["$t"];

    const auto base = "remote-track://" + service.getName() + "/";
    RemoteItem item;
    item.service = core::Ref<Service> (&service);
    item.uri = base + "id/" + videoId;
    item.path = base + videoId;
    item.streamUri = item.path;
    item.title = title.toString();
    item.properties.set ("artist", author);
    item.properties.set ("title", title);
    listing.items.add (item);
    return listing;
}

juce::URL YoutubeLookup::getStreamURL (const juce::String& trackUri, juce::String&)
{
    const auto videoId = trackUri.substring (juce::String ("remote-track://" + service.getName() + "/").length());
    return juce::URL::createWithoutParsing (lookUpMedia (videoId, {}));
}

juce::String YoutubeLookup::lookUpMedia (const juce::String& videoId, const juce::String& preferredType)
{
    const auto lookup = RequestURL (infos.webHost + "/get_video_info")
                            .withParameter ("video_id", videoId)
                            .withParameter ("el", "vevo")
                            .withParameter ("el", "embedded")
                            .withParameter ("asv", "2")
                            .withParameter ("sts", "15902");
    const QueryText reply (readText (lookup, false));
    if (reply["status"] == "fail")
        return {};

    juce::StringArray entries;
    // A comma between single quotes does not split an entry.
    entries.addTokens (reply["url_encoded_fmt_stream_map"], ",", "'");
    juce::String result;
    for (int i = 0; i < entries.size(); ++i)
    {
        const QueryText entry (entries[i]);
        // The first entry is the fallback and a later one of the preferred type replaces it. With
        // types a, b, c and b preferred, the result is first a's address, then b's, and c leaves
        // it alone. If several match, the last wins.
        if (i == 0 || entry["type"] == preferredType)
            result = juce::URL (entry["url"]).toString (true);
    }
    // A refused address comes back as an empty string, just like a failed lookup, so callers
    // cannot tell the two apart.
    return isAllowedAddress (result) ? result : juce::String();
}
} // namespace remote_media
