#pragma once

#include "skin/core/ColourIdRegistry.h"

namespace quelbrane_program
{
/** The names of the colour ids of JUCE's widgets and windows, as written in code
    ("Slider::thumbColourId"), each with the number of that JUCE enumerator: the menus,
    dialogs and editors the program shows are coloured by naming them. Made on the stack for
    one registration; one thread at a time. */
class JuceColorProvider final : public sorvane::ColorIdProvider
{
public:
    const Table& fill() override;
};

/** The names of the colour ids of the kit's table editors and value lists
    ("trelm::TableEditorColourIds::rowBackground"). As `JuceColorProvider`. */
class TrelmColorProvider final : public sorvane::ColorIdProvider
{
public:
    const Table& fill() override;
};

/** The names of the colour ids of the kit's headers, tree views, scroll boxes and transient
    info panels ("kelt::ScrollBoxColourIds::outline"). As `JuceColorProvider`. */
class KeltColorProvider final : public sorvane::ColorIdProvider
{
public:
    const Table& fill() override;
};

/** Fills the process-wide colour-id table from the three providers, JUCE's first, then the
    kit's, so a later provider's id wins for a name two of them give (none does). Called once
    at start-up, after the program's look-and-feel has become the default and before any skin
    is loaded, so every look-and-feel document is read against the full table. Message
    thread. */
void registerColourIdProviders();
} // namespace quelbrane_program

namespace sorvane
{
/** As `quelbrane_program::registerColourIdProviders`, into the given table (a test's own). */
void registerColourIdProviders (ColorIdTable& table);
} // namespace sorvane
