#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace kelt
{
/** Fetches one http or https resource into a file in a folder, on the caller's
    thread, and can continue a partial file with a range request, e.g.
        kelt::Download download (this);
        download.setDestinationFolder (folder);
        download.setURL (juce::URL ("https://example.com/packs/drums.zip"));
        if (download.run (true) == kelt::Download::finished) importPack (download.getTargetFile());

    The file is named after the URL's last path segment and always lands inside
    the destination folder: a name that would leave it is refused. While the
    bytes arrive they go to a sibling with partialSuffix appended, which is
    renamed to the final name only once the whole resource is there, so the
    final name never holds a partial or mixed-up file. A resume appends only
    to a 206 reply whose Content-Range starts at the partial file's size; a
    reply that ignores the range is refused and its partial file removed, so
    that the next run starts from 0.

    Owned by its user; run blocks, so call it off the message thread. The
    owner's operations are called on the thread that runs it. */
class Download
{
public:
    /** Told about one download's progress and asked, between blocks, whether to stop. */
    class DownloadOwner
    {
    public:
        virtual ~DownloadOwner() = default;
        /** True when the download must stop now. */
        virtual bool shouldStopDownload (Download& download) = 0;
        /** Called after each block when the final size is known; fraction from 0 to 1. */
        virtual void downloadProgress (Download& download, double fraction) = 0;
    };

    enum Result
    {
        notRun = 0,
        failed = 1,
        finished = 2
    };

    static constexpr int blockSize = 32768;
    static constexpr int maxRedirects = 5;
    static constexpr const char* partialSuffix = ".part";

    explicit Download (DownloadOwner* owner);
    virtual ~Download();

    void setDestinationFolder (const juce::File& folder) { destinationFolder = folder; }
    void setURL (const juce::URL& newURL) { url = newURL; }
    void setTimeout (int milliseconds) { timeoutMs = milliseconds; }

    /** The final file of the last run (empty when its name was refused). */
    juce::File getTargetFile() const { return targetFile; }
    /** Where the last run wrote its bytes before the final rename. */
    juce::File getPartialFile() const;

    /** Performs the download; failed (1) or finished (2). With resume on, a
        partial file of an earlier run is continued where it stopped. */
    int run (bool resume);

    /** The file name the URL gives (its last segment, escapes decoded), or an
        empty string when that name is empty, ".", ".." or holds a separator. */
    static juce::String fileNameFromURL (const juce::URL& url);

protected:
    /** Room left on the volume that holds the file; replaced by tests. */
    virtual int64_t getBytesFreeOnVolume (const juce::File& file) const;

private:
    enum class Ending
    {
        complete,
        cancelled,
        quitting,
        error
    };

    struct Reply
    {
        int64_t bodyLength = -1; // -1: the server gave none
        int64_t finalSize = -1;  // the whole file's size when known
        bool acceptable = false;
    };

    Reply checkReply (juce::WebInputStream& stream, int64_t startOffset) const;
    Ending transfer (juce::WebInputStream& stream, juce::FileOutputStream& output, int64_t startOffset, const Reply& reply);
    bool ownerWantsStop();

    DownloadOwner* owner;
    int result = notRun;
    juce::File destinationFolder;
    juce::File targetFile;
    juce::URL url;
    int timeoutMs = 5000;
    juce::HeapBlock<char> buffer;

    JUCE_DECLARE_NON_COPYABLE (Download)
};
} // namespace kelt
