/*
 * Holds a request as an address, parameters, post data and uploads, and turns it into the method,
 * address, header lines and body bytes that go out. The with... methods leave their object alone
 * and return a changed copy, so calls can be chained. Nothing is escaped and no file is read until
 * buildRequest runs, which sendForText calls before it sends anything. There the method, the
 * parametersInBody and forceMultipart flags and the number of uploads decide where the parameters
 * go and which form the body takes.
 */
#include "online/net/RequestURL.h"

namespace remote_media
{
namespace
{
const char* const crlf = "\r\n";

// Walks the two parallel arrays by index, so names and values must stay the same length. Order and
// repeated names are kept: q = "a&b" followed by an empty flag gives "q=a%26b&flag".
juce::String queryText (const RequestURL& url)
{
    // As JUCE writes parameters: escaped, and a parameter without a value as its name alone.
    juce::String text;
    const auto& names = url.getParameterNames();
    const auto& values = url.getParameterValues();
    for (int i = 0; i < names.size(); ++i)
    {
        if (i > 0)
            text << '&';
        text << juce::URL::addEscapeChars (names[i], true);
        if (values[i].isNotEmpty())
            text << '=' << juce::URL::addEscapeChars (values[i], true);
    }
    return text;
}

void append (juce::MemoryBlock& block, const juce::String& text)
{
    // The length is in UTF-8 bytes, not characters, and leaves out the terminating null, which
    // must not end up in a body.
    block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool readUpload (const RequestURL::Upload& upload, juce::MemoryBlock& bytes)
{
    if (upload.useData)
    {
        bytes = upload.data;
        return true;
    }
    // loadFileAsData appends to the block, so old content has to go first.
    bytes.reset();
    return upload.file.existsAsFile() && upload.file.loadFileAsData (bytes);
}
} // namespace

RequestURL::RequestURL (const juce::String& text)
    : RequestURL (juce::URL (text))
{
}

RequestURL::RequestURL (const juce::URL& url)
    : address (url.toString (false)),
      postData (url.getPostDataAsMemoryBlock())
{
    // An address ending in "?" (or holding "&&") gives JUCE a field without name or value,
    // which would go out as a stray "=".
    for (int i = 0; i < url.getParameterNames().size(); ++i)
    {
        if (url.getParameterNames()[i].isEmpty() && url.getParameterValues()[i].isEmpty())
            continue;
        parameterNames.add (url.getParameterNames()[i]);
        parameterValues.add (url.getParameterValues()[i]);
    }
}

RequestURL RequestURL::withParameter (const juce::String& name, const juce::String& value) const
{
    auto copy = *this;
    copy.parameterNames.add (name);
    copy.parameterValues.add (value);
    return copy;
}

RequestURL RequestURL::withPOSTData (const juce::String& text) const
{
    juce::MemoryBlock bytes;
    append (bytes, text);
    return withPOSTData (bytes);
}

RequestURL RequestURL::withPOSTData (const juce::MemoryBlock& bytes) const
{
    auto copy = *this;
    copy.postData = bytes;
    return copy;
}

RequestURL RequestURL::withFileToUpload (const juce::String& parameterName, const juce::File& file, const juce::String& mimeType) const
{
    auto copy = *this;
    Upload upload;
    upload.parameterName = parameterName;
    upload.fileName = file.getFileName();
    upload.mimeType = mimeType;
    // Only the path is stored. The file is read when the request is built, so it must still exist
    // then, and its content at that moment is what is sent.
    upload.file = file;
    copy.uploads.push_back (std::move (upload));
    return copy;
}

RequestURL RequestURL::withDataToUpload (const juce::String& parameterName, const juce::String& fileName, const juce::MemoryBlock& data,
                                         const juce::String& mimeType) const
{
    auto copy = *this;
    Upload upload;
    upload.parameterName = parameterName;
    upload.fileName = fileName;
    upload.mimeType = mimeType;
    upload.data = data;
    // Tells readUpload to take the bytes from memory instead of looking for a file.
    upload.useData = true;
    copy.uploads.push_back (std::move (upload));
    return copy;
}

juce::String RequestURL::getAddress() const
{
    return address;
}

juce::String RequestURL::toString() const
{
    if (parameterNames.isEmpty())
        return address;
    return address + "?" + queryText (*this);
}

// Returns false only when an upload can't be read; `built` is then half filled and must not be
// sent. For a GET, post data and uploads are ignored and the parameters go into the address
// whatever parametersInBody says.
bool buildRequest (const RequestURL& url, const juce::String& method, const juce::String& extraHeaders, BuiltRequest& built,
                   const juce::String& boundary)
{
    // PUT carries its body as a POST does (a resumable upload's data).
    const bool post = method == "POST" || method == "PUT";
    built = {};
    built.method = post ? method : juce::String ("GET");
    built.address = post && url.parametersInBody ? url.getAddress() : url.toString();
    built.headers = extraHeaders;
    // Ends the caller's last line, so that a header added below starts on a line of its own.
    if (built.headers.isNotEmpty() && ! built.headers.endsWithChar ('\n'))
        built.headers << crlf;
    if (! post)
        return true;

    // The caller's own Content-Type, in any letter case, is the only one sent.
    const bool callerHasContentType = extraHeaders.containsIgnoreCase ("Content-Type");
    auto addContentType = [&] (const juce::String& type)
    {
        if (! callerHasContentType)
            built.headers << "Content-Type: " << type << crlf;
    };

    const auto& uploads = url.getUploads();
    auto& body = built.body;
    // Three body forms: no upload gives form text and post data, a lone upload without parameters
    // in the body goes raw, and everything else is multipart, since each parameter or file then
    // needs a part of its own.
    if (uploads.empty())
    {
        if (url.parametersInBody)
            append (body, queryText (url));
        body.append (url.getPOSTData().getData(), url.getPOSTData().getSize());
        addContentType (url.contentType.isEmpty() ? juce::String ("application/x-www-form-urlencoded") : url.contentType);
    }
    else if (url.forceMultipart || uploads.size() > 1 || url.parametersInBody)
    {
        const auto mark = boundary.isNotEmpty() ? boundary : juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        addContentType ("multipart/form-data; boundary=" + mark);
        // Every part begins with a line break and ends with the next boundary, so the closing "--"
        // completes the last one. With mark "abc" the body runs "--abc", part, "--abc", part,
        // "--abc--".
        append (body, "--" + mark);
        if (url.parametersInBody)
            for (int i = 0; i < url.getParameterNames().size(); ++i)
                append (body, juce::String (crlf) + "Content-Disposition: form-data; name=\"" + url.getParameterNames()[i] + "\"" + crlf + crlf
                                  + url.getParameterValues()[i] + crlf + "--" + mark);
        for (auto& upload : uploads)
        {
            juce::MemoryBlock bytes;
            if (! readUpload (upload, bytes))
                return false;
            juce::String part;
            part << crlf << "Content-Disposition: form-data; name=\"" << upload.parameterName << "\"; filename=\"" << upload.fileName << "\""
                 << crlf;
            if (upload.mimeType.isNotEmpty())
                part << "Content-Type: " << upload.mimeType << crlf;
            part << "Content-Transfer-Encoding: binary" << crlf << crlf;
            append (body, part);
            body.append (bytes.getData(), bytes.getSize());
            append (body, juce::String (crlf) + "--" + mark);
        }
        append (body, juce::String ("--") + crlf);
    }
    else
    {
        // One raw file: the body is exactly its bytes, nothing appended.
        const auto& upload = uploads.front();
        if (! readUpload (upload, body))
            return false;
        addContentType (upload.mimeType.isNotEmpty() ? upload.mimeType : juce::String ("application/octet-stream"));
    }
    // Added last, once the body has its final size in bytes.
    built.headers << "Content-length: " << juce::String ((juce::int64) body.getSize()) << crlf;
    return true;
}
} // namespace remote_media
