/*
 * Turns the compile-time facet classes into a table that can be walked at run time. Each
 * descriptor pairs a printable name with a virtual test, and the template supplies that test for
 * one facet class through Object::has. getInterfaceNames walks the table through the common base.
 */
#pragma once

#include "foundation/trelm/ClonableObject.h"
#include "foundation/trelm/Configurable.h"
#include "foundation/trelm/Facets.h"

#include <array>

namespace trelm
{
/** Names one facet and tells whether an object has it. */
class AnyInterface
{
public:
    explicit constexpr AnyInterface (const char* facetName) noexcept : name (facetName) {}
    virtual ~AnyInterface() = default;

    virtual bool isImplementedBy (const Object& object) const = 0;

    // The pointer is kept without copying the characters, so the text must outlive the descriptor,
    // as a string literal does.
    const char* const name;
};

template <typename Facet>
class Interface final : public AnyInterface
{
public:
    using AnyInterface::AnyInterface;
    // The dynamic_cast inside has needs Facet to be a complete class, hence the facet headers
    // included above.
    bool isImplementedBy (const Object& object) const override { return object.has<Facet>(); }
};

// The string is not derived from the template argument, so the two must be kept in step by hand. A
// new facet needs a descriptor here, an entry in allInterfaces and a larger array size; a size
// above the number of entries would leave null pointers for getInterfaceNames to call through.
inline const Interface<ClonableObject> clonableObjectInterface { "ClonableObject" };
inline const Interface<Comparable> comparableInterface { "Comparable" };
inline const Interface<Composite> compositeInterface { "Composite" };
inline const Interface<Configurable> configurableInterface { "Configurable" };
inline const Interface<Editable> editableInterface { "Editable" };
inline const Interface<Enumerable> enumerableInterface { "Enumerable" };
inline const Interface<Logic> logicInterface { "Logic" };
inline const Interface<Numeric> numericInterface { "Numeric" };
inline const Interface<Presentable> presentableInterface { "Presentable" };
inline const Interface<PrettyPrintable> prettyPrintableInterface { "PrettyPrintable" };
inline const Interface<Classifiable> classifiableInterface { "Classifiable" };
inline const Interface<Searchable> searchableInterface { "Searchable" };
inline const Interface<Serializable> serializableInterface { "Serializable" };
inline const Interface<Storable> storableInterface { "Storable" };
inline const Interface<Variable> variableInterface { "Variable" };

/** Every facet descriptor, in the order facet names are listed. */
inline const std::array<const AnyInterface*, 15> allInterfaces {
    &compositeInterface,   &clonableObjectInterface,  &configurableInterface, &comparableInterface,
    &editableInterface,    &enumerableInterface,      &logicInterface,        &numericInterface,
    &presentableInterface, &prettyPrintableInterface, &classifiableInterface, &searchableInterface,
    &serializableInterface, &storableInterface,       &variableInterface,
};

/** Empties `names`, then appends the name of every facet the object has, in the order
    of `allInterfaces`. */
void getInterfaceNames (const Object& object, juce::StringArray& names);
} // namespace trelm
