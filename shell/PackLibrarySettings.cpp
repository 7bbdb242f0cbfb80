/*
 * Turns a small key=value text file into two settings and hands them to the pack library.
 * applyDeployment runs the chain: it locates the file, reads it into a Values and applies that. An
 * unusable file gives empty Values, so the same path runs with or without one.
 */
#include "shell/PackLibrarySettings.h"

#include "packs/jobs/PackArchive.h"
#include "packs/store/Store.h"
#include "packs/store/StoreSettings.h"

namespace quelbrane_program
{
namespace pack_library_settings
{
Values parse (const juce::String& text)
{
    Values values;
    for (const auto& rawLine : juce::StringArray::fromLines (text))
    {
        const auto line = rawLine.trimStart();
        if (line.isEmpty() || line.startsWithChar ('#') || ! line.containsChar ('='))
            continue;
        // Split at the first "=", so "archivePassword=a=b" gives the value "a=b". When a key is
        // repeated, its last line wins.
        const auto key = line.upToFirstOccurrenceOf ("=", false, false).trim();
        // The value as written: a password may hold blanks, only the line end goes.
        const auto value = line.fromFirstOccurrenceOf ("=", false, false).trimCharactersAtEnd ("\r\n");
        if (key.equalsIgnoreCase (catalogueAddressKey))
            values.catalogueAddress = value.trim();
        else if (key.equalsIgnoreCase (archivePasswordKey))
            values.archivePassword = value;
    }
    return values;
}

juce::File getDeploymentFile()
{
    const auto named = juce::SystemStats::getEnvironmentVariable ("QUELBRANE_PACK_LIBRARY_SETTINGS", {});
    // A relative path is ignored and falls through to the file beside the executable.
    if (named.isNotEmpty() && juce::File::isAbsolutePath (named))
        return juce::File (named);
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("pack-library.conf");
}

Values readFrom (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maximumFileSize)
        return {};
    return parse (file.loadFileAsString());
}

void apply (const Values& values, bool betaProgram)
{
    quelbrane_engine::StoreSettings::setCatalogueAddress (values.catalogueAddress);
    // An empty password leaves the one in force alone, whereas the address above is set even when
    // empty.
    if (values.archivePassword.isNotEmpty())
        quelbrane_engine::setArchivePassword (values.archivePassword);
    quelbrane_engine::Store::setBetaCatalogue (betaProgram);
}

void applyDeployment (bool betaProgram)
{
    apply (readFrom (getDeploymentFile()), betaProgram);
}
} // namespace pack_library_settings
} // namespace quelbrane_program
