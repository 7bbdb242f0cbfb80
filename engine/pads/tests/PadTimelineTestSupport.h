#pragma once

#include "engine/pads/FocusedPad.h"
#include "engine/pads/PadTimeline.h"
#include "engine/pads/tests/PadRowsTestSupport.h"
#include "engine/pads/tests/ReaderFactoryTestSupport.h"
#include "framework/settings/SettingsManager.h"
#include "framework/settings/SettingsRegistrar.h"
#include "skin/core/DataSourceRegistry.h"
#include "skin/core/LayoutManager.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace pad_timeline_test
{
using quelbrane_engine::FocusedPad;
using quelbrane_engine::Pad;
using quelbrane_engine::PadTimeline;
using quelbrane_engine::ClampedSampleEnvelope;

/** Writes a 44.1 kHz stereo 24-bit WAV of numSamples whose sample i is valueAt (i). */
inline juce::File writeWav (const juce::File& file, std::int64_t numSamples, const std::function<float (std::int64_t)>& valueAt)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 44100.0, 2, 24, {}, 0));
    EXPECT_NE (writer, nullptr);
    juce::AudioBuffer<float> block (2, 4096);
    for (std::int64_t done = 0; done < numSamples; done += block.getNumSamples())
    {
        const int n = static_cast<int> (std::min<std::int64_t> (block.getNumSamples(), numSamples - done));
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, i, valueAt (done + i));
        writer->writeFromAudioSampleBuffer (block, 0, n);
    }
    return file;
}

/** Samples alternating between 0.5 and -0.5: a solid band as a waveform. */
inline juce::File writeSquareWav (const juce::File& file, std::int64_t numSamples)
{
    return writeWav (file, numSamples, [] (std::int64_t i) { return (i & 1) != 0 ? 0.5f : -0.5f; });
}

/** Declares the engine setting "ADSR edit snap" with its default index 1. */
class SnapSettingProvider : public settings::SettingsProvider
{
public:
    int getNumKeys() const override { return 1; }
    void getKeys (juce::Array<int>& keys) const override { keys.add (PadTimeline::adsrEditSnapKey); }
    void declareKey (int key, settings::SettingsRegistrar& registrar) const override
    {
        if (key == PadTimeline::adsrEditSnapKey)
            registrar.declare ("ADSR edit snap", settings::PropertyValue (PadTimeline::defaultAdsrEditSnap));
    }
};

/** The snap setting in a settings manager of its own. */
struct SnapSettings
{
    SnapSettings() { manager.addProvider (provider); }
    ~SnapSettings() { manager.removeProvider (provider); }

    void setSnap (int index) { manager.setValue (PadTimeline::adsrEditSnapKey, settings::PropertyValue (index)); }

    SnapSettingProvider provider;
    settings::SettingsManager manager;
};

/** Loop pads on processors in a sample database (PadRowsFixture: loop pads at (0, 0),
    (0, 1) and (1, 0)), each with its controls, and the loop kind's focused pad with a
    PadTimeline that follows the snap setting. Tracks come from WAV files of a given
    length with the row values a test gives (tempo, beats...). Message thread. */
class TimelineRowsFixture : public pad_rows_test::PadRowsFixture
{
protected:
    void SetUp() override
    {
        PadRowsFixture::SetUp();
        for (auto& pad : pads)
            pad->registerControls();
    }

    void TearDown() override
    {
        focused.reset();
        sorvane::DataSourceRegistry::deleteInstance();
        sorvane::LayoutManager::deleteInstance();
        PadRowsFixture::TearDown();
    }

    /** The focused loop pad, focused on (1, 1): pad (0, 0). */
    PadTimeline& makeFocused()
    {
        auto editor = std::make_unique<PadTimeline> (&snap.manager);
        timeline = editor.get();
        focused = std::make_unique<FocusedPad> (session, Pad::loopPad, std::move (editor));
        return *timeline;
    }

    /** A track of a new WAV of `seconds` placed on the pad through a pad row; its load is
        left running. The file. */
    juce::File placeTrack (Pad& pad, const juce::String& name, double seconds, const juce::NamedValueSet& trackValues = {})
    {
        return placeFile (pad, writeSquareWav (temp.folder.getChildFile (name), static_cast<std::int64_t> (seconds * 44100.0)), trackValues);
    }

    /** A track of the file placed on the pad through a pad row; its load is left running. */
    juce::File placeFile (Pad& pad, const juce::File& file, const juce::NamedValueSet& trackValues = {})
    {
        const auto trackId = addTrack (file.getFullPathName(), trackValues);
        const auto padId = addPad (trackId, loopGrid, pad.getGridColumn(), pad.getRow());
        EXPECT_TRUE (pad.applyElement (db().getPadItem (padId), false));
        return file;
    }

    /** A placed track whose media the pad has installed. */
    juce::File placeLoaded (Pad& pad, const juce::String& name, double seconds, const juce::NamedValueSet& trackValues = {})
    {
        auto file = placeTrack (pad, name, seconds, trackValues);
        EXPECT_TRUE (waitForMedia (pad));
        return file;
    }

    /** A placed file whose media the pad has installed. */
    juce::File placeFileLoaded (Pad& pad, const juce::File& file, const juce::NamedValueSet& trackValues = {})
    {
        placeFile (pad, file, trackValues);
        EXPECT_TRUE (waitForMedia (pad));
        return file;
    }

    /** Runs the message loop until the timeline shows a reader of that many samples. */
    bool waitForDisplayedLength (juce::int64 samples)
    {
        return quelbrane_testing::pumpUntil (
            [&] {
                auto* shown = timeline->getDisplayedReader();
                return shown != nullptr && shown->lengthInSamples == samples;
            },
            30000);
    }

    SnapSettings snap;
    std::unique_ptr<FocusedPad> focused;
    PadTimeline* timeline = nullptr;
};

/** The colour of a pixel of an image as ARGB. */
inline juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

/** The component painted into an image of its size (children included). */
inline juce::Image render (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}
} // namespace pad_timeline_test
