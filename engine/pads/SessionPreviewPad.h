#pragma once

namespace control
{
class Controlled;
}

namespace quelbrane_engine
{
/** What the session asks of the preview pad (family 33): the pad that plays media chosen
    in the library before it is placed on the grid. The preview pad implements it; the
    session owns it through its parts factory.

    Threads: as each operation says. */
class SessionPreviewPad
{
public:
    virtual ~SessionPreviewPad() = default;

    /** The preview pad as a controllable (added to the device mapper and the centre). */
    virtual control::Controlled& getControlled() = 0;

    /** Carries out a launch still waiting for the clock: the session calls it when the
        preview stops waiting for the clock (the clock stopped, or the preview became
        immediate). Message thread. */
    virtual void carryOutPendingAction() = 0;

    /** Whether it plays freely, outside the clock. Any thread. */
    virtual bool isFreePlay() const = 0;
};
} // namespace quelbrane_engine
