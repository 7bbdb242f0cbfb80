/*
 * Implements the named facet queries of Object, its type name and its change notification. One
 * macro writes five members per facet, all resting on the templates has and as, so a query's
 * answer follows the object's dynamic class.
 */
#include "foundation/trelm/Object.h"

#include "foundation/trelm/ClonableObject.h"
#include "foundation/trelm/Configurable.h"
#include "foundation/trelm/Facets.h"

namespace trelm
{
// Every facet query is the same dynamic down-cast; the reference forms share the
// object's one count through the virtual Object base.
#define TRELM_FACET_QUERIES(Facet)                                                         \
    bool Object::is##Facet() const { return has<Facet>(); }                                \
    Facet* Object::as##Facet() { return as<Facet>(); }                                     \
    const Facet* Object::as##Facet() const { return as<Facet>(); }                         \
    core::Ref<Facet> Object::get##Facet() { return core::Ref<Facet> (as<Facet>()); }       \
    core::Ref<const Facet> Object::get##Facet() const { return core::Ref<const Facet> (as<Facet>()); }

// These expansions belong in this source file because dynamic_cast needs complete facet classes,
// while Object.h only declares them. The list must match the one in Object.h. For an absent facet
// the pointer forms give null, and the reference forms pass that null to core::Ref.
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

#undef TRELM_FACET_QUERIES

const juce::String& Object::getTypeName() const
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // usable.
    static const juce::String name ("Object");
    return name;
}

void Object::notifyObjectChanged()
{
    core::NullaryNotification<Object, ObjectListener, &ObjectListener::objectChanged> notification;
    objectNotifier.notify (this, notification);
}
} // namespace trelm
