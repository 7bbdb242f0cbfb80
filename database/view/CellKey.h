#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace samples
{
/** The key of a view's cell cache: a row and the full column name (not the name's hash,
    so two names never share a value). */
struct CellKey
{
    int row;
    juce::String column;
    bool operator== (const CellKey& other) const { return row == other.row && column == other.column; }
};

struct CellKeyHash
{
    size_t operator() (const CellKey& key) const noexcept
    {
        return std::hash<int>() (key.row) * 31u + static_cast<size_t> (key.column.hashCode64());
    }
};
} // namespace samples
