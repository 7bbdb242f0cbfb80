/*
 * Checks a set of mappings from MIDI events to control commands by pushing events into its input
 * pin and comparing the commands sent. The fixture supplies the set, the recorded commands and the
 * change count; takeSent() is read after each push, so that every comparison covers only the
 * events since the last one. Around this core the tests edit mappings by target and position,
 * switch take-over, list mirrors and read pair tables from XML. The last test runs events on one
 * thread and edits on another, both relying on the set's circuit lock.
 */
#include "midi/devices/tests/MidiMappingTestSupport.h"

#include <atomic>
#include <thread>

namespace midi_mapping_testing
{
namespace event_mapping_set_tests
{
using midi::MidiEvent;

// A bit in the modifier mask of an event. A mapping made with it and an event sent with it are
// told apart from those with a mask of 0.
constexpr uint32_t shiftHeld = 0x1;

class MidiEventMappingSetTest : public MidiMappingTest
{
protected:
    // Setting the pin runs the matching mappings before the call returns, so takeSent() can follow
    // directly.
    void push (const MidiEvent& event) { set->getInputPin()->setEvent (event); }
};

TEST_F (MidiEventMappingSetTest, TwoMappingsOfOneEventBothRunInTheOrderTheyWereAddedAndShareTheKey)
{
    // faderB is added before faderA so that the expected order can only come from the order of
    // adding and not from the order of the addresses.
    add (faderB, { controller (1, 7, 0) });
    add (faderA, { controller (1, 7, 0) });
    add (faderA, { controller (1, 8, 0) });

    push (controller (1, 7, 127));

    EXPECT_EQ (takeSent(), juce::StringArray (normalCommand (faderB, 127), normalCommand (faderA, 127)));
    ASSERT_TRUE (set->hasExtraEvents());
    const auto shared = set->getExtraEvents();
    ASSERT_EQ (shared.size(), 1u);
    // The key leaves out the controller value: the mappings were made with 0, the event came with
    // 127, and both have the same key. Controller 8 has just one mapping and is therefore not
    // listed.
    EXPECT_EQ (shared[0]->getKey(), controller (1, 7, 0).getKey());

    // With one of the two mappings gone the key is no longer shared, and the remaining mapping
    // still has to run.
    set->removeEvent (mappingOf (faderB), 0);
    EXPECT_FALSE (set->hasExtraEvents()) << "one mapping of the key is left";
    push (controller (1, 7, 0));
    EXPECT_EQ (takeSent(), juce::StringArray (normalCommand (faderA, 0)));
}

//==============================================================================
/** One mapping of the cases below: its target, its events' controller numbers
    (channel 1) and whether they are mapped under the modifier. */
struct GivenMapping
{
    ControlAddress target;
    std::vector<int> controllers;
    uint32_t modifiers;
};

struct FallbackCase
{
    const char* name;
    std::vector<GivenMapping> mappings;
    uint32_t eventModifiers;
    // In the order in which the commands are expected, since the sent list is compared as a whole.
    std::vector<ControlAddress> run;
    // Targets whose take-over state must be set to 0 by the event. A fader missing here must have
    // no state at all.
    std::vector<ControlAddress> reset;
};

class ModifierFallback : public MidiEventMappingSetTest, public ::testing::WithParamInterface<FallbackCase>
{
};

// Builds the mappings of the case, pushes controller 1 with value 64 under the case's modifiers,
// then checks the commands and the take-over state of both faders.
TEST_P (ModifierFallback, RunsTheRightMappingsAndResetsTheTakeOverOfTheOthers)
{
    for (const auto& given : GetParam().mappings)
    {
        control::EventMapping mapping;
        mapping.addCommand (control::ControlCommand (given.target));
        // A mapping may hold several events, and all of them get the modifiers of the mapping. The
        // blocked fallback case needs this.
        for (const auto number : given.controllers)
            mapping.addEvent (std::make_unique<MidiEvent> (controller (1, number, 0, given.modifiers)));
        set->addMapping (mapping, instanceOf ("Test Fader"), -1);
    }

    push (controller (1, 1, 64, GetParam().eventModifiers));

    juce::StringArray expected;
    for (const auto& target : GetParam().run)
        expected.add (normalCommand (target, 64));
    EXPECT_EQ (takeSent(), expected);
    // Both faders are checked in each case, not only the listed ones, so a reset too many fails as
    // well as a missing one.
    for (const auto& target : { faderA, faderB })
    {
        const bool reset = std::find (GetParam().reset.begin(), GetParam().reset.end(), target) != GetParam().reset.end();
        EXPECT_EQ (centre->getTakeOverState (target), reset ? std::optional<int32_t> (0) : std::nullopt) << target.toString();
    }
}

// An event under a modifier first looks for mappings with that modifier and falls back to the
// plain ones if there are none. In the blocked case faderA is mapped to controllers 1 and 2, and
// faderB to 2 under the modifier. Controller 1 arrives with the modifier and could fall back to
// faderA, but as that mapping's other event is in use under the modifier, nothing runs and nothing
// is reset. A fader on another controller, such as 5, is not reset either.
INSTANTIATE_TEST_SUITE_P (
    Events, ModifierFallback,
    ::testing::Values (
        FallbackCase { "UnderTheModifierOnlyItsOwnMappingRunsAndTheOtherControlIsReset",
                       { { faderA, { 1 }, 0 }, { faderB, { 1 }, shiftHeld } }, shiftHeld, { faderB }, { faderA } },
        FallbackCase { "WithoutModifierTheModifierMappingIsReset",
                       { { faderA, { 1 }, 0 }, { faderB, { 1 }, shiftHeld } }, 0, { faderA }, { faderB } },
        FallbackCase { "AnUnusedModifierStateFallsBackToThePlainMapping", { { faderA, { 1 }, 0 } }, shiftHeld, { faderA }, {} },
        FallbackCase { "AFallbackIsBlockedByAnotherEventOfItsMappingUnderTheModifier",
                       { { faderA, { 1, 2 }, 0 }, { faderB, { 2 }, shiftHeld } }, shiftHeld, {}, {} },
        FallbackCase { "AnotherElementsMappingsAreNotReset", { { faderA, { 1 }, 0 }, { faderB, { 5 }, shiftHeld } }, 0, { faderA }, {} },
        FallbackCase { "NoMappingNoCommand", { { faderA, { 9 }, 0 } }, 0, {}, {} }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (MidiEventMappingSetTest, InModifierOnlyModeOnlyMappingsOnAModifierRun)
{
    add (pad, { note (1, 60, 0) }, "Test Button");
    push (note (1, 60, 100));
    ASSERT_EQ (takeSent(), juce::StringArray (logicCommand (pad, true)));

    // The same note as above, now through the pin that runs modifier mappings only. The pad's
    // mapping is still there but must not answer.
    set->getModifiersOnlyPin()->setEvent (note (1, 60, 100));
    EXPECT_TRUE (takeSent().isEmpty()) << "no mapping of the note drives a modifier";

    // Now two mappings share the note, and only the one that drives the modifier may run through
    // this pin.
    add (shift, { note (1, 60, 0) }, "Direct Modifier Button");
    set->getModifiersOnlyPin()->setEvent (note (1, 60, 100));
    EXPECT_EQ (takeSent(), juce::StringArray (logicCommand (shift, true)));
    EXPECT_TRUE (set->drivesModifier (note (1, 60, 0)));
    EXPECT_FALSE (set->drivesModifier (note (1, 61, 0)));
}

//==============================================================================
TEST_F (MidiEventMappingSetTest, TakeOverTriggersSwitchOnlyDirectFaderKnobMappings)
{
    add (faderA, { controller (1, 1, 0) }, "Direct Fader/Knob");
    // This mapping also has a "SetNormal" action, but in another preset. It shows that the switch
    // goes by the preset and not by the parameter.
    set->addMapping (mappingOf (faderB, { controller (1, 2, 0) }),
                     instanceOf ("Test Fader", { { "action-0", "action", "SetNormal" }, { "dispatch", "useCenteredCCandPW", "off" } }), -1);
    // Adding mappings may count as changes too, so the tests below compare with the count reached
    // here.
    const auto before = changes.count;

    set->getAllTakeOverPin()->fire();
    // One trigger is told as one change.
    EXPECT_EQ (changes.count, before + 1);
    mapping::PresetInstance instance;
    ASSERT_TRUE (set->getPreset (mappingOf (faderA), 0, instance));
    EXPECT_EQ (instance.getParameters().getObjectParameters ("action-0"),
               (mapping::PresetParameters::ObjectParameters { { "action", "SetNormalTakeOver" } }));
    push (controller (1, 1, 127));
    push (controller (1, 2, 127));
    EXPECT_EQ (takeSent(), juce::StringArray (normalCommand (faderA, 127, control::ControlAction::SetNormalTakeOver),
                                              normalCommand (faderB, 127)));

    // Switches back. The parameters of the other preset, its action and its dispatch option, have
    // to come through both switches, hence the two objects expected below.
    set->getNoTakeOverPin()->fire();
    EXPECT_EQ (changes.count, before + 2);
    push (controller (1, 1, 0));
    EXPECT_EQ (takeSent(), juce::StringArray (normalCommand (faderA, 0)));
    ASSERT_TRUE (set->getPreset (mappingOf (faderB), 0, instance));
    EXPECT_EQ (instance.getParameters().getObjectCount(), 2) << "another preset keeps its parameters";
}

//==============================================================================
TEST_F (MidiEventMappingSetTest, PositionsOrderTheMappingsOfOneTarget)
{
    // Traced by controller number: two adds give 1, 2; position 0 puts 3 in front for 3, 1, 2;
    // position 17 lies past the end and appends, which gives 3, 1, 2, 4.
    add (faderA, { controller (1, 1, 0) });
    add (faderA, { controller (1, 2, 0) });
    add (faderA, { controller (1, 3, 0) }, "Test Fader", 0);
    add (faderA, { controller (1, 4, 0) }, "Test Fader", 17);

    ASSERT_EQ (set->getNumEvents (mappingOf (faderA)), 4);
    std::vector<int> order;
    for (int position = 0; position < 4; ++position)
    {
        control::EventMapping found;
        ASSERT_TRUE (set->getEventMapping (mappingOf (faderA), position, found));
        order.push_back (static_cast<const MidiEvent*> (found.getEvent())->getMessage().getControllerNumber());
    }
    EXPECT_EQ (order, (std::vector<int> { 3, 1, 2, 4 }));

    control::EventMapping last;
    // A position of -1 asks for the last mapping of the target, while 4 is one past the end of the
    // four and finds nothing.
    ASSERT_TRUE (set->getEventMapping (mappingOf (faderA), -1, last));
    EXPECT_EQ (static_cast<const MidiEvent*> (last.getEvent())->getMessage().getControllerNumber(), 4);
    EXPECT_FALSE (set->getEventMapping (mappingOf (faderA), 4, last));
    EXPECT_FALSE (set->getEventMapping (mappingOf (faderB), 0, last)) << "no mapping on that target";
    EXPECT_EQ (set->getEventName (mappingOf (faderB), 0), "");

    std::vector<control::EventMapping> targets;
    std::vector<int32_t> positions;
    // Searches from the event to its targets. Controller 2 stands third in the order above, so its
    // position is 2, counted within its target.
    ASSERT_TRUE (set->findMappings (controller (1, 2, 0), targets, positions));
    EXPECT_EQ (positions, (std::vector<int32_t> { 2 }));
    EXPECT_EQ (targets[0].getFirstCommand().getAddress(), faderA);
}

// Ids are not handed out again: after two mappings and a clear, the next one gets 3 although the
// set was empty.
TEST_F (MidiEventMappingSetTest, IdsKeepGrowingThroughClear)
{
    add (faderA, { controller (1, 1, 0) });
    add (faderB, { controller (1, 2, 0) });
    EXPECT_EQ (set->getLastMappingId(), 2);
    set->clear();
    EXPECT_EQ (set->getNumMappings(), 0);
    add (faderA, { controller (1, 1, 0) });
    EXPECT_EQ (set->getLastMappingId(), 3);
}

TEST_F (MidiEventMappingSetTest, NamesAndPresetChangesAreToldAndKept)
{
    add (faderA, { note (1, 60, 0) });
    push (note (1, 60, 100));
    ASSERT_TRUE (takeSent().isEmpty()) << "a fader's circuit takes no note";
    const auto before = changes.count;

    // Giving a name is told as a change once; setting the same name again is not.
    set->setEventName (mappingOf (faderA), 0, "Volume");
    EXPECT_EQ (changes.count, before + 1);
    set->setEventName (mappingOf (faderA), 0, "Volume");
    EXPECT_EQ (changes.count, before + 1) << "the same name changes nothing";

    // Changing the preset swaps the circuit behind the mapping but keeps the mapping and its name.
    // The note that the fader circuit ignored before is then answered by the button circuit.
    set->setPreset (mappingOf (faderA), 0, instanceOf ("Test Button"));
    EXPECT_EQ (set->getEventName (mappingOf (faderA), 0), "Volume") << "the name goes with the mapping";
    mapping::PresetInstance instance;
    ASSERT_TRUE (set->getPreset (mappingOf (faderA), 0, instance));
    EXPECT_EQ (instance.getPresetName(), "Test Button");
    push (note (1, 60, 100));
    EXPECT_EQ (takeSent(), juce::StringArray (logicCommand (faderA, true))) << "the new preset's circuit runs";
}

// Only the pad's mapping meets all the conditions. faderA's lacks the mirror option, and faderB's
// has it but holds two events.
TEST_F (MidiEventMappingSetTest, MirrorEntriesFollowMappingsOfOneEventAndOneCommandWithTheMirrorOption)
{
    auto mirrored = instanceOf ("Test Button");
    mirrored.setMirror (true);
    set->addMapping (mappingOf (pad, { note (1, 60, 0) }), mirrored, -1);
    set->addMapping (mappingOf (faderA, { controller (1, 1, 0) }), instanceOf ("Test Fader"), -1);
    set->addMapping (mappingOf (faderB, { controller (1, 2, 0), controller (1, 3, 0) }), mirrored, -1);

    auto mirrors = set->getMirrorList();
    ASSERT_EQ (mirrors.size(), 1u);
    const auto& entry = mirrors.at (note (1, 60, 0).getKey());
    EXPECT_EQ (entry.address, pad);
    EXPECT_TRUE (entry.automatic);

    // Removing the mappings of the event has to take the mirror entry along.
    set->removeAllOf (note (1, 60, 0));
    EXPECT_TRUE (set->getMirrorList().empty());
}

//==============================================================================
struct PairCase
{
    const char* name;
    // Only the table elements; the test wraps them in the root element.
    juce::String tables;
    std::vector<midi::MidiPair> expected;
};

// Gives 16 * 32 = 512 pairs, from controllers 0 and 32 on channel 1 to 31 and 63 on channel 16.
// The pairs are compared as a list, so channels have to stay in the outer loop.
std::vector<midi::MidiPair> standardPairs()
{
    std::vector<midi::MidiPair> pairs;
    for (int channel = 1; channel <= 16; ++channel)
        for (int msb = 0; msb < 32; ++msb)
            pairs.push_back ({ channel, msb, msb + 32, false });
    return pairs;
}

std::vector<midi::MidiPair> onEveryChannel (int msb, int lsb, bool reversed)
{
    std::vector<midi::MidiPair> pairs;
    for (int channel = 1; channel <= 16; ++channel)
        pairs.push_back ({ channel, msb, lsb, reversed });
    return pairs;
}

class PairTables : public MidiEventMappingSetTest, public ::testing::WithParamInterface<PairCase>
{
};

TEST_P (PairTables, TheMidiInputGetsThePairsOfTheDocument)
{
    const auto element = juce::parseXML ("<input-mappings>" + GetParam().tables + "</input-mappings>");
    ASSERT_NE (element, nullptr);
    ASSERT_TRUE (set->readXml (*element, aliases));

    PairRecorder input;
    // Stands for a pair left over from earlier. It must be gone afterwards, which together with
    // the count below shows that the table is cleared once before it is filled.
    input.addPair (1, 2, 3, false);
    // Gives the recorder the set's lock, so it can note whether a call reaches it while that lock
    // is held. The set must let go of it before it talks to the input.
    input.setLock = &set->getCircuitLock();
    set->applyPairTable (input);
    EXPECT_EQ (input.clears, 1);
    EXPECT_FALSE (input.calledUnderLock);
    EXPECT_EQ (input.pairs, GetParam().expected);
}

// A missing table and an empty one differ: the first gives the 512 standard pairs, the second
// none. Numbers may be hexadecimal or decimal, so 0x21 is 33 and "39" stays 39. The order is
// reversed for "1" and "yes" and not when the attribute is absent.
INSTANTIATE_TEST_SUITE_P (
    Documents, PairTables,
    ::testing::Values (PairCase { "NoTableGivesTheStandardPairsOnEveryChannel", "", standardPairs() },
                       PairCase { "ATableWithoutChannelHoldsOnEveryChannel",
                                  R"(<fourteenBitsMidiTable><pair msb="0x10" lsb="0x30" reverseOrder="1"/></fourteenBitsMidiTable>)",
                                  onEveryChannel (16, 48, true) },
                       PairCase { "ChannelTablesHoldOnTheirChannels",
                                  R"(<fourteenBitsMidiTable channel="3"><pair msb="0x1" lsb="0x21"/></fourteenBitsMidiTable>)"
                                  R"(<fourteenBitsMidiTable channel="16"><pair msb="7" lsb="39" reverseOrder="yes"/></fourteenBitsMidiTable>)",
                                  { { 3, 1, 33, false }, { 16, 7, 39, true } } },
                       PairCase { "AnEmptyTableMeansNoPairsAtAll", R"(<fourteenBitsMidiTable/>)", {} },
                       // Read from a trimmed copy: the numbers were read from a freed string.
                       PairCase { "NumbersWithLeadingBlanksAreRead",
                                  R"(<fourteenBitsMidiTable channel="  2"><pair msb="  0x0a" lsb=" 42"/></fourteenBitsMidiTable>)",
                                  { { 2, 10, 42, false } } }),
    [] (const auto& info) { return std::string (info.param.name); });
//==============================================================================
// The MIDI input thread runs events while the message thread edits, reads,
// writes and switches take-over: every one of them holds the circuit lock.
TEST_F (MidiEventMappingSetTest, EventsOnTheMidiThreadAndEditsOnTheMessageThreadKeepApart)
{
    add (faderA, { controller (1, 1, 0) }, "Direct Fader/Knob");
    add (faderB, { controller (1, 1, 0, shiftHeld) });
    std::atomic<bool> stop { false };
    std::atomic<int> delivered { 0 };

    std::thread midiThread ([&] {
        // The counter i spreads the events over controllers 1 to 3, all values and both modifier
        // states. For example i = 6 gives controller 1 with value 6 under the modifier, because 6
        // & 4 is not 0.
        for (int i = 0; ! stop.load(); ++i)
        {
            // As the controller's event queue does: it sets the pin under the set's lock.
            const mapping::CircuitLock::ScopedLockType lock (set->getCircuitLock());
            set->getInputPin()->setEvent (controller (1, 1 + i % 3, i % 128, (i & 4) != 0 ? shiftHeld : 0));
            ++delivered;
        }
    });

    const auto element = juce::parseXML (
        R"(<input-mappings><fourteenBitsMidiTable><pair msb="1" lsb="33"/></fourteenBitsMidiTable>)"
        R"(<mapping><events><midi type="CC" parameter="0x2" channel="0x1" value="%"/></events><controls><control alias="fam(Mixer)[0x1].B"/></controls>)"
        R"(<preset name="Direct Fader/Knob"><parameters/></preset></mapping></input-mappings>)");
    PairRecorder pairs;
    // Runs at least 200 rounds and goes on until 1000 events have been delivered, so the two
    // threads overlap even if the MIDI thread gets going late.
    for (int round = 0; round < 200 || delivered.load() < 1000; ++round)
    {
        add (faderB, { controller (1, 3, 0) });
        set->setTakeOverMode ((round & 1) != 0);
        set->setEventName (mappingOf (faderB), 0, "round " + juce::String (round));
        // Takes away the last mapping of faderB, at position -1, so the mappings do not pile up
        // from round to round.
        set->removeEvent (mappingOf (faderB), -1);
        if (round % 10 == 0)
        {
            ASSERT_TRUE (set->readXml (*element, aliases));
            add (faderA, { controller (1, 1, 0) }, "Direct Fader/Knob");
        }
        set->applyPairTable (pairs);
        EXPECT_NE (set->createXml (aliases), nullptr);
        set->getMirrorList();
    }
    // The thread is stopped and joined before the results are checked, so nothing is still being
    // sent while they are read.
    stop = true;
    midiThread.join();

    EXPECT_GE (delivered.load(), 1000);
    // The document's one pair has no channel and so holds on all 16. The number stays at 16 after
    // hundreds of rounds because each applyPairTable() clears the recorder first.
    EXPECT_EQ (pairs.pairs.size(), 16u);
    EXPECT_FALSE (takeSent().isEmpty());
}
} // namespace event_mapping_set_tests
} // namespace midi_mapping_testing
