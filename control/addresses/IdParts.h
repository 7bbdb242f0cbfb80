#pragma once

#include <compare>
#include <cstdint>

namespace control
{
/** The kinds of part an address is made of, in text order; each has a keyword
    (a token of the control scanner) and a maximum. */
enum AddressPart : int
{
    NoPart = 0,
    ApplicationPart = 1,
    CategoryPart = 2,
    CommandPart = 3,
    ModifierPart = 4,
    RegisterPart = 5,
    FamilyPart = 6,
    InstancePart = 7,
    SubIndexPart = 8,
    NumberPart = 9
};

/** The keyword of a part kind: "nil", "app", "cat", "cmd", "mod", "reg", "fam",
    "dev", "grp" or "ctl"; "nil" for an unknown kind. */
const char* getAddressPartKeyword (int part) noexcept;

/** The all-ones maximum of a part kind's type; 0 for kind 0 and unknown kinds. */
uint32_t getAddressPartMaximum (int part) noexcept;

struct AnyTag {};
struct CurrentTag {};

/** One small unsigned part of a control address. The top three values of the
    range are reserved (`Last` is the last concrete one): `Current` names the
    receiver's current instance, `Any` every value; 0 (`None`) is unset.
    A raw value is stored unmasked, as given. Plain value; any thread. */
template <typename Raw, Raw maximum, typename Tag>
class IdPart
{
public:
    using RawType = Raw;
    static constexpr Raw maximumValue = maximum;

    constexpr IdPart() noexcept = default;
    constexpr explicit IdPart (Raw raw) noexcept : value (raw) {}
    constexpr IdPart (AnyTag) noexcept : value (maximum) {}
    constexpr IdPart (CurrentTag) noexcept : value (maximum - 1) {}

    static const IdPart None;
    static const IdPart First;
    static const IdPart Last;
    static const IdPart Current;
    static const IdPart Any;

    constexpr Raw getValue() const noexcept { return value; }
    constexpr bool isNone() const noexcept { return value == 0; }
    constexpr bool isAny() const noexcept { return value == maximum; }
    constexpr bool isCurrent() const noexcept { return value == maximum - 1; }
    constexpr bool isWildcard() const noexcept { return isAny() || isCurrent(); }
    constexpr bool isReserved() const noexcept { return isNone() || isWildcard(); }
    constexpr bool isSpecific() const noexcept { return ! isWildcard(); }

    constexpr bool operator== (const IdPart&) const noexcept = default;
    constexpr auto operator<=> (const IdPart&) const noexcept = default;

private:
    Raw value = 0;
};

template <typename Raw, Raw maximum, typename Tag> constexpr IdPart<Raw, maximum, Tag> IdPart<Raw, maximum, Tag>::None { Raw (0) };
template <typename Raw, Raw maximum, typename Tag> constexpr IdPart<Raw, maximum, Tag> IdPart<Raw, maximum, Tag>::First { Raw (1) };
template <typename Raw, Raw maximum, typename Tag> constexpr IdPart<Raw, maximum, Tag> IdPart<Raw, maximum, Tag>::Last { Raw (maximum - 2) };
template <typename Raw, Raw maximum, typename Tag> constexpr IdPart<Raw, maximum, Tag> IdPart<Raw, maximum, Tag>::Current { Raw (maximum - 1) };
template <typename Raw, Raw maximum, typename Tag> constexpr IdPart<Raw, maximum, Tag> IdPart<Raw, maximum, Tag>::Any { Raw (maximum) };

struct ApplicationCommandTag {};
struct CommandFirstTag {};
struct CommandSecondTag {};
struct FamilyTag {};
struct InstanceTag {};
struct SubIndexTag {};
struct NumberTag {};

/** Bank tags of the two channel types. */
struct Mod {};
struct Reg {};

using ApplicationCommandId = IdPart<uint32_t, 0x0FFFFFFFu, ApplicationCommandTag>;
using CommandFirstPart = IdPart<uint8_t, 0xFF, CommandFirstTag>;
using CommandSecondPart = IdPart<uint8_t, 0xFF, CommandSecondTag>;
using ControlFamily = IdPart<uint8_t, 0xFF, FamilyTag>;
using ControlInstance = IdPart<uint8_t, 0xFF, InstanceTag>;
using ControlSubIndex = IdPart<uint8_t, 0xFF, SubIndexTag>;
using ControlNumber = IdPart<uint16_t, 0xFFFF, NumberTag>;

/** A 4-bit modifier (`Channel<Mod>`) or register (`Channel<Reg>`) channel, held in a byte. */
template <typename Bank>
using Channel = IdPart<uint8_t, 0xF, Bank>;
} // namespace control
