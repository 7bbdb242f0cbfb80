#pragma once

namespace kelt
{
/** Something long-running that can be asked to stop: a job reads `isStopRequested`
    while it works, and anyone may call `requestStop`. */
class StoppableObject
{
public:
    virtual ~StoppableObject() = default;
    virtual bool isStopRequested() const = 0;
    /** Asks for the stop; true when it was taken. */
    virtual bool requestStop() = 0;
};
} // namespace kelt
