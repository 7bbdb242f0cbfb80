#pragma once

#include "control/addresses/IdParts.h"

#include <juce_core/juce_core.h>

namespace control
{
class ControlTokens;

/** Writes one bracketed address component: "[]" for 0, "[@]" for maximum - 1,
    "[*]" for the maximum, otherwise "[0x" + lower-case hexadecimal + "]". */
juce::String formatAddressComponent (uint32_t value, uint32_t maximum);

/** Reads one bracketed component (see `formatAddressComponent`); decimal or
    hexadecimal numbers are clamped into 0 .. maximum. Fails without consuming
    anything when the next token is not "["; a failure after it leaves the
    tokens read so far consumed. */
bool parseAddressComponent (ControlTokens& tokens, uint32_t maximum, uint32_t& value);

/** The name of one control on the command and state bus: a space (invalid,
    application command, command, modifier channel, register channel or engine
    control) and that space's id parts, held in place.

    A plain value with no heap storage: copied freely, used as the key of
    ordered maps (`operator<` is a strict weak order: space first, then the
    space's own payload order) and passed between threads by value. The
    canonical text ("@ctl[0x3][0x1][][0x12]") reads back as the same address.
*/
class ControlAddress
{
public:
    enum SpaceCode : int32_t
    {
        Invalid = 0,
        Application = 1,
        Command = 2,
        Modifier = 3,
        Register = 4,
        Control = 5
    };

    /** The parts of every space, held in place; a space uses only its own fields. */
    struct Payload
    {
        uint32_t id = 0;
        uint8_t parts[3] = {};
        uint16_t number = 0;
    };

    /** The behaviour of one space; six process-wide objects in a table by code. */
    class Space
    {
    public:
        explicit Space (int32_t spaceCode) : code (spaceCode) {}
        virtual ~Space() = default;
        virtual int getDeepestAddressPart (const ControlAddress& address) const { return getDeepestPart (address.payload); }
        virtual void writePayload (const Payload& payload, juce::String& text) const = 0;
        virtual bool readPayload (ControlTokens& tokens, Payload& payload) const = 0;
        virtual int comparePayloads (const Payload& a, const Payload& b) const = 0;
        virtual int getDeepestPart (const Payload& payload) const = 0;

        int32_t getCode() const noexcept { return code; }
        const char* getKeyword() const noexcept;

    protected:
        /** Reads "@" and the space's keyword, consuming both only when both match. */
        bool readPrefix (ControlTokens& tokens) const;

    private:
        int32_t code;
    };

    class InvalidSpace;
    class ApplicationSpace;
    class CommandSpace;
    class ModifierSpace;
    class RegisterSpace;
    class ControlSpace;

    ControlAddress() noexcept = default;
    explicit ControlAddress (ApplicationCommandId id) noexcept;
    ControlAddress (CommandFirstPart first, CommandSecondPart second) noexcept;
    ControlAddress (ControlFamily family, ControlInstance instance, ControlNumber number) noexcept;
    ControlAddress (ControlFamily family, ControlInstance instance, ControlSubIndex subIndex, ControlNumber number) noexcept;
    explicit ControlAddress (Channel<Mod> channel) noexcept;
    explicit ControlAddress (Channel<Reg> channel) noexcept;
    ControlAddress (const ControlAddress&) noexcept = default;
    ControlAddress& operator= (const ControlAddress&) noexcept = default;

    int32_t getSpace() const noexcept { return space; }

    ApplicationCommandId getApplicationCommandId() const noexcept { return ApplicationCommandId (payload.id); }
    CommandFirstPart getCommandFirstPart() const noexcept { return CommandFirstPart (payload.parts[0]); }
    CommandSecondPart getCommandSecondPart() const noexcept { return CommandSecondPart (payload.parts[1]); }
    ControlFamily getFamily() const noexcept { return ControlFamily (payload.parts[0]); }
    ControlInstance getInstance() const noexcept { return ControlInstance (payload.parts[1]); }
    ControlSubIndex getSubIndex() const noexcept { return ControlSubIndex (payload.parts[2]); }
    ControlNumber getNumber() const noexcept { return ControlNumber (payload.number); }
    Channel<Mod> getModifierChannel() const noexcept { return Channel<Mod> (payload.parts[0]); }
    Channel<Reg> getRegisterChannel() const noexcept { return Channel<Reg> (payload.parts[0]); }

    void setFamily (ControlFamily family) noexcept { payload.parts[0] = family.getValue(); }
    void setInstance (ControlInstance instance) noexcept { payload.parts[1] = instance.getValue(); }
    void setNumber (ControlNumber number) noexcept { payload.number = number.getValue(); }

    /** Stores a raw value in the payload field of a part kind (truncated to the
        field's width); kind 0 makes the address invalid; other kinds do nothing. */
    virtual void setPart (int part, uint32_t rawValue) noexcept;

    bool isValid() const noexcept { return space != Invalid; }
    /** True only for a control-space address with an `Any` or `Current` part. */
    bool hasWildcard() const noexcept;
    bool isSpecific() const noexcept { return ! hasWildcard(); }

    /** The kind of the most specific part that is not `None`, or 0. */
    int getDeepestPart() const;

    juce::String toString() const;

    /** Reads an address from the start of the text (text after it is ignored);
        on failure returns false and leaves this address unchanged. */
    bool fromString (const juce::String& text);

    /** Reads an address from a token stream (the reader of commands and states use it). */
    bool read (ControlTokens& tokens);

    bool operator== (const ControlAddress& other) const noexcept;
    bool operator!= (const ControlAddress& other) const noexcept { return ! operator== (other); }
    bool operator< (const ControlAddress& other) const noexcept;

private:
    static const Space& getSpaceObject (int32_t code) noexcept;

    int32_t space = Invalid;
    Payload payload;
};
} // namespace control
