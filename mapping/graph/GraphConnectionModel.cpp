/*
 * Constructs the two kinds of link by storing the ids, port names and position exactly as given;
 * neither constructor checks them, so whoever makes a link must have settled its ends and position
 * beforehand.
 */
#include "mapping/graph/GraphConnectionModel.h"

namespace graph
{
GraphFlowConnectionModel::GraphFlowConnectionModel (trelm::Id id, trelm::Id source, const juce::String& sourcePort,
                                                    trelm::Id destination, const juce::String& destinationPort)
    : GraphConnectionModel (id),
      sourceObjectId (source),
      sourceName (sourcePort),
      destinationObjectId (destination),
      destinationName (destinationPort)
{
}

GraphHierarchicalConnectionModel::GraphHierarchicalConnectionModel (trelm::Id id, trelm::Id parent, trelm::Id child, int p) noexcept
    : GraphConnectionModel (id), parentObjectId (parent), childObjectId (child), position (p)
{
}
} // namespace graph
