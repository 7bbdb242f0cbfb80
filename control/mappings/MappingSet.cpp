/*
 * Runs each operation inside an OperationLock. Where mappings are replaced, inner braces end that
 * scope first, so mappingsReplaced comes after the unlock and after circuitLockReleased.
 */
#include "control/mappings/MappingSet.h"

namespace control
{
bool MappingSet::readXml (const juce::XmlElement& element, AliasTranslator& translator)
{
    bool read = false;
    {
        const OperationLock lock (*this);
        read = readXmlLocked (element, translator);
    }
    if (read)
        mappingsReplaced();
    return read;
}

std::unique_ptr<juce::XmlElement> MappingSet::createXml (AliasTranslator& translator)
{
    const OperationLock lock (*this);
    // The element is complete before the lock's destructor runs.
    return createXmlLocked (translator);
}

void MappingSet::resolveMappings (int32_t stamp, AliasTranslator& translator)
{
    const OperationLock lock (*this);
    resolveMappingsLocked (stamp, translator);
}

void MappingSet::clear()
{
    {
        const OperationLock lock (*this);
        clearLocked();
    }
    mappingsReplaced();
}
} // namespace control
