/*
 * Checks how a list of timed pictures and a sound become a WebM video, at three levels. The plan
 * tests compare lists of frames and times without touching a file. The encode tests make a tone,
 * run the whole encoder in a temporary folder and probe the finished file. The drawing tests paint
 * one slide or the closing card into an image and find the coloured areas by scanning its pixels.
 * Parameter structs hold the input beside the expected result, so a new case is one more row.
 * Entry starts are in milliseconds, while tone lengths and probed packet times are in seconds.
 */
#include "online/transcode/Muxer.h"
#include "online/transcode/VideoFormat.h"

#include "online/transcode/tests/MediaTools.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

using namespace transcodetests;
using transcode::SlideshowFrame;
using Kind = transcode::SlideshowFrame::Kind;

namespace
{
// Builds entries that differ only in their start. Artist, title and picture stay empty, so the
// plan tests exercise timing alone.
transcode::MetadataList entriesAt (const std::vector<int32_t>& starts)
{
    transcode::MetadataList list;
    for (const auto start : starts)
        list.add ({ "", "", start, {} });
    return list;
}

// Frames that show no entry are written with -1 as their entry; slide() takes an index into the
// list of starts.
SlideshowFrame black (int64_t t) { return { Kind::black, -1, t }; }
SlideshowFrame slide (int entry, int64_t t) { return { Kind::slide, entry, t }; }
SlideshowFrame card (int64_t t) { return { Kind::closingCard, -1, t }; }

// One input for planFrames and the exact list it must return. With a known sound length the plan
// opens at 0 ms, puts a black frame at the sound's end, the first closing card 40 ms later and
// further cards a second apart: 5000 ms with 2 closing seconds ends in 5000, 5040, 6040.
struct PlanCase
{
    // Becomes the last part of the GoogleTest name, so it must be unique within the suite and use
    // just ASCII letters and digits.
    const char* name;
    // In list order, which need not be sorted: two of the cases below rely on equal or falling
    // starts.
    std::vector<int32_t> starts;
    // 0 means an unknown length. The end is then taken from the last slide: a slide at 1000 gives
    // black at 1040 and the first card at 1080.
    int64_t audioMs;
    // Equals the number of cards expected; with 0 the plan ends in the black frame.
    int32_t closingSeconds;
    std::vector<SlideshowFrame> expected;
};

class SlideshowPlan : public ::testing::TestWithParam<PlanCase>
{
};
} // namespace

TEST_P (SlideshowPlan, ShowsEachSlideFromItsOwnStartInStrictlyIncreasingTime)
{
    const auto& c = GetParam();
    const auto frames = transcode::WebmFormat::planFrames (entriesAt (c.starts), c.audioMs, c.closingSeconds);
    EXPECT_EQ (frames, c.expected);
    // Starts at 1 because each step looks back one frame; an empty plan skips the loop.
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_LT (frames[i - 1].timeMs, frames[i].timeMs) << "frame " << i;
}

// In the panel case entries 0 and 1 both start at 0, and the later one gets the single frame for
// that time. For { 500, 1000, 200 } entry 0 alone is expected: the entry at 1000 is followed by
// one that starts earlier, and the one at 200 lies before the slide already placed at 500. An
// entry at 3000 in a 3000 ms sound loses its time to the black frame.
INSTANTIATE_TEST_SUITE_P (
    Cases, SlideshowPlan,
    ::testing::Values (
        PlanCase { "OneEntryAtZero", { 0 }, 5000, 2, { slide (0, 0), black (5000), card (5040), card (6040) } },
        PlanCase { "PanelListOfOnePerSecond",
                   { 0, 0, 1000, 2000 },
                   3000,
                   1,
                   { slide (1, 0), slide (2, 1000), slide (3, 2000), black (3000), card (3040) } },
        PlanCase { "BlackUntilTheFirstStart", { 500 }, 2000, 0, { black (0), slide (0, 500), black (2000) } },
        PlanCase { "NoEntries", {}, 1000, 1, { black (0), black (1000), card (1040) } },
        PlanCase { "EntryAtTheSoundsEndNeverShows", { 0, 3000 }, 3000, 0, { slide (0, 0), black (3000) } },
        PlanCase { "EntryBeforeAnEarlierOneNeverShows", { 500, 1000, 200 }, 3000, 0, { black (0), slide (0, 500), black (3000) } },
        PlanCase { "NegativeStartCountsAsZero", { -100, 400 }, 1000, 0, { slide (0, 0), slide (1, 400), black (1000) } },
        PlanCase { "UnknownSoundLengthEndsAfterTheLastSlide", { 0, 1000 }, 0, 1, { slide (0, 0), slide (1, 1000), black (1040), card (1080) } }),
    [] (const auto& info) { return std::string (info.param.name); });

namespace
{
// Indexed by entry number, so a ShowCase can have at most four starts and colour indexes from 0 to
// 3.
const juce::Colour slideColours[] { juce::Colour (0xffd02020), juce::Colour (0xff20c040), juce::Colour (0xff2050e0),
                                    juce::Colour (0xffe0d020) };

struct ShowCase
{
    const char* name;
    std::vector<int32_t> starts; // entry i shows slideColours[i]
    double audioSeconds;
    // Sample times keep some distance from a change of slide, such as 1.3 s for a slide that
    // starts at 1 s, so small timing differences in the encoded file don't matter.
    std::vector<std::pair<double, int>> shown; // (seconds, colour index) checked in the final file
};

class WebmSlideshow : public ::testing::TestWithParam<ShowCase>
{
};
} // namespace

TEST_P (WebmSlideshow, EncodesEachSlideFromItsStartAndEndsWithTheSound)
{
    quelbrane_testing::TempFolder temp;
    const auto& c = GetParam();
    const auto audio = temp.file ("sound.ogg");
    const auto video = temp.file ("show.webm");
    ASSERT_TRUE (makeTone (audio, c.audioSeconds));

    transcode::MetadataList list;
    for (size_t i = 0; i < c.starts.size(); ++i)
        list.add ({ "", "", c.starts[i], solidPicture (slideColours[i]) });
    transcode::WebmFormat format;
    // Passes a pointer to the first entry and a count, so a ShowCase needs at least one start.
    format.setMetadata (&list[0], list.size());
    // Must not be 0 here: the plan has to contain cards after the sound, at about 5.04, 6.04 and
    // 7.04 s for the 5 s tone, or the check of the last packet time below would prove nothing
    // about dropping them.
    format.setClosingSeconds (3);
    ASSERT_TRUE (format.encode (audio, video));

    const auto probed = probe (video);
    const auto videoStream = streamOfType (probed, "video");
    const auto audioStream = streamOfType (probed, "audio");
    ASSERT_EQ (countStreams (probed), 2);
    // Either codec passes, so the test does not depend on which of the two the encoder uses.
    EXPECT_TRUE (videoStream["codec_name"].toString() == "vp9" || videoStream["codec_name"].toString() == "vp8");
    EXPECT_EQ ((int) videoStream["width"], 1920);
    EXPECT_EQ (audioStream["codec_name"].toString(), "vorbis");
    EXPECT_TRUE (timesStrictlyIncrease (probed));
    // No intermediate file may stay beside the result after a successful encode.
    EXPECT_FALSE (temp.file ("show_mux.webm").exists());

    // End rule 0: the copy stops with the sound, so the closing card (after the sound's
    // end) never reaches the file and the last picture starts at the sound's end at most.
    const auto videoTimes = packetTimes (probed, "video");
    // Has to stop the test on failure, because back() on an empty vector is undefined.
    ASSERT_FALSE (videoTimes.empty());
    EXPECT_LE (videoTimes.back(), streamEnd (probed, "audio") + 0.001);
    EXPECT_NEAR (streamEnd (probed, "audio"), c.audioSeconds, 0.05);

    for (const auto& [seconds, colour] : c.shown)
    {
        // The height comes from the probed stream, so the frame is read at the size the encoder
        // really wrote; the width was checked above.
        const auto frame = frameAt (video, seconds, 1920, (int) videoStream["height"]);
        // A width of 0 would mean there are no pixels to read at the centre.
        ASSERT_GT (frame.width, 0) << seconds;
        const auto centre = frame.at (960, frame.height / 2);
        EXPECT_TRUE (near (centre, slideColours[colour])) << "at " << seconds << " s: " << centre.toDisplayString (false);
    }
}

// In the panel case entry 0 is replaced at once by entry 1, so colour 0 is not expected at 0.3 s.
// Entry 3 starts at 2 s and must still be there at 2.9 s, just before the sound ends.
INSTANTIATE_TEST_SUITE_P (Cases, WebmSlideshow,
                          ::testing::Values (ShowCase { "OneEntryAtZeroShowsWhileTheSoundPlays", { 0 }, 5.0, { { 0.1, 0 }, { 4.5, 0 } } },
                                             ShowCase { "PanelListOfOnePerSecond",
                                                        { 0, 0, 1000, 2000 },
                                                        3.0,
                                                        { { 0.3, 1 }, { 1.3, 2 }, { 2.3, 3 }, { 2.9, 3 } } }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (WebmSlideshowFailures, AMissingSoundOrAnUnwritableVideoAnswersFalse)
{
    quelbrane_testing::TempFolder temp;
    const auto audio = temp.file ("sound.ogg");
    ASSERT_TRUE (makeTone (audio, 1.0));
    transcode::WebmFormat format;
    format.setClosingSeconds (1);

    // The target is writable here, so the missing sound is what makes this call fail.
    EXPECT_FALSE (format.encode (temp.file ("missing.ogg"), temp.file ("a.webm")));
    EXPECT_FALSE (temp.file ("a_mux.webm").exists());
    // The sound is good in this call and the next; what fails is the target, first a folder that
    // does not exist and then an unknown file extension.
    EXPECT_FALSE (format.encode (audio, temp.file ("no/folder/b.webm")));
    EXPECT_FALSE (format.encode (audio, temp.file ("c.nothing")));
}

TEST (WebmSlideshowFailures, ASoundWithoutAudioAnswersFalseAndLeavesTheFinishedSilentVideo)
{
    // A file whose first stream is no audio has no length: the slides end 40 ms after the
    // last one, the encoder finishes its file, and the mux then finds no sound to copy.
    quelbrane_testing::TempFolder temp;
    const auto noSound = temp.file ("picture.webm");
    ASSERT_TRUE (makeVideo (noSound, 0.5));
    // This 0 is the same value that the plan cases use for an unknown sound length.
    EXPECT_EQ (transcode::MuxerTwVideo::getAudioDurationMs (noSound), 0);
    transcode::WebmFormat format;
    format.setClosingSeconds (1);
    const auto video = temp.file ("show.webm");
    EXPECT_FALSE (format.encode (noSound, video));

    const auto probed = probe (video);
    EXPECT_EQ (countStreams (probed), 1);
    // With no entries and no length the plan is black at 0, black at 40 and one card at 80 ms. The
    // card is present because no copy cut the video at a sound's end.
    EXPECT_EQ (packetTimes (probed, "video"), (std::vector<double> { 0.0, 0.04, 0.08 }));
    EXPECT_FALSE (temp.file ("show_mux.webm").exists());
}

//==============================================================================
namespace
{
// Returns the smallest rectangle around the matching pixels, even if they do not touch, or an
// empty one if none match. Right and bottom are exclusive: matches from x = 77 to 562 give a right
// edge of 563.
juce::Rectangle<int> boundsOf (const juce::Image& image, std::function<bool (juce::Colour)> wanted)
{
    juce::Rectangle<int> bounds;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (wanted (image.getPixelAt (x, y)))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                bounds = any ? bounds.getUnion (pixel) : pixel;
                any = true;
            }
    return bounds;
}

// The high threshold drops the darker edge pixels of smoothed text, so measured bounds can be
// slightly tighter than the glyphs.
bool isWhite (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; }
// Accepts nearly pure red; a picture edge blended half with black has about 127 red and is left
// out, hence the 1 px tolerance in the slide test.
bool isRed (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 40 && c.getBlue() < 40; }

struct SlideCase
{
    const char* name;
    juce::String artist, title;
    int pictureWidth, pictureHeight; // 0: no picture
    juce::Rectangle<int> pictureBounds; // where the red picture lands in a 1920 x 1080 frame
    // Given by hand and not derived from the strings: a title without an artist expects no text.
    bool hasText;
};

class WebmSlide : public ::testing::TestWithParam<SlideCase>
{
};
} // namespace

TEST_P (WebmSlide, FitsThePictureBesideTheCentredWhiteText)
{
    const auto& c = GetParam();
    juce::Image frame (juce::Image::ARGB, 1920, 1080, true, juce::SoftwareImageType());
    // Green matches neither isWhite nor isRed and is not black, so a spot that drawSlide leaves
    // unpainted is told apart from its own output.
    frame.clear (frame.getBounds(), juce::Colours::green);
    transcode::MetadataEntry entry { c.artist, c.title, 0,
                                     c.pictureWidth > 0 ? solidPicture (juce::Colours::red, c.pictureWidth, c.pictureHeight) : juce::Image() };
    transcode::WebmFormat::drawSlide (frame, entry);

    if (c.pictureWidth > 0)
    {
        const auto red = boundsOf (frame, isRed);
        EXPECT_LE (std::abs (red.getX() - c.pictureBounds.getX()), 1) << red.toString();
        EXPECT_LE (std::abs (red.getY() - c.pictureBounds.getY()), 1) << red.toString();
        EXPECT_LE (std::abs (red.getRight() - c.pictureBounds.getRight()), 1) << red.toString();
        EXPECT_LE (std::abs (red.getBottom() - c.pictureBounds.getBottom()), 1) << red.toString();
    }

    const auto white = boundsOf (frame, isWhite);
    if (c.hasText)
    {
        // Beside the picture area (W/3 = 640), centred in the rest, at 135 px a line.
        ASSERT_FALSE (white.isEmpty());
        // The limits follow from the layout: the rest is 1280 wide, so its centre is x = 1280. Two
        // lines must be more than 135 and at most 280 px high, one line more than 67 and at most
        // 145.
        EXPECT_GE (white.getX(), 640);
        EXPECT_NEAR (white.getCentreX(), 640 + 1280 / 2, 40);
        EXPECT_NEAR (white.getCentreY(), 540, 60);
        const auto lines = c.artist.isNotEmpty() && c.title.isNotEmpty() ? 2 : 1;
        EXPECT_GT (white.getHeight(), lines * 135 / 2);
        EXPECT_LE (white.getHeight(), lines * 135 + 10);
    }
    else
    {
        EXPECT_TRUE (white.isEmpty()) << white.toString();
    }

    // Everything else is black: no trace of what the frame held before.
    for (const auto& probe : { juce::Point<int> (2, 2), juce::Point<int> (1917, 1077), juce::Point<int> (40, 540), juce::Point<int> (1900, 20) })
        EXPECT_EQ (frame.getPixelAt (probe.x, probe.y), juce::Colours::black) << probe.toString();
}

// Pictures keep their proportions inside the area. 200 x 100 becomes 486 x 243 with its top near
// (1080 - 243) / 2 = 418. The tall 100 x 200 is limited by height, giving 540 x 1080 with its left
// at 77 + (1766 - 540) / 2 = 690.
INSTANTIATE_TEST_SUITE_P (
    Cases, WebmSlide,
    ::testing::Values (
        // Picture area (77, 0, 486, 1080): a square picture fills its width, centred in height.
        SlideCase { "ArtistAndTitle", "The Artist", "A Title", 100, 100, { 77, 297, 486, 486 }, true },
        SlideCase { "ArtistOnly", "The Artist", "", 200, 100, { 77, 418, 486, 243 }, true },
        // Without an artist the area is (77, 0, 1766, 1080) and the title has no room.
        SlideCase { "NoArtistPictureAcrossTheWidth", "", "A Title", 160, 90, { 77, 43, 1766, 993 }, false },
        SlideCase { "NoArtistTallPicture", "", "", 100, 200, { 690, 0, 540, 1080 }, false },
        SlideCase { "NoPicture", "The Artist", "A Title", 0, 0, {}, true }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (WebmClosingCard, FillsTheFrameKeepingItsProportions)
{
    // The first two sizes are 16:9, so the card covers them fully; the 1920 x 1440 frame expects a
    // height of 1080 starting at y = 180.
    for (const auto& size : { juce::Point<int> (1920, 1080), juce::Point<int> (960, 540), juce::Point<int> (1920, 1440) })
    {
        juce::Image frame (juce::Image::ARGB, size.x, size.y, true, juce::SoftwareImageType());
        frame.clear (frame.getBounds(), juce::Colours::black);
        transcode::WebmFormat::drawClosingCard (frame);
        // The low threshold counts even very dark parts of the card, but not the black the frame
        // was cleared to.
        const auto drawn = boundsOf (frame, [] (juce::Colour c) { return c.getBrightness() > 0.02f; });
        // 16:9 at the frame's width, centred: a taller frame keeps black bands above and below.
        const auto expectedHeight = size.x * 9 / 16;
        EXPECT_EQ (drawn.getWidth(), size.x) << size.toString();
        EXPECT_NEAR (drawn.getHeight(), expectedHeight, 2) << size.toString();
        EXPECT_NEAR (drawn.getY(), (size.y - expectedHeight) / 2, 2) << size.toString();
        EXPECT_FALSE (boundsOf (frame, isWhite).isEmpty()) << "the program's name, " << size.toString();
    }
}
