/*
 * Turns look-and-feel XML into a catalogue of entries holding colours and a font name, and applies
 * those entries by name to juce::LookAndFeel objects. Reading resolves every colour to its final
 * value, so applying only copies values. Assignments of names to LookAndFeel objects are kept
 * apart from the catalogue: a name may be assigned before its entry is read, and reading the entry
 * then applies it. Icon texts go into one map shared by all entries. The root component is told of
 * a change once per document or call, after the work is done.
 */
#include "skin/core/LookAndFeelCache.h"

#include "foundation/core/GuardedXml.h"
#include "skin/core/ColourIdRegistry.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/LayoutProperties.h"

namespace sorvane
{
const juce::String LookAndFeelCache::definitionPrefix ("colorDefinitions:");

namespace
{
// Opaque black, which tells an unknown definition apart from unreadable colour text, since
// LayoutColor reads that as opaque white.
const juce::Colour colourOfUnknownDefinition (0xff000000);

void writeLookAndFeelLineToLog (const juce::String& text, int) { juce::Logger::writeToLog (text); }
} // namespace

//==============================================================================
void LookAndFeelCache::ColorDefinitions::add (const juce::String& key, juce::Colour colour)
{
    items.emplace_back (key, colour);
    // emplace keeps the colour already stored under a key, so the first definition wins. A derived
    // entry starts with its base's definitions, so redefining an inherited key does not change
    // what find answers.
    firstByKey.emplace (key, colour);
}

const juce::Colour* LookAndFeelCache::ColorDefinitions::find (const juce::String& key) const
{
    const auto found = firstByKey.find (key);
    return found != firstByKey.end() ? &found->second : nullptr;
}

//==============================================================================
LookAndFeelCache::LookAndFeelCache()
    : console (writeLookAndFeelLineToLog),
      rootComponent ([]() -> juce::Component* {
          // Asked anew at each notification, and without creating a LayoutManager just to notify
          // it.
          auto* manager = LayoutManager::getInstanceWithoutCreating();
          return manager != nullptr ? manager->getRootComponent() : nullptr;
      }),
      operatingSystemName (juce::SystemStats::getOperatingSystemName())
{
}

// Keeps a pointer to the table, which must outlive the cache. No root component source is set
// here.
LookAndFeelCache::LookAndFeelCache (const ColorIdTable& table)
    : colourIds (&table),
      console (writeLookAndFeelLineToLog),
      operatingSystemName (juce::SystemStats::getOperatingSystemName())
{
}

LookAndFeelCache::~LookAndFeelCache() = default;

const ColorIdTable& LookAndFeelCache::getColourIds() const
{
    return colourIds != nullptr ? *colourIds : ColorIdTable::getInstance();
}

//==============================================================================
void LookAndFeelCache::readLookAndFeel (const juce::String& documentText)
{
    // A refused document leaves the catalogue, the icons and the assignments as they were.
    const auto read = core::GuardedXml::parse (documentText);
    if (read.root == nullptr)
    {
        console ("Look-and-feel document not read: " + read.refusal, errorSeverity);
        return;
    }

    int itemsRead = 0;
    for (auto* element : read.root->getChildWithTagNameIterator ("lookAndFeel"))
        if (! readEntry (*element, itemsRead))
            break;

    // Counts the definitions and colours that the entries list themselves, not inherited ones,
    // fonts or icons. Entries accepted before the catalogue filled up still count, so the root
    // hears of them.
    if (itemsRead > 0)
        notifyRoot();
}

// Builds the entry aside and adds it to the catalogue only when all of it fits; false tells
// readLookAndFeel to stop. Children are handled in document order and colours are resolved at
// once, so "colorDefinitions" must come before the "colors" and "icons" that use them, unless the
// definitions are inherited.
bool LookAndFeelCache::readEntry (const juce::XmlElement& element, int& itemsRead)
{
    Entry entry;
    entry.id = element.getStringAttribute ("id");
    entry.name = element.getStringAttribute ("name");
    const auto reportFull = [&]
    {
        console ("Look-and-feel catalogue is full; left out from \"" + entry.name + "\" on", errorSeverity);
        return false;
    };

    const auto derives = element.getStringAttribute ("derives");
    if (derives.isNotEmpty())
    {
        if (const auto* base = findById (derives))
        {
            // Tested before copying, so that a large base is not duplicated only to be refused.
            if (! hasRoomFor (*base, 0))
                return reportFull();
            // Only definitions and colours are inherited; the base's font name is not. The base
            // must already be in the catalogue, so it has to come earlier in this document or in
            // one read before.
            entry.definitions = base->definitions;
            entry.colours = base->colours;
        }
        else
        {
            console ("Unknown look-and-feel to derive from: " + derives, warningSeverity);
        }
    }

    int entryItemsRead = 0;
    Icons entryIcons;
    for (auto* child : element.getChildIterator())
    {
        bool fits = true;
        if (child->hasTagName ("colorDefinitions"))
            fits = readDefinitions (*child, entry, entryItemsRead);
        else if (child->hasTagName ("fonts"))
            readFonts (*child, entry);
        else if (child->hasTagName ("colors"))
            fits = readColours (*child, entry, entryItemsRead);
        else if (child->hasTagName ("icons") && child->getBoolAttribute ("active"))
            readIcons (*child, entry, entryIcons);

        if (! fits)
            return reportFull();
    }

    // Held back until every child has fitted, so a refused entry leaves no icons behind. An icon
    // name already in the map keeps its earlier text.
    for (auto& icon : entryIcons)
        icons.emplace (std::move (icon.first), std::move (icon.second));

    // The maps hold positions, which stay right because entries are only appended until clear
    // empties everything. With a repeated id or name the first entry stays the one found.
    const auto index = catalogue.size();
    catalogueItems += entry.definitions.size() + (int) entry.colours.size();
    itemsRead += entryItemsRead;
    firstById.emplace (entry.id, index);
    firstByName.emplace (entry.name, index);
    const auto name = entry.name;
    catalogue.push_back (std::move (entry));

    applyByName (name, false);
    return true;
}

// catalogueItems does not yet include the entry being read, so its own items are added here. With
// 10 items in the catalogue, an entry of 3 definitions and 2 colours and one more to come, 16 is
// compared with the limit.
bool LookAndFeelCache::hasRoomFor (const Entry& entry, int more) const noexcept
{
    return catalogueItems + entry.definitions.size() + (int) entry.colours.size() + more <= maxCatalogueItems;
}

bool LookAndFeelCache::readDefinitions (const juce::XmlElement& element, Entry& entry, int& itemsRead) const
{
    for (auto* child : element.getChildIterator())
    {
        if (! hasRoomFor (entry, 1))
            return false;
        // The prefix becomes part of the key, so a colour text such as "colorDefinitions:accent"
        // can be looked up whole. The value goes straight to the colour parser, so one definition
        // cannot refer to another.
        entry.definitions.add (definitionPrefix + child->getStringAttribute ("name"),
                               LayoutColor::parse (child->getStringAttribute ("value")));
        ++itemsRead;
    }
    return true;
}

// The last matching line wins, so a platform's own line must follow the "windows" line to take
// effect. The platform name must match exactly, including case.
void LookAndFeelCache::readFonts (const juce::XmlElement& element, Entry& entry) const
{
    for (auto* child : element.getChildIterator())
    {
        const auto platform = child->getStringAttribute ("platform");
        // Skins name their fonts for "windows"; taking those here too lets one skin serve
        // every platform, with a line of its own where a platform needs another font.
        if (platform == operatingSystemName || platform == "windows")
            entry.fontName = child->getAllSubText().trim();
    }
}

bool LookAndFeelCache::readColours (const juce::XmlElement& element, Entry& entry, int& itemsRead) const
{
    const auto& table = getColourIds();
    for (auto* child : element.getChildIterator())
    {
        if (! hasRoomFor (entry, 1))
            return false;

        // A misspelt or foreign name is skipped: keeping it under some id would colour
        // whatever widget happens to use that id.
        const auto colourId = table.find (child->getTagName());
        if (! colourId.has_value())
            continue;

        // A colour id may occur twice, for instance inherited and then listed again. Both are kept
        // and applied in order, so the later one prevails.
        entry.colours.emplace_back (*colourId, colourOfText (entry.definitions, child->getStringAttribute ("color")));
        ++itemsRead;
    }
    return true;
}

void LookAndFeelCache::readIcons (const juce::XmlElement& element, const Entry& entry, Icons& entryIcons) const
{
    for (auto* child : element.getChildIterator())
        entryIcons.emplace_back (child->getTagName(), expandIconText (entry.definitions, child->getStringAttribute ("icon")));
}

// Only a text that begins with the prefix is looked up, and the whole of it is the key.
juce::Colour LookAndFeelCache::colourOfText (const ColorDefinitions& definitions, const juce::String& text) const
{
    if (text.startsWith (definitionPrefix))
        return getColorDefinition (definitions, text);
    return LayoutColor::parse (text);
}

// Replaces each definition key with its eight hexadecimal digits. A key runs from the prefix to
// the next "&" or the end of the text. If accent is 80112233, "a=colorDefinitions:accent&b=1"
// gives the pieces "a=", "80112233" and "&b=1", joined as "a=80112233&b=1".
juce::String LookAndFeelCache::expandIconText (const ColorDefinitions& definitions, const juce::String& text) const
{
    // One walk over the characters, pieces joined once at the end: juce::String's indexed
    // searches and appends each start again from the front, and icon texts may be long.
    const auto prefix = definitionPrefix.getCharPointer();
    const auto prefixLength = definitionPrefix.length();
    juce::StringArray pieces;
    auto position = text.getCharPointer();
    auto pieceStart = position;
    while (! position.isEmpty())
    {
        if (*position != *prefix || position.compareUpTo (prefix, prefixLength) != 0)
        {
            ++position;
            continue;
        }

        auto keyEnd = position;
        while (! keyEnd.isEmpty() && *keyEnd != '&')
            ++keyEnd;

        pieces.add (juce::String (pieceStart, position));
        pieces.add (LayoutColor (getColorDefinition (definitions, juce::String (position, keyEnd))).toString());
        // Resumes at the "&" itself, so the separator is carried into the next piece.
        position = pieceStart = keyEnd;
    }
    pieces.add (juce::String (pieceStart, position));
    return pieces.joinIntoString ({});
}

juce::Colour LookAndFeelCache::getColorDefinition (const ColorDefinitions& definitions, const juce::String& key) const
{
    if (const auto* colour = definitions.find (key))
        return *colour;

    console ("Unknown color definition: " + key, errorSeverity);
    return colourOfUnknownDefinition;
}

//==============================================================================
void LookAndFeelCache::applyToLookAndFeel (juce::LookAndFeel& lookAndFeel, const juce::String& name, bool notify)
{
    // Drops assignments whose LookAndFeel reference has become null before searching and adding.
    assigned.erase (std::remove_if (assigned.begin(), assigned.end(),
                                    [] (const Assignment& a) { return a.lookAndFeel == nullptr; }),
                    assigned.end());

    const auto existing = std::find_if (assigned.begin(), assigned.end(),
                                        [&] (const Assignment& a) { return a.lookAndFeel == &lookAndFeel; });
    if (existing != assigned.end())
        existing->name = name;
    else
        assigned.push_back ({ &lookAndFeel, name });

    // The assignment above is recorded even when the name is unknown, which lets readEntry apply
    // the entry once it is read.
    const auto* entry = findByName (name);
    if (entry == nullptr)
        return;

    // Colours set earlier under another name stay in place where this entry has none for that id.
    for (const auto& [colourId, colour] : entry->colours)
        lookAndFeel.setColour (colourId, colour);
    lookAndFeel.setDefaultSansSerifTypefaceName (entry->fontName);

    if (notify && ! entry->colours.empty())
        notifyRoot();
}

void LookAndFeelCache::applyByName (const juce::String& name, bool notify)
{
    // Gathered first: applying tidies the assignments away from under a loop over them.
    std::vector<juce::LookAndFeel*> targets;
    for (const auto& assignment : assigned)
        if (assignment.name == name && assignment.lookAndFeel != nullptr)
            targets.push_back (assignment.lookAndFeel.get());

    // Passes false so that many targets cause one notification below rather than one each.
    for (auto* target : targets)
        applyToLookAndFeel (*target, name, false);

    if (notify && ! targets.empty())
        notifyRoot();
}

// Ends the tracking only; colours already set on the object remain.
void LookAndFeelCache::forgetLookAndFeel (const juce::LookAndFeel& lookAndFeel)
{
    assigned.erase (std::remove_if (assigned.begin(), assigned.end(),
                                    [&] (const Assignment& a)
                                    { return a.lookAndFeel == nullptr || a.lookAndFeel == &lookAndFeel; }),
                    assigned.end());
}

// The name may have no catalogue entry; an empty string means nothing is assigned.
juce::String LookAndFeelCache::getAssignedName (const juce::LookAndFeel& lookAndFeel) const
{
    for (const auto& assignment : assigned)
        if (assignment.lookAndFeel == &lookAndFeel)
            return assignment.name;
    return {};
}

//==============================================================================
juce::String LookAndFeelCache::getIcon (const juce::String& name) const
{
    const auto found = icons.find (name);
    return found != icons.end() ? found->second : juce::String();
}

// The pointer leads into the catalogue, so it must not be kept across clear.
const LookAndFeelCache::Entry* LookAndFeelCache::findById (const juce::String& id) const
{
    const auto found = firstById.find (id);
    return found != firstById.end() ? &catalogue[found->second] : nullptr;
}

const LookAndFeelCache::Entry* LookAndFeelCache::findByName (const juce::String& name) const
{
    const auto found = firstByName.find (name);
    return found != firstByName.end() ? &catalogue[found->second] : nullptr;
}

// The position maps must be emptied together with the catalogue, or they would point at entries
// that are gone. Assignments stay, so a document read afterwards reaches the same LookAndFeel
// objects by name.
void LookAndFeelCache::clear()
{
    catalogue.clear();
    firstById.clear();
    firstByName.clear();
    icons.clear();
    catalogueItems = 0;
}

//==============================================================================
void LookAndFeelCache::setConsoleWriter (ConsoleWriter writer) { console = std::move (writer); }

// An empty source turns notification off.
void LookAndFeelCache::setRootComponentSource (RootComponentSource source) { rootComponent = std::move (source); }

// Affects only documents read afterwards, since fonts are chosen while reading.
void LookAndFeelCache::setOperatingSystemName (const juce::String& name) { operatingSystemName = name; }

void LookAndFeelCache::notifyRoot() const
{
    if (rootComponent == nullptr)
        return;
    if (auto* root = rootComponent())
        root->sendLookAndFeelChange();
}
} // namespace sorvane
