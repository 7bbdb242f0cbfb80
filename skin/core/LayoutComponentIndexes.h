#pragma once

#include "skin/core/ComponentIndex.h"

#include <vector>

namespace sorvane
{
/** Every lookup the layout manager keeps over the components of the loaded page: by name
    (the element's "id" or the widget's name), by component identifier, by widget type name,
    a canonical and an alias index for each of the nine control bindings an element can
    carry, and the list of components whose window state persists, in registration order.

    Members are not owned: a component takes itself out when it is unregistered or deleted.
    The adding, removing and rebinding rules are those of ComponentIndex.h.

    Owned by the layout manager; no lock: message thread only. */
struct LayoutComponentIndexes
{
    /** The two indexes of one binding kind: texts beginning with "@" and aliases. */
    struct AddressIndexes
    {
        ComponentTextIndex canonical;
        ComponentTextIndex alias;

        bool isEmpty() const noexcept { return canonical.isEmpty() && alias.isEmpty(); }
        void clear()
        {
            canonical.clear();
            alias.clear();
        }
    };

    ComponentTextIndex byName;
    ComponentTextIndex byIdentifier;
    BehaviourTextIndex byType;

    AddressIndexes inputAddresses;
    AddressIndexes click;
    AddressIndexes doubleClick;
    AddressIndexes valueChanged;
    AddressIndexes leftButtonDown;
    AddressIndexes leftButtonUp;
    AddressIndexes rightButtonDown;
    AddressIndexes rightButtonUp;
    AddressIndexes drag;

    std::vector<juce::Component*> persistentComponents;

    /** Calls `f (AddressIndexes&)` for each binding kind, in the order listed above. */
    template <typename Self, typename Function>
    static void forEachBinding (Self& self, Function&& f)
    {
        for (auto* pair : { &self.inputAddresses, &self.click, &self.doubleClick, &self.valueChanged, &self.leftButtonDown,
                            &self.leftButtonUp, &self.rightButtonDown, &self.rightButtonUp, &self.drag })
            f (*pair);
    }

    /** True when no index lists anything and the persistent list is empty. */
    bool isEmpty() const;
    /** Empties every index and the persistent list. */
    void clear();
};
} // namespace sorvane
