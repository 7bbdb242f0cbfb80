#pragma once

#include "control/addresses/ControlAddress.h"

namespace control
{
/** Translates between control addresses and the alias texts that controller
    documents, skin scripts and remote clients use, such as
    "fam(PadColumn1)[0x1].State" or "app(Preferences)". The program shell's
    alias registry implements it; controller mappings hand it to every read
    and write of their mapping texts. */
class AliasTranslator
{
public:
    virtual ~AliasTranslator() = default;

    /** Reads an alias form or the canonical form; false, with the address
        left invalid, when the text names no control. */
    virtual bool textToAddress (const juce::String& text, ControlAddress& address) = 0;

    /** The alias registered for the address; empty when it has none. */
    virtual juce::String addressToText (const ControlAddress& address) = 0;
};
} // namespace control
