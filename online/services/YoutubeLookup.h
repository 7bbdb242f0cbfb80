#pragma once

#include "online/RemoteListing.h"
#include "online/Service.h"
#include "online/auth/GoogleAuth.h"

#include <juce_core/juce_core.h>

namespace remote_media
{
/** YouTube's remote tracks: a watch page address turned into one track entry (through
    the data feed at the endpoint record's `feedHost`), and a track's direct media
    address (through the video information at its `webHost`).

    Refers to the service and its endpoint record, which the service owns; keeps no state
    between calls. Every operation blocks on its request and shows nothing: any thread,
    best not the message thread. Only https addresses are used (loopback http in tests). */
class YoutubeLookup
{
public:
    YoutubeLookup (Service& service, const YoutubeServiceInfos& infos);

    /** One entry for an https watch page address (its parameter "v" is the video id);
        the empty listing for anything else, without a request. */
    RemoteListing browse (const juce::String& path);

    /** The media address of a track's `streamUri`; empty when the lookup gave none.
        `extraHeaders` is left as it is. */
    juce::URL getStreamURL (const juce::String& trackUri, juce::String& extraHeaders);

    /** The media address of the video from its stream map: the first entry, or a later
        one whose "type" is exactly `preferredType`. Empty on a failed lookup, a "fail"
        status, an empty map, or an address that is not https. */
    juce::String lookUpMedia (const juce::String& videoId, const juce::String& preferredType);

private:
    Service& service;
    const YoutubeServiceInfos& infos;
};
} // namespace remote_media
