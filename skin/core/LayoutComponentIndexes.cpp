/*
 * Tests and empties all the lookups together, reaching the control bindings through forEachBinding
 * so that both operations cover the same pairs.
 */
#include "skin/core/LayoutComponentIndexes.h"

namespace sorvane
{
bool LayoutComponentIndexes::isEmpty() const
{
    bool empty = byName.isEmpty() && byIdentifier.isEmpty() && byType.isEmpty() && persistentComponents.empty();
    // Visits each pair; one that lists something keeps the result false.
    forEachBinding (*this, [&empty] (const AddressIndexes& pair) { empty = empty && pair.isEmpty(); });
    return empty;
}

void LayoutComponentIndexes::clear()
{
    byName.clear();
    byIdentifier.clear();
    byType.clear();
    forEachBinding (*this, [] (AddressIndexes& pair) { pair.clear(); });
    persistentComponents.clear();
}
} // namespace sorvane
