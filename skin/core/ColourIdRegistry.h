#pragma once

#include "foundation/core/Singleton.h"

#include <juce_core/juce_core.h>

#include <mutex>
#include <optional>
#include <unordered_map>

namespace sorvane
{
/** One source of colour id names: a fixed set of (name, colour id) pairs, such as the ids of
    JUCE's widgets or those of a widget kit. A provider fills its own table on request; the
    colour-id table takes the pairs over with `ColorIdTable::addProvider`.

        struct MyProvider : ColorIdProvider
        {
            const Table& fill() override { table.insert_or_assign ("Gauge::needle", 0x30000001); return table; }
        };

    Names are kept in full, so two names never share an id because their hashes meet.
    Made on the stack for one registration; one thread at a time. */
class ColorIdProvider
{
public:
    using Table = std::unordered_map<juce::String, int>;

    ColorIdProvider() = default;
    virtual ~ColorIdProvider() = default;

    /** Puts the provider's pairs into its table and answers that table. */
    virtual const Table& fill() = 0;

protected:
    Table table;

private:
    JUCE_DECLARE_NON_COPYABLE (ColorIdProvider)
};

/** The program's table of colour id names: the name a look-and-feel document gives a colour
    id ("TextEditor::backgroundColourId") and the number `setColour` and `findColour` know it
    by.

    The program fills it from its colour providers at start-up and deletes it at shutdown,
    after the look-and-feel catalogue that reads it while it reads a document.

        ColorIdTable::getInstance().addProvider (provider);
        ColorIdTable::getInstance().find ("TextEditor::backgroundColourId");

    Process-wide (`getInstance`, `deleteInstance`), or made by a test for itself. Threads:
    any but the audio thread; one lock guards the table. */
class ColorIdTable : public core::Singleton<ColorIdTable>
{
public:
    ColorIdTable() = default;

    /** Takes over every pair the provider fills, replacing the id of a name already there. */
    void addProvider (ColorIdProvider& provider);
    /** Gives the name that id, replacing an earlier id of the same name. */
    void registerColourId (const juce::String& name, int colourId);
    /** The id registered under the name; 0 when the name is not registered. */
    int getColourId (const juce::String& name) const { return find (name).value_or (0); }
    /** The id registered under the name, or nothing. Names are compared exactly. */
    std::optional<int> find (const juce::String& name) const;
    int size() const;
    void clear();

private:
    mutable std::mutex lock;
    std::unordered_map<juce::String, int> ids;

    JUCE_DECLARE_NON_COPYABLE (ColorIdTable)
};
} // namespace sorvane
