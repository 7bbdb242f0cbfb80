#pragma once

#include "audio_engine/processors/VorxAudioProcessor.h"

namespace quelbrane_engine
{
/** The autopilot as the session sees it: an engine processor ("Autopilot", 0 inputs,
    2 outputs) that the session audio processor owns and runs in every block, and whose
    running flag the pads consult before they play. Made by the session's parts factory.

    Threads: `isRunning` is read from any thread, the audio thread included, and must be
    a lock-free read. */
class SessionAutopilot : public vorx::VorxAudioProcessor
{
public:
    SessionAutopilot() : vorx::VorxAudioProcessor ("Autopilot", 0, 2) {}
    ~SessionAutopilot() override = default;

    virtual bool isRunning() const noexcept = 0;
    /** Starts (true) or stops the autopilot. Any control thread and the message thread. */
    virtual void setRunning (bool run) = 0;
};
} // namespace quelbrane_engine
