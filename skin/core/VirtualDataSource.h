#pragma once

#include "skin/core/DataSourceBase.h"

#include <mutex>
#include <utility>
#include <vector>

namespace sorvane
{
/** Several data sources shown as one list, for a skin element that names more than one:
    each member's items follow one heading row of their own, in the order they were added.
    Row r of the virtual list is found by walking the members: member 0's heading is row 0,
    its items rows 1..n0, member 1's heading row n0 + 1, and so on; rows past the end read
    as the separator row ("default" "---", "selectableEntryType" false).

    It computes nothing of its own: operations on a member's rows go to that member with
    the member's own index, and the members' announcements are posted again to this
    source's listeners. A member that goes away is followed: when it was still registered
    it leaves the list; when it was unregistered before, the registry's placeholder for its
    URI takes its place (and the registry later hands that over to the next source
    registered there). Not registered; owned by whoever made it.

    The row operations hide DataSourceBase's of the same name (those are not virtual), so
    callers use this type to read the virtual list.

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
        not empty, shows the member's heading row as a section heading (">>>" + text)
        instead of a separator ("---"). Message thread. */
    void addSource (DataSourceBase* source, bool notify, const juce::String& headingText = {});
    /** The first member with this URI leaves the list and is no longer listened to; nothing
        is posted. Message thread. */
    void removeSource (const juce::String& uri);
    /** Every member leaves the list; nothing is posted. Message thread. */
    void removeAllSources();
    std::vector<DataSourceBase*> getSources() const;

    /** Where a row lies: the member (index into getSources) and its item index; item -1 is
        the member's heading; member -1 is a row before the start or past the end. */
    struct Location
    {
        int member = -1;
        int item = -1;
        bool operator== (const Location&) const = default;
    };
    Location locate (int row) const;

    /** Clears every member. */
    void clear();
    /** The sum over the members of (item count + 1). */
    int getNumItems() const;
    /** The row as a property set: a member's item (its "default" only, the one property
        every member item is read by), a heading row, or the separator row. */
    juce::NamedValueSet getItem (int row) const;
    /** The property of the row's property set as text, empty when absent or for a negative
        row; the name is used unchanged (an empty name does not read "default"). */
    juce::String getItemProperty (int row, const juce::String& name) const;
    bool containsText (const juce::String& text) const;
    /** The first row whose "default" equals the text, -1 when none. */
    int indexOfText (const juce::String& text) const;
    /** The first row of the first member with an item whose property equals the value. */
    int indexOfProperty (const juce::String& name, const juce::String& value) const;

    /** False without members; the member's own answer with one; true with several. */
    bool isMultipleSelection() const;
    /** For an item row: the member's setItemSelected; when that changes something and
        notify is true this source posts a selection change too. False for heading rows
        and rows outside the list. */
    bool setItemSelected (int row, bool selected, bool notify);
    bool isItemSelected (int row) const;
    /** The first member with a selection gives its first selected row; -1 when none. */
    int getFirstSelectedIndex() const;
    /** Every member's selection as rows, ascending. */
    std::vector<int> getSelectedIndices() const;
    /** Asks the members in order (selectItemWhere) until one selects. */
    bool selectItemWhere (const juce::String& propertyName, const juce::String& text, bool notify);

    /** Clears every member's unavailable set (each posts its availability change). */
    void clearAvailability();
    /** For an item row: the member's setItemAvailable; otherwise nothing. */
    void setItemAvailable (int row, bool available);
    /** False for negative rows; the member's answer for item rows; true for heading rows
        and rows past the end. */
    bool isItemAvailable (int row) const;

    /** A virtual source is never persistent and has no stored form. */
    bool isPersistent() const noexcept { return false; }
    /** Empty: a virtual source is never written out (the remote side gets only
        registered sources). */
    juce::String writeXml() const { return {}; }

    /** The separator row that stands for rows past the end. */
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
    void dataChanged (DataSourceBase& source) override;
    void selectionChanged (DataSourceBase& source) override;
    void availabilityChanged (DataSourceBase& source) override;
    void sourceReplaced (DataSourceBase& oldSource, DataSourceBase& replacement) override;
    void sourceGoingAway (DataSourceBase& source) override;
    void follow (DataSourceBase& oldSource, DataSourceBase* replacement);

    mutable std::recursive_mutex membersLock;
    std::vector<Member> members;

    JUCE_DECLARE_NON_COPYABLE (VirtualDataSource)
};
} // namespace sorvane
