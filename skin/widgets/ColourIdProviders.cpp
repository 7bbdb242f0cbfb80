/*
 * Lists colour ids as pairs of a text name and a number, and hands them to a registry. Macros
 * build both halves of a pair from one enumerator, so they can't drift apart. The pairs sit in
 * three constant arrays; each provider's fill() copies one array into its inherited table and
 * returns that table. The registration function passes the three providers on one after another,
 * either to the shared registry or to a table the caller gives, and the order of those calls
 * matters if two providers share a name.
 */
#include "skin/widgets/ColourIdProviders.h"

#include "ui_kit/widgets/KitColourIds.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace quelbrane_program
{
namespace
{
// One line of a table: the name a skin writes and the number it stands for. It is a plain
// aggregate of constants, so the arrays below need no code to run at start-up and are ready
// whenever fill() is called.
struct NamedColourId
{
    // Points at a string literal made by the macros, which lives as long as the program; nothing
    // here owns or frees it.
    const char* name;
    // The enumerator converts to int inside the braces, and a constant too large for int would
    // stop the build rather than be cut short.
    int id;
};

// The name is the class and the enumerator as written in code, so a skin author finds it in
// the widget's documentation, and the number is always the enumerator's own.
#define QBX_JUCE_COLOUR_ID(type, id) NamedColourId { #type "::" #id, juce::type::id }
// Unlike the JUCE macro, this one keeps the namespace in the name: (kelt, ScrollBoxColourIds,
// text) gives "kelt::ScrollBoxColourIds::text", while (Slider, thumbColourId) in the other gives
// "Slider::thumbColourId" without juce. An enumerator renamed or removed in its library breaks the
// build here, and following the rename also changes the name that skins must write.
#define QBX_KIT_COLOUR_ID(kit, type, id) NamedColourId { #kit "::" #type "::" #id, kit::type::id }

// Each name occurs once, so the order of the lines has no effect. The class part is needed because
// many classes use the same enumerator name: AlertWindow, ListBox and Slider each have a
// backgroundColourId with its own number. The entries need both JUCE module headers included
// above: MidiKeyboardComponent comes from juce_audio_utils, while CodeEditorComponent,
// ColourSelector and KeyMappingEditorComponent come from juce_gui_extra. To add an id, add a line;
// the compiler works out the array's length.
const NamedColourId juceColourIds[] = {
    QBX_JUCE_COLOUR_ID (AlertWindow, backgroundColourId),
    QBX_JUCE_COLOUR_ID (AlertWindow, textColourId),
    QBX_JUCE_COLOUR_ID (AlertWindow, outlineColourId),
    QBX_JUCE_COLOUR_ID (BooleanPropertyComponent, backgroundColourId),
    QBX_JUCE_COLOUR_ID (BooleanPropertyComponent, outlineColourId),
    QBX_JUCE_COLOUR_ID (BubbleComponent, backgroundColourId),
    QBX_JUCE_COLOUR_ID (BubbleComponent, outlineColourId),
    QBX_JUCE_COLOUR_ID (CaretComponent, caretColourId),
    QBX_JUCE_COLOUR_ID (CodeEditorComponent, backgroundColourId),
    QBX_JUCE_COLOUR_ID (CodeEditorComponent, highlightColourId),
    QBX_JUCE_COLOUR_ID (CodeEditorComponent, defaultTextColourId),
    QBX_JUCE_COLOUR_ID (CodeEditorComponent, lineNumberBackgroundId),
    QBX_JUCE_COLOUR_ID (CodeEditorComponent, lineNumberTextId),
    QBX_JUCE_COLOUR_ID (ColourSelector, backgroundColourId),
    QBX_JUCE_COLOUR_ID (ColourSelector, labelTextColourId),
    QBX_JUCE_COLOUR_ID (ComboBox, backgroundColourId),
    QBX_JUCE_COLOUR_ID (ComboBox, textColourId),
    QBX_JUCE_COLOUR_ID (ComboBox, outlineColourId),
    QBX_JUCE_COLOUR_ID (ComboBox, buttonColourId),
    QBX_JUCE_COLOUR_ID (ComboBox, arrowColourId),
    QBX_JUCE_COLOUR_ID (DirectoryContentsDisplayComponent, highlightColourId),
    QBX_JUCE_COLOUR_ID (DirectoryContentsDisplayComponent, textColourId),
    QBX_JUCE_COLOUR_ID (DocumentWindow, textColourId),
    QBX_JUCE_COLOUR_ID (DrawableButton, textColourId),
    QBX_JUCE_COLOUR_ID (DrawableButton, textColourOnId),
    QBX_JUCE_COLOUR_ID (DrawableButton, backgroundColourId),
    QBX_JUCE_COLOUR_ID (DrawableButton, backgroundOnColourId),
    QBX_JUCE_COLOUR_ID (FileChooserDialogBox, titleTextColourId),
    QBX_JUCE_COLOUR_ID (FileSearchPathListComponent, backgroundColourId),
    QBX_JUCE_COLOUR_ID (GroupComponent, outlineColourId),
    QBX_JUCE_COLOUR_ID (GroupComponent, textColourId),
    QBX_JUCE_COLOUR_ID (HyperlinkButton, textColourId),
    QBX_JUCE_COLOUR_ID (KeyMappingEditorComponent, backgroundColourId),
    QBX_JUCE_COLOUR_ID (KeyMappingEditorComponent, textColourId),
    QBX_JUCE_COLOUR_ID (Label, backgroundColourId),
    QBX_JUCE_COLOUR_ID (Label, textColourId),
    QBX_JUCE_COLOUR_ID (Label, outlineColourId),
    QBX_JUCE_COLOUR_ID (Label, backgroundWhenEditingColourId),
    QBX_JUCE_COLOUR_ID (Label, textWhenEditingColourId),
    QBX_JUCE_COLOUR_ID (Label, outlineWhenEditingColourId),
    QBX_JUCE_COLOUR_ID (ListBox, backgroundColourId),
    QBX_JUCE_COLOUR_ID (ListBox, outlineColourId),
    QBX_JUCE_COLOUR_ID (ListBox, textColourId),
    QBX_JUCE_COLOUR_ID (MidiKeyboardComponent, whiteNoteColourId),
    QBX_JUCE_COLOUR_ID (MidiKeyboardComponent, blackNoteColourId),
    QBX_JUCE_COLOUR_ID (MidiKeyboardComponent, keySeparatorLineColourId),
    QBX_JUCE_COLOUR_ID (MidiKeyboardComponent, mouseOverKeyOverlayColourId),
    QBX_JUCE_COLOUR_ID (MidiKeyboardComponent, keyDownOverlayColourId),
    QBX_JUCE_COLOUR_ID (MidiKeyboardComponent, textLabelColourId),
    QBX_JUCE_COLOUR_ID (MidiKeyboardComponent, upDownButtonBackgroundColourId),
    QBX_JUCE_COLOUR_ID (MidiKeyboardComponent, upDownButtonArrowColourId),
    QBX_JUCE_COLOUR_ID (MidiKeyboardComponent, shadowColourId),
    QBX_JUCE_COLOUR_ID (PopupMenu, backgroundColourId),
    QBX_JUCE_COLOUR_ID (PopupMenu, textColourId),
    QBX_JUCE_COLOUR_ID (PopupMenu, headerTextColourId),
    QBX_JUCE_COLOUR_ID (PopupMenu, highlightedBackgroundColourId),
    QBX_JUCE_COLOUR_ID (PopupMenu, highlightedTextColourId),
    QBX_JUCE_COLOUR_ID (ProgressBar, backgroundColourId),
    QBX_JUCE_COLOUR_ID (ProgressBar, foregroundColourId),
    QBX_JUCE_COLOUR_ID (PropertyComponent, backgroundColourId),
    QBX_JUCE_COLOUR_ID (PropertyComponent, labelTextColourId),
    QBX_JUCE_COLOUR_ID (ResizableWindow, backgroundColourId),
    QBX_JUCE_COLOUR_ID (ScrollBar, backgroundColourId),
    QBX_JUCE_COLOUR_ID (ScrollBar, thumbColourId),
    QBX_JUCE_COLOUR_ID (ScrollBar, trackColourId),
    QBX_JUCE_COLOUR_ID (Slider, backgroundColourId),
    QBX_JUCE_COLOUR_ID (Slider, thumbColourId),
    QBX_JUCE_COLOUR_ID (Slider, trackColourId),
    QBX_JUCE_COLOUR_ID (Slider, rotarySliderFillColourId),
    QBX_JUCE_COLOUR_ID (Slider, rotarySliderOutlineColourId),
    QBX_JUCE_COLOUR_ID (Slider, textBoxTextColourId),
    QBX_JUCE_COLOUR_ID (Slider, textBoxBackgroundColourId),
    QBX_JUCE_COLOUR_ID (Slider, textBoxHighlightColourId),
    QBX_JUCE_COLOUR_ID (Slider, textBoxOutlineColourId),
    QBX_JUCE_COLOUR_ID (TabbedButtonBar, tabOutlineColourId),
    QBX_JUCE_COLOUR_ID (TabbedButtonBar, tabTextColourId),
    QBX_JUCE_COLOUR_ID (TabbedButtonBar, frontOutlineColourId),
    QBX_JUCE_COLOUR_ID (TabbedButtonBar, frontTextColourId),
    QBX_JUCE_COLOUR_ID (TabbedComponent, backgroundColourId),
    QBX_JUCE_COLOUR_ID (TabbedComponent, outlineColourId),
    QBX_JUCE_COLOUR_ID (TextButton, buttonColourId),
    QBX_JUCE_COLOUR_ID (TextButton, buttonOnColourId),
    QBX_JUCE_COLOUR_ID (TextButton, textColourOffId),
    QBX_JUCE_COLOUR_ID (TextButton, textColourOnId),
    QBX_JUCE_COLOUR_ID (TextEditor, backgroundColourId),
    QBX_JUCE_COLOUR_ID (TextEditor, textColourId),
    QBX_JUCE_COLOUR_ID (TextEditor, highlightColourId),
    QBX_JUCE_COLOUR_ID (TextEditor, highlightedTextColourId),
    QBX_JUCE_COLOUR_ID (TextEditor, outlineColourId),
    QBX_JUCE_COLOUR_ID (TextEditor, focusedOutlineColourId),
    QBX_JUCE_COLOUR_ID (TextEditor, shadowColourId),
    QBX_JUCE_COLOUR_ID (TextPropertyComponent, backgroundColourId),
    QBX_JUCE_COLOUR_ID (TextPropertyComponent, textColourId),
    QBX_JUCE_COLOUR_ID (TextPropertyComponent, outlineColourId),
    QBX_JUCE_COLOUR_ID (ToggleButton, textColourId),
    QBX_JUCE_COLOUR_ID (Toolbar, backgroundColourId),
    QBX_JUCE_COLOUR_ID (Toolbar, separatorColourId),
    QBX_JUCE_COLOUR_ID (Toolbar, buttonMouseOverBackgroundColourId),
    QBX_JUCE_COLOUR_ID (Toolbar, buttonMouseDownBackgroundColourId),
    QBX_JUCE_COLOUR_ID (Toolbar, labelTextColourId),
    QBX_JUCE_COLOUR_ID (Toolbar, editingModeOutlineColourId),
    QBX_JUCE_COLOUR_ID (TooltipWindow, backgroundColourId),
    QBX_JUCE_COLOUR_ID (TooltipWindow, textColourId),
    QBX_JUCE_COLOUR_ID (TooltipWindow, outlineColourId),
    QBX_JUCE_COLOUR_ID (TreeView, backgroundColourId),
    QBX_JUCE_COLOUR_ID (TreeView, linesColourId),
    QBX_JUCE_COLOUR_ID (TreeView, dragAndDropIndicatorColourId),
    QBX_JUCE_COLOUR_ID (TreeView, selectedItemBackgroundColourId),

    // Further JUCE 7 ids a skin may colour: the focused combo box, the file browser's boxes,
    // table headers, the tick of JUCE's own toggles, striped trees.
    QBX_JUCE_COLOUR_ID (ComboBox, focusedOutlineColourId),
    QBX_JUCE_COLOUR_ID (FileBrowserComponent, currentPathBoxBackgroundColourId),
    QBX_JUCE_COLOUR_ID (FileBrowserComponent, currentPathBoxTextColourId),
    QBX_JUCE_COLOUR_ID (FileBrowserComponent, currentPathBoxArrowColourId),
    QBX_JUCE_COLOUR_ID (FileBrowserComponent, filenameBoxBackgroundColourId),
    QBX_JUCE_COLOUR_ID (FileBrowserComponent, filenameBoxTextColourId),
    QBX_JUCE_COLOUR_ID (TableHeaderComponent, textColourId),
    QBX_JUCE_COLOUR_ID (TableHeaderComponent, backgroundColourId),
    QBX_JUCE_COLOUR_ID (TableHeaderComponent, outlineColourId),
    QBX_JUCE_COLOUR_ID (TableHeaderComponent, highlightColourId),
    QBX_JUCE_COLOUR_ID (ToggleButton, tickColourId),
    QBX_JUCE_COLOUR_ID (ToggleButton, tickDisabledColourId),
    QBX_JUCE_COLOUR_ID (TreeView, oddItemsColourId),
    QBX_JUCE_COLOUR_ID (TreeView, evenItemsColourId),
};

// The middle part of the name keeps the two groups apart: rowBackground, rowText and
// activeHighlight, for example, are listed under both TableEditorColourIds and
// ValuesListBoxColourIds. The entries for headers and those ending in Played are listed for the
// table editor only, so check here before carrying a name from one group to the other.
const NamedColourId trelmColourIds[] = {
    QBX_KIT_COLOUR_ID (trelm, TableEditorColourIds, rowBackground),
    QBX_KIT_COLOUR_ID (trelm, TableEditorColourIds, rowText),
    QBX_KIT_COLOUR_ID (trelm, TableEditorColourIds, activeHighlightedText),
    QBX_KIT_COLOUR_ID (trelm, TableEditorColourIds, passiveHighlightedText),
    QBX_KIT_COLOUR_ID (trelm, TableEditorColourIds, activeHighlight),
    QBX_KIT_COLOUR_ID (trelm, TableEditorColourIds, passiveHighlight),
    QBX_KIT_COLOUR_ID (trelm, TableEditorColourIds, rowAlternateBackground),
    QBX_KIT_COLOUR_ID (trelm, TableEditorColourIds, rowAlternateText),
    QBX_KIT_COLOUR_ID (trelm, TableEditorColourIds, lines),
    QBX_KIT_COLOUR_ID (trelm, TableEditorColourIds, headerSortingIndicator),
    QBX_KIT_COLOUR_ID (trelm, TableEditorColourIds, headerHighlight),
    QBX_KIT_COLOUR_ID (trelm, TableEditorColourIds, headerSelection),
    QBX_KIT_COLOUR_ID (trelm, TableEditorColourIds, disabledText),
    QBX_KIT_COLOUR_ID (trelm, TableEditorColourIds, background),
    QBX_KIT_COLOUR_ID (trelm, TableEditorColourIds, rowBackgroundPlayed),
    QBX_KIT_COLOUR_ID (trelm, TableEditorColourIds, activeHighlightPlayed),
    QBX_KIT_COLOUR_ID (trelm, TableEditorColourIds, passiveHighlightPlayed),
    QBX_KIT_COLOUR_ID (trelm, TableEditorColourIds, rowAlternateBackgroundPlayed),
    QBX_KIT_COLOUR_ID (trelm, TableEditorColourIds, rowTextPlayed),
    QBX_KIT_COLOUR_ID (trelm, ValuesListBoxColourIds, rowBackground),
    QBX_KIT_COLOUR_ID (trelm, ValuesListBoxColourIds, rowText),
    QBX_KIT_COLOUR_ID (trelm, ValuesListBoxColourIds, activeHighlightedText),
    QBX_KIT_COLOUR_ID (trelm, ValuesListBoxColourIds, passiveHighlightedText),
    QBX_KIT_COLOUR_ID (trelm, ValuesListBoxColourIds, activeHighlight),
    QBX_KIT_COLOUR_ID (trelm, ValuesListBoxColourIds, passiveHighlight),
    QBX_KIT_COLOUR_ID (trelm, ValuesListBoxColourIds, rowAlternateBackground),
    QBX_KIT_COLOUR_ID (trelm, ValuesListBoxColourIds, rowAlternateText),
};

// The names follow the enumerators letter for letter, so innactiveText is registered with its
// double n. Here too the last part alone is not enough: highlight appears under
// HeaderComponentColourIds and KeltTreeViewColourIds, and outline under ScrollBoxColourIds and
// TransientInfoColourIds.
const NamedColourId keltColourIds[] = {
    QBX_KIT_COLOUR_ID (kelt, HeaderComponentColourIds, background),
    QBX_KIT_COLOUR_ID (kelt, HeaderComponentColourIds, text),
    QBX_KIT_COLOUR_ID (kelt, HeaderComponentColourIds, activeText),
    QBX_KIT_COLOUR_ID (kelt, HeaderComponentColourIds, innactiveText),
    QBX_KIT_COLOUR_ID (kelt, HeaderComponentColourIds, topLine),
    QBX_KIT_COLOUR_ID (kelt, HeaderComponentColourIds, gradientStart),
    QBX_KIT_COLOUR_ID (kelt, HeaderComponentColourIds, gradientStop),
    QBX_KIT_COLOUR_ID (kelt, HeaderComponentColourIds, bottomLine),
    QBX_KIT_COLOUR_ID (kelt, HeaderComponentColourIds, highlight),
    QBX_KIT_COLOUR_ID (kelt, HeaderComponentColourIds, subText),
    QBX_KIT_COLOUR_ID (kelt, KeltTreeViewColourIds, highlight),
    QBX_KIT_COLOUR_ID (kelt, ScrollBoxColourIds, background),
    QBX_KIT_COLOUR_ID (kelt, ScrollBoxColourIds, outline),
    QBX_KIT_COLOUR_ID (kelt, ScrollBoxColourIds, text),
    QBX_KIT_COLOUR_ID (kelt, TransientInfoColourIds, background),
    QBX_KIT_COLOUR_ID (kelt, TransientInfoColourIds, outline),
    QBX_KIT_COLOUR_ID (kelt, TransientInfoColourIds, text),
};

#undef QBX_KIT_COLOUR_ID
#undef QBX_JUCE_COLOUR_ID

// Takes the array by reference so that its length is deduced; a pointer would lose it, and the
// three arrays differ in length. The result refers to the table passed in, so it is valid only as
// long as that table.
template <size_t size>
const sorvane::ColorIdProvider::Table& fillFrom (sorvane::ColorIdProvider::Table& table, const NamedColourId (&pairs)[size])
{
    // With insert_or_assign a repeated name takes the last number instead of keeping the first,
    // and a second fill() ends with the same entries. Nothing is cleared beforehand, so whatever
    // else the table held stays.
    for (const auto& pair : pairs)
        table.insert_or_assign (pair.name, pair.id);
    return table;
}
} // namespace

// The three overrides differ only in the array they name. The table is inherited from
// ColorIdProvider, and fill() both changes it and returns it, so the result is no copy.
const sorvane::ColorIdProvider::Table& JuceColorProvider::fill() { return fillFrom (table, juceColourIds); }

const sorvane::ColorIdProvider::Table& TrelmColorProvider::fill() { return fillFrom (table, trelmColourIds); }

const sorvane::ColorIdProvider::Table& KeltColorProvider::fill() { return fillFrom (table, keltColourIds); }

// Only supplies the shared instance. The overload in sorvane, defined below, holds the list of
// providers, so the program and a caller with its own table register the same names in the same
// order.
void registerColourIdProviders() { sorvane::registerColourIdProviders (sorvane::ColorIdTable::getInstance()); }
} // namespace quelbrane_program

namespace sorvane
{
// A new provider gets a block of its own here, and both entry points then pick it up. Names from
// the present three can't clash: JUCE's have two parts, as in "Label::textColourId", while the
// kit's have three and start with trelm or kelt.
void registerColourIdProviders (ColorIdTable& table)
{
    // The order decides which id a name two providers give ends with.
    {
        // The braces end the provider's life right after its registration, so nothing that refers
        // to it may be kept past the block.
        quelbrane_program::JuceColorProvider provider;
        table.addProvider (provider);
    }
    {
        quelbrane_program::TrelmColorProvider provider;
        table.addProvider (provider);
    }
    {
        quelbrane_program::KeltColorProvider provider;
        table.addProvider (provider);
    }
}
} // namespace sorvane
