#pragma once

#include "skin/core/DataSourceBase.h"

#include <mutex>
#include <utility>
#include <vector>

namespace sorvane
{
/** Several data sources shown as one list, for a skin element that names more than one:
    each member's entries follow one heading row of their own, in the order they were
    added. Row r of the virtual list is found by walking the members: member 0's heading is
    row 0, its entries rows 1..n0, member 1's heading row n0 + 1, and so on; rows past the
    end read as the fallback row ("default" "---", "selectableEntryType" false), which is
    also the virtual source's own property set.

    It computes nothing of its own: it answers every DataSourceBase operation by handing
    the member's rows to that member with the member's own index (so callers holding a
    DataSourceBase& get the virtual answer), and the members' announcements are posted
    again to this source's listeners. A member that goes away is followed: when it was
    still registered it leaves the list; when it was unregistered before, the registry's
    placeholder for its URI takes its place (and the registry later hands that over to the
    next source registered there). Not registered; owned by whoever made it.

    Threads: as DataSourceBase: rows are read, selected and made (un)available from any
    thread but the audio thread (the member list has its own recursive lock, taken before
    any member's lock and never while asking the registry); members are added, removed and
    followed on the message thread, where their announcements arrive and are posted again,
    so this source's listeners hear one posted message after the member's own. */
class VirtualDataSource : public DataSourceBase, private DataSourceListener
{
public:
    explicit VirtualDataSource (const juce::String& name);
    ~VirtualDataSource() override;

    /** Appends the member (null is ignored) and listens to it, which at once relays a data
        change; with notify, also posts a data and a selection change. headingText, when
        not empty, shows the member's heading row as a section heading (">>>" + text);
        otherwise the heading row is the member's own property set. Message thread. */
    void addSource (DataSourceBase* source, bool notify, const juce::String& headingText = {});
    /** The first member with this URI leaves the list and is no longer listened to; nothing
        is posted. Message thread. */
    void removeSource (const juce::String& uri);
    /** Every member leaves the list; nothing is posted. Message thread. */
    void removeAllSources();
    std::vector<DataSourceBase*> getSources() const;

    /** Where a row lies: the member (index into getSources) and its entry index; entry -1
        is the member's heading; member -1 is a row before the start or past the end. */
    struct Location
    {
        int member = -1;
        int entry = -1;
        bool operator== (const Location&) const = default;
    };
    Location locate (int row) const;

    /** Ignored: the heading rows are the members'. */
    void setHeadingText (const juce::String& text) override;
    /** The fallback row. */
    juce::NamedValueSet getProperties() const override;
    /** Clears every member. */
    void clear() override;
    /** The sum over the members of (entry count + 1). */
    int getNumEntries() const override;
    /** A member's entry, a heading row, or the fallback row (also for negative rows). */
    juce::NamedValueSet getEntry (int row) const override;
    /** A member's stored entry; empty for every other row (headings change through
        setHeadingText, and the fallback row is shared by every virtual source). */
    LockedEntry<juce::NamedValueSet> getEntryForEditing (int row) override;
    /** The value of the key in the row that getEntryForReading gives; the key is used
        unchanged (an empty key does not read "default"). */
    juce::String getValue (int row, const juce::String& key) const override;
    /** A member's stored entry, or a copy of a heading row, of the fallback row (rows past
        the end) or of an empty set (negative rows). */
    LockedEntry<const juce::NamedValueSet> getEntryForReading (int row) const override;
    bool containsText (const juce::String& text) const override;
    /** The first row whose "default" equals the text, -1 when none. */
    int indexOfText (const juce::String& text) const override;
    /** False without members; the member's own answer with one; true with several. */
    bool isMultipleSelection() const override;
    /** For an entry row: the member's setSelected; when that changes something and notify
        is true this source posts a selection change too. False for heading rows and rows
        outside the list. */
    bool setSelected (int row, bool shouldSelect, bool notify) override;
    bool isSelected (int row) const override;
    /** The first member with a selection gives its first selected row; -1 when none. */
    int getFirstSelectedIndex() const override;
    /** Every member's selection as rows, ascending; built afresh on every call. */
    std::vector<int> getSelection() const override;
    /** Asks the members in order until one has a matching entry. */
    bool setSelectedByProperty (const juce::String& key, const juce::String& value, bool shouldSelect, bool notify) override;
    /** The first member with a match gives its row. */
    int indexOfProperty (const juce::String& key, const juce::String& value) const override;
    /** Clears every member's unavailable set. */
    void clearAvailability() override;
    /** For an entry row: the member's setAvailable; otherwise nothing. */
    void setAvailable (int row, bool available) override;
    /** False for negative rows; the member's answer for entry rows; true for heading rows
        and rows past the end. */
    bool isAvailable (int row) const override;
    /** Ignored: a virtual source is never persistent and has no stored form (the remote
        side gets only registered sources). */
    void setPersistent (bool shouldBePersistent) override;
    bool isPersistent() const override { return false; }
    bool readXml (const juce::String& text) override;
    juce::String writeXml (bool onlyUserEditable, bool useCData) const override;

    /** The fallback row that stands for rows past the end. */
    static const juce::NamedValueSet& separatorRow();

private:
    struct Member
    {
        DataSourceBase* source = nullptr;
        juce::String headingText;
    };

    juce::NamedValueSet headingRow (const Member& member) const;
    int firstRowOf (size_t memberIndex) const; // caller holds membersLock

    // DataSourceListener: the members' announcements, on the message thread.
    void dataSourceChanged (DataSourceBase& source) override;
    void dataSourceSelectionChanged (DataSourceBase& source) override;
    void dataSourceAvailabilityChanged (DataSourceBase& source) override;
    void dataSourceReplaced (DataSourceBase& oldSource, DataSourceBase& newSource) override;
    void dataSourceDeleted (DataSourceBase& source) override;
    void follow (DataSourceBase& oldSource, DataSourceBase* replacement);

    mutable std::recursive_mutex membersLock;
    std::vector<Member> members;

    JUCE_DECLARE_NON_COPYABLE (VirtualDataSource)
};
} // namespace sorvane
