/*
 * Feeds plain pictures to VideoEncoderTwVideo and checks the finished file from outside, with
 * ffprobe for size, codec and packet times and with ffmpeg for the colour. The calls go in the
 * order open, encodeFrame, finish, and the file is read only after finish. Other tests break that
 * order, give times that do not increase or open impossible paths, and expect false, in most of
 * them with a message caught from the standard error stream.
 */
#include "online/transcode/VideoEncoder.h"

#include "online/transcode/tests/MediaTools.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

using namespace transcodetests;

namespace
{
/** Encodes frames of one colour at the times given; true when every step succeeded. */
bool encodeStills (transcode::VideoEncoderTwVideo& encoder, int width, int height, juce::Colour colour,
                   const std::vector<int64_t>& times)
{
    juce::Image frame (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    frame.clear (frame.getBounds(), colour);
    // encodeFrame gets a bare pointer and no line stride. A software ARGB image has rows of width
    // times 4 bytes without gaps, 1284 for a width of 321, so the pointer is enough. The view must
    // not outlive the image.
    const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readOnly);
    bool ok = true;
    int index = 0;
    // The call stands before "&& ok", so later frames are still encoded after one fails, while a
    // single failure makes the result false.
    for (const auto time : times)
        ok = encoder.encodeFrame (pixels.data, width, height, time, index++) && ok;
    return ok;
}

struct SizeCase
{
    // The width ffprobe must report, which may be larger than the one given to open.
    int width, height, expectedWidth;
};

class VideoEncoderSizes : public ::testing::TestWithParam<SizeCase>
{
};
} // namespace

// Three stills half a second apart go in; times are given in milliseconds and come back from
// ffprobe in seconds.
TEST_P (VideoEncoderSizes, WritesAVpxWebmGrownToAnEvenAlignedWidth)
{
    quelbrane_testing::TempFolder temp;
    const auto file = temp.file ("stills.webm");
    const auto c = GetParam();

    transcode::VideoEncoderTwVideo encoder;
    ASSERT_TRUE (encoder.open (file, c.width, c.height));
    EXPECT_TRUE (encodeStills (encoder, c.width, c.height, juce::Colours::red, { 0, 500, 1000 }));
    ASSERT_TRUE (encoder.finish());

    const auto probed = probe (file);
    const auto video = streamOfType (probed, "video");
    ASSERT_TRUE (video.isObject());
    EXPECT_EQ (countStreams (probed), 1);
    EXPECT_TRUE (video["codec_name"].toString() == "vp9" || video["codec_name"].toString() == "vp8") << video["codec_name"].toString();
    EXPECT_EQ ((int) video["width"], c.expectedWidth);
    // The exact height is left open: for 241, any even value from 242 up passes.
    EXPECT_EQ ((int) video["height"] % 2, 0);
    EXPECT_GE ((int) video["height"], c.height);
    EXPECT_EQ (video["pix_fmt"].toString(), "yuv420p");
    EXPECT_EQ (video["tags"]["ENCODER"].toString(), "TarnWeld Video newStream") << juce::JSON::toString (video); // Matroska keeps tag names in capitals
    // The encoder's look-ahead holds frames back: all three reach the file only by finish.
    EXPECT_EQ (packetTimes (probed, "video"), (std::vector<double> { 0.0, 0.5, 1.0 }));

    // 0.7 s lies between the stills at 0.5 and 1.0, so this reads the second one while it is held.
    // The size must be the grown one from ffprobe, as frameAt rejects data of any other length.
    const auto decoded = frameAt (file, 0.7, (int) video["width"], (int) video["height"]);
    // The width stays 0 when decoding failed, and at() must not read an empty block.
    ASSERT_GT (decoded.width, 0);
    EXPECT_TRUE (near (decoded.at (decoded.width / 2, decoded.height / 2), juce::Colours::red))
        << decoded.at (decoded.width / 2, decoded.height / 2).toDisplayString (false);
}

// 1920 is kept, 1919 grows to 1920 and 321 to 336; the results are multiples of 16 (120 and 21
// times).
INSTANTIATE_TEST_SUITE_P (Sizes, VideoEncoderSizes,
                          ::testing::Values (SizeCase { 1920, 1080, 1920 }, SizeCase { 1919, 1080, 1920 },
                                             SizeCase { 321, 241, 336 }));

TEST (VideoEncoder, ReplacesALeftoverFileInsteadOfAppending)
{
    quelbrane_testing::TempFolder temp;
    const auto file = temp.file ("stills.webm");
    juce::MemoryBlock junk;
    // Far larger than two small stills, so a file that was appended to or not cut would fail the
    // size check.
    junk.setSize (3 * 1024 * 1024, true);
    ASSERT_TRUE (file.replaceWithData (junk.getData(), junk.getSize()));

    transcode::VideoEncoderTwVideo encoder;
    ASSERT_TRUE (encoder.open (file, 320, 240));
    EXPECT_TRUE (encodeStills (encoder, 320, 240, juce::Colours::blue, { 0, 40 }));
    ASSERT_TRUE (encoder.finish());

    EXPECT_LT (file.getSize(), (int64_t) junk.getSize());
    EXPECT_EQ (packetTimes (probe (file), "video").size(), 2u);
}

namespace
{
struct OpenFailure
{
    const char* name;
    const char* fileName; // below the test folder
    // A "%s" in it stands for the full path, filled in by the test because the temporary folder is
    // known only then.
    const char* message;
};

class VideoEncoderOpenFailures : public ::testing::TestWithParam<OpenFailure>
{
};
} // namespace

TEST_P (VideoEncoderOpenFailures, AnswerFalseAndSayWhyOnStderr)
{
    quelbrane_testing::TempFolder temp;
    const auto file = temp.file (GetParam().fileName);
    transcode::VideoEncoderTwVideo encoder;
    // Created before open, so that its message lands in the capture file.
    CapturedStderr errors;
    EXPECT_FALSE (encoder.open (file, 320, 240));
    auto message = juce::String (GetParam().message).replace ("%s", file.getFullPathName());
    // text() first puts the real stream back, so nothing written after this line is captured.
    EXPECT_TRUE (errors.text().contains (message)) << message;
    // Finishing after a failed open must answer false too.
    EXPECT_FALSE (encoder.finish());
}

INSTANTIATE_TEST_SUITE_P (Failures, VideoEncoderOpenFailures,
                          ::testing::Values (OpenFailure { "UnknownContainer", "stills.nothing", "Could not find suitable output format\n" },
                                             OpenFailure { "MissingFolder", "no/such/folder/stills.webm", "Could not open '%s'\n" }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A refused frame must not spoil the encoder: valid frames before and after it still reach the
// file.
TEST (VideoEncoder, RefusesFramesBeforeOpenAndTimesThatDoNotIncrease)
{
    quelbrane_testing::TempFolder temp;
    const auto file = temp.file ("stills.webm");
    juce::Image frame (juce::Image::ARGB, 64, 64, true, juce::SoftwareImageType());
    const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readOnly);

    transcode::VideoEncoderTwVideo encoder;
    EXPECT_FALSE (encoder.encodeFrame (pixels.data, 64, 64, 0, 0));
    ASSERT_TRUE (encoder.open (file, 64, 64));
    // The first time need not be 0; it becomes the mark that later times must exceed.
    EXPECT_TRUE (encoder.encodeFrame (pixels.data, 64, 64, 40, 0));
    {
        CapturedStderr errors;
        // The same time again is refused, and so is the earlier time on the next line.
        EXPECT_FALSE (encoder.encodeFrame (pixels.data, 64, 64, 40, 1));
        EXPECT_FALSE (encoder.encodeFrame (pixels.data, 64, 64, 0, 2));
        EXPECT_TRUE (errors.text().contains ("error encoding frame\n"));
    }
    // Accepted as 80 is above 40, the last accepted time, although the index has moved on past the
    // two refused frames.
    EXPECT_TRUE (encoder.encodeFrame (pixels.data, 64, 64, 80, 3));
    EXPECT_TRUE (encoder.finish());
    // Exactly the two accepted frames, at 40 and 80 ms.
    EXPECT_EQ (packetTimes (probe (file), "video"), (std::vector<double> { 0.04, 0.08 }));
}
