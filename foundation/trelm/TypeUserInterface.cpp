#include "foundation/trelm/TypeUserInterface.h"

#include <map>
#include <mutex>

namespace trelm
{
namespace
{
// Registered from the message thread at start-up, read wherever a type is asked for
// an editor or painted. The lock only guards the map; callers keep their own counted
// copy, so a registration replaced meanwhile stays alive while they use it.
struct Registry
{
    std::mutex lock;
    std::map<const Type*, std::shared_ptr<const TypeUserInterface>> facets;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}
} // namespace

void registerTypeUserInterface (const Type& type, TypeUserInterface facets)
{
    auto entry = std::make_shared<const TypeUserInterface> (std::move (facets));
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    r.facets[&type] = std::move (entry);
}

void unregisterTypeUserInterface (const Type& type)
{
    auto& r = registry();
    std::shared_ptr<const TypeUserInterface> removed;
    {
        const std::lock_guard<std::mutex> guard (r.lock);
        const auto it = r.facets.find (&type);
        if (it == r.facets.end())
            return;
        removed = std::move (it->second);
        r.facets.erase (it);
    }
}

std::shared_ptr<const TypeUserInterface> findTypeUserInterface (const Type& type)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    const auto it = r.facets.find (&type);
    return it != r.facets.end() ? it->second : nullptr;
}
} // namespace trelm
