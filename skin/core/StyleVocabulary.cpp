/*
 * Maps style-sheet names to positions in the property order of LayoutComponentStyle, and writes
 * text into the properties at those positions. The table is built once by walking a style with
 * forEachProperty; reading looks a name up, then walks the given style to each position in the
 * entry, where the property's own type decides how the text is parsed. Both walks must visit the
 * properties in the same order, or a name would set the wrong one.
 */
#include "skin/core/StyleVocabulary.h"

#include <array>
#include <unordered_map>

namespace sorvane
{
namespace
{
struct NameEntry
{
    StyleVocabulary::Kind kind = StyleVocabulary::Kind::unknown;
    // Indexes into the style's properties in declaration order: one for a property, four
    // for a shorthand.
    std::array<int, 4> properties {};
    // How many places of the array count. The others hold filler zeros, and 0 is a real position
    // too.
    int count = 0;
};

using NameTable = std::unordered_map<juce::String, NameEntry>;

NameTable buildNameTable()
{
    NameTable table;
    LayoutComponentStyle style;
    int index = 0;
    LayoutComponentStyle::forEachProperty (style, style, [&] (const char* name, auto&, auto&)
    {
        table[name] = { StyleVocabulary::Kind::property, { index, 0, 0, 0 }, 1 };
        ++index;
        return true;
    });

    // Must run after the walk above, since at() throws for a side that is not in the table yet.
    const auto shorthand = [&table] (const char* name, std::array<const char*, 4> sides)
    {
        NameEntry entry { StyleVocabulary::Kind::shorthand, {}, 4 };
        for (size_t i = 0; i < sides.size(); ++i)
            entry.properties[i] = table.at (sides[i]).properties[0];
        table[name] = entry;
    };
    shorthand ("border", { "border-top", "border-bottom", "border-left", "border-right" });
    shorthand ("border-radius", { "border-radius-top-left", "border-radius-bottom-left", "border-radius-top-right",
                                  "border-radius-bottom-right" });
    shorthand ("margin", { "margin-top", "margin-bottom", "margin-left", "margin-right" });
    shorthand ("padding", { "padding-top", "padding-bottom", "padding-left", "padding-right" });

    for (auto* name : { "background-drawable", "background-drawable-active" })
        table[name] = { StyleVocabulary::Kind::ignored, {}, 0 };
    return table;
}

const NameTable& nameTable()
{
    // Built on first use; C++ makes this happen once even when several threads arrive together.
    static const NameTable table = buildNameTable();
    return table;
}

template <typename Property>
void readInto (Property& property, const juce::String& text, const LayoutBool::KeyIsDown& keyIsDown)
{
    if constexpr (std::is_same_v<Property, LayoutBool>)
    {
        if (keyIsDown != nullptr)
            property.setFromText (text, keyIsDown);
        else
            property.setFromText (text);
    }
    else if constexpr (std::is_same_v<Property, LayoutString>)
        property.setValue (text);
    else
        property.setFromText (text);
}

void readProperty (LayoutComponentStyle& style, int index, const juce::String& text, const LayoutBool::KeyIsDown& keyIsDown)
{
    int i = 0;
    LayoutComponentStyle::forEachProperty (style, style, [&] (const char*, auto& property, auto&)
    {
        // With index 2, the first two properties are passed over, the third is read, and false
        // ends the walk.
        if (i++ != index)
            return true;
        readInto (property, text, keyIsDown);
        return false;
    });
}
} // namespace

StyleVocabulary::Kind StyleVocabulary::classify (const juce::String& name)
{
    if (name.startsWithChar ('_') || name.endsWithChar ('_'))
        return Kind::ignored;

    const auto& table = nameTable();
    const auto found = table.find (name);
    return found == table.end() ? Kind::unknown : found->second.kind;
}

bool StyleVocabulary::read (LayoutComponentStyle& style, const juce::String& name, const juce::String& text,
                            const LayoutBool::KeyIsDown& keyIsDown)
{
    if (name.startsWithChar ('_') || name.endsWithChar ('_'))
        return true;

    const auto& table = nameTable();
    const auto found = table.find (name);
    if (found == table.end())
        return false;

    const auto& entry = found->second;
    // An ignored name has count 0, so nothing is read and the answer is still true.
    for (int i = 0; i < entry.count; ++i)
        readProperty (style, entry.properties[(size_t) i], text, keyIsDown);
    return true;
}
} // namespace sorvane
