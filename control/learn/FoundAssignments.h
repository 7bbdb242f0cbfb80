#pragma once

#include "control/mappings/EventMappingSet.h"

#include <vector>

namespace control
{
/** An assignment a learn engine found for an event it learned: its mapping (first
    command and event) and its position, as the set reported them at that moment. */
struct FoundAssignment
{
    const EventMapping* mapping = nullptr;
    int32_t position = 0;
};

/** Where a learn engine put its own assignment after it recorded the assignments
    it found: the target's command and the index among that command's events. */
struct OwnInsertion
{
    ControlCommand target;
    int32_t index = -1;

    bool exists() const noexcept { return index >= 0; }
    void clear() noexcept { index = -1; }
};

/** The index an assignment added at `position` to the mapping's first command
    takes: the position, or the end for a negative position or one past the end. */
int32_t insertionIndexFor (EventMappingSet& set, const EventMapping& mapping, int32_t position);

/** Removes found assignments from the set. Positions are where the set reported
    them; each removal shifts the later events of its command, and the engine's
    own insertion may have shifted them before, so the recorded positions are
    corrected for the insertion and the assignments removed from the last
    position to the first. An assignment listed twice is removed once. */
void removeFoundAssignments (EventMappingSet& set, const std::vector<FoundAssignment>& found, const OwnInsertion& own);
} // namespace control
