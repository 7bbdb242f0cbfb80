#pragma once

#include "audio_engine/processors/VorxAudioProcessor.h"

#include <memory>

namespace quelbrane_engine
{
class AutopilotGrid;
class AutopilotModel;

/** The autopilot as the session sees it: an engine processor ("Autopilot", 0 inputs,
    2 outputs) that the session audio processor owns and runs in every block, and whose
    running flag the pads consult before they play. Made by the session's parts factory;
    the session hands it the grid and the models right after the processor is built and
    takes the grid back first at teardown.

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
    /** A running autopilot stops and starts again (re-reading the grid). Any thread. */
    virtual void restart() = 0;
    /** The registered models' names in registration order. Message thread. */
    virtual juce::StringArray getModelNames() const = 0;
    /** The step lengths (beats) the advance setting chooses from. Any thread. */
    virtual juce::Array<int> getAdvanceChoices() const = 0;
    /** Takes ownership; a model of a name already registered replaces it. Message thread. */
    virtual void addModel (std::unique_ptr<AutopilotModel> model) = 0;
    /** The grid the models play (the session). Message thread, before blocks run. */
    virtual void setGrid (AutopilotGrid* grid) = 0;
    /** Stops everything that could still reach the grid (running ends, relay stops, grid
        forgotten) before the grid's pads go. Message thread. */
    virtual void detachGrid() = 0;
};
} // namespace quelbrane_engine
