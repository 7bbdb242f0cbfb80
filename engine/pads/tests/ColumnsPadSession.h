#pragma once

#include "control/controlled/Controlled.h"
#include "engine/graph/processors/tests/FakeGraphSession.h"
#include "engine/graph/sequencer/SequencerServices.h"
#include "engine/pads/PadEventRelay.h"
#include "engine/pads/PadSession.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <vector>

namespace columns_test
{
/** Writes a one-second stereo 16-bit WAV of a constant level at 44.1 kHz. */
inline bool writeConstantWav (const juce::File& file, float level)
{
    juce::AudioBuffer<float> audio (2, 44100);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), level, audio.getNumSamples());
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 16, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** The session as the columns (mixer channels, the drumming grid) and pad media see it:
    settable features, grid ids and quantise, the graph services of a FakeGraphSession (or
    of another double the test points it at), a real event relay, and records of what the
    objects handed to the session (device-mapper entries, missing files). The play rules
    answer "may play", nothing focused, nothing recording. Message thread, except the
    any-thread operations, which only read atomics. */
class ColumnsPadSession : public quelbrane_engine::PadSession, public quelbrane_engine::SequencerServices
{
public:
    struct MapperEntry
    {
        control::Controlled* controlled = nullptr;
        int family = -1;
        int instance = -1;
    };

    const quelbrane_engine::SessionFeatures& getFeatures() const override { return features; }
    void addControlled (control::Controlled& controlled, int family, int instance) override
    {
        mapperEntries.push_back ({ &controlled, family, instance });
    }
    quelbrane_engine::PadEventRelay& getPadEventRelay() override { return relay; }
    quelbrane_engine::BeatClock* getBeatClock() override { return services->getBeatClock(); }
    bool isHostClockSynced() override { return false; }
    quelbrane_engine::SequencerServices& getSequencerServices() override { return *this; }
    quelbrane_engine::GraphSessionServices& getGraphServices() override { return *services; }

    bool canPlay() override { return true; }
    void applyExclusivePlay (int, int, int, int) override {}
    void enforceExclusivePlay (int, int, int) override {}
    void launchLinkGroup (quelbrane_engine::Pad&, int, int) override {}
    void recordDrumHit (int, int, bool) override {}
    bool isPadFocused (int, int, int) override { return false; }
    bool isFocusedPadRecording() override { return false; }
    bool isAutopilotRunning() override { return false; }
    int getDrummingRecordMode() override { return 2; }
    double getQuantize() override { return quantize.load(); }
    double getDrumQuantize() override { return 0.125; }
    double getPackBpm() override { return packBpm.load(); }
    void setPadPlayState (int, int, bool, bool) override {}
    void startClockOnPlay() override { services->startClockOnPlay(); }
    int getColumnColorId (int) override { return -1; }
    int getMixerChannelOfPad (const quelbrane_engine::Pad&) override { return -1; }
    bool isRecordLengthFromPad() override { return false; }

    void focusPad (int, int) override {}
    void focusPadNow (int, int) override {}
    void rewindClockWhenIdle() override {}
    void notifyPadChanged (quelbrane_engine::Pad&, int, int) override { ++padChangedNotices; }
    void addMissingFile (const juce::String& path) override { missingFiles.add (path); }
    void stopPadRecorder() override {}
    std::int64_t getGridId (int kind) override { return kind == 0 || kind == 1 ? gridIds[static_cast<std::size_t> (kind)] : -1; }

    // SequencerServices
    int getDrumPadPlayMode (int) override { return 3; }
    void replayDrumPad (bool, int) override {}
    void overdubRecordingStarted() override {}

    /** The entries handed to the device mapper for one family and instance. */
    int countMapperEntries (const control::Controlled* controlled, int family, int instance) const
    {
        int n = 0;
        for (const auto& e : mapperEntries)
            n += e.controlled == controlled && e.family == family && e.instance == instance ? 1 : 0;
        return n;
    }

    quelbrane_engine::SessionFeatures features;
    graph_test::FakeGraphSession graph;
    quelbrane_engine::GraphSessionServices* services = &graph;
    quelbrane_engine::PadEventRelay relay;
    std::vector<MapperEntry> mapperEntries;
    juce::StringArray missingFiles;
    std::array<std::int64_t, 2> gridIds { -1, -1 };
    std::atomic<double> quantize { 4.0 };
    std::atomic<double> packBpm { 0.0 };
    int padChangedNotices = 0;
};
} // namespace columns_test
