#pragma once

#include "skin/core/DataSourceBase.h"

#include <set>

namespace sorvane
{
/** The plain data source: entries filled by code or scripts, with the selection and
    availability behaviours it is made with.

    Selection behaviours: 0 single (selecting one entry clears the others), 1 multiple,
    2 hidden (any set, never reported as selected: it only drives availability 1 and 2,
    and its changes are posted as availability changes); any other value acts as 1 but is
    not reported as multiple. Availability behaviours: 0 every entry available, 1 the
    unselected ones, 2 the unselected ones and entry 0, 3 those not set unavailable; any
    other value acts as 0.

    Inserting and removing entries renumbers the selection and the unavailable set, so both
    keep naming the same entries. Removing the selected entry of a single selection selects
    the entry that takes its place (the new last entry when the last one went), unless that
    entry is marked not selectable.

    The registry makes empty ones as placeholders for URIs asked for before their source is
    registered. Threads: as DataSourceBase; one recursive lock guards the entries, the
    selection, the unavailable set, the behaviours and the own properties, and changes are
    posted while it is held, so their order is the order of the changes. */
class DataSource : public DataSourceBase
{
public:
    enum SelectionBehaviour
    {
        singleSelection = 0,
        multipleSelection = 1,
        hiddenSelection = 2
    };
    enum AvailabilityBehaviour
    {
        allAvailable = 0,
        unselectedAvailable = 1,
        unselectedAvailableExceptFirst = 2,
        explicitAvailability = 3
    };

    DataSource (const juce::String& uri, int selectionBehaviour, int availabilityBehaviour);
    /** A source under its own URI with the other's entries, behaviours and persistent flag,
        nothing selected and every entry available. */
    DataSource (const juce::String& uri, const DataSource& other);

    int getSelectionBehaviour() const;
    int getAvailabilityBehaviour() const;

    void setHeadingText (const juce::String& text) override;
    juce::NamedValueSet getProperties() const override;
    void clear() override;
    int getNumEntries() const override;
    juce::NamedValueSet getEntry (int index) const override;
    LockedEntry<juce::NamedValueSet> getEntryForEditing (int index) override;
    juce::String getValue (int index, const juce::String& key) const override;
    LockedEntry<const juce::NamedValueSet> getEntryForReading (int index) const override;
    bool containsText (const juce::String& text) const override;
    int indexOfText (const juce::String& text) const override;
    bool isMultipleSelection() const override;
    bool setSelected (int index, bool shouldSelect, bool notify) override;
    bool isSelected (int index) const override;
    int getFirstSelectedIndex() const override;
    std::vector<int> getSelection() const override;
    bool setSelectedByProperty (const juce::String& key, const juce::String& value, bool shouldSelect, bool notify) override;
    int indexOfProperty (const juce::String& key, const juce::String& value) const override;
    void clearAvailability() override;
    void setAvailable (int index, bool available) override;
    bool isAvailable (int index) const override;
    void setPersistent (bool shouldBePersistent) override;
    bool isPersistent() const override;
    /** Reads the text through the guarded XML reader. The behaviours given there are taken;
        entries given there replace the source's entries (when every one of them is made by
        the user, as in the stored state, only the user's entries are replaced and the others
        stay) and empty the selection; then the selection given there replaces the selection
        (indexes outside the entries are left out). A text that is not such a document changes
        nothing and is reported on the log. Posts one data change when the entries were
        replaced and one selection change when the selection changed. */
    bool readXml (const juce::String& text) override;
    juce::String writeXml (bool onlyUserEditable, bool useCData) const override;

    /** Appends a copy of the entry (values are kept as text); with notify, posts a data
        change. Answers the new entry's index. */
    virtual int addEntry (const juce::NamedValueSet& entry, bool notify = false);
    /** Inserts a copy at the index (appends for an index outside the entries) and
        renumbers the selection and the unavailable set; with notify, posts a data change.
        Answers the new entry's index. */
    virtual int insertEntry (const juce::NamedValueSet& entry, int index, bool notify = false);
    /** Removes the entry (nothing for an index outside the entries) and renumbers the
        selection and the unavailable set; with notify, posts a data change, a selection
        change when the selection changed, then the entry's removal. */
    virtual void removeEntry (int index, bool notify = false);
    /** As clear, then posts a data change when notify is true. */
    virtual void clearEntries (bool notify);
    /** Replaces the entry with a copy of the given one; with notify, posts a data change.
        False for an index outside the entries. */
    bool replaceEntry (int index, const juce::NamedValueSet& entry, bool notify);
    /** Sets one value of the entry (as text); with notify, posts a data change. False for an
        index outside the entries or an empty key. */
    bool setValue (int index, const juce::String& key, const juce::String& value, bool notify);

private:
    bool inRange (int index) const { return index >= 0 && index < static_cast<int> (entries.size()); }
    bool isSelectable (int index) const;
    void postSelectionKindChange();

    mutable std::recursive_mutex lock;
    bool persistent = false;
    std::vector<juce::NamedValueSet> entries;
    int selectionBehaviour;
    std::set<int> selection;
    int availabilityBehaviour;
    std::set<int> unavailable;
    juce::NamedValueSet ownProperties;
};
} // namespace sorvane
