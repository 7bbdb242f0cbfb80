/*
 * Exercises a controlled object without a control centre: how it describes its controls, reports
 * their values, applies actions and passes commands along a chain. The chain tests send commands
 * through performAction, which moves on to the next controllable when an object does not take the
 * command; the tests of a single object's controls mainly call handleAction. The helper classes
 * keep plain values and counters, so a test sends a command and then reads a member to see what
 * arrived. The record of the last controller commands is shared by the whole process, so the test
 * that uses it clears it before each case and at the end.
 */
#include "control/centre/LastControllerCommands.h"
#include "control/controllables/MethodControls.h"
#include "control/controlled/Controlled.h"
#include "control/modifiers/Modifiers.h"

#include <gtest/gtest.h>

#include <memory>

namespace control
{
namespace
{
// The pad's controls share family, instance and sub-index, so the number alone tells their
// addresses apart and has to be unique within the pad.
const ControlFamily padFamily (3);
const ControlInstance firstPad (1);
const ControlNumber gainNumber (0x12);
const ControlNumber stepNumber (0x13);
const ControlNumber muteNumber (0x14);
const ControlNumber balanceNumber (0x15);
const ControlNumber flashNumber (0x16);
const ControlNumber levelNumber (0x17);
const ControlNumber launchNumber (0x18);

/** An engine object with one control of each kind the command path treats differently. */
class Pad : public Controlled
{
public:
    explicit Pad (Controllable* next = nullptr) : Controlled (next)
    {
        // The identity is set before the first registration, because the addresses returned below
        // already contain the family and the instance. The category of the descriptions comes from
        // the name given here.
        setControlIdentity (padFamily, firstPad, "PadColumn");
        // Registration order is index order: gain is 0, mute is 2 and flash is 4, and the
        // description test asks for them by these indices.
        gainAddress = registerControl (new NormalMethodValueControl<Pad> (*this, &Pad::getGain, &Pad::setGain), gainNumber, "Gain",
                                       "Gain of the pad", InOut, false);
        stepAddress = registerControl (new IntegerMethodValueControl<Pad> (*this, &Pad::getStep, &Pad::setStep), stepNumber, "Step", "",
                                       InOut, false);
        // The last argument is the hidden flag, and mute is the one control of the pad that sets
        // it.
        muteAddress = registerControl (new LogicMethodValueControl<Pad> (*this, &Pad::getMute, &Pad::setMute), muteNumber, "Mute", "",
                                       InOut, true);
        // Has a setter but no getter, so the object cannot report a value for it and
        // getControlValue returns false.
        balanceAddress = registerControl (new PolarMethodInputControl<Pad> (*this, &Pad::setBalance), balanceNumber, "Balance", "", In,
                                          false);
        // Has neither getter nor setter. It is described as an outgoing trigger, answers a value
        // request with a trigger and refuses commands.
        flashAddress = registerControlWithoutTarget (flashNumber, "Flash", "Blinks on each beat", false);
        // The reverse of the balance: a getter without a setter, so its value can be read while an
        // action on it is not handled.
        levelAddress = registerControl (new RealMethodOutputControl<Pad> (*this, &Pad::getLevel), levelNumber, "Level", "", Out, false);
        launchAddress = registerControl (new TriggerMethodInputControl<Pad> (*this, &Pad::launch), launchNumber, "Launch", "", In, false);
    }

    double getGain() const { return gain; }
    void setGain (double g) { gain = g; ++gainSets; }
    int32_t getStep() const { return step; }
    void setStep (int32_t s) { step = s; }
    bool getMute() const { return mute; }
    void setMute (bool m) { mute = m; }
    void setBalance (double b) { balance = b; }
    double getLevel() const { return 0.25; }
    void launch() { ++launches; }

    ControlAddress gainAddress, stepAddress, muteAddress, balanceAddress, flashAddress, levelAddress, launchAddress;
    // The tests calculate from these start values, for example gain 0.5 + 0.25 = 0.75 and step 4 +
    // 3 = 7.
    double gain = 0.5;
    int gainSets = 0;
    int32_t step = 4;
    bool mute = false;
    double balance = 0.0;
    int launches = 0;
};

/** A link of a chain that knows no address and counts how often it is asked. */
class CountingLink : public Controllable
{
public:
    int getNumControls() override { return 0; }
    bool getControlDescription (int, ControlDescription&) override { return false; }
    bool performAction (const ControlCommand&, const Modifiers&) override { return false; }
    bool handleAction (const ControlCommand&, const Modifiers&) override { return false; }
    Controllable* getNextControllable() override { return next; }
    bool findControlDescription (const ControlAddress&, ControlDescription&) override
    {
        // A chain walk looks the address up on each object it visits, so this count shows whether
        // the walk came by and how often.
        ++asked;
        return false;
    }
    bool getControlValue (const ControlAddress&, ControlValue&) override { return false; }

    // Not owned. The tests wire it by hand, into a loop as well as into a long line.
    Controllable* next = nullptr;
    int asked = 0;
};

// Builds a command that counts as sent by software unless told otherwise. Passing false makes it a
// hardware controller's command, which is the kind that gets recorded for feedback.
ControlCommand command (const ControlAddress& address, int32_t kind, const ControlValue& argument, bool fromSoftware = true)
{
    ControlCommand c (address, ControlAction (kind, argument));
    c.setSoftware (fromSoftware);
    return c;
}

const Modifiers noModifiers;

//==============================================================================
TEST (Controlled, RegisteredControlsCarryTheIdentityAndTheirOwnFields)
{
    Pad pad;
    ASSERT_EQ (7, pad.getNumControls());

    ControlDescription gain;
    ASSERT_TRUE (pad.getControlDescription (0, gain));
    // The pad names no sub-index when it registers a control; the address then has sub-index 0.
    EXPECT_EQ (ControlAddress (padFamily, firstPad, ControlSubIndex (0), gainNumber), gain.address);
    EXPECT_EQ ("Gain", gain.name);
    EXPECT_EQ ("Gain of the pad", gain.description);
    EXPECT_EQ ("PadColumn", gain.category);
    EXPECT_EQ (InOut, gain.direction);
    EXPECT_EQ (ControlValue::Normal, gain.valueType);
    EXPECT_FALSE (gain.hidden);
    EXPECT_TRUE (gain.enabled);
    EXPECT_TRUE (gain.learnLive);
    EXPECT_TRUE (gain.context.isEmpty());

    ControlDescription mute;
    ASSERT_TRUE (pad.getControlDescription (2, mute));
    EXPECT_TRUE (mute.hidden);
    EXPECT_EQ (ControlValue::Logic, mute.valueType);

    ControlDescription flash;
    ASSERT_TRUE (pad.getControlDescription (4, flash));
    EXPECT_EQ (pad.flashAddress, flash.address);
    // No direction was passed for flash: registering without a target makes the control an output
    // of type Trigger.
    EXPECT_EQ (Out, flash.direction);
    EXPECT_EQ (ControlValue::Trigger, flash.valueType);
    EXPECT_EQ ("PadColumn", flash.category);

    // Seven controls have the indices 0 to 6, so 7 is the first index that is refused.
    ControlDescription pastTheEnd;
    EXPECT_FALSE (pad.getControlDescription (7, pastTheEnd));

    ControlFamily family;
    ControlInstance instance;
    juce::String name;
    pad.getControlIdentity (family, instance, name);
    EXPECT_EQ (padFamily, family);
    EXPECT_EQ (firstPad, instance);
    EXPECT_EQ ("PadColumn", name);
}

TEST (Controlled, ApplicationCommandsAreListedUnderVideoOrApplication)
{
    struct Case
    {
        const char* category;
        const char* listedUnder;
    };

    // Only the exact spelling "Video" keeps its own heading. The comparison is case-sensitive, so
    // "video" falls under "Application" just like an empty or a different category.
    const Case cases[] = { { "Video", "Video" }, { "video", "Application" }, { "", "Application" }, { "Edit", "Application" } };

    for (const auto& c : cases)
    {
        // No identity is set here. The address of an application command consists of its command
        // id, so it needs neither family nor instance.
        Controlled object;
        juce::ApplicationCommandInfo info (0x2001);
        info.setInfo ("Preferences", "Opens the settings", c.category, 0);
        const auto address = object.registerApplicationCommand (info);

        ControlDescription d;
        ASSERT_TRUE (object.findControlDescription (address, d));
        EXPECT_EQ (juce::String (c.listedUnder), d.category) << c.category;
        EXPECT_EQ (ControlAddress (ApplicationCommandId (0x2001)), d.address);
        EXPECT_EQ ("Preferences", d.name);
        EXPECT_EQ ("Opens the settings", d.description);
        EXPECT_EQ (In, d.direction);
        EXPECT_EQ (ControlValue::Trigger, d.valueType);
    }
}

TEST (Controlled, ApplicationCommandFlagsBecomeDescriptionFlags)
{
    struct Case
    {
        int flags;
        bool enabled, ticked, hidden, learnLive;
    };

    // Enabled and learnLive are true while their flag is absent; ticked and hidden are true when
    // theirs is present. Flags of 0 therefore give true, false, false, true. The single-flag rows
    // each change one field, and the last row sets all four bits at once to show that they do not
    // influence each other.
    const Case cases[] = {
        { 0, true, false, false, true },
        { juce::ApplicationCommandInfo::isDisabled, false, false, false, true },
        { juce::ApplicationCommandInfo::isTicked, true, true, false, true },
        { juce::ApplicationCommandInfo::hiddenFromKeyEditor, true, false, true, true },
        { Controllable::notLearnLiveFlag, true, false, false, false },
        { juce::ApplicationCommandInfo::isDisabled | juce::ApplicationCommandInfo::isTicked | juce::ApplicationCommandInfo::hiddenFromKeyEditor
              | Controllable::notLearnLiveFlag,
          false, true, true, false },
    };

    for (const auto& c : cases)
    {
        Controlled object;
        juce::ApplicationCommandInfo info (0x2002);
        info.setInfo ("Record", "", "Application", c.flags);
        ControlDescription d;
        ASSERT_TRUE (object.findControlDescription (object.registerApplicationCommand (info), d));
        EXPECT_EQ (c.enabled, d.enabled) << c.flags;
        EXPECT_EQ (c.ticked, d.ticked) << c.flags;
        EXPECT_EQ (c.hidden, d.hidden) << c.flags;
        EXPECT_EQ (c.learnLive, d.learnLive) << c.flags;
    }
}

/** Runs its application command in its own `perform`, as such classes must. */
class Editor : public Controlled
{
public:
    Editor()
    {
        juce::ApplicationCommandInfo info (0x2003);
        info.setInfo ("Undo", "", "Application", 0);
        undo = registerApplicationCommand (info);
    }

    bool perform (const juce::ApplicationCommandTarget::InvocationInfo& invocation) override
    {
        // The id has to match the one registered in the constructor; any other command is reported
        // as not performed and leaves the counter alone.
        if (invocation.commandID != 0x2003)
            return false;
        ++undone;
        return true;
    }

    ControlAddress undo;
    int undone = 0;
};

TEST (Controlled, ATriggerOnAnApplicationCommandRunsTheCommandOnTheObject)
{
    Editor editor;
    // The address belongs to an application command and not to a control, so the trigger is turned
    // into a call of the editor's perform with the command id.
    EXPECT_TRUE (editor.performAction (ControlCommand (editor.undo, ControlAction::trigger()), noModifiers));
    EXPECT_EQ (1, editor.undone);
}

//==============================================================================
TEST (Controlled, AChainThatLeadsBackToTheStartStopsAfterOnePass)
{
    // No object in this chain has a control of family 9, so the search finds no early end and has
    // to go through the whole chain.
    const ControlAddress unknown (ControlFamily (9), ControlInstance (1), ControlNumber (1));
    CountingLink a, b;
    Pad pad (&a);
    a.next = &b;
    // Closes the loop: pad, a, b and back to pad. The walk must notice that it is back at its
    // starting object, or it would never return.
    b.next = &pad;

    EXPECT_FALSE (pad.performAction (ControlCommand (unknown, ControlAction::trigger()), noModifiers));
    EXPECT_EQ (1, a.asked);
    EXPECT_EQ (1, b.asked);
}

TEST (Controlled, AChainLongerThanTheLimitStopsAfterItsLastObject)
{
    const ControlAddress unknown (ControlFamily (9), ControlInstance (1), ControlNumber (1));
    // More links than the limit allows, so the walk has to stop by count before it runs out of
    // objects.
    std::vector<std::unique_ptr<CountingLink>> links (150);
    for (auto& link : links)
        link = std::make_unique<CountingLink>();
    // The condition i + 1 < size leaves the last link without a successor, so this chain ends in
    // null and contains no loop.
    for (size_t i = 0; i + 1 < links.size(); ++i)
        links[i]->next = links[i + 1].get();

    Pad pad (links.front().get());
    EXPECT_FALSE (pad.performAction (ControlCommand (unknown, ControlAction::trigger()), noModifiers));

    // The pad itself is the first of the 101 objects tried.
    const auto lastTried = (size_t) Controlled::chainLimit - 2;
    // The pad takes the first of the chainLimit places and the links take the rest. With a limit
    // of 101, links 0 to 99 are tried, which makes 99 (101 - 2) the last index asked, and link 100
    // is never reached.
    EXPECT_EQ (1, links[lastTried]->asked);
    EXPECT_EQ (0, links[lastTried + 1]->asked);
}

TEST (Controlled, ACommandTheFirstObjectRefusesIsPassedDownTheChain)
{
    struct Case
    {
        const char* why;
        bool disableObject;
        bool disableDescription;
    };

    const Case cases[] = { { "accepting", false, false }, { "disabled object", true, false }, { "disabled description", false, true } };

    for (const auto& c : cases)
    {
        // The editor registers command 0x2003 too. As a command address holds only the id,
        // second.undo matches both objects and the first one in the chain gets the first chance.
        Editor second;
        Controlled first (&second);
        juce::ApplicationCommandInfo info (0x2003);
        // The two ways to refuse are set up separately: here the description itself is registered
        // as disabled, below the whole object is switched off.
        info.setInfo ("Undo", "", "Application", c.disableDescription ? juce::ApplicationCommandInfo::isDisabled : 0);
        first.registerApplicationCommand (info);
        first.setEnabled (! c.disableObject);

        // `first` keeps the inherited `perform`, so a command it handles itself
        // never reaches `second`.
        EXPECT_TRUE (first.performAction (ControlCommand (second.undo, ControlAction::trigger()), noModifiers)) << c.why;
        // Undone stays 0 when `first` accepts the command and becomes 1 in both refusing cases.
        // The call above returns true each time, since one of the two objects handles it.
        EXPECT_EQ (c.disableObject || c.disableDescription ? 1 : 0, second.undone) << c.why;
    }
}

TEST (Controlled, ADisabledObjectReportsItsDescriptionsDisabledAndHandlesNothing)
{
    Pad pad;
    pad.setEnabled (false);

    ControlDescription d;
    // A disabled object still finds its descriptions; only their enabled field changes. The lookup
    // therefore has to succeed before the flag is checked.
    ASSERT_TRUE (pad.findControlDescription (pad.gainAddress, d));
    EXPECT_FALSE (d.enabled);
    EXPECT_FALSE (pad.handleAction (command (pad.gainAddress, ControlAction::SetNormal, ControlValue::normal (0.9)), noModifiers));
    EXPECT_EQ (0.5, pad.gain);

    pad.setEnabled (true);
    // Enabling the object takes effect at the next lookup, with no new registration.
    ASSERT_TRUE (pad.findControlDescription (pad.gainAddress, d));
    EXPECT_TRUE (d.enabled);
}

//==============================================================================
TEST (Controlled, ValuesAreReportedByOutputsAndByTriggersWithoutTarget)
{
    Pad pad;

    struct Case
    {
        ControlAddress address;
        bool answers;
        ControlValue value;
    };

    // Gain, step and level are read through their getters. Flash and launch have none and answer
    // with a plain trigger, while the balance, a Polar input without a getter, does not answer.
    // The last address uses number 0x99, which the pad never registers, and is refused as well.
    const Case cases[] = {
        { pad.gainAddress, true, ControlValue::normal (0.5) },
        { pad.stepAddress, true, ControlValue::integer (4) },
        { pad.levelAddress, true, ControlValue::real (0.25) },
        { pad.flashAddress, true, ControlValue::trigger() },
        { pad.launchAddress, true, ControlValue::trigger() },
        { pad.balanceAddress, false, ControlValue() },
        { ControlAddress (padFamily, firstPad, ControlNumber (0x99)), false, ControlValue() },
    };

    for (const auto& c : cases)
    {
        ControlValue value;
        EXPECT_EQ (c.answers, pad.getControlValue (c.address, value)) << c.address.toString();
        // The value is compared only after a successful call; for a refused one just the result
        // counts.
        if (c.answers)
        {
            EXPECT_EQ (c.value, value) << c.address.toString();
        }
    }
}

TEST (Controlled, ActionsApplyToTheControlsCurrentValue)
{
    Pad pad;

    EXPECT_TRUE (pad.handleAction (command (pad.stepAddress, ControlAction::AddInteger, ControlValue::integer (3)), noModifiers));
    EXPECT_EQ (7, pad.step);
    // Written past the control on purpose. The next action must read 10 through the getter and
    // reach 9; a remembered 7 would lead to 6.
    pad.step = 10;
    EXPECT_TRUE (pad.handleAction (command (pad.stepAddress, ControlAction::AddInteger, ControlValue::integer (-1)), noModifiers));
    EXPECT_EQ (9, pad.step);

    // A toggle carries no argument: the new state is the opposite of what getMute returns, here
    // false to true.
    EXPECT_TRUE (pad.handleAction (ControlCommand (pad.muteAddress, ControlAction::toggle()), noModifiers));
    EXPECT_TRUE (pad.mute);

    // An input without output starts from its type's default.
    EXPECT_TRUE (pad.handleAction (command (pad.balanceAddress, ControlAction::AddPolar, ControlValue::polar (-0.25)), noModifiers));
    EXPECT_EQ (-0.25, pad.balance);

    EXPECT_TRUE (pad.handleAction (ControlCommand (pad.launchAddress, ControlAction::trigger()), noModifiers));
    EXPECT_EQ (1, pad.launches);
}

TEST (Controlled, ACommandForAnAddressWithoutInputIsNotReportedAsHandled)
{
    Pad pad;
    // Flash has no target and level has only a getter. The type of the action fits in both cases,
    // so it is the absent input that makes the result false.
    EXPECT_FALSE (pad.handleAction (ControlCommand (pad.flashAddress, ControlAction::trigger()), noModifiers));
    EXPECT_FALSE (pad.handleAction (command (pad.levelAddress, ControlAction::SetReal, ControlValue::real (0.5)), noModifiers));
    // The pad has no next object, so performAction finds nobody else to take the command and
    // returns false too.
    EXPECT_FALSE (pad.performAction (ControlCommand (pad.flashAddress, ControlAction::trigger()), noModifiers));
}

TEST (Controlled, WithoutControlCentreNormalActionsSetTheValueAtOnce)
{
    // Both targets lie 0.4 away from the start value of 0.5. The take-over kind is applied in
    // spite of that distance, because no centre exists to hold it back.
    const std::pair<int32_t, double> cases[] = { { ControlAction::SetNormal, 0.9 }, { ControlAction::SetNormalTakeOver, 0.1 } };

    for (const auto& [kind, target] : cases)
    {
        // A fresh pad for each case, so that both start from a gain of 0.5.
        Pad pad;
        // Sent as a controller's command, so the value is not set merely because software asked
        // for it.
        EXPECT_TRUE (pad.performAction (command (pad.gainAddress, kind, ControlValue::normal (target), false), noModifiers));
        EXPECT_EQ (target, pad.gain) << ControlAction::kindName (kind);
    }

    Pad pad;
    EXPECT_TRUE (pad.performAction (command (pad.gainAddress, ControlAction::AddNormal, ControlValue::normal (0.25)), noModifiers));
    EXPECT_EQ (0.75, pad.gain);
}

TEST (Controlled, ControllerCommandsOfAbsoluteKindsAreRecordedForFeedback)
{
    struct Case
    {
        int32_t kind;
        ControlValue argument;
        bool fromSoftware;
        bool recorded;
    };

    // A command is recorded when it comes from a controller and its kind is absolute. The third
    // row fails on the sender, the fourth on the kind: the argument of AddNormal is a step and not
    // the position of the controller.
    const Case cases[] = {
        { ControlAction::SetNormal, ControlValue::normal (0.75), false, true },
        { ControlAction::SetNormalTakeOver, ControlValue::normal (0.5), false, true },
        { ControlAction::SetNormal, ControlValue::normal (0.75), true, false },
        { ControlAction::AddNormal, ControlValue::normal (0.25), false, false },
    };

    for (const auto& c : cases)
    {
        // Each new pad has the same addresses as the one before, so an entry left by an earlier
        // case could be taken for one of this case.
        LastControllerCommands::deleteInstance();
        Pad pad;
        ASSERT_TRUE (pad.handleAction (command (pad.gainAddress, c.kind, c.argument, c.fromSoftware), noModifiers));
        // The state is new to the controller as long as the same value has not been recorded for
        // its address, so the expected answer is the negation of `recorded`.
        EXPECT_EQ (! c.recorded, LastControllerCommands::getInstance().isNewToController (ControlState (pad.gainAddress, c.argument)))
            << ControlAction::kindName (c.kind) << c.fromSoftware;
    }

    // Leaves no entry behind for tests that run later in the same process.
    LastControllerCommands::deleteInstance();
}
} // namespace
} // namespace control
