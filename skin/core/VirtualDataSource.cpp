#include "skin/core/VirtualDataSource.h"

#include "skin/core/DataSourceRegistry.h"

#include <algorithm>

namespace sorvane
{
VirtualDataSource::VirtualDataSource (const juce::String& name) : DataSourceBase (name, 0, 0)
{
}

VirtualDataSource::~VirtualDataSource()
{
    removeAllSources();
}

const juce::NamedValueSet& VirtualDataSource::separatorRow()
{
    // Made once (thread-safe static initialisation) and never changed afterwards.
    static const juce::NamedValueSet row = [] {
        juce::NamedValueSet made;
        made.set ("default", "---");
        made.set ("selectableEntryType", false);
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
                                   [&] (const Member& m) { return m.source->getUri() == uri; });
        if (found == members.end())
            return;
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
        leaving.swap (members);
    }
    for (const auto& member : leaving)
        member.source->removeListener (*this);
}

std::vector<DataSourceBase*> VirtualDataSource::getSources() const
{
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
    int k = row - 1;
    for (size_t i = 0; i < members.size(); ++i)
    {
        const int count = members[i].source->getNumItems();
        if (k < count)
            return { static_cast<int> (i), k };
        k -= count + 1;
    }
    return {};
}

int VirtualDataSource::firstRowOf (size_t memberIndex) const
{
    int row = 0;
    for (size_t i = 0; i < memberIndex && i < members.size(); ++i)
        row += members[i].source->getNumItems() + 1;
    return row + 1;
}

juce::NamedValueSet VirtualDataSource::headingRow (const Member& member) const
{
    juce::NamedValueSet row;
    row.set ("default", member.headingText.isEmpty() ? juce::String ("---") : ">>>" + member.headingText);
    return row;
}

void VirtualDataSource::clear()
{
    for (auto* source : getSources())
        source->clear();
}

int VirtualDataSource::getNumItems() const
{
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    int total = 0;
    for (const auto& member : members)
        total += member.source->getNumItems() + 1;
    return total;
}

juce::NamedValueSet VirtualDataSource::getItem (int row) const
{
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    const auto where = locate (row);
    if (where.member < 0)
        return separatorRow();
    const auto& member = members[(size_t) where.member];
    if (where.item < 0)
        return headingRow (member);
    juce::NamedValueSet item;
    item.set ("default", member.source->getItemProperty (where.item, juce::String ("default")));
    return item;
}

juce::String VirtualDataSource::getItemProperty (int row, const juce::String& name) const
{
    if (name.isEmpty() || row < 0)
        return {};
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    const auto where = locate (row);
    if (where.member >= 0 && where.item >= 0)
        return members[(size_t) where.member].source->getItemProperty (where.item, name);
    const auto set = where.member >= 0 ? headingRow (members[(size_t) where.member]) : separatorRow();
    if (const auto* value = set.getVarPointer (juce::Identifier (name)))
        return value->toString();
    return {};
}

bool VirtualDataSource::containsText (const juce::String& text) const
{
    return indexOfText (text) >= 0;
}

int VirtualDataSource::indexOfText (const juce::String& text) const
{
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    const int rows = getNumItems();
    for (int row = 0; row < rows; ++row)
        if (getItemProperty (row, "default") == text)
            return row;
    return -1;
}

int VirtualDataSource::indexOfProperty (const juce::String& name, const juce::String& value) const
{
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    for (size_t i = 0; i < members.size(); ++i)
    {
        const auto& source = *members[i].source;
        const int count = source.getNumItems();
        for (int item = 0; item < count; ++item)
            if (source.getItemProperty (item, name) == value)
                return firstRowOf (i) + item;
    }
    return -1;
}

bool VirtualDataSource::isMultipleSelection() const
{
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    if (members.empty())
        return false;
    if (members.size() == 1)
        return members.front().source->getSelectionBehaviour() != 0;
    return true;
}

bool VirtualDataSource::setItemSelected (int row, bool selected, bool notify)
{
    bool changed = false;
    {
        const std::lock_guard<std::recursive_mutex> guard (membersLock);
        const auto where = locate (row);
        if (where.member < 0 || where.item < 0)
            return false;
        changed = members[(size_t) where.member].source->setItemSelected (where.item, selected, notify);
    }
    if (changed && notify)
        postSelectionChanged();
    return changed;
}

bool VirtualDataSource::isItemSelected (int row) const
{
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    const auto where = locate (row);
    return where.member >= 0 && where.item >= 0 && members[(size_t) where.member].source->isItemSelected (where.item);
}

int VirtualDataSource::getFirstSelectedIndex() const
{
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    for (size_t i = 0; i < members.size(); ++i)
        if (const int first = members[i].source->getFirstSelectedIndex(); first >= 0)
            return firstRowOf (i) + first;
    return -1;
}

std::vector<int> VirtualDataSource::getSelectedIndices() const
{
    // Built afresh on every call (a local, not a shared field), so two threads asking at
    // once each get their own answer.
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    std::vector<int> rows;
    for (size_t i = 0; i < members.size(); ++i)
    {
        const int first = firstRowOf (i);
        for (const int item : members[i].source->getSelectedIndices())
            rows.push_back (first + item);
    }
    return rows;
}

bool VirtualDataSource::selectItemWhere (const juce::String& propertyName, const juce::String& text, bool notify)
{
    for (auto* source : getSources())
        if (source->selectItemWhere (propertyName, text, notify))
            return true;
    return false;
}

void VirtualDataSource::clearAvailability()
{
    for (auto* source : getSources())
        for (int item = 0, count = source->getNumItems(); item < count; ++item)
            source->setItemAvailable (item, true);
}

void VirtualDataSource::setItemAvailable (int row, bool available)
{
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    const auto where = locate (row);
    if (where.member >= 0 && where.item >= 0)
        members[(size_t) where.member].source->setItemAvailable (where.item, available);
}

bool VirtualDataSource::isItemAvailable (int row) const
{
    if (row < 0)
        return false;
    const std::lock_guard<std::recursive_mutex> guard (membersLock);
    const auto where = locate (row);
    if (where.member >= 0 && where.item >= 0)
        return members[(size_t) where.member].source->isItemAvailable (where.item);
    return true;
}

void VirtualDataSource::dataChanged (DataSourceBase&)
{
    postDataChanged();
}

void VirtualDataSource::selectionChanged (DataSourceBase&)
{
    postSelectionChanged();
}

void VirtualDataSource::availabilityChanged (DataSourceBase&)
{
    postAvailabilityChanged();
}

void VirtualDataSource::sourceReplaced (DataSourceBase& oldSource, DataSourceBase& replacement)
{
    follow (oldSource, &replacement);
}

void VirtualDataSource::sourceGoingAway (DataSourceBase& source)
{
    // Message thread, from the member's destructor. Still registered: the member leaves
    // the list. Unregistered before: the placeholder for its URI stands in and is handed
    // over to the next source registered there. Without a registry (the member is one of
    // its placeholders going with it) the member leaves: making a registry here would
    // outlive the session that just ended.
    auto* registry = DataSourceRegistry::getInstanceWithoutCreating();
    auto* stand = registry != nullptr ? &registry->getDataSource (source.getUri()) : nullptr;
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
