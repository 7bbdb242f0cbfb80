#pragma once

namespace quelbrane_engine
{
class Pad;

/** Hears what changes in the session's grid: a pad's media, and the grid size of a newly
    loaded pack. Added to the session (not owned), which calls it on the message thread. */
class SessionListener
{
public:
    virtual ~SessionListener() = default;

    /** Column and row are 1-based. */
    virtual void padChanged (Pad& pad, int column1, int row1) = 0;
    virtual void gridSizeChanged (int columns, int rows) = 0;
};
} // namespace quelbrane_engine
