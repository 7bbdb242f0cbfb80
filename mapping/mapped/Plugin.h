#pragma once

#include "foundation/core/Factory.h"
#include "mapping/graph/GraphPlugin.h"
#include "mapping/mapped/Chip.h"

#include <memory>

namespace mapped
{
/** The registry of chip types: one prototype wrapper per type name, names in
    ascending order compared case-sensitively. */
using ChipFactory = core::PrototypeFactory<Chip, juce::String>;

/** The graph plug-in "mapped": turns the class names of preset graph documents
    into live chips and makes the engine (`mapped::Engine`) that holds the chips of
    one document.

    Its registry is complete when the constructor returns and never changes after;
    engines it made must be given back through `deleteEngine` before it is deleted.
    Threads: after construction the registry is only read, from any thread. */
class Plugin : public graph_plugin::GraphPlugin
{
public:
    Plugin();
    ~Plugin() override;

    /** "mapped". */
    juce::String getName() const override;
    /** Appends every registered name, in ascending order. */
    void getTypeNames (juce::StringArray& names) const override;
    int getTypeCount() const override;

    /** A new `mapped::Engine` bound to this plug-in, owned by the caller. */
    graph_plugin::GraphEngine* createEngine() override;
    /** Deletes an engine made here; null is ignored. */
    void deleteEngine (graph_plugin::GraphEngine* engine) override;

    const ChipFactory& getFactory() const noexcept { return *registry; }

private:
    std::unique_ptr<ChipFactory> registry;
};
} // namespace mapped
