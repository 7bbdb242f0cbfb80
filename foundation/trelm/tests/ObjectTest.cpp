/*
 * Pins what objects share: answering which facets they have, counting references, and telling
 * listeners about changes. Properties and Values serve as subjects because they derive from
 * different facets, so each question gets both kinds of answer. Facets are asked for in two ways,
 * through member functions and through the descriptor table, and both must agree. Facet references
 * and ordinary ones use the same count, so either kind can be the one that deletes the object.
 */
#include "foundation/trelm/Interface.h"
#include "foundation/trelm/Properties.h"
#include "foundation/trelm/Values.h"
#include "foundation/trelm/tests/TestTypes.h"

#include <gtest/gtest.h>

using namespace trelm;
using trelm::testing::RecordingObjectListener;

namespace
{
struct FacetAnswers
{
    const char* facet;
    // Points to the member function that asks for this facet, so one loop can put the same
    // question to both objects.
    bool (Object::*test)() const;
    bool properties;
    bool values;
};

// A class that gains or loses a facet needs its column changed here. The row order is free,
// because descriptors are looked up by name.
const FacetAnswers facetTable[] = {
    { "ClonableObject", &Object::isClonableObject, true, true },
    { "Comparable", &Object::isComparable, false, false },
    { "Composite", &Object::isComposite, false, false },
    { "Configurable", &Object::isConfigurable, true, false },
    { "Editable", &Object::isEditable, false, false },
    { "Enumerable", &Object::isEnumerable, false, false },
    { "Logic", &Object::isLogic, false, false },
    { "Numeric", &Object::isNumeric, false, false },
    { "Presentable", &Object::isPresentable, false, false },
    { "PrettyPrintable", &Object::isPrettyPrintable, false, false },
    { "Classifiable", &Object::isClassifiable, false, false },
    { "Searchable", &Object::isSearchable, false, false },
    { "Serializable", &Object::isSerializable, false, true },
    { "Storable", &Object::isStorable, false, false },
    { "Variable", &Object::isVariable, false, false },
};

struct DeletionCountingValues : Values
{
    // Keeps a reference to the caller's counter, which must outlive the object because the
    // destructor still writes to it.
    explicit DeletionCountingValues (int& counter) : deletions (counter) {}
    ~DeletionCountingValues() override { ++deletions; }
    int& deletions;
};
} // namespace

TEST (ObjectFacets, ObjectsAnswerExactlyTheFacetsTheirClassesDeriveFrom)
{
    Properties properties;
    Values values;
    for (const auto& row : facetTable)
    {
        SCOPED_TRACE (row.facet);
        EXPECT_EQ (row.properties, (properties.*row.test)());
        EXPECT_EQ (row.values, (values.*row.test)());

        // The search result is dereferenced at once, so each name in the table above must match a
        // descriptor name exactly.
        const auto* descriptor = *std::find_if (allInterfaces.begin(), allInterfaces.end(),
                                                [&] (auto* d) { return juce::String (d->name) == row.facet; });
        EXPECT_EQ (row.properties, descriptor->isImplementedBy (properties));
        EXPECT_EQ (row.values, descriptor->isImplementedBy (values));
    }
}

TEST (ObjectFacets, InterfaceNamesFollowTheDescriptorTableOrder)
{
    // Holds an old entry to show that the array is emptied before the names are added.
    juce::StringArray names { "left over" };
    Properties properties;
    getInterfaceNames (properties, names);
    EXPECT_EQ (juce::StringArray ({ "ClonableObject", "Configurable" }), names);

    Values values;
    getInterfaceNames (values, names);
    EXPECT_EQ (juce::StringArray ({ "ClonableObject", "Serializable" }), names);

    juce::StringArray tableOrder;
    for (const auto* descriptor : allInterfaces)
        tableOrder.add (descriptor->name);
    // Spells out the whole table order because the name lists above follow it: ClonableObject
    // comes before Configurable there, and so in the result.
    EXPECT_EQ (juce::StringArray ({ "Composite", "ClonableObject", "Configurable", "Comparable", "Editable",
                                    "Enumerable", "Logic", "Numeric", "Presentable", "PrettyPrintable",
                                    "Classifiable", "Searchable", "Serializable", "Storable", "Variable" }),
               tableOrder);
}

// With several base classes a facet can sit at a different address within the object, so the
// expected pointers are made with static_cast, which applies the same adjustment.
TEST (ObjectFacets, FacetPointerIsThePartOfTheSameObject)
{
    Properties properties;
    Object& object = properties;
    EXPECT_EQ (static_cast<Configurable*> (&properties), object.asConfigurable());
    EXPECT_EQ (static_cast<ClonableObject*> (&properties), object.asClonableObject());
    EXPECT_EQ (static_cast<const Configurable*> (&properties), std::as_const (object).asConfigurable());
    EXPECT_EQ (nullptr, object.asSerializable());
}

TEST (ObjectFacets, MissingFacetGivesNullPointerAndNullReferenceWithoutTouchingTheCount)
{
    core::Ref<Values> values (new Values());
    EXPECT_EQ (nullptr, values->asConfigurable());
    auto configurable = values->getConfigurable();
    EXPECT_TRUE (configurable.isNull());
    // Still the one reference held by the local variable; asking for a facet that is not there
    // must not leave an extra count behind.
    EXPECT_EQ (1, values->getReferenceCount());
}

TEST (ObjectFacets, CountedFacetReferenceSharesTheObjectsOneCount)
{
    int deletions = 0;
    core::Ref<Values> owner (new DeletionCountingValues (deletions));
    {
        core::Ref<Serializable> serializable = owner->getSerializable();
        ASSERT_FALSE (serializable.isNull());
        // One for the owner and one for the facet reference; the count drops back to 1 when the
        // block ends.
        EXPECT_EQ (2, owner->getReferenceCount());
        EXPECT_EQ (static_cast<Serializable*> (owner.get()), serializable.get());
    }
    EXPECT_EQ (1, owner->getReferenceCount());
    EXPECT_EQ (0, deletions);

    // The facet reference may be the last one: it deletes the whole object.
    core::Ref<ClonableObject> last = owner->getClonableObject();
    // Takes the count from 2 to 1, so the object lives on through its facet reference. Clearing
    // that one brings the count to 0 and runs the derived destructor, though the reference knows
    // just the facet.
    owner = nullptr;
    EXPECT_EQ (0, deletions);
    last = nullptr;
    EXPECT_EQ (1, deletions);
}

TEST (ObjectFacets, EveryObjectIsNamedObject)
{
    Properties properties;
    Values values;
    EXPECT_EQ (juce::String ("Object"), properties.getTypeName());
    EXPECT_EQ (juce::String ("Object"), values.getTypeName());
    // Compares addresses, not text: both objects must return a reference to the same single
    // string.
    EXPECT_EQ (&properties.getTypeName(), &values.getTypeName());
}

TEST (ObjectListeners, ListenersHearChangesInOrderUntilRemoved)
{
    Values subject;
    // The second listener is never added, so it must still have heard nothing at the end.
    RecordingObjectListener first, second;
    std::vector<int> order;
    struct Ordered : ObjectListener
    {
        Ordered (std::vector<int>& o, int i) : log (o), id (i) {}
        void objectChanged (Object*) override { log.push_back (id); }
        std::vector<int>& log;
        int id;
    } a (order, 1), b (order, 2);

    subject.addObjectListener (&first);
    subject.addObjectListener (&a);
    subject.addObjectListener (&b);
    subject.notifyObjectChanged();
    // The first notification logged 1 and 2. With this listener gone the next one logs just 2,
    // which gives 1, 2, 2.
    subject.removeObjectListener (&a);
    subject.notifyObjectChanged();

    EXPECT_EQ ((std::vector<int> { 1, 2, 2 }), order);
    ASSERT_EQ (2u, first.heard.size());
    EXPECT_EQ (static_cast<Object*> (&subject), first.heard[0]);
    EXPECT_TRUE (second.heard.empty());
    // The listeners are declared after the subject and destroyed before it, so they are taken off
    // while they still exist.
    subject.removeObjectListener (&first);
    subject.removeObjectListener (&b);
}

TEST (ObjectListeners, CopyStartsWithFreshCountAndNoListeners)
{
    core::Ref<Values> original (new Values());
    RecordingObjectListener listener;
    original->addObjectListener (&listener);

    Values copy (*original);
    // The copy is a local variable that no Ref holds, hence 0. It must not be given to one, since
    // the last Ref to let go deletes its object.
    EXPECT_EQ (0, copy.getReferenceCount());
    copy.notifyObjectChanged();
    EXPECT_TRUE (listener.heard.empty());
    // Shows that copying did not take the listener away from the original.
    original->notifyObjectChanged();
    EXPECT_EQ (1u, listener.heard.size());
    original->removeObjectListener (&listener);
}
