/*
 * Offers action kinds as enumeration items by filling the item names and `kinds` in the same
 * order, so one index serves both.
 */
#include "control/chips/ControlActionKindPin.h"

namespace control
{
ControlActionKindPin::ControlActionKindPin (mapping::Chip* owner, int32_t valueType)
    : mapping::EnumPin (owner), argumentType (valueType)
{
    ControlAction::kindsTakingArgument (argumentType, kinds);
    for (auto kind : kinds)
        addItem (ControlAction::kindName (kind));
}

int32_t ControlActionKindPin::getKind() const noexcept
{
    // The range check also covers index -1, which setKind() stores for a kind that is not offered.
    return juce::isPositiveAndBelow (getIndex(), (int) kinds.size()) ? kinds[(size_t) getIndex()] : (int32_t) ControlAction::NoKind;
}

void ControlActionKindPin::setKind (int32_t kind)
{
    setIndex (indexOfKind (kind));
}

int ControlActionKindPin::indexOfKind (int32_t kind) const noexcept
{
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] == kind)
            return (int) i;
    return -1;
}

bool ControlActionKindPin::canConnect (const mapping::ChipPin& other) const
{
    return dynamic_cast<const ControlActionKindPin*> (&other) != nullptr;
}

bool ControlActionKindPin::copyFrom (const mapping::ChipPin& source)
{
    auto* other = dynamic_cast<const ControlActionKindPin*> (&source);
    if (other == nullptr)
        return false;
    // Passes the kind number because the same index can mean another kind elsewhere: index 0 is
    // SetInteger in an integer pin but SetNormal in a normal one.
    setKind (other->getKind());
    return true;
}
} // namespace control
