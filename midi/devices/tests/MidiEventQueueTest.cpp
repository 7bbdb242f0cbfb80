/*
 * Plays messages on a fake device and follows them through the routing of the MIDI inputs into the
 * queue, out of its event pin and into the fixture's input set, whose commands are compared as
 * text. The tests change the device name, enabling and hi-res pins and read the fake device's open
 * and start counts to see when the queue starts or stops it. The remote device "PLOV" takes
 * another path, on which the queue listens to a module instead of opening an input. Modifier
 * changes reach the queue by modifierChanged(), and its decorator decides which condition an event
 * carries into the set.
 */
#include "midi/devices/MidiEventQueue.h"

#include "midi/devices/MidiInputs.h"
#include "midi/devices/tests/FakeMidiDevices.h"
#include "midi/devices/tests/MidiMappingTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace midi_mapping_testing
{
namespace queue_tests
{
/** A remote-device module whose tablet the test plays. */
class PlayedModule final : public plov::Module
{
public:
    void sendMidiBuffer (const juce::MidiBuffer&) override {}
    // Plays the part of the tablet: whoever listens to the module gets the message, which is how
    // the queue hears the remote device.
    void play (const juce::MidiMessage& message) { deliverMidi (message); }
};

/** Counts what the queue puts on "output". */
struct OutputCounter final : mapping::ChipPinListener
{
    void pinChanged (mapping::ChipPin*) override { ++count; }
    int count = 0;
};

/** The condition of the fixture's Shift channel held. */
uint32_t shiftHeld()
{
    control::ModifierCondition condition;
    // A refusal by the channel layout shows up here, not later as a mapping that silently fails to
    // match.
    EXPECT_TRUE (condition.setLogic (1, true));
    return condition.getWord();
}

juce::MidiMessage cc (int number, int value) { return juce::MidiMessage::controllerEvent (1, number, value); }

/** A queue routed through the MIDI inputs, with the fake device "Pads" plugged and
    tracked, delivering into the fixture's input set, where CC 7 drives fader A. */
class MidiEventQueueTest : public MidiMappingTest
{
protected:
    void SetUp() override
    {
        // Shift (channel 1) is the one channel that takes part in conditions.
        for (int n = 1; n <= 10; ++n)
            control::setModifierChannelType (n, control::ModifierChannelType::None);
        control::setModifierChannelType (1, control::ModifierChannelType::Logic);
        MidiMappingTest::SetUp();
        // Drops routing left by an earlier test. The provider member is already installed when
        // SetUp() runs, so the instance created below works on the fake devices.
        midi::MidiInputs::deleteInstance();
        devices.plugInput ("Pads");
        midi::MidiInputs::getInstance().updateRouting();
        // Runs what the routing update posted, so that "Pads" is tracked before a test names it.
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

        queue = new midi::MidiEventQueue();
        // Queue and input set share one circuit lock, as an event runs straight from the one into
        // the other.
        queue->setCircuitLock (set->getCircuitLockRef());
        queue->getEventOutputPin()->connect (set->getInputPin());
        queue->getEventOutputPin()->addListener (&outputs);
        add (faderA, { controller (1, 7, 0) });
    }

    void TearDown() override
    {
        // A test may have unhooked and released the queue itself, as the one for posted events
        // does.
        if (queue != nullptr)
        {
            // The pins belong to the queue, so listener and connection come off before the
            // reference is dropped.
            queue->getEventOutputPin()->removeListener (&outputs);
            queue->getEventOutputPin()->disconnect (set->getInputPin());
        }
        queue = nullptr;
        // Deleted while the fake provider is still installed; the fixture's members are destroyed
        // only after TearDown().
        midi::MidiInputs::deleteInstance();
        MidiMappingTest::TearDown();
        // Channel 1 is the one channel SetUp() gave a type, so clearing it empties the layout
        // again.
        control::setModifierChannelType (1, control::ModifierChannelType::None);
    }

    /** The last command sent; forgets them all. */
    juce::String lastSent()
    {
        // The first half of a hi-res pair may send a command of its own. Taking the whole list
        // leaves nothing of it for the next check.
        const auto sent = takeSent();
        return sent.isEmpty() ? juce::String() : sent[sent.size() - 1];
    }

    /** Fader A set from a 14-bit pair, as the fader preset sends it. */
    static juce::String fourteenBitCommand (int msb, int lsb)
    {
        control::ControlCommand command (faderA);
        // The largest pair is 127 * 128 + 127 = 16383, so the quotient runs from 0 to 1; 64 and 32
        // give 8224 / 16383, about 0.502. The division is done in float and widened afterwards,
        // because commands are compared as text and a division in double could print other digits.
        command.setAction (control::ControlAction (control::ControlAction::SetNormal,
                                                   ControlValue::normal ((double) ((float) (msb * 128 + lsb) / 16383.0f))));
        return command.toString();
    }

    void setDevice (const juce::String& name) { queue->getDeviceNamePin()->setValue (name); }
    void setEnabled (bool on) { queue->getEnablingInputPin()->setValue (on); }

    midi::testing::FakeMidiDevices devices;
    // Built from devices, so it must be declared after it; members are destroyed in reverse order,
    // which removes the provider first.
    midi::MidiDeviceProvider::ScopedProvider provider { devices };
    core::Ref<midi::MidiEventQueue> queue;
    OutputCounter outputs;
};

TEST_F (MidiEventQueueTest, OffersItsPinsWithTheirDefaults)
{
    // The state before a test touches a pin: enabled, without hi-res pairing and unplugged.
    const struct
    {
        const char* name;
        bool input;
        const char* text;
    } pins[] = {
        { "midiInput", true, "" }, { "enablingInput", true, "on" }, { "hiResPin", true, "off" }, { "plugState", false, "off" },
    };
    for (const auto& p : pins)
    {
        auto* pin = p.input ? queue->getInputPin (p.name) : queue->getOutputPin (p.name);
        ASSERT_NE (pin, nullptr) << p.name;
        juce::String text;
        ASSERT_TRUE (pin->toString (text)) << p.name;
        EXPECT_EQ (text, p.text) << p.name;
    }
    EXPECT_EQ (queue->getOutputPin ("output"), queue->getEventOutputPin());
    EXPECT_FALSE (queue->isPlugged());
    EXPECT_EQ (queue->getOpenedInput(), nullptr);
}

TEST_F (MidiEventQueueTest, AnEventOfTheDeviceRunsThroughTheSetToACommand)
{
    setDevice ("Pads");
    EXPECT_TRUE (queue->isPlugged());
    EXPECT_EQ (devices.openInputCount ("Pads"), 1);
    ASSERT_NE (queue->getOpenedInput(), nullptr);

    // Nothing is flushed between playing and checking: the command has to be there when play()
    // returns.
    ASSERT_TRUE (devices.play ("Pads", cc (7, 64)));
    EXPECT_EQ (takeSent(), juce::StringArray (normalCommand (faderA, 64)));
}

TEST_F (MidiEventQueueTest, EnablingOffDropsEventsAndStopsTheDeviceAndOnStartsItAgain)
{
    setDevice ("Pads");
    // Later starts are counted from here, so the test does not depend on how many starts choosing
    // the device takes.
    const int starts = devices.startCount ("Pads");

    setEnabled (false);
    EXPECT_EQ (devices.openInputCount ("Pads"), 0) << "stopped";
    EXPECT_FALSE (devices.play ("Pads", cc (7, 10)));
    // An event the routing still had under way when the device stopped goes nowhere.
    queue->midiEventReceived (nullptr, controller (1, 7, 10));
    EXPECT_TRUE (takeSent().isEmpty());
    // Counting at the output pin shows that the queue itself dropped the event, not that the set
    // ignored it.
    EXPECT_EQ (outputs.count, 0);
    EXPECT_EQ (queue->getOpenedInput(), nullptr);
    // Being plugged means that the device is present, not that it is open, so disabling leaves it
    // on.
    EXPECT_TRUE (queue->isPlugged());

    setEnabled (true);
    EXPECT_EQ (devices.startCount ("Pads"), starts + 1);
    ASSERT_TRUE (devices.play ("Pads", cc (7, 20)));
    EXPECT_EQ (takeSent(), juce::StringArray (normalCommand (faderA, 20)));
}

TEST_F (MidiEventQueueTest, HiResRestartsTheDeviceWithPairing)
{
    setDevice ("Pads");
    // Joins CC 7 as the high half and CC 39 as the low half on channel 1; MIDI puts the low half
    // 32 numbers above the high one. The pair has no effect until the device runs with hi-res on.
    queue->getOpenedInput()->addPair (1, 7, 39, false);
    const int starts = devices.startCount ("Pads");

    ASSERT_TRUE (devices.play ("Pads", cc (7, 64)));
    ASSERT_TRUE (devices.play ("Pads", cc (39, 32)));
    EXPECT_EQ (takeSent(), juce::StringArray (normalCommand (faderA, 64))) << "CC 39 is no event of fader A without pairing";

    // The change costs exactly one restart, and the pair added before must survive it.
    queue->getHiResPin()->setValue (true);
    EXPECT_EQ (devices.startCount ("Pads"), starts + 1);
    ASSERT_TRUE (devices.play ("Pads", cc (7, 64)));
    ASSERT_TRUE (devices.play ("Pads", cc (39, 32)));
    EXPECT_EQ (lastSent(), fourteenBitCommand (64, 32));
}

TEST_F (MidiEventQueueTest, AnAbsentDeviceLeavesThePlugOffAndKeepsTheName)
{
    setDevice ("Nowhere");
    EXPECT_FALSE (queue->isPlugged());
    EXPECT_EQ (queue->getDeviceNamePin()->getValue(), "Nowhere");

    // The inputs do not know the device: starting and stopping it changes nothing.
    for (const bool on : { false, true, false, true })
    {
        // Going through off and on twice runs the starting and stopping of both pins with no
        // device behind the name.
        setEnabled (on);
        queue->getHiResPin()->setValue (on);
        EXPECT_FALSE (queue->isPlugged());
        EXPECT_EQ (queue->getOpenedInput(), nullptr);
    }
    // An unknown name must not fall back on a device that happens to be present.
    EXPECT_EQ (devices.openInputCount ("Pads"), 0);
    EXPECT_EQ (devices.startCount ("Pads"), 0);

    setDevice ("Pads");
    EXPECT_TRUE (queue->isPlugged());
    // The fake device is still there; the call alone takes the plug state off.
    queue->setUnplugged();
    EXPECT_FALSE (queue->isPlugged());
}

TEST_F (MidiEventQueueTest, TheRemoteDeviceIsPluggedAtOnceAndHeardOnlyWhileEnabled)
{
    PlayedModule module;
    // Declared after the module, so it is uninstalled before the module is destroyed.
    const plov::Module::ScopedModule installed (module);

    setDevice ("PLOV");
    EXPECT_TRUE (queue->isPlugged()) << "no tablet is connected";
    EXPECT_TRUE (module.hasListener (queue.get()));
    // The remote device is not opened through the MIDI inputs. The queue joins the module as a
    // listener, and there is no input to return.
    EXPECT_EQ (queue->getOpenedInput(), nullptr);
    module.play (cc (7, 30));
    EXPECT_EQ (takeSent(), juce::StringArray (normalCommand (faderA, 30)));

    setEnabled (false);
    EXPECT_FALSE (module.hasListener (queue.get()));
    module.play (cc (7, 31));
    // Goes past the module, like a message under way while the queue was leaving it; the queue has
    // to check the enabling pin itself.
    queue->midiMessageReceived (cc (7, 31));
    EXPECT_TRUE (takeSent().isEmpty());

    // A hi-res change restarts a running device. Here it must not bring the queue back to the
    // module by that route.
    queue->getHiResPin()->setValue (true);
    EXPECT_FALSE (module.hasListener (queue.get())) << "still disabled";
    setEnabled (true);
    EXPECT_TRUE (module.hasListener (queue.get()));
    module.play (cc (7, 32));
    EXPECT_EQ (takeSent(), juce::StringArray (normalCommand (faderA, 32)));

    queue->setUnplugged();
    EXPECT_TRUE (queue->isPlugged()) << "the remote device stays plugged";
    // Names are compared exactly, so this is an ordinary name that no device answers to, and
    // choosing it leaves the module.
    setDevice ("plov");
    EXPECT_FALSE (module.hasListener (queue.get())) << "letter case counts";
    EXPECT_FALSE (queue->isPlugged());
}

TEST_F (MidiEventQueueTest, TheRemoteDeviceIsNotJoinedWhileDisabled)
{
    PlayedModule module;
    const plov::Module::ScopedModule installed (module);
    setEnabled (false);
    setDevice ("PLOV");
    // Plugged and listening are separate states: the name alone decides the first, while the
    // second also needs the enabling pin.
    EXPECT_TRUE (queue->isPlugged());
    EXPECT_FALSE (module.hasListener (queue.get()));
}

TEST_F (MidiEventQueueTest, FromTheRemoteDeviceToAPresentOneLeavesTheModuleAndStartsTheDeviceWithTheCurrentPairing)
{
    PlayedModule module;
    const plov::Module::ScopedModule installed (module);
    setDevice ("PLOV");
    // Set while no MIDI input is in use, so the queue has to keep the value for the start of
    // "Pads" below.
    queue->getHiResPin()->setValue (true);
    EXPECT_EQ (devices.startCount ("Pads"), 0);

    setDevice ("Pads");
    EXPECT_FALSE (module.hasListener (queue.get()));
    EXPECT_TRUE (queue->isPlugged());
    EXPECT_GT (devices.startCount ("Pads"), 0);
    module.play (cc (7, 30));
    EXPECT_TRUE (takeSent().isEmpty());

    // The device already runs with hi-res on, so the new pair works at once, with no restart in
    // between.
    queue->getOpenedInput()->addPair (1, 7, 39, false);
    ASSERT_TRUE (devices.play ("Pads", cc (7, 64)));
    ASSERT_TRUE (devices.play ("Pads", cc (39, 32)));
    EXPECT_EQ (lastSent(), fourteenBitCommand (64, 32)) << "paired";
}

TEST_F (MidiEventQueueTest, SystemMessagesOfTheDeviceNeverReachTheQueue)
{
    setDevice ("Pads");
    // Payload only; createSysExMessage() puts the 0xF0 and 0xF7 around it.
    const juce::uint8 sysex[] = { 0x7e, 0x7f, 0x06, 0x01 };
    const juce::MidiMessage messages[] = {
        juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)),
        juce::MidiMessage::midiClock(),
        juce::MidiMessage::midiStart(),
        juce::MidiMessage (0xfe),
        juce::MidiMessage (0xff),
        juce::MidiMessage::songPositionPointer (4),
    };
    for (const auto& message : messages)
    {
        // The result of play() does not matter here, only that nothing comes out of the queue.
        devices.play ("Pads", message);
        EXPECT_EQ (outputs.count, 0) << message.getDescription();
    }
    // Proves that the device was heard all along, so the silence above came from the kind of
    // message.
    ASSERT_TRUE (devices.play ("Pads", cc (7, 1)));
    EXPECT_EQ (outputs.count, 1);
}

TEST_F (MidiEventQueueTest, ANoteOffGetsTheConditionOfItsNoteOnEvenAfterTheModifiersChanged)
{
    // This is the only mapping of note 60 and it needs Shift, so a command proves that the event
    // carried the held word.
    set->addMapping (mappingOf (pad, { note (1, 60, 127, shiftHeld()) }), instanceOf ("Test Button"), -1);
    setDevice ("Pads");

    queue->modifierChanged (control::Channel<control::Mod> (1), ControlValue::logic (true));
    ASSERT_TRUE (devices.play ("Pads", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    queue->modifierChanged (control::Channel<control::Mod> (1), ControlValue::logic (false));
    ASSERT_TRUE (devices.play ("Pads", juce::MidiMessage::noteOff (1, 60)));
    // Shift is already off when the note off arrives. It matches only because it takes the word of
    // its note on; with the current state the pad would stay on.
    EXPECT_EQ (takeSent(), juce::StringArray (logicCommand (pad, true), logicCommand (pad, false)));

    // Pressed and released without the modifier: no mapping of that condition.
    ASSERT_TRUE (devices.play ("Pads", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    ASSERT_TRUE (devices.play ("Pads", juce::MidiMessage::noteOff (1, 60)));
    EXPECT_TRUE (takeSent().isEmpty());
}

TEST_F (MidiEventQueueTest, AnEventMappedToAModifierGetsNoCondition)
{
    // Each key drives the pad plainly and fader B under Shift; key 61 is a modifier's key.
    for (const int key : { 61, 62 })
    {
        // The two targets tell the outcomes apart: a command for the pad means the event had no
        // condition, one for fader B means it was stamped with Shift.
        set->addMapping (mappingOf (pad, { note (1, key, 127) }), instanceOf ("Test Button"), -1);
        set->addMapping (mappingOf (faderB, { note (1, key, 127, shiftHeld()) }), instanceOf ("Test Button"), -1);
    }
    control::EventMapping modifierEvents;
    modifierEvents.addEvent (std::unique_ptr<control::Event> (note (1, 61, 127).clone()));
    // Excluded events pass without a condition. Otherwise key 61 would be stamped with the very
    // modifier it operates and would drive fader B.
    queue->getDecorator().setExcludedEvents (modifierEvents);
    setDevice ("Pads");

    queue->modifierChanged (control::Channel<control::Mod> (1), ControlValue::logic (true));
    ASSERT_TRUE (devices.play ("Pads", juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100)));
    EXPECT_EQ (takeSent(), juce::StringArray (logicCommand (pad, true))) << "the modifier's own key";
    ASSERT_TRUE (devices.play ("Pads", juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100)));
    EXPECT_EQ (takeSent(), juce::StringArray (logicCommand (faderB, true))) << "any other key is stamped";
}

TEST_F (MidiEventQueueTest, PostedEventsRunOnTheMessageThreadInOrderAndGoWithTheQueue)
{
    setDevice ("Pads");
    queue->post (controller (1, 7, 1));
    queue->post (controller (1, 7, 2));
    // post() only queues the events; they run once the message loop does.
    EXPECT_TRUE (takeSent().isEmpty());
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (takeSent(), juce::StringArray (normalCommand (faderA, 1), normalCommand (faderA, 2)));

    // Still waiting when the fixture lets the queue go, so running the message loop afterwards
    // must send nothing.
    queue->post (controller (1, 7, 3));
    queue->getEventOutputPin()->removeListener (&outputs);
    queue->getEventOutputPin()->disconnect (set->getInputPin());
    queue = nullptr;
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_TRUE (takeSent().isEmpty());
}
} // namespace queue_tests
} // namespace midi_mapping_testing
