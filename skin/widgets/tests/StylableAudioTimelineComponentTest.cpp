/*
 * Checks how an audio timeline widget renders, times its refreshes and takes over readers, working
 * through a subclass that stands in for a real editor. That subclass owns the thumbnail and the
 * readers, while the base class sees them through raw pointers and asks, through a hook, for the
 * old reader to be released. A reader is handed over under a lock on some thread and swapped in
 * later on the message thread. The fixture wraps a 400 x 100 timeline and records notifications,
 * repaints and content changes, so tests clear those records just before the action they measure.
 */
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/StylableAudioTimelineComponent.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"
#include "RepaintCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace stylable_audio_timeline_component_test
{
using quelbrane_testing::flushPostedMessages;
using quelbrane_testing::pumpUntil;
using skin_widgets_test::RepaintCount;
using sorvane::LayoutComponent;
using sorvane::LayoutComponentStyle;
using sorvane::StylableAudioTimelineComponent;

// Shared by both WAV generators. One second spread over a 756-pixel image is about 58 samples a
// column, nearly six periods of the ten-sample sine, so a column reaches the full amplitude.
constexpr double sampleRate = 44100.0;
const juce::Colour red { 0xffff0000 };
const juce::Colour black { 0xff000000 };
const juce::Colour lime { 0xff00ff00 };
const juce::Colour blue { 0xff0000ff };
const juce::Colour clear { 0x00000000 };

/** A mono 16-bit WAV held in memory: a sine of ten-sample period whose amplitude grows
    from `startGain` to `endGain`. The period is short enough that every pixel column of a
    drawing spans whole periods, so a steady gain draws a steady band; a rising one makes
    the picture lopsided. */
class GeneratedWav
{
public:
    // The samples are computed as floats and then encoded through a writer into the memory block.
    // The writer owns its stream, and leaving the constructor destroys both, which completes the
    // WAV header and the block before a reader can be made.
    GeneratedWav (double seconds, float startGain, float endGain)
    {
        const auto numSamples = (int) (seconds * sampleRate);
        juce::AudioBuffer<float> buffer (1, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            // The gain moves linearly with the sample index: from 0.05 to 0.9 it is 0.475 halfway
            // through. The index stops one short of numSamples, so endGain is approached but not
            // reached.
            const auto gain = startGain + (endGain - startGain) * (float) i / (float) numSamples;
            buffer.setSample (0, i, gain * std::sin (juce::MathConstants<float>::twoPi * (float) i / 10.0f));
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (data, false), sampleRate, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    }

    // The input stream refers to the block without copying it, so a reader can be read from only
    // while this object lives. Several readers can be made from one object, as each gets a stream
    // of its own.
    std::unique_ptr<juce::AudioFormatReader> createReader() const
    {
        return std::unique_ptr<juce::AudioFormatReader> (
            juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (data, false), true));
    }

private:
    juce::MemoryBlock data;
};

/** The pad editor's part, cut down: owns its thumbnail and readers, hands readers over as
    the derived class does, releases them when they are swapped out, and records what the
    base asks of it. */
class TestTimeline : public StylableAudioTimelineComponent
{
public:
    TestTimeline()
    {
        // The base class draws through this pointer. Tests can therefore set it to null, or clear
        // the thumbnail behind it, as two separate situations.
        thumbnail = &ownThumbnail;
        ownThumbnail.addChangeListener (this);
    }

    ~TestTimeline() override
    {
        // The listener goes first, so the change that clear() announces cannot call back into an
        // object being destroyed. Clearing then detaches the thumbnail from its reader before the
        // members are torn down.
        ownThumbnail.removeChangeListener (this);
        ownThumbnail.clear();
    }

    /** As a reader factory's callback would, on any thread. */
    void offer (std::unique_ptr<juce::AudioFormatReader> reader)
    {
        // The list, the pending pointer, the length and the flag change together under the lock,
        // so a swap on the message thread cannot see a new pointer with an old length.
        const juce::ScopedLock sl (readerLock);
        // A reader handed over but not swapped in yet is superseded: its owner lets it go.
        for (auto& held : readers)
            if (pendingReader != nullptr && held.get() == pendingReader)
                held.reset();
        // The length follows the reader handed over, not the one still shown: 22050 samples at
        // 44100 give 0.5. A null reader gives 0, and without a length no waveform is drawn.
        lengthInSeconds = reader != nullptr ? (double) reader->lengthInSamples / reader->sampleRate : 0.0;
        // The raw pointer is taken before the reader is moved into the list below, since the
        // moved-from pointer would be null.
        pendingReader = reader.get();
        // Set for a null reader as well. A null hand-over asks for the shown reader to be
        // released, which has to be told apart from an update that finds nothing handed over and
        // must leave that reader in place.
        readerHandedOver = true;
        if (reader != nullptr)
            readers.push_back (std::move (reader));
        // Updates asked for before the message thread runs merge into one. Two quick offers can
        // thus lead to a single swap, which is why the reader superseded in between is let go
        // above and not by the swap.
        triggerAsyncUpdate();
    }

    /** Offers the reader, swaps it in and waits until the thumbnail has scanned it. */
    bool show (std::unique_ptr<juce::AudioFormatReader> reader)
    {
        offer (std::move (reader));
        // Runs the swap here instead of waiting for the posted update, so this has to be called on
        // the message thread.
        handleUpdateNowIfNeeded();
        // An empty thumbnail also counts as fully loaded, hence the extra check for channels. The
        // flush afterwards delivers change messages still queued from the scan, so they don't turn
        // up in the middle of a test's measurements.
        return pumpUntil ([this] { return ownThumbnail.isFullyLoaded() && ownThumbnail.getNumChannels() > 0; })
               && flushPostedMessages();
    }

    /** The readers still held: the one shown and one handed over. */
    int heldReaders()
    {
        const juce::ScopedLock sl (readerLock);
        // Released readers leave a null entry behind in the list, so the entries are checked one
        // by one and the size of the list says nothing.
        int held = 0;
        for (const auto& reader : readers)
            held += reader != nullptr ? 1 : 0;
        return held;
    }

    juce::Image render()
    {
        // The image starts fully transparent, so a pixel with any alpha was painted by the
        // component. Painting goes through the component's own paint path, which also renders the
        // waveform image again when it is marked.
        juce::Image image (juce::Image::ARGB, getWidth(), getHeight(), true);
        juce::Graphics g (image);
        paintEntireComponent (g, false);
        return image;
    }

    void readParameters (const juce::XmlElement* element) override
    {
        calls.push_back ("readParameters");
        // Kept just for comparing addresses; the element is not read here and belongs to the
        // caller.
        elementRead = element;
    }

    void applyStyle (const LayoutComponentStyle& style, sorvane::SkinSource* skin, bool repaintNow) override
    {
        // Records the call and then forwards it, so the colours really change and a test can check
        // both the order of calls and the result.
        calls.push_back ("applyStyle");
        StylableAudioTimelineComponent::applyStyle (style, skin, repaintNow);
    }

    // Writes down the name the base class holds at the moment of the call, which shows that the
    // new name is stored before the hook runs.
    void sourceChanged() override { calls.push_back ("sourceChanged:" + sourceName.toStdString()); }

    void aboutToSwapReader (juce::AudioFormatReader** slot) override
    {
        // The lock is re-entrant, so trying it on this thread would succeed even while this thread
        // holds it. A second thread is needed: if its attempt fails, the lock is held during the
        // swap.
        std::atomic<bool> lockedElsewhere { false };
        std::thread probe ([this, &lockedElsewhere]
                           {
                               lockedElsewhere = ! readerLock.tryEnter();
                               if (! lockedElsewhere)
                                   readerLock.exit();
                           });
        // The result is final only once the probe has ended, so the join comes before the count.
        probe.join();
        swapsUnderLock += lockedElsewhere ? 1 : 0;

        // A null is recorded too. The first swap calls this hook with nothing shown yet, so the
        // list starts with nullptr.
        released.push_back (*slot);
        if (*slot != nullptr)
        {
            // The derived class's release: the thumbnail lets go before the reader goes.
            ownThumbnail.clear();
            // Frees the owned reader that matches the slot and leaves an empty entry in its place.
            // The slot is then set to null, so the base class keeps no pointer to a freed reader.
            for (auto& reader : readers)
                if (reader.get() == *slot)
                    reader.reset();
            *slot = nullptr;
        }
    }

    void renderWaveformImage() override
    {
        // Recorded and forwarded, so the waveform is still drawn while tests can tell which of the
        // two render hooks was chosen.
        calls.push_back ("renderWaveformImage");
        StylableAudioTimelineComponent::renderWaveformImage();
    }

    void renderAlternateWaveformImage() override
    {
        // Doesn't forward: it supplies a plain blue picture of its own. The 2:1 shape differs from
        // that of the 378 x 78 inner area, so a test can see whether the proportions are kept when
        // it is scaled.
        calls.push_back ("renderAlternateWaveformImage");
        extraImage = juce::Image (juce::Image::ARGB, 20, 10, true);
        extraImage.clear (extraImage.getBounds(), blue);
    }

    using StylableAudioTimelineComponent::changeListenerCallback;
    using StylableAudioTimelineComponent::drawPositionLine;
    using StylableAudioTimelineComponent::handleAsyncUpdate;
    using StylableAudioTimelineComponent::handleUpdateNowIfNeeded;
    using StylableAudioTimelineComponent::isTimerRunning;
    using StylableAudioTimelineComponent::renderImage;
    using StylableAudioTimelineComponent::startTimer;
    using StylableAudioTimelineComponent::stopTimer;
    using StylableAudioTimelineComponent::timerCallback;

    using StylableAudioTimelineComponent::backgroundColour;
    using StylableAudioTimelineComponent::currentReader;
    using StylableAudioTimelineComponent::extraImage;
    using StylableAudioTimelineComponent::lengthInSeconds;
    using StylableAudioTimelineComponent::markerColour;
    using StylableAudioTimelineComponent::needsRender;
    using StylableAudioTimelineComponent::paintBorder;
    using StylableAudioTimelineComponent::pendingReader;
    using StylableAudioTimelineComponent::readerLock;
    using StylableAudioTimelineComponent::positionColour;
    using StylableAudioTimelineComponent::readerHash;
    using StylableAudioTimelineComponent::renderBorder;
    using StylableAudioTimelineComponent::secondaryColour;
    using StylableAudioTimelineComponent::sourceFlag1;
    using StylableAudioTimelineComponent::sourceFlag2;
    using StylableAudioTimelineComponent::thumbnail;
    using StylableAudioTimelineComponent::useAlternateRender;
    using StylableAudioTimelineComponent::waveformColour;
    using StylableAudioTimelineComponent::waveformImage;

    // The overridden hooks append here in the order in which they are called. A test that compares
    // the whole list also proves that no other recorded hook ran.
    std::vector<std::string> calls;
    const juce::XmlElement* elementRead = nullptr;
    // These pointers may belong to readers already freed, so they may be compared but not
    // dereferenced.
    std::vector<juce::AudioFormatReader*> released;
    int swapsUnderLock = 0;

    // No format is registered here. The thumbnail's constructor needs a manager, but readers reach
    // it ready-made.
    juce::AudioFormatManager formats;
    // Readers are declared before the thumbnail, which reads them until it goes.
    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    // One thumbnail sample stands for 512 source samples. Where a pixel column covers fewer than
    // that, the thumbnail reads the source itself for drawing. Being the last member, it is
    // destroyed first, before the readers, the manager and the notices it might use.
    juce::AudioThumbnail ownThumbnail { 512, formats, thumbnailCache };
};

/** Notifications in the order they came. */
struct RecordingListener : StylableAudioTimelineComponent::Listener
{
    void timelineRefreshed() override { heard.push_back ("timelineRefreshed"); }
    void thumbnailChanged() override { heard.push_back ("thumbnailChanged"); }
    std::vector<std::string> heard;
};

// Hears the wrapping layout component, not the timeline, so it shows that a refresh is passed on
// to the layout around it.
struct ContentListener : LayoutComponent::Listener
{
    void layoutComponentContentChanged (LayoutComponent&) override { ++changes; }
    int changes = 0;
};

/** A timeline in its layout component, listened to, with repaints counted. */
class Timeline : public ::testing::Test
{
protected:
    Timeline()
    {
        // This size gives the numbers used throughout: a border of 11, an inner area of 378 x 78
        // and a waveform image of 756 x 156. Setting it also starts the one-shot refresh timer,
        // which several tests stop before they look at timers.
        timeline.setSize (400, 100);
        wrapper.setSize (400, 100);
        wrapper.addListener (&content);
        timeline.addListener (&listener);
        timeline.setVisible (true);
        // The component takes ownership of the object, which counts repaint requests into the
        // fixture's counter.
        timeline.setCachedComponentImage (new RepaintCount (repaints));
    }

    void clearRecords()
    {
        // Resets just what is counted or listed as notices and calls. The needsRender mark,
        // running timers, the list of released readers and the count of swaps under the lock stay
        // as they are, so tests handle those themselves.
        listener.heard.clear();
        content.changes = 0;
        repaints = 0;
        timeline.calls.clear();
    }

    // Declared before the wrapper, which is built on its address, so the wrapper is destroyed
    // first.
    TestTimeline timeline;
    LayoutComponent wrapper { &timeline, nullptr, nullptr, false };
    RecordingListener listener;
    ContentListener content;
    int repaints = 0;
};

using Heard = std::vector<std::string>;

/** Columns of one row lit in the colour. */
std::vector<int> columnsOf (const juce::Image& image, int y, juce::Colour colour)
{
    // Colours must match exactly, so a blended edge pixel is not counted. The columns come out in
    // ascending order, which lets callers take the first and last as the edges of a drawing.
    std::vector<int> columns;
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, y) == colour)
            columns.push_back (x);
    return columns;
}

/** Lit rows of one column. */
int litRows (const juce::Image& image, int x)
{
    // Any alpha counts, faint anti-aliased edges included. This is meaningful only on an image
    // with a transparent background; over a painted one all rows would count.
    int rows = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        rows += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return rows;
}

//==============================================================================
TEST (AudioTimeline, NewTimelineHasTheDefaultLook)
{
    // Uses a bare timeline and not the fixture, whose set-up already gives it a size, a wrapper
    // and listeners.
    TestTimeline timeline;

    EXPECT_EQ (timeline.getTypeName(), "audioTimeline");
    EXPECT_TRUE (timeline.isPaintingUnclipped());
    EXPECT_TRUE (timeline.needsRender);
    EXPECT_EQ (timeline.waveformColour, red);
    EXPECT_EQ (timeline.backgroundColour, clear);
    EXPECT_EQ (timeline.secondaryColour, juce::Colour (0xffffffff));
    EXPECT_EQ (timeline.positionColour, red);
    EXPECT_EQ (timeline.markerColour, red);
    EXPECT_EQ (timeline.getPosition(), 0.0);
    EXPECT_FALSE (timeline.isReversed());
    EXPECT_TRUE (timeline.getSourceName().isEmpty());
    EXPECT_EQ (timeline.readerHash, 0);
    EXPECT_FALSE (timeline.interceptsMouseClicks());
}

//==============================================================================
struct SizeCase
{
    // The border is the one set on resize, and the paint border is the one in force after
    // rendering. They differ when the widget is too small to hold the border.
    const char* name;
    int width, height;
    float border;
    int imageWidth, imageHeight;
    float paintBorder;
};

// Lets the test framework print a case by its name when it fails, instead of dumping its bytes.
std::ostream& operator<< (std::ostream& out, const SizeCase& c) { return out << c.name; }

class AudioTimelineSize : public ::testing::TestWithParam<SizeCase>
{
};

// The border is a fortieth of the width plus one: 400 gives 11 and 200 gives 6. The image then
// measures (400 - 22) x 2 = 756 by (100 - 22) x 2 = 156.
TEST_P (AudioTimelineSize, BorderIsAFortiethOfTheWidthAndTheImageTwiceTheInnerSize)
{
    const auto& c = GetParam();
    TestTimeline timeline;
    timeline.setSize (c.width, c.height);
    // Called by hand because setting a new component to 0 x 0 changes nothing and so triggers no
    // resize; the empty case depends on this call.
    timeline.resized();

    EXPECT_FLOAT_EQ (timeline.renderBorder, c.border);
    timeline.render();

    EXPECT_EQ (timeline.waveformImage.getWidth(), c.imageWidth);
    EXPECT_EQ (timeline.waveformImage.getHeight(), c.imageHeight);
    EXPECT_FLOAT_EQ (timeline.paintBorder, c.paintBorder);
    EXPECT_FALSE (timeline.needsRender);
}

// The fractional case shows that sizes are cut off, not rounded: 401 - 22.05 = 378.95, doubled
// 757.9, gives 757, and 77.95 doubled gives 155. In the flat case 20 - 22 is negative, so the
// image is 400 x 20, neither inset nor doubled.
INSTANTIATE_TEST_SUITE_P (
    Sizes, AudioTimelineSize,
    ::testing::Values (SizeCase { "Width400", 400, 100, 11.0f, 756, 156, 11.0f },
                       SizeCase { "Width200", 200, 60, 6.0f, 376, 96, 6.0f },
                       SizeCase { "Width40", 40, 30, 2.0f, 72, 52, 2.0f },
                       SizeCase { "FractionalBorder", 401, 100, 11.025f, 757, 155, 11.025f },
                       // Too flat for the border: the whole widget is drawn on, without border.
                       SizeCase { "HeightBelowTheBorders", 400, 20, 11.0f, 400, 20, 0.0f },
                       SizeCase { "Empty", 0, 0, 1.0f, 0, 0, 0.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (Timeline, ResizeMarksTheImageAndSchedulesOneRefresh)
{
    // The fixture has never rendered, so the mark is still set from the start and has to be taken
    // off for the resize to prove anything.
    timeline.needsRender = false;
    timeline.setSize (200, 50);

    EXPECT_TRUE (timeline.needsRender);
    EXPECT_TRUE (timeline.isTimerRunning (StylableAudioTimelineComponent::refreshTimer));

    // Drops what the resize itself caused. What is counted below comes from the timer firing once.
    clearRecords();
    ASSERT_TRUE (pumpUntil ([this] { return ! timeline.isTimerRunning (StylableAudioTimelineComponent::refreshTimer); }));
    EXPECT_EQ (listener.heard, Heard ({ "timelineRefreshed" }));
    EXPECT_EQ (repaints, 1);
    EXPECT_EQ (content.changes, 1);
}

//==============================================================================
struct WaveformCase
{
    // Without a length the thumbnail stays loaded and just the length is zeroed; without a
    // thumbnail the length stays and the data is cleared. A waveform is expected only when both
    // are there.
    const char* name;
    bool withLength;
    bool withThumbnail;
    bool drawn;
};

std::ostream& operator<< (std::ostream& out, const WaveformCase& c) { return out << c.name; }

class AudioTimelineWaveform : public ::testing::TestWithParam<WaveformCase>
{
};

TEST_P (AudioTimelineWaveform, ThumbnailIsDrawnInTheWaveformColourOnlyWithALength)
{
    const auto& c = GetParam();
    const GeneratedWav wav (1.0, 0.5f, 0.5f);
    TestTimeline timeline;
    timeline.setSize (400, 100);
    // Has to come before the changes below, because the hand-over sets the length and would
    // overwrite a zero put there earlier.
    ASSERT_TRUE (timeline.show (wav.createReader()));
    timeline.waveformColour = lime;
    if (! c.withLength)
        timeline.lengthInSeconds = 0.0;
    if (! c.withThumbnail)
        timeline.ownThumbnail.clear();

    // Calls the renderer directly at the size a 400 x 100 timeline would use, so the border and
    // the source name play no part in the result.
    const auto image = timeline.renderImage (756, 156);

    ASSERT_EQ (image.getWidth(), 756);
    ASSERT_EQ (image.getHeight(), 156);
    const auto middle = image.getHeight() / 2;
    for (const int x : { 10, 378, 745 })
    {
        EXPECT_EQ (image.getPixelAt (x, middle), c.drawn ? lime : clear) << "x " << x;
        // A half-scale sine fills the middle half of the height and nothing above or below.
        EXPECT_EQ (image.getPixelAt (x, 10), clear);
        EXPECT_EQ (image.getPixelAt (x, 145), clear);
        if (c.drawn)
        {
            // A sine of amplitude 0.5 covers half of 156 rows, that is 78. The tolerance of 4
            // leaves room for anti-aliased edges and for sample points that miss the exact peak.
            EXPECT_NEAR (litRows (image, x), image.getHeight() / 2, 4) << "x " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Sources, AudioTimelineWaveform,
                          ::testing::Values (WaveformCase { "Loaded", true, true, true },
                                             WaveformCase { "NoLength", false, true, false },
                                             WaveformCase { "ClearedThumbnail", true, false, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (AudioTimeline, WithoutAThumbnailNothingIsDrawn)
{
    TestTimeline timeline;
    timeline.setSize (100, 40);
    // A null pointer, not a cleared thumbnail. The length is set to a normal value, so the missing
    // thumbnail alone explains the empty image.
    timeline.thumbnail = nullptr;
    timeline.lengthInSeconds = 2.0;

    const auto image = timeline.renderImage (100, 40);

    for (int x = 0; x < image.getWidth(); ++x)
        ASSERT_EQ (litRows (image, x), 0) << "x " << x;
}

TEST_F (Timeline, PaintFillsTheBackgroundAndDrawsTheImageInsideTheBorder)
{
    const GeneratedWav wav (1.0, 0.5f, 0.5f);
    ASSERT_TRUE (timeline.show (wav.createReader()));
    timeline.backgroundColour = black;
    timeline.waveformColour = lime;
    // A name is needed here, as a timeline with an empty source name paints nothing but its
    // background.
    timeline.setSource ("loop.wav", false, false, false);

    const auto image = timeline.render();

    const int middle = 50;
    const auto lit = columnsOf (image, middle, lime);
    ASSERT_FALSE (lit.empty());
    // The drawing begins right after the border at 11 and ends at 11 + 378 - 1 = 388. The band
    // covers 39 of the 78 inner rows around the middle, so row 15 is inside the border yet above
    // the waveform.
    EXPECT_EQ (lit.front(), 11);
    EXPECT_EQ (lit.back(), 388);
    EXPECT_EQ (image.getPixelAt (5, middle), black);
    EXPECT_EQ (image.getPixelAt (395, middle), black);
    EXPECT_EQ (image.getPixelAt (200, 5), black);
    EXPECT_EQ (image.getPixelAt (200, 15), black) << "above the half-scale sine";
    EXPECT_EQ (timeline.waveformImage.getWidth(), 756);
}

TEST_F (Timeline, EmptySourceNameShowsOnlyTheBackground)
{
    const GeneratedWav wav (1.0, 0.5f, 0.5f);
    ASSERT_TRUE (timeline.show (wav.createReader()));
    timeline.backgroundColour = black;
    // With a position in range a line could be drawn too, so the all-black rows below rule out the
    // line as well as the waveform.
    timeline.setPosition (0.5);

    const auto image = timeline.render();

    for (int y = 0; y < image.getHeight(); ++y)
        ASSERT_EQ (columnsOf (image, y, black).size(), (size_t) image.getWidth()) << "row " << y;
    // The waveform image is prepared even though it isn't shown, so the empty name affects
    // painting and not rendering.
    EXPECT_TRUE (timeline.waveformImage.isValid()) << "rendered all the same";
}

//==============================================================================
struct PositionCase
{
    const char* name;
    double position;
    int column;  // -1: no line
};

std::ostream& operator<< (std::ostream& out, const PositionCase& c) { return out << c.name; }

// The fixture is already a test class, so the parameter comes in through the interface alone; the
// usual parameterised base would add a second test base.
class AudioTimelinePosition : public Timeline, public ::testing::WithParamInterface<PositionCase>
{
};

TEST_P (AudioTimelinePosition, LineIsOneColumnAtTheRoundedShareOfTheInnerWidth)
{
    const auto& c = GetParam();
    // No reader is shown, so there is no waveform and a lime pixel can only belong to the position
    // line.
    timeline.backgroundColour = black;
    timeline.positionColour = lime;
    timeline.setSource ("loop.wav", false, false, false);
    timeline.setPosition (c.position);

    const auto image = timeline.render();

    // Inner area of a 400 x 100 timeline: x and y from 11, 378 x 78.
    for (const int y : { 11, 50, 88 })
        EXPECT_EQ (columnsOf (image, y, lime), c.column < 0 ? std::vector<int>() : std::vector<int> { c.column })
            << "row " << y;
    // Rows 10 and 89 lie just outside the inner area, whose rows run from 11 to 88, so the line
    // keeps out of the border.
    EXPECT_TRUE (columnsOf (image, 10, lime).empty());
    EXPECT_TRUE (columnsOf (image, 89, lime).empty());
}

// A line appears for positions above 0 and up to 1 inclusive. A millionth still shows at column
// 11, as its share of 378 rounds to 0, while 1.0 lands on 389, one column past the last one of the
// waveform.
INSTANTIATE_TEST_SUITE_P (Positions, AudioTimelinePosition,
                          ::testing::Values (PositionCase { "Zero", 0.0, -1 }, PositionCase { "Negative", -0.25, -1 },
                                             PositionCase { "JustAboveZero", 1.0e-6, 11 },
                                             PositionCase { "Quarter", 0.25, 11 + 95 },  // 94.5 rounds up
                                             PositionCase { "Half", 0.5, 11 + 189 },
                                             PositionCase { "One", 1.0, 11 + 378 },  // the right edge
                                             PositionCase { "AboveOne", 1.001, -1 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (Timeline, MarkerLinesAreAsWideAsAsked)
{
    juce::Image image (juce::Image::ARGB, 400, 100, true);
    juce::Graphics g (image);
    timeline.markerColour = juce::Colours::white;

    // Half of 378 is 189, which puts the centre at column 200. A width of 3 then covers one column
    // on either side of it.
    timeline.drawPositionLine (g, 0.5, timeline.markerColour, 3);

    EXPECT_EQ (columnsOf (image, 50, juce::Colours::white), (std::vector<int> { 199, 200, 201 }));
    EXPECT_EQ (litRows (image, 200), 78);
}

//==============================================================================
TEST_F (Timeline, ReversedTimelineDrawsTheSameWaveformMirrored)
{
    const GeneratedWav rising (1.0, 0.05f, 0.9f);
    ASSERT_TRUE (timeline.show (rising.createReader()));

    // The gain runs from 0.05 to 0.9 over 400 columns. Column 20 has about 0.09, some 7 of the 80
    // rows, and column 380 about 0.86, some 69 rows, so the two sides can't be confused.
    const auto forwards = timeline.renderImage (400, 80);
    timeline.setReversed (true);
    const auto backwards = timeline.renderImage (400, 80);

    // A rising level: narrow on the left, wide on the right, and the other way round.
    EXPECT_LT (litRows (forwards, 20), litRows (forwards, 380));
    EXPECT_GT (litRows (backwards, 20), litRows (backwards, 380));
    // The same pixels mirrored, but for the rounding of anti-aliased edges.
    int differences = 0;
    // Column x of the reversed image is held against column 399 - x of the other. A pixel counts
    // as different when its alpha is off by more than 2 of 255.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 400; ++x)
            differences += std::abs (backwards.getPixelAt (x, y).getAlpha() - forwards.getPixelAt (399 - x, y).getAlpha()) <= 2 ? 0 : 1;
    EXPECT_EQ (differences, 0);
}

TEST_F (Timeline, ReversalMarksTheImageAndTellsTheListenersOnce)
{
    // The mark is still set from the fixture's set-up, so it is taken off to show that the
    // reversal sets it.
    timeline.needsRender = false;
    clearRecords();

    timeline.setReversed (true);

    EXPECT_TRUE (timeline.isReversed());
    EXPECT_TRUE (timeline.needsRender);
    // On the message thread the change applies within the call, so the notices are already there
    // without pumping, the thumbnail one first.
    EXPECT_EQ (listener.heard, Heard ({ "thumbnailChanged", "timelineRefreshed" }));
    EXPECT_EQ (content.changes, 1);
    EXPECT_TRUE (timeline.isTimerRunning (StylableAudioTimelineComponent::refreshTimer));

    // Repeating the current value must have no effect at all: no mark, no notice and no content
    // change.
    timeline.needsRender = false;
    clearRecords();
    timeline.setReversed (true);
    EXPECT_FALSE (timeline.needsRender);
    EXPECT_TRUE (listener.heard.empty());
    EXPECT_EQ (content.changes, 0);
}

//==============================================================================
TEST_F (Timeline, MovingPositionRunsTheFastTimerAndTheSameValueEndsIt)
{
    // The fixture's resize left this timer running. Stopped here, it can be seen running below
    // only if a position call started it.
    timeline.stopTimer (StylableAudioTimelineComponent::refreshTimer);

    timeline.setPosition (0.3);
    EXPECT_TRUE (timeline.isTimerRunning (StylableAudioTimelineComponent::positionTimer));
    timeline.setPosition (0.4);
    EXPECT_DOUBLE_EQ (timeline.getPosition(), 0.4);
    EXPECT_FALSE (timeline.isTimerRunning (StylableAudioTimelineComponent::refreshTimer));

    // Within a double's epsilon the value counts as the same.
    timeline.setPosition (0.4 + 1.0e-17);
    // Doubles near 0.4 lie about 5.6e-17 apart, so the sum rounds back to 0.4 and the call repeats
    // the position just set. That is the sign that movement is over: the repeating timer stops and
    // the one-shot one takes over.
    EXPECT_FALSE (timeline.isTimerRunning (StylableAudioTimelineComponent::positionTimer));
    EXPECT_TRUE (timeline.isTimerRunning (StylableAudioTimelineComponent::refreshTimer));
    EXPECT_DOUBLE_EQ (timeline.getPosition(), 0.4);

    clearRecords();
    ASSERT_TRUE (pumpUntil ([this] { return ! timeline.isTimerRunning (StylableAudioTimelineComponent::refreshTimer); }));
    EXPECT_EQ (listener.heard, Heard ({ "timelineRefreshed" })) << "one final refresh";
}

TEST_F (Timeline, SamePositionWhileAtRestSchedulesNothing)
{
    // A new timeline is already at 0.0, so the call below repeats the value with no movement to
    // end, and no final refresh is due.
    timeline.stopTimer (StylableAudioTimelineComponent::refreshTimer);

    timeline.setPosition (0.0);

    EXPECT_FALSE (timeline.isTimerRunning (StylableAudioTimelineComponent::positionTimer));
    EXPECT_FALSE (timeline.isTimerRunning (StylableAudioTimelineComponent::refreshTimer));
}

TEST_F (Timeline, PositionTimerRefreshesUntilTheMovementEnds)
{
    timeline.stopTimer (StylableAudioTimelineComponent::refreshTimer);
    clearRecords();
    timeline.setPosition (0.3);

    // A one-shot timer would stop at one notice, so waiting for three proves that this one repeats
    // without further position changes.
    ASSERT_TRUE (pumpUntil ([this] { return listener.heard.size() >= 3; }));
    EXPECT_TRUE (timeline.isTimerRunning (StylableAudioTimelineComponent::positionTimer));
    EXPECT_GE (repaints, 3);

    timeline.setPosition (0.3);
    // Waits for the final refresh to fire before the count is taken; otherwise that notice would
    // arrive later and look like an unwanted one.
    ASSERT_TRUE (pumpUntil ([this] { return ! timeline.isTimerRunning (StylableAudioTimelineComponent::refreshTimer); }));
    const auto heard = listener.heard.size();
    quelbrane_testing::pumpFor (100);
    EXPECT_EQ (listener.heard.size(), heard) << "at rest, no more refreshes";
}

//==============================================================================
struct TimerCase
{
    // The repaint number also serves as the expected number of content changes, since the two go
    // together. The last two fields give the needsRender mark and the timer's state after the
    // callback.
    const char* name;
    int id;
    Heard heard;
    int repaints;
    bool rendersAgain;
    bool stillRunning;
};

std::ostream& operator<< (std::ostream& out, const TimerCase& c) { return out << c.name; }

class AudioTimelineTimer : public Timeline, public ::testing::WithParamInterface<TimerCase>
{
};

TEST_P (AudioTimelineTimer, EachTimerRefreshesItsWay)
{
    const auto& c = GetParam();
    timeline.stopTimer (StylableAudioTimelineComponent::refreshTimer);
    // The long interval keeps the timer from firing by itself while the callback is called by
    // hand. The timer has to be running, so that the check below can tell whether the callback
    // stopped it.
    timeline.startTimer (c.id, 10000);
    timeline.needsRender = false;
    clearRecords();

    timeline.timerCallback (c.id);

    EXPECT_EQ (listener.heard, c.heard);
    EXPECT_EQ (repaints, c.repaints);
    EXPECT_EQ (content.changes, c.repaints);
    EXPECT_EQ (timeline.needsRender, c.rendersAgain);
    EXPECT_EQ (timeline.isTimerRunning (c.id), c.stillRunning);
    timeline.stopTimer (c.id);
}

// The thumbnail timer differs from the position timer by asking for a new image and sending one
// more notice first. An id the timeline doesn't know changes nothing, and its timer is left
// running.
INSTANTIATE_TEST_SUITE_P (
    Ids, AudioTimelineTimer,
    ::testing::Values (TimerCase { "RefreshIsOneShot", 0, { "timelineRefreshed" }, 1, false, false },
                       TimerCase { "PositionKeepsRunning", 1, { "timelineRefreshed" }, 1, false, true },
                       TimerCase { "Thumbnail", 2, { "thumbnailChanged", "timelineRefreshed" }, 1, true, true },
                       TimerCase { "Other", 3, {}, 0, false, true }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (Timeline, SwappedReaderGoesToTheThumbnailUnderTheLockWithTheNextHash)
{
    const GeneratedWav wav (0.5, 0.5f, 0.5f);
    auto first = wav.createReader();
    // Taken before the move, as the unique pointer is empty afterwards.
    auto* firstReader = first.get();
    clearRecords();

    ASSERT_TRUE (timeline.show (std::move (first)));

    EXPECT_EQ (timeline.currentReader, firstReader);
    EXPECT_EQ (timeline.pendingReader, nullptr);
    // Nothing was shown before, so the release hook is called once with a null slot.
    EXPECT_EQ (timeline.released, (std::vector<juce::AudioFormatReader*> { nullptr }));
    EXPECT_EQ (timeline.swapsUnderLock, 1);
    // The thumbnail gets the hash as it was before counting up: the first reader has 0 and leaves
    // 1 as the next, the second has 1 and leaves 2. Successive readers therefore never share a
    // hash here.
    EXPECT_EQ (timeline.ownThumbnail.getHashCode(), 0);
    EXPECT_EQ (timeline.readerHash, 1);
    EXPECT_NEAR (timeline.ownThumbnail.getTotalLength(), 0.5, 0.01);
    ASSERT_GE (listener.heard.size(), 2u);
    // Only the first two notices come from the swap itself. Scanning can add more of its own, so
    // the rest of the list is not compared.
    EXPECT_EQ (Heard (listener.heard.begin(), listener.heard.begin() + 2), Heard ({ "thumbnailChanged", "timelineRefreshed" }));
    EXPECT_TRUE (timeline.needsRender);

    auto second = wav.createReader();
    auto* secondReader = second.get();
    ASSERT_TRUE (timeline.show (std::move (second)));

    EXPECT_EQ (timeline.currentReader, secondReader);
    EXPECT_EQ (timeline.released, (std::vector<juce::AudioFormatReader*> { nullptr, firstReader }));
    EXPECT_EQ (timeline.swapsUnderLock, 2);
    // The hash has moved on along with the reader, so the thumbnail treats the second one as a new
    // source although both hold the same audio.
    EXPECT_EQ (timeline.ownThumbnail.getHashCode(), 1);
    EXPECT_EQ (timeline.readerHash, 2);
}

TEST_F (Timeline, ThumbnailLeavesTheReaderToItsOwner)
{
    const GeneratedWav wav (0.5, 0.5f, 0.5f);
    auto reader = wav.createReader();
    auto* shown = reader.get();
    ASSERT_TRUE (timeline.show (std::move (reader)));

    // The owner keeps using and finally frees its reader; the thumbnail, cleared, drops only
    // its own view of it (a double free here is what the sanitizer builds would catch).
    timeline.ownThumbnail.clear();
    juce::AudioBuffer<float> buffer (1, 64);
    // Reads 64 samples from position 1000 into the left channel. Those cover six full periods of a
    // sine of amplitude 0.5, so the level is far above the 0.1 checked below, while silence would
    // give 0.
    EXPECT_TRUE (shown->read (&buffer, 0, 64, 1000, true, false));
    EXPECT_GT (buffer.getMagnitude (0, 64), 0.1f);
}

TEST_F (Timeline, NoPendingReaderReleasesTheShownOneAndLeavesTheThumbnailAlone)
{
    const GeneratedWav wav (0.5, 0.5f, 0.5f);
    auto reader = wav.createReader();
    auto* shown = reader.get();
    ASSERT_TRUE (timeline.show (std::move (reader)));
    clearRecords();

    // Unlike having no hand-over at all, handing over null makes the next update release the shown
    // reader.
    timeline.offer (nullptr);
    timeline.handleUpdateNowIfNeeded();

    EXPECT_EQ (timeline.currentReader, nullptr);
    EXPECT_EQ (timeline.released.back(), shown);
    // Counts readers given to the thumbnail, so it stays at 1 when none is given.
    EXPECT_EQ (timeline.readerHash, 1);
    // The release hook clears the thumbnail, but that change message is only posted and nothing is
    // pumped here. The list therefore holds just the two notices the swap sends directly.
    EXPECT_EQ (listener.heard, Heard ({ "thumbnailChanged", "timelineRefreshed" }));
    EXPECT_TRUE (timeline.needsRender);
}

TEST_F (Timeline, ReaderPreparedOnAnotherThreadIsSwappedOnTheMessageThread)
{
    const GeneratedWav wav (0.5, 0.5f, 0.5f);
    std::thread worker ([this, &wav] { timeline.offer (wav.createReader()); });
    // After the join the hand-over is complete, yet no message has run on this thread, so the next
    // check sees the state between hand-over and swap.
    worker.join();

    EXPECT_EQ (timeline.currentReader, nullptr) << "not before the message thread swaps";
    ASSERT_TRUE (pumpUntil ([this] { return timeline.currentReader != nullptr; }));
    EXPECT_EQ (timeline.pendingReader, nullptr);
    EXPECT_EQ (timeline.swapsUnderLock, 1);
    // Once the scan is done, the thumbnail has no further loading to do from the memory of wav,
    // which goes at the end of this body.
    ASSERT_TRUE (pumpUntil ([this] { return timeline.ownThumbnail.isFullyLoaded(); }));
}

TEST_F (Timeline, ThumbnailNewsRendersTheImageAgain)
{
    timeline.needsRender = false;
    clearRecords();

    // Called directly instead of through a posted change message, so the effects can be checked at
    // once. It sends the thumbnail notice alone, without the refresh notice that a swap adds.
    timeline.changeListenerCallback (&timeline.ownThumbnail);

    EXPECT_TRUE (timeline.needsRender);
    EXPECT_EQ (repaints, 1);
    EXPECT_EQ (listener.heard, Heard ({ "thumbnailChanged" }));
}

TEST_F (Timeline, ImageRenderedWhileTheThumbnailLoadsShowsTheWholeWaveformOnceLoaded)
{
    // Long enough that a pixel column spans more than a thumbnail sample: the drawing then
    // comes from the scanned data, not straight from the reader.
    const GeneratedWav wav (30.0, 0.5f, 0.5f);
    timeline.waveformColour = lime;
    timeline.offer (wav.createReader());
    timeline.handleUpdateNowIfNeeded();
    // This render takes off the mark with a picture that may be incomplete. The test depends on
    // later thumbnail changes setting the mark again; otherwise the second render would show the
    // early picture.
    timeline.render();  // at once, before the thumbnail has scanned everything

    ASSERT_TRUE (pumpUntil ([this] { return timeline.ownThumbnail.isFullyLoaded(); }));
    // Loading can finish before its last change message is delivered. The flush brings that
    // message in, so the image is marked again before the next render.
    ASSERT_TRUE (flushPostedMessages());
    timeline.render();

    // Looks at the waveform image itself, because no source name is set and the painted timeline
    // would show just its background.
    const auto& image = timeline.waveformImage;
    for (const int x : { 20, 378, 740 })
        EXPECT_EQ (image.getPixelAt (x, image.getHeight() / 2), lime) << "x " << x;
}

//==============================================================================
// Files on disk

/** A mono 16-bit WAV file of `seconds`, silent but for a half-scale sine of ten-sample
    period between the fractions `from` and `to` of its length. */
juce::File writeWavFile (const juce::File& file, double seconds, double from, double to)
{
    // For 3 seconds this is 132300 samples; with fractions of one third and two thirds the sine
    // runs from sample 44100 up to, but not including, 88200.
    const auto numSamples = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (1, numSamples);
    buffer.clear();
    for (auto i = (int) (from * numSamples); i < (int) (to * numSamples); ++i)
        buffer.setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * (float) i / 10.0f));

    // The output stream would append to an existing file, so an old one is deleted first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 1, 16, {}, 0));
    // A fatal assertion can't be used in a function that returns a value, so the failure is
    // recorded and the null writer is skipped by the check that follows.
    EXPECT_NE (writer, nullptr);
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    return file;
}

/** A reader of the file, as a derived timeline opens its media: through the registered
    formats. */
std::unique_ptr<juce::AudioFormatReader> readerOfFile (const juce::File& file)
{
    // Each call sets up a manager of its own, so a worker thread can open files without sharing
    // one with the message thread. The result is null when no registered format can read the file.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

/** Rows of one column in exactly that colour. */
int rowsOf (const juce::Image& image, int x, juce::Colour colour)
{
    // Counts exact matches, unlike litRows, so it also works on painted images and leaves out
    // blended edge rows.
    int rows = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        rows += image.getPixelAt (x, y) == colour ? 1 : 0;
    return rows;
}

TEST_F (Timeline, AFileIsDrawnWhereItHasSignalUnderThePositionLine)
{
    const quelbrane_testing::TempFolder temp;
    const auto file = writeWavFile (temp.file ("middle.wav"), 3.0, 1.0 / 3.0, 2.0 / 3.0);
    ASSERT_TRUE (timeline.show (readerOfFile (file)));
    timeline.waveformColour = lime;
    timeline.positionColour = blue;
    timeline.setSource (file.getFullPathName(), false, false, false);
    timeline.setPosition (0.25);

    const auto image = timeline.render();

    // Inner area 378 x 78 from (11, 11): the middle third of the file spans x 137 to 263, its
    // half-scale signal the middle half of the height; silence draws no full pixel.
    const int line = 11 + 95;  // a quarter of 378 is 94.5, which rounds up
    // The line's column is left out here and checked by itself afterwards. Columns 134 to 140 and
    // 260 to 266 aren't checked either, since the signal begins and ends there and a column may be
    // partly filled.
    for (int x = 0; x < 400; ++x)
    {
        if (x == line)
            continue;
        const int lit = rowsOf (image, x, lime);
        if (x > 140 && x < 260)
        {
            // Half of the 78 inner rows is 39.
            EXPECT_NEAR (lit, 39, 4) << "x " << x;
        }
        else if (x < 134 || x > 266)
        {
            EXPECT_EQ (lit, 0) << "x " << x;
        }
    }
    // The line spans the full inner height and nothing in the border.
    EXPECT_EQ (rowsOf (image, line, blue), 78);
    EXPECT_EQ (columnsOf (image, 50, blue), std::vector<int> { line });
}

TEST_F (Timeline, AnUpdateComingAfterItsReaderWasSwappedInKeepsThatReader)
{
    const GeneratedWav wav (0.5, 0.5f, 0.5f);
    auto first = wav.createReader();
    auto* firstReader = first.get();
    ASSERT_TRUE (timeline.show (std::move (first)));
    auto second = wav.createReader();
    auto* secondReader = second.get();

    // Handed over while an earlier update was under way: that update swaps it in, and the
    // update its own hand-over asked for comes after it.
    timeline.offer (std::move (second));
    // Called directly, which leaves the update posted by the hand-over in the queue;
    // handleUpdateNowIfNeeded would cancel it. The flush below then delivers a second update with
    // nothing left to swap.
    timeline.handleAsyncUpdate();
    ASSERT_EQ (timeline.currentReader, secondReader);
    ASSERT_TRUE (flushPostedMessages());

    EXPECT_EQ (timeline.currentReader, secondReader);
    // The release hook ran for the two real swaps and not for the late update, which would have
    // put secondReader in this list.
    EXPECT_EQ (timeline.released, (std::vector<juce::AudioFormatReader*> { nullptr, firstReader }));
}

TEST_F (Timeline, ReadersSwappedInFromAnotherThreadWhilePaintingLeaveTheLastOneShown)
{
    const quelbrane_testing::TempFolder temp;
    // The two files have signal in opposite halves, the first in its second half and the other in
    // its first, so the final picture tells which one is shown.
    const juce::File files[] { writeWavFile (temp.file ("late.wav"), 2.0, 0.5, 1.0),
                               writeWavFile (temp.file ("early.wav"), 1.0, 0.0, 0.5) };
    timeline.waveformColour = lime;
    timeline.setSource ("loops", false, false, false);
    ASSERT_TRUE (timeline.show (readerOfFile (files[1])));

    // The reader factory's side: each reader opened there, then handed over under the
    // reader lock; the last one is of the late file.
    constexpr int deliveries = 200;
    // Set by the worker after its last hand-over, so the paint loop below can run without blocking
    // on the thread.
    std::atomic<bool> finished { false };
    std::atomic<juce::AudioFormatReader*> lastHandedOver { nullptr };
    std::thread worker ([&]
                        {
                            for (int i = 1; i <= deliveries; ++i)
                            {
                                // Odd rounds open the early file and even ones the late file, so
                                // round 200 ends on the late one.
                                auto reader = readerOfFile (files[i % 2]);
                                // Stored before the hand-over, while this thread still owns the
                                // reader. The pointer is later compared and not dereferenced.
                                lastHandedOver = reader.get();
                                timeline.offer (std::move (reader));
                            }
                            finished = true;
                        });

    int paints = 0, blankPaints = 0;
    // Goes on until the worker has ended and at least 100 paints are done, so the check doesn't
    // shrink to a few paints when the worker is quick.
    while (! finished.load() || paints < 100)
    {
        // Forces the waveform to be drawn again; otherwise most rounds would reuse the finished
        // image and not touch the thumbnail while readers change.
        timeline.needsRender = true;
        timeline.render();
        ++paints;
        {
            // The worker hands readers over under this same lock, so the pointer is read under it
            // as well.
            const juce::ScopedLock sl (timeline.readerLock);
            blankPaints += timeline.currentReader == nullptr ? 1 : 0;
        }
        // Lets posted updates run between paints; without pumping no swap would take place during
        // the loop.
        quelbrane_testing::pumpFor (1);
    }
    worker.join();

    EXPECT_EQ (blankPaints, 0) << "only readers were handed over, so one is always shown";
    // The last hand-over may still wait for its swap when the loop ends. Both conditions are
    // needed: the last reader is shown, and nothing more is pending.
    ASSERT_TRUE (pumpUntil ([&]
                            {
                                const juce::ScopedLock sl (timeline.readerLock);
                                return timeline.currentReader == lastHandedOver.load() && timeline.pendingReader == nullptr;
                            }));
    ASSERT_TRUE (pumpUntil ([this] { return timeline.ownThumbnail.isFullyLoaded(); }));
    ASSERT_TRUE (flushPostedMessages());
    // Superseded readers are let go when the next one is offered, and shown ones by the release
    // hook, so of 201 readers a single one remains.
    EXPECT_EQ (timeline.heldReaders(), 1) << "every reader but the one shown was let go";

    const auto image = timeline.render();
    // Column 100 lies at (100 - 11) / 378, about 0.24 of the file, which is silent in the late
    // file. Column 300 is at about 0.76, inside its signal. The early file would give the
    // opposite.
    EXPECT_EQ (rowsOf (image, 100, lime), 0);
    EXPECT_NEAR (rowsOf (image, 300, lime), 39, 4);
}

//==============================================================================
TEST_F (Timeline, StyleColoursReplaceOnlyWhatTheStyleSets)
{
    LayoutComponentStyle style;
    // Only this one value is set. The background chosen on the next line must survive, since a
    // style leaves alone what it doesn't mention.
    style.color.setValue (lime);
    timeline.backgroundColour = blue;
    timeline.needsRender = false;
    clearRecords();

    timeline.applyStyle (style, nullptr, true);

    EXPECT_EQ (timeline.waveformColour, lime);
    EXPECT_EQ (timeline.backgroundColour, blue);
    EXPECT_TRUE (timeline.needsRender);
    EXPECT_EQ (content.changes, 1);
    EXPECT_EQ (repaints, 1);

    // The second style sets just the background, so the lime taken from the first one has to
    // remain.
    LayoutComponentStyle background;
    background.backgroundColor.setValue (black);
    timeline.applyStyle (background, nullptr, false);
    EXPECT_EQ (timeline.waveformColour, lime);
    EXPECT_EQ (timeline.backgroundColour, black);
}

TEST (AudioTimeline, InitialisationReadsTheElementThenTheStyle)
{
    TestTimeline timeline;
    juce::XmlElement element ("audioTimeline");
    LayoutComponentStyle style;
    style.color.setValue (blue);

    timeline.initialiseFromElement (style, {}, nullptr, nullptr, &element);

    // The style comes after the element, so where both set the same value the one from the style
    // is applied last.
    EXPECT_EQ (timeline.calls, (std::vector<std::string> { "readParameters", "applyStyle" }));
    EXPECT_EQ (timeline.elementRead, &element);
    EXPECT_EQ (timeline.waveformColour, blue);
}

//==============================================================================
TEST_F (Timeline, NewSourceNameIsStoredWithItsFlagsAndReloads)
{
    clearRecords();

    timeline.setSource ("a.wav", true, false, true);
    EXPECT_EQ (timeline.getSourceName(), "a.wav");
    EXPECT_TRUE (timeline.sourceFlag1);
    EXPECT_FALSE (timeline.sourceFlag2);
    EXPECT_TRUE (timeline.useAlternateRender);

    // Whether a source is new is decided by its name alone, so the different flags given here are
    // ignored as a whole.
    timeline.setSource ("a.wav", false, true, false);
    EXPECT_TRUE (timeline.sourceFlag1) << "the same name changes nothing";
    EXPECT_TRUE (timeline.useAlternateRender);

    timeline.setSource ("b.wav", false, true, false);
    EXPECT_FALSE (timeline.sourceFlag1);
    EXPECT_TRUE (timeline.sourceFlag2);
    EXPECT_FALSE (timeline.useAlternateRender);
    // Three calls lead to two notifications, as the repeated name causes none.
    EXPECT_EQ (timeline.calls, (std::vector<std::string> { "sourceChanged:a.wav", "sourceChanged:b.wav" }));
}

TEST_F (Timeline, AlternateSourceIsRenderedAndDrawnByTheHookInsteadOfTheWaveform)
{
    const GeneratedWav wav (1.0, 0.5f, 0.5f);
    ASSERT_TRUE (timeline.show (wav.createReader()));
    timeline.backgroundColour = black;
    timeline.waveformColour = lime;
    timeline.setSource ("drums.mid", false, false, true);
    // Comes after the source is set, so the list below holds nothing but the render hook.
    clearRecords();

    const auto image = timeline.render();

    EXPECT_EQ (timeline.calls, (std::vector<std::string> { "renderAlternateWaveformImage" }));
    // The hook's 20 x 10 picture fills the 378 x 78 inner area at its own proportions:
    // 156 x 78, centred.
    EXPECT_EQ (columnsOf (image, 50, lime).size(), 0u);
    const auto picture = columnsOf (image, 50, blue);
    ASSERT_FALSE (picture.empty());
    // The 20 x 10 picture is scaled by 7.8 to fit the height of 78, which makes it 156 wide. The
    // remaining 222 columns are split evenly, so it begins at 11 + 111 = 122.
    EXPECT_EQ (picture.front(), 11 + (378 - 156) / 2);
    EXPECT_EQ ((int) picture.size(), 156);
    EXPECT_EQ (image.getPixelAt (200, 11), blue);
    EXPECT_EQ (image.getPixelAt (200, 5), black);

    timeline.setSource ("loop.wav", false, false, false);
    // Marked by hand so that the next paint is sure to render again, now through the waveform
    // hook.
    timeline.needsRender = true;
    clearRecords();
    const auto waveform = timeline.render();
    EXPECT_EQ (timeline.calls, (std::vector<std::string> { "renderWaveformImage" }));
    EXPECT_TRUE (columnsOf (waveform, 50, blue).empty());
    EXPECT_FALSE (columnsOf (waveform, 50, lime).empty());
}

//==============================================================================
TEST_F (Timeline, SettersFromAnotherThreadApplyOnTheMessageThreadInOrder)
{
    timeline.stopTimer (StylableAudioTimelineComponent::refreshTimer);
    clearRecords();

    std::thread other ([this]
                       {
                           timeline.setSource ("a.wav", true, true, false);
                           timeline.setSource ("b.wav", false, false, false);
                           timeline.setPosition (0.75);
                           timeline.setReversed (true);
                       });
    other.join();

    // The test body runs on the message thread and hasn't pumped since, so the calls made on the
    // other thread are still waiting in the queue.
    EXPECT_TRUE (timeline.getSourceName().isEmpty()) << "nothing before the message thread runs it";
    EXPECT_FALSE (timeline.isReversed());
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (timeline.getSourceName(), "b.wav");
    // Both names went through one after the other; the first call isn't dropped because a second
    // follows it.
    EXPECT_EQ (timeline.calls, (std::vector<std::string> { "sourceChanged:a.wav", "sourceChanged:b.wav" }));
    EXPECT_DOUBLE_EQ (timeline.getPosition(), 0.75);
    EXPECT_TRUE (timeline.isReversed());
    // Moving from 0 to 0.75 counts as movement even when the call came from another thread, so the
    // repeating timer is running.
    EXPECT_TRUE (timeline.isTimerRunning (StylableAudioTimelineComponent::positionTimer));
}

TEST (AudioTimeline, SetterPostedToADeletedTimelineIsDropped)
{
    auto doomed = std::make_unique<TestTimeline>();
    TestTimeline survivor;

    std::thread other ([&]
                       {
                           doomed->setSource ("gone.wav", false, false, false);
                           // Posted after the call on the doomed timeline, so once this one has
                           // taken effect the earlier message has been dealt with too.
                           survivor.setSource ("kept.wav", false, false, false);
                       });
    other.join();
    // Destroyed while its call is still queued. When that message runs it has to notice that its
    // target is gone and do nothing.
    doomed.reset();

    ASSERT_TRUE (pumpUntil ([&survivor] { return survivor.getSourceName() == "kept.wav"; }));
}

//==============================================================================
TEST_F (Timeline, ListenersAreHeldOnceAndNullIsIgnored)
{
    RecordingListener other;
    // Added twice and followed by a null: one reversal must still bring a single pair of notices,
    // and the null must not be called.
    timeline.addListener (&other);
    timeline.addListener (&other);
    timeline.addListener (nullptr);

    timeline.setReversed (true);
    EXPECT_EQ (other.heard, Heard ({ "thumbnailChanged", "timelineRefreshed" }));

    timeline.removeListener (&other);
    timeline.setReversed (false);
    // One removal is enough although the listener was added twice, so the second reversal brings
    // it nothing.
    EXPECT_EQ (other.heard.size(), 2u);
    // The fixture's own listener stays registered and hears both reversals, two notices each.
    EXPECT_EQ (listener.heard.size(), 4u);
}

TEST (AudioTimeline, ListenerMayDeleteTheTimeline)
{
    struct Deleter : StylableAudioTimelineComponent::Listener
    {
        // Destroys the timeline in the middle of its own notification. After this returns, the
        // timeline may not touch its members or go on to the next notice.
        void thumbnailChanged() override { owned.reset(); }
        void timelineRefreshed() override { ++refreshes; }
        std::unique_ptr<TestTimeline> owned;
        int refreshes = 0;
    } deleter;
    deleter.owned = std::make_unique<TestTimeline>();
    deleter.owned->addListener (&deleter);

    deleter.owned->setReversed (true);

    EXPECT_EQ (deleter.owned, nullptr);
    // A reversal normally sends the refresh notice right after the thumbnail one; here it must not
    // come, since the sender no longer exists.
    EXPECT_EQ (deleter.refreshes, 0);
}
} // namespace stylable_audio_timeline_component_test
