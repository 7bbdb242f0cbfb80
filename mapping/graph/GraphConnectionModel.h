#pragma once

#include "foundation/core/RefCounted.h"
#include "foundation/trelm/Id.h"

#include <juce_core/juce_core.h>

#include <limits>

namespace graph
{
/** A link of a graph model: a flow connection between two ports or a child
    connection between a parent and a child. Connection ids are a number space of
    their own, apart from object ids. Counted; kept in a `GraphModel`. */
class GraphConnectionModel : public core::RefCounted
{
public:
    trelm::Id getId() const noexcept { return id; }
    /** `GraphFlowConnectionModel::type` or `GraphHierarchicalConnectionModel::type`. */
    virtual int getType() const noexcept = 0;

protected:
    explicit GraphConnectionModel (trelm::Id id) noexcept : id (id) {}

private:
    const trelm::Id id;
};

/** The output port `sourceName` of the source object feeds the input port
    `destinationName` of the destination object. */
class GraphFlowConnectionModel : public GraphConnectionModel
{
public:
    static constexpr int type = 1;

    GraphFlowConnectionModel (trelm::Id id, trelm::Id sourceObjectId, const juce::String& sourceName,
                              trelm::Id destinationObjectId, const juce::String& destinationName);

    int getType() const noexcept override { return type; }
    trelm::Id getSourceObjectId() const noexcept { return sourceObjectId; }
    const juce::String& getSourceName() const noexcept { return sourceName; }
    trelm::Id getDestinationObjectId() const noexcept { return destinationObjectId; }
    const juce::String& getDestinationName() const noexcept { return destinationName; }

private:
    const trelm::Id sourceObjectId;
    const juce::String sourceName;
    const trelm::Id destinationObjectId;
    const juce::String destinationName;

    JUCE_LEAK_DETECTOR (GraphFlowConnectionModel)
};

/** The child object sits under the parent object at a position among the parent's
    children (0 first); the model moves the positions of siblings as children come
    and go. */
class GraphHierarchicalConnectionModel : public GraphConnectionModel
{
public:
    static constexpr int type = 2;

    GraphHierarchicalConnectionModel (trelm::Id id, trelm::Id parentObjectId, trelm::Id childObjectId, int position) noexcept;

    int getType() const noexcept override { return type; }
    trelm::Id getParentObjectId() const noexcept { return parentObjectId; }
    trelm::Id getChildObjectId() const noexcept { return childObjectId; }
    int getPosition() const noexcept { return position; }

    /** Stops at the ends of the range rather than wrap. */
    void incrementPosition() noexcept { position += position < std::numeric_limits<int>::max() ? 1 : 0; }
    void decrementPosition() noexcept { position -= position > std::numeric_limits<int>::min() ? 1 : 0; }

private:
    const trelm::Id parentObjectId;
    const trelm::Id childObjectId;
    int position;

    JUCE_LEAK_DETECTOR (GraphHierarchicalConnectionModel)
};
} // namespace graph
