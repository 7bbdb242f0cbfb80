/*
 * Checks which control commands come out of received OSC messages, without real sockets. The table
 * test and the scratch test hand a message straight to the server and look at what the root
 * handled, while the last two start the server and talk to a ready client on the test network. The
 * translator that turns names into control addresses must be set before a message by name is
 * handled.
 */
#include "ServerTestSupport.h"

namespace osc
{
using namespace server_testing;
using control::ControlAction;
using control::ControlValue;

namespace
{
struct ProtocolCase
{
    const char* what;
    juce::OSCMessage message;
    std::optional<control::ControlCommand> expected; // none: nothing is performed
};

control::ControlCommand command (int number, const ControlAction& action)
{
    return control::ControlCommand (ctl (3, 1, number), action);
}

ControlAction with (int32_t kind, const ControlValue& value)
{
    return ControlAction (kind, value);
}

// Two bytes without a terminator. The blob row sends it to /Volume, which does take a float, so
// the argument's type alone is what keeps it from being performed.
juce::MemoryBlock blob()
{
    return juce::MemoryBlock ("ab", 2);
}

std::vector<ProtocolCase> protocolCases()
{
    // A float gives SetNormal, even on Logic; an int gives the action of the control's own type,
    // and nothing on Normal, Polar, Real, String or Modifier. A string as second and last argument
    // is split at commas into name=value items, where delta turns the set into AddInteger. The
    // last delta wins, so "delta=2,delta=5" adds 5 and not 7, and "delta=" adds 0. "delta=2=3" has
    // three parts and is skipped, so the first argument, 1, is set as usual.
    return {
        { "float on Normal", message ("/Volume", 0.25f), command (0, with (ControlAction::SetNormal, ControlValue::normal (0.25))) },
        { "float on Logic is SetNormal", message ("/Mute", 1.0f), command (1, with (ControlAction::SetNormal, ControlValue::normal (1.0))) },
        { "int on Trigger", message ("/Go", 0), command (5, ControlAction (ControlAction::Trigger)) },
        { "int on Logic, positive", message ("/Mute", 2), command (1, with (ControlAction::SetLogic, ControlValue::logic (true))) },
        { "int on Logic, zero", message ("/Mute", 0), command (1, with (ControlAction::SetLogic, ControlValue::logic (false))) },
        { "int on Integer", message ("/Count", 7), command (2, with (ControlAction::SetInteger, ControlValue::integer (7))) },
        { "delta -3", message ("/Count", 1, juce::String ("delta=-3")), command (2, with (ControlAction::AddInteger, ControlValue::integer (-3))) },
        { "delta 2 then 5", message ("/Count", 1, juce::String ("delta=2,delta=5")),
          command (2, with (ControlAction::AddInteger, ControlValue::integer (5))) },
        { "another item name", message ("/Count", 1, juce::String ("step=4")), command (2, with (ControlAction::SetInteger, ControlValue::integer (1))) },
        { "delta without digits", message ("/Count", 1, juce::String ("x,delta=")), command (2, with (ControlAction::AddInteger, ControlValue::integer (0))) },
        { "three parts are no item", message ("/Count", 1, juce::String ("delta=2=3")),
          command (2, with (ControlAction::SetInteger, ControlValue::integer (1))) },
        { "second argument not a string", message ("/Count", 1, 5), command (2, with (ControlAction::SetInteger, ControlValue::integer (1))) },
        { "delta with three arguments", message ("/Count", 1, juce::String ("delta=2"), 0),
          command (2, with (ControlAction::SetInteger, ControlValue::integer (1))) },
        { "int on Normal", message ("/Volume", 1), std::nullopt },
        { "int on Polar", message ("/Pan", 1), std::nullopt },
        { "int on Real", message ("/Gain", 1), std::nullopt },
        { "int on String", message ("/Title", 1), std::nullopt },
        { "int on Modifier", message ("/Shift", 1), std::nullopt },
        { "short scratch", message ("/Jog", 1, 1.0f, 10, 0, 1), std::nullopt },
        { "unknown name", message ("/Nobody", 0.5f), std::nullopt },
        { "string on a control", message ("/Title", juce::String ("x")), std::nullopt },
        { "blob", message ("/Volume", blob()), std::nullopt },
        { "no argument", message ("/Go"), std::nullopt },
        { "fullStatus with an int is a name", message ("/fullStatus", 1), std::nullopt },
        { "application command", message ("/Quit", 1), std::nullopt },
        { "application command by float", message ("/Quit", 1.0f), std::nullopt },
    };
}

// The parameter is a row's index in the table, so a failure is told apart by the row's text in
// what.
class ProtocolTest : public ServerTest, public ::testing::WithParamInterface<int>
{
};
} // namespace

TEST_P (ProtocolTest, AReceivedMessageIsPerformedAsTheTablesSay)
{
    // Must be a copy: the table is a temporary that is gone after this statement, and a reference
    // into it would dangle.
    const auto c = protocolCases()[(size_t) GetParam()];
    Server::setAddressTranslator (&translator);
    // True is expected for the rows without a command too, so the result does not tell whether
    // anything was performed.
    ASSERT_TRUE (server().handleMessage (c.message, 1)) << c.what;
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    if (! c.expected.has_value())
    {
        EXPECT_EQ (root.getNumHandled(), 0) << c.what;
        // Checked as well because this is the counter that goes up when Quit runs, as the
        // application command test below shows.
        EXPECT_EQ (root.appCommandsRun.load(), 0) << c.what;
        return;
    }
    ASSERT_EQ (root.getNumHandled(), 1) << c.what;
    EXPECT_EQ (root.handled[0], *c.expected) << c.what << ": " << root.handled[0].toString();
    EXPECT_TRUE (root.handled[0].isSoftware());
}

INSTANTIATE_TEST_SUITE_P (Messages, ProtocolTest, ::testing::Range (0, (int) protocolCases().size()));

TEST_F (ServerTest, AScratchIsBuiltFromSixArgumentsAtControlNumber100)
{
    Server::setAddressTranslator (&translator);
    // The six arguments fill move, speed, position, pitchBend, touch and timeStamp in that order,
    // with ints and floats mixed; usePosition is true without an argument of its own. Position
    // -12.7 becomes -12, where rounding down would give -13.
    ASSERT_TRUE (server().handleMessage (message ("/Jog", 1, 0.5f, -12.7f, 0, 1, 3), 1));
    ASSERT_EQ (root.getNumHandled(), 1);
    const auto& handled = root.handled[0];
    EXPECT_EQ (handled.getAddress(), ctl (3, 1, 100));
    ASSERT_EQ (handled.getAction().getKind(), ControlAction::SetScratch);
    const auto scratch = handled.getAction().getArgument().getScratch();
    EXPECT_TRUE (scratch.move);
    EXPECT_FLOAT_EQ ((float) scratch.speed, 0.5f);
    EXPECT_EQ (scratch.position, -12.0) << "truncated toward zero";
    EXPECT_EQ (scratch.pitchBend, 0);
    EXPECT_TRUE (scratch.touch) << "argument 4";
    EXPECT_EQ (scratch.timeStamp, 3.0);
    EXPECT_TRUE (scratch.usePosition);
}

TEST_F (ServerTest, AnApplicationCommandRunsLocallyButNeverFromAClient)
{
    Server::setAddressTranslator (&translator);
    control::ControlAddress quit;
    ASSERT_TRUE (translator.textToAddress ("Quit", quit));
    // The route works: the same command performed here runs.
    ASSERT_TRUE (centre->performAction (control::ControlCommand (quit, ControlAction::trigger()), control::Modifiers()));
    // The local run leaves the count at 1, so the same 1 at the end shows that neither message
    // from the client ran the command.
    ASSERT_EQ (root.appCommandsRun.load(), 1);

    startServer();
    addReadyClient ("10.0.0.1", "_TarnweldVortaRemoteClient._udp.", "");
    receive ("10.0.0.1", message ("/Quit", 1));
    receive ("10.0.0.1", message ("/Quit", 1.0f));
    // Sent last as a marker: once it has been handled, the two Quit messages before it have had
    // their turn, and the flush below covers anything they posted.
    receive ("10.0.0.1", message ("/Volume", 0.5f));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return root.getNumHandled() == 1; }));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (root.appCommandsRun.load(), 1);
}

TEST_F (ServerTest, AnAddressJuceRefusesIsDroppedWhenSent)
{
    startServer();
    addReadyClient ("10.0.0.1", "_TarnweldVortaRemoteClient._udp.", "");
    // An OSC address cannot hold a space. This one goes first, so when "/fine" has arrived the
    // refused one has been dealt with, and the count of 1 shows it was dropped and not just late.
    server().sendToClient ("has space", "x", -1);
    server().sendToClient ("fine", "x", -1);
    ASSERT_TRUE (waitFor ("10.0.0.1", "/fine"));
    EXPECT_EQ (network.at ("10.0.0.1")->sentCopy().size(), 1u);
}
} // namespace osc
