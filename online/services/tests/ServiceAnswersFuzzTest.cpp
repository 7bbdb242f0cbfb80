/*
 * Feeds broken and randomly damaged answers to the answer readers of five upload services and
 * checks the state each reader ends in. A table pairs a name for the messages with a factory, so
 * every answer meets a new reader and nothing carries over from an earlier parse. The first test
 * expects the error flag for fixed bad answers. The second damages valid answers and accepts
 * either an error or a result that holds both an id and a link.
 */
#include "online/services/DailymotionUpload.h"
#include "online/services/FacebookUpload.h"
#include "online/services/MixcloudUpload.h"
#include "online/services/SoundcloudUpload.h"
#include "online/services/YoutubeUpload.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace remote_media
{
namespace
{
/** Every service's answer reader, fresh for each answer. */
std::vector<std::pair<const char*, std::function<std::unique_ptr<UploadResult>()>>> answerReaders()
{
    return {
        { "SoundCloud", [] { return std::make_unique<SoundcloudUploadResult>(); } },
        { "YouTube", [] { return std::make_unique<YoutubeUploadResult> (false, "https://www.youtube.example"); } },
        { "Mixcloud", [] { return std::make_unique<MixcloudUploadResult> ("https://www.mixcloud.example"); } },
        { "Dailymotion", [] { return std::make_unique<DailymotionUploadResult>(); } },
        { "Facebook", [] { return std::make_unique<FacebookUploadResult> ("https://www.facebook.example"); } },
    };
}

TEST (ServiceAnswers, BadAnswersAreFailuresWithoutACrash)
{
    // A parser that recursed once per level without a limit could run out of stack here, which
    // would end the whole test program instead of failing one check.
    const juce::String nested = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);
    const juce::String deepObject = juce::String::repeatedString ("{\"a\":", 50000) + "1" + juce::String::repeatedString ("}", 50000);
    // The entries that are well-formed JSON matter as much as the cut-off ones: an id next to an
    // "error" still has to count as a failure, and so does a "success" without a "key".
    const juce::String bad[] = {
        "", "[", "{", "null", "true", "0", "\"text\"", "[]", "{}", "{\"id\": \"\"}", "{\"id\": null}",
        "{\"id\": 1e99999999}", "{\"id\": \"x\", \"error\": \"denied\"}", nested, deepObject,
        juce::String::fromUTF8 ("\xff\xfe\x00\x01", 4), "{\"id\": \"x\"", "{\"result\": {\"success\": true}}",
    };
    for (auto& [name, make] : answerReaders())
        for (auto& answer : bad)
        {
            auto result = make();
            result->parse (answer);
            EXPECT_TRUE (result->error) << name << " took as a success: " << answer.substring (0, 60);
        }
}

TEST (ServiceAnswers, MutatedAnswersNeverSucceedWithoutAnId)
{
    const juce::String valid[] = {
        R"({"id": 123, "permalink_url": "https://s.example/t", "artwork_url": "https://s.example/a.jpg"})",
        R"({"id": "abc", "snippet": {"thumbnails": {"default": {"url": "https://y.example/t.jpg"}}}})",
        R"({"result": {"success": true, "key": "/u/mix/"}})",
        R"({"id": "x7", "url": "https://d.example/v", "thumbnail_url": "https://d.example/t.jpg"})",
    };
    // The fixed seed gives the same sequence of edits on each run, so a failing text turns up
    // again.
    juce::Random random (58);
    for (int round = 0; round < 3000; ++round)
    {
        auto text = valid[random.nextInt ((int) std::size (valid))];
        // Makes 1 to 6 edits: a start value of 3 runs the body with 2, 1 and 0.
        for (int edits = random.nextInt (6) + 1; --edits >= 0;)
        {
            // The position may equal the length, so an insertion can also append; a deletion there
            // changes nothing.
            const int at = random.nextInt (text.length() + 1);
            switch (random.nextInt (3))
            {
                case 0: text = text.substring (0, at) + text.substring (at + 1); break;
                // 32 plus 0 to 94 stays within printable ASCII, 32 to 126.
                case 1: text = text.substring (0, at) + juce::String::charToString ((juce::juce_wchar) (32 + random.nextInt (95))) + text.substring (at); break;
                default: text = text.substring (0, at) + "[{\"error\":" + text.substring (at); break;
            }
        }
        for (auto& [name, make] : answerReaders())
        {
            auto result = make();
            result->parse (text);
            // An edit inside a link, for instance, can leave a usable answer, so success is
            // allowed here but never without an id and a link.
            if (! result->error)
                EXPECT_TRUE (result->id.isNotEmpty() && result->links.size() > 0) << name << ": " << text;
        }
    }
}
} // namespace
} // namespace remote_media
