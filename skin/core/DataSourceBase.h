#pragma once

#include "skin/core/DataSourceListener.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <mutex>
#include <vector>

namespace sorvane
{
/** What a data source posts to itself to tell its listeners of a change on the message
    thread: the kind, and for an entry removal the entry's index. */
struct DataSourceMessage : juce::Message
{
    enum Kind
    {
        dataChanged = 0,
        selectionChanged = 1,
        availabilityChanged = 2,
        entryRemoved = 3
    };

    DataSourceMessage (int k, int i) : kind (k), index (i) {}
    const int kind;
    const int index;
};

/** An entry of a source reached in place: while the handle lives it holds the lock of the
    source that stores the entry, so no other thread changes or removes the entry meanwhile.
    Rows that no source stores (a virtual source's headings and fallback row) come as a
    copy owned by the handle. Empty (false) when there is no such entry. Keep it for as
    short a time as the edit takes, and ask no other source while it is held. */
template <typename Entry>
class LockedEntry
{
public:
    LockedEntry() = default;
    LockedEntry (std::unique_lock<std::recursive_mutex> held, Entry& entry) : lock (std::move (held)), pointer (&entry) {}
    explicit LockedEntry (juce::NamedValueSet copy)
        : owned (std::make_unique<juce::NamedValueSet> (std::move (copy))), pointer (owned.get())
    {
    }

    explicit operator bool() const noexcept { return pointer != nullptr; }
    Entry* get() const noexcept { return pointer; }
    Entry* operator->() const noexcept { return pointer; }
    Entry& operator*() const noexcept { return *pointer; }

private:
    std::unique_lock<std::recursive_mutex> lock;
    std::unique_ptr<juce::NamedValueSet> owned;
    Entry* pointer = nullptr;
};

/** A named, observable list of entries that the program publishes to the skin (fonts, the
    focused slot's effect names, lists made by scripts...), with a selection (the entries
    chosen) and an availability (the entries that may be chosen). Its name is its URI, by
    which the `DataSourceRegistry` finds it. An entry is a set of text values by key
    (case-sensitive); the keys below have a meaning for the whole system. Every operation
    that takes no key, or an empty one, uses "default".

    This is the interface that widgets, scripts and the registry use; `DataSource` is the
    plain list and `VirtualDataSource` shows several sources as one.

    Threads: every operation may be called from any thread but the audio thread (skin
    widgets on the message thread, scripts on the script thread, engine objects on their
    control threads); each source guards its own state with its own lock, and no source
    holds it while it calls a listener. Changes are posted and delivered on the message
    thread, to the listeners registered at delivery time: a listener added during a
    delivery hears from the next one, one removed during a delivery is not called again.
    `addListener` with notifyNow calls at once on the calling thread. The owner deletes a
    source on the message thread, after unregistering it; the destructor tells the
    listeners `dataSourceDeleted` on that thread and drops changes still on their way. */
class DataSourceBase : private juce::MessageListener
{
public:
    static constexpr const char* defaultKey = "default";
    static constexpr const char* iconUriKey = "iconUri";
    static constexpr const char* selectedIconUriKey = "selectedIconUri";
    /** Present and false: not chosen as the replacement selection after a removal. */
    static constexpr const char* selectableEntryTypeKey = "selectableEntryType";
    /** True: made by the user; only such entries are kept in a source's saved state. */
    static constexpr const char* userEditableEntryTypeKey = "userEditableEntryType";
    /** Display texts that list widgets draw as a separator, and as a section heading
        (followed by the heading's text). */
    static constexpr const char* separatorText = "---";
    static constexpr const char* headingPrefix = ">>>";

    ~DataSourceBase() override;

    /** The URI, fixed at construction. */
    const juce::String& getName() const noexcept { return name; }

    /** Makes the own properties' "default" the heading prefix followed by the text. */
    virtual void setHeadingText (const juce::String& text) = 0;
    /** A copy of the source's own property set: the row that stands for the whole source
        where a virtual source lists it ("default" "---" until a heading is set). */
    virtual juce::NamedValueSet getProperties() const = 0;

    /** Removes every entry and empties the selection and the unavailable set; posts nothing. */
    virtual void clear() = 0;
    virtual int getNumEntries() const = 0;
    /** A copy of the entry; an empty set for an index outside the entries. */
    virtual juce::NamedValueSet getEntry (int index) const = 0;
    /** The stored entry, to be changed in place (the caller then posts the change). */
    virtual LockedEntry<juce::NamedValueSet> getEntryForEditing (int index) = 0;
    /** The value of the key in the entry as text; empty when the key or the entry is absent. */
    virtual juce::String getValue (int index, const juce::String& key) const = 0;
    virtual LockedEntry<const juce::NamedValueSet> getEntryForReading (int index) const = 0;
    /** Whether some entry's "default" is exactly the text. */
    virtual bool containsText (const juce::String& text) const = 0;
    /** The first entry whose "default" is exactly the text, -1 when none. */
    virtual int indexOfText (const juce::String& text) const = 0;

    virtual bool isMultipleSelection() const = 0;
    /** Selects or deselects the entry; -1 with shouldSelect clears the selection. True when
        the selection changed, which is then posted when notify is true. */
    virtual bool setSelected (int index, bool shouldSelect, bool notify) = 0;
    virtual bool isSelected (int index) const = 0;
    /** The smallest selected index, -1 when nothing is selected. */
    virtual int getFirstSelectedIndex() const = 0;
    /** The selected indexes, ascending (a copy). */
    virtual std::vector<int> getSelection() const = 0;
    /** setSelected on the first entry whose key's value is exactly the value; true when
        there is such an entry, whatever setSelected answered. */
    virtual bool setSelectedByProperty (const juce::String& key, const juce::String& value, bool shouldSelect, bool notify) = 0;
    /** The first entry whose key's value is exactly the value, -1 when none. */
    virtual int indexOfProperty (const juce::String& key, const juce::String& value) const = 0;

    /** Makes every entry available again and posts an availability change. */
    virtual void clearAvailability() = 0;
    virtual void setAvailable (int index, bool available) = 0;
    virtual bool isAvailable (int index) const = 0;

    /** A persistent source has its state kept by the registry from one run to the next. */
    virtual void setPersistent (bool shouldBePersistent) = 0;
    virtual bool isPersistent() const = 0;

    /** Restores the state from the text `writeXml` wrote; true when the text was read. */
    virtual bool readXml (const juce::String& text) = 0;
    /** The state as XML text: the behaviours, the selection with its entries, and the
        entries (only those made by the user when onlyUserEditable); each entry's property
        set inside a CDATA section when useCData, else as a child element. */
    virtual juce::String writeXml (bool onlyUserEditable, bool useCData) const = 0;

    /** Adds the listener once and records this source in it; with notifyNow, calls its
        `dataSourceChanged` at once on the calling thread. */
    void addListener (DataSourceListener& listener, bool notifyNow);
    /** Removes the listener and clears the source it recorded, when it is this one. */
    void removeListener (DataSourceListener& listener);
    bool hasListener (const DataSourceListener& listener) const;
    std::vector<DataSourceListener*> getListeners() const;

    /** Each posts one message; n posts give n deliveries on the message thread. */
    void postDataChanged() { post (DataSourceMessage::dataChanged, -1); }
    void postSelectionChanged() { post (DataSourceMessage::selectionChanged, -1); }
    void postAvailabilityChanged() { post (DataSourceMessage::availabilityChanged, -1); }
    void postEntryRemoved (int index) { post (DataSourceMessage::entryRemoved, index); }

protected:
    explicit DataSourceBase (const juce::String& uri);

private:
    void post (int kind, int index);
    void handleMessage (const juce::Message& message) override;

    const juce::String name;

    mutable std::mutex listenersLock;
    std::vector<DataSourceListener*> listeners;
    // Made in the constructor: juce::MessageListener makes its weak-reference master on the
    // first reference, without atomics, so two threads posting a first change at once would
    // race to make it. With it made here, every post (any thread) only reads it.
    juce::WeakReference<juce::MessageListener> postingReference;

    JUCE_DECLARE_NON_COPYABLE (DataSourceBase)
};
} // namespace sorvane
