#pragma once

#include "foundation/core/Notifier.h"
#include "foundation/core/RefCounted.h"

#include <juce_core/juce_core.h>

namespace trelm
{
class Object;
class ClonableObject;
class Comparable;
class Composite;
class Configurable;
class Editable;
class Enumerable;
class Logic;
class Numeric;
class Presentable;
class PrettyPrintable;
class Classifiable;
class Searchable;
class Serializable;
class Storable;
class Variable;

/** Hears when an observed object reports a change of its content. */
class ObjectListener
{
public:
    virtual ~ObjectListener() = default;
    virtual void objectChanged (Object* object) = 0;
};

/** Declares the queries of one facet: whether the object has it, the facet as a
    pointer into this object, and the facet as a counted reference to this object. */
#define TRELM_FACET_QUERIES(Facet)                \
    bool is##Facet() const;                       \
    Facet* as##Facet();                           \
    const Facet* as##Facet() const;               \
    core::Ref<Facet> get##Facet();                \
    core::Ref<const Facet> get##Facet() const;

/** The reflective object of the foundation: a counted object with its own object
    listeners that answers at run time which facets (capability interfaces) it has.

    A facet is a class deriving from `ObjectInterface`, which has Object as a virtual
    base, so an object implementing several facets keeps one count and one listener
    list. The answer comes from the object's dynamic class, never from a table.

        if (auto* s = object.asSerializable())
            text = s->toText();

    An object, its listeners and its facets are used by one thread at a time; only the
    reference count is atomic. A copy gets a fresh count and no listeners.
*/
class Object : public core::RefCounted
{
public:
    Object() = default;
    Object (const Object&) : core::RefCounted() {}
    Object& operator= (const Object&) { return *this; }
    ~Object() override = default;

    TRELM_FACET_QUERIES (ClonableObject)
    TRELM_FACET_QUERIES (Comparable)
    TRELM_FACET_QUERIES (Composite)
    TRELM_FACET_QUERIES (Configurable)
    TRELM_FACET_QUERIES (Editable)
    TRELM_FACET_QUERIES (Enumerable)
    TRELM_FACET_QUERIES (Logic)
    TRELM_FACET_QUERIES (Numeric)
    TRELM_FACET_QUERIES (Presentable)
    TRELM_FACET_QUERIES (PrettyPrintable)
    TRELM_FACET_QUERIES (Classifiable)
    TRELM_FACET_QUERIES (Searchable)
    TRELM_FACET_QUERIES (Serializable)
    TRELM_FACET_QUERIES (Storable)
    TRELM_FACET_QUERIES (Variable)

    /** The generic forms behind the named queries; Facet must be a complete class. */
    template <typename Facet>
    bool has() const { return dynamic_cast<const Facet*> (this) != nullptr; }

    template <typename Facet>
    Facet* as() { return dynamic_cast<Facet*> (this); }

    template <typename Facet>
    const Facet* as() const { return dynamic_cast<const Facet*> (this); }

    /** "Object", for every object. */
    const juce::String& getTypeName() const;

    void addObjectListener (ObjectListener* listener) { objectNotifier.addListener (listener); }
    void removeObjectListener (ObjectListener* listener) { objectNotifier.removeListener (listener); }
    void notifyObjectChanged();

private:
    core::Notifier<Object, ObjectListener> objectNotifier;
};

#undef TRELM_FACET_QUERIES

/** The root of every facet class. Object is a virtual base so that facets share one
    object part. */
class ObjectInterface : public virtual Object
{
};
} // namespace trelm
