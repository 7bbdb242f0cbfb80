/*
 * Checks mofx::Dsp against a plug-in that records its calls, then checks the four effects built on
 * that wrapper. The plug-in's instantiate, activate, setParameter and destroy functions append to
 * one shared log, from which the tests read what the wrapper asked for and in which order. The
 * fixture empties the log around each wrapper test, and many tests clear it again after their
 * setup so that only later calls count. Processing marks the block with the instance's rate and
 * first value instead of logging. The effect tests draw on a common list of cases that gives each
 * effect's factory and expected properties.
 */
#include "effects/dsp/Dsp.h"
#include "effects/dsp/DspEffects.h"

#include "testing/CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace dsp_wrapper_test
{
/** What the recording plug-in saw, in order. */
struct Call
{
    // Name of the plug-in function that was called; callsNamed() selects by it.
    std::string slot;
    std::uint32_t rate = 0;
    // The requested state for "activate", but the state the instance was still in for "destroy".
    std::int32_t on = 0;
    // The meaning depends on the slot: the channel count for "instantiate", the active state
    // before the call for "activate", the record for "setParameter", and -1 for "destroy".
    std::int32_t index = -1;
    // The tempo for "instantiate" and the requested value for "setParameter"; 0 in the other
    // slots.
    float value = 0.0f;
    // Filled by "activate" alone, as a copy, so a test can still read the values after the call
    // has returned.
    std::vector<float> values;
};

// The log has no lock, so the recording plug-in suits tests that stay on one thread.
std::vector<Call>& calls()
{
    static std::vector<Call> log;
    return log;
}

// Every kind code the interface knows, with flags whose low bits are exchanged, and a row
// whose range is empty.
const mofx::DspParameterInfo recordingTable[] {
    { 1, 0, "one", 0.0f, 0.0f, 0.0f },
    { 2, 1, "two", 0.25f, 0.0f, 1.0f },
    { 3, 2, "three", 3.0f, 1.0f, 10.0f },
    { 4, 3, "four", 4.0f, 0.0f, 8.0f },
    { 5, 4, "five", 5.0f, 0.0f, 9.0f },
    { 7, 5, "seven", 7.0f, -1.0f, 9.0f },
    { 0, 0, "zero", 0.5f, 0.0f, 1.0f },
    { 6, 0, "six", 0.5f, 0.0f, 1.0f },
    { 8, 0, "eight", 0.5f, 0.0f, 1.0f },
};
// Must equal the number of rows above, because it sizes each instance's values and every copy of
// them.
constexpr int recordingRows = 9;

const mofx::DspInstance& recordingTemplate();

// The copy brings the table and function slots along. The values array belongs to the new instance
// alone, starts at zero and is freed by recordingDestroy.
mofx::DspInstance* recordingInstantiate (std::uint32_t rate, std::int32_t channels, float tempo)
{
    auto* instance = new mofx::DspInstance (recordingTemplate());
    instance->sampleRate = rate;
    instance->channelCount = channels;
    instance->tempo = tempo;
    instance->values = new float[recordingRows] {};
    calls().push_back ({ "instantiate", rate, 0, channels, tempo, {} });
    return instance;
}

void recordingActivate (mofx::DspInstance* instance, std::int32_t on, const float* values)
{
    if (instance == nullptr)
        return;
    // Logged before the state changes, so index tells whether the instance was already active. All
    // nine values are read here even when switching off, so the caller must pass a full array in
    // both cases.
    calls().push_back ({ "activate", instance->sampleRate, on, instance->active, 0.0f,
                         std::vector<float> (values, values + recordingRows) });
    // Only a change from inactive to active takes the values. A repeated activation leaves them
    // alone, so later changes have to arrive through setParameter.
    if (on != 0 && instance->active == 0)
        std::memcpy (instance->values, values, sizeof (float) * recordingRows);
    instance->active = on != 0 ? 1 : 0;
}

std::int32_t recordingProcess (mofx::DspInstance* instance, float* buffer, std::int32_t frames, std::int32_t)
{
    if (instance == nullptr)
        return 0;
    // Marks which instance ran and with what first value.
    buffer[0] = static_cast<float> (instance->sampleRate);
    buffer[1] = instance->values[0];
    return frames;
}

void recordingDestroy (mofx::DspInstance* instance)
{
    if (instance == nullptr)
        return;
    // Logged before the memory is freed, and with the active flag, so a test can see whether
    // deactivation came first.
    calls().push_back ({ "destroy", instance->sampleRate, instance->active, -1, 0.0f, {} });
    delete[] instance->values;
    delete instance;
}

void recordingSetParameter (mofx::DspInstance* instance, std::int32_t index, float value)
{
    if (instance == nullptr)
        return;
    // The log gets the value as requested while the instance keeps the limited one: 50 for record
    // 2 is logged as 50 and stored as 10. The index is used unchecked, so it must lie in 0 to 8.
    calls().push_back ({ "setParameter", instance->sampleRate, 0, index, value, {} });
    // Like a plug-in that keeps values within a range: record 2 never goes above 10.
    instance->values[index] = index == 2 ? std::min (value, 10.0f) : value;
}

// Record 3 has a pattern of its own, so a text shows whether the wrapper passed the record or the
// visible index.
void recordingDisplay (mofx::DspInstance*, std::int32_t index, float value, char* text, std::size_t capacity)
{
    mofx::formatDspText (text, capacity, index == 3 ? "%.3f four" : "%.1f", value);
}

const mofx::DspInstance& recordingTemplate()
{
    static const mofx::DspInstance plugin = []
    {
        mofx::DspInstance t;
        t.parameterCount = recordingRows;
        t.parameters = recordingTable;
        t.instantiate = recordingInstantiate;
        t.activate = recordingActivate;
        t.process = recordingProcess;
        t.destroy = recordingDestroy;
        t.setParameter = recordingSetParameter;
        t.getParameterDisplay = recordingDisplay;
        return t;
    }();
    return plugin;
}

const mofx::DspInstance* recordingTemplatePointer() { return &recordingTemplate(); }

const mofx::DspDescriptor recordingDescriptor { 7, "Recorder", "Tester", recordingTemplatePointer };

// Returns copies in logged order, which stay valid when the log is cleared afterwards.
std::vector<Call> callsNamed (const std::string& slot)
{
    std::vector<Call> found;
    for (const auto& c : calls())
        if (c.slot == slot)
            found.push_back (c);
    return found;
}

class DspWrapper : public ::testing::Test
{
protected:
    void SetUp() override { calls().clear(); }
    void TearDown() override { calls().clear(); }
};

TEST_F (DspWrapper, RecordsFollowTheTableWithKindsMappedAndFlagBitsExchanged)
{
    mofx::Dsp dsp (recordingDescriptor, mofx::defaultDspConfig());

    struct Row
    {
        const char* name;
        mofx::ParameterKind kind;
        std::int32_t flags;
        float maximum;
    };
    // Kinds 1 to 4 stay, 5 becomes 0, 7 becomes 5, and the codes 0, 6 and 8 become -1. The two
    // lowest flag bits trade places and higher ones are dropped: 1 becomes 2, 3 stays 3, 4 becomes
    // 0, and 5 (binary 101) becomes 2.
    const Row expected[] {
        { "one", 1, 0, 1.0f },  // minimum = maximum = 0 reads back with maximum 1
        { "two", 2, 2, 1.0f },    { "three", 3, 1, 10.0f }, { "four", 4, 3, 8.0f },
        { "five", 0, 0, 9.0f },   { "seven", 5, 2, 9.0f },  { "zero", -1, 0, 1.0f },
        { "six", -1, 0, 1.0f },   { "eight", -1, 0, 1.0f },
    };
    ASSERT_EQ (dsp.parameterCount(), recordingRows);
    for (int i = 0; i < recordingRows; ++i)
    {
        SCOPED_TRACE (i);
        const auto* p = dsp.parameter (i);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->name, expected[i].name);
        EXPECT_EQ (p->kind, expected[i].kind);
        EXPECT_EQ (p->flags, expected[i].flags);
        EXPECT_EQ (p->defaultValue, recordingTable[i].defaultValue);
        EXPECT_EQ (p->minimum, recordingTable[i].minimum);
        EXPECT_EQ (p->maximum, expected[i].maximum);
        // Compares addresses: the record must point into the current instance's own array, not at
        // a copy of the value.
        EXPECT_EQ (p->value, dsp.currentInstance()->values + i);
        EXPECT_EQ (dsp.getParameter (i), recordingTable[i].defaultValue);
    }
    EXPECT_EQ (dsp.info().id, 7);
    EXPECT_EQ (dsp.info().name, "Recorder");
    EXPECT_EQ (dsp.info().vendor, "Tester");
    EXPECT_EQ (dsp.timeMs(), 0);
}

TEST_F (DspWrapper, ConstructionInstantiatesForTheConfigurationAndActivatesWithTheDefaults)
{
    const mofx::DspConfig config { 48000, 1, 90.0f };
    mofx::Dsp dsp (recordingDescriptor, config);

    const auto made = callsNamed ("instantiate");
    ASSERT_EQ (made.size(), 1u);
    EXPECT_EQ (made[0].rate, 48000u);
    EXPECT_EQ (made[0].index, 1);
    EXPECT_EQ (made[0].value, 90.0f);

    const auto activations = callsNamed ("activate");
    ASSERT_EQ (activations.size(), 2u);
    EXPECT_EQ (activations[0].on, 1);
    EXPECT_EQ (activations[0].index, 0);  // inactive before: it takes the defaults
    for (int i = 0; i < recordingRows; ++i)
        EXPECT_EQ (activations[0].values[static_cast<std::size_t> (i)], recordingTable[i].defaultValue);
    // The second call finds the instance already active, so the recorder does not load the values
    // again.
    EXPECT_EQ (activations[1].on, 1);  // resume
    EXPECT_EQ (activations[1].index, 1);
    EXPECT_EQ (dsp.sampleRate(), 48000);
    EXPECT_EQ (dsp.instanceCount(), 1u);
}

TEST_F (DspWrapper, HidingARecordShiftsTheVisibleIndicesBehindIt)
{
    mofx::Dsp dsp (recordingDescriptor, mofx::defaultDspConfig());
    dsp.hideParameter (1);

    EXPECT_EQ (dsp.parameterCount(), recordingRows - 1);
    // With record 1 gone, visible 0 is still record 0, visible 1 is record 2 and visible 7 is
    // record 8. Nothing is left for visible 8, which gives -1.
    EXPECT_EQ (dsp.recordOf (0), 0);
    EXPECT_EQ (dsp.recordOf (1), 2);
    EXPECT_EQ (dsp.recordOf (7), 8);
    EXPECT_EQ (dsp.recordOf (8), -1);
    EXPECT_EQ (dsp.visibleIndexOf (1), -1);
    EXPECT_EQ (dsp.visibleIndexOf (2), 1);
    EXPECT_EQ (dsp.parameter (1)->name, "three");

    calls().clear();
    // Visible index 1 must reach the plug-in as record 2. The value 6 is below that record's limit
    // of 10, so it reads back unchanged.
    dsp.setParameter (1, 6.0f);
    const auto sets = callsNamed ("setParameter");
    ASSERT_EQ (sets.size(), 1u);
    EXPECT_EQ (sets[0].index, 2);
    EXPECT_EQ (dsp.getParameter (1), 6.0f);

    // A second record hidden behind the first keeps the mapping consistent.
    dsp.hideParameter (4);
    EXPECT_EQ (dsp.parameterCount(), recordingRows - 2);
    // hideParameter takes a record, not a visible index: it removed record 4, which was at visible
    // index 3 by then. Both directions of the mapping are checked against this list.
    const int records[] { 0, 2, 3, 5, 6, 7, 8 };
    for (int v = 0; v < 7; ++v)
    {
        EXPECT_EQ (dsp.recordOf (v), records[v]);
        EXPECT_EQ (dsp.visibleIndexOf (records[v]), v);
    }
    // Hiding a record twice must not lower the count a second time.
    dsp.hideParameter (4);
    EXPECT_EQ (dsp.parameterCount(), recordingRows - 2);
}

TEST_F (DspWrapper, ValuesTheInstanceKeepsAreWhatTheWrapperReports)
{
    mofx::Dsp dsp (recordingDescriptor, mofx::defaultDspConfig());
    dsp.setParameter (2, 50.0f);
    // The wrapper has to report what the plug-in kept, 10, and not the 50 it was asked to set.
    EXPECT_EQ (dsp.getParameter (2), 10.0f);

    // The same must hold for an instance created later, so the limit is tried again at another
    // rate.
    dsp.setSampleRate (48000);
    dsp.setParameter (2, 70.0f);
    EXPECT_EQ (dsp.getParameter (2), 10.0f);
}

TEST_F (DspWrapper, OneInstancePerSampleRateAndTheSameRateChangesNothing)
{
    mofx::Dsp dsp (recordingDescriptor, mofx::defaultDspConfig());
    auto* first = dsp.currentInstance();

    // Drops the calls made by construction. The wrapper already runs at 44100, so asking for that
    // rate again must not reach the plug-in at all.
    calls().clear();
    dsp.setSampleRate (44100);
    EXPECT_TRUE (calls().empty());

    dsp.setSampleRate (48000);
    auto* second = dsp.currentInstance();
    EXPECT_NE (second, first);
    EXPECT_EQ (second->sampleRate, 48000u);
    dsp.setSampleRate (44100);
    EXPECT_EQ (dsp.currentInstance(), first);
    dsp.setSampleRate (48000);
    EXPECT_EQ (dsp.currentInstance(), second);
    EXPECT_EQ (dsp.instanceCount(), 2u);
    // The log was cleared after construction, so this counts the 48000 instance alone, while
    // instanceCount() includes the first one too. Going back and forth created nothing more.
    EXPECT_EQ (callsNamed ("instantiate").size(), 1u);

    float block[8] {};
    EXPECT_EQ (dsp.process (block, 4), 4);
    EXPECT_EQ (block[0], 48000.0f);
    dsp.setSampleRate (44100);
    EXPECT_EQ (dsp.process (block, 4), 4);
    EXPECT_EQ (block[0], 44100.0f);
}

TEST_F (DspWrapper, AnInstanceForANewRateStartsWithTheValuesTheUserSet)
{
    mofx::Dsp dsp (recordingDescriptor, mofx::defaultDspConfig());
    dsp.setParameter (0, 0.75f);
    dsp.setParameter (3, 2.5f);

    calls().clear();
    dsp.setSampleRate (96000);
    const auto activations = callsNamed ("activate");
    // One call in total means the new instance was switched on and the 44100 instance was not
    // switched off.
    ASSERT_EQ (activations.size(), 1u);
    // The user's values replace the table defaults, which are 0 for record 0 and 4 for record 3.
    EXPECT_EQ (activations[0].values[0], 0.75f);
    EXPECT_EQ (activations[0].values[3], 2.5f);
    EXPECT_EQ (dsp.currentInstance()->values[0], 0.75f);
    EXPECT_EQ (dsp.getParameter (0), 0.75f);

    float block[8] {};
    dsp.process (block, 4);
    EXPECT_EQ (block[1], 0.75f);
}

TEST_F (DspWrapper, AnInstanceMetAgainTakesTheChangesMadeWhileAnotherRateRan)
{
    mofx::Dsp dsp (recordingDescriptor, mofx::defaultDspConfig());
    dsp.setSampleRate (48000);
    // Set while the 48000 instance runs, so the 44100 instance still holds the default of 0.
    dsp.setParameter (0, 0.125f);

    calls().clear();
    dsp.setSampleRate (44100);
    // The 44100 instance stayed active and ignores values passed on activation, so the change has
    // to arrive through setParameter. The loop looks for that one call and tolerates others, since
    // further records may be handed over too.
    bool handedOver = false;
    for (const auto& c : callsNamed ("setParameter"))
        handedOver = handedOver || (c.index == 0 && c.value == 0.125f && c.rate == 44100u);
    EXPECT_TRUE (handedOver);

    float block[8] {};
    dsp.process (block, 4);
    EXPECT_EQ (block[0], 44100.0f);
    EXPECT_EQ (block[1], 0.125f);
}

TEST_F (DspWrapper, DestructionDeactivatesAndDestroysEveryInstance)
{
    {
        mofx::Dsp dsp (recordingDescriptor, mofx::defaultDspConfig());
        dsp.setSampleRate (48000);
        dsp.setSampleRate (96000);
        // Cleared as the last step of the scope, so the log then holds only what the destructor
        // causes.
        calls().clear();
    }
    const auto destroyed = callsNamed ("destroy");
    ASSERT_EQ (destroyed.size(), 3u);
    for (const auto& d : destroyed)
        EXPECT_EQ (d.on, 0) << d.rate;  // inactive when destroyed
    std::vector<std::uint32_t> rates;
    for (const auto& d : destroyed)
        rates.push_back (d.rate);
    // One entry per rate, in the order in which the instances were created.
    EXPECT_EQ (rates, (std::vector<std::uint32_t> { 44100u, 48000u, 96000u }));
}

TEST_F (DspWrapper, IndicesOutsideTheVisibleListAreRefused)
{
    mofx::Dsp dsp (recordingDescriptor, mofx::defaultDspConfig());
    calls().clear();
    dsp.setParameter (-1, 1.0f);
    dsp.setParameter (recordingRows, 1.0f);
    EXPECT_TRUE (callsNamed ("setParameter").empty());
    // Reading outside the list gives 0 and, below, a null record, so callers must check the
    // pointer before using it.
    EXPECT_EQ (dsp.getParameter (recordingRows), 0.0f);
    EXPECT_EQ (dsp.parameter (-1), nullptr);

    // Filled beforehand to prove that a refused index still writes an empty string and does not
    // leave old text in the buffer.
    char text[16] = "unchanged";
    dsp.parameterText (recordingRows, 1.0f, text, sizeof (text));
    EXPECT_STREQ (text, "");
}

TEST_F (DspWrapper, AWrapperWithoutAnInstanceProcessesNothing)
{
    // The template function returns null, so the wrapper has nothing to instantiate from, neither
    // at construction nor on a later rate change.
    static const mofx::DspDescriptor empty { 1, "Empty", "Tester", []() -> const mofx::DspInstance* { return nullptr; } };
    mofx::Dsp dsp (empty, mofx::defaultDspConfig());
    float block[4] { 1.0f, 2.0f, 3.0f, 4.0f };
    // Zero frames are reported and the block keeps its contents, so a caller can tell that nothing
    // was processed.
    EXPECT_EQ (dsp.process (block, 2), 0);
    EXPECT_EQ (block[0], 1.0f);
    EXPECT_EQ (dsp.parameterCount(), 0);
    dsp.setSampleRate (48000);
    EXPECT_EQ (dsp.instanceCount(), 0u);
}

TEST_F (DspWrapper, BaseTextComesFromThePlugInWithAPointWhateverTheLocale)
{
    mofx::Dsp dsp (recordingDescriptor, mofx::defaultDspConfig());
    dsp.hideParameter (1);
    // Has to be in place before the texts are made, as they must show a decimal point regardless
    // of it.
    quelbrane_testing::CommaDecimalLocale comma;
    char text[32];
    dsp.parameterText (2, 1.5f, text, sizeof (text));  // record 3
    EXPECT_STREQ (text, "1.500 four");

    // Room for three characters and the terminator, so the text is cut before its decimal point
    // and still ends properly.
    char small[4];
    dsp.parameterText (0, 123.25f, small, sizeof (small));
    EXPECT_STREQ (small, "123");
}

// The four effects over the plug-ins.

struct EffectCase
{
    // Both the expected name of the effect and the key by which the text test finds its factory.
    const char* effect;
    // Builds a new effect on each call, so no test sees values left by another.
    std::function<std::unique_ptr<mofx::Dsp>()> make;
    const char* pluginName;
    // Counts the hidden record 1 as well, so visibleNames has one entry less.
    int tableRows;
    std::vector<std::string> visibleNames;
    // Expected at visible index 0 straight after construction.
    float initialValue;
    // Record number, not visible index, of the row whose kind is kindTime; -1 where the effect has
    // none.
    int timeRecord;
    const char* aboutMessage;
    const char* aboutTitle;
};

// The order matters: DescriptorsNameThePlugIns pairs these entries with its descriptors by
// position.
std::vector<EffectCase> effectCases()
{
    return {
        { "Delay", [] { return std::make_unique<mofx::DelayDsp>(); }, "DevoVuvez", 10,
          { "WetDry", "Time", "Feedback", "LowPassFrequency", "Q", "TimeEnvelop", "BandPassWetDry", "BandPassFrequency", "BandPassQ" },
          0.5f, 2, "DevoVuvez v1.0", "DevoVuvez" },
        { "Flanger", [] { return std::make_unique<mofx::FlangerDsp>(); }, "Flanger", 8,
          { "Level", "Time", "Sweep", "Feedback", "LFO", "Depth (%)", "Speed" }, 0.5f, -1, "Flanger v1.0", "Flanger" },
        { "HighPass", [] { return std::make_unique<mofx::HiPassDsp>(); }, "Zuridi -120vE", 6,
          { "WetDry", "Frequency", "Resonance", "Stages", "Spread" }, 1.0f, -1, "TarnWeld Voduva120 Filter v1.0",
          "Voduva120" },
        { "LowPass", [] { return std::make_unique<mofx::LowPassDsp>(); }, "Vevav LP24", 6,
          { "Wet/Dry mix", "Freq", "Rez", "Sat Color", "Sat Amount" }, 0.5f, -1, "TarnWeld Vevav LP24 Filter v1.0",
          "Vevav LP24" },
    };
}

TEST (DspEffects, EachEffectNamesItsParametersAndHidesTheSecondWetDryRow)
{
    for (const auto& c : effectCases())
    {
        SCOPED_TRACE (c.effect);
        auto dsp = c.make();
        EXPECT_EQ (dsp->info().name, c.effect);
        EXPECT_EQ (dsp->info().id, 1);
        EXPECT_EQ (dsp->info().vendor, "Halvern");
        EXPECT_EQ (dsp->parameterCount(), c.tableRows - 1);
        EXPECT_EQ (dsp->recordOf (1), 2);
        EXPECT_EQ (dsp->visibleIndexOf (1), -1);
        std::vector<std::string> names;
        for (int v = 0; v < dsp->parameterCount(); ++v)
            names.push_back (dsp->parameter (v)->name);
        EXPECT_EQ (names, c.visibleNames);
        EXPECT_EQ (dsp->getParameter (0), c.initialValue);
        // Checks both directions at once: the row at timeRecord must have the time kind and no
        // other visible row may. A visible row has no record of -1, so for -1 every row must be of
        // another kind.
        for (int v = 0; v < dsp->parameterCount(); ++v)
            EXPECT_EQ (dsp->parameter (v)->kind == mofx::kindTime, dsp->recordOf (v) == c.timeRecord) << v;

        const auto* instance = dsp->currentInstance();
        ASSERT_NE (instance, nullptr);
        EXPECT_EQ (instance->parameterCount, c.tableRows);
        EXPECT_STREQ (instance->aboutMessage, c.aboutMessage);
        EXPECT_STREQ (instance->aboutTitle, c.aboutTitle);
        EXPECT_NE (instance->about, nullptr);
        EXPECT_EQ (instance->active, 1);
    }
}

TEST (DspEffects, DescriptorsNameThePlugIns)
{
    const auto cases = effectCases();
    // Must list the descriptors in the order of effectCases(), since the loop compares by index.
    const mofx::DspDescriptor* descriptors[] { &mofx::devoVuvezDescriptor(), &mofx::flangerDescriptor(),
                                               &mofx::hiPassDescriptor(), &mofx::lowPass24Descriptor() };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        EXPECT_STREQ (descriptors[i]->name, cases[i].pluginName);
        EXPECT_STREQ (descriptors[i]->vendor, "Halvern");
        EXPECT_EQ (descriptors[i]->id, 1);
        EXPECT_EQ (descriptors[i]->getTemplate()->parameterCount, cases[i].tableRows);
    }
}

TEST (DspEffects, TheHighPassWetDryRowWithAnEmptyRangeReadsBackWithMaximumOne)
{
    mofx::HiPassDsp dsp;
    EXPECT_EQ (dsp.parameter (0)->minimum, 0.0f);
    // With this maximum, the effect's initial value of 1.0 lies inside the reported range.
    EXPECT_EQ (dsp.parameter (0)->maximum, 1.0f);
}

TEST (DspEffects, ParameterTextsFollowEachEffectsPatterns)
{
    struct TextCase
    {
        const char* effect;
        // Counted in the plug-in's table, hidden row included; the loop below translates it to a
        // visible index.
        int record;
        float value;
        const char* text;
    };
    // Some rows convert the value first. Flanger record 7 turns 5000 into 0.20Hz, which is 1000 /
    // 5000, and 0 has to give 0.00Hz. Flanger record 5 picks a name by the whole part, so 5.9
    // still reads RANDOM while 0.5 and 6 match no name. HighPass record 4 cuts 4.9 to 4 instead of
    // rounding.
    const TextCase cases[] {
        { "Delay", 0, 0.5f, "50.00%" },        { "Delay", 2, 1020.0f, " 1020ms" },
        { "Delay", 3, 0.25f, "25.00%" },       { "Delay", 4, 400.0f, "400.00Hz" },
        { "Delay", 5, 0.4f, "0.40" },          { "Delay", 6, 25.0f, "   25ms" },
        { "Delay", 8, 340.0f, "340.00Hz" },    { "Delay", 9, 0.4f, "0.40" },
        { "Flanger", 0, 0.5f, "50.00%" },      { "Flanger", 2, 5.0f, " 5.00ms" },
        { "Flanger", 3, 0.05f, " 5.00" },      { "Flanger", 4, 70.0f, "70.00%" },
        { "Flanger", 5, 1.0f, "SINUS" },       { "Flanger", 5, 5.9f, "RANDOM" },
        { "Flanger", 5, 6.0f, "UNKOWN" },      { "Flanger", 5, 0.5f, "UNKOWN" },
        { "Flanger", 6, 1.0f, "100.00%" },     { "Flanger", 7, 5000.0f, " 0.20Hz" },
        { "Flanger", 7, 0.0f, "0.00Hz" },      { "HighPass", 0, 1.0f, "100.00%" },
        { "HighPass", 2, 65.0f, "65.00Hz" },   { "HighPass", 3, 0.5f, "0.50" },
        { "HighPass", 4, 4.9f, "4" },          { "HighPass", 5, 12.5f, "12.50" },
        { "LowPass", 0, 0.5f, "50.00%" },      { "LowPass", 2, 400.0f, "400.00000Hz" },
        { "LowPass", 3, 0.3f, "30.000" },      { "LowPass", 4, 0.2f, "0.20%" },
        { "LowPass", 5, 0.5f, "0.5000000%" },
    };
    const auto effects = effectCases();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.effect) + " record " + std::to_string (c.record));
        std::unique_ptr<mofx::Dsp> dsp;
        // An effect name that matches no case leaves dsp null, which the assertion after the loop
        // reports.
        for (const auto& e : effects)
            if (std::strcmp (e.effect, c.effect) == 0)
                dsp = e.make();
        ASSERT_NE (dsp, nullptr);
        char text[64];
        // parameterText expects a visible index, so record 2 is passed as 1. Record 1 has no case
        // because it is hidden and would map to -1.
        dsp->parameterText (dsp->visibleIndexOf (c.record), c.value, text, sizeof (text));
        EXPECT_STREQ (text, c.text);
    }
}
} // namespace dsp_wrapper_test
