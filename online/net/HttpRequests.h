#pragma once

#include "online/net/RequestURL.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace remote_media
{
/** The connection time-out of every request and upload, in milliseconds. */
constexpr int connectionTimeoutMs = 5000;
/** The most redirects any request follows. */
constexpr int maximumRedirects = 5;
/** The largest answer read as text; a longer one counts as no answer. */
constexpr juce::int64 maximumTextAnswerBytes = 8 * 1024 * 1024;

/** Stream kinds of `openStream`. */
enum StreamKind
{
    plainStream = 0,
    seekableStream = 1
};

/** Whether an address may be requested at all: https, or http to a loopback host (the
    tests' local servers). Every helper below refuses any other address, and every
    redirect it follows is checked the same way. */
bool isAllowedAddress (const juce::String& address);

/** JUCE's progress callback of an upload: bytes sent, total bytes; false stops it. */
using UploadProgressCallback = bool (*) (void* context, int bytesSent, int totalBytes);

/** Opens a GET stream on `url` with the retry policy (0: one attempt; 1: two, 1 ms apart;
    2: up to five, pauses 200 ms doubling; 3: up to five, pauses growing by 400 ms; the
    pauses of 2 and 3 stop once they add up to 5000 ms). `kind` 1 gives a
    `SeekableWebInputStream`; any other kind than 0 and 1 gives nothing. `statusCode` and
    `responseHeaders` may be null. The caller owns the stream. Blocks; any thread but the
    message thread. */
std::unique_ptr<juce::InputStream> openStream (const juce::URL& url, int kind, int retryPolicy, const juce::String& extraHeaders,
                                               int* statusCode = nullptr, juce::StringPairArray* responseHeaders = nullptr);

/** The whole answer of a GET (or, with `usePost`, a POST with the parameters as a form
    body); empty when no answer came. Blocks. */
juce::String readText (const RequestURL& url, bool usePost);

/** Sends the request with the given options and returns the whole answer, or empty. */
juce::String requestText (RequestURL& url, const juce::String& extraHeaders, const juce::String& contentType,
                          bool usePost, bool parametersInBody);

/** The general form: a POST or a PUT when `method` is exactly "POST" or "PUT", otherwise a GET. The
    callback (may be null) is told of the body's progress and can stop the transfer.
    `responseHeaders` may be null. Returns the whole answer, or empty. */
juce::String request (RequestURL& url, UploadProgressCallback progressCallback, void* context, const juce::String& extraHeaders,
                      const juce::String& contentType, const juce::String& method, bool parametersInBody, bool forceMultipart,
                      juce::StringPairArray* responseHeaders = nullptr);

/** `requestText` read as JSON: a void var when the answer is empty or not JSON. */
juce::var requestJSON (RequestURL& url, const juce::String& extraHeaders, const juce::String& contentType, bool usePost,
                       bool parametersInBody);

/** Downloads a GET answer into `file`: true only for a 2xx answer whose whole announced
    length arrived. The bytes go to a temporary sibling renamed over `file` at the end, so
    `file` never holds a partial answer and keeps its old content on failure. */
bool downloadToFile (const juce::URL& url, const juce::File& file);

/** Replaces the pause between `openStream`'s attempts (milliseconds), so that tests see the
    pauses without waiting them out; an empty function restores the real sleep. */
void setRetryPauseForTesting (std::function<void (int milliseconds)> pause);
} // namespace remote_media
