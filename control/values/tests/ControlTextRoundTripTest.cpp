/*
 * Checks that commands and states survive being written to text and read back, over the cross
 * product of the address forms and values that two helpers build. An object goes through toString,
 * then fromString into a separate object, and the result is compared by equality, by the details
 * equality leaves out, and by its text written again. Such round trips would still pass if writer
 * and reader changed together, so a last table pins literal texts to the commands they stand for.
 */
#include "control/values/ControlCommand.h"
#include "control/values/ControlState.h"

#include <gtest/gtest.h>

#include <limits>

namespace control
{
namespace
{
// Mixes plain numbers with the named values None, Current, Any, First and Last across command,
// channel and control addresses. Both round-trip tests loop over this list, so a form added here
// is tried with every value.
std::vector<ControlAddress> everyAddressForm()
{
    return { ControlAddress(),
             ControlAddress (ApplicationCommandId::None),
             ControlAddress (ApplicationCommandId::Current),
             ControlAddress (ApplicationCommandId::Any),
             ControlAddress (ApplicationCommandId (0x12)),
             ControlAddress (CommandFirstPart (1), CommandSecondPart::Any),
             ControlAddress (Channel<Mod> (1)),
             ControlAddress (Channel<Reg>::Current),
             ControlAddress (ControlFamily (3), ControlInstance::Current, ControlSubIndex::None, ControlNumber (0x12)),
             ControlAddress (ControlFamily::Any, ControlInstance::Any, ControlSubIndex::Any, ControlNumber::Any),
             ControlAddress (ControlFamily::Last, ControlInstance::First, ControlSubIndex (0x7f), ControlNumber::Last) };
}

std::vector<ControlValue> everyValueType()
{
    Scratch jog;
    jog.touch = true;
    jog.position = -0.5;
    jog.timeStamp = 0.05;
    Scratch bent;
    // These two differ from a default Scratch only in pitch bend, which value equality ignores. A
    // reader that lost the 5 or the sign of -1 is caught by the separate check in expectSameValue.
    bent.pitchBend = 5;
    Scratch bentBack = bent;
    bentBack.pitchBend = -1;
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    // The last two string entries are different values: one holds an empty text, the other is a
    // string that holds no text at all. The untyped value is not in this list; the state test
    // appends it.
    return { ControlValue::trigger(), ControlValue::logic (true), ControlValue::logic (false),
             ControlValue::integer (-3), ControlValue::integer (std::numeric_limits<int32_t>::max()),
             ControlValue::normal (0.0), ControlValue::normal (1.0), ControlValue::normal (0.05), ControlValue::normal (0.5),
             ControlValue::polar (-0.5), ControlValue::polar (-1.0), ControlValue::polar (0.05),
             ControlValue::real (0.05), ControlValue::real (-0.5), ControlValue::real (1.0), ControlValue::real (0.0),
             ControlValue::real (infinity), ControlValue::real (-infinity),
             ControlValue::scratch (jog), ControlValue::scratch (Scratch()), ControlValue::scratch (bent), ControlValue::scratch (bentBack),
             ControlValue::string ("a \"quoted\" ) text"), ControlValue::string (""),
             ControlValue (ControlValue::String),
             ControlValue::modifier (0), ControlValue::modifier (5) };
}

/** Equal values, down to what the value order leaves out (the scratch pitch bend). */
void expectSameValue (const ControlValue& back, const ControlValue& value, const juce::String& text)
{
    EXPECT_EQ (back, value) << text;
    EXPECT_EQ (back.hasText(), value.hasText()) << text;
    // A wrong type is already reported by the equality check above, so the guard keeps getScratch
    // from being called on a value of another type.
    if (value.isScratch() && back.isScratch())
    {
        EXPECT_EQ (back.getScratch().pitchBend, value.getScratch().pitchBend) << text;
    }
}

/** The kind that sets a value of the value's type (Trigger for trigger values). */
ControlAction settingAction (const ControlValue& value)
{
    std::vector<int32_t> kinds;
    // A count of zero means no kind takes this type as its argument, so the action is built
    // without the value. Otherwise the first kind found carries it.
    if (ControlAction::kindsTakingArgument (value.getType(), kinds) == 0)
        return ControlAction (ControlAction::Trigger);
    return ControlAction (kinds.front(), value);
}
} // namespace

TEST (ControlTexts, EveryCommandOverEveryAddressFormAndValueTypeReadsBack)
{
    for (const auto& address : everyAddressForm())
        for (const auto& value : everyValueType())
        {
            const ControlCommand command (address, settingAction (value));
            const auto text = command.toString();
            ControlCommand back;
            // ASSERT leaves the whole test at the first text that cannot be read, since comparing
            // a half-read command would tell nothing.
            ASSERT_TRUE (back.fromString (text)) << text;
            EXPECT_EQ (back, command) << text;
            // Compares with the command's own argument rather than with value, because
            // settingAction drops the value when it falls back to Trigger.
            expectSameValue (back.getAction().getArgument(), command.getAction().getArgument(), text);
            EXPECT_EQ (back.toString(), text);
        }
}

TEST (ControlTexts, EveryStateOverEveryAddressFormAndValueTypeReadsBack)
{
    auto values = everyValueType();
    // Adds the untyped value, which a state can hold even though no setting action is built for
    // it.
    values.emplace_back();
    for (const auto& address : everyAddressForm())
        for (const auto& value : values)
        {
            const ControlState state (address, value);
            const auto text = state.toString();
            // Starts from an address and a value that occur in neither list, so a read that
            // returns true but leaves either one untouched fails the comparisons below.
            ControlState back (ControlAddress (ApplicationCommandId (1)), ControlValue::integer (1));
            ASSERT_TRUE (back.fromString (text)) << text;
            EXPECT_EQ (back.getAddress(), address) << text;
            expectSameValue (back.getValue(), value, text);
            EXPECT_EQ (back.toString(), text);
        }
}
TEST (ControlTexts, StoredTextsReadAsTheValuesTheyWereWrittenFrom)
{
    Scratch bent;
    bent.pitchBend = 5;
    // SetString() stands for a string without text and SetString("") for an empty one, so the two
    // must stay distinct. In the scratch text, three flags are followed by speed 1.0, position
    // 0.0, time stamp 0.0 and pitch bend 5.
    const struct
    {
        const char* text;
        ControlCommand command;
    } cases[] = {
        { "@app[0x12] .= SetString()", ControlCommand (ControlAddress (ApplicationCommandId (0x12)),
                                                       ControlAction (ControlAction::SetString, ControlValue (ControlValue::String))) },
        { "@app[0x12] .= SetString(\"\")", ControlCommand (ControlAddress (ApplicationCommandId (0x12)),
                                                           ControlAction (ControlAction::SetString, ControlValue::string (""))) },
        { "@app[0x12] .= SetReal(inf)", ControlCommand (ControlAddress (ApplicationCommandId (0x12)),
                                                        ControlAction (ControlAction::SetReal, ControlValue::real (std::numeric_limits<double>::infinity()))) },
        { "@app[0x12] .= SetReal(-inf)", ControlCommand (ControlAddress (ApplicationCommandId (0x12)),
                                                         ControlAction (ControlAction::SetReal, ControlValue::real (-std::numeric_limits<double>::infinity()))) },
        { "@app[0x12] .= SetScratch(~{ false false false 1.0 0.0 0.0 5 })",
          ControlCommand (ControlAddress (ApplicationCommandId (0x12)), ControlAction (ControlAction::SetScratch, ControlValue::scratch (bent))) },
    };
    for (const auto& c : cases)
    {
        // Writing is compared with the literal as well, so a changed spelling fails here even if
        // it would still read back.
        EXPECT_EQ (c.command.toString(), juce::String (c.text));
        ControlCommand back;
        ASSERT_TRUE (back.fromString (c.text)) << c.text;
        EXPECT_EQ (back, c.command) << c.text;
        expectSameValue (back.getAction().getArgument(), c.command.getAction().getArgument(), c.text);
    }
}
} // namespace control
