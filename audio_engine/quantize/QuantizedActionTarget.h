#pragma once

namespace vorx
{
/** What a quantised action calls when its beat boundary comes: a pad or a column
    mini-effect overrides the operations it arms, the others do nothing.

    Every call comes from the audio thread, in the block that contains the boundary (or at
    once when the clock stands still), outside any lock of the action, so a target may
    re-arm its action from inside the call. */
class QuantizedActionTarget
{
public:
    virtual ~QuantizedActionTarget() = default;

    /** position is the value armed with the action; lateness the milliseconds by which the
        action fired after its boundary (0 when it fired on it or with the clock stopped). */
    virtual void positionAction (double /*position*/, double /*lateness*/) {}
    virtual void boundaryAction() {}
    virtual void secondPositionAction (double /*position*/, double /*lateness*/) {}
    virtual void setReverse (bool /*reversed*/) {}

    /** The action armed with arm or armCountdown; returning false keeps it armed, so it is
        tried again at the next block. */
    virtual bool performQuantizedAction() { return true; }
};
} // namespace vorx
