#include "effects/fx/W1LimiterFx.h"
#include "effects/fx/W1LimiterKernel.h"
#include "engine/graph/device/VirtualAudioIO.h"
#include "engine/graph/device/tests/FakeAudioDeviceType.h"
#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/graph/processors/MetronomeAudioProcessor.h"
#include "engine/graph/processors/tests/FunctionReader.h"
#include "engine/session/tests/SessionRecordingTestSupport.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace session_recording_offline_test
{
using namespace session_recording_test;

constexpr double offlineRecordingRate = 44100.0;
// The device block a host's offline render (or the adapter's biggest device) hands over:
// split into sixteen 256-sample session blocks, all within the same millisecond.
constexpr int offlineRecordingDeviceBlock = 4096;
// A 16-bit sample step, and a little for the float arithmetic around it.
constexpr float offlineRecordingTolerance = 1.0f / 32768.0f + 1.0e-6f;

/** The session driven through its fixed-block adapter, as the audio host (or a plug-in
    host's offline render) drives it, with every output sample kept in order. */
class OfflineRecordingRender
{
public:
    explicit OfflineRecordingRender (SessionTestRig& sessionRig) : rig (sessionRig), device ("Offline", rules, offlineRecordingRate, offlineRecordingDeviceBlock)
    {
        auto& session = *rig.session;
        const int n = session.getFeatures().getGridSize();
        session.setLoadedGrid (n, n);
        session.attachAudio();
        session.getVirtualAudioIO().audioDeviceAboutToStart (&device);
    }

    ~OfflineRecordingRender()
    {
        rig.session->getVirtualAudioIO().audioDeviceStopped();
        rig.session->detachAudio();
    }

    /** Plays a tone mix on loop pad (column, row): two sines per channel, well under full
        scale, so that no limiter has anything to do. */
    void playTone (int column, int row)
    {
        auto* pad = rig.processor().getGroupProcessor (column)->getPad (row);
        auto reader = std::make_unique<graph_test::FunctionReader> (
            "Tone", offlineRecordingRate, static_cast<juce::int64> (offlineRecordingRate * 30), [] (int channel, juce::int64 position) {
                const double t = static_cast<double> (position) / offlineRecordingRate;
                const double phase = channel == 0 ? 0.0 : 1.3;
                return static_cast<float> (0.12 * std::sin (juce::MathConstants<double>::twoPi * 331.0 * t + phase)
                                           + 0.05 * std::sin (juce::MathConstants<double>::twoPi * 1733.0 * t));
            });
        pad->setMedia (rig.session->createMediaSource (std::move (reader)), false, 120.0, 16);
        pad->start (false);
    }

    /** Renders device callbacks; paced, each waits out its own duration first (a device's
        pace). Notes the smallest gain either limiter applied. */
    void render (int callbacks, bool paced = false)
    {
        auto& adapter = rig.session->getVirtualAudioIO();
        juce::AudioBuffer<float> input (2, offlineRecordingDeviceBlock), block (2, offlineRecordingDeviceBlock);
        input.clear();
        const double callbackMs = 1000.0 * offlineRecordingDeviceBlock / offlineRecordingRate;
        for (int i = 0; i < callbacks; ++i)
        {
            if (paced)
                std::this_thread::sleep_for (std::chrono::microseconds (static_cast<std::int64_t> (callbackMs * 1000.0)));
            adapter.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), 2, block.getArrayOfWritePointers(), 2,
                                                      offlineRecordingDeviceBlock, {});
            for (int c = 0; c < 2; ++c)
                output[(size_t) c].insert (output[(size_t) c].end(), block.getReadPointer (c), block.getReadPointer (c) + offlineRecordingDeviceBlock);
            smallestLimiterGain = std::min ({ smallestLimiterGain, rig.processor().getOutputLimiter().getLimitAmount(),
                                              rig.processor().getRecordingLimiter().getLimitAmount() });
        }
    }

    std::int64_t rendered() const { return static_cast<std::int64_t> (output[0].size()); }

    SessionTestRig& rig;
    std::shared_ptr<device_test::FakeDeviceRules> rules = std::make_shared<device_test::FakeDeviceRules>();
    device_test::FakeAudioDevice device;
    std::array<std::vector<float>, 2> output;
    float smallestLimiterGain = 1.0f;
};

juce::AudioBuffer<float> readOfflineStem (const juce::File& stem)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stem.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    return samples;
}

/** Records `seconds` of the tone through ctl (30, 1, 0, 1) and checks the stem against the
    session's output: as long as what was rendered between the start and the stop, and,
    after the recording limiter's look-ahead, sample for sample the output. */
void recordThroughTheAdapter (bool offline, double seconds)
{
    RecordingRig setup;
    auto& rig = setup.rig;
    rig.processor().setNonRealtime (offline);
    OfflineRecordingRender render (rig);
    render.playTone (0, 0);
    render.render (3);

    const auto startedAt = render.rendered();
    ASSERT_TRUE (setup.setRecord (true));
    ASSERT_TRUE (setup.recorder().isRecording());
    render.render (static_cast<int> (std::ceil (seconds * offlineRecordingRate / offlineRecordingDeviceBlock)), ! offline);
    ASSERT_TRUE (setup.setRecord (false));
    const auto stoppedAt = render.rendered();

    // Both limiters are pure 64-sample delays here: no drive, no gain reduction, no click.
    for (auto* limiter : { &rig.processor().getOutputLimiter(), &rig.processor().getRecordingLimiter() })
        EXPECT_EQ (limiter->getSettingValue (fx::W1LimiterFx::threshold), 1.0);
    EXPECT_EQ (render.smallestLimiterGain, 1.0f);
    EXPECT_FALSE (rig.processor().getMetronome()->isEnabled());

    EXPECT_TRUE (setup.recorder().getLastErrors().isEmpty()) << setup.recorder().getLastErrors().joinIntoString ("; ");
    EXPECT_EQ (setup.recorderThread().getLostSamples(), 0);
    ASSERT_EQ (setup.finished.finished.size(), 1);
    const auto stem = readOfflineStem (juce::File (setup.finished.finished[0]));
    ASSERT_EQ (stem.getNumChannels(), 2);
    ASSERT_EQ (stem.getNumSamples(), stoppedAt - startedAt) << "every block rendered while recording is in the stem";
    EXPECT_GT (stem.getMagnitude (0, stem.getNumSamples()), 0.05f);

    // Both limiters delay by their look-ahead, so after the recording limiter's (silent)
    // start the stem is the output as the audience heard it.
    const int latency = fx::W1LimiterKernel::lookAhead;
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (stem.getMagnitude (c, 0, latency), 0.0f);
        int mismatches = 0, first = -1;
        for (int k = latency; k < stem.getNumSamples(); ++k)
            if (std::abs (stem.getSample (c, k) - render.output[(size_t) c][(size_t) (startedAt + k)]) > offlineRecordingTolerance)
                if (mismatches++ == 0)
                    first = k;
        EXPECT_EQ (mismatches, 0) << "channel " << c << ", first at stem sample " << first;
    }
}

TEST (SessionRecordingOffline, AStemOfAFasterThanRealTimeRenderHoldsEveryBlock)
{
    recordThroughTheAdapter (true, 10.0);
}

TEST (SessionRecordingOffline, AStemAtADevicesPaceHoldsEveryBlockToo)
{
    recordThroughTheAdapter (false, 1.5);
}

struct HeldWriterRecording
{
    juce::int64 lostBeforeStop = -1;
    juce::int64 rendered = 0;
    int stemSamples = 0;
    juce::String errors;
};

/** Records six seconds rendered faster than real time (more than the recorder's ring
    holds) while the recorder's writer is held still after its first block: its free-space
    check, run on the "Recorder" thread after every block written, waits for a gate. In real
    time the gate opens once the render is over; offline it opens 300 ms into the render,
    which by then waits for the writer. */
HeldWriterRecording recordWithTheWriterHeld (bool offline)
{
    RecordingRig setup;
    auto& rig = setup.rig;
    auto gate = std::make_shared<juce::WaitableEvent> (true);
    setup.recorderThread().setFreeSpaceProbe ([gate] (const juce::File&) {
        if (auto* thread = juce::Thread::getCurrentThread(); thread != nullptr && thread->getThreadName() == "Recorder")
            gate->wait (20000);
        return std::numeric_limits<juce::int64>::max() / 2;
    });
    rig.processor().setNonRealtime (offline);
    OfflineRecordingRender render (rig);
    render.playTone (0, 0);
    render.render (3);

    HeldWriterRecording result;
    const auto startedAt = render.rendered();
    EXPECT_TRUE (setup.setRecord (true));
    std::thread opener;
    if (offline)
        opener = std::thread ([gate] {
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            gate->signal();
        });
    render.render (static_cast<int> (std::ceil (6.0 * offlineRecordingRate / offlineRecordingDeviceBlock)));
    if (opener.joinable())
        opener.join();
    result.lostBeforeStop = setup.recorderThread().getLostSamples();
    gate->signal();
    EXPECT_TRUE (setup.setRecord (false));
    result.rendered = render.rendered() - startedAt;
    result.errors = setup.recorder().getLastErrors().joinIntoString ("; ");
    if (setup.finished.finished.size() == 1 && setup.finished.finished[0].isNotEmpty())
        result.stemSamples = readOfflineStem (juce::File (setup.finished.finished[0])).getNumSamples();
    return result;
}

// The control run: without the offline flag a render that outruns a held writer loses what
// does not fit the ring (the stem closed whole is kept and the loss reported).
TEST (SessionRecordingOffline, InRealTimeAHeldWriterLosesWhatDoesNotFitTheRing)
{
    const auto held = recordWithTheWriterHeld (false);
    ASSERT_GT (held.rendered, vorx::RecorderThread::fifoCapacity + vorx::RecorderThread::blockSize);
    EXPECT_GT (held.lostBeforeStop, 0);
    EXPECT_TRUE (held.errors.contains ("could not be queued")) << held.errors;
    EXPECT_GT (held.stemSamples, 0);
    EXPECT_EQ (held.stemSamples + held.lostBeforeStop, held.rendered);
}

TEST (SessionRecordingOffline, OfflineTheRenderWaitsForAHeldWriterAndLosesNothing)
{
    const auto held = recordWithTheWriterHeld (true);
    ASSERT_GT (held.rendered, vorx::RecorderThread::fifoCapacity + vorx::RecorderThread::blockSize);
    EXPECT_EQ (held.lostBeforeStop, 0);
    EXPECT_TRUE (held.errors.isEmpty()) << held.errors;
    EXPECT_EQ (held.stemSamples, held.rendered);
}

TEST (SessionRecordingOffline, BlocksFedToTheRecorderNeitherAllocateNorWait)
{
    RecordingRig setup;
    auto& rig = setup.rig;
    rig.prepare (256);
    rig.loadConstantPad (0, 0, 0.25f)->start (false);
    ASSERT_TRUE (setup.setRecord (true));
    rig.renderBlocks (4);

    long allocations = 0;
    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
    {
        const core::ScopedRealtimeThread audioThread;
        const quelbrane_testing::AllocationCounter counter;
        for (int i = 0; i < 16; ++i)
            rig.processor().processBlock (rig.buffer, rig.midi);
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);

    ASSERT_TRUE (setup.setRecord (false));
    ASSERT_EQ (setup.finished.finished.size(), 1);
    EXPECT_EQ (readOfflineStem (juce::File (setup.finished.finished[0])).getNumSamples(), 20 * 256);
}

TEST (SessionRecordingOffline, TheRecorderFollowsTheRenderModeAtEachStart)
{
    RecordingRig setup;
    auto& rig = setup.rig;
    rig.prepare (256);
    for (const bool offline : { true, false, true })
    {
        rig.processor().setNonRealtime (offline);
        ASSERT_TRUE (rig.session->startRecording());
        EXPECT_EQ (setup.recorderThread().isNonRealtime(), offline) << "an offline render makes the recorder wait for its writer";
        rig.session->stopRecordingIfRunning();
    }
}
// A host may switch between offline and real-time rendering while a recording runs: the
// recorder follows at once, and an idle recorder keeps what the last start set.
TEST (SessionRecordingOffline, ARunningRecordingFollowsTheRenderModeWhenItChanges)
{
    RecordingRig setup;
    auto& rig = setup.rig;
    rig.prepare (256);
    for (const bool offline : { true, false })
    {
        rig.processor().setNonRealtime (offline);
        ASSERT_TRUE (rig.session->startRecording());
        rig.processor().setNonRealtime (! offline);
        EXPECT_EQ (setup.recorderThread().isNonRealtime(), ! offline);
        rig.session->stopRecordingIfRunning();
        rig.processor().setNonRealtime (offline);
        EXPECT_EQ (setup.recorderThread().isNonRealtime(), ! offline) << "an idle recorder is left alone";
    }
}
} // namespace session_recording_offline_test
