#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace remote_media
{
/** An address with what a request sends: its parameters, post data, files to upload, and
    the three options that change how the request is built (`parametersInBody`,
    `contentType`, `forceMultipart`). A value type; each "with" returns a changed copy,
        auto url = RequestURL ("https://api.example.com/tracks")
                       .withParameter ("title", "Set one")
                       .withFileToUpload ("track", file, "audio/ogg");
    With the default options a request is built as JUCE builds one from a `juce::URL`.
    Any thread. */
class RequestURL
{
public:
    /** One file (or block of bytes) sent under a form field name. */
    struct Upload
    {
        juce::String parameterName, fileName, mimeType;
        juce::File file;        // read when the request is built, unless `data` is set
        juce::MemoryBlock data; // used instead of `file` when `useData` is true
        bool useData = false;
    };

    RequestURL() = default;
    /** The address as text; a query in it becomes parameters, as `juce::URL` reads it. */
    explicit RequestURL (const juce::String& address);
    explicit RequestURL (const juce::URL& url);

    [[nodiscard]] RequestURL withParameter (const juce::String& name, const juce::String& value) const;
    [[nodiscard]] RequestURL withPOSTData (const juce::String& text) const;
    [[nodiscard]] RequestURL withPOSTData (const juce::MemoryBlock& bytes) const;
    [[nodiscard]] RequestURL withFileToUpload (const juce::String& parameterName, const juce::File& file, const juce::String& mimeType) const;
    [[nodiscard]] RequestURL withDataToUpload (const juce::String& parameterName, const juce::String& fileName,
                                               const juce::MemoryBlock& data, const juce::String& mimeType) const;

    /** The address without its parameters (scheme, host, port and path). */
    juce::String getAddress() const;
    /** The address with the parameters as a query, as a GET sends it. */
    juce::String toString() const;
    const juce::StringArray& getParameterNames() const noexcept { return parameterNames; }
    const juce::StringArray& getParameterValues() const noexcept { return parameterValues; }
    const juce::MemoryBlock& getPOSTData() const noexcept { return postData; }
    const std::vector<Upload>& getUploads() const noexcept { return uploads; }

    // The request options; `requestText` and `request` set them before sending.
    bool parametersInBody = true;
    juce::String contentType; // empty: "application/x-www-form-urlencoded"
    bool forceMultipart = false;

private:
    juce::String address;
    juce::StringArray parameterNames, parameterValues;
    juce::MemoryBlock postData;
    std::vector<Upload> uploads;
};

/** A request as it goes out: the method, the address (with its query when there is
    one), the header lines (each ending in CRLF) and the body bytes. */
struct BuiltRequest
{
    juce::String method;
    juce::String address;
    juce::String headers;
    juce::MemoryBlock body;
};

/** Builds the request that `url` describes with its options, the method ("POST" and
    "PUT" carry a body, anything else is a GET) and the caller's extra header lines. `boundary` is the
    multipart boundary to use (a random 64-bit hexadecimal number when empty). A file that
    cannot be read gives false. */
bool buildRequest (const RequestURL& url, const juce::String& method, const juce::String& extraHeaders,
                   BuiltRequest& built, const juce::String& boundary = {});
} // namespace remote_media
