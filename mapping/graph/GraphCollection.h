#pragma once

#include "foundation/core/RefCounted.h"
#include "foundation/trelm/Id.h"

#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace graph
{
/** The ordered, counted elements of one kind that a graph model keeps, with an
    index by id. Elements stay in the order of adding; removing one closes the gap.

    Ids need not be unique: the index names the newest element of an id, and when
    that one goes it names the newest one left. Elements are found by position
    through a cache that every removal empties (positions shift), falling back to a
    scan from the front. Used only by `GraphModel`; no lock. */
template <typename Element>
class GraphCollection
{
public:
    int size() const noexcept { return (int) items.size(); }

    /** Null for a position out of range. */
    Element* at (int position) const noexcept
    {
        if (position < 0 || position >= size())
            return nullptr;
        return items[(size_t) position].get();
    }

    /** Null for the null id and for an id that no element has. */
    Element* findById (trelm::Id id) const
    {
        if (id.isNull())
            return nullptr;
        auto found = byId.find (id);
        return found != byId.end() ? found->second : nullptr;
    }

    bool contains (const Element* element) const { return members.count (element) != 0; }

    void append (Element* element)
    {
        positions[element] = items.size();
        items.emplace_back (element);
        members.insert (element);
        byId[element->getId()] = element;
    }

    /** Takes the element out and hands back the collection's reference, so that the
        caller decides when it goes; null when the element is not here. */
    core::Ref<Element> remove (const Element* element)
    {
        if (! contains (element))
            return {};

        const auto position = findPosition (element);
        core::Ref<Element> held = items[position];
        items.erase (items.begin() + (std::ptrdiff_t) position);
        positions.clear();
        members.erase (element);
        unindex (element);
        return held;
    }

    const std::vector<core::Ref<Element>>& elements() const noexcept { return items; }

private:
    size_t findPosition (const Element* element) const
    {
        if (auto cached = positions.find (element); cached != positions.end())
            return cached->second;

        size_t position = 0;
        while (items[position].get() != element)
            ++position;
        return position;
    }

    void unindex (const Element* element)
    {
        const auto id = element->getId();
        auto entry = byId.find (id);
        if (entry == byId.end() || entry->second != element)
            return;

        byId.erase (entry);
        for (auto it = items.rbegin(); it != items.rend(); ++it)
        {
            if ((*it)->getId() == id)
            {
                byId[id] = it->get();
                return;
            }
        }
    }

    std::vector<core::Ref<Element>> items;
    std::map<trelm::Id, Element*, trelm::Id::Less> byId;
    std::unordered_set<const Element*> members;
    std::unordered_map<const Element*, size_t> positions;
};
} // namespace graph
