/*
 * Drives the ASIO device through a fake driver host and checks what crosses both of its edges: the
 * samples and positions that reach a JUCE callback, and the bytes that end up in the driver's
 * output buffers. The fixture holds the host and a manual clock; a test makes the host first, then
 * a device on it, opens and starts the device, and waits on the fake driver's own thread for
 * buffer switches. Audio is checked by formula: input and output signals are functions of channel
 * and sample position, so a lost, repeated or misrouted buffer shows as a mismatch. Delayed work
 * such as resets moves on only when a test advances the clock. A driver pointer holds until the
 * device closes or reloads its driver, after which it has to be looked up again.
 */
#include "engine/graph/device/asio/AsioAudioIODevice.h"
#include "engine/graph/device/asio/tests/AsioSampleEncoding.h"
#include "engine/graph/device/asio/tests/FakeAsioDriver.h"

#include "effects/zelp/Backend.h"
#include "foundation/core/TimerSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace
{
using asio_test::FakeDriverSetup;
using pace::AsioSampleType;

/** What the callback writes on output slot `slot`: half of another input signal, which
    every sample type holds exactly. */
float asioDeviceTestOutput (int slot, std::int64_t position)
{
    // The offset keeps the played signal apart from the inputs the tests open: slot 0 plays half
    // of the signal of input 7, while the inputs opened go no higher than 2. A device that passed
    // its inputs through would therefore not be taken for one that plays the callback's output.
    return (float) (asio_test::fakeInputValue (slot + 7, position) * 0.5);
}

/** A JUCE callback that checks its inputs against the fake driver's signal at the position
    the device hands it, and writes a known signal. Allocates nothing. */
class AsioTestCallback final : public juce::AudioIODeviceCallback
{
public:
    explicit AsioTestCallback (std::vector<int> inputChannelNumbers) : inputChannels (std::move (inputChannelNumbers)) {}

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override
    {
        // The flag goes up before the first read and down as the last step, so a stop notice
        // arriving from another thread at any point in between is counted as an overlap.
        inCallback.store (true);
        lastNumInputs.store (numInputs);
        lastNumOutputs.store (numOutputs);
        lastNumSamples.store (numSamples);

        // Without a time there is no position to compute either signal from, so the call is just
        // counted; its outputs stay as they were handed over.
        if (context.hostTimeNs == nullptr)
        {
            ++missingTimes;
        }
        else
        {
            // With the fake driver this field counts samples, not nanoseconds. It is the position
            // of the buffer's first sample: at position 128, index 5 is checked against the signal
            // at 133.
            const auto position = (std::int64_t) *context.hostTimeNs;
            // Both limits matter: a device that reopens with more inputs than the test listed gets
            // its first slots checked, and the rest are ignored instead of read past the end of
            // the list.
            for (int c = 0; c < numInputs && c < (int) inputChannels.size(); ++c)
                for (int i = 0; i < numSamples; ++i)
                    if (inputs[c][i] != (float) asio_test::fakeInputValue (inputChannels[(size_t) c], position + i))
                        ++inputMismatches;

            // The signal depends on the slot, not on the driver's channel number: with outputs 0,
            // 1 and 3 open, channel 3 carries the signal of slot 2. The record summary counts
            // slots the same way.
            for (int c = 0; c < numOutputs; ++c)
                for (int i = 0; i < numSamples; ++i)
                    outputs[c][i] = asioDeviceTestOutput (c, position + i);
        }

        // Counted after the outputs are written, so a call that shows in the count has finished
        // its work on the buffers.
        ++calls;
        inCallback.store (false);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        ++starts;
        // Taken during the notice itself, which shows that the device already reports its new rate
        // when it announces a restart.
        rateAtStart.store (device->getCurrentSampleRate());
    }

    void audioDeviceStopped() override
    {
        ++stops;
        // A stop notice must come after the last callback has returned, because the receiver may
        // free what the callback uses.
        if (inCallback.load())
            ++overlaps;
    }

    // The index is the slot the device hands over and the value is the driver's channel: for a
    // device opened with inputs 0 and 2, slot 1 is compared with the signal of channel 2. The
    // numbers must therefore be in ascending order.
    const std::vector<int> inputChannels;
    // Atomic because the driver's thread writes these while the test's thread reads them.
    std::atomic<int> calls { 0 }, starts { 0 }, stops { 0 }, overlaps { 0 };
    std::atomic<int> missingTimes { 0 }, inputMismatches { 0 };
    // Minus one means that no callback has come yet, which a real count of zero channels could not
    // tell.
    std::atomic<int> lastNumInputs { -1 }, lastNumOutputs { -1 }, lastNumSamples { -1 };
    std::atomic<double> rateAtStart { 0.0 };
    std::atomic<bool> inCallback { false };
};

/** How the buffers a driver recorded sound: each output half either silent or exactly the
    callback's signal at that position. */
struct AsioRecordSummary
{
    // Each record adds to exactly one of the three, so together they give the number of records.
    int played = 0, silent = 0, wrong = 0;
};

// Decodes each recorded output half in its channel's sample type and compares it exactly, with no
// tolerance; this works because the test signal survives the conversion to every type used. A half
// with one silent channel and one playing channel counts as wrong, since neither description fits
// all of it.
AsioRecordSummary summariseAsioRecords (const std::vector<asio_test::SwitchRecord>& records, const FakeDriverSetup& setup,
                                        int bufferSize)
{
    AsioRecordSummary summary;
    for (const auto& record : records)
    {
        // Both start true and can only fall, so a single differing sample in any channel settles
        // the matter for the whole record.
        bool allSilent = true, allPlayed = true;
        for (size_t slot = 0; slot < record.outputs.size(); ++slot)
        {
            // Slots are translated to channel numbers before the type is looked up: with outputs
            // 0, 1 and 3 of the mixed driver open, slot 2 is channel 3 and is read as float64MSB,
            // not as the int32LSB20 of channel 2.
            const auto type = setup.outputTypes[(size_t) record.outputChannels[slot]];
            const int bytes = asio_test::layoutOf (type).bytes;
            for (int i = 0; i < bufferSize; ++i)
            {
                const double value = asio_test::decodeValue (type, record.outputs[slot].data() + i * bytes);
                allSilent = allSilent && value == 0.0;
                allPlayed = allPlayed && value == (double) asioDeviceTestOutput ((int) slot, record.position + i);
            }
        }
        // A record that fits both descriptions, such as one without outputs, counts as silent, so
        // the played count is not raised by buffers that prove nothing.
        summary.played += allPlayed && ! allSilent ? 1 : 0;
        summary.silent += allSilent ? 1 : 0;
        summary.wrong += ! allPlayed && ! allSilent ? 1 : 0;
    }
    return summary;
}

juce::BigInteger asioChannels (std::initializer_list<int> channels)
{
    juce::BigInteger bits;
    for (const int c : channels)
        bits.setBit (c);
    return bits;
}

/** Devices made here take their timers from a manual clock the test moves, and convert
    with the vector primitives in the mode the program runs them in. */
class AsioDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The mode belongs to the shared backend instance and outlives the test. It is saved
        // before the assertion because GoogleTest runs TearDown even when SetUp fails, and would
        // otherwise restore the wrong mode.
        previousMode = zelp::Backend::instance()->getMode();
        ASSERT_TRUE (zelp::Backend::instance()->setMode (1));
    }
    void TearDown() override { zelp::Backend::instance()->setMode (previousMode); }

    std::shared_ptr<asio_test::FakeAsioHost> makeHost (std::vector<FakeDriverSetup> setups)
    {
        // Replaces the previous host, so tests that loop over cases get fresh load, init and exit
        // counts in each round.
        host = std::make_shared<asio_test::FakeAsioHost> (std::move (setups));
        return host;
    }

    std::unique_ptr<pace::AsioAudioIODevice> makeDevice (const juce::String& name = "Fake Driver")
    {
        // Uses the host of the latest makeHost call, which has to come first. The constructor
        // already probes the driver, so errors and capabilities can be read without opening.
        return std::make_unique<pace::AsioAudioIODevice> (name, host);
    }

    /** Moves the manual clock in steps, letting the driver thread run a buffer before each.
        The driver is looked up at every step: a reset the clock sets off reloads it. */
    void advanceWithBuffers (const juce::String& driverName, double milliseconds, double step = 10.0)
    {
        // 990 ms in steps of 10 makes 99 rounds. A failed assertion in here leaves this helper but
        // not the calling test, which goes on to its own checks.
        for (double done = 0.0; done < milliseconds; done += step)
        {
            auto* driver = host->getLoadedDriver (driverName);
            ASSERT_NE (driver, nullptr);
            ASSERT_TRUE (driver->waitForMoreSwitches (1));
            clock.advance (step);
        }
    }

    int previousMode = 0;
    core::ManualTimerSource clock;
    // Declared after the clock it refers to, so it is destroyed first. Devices are locals of the
    // test body and are gone before either, so their timers do not outlive the clock.
    core::ScopedTimerSource scopedClock { clock };
    std::shared_ptr<asio_test::FakeAsioHost> host;
};

// Mixes integer and float types, sample sizes and both byte orders, so one open device runs
// several converters side by side and a wrong pairing of channel and type shows up in the data.
FakeDriverSetup asioMixedFormatDriver()
{
    FakeDriverSetup setup;
    setup.inputTypes = { AsioSampleType::float32LSB, AsioSampleType::int24LSB, AsioSampleType::int16MSB };
    setup.outputTypes = { AsioSampleType::int16MSB, AsioSampleType::float32LSB, AsioSampleType::int32LSB20,
                          AsioSampleType::float64MSB };
    return setup;
}
} // namespace

TEST_F (AsioDeviceTest, ProbingReadsWhatTheDriverOffersAndLetsItGo)
{
    auto setup = asioMixedFormatDriver();
    setup.rates = { 44100.0, 48000.0, 12345.0, 192000.0 };
    setup.minSize = 32;
    setup.maxSize = 1024;
    setup.preferredSize = 128;
    // The second name holds the single byte E4, which must come out as the two UTF-8 bytes C3 A4
    // after the host's code page conversion. The empty name must keep its place, or later names
    // would move to the wrong channel.
    setup.inputNames = { "Mic", "Line \xE4", "" };
    makeHost ({ setup });

    const auto device = makeDevice();

    EXPECT_EQ (device->getLastError(), "");
    // The driver accepts 12345 Hz, but the rate is missing from the expected list: what a driver
    // accepts is not passed on unless it is also a rate the device asks for.
    EXPECT_EQ (device->getAvailableSampleRates(), juce::Array<double> ({ 44100.0, 48000.0, 192000.0 }));
    // The driver gives a range, and the list steps through it by doubling from 32 up to and
    // including 1024.
    EXPECT_EQ (device->getAvailableBufferSizes(), juce::Array<int> ({ 32, 64, 128, 256, 512, 1024 }));
    EXPECT_EQ (device->getDefaultBufferSize(), 128);
    EXPECT_EQ (device->getInputChannelNames(),
               juce::StringArray (juce::String ("Mic"), juce::String (juce::CharPointer_UTF8 ("Line \xc3\xa4")), juce::String()));
    EXPECT_EQ (device->getOutputChannelNames(), juce::StringArray ("Out 1", "Out 2", "Out 3", "Out 4"));
    EXPECT_EQ (device->getTypeName(), "ASIO");
    EXPECT_TRUE (device->hasControlPanel());

    EXPECT_FALSE (device->isOpen());
    // One init matched by one exit shows that probing releases the driver again, so other devices
    // can load it.
    EXPECT_EQ (host->inits.load(), 1);
    EXPECT_EQ (host->exits.load(), 1);
    EXPECT_EQ (host->getLoadedDriver ("Fake Driver"), nullptr);
}

TEST_F (AsioDeviceTest, ProbingFailuresLeaveTheirText)
{
    struct Case
    {
        const char* what;
        std::function<void (FakeDriverSetup&)> change;
        juce::String error;
    };
    // The driver's own message follows the general text after a blank line if it is plain ASCII; a
    // message with an 8-bit character is left out entirely. A driver that offers no usable rate,
    // or no buffer size, counts as one that cannot be loaded.
    const std::vector<Case> cases {
        { "load", [] (FakeDriverSetup& s) { s.loadFails = true; }, "Can't load ASIO driver." },
        { "init with message", [] (FakeDriverSetup& s) { s.initFails = true; s.initErrorMessage = "No box found"; },
          "Can't load ASIO driver.\n\nNo box found" },
        { "init with 8-bit message", [] (FakeDriverSetup& s) { s.initFails = true; s.initErrorMessage = "Kein Ger\xE4t"; },
          "Can't load ASIO driver." },
        { "no rate", [] (FakeDriverSetup& s) { s.rates = { 11025.0 }; }, "Can't load ASIO driver." },
        { "no buffer size", [] (FakeDriverSetup& s) { s.bufferSizeResult = pace::asioResult::hardwareMalfunction; },
          "Can't load ASIO driver." },
    };

    for (const auto& c : cases)
    {
        FakeDriverSetup setup;
        c.change (setup);
        makeHost ({ setup });

        const auto device = makeDevice();
        EXPECT_EQ (device->getLastError(), c.error) << c.what;
        EXPECT_FALSE (device->isOpen()) << c.what;
        EXPECT_EQ (host->getLoadedDriver ("Fake Driver"), nullptr) << c.what;
    }
}

TEST_F (AsioDeviceTest, OpenStartStopCloseCarriesAudioSampleForSample)
{
    const auto setup = asioMixedFormatDriver();
    makeHost ({ setup });
    const auto device = makeDevice();

    // Output 9 does not exist on this four-output driver. It is dropped without an error, which
    // leaves two inputs and three outputs: the five buffers expected below.
    EXPECT_EQ (device->open (asioChannels ({ 0, 2 }), asioChannels ({ 0, 1, 3, 9 }), 48000.0, 128), "");
    ASSERT_TRUE (device->isOpen());
    auto* driver = host->getLoadedDriver ("Fake Driver");
    ASSERT_NE (driver, nullptr);

    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 128);
    EXPECT_EQ (driver->getCreatedBufferSize(), 128);
    EXPECT_EQ (driver->getNumCreatedBuffers(), 5);
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getActiveInputChannels(), asioChannels ({ 0, 2 }));
    EXPECT_EQ (device->getActiveOutputChannels(), asioChannels ({ 0, 1, 3 }));
    EXPECT_EQ (device->getCurrentBitDepth(), 16);
    EXPECT_EQ (device->getInputLatencyInSamples(), 32);
    EXPECT_EQ (device->getOutputLatencyInSamples(), 96);
    EXPECT_EQ (device->getNumClockSources(), 2);
    EXPECT_FALSE (device->usesOutputReady());
    EXPECT_FALSE (device->isPlaying());

    AsioTestCallback callback ({ 0, 2 });
    device->start (&callback);
    EXPECT_TRUE (device->isPlaying());
    EXPECT_EQ (callback.starts.load(), 1);
    ASSERT_TRUE (driver->waitForMoreSwitches (60));
    device->stop();

    EXPECT_FALSE (device->isPlaying());
    EXPECT_EQ (callback.stops.load(), 1);
    EXPECT_EQ (callback.overlaps.load(), 0);
    // Sixty switches are awaited but fewer calls are demanded, which leaves room for switches that
    // pass without reaching the callback.
    EXPECT_GE (callback.calls.load(), 50);
    EXPECT_EQ (callback.lastNumInputs.load(), 2);
    EXPECT_EQ (callback.lastNumOutputs.load(), 3);
    EXPECT_EQ (callback.lastNumSamples.load(), 128);
    EXPECT_EQ (callback.missingTimes.load(), 0);
    EXPECT_EQ (callback.inputMismatches.load(), 0);

    const auto summary = summariseAsioRecords (driver->takeRecords(), setup, 128);
    EXPECT_EQ (summary.wrong, 0);
    // Equality in both directions: no callback's output was lost, and nothing but a callback's
    // output was played. The buffers outside the callback's time must be silent, and at least one
    // of them is expected.
    EXPECT_EQ (summary.played, callback.calls.load());
    EXPECT_GE (summary.silent, 1);

    // A stopped device takes no more buffers; closing unloads (deletes) the driver, so its
    // count is read before.
    const auto switchesAfterStop = driver->getNumSwitches();
    // A real pause, since the driver's thread does not follow the manual clock. 20 ms is about
    // seven buffers of 128 samples at 48 kHz, enough for a driver that still ran to give itself
    // away.
    juce::Thread::sleep (20);
    EXPECT_EQ (driver->getNumSwitches(), switchesAfterStop);
    device->close();
    EXPECT_FALSE (device->isOpen());
    EXPECT_EQ (host->getLoadedDriver ("Fake Driver"), nullptr);
    EXPECT_EQ (host->inits.load(), host->exits.load());
}

TEST_F (AsioDeviceTest, OpenFallsBackToThePreferredSizeAndTheDriversOwnRate)
{
    FakeDriverSetup setup;
    setup.currentRate = 96000.0;
    setup.preferredSize = 512;
    makeHost ({ setup });
    const auto device = makeDevice();

    // Neither request is met: the size falls back to the driver's preferred 512 and the rate to
    // the 96000 Hz it is already running at. The open still succeeds, so callers must read both
    // values back.
    EXPECT_EQ (device->open (asioChannels ({ 0, 1 }), asioChannels ({ 0, 1 }), 22050.0, 300), "");
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 512);
    EXPECT_EQ (device->getCurrentSampleRate(), 96000.0);

    // Opening an open device closes it first: its driver is let go and loaded again.
    const int loadsBefore = host->loads.load();
    EXPECT_EQ (device->open (asioChannels ({ 0 }), asioChannels ({ 1 }), 44100.0, 64), "");
    EXPECT_EQ (host->loads.load(), loadsBefore + 1);
    // The one init without an exit belongs to the driver now open; a larger gap would mean that
    // reopening had left the earlier one loaded.
    EXPECT_EQ (host->exits.load(), host->inits.load() - 1);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 64);
    EXPECT_EQ (device->getCurrentSampleRate(), 44100.0);
    EXPECT_EQ (host->getLoadedDriver ("Fake Driver")->getRate(), 44100.0);
}

TEST_F (AsioDeviceTest, FailedOpenAnswersItsTextAndLeavesTheDeviceClosed)
{
    struct Case
    {
        const char* what;
        std::function<void (FakeDriverSetup&)> change;
        juce::String error;
    };
    // Failures with a known ASIO result give that result's text; a code without one, a missing
    // rate or an unknown sample type falls back to the general setup text. The init message is not
    // added here, unlike in the error that probing leaves.
    const std::vector<Case> cases {
        { "load", [] (FakeDriverSetup& s) { s.initFails = true; s.initErrorMessage = "Gone"; }, "Can't load ASIO driver." },
        { "no rate", [] (FakeDriverSetup& s) { s.rates = {}; }, "Can't setup ASIO driver." },
        { "buffers", [] (FakeDriverSetup& s) { s.createBuffersResult = pace::asioResult::hardwareMalfunction; },
          "ASIO hardware malfunction." },
        { "channel info", [] (FakeDriverSetup& s) { s.channelInfoResult = pace::asioResult::invalidParameter; },
          "Invalid input parameter." },
        { "latencies", [] (FakeDriverSetup& s) { s.latenciesResult = pace::asioResult::hardwareUnavailable; },
          "ASIO hardware unavailable." },
        { "buffer sizes, a code without a text", [] (FakeDriverSetup& s) { s.bufferSizeResult = -5; },
          "Can't setup ASIO driver." },
        { "unknown sample type", [] (FakeDriverSetup& s) { s.outputTypes = { (AsioSampleType) 5, AsioSampleType::int16LSB }; },
          "Can't setup ASIO driver." },
    };

    for (const auto& c : cases)
    {
        FakeDriverSetup setup;
        makeHost ({ setup });
        const auto device = makeDevice();
        // The unchanged setup has to probe without an error, so that the errors expected below can
        // be put down to the change alone.
        ASSERT_EQ (device->getLastError(), "") << c.what;

        // The driver turns faulty between probing and opening.
        FakeDriverSetup faulty;
        c.change (faulty);
        makeHost ({ faulty });
        const auto faultyDevice = std::make_unique<pace::AsioAudioIODevice> ("Fake Driver", host);

        EXPECT_EQ (faultyDevice->open (asioChannels ({ 0, 1 }), asioChannels ({ 0, 1 }), 48000.0, 256), c.error) << c.what;
        EXPECT_EQ (faultyDevice->getLastError(), c.error) << c.what;
        EXPECT_FALSE (faultyDevice->isOpen()) << c.what;
        EXPECT_EQ (host->getLoadedDriver ("Fake Driver"), nullptr) << c.what;

        AsioTestCallback callback ({});
        // Starting a closed device must be harmless: the callback gets no start notice, so it is
        // owed no stop notice either.
        faultyDevice->start (&callback);
        EXPECT_FALSE (faultyDevice->isPlaying()) << c.what;
        EXPECT_EQ (callback.starts.load(), 0) << c.what;
    }
}

TEST_F (AsioDeviceTest, PlainBufferSwitchAsksTheDriverForThePosition)
{
    FakeDriverSetup setup;
    // The driver sends no time with its buffer switches, yet the callback must still receive a
    // position for each one, which the missing-time and mismatch counts below check.
    setup.useTimeInfo = false;
    setup.supportsOutputReady = true;
    makeHost ({ setup });
    const auto device = makeDevice();

    ASSERT_EQ (device->open (asioChannels ({ 0, 1 }), asioChannels ({ 0, 1 }), 48000.0, 64), "");
    EXPECT_TRUE (device->usesOutputReady());
    auto* driver = host->getLoadedDriver ("Fake Driver");

    AsioTestCallback callback ({ 0, 1 });
    device->start (&callback);
    ASSERT_TRUE (driver->waitForMoreSwitches (30));
    device->stop();

    EXPECT_GE (callback.calls.load(), 20);
    EXPECT_EQ (callback.missingTimes.load(), 0);
    EXPECT_EQ (callback.inputMismatches.load(), 0);
    // One call at open asks whether the driver wants them, then one per buffer.
    EXPECT_EQ (driver->outputReadyCalls.load(), driver->getNumSwitches() + 1);
    EXPECT_EQ (summariseAsioRecords (driver->takeRecords(), setup, 64).wrong, 0);
}

TEST_F (AsioDeviceTest, BufferSwitchNeitherAllocatesNorWaitsForALock)
{
    makeHost ({ asioMixedFormatDriver() });
    const auto device = makeDevice();
    // Opens all the channels so that the conversions of every type in the mixed driver run inside
    // the counted switches.
    ASSERT_EQ (device->open (asioChannels ({ 0, 1, 2 }), asioChannels ({ 0, 1, 2, 3 }), 44100.0, 256), "");
    auto* driver = host->getLoadedDriver ("Fake Driver");

    AsioTestCallback callback ({ 0, 1, 2 });
    device->start (&callback);
    ASSERT_TRUE (driver->waitForMoreSwitches (100));
    device->stop();

    EXPECT_GE (callback.calls.load(), 90);
    EXPECT_EQ (driver->allocationsInSwitches.load(), 0);
    EXPECT_EQ (driver->blockingLocksInSwitches.load(), 0);
}

TEST_F (AsioDeviceTest, StopNeverOverlapsACallbackAndEndsTheCalls)
{
    makeHost ({ FakeDriverSetup() });
    const auto device = makeDevice();
    ASSERT_EQ (device->open (asioChannels ({ 0, 1 }), asioChannels ({ 0, 1 }), 48000.0, 64), "");
    auto* driver = host->getLoadedDriver ("Fake Driver");

    AsioTestCallback callback ({ 0, 1 });
    // Starts and stops the same open device repeatedly, so state left over from one round would
    // show in the next. The totals at the end demand one start and one stop notice per round.
    for (int round = 0; round < 5; ++round)
    {
        device->start (&callback);
        ASSERT_TRUE (driver->waitForMoreSwitches (5));
        device->stop();

        const int callsAfterStop = callback.calls.load();
        // 5 ms covers more than three buffers of 64 samples at 48 kHz (1.33 ms each), so a
        // callback that was still connected would raise the count.
        juce::Thread::sleep (5);
        EXPECT_EQ (callback.calls.load(), callsAfterStop);
    }

    EXPECT_EQ (callback.starts.load(), 5);
    EXPECT_EQ (callback.stops.load(), 5);
    EXPECT_EQ (callback.overlaps.load(), 0);
}

TEST_F (AsioDeviceTest, ProbingAnotherDeviceLeavesTheRunningDeviceItsCallbacks)
{
    FakeDriverSetup first, second;
    second.name = "Second Driver";
    makeHost ({ first, second });

    const auto running = makeDevice ("Fake Driver");
    ASSERT_EQ (running->open (asioChannels ({ 0, 1 }), asioChannels ({ 0, 1 }), 48000.0, 64), "");
    auto* driver = host->getLoadedDriver ("Fake Driver");
    AsioTestCallback callback ({ 0, 1 });
    running->start (&callback);
    ASSERT_TRUE (driver->waitForMoreSwitches (5));

    // JUCE's device manager probes devices like this while another one runs.
    for (const auto* name : { "Second Driver", "Fake Driver" })
    {
        // The probe is destroyed at the end of each round, so both making and deleting it must
        // leave the running device alone, even when it names the same driver.
        const auto probe = makeDevice (name);
        EXPECT_EQ (probe->getLastError(), "");
    }

    // Throws away the records from before and during the probes, so that the summary covers the
    // buffers that follow them.
    driver->takeRecords();
    const int callsBefore = callback.calls.load();
    ASSERT_TRUE (driver->waitForMoreSwitches (20));
    // One less than the switches awaited, because the call count and the switch count are read at
    // slightly different moments while the driver keeps running.
    EXPECT_GE (callback.calls.load() - callsBefore, 19);

    const auto summary = summariseAsioRecords (driver->takeRecords(), first, 64);
    EXPECT_EQ (summary.wrong, 0);
    EXPECT_GE (summary.played, 19);

    // Once it closes, the callbacks go to the device opened next.
    running->close();
    const auto next = makeDevice ("Second Driver");
    ASSERT_EQ (next->open (asioChannels ({ 0 }), asioChannels ({ 0, 1 }), 48000.0, 64), "");
    AsioTestCallback nextCallback ({ 0 });
    next->start (&nextCallback);
    ASSERT_TRUE (host->getLoadedDriver ("Second Driver")->waitForMoreSwitches (10));
    EXPECT_GE (nextCallback.calls.load(), 8);
    EXPECT_EQ (nextCallback.inputMismatches.load(), 0);
    // The callback goes before the device that calls it.
    next->close();
}

TEST_F (AsioDeviceTest, DriverMessagesGetTheirAnswers)
{
    makeHost ({ FakeDriverSetup() });
    const auto device = makeDevice();
    ASSERT_EQ (device->open (asioChannels ({ 0 }), asioChannels ({ 0 }), 48000.0, 64), "");
    auto* driver = host->getLoadedDriver ("Fake Driver");

    using namespace pace::asioMessage;
    // Selector, value and expected answer. With selectorSupported the value is itself a selector
    // being asked about, and unknown ones such as 9 answer 0. For resetRequest just the support is
    // asked, because sending it would set off the reopening that has its own test.
    const std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> cases {
        { selectorSupported, selectorSupported, 0 }, { selectorSupported, engineVersion, 1 },
        { selectorSupported, resetRequest, 1 },      { selectorSupported, bufferSizeChange, 1 },
        { selectorSupported, resyncRequest, 1 },     { selectorSupported, latenciesChanged, 1 },
        { selectorSupported, supportsTimeInfo, 1 },  { selectorSupported, supportsTimeCode, 1 },
        { selectorSupported, 9, 0 },                 { engineVersion, 0, 2 },
        { supportsTimeInfo, 0, 1 },                  { supportsTimeCode, 0, 1 },
        { resyncRequest, 0, 1 },                     { 42, 0, 0 },
        { 0, 0, 0 },
    };
    for (const auto& [selector, value, answer] : cases)
        EXPECT_EQ (driver->sendMessage (selector, value), answer) << selector << " " << value;
}

TEST_F (AsioDeviceTest, ResyncRequestPlaysOneSilentBuffer)
{
    const FakeDriverSetup setup;
    makeHost ({ setup });
    const auto device = makeDevice();
    ASSERT_EQ (device->open (asioChannels ({ 0, 1 }), asioChannels ({ 0, 1 }), 48000.0, 64), "");
    auto* driver = host->getLoadedDriver ("Fake Driver");
    AsioTestCallback callback ({ 0, 1 });
    device->start (&callback);
    ASSERT_TRUE (driver->waitForMoreSwitches (5));

    // Empties the records first, so the silence from before the callback started cannot be
    // mistaken for the resync.
    driver->takeRecords();
    driver->postMessage (pace::asioMessage::resyncRequest, 0);
    ASSERT_TRUE (driver->waitForMoreSwitches (10));
    const auto records = driver->takeRecords();
    const auto resyncAt = driver->getLastPostedAtSwitch();
    // Makes sure the message was really delivered; without a valid switch index the comparisons
    // below would prove nothing.
    ASSERT_GE (resyncAt, 0);

    int silentAfterResync = 0, playedAfterResync = 0;
    for (const auto& record : records)
    {
        const auto summary = summariseAsioRecords ({ record }, setup, 64);
        EXPECT_EQ (summary.wrong, 0);
        // Positions advance by one buffer per switch, so the division gives the switch number:
        // position 640 is switch 10. That ties each record to the switch at which the message was
        // posted.
        const auto index = record.position / 64;
        if (index == resyncAt)
            EXPECT_EQ (summary.silent, 1);
        else
            EXPECT_EQ (summary.played, 1) << "switch " << index;
        // Silence is counted from the resync switch on and playing from the one after it, so the
        // totals show one silent buffer followed by normal sound.
        silentAfterResync += index >= resyncAt ? summary.silent : 0;
        playedAfterResync += index > resyncAt ? summary.played : 0;
    }
    EXPECT_EQ (silentAfterResync, 1);
    EXPECT_GE (playedAfterResync, 5);
    // The callback is declared after the device and so destroyed before it; stopping here ends the
    // calls while it still exists.
    device->stop();
}

TEST_F (AsioDeviceTest, ResetRequestReopensWithEveryChannelOnceTheDriverGoesQuiet)
{
    auto setup = asioMixedFormatDriver();
    // Differs from the 128 the device is opened with, so the size after the reset shows that the
    // preferred one was taken and not the earlier request.
    setup.preferredSize = 256;
    makeHost ({ setup });
    const auto device = makeDevice();
    ASSERT_EQ (device->open (asioChannels ({ 0 }), asioChannels ({ 1 }), 48000.0, 128), "");
    auto* driver = host->getLoadedDriver ("Fake Driver");
    AsioTestCallback callback ({ 0 });
    device->start (&callback);

    driver->postMessage (pace::asioMessage::resetRequest, 0);
    ASSERT_TRUE (driver->waitForMoreSwitches (2));
    // Pausing stands for a driver that stops sending buffers after asking for a reset, which is
    // what lets the device reopen early.
    driver->setPaused (true);
    const int loadsBefore = host->loads.load();

    // The relay sees the request within 10 ms; 8 buffer lengths of 128 at 48 kHz later
    // (21 ms) the device reopens, long before the 1000 ms fallback.
    clock.advance (10.0);
    EXPECT_EQ (host->loads.load(), loadsBefore);
    clock.advance (25.0);

    EXPECT_EQ (host->loads.load(), loadsBefore + 1);
    EXPECT_TRUE (device->isOpen());
    EXPECT_TRUE (device->isPlaying());
    EXPECT_EQ (callback.stops.load(), 1);
    EXPECT_EQ (callback.starts.load(), 2);
    // The reset does not keep the earlier choice of input 0 and output 1 but opens all channels.
    // The callback still checks just its first slot, which remains channel 0.
    EXPECT_EQ (device->getActiveInputChannels(), asioChannels ({ 0, 1, 2 }));
    EXPECT_EQ (device->getActiveOutputChannels(), asioChannels ({ 0, 1, 2, 3 }));
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);

    // Reopening unloaded the earlier driver, so the old pointer must not be used any more.
    auto* reopened = host->getLoadedDriver ("Fake Driver");
    ASSERT_NE (reopened, nullptr);
    ASSERT_TRUE (reopened->waitForMoreSwitches (10));
    EXPECT_EQ (summariseAsioRecords (reopened->takeRecords(), setup, 256).wrong, 0);

    // Nothing further is pending: the reset was handled once.
    clock.advance (2000.0);
    EXPECT_EQ (host->loads.load(), loadsBefore + 1);
    device->close();
}

TEST_F (AsioDeviceTest, ResetRequestWhileBuffersKeepComingReopensAfterOneSecond)
{
    FakeDriverSetup setup;
    makeHost ({ setup });
    const auto device = makeDevice();
    ASSERT_EQ (device->open (asioChannels ({ 0, 1 }), asioChannels ({ 0, 1 }), 48000.0, 256), "");
    AsioTestCallback callback ({ 0, 1 });
    device->start (&callback);
    const int loadsBefore = host->loads.load();

    device->requestReset();
    // A buffer every 10 ms keeps the driver from seeming quiet, as 8 buffer lengths of 256 at 48
    // kHz are about 43 ms. After 990 ms the device must therefore still be waiting.
    advanceWithBuffers ("Fake Driver", 990.0);
    EXPECT_EQ (host->loads.load(), loadsBefore);
    EXPECT_EQ (callback.stops.load(), 0);

    // Three more steps bring the clock to 1020 ms, just past the one-second limit.
    advanceWithBuffers ("Fake Driver", 30.0);
    EXPECT_EQ (host->loads.load(), loadsBefore + 1);
    EXPECT_EQ (callback.stops.load(), 1);
    EXPECT_EQ (callback.starts.load(), 2);
    EXPECT_TRUE (device->isPlaying());
    device->close();
}

TEST_F (AsioDeviceTest, SampleRateChangeRestartsTheDeviceAtTheNewRate)
{
    FakeDriverSetup setup;
    makeHost ({ setup });
    const auto device = makeDevice();
    ASSERT_EQ (device->open (asioChannels ({ 0, 1 }), asioChannels ({ 0, 1 }), 48000.0, 64), "");
    auto* driver = host->getLoadedDriver ("Fake Driver");
    AsioTestCallback callback ({ 0, 1 });
    device->start (&callback);

    driver->postSampleRateChange (44100.0);
    ASSERT_TRUE (driver->waitForMoreSwitches (2));
    clock.advance (10.0);
    // The change is not acted on at once: 10 ms later the device still runs, and by 110 ms it has
    // restarted.
    EXPECT_EQ (callback.stops.load(), 0);
    clock.advance (100.0);

    EXPECT_EQ (callback.stops.load(), 1);
    EXPECT_EQ (callback.starts.load(), 2);
    EXPECT_EQ (callback.rateAtStart.load(), 44100.0);
    EXPECT_EQ (device->getCurrentSampleRate(), 44100.0);
    EXPECT_TRUE (device->isPlaying());
    // The same driver object is still loaded: a rate change restarts the device, while a reset
    // request loads the driver anew.
    EXPECT_EQ (host->getLoadedDriver ("Fake Driver"), driver);
    device->close();
}

TEST_F (AsioDeviceTest, ControlPanelUsesTheOpenDriverOrLoadsOneForTheWhile)
{
    makeHost ({ FakeDriverSetup() });
    const auto device = makeDevice();
    const int initsBefore = host->inits.load();

    EXPECT_TRUE (device->showControlPanel());
    // With the device closed, a driver is loaded for the panel alone and released again, so inits
    // and exits are level afterwards.
    EXPECT_EQ (host->inits.load(), initsBefore + 1);
    EXPECT_EQ (host->exits.load(), host->inits.load());
    EXPECT_EQ (host->getLoadedDriver ("Fake Driver"), nullptr);

    ASSERT_EQ (device->open (asioChannels ({ 0 }), asioChannels ({ 0 }), 48000.0, 64), "");
    auto* driver = host->getLoadedDriver ("Fake Driver");
    EXPECT_TRUE (device->showControlPanel());
    // The count belongs to the driver opened just now; the earlier panel call went to an instance
    // that no longer exists.
    EXPECT_EQ (driver->controlPanelCalls.load(), 1);
    EXPECT_EQ (host->getLoadedDriver ("Fake Driver"), driver);
    EXPECT_EQ (device->getLastError(), "");
}

TEST_F (AsioDeviceTest, AFailedDriverStartLeavesTheDeviceNotPlayingWithTheText)
{
    FakeDriverSetup setup;
    setup.startResult = pace::asioResult::noClock;
    makeHost ({ setup });
    const auto device = makeDevice();
    ASSERT_EQ (device->open (asioChannels ({ 0 }), asioChannels ({ 0 }), 48000.0, 64), "");

    AsioTestCallback callback ({ 0 });
    device->start (&callback);
    EXPECT_FALSE (device->isPlaying());
    EXPECT_EQ (device->getLastError(), "No ASIO clock.");
    // The callback is told about the start before the driver is asked to run, so it has its notice
    // even though the driver then refuses.
    EXPECT_EQ (callback.starts.load(), 1);

    // Although the device is not playing, stopping must still deliver the stop notice that pairs
    // with the start notice above.
    device->stop();
    EXPECT_EQ (callback.stops.load(), 1);
    EXPECT_EQ (callback.calls.load(), 0);
}

TEST_F (AsioDeviceTest, DeletingARunningDeviceStopsItsCallbackAndLetsTheDriverGo)
{
    makeHost ({ FakeDriverSetup() });
    auto device = makeDevice();
    ASSERT_EQ (device->open (asioChannels ({ 0, 1 }), asioChannels ({ 0, 1 }), 48000.0, 64), "");
    AsioTestCallback callback ({ 0, 1 });
    device->start (&callback);
    ASSERT_TRUE (host->getLoadedDriver ("Fake Driver")->waitForMoreSwitches (5));

    // Leaves a reset pending, so that the device is deleted while its timers still have work to
    // do.
    device->requestReset();
    device.reset();

    EXPECT_EQ (callback.stops.load(), 1);
    EXPECT_EQ (callback.overlaps.load(), 0);
    EXPECT_EQ (host->getLoadedDriver ("Fake Driver"), nullptr);
    EXPECT_EQ (host->exits.load(), host->inits.load());

    // The timers went with the device.
    clock.advance (2000.0);
    // A call left in the clock would reach a device that no longer exists; none pending shows that
    // the destructor withdrew them.
    EXPECT_EQ (clock.getNumPendingCalls(), 0);
}
