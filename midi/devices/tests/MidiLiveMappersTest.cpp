/*
 * Checks how a MIDI event becomes a trial mapping: the preset list picks the presets that fit the
 * event and the target, and the live mappers capture events and put the mapping into the set while
 * the user is still learning. An event played into a mapper's input pin goes on through its output
 * pin to the set, which acts on it at once, and also to the mapper's learning engine, which is
 * updated on the message thread. The fixture supplies one control per value type, records
 * selections and option loads in a shared log, and reads the result back from the set. Time limits
 * are checked with a manual clock, and updates from a device's thread need the message queue to be
 * pumped.
 */
#include "midi/devices/MidiLiveMappers.h"

#include "foundation/core/TimerSource.h"
#include "mapping/editors/LogicOptionEditors.h"
#include "midi/devices/MidiControllerMapping.h"
#include "midi/devices/MidiInputs.h"
#include "midi/devices/tests/MidiMappingTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

namespace midi_mapping_testing
{
namespace live_mapper_tests
{
using midi::MidiEventSequenceLiveMapper;
using midi::MidiPresetListModel;
using midi::MidiSingleEventLiveMapper;
using Preset = mapping::MappingPreset;

// One target for each value type that the preset list has to tell apart; SetUp() describes them to
// the engine.
const ControlAddress triggerControl = control::centre_testing::ctl (3, 1, 20);
const ControlAddress integerControl = control::centre_testing::ctl (3, 1, 22);
const ControlAddress polarControl = control::centre_testing::ctl (3, 1, 23);
const ControlAddress realControl = control::centre_testing::ctl (3, 1, 24);
const ControlAddress stringControl = control::centre_testing::ctl (3, 1, 25);
const ControlAddress modifierControl = control::centre_testing::ctl (3, 1, 26);
/** A logic control with a state (on, off) that the controller can show. */
const ControlAddress litPad = control::centre_testing::ctl (3, 1, 27);
/** A scratch control of the kind the jog presets take, learnt as an event sequence. */
const ControlAddress jog = control::centre_testing::ctl (3, 1, 28);
// Deliberately left out of SetUp(), so nothing describes it and no preset can fit it.
const ControlAddress unknownControl = control::centre_testing::ctl (3, 1, 99);

/** A preset that records what a list tells it and offers the mirror option. */
class RecordingPreset : public GraphPreset
{
public:
    // Passes false for the complex flag, so these presets appear in single event lists. The caller
    // chooses the control kind and the kind of event it reads.
    RecordingPreset (const juce::String& name, uint64_t id, int kind, int inputEventKind, juce::StringArray& log)
        : GraphPreset (name, id, graphOf ("NormalActionTrigger", "normal", "SetNormal"), kind, false, inputEventKind), log (log)
    {
    }

    // A single option, "invert", whose editor comes from createOptionEditor() below.
    int getOptionCount() const override { return 1; }
    void loadParameters (const mapping::PresetInstance& instance) override
    {
        // The tests store the value with setValue ("invert", "invert", "on"), hence the same word
        // for the group and the key. A missing key is logged as an empty value, not skipped.
        const auto values = instance.getParameters().getObjectParameters ("invert");
        const auto found = values.find ("invert");
        log.add (getName() + " load " + (found == values.end() ? juce::String() : found->second));
    }
    // Keeps what the list decided, so a test can read it back and readMirrorOption() can pass it
    // on.
    void setMirrorState (bool available, bool value) override
    {
        mirrorAvailable = available;
        mirrorValue = value;
    }
    bool hasMirrorOption() const override { return mirrorAvailable; }
    mapping::MappingOptionEditor* getMirrorOptionEditor() override
    {
        // Made on the first request, so a mirrorEditor that is not null proves that somebody asked
        // for it. The preset keeps ownership and hands out a plain pointer.
        if (mirrorEditor == nullptr)
            mirrorEditor = std::make_unique<mapping::LogicOptionEditor> ("Auto MIDI OUT", "AutoMirrorMidiOut");
        return mirrorEditor.get();
    }
    // The way the mirror option gets from the preset into the trial mapping's instance.
    void readMirrorOption (mapping::PresetInstance& instance) const override { instance.setMirror (mirrorValue); }

    bool mirrorAvailable = false;
    bool mirrorValue = false;
    std::unique_ptr<mapping::LogicOptionEditor> mirrorEditor;

protected:
    std::unique_ptr<mapping::MappingOptionEditor> createOptionEditor (int) override
    {
        return std::make_unique<mapping::LogicOptionEditor> ("Invert", "invert");
    }

private:
    // Refers to the fixture's log, which also takes the listener's entries, so loads and
    // selections can be compared in one sequence.
    juce::StringArray& log;
};

/** A complex preset of one control kind name. */
class KindPreset : public GraphPreset
{
public:
    // Passes true for the complex flag: such a preset is chosen by the name of the control kind
    // and not by value type and event kind.
    KindPreset (const juce::String& name, uint64_t id, const juce::String& kindName)
        : GraphPreset (name, id, graphOf ("NormalActionTrigger", "normal", "SetNormal"), Preset::normalControl, true), kindName (kindName)
    {
    }
    bool acceptsControlKind (const juce::String& kind) const override { return kind == kindName; }

private:
    const juce::String kindName;
};

inline midi::MidiEvent message (const juce::MidiMessage& m)
{
    return midi::MidiEvent (m);
}

// Is itself the preset listener, so a test can add the fixture to a list and follow its selections
// in the log.
class MidiLiveMappersTest : public MidiMappingTest, public mapping::MappingPresetListener
{
protected:
    void SetUp() override
    {
        using control::centre_testing::describe;
        // Of these controls only litPad is described as InOut, which is what the mirror option
        // tests rely on.
        const struct
        {
            ControlAddress address;
            int32_t type;
            control::ControlDirection direction;
        } controls[] = {
            { triggerControl, ControlValue::Trigger, control::In }, { integerControl, ControlValue::Integer, control::In },
            { polarControl, ControlValue::Polar, control::In },     { realControl, ControlValue::Real, control::In },
            { stringControl, ControlValue::String, control::In },   { modifierControl, ControlValue::Modifier, control::In },
            { litPad, ControlValue::Logic, control::InOut },
        };
        for (const auto& c : controls)
            engine.addControl (describe (c.address, "Mixer", "Control", c.direction, c.type));
        auto jogDescription = describe (jog, "Deck", "Jog", control::In, ControlValue::ScratchValue);
        // The context is the control kind name that complex presets are compared with. It also
        // makes learning on this control use the sequence mapper.
        jogDescription.context = "ScratchJog";
        engine.addControl (jogDescription);
        // Comes last, so the base class sets itself up with the controls already in the engine.
        MidiMappingTest::SetUp();
    }

    // Clearing the selection is logged as "none", which keeps it apart from no notification at
    // all.
    void presetSelected (Preset* preset) override { log.add ("selected " + (preset == nullptr ? juce::String ("none") : preset->getName())); }
    void presetOptionsChanged (Preset*) override {}

    /** The display names of the listed presets, in row order. */
    static juce::StringArray listed (MidiPresetListModel& list)
    {
        juce::StringArray names;
        for (int i = 0; i < list.getNumRows(); ++i)
            names.add (list.getPresetAt (i)->getName());
        return names;
    }

    template <typename Mapper>
    std::unique_ptr<Mapper> wired (const control::EventMapping& mapping, int position, midi::MidiPresetRegistry* registry = nullptr)
    {
        // Position -1 starts a new mapping and 0 or higher edits an existing one. Without a
        // registry the mapper uses the shared MidiPresetRegistry, as the lit button test depends
        // on.
        auto mapper = std::make_unique<Mapper> (*set, mapping, position, registry);
        // Connects the mapper in front of the set; without this a played event would reach the
        // engine but not the set.
        mapper->getOutputPin()->connect (set->getInputPin());
        return mapper;
    }

    template <typename Mapper>
    static void play (Mapper& mapper, const midi::MidiEvent& event)
    {
        // Delivers on the calling thread. From the message thread the engine has taken the event
        // by the time this returns, so those tests need no pumping.
        static_cast<midi::MidiEventPin*> (mapper.getInputPin())->setEvent (event);
    }

    /** As the device's thread does it: under the circuit lock, on another thread. */
    template <typename Mapper>
    void playFromDevice (Mapper& mapper, const midi::MidiEvent& event)
    {
        std::thread device ([&] {
            const mapping::CircuitLock::ScopedLockType lock (set->getCircuitLock());
            play (mapper, event);
        });
        // Joining before returning means the event is fully delivered, while anything it posted to
        // the message thread still waits in the queue.
        device.join();
    }

    juce::String presetOf (const ControlAddress& address, int position)
    {
        control::EventMapping learned;
        mapping::PresetInstance instance;
        // Returns an empty name if there is no mapping at the position, no stored preset, or an
        // instance without one.
        if (! set->getEventMapping (mappingOf (address), position, learned) || ! set->getPreset (learned, position, instance)
            || instance.getPreset() == nullptr)
            return {};
        return instance.getPreset()->getName();
    }

    juce::StringArray eventsOf (const ControlAddress& address)
    {
        juce::StringArray texts;
        // Puts the events of all the address's mappings into one flat list, in position order, so
        // a mapping of several events adds several entries.
        for (int i = 0; i < set->getNumEvents (mappingOf (address)); ++i)
        {
            control::EventMapping learned;
            if (set->getEventMapping (mappingOf (address), i, learned))
                for (const auto& event : learned.getEvents())
                    texts.add (textOf (*event));
        }
        return texts;
    }

    static juce::String textOf (const control::Event& event)
    {
        // Short forms such as "CC7 CH1", or "N14 CH1" for note 20, whose number is written in
        // hexadecimal.
        juce::String text;
        event.getShortText (text, false);
        return text;
    }

    juce::StringArray log;
};

//==============================================================================
TEST_F (MidiLiveMappersTest, TheTargetsValueTypeDecidesTheControlKindItsPresetsMustDrive)
{
    midi::MidiPresetRegistry presets;
    const struct
    {
        const char* name;
        ControlAddress address;
        int kind; // -1: none
    } cases[] = {
        { "Trigger", triggerControl, Preset::triggerControl }, { "Logic", pad, Preset::logicControl },
        { "Integer", integerControl, Preset::integerControl }, { "Normal", faderA, Preset::normalControl },
        { "Polar", polarControl, Preset::polarControl },       { "Modifier", modifierControl, Preset::modifierControl },
        { "Real", realControl, -1 },                           { "String", stringControl, -1 },
        { "Scratch", jog, -1 },                                { "unknown control", unknownControl, -1 },
    };
    for (const auto& c : cases)
    {
        // The list takes the type from the centre's description of the target, so no preset has to
        // be registered for this check.
        MidiPresetListModel list (*centre, mappingOf (c.address), presets);
        // Starts below and ends above the valid kinds. The test for kind >= 0 is needed because -1
        // also marks "none" in the table: for "Real" at kind -1 the two would be equal, yet the
        // answer must be false.
        for (int kind = -1; kind <= 6; ++kind)
            EXPECT_EQ (list.acceptsControlKind (kind), kind >= 0 && kind == c.kind) << c.name << ", kind " << kind;
    }
}

TEST_F (MidiLiveMappersTest, TheInputEventKindDecidesWhichMessagesAPresetReads)
{
    // Kind 0 reads program changes, 1 notes on and off, 2 controllers and the pitch wheel; the two
    // pressure messages fit none. The channels vary because they play no part in the choice.
    const struct
    {
        const char* name;
        juce::MidiMessage message;
        int kind; // the one kind that reads it, -1 for none
    } cases[] = {
        { "program change", juce::MidiMessage::programChange (1, 5), 0 },
        { "note on", juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), 1 },
        { "note off", juce::MidiMessage::noteOff (16, 60), 1 },
        { "controller", juce::MidiMessage::controllerEvent (1, 7, 64), 2 },
        { "pitch wheel", juce::MidiMessage::pitchWheel (3, 9000), 2 },
        { "channel pressure", juce::MidiMessage::channelPressureChange (1, 10), -1 },
        { "poly aftertouch", juce::MidiMessage::aftertouchChange (1, 60, 10), -1 },
    };
    for (const auto& c : cases)
        for (int kind = -1; kind <= 3; ++kind)
            EXPECT_EQ (MidiPresetListModel::acceptsEventKind (message (c.message), kind), kind >= 0 && kind == c.kind) << c.name << ", kind " << kind;
}

TEST_F (MidiLiveMappersTest, TheSingleEventListHoldsThePresetsOfTheEventsKindAndTheTargetsType)
{
    midi::MidiPresetRegistry presets;
    const auto fader = graphOf ("NormalActionTrigger", "normal", "SetNormal");
    // The event kind is left out here and defaults to controllers, which is why this preset is
    // expected for controllers and the pitch wheel.
    presets.addPreset (new GraphPreset ("CC Fader", 1, fader, Preset::normalControl));
    presets.addPreset (new GraphPreset ("Note Button", 2, fader, Preset::logicControl, false, 1));
    presets.addPreset (new GraphPreset ("Note Fader", 3, fader, Preset::normalControl, false, 1));
    // Would fit a controller on a normal control, but it is complex and so must be missing from
    // all the expected lists below.
    presets.addPreset (new GraphPreset ("Jog", 4, fader, Preset::normalControl, true));
    presets.addPreset (new GraphPreset ("Program Fader", 5, fader, Preset::normalControl, false, 0));
    presets.addPreset (new GraphPreset ("CC Knob", 6, fader, Preset::normalControl));
    presets.addPreset (new GraphPreset ("CC Button", 7, fader, Preset::logicControl));

    // A preset must pass both tests. For a note on the logic pad, "Note Fader" fails on the
    // control kind and "CC Button" on the event kind, which leaves "Note Button".
    const struct
    {
        const char* name;
        ControlAddress target;
        juce::MidiMessage message;
        juce::StringArray expected;
    } cases[] = {
        { "controller, normal", faderA, juce::MidiMessage::controllerEvent (1, 7, 0), { "CC Fader", "CC Knob" } },
        { "pitch wheel, normal", faderA, juce::MidiMessage::pitchWheel (1, 0), { "CC Fader", "CC Knob" } },
        { "note, normal", faderA, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), { "Note Fader" } },
        { "note, logic", pad, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), { "Note Button" } },
        { "controller, logic", pad, juce::MidiMessage::controllerEvent (1, 7, 0), { "CC Button" } },
        { "program change, normal", faderA, juce::MidiMessage::programChange (1, 3), { "Program Fader" } },
        { "controller, string", stringControl, juce::MidiMessage::controllerEvent (1, 7, 0), {} },
        { "controller, unknown control", unknownControl, juce::MidiMessage::controllerEvent (1, 7, 0), {} },
    };
    for (const auto& c : cases)
    {
        MidiPresetListModel list (*centre, mappingOf (c.target), presets);
        // Creating the model does not fill it; the rows come with the first build call.
        EXPECT_EQ (list.getNumRows(), 0) << c.name << ": empty until built";
        list.buildSingleEventList (message (c.message));
        EXPECT_EQ (listed (list), c.expected) << c.name;
        EXPECT_FALSE (list.isComplexList()) << c.name;
    }
}

TEST_F (MidiLiveMappersTest, ARebuiltListKeepsTheSelectionWhileItsPresetStillFits)
{
    midi::MidiPresetRegistry presets;
    const auto fader = graphOf ("NormalActionTrigger", "normal", "SetNormal");
    presets.addPreset (new GraphPreset ("CC Fader", 1, fader, Preset::normalControl));
    presets.addPreset (new GraphPreset ("CC Knob", 2, fader, Preset::normalControl));
    presets.addPreset (new GraphPreset ("Note Fader", 3, fader, Preset::normalControl, false, 1));

    MidiPresetListModel list (*centre, mappingOf (faderA), presets);
    list.buildSingleEventList (controller (1, 7, 0));
    list.setSelectedPreset (list.findPresetByName ("CC Knob"));
    // Another channel and controller number, but the same kind of event, so the same presets fit
    // and the user's choice survives the rebuild.
    list.buildSingleEventList (controller (2, 9, 0));
    ASSERT_NE (list.getSelectedPreset(), nullptr);
    EXPECT_EQ (list.getSelectedPreset()->getName(), "CC Knob");
    // A note changes which presets fit. The selected one is gone, so the selection falls back to
    // the first row and not to nothing.
    list.buildSingleEventList (note (1, 60, 100));
    ASSERT_NE (list.getSelectedPreset(), nullptr);
    EXPECT_EQ (list.getSelectedPreset()->getName(), "Note Fader") << "the knob no longer fits a note";
}

TEST_F (MidiLiveMappersTest, TheComplexListHoldsThePresetsOfTheTargetsControlKindName)
{
    midi::MidiPresetRegistry presets;
    presets.addPreset (new KindPreset ("Scratch One", 1, "ScratchJog"));
    presets.addPreset (new KindPreset ("Cd One", 2, "CdJog"));
    presets.addPreset (new GraphPreset ("CC Fader", 3, graphOf ("NormalActionTrigger", "normal", "SetNormal"), Preset::normalControl));
    presets.addPreset (new KindPreset ("Scratch Two", 4, "ScratchJog"));

    // The target's context is "ScratchJog", so the two presets with that kind name are listed,
    // while the CD preset and the plain fader are left out.
    MidiPresetListModel jogList (*centre, mappingOf (jog), presets);
    jogList.buildComplexList();
    EXPECT_EQ (listed (jogList), juce::StringArray ("Scratch One", "Scratch Two"));
    EXPECT_TRUE (jogList.isComplexList());

    // A target without a kind name leaves the list as it was.
    MidiPresetListModel faderList (*centre, mappingOf (faderA), presets);
    // Filled first, so that leaving the list alone can be told from emptying it.
    faderList.buildSingleEventList (controller (1, 7, 0));
    faderList.buildComplexList();
    EXPECT_EQ (listed (faderList), juce::StringArray ("CC Fader"));
    EXPECT_FALSE (faderList.isComplexList());
}

TEST_F (MidiLiveMappersTest, ListedPresetsOfferTheMirrorOptionOnlyForATargetWithAState)
{
    midi::MidiPresetRegistry presets;
    auto* button = new RecordingPreset ("Button", 1, Preset::logicControl, 1, log);
    presets.addPreset (button);

    const struct
    {
        const char* name;
        ControlAddress target;
        int feedback; // -1: a new mapping
        bool available, value;
    } cases[] = {
        { "new mapping, control with a state", litPad, -1, true, true },
        { "new mapping, control without a state", pad, -1, false, true },
        { "edited mapping that mirrors", litPad, 1, true, true },
        { "edited mapping that does not mirror", litPad, 0, true, false },
    };
    for (const auto& c : cases)
    {
        // The button is shared by all cases, so it starts each one with the opposite of what is
        // expected. A list that set nothing would then fail and not pass on values left by the
        // previous case.
        button->setMirrorState (! c.available, ! c.value);
        MidiPresetListModel list (*centre, mappingOf (c.target), presets);
        // A new mapping starts with mirroring on, even where the option is not available; an
        // edited one takes the value from its feedback flag.
        if (c.feedback < 0)
            list.buildSingleEventList (note (1, 60, 100));
        else
        {
            auto edited = mappingOf (c.target, { note (1, 60, 100) });
            edited.setFeedback (c.feedback == 1);
            // The instance holds no preset, which shows that the mirror value comes from the event
            // mapping itself.
            list.showMapping (edited, mapping::PresetInstance());
        }
        EXPECT_EQ (list.isMirrorAvailable(), c.available) << c.name;
        EXPECT_EQ (button->mirrorAvailable, c.available) << c.name;
        EXPECT_EQ (button->mirrorValue, c.value) << c.name;
        EXPECT_EQ (button->hasMirrorOption(), c.available) << c.name;
    }
}

TEST_F (MidiLiveMappersTest, ShowingAMappingLoadsItsOptionsBeforeTheListenersHearOfIt)
{
    midi::MidiPresetRegistry presets;
    presets.addPreset (new RecordingPreset ("First", 1, Preset::normalControl, 2, log));
    auto* second = new RecordingPreset ("Second", 2, Preset::normalControl, 2, log);
    presets.addPreset (second);

    MidiPresetListModel list (*centre, mappingOf (faderA), presets);
    // Added before the list is filled, so the selections made on the way are logged too.
    list.addListener (this);
    mapping::PresetInstance instance;
    // Chooses the second preset, so that the mapping's own selection differs from the one the list
    // makes by itself.
    instance.setPreset (second);
    instance.getParameters().setValue ("invert", "invert", "on");
    list.showMapping (mappingOf (faderA, { controller (1, 7, 0) }), instance);

    // The list's first preset is selected when it is filled, then the mapping's.
    EXPECT_EQ (log, juce::StringArray ("selected First", "selected Second", "Second load on", "selected Second"));
    // The test asked for no editor, so showing the mapping must have created them.
    EXPECT_TRUE (second->hasAllOptionEditors());
    list.removeListener (this);
}

TEST_F (MidiLiveMappersTest, SelectingThePresetOfAnInstanceLoadsItsOptionsOrSelectsNothing)
{
    midi::MidiPresetRegistry presets;
    auto* fader = new RecordingPreset ("Fader", 1, Preset::normalControl, 2, log);
    auto* noteFader = new RecordingPreset ("Note Fader", 2, Preset::normalControl, 1, log);
    presets.addPreset (fader);
    presets.addPreset (noteFader);

    MidiPresetListModel list (*centre, mappingOf (faderA), presets);
    list.buildSingleEventList (controller (1, 7, 0));
    mapping::PresetInstance instance;
    instance.setPreset (fader);
    instance.getParameters().setValue ("invert", "invert", "off");
    // No listener was added, so the log holds the load alone.
    EXPECT_EQ (list.selectPresetOf (instance), fader);
    EXPECT_EQ (log, juce::StringArray ("Fader load off"));

    log.clear();
    // The preset is registered but reads notes, and the list was built for a controller. The
    // selection is then cleared, and no options are loaded into a preset that is not on show.
    instance.setPreset (noteFader);
    EXPECT_EQ (list.selectPresetOf (instance), nullptr) << "not listed for a controller";
    EXPECT_EQ (list.getSelectedRow(), -1);
    EXPECT_TRUE (log.isEmpty()) << log.joinIntoString (" | ");
}

TEST_F (MidiLiveMappersTest, TheAdaptorFindsPresetsByTheirSignedId)
{
    midi::MidiPresetRegistry presets;
    auto* preset = new GraphPreset ("Fader", 7, graphOf ("NormalActionTrigger", "normal", "SetNormal"), Preset::normalControl);
    presets.addPreset (preset);
    // Stored unsigned, -2 is 18446744073709551614. The adaptor is asked with the signed number,
    // and both have the same 64 bits, so ids above the signed range are still found.
    auto* negative = new GraphPreset ("Wide", (uint64_t) (int64_t) -2, graphOf ("NormalActionTrigger", "normal", "SetNormal"),
                                      Preset::normalControl);
    presets.addPreset (negative);
    midi::MidiPresetListAdaptor adaptor (presets);
    EXPECT_EQ (adaptor.getPresetById (7), preset);
    EXPECT_EQ (adaptor.getPresetById (-2), negative);
    // Unused ids give null, whether 0 or just past an existing one.
    EXPECT_EQ (adaptor.getPresetById (0), nullptr);
    EXPECT_EQ (adaptor.getPresetById (8), nullptr);
}

//==============================================================================
TEST_F (MidiLiveMappersTest, EventsFromTheDevicesThreadReachTheEngineOnTheMessageThreadAndTheSetAtOnce)
{
    auto mapper = wired<MidiSingleEventLiveMapper> (mappingOf (faderB), -1);
    takeSent();
    // Gives the controller an existing mapping on another fader, so the set has something to act
    // on while faderB is being learned.
    add (faderA, { controller (1, 7, 0) });
    playFromDevice (*mapper, controller (1, 7, 64));
    EXPECT_TRUE (takeSent().contains (normalCommand (faderA, 64))) << "the set acts on the event while it is learned";
    // playFromDevice() has already joined its thread, but the message loop has not run, so the
    // engine must still be empty.
    EXPECT_EQ (mapper->getEngine().getCapturedEvent(), nullptr) << "the engine is touched only on the message thread";
    // Runs the posted update. It also puts the trial mapping into the set, which is why presetOf()
    // finds one at position 0.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return mapper->getEngine().getCapturedEvent() != nullptr; }));
    EXPECT_EQ (textOf (*mapper->getEngine().getCapturedEvent()), "CC7 CH1");
    EXPECT_EQ (presetOf (faderB, 0), "Test Fader") << "the trial mapping with the first listed preset";

    // An update pending for a mapper that is gone is dropped.
    playFromDevice (*mapper, controller (1, 8, 90));
    // Destroyed while the update from the second controller is still queued; flushing then shows
    // that the update does not touch the mapper that is gone.
    mapper = nullptr;
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
}

TEST_F (MidiLiveMappersTest, ASecondControlWithinHalfASecondIsHeldAndTakenWhenTheHoldEnds)
{
    // Installed before the mapper is made, so its hold is measured on this clock and not in real
    // time.
    core::ManualTimerSource clock (1000.0);
    core::ScopedTimerSource useClock (clock);
    auto mapper = wired<MidiSingleEventLiveMapper> (mappingOf (faderB), -1);
    auto captured = [&] {
        const auto event = mapper->getEngine().getCapturedEvent();
        return event == nullptr ? juce::String() : textOf (*event);
    };

    // The clock starts at 1000. Controller 7 is taken at 1000, 8 is held from 1100, and 9 replaces
    // it at 1150 without starting the wait again. At 1599 nothing has changed; at 1600, which is
    // 1100 + 500, controller 9 is taken.
    play (*mapper, controller (1, 7, 10));
    EXPECT_EQ (captured(), "CC7 CH1") << "the first is taken at once";
    clock.advance (100);
    play (*mapper, controller (1, 8, 10));
    clock.advance (50);
    play (*mapper, controller (1, 9, 10));
    EXPECT_EQ (captured(), "CC7 CH1") << "held";
    clock.advance (449);
    EXPECT_EQ (captured(), "CC7 CH1");
    clock.advance (1);
    EXPECT_EQ (captured(), "CC9 CH1") << "500 ms after the first held one, the latest replaces the first";
    // The trial mapping follows the engine: the old event is replaced in the set, not joined by
    // the new one.
    EXPECT_EQ (eventsOf (faderB), juce::StringArray ("CC9 CH1"));
}

TEST_F (MidiLiveMappersTest, TheSameKeyAgainRebuildsNothing)
{
    core::ManualTimerSource clock (1000.0);
    core::ScopedTimerSource useClock (clock);
    auto mapper = wired<MidiSingleEventLiveMapper> (mappingOf (faderB), -1);
    auto& list = mapper->getPresetList();
    play (*mapper, controller (1, 7, 10));
    // Picks a preset other than the one selected by default, so a rebuild that reset the choice
    // would be noticed.
    list.setSelectedPreset (list.findPresetByName ("Direct Fader/Knob"));
    ASSERT_EQ (presetOf (faderB, 0), "Direct Fader/Knob");

    list.addListener (this);
    const int changesBefore = changes.count;
    // Longer than the 500 ms hold, so the lack of any change comes from the event being the same
    // and not from its being held.
    clock.advance (600);
    play (*mapper, controller (1, 7, 99));
    EXPECT_TRUE (log.isEmpty()) << log.joinIntoString (" | ");
    EXPECT_EQ (changes.count, changesBefore) << "the trial mapping stays in the set untouched";
    EXPECT_EQ (list.getSelectedPreset()->getName(), "Direct Fader/Knob");
    EXPECT_EQ (eventsOf (faderB), juce::StringArray ("CC7 CH1"));
    list.removeListener (this);
}

TEST_F (MidiLiveMappersTest, TheMessageAsksForAControlUntilAnEventIsHeld)
{
    auto mapper = wired<MidiSingleEventLiveMapper> (mappingOf (faderB), -1);
    EXPECT_EQ (mapper->getMessageText(), "Please move a MIDI control...");
    play (*mapper, controller (1, 7, 10));
    // The text gives the channel in decimal and the controller number in hexadecimal.
    EXPECT_EQ (mapper->getMessageText(), "MIDI event: Channel 1 - Controller 0x7");

    // An edited mapping's event is held from the start.
    add (faderA, { note (2, 60, 100) });
    // Position 0 edits the mapping just added. It needs no connection to the set because just its
    // text is read; note 60 is 0x3C.
    MidiSingleEventLiveMapper edit (*set, mappingOf (faderA), 0);
    EXPECT_EQ (edit.getMessageText(), "MIDI event: Channel 2 - Note 0x3C");
}

TEST_F (MidiLiveMappersTest, ASelectedPresetGetsAllItsOptionEditorsAndTheMirrorEditorWhichGoWithTheMapper)
{
    auto& registry = midi::MidiPresetRegistry::getInstance();
    auto* button = new RecordingPreset ("Lit Button", 10, Preset::logicControl, 2, log);
    // Goes into the shared registry because the mapper below is made without one of its own.
    registry.registerPreset (button);
    auto mapper = wired<MidiSingleEventLiveMapper> (mappingOf (litPad), -1);
    // Builds the list: the button reads controllers and drives a logic control, so it fits this
    // event on litPad.
    play (*mapper, controller (1, 30, 127));
    auto& list = mapper->getPresetList();
    list.setSelectedPreset (button);
    EXPECT_TRUE (button->hasAllOptionEditors());
    // The editor is made on request, so its existence shows that selecting the preset asked for
    // it.
    EXPECT_NE (button->mirrorEditor, nullptr) << "the target has a state: the option is on offer";

    // The trial mapping carries the mirror option read from the preset.
    control::EventMapping learned;
    mapping::PresetInstance instance;
    ASSERT_TRUE (set->getEventMapping (mappingOf (litPad), 0, learned));
    ASSERT_TRUE (set->getPreset (learned, 0, instance));
    EXPECT_EQ (instance.getPreset(), button);
    // A new mapping mirrors by default. The value went from the list to the preset through
    // setMirrorState() and back into the instance through readMirrorOption().
    EXPECT_TRUE (instance.hasMirror() && instance.getMirror());

    mapper = nullptr;
    // The presets in the shared registry outlive the mapper, so it has to drop the editors it had
    // them create; all presets are checked, not just the selected one.
    for (int i = 0; i < registry.getNumPresets(); ++i)
        EXPECT_EQ (registry.getPreset (i)->getOptionEditorSlotCount(), 0) << registry.getPreset (i)->getName();
}

TEST_F (MidiLiveMappersTest, QuickLearningTakesTheNamedPresetEndsTheModalStateAndReassignsTheEvent)
{
    add (faderA, { controller (1, 7, 0) });
    auto mapper = wired<MidiSingleEventLiveMapper> (mappingOf (faderB), -1);
    // Replaces the usual choice of the first listed preset, as there is no window here in which to
    // choose one.
    mapper->setPresetName ("Direct Fader/Knob");
    juce::Component overlay;
    // Posted beforehand because runModalComponent() blocks until the modal state ends, so the
    // event has to arrive from inside its message loop.
    juce::MessageManager::callAsync ([&] { play (*mapper, controller (1, 7, 20)); });
    mapper->runModalComponent (&overlay);
    EXPECT_FALSE (overlay.isCurrentlyModal()) << "the event taken ended the modal state";
    EXPECT_EQ (presetOf (faderB, 0), "Direct Fader/Knob");
    EXPECT_EQ (eventsOf (faderA), juce::StringArray ("CC7 CH1")) << "shared until applied";

    // While learning, both faders hold controller 7. Applying makes the new mapping final and
    // takes the event away from faderA.
    mapper->applyWithoutWindow();
    EXPECT_TRUE (eventsOf (faderA).isEmpty());
    EXPECT_EQ (eventsOf (faderB), juce::StringArray ("CC7 CH1"));
}

//==============================================================================
TEST_F (MidiLiveMappersTest, AnEventMappedToAModifierIsNotRecordedUnlessTheTargetIsAModifier)
{
    // Note 20 works the modifier from the start, so playing it is a use of the modifier as well as
    // a possible event to learn.
    add (shift, { note (1, 20, 127) }, "Direct Modifier Button");
    const struct
    {
        const char* name;
        ControlAddress target;
        // The expected rows for notes 20 and 21, written in hexadecimal as N14 and N15. For the
        // jog the first is left out, since it belongs to shift.
        juce::StringArray rows;
    } cases[] = {
        { "control target", jog, { "N15 CH1" } },
        { "modifier target", shift, { "N14 CH1", "N15 CH1" } },
    };
    for (const auto& c : cases)
    {
        auto mapper = wired<MidiEventSequenceLiveMapper> (mappingOf (c.target), -1);
        // Drops earlier commands, so the one found at the end must come from the notes played
        // here.
        takeSent();
        play (*mapper, note (1, 20, 127));
        play (*mapper, note (1, 21, 127));
        // Flushed before the rows are read, so that updates still in the message queue have
        // reached the table.
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        juce::StringArray rows;
        for (int i = 0; i < mapper->getEventTable().getNumRows(); ++i)
            rows.add (textOf (*mapper->getEventTable().getEvent (i)));
        EXPECT_EQ (rows, c.rows) << c.name;
        // Leaving the note out of the recording does not stop it on its way to the set, which
        // still switches the modifier.
        EXPECT_TRUE (takeSent().contains (logicCommand (shift, true))) << c.name << ": the modifier still works";
    }
}

TEST_F (MidiLiveMappersTest, TheFactoryMakesTheMapperTheControllerMappingsLearnCallAsksFor)
{
    // Starts the controller mapping with a fresh set of inputs; the same call at the end leaves
    // none behind for later tests.
    midi::MidiInputs::deleteInstance();
    core::Ref<midi::MidiControllerMapping> controllerMapping = new midi::MidiControllerMapping (*centre, aliases);
    juce::String made;
    // Calls the real factory to see which mapper it makes, notes the type and then hands back
    // nothing, which ends the learn call before a window is needed.
    midi::MidiControllerMapping::setLiveMapperFactory (
        [&] (midi::MidiEventMappingSet& s, const control::EventMapping& m, int parameter, bool sequence) -> std::unique_ptr<control::LiveMapper> {
            auto mapper = midi::makeMidiLiveMapper (s, m, parameter, sequence);
            // A null mapper would give "none" as well, because dynamic_cast of a null pointer is
            // null.
            made = dynamic_cast<MidiEventSequenceLiveMapper*> (mapper.get()) != nullptr ? "sequence"
                 : dynamic_cast<MidiSingleEventLiveMapper*> (mapper.get()) != nullptr    ? "single"
                                                                                          : "none";
            // No window in this test: learn ends here.
            return nullptr;
        });

    struct Case
    {
        const char* name;
        std::function<void()> learn;
        const char* expected;
    };
    juce::Component overlay;
    // The jog has a control kind name and so needs a sequence. The fader has none and gets the
    // single event mapper, as learning on an overlay does too.
    const Case cases[] = {
        { "window, target of a control kind", [&] { controllerMapping->learnSequence (jog, -1, nullptr); }, "sequence" },
        { "window, plain target", [&] { controllerMapping->learnSequence (faderB, -1, nullptr); }, "single" },
        { "overlay", [&] { controllerMapping->learnOnOverlay (faderA, &overlay, "Move"); }, "single" },
    };
    for (const auto& c : cases)
    {
        // Cleared for each case, so a learn call that did not reach the factory leaves an empty
        // string and fails.
        made = {};
        c.learn();
        EXPECT_EQ (made, c.expected) << c.name;
    }
    // The factory is static and captures the local variable made by reference, so it must be
    // removed before this function returns.
    midi::MidiControllerMapping::setLiveMapperFactory (nullptr);
    // Released before the inputs are deleted, the reverse of the order in which they were set up.
    controllerMapping = nullptr;
    midi::MidiInputs::deleteInstance();
}
} // namespace live_mapper_tests
} // namespace midi_mapping_testing
