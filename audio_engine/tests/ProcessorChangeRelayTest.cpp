// The message-thread relay of processors' deferred updates runs listener code: a deferred
// update may make or delete processors, or wait for a thread that does. Registering and
// unregistering a processor needs the relay's list, so the relay must not hold it while it
// delivers, or such an update waits for ever.

#include "audio_engine/processors/VorxAudioProcessor.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace
{
// Generous: a loaded two-core machine may leave the worker unscheduled for a long while.
constexpr int relayWaitMs = 10000;

/** A processor whose deferred update runs `work` on the message thread. */
class DeferredWorkProcessor final : public vorx::VorxAudioProcessor
{
public:
    explicit DeferredWorkProcessor (std::atomic<int>& updateCount) : VorxAudioProcessor ("Deferred", 0, 2), updates (updateCount) {}
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    void askForUpdate() noexcept { triggerDeferredUpdate(); }

    std::function<void()> work;

private:
    void handleDeferredUpdate() override
    {
        updates.fetch_add (1);
        if (work)
            work();
    }

    std::atomic<int>& updates;
};

/** What a listener's worker thread does with processors, while the listener waits for it. */
struct RelayProbe
{
    std::atomic<int> laterUpdates { 0 };
    std::unique_ptr<vorx::VorxAudioProcessor> made;
    // Registered after the listening processor, with an update of its own pending.
    std::unique_ptr<DeferredWorkProcessor> later;
};

struct RelayCase
{
    const char* name;
    std::function<void (RelayProbe&)> work;
    int expectedLaterUpdates;
};

std::string relayCaseName (const testing::TestParamInfo<RelayCase>& info) { return info.param.name; }

class ProcessorChangeRelay : public testing::TestWithParam<RelayCase>
{
};
} // namespace

TEST_P (ProcessorChangeRelay, AnUpdateThatWaitsForAThreadNeedingTheRelayCompletes)
{
    const auto& relayCase = GetParam();
    std::atomic<int> listenerUpdates { 0 };
    RelayProbe probe;
    DeferredWorkProcessor listening (listenerUpdates);
    probe.later = std::make_unique<DeferredWorkProcessor> (probe.laterUpdates);

    std::thread worker;
    std::atomic<bool> workDone { false };
    bool workerFinishedInTime = false;
    listening.work = [&]
    {
        // The worker is joined after the update returns: if it is stuck on the relay, the
        // update still ends (after the bounded wait), and the relay lets the worker go.
        worker = std::thread ([&]
                              {
                                  relayCase.work (probe);
                                  workDone = true;
                              });
        workerFinishedInTime = quelbrane_testing::waitUntil ([&] { return workDone.load(); }, relayWaitMs);
    };
    listening.askForUpdate();
    probe.later->askForUpdate();

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listenerUpdates.load() == 1; }, 2 * relayWaitMs));
    worker.join();
    EXPECT_TRUE (workerFinishedInTime);
    quelbrane_testing::pumpFor (60);
    EXPECT_EQ (probe.laterUpdates.load(), relayCase.expectedLaterUpdates);
}

INSTANTIATE_TEST_SUITE_P (
    Workers, ProcessorChangeRelay,
    testing::Values (RelayCase { "MakesAProcessor",
                                 [] (RelayProbe& probe)
                                 {
                                     std::atomic<int> unused { 0 };
                                     probe.made = std::make_unique<DeferredWorkProcessor> (unused);
                                     probe.made.reset();
                                 },
                                 1 },
                     // A processor removed while a round of the relay is under way is
                     // not reached by that round (nor any later one).
                     RelayCase { "DeletesAProcessorTheRoundHasNotReached",
                                 [] (RelayProbe& probe) { probe.later.reset(); },
                                 0 }),
    relayCaseName);
