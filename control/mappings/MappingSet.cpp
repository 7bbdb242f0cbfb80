#include "control/mappings/MappingSet.h"

namespace control
{
bool MappingSet::readXml (const juce::XmlElement& element, AliasTranslator& translator)
{
    bool read = false;
    {
        const mapping::CircuitLock::ScopedLockType lock (getCircuitLock());
        read = readXmlLocked (element, translator);
    }
    if (read)
        mappingsReplaced();
    return read;
}

std::unique_ptr<juce::XmlElement> MappingSet::createXml (AliasTranslator& translator)
{
    const mapping::CircuitLock::ScopedLockType lock (getCircuitLock());
    return createXmlLocked (translator);
}

void MappingSet::resolveMappings (int32_t stamp, AliasTranslator& translator)
{
    const mapping::CircuitLock::ScopedLockType lock (getCircuitLock());
    resolveMappingsLocked (stamp, translator);
}

void MappingSet::clear()
{
    {
        const mapping::CircuitLock::ScopedLockType lock (getCircuitLock());
        clearLocked();
    }
    mappingsReplaced();
}
} // namespace control
