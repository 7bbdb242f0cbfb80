#pragma once

#include <juce_core/juce_core.h>

namespace juce
{
class Component;
}

namespace quelbrane_engine
{
class FocusedPad;
class ClampedSampleEnvelope;

/** What a focused pad tells the waveform editor of its kind: the target's media, loop
    region, envelope, play cursor and the editing modes. The editor implements it (a skin
    widget); the focused pad owns it and feeds it at every focus change.

    Threads: message thread only (the focused pad changes its focus there). */
class FocusedPadTimeline
{
public:
    virtual ~FocusedPadTimeline() = default;

    /** The component the skin shows under "focused" + "loop"/"drum" + "PadTimeline";
        null when the editor has none (nothing is registered then). */
    virtual juce::Component* getComponent() { return nullptr; }

    /** The focused pad that feeds it (not owned). */
    virtual void setOwner (FocusedPad& owner) = 0;
    /** The target's play position, 0..1. */
    virtual void setPlayCursor (double position) = 0;
    /** The target's loop region as fractions of the media file. */
    virtual void setLoopRegion (double start, double length) = 0;
    /** The target's media file (empty: none) with the two options its reader is made with
        and whether it is a recorded sequence. */
    virtual void setMedia (const juce::String& path, bool tryVideoFormats, bool requireAudio, bool sequenceMedia) = 0;
    virtual void setReversed (bool reversed) = 0;
    virtual void setEnvelope (const ClampedSampleEnvelope& envelope) = 0;
    /** False when the target replays a recorded sequence (and always in the video edition). */
    virtual void setAdsrEditorAllowed (bool allowed) = 0;
    /** The envelope property edited, 0..5. */
    virtual void setSelectedAdsrProperty (int property) = 0;
    virtual void setEditLoopBpmMode (bool on) = 0;
};
} // namespace quelbrane_engine
