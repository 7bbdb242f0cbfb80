#pragma once

#include "foundation/core/Notifier.h"
#include "midi/devices/MidiEvent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <map>
#include <optional>
#include <vector>

namespace midi
{
class MidiMappingTableModel;

/** Told on the message thread when the event table's rows, names or assignments changed. */
class MidiMappingTableModelListener
{
public:
    virtual ~MidiMappingTableModelListener() = default;
    virtual void tableChanged (MidiMappingTableModel* table) = 0;
};

/** The events captured for a complex mapping, one row per event key, and which of the
    selected preset's events ("Touch", "Move", ...) each row plays.

    Table columns: 1 the row number, 2 the event's short text, 3 a combo box of the
    preset's event names, named by the row index, through which the user assigns a
    name to the row. A name is assigned to one row at most.

    Threads: the events come from the device's MIDI input thread (`addEvent`), which
    never waits here: it copies the event into a ring of preallocated slots and
    triggers the asynchronous update; the message thread moves the ring's events into
    the captured list. The list takes its own lock in each operation and `get` returns a
    copy, so a reader never holds a reference into it. Everything else (names,
    assignments, the listeners, the table box) is the message thread's. */
class MidiMappingTableModel : public juce::TableListBoxModel,
                              public core::Notifier<MidiMappingTableModel, MidiMappingTableModelListener>,
                              private juce::ComboBox::Listener,
                              private juce::AsyncUpdater
{
public:
    /** The captured events, each operation under the list's lock. */
    class CapturedEvents
    {
    public:
        void add (const MidiEvent& event);
        /** Appends the event unless one with its key is stored; true when appended. */
        bool addUnique (const MidiEvent& event);
        void clear();
        std::optional<MidiEvent> get (int index) const;
        int size() const;

    private:
        juce::CriticalSection lock;
        std::vector<MidiEvent> events;
    };

    MidiMappingTableModel();
    ~MidiMappingTableModel() override;

    /** Any thread. */
    void setRecording (bool on) noexcept { recording = on; }
    bool isRecording() const noexcept { return recording; }
    /** Any thread: while recording, keeps the event once per event key. Off the message
        thread it never blocks or allocates; an event that finds the hand-over ring full
        is dropped (the ring holds more distinct controls than a table needs). */
    void addEvent (const MidiEvent& event);

    void clearRows();
    void clearEventNames();
    void addEventName (const juce::String& name);
    void assign (int row, const juce::String& name);

    /** A copy of the event of the first row assigned to the name. */
    std::optional<MidiEvent> getEventForName (const juce::String& name) const;
    bool isComplete() const;

    const std::vector<juce::String>& getEventNames() const noexcept { return eventNames; }
    const std::map<int, juce::String>& getAssignments() const noexcept { return assignments; }
    std::optional<MidiEvent> getEvent (int row) const { return captured.get (row); }

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool isRowSelected,
                                              juce::Component* existingComponentToUpdate) override;

    static constexpr int ringSize = 64;

private:
    void comboBoxChanged (juce::ComboBox* box) override;
    void handleAsyncUpdate() override;
    void takeHandedOverEvents();

    std::atomic<bool> recording { true };
    CapturedEvents captured;
    std::vector<juce::String> eventNames;
    std::map<int, juce::String> assignments;

    // Written by the MIDI input thread only (the controller's circuit lock lets one
    // thread at a time in), read by the message thread; the FIFO orders the two.
    juce::AbstractFifo ring { ringSize };
    std::vector<MidiEvent> ringSlots;

    JUCE_DECLARE_NON_COPYABLE (MidiMappingTableModel)
};
} // namespace midi
