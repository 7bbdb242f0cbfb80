/*
 * Checks three plug-ins, a high-pass, a low-pass and a flanger, through the raw function slots of
 * their templates and through the mofx::Dsp wrapper that owns instances of them. Static tables
 * hold the expected rows, identities and user settings, and the tests loop over them. A full raw
 * run goes from instantiate to activate with 1, process, activate with 0 and destroy. Wrapper
 * tests set values, process blocks and then cast the current instance's state to its concrete
 * class to see what the values became. The descriptor's name decides which class that is and which
 * optional slots are expected.
 */
#include "effects/dsp/Dsp.h"
#include "effects/dsp/Flanger.h"
#include "effects/dsp/HighPassCascade.h"
#include "effects/dsp/LadderLowPass.h"
#include "effects/dsp/tests/FilterPluginSignals.h"

#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <thread>
#include <vector>

namespace filter_plugin_slots_test
{
namespace sig = filterPluginSignals;

// One expected row of a plug-in's parameter table. Descriptor and row index find the actual row;
// the other fields are compared with it one to one, the numbers with exact equality.
struct PluginRow
{
    // Held as a function pointer and called inside the tests, so the static tables need no
    // descriptor while they are being initialised.
    const mofx::DspDescriptor& (*descriptor)() noexcept;
    int row;
    std::int32_t kind;
    std::int32_t flags;
    std::string name;
    float defaultValue;
    float minimum;
    float maximum;
};

// Rows may stand in any order, since each carries its own index, but an index must stay below the
// template's parameterCount: the test indexes the parameters array without a range check.
const PluginRow pluginRows[] {
    { mofx::hiPassDescriptor, 0, 2, 0, "Wet/Dry mix", 0.0f, 0.0f, 0.0f },
    { mofx::hiPassDescriptor, 1, 0, 0, "", 0.0f, 0.0f, 0.0f },
    { mofx::hiPassDescriptor, 2, 1, 1, "Freq", 65.0f, 35.0f, 8000.0f },
    { mofx::hiPassDescriptor, 3, 3, 0, "Rez", 0.5f, 0.1f, 1.0f },
    { mofx::hiPassDescriptor, 4, 1, 0, "Stages", 4.0f, 1.0f, 10.0f },
    { mofx::hiPassDescriptor, 5, 2, 0, "Spread", 0.0f, 0.0f, 50.0f },
    { mofx::lowPass24Descriptor, 0, 2, 0, "Wet/Dry mix", 0.0f, 0.0f, 1.0f },
    { mofx::lowPass24Descriptor, 1, 2, 0, "Wet/Dry mix", 0.0f, 0.0f, 1.0f },
    { mofx::lowPass24Descriptor, 2, 3, 1, "Freq", 400.0f, 100.0f, 14000.0f },
    { mofx::lowPass24Descriptor, 3, 3, 0, "Rez", 0.3f, 0.0f, 1.0f },
    { mofx::lowPass24Descriptor, 4, 2, 0, "Sat Color", 0.2f, 0.0f, 1.0f },
    { mofx::lowPass24Descriptor, 5, 2, 0, "Sat Amount", 0.0f, 0.0f, 1.0f },
    { mofx::flangerDescriptor, 0, 2, 0, "Level", 0.0f, 0.0f, 1.0f },
    { mofx::flangerDescriptor, 1, 2, 0, "Wet/Dry mix", 0.0f, 0.0f, 1.0f },
    { mofx::flangerDescriptor, 2, 3, 0, "Delay (ms)", 5.0f, 1.0f, 15.0f },
    { mofx::flangerDescriptor, 3, 2, 0, "Sweep delay", 5.0f, 1.0f, 15.0f },
    { mofx::flangerDescriptor, 4, 2, 0, "Feedback (%)", 70.0f, 0.0f, 100.0f },
    { mofx::flangerDescriptor, 5, 7, 0, "LFO", 1.0f, 1.0f, 5.0f },
    { mofx::flangerDescriptor, 6, 7, 0, "Depth (%)", 1.0f, 0.0f, 1.0f },
    { mofx::flangerDescriptor, 7, 2, 0, "Speed", 5000.0f, 50.0f, 10000.0f },
};

// What identifies a plug-in besides its rows. The name is an expected value and also the key by
// which tests choose optional slots and the flanger's exception, so renaming a plug-in means
// changing those comparisons too.
struct PluginIdentity
{
    const mofx::DspDescriptor& (*descriptor)() noexcept;
    std::string name;
    // Must equal the template's parameterCount; later tests use it as the bound when they read an
    // instance's values.
    int rows;
    std::string aboutMessage;
    std::string aboutTitle;
};

const PluginIdentity pluginIdentities[] {
    { mofx::hiPassDescriptor, "Zuridi -120vE", 6, "TarnWeld Voduva120 Filter v1.0", "Voduva120" },
    { mofx::lowPass24Descriptor, "Vevav LP24", 6, "TarnWeld Vevav LP24 Filter v1.0", "Vevav LP24" },
    { mofx::flangerDescriptor, "Flanger", 8, "Flanger v1.0", "Flanger" },
};

/** A plug-in with the user's settings, one per row: {record, value}. */
struct PluginSettings
{
    const mofx::DspDescriptor& (*descriptor)() noexcept;
    std::vector<std::pair<int, float>> values;
};

// Each value differs from its table default, so a value that arrived can be told from one left
// alone. The flanger's time of 7 ms allows a sweep of up to 2 x (7 - one sample), about 13.95 ms
// at 44.1 kHz. The sweep of 3 stays well below that, so the coupling rule changes neither and both
// can be compared exactly.
const PluginSettings userSettings[] {
    { mofx::hiPassDescriptor, { { 0, 0.8f }, { 2, 900.0f }, { 3, 0.9f }, { 4, 6.0f }, { 5, 30.0f } } },
    { mofx::lowPass24Descriptor, { { 0, 0.7f }, { 2, 2500.0f }, { 3, 0.6f }, { 4, 0.7f }, { 5, 0.8f } } },
    { mofx::flangerDescriptor, { { 0, 0.9f }, { 2, 7.0f }, { 3, 3.0f }, { 4, 40.0f }, { 6, 0.5f }, { 7, 800.0f } } },
};

// Reads back the full array that an activate slot expects, with defaults for records the user did
// not set. Index i is record i, so the result can go straight to activate or be compared with an
// instance's values.
std::vector<float> userValueArray (const mofx::Dsp& dsp)
{
    std::vector<float> values;
    for (int i = 0; i < dsp.parameterCount(); ++i)
        values.push_back (dsp.getParameter (i));
    return values;
}

// Returning std::string makes the == comparisons with literals in the tests compare characters,
// not addresses.
std::string pluginName (const mofx::DspDescriptor& (*descriptor)() noexcept)
{
    return descriptor().name;
}
} // namespace filter_plugin_slots_test

using namespace filter_plugin_slots_test;

TEST (FilterPluginSlots, DescriptorsTemplatesAndTablesAreThePlugInsOwn)
{
    for (const auto& p : pluginIdentities)
    {
        const auto& d = p.descriptor();
        EXPECT_EQ (d.id, 1);
        EXPECT_EQ (std::string (d.name), p.name);
        EXPECT_EQ (std::string (d.vendor), "Halvern");
        const auto* t = d.getTemplate();
        // Fatal on null, because the lines that follow dereference the template.
        ASSERT_NE (t, nullptr);
        EXPECT_EQ (t->channelCount, 1);
        EXPECT_EQ (t->parameterCount, p.rows);
        EXPECT_EQ (std::string (t->aboutMessage), p.aboutMessage);
        EXPECT_EQ (std::string (t->aboutTitle), p.aboutTitle);
        // The slots have different function types and a braced list needs one element type, so
        // each is cast to void* just for the null check.
        for (auto slot : { (void*) t->about, (void*) t->instantiate, (void*) t->activate, (void*) t->process,
                           (void*) t->destroy, (void*) t->setParameter, (void*) t->getParameterDisplay })
            EXPECT_NE (slot, nullptr) << p.name;
        // Optional slots are checked in both directions: set where the plug-in has the feature,
        // null elsewhere. Code that calls them for an arbitrary plug-in therefore has to test for
        // null first.
        EXPECT_EQ (t->processFrame != nullptr, p.name == "Zuridi -120vE");
        EXPECT_EQ (t->setFilter != nullptr, p.name == "Zuridi -120vE");
        EXPECT_EQ (t->setBeats != nullptr, p.name == "Flanger");
        EXPECT_EQ (t->setTempo != nullptr, p.name == "Flanger");
        EXPECT_EQ (t->getBeats != nullptr, p.name == "Flanger");
    }
    for (const auto& r : pluginRows)
    {
        const auto& row = r.descriptor().getTemplate()->parameters[r.row];
        const auto where = pluginName (r.descriptor) + " row " + std::to_string (r.row);
        EXPECT_EQ (row.kind, r.kind) << where;
        EXPECT_EQ (row.flags, r.flags) << where;
        EXPECT_EQ (std::string (row.name), r.name) << where;
        EXPECT_EQ (row.defaultValue, r.defaultValue) << where;
        EXPECT_EQ (row.minimum, r.minimum) << where;
        EXPECT_EQ (row.maximum, r.maximum) << where;
    }
}

// Follows raw instances from instantiate to destroy. The defaults must be in values before any
// activation, and activate with 1 must replace them with the passed array.
TEST (FilterPluginSlots, InstancesStartInactiveWithTheTableDefaultsAndActivateWithThePassedValues)
{
    for (const auto& p : pluginIdentities)
    {
        const auto* t = p.descriptor().getTemplate();
        auto* instance = t->instantiate (48000, 2, 100.0f);
        ASSERT_NE (instance, nullptr);
        EXPECT_EQ (instance->sampleRate, 48000u);
        EXPECT_EQ (instance->channelCount, 2);
        EXPECT_EQ (instance->tempo, 100.0f);
        EXPECT_EQ (instance->active, 0);
        EXPECT_NE (instance->state, nullptr);
        for (int i = 0; i < p.rows; ++i)
            EXPECT_EQ (instance->values[i], t->parameters[i].defaultValue) << p.name << " " << i;

        std::vector<float> values;
        // A row whose maximum is 0 gets 1.0 instead, so that rows 0 and 1 of the high-pass also
        // receive something other than their default of 0. Its Freq row gets 8000.
        for (int i = 0; i < p.rows; ++i)
            values.push_back (t->parameters[i].maximum > 0.0f ? t->parameters[i].maximum : 1.0f);
        instance->activate (instance, 1, values.data());
        EXPECT_EQ (instance->active, 1);
        // The flanger's own rule may lower the sweep of these values; everything else is as passed.
        for (int i = 0; i < p.rows; ++i)
        {
            if (! (p.name == "Flanger" && i == 3))
            {
                EXPECT_EQ (instance->values[i], values[static_cast<std::size_t> (i)]) << p.name << " " << i;
            }
        }

        // The instance's own array is the input here, so activate has to cope with source and
        // destination being the same memory.
        instance->activate (instance, 0, instance->values);
        EXPECT_EQ (instance->active, 0);
        instance->destroy (instance);
    }
    // A sample rate of 0 is refused with a null result, so there is nothing to destroy.
    EXPECT_EQ (mofx::lowPass24Descriptor().getTemplate()->instantiate (0, 2, 120.0f), nullptr) << "no rate, no instance";
}

TEST (FilterPluginSlots, SlotsDoNothingForANullInstance)
{
    for (const auto& p : pluginIdentities)
    {
        const auto* t = p.descriptor().getTemplate();
        float frame[2] { 0.5f, 0.5f };
        // Eight entries, enough for the flanger, which has the most rows; the other two plug-ins
        // have six.
        const float values[8] {};
        t->activate (nullptr, 1, values);
        EXPECT_EQ (t->process (nullptr, frame, 1, 0), 0);
        t->setParameter (nullptr, 0, 1.0f);
        t->destroy (nullptr);
        if (t->processFrame != nullptr)
            t->processFrame (nullptr, frame);
        if (t->setFilter != nullptr)
            t->setFilter (nullptr, 100.0f, 0.5f, 0.0f);
        if (t->getBeats != nullptr)
        {
            EXPECT_EQ (t->getBeats (nullptr), 0.0f);
        }
        // process and, where present, processFrame were handed this frame, so an unchanged sample
        // shows that neither wrote to it.
        EXPECT_EQ (frame[0], 0.5f);

        // A copy of the template without private state is as harmless.
        mofx::DspInstance bare (*t);
        // The pointer is valid here and just the state is missing, a case that a null check on the
        // instance alone would not catch. The copy lives on the stack and is not passed to
        // destroy.
        EXPECT_EQ (t->process (&bare, frame, 1, 0), 0);
        t->setParameter (&bare, 0, 1.0f);
        t->activate (&bare, 1, values);
        // Activation without state is refused as a whole: the flag stays 0 although 1 was passed.
        EXPECT_EQ (bare.active, 0);
    }
}

TEST (FilterPluginSlots, DisplayTextsFollowEachRecordsPattern)
{
    struct Case
    {
        const mofx::DspDescriptor& (*descriptor)() noexcept;
        int record;
        float value;
        std::string text;
    };
    // Record 6 of the high-pass lies past its six rows and still gets a text, the value times 100.
    // LFO shapes drop the fraction, so 2.9 is still shape 2, and values outside 1 to 5, here 0 and
    // 6, share one fallback text.
    const Case cases[] {
        { mofx::hiPassDescriptor, 0, 0.5f, "50.00%" },
        { mofx::hiPassDescriptor, 1, 0.25f, "25.00" },
        { mofx::hiPassDescriptor, 2, 65.0f, "65.00Hz" },
        { mofx::hiPassDescriptor, 3, 0.5f, "0.50" },
        { mofx::hiPassDescriptor, 4, 4.7f, "4" },
        { mofx::hiPassDescriptor, 5, 12.5f, "12.50" },
        { mofx::hiPassDescriptor, 6, 0.1f, "10.00" },
        { mofx::lowPass24Descriptor, 0, 0.5f, "50.00%" },
        { mofx::lowPass24Descriptor, 1, 1.0f, "100.00" },
        { mofx::lowPass24Descriptor, 2, 400.0f, "400.00000Hz" },
        { mofx::lowPass24Descriptor, 3, 0.3f, "30.000" },
        { mofx::lowPass24Descriptor, 4, 0.2f, "0.20%" },
        { mofx::lowPass24Descriptor, 5, 0.5f, "0.5000000%" },
        { mofx::flangerDescriptor, 0, 0.5f, "50.00%" },
        { mofx::flangerDescriptor, 2, 5.0f, " 5.00ms" },
        { mofx::flangerDescriptor, 3, 0.05f, " 5.00" },
        { mofx::flangerDescriptor, 4, 70.0f, "70.00%" },
        { mofx::flangerDescriptor, 5, 1.0f, "SINUS" },
        { mofx::flangerDescriptor, 5, 2.9f, "TRIANGLE" },
        { mofx::flangerDescriptor, 5, 3.0f, "SAWTOOTH" },
        { mofx::flangerDescriptor, 5, 4.0f, "SQUARE" },
        { mofx::flangerDescriptor, 5, 5.0f, "RANDOM" },
        { mofx::flangerDescriptor, 5, 6.0f, "UNKOWN" },
        { mofx::flangerDescriptor, 5, 0.0f, "UNKOWN" },
        { mofx::flangerDescriptor, 6, 1.0f, "100.00%" },
        { mofx::flangerDescriptor, 7, 5000.0f, " 0.20Hz" },
        { mofx::flangerDescriptor, 7, 50.0f, "20.00Hz" },
        { mofx::flangerDescriptor, 7, 0.0f, "0.00Hz" },
    };
    for (const auto& c : cases)
    {
        const auto* t = c.descriptor().getTemplate();
        auto* instance = t->instantiate (44100, 2, 120.0f);
        // The zero fill leaves an empty string to compare if the slot writes nothing.
        char text[64] {};
        t->getParameterDisplay (instance, c.record, c.value, text, sizeof (text));
        EXPECT_EQ (std::string (text), c.text) << pluginName (c.descriptor) << " record " << c.record;
        t->destroy (instance);
    }
}

// The wrapper keeps one instance per sample rate, so a new rate brings an instance that took no
// part in the earlier setParameter calls. Its values array, its audio against a reference instance
// and the settings inside its state are compared in turn.
TEST (FilterPluginSlots, ASampleRateChangeRunsTheNewInstanceWithTheUsersValues)
{
    for (const auto& settings : userSettings)
    {
        mofx::Dsp dsp (settings.descriptor(), mofx::defaultDspConfig());
        for (const auto& [record, value] : settings.values)
            dsp.setParameter (record, value);
        std::vector<float> warm (512 * 2, 0.0f);
        dsp.process (warm.data(), 512);

        dsp.setSampleRate (96000);
        ASSERT_EQ (dsp.instanceCount(), 2u);
        auto* instance = dsp.currentInstance();
        EXPECT_EQ (instance->sampleRate, 96000u);
        const auto user = userValueArray (dsp);
        for (std::size_t i = 0; i < user.size(); ++i)
            EXPECT_EQ (instance->values[i], user[i]) << pluginName (settings.descriptor) << " record " << i;

        // What the wrapper renders is what an instance made and activated at 96 kHz with the
        // user's values renders.
        const auto* t = settings.descriptor().getTemplate();
        auto* reference = t->instantiate (96000, 2, 120.0f);
        t->activate (reference, 1, user.data());
        // 9600 frames are 100 ms at 96 kHz. That outlasts the flanger's 10 ms glides, so both the
        // transitions and the settled sound are compared.
        auto a = sig::noise (9600, 2, 17, 0.5);
        auto b = a;
        sig::renderInBlocks ([&dsp] (float* s, int n) { dsp.process (s, n); }, a, 2);
        sig::renderInBlocks ([t, reference] (float* s, int n) { t->process (reference, s, n, 0); }, b, 2);
        // Exact equality, not a tolerance: the same input, rate and values have to take both
        // instances through the same arithmetic.
        EXPECT_EQ (a, b) << pluginName (settings.descriptor);
        t->activate (reference, 0, reference->values);
        t->destroy (reference);

        // And that is the sound of the user's values.
        const auto name = pluginName (settings.descriptor);
        if (name == "Vevav LP24")
        {
            // static_cast performs no check, so the name tested above must match the class behind
            // state; a wrong pairing would be undefined behaviour.
            const auto* filter = static_cast<const mofx::LadderLowPass*> (instance->state);
            // Record 3 at 0.6 gives 0.6 x 1.6 + 0.4 = 1.36. The drive runs against record 4: 0.7
            // leaves 1 - 0.7 = 0.3, and 0.3 x 28.8 + 1.2 = 9.84.
            EXPECT_FLOAT_EQ (filter->getResonanceFactor(), 0.6f * 1.6f + 0.4f);
            EXPECT_FLOAT_EQ (filter->getDrive(), 0.3f * 28.8f + 1.2f);
            EXPECT_EQ (filter->getCutoff(), 2500.0f);
        }
        else if (name == "Zuridi -120vE")
        {
            const auto* filter = static_cast<const mofx::HighPassCascade*> (instance->state);
            EXPECT_EQ (filter->getStageCount(), 6);
            EXPECT_EQ (filter->getDesignFrequency(), 900.0);
            const auto& s = filter->getSection (1);
            const double corner = mofx::HighPassCascade::sectionFrequency (900.0, 6, 30.0, 1);
            // z to the power -1 on the unit circle at the section's corner frequency. Put into the
            // biquad's transfer function, with a0 normalised to 1, it yields the gain there. For a
            // second-order high-pass the gain at the corner equals its Q, here 0.9 x 12 / 6 = 1.8.
            const auto z1 = std::polar (1.0, -sig::twoPi * corner / 96000.0);
            const double gain = std::abs ((s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1));
            EXPECT_NEAR (gain, 0.9 * 12.0 / 6.0, 1.0e-6) << "the section's Q";
        }
        else
        {
            const auto* flanger = static_cast<const mofx::Flanger*> (instance->state);
            // A period of 800 ms is 1.25 Hz, and 40 % feedback is a factor of 0.4.
            EXPECT_DOUBLE_EQ (flanger->getLfoRateHz(), 1000.0 / 800.0);
            EXPECT_FLOAT_EQ (flanger->getDelayPair().getFeedback(), 0.4f);
        }
    }
}

// The changes are made while the 48 kHz instance is current. The older 44.1 kHz instance must
// catch up when it becomes current again, or it would play on with the settings it was left with.
TEST (FilterPluginSlots, GoingBackToAnEarlierRateBringsItsInstanceUpToTheUsersValues)
{
    mofx::Dsp dsp (mofx::lowPass24Descriptor(), mofx::defaultDspConfig());
    std::vector<float> block (256 * 2, 0.1f);
    dsp.process (block.data(), 256);
    dsp.setSampleRate (48000);
    dsp.setParameter (3, 0.9f);
    dsp.setParameter (4, 0.6f);
    dsp.setParameter (2, 3000.0f);
    dsp.setSampleRate (44100);
    // Still two: the instance of the earlier rate is found again, not made anew.
    ASSERT_EQ (dsp.instanceCount(), 2u);
    dsp.process (block.data(), 256);
    // Record 3 gives 0.9 x 1.6 + 0.4 = 1.84, and record 4 gives (1 - 0.6) x 28.8 + 1.2 = 12.72.
    const auto* filter = static_cast<const mofx::LadderLowPass*> (dsp.currentInstance()->state);
    EXPECT_FLOAT_EQ (filter->getResonanceFactor(), 0.9f * 1.6f + 0.4f);
    EXPECT_FLOAT_EQ (filter->getDrive(), 0.4f * 28.8f + 1.2f);
    EXPECT_EQ (filter->getCutoff(), 3000.0f);
}

// Setting one of the two records can move the other, and getParameter has to report the moved
// value although the caller did not set it. The rule keeps time - sweep / 2 at one sample or more.
TEST (FilterPluginSlots, TheFlangersTimeAndSweepRuleShowsInTheWrappersValues)
{
    mofx::Dsp dsp (mofx::flangerDescriptor(), mofx::defaultDspConfig());
    // One sample in ms, about 0.0227. A sweep of 15 then needs a time of at least 7.5227, and a
    // time of 1 afterwards cuts the sweep to about 1.9546.
    const float c = static_cast<float> (1000.0 / 44100.0);
    dsp.setParameter (3, 15.0f);
    EXPECT_FLOAT_EQ (dsp.getParameter (2), 7.5f + c);
    dsp.setParameter (2, 1.0f);
    EXPECT_FLOAT_EQ (dsp.getParameter (3), 2.0f * (1.0f - c));
}

TEST (FilterPluginSlots, TheHighPassFrameAndFilterSlotsRunTheSameChain)
{
    const auto* t = mofx::hiPassDescriptor().getTemplate();
    auto* byFrame = t->instantiate (44100, 2, 120.0f);
    auto* byBlock = t->instantiate (44100, 2, 120.0f);
    const float values[6] { 1.0f, 0.0f, 200.0f, 0.7f, 6.0f, 20.0f };
    t->activate (byFrame, 1, values);
    t->activate (byBlock, 1, values);
    // The arguments are frequency, resonance and spread, which land in records 2, 3 and 5. The
    // number of stages is not among them.
    t->setFilter (byFrame, 500.0f, 0.4f, 10.0f);
    t->setFilter (byBlock, 500.0f, 0.4f, 10.0f);
    EXPECT_EQ (byFrame->values[2], 500.0f);
    EXPECT_EQ (byFrame->values[3], 0.4f);
    EXPECT_EQ (byFrame->values[5], 10.0f);

    // One-frame blocks reach a new frequency at once; after that both run the same sections.
    float frame[2] {};
    t->processFrame (byFrame, frame);
    t->process (byBlock, frame, 1, 0);
    auto a = sig::noise (1024, 2, 23);
    auto b = a;
    // Samples are interleaved, so frame n of the stereo signal starts at index 2 x n.
    for (int n = 0; n < 1024; ++n)
        t->processFrame (byFrame, a.data() + 2 * n);
    t->process (byBlock, b.data(), 1024, 0);
    EXPECT_EQ (a, b);
    const auto* filter = static_cast<const mofx::HighPassCascade*> (byFrame->state);
    EXPECT_EQ (filter->getDesignFrequency(), 500.0);
    t->destroy (byFrame);
    t->destroy (byBlock);
}

// A heap allocation can block for an unpredictable time, which an audio callback cannot afford.
// Construction and the first 512-frame block come before counting starts, so allocations there are
// allowed.
TEST (FilterPluginSlots, ProcessingAllocatesNothing)
{
    for (const auto& settings : userSettings)
        for (int channels : { 1, 2 })
        {
            mofx::DspConfig config;
            config.channelCount = channels;
            mofx::Dsp dsp (settings.descriptor(), config);
            auto signal = sig::noise (4096, channels, 3);
            dsp.process (signal.data(), 512);

            long allocations = 0;
            {
                quelbrane_testing::AllocationCounter counter;
                // Sizes below and above the first block: a buffer grown on demand would show up at
                // 1024 after 512.
                for (int frames : { 512, 64, 1, 333, 1024 })
                {
                    for (const auto& [record, value] : settings.values)
                        dsp.setParameter (record, value);
                    dsp.process (signal.data(), frames);
                }
                allocations = counter.count();
            }
            EXPECT_EQ (allocations, 0) << pluginName (settings.descriptor) << ", " << channels << " channels";
        }
}

TEST (FilterPluginSlots, EveryPlugInStaysFiniteAtEveryRateThroughTheWrapper)
{
    for (const auto& settings : userSettings)
    {
        mofx::Dsp dsp (settings.descriptor(), mofx::defaultDspConfig());
        for (const auto& [record, value] : settings.values)
            dsp.setParameter (record, value);
        for (double rate : sig::allRates)
        {
            dsp.setSampleRate (static_cast<int> (rate));
            auto signal = sig::noise (static_cast<int> (rate / 4), 2, 41);
            // Full-scale pulses at every 64th value, +1 at index 0, -1 at index 64 and so on.
            // These indices are even and the signal is interleaved stereo, so the pulses land in
            // the first channel, 32 frames apart.
            for (std::size_t i = 0; i < signal.size(); i += 64)
                signal[i] = (i / 64) % 2 == 0 ? 1.0f : -1.0f;
            sig::renderInBlocks ([&dsp] (float* s, int n) { dsp.process (s, n); }, signal, 2);
            EXPECT_TRUE (sig::allFinite (signal)) << pluginName (settings.descriptor) << " at " << rate;
            // Flanger: 1 + level x 0.4 x 1.25 / (1 - 0.4 x 1.25); the filters stay within their
            // own gains of a full-scale input.
            EXPECT_LE (sig::peak (signal), pluginName (settings.descriptor) == "Flanger" ? 1.9f : 20.0f)
                << pluginName (settings.descriptor) << " at " << rate;
        }
        // One instance per rate. The count fits only if the wrapper's starting rate is in the list
        // too and no rate is listed twice.
        EXPECT_EQ (dsp.instanceCount(), std::size (sig::allRates));
    }
}

// Setting and rendering overlap in no fixed order, so during the overlap just finiteness is
// asserted. Exact values are checked after the join, when the outcome no longer depends on timing.
TEST (FilterPluginSlots, ValuesSetWhileTheAudioThreadProcessesReachItsNextBlock)
{
    for (const auto& settings : userSettings)
    {
        mofx::Dsp dsp (settings.descriptor(), mofx::defaultDspConfig());
        auto signal = sig::noise (256, 2, 4, 0.5);

        // The message thread's role: many value changes, ending on the user's settings.
        std::thread setter ([&dsp, &settings]
        {
            // Even rounds write half of each value and odd rounds the full one. The last round is
            // 1999, so the user's settings are what remains.
            for (int round = 0; round < 2000; ++round)
                for (const auto& [record, value] : settings.values)
                    dsp.setParameter (record, round % 2 == 0 ? value * 0.5f : value);
        });
        for (int block = 0; block < 400; ++block)
        {
            auto copy = signal;
            dsp.process (copy.data(), 256);
            ASSERT_TRUE (sig::allFinite (copy)) << pluginName (settings.descriptor);
        }
        setter.join();

        auto copy = signal;
        // One more block is needed, since the last changes may have come after the 400th block and
        // the state is inspected next.
        dsp.process (copy.data(), 256);
        const auto* instance = dsp.currentInstance();
        const auto name = pluginName (settings.descriptor);
        for (const auto& [record, value] : settings.values)
            EXPECT_EQ (dsp.getParameter (record), value) << name << " record " << record;
        if (name == "Vevav LP24")
        {
            const auto* filter = static_cast<const mofx::LadderLowPass*> (instance->state);
            EXPECT_FLOAT_EQ (filter->getResonanceFactor(), 0.6f * 1.6f + 0.4f);
            EXPECT_EQ (filter->getCutoff(), 2500.0f);
        }
        else if (name == "Zuridi -120vE")
        {
            const auto* filter = static_cast<const mofx::HighPassCascade*> (instance->state);
            EXPECT_EQ (filter->getStageCount(), 6);
            EXPECT_EQ (filter->getDesignFrequency(), 900.0);
        }
    }
}
