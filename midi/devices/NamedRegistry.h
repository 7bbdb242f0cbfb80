#pragma once

#include "foundation/core/RefCounted.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <map>
#include <vector>

namespace midi
{
/** An indexed set of counted objects, each recorded under its name: positions in the
    order of addition, and a look-up by name. Names are the keys (two names are never
    taken for one, as 32-bit hash codes could be). One thread (the message thread). */
template <typename Object>
class NamedRegistry
{
public:
    /** Appends the object under the name and returns its position. A name already
        recorded now finds the new object. */
    int add (const juce::String& name, core::Ref<Object> object)
    {
        byName[name] = object.get();
        objects.push_back ({ name, std::move (object) });
        return static_cast<int> (objects.size()) - 1;
    }

    /** Null when the position is not below the count. */
    core::Ref<Object> get (int index) const
    {
        return index >= 0 && index < count() ? objects[(size_t) index].object : core::Ref<Object>();
    }

    /** Null for the empty name and for a name not recorded. */
    core::Ref<Object> findByName (const juce::String& name) const
    {
        if (name.isEmpty())
            return {};
        const auto found = byName.find (name);
        return found == byName.end() ? core::Ref<Object>() : core::Ref<Object> (found->second);
    }

    bool contains (const juce::String& name) const { return name.isNotEmpty() && byName.count (name) != 0; }

    /** Drops the object from the sequence and the look-up; later entries move down. */
    void remove (const Object* object)
    {
        for (auto entry = objects.begin(); entry != objects.end(); ++entry)
            if (entry->object.get() == object)
            {
                if (const auto found = byName.find (entry->name); found != byName.end() && found->second == object)
                    byName.erase (found);
                objects.erase (entry);
                return;
            }
    }

    int count() const noexcept { return static_cast<int> (objects.size()); }

private:
    struct Entry
    {
        juce::String name;
        core::Ref<Object> object;
    };

    std::vector<Entry> objects;
    std::map<juce::String, Object*> byName;
};
} // namespace midi
