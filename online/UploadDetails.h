#pragma once

#include "online/transcode/Metadata.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace remote_media
{
/** What one upload sends: the files, the texts, the artwork, the tags, the track list and
    the windows to show. Copied at every hand-over (the panel, the service's own details,
    the copy an upload runs with). A plain value; each service derives its own. */
class UploadDetails
{
public:
    UploadDetails() = default;
    UploadDetails (const UploadDetails&) = default;
    UploadDetails& operator= (const UploadDetails&) = default;
    virtual ~UploadDetails() = default;

    /** A copy of the track list. */
    transcode::MetadataList getTrackList() const { return trackList; }

    juce::String uploadFile;  // what is sent: the conversion's target when it differs from sourceFile
    juce::String sourceFile;  // the recording the upload starts from
    juce::String title;
    juce::String description;
    juce::Image artwork;      // may be invalid
    bool useDefaultArtwork = false;
    bool showProgressWindow = false;
    bool showResultWindow = false;
    int32_t transcodeOption = 0; // a video target's closing-card seconds
    juce::StringArray userTags;
    juce::StringArray fixedTags;
    transcode::MetadataList trackList;
    int32_t tagLimit = -1;    // the most tags (user and fixed) the service takes; -1: no limit
};

/** What an upload got back: an error with its message and code, or the item's id, picture
    and links. Built failed (ok = false) by every service; its `parse` makes it a success
    only when the service's answer says so. */
class UploadResult
{
public:
    explicit UploadResult (bool ok = false) : error (! ok) {}
    UploadResult (const UploadResult&) = default;
    UploadResult& operator= (const UploadResult&) = default;
    virtual ~UploadResult() = default;

    /** Fills the result from the service's answer; the base does nothing. */
    virtual void parse (const juce::String& answer) { juce::ignoreUnused (answer); }

    bool error = true;
    juce::String message;
    juce::String code;
    juce::String id;
    juce::String extraText;
    juce::String imageURL;
    juce::String successText;
    juce::Image image;
    juce::StringPairArray links { true }; // link text -> address, keys ignoring case
};
} // namespace remote_media
