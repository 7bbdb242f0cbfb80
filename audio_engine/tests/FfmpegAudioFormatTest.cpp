/*
 * Checks which files FfmpegAudioFormat claims by name, what it reads from streams and HTTP
 * addresses, and what it must turn down. Media is made at run time: a tone is written as WAV, then
 * encoded by ffmpeg or served by a WebMediaTestServer, and the decoded audio is compared with the
 * tone's frequency or with a JUCE decode of the same file. The web tests register a route before
 * they open its address, and some count the server's requests to show how often it was contacted.
 */
#include "audio_engine/ffmpegutils/FfmpegAudioFormat.h"
#include "audio_engine/tests/TestSupport.h"
#include "audio_engine/tests/WebMediaTestServer.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
using ffmpegutils::FfmpegAudioFormat;
using web_media_test::WebMediaTestServer;

/** A stereo 16-bit WAV of a 441 Hz tone; 16-bit samples survive a WAV decode exactly. */
juce::File ffmpegFormatToneWav (const juce::File& file, int numSamples)
{
    const auto tone = vorx::fixtures::makeTone (441.0, 0.5f, 44100.0, numSamples);
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void; after a failed
    // write the caller still gets the file and goes on.
    EXPECT_TRUE (vorx::fixtures::writeWithJuce (file, "wav", tone, 44100.0));
    return file;
}

struct FfmpegHandlesCase
{
    const char* name;
    bool handled;
};

TEST (FfmpegAudioFormat, ClaimsCompressedAudioAndVideoFilesSoOtherAudioGoesToItsOwnFormat)
{
    // The upper-case rows pin that the extension match ignores case; the last two rows cover an
    // unrelated extension and a name without one.
    const FfmpegHandlesCase cases[] = {
        { "clip.mp4", true },    { "clip.MOV", true },    { "clip.webm", true },  { "clip.mkv", true },    { "clip.avi", true },
        { "clip.m4v", true },    { "clip.mpeg", true },   { "clip.vob", true },   { "clip.gif", true },    { "loop.mp3", true },
        { "loop.m4a", true },    { "loop.aac", true },    { "loop.ac3", true },   { "loop.wma", true },    { "loop.mp2", true },
        { "loop.wav", false },   { "loop.flac", false },  { "loop.ogg", false },  { "loop.aif", false },   { "clip.ogv", false },
        { "clip.3gp", false },   { "notes.txt", false },  { "noextension", false },
    };
    FfmpegAudioFormat format;
    // None of these paths is created, so the answer has to come from the name alone.
    for (const auto& c : cases)
        EXPECT_EQ (format.canHandleFile (juce::File ("/media/" + juce::String (c.name))), c.handled) << c.name;
}

TEST (FfmpegAudioFormat, ReadsTheAudioTrackOfAVideoFile)
{
    if (! vorx::fixtures::ffmpegAvailable())
        GTEST_SKIP() << "no ffmpeg to make the video";
    quelbrane_testing::TempFolder temp;
    const auto wav = ffmpegFormatToneWav (temp.file ("tone.wav"), 44100);
    const auto video = temp.file ("clip.webm");
    // Input 0 is the tone and input 1 a generated red picture, so the maps take the video from 1
    // and the sound from 0. The picture lasts one second, like the 44100 samples of the tone.
    ASSERT_TRUE (vorx::fixtures::encodeWithFfmpeg (wav, video, "-f lavfi -i color=c=red:s=32x32:r=25:d=1 -map 1:v -map 0:a -c:v libvpx -c:a libvorbis"));

    FfmpegAudioFormat format;
    ASSERT_TRUE (format.canHandleFile (video));
    // The true tells the format to delete the stream if opening fails; on success the reader owns
    // it.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (video.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getFormatName(), FfmpegAudioFormat::formatName);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->numChannels, 2u);
    // Vorbis codes in blocks, so the length may be off by up to 2048 samples, about 46 ms.
    EXPECT_NEAR (static_cast<double> (reader->lengthInSamples), 44100.0, 2048.0);
    // Starting at 4096 stays clear of the codec's first blocks, and 16384 samples hold about 163
    // periods of the tone (100 samples each).
    const auto audio = vorx::fixtures::readAll (*reader, 4096, 16384);
    EXPECT_NEAR (vorx::fixtures::estimateFrequency (audio.getReadPointer (0), audio.getNumSamples(), 44100.0), 441.0, 5.0);
}

TEST (FfmpegAudioFormat, GivesNoReaderForWhatIsNoMediaAndKeepsTheStreamWhenAsked)
{
    quelbrane_testing::TempFolder temp;
    const auto junk = temp.file ("junk.mp4");
    junk.replaceWithText ("this is not a media file at all, only words");
    FfmpegAudioFormat format;
    // Kept in a smart pointer because the false below leaves the stream with the caller when
    // opening fails.
    auto stream = junk.createInputStream();
    EXPECT_EQ (format.createReaderFor (stream.get(), false), nullptr);
    // Still ours and still readable.
    stream->setPosition (0);
    EXPECT_EQ (stream->readString(), "this is not a media file at all, only words");
    EXPECT_EQ (format.createReaderFor (nullptr, true), nullptr);
    // Nobody else holds this stream, so the format has to delete it when it finds no media.
    EXPECT_EQ (format.createReaderFor (junk.createInputStream().release(), true), nullptr);
}

struct FfmpegWebAddressCase
{
    const char* address;
    bool web;
};

TEST (FfmpegAudioFormat, OnlyHttpAndHttpsAddressesWithAHostAreWebMedia)
{
    const FfmpegWebAddressCase cases[] = {
        { "http://example.com/a.mp3", true },
        { "HTTPS://example.com/stream", true },
        { "https://127.0.0.1:8080/x.wav", true },
        { "ftp://example.com/a.mp3", false },
        { "file:///etc/passwd", false },
        { "data:audio/wav;base64,UklGRg==", false },
        { "www.example.com/a.mp3", false },
        { "example.com", false },
        { "http://", false },
        { "http:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "/home/user/Music/a.wav", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ffmpegutils::isWebMediaAddress (c.address), c.web) << c.address;
}

TEST (FfmpegAudioFormat, ReadsMediaServedOverHttpSampleForSample)
{
    quelbrane_testing::TempFolder temp;
    const auto wav = ffmpegFormatToneWav (temp.file ("tone.wav"), 30000);
    WebMediaTestServer server;
    server.serveFile ("/tone.wav", wav);
    server.serve ("/moved", { 302, {}, "/tone.wav", false });

    // The reference is JUCE's own decode of the same file, so a difference can only come from the
    // transfer or from the ffmpeg decode.
    std::unique_ptr<juce::AudioFormatReader> local (juce::WavAudioFormat().createReaderFor (wav.createInputStream().release(), true));
    ASSERT_NE (local, nullptr);
    const auto expected = vorx::fixtures::readAll (*local, 0, 30000);

    for (const auto* path : { "/tone.wav", "/moved" })
    {
        FfmpegAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderForAddress (server.address (path), { 5000 }));
        ASSERT_NE (reader, nullptr) << path;
        EXPECT_EQ (reader->lengthInSamples, 30000) << path;
        EXPECT_EQ (reader->numChannels, 2u);
        // Backwards after the end: the stream keeps what it received.
        const auto tail = vorx::fixtures::readAll (*reader, 20000, 10000);
        const auto all = vorx::fixtures::readAll (*reader, 0, 30000);
        for (int c = 0; c < 2; ++c)
        {
            // A step of 7 shares no factor with the tone's period of 100 samples, so the checks
            // still visit every phase of the wave. The tolerance is about three steps of a 16-bit
            // sample.
            for (int i = 0; i < 30000; i += 7)
                ASSERT_NEAR (all.getSample (c, i), expected.getSample (c, i), 1.0e-4f) << path << " sample " << i;
            for (int i = 0; i < 10000; i += 7)
                ASSERT_NEAR (tail.getSample (c, i), expected.getSample (c, 20000 + i), 1.0e-4f) << path << " sample " << i;
        }
    }
}

struct FfmpegWebRefusalCase
{
    const char* label;
    WebMediaTestServer::Route route;
};

TEST (FfmpegAudioFormat, RefusesFailuresAndRedirectsToOtherSchemes)
{
    quelbrane_testing::TempFolder temp;
    // A real, decodable WAV: if the redirect to it were followed, a reader would come and the test
    // would fail.
    const auto secret = temp.file ("secret.wav");
    ffmpegFormatToneWav (secret, 4410);
    WebMediaTestServer server;
    const FfmpegWebRefusalCase cases[] = {
        { "not found", { 404, "missing", {}, false } },
        { "server error", { 500, "broken", {}, false } },
        { "redirect to a file", { 302, {}, "file://" + secret.getFullPathName(), false } },
        { "redirect to ftp", { 301, {}, "ftp://127.0.0.1/secret.wav", false } },
        { "redirect without a target", { 302, {}, {}, false } },
        { "not media", { 200, "plain words, no audio in them", {}, false } },
    };
    FfmpegAudioFormat format;
    for (const auto& c : cases)
    {
        server.serve ("/case", c.route);
        EXPECT_EQ (format.createReaderForAddress (server.address ("/case"), { 5000 }), nullptr) << c.label;
    }
    server.serve ("/loop", { 302, {}, "/loop", false });
    EXPECT_EQ (format.createReaderForAddress (server.address ("/loop"), { 5000, 3 }), nullptr);
    // Six cases cost one request each. The loop costs four: the first request and the three
    // redirects its options allow.
    EXPECT_EQ (server.getRequestCount(), 6 + 4);
    EXPECT_EQ (format.createReaderForAddress ("file://" + secret.getFullPathName()), nullptr);
}

TEST (FfmpegAudioFormat, AServerThatNeverAnswersEndsInTheTimeOut)
{
    WebMediaTestServer server;
    server.serve ("/stall", { 200, {}, {}, true });
    FfmpegAudioFormat format;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (format.createReaderForAddress (server.address ("/stall"), { 1000 }), nullptr);
    // The transfer library counts the time-out in whole seconds; anything near the default
    // (10 s) or unbounded would mean the option was lost.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 8000.0);
}

TEST (FfmpegAudioFormat, AWebStreamSeeksBackWithinWhatItReceivedAndStopsAtItsLimit)
{
    WebMediaTestServer server;
    std::string body (200000, '\0');
    // The pattern repeats only every 251 bytes, so a read from a wrong place shows. Byte 10 is 70,
    // and byte 120000 is 840000 % 251 = 154.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char> (i * 7 % 251);
    server.serve ("/bytes", { 200, body, {}, false });

    // The options are a time-out of 5000 ms, no redirects and a limit of 150000 bytes, which is
    // less than the 200000 served.
    auto stream = ffmpegutils::openWebMediaStream (server.address ("/bytes"), { 5000, 0, 150000 });
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->getTotalLength(), 150000);
    // Going far forward first makes the later seek to 10 a step back over bytes that have already
    // arrived.
    ASSERT_TRUE (stream->setPosition (120000));
    EXPECT_EQ (stream->readByte(), body[120000]);
    ASSERT_TRUE (stream->setPosition (10));
    char got[4] {};
    EXPECT_EQ (stream->read (got, 4), 4);
    EXPECT_EQ (std::string (got, 4), body.substr (10, 4));
    EXPECT_FALSE (stream->setPosition (150001));
    // One byte is left before the limit, so a read of four gives one and the stream is exhausted.
    ASSERT_TRUE (stream->setPosition (149999));
    EXPECT_EQ (stream->read (got, 4), 1);
    EXPECT_TRUE (stream->isExhausted());
    // A single request shows that seeking back used the kept bytes instead of asking the server
    // again.
    EXPECT_EQ (server.getRequestCount(), 1);
}
} // namespace
