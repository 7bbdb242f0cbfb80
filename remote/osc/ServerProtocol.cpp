/*
 * Turns one received OSC message into an effect inside the program. The text after the address's
 * first slash names the target, and the type of the first argument picks the path: a float sets a
 * normalised value, an integer is interpreted by the target control's own value type, and a string
 * is a request to the server itself. Control actions all leave through one helper that filters
 * them, and the received value is finally recorded for the sending client.
 */
#include "remote/osc/Server.h"

#include "control/aliases/AliasTranslator.h"
#include "control/modifiers/Modifiers.h"
#include "control/values/ControlCommand.h"
#include "remote/osc/ServerState.h"

namespace osc
{
namespace
{
constexpr int scratchControlNumber = 100;
constexpr int scratchArgumentCount = 6;

/** Every piece between commas, empty ones included; an empty text has none. */
juce::StringArray splitAt (const juce::String& text, juce::juce_wchar separator)
{
    juce::StringArray pieces;
    if (text.isEmpty())
        return pieces;
    int start = 0;
    // Each pass adds the piece before the next separator, and the last adds the remainder, even if
    // empty: "a,,b" gives "a", "", "b", and "a," gives "a", "".
    for (;;)
    {
        const int next = text.indexOfChar (start, separator);
        if (next < 0)
        {
            pieces.add (text.substring (start));
            return pieces;
        }
        pieces.add (text.substring (start, next));
        start = next + 1;
    }
}

// A float is truncated towards zero, so 0.9 counts as 0 in the "greater than 0" tests of
// scratchFrom; other types also give 0.
int intArgument (const juce::OSCArgument& argument)
{
    if (argument.isInt32())
        return argument.getInt32();
    if (argument.isFloat32())
        return (int) argument.getFloat32();
    return 0;
}

float floatArgument (const juce::OSCArgument& argument)
{
    if (argument.isFloat32())
        return argument.getFloat32();
    if (argument.isInt32())
        return (float) argument.getInt32();
    return 0.0f;
}

/** AddInteger with the last "delta=d" item of the second argument, else SetInteger n. */
control::ControlAction integerAction (const juce::OSCMessage& message, int n)
{
    if (message.size() == 2)
    {
        const auto& second = message[1];
        const auto text = second.isString() ? second.getString() : juce::String();
        // Optional, so that "delta=0" still adds 0 instead of falling back to SetInteger. With
        // "delta=2,delta=-3" the later item wins and -3 is added; "delta=1=2" splits into three
        // parts and is ignored.
        std::optional<int> delta;
        for (const auto& piece : splitAt (text, ','))
        {
            const auto parts = splitAt (piece, '=');
            if (parts.size() == 2 && parts[0] == "delta")
                delta = parts[1].getIntValue();
        }
        if (delta.has_value())
            return control::ControlAction (control::ControlAction::AddInteger, control::ControlValue::integer (*delta));
    }
    return control::ControlAction (control::ControlAction::SetInteger, control::ControlValue::integer (n));
}

// Reads arguments 0 to 5, so the caller must have checked the message size first.
control::Scratch scratchFrom (const juce::OSCMessage& message)
{
    control::Scratch scratch;
    scratch.move = intArgument (message[0]) > 0;
    scratch.speed = floatArgument (message[1]);
    scratch.position = (double) intArgument (message[2]);
    scratch.pitchBend = intArgument (message[3]) > 0 ? 1 : 0;
    // Either argument is enough: 1 in argument 3 and 0 in argument 4 give pitchBend 1 and touch
    // true.
    scratch.touch = intArgument (message[3]) > 0 || intArgument (message[4]) > 0;
    scratch.timeStamp = floatArgument (message[5]);
    scratch.usePosition = true;
    return scratch;
}

void perform (const control::ControlAddress& address, const control::ControlAction& action)
{
    // Does not create the control centre, so a message that arrives while there is none is dropped
    // here.
    auto* centre = control::ControlCenter::getInstanceWithoutCreating();
    // Application commands (menus, files, quitting) are the user's own: never remote.
    if (centre == nullptr || address.getSpace() == control::ControlAddress::Application)
        return;
    centre->performAction (control::ControlCommand (address, action), control::Modifiers());
}
} // namespace

bool Server::handleMessage (const juce::OSCMessage& message, int clientId)
{
    // Loaded once, so the null check and the later uses see the same pointer even if another
    // thread changes the atomic meanwhile.
    auto* translator = state->translator.load();
    // Must come before message[0] is read. An empty message changes nothing; its result only tells
    // whether a translator is set.
    if (message.isEmpty())
        return translator != nullptr;
    if (translator == nullptr)
        return false;

    const auto name = message.getAddressPattern().toString().fromFirstOccurrenceOf ("/", false, false);
    const auto& first = message[0];
    // Stays void when the first argument is neither float, integer nor string, and is stored like
    // that.
    juce::var received;

    if (first.isFloat32())
    {
        received = (double) first.getFloat32();
        control::ControlAddress address;
        translator->textToAddress (name, address);
        perform (address, control::ControlAction (control::ControlAction::SetNormal, control::ControlValue::normal (first.getFloat32())));
    }
    else if (first.isInt32())
    {
        const int n = first.getInt32();
        received = n;
        if (name.startsWith ("data://"))
        {
            selectDataSourceItem (name, n);
        }
        else
        {
            control::ControlAddress address;
            translator->textToAddress (name, address);
            auto* centre = control::ControlCenter::getInstanceWithoutCreating();
            // The centre is asked only about a valid address; otherwise -1 stands in for the type.
            const int valueType = centre != nullptr && address.isValid() ? centre->getControlValueType (address) : -1;
            switch (valueType)
            {
                case control::ControlValue::Trigger:
                    perform (address, control::ControlAction (control::ControlAction::Trigger));
                    break;
                case control::ControlValue::Logic:
                    perform (address, control::ControlAction (control::ControlAction::SetLogic, control::ControlValue::logic (n > 0)));
                    break;
                case control::ControlValue::Integer:
                    perform (address, integerAction (message, n));
                    break;
                case control::ControlValue::ScratchValue:
                    // Missing arguments are not guessed: a short scratch message is dropped.
                    if (message.size() >= scratchArgumentCount)
                    {
                        // Replaces whatever number the name was translated to, so scratch messages
                        // all act on this one control number.
                        address.setNumber (control::ControlNumber ((uint16_t) scratchControlNumber));
                        perform (address, control::ControlAction (control::ControlAction::SetScratch,
                                                                  control::ControlValue::scratch (scratchFrom (message))));
                    }
                    break;
                default:
                    break;
            }
        }
    }
    else if (first.isString())
    {
        const auto text = first.getString();
        received = text;
        if (name == "neededCommands")
            setNeededCommands (splitAt (text, ','));
        else if (name == "neededDatasources")
            setNeededDataSources (splitAt (text, ','));
        else if (name == "fullStatus")
            sendFullStatus (clientId);
        else if (name == "commandStatus")
            sendCommandStatus();
        else if (name == "ping")
            sendToClient ("pong", text, clientId);
    }

    // Also reached when no action was performed, for example for an unknown name. An integer is
    // recorded as sent: n, not the result of a delta.
    storeLastValue (clientId, name, received);
    return true;
}
} // namespace osc
