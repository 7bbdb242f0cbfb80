/*
 * Fetches one web resource into a folder, writing to a partial file beside the target and renaming
 * it once the body is complete. run() derives the file name from the address, settles where to
 * start, connects, lets checkReply judge the answer and lets transfer copy the body; how transfer
 * ends decides whether the partial file is renamed, kept or deleted. On a resume the size of the
 * partial file is the start offset, and the server must continue exactly there. The optional owner
 * is asked along the way whether to stop and is told the progress.
 */
#include "ui_kit/files/Download.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <functional>
#include <limits>

namespace kelt
{
namespace
{
bool isWebScheme (const juce::URL& url)
{
    const auto scheme = url.getScheme();
    return scheme.equalsIgnoreCase ("http") || scheme.equalsIgnoreCase ("https");
}

bool applicationIsQuitting()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->hasStopMessageBeenSent();
}

// Lets the connection go on only while the owner does not ask to stop.
struct OpenProgress : juce::WebInputStream::Listener
{
    explicit OpenProgress (std::function<bool()> keepGoing) : keepGoing (std::move (keepGoing)) {}
    bool postDataSendProgress (juce::WebInputStream&, int, int) override { return keepGoing(); }
    std::function<bool()> keepGoing;
};

struct ContentRange
{
    int64_t first = -1, last = -1, total = -1; // total -1: "*"
};

// "bytes first-last/total"; anything else gives an empty range.
ContentRange parseContentRange (const juce::String& text)
{
    const auto value = text.trim();
    if (! value.startsWithIgnoreCase ("bytes "))
        return {};
    const auto span = value.substring (6).trim();
    const auto first = span.upToFirstOccurrenceOf ("-", false, false).trim();
    const auto last = span.fromFirstOccurrenceOf ("-", false, false).upToFirstOccurrenceOf ("/", false, false).trim();
    const auto total = span.fromFirstOccurrenceOf ("/", false, false).trim();
    if (! first.containsOnly ("0123456789") || ! last.containsOnly ("0123456789") || first.isEmpty() || last.isEmpty())
        return {};
    ContentRange range { first.getLargeIntValue(), last.getLargeIntValue(), -1 };
    if (total != "*")
    {
        if (total.isEmpty() || ! total.containsOnly ("0123456789"))
            return {};
        range.total = total.getLargeIntValue();
    }
    return range;
}
} // namespace

Download::Download (DownloadOwner* o) : owner (o), buffer ((size_t) blockSize)
{
}

Download::~Download() = default;

juce::File Download::getPartialFile() const
{
    return targetFile == juce::File() ? juce::File() : targetFile.getSiblingFile (targetFile.getFileName() + partialSuffix);
}

// An empty result means there is no usable name, and run() then fails before touching the disk.
juce::String Download::fileNameFromURL (const juce::URL& url)
{
    const auto address = url.toString (false);
    const auto name = juce::URL::removeEscapeChars (address.fromLastOccurrenceOf ("/", false, false).replace ("+", " "));
    // Decoded escapes can spell a path ("%2F..", "..%5C"): such a name would leave the folder.
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\"))
        return {};
    return name;
}

int64_t Download::getBytesFreeOnVolume (const juce::File& file) const
{
    return file.getBytesFreeOnVolume();
}

bool Download::ownerWantsStop()
{
    return owner != nullptr && owner->shouldStopDownload (*this);
}

int Download::run (bool resume)
{
    targetFile = juce::File();
    result = failed;
    const auto name = fileNameFromURL (url);
    if (! isWebScheme (url) || name.isEmpty())
        return result;
    const auto candidate = destinationFolder.getChildFile (name);
    if (! candidate.isAChildOf (destinationFolder) || candidate.getParentDirectory() != destinationFolder)
        return result;
    targetFile = candidate;
    const auto partial = getPartialFile();

    int64_t startOffset = 0;
    // An empty partial file gives offset 0, so no Range header is sent and the run is a plain one.
    // Without resume, leftovers under that name are deleted first.
    if (partial.existsAsFile() && resume)
        startOffset = partial.getSize();
    else if (partial.exists() && ! partial.deleteRecursively())
        return result;

    juce::WebInputStream stream (url, false);
    stream.withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (maxRedirects);
    if (startOffset != 0)
        stream.withExtraHeaders ("Range: bytes=" + juce::String (startOffset) + "-");
    OpenProgress openProgress ([this] { return ! ownerWantsStop(); });
    if (ownerWantsStop() || ! stream.connect (&openProgress))
        return result;

    const auto reply = checkReply (stream, startOffset);
    if (! reply.acceptable)
    {
        // A resume answered with anything but the matching range (the whole
        // resource, another range, or no range at all) shows the partial file is
        // no prefix the server will continue: the next run starts from 0.
        const int status = stream.getStatusCode();
        // Other errors, such as 404 or 503, say nothing about the partial file, so it stays for a
        // later attempt.
        if (startOffset != 0 && ((status >= 200 && status < 300) || status == 416))
            partial.deleteFile();
        return result;
    }

    const auto L = reply.bodyLength;
    auto ending = Ending::error;
    bool discard = ! resume;
    // L counts the bytes still to come, not the part already on disk; an unknown length of -1
    // passes this test.
    if (getBytesFreeOnVolume (partial) > L)
    {
        juce::FileOutputStream output (partial, blockSize);
        if (! output.openedOk() || ! output.setPosition (startOffset))
            return result;
        ending = transfer (stream, output, startOffset, reply);
        output.flush();
        // Buffered data may fail to reach the disk as late as the flush, so its status can still
        // turn success into an error.
        if (output.getStatus().failed() && ending == Ending::complete)
            ending = Ending::error;
    }

    const auto expected = reply.finalSize;
    // A known final size must match the file on disk, which covers the resumed part too; a
    // negative one skips that check.
    if (ending == Ending::complete && (expected < 0 || partial.getSize() == expected) && partial.moveFileTo (targetFile))
        return result = finished;

    // Cancelling throws the partial file away even on a resume; after an error or on quitting, a
    // resuming run keeps it.
    if (ending == Ending::cancelled)
        discard = true;
    if (discard)
        partial.deleteFile();
    return result;
}

// Decides whether the body can be placed at startOffset. With 1000 bytes on disk, a 206 with
// "bytes 1000-4999/5000" is accepted: 4000 bytes to come, final size 5000.
Download::Reply Download::checkReply (juce::WebInputStream& stream, int64_t startOffset) const
{
    Reply reply;
    const int status = stream.getStatusCode();
    reply.bodyLength = stream.getTotalLength();
    if (startOffset == 0)
    {
        reply.acceptable = status == 200;
        reply.finalSize = reply.bodyLength;
        return reply;
    }
    if (status != 206)
        return reply;
    // JUCE's curl stream loses the first header line after the status; a server
    // that sends Content-Range first is refused, which costs a restart, never a wrong file.
    const auto range = parseContentRange (stream.getResponseHeaders().getValue ("Content-Range", {}));
    const auto rangeLength = range.last - range.first + 1;
    // An unreadable header leaves first at -1, which cannot equal a start offset above 0, so it is
    // refused here.
    if (range.first != startOffset || range.last < range.first)
        return reply;
    if (reply.bodyLength >= 0 && reply.bodyLength != rangeLength)
        return reply;
    // The range must reach the last byte, 4999 of 5000, since run() makes no second request for
    // the rest.
    if (range.total >= 0 && range.last != range.total - 1)
        return reply;
    reply.bodyLength = rangeLength;
    reply.finalSize = range.total >= 0 ? range.total : startOffset + rangeLength;
    reply.acceptable = true;
    return reply;
}

Download::Ending Download::transfer (juce::WebInputStream& stream, juce::FileOutputStream& output, int64_t startOffset, const Reply& reply)
{
    const auto L = reply.bodyLength;
    int64_t received = 0;
    // Bytes that arrived before a connection failed are still written: they are
    // the resource's own, and a later resume continues after them.
    while (! stream.isExhausted())
    {
        // Reading stops at L bytes even if the server sends more; with an unknown length the end
        // of the stream decides.
        const int64_t remaining = L >= 0 ? L - received : std::numeric_limits<int64_t>::max();
        if (remaining <= 0)
            break;
        const int wanted = (int) std::min<int64_t> (blockSize, remaining);
        const int got = stream.read (buffer.get(), wanted);
        if (got > 0)
        {
            if (! output.write (buffer.get(), (size_t) got))
                return Ending::error;
            received += got;
            // Progress counts the resumed part: 1000 on disk plus 1000 of 4000 received gives 2000
            // / 5000 = 0.4. An unknown or zero final size is skipped, which avoids a division by
            // zero.
            if (owner != nullptr && reply.finalSize > 0)
                owner->downloadProgress (*this, (double) (startOffset + received) / (double) reply.finalSize);
        }
        if (got < 0 || ownerWantsStop())
        {
            // Quitting is asked first, so that closing the program during a resuming run keeps the
            // partial file, where a cancel by the owner deletes it.
            if (applicationIsQuitting())
                return Ending::quitting;
            return got >= 0 && ! stream.isError() ? Ending::cancelled : Ending::error;
        }
        if (got == 0)
            break;
    }

    // A quiet end after too few bytes, say 3000 of 4000, is an error and not a finished file.
    if (stream.isError() || (L >= 0 && received != L))
        return Ending::error;
    return Ending::complete;
}
} // namespace kelt
