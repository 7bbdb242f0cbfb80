/*
 * Lists an object's facets by asking each descriptor in allInterfaces, so table order becomes name
 * order.
 */
#include "foundation/trelm/Interface.h"

namespace trelm
{
void getInterfaceNames (const Object& object, juce::StringArray& names)
{
    names.clear();
    for (const auto* descriptor : allInterfaces)
        if (descriptor->isImplementedBy (object))
            names.add (descriptor->name);
}
} // namespace trelm
