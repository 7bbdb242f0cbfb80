/*
 * Tests a MIDI controller mapping between two fake devices: events played on "Pads" must become
 * commands, and states from the centre must become messages sent to "Lights". The fixture listens
 * to the input set's command pin and keeps what it sends, so tests compare command texts. Small
 * helpers forward states, watch the circuit lock and stand in for the live mapper that learning
 * puts into the wiring. Work done through posted messages or other threads is awaited by flushing
 * or pumping before it is checked. The mapping must go before the MIDI inputs it is plugged into.
 */
#include "midi/devices/MidiControllerMapping.h"

#include "control/controllers/Controller.h"
#include "control/controllers/ControllerInfo.h"
#include "control/learn/LiveMapper.h"
#include "midi/devices/MidiInputs.h"
#include "midi/devices/tests/FakeMidiDevices.h"
#include "midi/devices/tests/MidiMappingTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace midi_mapping_testing
{
namespace controller_mapping_tests
{
using midi::MidiControllerMapping;

/** An input control that stops reacting while it is learned. */
const ControlAddress quiet = control::centre_testing::ctl (3, 1, 5);
/** A pad with a state of its own, which a controller can show. */
const ControlAddress toggle = control::centre_testing::ctl (3, 1, 6);

// Channel 1 is the one the fixture declares as a logic channel. The word is used to stamp an event
// as played with Shift held.
uint32_t shiftHeld()
{
    control::ModifierCondition condition;
    EXPECT_TRUE (condition.setLogic (1, true));
    return condition.getWord();
}

juce::MidiMessage cc (int number, int value) { return juce::MidiMessage::controllerEvent (1, number, value); }

/** A built-in MIDI controller whose document has the "HiRes" text and output mappings. */
core::Ref<control::Controller> controllerWith (const juce::String& hiRes, const juce::String& outputMappings = {})
{
    // Both texts are pasted in unescaped, so they must be valid XML as they stand. An empty hiRes
    // gives an attribute that is present but empty, which is a case of its own.
    const auto text = R"(<main><version major="1" minor="0"/><controller kind="midi"><id ID="7"/><properties HiRes=")" + hiRes
                      + R"("/><icon/><mappings><input-mappings/><output-mappings>)" + outputMappings
                      + "</output-mappings></mappings></controller></main>";
    // The size is in UTF-8 bytes, not characters, to match the raw pointer.
    return core::Ref<control::Controller> (new control::BuiltinController (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

/** Hands the centre's states to the mapping, on the state thread, as the MIDI set-up does. */
struct StateForwarder final : control::StateChangeListener
{
    // Keeps a reference, so the forwarder has to be removed from the centre before the mapping
    // goes.
    explicit StateForwarder (MidiControllerMapping& m) : mapping (m) {}
    void controlStateChanged (const control::ControlState& state) override { mapping.controlStateChanged (state); }
    MidiControllerMapping& mapping;
};

/** Tells whether every change of a pin came while the calling thread held a lock:
    1 yes, 0 not yet told, -1 once it was not held. */
struct LockWatch final : mapping::ChipPinListener
{
    explicit LockWatch (const mapping::CircuitLock& l) : lock (l) {}
    void pinChanged (mapping::ChipPin*) override
    {
        // A failure sticks: the second branch moves only from 0 to 1, so later changes made under
        // the lock cannot hide an earlier one made without it.
        if (! lock.isHeldByCurrentThread())
            heldEveryTime = -1;
        else if (heldEveryTime == 0)
            heldEveryTime = 1;
    }
    const mapping::CircuitLock& lock;
    // Atomic because the pin changes on another thread than the one that reads the result.
    // Expecting 1 also proves that at least one change arrived.
    std::atomic<int> heldEveryTime { 0 };
};

/** What the fake live mapper saw while it was in place. */
struct LearnRecord
{
    // Several fields start at the opposite of what the overlay test expects, such as parameter 0
    // against -1 and queueFeedsSet true against false, so a field that was never written fails.
    int parameter = 0;
    bool sequence = true;
    bool feedback = false;
    juce::StringArray calls;
    int eventsSeen = 0;
    bool queueFeedsMapper = false, queueFeedsSet = true, mapperFeedsInput = false, mapperFeedsModifiersOnly = false;
    bool decoratorEnabled = true;
};

/** A live mapper that passes events on and, when given the overlay, plays a controller
    event into the device and notes how it is wired. */
class FakeLiveMapper final : public control::LiveMapper, public mapping::Chip
{
public:
    FakeLiveMapper (control::ControlCenter& centre, MidiControllerMapping& m, midi::testing::FakeMidiDevices& d, LearnRecord& r)
        : control::LiveMapper (centre), mapping (m), devices (d), record (r)
    {
        addInputPin ("input", input, {});
        addOutputPin ("output", output);
    }

    // Counts the event before passing it on, so events are seen even when the output leads to a
    // pin that ignores them.
    void inputChanged (mapping::ChipPin*) override
    {
        ++record.eventsSeen;
        output->setEvent (input->getEvent());
    }
    using mapping::Chip::getInputPin;
    using mapping::Chip::getOutputPin;
    // An override without arguments hides the overloads of Chip that take a name; the
    // using-declarations above keep those callable.
    mapping::ChipPin* getInputPin() override { return input; }
    mapping::ChipPin* getOutputPin() override { return output; }
    // Returning no window makes the learning end here without a modal loop, so the test needs no
    // display.
    control::LiveMapperWindow* createWindow (juce::Component*) override
    {
        record.calls.add ("createWindow");
        return nullptr;
    }
    void closeWindow() override { record.calls.add ("closeWindow"); }
    void setPreferredPreset (const juce::String& name) override { record.calls.add ("setPreferredPreset " + name); }
    void removeConflicts() override { record.calls.add ("removeConflicts"); }
    void finish() override { record.calls.add ("finish"); }
    // Called while the mapper is wired in, which makes it the place to look at the connections.
    // They are noted before the event is played, and the event runs through inputChanged within
    // the play call.
    void attachOverlay (juce::Component*) override
    {
        record.calls.add ("attachOverlay");
        auto& set = mapping.getMidiInputMappings();
        auto* source = mapping.getEventOutputPin();
        record.queueFeedsMapper = source->isConnectedTo (input);
        record.queueFeedsSet = source->isConnectedTo (set.getInputPin());
        record.mapperFeedsInput = output->isConnectedTo (set.getInputPin());
        record.mapperFeedsModifiersOnly = output->isConnectedTo (set.getModifiersOnlyPin());
        // The decorator is what stamps events with the held modifiers, so its state is noted
        // together with the wiring.
        record.decoratorEnabled = mapping.getEventQueue().getDecorator().isEnabled();
        devices.play ("Pads", cc (7, 64));
    }

private:
    MidiControllerMapping& mapping;
    midi::testing::FakeMidiDevices& devices;
    LearnRecord& record;
    // Both pins are made before the constructor's body runs, which then registers them by name.
    midi::MidiEventPin* const input = new midi::MidiEventPin (this);
    midi::MidiEventPin* const output = new midi::MidiEventPin (this);
};

/** A MIDI controller mapping over the fixture's centre, with the fake input "Pads" and
    the fake output "Lights" plugged and tracked; the commands of its input set are
    recorded. */
class MidiControllerMappingTest : public MidiMappingTest
{
protected:
    void SetUp() override
    {
        // Modifier channel types are global, so all ten are cleared first and a test does not
        // depend on what ran before it.
        for (int n = 1; n <= 10; ++n)
            control::setModifierChannelType (n, control::ModifierChannelType::None);
        control::setModifierChannelType (1, control::ModifierChannelType::Logic);
        auto description = control::centre_testing::describe (quiet, "Pads", "Quiet", control::In, ControlValue::Logic);
        // This flag alone sets the quiet control apart: while it is learned, events may reach only
        // the modifiers-only pin.
        description.learnLive = false;
        engine.addControl (description);
        engine.addControl (control::centre_testing::describe (toggle, "Pads", "Toggle", control::InOut, ControlValue::Logic));
        // The documents in these tests name controls by alias, and the feedback test expects this
        // text in what is written back.
        aliases.addAlias ("fam(Pads)[0x1].Toggle", toggle);
        MidiMappingTest::SetUp();
        // The singleton is made anew over the fake provider, and the devices are routed before a
        // mapping asks for them by name.
        midi::MidiInputs::deleteInstance();
        devices.plugInput ("Pads");
        devices.plugOutput ("Lights");
        midi::MidiInputs::getInstance().updateRouting();
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

        mapping = new MidiControllerMapping (*centre, aliases);
        // The fixture itself is the listener; takeSent hands out what it recorded.
        inputSet().getCommandPin()->addListener (this);
    }

    void TearDown() override
    {
        // The factories set by tests capture their local variables by reference, so none may stay
        // behind once the test body has ended.
        MidiControllerMapping::setLiveMapperFactory (nullptr);
        // One test drops the mapping itself and has already removed the listener by then.
        if (mapping != nullptr)
            inputSet().getCommandPin()->removeListener (this);
        mapping = nullptr;
        midi::MidiInputs::deleteInstance();
        MidiMappingTest::TearDown();
        control::setModifierChannelType (1, control::ModifierChannelType::None);
    }

    midi::MidiEventMappingSet& inputSet() { return mapping->getMidiInputMappings(); }

    void map (const ControlAddress& address, std::initializer_list<midi::MidiEvent> events, const juce::String& presetName)
    {
        inputSet().addMapping (mappingOf (address, events), instanceOf (presetName), -1);
    }

    /** The last command sent; forgets them all. */
    juce::String lastSent()
    {
        // Taking the texts empties the record, so the next call sees only newer commands. Nothing
        // sent gives an empty text.
        const auto texts = takeSent();
        return texts.isEmpty() ? juce::String() : texts[texts.size() - 1];
    }

    static juce::String fourteenBitCommand (int msb, int lsb)
    {
        control::ControlCommand command (faderA);
        // For 64 and 32 the value is 64 * 128 + 32 = 8224, divided by 16383, about 0.502. The
        // division is done in float and then widened, because the commands are compared as text
        // and a double division could differ in the last digits.
        command.setAction (control::ControlAction (control::ControlAction::SetNormal,
                                                   ControlValue::normal ((double) ((float) (msb * 128 + lsb) / 16383.0f))));
        return command.toString();
    }

    void setShift (bool on)
    {
        const control::Modifiers none;
        // Goes straight to the centre and not through the input set, so Shift changes without a
        // command being recorded.
        centre->performAction (control::ControlCommand (shift, control::ControlAction (control::ControlAction::SetLogic, ControlValue::logic (on))),
                               none);
    }
    bool shiftIsHeld() { return centre->getModifiers().getChannelValue (control::Channel<control::Mod> (1)) == ControlValue::logic (true); }

    midi::testing::FakeMidiDevices devices;
    midi::MidiDeviceProvider::ScopedProvider provider { devices };
    core::Ref<MidiControllerMapping> mapping;
};

// Compares pointers, not values: each accessor must give the very pin that the chip registers
// under that name.
TEST_F (MidiControllerMappingTest, TheAccessorsAreThePinsOfItsChips)
{
    auto& queue = mapping->getEventQueue();
    EXPECT_EQ (mapping->getKind(), 1);
    EXPECT_EQ (mapping->getDeviceNamePin(), queue.getInputPin ("midiInput"));
    EXPECT_EQ (mapping->getEnablingInputPin(), queue.getInputPin ("enablingInput"));
    EXPECT_EQ (mapping->getHiResPin(), queue.getInputPin ("hiResPin"));
    EXPECT_EQ (mapping->getPlugStatePin(), queue.getOutputPin ("plugState"));
    EXPECT_EQ (mapping->getEventOutputPin(), queue.getOutputPin ("output"));
    EXPECT_EQ (mapping->getNoTakeOverPin(), inputSet().getInputPin ("noTakeOver"));
    EXPECT_EQ (mapping->getAllTakeOverPin(), inputSet().getInputPin ("allTakeOver"));
    // From here on the defaults are checked, before any controller or device is set.
    EXPECT_EQ (mapping->getOutputDeviceNamePin()->getValue(), "");
    EXPECT_FALSE (mapping->getOutputEnablingPin()->getValue()) << "an empty text: off";
    EXPECT_FALSE (mapping->getHiResPin()->getValue());
    EXPECT_FALSE (mapping->hasOpenOutput());
}

TEST_F (MidiControllerMappingTest, AnEventOfTheDeviceBecomesACommandAndHiResPairsItsHalves)
{
    mapping->setController (controllerWith ("on"));
    map (faderA, { controller (1, 7, 0) }, "Test Fader");
    mapping->getDeviceNamePin()->setValue ("Pads");
    ASSERT_TRUE (mapping->isPlugged());

    ASSERT_TRUE (devices.play ("Pads", cc (7, 64)));
    // Controller 39 is 7 + 32, the fine half that MIDI pairs with controller 7. Only the last
    // command is checked, since the coarse half may send one of its own.
    ASSERT_TRUE (devices.play ("Pads", cc (39, 32)));
    EXPECT_EQ (lastSent(), fourteenBitCommand (64, 32)) << "the set's default pairs reached the input";
}

TEST_F (MidiControllerMappingTest, TheDocumentsHiResSetsThePinAndAnEmptyTextSwitchesItOff)
{
    const struct
    {
        const char* hiRes;
        bool on;
    } cases[] = { { "on", true }, { "off", false }, { "", false } };
    map (faderA, { controller (1, 7, 0) }, "Test Fader");
    mapping->getDeviceNamePin()->setValue ("Pads");
    for (const auto& c : cases)
    {
        // Switched on first, so that the "off" and the empty text each have something to switch
        // off.
        mapping->getHiResPin()->setValue (true);
        mapping->setController (controllerWith (c.hiRes));
        // Mapped again for each case, because the document just set brings empty input mappings.
        map (faderA, { controller (1, 7, 0) }, "Test Fader");
        EXPECT_EQ (mapping->getHiResPin()->getValue(), c.on) << c.hiRes;

        ASSERT_TRUE (devices.play ("Pads", cc (7, 64)));
        ASSERT_TRUE (devices.play ("Pads", cc (39, 32)));
        // Without pairing, controller 39 is mapped to nothing, so the last command is still the
        // plain 64 from controller 7.
        EXPECT_EQ (lastSent(), c.on ? fourteenBitCommand (64, 32) : normalCommand (faderA, 64)) << c.hiRes;
    }
}

TEST_F (MidiControllerMappingTest, SwitchingHiResWritesItIntoTheDocumentOfTheController)
{
    const auto chosen = controllerWith ("off");
    mapping->setController (chosen);
    auto& document = chosen->getDocument();
    EXPECT_EQ (document.getInfo().getProperty (control::ControllerInfo::hiRes), "off");

    mapping->getHiResPin()->setValue (true);
    EXPECT_EQ (document.getInfo().getProperty (control::ControllerInfo::hiRes), "on");

    // Without a controller the pin still works but has no document to write to. The old document
    // keeps "on", although the pin now goes to off.
    mapping->setController ({});
    mapping->getHiResPin()->setValue (false);
    EXPECT_EQ (document.getInfo().getProperty (control::ControllerInfo::hiRes), "on") << "no longer its controller";
}

TEST_F (MidiControllerMappingTest, TheOutputEnablerWantsTheOutputEnabledAndTheDevicePlugged)
{
    const struct
    {
        bool enabling, plugged, enabled;
    } cases[] = { { false, false, false }, { true, false, false }, { false, true, false }, { true, true, true } };
    core::Ref<midi::MidiOutputEnabler> enabler (new midi::MidiOutputEnabler());
    EXPECT_EQ (enabler->getInputPin ("outEnablingPin"), enabler->outEnablingPin);
    EXPECT_EQ (enabler->getInputPin ("pluggedPin"), enabler->pluggedPin);
    EXPECT_EQ (enabler->getOutputPin ("outEnabledPin"), enabler->outEnabledPin);
    // One enabler runs through all four rows, so each result is reached by a change from the row
    // before. Between the second and third rows enabling goes off before plugged comes on, so the
    // two are not both on until the last row.
    for (const auto& c : cases)
    {
        enabler->outEnablingPin->setValue (c.enabling);
        enabler->pluggedPin->setValue (c.plugged);
        EXPECT_EQ (enabler->outEnabledPin->getValue(), c.enabled) << c.enabling << c.plugged;
    }
}

TEST_F (MidiControllerMappingTest, UnpluggingTheInputSwitchesTheOutputOffEvenWhileItIsEnabled)
{
    auto* invokerEnabling = mapping->getMessageInvoker().getEnablingPin();
    mapping->getOutputDeviceNamePin()->setValue ("Lights");
    mapping->getOutputEnablingPin()->setValue (true);
    // The output device is named and enabled, yet the invoker stays off until an input is plugged
    // as well.
    EXPECT_FALSE (invokerEnabling->getValue()) << "no input device yet";
    EXPECT_FALSE (mapping->hasOpenOutput());

    // Plugging the input last is enough: the output opens without its own pins being set again.
    mapping->getDeviceNamePin()->setValue ("Pads");
    EXPECT_TRUE (invokerEnabling->getValue());
    EXPECT_TRUE (mapping->hasOpenOutput());
    mapping->setUnplugged();
    EXPECT_FALSE (mapping->isPlugged());
    EXPECT_FALSE (invokerEnabling->getValue());
    // Unplugging leaves the chosen setting alone, which is why naming the device again below
    // brings the output back by itself.
    EXPECT_TRUE (mapping->getOutputEnablingPin()->getValue());

    mapping->getDeviceNamePin()->setValue ("Pads");
    EXPECT_TRUE (invokerEnabling->getValue());
    mapping->getOutputEnablingPin()->setValue (false);
    // Switching off through the enabling pin is checked only after the posted messages have run,
    // whereas unplugging was checked at once.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_FALSE (invokerEnabling->getValue()) << "the output set stopped";
}

TEST_F (MidiControllerMappingTest, AStateOnTheStateThreadComesOutOfTheOutputDevice)
{
    // One output entry: Lamp at true sends note 0x3c on channel 1 with velocity 127, which is what
    // the predicate below looks for.
    mapping->setController (controllerWith (
        "off", R"(<mapping><control alias="fam(Pads)[0x1].Lamp" value="true"/><midi type="Note" parameter="0x3c" channel="0x1" value="127"/></mapping>)"));
    mapping->getDeviceNamePin()->setValue ("Pads");
    mapping->getOutputDeviceNamePin()->setValue ("Lights");
    mapping->getOutputEnablingPin()->setValue (true);

    engine.setValue (lamp, ControlValue::logic (true));
    LockWatch lockHeld (mapping->getMidiOutputMappings().getCircuitLock());
    // Added only after the set-up, so that the changes watched are those caused by the state
    // posted below.
    mapping->getMidiOutputMappings().getInput()->addListener (&lockHeld);
    StateForwarder forwarder (*mapping);
    centre->addStateChangeListener (&forwarder);
    centre->postControlState (control::ControlState (lamp, ControlValue::logic (true)));
    const auto lit = [this] {
        for (const auto& message : devices.sentTo ("Lights"))
            if (message.isNoteOn() && message.getNoteNumber() == 0x3c && message.getVelocity() == 127)
                return true;
        return false;
    };
    EXPECT_TRUE (quelbrane_testing::pumpUntil (lit));
    // The forwarder lives on this stack frame, so it is removed before the frame ends, and before
    // the lock's result is read.
    centre->removeStateChangeListener (&forwarder);
    EXPECT_EQ (lockHeld.heldEveryTime.load(), 1) << "the state thread drove the output set under its circuit lock";
    mapping->getMidiOutputMappings().getInput()->removeListener (&lockHeld);
}

TEST_F (MidiControllerMappingTest, AnInputMappingThatAsksForFeedbackLightsTheControllerAndIsWrittenBack)
{
    auto chosen = controllerWith ("off");
    mapping->setController (chosen);
    mapping->getDeviceNamePin()->setValue ("Pads");
    mapping->getOutputDeviceNamePin()->setValue ("Lights");
    mapping->getOutputEnablingPin()->setValue (true);

    // The mirror flag on the preset is what asks for feedback; the pad below gets the same preset
    // without it, for comparison.
    auto mirrored = instanceOf ("Test Button");
    mirrored.setMirror (true);
    inputSet().addMapping (mappingOf (toggle, { note (1, 0x24, 0) }), mirrored, -1);
    inputSet().addMapping (mappingOf (pad, { note (1, 0x25, 0) }), instanceOf ("Test Button"), -1);
    // The output entries are derived in posted work, so the document is read only after the flush.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

    const auto* written = chosen->getDocument().getOutputMappings();
    ASSERT_NE (written, nullptr);
    juce::StringArray aliasesWritten;
    for (auto* entry : written->getChildWithTagNameIterator ("mapping"))
        if (auto* control = entry->getChildByName ("control"))
            aliasesWritten.add (control->getStringAttribute ("alias") + " " + control->getStringAttribute ("value"));
    // The exact list also checks the order, off before on, and that the plain pad added nothing.
    EXPECT_EQ (aliasesWritten, juce::StringArray ({ "fam(Pads)[0x1].Toggle false", "fam(Pads)[0x1].Toggle true" }))
        << "an off and an on entry for the mirrored note, none for the plain one";

    control::EventMapping shown;
    ASSERT_TRUE (inputSet().getEventMappingFor (toggle, 0, shown));
    EXPECT_TRUE (shown.hasFeedback());
    ASSERT_TRUE (inputSet().getEventMappingFor (pad, 0, shown));
    EXPECT_FALSE (shown.hasFeedback());

    StateForwarder forwarder (*mapping);
    centre->addStateChangeListener (&forwarder);
    // Adding the mirrored mapping may already have sent messages, so only those after this count
    // are searched.
    const auto sentBefore = devices.sentTo ("Lights").size();
    engine.setValue (toggle, ControlValue::logic (true));
    centre->postControlState (control::ControlState (toggle, ControlValue::logic (true)));
    const auto lit = [this, sentBefore] {
        const auto sent = devices.sentTo ("Lights");
        // Note 0x24 is the mirrored input note itself: the pad that is pressed is also the one
        // that lights.
        for (auto i = sentBefore; i < sent.size(); ++i)
            if (sent[i].isNoteOn() && sent[i].getNoteNumber() == 0x24 && sent[i].getVelocity() == 127)
                return true;
        return false;
    };
    EXPECT_TRUE (quelbrane_testing::pumpUntil (lit));
    centre->removeStateChangeListener (&forwarder);

    // Asking for no feedback any more takes the automatic entries away again.
    mirrored.setMirror (false);
    // The same mapping gets its preset again with the mirror off; the event stays mapped and only
    // the feedback goes.
    inputSet().setPreset (mappingOf (toggle), 0, mirrored);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (chosen->getDocument().getOutputMappings()->getChildByName ("mapping"), nullptr);
    ASSERT_TRUE (inputSet().getEventMappingFor (toggle, 0, shown));
    EXPECT_FALSE (shown.hasFeedback());
}

TEST_F (MidiControllerMappingTest, AModifierHeldOnTheDeviceShowsTheLastStatesThroughItsOwnEntries)
{
    // Two entries for the same lamp: plain it lights note 0x3c, with the modifier held it lights
    // note 0x3e. Different notes show which entry was used.
    mapping->setController (controllerWith (
        "off", R"(<mapping><control alias="fam(Pads)[0x1].Lamp" value="true"/><midi type="Note" parameter="0x3c" channel="0x1" value="127"/></mapping>)"
               R"(<mapping><control alias="fam(Pads)[0x1].Lamp" modifiers="ML1" value="true"/><midi type="Note" parameter="0x3e" channel="0x1" value="127"/></mapping>)"));
    // Key 61 is 0x3d, so it is neither of the two notes the lamp can light.
    map (shift, { note (1, 61, 127) }, "Direct Modifier Button");
    mapping->getDeviceNamePin()->setValue ("Pads");
    mapping->getOutputDeviceNamePin()->setValue ("Lights");
    mapping->getOutputEnablingPin()->setValue (true);
    StateForwarder forwarder (*mapping);
    centre->addStateChangeListener (&forwarder);
    const auto litSince = [this] (size_t from, int noteNumber) {
        // The inner lambda copies its values because the outer parameters are gone by the time the
        // pump calls it.
        return [this, from, noteNumber] {
            const auto sent = devices.sentTo ("Lights");
            for (auto i = from; i < sent.size(); ++i)
                if (sent[i].isNoteOn() && sent[i].getNoteNumber() == noteNumber && sent[i].getVelocity() == 127)
                    return true;
            return false;
        };
    };

    engine.setValue (lamp, ControlValue::logic (true));
    centre->postControlState (control::ControlState (lamp, ControlValue::logic (true)));
    EXPECT_TRUE (quelbrane_testing::pumpUntil (litSince (0, 0x3c)));

    // Shift comes from the device's own thread, as a performer holds it.
    const auto before = devices.sentTo ("Lights").size();
    bool played = false;
    std::thread performer ([&] { played = devices.play ("Pads", juce::MidiMessage::noteOn (1, 61, (juce::uint8) 127)); });
    performer.join();
    ASSERT_TRUE (played);
    // Shift must be held as soon as the device's thread has finished, with no message pumped in
    // between.
    ASSERT_TRUE (shiftIsHeld());
    EXPECT_NE (mapping->getMidiOutputMappings().getCurrentModifiers(), 0u);
    // The test posts no new lamp state after the first, so this note comes from the last state
    // shown again under the new modifiers.
    EXPECT_TRUE (quelbrane_testing::pumpUntil (litSince (before, 0x3e))) << "the shifted entry shows the lamp";
    centre->removeStateChangeListener (&forwarder);
}

TEST_F (MidiControllerMappingTest, TheOutputNameOrEnablingRepublishesEveryStateOnlyWhileTheOutputIsOn)
{
    engine.setValue (lamp, ControlValue::logic (true));
    engine.setValue (faderB, ControlValue::normal (0.0));
    control::centre_testing::RecordingStateListener states;
    centre->addStateChangeListener (&states);
    // A marker state after each step: what came before it is what the step published.
    int marker = 0;
    // States arrive in the order they are posted, so when the marker is last, everything the step
    // published is already in the list. The stamps are growing integers, which keeps them apart
    // from fader B's own normal value.
    const auto publishedBy = [&] (const std::function<void()>& step) {
        step();
        const auto stamp = ControlValue::integer (++marker);
        centre->postControlState (control::ControlState (faderB, stamp));
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] {
            const auto seen = states.copy();
            return ! seen.empty() && seen.back().getAddress() == faderB && seen.back().getValue() == stamp;
        }));
        const auto seen = states.copy();
        const bool lampSent = std::any_of (seen.begin(), seen.end(), [] (const control::ControlState& s) { return s.getAddress() == lamp; });
        const std::lock_guard<std::mutex> hold (states.statesLock);
        // Cleared under the listener's lock, so that the next step starts with an empty list.
        states.states.clear();
        return lampSent;
    };

    EXPECT_FALSE (publishedBy ([&] { mapping->getOutputEnablingPin()->setValue (true); })) << "no output named";
    // No input is plugged in this test: a named output that is enabled is enough for the states to
    // be published.
    EXPECT_TRUE (publishedBy ([&] { mapping->getOutputDeviceNamePin()->setValue ("Lights"); }));
    // The pin was already on; setting the same value again still publishes everything.
    EXPECT_TRUE (publishedBy ([&] { mapping->getOutputEnablingPin()->setValue (true); }));
    EXPECT_FALSE (publishedBy ([&] { mapping->getOutputEnablingPin()->setValue (false); }));
    // With the output off a new name publishes nothing.
    EXPECT_FALSE (publishedBy ([&] { mapping->getOutputDeviceNamePin()->setValue ("Other"); }));
    centre->removeStateChangeListener (&states);
}

TEST_F (MidiControllerMappingTest, AModifierWhoseMappingWasRemovedIsResetAtTheNextRebuild)
{
    map (shift, { note (1, 61, 127) }, "Direct Modifier Button");
    ASSERT_EQ (inputSet().getNumEventsFor (shift), 1);
    setShift (true);
    ASSERT_TRUE (shiftIsHeld());
    // A rebuild with the mapping still in place must not let go of a modifier that is being held.
    mapping->propertiesChanged();
    EXPECT_TRUE (shiftIsHeld()) << "still mapped";

    // Removing the event is enough to cause the rebuild, so no further call is needed before Shift
    // is found released.
    inputSet().removeEventFor (shift, 0);
    ASSERT_EQ (inputSet().getNumEventsFor (shift), 0);
    EXPECT_FALSE (shiftIsHeld());
}

TEST_F (MidiControllerMappingTest, AModifierThisControllerNeverMappedIsLeftAsItIs)
{
    // Held through another controller (the keyboard's Shift key, say).
    setShift (true);
    // A rebuild alone, and then one with an unrelated mapping, must both leave Shift held. Only a
    // modifier this mapping once drove may be reset by it.
    mapping->propertiesChanged();
    map (faderA, { controller (1, 7, 0) }, "Test Fader");
    EXPECT_TRUE (shiftIsHeld());
}

TEST_F (MidiControllerMappingTest, TheEventsOfModifierMappingsAreNotStamped)
{
    // Key 61 drives Shift plainly, and fader B when it comes stamped with Shift held.
    map (shift, { note (1, 61, 127) }, "Direct Modifier Button");
    // This mapping would win if the event were stamped with the held Shift, so it shows whether
    // stamping took place.
    map (faderB, { note (1, 61, 127, shiftHeld()) }, "Test Button");
    mapping->getDeviceNamePin()->setValue ("Pads");
    setShift (true);
    ASSERT_TRUE (devices.play ("Pads", juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100)));
    // The one command is Shift's own. The key was played at velocity 100 and mapped with 127, so
    // the velocity takes no part in finding the mapping.
    EXPECT_EQ (takeSent(), juce::StringArray (logicCommand (shift, true)));
}

TEST_F (MidiControllerMappingTest, LearningPutsTheMapperBetweenQueueAndSetAndRestoresTheWiring)
{
    const struct
    {
        const char* name;
        ControlAddress address;
        bool feedsInput;
        bool decoratorOn;
    } cases[] = {
        { "a control that reacts while learned", faderA, true, true },
        { "a control that does not react while learned", quiet, false, true },
        { "a modifier", shift, true, false },
    };
    // Fader A stays mapped throughout and serves as the probe: its command shows whether events
    // still reach the set's normal input while another control is learned.
    map (faderA, { controller (1, 7, 0) }, "Test Fader");
    mapping->getDeviceNamePin()->setValue ("Pads");

    for (const auto& c : cases)
    {
        LearnRecord record;
        // Set again in each round, because the lambda refers to the record of that round.
        MidiControllerMapping::setLiveMapperFactory (
            [&] (midi::MidiEventMappingSet& set, const control::EventMapping& learned, int parameter, bool sequence) {
                EXPECT_EQ (&set, &inputSet());
                record.parameter = parameter;
                record.sequence = sequence;
                record.feedback = learned.hasFeedback();
                return std::make_unique<FakeLiveMapper> (*centre, *mapping, devices, record);
            });
        juce::Component overlay;
        mapping->learnOnOverlay (c.address, &overlay, "Direct Fader/Knob");

        // The list is compared in order: the preset is preferred before the overlay is attached,
        // and conflicts are removed before the mapper finishes.
        EXPECT_EQ (record.calls, juce::StringArray ("setPreferredPreset Direct Fader/Knob", "attachOverlay", "removeConflicts", "finish"))
            << c.name;
        EXPECT_EQ (record.parameter, -1) << c.name;
        EXPECT_FALSE (record.sequence) << c.name;
        EXPECT_TRUE (record.feedback) << c.name;
        EXPECT_TRUE (record.queueFeedsMapper) << c.name;
        EXPECT_FALSE (record.queueFeedsSet) << c.name;
        EXPECT_EQ (record.mapperFeedsInput, c.feedsInput) << c.name;
        // The mapper's output goes to exactly one of the two pins.
        EXPECT_EQ (record.mapperFeedsModifiersOnly, ! c.feedsInput) << c.name;
        // Off only for a modifier, whose own event must be learned without a modifier stamp.
        EXPECT_EQ (record.decoratorEnabled, c.decoratorOn) << c.name;
        EXPECT_EQ (record.eventsSeen, 1) << c.name;
        // The 64 played by the mapper reaches fader A in the first and third cases. For the quiet
        // control it ends at the modifiers-only pin, and no command is sent.
        EXPECT_EQ (takeSent(), c.feedsInput ? juce::StringArray (normalCommand (faderA, 64)) : juce::StringArray()) << c.name;

        // Afterwards the queue feeds the set again, and only the set.
        EXPECT_TRUE (mapping->getEventQueue().getDecorator().isEnabled()) << c.name;
        // Comparing the whole list also catches a connection to the mapper that was left behind.
        EXPECT_EQ (mapping->getEventOutputPin()->getConnections(), std::vector<mapping::ChipPin*> { inputSet().getInputPin() }) << c.name;
        // A new value, 20, so the command cannot be taken for the one sent while learning.
        ASSERT_TRUE (devices.play ("Pads", cc (7, 20)));
        EXPECT_EQ (takeSent(), juce::StringArray (normalCommand (faderA, 20))) << c.name;
    }
}

TEST_F (MidiControllerMappingTest, TheLearnWindowGetsTheCallersParameterAndGoesAfterwards)
{
    LearnRecord record;
    MidiControllerMapping::setLiveMapperFactory ([&] (midi::MidiEventMappingSet&, const control::EventMapping& learned, int parameter, bool) {
        record.parameter = parameter;
        record.feedback = learned.hasFeedback();
        return std::make_unique<FakeLiveMapper> (*centre, *mapping, devices, record);
    });
    mapping->learnSequence (faderA, 3, nullptr);
    EXPECT_EQ (record.parameter, 3);
    EXPECT_FALSE (record.feedback);
    // The fake gives no window, so the calls stop there: nothing is removed, finished or closed,
    // and the wiring must still be restored.
    EXPECT_EQ (record.calls, juce::StringArray ("createWindow"));
    EXPECT_EQ (mapping->getEventOutputPin()->getConnections(), std::vector<mapping::ChipPin*> { inputSet().getInputPin() });
}

TEST_F (MidiControllerMappingTest, GoesWhileAnotherThreadPlaysIntoItsDevice)
{
    map (faderA, { controller (1, 7, 0) }, "Test Fader");
    mapping->getDeviceNamePin()->setValue ("Pads");
    std::atomic<bool> stop { false };
    std::atomic<int> played { 0 };
    // Keeps playing while the mapping is destroyed and after that. Once no input is open the play
    // calls return false and the count stands still.
    std::thread player ([&] {
        for (int value = 0; ! stop.load(); value = (value + 1) % 128)
            if (devices.play ("Pads", cc (7, value)))
                ++played;
    });
    // More than twenty events show that the player is well under way. The check does not leave the
    // test on failure, since leaving with a running thread would end the program.
    EXPECT_TRUE (quelbrane_testing::waitUntil ([&] { return played.load() > 20; }));

    {
        // The player's thread is running the set's circuit.
        const mapping::CircuitLock::ScopedLockType lock (inputSet().getCircuitLock());
        inputSet().getCommandPin()->removeListener (this);
    }
    // Destroyed on this thread while the other may be inside the device's callback; stop is set
    // only afterwards so that the two really overlap.
    mapping = nullptr;
    EXPECT_EQ (devices.openInputCount ("Pads"), 0) << "the device closed with the mapping";
    EXPECT_FALSE (devices.play ("Pads", cc (7, 1)));
    stop = true;
    player.join();
}
} // namespace controller_mapping_tests
} // namespace midi_mapping_testing
