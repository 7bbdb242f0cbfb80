/*
 * Drives the MIDI event chips through their pins and checks which outputs change, how often and to
 * what value. A test builds a chip, connects upstream output pins to its inputs and mostly puts a
 * ChangeCounter on its outputs; setting an upstream pin runs the chip at once, so the result can
 * be read on the next line. The case tables hold event factories plus expected results, where an
 * empty optional means that the output has to stay untouched. Order matters: options go in before
 * the event, counting starts after the set-up, and listeners come off before their counter is
 * destroyed. The generator tests share one random sequence across chips and restart it first.
 */
#include "midi/devices/MidiEventChips.h"

#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>
#include <typeindex>
#include <vector>

namespace midi
{
namespace
{
/** Counts the propagated changes of the pins it listens to. */
struct ChangeCounter : mapping::ChipPinListener
{
    // Changes are kept in order of arrival and with duplicates, so a pin that fires twice for one
    // event shows up as a count of 2.
    void pinChanged (mapping::ChipPin* pin) override { changes.push_back (pin); }
    int count (const mapping::ChipPin* pin) const { return (int) std::count (changes.begin(), changes.end(), pin); }

    // The pointers serve as identities only: count() compares them and does not look into the
    // pins.
    std::vector<mapping::ChipPin*> changes;
};

/** An output pin of the given class connected to a chip's input, as an upstream
    chip of the circuit would be. */
template <typename PinClass>
core::Ref<PinClass> upstream (mapping::Chip& chip, const char* inputName)
{
    // The Ref is returned to the caller, who has to keep it for as long as the chip should stay
    // fed. The rigs do so by holding their upstream pins as members.
    core::Ref<PinClass> pin (new PinClass (nullptr));
    pin->setOutput();
    auto* input = chip.getInputPin (inputName);
    // EXPECT is used because the ASSERT macros return void on failure, which a function with a
    // return value does not allow. The input name in the message tells which of a rig's
    // connections failed.
    EXPECT_NE (input, nullptr) << inputName;
    EXPECT_TRUE (pin->connect (input)) << inputName;
    return pin;
}

// Finds an output by name and casts it to the class the test wants, so both a missing name and a
// pin of another class are reported under that name. Callers hold the chip in a Ref while they use
// the returned reference.
template <typename PinClass>
PinClass& outputOf (mapping::Chip& chip, const char* name)
{
    auto* pin = dynamic_cast<PinClass*> (chip.getOutputPin (name));
    EXPECT_NE (pin, nullptr) << name;
    return *pin;
}

// The value comes first because most cases vary nothing else. The result is a single 7-bit message
// without a partner, unlike what hiResPair() builds.
MidiEvent controller (int value, int channel = 1, int number = 7)
{
    return MidiEvent (juce::MidiMessage::controllerEvent (channel, number, value));
}

// Splits a 14-bit value over two controller messages and hands the MSB message to the LSB event as
// its partner. For 5000 the MSB is 5000 >> 7 = 39 and the LSB 5000 & 127 = 8, since 39 * 128 + 8 =
// 5000. The LSB number is the MSB number plus 32, as MIDI pairs controllers 0 to 31 with 32 to 63.
MidiEvent hiResPair (int value14, int msbNumber = 1)
{
    const MidiEvent msb (juce::MidiMessage::controllerEvent (1, msbNumber, value14 >> 7));
    return MidiEvent (juce::MidiMessage::controllerEvent (1, msbNumber + 32, value14 & 127), msb);
}

// The cast picks the byte overload of juce::MidiMessage::noteOn; a plain int would be ambiguous
// between that one and the float overload. A velocity of 0 is allowed and stands for a note off,
// which several cases rely on.
MidiEvent noteOn (int note, int velocity)
{
    return MidiEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity));
}

// Expected values are divided in single precision and compared exactly. The middle value does not
// land on one half: 8192 / 16383 is about 0.50003, so a case can tell a centred result from an
// uncentred one.
float hiResNormal (int v) { return (float) v / 16383.0f; }
// The same holds for seven bits: 64 / 127 is about 0.5039, so an exact 0.5 can only come from
// centring.
float sevenBitNormal (int c) { return (float) c / 127.0f; }

// ---------------------------------------------------------------------------------------------

struct PinSpec
{
    const char* name;
    // std::type_index wraps the type_info in a value that can be copied and compared, which a
    // table row needs.
    std::type_index type;
    // Compared for inputs only. The rows for outputs leave it empty and the test does not look at
    // it there.
    const char* defaultText;
};

struct ChipLayoutCase
{
    const char* name;
    // Returns a new chip by raw pointer; the test puts it into a Ref straight away, which then
    // owns it.
    std::function<mapping::Chip*()> make;
    // The lists have to be complete, as their sizes are compared with the chip's pin counts: a pin
    // added to a chip needs a row here too.
    std::vector<PinSpec> inputs, outputs;
};

class MidiEventChipLayout : public ::testing::TestWithParam<ChipLayoutCase>
{
};
} // namespace

// Compares the pin count first and then looks up each listed name. With equal counts and different
// names in the list, no unlisted pin can go unnoticed.
TEST_P (MidiEventChipLayout, RegistersItsPinsUnderTheStoredNames)
{
    const auto& c = GetParam();
    core::Ref<mapping::Chip> chip (c.make());

    ASSERT_EQ (chip->getInputPins().size(), c.inputs.size()) << c.name;
    for (const auto& pinCase : c.inputs)
    {
        auto* pin = chip->getInputPin (pinCase.name);
        ASSERT_NE (pin, nullptr) << c.name << " " << pinCase.name;
        // typeid on the dereferenced pointer gives the class of the object itself, so a pin of a
        // derived class fails here, where a dynamic_cast would let it through.
        EXPECT_EQ (std::type_index (typeid (*pin)), pinCase.type) << c.name << " " << pinCase.name;
        EXPECT_EQ (mapping::pinText (*pin), pinCase.defaultText) << c.name << " " << pinCase.name;
    }

    // Outputs are checked for name and class only, since their value depends on the events that
    // have passed.
    ASSERT_EQ (chip->getOutputPins().size(), c.outputs.size()) << c.name;
    for (const auto& pinCase : c.outputs)
    {
        auto* pin = chip->getOutputPin (pinCase.name);
        ASSERT_NE (pin, nullptr) << c.name << " " << pinCase.name;
        EXPECT_EQ (std::type_index (typeid (*pin)), pinCase.type) << c.name << " " << pinCase.name;
    }
}

// The last argument turns the case name into the test name. GoogleTest wants those names unique
// and free of blanks and punctuation, which is why the case is called "Dispatch" while pin names
// such as "ignore Id" may hold a blank.
INSTANTIATE_TEST_SUITE_P (
    Chips,
    MidiEventChipLayout,
    ::testing::Values (
        ChipLayoutCase { "Dispatch",
                         [] { return (mapping::Chip*) new MidiEventDispatch(); },
                         { { "incoming", typeid (MidiEventPin), "" },
                           { "useCenteredCCandPW", typeid (mapping::LogicPin), "off" },
                           { "centerCCandPWvalueRange", typeid (mapping::Int2Pin), "64 64" },
                           { "interpretCCasNote", typeid (mapping::LogicPin), "off" } },
                         { { "trigger", typeid (mapping::TriggerPin), "" },
                           { "logic", typeid (mapping::LogicPin), "" },
                           { "normal", typeid (mapping::NormalPin), "" },
                           { "timeStamp", typeid (mapping::DoublePin), "" } } },
        ChipLayoutCase { "Filter",
                         [] { return (mapping::Chip*) new MidiEventFilter(); },
                         { { "incoming", typeid (MidiEventPin), "" },
                           { "Command", typeid (mapping::EnumPin), "Note" },
                           { "Id", typeid (mapping::IntPin), "0" },
                           { "Value", typeid (mapping::IntPin), "0" },
                           { "ignore Id", typeid (mapping::LogicPin), "off" },
                           { "ignore Value", typeid (mapping::LogicPin), "off" } },
                         { { "outgoing", typeid (MidiEventPin), "" } } },
        ChipLayoutCase { "ValueRetriever",
                         [] { return (mapping::Chip*) new MidiEventValueRetriever(); },
                         { { "incoming", typeid (MidiEventPin), "" } },
                         { { "midiValue", typeid (mapping::UnsignedCharPin), "" },
                           { "hiResMidiValue", typeid (mapping::UnsignedShortPin), "" } } },
        ChipLayoutCase { "Generator",
                         [] { return (mapping::Chip*) new MidiEventGenerator(); },
                         { { "input", typeid (mapping::TriggerPin), "" } },
                         { { "output", typeid (MidiEventPin), "" } } },
        ChipLayoutCase { "Source",
                         [] { return (mapping::Chip*) new MidiEventSource(); },
                         { { "prototype", typeid (MidiEventPin), "" }, { "input", typeid (MidiEventPin), "" } },
                         { { "output", typeid (MidiEventPin), "" } } }),
    [] (const auto& info) { return std::string (info.param.name); });

// The item order decides which index belongs to which text. FilterRig::setOptions() gives its
// upstream pin the same four items in the same order, so a change here has to be made there as
// well.
TEST (MidiEventFilterCommand, ListsItsItemsInStoredOrder)
{
    core::Ref<MidiEventFilter> filter (new MidiEventFilter());
    auto* command = dynamic_cast<mapping::EnumPin*> (filter->getInputPin ("Command"));
    ASSERT_NE (command, nullptr);
    ASSERT_EQ (command->getItemCount(), 4);
    EXPECT_EQ (command->getItem (0), "Note");
    EXPECT_EQ (command->getItem (1), "Note OFF");
    EXPECT_EQ (command->getItem (2), "Note ON");
    EXPECT_EQ (command->getItem (3), "CC");
    // Index 0 is "Note", which agrees with the default text of the Command pin in the layout
    // table.
    EXPECT_EQ (command->getIndex(), 0);
}

// ---------------------------------------------------------------------------------------------

namespace
{
struct DispatchCase
{
    const char* name;
    bool centred;
    // Two integers as text, low then high, read by the range pin. Both ends belong to the range:
    // with "10 20" the value 20 is still centred and 21 is not.
    const char* range;
    bool asNote;
    // A factory instead of a ready event, so that the event is built when the test runs and not
    // while the table is being set up.
    std::function<MidiEvent()> make;
    // Empty means that the normal output must neither fire nor lose the value it had before the
    // event.
    std::optional<float> normal;
    std::optional<bool> logic;
    bool trigger;
};

/** A dispatch chip wired to upstream option pins and listened to on every output. */
struct DispatchRig
{
    // Runs after the member initialisers, so the connections are already made and whatever they
    // set off is not counted. The casts give the four pins one common type, without which the
    // braced list could not be looped over.
    DispatchRig()
    {
        for (auto* pin : { (mapping::ChipPin*) &trigger, (mapping::ChipPin*) &logic, (mapping::ChipPin*) &normal, (mapping::ChipPin*) &timeStamp })
            pin->addListener (&counter);
    }

    // The counter is the last member and so is destroyed first, while the chip and its pins still
    // exist. Taking it off the pins here keeps them from holding a pointer to a counter that is
    // gone.
    ~DispatchRig()
    {
        for (auto* pin : { (mapping::ChipPin*) &trigger, (mapping::ChipPin*) &logic, (mapping::ChipPin*) &normal, (mapping::ChipPin*) &timeStamp })
            pin->removeListener (&counter);
    }

    // Has to stay the first member: the initialisers below connect to this chip or look up its
    // pins, and members are initialised in the order of their declaration.
    core::Ref<MidiEventDispatch> chip { new MidiEventDispatch() };
    core::Ref<MidiEventPin> incoming = upstream<MidiEventPin> (*chip, "incoming");
    core::Ref<mapping::LogicPin> centred = upstream<mapping::LogicPin> (*chip, "useCenteredCCandPW");
    core::Ref<mapping::Int2Pin> range = upstream<mapping::Int2Pin> (*chip, "centerCCandPWvalueRange");
    core::Ref<mapping::LogicPin> asNote = upstream<mapping::LogicPin> (*chip, "interpretCCasNote");
    mapping::TriggerPin& trigger = outputOf<mapping::TriggerPin> (*chip, "trigger");
    mapping::LogicPin& logic = outputOf<mapping::LogicPin> (*chip, "logic");
    mapping::NormalPin& normal = outputOf<mapping::NormalPin> (*chip, "normal");
    mapping::DoublePin& timeStamp = outputOf<mapping::DoublePin> (*chip, "timeStamp");
    ChangeCounter counter;
};

class MidiEventDispatchCases : public ::testing::TestWithParam<DispatchCase>
{
};
} // namespace

// Runs one event through a fresh rig and checks all four outputs, including those that must stay
// quiet. For example "ccInsideRange" sends 15 with the range "10 20" and expects 0.5, while
// "ccAboveRange" sends 21 and expects 21 / 127. The range "-5 300" reaches past both ends of the
// seven bits, so 0 and 127 are both centred.
TEST_P (MidiEventDispatchCases, SetsTheOutputsOfTheEventKind)
{
    const auto& c = GetParam();
    DispatchRig rig;
    // Options go in first, while the held event is the empty one, which sets nothing
    // but the time stamp.
    rig.centred->setValue (c.centred);
    ASSERT_TRUE (rig.range->setFromString (c.range, true));
    rig.asNote->setValue (c.asNote);
    // Setting an option dispatches the held event again, so the changes made so far are dropped
    // and only those of the event below are counted.
    rig.counter.changes.clear();
    // A value of -1 lies outside the 0 to 1 of the expected results, so it shows whether the event
    // wrote to the pin. It is set silently to keep it out of the counter.
    rig.normal.setValueSilently (-1.0);

    rig.incoming->setEvent (c.make());

    // The time stamp goes out once for each event of the table, even for the aftertouch that sets
    // no other output.
    EXPECT_EQ (rig.counter.count (&rig.timeStamp), 1) << c.name;
    EXPECT_EQ (rig.counter.count (&rig.normal), c.normal ? 1 : 0) << c.name;
    if (c.normal)
    {
        // Narrowed to float because the expected quotient was rounded to float: 63 / 127 has no
        // exact binary form and would differ from the same quotient held in double precision.
        EXPECT_EQ ((float) rig.normal.getValue(), *c.normal) << c.name;
    }
    else
    {
        EXPECT_EQ (rig.normal.getValue(), -1.0) << c.name;
    }
    EXPECT_EQ (rig.counter.count (&rig.logic), c.logic ? 1 : 0) << c.name;
    if (c.logic)
    {
        EXPECT_EQ (rig.logic.getValue(), *c.logic) << c.name;
    }
    // Among the cases only the program change fires the trigger; it sets neither the normal nor
    // the logic output.
    EXPECT_EQ (rig.counter.count (&rig.trigger), c.trigger ? 1 : 0) << c.name;
}

// Pairs are judged by their 14-bit value: with the default "64 64" a pair of 8192 gives 0.5, while
// 8191, 8193 and 64 keep their own quotients. A range of "8000 8400" is taken as 14-bit numbers,
// both ends included. The pitch wheel follows the same centring option. With interpretCCasNote on,
// a controller sets the logic output instead of the normal one, true from 1 upwards; a pair of 1
// has an MSB of 0 and still counts as on, since the whole value decides.
INSTANTIATE_TEST_SUITE_P (
    Events,
    MidiEventDispatchCases,
    ::testing::Values (
        DispatchCase { "cc64Centred", true, "64 64", false, [] { return controller (64); }, 0.5f, {}, false },
        DispatchCase { "cc63Centred", true, "64 64", false, [] { return controller (63); }, sevenBitNormal (63), {}, false },
        DispatchCase { "cc65Centred", true, "64 64", false, [] { return controller (65); }, sevenBitNormal (65), {}, false },
        DispatchCase { "cc64Uncentred", false, "64 64", false, [] { return controller (64); }, sevenBitNormal (64), {}, false },
        DispatchCase { "cc127", false, "64 64", false, [] { return controller (127); }, 1.0f, {}, false },
        DispatchCase { "ccInsideRange", true, "10 20", false, [] { return controller (15); }, 0.5f, {}, false },
        DispatchCase { "ccRangeTop", true, "10 20", false, [] { return controller (20); }, 0.5f, {}, false },
        DispatchCase { "ccAboveRange", true, "10 20", false, [] { return controller (21); }, sevenBitNormal (21), {}, false },
        DispatchCase { "ccRangeLimitedLow", true, "-5 300", false, [] { return controller (0); }, 0.5f, {}, false },
        DispatchCase { "ccRangeLimitedHigh", true, "-5 300", false, [] { return controller (127); }, 0.5f, {}, false },
        DispatchCase { "hiResCentre", true, "64 64", false, [] { return hiResPair (8192); }, 0.5f, {}, false },
        DispatchCase { "hiResBelowCentre", true, "64 64", false, [] { return hiResPair (8191); }, hiResNormal (8191), {}, false },
        DispatchCase { "hiResAboveCentre", true, "64 64", false, [] { return hiResPair (8193); }, hiResNormal (8193), {}, false },
        DispatchCase { "hiResDefaultRangeIsNotSevenBit", true, "64 64", false, [] { return hiResPair (64); }, hiResNormal (64), {}, false },
        DispatchCase { "hiResRangeLow", true, "8000 8400", false, [] { return hiResPair (8000); }, 0.5f, {}, false },
        DispatchCase { "hiResRangeHigh", true, "8000 8400", false, [] { return hiResPair (8400); }, 0.5f, {}, false },
        DispatchCase { "hiResBelowRange", true, "8000 8400", false, [] { return hiResPair (7999); }, hiResNormal (7999), {}, false },
        DispatchCase { "hiResAboveRange", true, "8000 8400", false, [] { return hiResPair (8401); }, hiResNormal (8401), {}, false },
        DispatchCase { "hiResRangeLow16Bits", true, "-1 16383", false, [] { return hiResPair (8192); }, hiResNormal (8192), {}, false },
        DispatchCase { "hiResTop", false, "64 64", false, [] { return hiResPair (16383); }, 1.0f, {}, false },
        DispatchCase { "msbAloneCentred", true, "64 64", false,
                       [] { return MidiEvent (juce::MidiMessage::controllerEvent (1, 1, 64), MidiEvent::hiResMsb); }, 0.5f, {}, false },
        DispatchCase { "pitchWheelCentreUncentred", false, "64 64", false,
                       [] { return MidiEvent (juce::MidiMessage::pitchWheel (1, 8192)); }, hiResNormal (8192), {}, false },
        DispatchCase { "pitchWheelCentreCentred", true, "64 64", false,
                       [] { return MidiEvent (juce::MidiMessage::pitchWheel (1, 8192)); }, 0.5f, {}, false },
        DispatchCase { "noteOn", false, "64 64", false, [] { return noteOn (60, 100); }, {}, true, false },
        DispatchCase { "noteOnVelocityZero", false, "64 64", false, [] { return noteOn (60, 0); }, {}, false, false },
        DispatchCase { "noteOff", false, "64 64", false, [] { return MidiEvent (juce::MidiMessage::noteOff (1, 60)); }, {}, false, false },
        DispatchCase { "ccAsNoteZero", false, "64 64", true, [] { return controller (0); }, {}, false, false },
        DispatchCase { "ccAsNoteOne", false, "64 64", true, [] { return controller (1); }, {}, true, false },
        DispatchCase { "hiResAsNoteZero", true, "64 64", true, [] { return hiResPair (0); }, {}, false, false },
        DispatchCase { "hiResAsNoteLsbOnly", true, "64 64", true, [] { return hiResPair (1); }, {}, true, false },
        DispatchCase { "programChange", true, "64 64", true, [] { return MidiEvent (juce::MidiMessage::programChange (1, 3)); }, {}, {}, true },
        DispatchCase { "aftertouchIgnored", true, "64 64", false, [] { return MidiEvent (juce::MidiMessage::aftertouchChange (1, 3, 4)); }, {}, {}, false }),
    [] (const auto& info) { return std::string (info.param.name); });

// The message is stamped 1.5 and the pin gives 1500, a factor of 1000. A program change will do as
// the event, since the time stamp does not depend on the kind.
TEST (MidiEventDispatch, TimeStampIsInMilliseconds)
{
    DispatchRig rig;
    rig.incoming->setEvent (MidiEvent (juce::MidiMessage::programChange (1, 3).withTimeStamp (1.5)));
    EXPECT_DOUBLE_EQ (rig.timeStamp.getValue(), 1500.0);
}

TEST (MidiEventDispatch, AnOptionChangeDispatchesTheHeldEventAgain)
{
    DispatchRig rig;
    rig.incoming->setEvent (controller (64));
    EXPECT_EQ ((float) rig.normal.getValue(), sevenBitNormal (64));

    // Drops the change made by setEvent(), so that the count of 1 below belongs to the option
    // alone.
    rig.counter.changes.clear();
    rig.centred->setValue (true);
    EXPECT_EQ (rig.counter.count (&rig.normal), 1);
    // One half is exact in binary, so no cast to float is needed here.
    EXPECT_EQ (rig.normal.getValue(), 0.5);

    // The list is not cleared again: a controller leaves the logic output alone until this option
    // is on, so the single change counted is the one made here. The held value of 64 is above 0
    // and gives true.
    rig.asNote->setValue (true);
    EXPECT_EQ (rig.counter.count (&rig.logic), 1);
    EXPECT_TRUE (rig.logic.getValue());
}

// ---------------------------------------------------------------------------------------------

namespace
{
struct FilterCase
{
    const char* name;
    const char* command;
    // The id is compared with the note or controller number, the value with the velocity or
    // controller value. For a pair these are the number of the MSB and the full 14-bit value.
    int id, value;
    // With a flag set the matching number above does not matter, so the cases that set both test
    // the command alone.
    bool ignoreId, ignoreValue;
    std::function<MidiEvent()> make;
    bool passes;
};

struct FilterRig
{
    FilterRig() { outgoing.addListener (&counter); }
    // Needed for the same reason as in DispatchRig: the counter is destroyed before the chip whose
    // pin it listens to.
    ~FilterRig() { outgoing.removeListener (&counter); }

    // Stays first, as the members below are connected to it or looked up in it while they are
    // initialised.
    core::Ref<MidiEventFilter> chip { new MidiEventFilter() };
    core::Ref<MidiEventPin> incoming = upstream<MidiEventPin> (*chip, "incoming");
    core::Ref<mapping::EnumPin> command = upstream<mapping::EnumPin> (*chip, "Command");
    core::Ref<mapping::IntPin> id = upstream<mapping::IntPin> (*chip, "Id");
    core::Ref<mapping::IntPin> value = upstream<mapping::IntPin> (*chip, "Value");
    core::Ref<mapping::LogicPin> ignoreId = upstream<mapping::LogicPin> (*chip, "ignore Id");
    core::Ref<mapping::LogicPin> ignoreValue = upstream<mapping::LogicPin> (*chip, "ignore Value");
    MidiEventPin& outgoing = outputOf<MidiEventPin> (*chip, "outgoing");
    ChangeCounter counter;

    // Puts all five options in before a test sends its event. It is meant to be called once for a
    // rig, since each call adds the four command items again.
    void setOptions (const char* commandItem, int idValue, int valueValue, bool ignoringId, bool ignoringValue)
    {
        // The upstream pin needs the items before a command can be chosen by its text.
        for (const auto* item : { "Note", "Note OFF", "Note ON", "CC" })
            command->addItem (item);
        // A failure here leaves only this function, as ASSERT does in a helper, so the remaining
        // options would stay as they were.
        ASSERT_TRUE (command->setFromString (commandItem, true));
        id->setValue (idValue);
        value->setValue (valueValue);
        ignoreId->setValue (ignoringId);
        ignoreValue->setValue (ignoringValue);
    }
};

class MidiEventFilterCases : public ::testing::TestWithParam<FilterCase>
{
};
} // namespace

// Sends one event into a filter whose options are already set and expects exactly one output or
// none.
TEST_P (MidiEventFilterCases, PassesOnlyMatchingEvents)
{
    const auto& c = GetParam();
    FilterRig rig;
    rig.setOptions (c.command, c.id, c.value, c.ignoreId, c.ignoreValue);
    // Shows that the count taken after the event starts from zero without clearing the list.
    ASSERT_EQ (rig.counter.changes.size(), 0u) << "options alone put nothing out";

    // Made once and kept, because the passed event is compared with it afterwards.
    const auto event = c.make();
    rig.incoming->setEvent (event);
    ASSERT_EQ (rig.counter.count (&rig.outgoing), c.passes ? 1 : 0) << c.name;
    if (c.passes)
    {
        // The key alone would not show a lost partner or a changed value, so the 14-bit value and
        // the message length are compared too.
        EXPECT_EQ (rig.outgoing.getEvent().getKey(), event.getKey()) << c.name;
        EXPECT_EQ (rig.outgoing.getEvent().getHiResValue(), event.getHiResValue()) << c.name;
        EXPECT_EQ (rig.outgoing.getEvent().getMessage().getRawDataSize(), event.getMessage().getRawDataSize()) << c.name;
    }
}

// A note on with velocity 0 is treated as a note off: "Note ON" drops it and "Note OFF" lets it
// through. A pair of 5000 on controller 1 matches id 1 and value 5000, but not the LSB's number 33
// or its value 5000 & 127 = 8. Pitch wheel and program change match no command tried here, even
// with id and value ignored.
INSTANTIATE_TEST_SUITE_P (
    Events,
    MidiEventFilterCases,
    ::testing::Values (
        FilterCase { "noteOnDropsVelocityZero", "Note ON", 0, 0, true, true, [] { return noteOn (60, 0); }, false },
        FilterCase { "noteOffPassesVelocityZero", "Note OFF", 0, 0, true, true, [] { return noteOn (60, 0); }, true },
        FilterCase { "noteOffPassesNoteOff", "Note OFF", 0, 0, true, true, [] { return MidiEvent (juce::MidiMessage::noteOff (1, 60)); }, true },
        FilterCase { "noteOffDropsNoteOn", "Note OFF", 0, 0, true, true, [] { return noteOn (60, 1); }, false },
        FilterCase { "noteOnPassesNoteOn", "Note ON", 0, 0, true, true, [] { return noteOn (60, 1); }, true },
        FilterCase { "notePassesNoteOff", "Note", 0, 0, true, true, [] { return MidiEvent (juce::MidiMessage::noteOff (1, 60)); }, true },
        FilterCase { "noteDropsController", "Note", 0, 0, true, true, [] { return controller (1); }, false },
        FilterCase { "ccDropsNote", "CC", 0, 0, true, true, [] { return noteOn (60, 1); }, false },
        FilterCase { "ccPassesController", "CC", 0, 0, true, true, [] { return controller (1); }, true },
        FilterCase { "noteIdMatches", "Note", 60, 0, false, true, [] { return noteOn (60, 9); }, true },
        FilterCase { "noteIdDiffers", "Note", 61, 0, false, true, [] { return noteOn (60, 9); }, false },
        FilterCase { "noteVelocityMatches", "Note", 0, 9, true, false, [] { return noteOn (60, 9); }, true },
        FilterCase { "noteVelocityDiffers", "Note", 0, 10, true, false, [] { return noteOn (60, 9); }, false },
        FilterCase { "pairMatchesMsbNumber", "CC", 1, 0, false, true, [] { return hiResPair (5000, 1); }, true },
        FilterCase { "pairIgnoresLsbNumber", "CC", 33, 0, false, true, [] { return hiResPair (5000, 1); }, false },
        FilterCase { "pairMatchesHiResValue", "CC", 1, 5000, false, false, [] { return hiResPair (5000, 1); }, true },
        FilterCase { "pairIgnoresLsbValue", "CC", 1, 5000 & 127, false, false, [] { return hiResPair (5000, 1); }, false },
        FilterCase { "controllerValueMatches", "CC", 7, 64, false, false, [] { return controller (64); }, true },
        FilterCase { "controllerValueDiffers", "CC", 7, 63, false, false, [] { return controller (64); }, false },
        FilterCase { "defaultIdAndValueMatchBankSelectZero", "CC", 0, 0, false, false, [] { return controller (0, 1, 0); }, true },
        FilterCase { "pitchWheelNeverAsNote", "Note", 0, 0, true, true, [] { return MidiEvent (juce::MidiMessage::pitchWheel (1, 0)); }, false },
        FilterCase { "pitchWheelNeverAsController", "CC", 0, 0, true, true, [] { return MidiEvent (juce::MidiMessage::pitchWheel (1, 0)); }, false },
        FilterCase { "programChangeNever", "CC", 0, 0, true, true, [] { return MidiEvent (juce::MidiMessage::programChange (1, 0)); }, false },
        FilterCase { "programChangeNeverAsNote", "Note OFF", 0, 0, true, true, [] { return MidiEvent (juce::MidiMessage::programChange (1, 0)); }, false }),
    [] (const auto& info) { return std::string (info.param.name); });

// The filter differs from the dispatch chip here: a new option holds for the next event and does
// not send the held one again.
TEST (MidiEventFilter, OptionChangesPutNothingOut)
{
    FilterRig rig;
    rig.setOptions ("CC", 7, 64, false, false);
    rig.incoming->setEvent (controller (64));
    ASSERT_EQ (rig.counter.count (&rig.outgoing), 1);

    rig.id->setValue (8);
    // From here on the held event would match once more, as its value is still 64 and its number
    // no longer counts. The count staying at 1 therefore shows that it is not looked at again.
    rig.ignoreId->setValue (true);
    rig.value->setValue (64);
    EXPECT_EQ (rig.counter.count (&rig.outgoing), 1);
}

// The filter has to pass a pair on as a whole. With 9000 = 70 * 128 + 40, a lost MSB would show in
// the value.
TEST (MidiEventFilter, APassedPairKeepsItsMsb)
{
    FilterRig rig;
    rig.setOptions ("CC", 1, 0, false, true);
    rig.incoming->setEvent (hiResPair (9000, 1));
    ASSERT_NE (rig.outgoing.getEvent().getPairedEvent(), nullptr);
    // The addresses differ, so the outgoing pin holds an MSB event of its own and does not share
    // the one in the incoming pin.
    EXPECT_NE (rig.outgoing.getEvent().getPairedEvent(), rig.incoming->getEvent().getPairedEvent());
    EXPECT_EQ (rig.outgoing.getEvent().getHiResValue(), 9000);
}

TEST (MidiEventChips, AMixedEventStreamAllocatesNothingOnceEveryKindHasPassed)
{
    // source -> filter (any controller) -> dispatch and value retriever
    core::Ref<MidiEventSource> source (new MidiEventSource());
    core::Ref<MidiEventFilter> filter (new MidiEventFilter());
    core::Ref<MidiEventDispatch> dispatch (new MidiEventDispatch());
    core::Ref<MidiEventValueRetriever> retriever (new MidiEventValueRetriever());
    auto& sourceOutput = outputOf<MidiEventPin> (*source, "output");
    auto& filterOutput = outputOf<MidiEventPin> (*filter, "outgoing");
    ASSERT_TRUE (sourceOutput.connect (filter->getInputPin ("incoming")));
    // The dispatch chip hangs on the source itself and sees all kinds of events, while the
    // retriever gets only what the filter lets through.
    ASSERT_TRUE (sourceOutput.connect (dispatch->getInputPin ("incoming")));
    ASSERT_TRUE (filterOutput.connect (retriever->getInputPin ("incoming")));
    ASSERT_TRUE (filter->getInputPin ("Command")->setFromString ("CC", false));
    ASSERT_TRUE (filter->getInputPin ("ignore Id")->setFromString ("on", false));
    ASSERT_TRUE (filter->getInputPin ("ignore Value")->setFromString ("on", false));
    auto& hiResValue = outputOf<mapping::UnsignedShortPin> (*retriever, "hiResMidiValue");

    // Built before the counting starts, because building the vector and its events allocates. The
    // kinds alternate so that a pin goes from pair to single event and back, where storage might
    // be given up and taken again.
    const std::vector<MidiEvent> stream { hiResPair (100), controller (5), noteOn (60, 1), hiResPair (9000),
                                          MidiEvent (juce::MidiMessage::pitchWheel (1, 5)), hiResPair (16000) };
    // The first pass lets the pins take the storage they need for each kind; only what follows
    // must do without.
    for (const auto& event : stream)
        source->setInput (event);

    // Created after the warm-up, so it covers the three rounds of six events below and nothing of
    // the set-up.
    const quelbrane_testing::AllocationCounter counter;
    for (int round = 0; round < 3; ++round)
        for (const auto& event : stream)
            source->setInput (event);
    EXPECT_EQ (counter.count(), 0);
    // The last event of the stream is the pair of 16000. Finding it at the end of the chain shows
    // that the events really ran through and that zero allocations do not come from idle chips.
    EXPECT_EQ (hiResValue.getValue(), 16000);
}

// ---------------------------------------------------------------------------------------------

namespace
{
struct RetrieverCase
{
    const char* name;
    std::function<MidiEvent()> make;
    // An empty value means that the pin must not fire and has to keep what the test put there
    // beforehand.
    std::optional<int> midiValue, hiResMidiValue;
};

class MidiEventValueRetrieverCases : public ::testing::TestWithParam<RetrieverCase>
{
};
} // namespace

// The pins start out with 222 and 22222. These fit their types but lie above the largest 7-bit
// value, 127, and the largest 14-bit value, 16383, so no event can produce them by chance.
TEST_P (MidiEventValueRetrieverCases, PutsOutTheRawValue)
{
    const auto& c = GetParam();
    core::Ref<MidiEventValueRetriever> chip (new MidiEventValueRetriever());
    auto incoming = upstream<MidiEventPin> (*chip, "incoming");
    auto& midiValue = outputOf<mapping::UnsignedCharPin> (*chip, "midiValue");
    auto& hiResMidiValue = outputOf<mapping::UnsignedShortPin> (*chip, "hiResMidiValue");
    midiValue.setValueSilently (222);
    hiResMidiValue.setValueSilently (22222);

    ChangeCounter counter;
    midiValue.addListener (&counter);
    hiResMidiValue.addListener (&counter);
    incoming->setEvent (c.make());
    // The counter is declared after the chip and so goes first at the end of the test; it has to
    // be off the pins by then.
    midiValue.removeListener (&counter);
    hiResMidiValue.removeListener (&counter);

    EXPECT_EQ (counter.count (&midiValue), c.midiValue ? 1 : 0) << c.name;
    // Where no value is expected, value_or() falls back to the starting value, so one line checks
    // both the written and the untouched case.
    EXPECT_EQ (midiValue.getValue(), c.midiValue.value_or (222)) << c.name;
    EXPECT_EQ (counter.count (&hiResMidiValue), c.hiResMidiValue ? 1 : 0) << c.name;
    EXPECT_EQ (hiResMidiValue.getValue(), c.hiResMidiValue.value_or (22222)) << c.name;
}

// A pair sets only the 14-bit output and an MSB still waiting for its partner sets neither. Pitch
// wheel and program change do fire midiValue, but with 0: the wheel's 9000 turns up on neither
// pin.
INSTANTIATE_TEST_SUITE_P (
    Events,
    MidiEventValueRetrieverCases,
    ::testing::Values (
        RetrieverCase { "noteVelocity", [] { return noteOn (60, 100); }, 100, {} },
        RetrieverCase { "noteOff", [] { return MidiEvent (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 33)); }, 33, {} },
        RetrieverCase { "controller", [] { return controller (55); }, 55, {} },
        RetrieverCase { "pairIsHiResOnly", [] { return hiResPair (12345); }, {}, 12345 },
        RetrieverCase { "msbAloneChangesNothing",
                        [] { return MidiEvent (juce::MidiMessage::controllerEvent (1, 1, 64), MidiEvent::hiResMsb); }, {}, {} },
        RetrieverCase { "pitchWheelGivesZero", [] { return MidiEvent (juce::MidiMessage::pitchWheel (1, 9000)); }, 0, {} },
        RetrieverCase { "programChangeGivesZero", [] { return MidiEvent (juce::MidiMessage::programChange (1, 9)); }, 0, {} }),
    [] (const auto& info) { return std::string (info.param.name); });

// ---------------------------------------------------------------------------------------------

namespace
{
/** Fires a generator through an upstream trigger and reads the event it put out. */
struct GeneratorRig
{
    // Declared first because the trigger is connected to it and the output looked up in it during
    // initialisation.
    core::Ref<MidiEventGenerator> chip { new MidiEventGenerator() };
    core::Ref<mapping::TriggerPin> trigger = upstream<mapping::TriggerPin> (*chip, "input");
    MidiEventPin& output = outputOf<MidiEventPin> (*chip, "output");

    // The event is returned by value, so a later fire() does not alter one the caller has kept.
    MidiEvent fire()
    {
        trigger->fire();
        return output.getEvent();
    }
};

// Works out the expected draws with a separate juce::Random. Equal seeds give equal sequences, and
// nextInt (128) stays within 0 to 127, the range of a controller value.
std::vector<int> firstValuesOfSeedOne (int count)
{
    juce::Random random (1);
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back (random.nextInt (128));
    return values;
}
} // namespace

TEST (MidiEventGenerator, AllGeneratorsDrawOneSequenceFromSeedOne)
{
    // The sequence belongs to the class and not to a chip, so generators fired by earlier tests in
    // the same process may already have moved it on.
    MidiEventGenerator::restartSharedSequence();
    GeneratorRig first, second;

    std::vector<int> drawn;
    // The two rigs take turns unevenly on purpose. If each had its own sequence, the third draw,
    // the first one of the second rig, would repeat the first value.
    for (auto* rig : { &first, &first, &second, &first, &second, &second })
    {
        const auto event = rig->fire();
        EXPECT_TRUE (event.isController());
        EXPECT_EQ (event.getMessage().getChannel(), 1);
        EXPECT_EQ (event.getControllerNumber(), 1);
        EXPECT_EQ (event.getPairing(), MidiEvent::plain);
        drawn.push_back (event.getMessage().getControllerValue());
    }
    EXPECT_EQ (drawn, firstValuesOfSeedOne (6));

    // A fresh start gives the same values again.
    MidiEventGenerator::restartSharedSequence();
    // This time the second rig makes all six draws and still gets the same values, so it does not
    // matter which chip asks.
    std::vector<int> again;
    for (int i = 0; i < 6; ++i)
        again.push_back (second.fire().getMessage().getControllerValue());
    EXPECT_EQ (again, drawn);
}

// Four threads draw 500 values each, and together these must be the first 2000 values of the
// sequence. A draw lost or handed out twice would change how often some value occurs.
TEST (MidiEventGenerator, GeneratorsOnSeveralThreadsShareTheSequenceWithoutRepeats)
{
    constexpr int threadCount = 4, drawsPerThread = 500;
    MidiEventGenerator::restartSharedSequence();

    // Sized in full before a thread starts, so the reference each thread gets stays valid and no
    // two threads write to the same vector.
    std::vector<std::vector<int>> perThread (threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
    {
        // The capture binds the thread's own vector at once. Capturing t by reference would let a
        // thread read it after the loop has moved on.
        threads.emplace_back ([&values = perThread[(size_t) t]] {
            GeneratorRig rig;
            for (int i = 0; i < drawsPerThread; ++i)
                values.push_back (rig.fire().getMessage().getControllerValue());
        });
    }
    // All threads have to be done before their vectors are read below.
    for (auto& thread : threads)
        thread.join();

    std::vector<int> all;
    for (const auto& values : perThread)
        all.insert (all.end(), values.begin(), values.end());
    auto expected = firstValuesOfSeedOne (threadCount * drawsPerThread);
    // The order in which threads get their turn is not fixed, so both lists are sorted. Values
    // repeat by nature among 2000 draws from 128 numbers, which is why the lists are compared
    // whole and not searched for duplicates.
    std::sort (all.begin(), all.end());
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (all, expected);
}

// ---------------------------------------------------------------------------------------------

TEST (MidiEventSource, PassesItsInputOnAndKeepsThePrototype)
{
    core::Ref<MidiEventSource> chip (new MidiEventSource());
    auto input = upstream<MidiEventPin> (*chip, "input");
    auto& output = outputOf<MidiEventPin> (*chip, "output");
    ChangeCounter counter;
    output.addListener (&counter);

    // The prototype is only stored: it can be read back, but puts nothing out.
    chip->setPrototype (noteOn (60, 100));
    EXPECT_EQ (counter.count (&output), 0);
    EXPECT_EQ (chip->getPrototype().getKey(), noteOn (60, 100).getKey());

    // The first of two ways in: an event on the connected input pin. It reaches the output and can
    // also be read back with getInput().
    input->setEvent (hiResPair (7000));
    EXPECT_EQ (counter.count (&output), 1);
    EXPECT_EQ (output.getEvent().getHiResValue(), 7000);
    EXPECT_EQ (chip->getInput().getHiResValue(), 7000);

    // The second way in is a direct call, which fires the output just the same.
    chip->setInput (controller (3));
    EXPECT_EQ (counter.count (&output), 2);
    EXPECT_EQ (output.getEvent().getMessage().getControllerValue(), 3);
    // The output held a pair before. A plain event has to replace it completely, leaving no MSB of
    // the earlier one behind.
    EXPECT_EQ (output.getEvent().getPairedEvent(), nullptr);

    output.removeListener (&counter);
}
} // namespace midi
