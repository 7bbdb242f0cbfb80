/*
 * Turns control addresses into text and back, orders them and finds their most specific part. An
 * address is a space code with a plain payload; writing, comparing and finding the deepest part
 * look up the shared object for that code, which knows which payload fields count and in what
 * order. Reading goes the other way: the token stream is offered to the spaces in code order until
 * one accepts it, and only then does the address change.
 */
#include "control/addresses/ControlAddress.h"

#include "control/addresses/ControlScanner.h"
#include "foundation/core/ClampInt64.h"

#include <limits>

namespace control
{
namespace
{
// Indexed by part kind, as is partMaxima, so both tables must list their entries in the order of
// the part kinds.
const char* const partKeywords[] = { "nil", "app", "cat", "cmd", "mod", "reg", "fam", "dev", "grp", "ctl" };

const uint32_t partMaxima[] = { 0,
                                ApplicationCommandId::maximumValue,
                                CommandFirstPart::maximumValue,
                                CommandSecondPart::maximumValue,
                                Channel<Mod>::maximumValue,
                                Channel<Reg>::maximumValue,
                                ControlFamily::maximumValue,
                                ControlInstance::maximumValue,
                                ControlSubIndex::maximumValue,
                                ControlNumber::maximumValue };

// Indexed by SpaceCode. The keyword written and the token expected on reading must stay in step,
// or an address would not read back.
const char* const spaceKeywords[] = { "nil", "app", "cmd", "mod", "reg", "ctl" };
const int spaceKeywordTokens[] = { NilToken, AppToken, CmdToken, ModToken, RegToken, CtlToken };

// Compares instead of subtracting, since an unsigned difference would wrap. Callers rely on 0
// meaning equal, so that they can go on to the next part.
int compareIds (uint32_t a, uint32_t b) noexcept
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Parses into a full-width temporary, so target changes only on success. The cast loses nothing as
// long as maximum fits in Raw, because the parsed value never exceeds maximum.
template <typename Raw>
bool readComponent (ControlTokens& tokens, uint32_t maximum, Raw& target)
{
    uint32_t value = 0;
    if (! parseAddressComponent (tokens, maximum, value))
        return false;
    target = static_cast<Raw> (value);
    return true;
}
} // namespace

const char* getAddressPartKeyword (int part) noexcept
{
    return part >= 0 && part <= NumberPart ? partKeywords[part] : partKeywords[0];
}

uint32_t getAddressPartMaximum (int part) noexcept
{
    return part >= 0 && part <= NumberPart ? partMaxima[part] : 0;
}

// The text reads back as the same value only for values up to maximum. With maximum 127, 200 is
// written as "[0xc8]" and read back as 127.
juce::String formatAddressComponent (uint32_t value, uint32_t maximum)
{
    if (value == 0)
        return "[]";
    if (value == maximum - 1)
        return "[@]";
    if (value == maximum)
        return "[*]";
    return "[0x" + juce::String::toHexString ((juce::int64) value) + "]";
}

bool parseAddressComponent (ControlTokens& tokens, uint32_t maximum, uint32_t& value)
{
    if (! tokens.accept (OpenBracketToken))
        return false;

    juce::String text;
    const int kind = tokens.next (text);
    // In "[]" the token just read is already the closing bracket, so this case returns without the
    // final check that the other forms need.
    if (kind == CloseBracketToken)
    {
        value = 0;
        return true;
    }

    if (kind == AtToken)
        value = maximum - 1;
    else if (kind == StarToken)
        value = maximum;
    else if (kind == IntegerToken || kind == HexadecimalToken)
    {
        // Digits beyond 64 bits saturate rather than wrap, so huge numbers read as `Any`.
        const auto digits = kind == HexadecimalToken ? text.substring (2) : text;
        int64_t number = 0;
        // Fifteen hexadecimal digits fill 60 bits, so the sign bit stays clear; a sixteenth could
        // make the number negative and clamp it to 0. Leading zeros are not counted. Eighteen
        // decimal digits also fit in 64 bits, and a longer negative number becomes -1, which
        // clamps to 0.
        if (kind == HexadecimalToken)
            number = digits.trimCharactersAtStart ("0").length() > 15 ? std::numeric_limits<int64_t>::max() : digits.getHexValue64();
        else
            number = digits.length() > 18 ? (text.startsWithChar ('-') ? -1 : std::numeric_limits<int64_t>::max()) : digits.getLargeIntValue();
        number = core::clampInt64 (0, 0xFFFFFFFFll, number);
        // Clamping can land on the special values: with maximum 255, "[300]" reads as 255, the
        // same as "[*]", and "[254]" is the same as "[@]".
        value = static_cast<uint32_t> (core::clampInt64 (0, maximum, number));
    }
    else
        return false;

    // A missing closing bracket fails after value has been written, so callers must ignore value
    // on failure.
    return tokens.accept (CloseBracketToken);
}

//==============================================================================
const char* ControlAddress::Space::getKeyword() const noexcept
{
    // There is no range check here, so a Space must be constructed with a code from 0 to 5.
    return spaceKeywords[code];
}

bool ControlAddress::Space::readPrefix (ControlTokens& tokens) const
{
    // Looks at both tokens before taking either: read() tries several spaces on one stream, and a
    // mismatch must leave the "@" for the next.
    if (tokens.peek (1) != AtToken || tokens.peek (2) != spaceKeywordTokens[code])
        return false;
    tokens.next();
    tokens.next();
    return true;
}

// Has no components, so its whole text is "@nil", which reads successfully as an invalid address.
// Any two invalid addresses compare equal, even if old payload values remain in them.
class ControlAddress::InvalidSpace final : public Space
{
public:
    InvalidSpace() : Space (Invalid) {}
    void writePayload (const Payload&, juce::String&) const override {}
    bool readPayload (ControlTokens& tokens, Payload&) const override { return readPrefix (tokens); }
    int comparePayloads (const Payload&, const Payload&) const override { return 0; }
    int getDeepestPart (const Payload&) const override { return NoPart; }
};

// The one space that keeps its value in the 32-bit id field rather than in the small parts.
class ControlAddress::ApplicationSpace final : public Space
{
public:
    ApplicationSpace() : Space (Application) {}

    void writePayload (const Payload& p, juce::String& text) const override
    {
        text << formatAddressComponent (p.id, ApplicationCommandId::maximumValue);
    }

    bool readPayload (ControlTokens& tokens, Payload& p) const override
    {
        return readPrefix (tokens) && readComponent (tokens, ApplicationCommandId::maximumValue, p.id);
    }

    int comparePayloads (const Payload& a, const Payload& b) const override { return compareIds (a.id, b.id); }
    int getDeepestPart (const Payload& p) const override { return p.id != 0 ? ApplicationPart : NoPart; }
};

class ControlAddress::CommandSpace final : public Space
{
public:
    CommandSpace() : Space (Command) {}

    void writePayload (const Payload& p, juce::String& text) const override
    {
        text << formatAddressComponent (p.parts[0], CommandFirstPart::maximumValue)
             << formatAddressComponent (p.parts[1], CommandSecondPart::maximumValue);
    }

    // Components are read in the order writePayload writes them. A failure at the second leaves
    // the first stored in p, so the caller passes a scratch payload.
    bool readPayload (ControlTokens& tokens, Payload& p) const override
    {
        return readPrefix (tokens)
            && readComponent (tokens, CommandFirstPart::maximumValue, p.parts[0])
            && readComponent (tokens, CommandSecondPart::maximumValue, p.parts[1]);
    }

    // The first part decides unless equal: (1, 9) sorts before (2, 0).
    int comparePayloads (const Payload& a, const Payload& b) const override
    {
        if (const int c = compareIds (a.parts[0], b.parts[0]))
            return c;
        return compareIds (a.parts[1], b.parts[1]);
    }

    int getDeepestPart (const Payload& p) const override
    {
        // The second part wins even when the first is 0, so "@cmd[][0x5]" gives CommandPart.
        return p.parts[1] != 0 ? CommandPart : (p.parts[0] != 0 ? CategoryPart : NoPart);
    }
};

/** The modifier and register spaces differ only in code and part kind. */
class ChannelSpace : public ControlAddress::Space
{
public:
    ChannelSpace (int32_t code, int partKind) : Space (code), part (partKind) {}

    void writePayload (const ControlAddress::Payload& p, juce::String& text) const override
    {
        // The modifier maximum serves the register space too, which relies on both channel types
        // having the same maximum.
        text << formatAddressComponent (p.parts[0], Channel<Mod>::maximumValue);
    }

    bool readPayload (ControlTokens& tokens, ControlAddress::Payload& p) const override
    {
        return readPrefix (tokens) && readComponent (tokens, Channel<Mod>::maximumValue, p.parts[0]);
    }

    int comparePayloads (const ControlAddress::Payload& a, const ControlAddress::Payload& b) const override
    {
        return compareIds (a.parts[0], b.parts[0]);
    }

    int getDeepestPart (const ControlAddress::Payload& p) const override { return p.parts[0] != 0 ? part : NoPart; }

private:
    int part;
};

class ControlAddress::ModifierSpace final : public ChannelSpace
{
public:
    ModifierSpace() : ChannelSpace (Modifier, ModifierPart) {}
};

class ControlAddress::RegisterSpace final : public ChannelSpace
{
public:
    RegisterSpace() : ChannelSpace (Register, RegisterPart) {}
};

class ControlAddress::ControlSpace final : public Space
{
public:
    ControlSpace() : Space (Control) {}

    void writePayload (const Payload& p, juce::String& text) const override
    {
        text << formatAddressComponent (p.parts[0], ControlFamily::maximumValue)
             << formatAddressComponent (p.parts[1], ControlInstance::maximumValue)
             << formatAddressComponent (p.parts[2], ControlSubIndex::maximumValue)
             << formatAddressComponent (p.number, ControlNumber::maximumValue);
    }

    bool readPayload (ControlTokens& tokens, Payload& p) const override
    {
        // The "@ctl" prefix may be left out: a bare [..][..][..][..] is a control address.
        readPrefix (tokens);
        // Without a prefix, text that does not start with "[" fails here at the first component
        // and consumes nothing.
        return readComponent (tokens, ControlFamily::maximumValue, p.parts[0])
            && readComponent (tokens, ControlInstance::maximumValue, p.parts[1])
            && readComponent (tokens, ControlSubIndex::maximumValue, p.parts[2])
            && readComponent (tokens, ControlNumber::maximumValue, p.number);
    }

    int comparePayloads (const Payload& a, const Payload& b) const override
    {
        // Family, instance and sub-index are compared before the number, so [0x3][0x1][][0x12]
        // sorts before [0x3][0x2][][0x1].
        for (int i = 0; i < 3; ++i)
            if (const int c = compareIds (a.parts[i], b.parts[i]))
                return c;
        return compareIds (a.number, b.number);
    }

    int getDeepestPart (const Payload& p) const override
    {
        // Searches from the most specific part back and ignores gaps: [0x3][][][0x12] gives
        // NumberPart, [0x3][0x1][][] gives InstancePart.
        if (p.number != 0) return NumberPart;
        if (p.parts[2] != 0) return SubIndexPart;
        if (p.parts[1] != 0) return InstancePart;
        if (p.parts[0] != 0) return FamilyPart;
        return NoPart;
    }
};

//==============================================================================
const ControlAddress::Space& ControlAddress::getSpaceObject (int32_t code) noexcept
{
    static const InvalidSpace invalid;
    static const ApplicationSpace application;
    static const CommandSpace command;
    static const ModifierSpace modifier;
    static const RegisterSpace registers;
    static const ControlSpace control;
    // Entries must follow SpaceCode order, because the address stores only the code and finds its
    // behaviour by this index.
    static const Space* const table[] = { &invalid, &application, &command, &modifier, &registers, &control };
    // An unknown code falls back to the invalid space, so the lookup always yields an object.
    return *table[code >= Invalid && code <= Control ? code : Invalid];
}

ControlAddress::ControlAddress (ApplicationCommandId id) noexcept : space (Application)
{
    payload.id = id.getValue();
}

ControlAddress::ControlAddress (CommandFirstPart first, CommandSecondPart second) noexcept : space (Command)
{
    payload.parts[0] = first.getValue();
    payload.parts[1] = second.getValue();
}

// Leaves the sub-index at None; the resulting address equals one built with the four-part
// constructor and None.
ControlAddress::ControlAddress (ControlFamily family, ControlInstance instance, ControlNumber number) noexcept
    : ControlAddress (family, instance, ControlSubIndex::None, number)
{
}

ControlAddress::ControlAddress (ControlFamily family, ControlInstance instance, ControlSubIndex subIndex, ControlNumber number) noexcept
    : space (Control)
{
    payload.parts[0] = family.getValue();
    payload.parts[1] = instance.getValue();
    payload.parts[2] = subIndex.getValue();
    payload.number = number.getValue();
}

ControlAddress::ControlAddress (Channel<Mod> channel) noexcept : space (Modifier)
{
    payload.parts[0] = channel.getValue();
}

ControlAddress::ControlAddress (Channel<Reg> channel) noexcept : space (Register)
{
    payload.parts[0] = channel.getValue();
}

void ControlAddress::setPart (int part, uint32_t rawValue) noexcept
{
    // Several kinds share one field, and apart from NoPart none of them changes the space. The
    // caller must therefore pick a kind that belongs to the address's current space: FamilyPart on
    // a command address overwrites its first part.
    switch (part)
    {
        // The payload is kept, but no longer counts in comparisons or text.
        case NoPart: space = Invalid; break;
        case ApplicationPart: payload.id = rawValue; break;
        case CategoryPart:
        case ModifierPart:
        case RegisterPart:
        // Only the low eight bits survive: 0x1FF is stored as 0xFF.
        case FamilyPart: payload.parts[0] = static_cast<uint8_t> (rawValue); break;
        case CommandPart:
        case InstancePart: payload.parts[1] = static_cast<uint8_t> (rawValue); break;
        case SubIndexPart: payload.parts[2] = static_cast<uint8_t> (rawValue); break;
        case NumberPart: payload.number = static_cast<uint16_t> (rawValue); break;
        default: break;
    }
}

bool ControlAddress::hasWildcard() const noexcept
{
    // The space is tested first because other spaces use the same bytes for other ids, which could
    // look like a wildcard family or instance.
    return space == Control
        && (getFamily().isWildcard() || getInstance().isWildcard() || getSubIndex().isWildcard() || getNumber().isWildcard());
}

int ControlAddress::getDeepestPart() const
{
    return getSpaceObject (space).getDeepestAddressPart (*this);
}

juce::String ControlAddress::toString() const
{
    // Writes the full form with the prefix, even for control addresses, where reading would accept
    // the brackets alone.
    const auto& spaceObject = getSpaceObject (space);
    juce::String text ("@");
    text << spaceObject.getKeyword();
    spaceObject.writePayload (payload, text);
    return text;
}

bool ControlAddress::fromString (const juce::String& text)
{
    ControlTokens tokens (text);
    return read (tokens);
}

bool ControlAddress::read (ControlTokens& tokens)
{
    // A space whose prefix does not match consumes nothing, so a bare four-component address
    // reaches the control space, tried last, intact.
    for (int32_t code = Invalid; code <= Control; ++code)
    {
        // A fresh payload for each attempt keeps parts stored by a failed space out of the result.
        Payload read;
        if (getSpaceObject (code).readPayload (tokens, read))
        {
            space = code;
            payload = read;
            return true;
        }
    }
    // The address is unchanged here, but tokens taken by a partly matching space stay consumed.
    return false;
}

bool ControlAddress::operator== (const ControlAddress& other) const noexcept
{
    // Only fields used by the space are compared, so leftovers in others do not matter. The space
    // test comes first because one space object can only judge payloads of its own kind.
    return space == other.space && getSpaceObject (space).comparePayloads (payload, other.payload) == 0;
}

bool ControlAddress::operator< (const ControlAddress& other) const noexcept
{
    // Orders by code before payload, so every application command sorts before every command.
    // Equality uses the same payload comparison, which keeps the two operators consistent for
    // ordered maps.
    if (space != other.space)
        return space < other.space;
    return getSpaceObject (space).comparePayloads (payload, other.payload) < 0;
}
} // namespace control
