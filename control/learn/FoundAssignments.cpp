/*
 * Works out where a learn engine's own assignment lands, and removes the assignments found before
 * it went in, allowing for the shift it caused.
 */
#include "control/learn/FoundAssignments.h"

#include <algorithm>

namespace control
{
int32_t insertionIndexFor (EventMappingSet& set, const EventMapping& mapping, int32_t position)
{
    const int32_t count = set.getNumEvents (mapping);
    // With 3 events, -1 and 7 both give 3, and 1 stays 1.
    return position < 0 ? count : std::min (position, count);
}

void removeFoundAssignments (EventMappingSet& set, const std::vector<FoundAssignment>& found, const OwnInsertion& own)
{
    struct Removal
    {
        const EventMapping* mapping;
        int32_t position;
    };

    std::vector<Removal> removals;
    for (const auto& assignment : found)
    {
        const auto command = assignment.mapping->getFirstCommand();
        auto position = assignment.position;
        // With the own group at 1, an assignment found at 2 now sits at 3, while one found at 0
        // stays.
        if (own.exists() && command == own.target && own.index <= position)
            ++position;

        const bool listed = std::any_of (removals.begin(), removals.end(), [&] (const Removal& r) {
            return r.position == position && r.mapping->getFirstCommand() == command;
        });
        if (! listed)
            removals.push_back ({ assignment.mapping, position });
    }

    // Going from the last position down, a removal does not shift those still to come.
    std::stable_sort (removals.begin(), removals.end(), [] (const Removal& a, const Removal& b) { return a.position > b.position; });
    for (const auto& removal : removals)
        set.removeEvent (*removal.mapping, removal.position);
}
} // namespace control
