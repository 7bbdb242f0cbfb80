#pragma once

namespace quelbrane_engine
{
/** What the live tempo detector tells its owner (the session): detected tempos, and
    whether they are wanted now. Implemented by the session; tests give a recording
    double. Called on the message thread only; kept alive longer than the detector. */
class LiveBpmDetectorListener
{
public:
    virtual ~LiveBpmDetectorListener() = default;

    /** A detected tempo in bpm, in [50, 170). */
    virtual void bpmDetected (double tempo) = 0;

    /** False while the session follows a Link session with peers or its beat-clock
        controller has tempo detection off; results are then dropped. */
    virtual bool wantsLiveTempoDetection() const = 0;
};
} // namespace quelbrane_engine
