/*
 * Collects incoming MIDI events as table rows and lets the user give each row one of a preset's
 * event names. addEvent puts an event straight into the captured list on the message thread, or
 * into the ring on another thread; the asynchronous update then empties the ring and notifies the
 * listeners. A choice in a row's combo box goes through comboBoxChanged to assign, which triggers
 * the same update. Assignments are keyed by row index, so they are dropped whenever the rows are.
 */
#include "midi/devices/MidiMappingTableModel.h"

#include <algorithm>

namespace midi
{
void MidiMappingTableModel::CapturedEvents::add (const MidiEvent& event)
{
    const juce::ScopedLock hold (lock);
    events.push_back (event);
}

// The search and the append share one hold of the lock, so two callers cannot both add the same
// key. The first event of a key stays; a later one with another value does not replace it.
bool MidiMappingTableModel::CapturedEvents::addUnique (const MidiEvent& event)
{
    const juce::ScopedLock hold (lock);
    const auto key = event.getKey();
    if (std::any_of (events.begin(), events.end(), [key] (const MidiEvent& e) { return e.getKey() == key; }))
        return false;
    events.push_back (event);
    return true;
}

void MidiMappingTableModel::CapturedEvents::clear()
{
    const juce::ScopedLock hold (lock);
    events.clear();
}

std::optional<MidiEvent> MidiMappingTableModel::CapturedEvents::get (int index) const
{
    const juce::ScopedLock hold (lock);
    if (! juce::isPositiveAndBelow (index, (int) events.size()))
        return std::nullopt;
    return events[(size_t) index];
}

int MidiMappingTableModel::CapturedEvents::size() const
{
    const juce::ScopedLock hold (lock);
    return (int) events.size();
}

//==============================================================================
MidiMappingTableModel::MidiMappingTableModel()
{
    // The slots are all created here, because addEvent assigns to them by index and never grows
    // the vector.
    ringSlots.reserve (ringSize);
    for (int i = 0; i < ringSize; ++i)
        ringSlots.emplace_back (juce::MidiMessage());
}

MidiMappingTableModel::~MidiMappingTableModel()
{
    cancelPendingUpdate();
}

void MidiMappingTableModel::addEvent (const MidiEvent& event)
{
    if (! recording)
        return;

    // The message thread bypasses the ring, which allows one writer only and is read by this very
    // thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        captured.addUnique (event);
    }
    else
    {
        // The device's thread: a slot copy (the slots' storage is kept) and a post.
        const auto scope = ring.write (1);
        // A single item lies in one of the two blocks. Both are empty when the ring is full, which
        // with 64 slots means 63 waiting events, as AbstractFifo keeps one slot free.
        if (scope.blockSize1 > 0)
            ringSlots[(size_t) scope.startIndex1] = event;
        else if (scope.blockSize2 > 0)
            ringSlots[(size_t) scope.startIndex2] = event;
        else
            return;
    }
    // The write scope has ended by now, so the event is visible to the reader before the update
    // can run.
    triggerAsyncUpdate();
}

void MidiMappingTableModel::takeHandedOverEvents()
{
    // The ready events may wrap round the end of the ring: 5 events from slot 62 on are slots 62
    // and 63 in the first block and 0 to 2 in the second.
    const auto scope = ring.read (ring.getNumReady());
    for (int i = 0; i < scope.blockSize1; ++i)
        captured.addUnique (ringSlots[(size_t) (scope.startIndex1 + i)]);
    for (int i = 0; i < scope.blockSize2; ++i)
        captured.addUnique (ringSlots[(size_t) (scope.startIndex2 + i)]);
}

void MidiMappingTableModel::clearRows()
{
    // Events still in the ring were played before the reset: they go too.
    ring.read (ring.getNumReady());
    captured.clear();
    assignments.clear();
    triggerAsyncUpdate();
}

void MidiMappingTableModel::clearEventNames()
{
    eventNames.clear();
    assignments.clear();
    triggerAsyncUpdate();
}

void MidiMappingTableModel::addEventName (const juce::String& name)
{
    eventNames.push_back (name);
}

// Taking the name from its other rows first keeps it on one row: with "Touch" on row 0, assigning
// it to row 2 leaves row 2 alone with it. An earlier name of row 2 is overwritten.
void MidiMappingTableModel::assign (int row, const juce::String& name)
{
    for (auto it = assignments.begin(); it != assignments.end();)
        it = it->second == name ? assignments.erase (it) : std::next (it);
    assignments[row] = name;
    triggerAsyncUpdate();
}

std::optional<MidiEvent> MidiMappingTableModel::getEventForName (const juce::String& name) const
{
    for (const auto& [row, assigned] : assignments)
        if (assigned == name)
            return captured.get (row);
    return std::nullopt;
}

bool MidiMappingTableModel::isComplete() const
{
    // Comparing the counts is enough because assign never leaves a name on two rows. Without
    // assignments the table is incomplete, even if there are no names.
    if (assignments.empty() || assignments.size() < eventNames.size())
        return false;
    return std::none_of (assignments.begin(), assignments.end(), [] (const auto& entry) { return entry.second.isEmpty(); });
}

int MidiMappingTableModel::getNumRows()
{
    return captured.size();
}

void MidiMappingTableModel::paintRowBackground (juce::Graphics& g, int, int, int, bool)
{
    g.fillAll (juce::Colour (21, 21, 21));
}

void MidiMappingTableModel::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    juce::String text;
    if (columnId == 1)
        text = juce::String (row + 1);
    else if (columnId == 2)
    {
        // A copy: the list may be cleared on this thread only, but the device's events
        // arrive meanwhile.
        if (const auto event = captured.get (row))
            event->getShortText (text, true);
    }
    if (text.isEmpty())
        return;
    g.setFont (juce::Font (12.0f));
    g.setColour (juce::Colour (198, 206, 217));
    g.drawText (text, 0, 0, width, height, juce::Justification::centredLeft, false);
}

juce::Component* MidiMappingTableModel::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    delete existing;
    if (columnId != 3)
        return nullptr;

    // The box's name carries the row index, which comboBoxChanged reads back to know the row.
    auto* box = new juce::ComboBox (juce::String (row));
    // Item ids start at 1, since a ComboBox uses 0 for no selection.
    for (size_t i = 0; i < eventNames.size(); ++i)
        box->addItem (eventNames[i], (int) i + 1);
    if (const auto found = assignments.find (row); found != assignments.end())
    {
        const auto index = std::find (eventNames.begin(), eventNames.end(), found->second) - eventNames.begin();
        // Showing the stored name must not look like a user's choice, so no notification is sent
        // and the listener is added afterwards.
        if (index < (std::ptrdiff_t) eventNames.size())
            box->setSelectedItemIndex ((int) index, juce::dontSendNotification);
    }
    box->addListener (this);
    return box;
}

void MidiMappingTableModel::comboBoxChanged (juce::ComboBox* box)
{
    const int index = box->getSelectedItemIndex();
    if (juce::isPositiveAndBelow (index, (int) eventNames.size()))
        assign (box->getName().getIntValue(), eventNames[(size_t) index]);
}

void MidiMappingTableModel::handleAsyncUpdate()
{
    // The ring is emptied before the listeners are told, so they already see the new rows.
    takeHandedOverEvents();
    core::NullaryNotification<MidiMappingTableModel, MidiMappingTableModelListener, &MidiMappingTableModelListener::tableChanged>
        notification;
    notify (this, notification);
}
} // namespace midi
