#pragma once

#include "skin/core/DataSource.h"

#include <memory>

namespace sorvane
{
/** Publishes the skin engine's own data source, "data://system/fonts": one item per
    typeface family installed on the system ("default" = the family name), each name once,
    sorted without regard to case, the first one selected. Single selection, every item
    available, not persistent. The list is read once, when the registrar is made.

    Threads: made and deleted on the message thread (it registers and unregisters). */
class DataSourceRegistrar
{
public:
    static constexpr const char* fontsUri = "data://system/fonts";

    /** Reads the installed typeface families and registers the fonts source. */
    DataSourceRegistrar();
    /** As above with the given family names instead of the installed ones. */
    explicit DataSourceRegistrar (const juce::StringArray& familyNames);
    /** Unregisters the fonts source when the registry still exists (it does not make one)
        and deletes it. */
    virtual ~DataSourceRegistrar();

    DataSource* getFontsSource() const noexcept { return fonts.get(); }

private:
    std::unique_ptr<DataSource> fonts;

    JUCE_DECLARE_NON_COPYABLE (DataSourceRegistrar)
};
} // namespace sorvane
