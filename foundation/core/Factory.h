#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace core
{
/** Makes objects of a family by key.

    Threads: as the implementation says; the lookups of `PrototypeFactory` only read. */
template <typename T, typename Key>
class Factory
{
public:
    virtual ~Factory() = default;

    /** A new object for the key, owned by the caller; null for a key the factory
        does not know. */
    virtual std::unique_ptr<T> create (const Key& key) const = 0;

    /** Replaces the content of `keys` with every known key, in ascending order. */
    virtual void getKeys (std::vector<Key>& keys) const = 0;
};

/** A registry of named types that holds one prototype per key and makes objects by
    cloning it (`T::clone`, as `core::Clonable<T>` declares it, answers a new T
    owned by the caller). Keys are kept in ascending `Compare` order and looked up
    exactly.

        core::PrototypeFactory<Shape, juce::String> shapes;
        shapes.registerPrototype (std::make_unique<Circle>(), "Circle");
        auto shape = shapes.create ("Circle"); // a new Circle, or null

    Threads: registration is not locked and belongs to the set-up of the registry;
    once it is complete, `create`, `getKeys` and `getCount` only read and may run on
    any thread. */
template <typename T, typename Key, typename Compare = std::less<Key>>
class PrototypeFactory : public Factory<T, Key>
{
public:
    PrototypeFactory() = default;
    PrototypeFactory (const PrototypeFactory&) = delete;
    PrototypeFactory& operator= (const PrototypeFactory&) = delete;

    /** Takes the prototype for the key. One prototype per key: a second one under a
        key already taken is refused (false) and deleted, the first one kept. */
    bool registerPrototype (std::unique_ptr<T> prototype, const Key& key)
    {
        if (prototype == nullptr)
            return false;
        return prototypes.try_emplace (key, std::move (prototype)).second;
    }

    std::unique_ptr<T> create (const Key& key) const override
    {
        auto found = prototypes.find (key);
        if (found == prototypes.end())
            return nullptr;
        return std::unique_ptr<T> (found->second->clone());
    }

    void getKeys (std::vector<Key>& keys) const override
    {
        keys.clear();
        keys.reserve (prototypes.size());
        for (auto& entry : prototypes)
            keys.push_back (entry.first);
    }

    int getCount() const noexcept { return (int) prototypes.size(); }

    /** The prototype registered under the key, still the factory's; null when none. */
    const T* getPrototype (const Key& key) const
    {
        auto found = prototypes.find (key);
        return found != prototypes.end() ? found->second.get() : nullptr;
    }

private:
    std::map<Key, std::unique_ptr<T>, Compare> prototypes;
};
} // namespace core
