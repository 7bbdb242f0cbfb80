#pragma once

#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/graph/tempo/LiveBpmDetectorListener.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace quelbrane_engine
{
class BeatClock;
class PadAudioProcessor;
class SessionBeatDevice;

/** The drumming grid as the session audio processor uses it: its per-block step, its
    pads by index (row + drum column x rows) and pad swaps. Set by the session; it
    outlives the processor's use of it. Audio thread, inside the session's block. */
class SessionDrummingGrid
{
public:
    virtual ~SessionDrummingGrid() = default;
    /** At each block's start, before the columns render: applies the drum pads' queued
        channel changes. Audio thread, under the callback lock the block holds. */
    virtual void processBlockStep() = 0;
    /** Null when there is no such pad. */
    virtual PadAudioProcessor* getPadProcessor (int index) = 0;
    /** Two drum pads exchanged places: their channels and routed entries follow. Audio thread. */
    virtual void swapPads (int fromIndex, int toIndex) = 0;
    /** The drum pads' processors are prepared and released with the session processor.
        Message thread, while no block runs. */
    virtual void prepareToPlay (double sampleRate, int maximumBlockSize) = 0;
    virtual void releaseResources() = 0;
};

/** The device that takes the plug-in host's MIDI of each block. Audio thread. */
class SessionMidiInput
{
public:
    virtual ~SessionMidiInput() = default;
    virtual void takeBlockMidi (juce::MidiBuffer& midi) = 0;
};

/** What the session audio processor asks of and tells the session: settings read each
    block, focused-pad activity, restarts, pad play states, the recorder, the autopilot
    and the video object; with what the columns ask (active drum pads) and what the live
    tempo detector tells (detected tempos). The session implements it; tests give a recording double. It
    outlives the processor.

    Operations marked "audio thread" run inside the session's block and must neither
    block nor allocate. */
class SessionHooks : public LiveBpmDetectorListener, public ColumnSessionHooks
{
public:
    ~SessionHooks() override = default;

    /** Construction: the beat device was made; the session takes its clock as the session
        clock (and sets the clock's own hooks) before any pad exists. Message thread. */
    virtual void beatDeviceCreated (SessionBeatDevice& device) = 0;

    /** Construction: the autopilot over the session clock; null for none. Message thread. */
    virtual std::unique_ptr<juce::AudioProcessor> createAutopilot (BeatClock& clock) = 0;

    /** The "ReactToAudioInput" setting. Audio thread. */
    virtual bool reactsToAudioInput() = 0;

    /** Whether the pad the first focused pad points to plays or is about to. Audio thread. */
    virtual bool focusedPadActivity() = 0;

    /** 0, 1 or 2; 1 records the drum pads instead of the input. Audio thread. */
    virtual int getDrummingRecordMode() = 0;

    /** The host's transport started for the first time or jumped back. Audio thread. */
    virtual void hostRestarted() = 0;

    /** The session's play state of a pad (state 1 play, 0 stop). Audio thread (pad moves);
        the session forwards it to the processor's setPadPlayState. */
    virtual void setPadPlayState (int column, int row, int state, int flags) = 0;

    /** The row that plays in a grid column, -1 when none. Audio thread. */
    virtual int getPlayingRow (int column) = 0;

    /** Where the Link peer count goes (a posted message of type 0 carrying the count);
        null for nowhere. Any thread. */
    virtual juce::MessageListener* getSessionMessageListener() = 0;

    /** The master recorder: its flags and the audio callback the master block is fed to.
        Audio thread. */
    virtual bool isRecorderRecording() = 0;
    virtual bool isRecorderStartPending() = 0;
    virtual void startPendingRecording() = 0;
    /** Null while there is no recorder. */
    virtual juce::AudioIODeviceCallback* getRecorderCallback() = 0;

    /** The video edition's video object: whether there is one, its per-block step (audio
        thread) and its host parameter (message thread, plug-in build). */
    virtual bool hasVideo() = 0;
    virtual void videoBlockStep() = 0;
    virtual void bindVideoHostParameter (juce::AudioProcessorParameter* parameter) = 0;
};

/** The message posted to the session's message listener: a type and a count (type 0: the
    Link peer count). */
struct SessionCountMessage final : juce::Message
{
    SessionCountMessage (int messageType, int messageCount) noexcept : type (messageType), count (messageCount) {}
    const int type;
    const int count;
};
} // namespace quelbrane_engine
