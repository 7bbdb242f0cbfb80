#pragma once

#include "foundation/core/Singleton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sorvane
{
class ColorIdTable;

/** The skin's look-and-feel catalogue: how the standard JUCE widgets and windows the program
    shows (menus, dialogs, editors) are coloured.

    A page names look-and-feel documents in its head; each is read here with
    `readLookAndFeel`. A document's root holds "lookAndFeel" entries:

        <lookAndFeels>
          <lookAndFeel name="dark" id="base">
            <colorDefinitions><accent name="accent" value="#f80"/></colorDefinitions>
            <fonts><font platform="windows">Noto Sans</font></fonts>
            <colors><TextEditor::backgroundColourId color="colorDefinitions:accent"/></colors>
            <icons active="true"><close icon="stroke=colorDefinitions:accent"/></icons>
          </lookAndFeel>
          <lookAndFeel name="darker" id="more" derives="base"> ... </lookAndFeel>
        </lookAndFeels>

    An entry starts from copies of the definitions and colours of the earlier entry whose id
    its "derives" names (entries read later are never found, so there are no cycles). A
    colour text is any colour expression a style sheet takes; a text beginning
    "colorDefinitions:" names a definition of the entry, and the first definition of that
    key wins. A definition that is not there reads as opaque black and is reported on the
    console ("Unknown color definition: " and the key, as an error). Colour id names are
    looked up in the program's colour-id table; a name it does not know is left out without
    a word, so no colour id is set by mistake. Icon texts have each definition key
    (which ends at the next "&" or at the end of the text) replaced by its colour's eight
    hexadecimal digits.

    The program's look-and-feel objects ask for an entry by name (`applyToLookAndFeel`); the
    request is remembered, and outlives `clear`, so each object is coloured again as soon as
    a later document brings an entry of that name. Objects are held weakly: one deleted
    without `forgetLookAndFeel` is skipped.

    Documents are outside input: they go through the guarded XML reader, and one that is
    refused leaves the catalogue as it was, with a console error. The catalogue holds at
    most `maxCatalogueItems` definitions and colours in all; an entry that would pass that
    is left out with a console error, so derived copies cannot grow without bound.

    Process-wide (`getInstance`), or made for a test with its own colour-id table. Threads: message
    thread only, no lock (the colour-id table has its own). */
class LookAndFeelCache : public core::Singleton<LookAndFeelCache>
{
public:
    /** Receives console messages: the text and its severity (3 a warning, 4 an error). */
    using ConsoleWriter = std::function<void (const juce::String& text, int severity)>;
    /** The root component of the loaded page, or null while there is none. */
    using RootComponentSource = std::function<juce::Component*()>;

    static constexpr int warningSeverity = 3;
    static constexpr int errorSeverity = 4;
    /** Definitions and colours kept over the whole catalogue; far beyond any real skin. */
    static constexpr int maxCatalogueItems = 1 << 18;

    /** The start of every definition key. */
    static const juce::String definitionPrefix;

    /** The named colours of one entry, in document order; the first of a key wins. */
    class ColorDefinitions
    {
    public:
        /** Adds the colour under the key, unless an earlier definition has that key. */
        void add (const juce::String& key, juce::Colour colour);
        /** The colour of the key's first definition, or null. */
        const juce::Colour* find (const juce::String& key) const;
        int size() const noexcept { return (int) items.size(); }
        const std::vector<std::pair<juce::String, juce::Colour>>& getItems() const noexcept { return items; }

    private:
        std::vector<std::pair<juce::String, juce::Colour>> items;
        std::unordered_map<juce::String, juce::Colour> firstByKey;
    };

    struct Entry
    {
        juce::String id, name, fontName;
        ColorDefinitions definitions;
        /** (JUCE colour id, colour) in document order; applied in that order. */
        std::vector<std::pair<int, juce::Colour>> colours;
    };

    /** The process-wide catalogue: the program's colour-id table, the layout manager's
        root component, JUCE's name of this operating system, the JUCE logger as console. */
    LookAndFeelCache();
    /** A catalogue reading colour ids from `colourIds`, which must outlive it; no root
        component until one is given. */
    explicit LookAndFeelCache (const ColorIdTable& colourIds);
    ~LookAndFeelCache();

    /** Reads a document's entries and appends them, applying each to the objects assigned
        its name; then tells the root component its look-and-feel changed when any
        definition or colour was read. */
    void readLookAndFeel (const juce::String& documentText);

    /** The colour of the key in the definitions; opaque black, with a console error, when
        the key is not defined. */
    juce::Colour getColorDefinition (const ColorDefinitions& definitions, const juce::String& key) const;

    /** Remembers that the object shows the named entry, then, when the entry is there, sets
        its colours and its default sans-serif typeface on the object; with notify, tells the
        root component when a colour was set. */
    void applyToLookAndFeel (juce::LookAndFeel& lookAndFeel, const juce::String& name, bool notify);
    /** Applies the entry again to every object assigned that name; with notify, tells the
        root component when any was. */
    void applyByName (const juce::String& name, bool notify);
    /** Forgets the object's assignment. */
    void forgetLookAndFeel (const juce::LookAndFeel& lookAndFeel);
    /** The entry name assigned to the object; empty when none. */
    juce::String getAssignedName (const juce::LookAndFeel& lookAndFeel) const;

    /** The expanded text of the first icon of that element name; empty when none. */
    juce::String getIcon (const juce::String& name) const;

    /** The first entry of that id or name; null when none. Valid until `clear`. */
    const Entry* findById (const juce::String& id) const;
    const Entry* findByName (const juce::String& name) const;
    int getNumEntries() const noexcept { return (int) catalogue.size(); }

    /** Empties the catalogue and the icons; assignments stay. */
    void clear();

    void setConsoleWriter (ConsoleWriter writer);
    void setRootComponentSource (RootComponentSource source);
    /** The platform name a "fonts" child must give, besides "windows", to set the font. */
    void setOperatingSystemName (const juce::String& name);

private:
    struct Assignment
    {
        juce::WeakReference<juce::LookAndFeel> lookAndFeel;
        juce::String name;
    };

    using Icons = std::vector<std::pair<juce::String, juce::String>>;

    /** False when the catalogue is full (reported); adds to `itemsRead` what a kept entry read. */
    bool readEntry (const juce::XmlElement& element, int& itemsRead);
    bool readDefinitions (const juce::XmlElement& element, Entry& entry, int& itemsRead) const;
    void readFonts (const juce::XmlElement& element, Entry& entry) const;
    bool readColours (const juce::XmlElement& element, Entry& entry, int& itemsRead) const;
    void readIcons (const juce::XmlElement& element, const Entry& entry, Icons& entryIcons) const;
    bool hasRoomFor (const Entry& entry, int more) const noexcept;
    juce::Colour colourOfText (const ColorDefinitions& definitions, const juce::String& text) const;
    juce::String expandIconText (const ColorDefinitions& definitions, const juce::String& text) const;
    const ColorIdTable& getColourIds() const;
    void notifyRoot() const;

    // Null for the process-wide table, looked up at each use: the two singletons may be
    // deleted in either order at shutdown.
    const ColorIdTable* colourIds = nullptr;
    std::deque<Entry> catalogue;
    // First entry of each id and name: derived entries and lookups find the earliest.
    std::unordered_map<juce::String, size_t> firstById, firstByName;
    std::unordered_map<juce::String, juce::String> icons;
    std::vector<Assignment> assigned;
    int catalogueItems = 0;
    ConsoleWriter console;
    RootComponentSource rootComponent;
    juce::String operatingSystemName;

    JUCE_DECLARE_NON_COPYABLE (LookAndFeelCache)
};
} // namespace sorvane
