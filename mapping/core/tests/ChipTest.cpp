/*
 * Tests how values travel between the pins of chips, and how chips register, own and release their
 * pins. Most tests build a few recording chips that share one journal, wire their pins, set a
 * value and compare the journal with the exact order of calls expected. Chips are held by
 * core::Ref, while the pins are raw pointers kept alive by the chip they are registered with.
 * Because propagation runs inside the setting call, the journal is complete as soon as setValue or
 * fire returns. The later tests cover default texts, pin lookup, release order and the shared
 * circuit lock.
 */
#include "mapping/core/Pins.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace chip_test
{
using Journal = std::vector<std::string>;

/** A chip whose inputs and outputs the test registers from outside; it writes
    "<chip>.<pin>" into the journal whenever an input propagates to it, then runs
    the reaction the test gave it. */
class RecordingChip : public mapping::Chip
{
public:
    // Keeps a reference to the journal, which therefore has to outlive the chip; the tests declare
    // it first so that it is destroyed last.
    RecordingChip (std::string chipName, Journal& journalToUse) : name (std::move (chipName)), journal (journalToUse) {}

    void inputChanged (mapping::ChipPin* pin) override
    {
        // Counting and journalling come before the reaction, so when a reaction sets further pins,
        // their entries follow the entry that caused them.
        ++calls;
        journal.push_back (name + "." + nameOf (pin));
        // An empty std::function throws when called, so a chip without a reaction just records.
        if (onInput)
            onInput (pin);
    }

    // Creates an input pin and registers it at once. The result is a borrowed pointer: the chip
    // holds the reference, so it must not be deleted and is good while the chip lives, unless a
    // Ref is taken as well.
    template <typename PinType>
    PinType* input (const juce::String& pinName, const juce::String& defaultText = {})
    {
        auto* pin = new PinType (this);
        addInputPin (pinName, pin, defaultText);
        return pin;
    }

    // The counterpart for outputs; registering an output takes no default text.
    template <typename PinType>
    PinType* output (const juce::String& pinName)
    {
        auto* pin = new PinType (this);
        addOutputPin (pinName, pin);
        return pin;
    }

    // Searches the input table by address, since inputChanged is handed a pin and not its name.
    std::string nameOf (const mapping::ChipPin* pin) const
    {
        for (auto& [pinName, registered] : getInputPins())
            if (registered == pin)
                return pinName.toStdString();
        // Reached when the pin is no longer in the table, for instance after a second pin was
        // registered under its name; the journal then shows "<chip>.?".
        return "?";
    }

    const std::string name;
    Journal& journal;
    int calls = 0;
    // Runs at the end of inputChanged. It may set pins of this same chip, in which case
    // inputChanged is entered again before the outer call returns.
    std::function<void (mapping::ChipPin*)> onInput;
};

/** A chip that forwards its logic input "in" to its logic output "out". */
class RelayChip : public RecordingChip
{
public:
    RelayChip (std::string chipName, Journal& journalToUse) : RecordingChip (std::move (chipName), journalToUse)
    {
        in = input<mapping::LogicPin> ("in");
        out = output<mapping::LogicPin> ("out");
        // Assigned after both pins exist, as the closure reads them through this. The closure is
        // stored in the chip it captures, so it cannot outlive it. The base class journals first,
        // so a relay's own entry precedes whatever its output sets off.
        onInput = [this] (mapping::ChipPin*) { out->setValue (in->getValue()); };
    }

    mapping::LogicPin* in = nullptr;
    mapping::LogicPin* out = nullptr;
};

// A listener that writes its bare name into the journal, which sets its entries apart from the
// "<chip>.<pin>" entries of chips, and then runs an optional reaction.
class RecordingListener : public mapping::ChipPinListener
{
public:
    RecordingListener (std::string listenerName, Journal& journalToUse) : name (std::move (listenerName)), journal (journalToUse) {}

    void pinChanged (mapping::ChipPin*) override
    {
        // Written before the reaction, so that a nested notification started by onChange appears
        // after the one that caused it.
        journal.push_back (name);
        if (onChange)
            onChange();
    }

    const std::string name;
    Journal& journal;
    // Lets a test change the pin or its listener list in the middle of a notification; assigning
    // nullptr turns the reaction off again.
    std::function<void()> onChange;
};

/** Writes into a journal when it is deleted. */
class WatchedLogicPin : public mapping::LogicPin
{
public:
    // Passes the owner on to the pin but does not register it; the test does that itself and so
    // chooses the table and the moment.
    WatchedLogicPin (mapping::Chip* owner, std::string pinName, Journal& journalToUse)
        : mapping::LogicPin (owner), name (std::move (pinName)), journal (journalToUse)
    {
    }

    // Runs when the last reference goes, so the journal shows both that a pin was deleted and in
    // which order.
    ~WatchedLogicPin() override { journal.push_back ("deleted " + name); }

    const std::string name;
    Journal& journal;
};

/** A relay as lean as a library chip: forwards its logic input to its output. */
class PlainRelay : public mapping::Chip
{
public:
    // Uses no journal, no names and no std::function, so that an allocation counted in a chain of
    // these comes from the propagation and not from the recording.
    PlainRelay()
    {
        in = new mapping::LogicPin (this);
        out = new mapping::LogicPin (this);
        addInputPin ("in", in, "off");
        addOutputPin ("out", out);
    }

    void inputChanged (mapping::ChipPin*) override { out->setValue (in->getValue()); }

    mapping::LogicPin* in = nullptr;
    mapping::LogicPin* out = nullptr;
};

// Counts without touching a container, since the push_back of a RecordingListener could itself
// allocate and spoil an allocation count.
class CountingListener : public mapping::ChipPinListener
{
public:
    void pinChanged (mapping::ChipPin*) override { ++calls; }
    int calls = 0;
};

/** Registers its inputs with defaults in its constructor, as library chips do; any
    call of inputChanged sets the output. */
class ChipWithDefaults : public mapping::Chip
{
public:
    ChipWithDefaults()
    {
        // All four pins are created before the first is registered, so inputChanged would find
        // valid pointers even if a registration were to call it.
        on = new mapping::LogicPin (this);
        fire = new mapping::TriggerPin (this);
        amount = new mapping::IntPin (this);
        out = new mapping::IntPin (this);
        addInputPin ("on", on, "on");
        // The text for a trigger is arbitrary; the test expects that registering with it fires
        // nothing.
        addInputPin ("fire", fire, "anything");
        addInputPin ("amount", amount, "7");
        addOutputPin ("out", out);
    }

    // Copies the amount whichever input changed. A call made too early, during construction,
    // therefore leaves two traces: the count and possibly a changed output.
    void inputChanged (mapping::ChipPin*) override
    {
        ++calls;
        out->setValue (amount->getValue());
    }

    mapping::LogicPin* on = nullptr;
    mapping::TriggerPin* fire = nullptr;
    mapping::IntPin* amount = nullptr;
    mapping::IntPin* out = nullptr;
    int calls = 0;
};

// Pins down the order in which an input is heard: its listeners as they were added, then the
// owning chip, by which time the new value is already stored.
TEST (ChipPinPropagation, InputPinTellsItsListenersBeforeItsChip)
{
    Journal journal;
    core::Ref<RecordingChip> chip (new RecordingChip ("chip", journal));
    auto* in = chip->input<mapping::LogicPin> ("in");
    RecordingListener first ("first listener", journal), second ("second listener", journal);
    in->addListener (&first);
    in->addListener (&second);

    in->setValue (true);

    EXPECT_EQ (journal, (Journal { "first listener", "second listener", "chip.in" }));
    EXPECT_TRUE (in->getValue());
    // The listeners are locals declared after the chip, so they are destroyed before it while the
    // pin still lives. Taking them off first keeps the pin from holding dangling pointers. The
    // other tests do the same.
    in->removeListener (&first);
    in->removeListener (&second);
}

TEST (ChipPinPropagation, OutputPinTellsItsListenersBeforeItsDestinations)
{
    Journal journal;
    core::Ref<RecordingChip> source (new RecordingChip ("source", journal));
    core::Ref<RecordingChip> target (new RecordingChip ("target", journal));
    auto* out = source->output<mapping::LogicPin> ("out");
    auto* in = target->input<mapping::LogicPin> ("in");
    RecordingListener listener ("listener", journal);
    out->addListener (&listener);
    ASSERT_TRUE (out->connect (in));

    // A single set crosses the wire: the output stores the value and tells its listener, then the
    // input receives its copy and calls the target chip.
    out->setValue (true);

    EXPECT_EQ (journal, (Journal { "listener", "target.in" }));
    EXPECT_TRUE (in->getValue());
    EXPECT_EQ (source->calls, 0) << "an output pin never calls its own chip";
    out->removeListener (&listener);
}

// Delivery is depth first and follows the order of the wires, which chips downstream may depend
// on.
TEST (ChipPinPropagation, DestinationsInTheOrderConnectedEachDownstreamRunCompletesFirst)
{
    Journal journal;
    core::Ref<RecordingChip> source (new RecordingChip ("source", journal));
    auto* out = source->output<mapping::LogicPin> ("out");

    std::vector<core::Ref<RelayChip>> relays;
    std::vector<core::Ref<RecordingChip>> sinks;
    // Each relay gets a sink of its own. If the source visited all relays before their outputs
    // ran, the relay entries would stand side by side in the journal instead of alternating with
    // the sinks.
    for (int i = 0; i < 6; ++i)
    {
        relays.emplace_back (new RelayChip ("relay" + std::to_string (i), journal));
        sinks.emplace_back (new RecordingChip ("sink" + std::to_string (i), journal));
        ASSERT_TRUE (relays.back()->out->connect (sinks.back()->input<mapping::LogicPin> ("in")));
    }

    // Neither the order made nor its reverse, and whatever the addresses: the order of
    // the wires decides, the same in every run.
    std::vector<int> order { 3, 0, 5, 1, 4, 2 };
    for (auto i : order)
        ASSERT_TRUE (out->connect (relays[(size_t) i]->in));
    ASSERT_FALSE (out->connect (relays[0]->in)) << "connected once";

    // A wire taken away and made again goes last.
    ASSERT_TRUE (out->disconnect (relays[5]->in));
    // The second removal finds no wire and reports false, which shows that the first one took
    // effect.
    ASSERT_FALSE (out->disconnect (relays[5]->in));
    ASSERT_TRUE (out->connect (relays[5]->in));
    // Taking 5 out of 3, 0, 5, 1, 4, 2 leaves the others in their order, 3, 0, 1, 4, 2, and the
    // new wire is appended after them.
    order = { 3, 0, 1, 4, 2, 5 };

    out->setValue (true);

    Journal expected;
    std::vector<mapping::ChipPin*> destinations;
    // Builds the depth-first sequence: relay3.in, sink3.in, relay0.in, sink0.in and so on, ending
    // with relay5.in, sink5.in.
    for (auto i : order)
    {
        expected.push_back ("relay" + std::to_string (i) + ".in");
        expected.push_back ("sink" + std::to_string (i) + ".in");
        destinations.push_back (relays[(size_t) i]->in);
    }
    EXPECT_EQ (journal, expected);
    // The list of connections is in delivery order too, so it can be compared element by element.
    EXPECT_EQ (out->getConnections(), destinations);
    for (auto* destination : destinations)
        EXPECT_TRUE (out->isConnectedTo (destination));
}

// An output pin may itself be a destination. It then stores the value and hands it on, so 17
// reaches the last input across two wires although no chip in between does anything.
TEST (ChipPinPropagation, OutputDestinationPassesTheValueOnToItsOwnConnections)
{
    Journal journal;
    core::Ref<RecordingChip> a (new RecordingChip ("a", journal));
    core::Ref<RecordingChip> b (new RecordingChip ("b", journal));
    core::Ref<RecordingChip> c (new RecordingChip ("c", journal));
    auto* first = a->output<mapping::IntPin> ("out");
    auto* relayed = b->output<mapping::IntPin> ("out");
    auto* last = c->input<mapping::IntPin> ("in");
    ASSERT_TRUE (first->connect (relayed));
    ASSERT_TRUE (relayed->connect (last));

    first->setValue (17);

    EXPECT_EQ (relayed->getValue(), 17);
    EXPECT_EQ (last->getValue(), 17);
    EXPECT_EQ (journal, (Journal { "c.in" })) << "the relaying output pin does not call its chip";
}

// One destination that cannot take a value must not end the round for those after it.
TEST (ChipPinPropagation, RefusingDestinationKeepsItsValueAndTheOthersAreStillVisited)
{
    Journal journal;
    core::Ref<RecordingChip> source (new RecordingChip ("source", journal));
    core::Ref<RecordingChip> narrow (new RecordingChip ("narrow", journal));
    core::Ref<RecordingChip> wide (new RecordingChip ("wide", journal));
    auto* out = source->output<mapping::EnumPin> ("out");
    for (auto item : { "A", "B", "C" })
        out->addItem (item);
    auto* narrowIn = narrow->input<mapping::EnumPin> ("in");
    // With the single item "A" this pin has neither an index 2 nor an item "C", so it stays at
    // index 0 and its chip is not called.
    narrowIn->addItem ("A");
    auto* wideIn = wide->input<mapping::EnumPin> ("in");
    for (auto item : { "A", "B", "C" })
        wideIn->addItem (item);
    // The refusing pin is connected first on purpose: if a refusal stopped the delivery, the wide
    // pin behind it would miss the value.
    ASSERT_TRUE (out->connect (narrowIn));
    ASSERT_TRUE (out->connect (wideIn));

    out->setIndex (2);

    EXPECT_EQ (narrowIn->getIndex(), 0);
    EXPECT_EQ (wideIn->getIndex(), 2);
    EXPECT_EQ (journal, (Journal { "wide.in" }));
}

// Setting is an event as well as a store. Three sets of the same 5 give three calls, so skipping
// equal values as an optimisation would change what chips see.
TEST (ChipPinPropagation, EverySetPropagatesAlsoWithAnUnchangedValue)
{
    Journal journal;
    core::Ref<RecordingChip> chip (new RecordingChip ("chip", journal));
    auto* in = chip->input<mapping::IntPin> ("in");

    for (int i = 0; i < 3; ++i)
        in->setValue (5);

    EXPECT_EQ (chip->calls, 3);
}

// A new wire carries just what is set after it was made. The input keeps its default 3 although
// the output already holds 9, and first follows with the 10.
TEST (ChipPinPropagation, ConnectingDoesNotTransferTheCurrentValue)
{
    Journal journal;
    core::Ref<RecordingChip> source (new RecordingChip ("source", journal));
    core::Ref<RecordingChip> target (new RecordingChip ("target", journal));
    auto* out = source->output<mapping::IntPin> ("out");
    auto* in = target->input<mapping::IntPin> ("in", "3");
    out->setValue (9);

    ASSERT_TRUE (out->connect (in));
    EXPECT_EQ (in->getValue(), 3);
    EXPECT_EQ (target->calls, 0);

    out->setValue (10);
    EXPECT_EQ (in->getValue(), 10);
    EXPECT_EQ (target->calls, 1);
}

// A pin gets its direction by being registered. Without one it stores the value and tells its
// listeners, but neither its chip nor its wires are used.
TEST (ChipPinPropagation, UnregisteredPinOnlyTellsItsListeners)
{
    Journal journal;
    core::Ref<RecordingChip> chip (new RecordingChip ("chip", journal));
    core::Ref<RecordingChip> target (new RecordingChip ("target", journal));
    // No chip table holds this pin, so the Ref here is what keeps it alive and deletes it at the
    // end.
    core::Ref<mapping::IntPin> loose (new mapping::IntPin (chip.get()));
    auto* in = target->input<mapping::IntPin> ("in");
    ASSERT_TRUE (loose->connect (in));
    RecordingListener listener ("listener", journal);
    loose->addListener (&listener);

    EXPECT_EQ (loose->getDirection(), mapping::ChipPin::Direction::none);
    loose->setValue (4);

    EXPECT_EQ (journal, (Journal { "listener" }));
    EXPECT_EQ (in->getValue(), 0);
    loose->removeListener (&listener);
}

// setInput gives the direction without a registration, which is the way to an input whose owner is
// null. Propagation has to cope with that and stop after the listeners.
TEST (ChipPinPropagation, InputPinWithoutAnOwnerChipOnlyTellsItsListeners)
{
    Journal journal;
    core::Ref<mapping::IntPin> orphan (new mapping::IntPin (nullptr));
    orphan->setInput();
    RecordingListener listener ("listener", journal);
    orphan->addListener (&listener);

    orphan->setValue (3);

    EXPECT_EQ (orphan->getValue(), 3);
    EXPECT_EQ (journal, (Journal { "listener" }));
    orphan->removeListener (&listener);
}

// A chip's reaction may set the chip's own inputs; the new call runs to its end inside the old one
// and is neither queued nor suppressed.
TEST (ChipPinPropagation, ChipSettingItsOwnInputIsCalledAgainNested)
{
    Journal journal;
    core::Ref<RecordingChip> chip (new RecordingChip ("chip", journal));
    auto* counter = chip->input<mapping::IntPin> ("counter");
    auto* done = chip->input<mapping::LogicPin> ("done");
    // The test for a value below 3 ends the recursion. Setting "done" calls this reaction once
    // more, with a pin that matches neither branch.
    chip->onInput = [&] (mapping::ChipPin* pin)
    {
        if (pin == counter && counter->getValue() < 3)
        {
            counter->setValue (counter->getValue() + 1);
            journal.push_back ("back from " + std::to_string (counter->getValue()));
        }
        else if (pin == counter)
            done->setValue (true);
    };

    counter->setValue (1);

    // Set to 1, the chip is called with 1, 2 and 3, and the last call sets "done". Both "back
    // from" entries then read 3, because the pin is read again after the nested calls have
    // finished and already holds the final value.
    EXPECT_EQ (journal, (Journal { "chip.counter", "chip.counter", "chip.counter", "chip.done", "back from 3", "back from 3" }));
}

// Guards the propagation path against heap allocations, here through eight relays and a listener
// at the far end.
TEST (ChipPinPropagation, LongChainAllocatesNothing)
{
    std::vector<core::Ref<PlainRelay>> chain;
    // All wires are made before the counting starts, because growing a connection list may
    // allocate.
    for (int i = 0; i < 8; ++i)
    {
        chain.emplace_back (new PlainRelay());
        if (i > 0)
        {
            ASSERT_TRUE (chain[(size_t) i - 1]->out->connect (chain[(size_t) i]->in));
        }
    }
    CountingListener listener;
    chain.back()->out->addListener (&listener);

    long allocations = 0;
    {
        // The counter covers just the two sets. Its result is copied out before the scope ends, so
        // that the expectations below, which may allocate themselves, come after the reading.
        const quelbrane_testing::AllocationCounter counter;
        chain.front()->in->setValue (true);
        chain.front()->in->setValue (false);
        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0);
    // One notification for each of the two sets shows that the values really ran through the whole
    // chain, without which a count of zero would prove little.
    EXPECT_EQ (listener.calls, 2);
    EXPECT_FALSE (chain.back()->out->getValue());
    chain.back()->out->removeListener (&listener);
}

// A pin appears at most once in a connection list. With a duplicate entry a single fire would call
// the target chip twice.
TEST (ChipPinConnections, SameDestinationTwiceIsRefusedAndDeliveredOnce)
{
    Journal journal;
    core::Ref<RecordingChip> source (new RecordingChip ("source", journal));
    core::Ref<RecordingChip> target (new RecordingChip ("target", journal));
    auto* out = source->output<mapping::TriggerPin> ("out");
    auto* in = target->input<mapping::TriggerPin> ("in");

    EXPECT_TRUE (out->connect (in));
    EXPECT_FALSE (out->connect (in));
    EXPECT_EQ (out->getConnections().size(), 1u);

    out->fire();
    EXPECT_EQ (target->calls, 1);
}

// Null is answered with false by both connect and disconnect, and no empty entry is left in the
// list for a later propagation to stumble over.
TEST (ChipPinConnections, NullDestinationIsRefused)
{
    Journal journal;
    core::Ref<RecordingChip> source (new RecordingChip ("source", journal));
    auto* out = source->output<mapping::TriggerPin> ("out");

    EXPECT_FALSE (out->connect (nullptr));
    EXPECT_TRUE (out->getConnections().empty());
    EXPECT_FALSE (out->disconnect (nullptr));
}

// The result false means that no wire was removed. The existing wire must survive the attempt,
// which is checked both in the list and by a delivered value.
TEST (ChipPinConnections, DisconnectingAPinThatIsNotConnectedChangesNothing)
{
    Journal journal;
    core::Ref<RecordingChip> source (new RecordingChip ("source", journal));
    core::Ref<RecordingChip> kept (new RecordingChip ("kept", journal));
    core::Ref<RecordingChip> stranger (new RecordingChip ("stranger", journal));
    auto* out = source->output<mapping::IntPin> ("out");
    auto* keptIn = kept->input<mapping::IntPin> ("in");
    auto* strangerIn = stranger->input<mapping::IntPin> ("in");
    ASSERT_TRUE (out->connect (keptIn));

    EXPECT_FALSE (out->disconnect (strangerIn));
    EXPECT_EQ (out->getConnections(), (std::vector<mapping::ChipPin*> { keptIn }));

    out->setValue (2);
    EXPECT_EQ (keptIn->getValue(), 2);
    EXPECT_EQ (stranger->calls, 0);
}

// Removing the first wire stops delivery to that pin alone: it keeps its initial 0, while the
// second pin still receives the 8.
TEST (ChipPinConnections, DisconnectedDestinationHearsNothingMore)
{
    Journal journal;
    core::Ref<RecordingChip> source (new RecordingChip ("source", journal));
    core::Ref<RecordingChip> first (new RecordingChip ("first", journal));
    core::Ref<RecordingChip> second (new RecordingChip ("second", journal));
    auto* out = source->output<mapping::IntPin> ("out");
    auto* firstIn = first->input<mapping::IntPin> ("in");
    auto* secondIn = second->input<mapping::IntPin> ("in");
    ASSERT_TRUE (out->connect (firstIn));
    ASSERT_TRUE (out->connect (secondIn));

    EXPECT_TRUE (out->disconnect (firstIn));
    EXPECT_FALSE (out->isConnectedTo (firstIn));
    EXPECT_TRUE (out->isConnectedTo (secondIn));
    out->setValue (8);

    EXPECT_EQ (firstIn->getValue(), 0);
    EXPECT_EQ (secondIn->getValue(), 8);
    EXPECT_EQ (journal, (Journal { "second.in" }));
    EXPECT_TRUE (out->connect (firstIn)) << "a disconnected destination may be connected again";
}

// Whether two pins fit is decided by their class. An integer output is refused by a floating-point
// input although the number could be converted, whereas integer to integer is accepted even
// between two outputs.
TEST (ChipPinConnections, UnsuitableClassIsRefusedWhateverTheDirections)
{
    Journal journal;
    core::Ref<RecordingChip> source (new RecordingChip ("source", journal));
    core::Ref<RecordingChip> target (new RecordingChip ("target", journal));
    auto* out = source->output<mapping::IntPin> ("out");
    auto* doubleIn = target->input<mapping::DoublePin> ("double");
    auto* otherOut = target->output<mapping::IntPin> ("out");

    EXPECT_FALSE (out->connect (doubleIn));
    EXPECT_TRUE (out->connect (otherOut)) << "directions play no part in connecting";
    EXPECT_EQ (out->getConnections(), (std::vector<mapping::ChipPin*> { otherOut }));
}

// Disabling silences a pin but does not freeze it, so the value may change unheard.
TEST (ChipPinEnabling, DisabledInputStoresButTellsNobody)
{
    Journal journal;
    core::Ref<RecordingChip> chip (new RecordingChip ("chip", journal));
    auto* in = chip->input<mapping::IntPin> ("in");
    RecordingListener listener ("listener", journal);
    in->addListener (&listener);

    in->setEnabled (false);
    EXPECT_FALSE (in->isEnabled());
    in->setValue (12);
    // Reports true because the text was accepted, although nobody is told about it.
    EXPECT_TRUE (in->setFromString ("13", true));

    EXPECT_EQ (in->getValue(), 13);
    EXPECT_TRUE (journal.empty());

    in->setEnabled (true);
    in->setValue (14);
    // Just one listener entry and one chip entry, both for the 14: enabling the pin does not make
    // up for the values 12 and 13 set while it was silent.
    EXPECT_EQ (journal, (Journal { "listener", "chip.in" }));
    in->removeListener (&listener);
}

// Disabling an output cuts off its listeners and its wires together, so the target keeps 0.0 while
// the output holds 0.5. Both are exact in binary, so comparing with EXPECT_EQ is sound.
TEST (ChipPinEnabling, DisabledOutputPassesNothingOn)
{
    Journal journal;
    core::Ref<RecordingChip> source (new RecordingChip ("source", journal));
    core::Ref<RecordingChip> target (new RecordingChip ("target", journal));
    auto* out = source->output<mapping::DoublePin> ("out");
    auto* in = target->input<mapping::DoublePin> ("in");
    ASSERT_TRUE (out->connect (in));
    RecordingListener listener ("listener", journal);
    out->addListener (&listener);

    out->setEnabled (false);
    out->setValue (0.5);

    EXPECT_EQ (out->getValue(), 0.5);
    EXPECT_EQ (in->getValue(), 0.0);
    EXPECT_TRUE (journal.empty());
    out->removeListener (&listener);
}

// Here the destination is disabled, not the source. The wire still copies the 0.25 into it, but
// its chip hears nothing, and the next destination is served as usual.
TEST (ChipPinEnabling, DisabledDestinationStoresTheCopyWithoutCallingItsChip)
{
    Journal journal;
    core::Ref<RecordingChip> source (new RecordingChip ("source", journal));
    core::Ref<RecordingChip> target (new RecordingChip ("target", journal));
    core::Ref<RecordingChip> after (new RecordingChip ("after", journal));
    auto* out = source->output<mapping::NormalPin> ("out");
    auto* silenced = target->input<mapping::NormalPin> ("in");
    auto* other = after->input<mapping::NormalPin> ("in");
    ASSERT_TRUE (out->connect (silenced));
    ASSERT_TRUE (out->connect (other));

    silenced->setEnabled (false);
    out->setValue (0.25);

    EXPECT_EQ (silenced->getValue(), 0.25);
    EXPECT_EQ (other->getValue(), 0.25);
    EXPECT_EQ (journal, (Journal { "after.in" }));
}

// The listener list may grow while it is being walked. An addition takes effect with the next
// change, so the first journal has no "late" although it was added before the chip was called.
TEST (ChipPinListeners, ListenerAddedDuringANotificationIsFirstCalledOnTheNextChange)
{
    Journal journal;
    core::Ref<RecordingChip> chip (new RecordingChip ("chip", journal));
    auto* in = chip->input<mapping::IntPin> ("in");
    RecordingListener adder ("adder", journal), late ("late", journal);
    adder.onChange = [&] { in->addListener (&late); };
    in->addListener (&adder);

    in->setValue (1);
    EXPECT_EQ (journal, (Journal { "adder", "chip.in" }));

    journal.clear();
    // The reaction has done its work; without it the second set shows plain delivery to both
    // listeners in the order added.
    adder.onChange = nullptr;
    in->setValue (2);
    EXPECT_EQ (journal, (Journal { "adder", "late", "chip.in" }));
    in->removeListener (&adder);
    in->removeListener (&late);
}

// A listener may be destroyed right after its removal, so a notification still under way must not
// reach it.
TEST (ChipPinListeners, ListenerRemovedDuringANotificationIsNotCalledAgainEvenLaterInIt)
{
    Journal journal;
    core::Ref<RecordingChip> chip (new RecordingChip ("chip", journal));
    auto* in = chip->input<mapping::IntPin> ("in");
    RecordingListener remover ("remover", journal), removed ("removed", journal);
    in->addListener (&remover);
    in->addListener (&removed);

    // The remover takes the second listener away and sets the pin again: neither the
    // nested notification nor the rest of the outer one reaches the removed listener.
    remover.onChange = [&]
    {
        // Runs in the outer and again in the nested notification; the second time the listener is
        // already gone, and the removal must put up with that.
        in->removeListener (&removed);
        // The value check limits the nesting to one level: 1 leads to a set of 2, and 2 leads to
        // nothing further.
        if (in->getValue() == 1)
            in->setValue (2);
    };
    in->setValue (1);

    // The first "remover" belongs to the set of 1, the second to the nested set of 2. The first
    // "chip.in" ends the nested run, the second the outer one.
    EXPECT_EQ (journal, (Journal { "remover", "remover", "chip.in", "chip.in" }));

    journal.clear();
    remover.onChange = nullptr;
    in->setValue (3);
    EXPECT_EQ (journal, (Journal { "remover", "chip.in" }));
    in->removeListener (&remover);
}

// Additions become active when the outermost notification ends. Admitting them at the end of the
// nested one would let the outer walk, still under way, call the new listener.
TEST (ChipPinListeners, AdditionMadeInANestedNotificationWaitsForTheOutermostToEnd)
{
    Journal journal;
    core::Ref<RecordingChip> chip (new RecordingChip ("chip", journal));
    auto* in = chip->input<mapping::IntPin> ("in");
    RecordingListener nester ("nester", journal), late ("late", journal);
    nester.onChange = [&]
    {
        // The set of 1 makes the nested set of 2, and the listener is added during that inner
        // notification.
        if (in->getValue() == 1)
            in->setValue (2);
        else
            in->addListener (&late);
    };
    in->addListener (&nester);

    in->setValue (1);
    // Looks for "late" alone, as the order of the other entries is the subject of the tests above.
    EXPECT_EQ (std::count (journal.begin(), journal.end(), "late"), 0);

    journal.clear();
    nester.onChange = nullptr;
    in->setValue (3);
    EXPECT_EQ (journal, (Journal { "nester", "late", "chip.in" }));
    in->removeListener (&nester);
    in->removeListener (&late);
}

// Adding is idempotent, so a single removal is enough however often a listener was added.
TEST (ChipPinListeners, ListenerAddedTwiceIsCalledOnce)
{
    Journal journal;
    core::Ref<RecordingChip> chip (new RecordingChip ("chip", journal));
    auto* out = chip->output<mapping::TriggerPin> ("out");
    RecordingListener listener ("listener", journal);
    out->addListener (&listener);
    out->addListener (&listener);

    out->fire();
    EXPECT_EQ (journal, (Journal { "listener" }));

    out->removeListener (&listener);
    out->fire();
    // The size is still 1 after the second fire, so no hidden second entry was left behind by the
    // double addition.
    EXPECT_EQ (journal.size(), 1u);
}

// Registering stores the default quietly. A chip can thus register inputs in its constructor
// without running its own logic half built.
TEST (ChipRegistration, DefaultTextIsStoredWithoutAnyoneHearingIt)
{
    Journal journal;
    core::Ref<RecordingChip> chip (new RecordingChip ("chip", journal));
    core::Ref<RecordingChip> target (new RecordingChip ("target", journal));
    auto* pin = new mapping::IntPin (chip.get());
    auto* in = target->input<mapping::IntPin> ("in");
    // The wire and the listener are attached before the registration, so any propagation of the
    // default 42 would be seen at the target, in the journal or in the call count.
    ASSERT_TRUE (pin->connect (in));
    RecordingListener listener ("listener", journal);
    pin->addListener (&listener);

    chip->addInputPin ("value", pin, "42");

    EXPECT_EQ (pin->getValue(), 42);
    EXPECT_TRUE (pin->isInput());
    // Storing quietly must not leave the pin disabled; the set of 43 below confirms that it is
    // heard normally again.
    EXPECT_TRUE (pin->isEnabled());
    EXPECT_EQ (chip->calls, 0);
    EXPECT_EQ (in->getValue(), 0);
    EXPECT_TRUE (journal.empty());

    pin->setValue (43);
    EXPECT_EQ (journal, (Journal { "listener", "chip.value" }));
    pin->removeListener (&listener);
}

// Applies the rule for quiet defaults to a chip that registers everything in its own constructor,
// where a call would already reach its inputChanged.
TEST (ChipRegistration, ConstructorRegisteringDefaultsNeverCallsInputChanged)
{
    core::Ref<ChipWithDefaults> chip (new ChipWithDefaults());

    EXPECT_TRUE (chip->on->getValue());
    EXPECT_EQ (chip->amount->getValue(), 7);
    EXPECT_EQ (chip->calls, 0);
    EXPECT_EQ (chip->out->getValue(), 0) << "construction sets no output";
    EXPECT_TRUE (chip->on->isEnabled());
    EXPECT_TRUE (chip->fire->isEnabled());

    // A first real event brings the stored default into play: the chip reads the 7 and writes it
    // to the output, which was still 0.
    chip->fire->fire();
    EXPECT_EQ (chip->calls, 1);
    EXPECT_EQ (chip->out->getValue(), 7);
}

// One default text that a kind of pin cannot accept, with the text the pin is expected to show
// afterwards.
struct RefusedDefaultCase
{
    const char* label;
    // Makes a pin for the given chip without registering it, so that the test itself performs the
    // registration under examination.
    std::function<mapping::ChipPin*(mapping::Chip*)> create;
    juce::String defaultText;
    juce::String initialText;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo (const RefusedDefaultCase& testCase, std::ostream* stream) { *stream << testCase.label; }

class ChipRefusedDefault : public ::testing::TestWithParam<RefusedDefaultCase>
{
};

// A refused default is no error of registration: the pin keeps its initial value, yet it is
// enabled, found under its name and heard by nobody.
TEST_P (ChipRefusedDefault, LeavesThePinsInitialValue)
{
    Journal journal;
    core::Ref<RecordingChip> chip (new RecordingChip ("chip", journal));
    auto* pin = GetParam().create (chip.get());

    chip->addInputPin ("in", pin, GetParam().defaultText);

    // Compares by text so that one test body serves pins of different value types.
    EXPECT_EQ (mapping::pinText (*pin), GetParam().initialText);
    EXPECT_TRUE (pin->isEnabled());
    EXPECT_EQ (chip->getInputPin ("in"), pin);
    EXPECT_EQ (chip->calls, 0);
}

// Each instantiation is an ordinary function with the signature that RefusedDefaultCase::create
// expects.
template <typename PinType>
mapping::ChipPin* makePin (mapping::Chip* chip)
{
    return new PinType (chip);
}

// The items have to be there before the registration, when the default is looked up among them.
// Adding "first" to the empty pin selects it, which makes it the initial value.
mapping::ChipPin* makeEnumWithItems (mapping::Chip* chip)
{
    auto* pin = new mapping::EnumPin (chip);
    pin->addItem ("first");
    pin->addItem ("second");
    return pin;
}

// Several texts miss a valid form by little: wrong case, a value outside the range, one number of
// a pair, a list without brackets. Out-of-range integers must be refused and not wrapped, as 300
// would become 44 in an unsigned char. The labels double as test names, so they must be unique and
// contain neither spaces nor punctuation.
INSTANTIATE_TEST_SUITE_P (Cases, ChipRefusedDefault,
    ::testing::Values (RefusedDefaultCase { "LogicUpperCase", makePin<mapping::LogicPin>, "ON", "off" },
        RefusedDefaultCase { "NormalAboveOne", makePin<mapping::NormalPin>, "2", "0" },
        RefusedDefaultCase { "PolarBelowMinusOne", makePin<mapping::PolarPin>, "-1.5", "0" },
        RefusedDefaultCase { "UnsignedCharTooLarge", makePin<mapping::UnsignedCharPin>, "300", "0" },
        RefusedDefaultCase { "UnsignedShortNegative", makePin<mapping::UnsignedShortPin>, "-1", "0" },
        RefusedDefaultCase { "PairWithoutSecond", makePin<mapping::Int2Pin>, "3", "0 0" },
        RefusedDefaultCase { "ArrayWithoutBracket", makePin<mapping::IntArrayPin>, "1, 2", "[]" },
        RefusedDefaultCase { "EnumUnknownItem", makeEnumWithItems, "third", "first" }),
    [] (const auto& info) { return std::string (info.param.label); });

// A new pin knows its owner from the constructor but has no direction until one of the two tables
// takes it.
TEST (ChipRegistration, DirectionsFollowTheTable)
{
    Journal journal;
    core::Ref<RecordingChip> chip (new RecordingChip ("chip", journal));
    auto* pin = new mapping::LogicPin (chip.get());
    EXPECT_EQ (pin->getDirection(), mapping::ChipPin::Direction::none);
    EXPECT_EQ (pin->getOwner(), chip.get());

    chip->addOutputPin ("out", pin);
    EXPECT_TRUE (pin->isOutput());
    EXPECT_FALSE (pin->isInput());
    EXPECT_EQ (chip->getOutputPin ("out"), pin);
    EXPECT_EQ (chip->getInputPin ("out"), nullptr) << "the two tables are separate";
}

// What an output holds before its chip sets it comes from the pin itself, not from a text.
TEST (ChipRegistration, OutputPinGetsNoDefault)
{
    Journal journal;
    core::Ref<RecordingChip> chip (new RecordingChip ("chip", journal));
    auto* out = chip->output<mapping::EnumPin> ("out");
    out->addItem ("x");
    auto* logic = chip->output<mapping::LogicPin> ("logic");

    EXPECT_EQ (out->getIndex(), 0) << "the first item added selects itself";
    EXPECT_FALSE (logic->getValue());
}

// Registering a name again replaces the table entry but not the ownership: the chip still holds
// its one reference to the older pin, so pointers to it stay valid.
TEST (ChipRegistration, SecondPinUnderOneNameIsFoundAndTheFirstStaysAlive)
{
    Journal journal;
    core::Ref<RecordingChip> chip (new RecordingChip ("chip", journal));
    auto* older = new WatchedLogicPin (chip.get(), "older", journal);
    auto* newer = new WatchedLogicPin (chip.get(), "newer", journal);

    chip->addInputPin ("in", older, "on");
    chip->addInputPin ("in", newer, "off");

    EXPECT_EQ (chip->getInputPin ("in"), newer);
    EXPECT_EQ (chip->getInputPins().size(), 1u);
    EXPECT_EQ (older->getReferenceCount(), 1);
    EXPECT_TRUE (older->getValue());
    // A set on the hidden pin still reaches the chip. Its journal entry reads "chip.?", since
    // nameOf no longer finds the pin in the table.
    older->setValue (false);
    EXPECT_EQ (chip->calls, 1) << "the hidden pin still belongs to its chip";

    chip = nullptr;
    std::sort (journal.begin(), journal.end());
    // Counts the deletions instead of comparing the whole journal, which leaves the order of the
    // two open. One entry each means neither a leak nor a double release.
    EXPECT_EQ (std::count (journal.begin(), journal.end(), "deleted older"), 1);
    EXPECT_EQ (std::count (journal.begin(), journal.end(), "deleted newer"), 1);
}

// A failed lookup gives null, which callers have to check. An input name is not found among the
// outputs, nor the other way round.
TEST (ChipRegistration, LookupOfEmptyOrUnknownNamesGivesNull)
{
    Journal journal;
    core::Ref<RecordingChip> chip (new RecordingChip ("chip", journal));
    chip->input<mapping::LogicPin> ("in");
    chip->output<mapping::LogicPin> ("out");

    EXPECT_EQ (chip->getInputPin (""), nullptr);
    EXPECT_EQ (chip->getOutputPin (""), nullptr);
    EXPECT_EQ (chip->getInputPin ("In"), nullptr) << "names are case-sensitive";
    EXPECT_EQ (chip->getInputPin ("missing"), nullptr);
    EXPECT_EQ (chip->getOutputPin ("in"), nullptr);
}

// The empty name occupies a place in the table, and the chip owns the pin as usual, but a lookup
// with an empty name gives null even then.
TEST (ChipRegistration, EmptyNameRegistersButIsNeverFound)
{
    Journal journal;
    core::Ref<RecordingChip> chip (new RecordingChip ("chip", journal));
    auto* pin = chip->input<mapping::LogicPin> ("");

    EXPECT_EQ (chip->getInputPin (""), nullptr);
    EXPECT_EQ (chip->getInputPins().size(), 1u);
    EXPECT_EQ (pin->getReferenceCount(), 1);
}

TEST (ChipRegistration, TablesIterateInCodePointOrder)
{
    Journal journal;
    core::Ref<RecordingChip> chip (new RecordingChip ("chip", journal));
    // The bytes C3 A4 are the UTF-8 form of U+00E4, hence fromUTF8; the plain char constructor of
    // juce::String is meant for ASCII.
    for (auto name : { "b", "a", "B", "\xc3\xa4", "A", "ab" })
        chip->input<mapping::LogicPin> (juce::String::fromUTF8 (name));
    for (auto name : { "output", "Output" })
        chip->output<mapping::LogicPin> (name);

    juce::StringArray inputNames, outputNames;
    for (auto& [name, pin] : chip->getInputPins())
    {
        inputNames.add (name);
        // The name taken from the table has to lead back to the same pin, the non-ASCII one
        // included.
        EXPECT_EQ (chip->getInputPin (name), pin);
    }
    for (auto& [name, pin] : chip->getOutputPins())
        outputNames.add (name);

    // Capitals come first (A is 65, B is 66), then a (97) before its extension ab, then b (98),
    // and U+00E4 (228) last. An alphabetical order by language would put it next to a.
    EXPECT_EQ (inputNames, juce::StringArray ("A", "B", "a", "ab", "b", juce::String::fromUTF8 ("\xc3\xa4")));
    EXPECT_EQ (outputNames, juce::StringArray ("Output", "output"));
}

// Chip teardown has a fixed order, made visible by pins that journal their deletion.
TEST (ChipRegistration, DestructionReleasesOutputsBeforeInputs)
{
    Journal journal;
    core::Ref<RecordingChip> chip (new RecordingChip ("chip", journal));
    chip->addInputPin ("in", new WatchedLogicPin (chip.get(), "input", journal), {});
    chip->addOutputPin ("out", new WatchedLogicPin (chip.get(), "output", journal));

    // Drops the only reference to the chip; both pins are then held by nothing but its tables and
    // go with it.
    chip = nullptr;

    EXPECT_EQ (journal, (Journal { "deleted output", "deleted input" }));
}

// The chip gives up its reference and does not delete the pin outright, so code that holds a Ref
// may go on using the pin.
TEST (ChipRegistration, PinHeldElsewhereOutlivesItsChip)
{
    Journal journal;
    core::Ref<RecordingChip> chip (new RecordingChip ("chip", journal));
    auto* pin = new WatchedLogicPin (chip.get(), "kept", journal);
    chip->addOutputPin ("out", pin);
    core::Ref<mapping::ChipPin> holder (pin);

    chip = nullptr;
    EXPECT_TRUE (journal.empty());
    // The holder's reference is the one left, and it is also what makes reading through the raw
    // pointer valid here.
    EXPECT_EQ (pin->getReferenceCount(), 1);

    holder = nullptr;
    EXPECT_EQ (journal, (Journal { "deleted kept" }));
}

// Without wires or listeners a set comes down to storing. The last round has i = 999, and 999 *
// 0.5 is exactly 499.5.
TEST (ChipRegistration, UnconnectedOutputOnlyStoresHoweverOftenItIsSet)
{
    Journal journal;
    core::Ref<RecordingChip> chip (new RecordingChip ("chip", journal));
    auto* out = chip->output<mapping::DoublePin> ("out");

    for (int i = 0; i < 1000; ++i)
        out->setValue (i * 0.5);

    EXPECT_EQ (out->getValue(), 499.5);
    EXPECT_EQ (chip->calls, 0);
    EXPECT_TRUE (journal.empty());
}

// Chips of one circuit are put under one lock by handing each of them the same object; before that
// each chip has a separate one.
TEST (ChipCircuitLock, EveryChipStartsWithItsOwnLockUntilOneIsShared)
{
    Journal journal;
    core::Ref<RecordingChip> a (new RecordingChip ("a", journal));
    core::Ref<RecordingChip> b (new RecordingChip ("b", journal));
    EXPECT_NE (&a->getCircuitLock(), &b->getCircuitLock());

    core::Ref<mapping::CircuitLock> shared (new mapping::CircuitLock());
    a->setCircuitLock (shared);
    b->setCircuitLock (shared);
    EXPECT_EQ (&a->getCircuitLock(), shared.get());
    EXPECT_EQ (&b->getCircuitLock(), shared.get());

    // Null is ignored and the current lock stays, so getCircuitLock can return a reference.
    b->setCircuitLock (nullptr);
    EXPECT_EQ (&b->getCircuitLock(), shared.get()) << "a chip never goes without a lock";

    const mapping::CircuitLock::ScopedLockType outer (a->getCircuitLock());
    // Tries the same lock through the other chip while the outer guard holds it on this thread. A
    // lock that was not re-entrant would fail the try, and a chip calling into its neighbour would
    // then block itself.
    const mapping::CircuitLock::ScopedTryLockType inner (b->getCircuitLock());
    EXPECT_TRUE (inner.isLocked()) << "the lock is re-entrant on the thread that holds it";
}
} // namespace chip_test
