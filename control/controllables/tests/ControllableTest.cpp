/*
 * Checks how controllables answer JUCE's command interface, how method controls carry values to
 * and from an owner, and that an application trigger does not loop. A recording controllable
 * offers three fixed descriptions and logs the commands it gets, while a plain engine struct
 * supplies the setters and getters, so the tests compare logs and fields after each call. Where
 * method controls are tested, the engine is declared before the controls that refer to it and so
 * outlives them.
 */
#include "control/controllables/ControlEntry.h"
#include "control/controllables/Controllable.h"
#include "control/controllables/MethodControls.h"
#include "control/modifiers/Modifiers.h"

#include <gtest/gtest.h>

#include <map>

namespace control
{
namespace
{
// The numbers 0x12 and 0x13 are also the JUCE command ids the tests pass in, so an id and its
// application address can be matched.
const ControlAddress play (ApplicationCommandId (0x12));
const ControlAddress hiddenCommand (ApplicationCommandId (0x13));
// An address made of family, instance and number instead of a command id; the command list must
// leave it out.
const ControlAddress gain (ControlFamily (3), ControlInstance (1), ControlNumber (2));

/** A controllable with a fixed table of descriptions that records the commands it gets. */
class RecordingControllable : public Controllable
{
public:
    // Fills the table in the order Play, Hidden, Gain; the expected command list relies on that
    // order.
    RecordingControllable()
    {
        ControlDescription d;
        d.address = play;
        d.name = "Play";
        d.description = "Starts playing";
        d.category = "Application";
        d.ticked = true;
        d.valueType = ControlValue::Trigger;
        descriptions.push_back (d);

        // Reuses the same description, so whatever is not overwritten carries over from Play: the
        // text "Starts playing", the category and the Trigger type.
        d.address = hiddenCommand;
        d.name = "Hidden";
        d.ticked = false;
        d.hidden = true;
        d.enabled = false;
        d.learnLive = false;
        descriptions.push_back (d);

        // Back to the defaults, or Gain would inherit the hidden and disabled state of the entry
        // before it.
        d = {};
        d.address = gain;
        d.name = "Gain";
        d.category = "Mixer";
        descriptions.push_back (d);
    }

    int getNumControls() override { return (int) descriptions.size(); }

    bool getControlDescription (int index, ControlDescription& description) override
    {
        // Checked while still signed: a negative index cast to size_t would become a huge one.
        if (index < 0 || index >= (int) descriptions.size())
            return false;
        description = descriptions[(size_t) index];
        return true;
    }

    // Passes the command on without looking at enabled flags or the next controllable, so a
    // refusal seen in a test comes from the code that called this.
    bool performAction (const ControlCommand& command, const Modifiers& modifiers) override { return handleAction (command, modifiers); }

    bool handleAction (const ControlCommand& command, const Modifiers&) override
    {
        received.push_back (command);
        return true;
    }

    Controllable* getNextControllable() override { return next; }

    // Returns the first entry with this address; on a miss the caller's description is left
    // untouched.
    bool findControlDescription (const ControlAddress& address, ControlDescription& description) override
    {
        for (const auto& d : descriptions)
            if (d.address == address)
            {
                description = d;
                return true;
            }
        return false;
    }

    bool getControlValue (const ControlAddress&, ControlValue&) override { return false; }

    // Logs the id even when the table has no entry for it, which lets a test see that the hook ran
    // for an unknown command.
    void updateCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo&) override { updated.push_back (commandId); }

    std::vector<ControlDescription> descriptions;
    std::vector<ControlCommand> received;
    std::vector<juce::CommandID> updated;
    // Not owned; a test sets it to link two controllables.
    Controllable* next = nullptr;
};

/** An engine object with one member per method-control family. */
struct Engine
{
    void fire() { ++fired; }
    void setOn (bool on) { logic = on; }
    bool isOn() const { return logic; }
    void setCount (int32_t n) { integer = n; }
    int32_t getCount() const { return integer; }
    void setLevel (double v) { normal = v; }
    double getLevel() const { return normal; }
    // Polar and Scratch have a setter but no getter here, as their method controls are input-only.
    void setPan (double v) { polar = v; }
    void setTempo (double v) { real = v; }
    double getTempo() const { return real; }
    void setJog (const Scratch& s) { scratch = s; }
    void setTitle (const juce::String& s) { text = s; }
    juce::String getTitle() const { return text; }

    // The tests read these fields directly, so a setter is checked without relying on its getter.
    int fired = 0;
    bool logic = false;
    int32_t integer = 0;
    double normal = 0, polar = 0, real = 0;
    Scratch scratch;
    juce::String text;
};
} // namespace

TEST (Controllable, ListsItsApplicationControlsAsJuceCommands)
{
    RecordingControllable controllable;
    juce::Array<juce::CommandID> commands;
    controllable.getAllCommands (commands);
    EXPECT_EQ (commands, juce::Array<juce::CommandID> ({ 0x12, 0x13 }));
}

TEST (Controllable, FillsCommandInfoFromTheDescription)
{
    RecordingControllable controllable;

    juce::ApplicationCommandInfo info (0x12);
    // Two flags are set beforehand: isDisabled has to be cleared because Play is enabled, while
    // readOnlyInKeyEditor has no counterpart in the description and has to survive.
    info.flags = juce::ApplicationCommandInfo::isDisabled | juce::ApplicationCommandInfo::readOnlyInKeyEditor;
    controllable.getCommandInfo (0x12, info);
    EXPECT_EQ (info.shortName, juce::String ("Play"));
    EXPECT_EQ (info.description, juce::String ("Starts playing"));
    EXPECT_EQ (info.categoryName, juce::String ("Application"));
    EXPECT_EQ (info.flags, juce::ApplicationCommandInfo::isTicked | juce::ApplicationCommandInfo::readOnlyInKeyEditor);

    juce::ApplicationCommandInfo hidden (0x13);
    controllable.getCommandInfo (0x13, hidden);
    // Three flags come from three fields of the second entry: enabled false, hidden true and
    // learnLive false. Its ticked is false, so isTicked must be absent.
    EXPECT_EQ (hidden.flags, juce::ApplicationCommandInfo::isDisabled | juce::ApplicationCommandInfo::hiddenFromKeyEditor
                                 | Controllable::notLearnLiveFlag);
    EXPECT_EQ (controllable.updated, std::vector<juce::CommandID> ({ 0x12, 0x13 }));
}

TEST (Controllable, CommandInfoWithoutADescriptionStaysAsItCame)
{
    RecordingControllable controllable;
    juce::ApplicationCommandInfo info (0x99);
    // The table has no entry for 0x99, so the texts and both flag bits must come back exactly as
    // set here, although updateCommandInfo is still called.
    info.setInfo ("Old", "Old text", "Old category", juce::ApplicationCommandInfo::isTicked | 64);
    controllable.getCommandInfo (0x99, info);
    EXPECT_EQ (info.shortName, juce::String ("Old"));
    EXPECT_EQ (info.description, juce::String ("Old text"));
    EXPECT_EQ (info.categoryName, juce::String ("Old category"));
    EXPECT_EQ (info.flags, juce::ApplicationCommandInfo::isTicked | 64);
    EXPECT_EQ (controllable.updated, std::vector<juce::CommandID> ({ 0x99 }));
}

TEST (Controllable, JuceInvocationPerformsATriggerOnTheApplicationAddress)
{
    RecordingControllable controllable;
    // The second argument asks for a synchronous call, so the command has already been recorded
    // when the next line looks for it.
    EXPECT_TRUE (controllable.invokeDirectly (0x12, false));
    ASSERT_EQ (controllable.received.size(), 1u);
    EXPECT_EQ (controllable.received[0], ControlCommand (play, ControlAction::trigger()));
    EXPECT_TRUE (controllable.received[0].isSoftware());
}

TEST (Controllable, DisabledControllableRefusesInvocationsAndSendsNoCommand)
{
    RecordingControllable controllable;
    // Switches off the controllable as a whole. Play's own description stays enabled, so the
    // refusals below can come only from this flag.
    controllable.setEnabled (false);
    EXPECT_FALSE (controllable.isEnabled (play));
    EXPECT_FALSE (controllable.perform (juce::ApplicationCommandTarget::InvocationInfo (0x12)));
    EXPECT_TRUE (controllable.received.empty());
}

TEST (Controllable, NextCommandTargetIsTheNextControllable)
{
    RecordingControllable first, second;
    // Only the first is linked; the second keeps its null pointer, which must show up as a null
    // command target.
    first.next = &second;
    EXPECT_EQ (first.getNextCommandTarget(), &second);
    EXPECT_EQ (second.getNextCommandTarget(), nullptr);
}

TEST (ControlDescription, DirectionBitsGiveInputAndOutput)
{
    // The four directions cover both bits separately, together and not at all, so a test of the
    // wrong bit fails in at least one row.
    const struct { ControlDirection direction; bool input, output; } cases[] = {
        { None, false, false }, { In, true, false }, { Out, false, true }, { InOut, true, true },
    };
    for (const auto& c : cases)
    {
        ControlDescription d;
        d.direction = c.direction;
        EXPECT_EQ (d.isInput(), c.input) << c.direction;
        EXPECT_EQ (d.isOutput(), c.output) << c.direction;
    }

    const ControlDescription defaults;
    EXPECT_TRUE (defaults.enabled);
    EXPECT_TRUE (defaults.learnLive);
    EXPECT_FALSE (defaults.hidden || defaults.ticked || defaults.instanceWide);
    EXPECT_EQ (defaults.direction, In);
    EXPECT_EQ (defaults.valueType, ControlValue::NoType);
    EXPECT_FALSE (defaults.address.isValid());
}

TEST (MethodControls, ValueControlsCallTheOwnersSetterAndGetter)
{
    Engine engine;
    core::Ref<LogicMethodValueControl<Engine>> logic (new LogicMethodValueControl<Engine> (engine, &Engine::isOn, &Engine::setOn));
    core::Ref<IntegerMethodValueControl<Engine>> integer (new IntegerMethodValueControl<Engine> (engine, &Engine::getCount, &Engine::setCount));
    core::Ref<NormalMethodValueControl<Engine>> normal (new NormalMethodValueControl<Engine> (engine, &Engine::getLevel, &Engine::setLevel));
    core::Ref<RealMethodValueControl<Engine>> real (new RealMethodValueControl<Engine> (engine, &Engine::getTempo, &Engine::setTempo));
    core::Ref<StringMethodValueControl<Engine>> string (new StringMethodValueControl<Engine> (engine, &Engine::getTitle, &Engine::setTitle));

    // Each row holds one control through three base pointers, so a single loop can drive all the
    // families through the untyped interface. The values differ from the engine's initial ones
    // (true against false, -12 against 0), so a setter that did nothing would be noticed.
    const struct { Control* control; InputControlBase* input; OutputControlBase* output; ControlValue value; } cases[] = {
        { logic.get(), logic.get(), logic.get(), ControlValue::logic (true) },
        { integer.get(), integer.get(), integer.get(), ControlValue::integer (-12) },
        { normal.get(), normal.get(), normal.get(), ControlValue::normal (0.25) },
        { real.get(), real.get(), real.get(), ControlValue::real (128.5) },
        { string.get(), string.get(), string.get(), ControlValue::string ("Intro") },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.control->getValueType(), c.value.getType());
        c.input->setValue (c.value);
        // Starts without a type, so the getter side has to deliver the type as well as the number
        // for the comparison to hold.
        ControlValue back;
        c.output->getValue (back);
        EXPECT_EQ (back, c.value) << c.value.toString();
    }
    // A setter and a getter could agree with each other without reaching the engine, so some of
    // its fields are checked directly.
    EXPECT_TRUE (engine.logic);
    EXPECT_EQ (engine.integer, -12);
    EXPECT_EQ (engine.text, juce::String ("Intro"));
}

TEST (MethodControls, InputOnlyFamiliesCallTheirSetter)
{
    Engine engine;
    core::Ref<TriggerMethodInputControl<Engine>> trigger (new TriggerMethodInputControl<Engine> (engine, &Engine::fire));
    core::Ref<PolarMethodInputControl<Engine>> polar (new PolarMethodInputControl<Engine> (engine, &Engine::setPan));
    core::Ref<ScratchMethodInputControl<Engine>> scratch (new ScratchMethodInputControl<Engine> (engine, &Engine::setJog));

    // A trigger fires whatever value it is given: an integer 5 and a value without a type each
    // count once, which makes two.
    trigger->setValue (ControlValue::integer (5));
    trigger->setValue (ControlValue());
    EXPECT_EQ (engine.fired, 2);

    polar->setValue (ControlValue::polar (-0.5));
    EXPECT_EQ (engine.polar, -0.5);

    Scratch s;
    s.touch = true;
    s.speed = 0.5;
    scratch->setValue (ControlValue::scratch (s));
    EXPECT_TRUE (engine.scratch.touch);
    EXPECT_EQ (engine.scratch.speed, 0.5);
    EXPECT_EQ (scratch->getValueType(), ControlValue::ScratchValue);
}

TEST (MethodControls, AValueOfAnotherTypeIsIgnored)
{
    Engine engine;
    // Differs from the default 0 and from the integer 1 sent below, so both a reset and an
    // unwanted conversion to 1.0 would be noticed.
    engine.normal = 0.75;
    core::Ref<NormalMethodValueControl<Engine>> normal (new NormalMethodValueControl<Engine> (engine, &Engine::getLevel, &Engine::setLevel));
    normal->setValue (ControlValue::integer (1));
    normal->setValue (ControlValue::string ("x"));
    EXPECT_EQ (engine.normal, 0.75);
}

TEST (ControlEntry, StartsWithTheDefaultOfItsValueType)
{
    Engine engine;
    ControlDescription d;
    d.address = gain;
    d.valueType = ControlValue::Normal;
    // No initial value is passed in; the entry has to derive Normal 0.0 from the value type in the
    // description.
    const ControlEntry entry (d, new NormalMethodValueControl<Engine> (engine, &Engine::getLevel, &Engine::setLevel));
    EXPECT_EQ (entry.value, ControlValue::normal (0.0));
    EXPECT_EQ (entry.control->getValueType(), ControlValue::Normal);
    EXPECT_EQ (entry.description.address, gain);
    EXPECT_TRUE (ControlEntry().control.isNull());
}

namespace
{
/** A controllable whose play command is an application trigger: invoking it
    goes through `perform`, `performAction`, the trigger and back. */
class SelfInvokingControllable : public RecordingControllable
{
public:
    // The base part is complete by now, so the trigger can be handed a reference to this object.
    SelfInvokingControllable() : trigger (new ApplicationTriggerInputControl (*this, 0x12)) {}

    bool handleAction (const ControlCommand& command, const Modifiers& modifiers) override
    {
        // Records before firing, so every pass through here leaves an entry in `received` and a
        // loop would show up as more than one.
        RecordingControllable::handleAction (command, modifiers);
        // Fires the command that is being handled. If the trigger let this nested call through, it
        // would invoke the command again, come back here and recurse without end.
        trigger->trigger();
        return true;
    }

    core::Ref<ApplicationTriggerInputControl> trigger;
};
} // namespace

TEST (ApplicationTriggerInputControl, InvokesItsCommandOnceWithoutLoopingBack)
{
    SelfInvokingControllable controllable;
    // The outer call should record one command and the nested one should stop in the trigger, so
    // the expected size is exactly 1.
    controllable.trigger->setValue (ControlValue::trigger());
    ASSERT_EQ (controllable.received.size(), 1u);
    EXPECT_EQ (controllable.received[0].getAddress(), play);
}
} // namespace control
