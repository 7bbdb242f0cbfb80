#pragma once

#include "foundation/core/RefCounted.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace remote_media
{
class Service;

/** One entry of a remote listing: a folder to browse further or a track to stream.
    A plain value; it keeps the service that listed it alive. */
struct RemoteItem
{
    uint8_t kind = 1;
    core::Ref<Service> service;
    juce::String uri;       // tracks: "remote-track://" + service name + "/id/" + id; empty for folders
    juce::String path;      // folders: the address to browse; tracks: parent address + "/" + id
    juce::String streamUri; // what `getStreamURL` takes; empty for folders
    juce::String title;
    bool hasTracks = false;
    bool hasFolders = false;
    juce::NamedValueSet properties;
};

/** What a service's `browse` answers: the entries in the order they were appended, and
    the count and offset of the page asked for. */
struct RemoteListing
{
    juce::Array<RemoteItem> items;
    juce::String text;
    int count = 0;
    int offset = 0;
};
} // namespace remote_media
