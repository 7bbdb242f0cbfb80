#pragma once

#include "skin/core/DataSourceListener.h"

#include <juce_events/juce_events.h>

#include <mutex>
#include <set>
#include <vector>

namespace sorvane
{
/** A list of items (property sets) that the skin shows, with the items selected and the
    items unavailable, found by its URI through the `DataSourceRegistry`. Engine objects
    fill and select; skin widgets and engine objects listen.

    Selection behaviour 0 keeps at most one item selected (selecting one clears the
    others); any other value allows several. Availability behaviour 0 counts every item as
    available whatever was set; any other value follows `setItemAvailable`.

    Threads: items, selection and availability may be read and changed from any thread but
    the audio thread (one recursive lock guards them; the registrar fills on the message
    thread, the focused pad selects from control threads). Notifications are posted and
    delivered on the message thread, so listeners always hear on the message thread;
    `addListener` with notifyNow and the destructor's `sourceGoingAway` call at once on the
    calling thread, which must be the message thread. A listener added during a delivery
    hears from the next one; one removed during a delivery is not called again. The owner
    deletes a source on the message thread, after unregistering it. */
class DataSourceBase : private juce::MessageListener
{
public:
    ~DataSourceBase() override;

    const juce::String& getUri() const noexcept { return uri; }
    int getSelectionBehaviour() const noexcept { return selectionBehaviour; }
    int getAvailabilityBehaviour() const noexcept { return availabilityBehaviour; }

    /** Removes every item, selection and availability flag. Notifies nobody. */
    void clear();
    /** Appends an item. Notifies nobody (the filler posts `postDataChanged` when done). */
    void addItem (const juce::NamedValueSet& properties);
    int getNumItems() const;
    /** The property as text; an empty name reads "default"; empty for an index out of range
        or a property the item lacks. */
    juce::String getItemProperty (int index, const juce::Identifier& name) const;
    juce::String getItemProperty (int index, const juce::String& name) const;

    /** Records the item (in range) as available or not and posts an availability change. */
    void setItemAvailable (int index, bool available);
    bool isItemAvailable (int index) const;

    /** Selects or deselects an item in range (an index out of range changes nothing); posts
        a selection change when notify is true. Answers whether the index was in range. */
    bool setItemSelected (int index, bool selected, bool notify);
    /** Selects the first item whose property equals text, as setItemSelected; answers false
        and changes nothing when no item matches. */
    bool selectItemWhere (const juce::String& propertyName, const juce::String& text, bool notify);
    bool isItemSelected (int index) const;
    /** -1 when nothing is selected. */
    int getFirstSelectedIndex() const;
    std::vector<int> getSelectedIndices() const;
    /** Selects exactly these indices (those in range; behaviour 0 keeps the first), posting
        a selection change when notify is true. */
    void setSelectedIndices (const std::vector<int>& indices, bool notify);

    /** A persistent source has its selection kept by the registry while it is away. */
    void setPersistent (bool on) { persistent.store (on); }
    bool isPersistent() const noexcept { return persistent.load(); }

    /** Posts "data changed" to the listeners (delivered on the message thread). Any thread
        but the audio thread. */
    void postDataChanged();
    /** Posts "selection changed" / "availability changed" (as postDataChanged), for sources
        that relay other sources' changes. */
    void postSelectionChanged() { post (Change::selection); }
    void postAvailabilityChanged() { post (Change::availability); }

    /** Adds the listener once and records this source in it; with notifyNow, calls its
        `dataChanged` at once (message thread). */
    void addListener (DataSourceListener& listener, bool notifyNow);
    /** Removes the listener and clears the source it recorded, when it is this one. */
    void removeListener (DataSourceListener& listener);
    bool hasListener (const DataSourceListener& listener) const;
    std::vector<DataSourceListener*> getListeners() const;

protected:
    DataSourceBase (const juce::String& uri, int selectionBehaviour, int availabilityBehaviour);

private:
    enum class Change
    {
        data,
        selection,
        availability
    };
    struct ChangeMessage;

    void post (Change change);
    void handleMessage (const juce::Message& message) override;
    void deliver (Change change);
    void selectLocked (int index, bool selected);

    const juce::String uri;
    const int selectionBehaviour;
    const int availabilityBehaviour;
    std::atomic<bool> persistent { false };

    mutable std::recursive_mutex lock;
    std::vector<juce::NamedValueSet> items;
    std::set<int> selected;
    std::set<int> unavailable;
    std::vector<DataSourceListener*> listeners;
    // Made in the constructor: juce::MessageListener makes its weak-reference master on the
    // first reference, without atomics, so two threads posting a first change at once would
    // race to make it. With it made here, every post (any thread) only reads it.
    juce::WeakReference<juce::MessageListener> postingReference;

    JUCE_DECLARE_NON_COPYABLE (DataSourceBase)
};
} // namespace sorvane
