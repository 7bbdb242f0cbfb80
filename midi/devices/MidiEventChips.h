#pragma once

#include "mapping/core/Pins.h"
#include "midi/devices/MidiEvent.h"

/** The chips that turn MIDI events into plain values for a preset circuit, filter
    them or produce them. Each works in `inputChanged`, on whichever thread drives
    its circuit (usually a MIDI input thread), keeps no state beyond its pins and
    allocates nothing for a short message. */
namespace midi
{
/** Splits an event into a note's on/off ("logic"), a controller's or pitch
    wheel's value as 0 to 1 ("normal"), a program change ("trigger") and the
    time stamp in milliseconds. Optionally a centre range of values reads as
    exactly 0.5 (for centred knobs and the pitch wheel), or a controller reads as
    a note (non-zero is on). Any option change dispatches the held event again. */
class MidiEventDispatch : public mapping::Chip
{
public:
    MidiEventDispatch();

    void inputChanged (mapping::ChipPin* pin) override;

private:
    /** The value of a 14-bit controller or pitch wheel as 0 to 1, or of a 7-bit controller. */
    float hiResNormal (int value) const;
    float sevenBitNormal (int value) const;

    MidiEventPin* incoming;
    mapping::LogicPin* useCenteredCCandPW;
    mapping::Int2Pin* centerCCandPWvalueRange;
    mapping::LogicPin* interpretCCasNote;
    mapping::TriggerPin* trigger;
    mapping::LogicPin* logic;
    mapping::NormalPin* normal;
    mapping::DoublePin* timeStamp;
};

/** Passes on the notes or controllers of one kind, number and value; drops every
    other message. A 14-bit pair is matched by its MSB's number and its 14-bit value. */
class MidiEventFilter : public mapping::Chip
{
public:
    /** The items of "Command", in their stored order. */
    enum Command
    {
        anyNote = 0,
        noteOff = 1,
        noteOn = 2,
        controller = 3
    };

    MidiEventFilter();

    void inputChanged (mapping::ChipPin* pin) override;

private:
    bool passes (const MidiEvent& event) const;

    MidiEventPin* incoming;
    mapping::EnumPin* command;
    mapping::IntPin* id;
    mapping::IntPin* value;
    mapping::LogicPin* ignoreId;
    mapping::LogicPin* ignoreValue;
    MidiEventPin* outgoing;
};

/** The raw value of an event: a note's velocity or a 7-bit controller's value on
    "midiValue", a 14-bit value on "hiResMidiValue"; 0 for other messages. An MSB
    received alone waits for its LSB and changes nothing. */
class MidiEventValueRetriever : public mapping::Chip
{
public:
    MidiEventValueRetriever();

    void inputChanged (mapping::ChipPin* pin) override;

private:
    MidiEventPin* incoming;
    mapping::UnsignedCharPin* midiValue;
    mapping::UnsignedShortPin* hiResMidiValue;
};

/** Each time "input" fires, puts out controller 1 on channel 1 with a random
    value 0 to 127. All generators draw from one process-wide sequence that starts
    from seed 1, so a run's values repeat in every run; drawing is lock-free. */
class MidiEventGenerator : public mapping::Chip
{
public:
    MidiEventGenerator();

    void inputChanged (mapping::ChipPin* pin) override;

    /** Starts the shared sequence again from seed 1, as at start-up (for tests). */
    static void restartSharedSequence() noexcept;

private:
    mapping::TriggerPin* input;
    MidiEventPin* output;
};

/** Where a preset circuit's events come in: "input" is copied to "output";
    "prototype" holds the event the mapping was made for and sets nothing. */
class MidiEventSource : public mapping::Chip
{
public:
    MidiEventSource();

    void inputChanged (mapping::ChipPin* pin) override;

    const MidiEvent& getPrototype() const noexcept { return prototype->getEvent(); }
    const MidiEvent& getInput() const noexcept { return input->getEvent(); }
    void setPrototype (const MidiEvent& event) { prototype->setEvent (event); }
    void setInput (const MidiEvent& event) { input->setEvent (event); }

private:
    MidiEventPin* prototype;
    MidiEventPin* input;
    MidiEventPin* output;
};
} // namespace midi
