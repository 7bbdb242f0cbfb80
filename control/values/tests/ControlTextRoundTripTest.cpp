#include "control/values/ControlCommand.h"
#include "control/values/ControlState.h"

#include <gtest/gtest.h>

#include <limits>

namespace control
{
namespace
{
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
    return { ControlValue::trigger(), ControlValue::logic (true), ControlValue::logic (false),
             ControlValue::integer (-3), ControlValue::integer (std::numeric_limits<int32_t>::max()),
             ControlValue::normal (0.0), ControlValue::normal (1.0), ControlValue::normal (0.05), ControlValue::normal (0.5),
             ControlValue::polar (-0.5), ControlValue::polar (-1.0), ControlValue::polar (0.05),
             ControlValue::real (0.05), ControlValue::real (-0.5), ControlValue::real (1.0), ControlValue::real (0.0),
             ControlValue::scratch (jog), ControlValue::scratch (Scratch()),
             ControlValue::string ("a \"quoted\" ) text"), ControlValue::string (""),
             ControlValue::modifier (0), ControlValue::modifier (5) };
}

/** The kind that sets a value of the value's type (Trigger for trigger values). */
ControlAction settingAction (const ControlValue& value)
{
    std::vector<int32_t> kinds;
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
            ASSERT_TRUE (back.fromString (text)) << text;
            EXPECT_EQ (back, command) << text;
            EXPECT_EQ (back.toString(), text);
        }
}

TEST (ControlTexts, EveryStateOverEveryAddressFormAndValueTypeReadsBack)
{
    auto values = everyValueType();
    values.emplace_back();
    for (const auto& address : everyAddressForm())
        for (const auto& value : values)
        {
            const ControlState state (address, value);
            const auto text = state.toString();
            ControlState back (ControlAddress (ApplicationCommandId (1)), ControlValue::integer (1));
            ASSERT_TRUE (back.fromString (text)) << text;
            EXPECT_EQ (back.getAddress(), address) << text;
            EXPECT_EQ (back.getValue(), value) << text;
            EXPECT_EQ (back.toString(), text);
        }
}
} // namespace control
