#include "online/net/HttpRequests.h"

#include "foundation/core/GuardedJson.h"
#include "online/net/SeekableWebInputStream.h"

#include <mutex>

namespace remote_media
{
namespace
{
std::mutex pauseLock;
std::function<void (int)> retryPause;

void pauseBetweenAttempts (int milliseconds)
{
    std::function<void (int)> pause;
    {
        std::lock_guard guard (pauseLock);
        pause = retryPause;
    }
    if (pause != nullptr)
        pause (milliseconds);
    else
        juce::Thread::sleep (milliseconds);
}

struct AddressParts
{
    juce::String scheme, host;
};

AddressParts partsOf (const juce::String& address)
{
    AddressParts parts;
    if (! address.contains ("://"))
        return parts;
    parts.scheme = address.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    auto authority = address.fromFirstOccurrenceOf ("://", false, false);
    for (auto end : { "/", "?", "#" })
        authority = authority.upToFirstOccurrenceOf (end, false, false);
    authority = authority.fromLastOccurrenceOf ("@", false, false);
    if (authority.startsWithChar ('['))
        parts.host = authority.substring (1).upToFirstOccurrenceOf ("]", false, false);
    else
        parts.host = authority.upToFirstOccurrenceOf (":", false, false);
    parts.host = parts.host.toLowerCase();
    return parts;
}

bool isLoopbackHost (const juce::String& host)
{
    return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

/** Where a Location header points, taken relative to the address that answered. */
juce::String resolveLocation (const juce::String& current, const juce::String& location)
{
    if (location.containsIgnoreCase ("://"))
        return location;
    const auto scheme = current.upToFirstOccurrenceOf ("://", false, false);
    if (location.startsWith ("//"))
        return scheme + ":" + location;
    const auto afterScheme = current.fromFirstOccurrenceOf ("://", false, false);
    auto origin = scheme + "://" + afterScheme.upToFirstOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("?", false, false);
    if (location.startsWithChar ('/'))
        return origin + location;
    auto path = afterScheme.fromFirstOccurrenceOf ("/", true, false).upToFirstOccurrenceOf ("?", false, false);
    return origin + path.upToLastOccurrenceOf ("/", true, false) + location;
}

/** Scheme, host and port (the scheme's default when none is written). */
juce::String originOf (const juce::String& address)
{
    const auto parts = partsOf (address);
    auto port = juce::URL (address).getPort();
    if (port == 0)
        port = parts.scheme == "https" ? 443 : 80;
    return parts.scheme + "://" + parts.host + ":" + juce::String (port);
}

/** The header lines without the credentials ("Authorization"). */
juce::String withoutCredentials (const juce::String& headers)
{
    juce::String kept;
    for (auto& line : juce::StringArray::fromLines (headers))
        if (line.isNotEmpty() && ! line.trimStart().startsWithIgnoreCase ("Authorization:"))
            kept << line << "\r\n";
    return kept;
}

/** Hands JUCE's upload progress to the caller's callback. */
struct ProgressRelay : juce::WebInputStream::Listener
{
    ProgressRelay (UploadProgressCallback callbackToUse, void* contextToUse) : callback (callbackToUse), context (contextToUse) {}

    bool postDataSendProgress (juce::WebInputStream&, int bytesSent, int totalBytes) override
    {
        return callback == nullptr || callback (context, bytesSent, totalBytes);
    }

    UploadProgressCallback callback;
    void* context;
};

/** The header lines as JUCE is to send them: without Content-length, which JUCE writes
    itself for every body, and with curl's wait for "100 Continue" turned off. */
juce::String headersForJuce (const BuiltRequest& built)
{
    juce::String lines;
    for (auto& line : juce::StringArray::fromLines (built.headers))
        if (line.isNotEmpty() && ! line.trimStart().startsWithIgnoreCase ("Content-length:"))
            lines << line << "\r\n";
    if (built.method != "GET")
        lines << "Expect:\r\n";
    return lines;
}

struct Exchange
{
    std::unique_ptr<juce::WebInputStream> stream;
    int statusCode = 0;
    juce::StringPairArray responseHeaders;
};

/** Sends the built request, following up to `maximumRedirects` redirects itself so that
    every hop is checked. No stream when the connection failed, an address was refused
    or the progress callback stopped the body. */
Exchange send (BuiltRequest built, UploadProgressCallback progressCallback, void* context)
{
    Exchange result;
    if (! isAllowedAddress (built.address))
        return result;
    for (int hop = 0;; ++hop)
    {
        auto address = juce::URL::createWithoutParsing (built.address);
        const bool post = built.method != "GET";
        if (post)
            address = address.withPOSTData (built.body);
        auto stream = std::make_unique<juce::WebInputStream> (address, post);
        if (built.method == "PUT")
            stream->withCustomRequestCommand ("PUT");
        stream->withExtraHeaders (headersForJuce (built));
        stream->withConnectionTimeout (connectionTimeoutMs);
        stream->withNumRedirectsToFollow (0);
        ProgressRelay relay (progressCallback, context);
        if (! stream->connect (post ? &relay : nullptr) || stream->isError())
            return result;
        const auto status = stream->getStatusCode();
        auto headers = stream->getResponseHeaders();
        const auto location = headers.getValue ("Location", {}).trim();
        const bool redirect = (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) && location.isNotEmpty();
        if (! redirect)
        {
            result.stream = std::move (stream);
            result.statusCode = status;
            result.responseHeaders = headers;
            return result;
        }
        const auto next = resolveLocation (built.address, location);
        const bool leavesHttps = partsOf (built.address).scheme == "https" && partsOf (next).scheme != "https";
        if (hop >= maximumRedirects || leavesHttps || ! isAllowedAddress (next))
            return result;
        // Credentials belong to the host they were sent to: a redirect elsewhere (an API's
        // stream address sending the player on to a media host) goes on without them.
        if (originOf (next) != originOf (built.address))
            built.headers = withoutCredentials (built.headers);
        built.address = next;
        // As browsers do: 303, and 301 or 302 after a POST, go on as a GET without the body.
        if (status == 303 || (built.method == "POST" && (status == 301 || status == 302)))
        {
            built.method = "GET";
            built.body.reset();
            juce::String kept;
            for (auto& line : juce::StringArray::fromLines (built.headers))
                if (line.isNotEmpty() && ! line.startsWithIgnoreCase ("Content-length:") && ! line.startsWithIgnoreCase ("Content-Type:"))
                    kept << line << "\r\n";
            built.headers = kept;
        }
    }
}

/** The whole answer as text, or empty when it is longer than the cap or broke off. */
juce::String readCapped (juce::InputStream& stream)
{
    if (stream.getTotalLength() > maximumTextAnswerBytes)
        return {};
    juce::MemoryOutputStream text;
    // Small reads: the stream fills each one before it returns, and between two of them a
    // thread that is being stopped (a token's, an image loader's) gives the answer up. Much
    // smaller ones cost more than they gain: the stream moves what it holds on every read.
    constexpr int chunk = 4096;
    juce::HeapBlock<char> buffer (chunk);
    for (;;)
    {
        if (juce::Thread::currentThreadShouldExit())
            return {};
        const auto n = stream.read (buffer, chunk);
        if (n <= 0)
            break;
        if (text.getDataSize() + (size_t) n > (size_t) maximumTextAnswerBytes)
            return {};
        text.write (buffer, (size_t) n);
    }
    return text.toString();
}

juce::String sendForText (const RequestURL& url, UploadProgressCallback progressCallback, void* context, const juce::String& extraHeaders,
                          const juce::String& method, juce::StringPairArray* responseHeaders)
{
    BuiltRequest built;
    if (! buildRequest (url, method, extraHeaders, built))
        return {};
    auto exchange = send (std::move (built), progressCallback, context);
    if (exchange.stream == nullptr)
        return {};
    if (responseHeaders != nullptr)
        *responseHeaders = exchange.responseHeaders;
    return readCapped (*exchange.stream);
}

std::unique_ptr<juce::InputStream> openPlain (const juce::URL& url, int retryPolicy, const juce::String& extraHeaders, int* statusCode,
                                              juce::StringPairArray* responseHeaders)
{
    BuiltRequest built;
    built.method = "GET";
    built.address = url.toString (true);
    built.headers = extraHeaders;
    if (built.headers.isNotEmpty() && ! built.headers.endsWithChar ('\n'))
        built.headers << "\r\n";

    const int attempts = retryPolicy == 1 ? 2 : (retryPolicy == 2 || retryPolicy == 3) ? 5 : 1;
    int pause = retryPolicy == 1 ? 1 : retryPolicy == 2 ? 200 : retryPolicy == 3 ? 2 * connectionTimeoutMs / 25 : 0;
    const int step = pause;
    int paused = 0;
    Exchange exchange;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt > 0 && exchange.stream != nullptr)
            break;
        // The stop rule of the growing pauses: once they add up to the time-out, no more tries.
        if (attempt > 0 && retryPolicy >= 2 && paused >= connectionTimeoutMs)
            break;
        exchange = send (built, nullptr, nullptr);
        if (pause > 0)
        {
            pauseBetweenAttempts (pause);
            paused += pause;
            pause = retryPolicy == 2 ? pause * 2 : retryPolicy == 3 ? pause + step : pause;
        }
    }
    if (exchange.stream == nullptr)
        return nullptr;
    if (statusCode != nullptr)
        *statusCode = exchange.statusCode;
    if (responseHeaders != nullptr)
    {
        responseHeaders->clear();
        responseHeaders->addArray (exchange.responseHeaders);
    }
    return std::move (exchange.stream);
}
} // namespace

bool isAllowedAddress (const juce::String& address)
{
    const auto parts = partsOf (address.trim());
    if (parts.host.isEmpty())
        return false;
    if (parts.scheme == "https")
        return true;
    return parts.scheme == "http" && isLoopbackHost (parts.host);
}

void setRetryPauseForTesting (std::function<void (int milliseconds)> pause)
{
    std::lock_guard guard (pauseLock);
    retryPause = std::move (pause);
}

std::unique_ptr<juce::InputStream> openStream (const juce::URL& url, int kind, int retryPolicy, const juce::String& extraHeaders,
                                               int* statusCode, juce::StringPairArray* responseHeaders)
{
    if (kind == plainStream)
        return openPlain (url, retryPolicy, extraHeaders, statusCode, responseHeaders);
    if (kind != seekableStream)
        return nullptr;

    juce::StringPairArray firstHeaders;
    auto stream = std::make_unique<SeekableWebInputStream> (url, extraHeaders, &firstHeaders, retryPolicy);
    // A stream that never connected reads nothing: the caller gets no stream, as for kind 0.
    if (! stream->isConnected())
        return nullptr;
    if (statusCode != nullptr)
        *statusCode = stream->getStatusCode();
    if (responseHeaders != nullptr)
    {
        responseHeaders->clear();
        responseHeaders->addArray (firstHeaders);
    }
    return stream;
}

juce::String readText (const RequestURL& url, bool usePost)
{
    return sendForText (url, nullptr, nullptr, {}, usePost ? "POST" : "GET", nullptr);
}

juce::String requestText (RequestURL& url, const juce::String& extraHeaders, const juce::String& contentType, bool usePost,
                          bool parametersInBody)
{
    url.parametersInBody = parametersInBody;
    url.contentType = contentType;
    url.forceMultipart = false;
    return sendForText (url, nullptr, nullptr, extraHeaders, usePost ? "POST" : "GET", nullptr);
}

juce::String request (RequestURL& url, UploadProgressCallback progressCallback, void* context, const juce::String& extraHeaders,
                      const juce::String& contentType, const juce::String& method, bool parametersInBody, bool forceMultipart,
                      juce::StringPairArray* responseHeaders)
{
    url.parametersInBody = parametersInBody;
    url.contentType = contentType;
    url.forceMultipart = forceMultipart;
    return sendForText (url, progressCallback, context, extraHeaders, method, responseHeaders);
}

juce::var requestJSON (RequestURL& url, const juce::String& extraHeaders, const juce::String& contentType, bool usePost,
                       bool parametersInBody)
{
    const auto text = requestText (url, extraHeaders, contentType, usePost, parametersInBody);
    if (text.isEmpty())
        return {};
    // A service's answer is outside input: screened for size and nesting before it is parsed.
    return core::GuardedJson::parse (text).value;
}

bool downloadToFile (const juce::URL& url, const juce::File& file)
{
    int status = 0;
    auto stream = openStream (url, plainStream, 0, {}, &status, nullptr);
    if (stream == nullptr || status < 200 || status > 299)
        return false;

    // Written beside the file and renamed over it only when whole.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile(), 32768);
        if (! out.openedOk())
            return false;
        constexpr int chunk = 240000;
        juce::HeapBlock<char> buffer (chunk);
        juce::int64 written = 0;
        for (;;)
        {
            const auto n = stream->read (buffer, chunk);
            if (n <= 0)
                break;
            if (! out.write (buffer, (size_t) n))
                return false;
            written += n;
        }
        out.flush();
        const auto announced = stream->getTotalLength();
        auto* web = dynamic_cast<juce::WebInputStream*> (stream.get());
        if (out.getStatus().failed() || (announced >= 0 && written != announced) || (web != nullptr && web->isError()))
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace remote_media
