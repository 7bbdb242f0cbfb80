/*
 * Checks that the colour names a skin may write lead to the right numbers, from the providers that
 * hold the pairs up to the documents that use them. The lists of names are the expectation both
 * for single providers and for tables filled from all of them, so a name added to a provider has
 * to be added to a list too. Registration copies the providers' pairs into a table, lookups by
 * name read that table, and LookAndFeelCache uses it to bring a document's colours to a
 * juce::LookAndFeel. Tests of the process-wide table delete it before and after, so that no test
 * sees another's.
 */
#include "skin/core/ColourIdRegistry.h"
#include "skin/core/LookAndFeelCache.h"
#include "skin/widgets/ColourIdProviders.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace colour_id_providers_test
{
// This is one expected pair. It stays a plain aggregate so that the lists can be written as
// braces, and its name points to a string literal, which lives as long as the program.
struct Named
{
    const char* name;
    int id;
};

using Expected = std::vector<Named>;

// The name and the number come from the same two words, so they cannot drift apart, and an id that
// JUCE does not have fails to compile. For Slider and thumbColourId it gives the name
// "Slider::thumbColourId", without juce::, and the value of juce::Slider::thumbColourId.
#define JUCE_NAMED(type, id) Named { #type "::" #id, juce::type::id }

/** Every JUCE colour id name a skin may give, each with its JUCE 7 number. */
const Expected& juceNamesOfTheSkinFormat()
{
    // The list is built on the first call and then lives until the program ends, so callers may
    // keep references and pointers to it.
    static const Expected names {
        JUCE_NAMED (AlertWindow, backgroundColourId), JUCE_NAMED (AlertWindow, textColourId),
        JUCE_NAMED (AlertWindow, outlineColourId), JUCE_NAMED (BooleanPropertyComponent, backgroundColourId),
        JUCE_NAMED (BooleanPropertyComponent, outlineColourId), JUCE_NAMED (BubbleComponent, backgroundColourId),
        JUCE_NAMED (BubbleComponent, outlineColourId), JUCE_NAMED (CaretComponent, caretColourId),
        JUCE_NAMED (CodeEditorComponent, backgroundColourId), JUCE_NAMED (CodeEditorComponent, highlightColourId),
        JUCE_NAMED (CodeEditorComponent, defaultTextColourId), JUCE_NAMED (CodeEditorComponent, lineNumberBackgroundId),
        JUCE_NAMED (CodeEditorComponent, lineNumberTextId), JUCE_NAMED (ColourSelector, backgroundColourId),
        JUCE_NAMED (ColourSelector, labelTextColourId), JUCE_NAMED (ComboBox, backgroundColourId),
        JUCE_NAMED (ComboBox, textColourId), JUCE_NAMED (ComboBox, outlineColourId), JUCE_NAMED (ComboBox, buttonColourId),
        JUCE_NAMED (ComboBox, arrowColourId), JUCE_NAMED (DirectoryContentsDisplayComponent, highlightColourId),
        JUCE_NAMED (DirectoryContentsDisplayComponent, textColourId), JUCE_NAMED (DocumentWindow, textColourId),
        JUCE_NAMED (DrawableButton, textColourId), JUCE_NAMED (DrawableButton, textColourOnId),
        JUCE_NAMED (DrawableButton, backgroundColourId), JUCE_NAMED (DrawableButton, backgroundOnColourId),
        JUCE_NAMED (FileChooserDialogBox, titleTextColourId), JUCE_NAMED (FileSearchPathListComponent, backgroundColourId),
        JUCE_NAMED (GroupComponent, outlineColourId), JUCE_NAMED (GroupComponent, textColourId),
        JUCE_NAMED (HyperlinkButton, textColourId), JUCE_NAMED (KeyMappingEditorComponent, backgroundColourId),
        JUCE_NAMED (KeyMappingEditorComponent, textColourId), JUCE_NAMED (Label, backgroundColourId),
        JUCE_NAMED (Label, textColourId), JUCE_NAMED (Label, outlineColourId), JUCE_NAMED (Label, backgroundWhenEditingColourId),
        JUCE_NAMED (Label, textWhenEditingColourId), JUCE_NAMED (Label, outlineWhenEditingColourId),
        JUCE_NAMED (ListBox, backgroundColourId), JUCE_NAMED (ListBox, outlineColourId), JUCE_NAMED (ListBox, textColourId),
        JUCE_NAMED (MidiKeyboardComponent, whiteNoteColourId), JUCE_NAMED (MidiKeyboardComponent, blackNoteColourId),
        JUCE_NAMED (MidiKeyboardComponent, keySeparatorLineColourId),
        JUCE_NAMED (MidiKeyboardComponent, mouseOverKeyOverlayColourId),
        JUCE_NAMED (MidiKeyboardComponent, keyDownOverlayColourId), JUCE_NAMED (MidiKeyboardComponent, textLabelColourId),
        JUCE_NAMED (MidiKeyboardComponent, upDownButtonBackgroundColourId),
        JUCE_NAMED (MidiKeyboardComponent, upDownButtonArrowColourId), JUCE_NAMED (MidiKeyboardComponent, shadowColourId),
        JUCE_NAMED (PopupMenu, backgroundColourId), JUCE_NAMED (PopupMenu, textColourId),
        JUCE_NAMED (PopupMenu, headerTextColourId), JUCE_NAMED (PopupMenu, highlightedBackgroundColourId),
        JUCE_NAMED (PopupMenu, highlightedTextColourId), JUCE_NAMED (ProgressBar, backgroundColourId),
        JUCE_NAMED (ProgressBar, foregroundColourId), JUCE_NAMED (PropertyComponent, backgroundColourId),
        JUCE_NAMED (PropertyComponent, labelTextColourId), JUCE_NAMED (ResizableWindow, backgroundColourId),
        JUCE_NAMED (ScrollBar, backgroundColourId), JUCE_NAMED (ScrollBar, thumbColourId), JUCE_NAMED (ScrollBar, trackColourId),
        JUCE_NAMED (Slider, backgroundColourId), JUCE_NAMED (Slider, thumbColourId), JUCE_NAMED (Slider, trackColourId),
        JUCE_NAMED (Slider, rotarySliderFillColourId), JUCE_NAMED (Slider, rotarySliderOutlineColourId),
        JUCE_NAMED (Slider, textBoxTextColourId), JUCE_NAMED (Slider, textBoxBackgroundColourId),
        JUCE_NAMED (Slider, textBoxHighlightColourId), JUCE_NAMED (Slider, textBoxOutlineColourId),
        JUCE_NAMED (TabbedButtonBar, tabOutlineColourId), JUCE_NAMED (TabbedButtonBar, tabTextColourId),
        JUCE_NAMED (TabbedButtonBar, frontOutlineColourId), JUCE_NAMED (TabbedButtonBar, frontTextColourId),
        JUCE_NAMED (TabbedComponent, backgroundColourId), JUCE_NAMED (TabbedComponent, outlineColourId),
        JUCE_NAMED (TextButton, buttonColourId), JUCE_NAMED (TextButton, buttonOnColourId),
        JUCE_NAMED (TextButton, textColourOffId), JUCE_NAMED (TextButton, textColourOnId),
        JUCE_NAMED (TextEditor, backgroundColourId), JUCE_NAMED (TextEditor, textColourId),
        JUCE_NAMED (TextEditor, highlightColourId), JUCE_NAMED (TextEditor, highlightedTextColourId),
        JUCE_NAMED (TextEditor, outlineColourId), JUCE_NAMED (TextEditor, focusedOutlineColourId),
        JUCE_NAMED (TextEditor, shadowColourId), JUCE_NAMED (TextPropertyComponent, backgroundColourId),
        JUCE_NAMED (TextPropertyComponent, textColourId), JUCE_NAMED (TextPropertyComponent, outlineColourId),
        JUCE_NAMED (ToggleButton, textColourId), JUCE_NAMED (Toolbar, backgroundColourId),
        JUCE_NAMED (Toolbar, separatorColourId), JUCE_NAMED (Toolbar, buttonMouseOverBackgroundColourId),
        JUCE_NAMED (Toolbar, buttonMouseDownBackgroundColourId), JUCE_NAMED (Toolbar, labelTextColourId),
        JUCE_NAMED (Toolbar, editingModeOutlineColourId), JUCE_NAMED (TooltipWindow, backgroundColourId),
        JUCE_NAMED (TooltipWindow, textColourId), JUCE_NAMED (TooltipWindow, outlineColourId),
        JUCE_NAMED (TreeView, backgroundColourId), JUCE_NAMED (TreeView, linesColourId),
        JUCE_NAMED (TreeView, dragAndDropIndicatorColourId), JUCE_NAMED (TreeView, selectedItemBackgroundColourId),
    };
    return names;
}

/** The further JUCE 7 ids the program names as well. */
const Expected& furtherJuceNames()
{
    // These names are kept out of the list above so that its size can be checked alone. The
    // provider must hold both, which makes 108 + 14 = 122 pairs.
    static const Expected names {
        JUCE_NAMED (ComboBox, focusedOutlineColourId),
        JUCE_NAMED (FileBrowserComponent, currentPathBoxBackgroundColourId),
        JUCE_NAMED (FileBrowserComponent, currentPathBoxTextColourId),
        JUCE_NAMED (FileBrowserComponent, currentPathBoxArrowColourId),
        JUCE_NAMED (FileBrowserComponent, filenameBoxBackgroundColourId),
        JUCE_NAMED (FileBrowserComponent, filenameBoxTextColourId),
        JUCE_NAMED (TableHeaderComponent, textColourId),
        JUCE_NAMED (TableHeaderComponent, backgroundColourId),
        JUCE_NAMED (TableHeaderComponent, outlineColourId),
        JUCE_NAMED (TableHeaderComponent, highlightColourId),
        JUCE_NAMED (ToggleButton, tickColourId),
        JUCE_NAMED (ToggleButton, tickDisabledColourId),
        JUCE_NAMED (TreeView, oddItemsColourId),
        JUCE_NAMED (TreeView, evenItemsColourId),
    };
    return names;
}

#undef JUCE_NAMED

/** The kit's ids, as numbers: they are part of the skin format. */
const Expected& trelmNames()
{
    // The first group runs from 0x20200100 to 0x20200112, which is 19 ids, and the second from
    // 0x20200300 to 0x20200307, which is 8. As the numbers are written out and not taken from the
    // kit's constants, a renumbering there shows up as a failure here.
    static const Expected names {
        { "trelm::TableEditorColourIds::rowBackground", 0x20200100 },
        { "trelm::TableEditorColourIds::rowText", 0x20200101 },
        { "trelm::TableEditorColourIds::activeHighlightedText", 0x20200102 },
        { "trelm::TableEditorColourIds::passiveHighlightedText", 0x20200103 },
        { "trelm::TableEditorColourIds::activeHighlight", 0x20200104 },
        { "trelm::TableEditorColourIds::passiveHighlight", 0x20200105 },
        { "trelm::TableEditorColourIds::rowAlternateBackground", 0x20200106 },
        { "trelm::TableEditorColourIds::rowAlternateText", 0x20200107 },
        { "trelm::TableEditorColourIds::lines", 0x20200108 },
        { "trelm::TableEditorColourIds::headerSortingIndicator", 0x20200109 },
        { "trelm::TableEditorColourIds::headerHighlight", 0x2020010A },
        { "trelm::TableEditorColourIds::headerSelection", 0x2020010B },
        { "trelm::TableEditorColourIds::disabledText", 0x2020010C },
        { "trelm::TableEditorColourIds::background", 0x2020010D },
        { "trelm::TableEditorColourIds::rowBackgroundPlayed", 0x2020010E },
        { "trelm::TableEditorColourIds::activeHighlightPlayed", 0x2020010F },
        { "trelm::TableEditorColourIds::passiveHighlightPlayed", 0x20200110 },
        { "trelm::TableEditorColourIds::rowAlternateBackgroundPlayed", 0x20200111 },
        { "trelm::TableEditorColourIds::rowTextPlayed", 0x20200112 },
        { "trelm::ValuesListBoxColourIds::rowBackground", 0x20200300 },
        { "trelm::ValuesListBoxColourIds::rowText", 0x20200301 },
        { "trelm::ValuesListBoxColourIds::activeHighlightedText", 0x20200302 },
        { "trelm::ValuesListBoxColourIds::passiveHighlightedText", 0x20200303 },
        { "trelm::ValuesListBoxColourIds::activeHighlight", 0x20200304 },
        { "trelm::ValuesListBoxColourIds::passiveHighlight", 0x20200305 },
        { "trelm::ValuesListBoxColourIds::rowAlternateBackground", 0x20200306 },
        { "trelm::ValuesListBoxColourIds::rowAlternateText", 0x20200307 },
    };
    return names;
}

// These numbers are written out as well, in four groups of 10, 1, 3 and 3 ids. The spelling
// innactiveText is the one the table must know; correcting it here would make the tests fail.
const Expected& keltNames()
{
    static const Expected names {
        { "kelt::HeaderComponentColourIds::background", 0x20100100 },
        { "kelt::HeaderComponentColourIds::text", 0x20100101 },
        { "kelt::HeaderComponentColourIds::activeText", 0x20100102 },
        { "kelt::HeaderComponentColourIds::innactiveText", 0x20100103 },
        { "kelt::HeaderComponentColourIds::topLine", 0x20100104 },
        { "kelt::HeaderComponentColourIds::gradientStart", 0x20100105 },
        { "kelt::HeaderComponentColourIds::gradientStop", 0x20100106 },
        { "kelt::HeaderComponentColourIds::bottomLine", 0x20100107 },
        { "kelt::HeaderComponentColourIds::highlight", 0x20100108 },
        { "kelt::HeaderComponentColourIds::subText", 0x20100109 },
        { "kelt::KeltTreeViewColourIds::highlight", 0x20100200 },
        { "kelt::ScrollBoxColourIds::background", 0x20100300 },
        { "kelt::ScrollBoxColourIds::outline", 0x20100301 },
        { "kelt::ScrollBoxColourIds::text", 0x20100302 },
        { "kelt::TransientInfoColourIds::background", 0x20100400 },
        { "kelt::TransientInfoColourIds::outline", 0x20100401 },
        { "kelt::TransientInfoColourIds::text", 0x20100402 },
    };
    return names;
}

Expected joined (std::initializer_list<const Expected*> parts)
{
    // The lists are copied one after the other and equal names are not merged, so the size is the
    // sum of the parts. The tests on the table's size thus also fail if two lists give the same
    // name.
    Expected all;
    for (const auto* part : parts)
        all.insert (all.end(), part->begin(), part->end());
    return all;
}

// The four lists together have 108 + 14 + 27 + 17 = 166 names.
Expected everyName() { return joined ({ &juceNamesOfTheSkinFormat(), &furtherJuceNames(), &trelmNames(), &keltNames() }); }

//==============================================================================
// Each provider fills exactly its own pairs: every expected pair is there, and nothing else.
struct ProviderCase
{
    const char* name;
    // The case holds a way to make the provider and not the provider itself, since a test
    // parameter has to be copyable and a unique_ptr is not. Each test also gets a fresh provider
    // this way.
    std::function<std::unique_ptr<sorvane::ColorIdProvider>()> make;
    // The expected pairs are held by value, so a case stays complete when GoogleTest copies it.
    Expected expected;
};

// GoogleTest prints a failing case with this operator; without it the case would appear as raw
// bytes.
std::ostream& operator<< (std::ostream& out, const ProviderCase& c) { return out << c.name; }

class ColourIdProviderTables : public ::testing::TestWithParam<ProviderCase>
{
};

TEST_P (ColourIdProviderTables, FillExactlyTheirOwnNames)
{
    auto provider = GetParam().make();
    // This is a reference into the provider and not a copy, which is why the provider is kept in a
    // variable for the whole test.
    const auto& table = provider->fill();

    // Equal sizes together with every expected name being found leave no room for a further name
    // in the provider.
    EXPECT_EQ (table.size(), GetParam().expected.size());
    for (const auto& pair : GetParam().expected)
    {
        const auto found = table.find (pair.name);
        // The ASSERT ends the test on a missing name, before the iterator is read on the next
        // line.
        ASSERT_NE (found, table.end()) << pair.name;
        EXPECT_EQ (found->second, pair.id) << pair.name;
    }
    // The addresses are compared: a second call must hand out the same table, not an equal one.
    EXPECT_EQ (&provider->fill(), &table) << "a provider answers its own table";
    EXPECT_EQ (provider->fill().size(), GetParam().expected.size()) << "filling again adds nothing";
}

INSTANTIATE_TEST_SUITE_P (
    Providers, ColourIdProviderTables,
    ::testing::Values (
        ProviderCase { "Juce", [] { return std::make_unique<quelbrane_program::JuceColorProvider>(); },
                       joined ({ &juceNamesOfTheSkinFormat(), &furtherJuceNames() }) },
        ProviderCase { "Trelm", [] { return std::make_unique<quelbrane_program::TrelmColorProvider>(); }, trelmNames() },
        ProviderCase { "Kelt", [] { return std::make_unique<quelbrane_program::KeltColorProvider>(); }, keltNames() }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ColourIdNameLists, HaveTheSizesOfTheSkinFormat)
{
    // The lists are what the other tests measure against, so a name lost from both a list and its
    // provider would go unnoticed there. The fixed sizes catch that.
    EXPECT_EQ (juceNamesOfTheSkinFormat().size(), 108u);
    EXPECT_EQ (trelmNames().size(), 27u);
    EXPECT_EQ (keltNames().size(), 17u);
}

//==============================================================================
// The table filled from all three providers: names to ids, and ids back to their names.
class FilledColourIdTable : public ::testing::Test
{
protected:
    // Each test gets a table of its own, filled through the same function that the program's
    // registration uses for its table type, and leaves the process-wide one alone.
    FilledColourIdTable() { sorvane::registerColourIdProviders (table); }

    sorvane::ColorIdTable table;
};

TEST_F (FilledColourIdTable, KnowsEveryNameAndNoOther)
{
    const auto all = everyName();
    // With the sizes equal, finding every listed name below also proves that the table has no
    // other.
    EXPECT_EQ (table.size(), (int) all.size());
    for (const auto& pair : all)
        EXPECT_EQ (table.find (pair.name), std::optional<int> (pair.id)) << pair.name;
}

TEST_F (FilledColourIdTable, ReachesEachIdOnlyThroughItsOwnNames)
{
    // Names are gathered by number, so that several names for one number end up in the same set
    // and can be counted.
    std::map<int, std::set<juce::String>> namesOfId;
    for (const auto& pair : everyName())
        namesOfId[pair.id].insert (pair.name);

    // The kit's ids are each their own.
    for (const auto& [id, names] : namesOfId)
    {
        // Every name must lead back to the number it was gathered under, including names that
        // share a number.
        for (const auto& name : names)
            EXPECT_EQ (table.getColourId (name), id) << name;
        // The top byte picks out the kit's ids: 0x20200105 masked gives 0x20000000 and is checked,
        // while JUCE's 0x1001300 gives 0x01000000 and is passed over. JUCE's names are therefore
        // free to share a number.
        if ((id & 0xff000000) == 0x20000000)
        {
            EXPECT_EQ (names.size(), 1u) << juce::String::toHexString (id);
        }
    }
}

TEST_F (FilledColourIdTable, GivesJuce7sNumbersWrittenOut)
{
    // Numbers written out, so the lists above are checked against JUCE 7 itself.
    EXPECT_EQ (table.find ("Slider::thumbColourId"), std::optional<int> (0x1001300));
    EXPECT_EQ (table.find ("TreeView::selectedItemBackgroundColourId"), std::optional<int> (0x1000503));
    // Comparing with an optional makes an absent name fail as absent, where getColourId would
    // answer 0.
    EXPECT_EQ (table.find ("CodeEditorComponent::lineNumberTextId"), std::optional<int> (0x1004505));
    EXPECT_EQ (table.find ("MidiKeyboardComponent::upDownButtonArrowColourId"), std::optional<int> (0x1004001));
}

TEST_F (FilledColourIdTable, FindsTheSpellingSkinsUseForTheInactiveHeaderText)
{
    EXPECT_EQ (table.find ("kelt::HeaderComponentColourIds::innactiveText"), std::optional<int> (0x20100103));
    // The correct spelling is not a second name for the same id: a skin that uses it gets nothing.
    EXPECT_FALSE (table.find ("kelt::HeaderComponentColourIds::inactiveText").has_value());
}

TEST_F (FilledColourIdTable, FindsNothingForANameThatDiffersInOneCharacter)
{
    for (const auto& pair : everyName())
    {
        const juce::String name (pair.name);
        // Only the case of the first letter is turned: "Slider::thumbColourId" becomes
        // "slider::thumbColourId", and "trelm::" becomes "Trelm::".
        const auto firstFlipped = juce::String::charToString (juce::CharacterFunctions::isUpperCase (name[0])
                                                                  ? juce::CharacterFunctions::toLowerCase (name[0])
                                                                  : juce::CharacterFunctions::toUpperCase (name[0]))
                                  + name.substring (1);
        // For "Slider::thumbColourId" the near misses are "Slider::thumbColourI",
        // "Slider::thumbColourIdx", "slider::thumbColourId", "Slider:thumbColourId" and the name
        // with a space before it. A new name that differs from an existing one only in such a way
        // would make this test fail.
        for (const auto& near : { name.dropLastCharacters (1), name + "x", firstFlipped, name.replaceFirstOccurrenceOf ("::", ":"),
                                  " " + name })
        {
            EXPECT_FALSE (table.find (near).has_value()) << near;
        }
    }
}

TEST_F (FilledColourIdTable, FindsNothingForMisspeltOrForeignNames)
{
    // These are wrong by more than one character or in the wrong part: a missing ending, a juce::
    // in front, lower case within the id, the empty name, the separator alone, and a class or an
    // id without its other half.
    for (const auto* name : { "Slider::thumbColour", "juce::Slider::thumbColourId", "Slider::thumbcolourid", "",
                              "::", "Slider", "thumbColourId", "trelm::TableEditorColourIds", "kelt::ScrollBoxColourIds::" })
        EXPECT_FALSE (table.find (name).has_value()) << name;
}

TEST_F (FilledColourIdTable, IsUnchangedByASecondRegistration)
{
    // The fixture has already registered the providers once, so this is the second time for the
    // same table.
    sorvane::registerColourIdProviders (table);

    const auto all = everyName();
    // The size is what shows that the pairs were put over the old ones and not added beside them.
    EXPECT_EQ (table.size(), (int) all.size());
    for (const auto& pair : all)
        EXPECT_EQ (table.getColourId (pair.name), pair.id) << pair.name;
}

//==============================================================================
struct FixedProvider final : sorvane::ColorIdProvider
{
    // The pairs are taken by value and moved in, so the provider owns them and a test can write
    // them in place.
    explicit FixedProvider (std::vector<std::pair<juce::String, int>> pairsToGive) : pairs (std::move (pairsToGive)) {}

    const Table& fill() override
    {
        // Calls are counted so that a test can see when and how often a table asks its provider.
        ++fills;
        // The table is the one inherited from ColorIdProvider. Assigning over an existing name
        // keeps a repeated fill from adding anything.
        for (const auto& [name, id] : pairs)
            table.insert_or_assign (name, id);
        return table;
    }

    // The order matters if a name occurs twice: the later pair is the one that stays.
    std::vector<std::pair<juce::String, int>> pairs;
    int fills = 0;
};

TEST (ColourIdTableProviders, ALaterProviderOverwritesAnEqualNameAndKeepsTheRest)
{
    sorvane::ColorIdTable table;
    FixedProvider first ({ { "A::one", 1 }, { "A::shared", 2 } });
    FixedProvider second ({ { "A::shared", 3 }, { "B::two", 4 } });
    // The order of these two calls decides the shared name: it reads 2 after the first and 3 after
    // the second.
    table.addProvider (first);
    table.addProvider (second);

    // This is checked before any lookup, so it is the adding itself that fills the table, once for
    // each provider.
    EXPECT_EQ (first.fills, 1);
    EXPECT_EQ (second.fills, 1);
    // Four pairs were given, but "A::shared" is in both, which leaves three names.
    EXPECT_EQ (table.size(), 3);
    EXPECT_EQ (table.getColourId ("A::one"), 1);
    EXPECT_EQ (table.getColourId ("A::shared"), 3);
    EXPECT_EQ (table.getColourId ("B::two"), 4);
}

TEST (ColourIdTableProcessWide, FillsTheProcessWideTableAndIsDeletedWithIt)
{
    // A test that ran earlier in the same process may have left an instance, so each of these
    // tests starts by deleting it.
    sorvane::ColorIdTable::deleteInstance();
    quelbrane_program::registerColourIdProviders();
    // The instance is asked for without creating it, since getInstance would make one and hide a
    // registration that had not.
    ASSERT_NE (sorvane::ColorIdTable::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (sorvane::ColorIdTable::getInstance().size(), (int) everyName().size());

    // Deleting has to leave no instance behind, and the check again uses the call that does not
    // create one.
    sorvane::ColorIdTable::deleteInstance();
    EXPECT_EQ (sorvane::ColorIdTable::getInstanceWithoutCreating(), nullptr);
}

TEST (ColourIdTableProcessWide, ALookupBeforeRegistrationMakesAnEmptyTable)
{
    sorvane::ColorIdTable::deleteInstance();

    // Asking for the instance creates it but registers nothing, so even a valid JUCE name is not
    // found.
    EXPECT_FALSE (sorvane::ColorIdTable::getInstance().find ("Slider::thumbColourId").has_value());
    ASSERT_NE (sorvane::ColorIdTable::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (sorvane::ColorIdTable::getInstance().size(), 0);

    // An empty table left behind would be met by whatever runs next in this process.
    sorvane::ColorIdTable::deleteInstance();
}

//==============================================================================
// What the names are for: a look-and-feel document colours JUCE's widgets and the kit's.
TEST_F (FilledColourIdTable, LetALookAndFeelDocumentColourJuceAndKitWidgets)
{
    // The cache is given the fixture's table, so the names in the document are looked up among the
    // registered providers' pairs.
    sorvane::LookAndFeelCache catalogue (table);
    std::vector<juce::String> console;
    // Messages are collected and not printed, so that the end of the test can check that there
    // were none.
    catalogue.setConsoleWriter ([&] (const juce::String& text, int) { console.push_back (text); });
    // The element names are the colour names themselves, with their colons. Four are registered,
    // one from JUCE's widgets, one from its keyboard and one from each kit; the fifth lacks the Id
    // at its end.
    catalogue.readLookAndFeel (R"(<lookAndFeels><lookAndFeel id="1" name="menus"><colors>
        <PopupMenu::backgroundColourId color="#204060"/>
        <MidiKeyboardComponent::upDownButtonArrowColourId color="#102030"/>
        <trelm::TableEditorColourIds::rowBackgroundPlayed color="#405060"/>
        <kelt::ScrollBoxColourIds::outline color="#708090"/>
        <Slider::thumbColour color="#ff0000"/>
      </colors></lookAndFeel></lookAndFeels>)");

    juce::LookAndFeel_V4 menus;
    catalogue.applyToLookAndFeel (menus, "menus", false);
    // The document gives six digits, and the colour comes out opaque: "#204060" is read as
    // 0xff204060.
    EXPECT_EQ (menus.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff204060));
    EXPECT_EQ (menus.findColour (juce::MidiKeyboardComponent::upDownButtonArrowColourId), juce::Colour (0xff102030));
    // The kit's colours are looked up by number, as they are stored in the look-and-feel under the
    // id alone and the name is no longer needed.
    EXPECT_EQ (menus.findColour (0x2020010E), juce::Colour (0xff405060));
    EXPECT_EQ (menus.findColour (0x20100301), juce::Colour (0xff708090));
    // The thumb colour is compared with that of an untouched LookAndFeel_V4, which shows that the
    // red of the misspelt element went nowhere.
    EXPECT_EQ (menus.findColour (juce::Slider::thumbColourId), juce::LookAndFeel_V4().findColour (juce::Slider::thumbColourId))
        << "a misspelt name colours nothing";
    // The misspelt name is passed over in silence: no message is expected for it.
    EXPECT_TRUE (console.empty());
    // This comes while both objects still exist: menus was declared after the catalogue and is
    // destroyed before it.
    catalogue.forgetLookAndFeel (menus);
}

//==============================================================================
// Kept from the first registry: a few names read as JUCE's own numbers.
class JuceColourIdNames : public ::testing::TestWithParam<Named>
{
};

TEST_P (JuceColourIdNames, ReadAsJucesOwnNumbers)
{
    // Every case fills its own table, so no case depends on another having run.
    sorvane::ColorIdTable registry;
    sorvane::registerColourIdProviders (registry);
    EXPECT_EQ (registry.getColourId (GetParam().name), GetParam().id);
}

// The expected numbers come from JUCE's own constants. The names are turned into test names by
// replacing "::" with "_", as in "Label_textColourId", because GoogleTest does not accept colons
// there.
INSTANTIATE_TEST_SUITE_P (Cases, JuceColourIdNames,
                          ::testing::Values (Named { "TextEditor::backgroundColourId", juce::TextEditor::backgroundColourId },
                                             Named { "PopupMenu::highlightedBackgroundColourId",
                                                     juce::PopupMenu::highlightedBackgroundColourId },
                                             Named { "ResizableWindow::backgroundColourId", juce::ResizableWindow::backgroundColourId },
                                             Named { "TreeView::oddItemsColourId", juce::TreeView::oddItemsColourId },
                                             Named { "ScrollBar::thumbColourId", juce::ScrollBar::thumbColourId },
                                             Named { "Label::textColourId", juce::Label::textColourId }),
                          [] (const auto& info)
                          { return juce::String (info.param.name).replace ("::", "_").toStdString(); });

// This and the next test share the suite's name with the cases above but are plain tests: they do
// not use the fixture and have no parameter.
TEST (JuceColourIdNames, AreEachTheirOwnAndUnknownNamesReadAsNone)
{
    sorvane::ColorIdTable registry;
    sorvane::registerColourIdProviders (registry);
    // This is only a lower bound; the full number of names is checked by the tests on the filled
    // table.
    EXPECT_GT (registry.size(), 80);
    // An unknown name reads as 0 through getColourId, while find answers with an empty optional. A
    // caller that has to tell the two apart needs find.
    EXPECT_EQ (registry.getColourId ("TextEditor::noSuchColourId"), 0);
    EXPECT_FALSE (registry.find ("texteditor::backgroundColourId").has_value()) << "names are compared with case";
}

TEST (JuceColourIdNames, LetALookAndFeelDocumentColourAStandardWidget)
{
    sorvane::ColorIdTable registry;
    sorvane::registerColourIdProviders (registry);
    sorvane::LookAndFeelCache catalogue (registry);
    // The messages are thrown away here, as this test looks only at the colour that arrives.
    catalogue.setConsoleWriter ([] (const juce::String&, int) {});
    catalogue.readLookAndFeel (R"(<lookAndFeels><lookAndFeel id="1" name="menus"><colors>
        <PopupMenu::backgroundColourId color="#204060"/></colors></lookAndFeel></lookAndFeels>)");

    juce::LookAndFeel_V4 menus;
    // The look-and-feel is picked by the name given in the document, "menus", and not by its id.
    catalogue.applyToLookAndFeel (menus, "menus", false);
    EXPECT_EQ (menus.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff204060));
    // The look-and-feel is forgotten before it goes out of scope, which happens before the
    // catalogue does.
    catalogue.forgetLookAndFeel (menus);
}
} // namespace colour_id_providers_test
