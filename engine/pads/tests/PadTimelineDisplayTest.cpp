// What the pad timeline shows: the reader it asks for (the played region only, the whole
// file in the loop-BPM edit mode), no waveform once its file is gone, the shaded region
// with its markers, the envelope with its points, the lanes of a drum sequence, and what
// the skin sets.

#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/sources/MediaSource.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/graph/sequencer/MidiFileSequence.h"
#include "engine/pads/tests/FocusedPadTestSupport.h"
#include "engine/pads/tests/PadTimelineTestSupport.h"
#include "skin/core/LayoutComponentStyle.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace pad_timeline_test
{
constexpr juce::uint32 blue = 0xff0000ff;
constexpr juce::uint32 green = 0xff00ff00;
constexpr juce::uint32 yellow = 0xffffff00;
constexpr juce::uint32 red = 0xffff0000;
constexpr juce::uint32 white = 0xffffffff;

/** Opaque blue behind a green waveform, the envelope in yellow. */
void applyTestStyle (PadTimeline& timeline)
{
    sorvane::LayoutComponentStyle style;
    style.backgroundColor.setValue (juce::Colour (blue));
    style.color.setValue (juce::Colour (green));
    style.colorActive.setValue (juce::Colour (yellow));
    timeline.applyStyle (style, nullptr, false);
}

bool hasPixelOf (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (argbAt (image, x, y) == argb)
                return true;
    return false;
}

/** Blue darkened by black at half opacity. */
bool isShadedBlue (juce::uint32 argb)
{
    const juce::Colour c (argb);
    return c.getRed() == 0 && c.getGreen() == 0 && c.getBlue() >= 120 && c.getBlue() <= 136 && c.getAlpha() == 255;
}


/** Samples of a solid band (as writeSquareWav) from sample `from` to `to`, silence elsewhere. */
std::function<float (std::int64_t)> bandBetween (std::int64_t from, std::int64_t to)
{
    return [from, to] (std::int64_t i) { return i >= from && i < to ? ((i & 1) != 0 ? 0.5f : -0.5f) : 0.0f; };
}

/** Rows of one column of a 400 x 100 timeline's inner area below the envelope's top line
    (rows 13 to 87) in exactly that colour. A stereo band of signal at half scale fills
    about the middle half of each channel's half of the height: 39 rows in all. */
int bandRowsOf (const juce::Image& image, int x, juce::uint32 argb)
{
    int rows = 0;
    for (int y = 13; y < 88; ++y)
        rows += argbAt (image, x, y) == argb ? 1 : 0;
    return rows;
}

//==============================================================================
// Readers

class PadTimelineReaders : public TimelineRowsFixture
{
};

TEST_F (PadTimelineReaders, ARegionOfTheFileIsReadAndTheWholeFileInTheLoopBpmEditMode)
{
    const auto file = placeLoaded (loop (0, 0), "ten.wav", 10.0);
    auto& shown = makeFocused();
    ASSERT_NEAR (10000.0, focused->getMediaDurationMs(), 1.0);
    // The pad plays the whole file: so is it shown.
    ASSERT_TRUE (waitForDisplayedLength (441000));

    // 0.25 to 0.75 of 10 000 ms: 5 000 ms from 2 500 ms.
    shown.setLoopRegion (0.25, 0.5);
    shown.setMedia (file.getFullPathName(), false, true, false);
    ASSERT_TRUE (waitForDisplayedLength (220500));
    EXPECT_DOUBLE_EQ (5000.0, shown.getDisplayedLengthMs());
    double startMs = 0.0, lengthMs = 0.0;
    shown.getRequestedRegion (startMs, lengthMs);
    EXPECT_DOUBLE_EQ (2500.0, startMs);
    EXPECT_DOUBLE_EQ (5000.0, lengthMs);

    shown.setEditLoopBpmMode (true);
    EXPECT_TRUE (waitForDisplayedLength (441000));
    EXPECT_DOUBLE_EQ (10000.0, shown.getDisplayedLengthMs());
    shown.getRequestedRegion (startMs, lengthMs);
    EXPECT_EQ (-1.0, startMs);
}

TEST_F (PadTimelineReaders, ASharedReaderGivenAgainBeforeItIsShownKeepsOneUse)
{
    placeLoaded (loop (0, 0), "shared.wav", 1.0);
    auto* shared = loop (0, 0).getAudioProcessor()->getMediaSource()->getReader();
    ASSERT_NE (shared, nullptr);
    const int before = shared->useCount.load();
    // Focused, the pad's own reader comes at once and waits to be shown; the edit mode asks
    // for the whole file again before it is.
    auto& shown = makeFocused();
    shown.setEditLoopBpmMode (true);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return shown.getDisplayedReader() == shared; }));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (before + 1, shared->useCount.load());
    focused.reset();
    EXPECT_EQ (before, shared->useCount.load());
}

TEST_F (PadTimelineReaders, AFileThatCannotBeReadShowsNoWaveform)
{
    const auto file = placeLoaded (loop (0, 0), "one.wav", 1.0);
    auto& shown = makeFocused();
    ASSERT_TRUE (waitForDisplayedLength (44100));
    shown.setMedia (temp.folder.getChildFile ("missing.wav").getFullPathName(), false, true, false);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return shown.getDisplayedReader() == nullptr; }));
    EXPECT_EQ (0.0, shown.getDisplayedLengthMs());
}

TEST_F (PadTimelineReaders, ThePlayedRegionFillsTheTimelineAndTheLoopBpmEditModeShowsItInTheWholeFile)
{
    // Three seconds, silent but for the last third.
    const std::int64_t n = 3 * 44100;
    const auto file = placeFileLoaded (loop (0, 0), pad_timeline_test::writeWav (temp.folder.getChildFile ("late.wav"), n, bandBetween (2 * n / 3, n)));
    auto& shown = makeFocused();
    shown.setSize (400, 100);
    shown.setVisible (true);
    applyTestStyle (shown);
    ASSERT_TRUE (waitForDisplayedLength (n));

    // The second half is played: a silent third of it, then the signal, drawn across the
    // inner width (378 from x = 11), with the play cursor three quarters in.
    shown.setLoopRegion (0.5, 0.5);
    shown.setMedia (file.getFullPathName(), false, true, false);
    ASSERT_TRUE (waitForDisplayedLength (n / 2));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return bandRowsOf (render (shown), 300, green) > 30; }, 30000));
    shown.setPlayCursor (0.75);
    const int cursor = 11 + 284;
    auto image = render (shown);
    for (int x = 0; x < 400; ++x)
    {
        if (x == cursor)
            continue;
        const int lit = bandRowsOf (image, x, green);
        if (x > 140 && x < 386)
        {
            EXPECT_NEAR (39, lit, 4) << "x " << x;
        }
        else if (x < 134)
        {
            EXPECT_EQ (0, lit) << "x " << x;
        }
    }
    EXPECT_EQ (75, bandRowsOf (image, cursor, red));

    // The whole file, the played half between red markers (x 200 and 389) and the rest
    // shaded; the signal in its last third, from x 263.
    shown.setEditLoopBpmMode (true);
    ASSERT_TRUE (waitForDisplayedLength (n));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return bandRowsOf (render (shown), 320, green) > 30; }, 30000));
    image = render (shown);
    for (const int x : { 20, 100, 195 })
    {
        EXPECT_EQ (0, bandRowsOf (image, x, green)) << "x " << x;
        EXPECT_TRUE (isShadedBlue (argbAt (image, x, 50))) << "x " << x;
    }
    for (const int x : { 205, 230, 255 })
    {
        EXPECT_EQ (0, bandRowsOf (image, x, green)) << "x " << x;
        EXPECT_EQ (blue, argbAt (image, x, 50)) << "x " << x;
    }
    for (const int x : { 270, 320, 380 })
        EXPECT_NEAR (39, bandRowsOf (image, x, green), 4) << "x " << x;
    for (const int x : { 199, 200, 201, 388, 389, 390 })
        EXPECT_EQ (75, bandRowsOf (image, x, red)) << "x " << x;
    EXPECT_EQ (75, bandRowsOf (image, cursor, red));
}

class PadTimelineFactory : public reader_factory_test::ReaderFactoryFixture
{
protected:
    /** A timeline without owner showing a one-second WAV, 400 x 100, in the test colours. */
    void showWav() { showFile (writeSquareWav (temp.folder.getChildFile ("shown.wav"), 44100)); }

    /** The same with the given file. */
    void showFile (const juce::File& shown)
    {
        file = shown;
        timeline.setSize (400, 100);
        timeline.setVisible (true);
        applyTestStyle (timeline);
        timeline.setMedia (file.getFullPathName(), false, true, false);
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return timeline.getDisplayedLengthMs() > 0.0; }, 30000));
    }

    /** The inner area: a border of 400 / 40 + 1 = 11 pixels. */
    static juce::Rectangle<int> inner() { return { 11, 11, 378, 78 }; }

    juce::File file;
    PadTimeline timeline { nullptr };
};

TEST_F (PadTimelineFactory, SwitchingTheEditModeWhenTheFileIsGoneReleasesTheWaveform)
{
    showWav();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return hasPixelOf (render (timeline), inner(), green); }, 30000));
    ASSERT_TRUE (file.deleteFile());

    timeline.setEditLoopBpmMode (true);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return timeline.getDisplayedReader() == nullptr; }));
    EXPECT_EQ (0.0, timeline.getDisplayedLengthMs());
    const auto image = render (timeline);
    EXPECT_FALSE (hasPixelOf (image, inner(), green));
    EXPECT_EQ (blue, argbAt (image, 200, 50));
}

TEST_F (PadTimelineFactory, WhileTheEnvelopeMayNotBeEditedTheRegionIsShadedBetweenWhiteMarkers)
{
    showWav();
    auto envelope = ClampedSampleEnvelope();
    envelope.setSnapping (false);
    envelope.setStart (0.25);
    envelope.setEnd (0.75);
    timeline.setEnvelope (envelope);
    timeline.setAdsrEditorAllowed (false);
    EXPECT_EQ (juce::Colour (white), timeline.getMarkerColour());

    // Inner width 378: the region from 11 + 94 to 11 + 284 (halves to even); the markers,
    // 3 pixels wide, about 106 and 295.
    const auto image = render (timeline);
    const int y = 12;
    EXPECT_TRUE (isShadedBlue (argbAt (image, 11, y))) << std::hex << argbAt (image, 11, y);
    EXPECT_TRUE (isShadedBlue (argbAt (image, 104, y)));
    EXPECT_EQ (white, argbAt (image, 105, y));
    EXPECT_EQ (white, argbAt (image, 107, y));
    EXPECT_EQ (blue, argbAt (image, 108, y));
    EXPECT_EQ (blue, argbAt (image, 200, y));
    EXPECT_EQ (blue, argbAt (image, 293, y));
    EXPECT_EQ (white, argbAt (image, 294, y));
    EXPECT_EQ (white, argbAt (image, 296, y));
    EXPECT_TRUE (isShadedBlue (argbAt (image, 297, y)));
    EXPECT_TRUE (isShadedBlue (argbAt (image, 388, y)));
    // Outside the inner area nothing is shaded.
    EXPECT_EQ (blue, argbAt (image, 5, y));
    EXPECT_EQ (blue, argbAt (image, 394, y));
}

TEST_F (PadTimelineFactory, InTheLoopBpmEditModeTheLoopRegionIsShownBetweenRedMarkers)
{
    showWav();
    timeline.setLoopRegion (0.5, 0.25);
    timeline.setEditLoopBpmMode (true);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return timeline.getDisplayedLengthMs() > 0.0; }));
    EXPECT_EQ (juce::Colour (red), timeline.getMarkerColour());
    // 11 + round (189) = 200 and 11 + round (283.5) = 295.
    const auto image = render (timeline);
    EXPECT_TRUE (isShadedBlue (argbAt (image, 150, 12)));
    EXPECT_EQ (red, argbAt (image, 200, 12));
    EXPECT_EQ (blue, argbAt (image, 250, 12));
    EXPECT_EQ (red, argbAt (image, 295, 12));
    EXPECT_TRUE (isShadedBlue (argbAt (image, 300, 12)));
}

TEST_F (PadTimelineFactory, TheEnvelopeIsDrawnWithItsSelectedPointMarked)
{
    showWav();
    auto envelope = ClampedSampleEnvelope();
    envelope.setSnapping (false);
    envelope.setStart (0.2);
    envelope.setEnd (0.8);
    envelope.setAttack (0.2);
    envelope.setDecay (0.2);
    envelope.setSustain (0.5);
    envelope.setRelease (0.1);
    timeline.setEnvelope (envelope);

    // On 378 x 78 from (11, 11): the attack peak at (162.2, 11), the decay point at
    // (237.8, 50), the release point at (275.6, 50), the start at (86.6, 89).
    timeline.setSelectedAdsrProperty (3);
    auto image = render (timeline);
    EXPECT_EQ (yellow, argbAt (image, 162, 15));
    EXPECT_EQ (yellow, argbAt (image, 86, 86));
    EXPECT_EQ (red, argbAt (image, 238, 50));
    EXPECT_EQ (yellow, argbAt (image, 275, 50));
    EXPECT_FALSE (isShadedBlue (argbAt (image, 30, 12)));

    // The sustain level is both of its points.
    timeline.setSelectedAdsrProperty (4);
    image = render (timeline);
    EXPECT_EQ (red, argbAt (image, 238, 50));
    EXPECT_EQ (red, argbAt (image, 276, 50));
    EXPECT_EQ (yellow, argbAt (image, 162, 15));

    timeline.setSelectedAdsrProperty (2);
    image = render (timeline);
    EXPECT_EQ (red, argbAt (image, 162, 13));
    EXPECT_EQ (yellow, argbAt (image, 238, 50));
}

//==============================================================================
// Waveforms of files
TEST_F (PadTimelineFactory, AFilesWaveformIsDrawnWhereItHasSignalUnderThePlayCursor)
{
    // Three seconds: silence, a band of signal, silence.
    const std::int64_t n = 3 * 44100;
    showFile (pad_timeline_test::writeWav (temp.folder.getChildFile ("middle.wav"), n, bandBetween (n / 3, 2 * n / 3)));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return bandRowsOf (render (timeline), 200, green) > 30; }, 30000));
    timeline.setPlayCursor (0.25);

    const auto image = render (timeline);

    // Inner width 378 from x = 11: the middle third spans x 137 to 263.
    const int cursor = 11 + 95;
    for (int x = 0; x < 400; ++x)
    {
        if (x == cursor)
            continue;
        const int lit = bandRowsOf (image, x, green);
        if (x > 140 && x < 260)
        {
            EXPECT_NEAR (39, lit, 4) << "x " << x;
        }
        else if (x < 134 || x > 266)
        {
            EXPECT_EQ (0, lit) << "x " << x;
        }
    }
    EXPECT_EQ (75, bandRowsOf (image, cursor, red));
    EXPECT_EQ (0, bandRowsOf (image, cursor + 1, red));
}

struct SwappableTimeline : PadTimeline
{
    using PadTimeline::PadTimeline;
    using PadTimeline::handleAsyncUpdate;
};

TEST_F (PadTimelineFactory, AReaderHandedOverDuringAnUpdateStaysShownWithItsLength)
{
    const auto one = writeSquareWav (temp.folder.getChildFile ("one.wav"), 44100);
    const auto two = writeSquareWav (temp.folder.getChildFile ("two.wav"), 2 * 44100);
    SwappableTimeline shown (nullptr);
    auto* first = factory().createReader (one.getFullPathName(), false);
    shown.readerCreated (first, 0);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return shown.getDisplayedReader() == first; }));

    // Delivered while an earlier update was under way: that update swaps it in, and the
    // update its own delivery asked for comes after it.
    auto* second = factory().createReader (two.getFullPathName(), false);
    shown.readerCreated (second, 0);
    shown.handleAsyncUpdate();
    ASSERT_EQ (second, shown.getDisplayedReader());
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

    EXPECT_EQ (second, shown.getDisplayedReader());
    EXPECT_DOUBLE_EQ (2000.0, shown.getDisplayedLengthMs());
}

TEST_F (PadTimelineFactory, ReadersDeliveredFromAnotherThreadWhilePaintingKeepTheirLengthsAndTheLastIsShown)
{
    showWav();
    const juce::File files[] { writeSquareWav (temp.folder.getChildFile ("two.wav"), 2 * 44100), file };

    // As the reader callback does, from the worker: a reader of the factory's formats, handed
    // over under the timeline's reader lock. The last one is of the two-second file.
    constexpr int deliveries = 200;
    std::atomic<bool> finished { false };
    std::atomic<juce::AudioFormatReader*> lastDelivered { nullptr };
    std::thread worker ([&] {
        for (int i = 1; i <= deliveries; ++i)
        {
            auto* reader = factory().createReader (files[i % 2].getFullPathName(), false);
            lastDelivered = reader;
            timeline.readerCreated (reader, 0);
        }
        finished = true;
    });

    int paints = 0, blankPaints = 0, wrongLengths = 0;
    while (! finished.load() || paints < 100)
    {
        render (timeline);
        ++paints;
        if (const auto* displayed = timeline.getDisplayedReader())
        {
            const double lengthMs = static_cast<double> (displayed->lengthInSamples) / displayed->sampleRate * 1000.0;
            wrongLengths += std::abs (timeline.getDisplayedLengthMs() - lengthMs) > 1.0e-6 ? 1 : 0;
        }
        else
        {
            ++blankPaints;
        }
        quelbrane_testing::pumpFor (1);
    }
    worker.join();

    EXPECT_EQ (0, blankPaints) << "only readers were delivered, so one is always shown";
    EXPECT_EQ (0, wrongLengths) << "the length shown is that of the reader shown";
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return timeline.getDisplayedReader() == lastDelivered.load(); }));
    EXPECT_DOUBLE_EQ (2000.0, timeline.getDisplayedLengthMs());
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([this] { return bandRowsOf (render (timeline), 200, green) > 30; }, 30000));
}

//==============================================================================
// Skin

juce::XmlElement timelineElement (const char* feature)
{
    juce::XmlElement element ("audioTimeline");
    auto* param = element.createNewChildElement ("param");
    param->setAttribute ("name", "displayAdsrEditor");
    param->setAttribute ("value", "false");
    if (feature != nullptr)
        param->setAttribute ("feature", feature);
    return element;
}

TEST_F (PadTimelineFactory, AParamOfAFeatureThatIsOffIsIgnored)
{
    program::FeatureSwitches switches;
    switches.Drumming = false;
    switches.Recording = true;
    struct ParamCase
    {
        const char* feature;
        bool drawingShown;
    };
    for (const auto& c : { ParamCase { "Drumming", true }, ParamCase { "NoSuchSwitch", true }, ParamCase { "Recording", false },
                           ParamCase { nullptr, false } })
    {
        SCOPED_TRACE (c.feature != nullptr ? c.feature : "no feature");
        PadTimeline skinned (nullptr, switches);
        skinned.setSize (400, 100);
        const auto element = timelineElement (c.feature);
        skinned.initialiseFromElement (sorvane::LayoutComponentStyle(), {}, nullptr, nullptr, &element);
        EXPECT_EQ (c.drawingShown, skinned.isAdsrDrawingShown());
        // The layout shows the sliders again while the envelope may be edited.
        EXPECT_TRUE (skinned.getSlider (2).isVisible());
    }
}

TEST_F (PadTimelineFactory, WithoutTheDrawingTheEnvelopeIsNotDrawn)
{
    showWav();
    const auto element = timelineElement (nullptr);
    timeline.initialiseFromElement (sorvane::LayoutComponentStyle(), {}, nullptr, nullptr, &element);
    applyTestStyle (timeline);
    ASSERT_FALSE (timeline.isAdsrDrawingShown());
    const auto image = render (timeline);
    EXPECT_FALSE (hasPixelOf (image, inner(), yellow));
}

TEST (PadTimelineSkin, ColorActiveIsTheEnvelopeColour)
{
    PadTimeline timeline (nullptr);
    EXPECT_EQ (juce::Colour (white), timeline.getEnvelopeColour());
    applyTestStyle (timeline);
    EXPECT_EQ (juce::Colour (yellow), timeline.getEnvelopeColour());
    EXPECT_EQ (juce::String ("audioTimeline"), timeline.getTypeName());
}

//==============================================================================
// Drum sequences

/** Pads 3 and 7 of the drumming grid, each pressed for one beat (at beats 0 and 2) of a
    four-beat pattern. */
juce::File writeTwoPadPattern (const juce::File& file)
{
    juce::MidiMessageSequence track;
    const int ticks = 480;
    for (const auto& [pad, beat] : { std::pair { 3, 0 }, std::pair { 7, 2 } })
    {
        const int note = quelbrane_engine::getDrumPadNote (pad);
        track.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 100), beat * ticks);
        track.addEvent (juce::MidiMessage::noteOff (2, note), (beat + 1) * ticks);
    }
    track.addEvent (juce::MidiMessage::endOfTrack(), 4 * ticks);
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticks);
    midi.addTrack (track);
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (midi.writeTo (out));
    return file;
}

TEST (PadTimelineSequence, EachDrumPadOfTheSequenceHasALaneInItsChannelColour)
{
    quelbrane_testing::TempFolder temp;
    quelbrane_engine::SessionFeatures features;
    features.drumming = true;
    focused_pad_test::FocusGrid grid (features, 1, 8);
    auto made = std::make_unique<PadTimeline> (nullptr);
    auto& timeline = *made;
    grid.focused.push_back (std::make_unique<FocusedPad> (grid.session, Pad::loopPad, std::move (made)));
    // Pad 7 sounds on channel 2 (colour id 3 in the test session); pad 3 has no channel, so
    // its drum column's default colour id, 9.
    grid.drum (0, 7).setDrumMixerChannel (2);
    ASSERT_EQ (2, grid.drum (0, 7).getMixerChannel());

    timeline.setSize (400, 100);
    timeline.setMedia (writeTwoPadPattern (temp.folder.getChildFile ("pattern.mid")).getFullPathName(), false, true, true);
    render (timeline);
    const auto image = timeline.getSequenceImage();
    ASSERT_EQ (756, image.getWidth());
    ASSERT_EQ (156, image.getHeight());

    // Two lanes of 20 pixels, 4 apart, pad 3 on top: bars over beats 0-1 (x 0-189) and 2-3 (x 378-567).
    const auto pad3 = samples::Collection::getPaletteColour (9).getARGB();
    const auto pad7 = samples::Collection::getPaletteColour (3).getARGB();
    EXPECT_EQ (pad3, argbAt (image, 90, 10));
    EXPECT_EQ (pad7, argbAt (image, 470, 34));
    EXPECT_EQ (0u, argbAt (image, 90, 34));
    EXPECT_EQ (0u, argbAt (image, 470, 10));
    EXPECT_EQ (0u, argbAt (image, 90, 22));
    EXPECT_EQ (0u, argbAt (image, 300, 10));
    EXPECT_EQ (0u, argbAt (image, 470, 60));
}

TEST (PadTimelineSequence, AnEmptySequenceDrawsNothing)
{
    quelbrane_testing::TempFolder temp;
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::endOfTrack(), 1920);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    const auto file = temp.folder.getChildFile ("empty.mid");
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (midi.writeTo (out));
    }
    PadTimeline timeline (nullptr);
    timeline.setSize (400, 100);
    timeline.setMedia (file.getFullPathName(), false, true, true);
    render (timeline);
    EXPECT_FALSE (timeline.getSequenceImage().isValid());
}
} // namespace pad_timeline_test
