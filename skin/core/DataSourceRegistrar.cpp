/*
 * Turns a list of typeface names into a selectable data source, hands it to the registry, and
 * takes it back out on destruction; the registrar stays its owner throughout.
 */
#include "skin/core/DataSourceRegistrar.h"

#include "skin/core/DataSourceRegistry.h"

#include <juce_graphics/juce_graphics.h>

namespace sorvane
{
DataSourceRegistrar::DataSourceRegistrar() : DataSourceRegistrar (juce::Font::findAllTypefaceNames())
{
}

DataSourceRegistrar::DataSourceRegistrar (const juce::StringArray& familyNames)
{
    auto& registry = DataSourceRegistry::getInstance();
    fonts = std::make_unique<DataSource> (fontsUri, 0, 0);

    auto names = familyNames;
    // The comparison is case-sensitive, so names differing in case alone both stay.
    names.removeDuplicates (false);
    names.removeEmptyStrings();
    names.sort (true); // case-blind, as users read font menus

    for (const auto& name : names)
    {
        juce::NamedValueSet item;
        item.set ("default", name);
        fonts->addEntry (item, false);
    }
    fonts->postDataChanged();
    fonts->setSelected (0, true, true);
    registry.registerDataSource (*fonts);
}

DataSourceRegistrar::~DataSourceRegistrar()
{
    if (fonts == nullptr)
        return;
    // Unregistering must precede the reset, because the registry holds a bare pointer.
    if (auto* registry = DataSourceRegistry::getInstanceWithoutCreating())
        registry->unregisterSource (*fonts);
    fonts.reset();
}
} // namespace sorvane
