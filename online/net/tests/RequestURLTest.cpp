/*
 * Checks how a `RequestURL` and a method become the address, header lines and body of a request.
 * Small tests cover the parsing of queries and the copying of options; a table of `BuildCase`
 * entries then runs through one parameterised test that compares the output of `buildRequest` byte
 * for byte. The last tests cover what the table cannot state as fixed text: the length of the
 * built body, binary files, random boundaries and unreadable files. Nothing here is sent over a
 * network.
 */
#include "online/net/RequestURL.h"

#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace remote_media
{
namespace
{
// Gives the UTF-8 bytes without a terminating null, so the null never counts as part of an upload.
juce::MemoryBlock bytesOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// The size is passed on because the block has no terminating null to stop at.
juce::String textOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize());
}

TEST (RequestURLTest, AQueryInTheAddressBecomesParametersAndTheOptionsStartAtTheirDefaults)
{
    // `%20` is decoded on the way in, and `flag`, which has no equals sign, becomes a parameter
    // with an empty value.
    const RequestURL url ("https://api.example.com/tracks?title=Set%20one&flag");
    EXPECT_EQ (url.getAddress(), "https://api.example.com/tracks");
    EXPECT_EQ (url.getParameterNames(), juce::StringArray ({ "title", "flag" }));
    EXPECT_EQ (url.getParameterValues(), juce::StringArray ({ "Set one", "" }));
    // With this default a POST writes its parameters into the body, and even a single upload
    // becomes multipart. Cases that want a raw file body must therefore turn it off.
    EXPECT_TRUE (url.parametersInBody);
    EXPECT_TRUE (url.contentType.isEmpty());
    EXPECT_FALSE (url.forceMultipart);

    auto changed = url.withParameter ("x", "1");
    changed.parametersInBody = false;
    const auto copy = changed;
    EXPECT_FALSE (copy.parametersInBody) << "a copy keeps the options";
    EXPECT_EQ (url.getParameterNames().size(), 2) << "the with-functions leave the original alone";
}

TEST (RequestURLTest, AJuceURLGivesItsAddressParametersAndPostData)
{
    // The two kinds of data stay apart: the parameter shows in `toString`, while the post data is
    // reachable only through `getPOSTData`.
    const RequestURL url (juce::URL ("https://h.example/p").withParameter ("a", "1").withPOSTData ("raw"));
    EXPECT_EQ (url.toString(), "https://h.example/p?a=1");
    EXPECT_EQ (textOf (url.getPOSTData()), "raw");
}

TEST (RequestURLTest, AnEmptyQueryOrAnEmptyPieceAddsNoParameter)
{
    for (auto* address : { "https://h.example/token?", "https://h.example/token?&", "https://h.example/token?a=1&&b=" })
    {
        // A parameter is added after the odd query so that a leftover empty piece would show up in
        // front of it. The third address should give `a=1&b&code=c`: the empty piece between the
        // ampersands is dropped, and `b` with its empty value is written as its name alone.
        const auto url = RequestURL (juce::String (address)).withParameter ("code", "c");
        BuiltRequest built;
        ASSERT_TRUE (buildRequest (url, "POST", {}, built));
        const auto body = textOf (built.body);
        EXPECT_FALSE (body.startsWith ("=") || body.contains ("&=")) << address << " -> " << body;
        EXPECT_TRUE (body.endsWith ("code=c")) << address;
    }
    const RequestURL named ("https://h.example/p?a=1&&b=");
    EXPECT_EQ (named.getParameterNames(), juce::StringArray ({ "a", "b" }));
}

/** One request to build and what must come out, byte for byte. */
struct BuildCase
{
    // Also becomes the last part of the test's name, so it must be unique and hold only letters,
    // digits and underscores, as GoogleTest demands.
    const char* name;
    // A function rather than a finished URL, because the file to upload exists only while the test
    // body runs, long after the table was made.
    std::function<RequestURL (const juce::File& file)> make;
    juce::String method, extraHeaders;
    // `{len}` in `headers` stands for the byte count of `body` and is filled in by the test, so a
    // case can change its body without a recount.
    juce::String address, headers, body;
};

// GoogleTest finds this through the argument's namespace and shows the case name in its messages;
// without it, it would print the raw bytes of the struct.
void PrintTo (const BuildCase& c, std::ostream* os)
{
    *os << c.name;
}

class RequestBuildTest : public ::testing::TestWithParam<BuildCase>
{
};

TEST_P (RequestBuildTest, BuildsTheAddressHeadersAndBodyExactly)
{
    quelbrane_testing::TempFolder temp;
    const auto file = temp.file ("take.ogg");
    // Seven bytes, so a case that sends this file raw ends up with `Content-length: 7`.
    ASSERT_TRUE (file.replaceWithText ("OGGDATA"));

    const auto& c = GetParam();
    BuiltRequest built;
    // The fixed boundary makes multipart output predictable; without that argument it would differ
    // on each build.
    ASSERT_TRUE (buildRequest (c.make (file), c.method, c.extraHeaders, built, "B0UND"));
    // POST and PUT pass through unchanged, and another method, such as the DELETE of one case,
    // must come out as GET.
    EXPECT_EQ (built.method, c.method == "POST" || c.method == "PUT" ? c.method : "GET");
    EXPECT_EQ (built.address, c.address);
    // The stated length is the expected body's own byte count.
    EXPECT_EQ (built.headers, c.headers.replace ("{len}", juce::String ((int) c.body.getNumBytesAsUTF8())));
    EXPECT_EQ (textOf (built.body), c.body);
}

// The ampersand in the title must be written as `%26`, or it would split the value into two
// parameters. The empty `flag` checks that no equals sign follows a name without a value. The case
// functions can use this without a capture because it has static storage.
const RequestURL base = RequestURL ("https://api.example.com/tracks").withParameter ("title", "Set one & two").withParameter ("flag", "");

// The cases go from plain queries through form posts and raw files to multipart. The function at
// the end turns each case's `name` into its test name.
INSTANTIATE_TEST_SUITE_P (
    Cases, RequestBuildTest,
    ::testing::Values (
        BuildCase { "GetWritesTheQueryWithAnEmptyValueAsItsNameAlone", [] (const juce::File&) { return base; }, "GET", "",
                    "https://api.example.com/tracks?title=Set%20one%20%26%20two&flag", "", "" },
        BuildCase { "OtherMethodsAreSentAsAGet", [] (const juce::File&) { return base; }, "DELETE", "X-One: 1",
                    "https://api.example.com/tracks?title=Set%20one%20%26%20two&flag", "X-One: 1\r\n", "" },
        BuildCase { "PutCarriesItsFileAloneAsABody",
                    [] (const juce::File& file)
                    {
                        // `id=7` is parsed out of the address and must be put back there: the body
                        // of this PUT holds the file alone.
                        auto url = RequestURL ("https://up.example/s?id=7").withFileToUpload ("file", file, "video/*");
                        url.parametersInBody = false;
                        return url;
                    },
                    "PUT", "", "https://up.example/s?id=7", "Content-Type: video/*\r\nContent-length: {len}\r\n", "OGGDATA" },
        BuildCase { "FormPostHasNoQueryAndTheDefaultContentType", [] (const juce::File&) { return base; }, "POST", "",
                    "https://api.example.com/tracks",
                    "Content-Type: application/x-www-form-urlencoded\r\nContent-length: {len}\r\n", "title=Set%20one%20%26%20two&flag" },
        BuildCase { "FormPostAppendsThePostDataToTheParameters",
                    [] (const juce::File&) { return RequestURL ("https://h.example/p").withParameter ("a", "1").withPOSTData ("&b=2"); },
                    "POST", "", "https://h.example/p", "Content-Type: application/x-www-form-urlencoded\r\nContent-length: {len}\r\n", "a=1&b=2" },
        BuildCase { "PostWithParametersInTheAddressSendsOnlyThePostDataWithItsContentType",
                    [] (const juce::File&)
                    {
                        auto url = RequestURL ("https://h.example/p").withParameter ("a", "1").withPOSTData ("{\"x\":1}");
                        // Moves `a=1` into the address, which leaves the seven bytes of JSON as
                        // the whole body. With the default, the parameters would be written in
                        // front of the JSON, as in the form post case above.
                        url.parametersInBody = false;
                        // Takes the place of the form type that a POST without files gets
                        // otherwise.
                        url.contentType = "application/json";
                        return url;
                    },
                    "POST", "Authorization: Bearer T\r\n", "https://h.example/p?a=1",
                    "Authorization: Bearer T\r\nContent-Type: application/json\r\nContent-length: {len}\r\n", "{\"x\":1}" },
        BuildCase { "TheCallersContentTypeInAnyLetterCaseStopsASecondOne",
                    [] (const juce::File&) { return RequestURL ("https://h.example/p").withPOSTData ("text"); }, "POST",
                    "content-TYPE: text/plain", "https://h.example/p", "content-TYPE: text/plain\r\nContent-length: {len}\r\n", "text" },
        BuildCase { "OneFileAloneIsSentRawWithItsTypeAndTheParametersInTheQuery",
                    [] (const juce::File& file)
                    {
                        auto url = RequestURL ("https://h.example/up").withParameter ("a", "1").withFileToUpload ("track", file, "audio/ogg");
                        // A raw body needs three things at once: one upload, parameters outside
                        // the body and no forced multipart. The type given with the file then
                        // becomes the request's own Content-Type.
                        url.parametersInBody = false;
                        return url;
                    },
                    "POST", "", "https://h.example/up?a=1", "Content-Type: audio/ogg\r\nContent-length: {len}\r\n", "OGGDATA" },
        BuildCase { "ARawFileUnderTheCallersContentTypeGetsNoSecond",
                    [] (const juce::File& file)
                    {
                        // The file's `audio/ogg` must give way to the caller's `video/webm`, since
                        // a request should carry one Content-Type only.
                        auto url = RequestURL ("https://h.example/up").withFileToUpload ("track", file, "audio/ogg");
                        url.parametersInBody = false;
                        return url;
                    },
                    "POST", "Content-Type: video/webm\r\n", "https://h.example/up", "Content-Type: video/webm\r\nContent-length: {len}\r\n",
                    "OGGDATA" },
        BuildCase { "ForcedMultipartLeavesTheParametersInTheQuery",
                    [] (const juce::File& file)
                    {
                        auto url = RequestURL ("https://h.example/up").withParameter ("a", "1").withFileToUpload ("track", file, "audio/ogg");
                        url.parametersInBody = false;
                        // Wraps a single file that would otherwise go out raw. The parameter stays
                        // in the query and gets no part of its own, because `parametersInBody` is
                        // off.
                        url.forceMultipart = true;
                        return url;
                    },
                    "POST", "", "https://h.example/up?a=1", "Content-Type: multipart/form-data; boundary=B0UND\r\nContent-length: {len}\r\n",
                    "--B0UND\r\nContent-Disposition: form-data; name=\"track\"; filename=\"take.ogg\"\r\nContent-Type: audio/ogg\r\n"
                    "Content-Transfer-Encoding: binary\r\n\r\nOGGDATA\r\n--B0UND--\r\n" },
        BuildCase { "MultipartWithParametersInTheBodyPutsEachBeforeTheFiles",
                    [] (const juce::File&)
                    {
                        // Both options keep their defaults, so parameters in the body are enough
                        // to make this multipart. Each parameter is a part of its own, in the
                        // order added, and the empty `tags` still gets one with nothing between
                        // its line breaks. The upload has no type, so its part has no Content-Type
                        // line.
                        return RequestURL ("https://h.example/up")
                            .withParameter ("title", "Set one")
                            .withParameter ("tags", "")
                            .withDataToUpload ("art", "a.png", bytesOf ("PNG"), {});
                    },
                    "POST", "", "https://h.example/up", "Content-Type: multipart/form-data; boundary=B0UND\r\nContent-length: {len}\r\n",
                    "--B0UND\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nSet one\r\n--B0UND"
                    "\r\nContent-Disposition: form-data; name=\"tags\"\r\n\r\n\r\n--B0UND"
                    "\r\nContent-Disposition: form-data; name=\"art\"; filename=\"a.png\"\r\n"
                    "Content-Transfer-Encoding: binary\r\n\r\nPNG\r\n--B0UND--\r\n" },
        BuildCase { "TwoFilesAreMultipartEvenWithoutTheOptions",
                    [] (const juce::File& file)
                    {
                        // Two uploads cannot share one raw body, so multipart is used although it
                        // is not forced. The parts follow the order in which the uploads were
                        // added, and the parameter still goes to the query.
                        auto url = RequestURL ("https://h.example/up")
                                       .withParameter ("a", "1")
                                       .withFileToUpload ("one", file, "audio/ogg")
                                       .withDataToUpload ("two", "b.txt", bytesOf ("B"), "text/plain");
                        url.parametersInBody = false;
                        return url;
                    },
                    "POST", "", "https://h.example/up?a=1", "Content-Type: multipart/form-data; boundary=B0UND\r\nContent-length: {len}\r\n",
                    "--B0UND\r\nContent-Disposition: form-data; name=\"one\"; filename=\"take.ogg\"\r\nContent-Type: audio/ogg\r\n"
                    "Content-Transfer-Encoding: binary\r\n\r\nOGGDATA\r\n--B0UND"
                    "\r\nContent-Disposition: form-data; name=\"two\"; filename=\"b.txt\"\r\nContent-Type: text/plain\r\n"
                    "Content-Transfer-Encoding: binary\r\n\r\nB\r\n--B0UND--\r\n" }),
    [] (const ::testing::TestParamInfo<BuildCase>& info) { return std::string (info.param.name); });

TEST (RequestURLTest, TheContentLengthCountsTheBodysBytes)
{
    // Every case above states its length; here it is checked against the body itself.
    for (auto& c : { RequestURL ("https://h.example/p").withParameter ("é", "ü"), RequestURL ("https://h.example/p").withPOSTData ("x") })
    {
        BuiltRequest built;
        ASSERT_TRUE (buildRequest (c, "POST", {}, built));
        // The line break belongs to the search text: without it, an expected length of 1 would
        // also be found in a header that says 10.
        EXPECT_TRUE (built.headers.contains ("Content-length: " + juce::String ((int) built.body.getSize()) + "\r\n")) << built.headers;
    }
}

TEST (RequestURLTest, ARawFileBodyIsExactlyTheFilesBytesEvenWhenBinary)
{
    quelbrane_testing::TempFolder temp;
    juce::MemoryBlock data;
    // Makes 4000 bytes that text handling would damage: a null, which ends a C string, a line
    // break, and 0xff, which is never valid in UTF-8. The length 4 is given because the literal
    // starts with a null.
    for (int i = 0; i < 1000; ++i)
        data.append ("\0\r\n\xff", 4);
    const auto file = temp.file ("take.webm");
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
    auto url = RequestURL ("https://h.example/up").withFileToUpload ("video", file, "video/webm");
    url.parametersInBody = false;
    BuiltRequest built;
    ASSERT_TRUE (buildRequest (url, "POST", {}, built));
    // Compared as blocks, since a conversion to text would stop at the first null. Multipart adds
    // a line break after a file, and a raw body must not.
    EXPECT_EQ (built.body, data) << "no line break after the file";
}

TEST (RequestURLTest, WithoutABoundaryEachMultipartGetsARandomHexadecimalOne)
{
    const auto url = RequestURL ("https://h.example/up").withDataToUpload ("f", "f.bin", bytesOf ("x"), {});
    BuiltRequest first, second;
    ASSERT_TRUE (buildRequest (url, "POST", {}, first));
    ASSERT_TRUE (buildRequest (url, "POST", {}, second));
    // Cut out of the header so that the body can be checked against the very same boundary, which
    // the receiver relies on to split the parts.
    const auto boundary = first.headers.fromFirstOccurrenceOf ("boundary=", false, false).upToFirstOccurrenceOf ("\r\n", false, false);
    EXPECT_TRUE (boundary.isNotEmpty() && boundary.length() <= 16 && boundary.containsOnly ("0123456789abcdef")) << boundary;
    EXPECT_TRUE (textOf (first.body).startsWith ("--" + boundary + "\r\n"));
    // The closing boundary has two more dashes at its end, which tells the receiver that no part
    // follows.
    EXPECT_TRUE (textOf (first.body).endsWith ("--" + boundary + "--\r\n"));
    EXPECT_NE (first.headers, second.headers);
}

TEST (RequestURLTest, AFileThatCannotBeReadBuildsNothing)
{
    quelbrane_testing::TempFolder temp;
    // The file is read for a raw body as well as for a multipart one, so a failed read must be
    // reported on both paths.
    for (bool multipart : { false, true })
    {
        // `missing.ogg` is only a path here; nothing writes the file.
        auto url = RequestURL ("https://h.example/up").withFileToUpload ("track", temp.file ("missing.ogg"), "audio/ogg");
        url.parametersInBody = false;
        url.forceMultipart = multipart;
        BuiltRequest built;
        EXPECT_FALSE (buildRequest (url, "POST", {}, built)) << multipart;
    }
}
} // namespace
} // namespace remote_media
