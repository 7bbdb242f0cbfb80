#pragma once

#include "foundation/trelm/Id.h"
#include "foundation/trelm/Index.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <vector>

namespace trelm
{
class Type;

/** The registry of value types: maps each registered type descriptor to a name and
    an id, and back. Descriptors are not owned.

    `instance` is the one process-wide registry, created on first use; the value
    printer names types through it. A registry is read-only after construction and
    may then be read from any thread; `registerType` afterwards needs outside locking.
*/
class Types
{
public:
    /** Registers the 31 types of the foundation under ids 0 to 30. */
    Types();
    virtual ~Types();

    static const Types& instance();

    /** Appends the type (also when already listed) and makes name and id refer to it,
        replacing earlier entries. */
    void registerType (const Type* type, const juce::String& name, Id id);

    Index getNumTypes() const;
    /** The type at a registration position, or null. */
    const Type* getTypeAt (Index index) const;
    const Type* findTypeById (Id id) const;
    /** Exact, case-sensitive; null when no type has the name. */
    const Type* findTypeByName (const juce::String& name) const;

    /** The type's id; a null or unregistered type gives id 0 (that of "void"). */
    Id getIdOf (const Type* type) const;
    Id getIdOfName (const juce::String& name) const;

    /** The type's name, or empty text for a null or unregistered type. */
    juce::String getNameOf (const Type* type) const;
    juce::String getNameOfId (Id id) const;

private:
    struct Store
    {
        std::vector<const Type*> types;
        std::map<const Type*, juce::String> namesByType;
        std::map<juce::String, const Type*> typesByName;
        std::map<const Type*, Id> idsByType;
        std::map<Id, const Type*, Id::Less> typesById;
    };

    std::unique_ptr<Store> store;
};
} // namespace trelm
