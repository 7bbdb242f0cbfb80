/*
 * Checks the values a pad keeps for video: picture settings, key colour, category and resolution
 * from its track's row, and generator inputs from its own row. A test sets a value through the
 * pad, reads it back, compares the listener's call counts and then queries the database. Saves are
 * delayed, so the test timers must be advanced before a query can see a change. The pad at (0, 0)
 * has a video track and the listener; the pad at (0, 1) has no track and shows the defaults.
 */
#include "engine/pads/tests/PadRowsTestSupport.h"

using quelbrane_engine::Pad;

namespace pad_video_values_test
{
/** Counts the video-settings (slot 3) and generator-state (slot 4) calls. */
struct VideoListener final : Pad::Listener
{
    void videoSettingsChanged (Pad&) override { ++video; }
    void generatorStateChanged (Pad&) override { ++generator; }
    int video = 0;
    int generator = 0;
};

/** The rows fixture on a database of the video edition, whose tracks keep video columns. */
class PadVideoValues : public pad_rows_test::PadRowsFixture
{
protected:
    void SetUp() override
    {
        pad_rows_test::PadRowsFixture::SetUp();
        // The grids are added after the database is recreated, and the session gets their ids
        // before the track is placed on one of them.
        recreate (videoEdition());
        loopGrid = addGrid();
        drumGrid = addGrid();
        session.gridIds = { loopGrid, drumGrid };
        trackId = trackOfRow (place (loop (0, 0), "clip.wav", 0.5f, { { "mediaTypeId", samples::SampleTrack::videoMedia } }));
        // Added last, so that placing the track does not add to the counts.
        loop (0, 0).addListener (&listener);
    }

    void TearDown() override
    {
        // The pads belong to the base fixture and outlive this class's members, so the listener
        // has to come off while it still exists.
        loop (0, 0).removeListener (&listener);
        pad_rows_test::PadRowsFixture::TearDown();
    }

    juce::String storedTrackValue (const char* column)
    {
        // Runs the timers past the save delay, so the query reads what was written to the table
        // and not what the track object holds.
        timers.advance (samples::CollectionGenericElement::defaultSaveDelayMs + 1000);
        return queryValue ("SELECT " + juce::String (column) + " FROM sampleTracks WHERE id = " + juce::String (trackId));
    }

    VideoListener listener;
    std::int64_t trackId = -1;
};

// One value under test: its column, its accessors on Pad, and what the getter returns on a pad
// without a track.
struct PlainVideoValue
{
    const char* column;
    void (Pad::*set) (double);
    double (Pad::*get)() const;
    double withoutTrack;
};

// Shared by the next two tests. The four colour adjustments rest at 0.5 and the others at 0.0.
const PlainVideoValue plainVideoValues[] = {
    { "videoHue", &Pad::setVideoHue, &Pad::getVideoHue, 0.5 },
    { "videoContrast", &Pad::setVideoContrast, &Pad::getVideoContrast, 0.5 },
    { "videoBrightness", &Pad::setVideoBrightness, &Pad::getVideoBrightness, 0.5 },
    { "videoSaturation", &Pad::setVideoSaturation, &Pad::getVideoSaturation, 0.5 },
    { "videoKeyParam1", &Pad::setVideoKeyParam1, &Pad::getVideoKeyParam1, 0.0 },
    { "videoKeyParam2", &Pad::setVideoKeyParam2, &Pad::getVideoKeyParam2, 0.0 },
    { "videoScale", &Pad::setVideoScale, &Pad::getVideoScale, 0.0 },
    { "videoXPosition", &Pad::setVideoXPosition, &Pad::getVideoXPosition, 0.0 },
    { "videoYPosition", &Pad::setVideoYPosition, &Pad::getVideoYPosition, 0.0 },
};

TEST_F (PadVideoValues, PlainValuesLiveInTheTrackRowAndTellListenersOfChanges)
{
    auto& pad = loop (0, 0);
    for (const auto& value : plainVideoValues)
    {
        SCOPED_TRACE (value.column);
        // The counter runs on through the loop, so each value is measured from its own starting
        // count.
        const int before = listener.video;
        (pad.*value.set) (0.25);
        // 0.25 is exact in binary, so it can be compared for equality here and as text from the
        // database.
        EXPECT_EQ ((pad.*value.get)(), 0.25);
        EXPECT_EQ (listener.video, before + 1);
        (pad.*value.set) (0.25);
        // Setting the same value again is no change and must not reach the listener.
        EXPECT_EQ (listener.video, before + 1);
        EXPECT_EQ (storedTrackValue (value.column), "0.25");
    }
    // Tested apart from the table, whose member pointers take and return double.
    pad.setVideoKeyOnOff (true);
    EXPECT_TRUE (pad.getVideoKeyOnOff());
    EXPECT_EQ (storedTrackValue ("videoKeyEnabled"), "1");
}

TEST_F (PadVideoValues, PadWithoutTrackReportsDefaultsAndStoresNothing)
{
    auto& pad = loop (0, 1);
    for (const auto& value : plainVideoValues)
    {
        SCOPED_TRACE (value.column);
        // 0.9 is neither of the two defaults, so a value that was kept by mistake would show in
        // the second read.
        EXPECT_EQ ((pad.*value.get)(), value.withoutTrack);
        (pad.*value.set) (0.9);
        EXPECT_EQ ((pad.*value.get)(), value.withoutTrack);
    }
    pad.setVideoKeyOnOff (true);
    EXPECT_FALSE (pad.getVideoKeyOnOff());
    pad.setVideoKeyColor ("ff00ff00");
    EXPECT_EQ (pad.getVideoKeyColor(), "");
    EXPECT_EQ (pad.getVideoKeyColorG(), 0.0);
}

// Six or eight hex digits are taken; other lengths, and text with a character that is not hex such
// as "ffff00zz", leave the previous colour in place. Accepted text reads back as eight lower-case
// digits.
TEST_F (PadVideoValues, KeyColourTextIsTakenOnlyInItsTwoLengths)
{
    auto& pad = loop (0, 0);
    struct Case
    {
        const char* text;
        const char* stored;
    };
    // Each case starts from pure red; six digits give alpha 0 (JUCE colour text).
    const Case cases[] = {
        { "12345", "ffff0000" },      { "ffff00zz", "ffff0000" }, { "1234567", "ffff0000" }, { "", "ffff0000" },
        { "00ff00", "0000ff00" },     { "80112233", "80112233" }, { "FF0000FF", "ff0000ff" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        pad.setVideoKeyColor ("ffff0000");
        ASSERT_EQ (pad.getVideoKeyColor(), "ffff0000");
        pad.setVideoKeyColor (c.text);
        EXPECT_EQ (pad.getVideoKeyColor(), c.stored);
        // The column holds the ARGB value as a signed 32-bit number: "ffff0000" is stored as
        // -65536 and "0000ff00" as 65280.
        EXPECT_EQ (storedTrackValue ("videoKeyColor"), juce::String (static_cast<int> (juce::Colour::fromString (c.stored).getARGB())));
        EXPECT_EQ (pad.getCachedString (Pad::videoKeyColorControl), c.stored);
    }
}

// A channel is set from 0 to 1 and scaled to a byte: 0.2 * 255 = 51, which is 33 in hex. Values
// out of range are clamped, so -3.0 gives 00. Alpha and the other two channels stay as they were.
TEST_F (PadVideoValues, KeyChannelChangesOnlyItself)
{
    auto& pad = loop (0, 0);
    pad.setVideoKeyColor ("ffff0000");
    const int before = listener.video;

    pad.setVideoKeyColorG (1.0);

    EXPECT_EQ (pad.getVideoKeyColor(), "ffffff00");
    EXPECT_EQ (pad.getCachedString (Pad::videoKeyColorControl), "ffffff00");
    EXPECT_EQ (pad.getVideoKeyColorR(), 1.0);
    EXPECT_EQ (pad.getVideoKeyColorG(), 1.0);
    EXPECT_EQ (pad.getVideoKeyColorB(), 0.0);
    EXPECT_EQ (listener.video, before + 1);
    pad.setVideoKeyColorB (0.2);
    EXPECT_EQ (pad.getVideoKeyColor(), "ffffff33");
    pad.setVideoKeyColorR (-3.0);
    EXPECT_EQ (pad.getVideoKeyColor(), "ff00ff33");
}

TEST_F (PadVideoValues, GeneratorInputsReadTheRowOrTheirDeclaredDefault)
{
    auto& pad = loop (0, 0);
    const auto declarations = juce::JSON::parse (R"([{"type":"float","name":"speed","normalValue":0.25,"extra":1},
                                                      {"type":"bool","name":"invert","normalValue":true}])");
    // Inputs are numbered from 1 in the order declared: 1 is speed, 2 is invert, and 3 is already
    // past the end. Only type, name and normalValue are kept, so "extra" is missing from the text
    // below.
    pad.setIsfDeclarations (declarations);

    EXPECT_EQ (pad.getIsfDeclarationsText(),
               R"([{"type": "float", "name": "speed", "normalValue": 0.25}, {"type": "bool", "name": "invert", "normalValue": true}])");
    // Nothing has been set yet, so these reads fall back to each input's normalValue.
    EXPECT_EQ (pad.getIsfFloat (1), 0.25);
    EXPECT_TRUE (pad.getIsfBool (2));
    EXPECT_EQ (pad.getIsfFloat (3), 0.0);

    // An input past the declarations reads 0 and stores nothing.
    const auto padId = juce::String (pad.getPadRow()->getId());
    const auto storedState = [&] {
        timers.advance (samples::CollectionGenericElement::defaultSaveDelayMs + 1000);
        return queryValue ("SELECT generatorState FROM samplePads WHERE id = " + padId);
    };
    // Taken after the timers have run, so a save that was still waiting is not mistaken for an
    // effect of the set below.
    const auto stateBefore = storedState();
    pad.setIsfFloat (3, 0.9);
    EXPECT_EQ (pad.getIsfFloat (3), 0.0);
    EXPECT_EQ (storedState(), stateBefore);
    EXPECT_EQ (listener.generator, 0);

    pad.setIsfFloat (1, 0.75);
    pad.setIsfBool (2, false);
    EXPECT_EQ (pad.getIsfFloat (1), 0.75);
    EXPECT_FALSE (pad.getIsfBool (2));
    EXPECT_EQ (listener.generator, 2);
    // The stored state is keyed by input name, not by number.
    EXPECT_EQ (storedState(), R"({"speed": 0.75, "invert": false})");
    pad.setIsfFloat (1, 0.75);
    EXPECT_EQ (listener.generator, 2);

    // A pad without a placement reads 0.
    loop (0, 1).setIsfDeclarations (declarations);
    EXPECT_EQ (loop (0, 1).getIsfFloat (1), 0.0);
}
} // namespace pad_video_values_test

namespace pad_video_values_test
{
TEST_F (PadVideoValues, CategoryAndResolutionDescribeTheTrack)
{
    auto& pad = loop (0, 0);
    const auto category = query ("SELECT id, name FROM sampleVideoCategory WHERE id > 0 ORDER BY id LIMIT 1");
    ASSERT_EQ (category.size(), 1);
    // A query row arrives as "id|name". Splitting at the first bar keeps a name whole even if it
    // contains another one.
    const auto categoryId = category[0].upToFirstOccurrenceOf ("|", false, false).getIntValue();
    const auto categoryName = category[0].fromFirstOccurrenceOf ("|", false, false);
    const int before = listener.video;

    pad.setMediaVideoCategoryId (categoryId);

    EXPECT_EQ (pad.getMediaVideoCategoryId(), categoryId);
    EXPECT_EQ (pad.getCachedString (Pad::mediaVideoCategoryControl), categoryName);
    EXPECT_EQ (listener.video, before + 1);
    EXPECT_EQ (storedTrackValue ("videoCategoryId"), juce::String (categoryId));

    struct Case
    {
        int width, height;
        const char* text;
    };
    for (const auto& c : { Case { 1920, 1080, "1920x1080" }, Case { -1, 1080, "~" }, Case { 640, -1, "~" } })
    {
        SCOPED_TRACE (c.text);
        // Changes the row through a second track object, so the pad's text follows only once
        // refreshMediaStates is called. If either dimension is -1 the text is "~".
        samples::SampleTrack elsewhere (db().getTrackItem (trackId));
        elsewhere.setVideoWidth (c.width, false);
        elsewhere.setVideoHeight (c.height, false);
        ASSERT_TRUE (elsewhere.saveNow());
        pad.refreshMediaStates();
        EXPECT_EQ (pad.getCachedString (Pad::mediaVideoResolutionControl), c.text);
    }
}
} // namespace pad_video_values_test
