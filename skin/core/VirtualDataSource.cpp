/*
 * Presents several member sources as one flat list by translating rows. Calls that name a row go
 * through locate, which turns the row into a member and that member's own index, and searches go
 * the other way, adding a member's index to firstRowOf. The member list is the shared state:
 * membersLock guards it, and it is recursive because the row methods call one another while
 * holding it. What members announce arrives through the listener callbacks and is posted again
 * from here, while follow keeps the list in step when a member is replaced or deleted.
 */
#include "skin/core/VirtualDataSource.h"

#include "skin/core/DataSourceRegistry.h"

#include <algorithm>

namespace sorvane
{
VirtualDataSource::VirtualDataSource (const juce::String& name) : DataSourceBase (name)
{
}

VirtualDataSource::~VirtualDataSource()
{
    // Members hold this object as a listener, so it has to unregister from them before it goes.
    removeAllSources();
}

const juce::NamedValueSet& VirtualDataSource::separatorRow()
{
    // Made once (thread-safe static initialisation) and never changed afterwards.
    static const juce::NamedValueSet row = [] {
        juce::NamedValueSet made;
        made.set (defaultKey, separatorText);
        // Stored as the text "0", so getValue reads it back as "0".
        made.set (selectableEntryTypeKey, "0");
        return made;
    }();
    return row;
}

void VirtualDataSource::addSource (DataSourceBase* source, bool notify, const juce::String& headingText)
{
    if (source == nullptr)
        return;
    {
        const std::lock_guard<std::recursive_mutex> guard (membersLock);
        members.push_back ({ source, headingText });
    }
    // Listening starts after the member is in the list, so the data change relayed at once already
    // finds the new rows. The lock is released by then.
    source->addListener (*this, true);
    if (notify)
    {
        postDataChanged();
        postSelectionChanged();
    }
}

void VirtualDataSource::removeSource (const juce::String& uri)
{
    DataSourceBase* leaving = nullptr;
    {
        const std::lock_guard<std::recursive_mutex> guard (membersLock);
        auto found = std::find_if (members.begin(), members.end(),
                                   [&] (const Member& m) { return m.source->getName() == uri; });
        if (found == members.end())
            return;
        // The pointer is copied before the erase, which invalidates the iterator.
        leaving = found->source;
        members.erase (found);
    }
    // The same source may be a member twice; keep listening while it still is.
    const auto stillMember = [&] {
        const std::lock_guard<std::recursive_mutex> guard (membersLock);
        return std::any_of (members.begin(), members.end(), [&] (const Member& m) { return m.source == leaving; });
    }();
    if (! stillMember)
        leaving->removeListener (*this);
}

void VirtualDataSource::removeAllSources()
{
    std::vector<Member> leaving;
    {
        const std::lock_guard<std::recursive_mutex> guard (membersLock);
        // Swapping empties the list in one step under the lock. The listeners are then removed
        // from the local copy, so no member is called with membersLock held.
        leaving.swap (members);
    }
    for (const auto& member : leaving)
        member.source->removeListener (*this);
}

std::vector<DataSourceBase*> VirtualDataSource::getSources() const
{
    // The returned vector is a snapshot: callers walk it without the lock, and later additions or
    // removals don't show in it.
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    std::vector<DataSourceBase*> sources;
    for (const auto& member : members)
        sources.push_back (member.source);
    return sources;
}

VirtualDataSource::Location VirtualDataSource::locate (int row) const
{
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    if (row < 0)
        return {};
    // k is the row counted from the current member's first entry, so -1 is its heading. With
    // members of 2 and 3 entries, row 0 gives k = -1, the first heading. Row 5 starts at k = 4,
    // which is not below 2, so 3 is taken off and k = 1: member 1, entry 1.
    int k = row - 1;
    for (size_t i = 0; i < members.size(); ++i)
    {
        const int count = members[i].source->getNumEntries();
        if (k < count)
            return { static_cast<int> (i), k };
        // Skips the entries and the next heading. Row 3 of the same list goes from k = 2 to -1,
        // which is below any count, so a member without entries still gets its heading row.
        k -= count + 1;
    }
    return {};
}

int VirtualDataSource::firstRowOf (size_t memberIndex) const
{
    int row = 0;
    for (size_t i = 0; i < memberIndex && i < members.size(); ++i)
        row += members[i].source->getNumEntries() + 1;
    // The result is the row of the member's first entry, not of its heading, so an entry index can
    // be added directly. With 2 entries in member 0, member 1 has its heading at row 3 and this
    // gives 4.
    return row + 1;
}

juce::NamedValueSet VirtualDataSource::headingRow (const Member& member) const
{
    // The member's properties are fetched on each call, so the heading follows their changes. With
    // a heading text the row holds the default key and nothing else of the member.
    if (member.headingText.isEmpty())
        return member.source->getProperties();
    juce::NamedValueSet row;
    row.set (defaultKey, headingPrefix + member.headingText);
    return row;
}

void VirtualDataSource::setHeadingText (const juce::String&)
{
}

juce::NamedValueSet VirtualDataSource::getProperties() const
{
    return separatorRow();
}

void VirtualDataSource::setPersistent (bool)
{
}

bool VirtualDataSource::readXml (const juce::String&)
{
    return false;
}

juce::String VirtualDataSource::writeXml (bool, bool) const
{
    return {};
}

void VirtualDataSource::clear()
{
    // Walks a snapshot, so membersLock is not held while the members clear themselves.
    for (auto* source : getSources())
        source->clear();
}

int VirtualDataSource::getNumEntries() const
{
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    int total = 0;
    // The 1 is the heading, which counts even for an empty member: 2 and 3 entries make 3 + 4 = 7
    // rows, numbered 0 to 6.
    for (const auto& member : members)
        total += member.source->getNumEntries() + 1;
    return total;
}

juce::NamedValueSet VirtualDataSource::getEntry (int row) const
{
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    const auto where = locate (row);
    if (where.member < 0)
        return separatorRow();
    const auto& member = members[(size_t) where.member];
    if (where.entry < 0)
        return headingRow (member);
    return member.source->getEntry (where.entry);
}

LockedEntry<juce::NamedValueSet> VirtualDataSource::getEntryForEditing (int row)
{
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    const auto where = locate (row);
    // Headings and the fallback row are built or shared rather than stored in a member's entries,
    // so there is nothing to hand out for editing.
    if (where.member < 0 || where.entry < 0)
        return {};
    return members[(size_t) where.member].source->getEntryForEditing (where.entry);
}

LockedEntry<const juce::NamedValueSet> VirtualDataSource::getEntryForReading (int row) const
{
    // A negative row gives an empty set here, where getEntry gives the fallback row. So getValue
    // finds no default text at row -1, but finds the separator text past the end.
    if (row < 0)
        return LockedEntry<const juce::NamedValueSet> (juce::NamedValueSet());
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    const auto where = locate (row);
    if (where.member < 0)
        return LockedEntry<const juce::NamedValueSet> (separatorRow());
    const auto& member = members[(size_t) where.member];
    if (where.entry < 0)
        return LockedEntry<const juce::NamedValueSet> (headingRow (member));
    return member.source->getEntryForReading (where.entry);
}

juce::String VirtualDataSource::getValue (int row, const juce::String& key) const
{
    // juce::Identifier must not be made from an empty string, so this check comes before the
    // lookup.
    if (key.isEmpty())
        return {};
    const auto entry = getEntryForReading (row);
    if (entry)
        if (const auto* value = entry->getVarPointer (juce::Identifier (key)))
            return value->toString();
    return {};
}

bool VirtualDataSource::containsText (const juce::String& text) const
{
    return indexOfText (text) >= 0;
}

int VirtualDataSource::indexOfText (const juce::String& text) const
{
    // Held over the count and all reads so that the member list stays the same throughout;
    // getValue locks it again on each row. Heading rows are compared too, and one with a heading
    // text matches only with its prefix included.
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    const int rows = getNumEntries();
    for (int row = 0; row < rows; ++row)
        if (getValue (row, defaultKey) == text)
            return row;
    return -1;
}

int VirtualDataSource::indexOfProperty (const juce::String& key, const juce::String& value) const
{
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    for (size_t i = 0; i < members.size(); ++i)
        if (const int entry = members[i].source->indexOfProperty (key, value); entry >= 0)
            return firstRowOf (i) + entry;
    return -1;
}

bool VirtualDataSource::isMultipleSelection() const
{
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    if (members.empty())
        return false;
    if (members.size() == 1)
        return members.front().source->isMultipleSelection();
    // Each member keeps its own selection, so several rows of the joint list can be selected even
    // where every member allows just one.
    return true;
}

bool VirtualDataSource::setSelected (int row, bool shouldSelect, bool notify)
{
    bool changed = false;
    {
        const std::lock_guard<std::recursive_mutex> guard (membersLock);
        const auto where = locate (row);
        if (where.member < 0 || where.entry < 0)
            return false;
        changed = members[(size_t) where.member].source->setSelected (where.entry, shouldSelect, notify);
    }
    // Posted after the guard's scope has ended, so membersLock is not held here.
    if (changed && notify)
        postSelectionChanged();
    return changed;
}

bool VirtualDataSource::isSelected (int row) const
{
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    const auto where = locate (row);
    return where.member >= 0 && where.entry >= 0 && members[(size_t) where.member].source->isSelected (where.entry);
}

int VirtualDataSource::getFirstSelectedIndex() const
{
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    for (size_t i = 0; i < members.size(); ++i)
        if (const int first = members[i].source->getFirstSelectedIndex(); first >= 0)
            return firstRowOf (i) + first;
    return -1;
}

std::vector<int> VirtualDataSource::getSelection() const
{
    // Built afresh on every call (a local, not a shared field), so two threads asking at
    // once each get their own answer.
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    std::vector<int> rows;
    for (size_t i = 0; i < members.size(); ++i)
    {
        const int first = firstRowOf (i);
        // With 2 and 3 entries, selections {1} and {0, 2} become rows 2, 4 and 6.
        for (const int entry : members[i].source->getSelection())
            rows.push_back (first + entry);
    }
    return rows;
}

bool VirtualDataSource::setSelectedByProperty (const juce::String& key, const juce::String& value, bool shouldSelect, bool notify)
{
    // Stops at the first member that answers true, so later members keep their selection as it
    // was. Nothing is posted from here; a member's own announcement comes back through
    // dataSourceSelectionChanged.
    for (auto* source : getSources())
        if (source->setSelectedByProperty (key, value, shouldSelect, notify))
            return true;
    return false;
}

void VirtualDataSource::clearAvailability()
{
    for (auto* source : getSources())
        source->clearAvailability();
}

void VirtualDataSource::setAvailable (int row, bool available)
{
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    const auto where = locate (row);
    if (where.member >= 0 && where.entry >= 0)
        members[(size_t) where.member].source->setAvailable (where.entry, available);
}

bool VirtualDataSource::isAvailable (int row) const
{
    if (row < 0)
        return false;
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    const auto where = locate (row);
    if (where.member >= 0 && where.entry >= 0)
        return members[(size_t) where.member].source->isAvailable (where.entry);
    return true;
}

void VirtualDataSource::dataSourceChanged (DataSourceBase&)
{
    // The member is not passed on: listeners learn that this list changed, not which part of it.
    postDataChanged();
}

void VirtualDataSource::dataSourceSelectionChanged (DataSourceBase&)
{
    postSelectionChanged();
}

void VirtualDataSource::dataSourceAvailabilityChanged (DataSourceBase&)
{
    postAvailabilityChanged();
}

void VirtualDataSource::dataSourceReplaced (DataSourceBase& oldSource, DataSourceBase& replacement)
{
    follow (oldSource, &replacement);
}

void VirtualDataSource::dataSourceDeleted (DataSourceBase& source)
{
    // Message thread, from the member's destructor. Still registered: the member leaves
    // the list. Unregistered before: the placeholder for its URI stands in and is handed
    // over to the next source registered there. Without a registry (the member is one of
    // its placeholders going with it) the member leaves: making a registry here would
    // outlive the session that just ended.
    auto* registry = DataSourceRegistry::getInstanceWithoutCreating();
    auto* stand = registry != nullptr ? &registry->getDataSource (source.getName()) : nullptr;
    // When the registry answers with the very source that is going, its name is still registered
    // to it; null then tells follow to drop the member.
    follow (source, stand == &source ? nullptr : stand);
}

void VirtualDataSource::follow (DataSourceBase& oldSource, DataSourceBase* replacement)
{
    if (replacement == &oldSource)
        return;
    {
        const std::lock_guard<std::recursive_mutex> guard (membersLock);
        auto found = std::find_if (members.begin(), members.end(),
                                   [&] (const Member& m) { return m.source == &oldSource; });
        // A source that is not in the list ends here, before the replacement could gain a listener
        // for rows this list doesn't show.
        if (found == members.end())
            return;
        if (replacement == nullptr)
            members.erase (found);
        else
            found->source = replacement;
    }
    if (replacement != nullptr)
        replacement->addListener (*this, true);
}
} // namespace sorvane
