/*
 * Keeps a list of text-valued entries together with a set of selected and a set of unavailable
 * positions, and turns this state into XML and back. Both sets hold plain indexes into the entry
 * list, so code that inserts, removes or replaces entries has to adjust them under the same lock.
 * Methods call one another while holding that lock, which is why it is recursive. Changes are
 * applied first and posted afterwards, still under the lock. Writing builds the document by hand
 * around entry fragments; reading parses into local values before it touches the shared state.
 */
#include "skin/core/DataSource.h"

#include "foundation/core/GuardedXml.h"

#include <algorithm>
#include <optional>

namespace sorvane
{
namespace
{
// A nonzero leading integer counts as true, and so does the word "true" in any case with spaces
// around it: "1" and " True " pass, while "0", "yes" and an empty text don't.
bool textIsTrue (const juce::String& text)
{
    return text.getIntValue() != 0 || text.trim().equalsIgnoreCase ("true");
}

/** Entries keep their values as text, so what is written and read back is equal. */
juce::NamedValueSet asText (const juce::NamedValueSet& entry)
{
    juce::NamedValueSet copy;
    for (const auto& value : entry)
        copy.set (value.name, value.value.toString());
    return copy;
}

// An entry without the flag counts as not made by the user. isSelectable treats a missing flag the
// other way round.
bool isUserMade (const juce::NamedValueSet& entry)
{
    const auto* flag = entry.getVarPointer (DataSourceBase::userEditableEntryTypeKey);
    return flag != nullptr && textIsTrue (flag->toString());
}

// An empty key stands for the default key. A missing value reads as an empty text, so callers
// can't tell it from a stored empty one.
juce::String readValue (const juce::NamedValueSet& entry, const juce::String& key)
{
    if (const auto* value = entry.getVarPointer (juce::Identifier (key.isEmpty() ? juce::String (DataSourceBase::defaultKey) : key)))
        return value->toString();
    return {};
}

// Needed because writeXml joins its outer document from strings instead of using XmlElement. Each
// character is looked at once, so the ampersands put in here aren't escaped again.
juce::String escapeAttribute (const juce::String& text)
{
    juce::String escaped;
    for (auto c : text)
    {
        switch (c)
        {
            case '&': escaped << "&amp;"; break;
            case '<': escaped << "&lt;"; break;
            case '>': escaped << "&gt;"; break;
            case '"': escaped << "&quot;"; break;
            default:
                // Control characters become numeric references, a line break "&#10;" for example,
                // since an XML reader turns a raw line break or tab in an attribute into a space.
                if (c < 32)
                    escaped << "&#" << juce::String ((int) c) << ';';
                else
                    escaped << juce::String::charToString (c);
        }
    }
    return escaped;
}

/** The entry as a "propertySet" element with one "VALUE" child per key. */
juce::String entryFragment (const juce::NamedValueSet& entry)
{
    juce::XmlElement set ("propertySet");
    for (const auto& value : entry)
    {
        // The new child belongs to the set element, which deletes it.
        auto* child = set.createNewChildElement ("VALUE");
        child->setAttribute ("name", value.name.toString());
        child->setAttribute ("val", value.value.toString());
    }
    // Written without an XML header because the fragment is embedded inside an "item", where a
    // declaration isn't allowed.
    return set.toString (juce::XmlElement::TextFormat().withoutHeader());
}

// The element's own tag name isn't checked; only its "VALUE" children count. When a name occurs
// twice, the later value wins.
juce::NamedValueSet entryFromElement (const juce::XmlElement& set)
{
    juce::NamedValueSet entry;
    for (auto* value : set.getChildWithTagNameIterator ("VALUE"))
    {
        const auto key = value->getStringAttribute ("name");
        // Names that can't form a juce::Identifier are left out, while the rest of the entry is
        // still read. A missing "val" gives an empty text.
        if (key.isNotEmpty() && juce::Identifier::isValidIdentifier (key))
            entry.set (key, value->getStringAttribute ("val"));
    }
    return entry;
}

/** An "item" holds its property set as text (a CDATA section) or as a child element. */
std::optional<juce::NamedValueSet> entryFromItem (const juce::XmlElement& item, juce::String& refusal)
{
    if (auto* set = item.getChildByName ("propertySet"))
        return entryFromElement (*set);
    // Without a child element the content is text, as writeXml produces with CDATA, and has to be
    // parsed as a document of its own.
    auto read = core::GuardedXml::parse (item.getAllSubText());
    if (read.root == nullptr)
    {
        refusal = read.refusal;
        return std::nullopt;
    }
    return entryFromElement (*read.root);
}
} // namespace

DataSource::DataSource (const juce::String& uri, int selection, int availability)
    : DataSourceBase (uri), selectionBehaviour (selection), availabilityBehaviour (availability)
{
    ownProperties.set (defaultKey, separatorText);
}

// The other source's lock is held so that entries and behaviours are copied from one moment. The
// new object's lock isn't needed, as nobody else can reach it yet. The heading isn't copied: the
// own properties start with the separator text, as in the other constructor.
DataSource::DataSource (const juce::String& uri, const DataSource& other) : DataSourceBase (uri)
{
    const std::lock_guard<std::recursive_mutex> guard (other.lock);
    persistent = other.persistent;
    entries = other.entries;
    selectionBehaviour = other.selectionBehaviour;
    availabilityBehaviour = other.availabilityBehaviour;
    ownProperties.set (defaultKey, separatorText);
}

int DataSource::getSelectionBehaviour() const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return selectionBehaviour;
}

int DataSource::getAvailabilityBehaviour() const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return availabilityBehaviour;
}

// Overwrites the separator text that the constructors store under the same key.
void DataSource::setHeadingText (const juce::String& text)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    ownProperties.set (defaultKey, headingPrefix + text);
}

juce::NamedValueSet DataSource::getProperties() const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return ownProperties;
}

// Posts nothing; clearEntries does that on request. Behaviours, the persistent flag and the own
// properties stay as they are.
void DataSource::clear()
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    entries.clear();
    selection.clear();
    unavailable.clear();
}

void DataSource::clearEntries (bool notify)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    clear();
    if (notify)
        postDataChanged();
}

int DataSource::getNumEntries() const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return static_cast<int> (entries.size());
}

juce::NamedValueSet DataSource::getEntry (int index) const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return inRange (index) ? entries[(size_t) index] : juce::NamedValueSet();
}

// The lock moves into the result along with the entry, so it isn't released when this method
// returns. For an index outside the entries the result is empty and the lock is released here.
LockedEntry<juce::NamedValueSet> DataSource::getEntryForEditing (int index)
{
    std::unique_lock<std::recursive_mutex> held (lock);
    if (! inRange (index))
        return {};
    return { std::move (held), entries[(size_t) index] };
}

LockedEntry<const juce::NamedValueSet> DataSource::getEntryForReading (int index) const
{
    std::unique_lock<std::recursive_mutex> held (lock);
    if (! inRange (index))
        return {};
    return { std::move (held), entries[(size_t) index] };
}

juce::String DataSource::getValue (int index, const juce::String& key) const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return inRange (index) ? readValue (entries[(size_t) index], key) : juce::String();
}

bool DataSource::containsText (const juce::String& text) const
{
    return indexOfText (text) >= 0;
}

int DataSource::indexOfText (const juce::String& text) const
{
    return indexOfProperty (defaultKey, text);
}

// A linear search that answers the first match, or -1. Since a missing value reads as empty,
// searching for an empty text also finds the first entry that lacks the key.
int DataSource::indexOfProperty (const juce::String& key, const juce::String& value) const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    for (size_t i = 0; i < entries.size(); ++i)
        if (readValue (entries[i], key) == value)
            return static_cast<int> (i);
    return -1;
}

bool DataSource::isMultipleSelection() const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return selectionBehaviour == multipleSelection;
}

// Reads the behaviour without locking; setSelected and readXml call it with the lock held.
void DataSource::postSelectionKindChange()
{
    // A hidden selection only drives availability, so that is what its listeners hear.
    if (selectionBehaviour == hiddenSelection)
        postAvailabilityChanged();
    else
        postSelectionChanged();
}

// Answers whether the selection changed, so selecting an already selected entry gives false and
// posts nothing. Under single selection, selecting 3 while 1 is selected leaves just 3.
bool DataSource::setSelected (int index, bool shouldSelect, bool notify)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    const bool selectedNow = selection.count (index) != 0;
    if (shouldSelect && ! selectedNow && inRange (index))
    {
        if (selectionBehaviour == singleSelection)
            selection.clear();
        selection.insert (index);
    }
    else if (! shouldSelect && selectedNow)
    {
        if (selectionBehaviour == singleSelection)
            selection.clear();
        else
            selection.erase (index);
    }
    else if (index == -1 && shouldSelect && ! selection.empty())
    {
        // Selecting index -1 means "select nothing": it empties the selection under each
        // behaviour. With nothing selected it falls through to the branch that answers false.
        selection.clear();
        if (notify)
            postSelectionChanged();
        return true;
    }
    else
    {
        return false;
    }
    if (notify)
        postSelectionKindChange();
    return true;
}

bool DataSource::isSelected (int index) const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return selectionBehaviour != hiddenSelection && selection.count (index) != 0;
}

// The set is ordered, so this is the lowest selected index and not the one chosen first: after
// selecting 4 and then 2 it answers 2.
int DataSource::getFirstSelectedIndex() const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return selection.empty() ? -1 : *selection.begin();
}

std::vector<int> DataSource::getSelection() const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return { selection.begin(), selection.end() };
}

// Holding the lock over both steps keeps the found index valid until it is used. The answer tells
// whether an entry matched, not whether the selection changed.
bool DataSource::setSelectedByProperty (const juce::String& key, const juce::String& value, bool shouldSelect, bool notify)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    const int index = indexOfProperty (key, value);
    if (index < 0)
        return false;
    setSelected (index, shouldSelect, notify);
    return true;
}

void DataSource::clearAvailability()
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    unavailable.clear();
    postAvailabilityChanged();
}

// Marks are stored under each behaviour, but isAvailable consults them only under
// explicitAvailability. The change is posted even when the mark was already as asked.
void DataSource::setAvailable (int index, bool available)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    if (available)
        unavailable.erase (index);
    else
        unavailable.insert (index);
    postAvailabilityChanged();
}

bool DataSource::isAvailable (int index) const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    switch (availabilityBehaviour)
    {
        case unselectedAvailable: return selection.count (index) == 0;
        case unselectedAvailableExceptFirst: return index == 0 || selection.count (index) == 0;
        case explicitAvailability: return unavailable.count (index) == 0;
        default: return true;
    }
}

void DataSource::setPersistent (bool shouldBePersistent)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    persistent = shouldBePersistent;
}

bool DataSource::isPersistent() const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return persistent;
}

// The index must be inside the entries and the lock held; neither is checked here. An entry
// without the flag is selectable.
bool DataSource::isSelectable (int index) const
{
    const auto* flag = entries[(size_t) index].getVarPointer (selectableEntryTypeKey);
    return flag == nullptr || textIsTrue (flag->toString());
}

int DataSource::addEntry (const juce::NamedValueSet& entry, bool notify)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    entries.push_back (asText (entry));
    if (notify)
        postDataChanged();
    return static_cast<int> (entries.size()) - 1;
}

int DataSource::insertEntry (const juce::NamedValueSet& entry, int index, bool notify)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    // An index equal to the number of entries is outside the range too and appends. Appending
    // moves no existing entry, so no renumbering is needed on that path.
    if (! inRange (index))
        return addEntry (entry, notify);

    entries.insert (entries.begin() + index, asText (entry));
    // The same entries stay selected and unavailable: every index from the new one up moves on.
    const auto shifted = [index] (const std::set<int>& indexes) {
        std::set<int> moved;
        for (const int i : indexes)
            moved.insert (i >= index ? i + 1 : i);
        return moved;
    };
    // Inserting at 1 with 0, 1 and 3 selected gives 0, 2 and 4. The new index 1 is in neither set,
    // so the new entry starts unselected and without an unavailable mark.
    selection = shifted (selection);
    unavailable = shifted (unavailable);
    if (notify)
        postDataChanged();
    return index;
}

// Removing entry 1 while 1 and 3 are selected leaves 2 selected, which is the former entry 3.
void DataSource::removeEntry (int index, bool notify)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    if (! inRange (index))
        return;
    entries.erase (entries.begin() + index);

    const bool removedWasSelected = selection.count (index) != 0;
    bool selectionChanged = removedWasSelected;
    std::set<int> kept;
    for (const int i : selection)
    {
        // A selected entry behind the removed one gets a new index, which counts as a selection
        // change even though the same entry stays selected.
        if (i > index)
            selectionChanged = true;
        if (i != index)
            kept.insert (i > index ? i - 1 : i);
    }
    // The entry is already erased here, so the index now names its successor. With three entries
    // and the last one selected, removing index 2 leaves two, and min (2, 1) selects entry 1. If
    // the replacement isn't selectable, the selection stays empty.
    if (removedWasSelected && selectionBehaviour == singleSelection && ! entries.empty())
    {
        // A single selection stays on the entry that takes the removed one's place, or on
        // the new last entry when the last one went.
        const int replacement = std::min (index, static_cast<int> (entries.size()) - 1);
        if (isSelectable (replacement))
            kept = { replacement };
    }
    selection = std::move (kept);

    std::set<int> stillUnavailable;
    for (const int i : unavailable)
        if (i != index)
            stillUnavailable.insert (i > index ? i - 1 : i);
    unavailable = std::move (stillUnavailable);

    if (notify)
    {
        // Posted once entries and both sets agree again. The removal carries the index the entry
        // had before it was erased.
        postDataChanged();
        if (selectionChanged)
            postSelectionChanged();
        postEntryRemoved (index);
    }
}

// The selection and the unavailable marks belong to the position, so the new entry takes over
// those of the old one.
bool DataSource::replaceEntry (int index, const juce::NamedValueSet& entry, bool notify)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    if (! inRange (index))
        return false;
    entries[(size_t) index] = asText (entry);
    if (notify)
        postDataChanged();
    return true;
}

bool DataSource::setValue (int index, const juce::String& key, const juce::String& value, bool notify)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    if (! inRange (index) || key.isEmpty())
        return false;
    entries[(size_t) index].set (juce::Identifier (key), value);
    if (notify)
        postDataChanged();
    return true;
}

juce::String DataSource::writeXml (bool onlyUserEditable, bool useCData) const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    const auto content = [useCData] (const juce::NamedValueSet& entry) {
        const auto fragment = entryFragment (entry);
        return useCData ? "<![CDATA[" + fragment + "]]>" : fragment;
    };

    juce::String text;
    text << "<dataSource uri=\"" << escapeAttribute (getName()) << "\">"
         << "<availability availabilityBehaviour=\"" << availabilityBehaviour << "\"></availability>"
         << "<selection selectionBehaviour=\"" << selectionBehaviour << "\">";
    // The index is the position in the full list, even when onlyUserEditable leaves entries out of
    // the items below. readXml uses just this index; the content written beside it isn't read
    // back.
    for (const int index : selection)
        if (inRange (index))
            text << "<item index=\"" << index << "\">" << content (entries[(size_t) index]) << "</item>";
    text << "</selection><items>";
    for (const auto& entry : entries)
    {
        if (onlyUserEditable && ! isUserMade (entry))
            continue;
        text << "<item>" << content (entry) << "</item>";
    }
    text << "</items></dataSource>";
    return text;
}

bool DataSource::readXml (const juce::String& text)
{
    // An empty text is refused without a log message, unlike the other failures below.
    if (text.isEmpty())
        return false;
    auto read = core::GuardedXml::parse (text);
    if (read.root == nullptr)
    {
        juce::Logger::writeToLog ("Data source " + getName() + " not read: " + read.refusal);
        return false;
    }
    const auto& root = *read.root;
    if (! root.hasTagName ("dataSource"))
    {
        juce::Logger::writeToLog ("Data source " + getName() + " not read: the document is a <" + root.getTagName() + ">");
        return false;
    }
    auto* selectionElement = root.getChildByName ("selection");
    auto* availabilityElement = root.getChildByName ("availability");
    auto* itemsElement = root.getChildByName ("items");

    std::vector<juce::NamedValueSet> readEntries;
    if (itemsElement != nullptr)
        for (auto* item : itemsElement->getChildIterator())
        {
            if (item->isTextElement())
                continue;
            juce::String refusal;
            // An item that can't be read is logged and skipped; the remaining items are still
            // taken.
            if (auto entry = entryFromItem (*item, refusal))
                readEntries.push_back (std::move (*entry));
            else
                juce::Logger::writeToLog ("Data source " + getName() + ": an entry not read: " + refusal);
        }

    // The lock is taken only now, so parsing doesn't hold up other threads and a refused document
    // has changed nothing.
    const std::lock_guard<std::recursive_mutex> guard (lock);
    // A missing element keeps the current behaviour, while an element without the attribute sets
    // it to 0.
    if (selectionElement != nullptr)
        selectionBehaviour = selectionElement->getIntAttribute ("selectionBehaviour", 0);
    if (availabilityElement != nullptr)
        availabilityBehaviour = availabilityElement->getIntAttribute ("availabilityBehaviour", 0);

    const auto selectionBefore = selection;
    // A document without readable items keeps the present entries; it doesn't empty the source.
    const bool entriesReplaced = ! readEntries.empty();
    if (entriesReplaced)
    {
        // The stored state holds only the user's entries: those replace the user's own and
        // the given ones stay (with their availability). A full form replaces every entry.
        const bool onlyUserMade = std::all_of (readEntries.begin(), readEntries.end(), isUserMade);
        std::vector<juce::NamedValueSet> kept;
        std::set<int> keptUnavailable;
        // The marks are renumbered to positions in the kept list. With entries given, user, given
        // and marks on 1 and 2, the kept list holds the two given ones and the mark on 2 becomes
        // 1. For a full form the loop doesn't run, so both lists start empty.
        for (size_t i = 0; onlyUserMade && i < entries.size(); ++i)
        {
            if (isUserMade (entries[i]))
                continue;
            if (unavailable.count (static_cast<int> (i)) != 0)
                keptUnavailable.insert (static_cast<int> (kept.size()));
            kept.push_back (entries[i]);
        }
        kept.insert (kept.end(), readEntries.begin(), readEntries.end());
        entries = std::move (kept);
        unavailable = std::move (keptUnavailable);
        selection.clear();
    }
    if (selectionElement != nullptr)
    {
        // A selection element without items therefore clears the selection.
        selection.clear();
        for (auto* item : selectionElement->getChildWithTagNameIterator ("item"))
        {
            const int index = item->getIntAttribute ("index", 0);
            if (! inRange (index))
                continue;
            // With several items under single selection, the last one inside the entries wins: 1
            // and then 2 leaves 2.
            if (selectionBehaviour == singleSelection)
                selection.clear();
            selection.insert (index);
        }
    }

    if (entriesReplaced)
        postDataChanged();
    // Replaced entries count as a selection change even when the indexes are equal, since the same
    // number may now name another entry. The behaviour just read decides which kind of change is
    // posted.
    if (selection != selectionBefore || entriesReplaced)
        postSelectionKindChange();
    return true;
}
} // namespace sorvane
