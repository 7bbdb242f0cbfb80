#pragma once

#include "control/aliases/AliasTranslator.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace control
{
class ControlCenter;
class Controllable;
struct ControlDescription;
} // namespace control

namespace quelbrane_program
{
/** The program's alias translator: readable names for control addresses, built
    from the descriptions that controllables publish, read and written in both
    directions.

        "app(Preferences)"                 an application command
        "mod(Shift)", "reg(Bank)"          a modifier or register channel
        "fam(FocusedPad)[0x1].Focus"       a control: family, instance, control name
        "fam(FocusedPad)[*].Focus"         the same control on every instance (255)
        "fam(FocusedPad)[@].Focus"         ... on the current instance (254), "FocusedPad" only
        "[nil]"                            what has no readable name

    Several aliases may lead to one address; an address answers with the alias
    registered for it last. Aliases are case-sensitive.

    The program creates one, owns it, and hands it to the control centre, the
    MIDI set-up, the skin's layout manager, the OSC server and the keyboard
    mapping; the engine start registers the control centre into it. A controllable
    registered here is remembered so that `refresh` can pick up controls it
    publishes later: it must be forgotten (`forgetControllable`, `clear`) before
    it is destroyed.

    Message thread only: registration and lookups are made there (the skin's
    script thread and the OSC server translate through the objects they hand
    their texts to). */
class AliasRegistry : public control::AliasTranslator
{
public:
    AliasRegistry() = default;
    ~AliasRegistry() override = default;

    /** The text of an alias when one is registered; otherwise the canonical
        address form ("@ctl[0x5][0x1][][0x12]") is read, so documents that name
        controls without aliases still load. False, with the address untouched,
        for anything else. */
    bool textToAddress (const juce::String& text, control::ControlAddress& address) override;

    /** The alias of the address, or its canonical text when it has none, so a
        written mapping never loses its target. */
    juce::String addressToText (const control::ControlAddress& address) override;

    /** Exact lookup in the alias table; false, with the address untouched, when
        the text is not an alias. */
    bool translate (const juce::String& text, control::ControlAddress& address) const;

    /** The alias registered last for an equal address; empty when there is none. */
    juce::String toAlias (const control::ControlAddress& address) const;

    /** Registers the alias of every control the controllable describes, and for a
        control on instance 1 its every-instance form (and, in the family
        "FocusedPad", its current-instance form). Family names come from the
        control centre: the controllable itself when it is one, else the centre
        given to `setControlCenter`, else each description's own category.
        The controllable is remembered for `refresh`. */
    void registerControllable (control::Controllable& controllable);

    /** Stops remembering a controllable (its aliases stay). */
    void forgetControllable (control::Controllable& controllable);

    /** Adds or moves the alias; the address answers with this text from now on. */
    void registerAlias (const juce::String& text, const control::ControlAddress& address);

    /** Makes the new text lead where the existing one leads; an unknown existing
        text is first registered with an invalid address. The reverse table does
        not change. */
    void addSynonym (const juce::String& newText, const juce::String& existingText);

    /** Registers the remembered controllables again, so controls they publish
        after their registration (a column added later) get their aliases.
        Aliases already registered stay. */
    void refresh();

    /** Empties both tables and forgets every controllable. */
    void clear();

    /** Writes the address of one alias drawn at random (every alias can be drawn);
        false, with the address untouched, when there is none. */
    bool pickRandomAddress (control::ControlAddress& address, juce::Random& random = juce::Random::getSystemRandom()) const;

    /** The centre that reports family names for controllables that are not the
        centre themselves; null: none. Not owned; it must outlive its use here. */
    void setControlCenter (control::ControlCenter* centre) noexcept { controlCenter = centre; }

    /** The alias of a description ("[nil]" when it has none), with that family name. */
    static juce::String aliasText (const control::ControlDescription& description, const juce::String& familyName);

    int getNumAliases() const noexcept { return (int) aliases.size(); }

    /** The family byte of "FocusedPad", whose controls also get the "[@]" form. */
    static constexpr uint8_t focusedPadFamily = 5;
    static constexpr const char* nilAlias = "[nil]";

private:
    juce::String familyNameOf (const control::ControlDescription& description, control::ControlCenter* centre) const;

    /** Ordered by code points, case-sensitive, as the table's order is part of
        what `pickRandomAddress` draws from. */
    struct CodePointOrder
    {
        bool operator() (const juce::String& a, const juce::String& b) const noexcept { return a.compare (b) < 0; }
    };

    std::map<juce::String, control::ControlAddress, CodePointOrder> aliases;
    std::map<control::ControlAddress, juce::String> reverse;
    std::vector<control::Controllable*> controllables;
    control::ControlCenter* controlCenter = nullptr;

    JUCE_DECLARE_NON_COPYABLE (AliasRegistry)
};
} // namespace quelbrane_program
