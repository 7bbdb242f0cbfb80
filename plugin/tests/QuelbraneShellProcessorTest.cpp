#include "plugin/QuelbraneShellProcessor.h"

#include "foundation/core/TimerSource.h"
#include "plugin/PluginIdentity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace
{
// Has an exact float form, so tests can compare rendered samples with == and need no tolerance.
constexpr float innerSignal = 0.25f;

/** What the shell did to the inner processors it got from the test's factory. */
struct InnerLog
{
    // One prepareToPlay() call as the inner processor received it, kept in call order in
    // `prepares`.
    struct Prepare
    {
        double sampleRate;
        int blockSize;
    };

    // Held by the inner processor while it changes `prepares`, `releases` or `editors`. The
    // counters below are atomic instead, because the concurrent test polls them while blocks are
    // running.
    std::mutex mutex;
    std::vector<Prepare> prepares;
    int releases = 0;
    int editors = 0;
    std::atomic<int> created { 0 };
    std::atomic<int> processed { 0 };
    // Broken promises: a block before any prepare (or after a release), or two calls at once.
    std::atomic<int> processedUnprepared { 0 };
    // Counted by RecordingInner::Call when one of prepare, release or process begins while another
    // is still inside.
    std::atomic<int> overlappingCalls { 0 };

    // Returns a copy made under the lock, so a caller can go through it while the shell keeps
    // forwarding calls.
    std::vector<Prepare> preparesSoFar()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return prepares;
    }
};

// Sets its size in the constructor, as JUCE expects of an editor. It refers to the processor that
// made it, so tests declare the editor after the shell and it is destroyed first.
class ShellTestEditor final : public juce::AudioProcessorEditor
{
public:
    explicit ShellTestEditor (juce::AudioProcessor& processor) : juce::AudioProcessorEditor (processor)
    {
        setSize (quelbrane_plugin::editorWidth, quelbrane_plugin::editorHeight);
    }
};

/** Renders a constant level, so a forwarded block is told apart from one that passed through. */
class RecordingInner final : public juce::AudioProcessor
{
public:
    explicit RecordingInner (std::shared_ptr<InnerLog> logToUse) : log (std::move (logToUse)) {}

    const juce::String getName() const override { return "Recording inner"; }
    void prepareToPlay (double sampleRate, int blockSize) override
    {
        // Marks the whole call as busy, including the wait for the log's mutex. Leaving it out of
        // one of the three methods would hide overlaps with that method.
        const Call call (*this);
        {
            const std::lock_guard<std::mutex> lock (log->mutex);
            log->prepares.push_back ({ sampleRate, blockSize });
        }
        // A plain bool on purpose of the contract under test: the shell must never run two of
        // these calls at once, so no lock guards it here.
        isPrepared = true;
    }
    void releaseResources() override
    {
        const Call call (*this);
        {
            const std::lock_guard<std::mutex> lock (log->mutex);
            ++log->releases;
        }
        isPrepared = false;
    }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        const Call call (*this);
        if (! isPrepared)
            ++log->processedUnprepared;
        ++log->processed;
        // Both the audio and the MIDI are changed, so a forwarded block differs from the host's in
        // each of them. Every channel gets the same level.
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), innerSignal, buffer.getNumSamples());
        midi.clear();
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    // Takes no Call, so an editor request during a block isn't counted as an overlap.
    juce::AudioProcessorEditor* createEditor() override
    {
        {
            const std::lock_guard<std::mutex> lock (log->mutex);
            ++log->editors;
        }
        return new ShellTestEditor (*this);
    }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    // Lives for the length of one call. exchange() sets the flag and returns its former value in a
    // single step, so of two calls entering together, one is sure to find it already true and
    // count the overlap.
    struct Call
    {
        explicit Call (RecordingInner& innerToUse) : inner (innerToUse)
        {
            if (inner.busy.exchange (true))
                ++inner.log->overlappingCalls;
        }
        ~Call() { inner.busy = false; }
        RecordingInner& inner;
    };

    std::shared_ptr<InnerLog> log;
    std::atomic<bool> busy { false };
    bool isPrepared = false;
};

// The lambda keeps its own share of the log, and each inner processor it makes gets another.
// `created` goes up with every call of the factory, so a shell that asks twice is noticed even if
// it throws the second processor away.
QuelbraneShellProcessor::InnerProcessorFactory recordingFactory (std::shared_ptr<InnerLog> log)
{
    return [log] (QuelbraneShellProcessor&) -> std::unique_ptr<juce::AudioProcessor>
    {
        ++log->created;
        return std::make_unique<RecordingInner> (log);
    };
}

// Fixed seed, so any two of these are identical; processOneBlock() relies on that to have an
// untouched twin of the block it hands over. The samples lie in [-1, 1), and the one note sits at
// sample 3, where a shifted event would be noticed.
struct HostBlock
{
    juce::AudioBuffer<float> audio { 2, 64 };
    juce::MidiBuffer midi;

    HostBlock()
    {
        juce::Random random (17);
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            for (int sample = 0; sample < audio.getNumSamples(); ++sample)
                audio.setSample (channel, sample, random.nextFloat() * 2.0f - 1.0f);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    }
};

// Exact equality on purpose: passing through must not scale, convert or dither anything. The sizes
// are compared first, so the loops never read beyond the smaller buffer.
bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int sample = 0; sample < a.getNumSamples(); ++sample)
            if (a.getSample (channel, sample) != b.getSample (channel, sample))
                return false;
    return true;
}

bool sameMidi (const juce::MidiBuffer& a, const juce::MidiBuffer& b)
{
    if (a.getNumEvents() != b.getNumEvents())
        return false;
    // Only `ia` is tested against its end; that is enough because the event counts were found
    // equal above. Events match when their sample position and their textual description agree.
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
    {
        const auto ma = (*ia).getMessage();
        const auto mb = (*ib).getMessage();
        if ((*ia).samplePosition != (*ib).samplePosition || ! ma.getDescription().equalsIgnoreCase (mb.getDescription()))
            return false;
    }
    return true;
}

enum class BlockOutcome
{
    passedThrough,
    renderedByInner,
};

// A block counts as passed through only if audio and MIDI are both unchanged. Anything else must
// be the inner processor's work, which is checked at the first sample of the first channel and the
// last sample of the second; a block that was neither fails those checks, although the return
// value still says renderedByInner.
BlockOutcome processOneBlock (QuelbraneShellProcessor& shell)
{
    HostBlock given;
    HostBlock block;
    shell.processBlock (block.audio, block.midi);
    if (sameAudio (block.audio, given.audio) && sameMidi (block.midi, given.midi))
        return BlockOutcome::passedThrough;
    EXPECT_EQ (block.audio.getSample (0, 0), innerSignal);
    EXPECT_EQ (block.audio.getSample (1, 63), innerSignal);
    return BlockOutcome::renderedByInner;
}

class ShellProcessorTest : public ::testing::Test
{
protected:
    // The clock comes first because the scope refers to it. Shells are locals of the test bodies,
    // so they are gone before either of these members is destroyed.
    core::ManualTimerSource clock;
    core::ScopedTimerSource scopedClock { clock };
    std::shared_ptr<InnerLog> log = std::make_shared<InnerLog>();
};

TEST_F (ShellProcessorTest, ParametersAsTheHostSeesThemInBothEditions)
{
    struct Case
    {
        bool videoEdition;
        int count;
        int columns;
    };
    // One master parameter plus five per column: 1 + 5 * 10 = 51 and 1 + 5 * 8 = 41.
    for (const auto& c : { Case { false, 51, 10 }, Case { true, 41, 8 } })
    {
        SCOPED_TRACE (c.videoEdition ? "video edition" : "audio edition");
        QuelbraneShellProcessor shell (recordingFactory (log), c.videoEdition);
        const auto& parameters = shell.getParameters();
        ASSERT_EQ (parameters.size(), c.count);

        const auto descriptions = quelbrane_plugin::parameterDescriptions (c.columns);
        for (int index = 0; index < parameters.size(); ++index)
        {
            auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (parameters[index]);
            ASSERT_NE (parameter, nullptr) << index;
            const auto& description = descriptions[(size_t) index];
            EXPECT_EQ (parameter->getParameterIndex(), index);
            EXPECT_EQ (parameter->getName (100), description.name);
            EXPECT_EQ (parameter->getParameterID(), description.id);
            // The first check reads the default in the host's normalised form, the second the
            // current value in the parameter's own units. They can share one expected number
            // because the range runs from 0 to 1 without skew.
            EXPECT_EQ (parameters[index]->getDefaultValue(), description.defaultValue) << description.name;
            EXPECT_EQ (parameter->get(), description.defaultValue) << description.name;
            EXPECT_EQ (parameter->range.start, 0.0f);
            EXPECT_EQ (parameter->range.end, 1.0f);
            EXPECT_EQ (parameter->range.skew, 1.0f);
            EXPECT_EQ (parameter->range.interval, 0.0f);
            EXPECT_TRUE (parameter->isAutomatable());
        }
        EXPECT_EQ (parameters.getLast()->getName (100), c.videoEdition ? "Filter 8" : "Filter 10");
        // Index 13: the master takes 0, columns 1 and 2 take 1 to 10, and column 3 starts at 11
        // with its volume, followed by Eq High at 12 and Eq Mid at 13.
        EXPECT_EQ (parameters[3 * 5 - 2]->getName (100), "Eq Mid 3");
    }
}

TEST_F (ShellProcessorTest, ParameterGroupsReferToTheParametersInHostOrder)
{
    QuelbraneShellProcessor shell (recordingFactory (log), false);
    const auto& parameters = shell.getParameters();

    juce::AudioParameterFloat* master = nullptr;
    std::vector<QuelbraneShellProcessor::ChannelParameters> channels (3); // replaced, not appended to
    shell.getParameterGroups (master, channels);

    EXPECT_EQ (master, parameters[0]);
    ASSERT_EQ (channels.size(), 10u);
    for (int column = 0; column < 10; ++column)
    {
        const auto& record = channels[(size_t) column];
        const juce::AudioProcessorParameter* inRecordOrder[] = { record.volume, record.eqHigh, record.eqMiddle,
                                                                 record.eqLow, record.filter };
        // Column 0 starts behind the master at index 1, and each column takes five places; the
        // last one checked is 1 + 5 * 9 + 4 = 50. Hosts address parameters by this order, so
        // moving one would redirect existing automation.
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (inRecordOrder[k], parameters[1 + 5 * column + k]) << "column " << column + 1 << " slot " << k;
    }

    // A value the host sets is the value the records read.
    channels[2].eqMiddle->setValueNotifyingHost (0.125f);
    // Column 2, third slot: 1 + 5 * 2 + 2 = 13. The record and the list must point to the same
    // object for the value to appear here.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterFloat*> (parameters[13])->get(), 0.125f);
}

TEST_F (ShellProcessorTest, BusesAndFixedAnswers)
{
    QuelbraneShellProcessor shell (recordingFactory (log), false);

    struct BusCase
    {
        bool isInput;
        const char* name;
    };
    for (const auto& c : { BusCase { true, "Input" }, BusCase { false, "Output" } })
    {
        ASSERT_EQ (shell.getBusCount (c.isInput), 1);
        const auto* bus = shell.getBus (c.isInput, 0);
        EXPECT_EQ (bus->getName(), c.name);
        EXPECT_EQ (bus->getCurrentLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE (bus->isEnabled());
    }
    EXPECT_EQ (shell.getTotalNumInputChannels(), 2);
    EXPECT_EQ (shell.getTotalNumOutputChannels(), 2);

    EXPECT_EQ (shell.getName(), "Quelbrane Demo");
    EXPECT_TRUE (shell.acceptsMidi());
    EXPECT_TRUE (shell.producesMidi());
    EXPECT_FALSE (shell.isMidiEffect());
    EXPECT_EQ (shell.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (shell.hasEditor());
    EXPECT_EQ (shell.getNumPrograms(), 1);
    // Both calls ask for something the single unnamed program can't do; the answers below must be
    // the same as before them.
    shell.setCurrentProgram (3);
    shell.changeProgramName (0, "Renamed");
    EXPECT_EQ (shell.getCurrentProgram(), 0);
    EXPECT_EQ (shell.getProgramName (0), "");
    EXPECT_EQ (log->created, 0); // none of these needs the program
}

TEST_F (ShellProcessorTest, StateIsEmptyAndRestoringChangesNothing)
{
    QuelbraneShellProcessor shell (recordingFactory (log), false);
    // Moves one parameter off its default, so that a restore which reset everything would be
    // noticed as well as one that read the data.
    shell.getParameters()[1]->setValueNotifyingHost (0.3f);

    juce::MemoryBlock state;
    shell.getStateInformation (state);
    EXPECT_EQ (state.getSize(), 0u);

    // Names a master volume of 0.0 while the parameter stands at 1.0, so a shell that parsed the
    // data would fail the check. The second restore passes back the shell's own empty state, which
    // has size 0.
    const char junk[] = "<PLUGIN masterVolume=\"0.0\"/>";
    shell.setStateInformation (junk, (int) sizeof (junk));
    shell.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (shell.getParameters()[0]->getValue(), 1.0f);
    EXPECT_EQ (shell.getParameters()[1]->getValue(), 0.3f);
    EXPECT_EQ (log->created, 0);
}

TEST_F (ShellProcessorTest, AudioPassesThroughExactlyBeforeTheInnerProcessorExists)
{
    QuelbraneShellProcessor shell (recordingFactory (log), false);
    // The clock isn't advanced in this test, so the timer never creates the inner processor. The
    // three blocks cover a shell never prepared, prepared and released.
    EXPECT_EQ (processOneBlock (shell), BlockOutcome::passedThrough); // never prepared
    shell.prepareToPlay (48000.0, 64);
    EXPECT_EQ (processOneBlock (shell), BlockOutcome::passedThrough);
    shell.releaseResources();
    EXPECT_EQ (processOneBlock (shell), BlockOutcome::passedThrough);
    EXPECT_EQ (log->created, 0);
    EXPECT_EQ (shell.getInnerProcessor(), nullptr);
}

TEST_F (ShellProcessorTest, TheTimerCreatesTheInnerProcessorOnceAfterFourSeconds)
{
    QuelbraneShellProcessor shell (recordingFactory (log), false);
    // One millisecond short of the limit nothing may exist yet; the next one completes the 4000.
    // The long advance afterwards shows that the timer doesn't repeat, and no call may be left
    // waiting in the clock.
    clock.advance (3999.0);
    EXPECT_EQ (log->created, 0);
    clock.advance (1.0);
    EXPECT_EQ (log->created, 1);
    EXPECT_NE (shell.getInnerProcessor(), nullptr);
    clock.advance (60000.0);
    EXPECT_EQ (log->created, 1);
    EXPECT_EQ (clock.getNumPendingCalls(), 0);
}

TEST_F (ShellProcessorTest, AnEarlyEditorRequestCreatesTheInnerProcessorAndTheTimerNeverASecond)
{
    QuelbraneShellProcessor shell (recordingFactory (log), false);
    clock.advance (100.0);

    std::unique_ptr<juce::AudioProcessorEditor> editor (shell.createEditor());
    ASSERT_NE (editor, nullptr);
    // The host gets the inner processor's own editor, not a wrapper belonging to the shell.
    EXPECT_EQ (&editor->processor, shell.getInnerProcessor());
    EXPECT_EQ (log->created, 1);

    // Goes well past the 4000 ms mark, so a timer that was still set to create would have done so
    // by now.
    clock.advance (60000.0);
    EXPECT_EQ (log->created, 1);

    // The argument is evaluated before reset() deletes the old editor, so for a moment both exist.
    // Each request makes a new editor on the same inner processor.
    editor.reset (shell.createEditor()); // the host reopens it
    EXPECT_EQ (log->created, 1);
    EXPECT_EQ (log->editors, 2);
}

TEST_F (ShellProcessorTest, CreationPreparesTheNewInnerProcessorAsTheHostLastPreparedTheShell)
{
    struct Case
    {
        const char* name;
        bool prepare;
        bool releaseBefore;
        // The prepares the inner processor gets when it is created.
        std::vector<InnerLog::Prepare> atCreation;
        BlockOutcome firstBlock;
    };
    const std::vector<Case> cases {
        { "prepared", true, false, { { 48000.0, 256 } }, BlockOutcome::renderedByInner },
        // A release with no inner processor keeps the flag, so creation still prepares.
        { "prepared then released", true, true, { { 48000.0, 256 } }, BlockOutcome::renderedByInner },
        { "never prepared", false, false, {}, BlockOutcome::passedThrough },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A log of its own for each case, because the checks below count from zero.
        auto caseLog = std::make_shared<InnerLog>();
        QuelbraneShellProcessor shell (recordingFactory (caseLog), false);
        if (c.prepare)
        {
            // Two prepares with different values before creation: only 48000 / 256 may arrive. A
            // shell that replayed both, or kept the first, fails on the size or on the values.
            shell.prepareToPlay (44100.0, 512);
            shell.prepareToPlay (48000.0, 256); // the last values count
        }
        if (c.releaseBefore)
            shell.releaseResources();

        clock.advance (4000.0);
        ASSERT_EQ (caseLog->created, 1);
        const auto prepares = caseLog->preparesSoFar();
        ASSERT_EQ (prepares.size(), c.atCreation.size());
        for (size_t i = 0; i < prepares.size(); ++i)
        {
            EXPECT_EQ (prepares[i].sampleRate, c.atCreation[i].sampleRate);
            EXPECT_EQ (prepares[i].blockSize, c.atCreation[i].blockSize);
        }
        // In the never prepared case the inner processor exists by now but must not be given a
        // block; the shell keeps passing through until the prepare below.
        EXPECT_EQ (processOneBlock (shell), c.firstBlock);

        // The host's next prepare reaches the inner processor in every case.
        shell.prepareToPlay (96000.0, 128);
        const auto after = caseLog->preparesSoFar();
        ASSERT_EQ (after.size(), c.atCreation.size() + 1);
        EXPECT_EQ (after.back().sampleRate, 96000.0);
        EXPECT_EQ (after.back().blockSize, 128);
        EXPECT_EQ (processOneBlock (shell), BlockOutcome::renderedByInner);
        EXPECT_EQ (caseLog->processedUnprepared, 0);
    }
}

TEST_F (ShellProcessorTest, ReleaseIsForwardedOnceAndThenAudioPassesThroughUntilTheNextPrepare)
{
    QuelbraneShellProcessor shell (recordingFactory (log), false);
    // Creates without waiting for the timer. The shell isn't prepared yet, so the inner
    // processor's first prepare is the one forwarded by the next line.
    shell.createInnerProcessor();
    shell.prepareToPlay (44100.0, 64);
    EXPECT_EQ (processOneBlock (shell), BlockOutcome::renderedByInner);

    shell.releaseResources();
    // The second release finds nothing prepared and must stop at the shell; hosts may release more
    // than once.
    shell.releaseResources();
    EXPECT_EQ (log->releases, 1);
    EXPECT_EQ (processOneBlock (shell), BlockOutcome::passedThrough);

    shell.prepareToPlay (44100.0, 64);
    EXPECT_EQ (processOneBlock (shell), BlockOutcome::renderedByInner);
    // Two of the three blocks were rendered; the one between release and prepare never reached the
    // inner processor.
    EXPECT_EQ (log->processed, 2);
    EXPECT_EQ (log->processedUnprepared, 0);
}

TEST_F (ShellProcessorTest, CreationHappensOnceWhicheverWayItIsAskedFor)
{
    QuelbraneShellProcessor shell (recordingFactory (log), false);
    QuelbraneShellProcessor* givenShell = nullptr;
    // The factory is handed the shell that asks for the processor, which the real one needs in
    // order to build an inner processor around it. Noting the address shows that the reference is
    // the asking shell itself.
    QuelbraneShellProcessor other ([&] (QuelbraneShellProcessor& asking) -> std::unique_ptr<juce::AudioProcessor>
                                   {
                                       givenShell = &asking;
                                       ++log->created;
                                       return std::make_unique<RecordingInner> (log);
                                   },
                                   false);
    other.createInnerProcessor();
    EXPECT_EQ (givenShell, &other);

    shell.createInnerProcessor();
    auto* first = shell.getInnerProcessor();
    shell.createInnerProcessor();
    // Runs the timers of both shells; each already has its inner processor, so neither may ask its
    // factory again.
    clock.advance (4000.0);
    std::unique_ptr<juce::AudioProcessorEditor> editor (shell.createEditor());
    EXPECT_EQ (shell.getInnerProcessor(), first);
    EXPECT_EQ (log->created, 2); // one per shell
}

TEST_F (ShellProcessorTest, AFactoryThatAnswersNoneLeavesTheShellPassingThrough)
{
    struct Case
    {
        const char* name;
        QuelbraneShellProcessor::InnerProcessorFactory factory;
    };
    // A factory that returns null and a factory that is itself empty must end alike: no inner
    // processor, no editor, and audio passing through whether prepared or released.
    const std::vector<Case> cases {
        { "answers none", [] (QuelbraneShellProcessor&) { return std::unique_ptr<juce::AudioProcessor>(); } },
        { "no factory", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuelbraneShellProcessor shell (c.factory, false);
        shell.prepareToPlay (44100.0, 64);
        clock.advance (4000.0);
        EXPECT_EQ (shell.getInnerProcessor(), nullptr);
        EXPECT_EQ (processOneBlock (shell), BlockOutcome::passedThrough);
        EXPECT_EQ (shell.createEditor(), nullptr);
        shell.releaseResources();
        EXPECT_EQ (processOneBlock (shell), BlockOutcome::passedThrough);
    }
}

// The host's thread prepares and releases and the audio thread processes while the
// message thread creates the inner processor: the inner processor never gets a block
// while unprepared, nor two calls at once.
TEST_F (ShellProcessorTest, ConcurrentPrepareProcessAndCreationKeepTheInnerProcessorPrepared)
{
    // A fresh shell each round, because creation happens only once in a shell's life and is the
    // moment the threads compete for. Repeating it lets the interleaving vary.
    for (int round = 0; round < 20; ++round)
    {
        auto roundLog = std::make_shared<InnerLog>();
        QuelbraneShellProcessor shell (recordingFactory (roundLog), false);
        std::atomic<bool> go { false };
        std::atomic<bool> created { false };
        std::atomic<bool> stop { false };

        std::thread host ([&]
                          {
                              while (! go)
                                  std::this_thread::yield();
                              // Alternates the rate and releases after every third prepare (i = 2,
                              // 5, 8, ...), so the audio thread keeps meeting both states. The
                              // prepare after the loop leaves the shell prepared whichever step
                              // was the last.
                              for (int i = 0; ! stop; ++i)
                              {
                                  shell.prepareToPlay (i % 2 == 0 ? 44100.0 : 48000.0, 64);
                                  if (i % 3 == 2)
                                      shell.releaseResources();
                              }
                              shell.prepareToPlay (48000.0, 64);
                          });
        std::thread audio ([&]
                           {
                               juce::AudioBuffer<float> buffer (2, 64);
                               juce::MidiBuffer midi;
                               while (! go)
                                   std::this_thread::yield();
                               // Go on until a few blocks were forwarded after the creation.
                               while (! created || roundLog->processed < 50)
                               {
                                   buffer.clear();
                                   shell.processBlock (buffer, midi);
                                   std::this_thread::yield();
                               }
                           });

        // Lets both threads go just before the creation, so that it falls among their calls.
        go = true;
        shell.createInnerProcessor();
        created = true;
        // The audio thread is joined before `stop` is set, so all of its blocks run against a host
        // that is still preparing and releasing.
        audio.join();
        stop = true;
        host.join();

        // The checks come after both joins: a failed ASSERT returns at once, and destroying a
        // thread that is still joinable would end the process.
        ASSERT_EQ (roundLog->created, 1);
        EXPECT_EQ (roundLog->processedUnprepared, 0) << "round " << round;
        EXPECT_EQ (roundLog->overlappingCalls, 0) << "round " << round;
        EXPECT_GE (roundLog->processed, 50);
    }
}
} // namespace
