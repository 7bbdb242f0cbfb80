/*
 * Drives one mofx::Dsp from two threads, an audio thread that switches sample rates and a message
 * thread that sets and reads values. The plug-in is a set of free functions reached through a
 * template that every instance copies, and its activation passes a shared gate that can stop the
 * audio thread in the middle of a switch. The parameterised test arms the gate, starts the switch,
 * sets a value while it is held, then releases, joins and checks the new instance. The race test
 * never arms the gate and lets both threads run freely over two instances.
 */
#include "effects/dsp/Dsp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace dsp_rate_change_threads_test
{
constexpr int gateRows = 2;
const mofx::DspParameterInfo gateTable[] { { 1, 0, "level", 0.0f, 0.0f, 1.0f }, { 1, 0, "depth", 0.0f, 0.0f, 1.0f } };

/** Holds the activation of an instance of one rate until the test lets it go, so the test
    can act on the message thread while a rate change on another thread is half done. */
struct ActivationGate
{
    // Bounds both waits, so a switch that never reaches activation ends in a failed assertion
    // instead of a hang.
    static constexpr auto generousWait = std::chrono::seconds (60);

    // Call it before the audio thread starts. It resets both flags because the gate is shared by
    // all cases and still holds the state of the previous one.
    void arm (std::uint32_t rate)
    {
        const std::lock_guard<std::mutex> hold (lock);
        gatedRate = rate;
        activating = released = false;
    }

    void pass (std::uint32_t rate)
    {
        std::unique_lock<std::mutex> hold (lock);
        // Other rates go straight through, which keeps constructors and earlier rate changes from
        // blocking.
        if (rate != gatedRate)
            return;
        // Disarms the gate, so it holds one activation only and a second one at the same rate does
        // not wait.
        gatedRate = 0;
        activating = true;
        changed.notify_all();
        // Waiting gives up the mutex, which waitUntilActivating() and release() need in order to
        // proceed.
        changed.wait_for (hold, generousWait, [this] { return released; });
    }

    // Returns false on a timeout. The predicate also covers an activation that was signalled
    // before this wait began.
    bool waitUntilActivating()
    {
        std::unique_lock<std::mutex> hold (lock);
        return changed.wait_for (hold, generousWait, [this] { return activating; });
    }

    void release()
    {
        const std::lock_guard<std::mutex> hold (lock);
        released = true;
        changed.notify_all();
    }

    // Guards the three fields below, which both threads read and write.
    std::mutex lock;
    std::condition_variable changed;
    std::uint32_t gatedRate = 0;
    bool activating = false, released = false;
};

// The plug-in functions get no context besides their instance, so they find the gate through this
// single object.
ActivationGate& gate()
{
    static ActivationGate instance;
    return instance;
}

// Declared ahead because gateInstantiate copies the template, while the template in turn stores
// gateInstantiate.
const mofx::DspInstance& gateTemplate();

mofx::DspInstance* gateInstantiate (std::uint32_t rate, std::int32_t channels, float tempo)
{
    auto* instance = new mofx::DspInstance (gateTemplate());
    instance->sampleRate = rate;
    instance->channelCount = channels;
    instance->tempo = tempo;
    instance->values = new float[gateRows] {};
    return instance;
}

void gateActivate (mofx::DspInstance* instance, std::int32_t on, const float* values)
{
    if (instance == nullptr)
        return;
    // The values are copied before the gate is passed, so one that reaches this instance during
    // the hold is not overwritten afterwards. An instance that is already active keeps what it
    // has.
    if (on != 0 && instance->active == 0)
        for (int i = 0; i < gateRows; ++i)
            mofx::storeDspValue (instance->values[i], values[i]);
    if (on != 0)
        gate().pass (instance->sampleRate);
    instance->active = on != 0 ? 1 : 0;
}

// A plug-in's setParameter only stores the value for its next block.
void gateSetParameter (mofx::DspInstance* instance, std::int32_t index, float value)
{
    if (instance != nullptr && index >= 0 && index < gateRows)
        mofx::storeDspValue (instance->values[index], value);
}

// The output reveals which instance ran and its first value; the buffer needs room for at least
// two samples.
std::int32_t gateProcess (mofx::DspInstance* instance, float* buffer, std::int32_t frames, std::int32_t)
{
    buffer[0] = static_cast<float> (instance->sampleRate);
    buffer[1] = mofx::loadDspValue (instance->values[0]);
    return frames;
}

// Adds the rate to the value, so the text identifies the instance: 1.0 at 44100 reads "44101".
void gateDisplay (mofx::DspInstance* instance, std::int32_t, float value, char* text, std::size_t capacity)
{
    mofx::formatDspText (text, capacity, "%.0f", static_cast<double> (instance->sampleRate) + value);
}

void gateDestroy (mofx::DspInstance* instance)
{
    delete[] instance->values;
    delete instance;
}

const mofx::DspInstance& gateTemplate()
{
    static const mofx::DspInstance plugin = []
    {
        mofx::DspInstance t;
        t.parameterCount = gateRows;
        t.parameters = gateTable;
        t.instantiate = gateInstantiate;
        t.activate = gateActivate;
        t.process = gateProcess;
        t.destroy = gateDestroy;
        t.setParameter = gateSetParameter;
        t.getParameterDisplay = gateDisplay;
        return t;
    }();
    return plugin;
}

const mofx::DspInstance* gateTemplatePointer() { return &gateTemplate(); }
const mofx::DspDescriptor gateDescriptor { 9, "Gate", "Tester", gateTemplatePointer };

/** A rate change the audio thread makes while the message thread sets a value. */
struct RateChangeCase
{
    // Also serves as the test name suffix, so it must be unique and made of characters GoogleTest
    // accepts in names.
    const char* label;
    /** Rates met before the change, in order, starting from the wrapper's 44100. */
    std::vector<int> ratesBefore;
    int newRate;
};

// GoogleTest finds this by argument lookup and prints the label instead of the raw bytes of the
// struct.
void PrintTo (const RateChangeCase& c, std::ostream* os)
{
    *os << c.label;
}

class DspRateChangeThreads : public ::testing::TestWithParam<RateChangeCase>
{
};

TEST_P (DspRateChangeThreads, AValueSetWhileTheAudioThreadChangesRateReachesTheNewInstance)
{
    const auto& c = GetParam();
    mofx::Dsp dsp (gateDescriptor, mofx::defaultDspConfig());
    for (const auto rate : c.ratesBefore)
        dsp.setSampleRate (rate);
    auto* before = dsp.currentInstance();

    // Armed only after the earlier rates are met: in the third case 48000 is among them and would
    // otherwise stop this thread, with nobody to release it.
    gate().arm (static_cast<std::uint32_t> (c.newRate));
    std::thread audio ([&] { dsp.setSampleRate (c.newRate); });
    // Kept for later instead of asserted here, because leaving the test with a joinable thread
    // would terminate the program.
    const bool halfway = gate().waitUntilActivating();
    // The message thread sets a value while the new instance is being activated.
    dsp.setParameter (0, 0.75f);
    gate().release();
    audio.join();
    ASSERT_TRUE (halfway) << "the rate change never reached the activation";

    auto* after = dsp.currentInstance();
    ASSERT_NE (after, nullptr);
    EXPECT_NE (after, before);
    EXPECT_EQ (after->sampleRate, static_cast<std::uint32_t> (c.newRate)) << "the message thread sees the new instance";
    EXPECT_EQ (dsp.sampleRate(), c.newRate);
    EXPECT_EQ (dsp.getParameter (0), 0.75f);

    float block[8] {};
    ASSERT_EQ (dsp.process (block, 4), 4);
    EXPECT_EQ (block[0], static_cast<float> (c.newRate));
    EXPECT_EQ (block[1], 0.75f) << "the new instance plays the value the user set during the change";
}

// The cases switch to a rate without an instance, back to the constructor's instance, and back to
// one made later by a rate change.
INSTANTIATE_TEST_SUITE_P (Instances, DspRateChangeThreads,
                          ::testing::Values (RateChangeCase { "ANewInstance", {}, 48000 },
                                             RateChangeCase { "AnInstanceMetAgain", { 48000 }, 44100 },
                                             RateChangeCase { "AnotherInstanceMetAgain", { 48000, 96000 }, 48000 }),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (DspRateChangeThreadsRace, TheMessageThreadOnlyEverMeetsLiveInstancesWhileTheAudioThreadSwitches)
{
    mofx::Dsp dsp (gateDescriptor, mofx::defaultDspConfig());
    dsp.setSampleRate (48000);
    auto* at48000 = dsp.currentInstance();
    dsp.setSampleRate (44100);
    auto* at44100 = dsp.currentInstance();
    // Both rates are met before the thread starts, so the switching creates no further instance
    // and this set stays complete.
    const std::set<mofx::DspInstance*> live { at44100, at48000 };

    constexpr int switches = 2000;
    std::atomic<bool> audioDone { false };
    std::thread audio ([&]
    {
        // Even steps go to 48000 and odd ones to 44100, so the last step, 1999, ends on 44100.
        for (int i = 0; i < switches; ++i)
            dsp.setSampleRate (i % 2 == 0 ? 48000 : 44100);
        audioDone = true;
    });

    // Reads and writes of the message thread, for as long as the switching goes on.
    int reads = 0, strangers = 0;
    char text[32] {};
    // The body runs at least once even if the switching is already over, so reads - 1 below is
    // never negative.
    do
    {
        // Mismatches are counted and checked once after the join, which avoids a failure message
        // for each pass.
        if (live.count (dsp.currentInstance()) == 0)
            ++strangers;
        dsp.parameterText (0, 1.0f, text, sizeof (text));
        const auto shown = std::string (text);
        if (shown != "44101" && shown != "48001")
            ++strangers;
        dsp.setParameter (1, static_cast<float> (reads % 2));
        ++reads;
    } while (! audioDone.load());
    audio.join();

    EXPECT_EQ (strangers, 0) << "of " << reads << " reads";
    // The last write used the count before its increment: after 5 reads it was 4 % 2, so 0 is
    // expected.
    EXPECT_EQ (dsp.getParameter (1), static_cast<float> ((reads - 1) % 2));
    EXPECT_EQ (dsp.currentInstance(), at44100) << "after the last switch the message thread sees its instance";
    EXPECT_EQ (dsp.sampleRate(), 44100);
    EXPECT_EQ (dsp.instanceCount(), 2u);
}
} // namespace dsp_rate_change_threads_test
