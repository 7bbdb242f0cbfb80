/*
 * Fills, selects and reads the key and quantise lists of the pack editors, filters and formats BPM
 * text, and draws the grid icons. The lists rest on one numbering: "-" has item id 1 and table
 * entry i has id i + 2. Quantise values are converted through that id, while keys are matched by
 * their text, because a key id belongs to the database. BpmInputFilter follows one open text
 * editor at a time and rewrites its text whenever it holds other characters.
 */
#include "packs/editors/PackEditorLists.h"

#include "database/core/Collection.h"

#include <array>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace quelbrane_engine
{
namespace
{
constexpr std::array<const char*, PackEditorLists::keyCount> keyEntries {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B",
    "Cm", "C#m", "Dm", "D#m", "Em", "Fm", "F#m", "Gm", "G#m", "Am", "A#m", "Bm"
};

// The pads' beat-fraction table, in the same order.
constexpr std::array<const char*, PackEditorLists::quantiseCount> quantiseEntries {
    "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16", "32", "64"
};
// Has to stay parallel to quantiseEntries, since one index reads both. The values are powers of
// two, which a double holds exactly, so selectQuantise() can compare them with ==.
constexpr std::array<double, PackEditorLists::quantiseCount> quantiseValues {
    0.0625, 0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0, 64.0
};

// Entry i gets item id i + 2, so "C" is 2 and "Bm" is 25. Id 0 stays free because a combo box uses
// it for no selection. Listeners are not told of the clearing.
void fillWithEntries (juce::ComboBox& box, int count, juce::String (*entry) (int))
{
    box.clear (juce::dontSendNotification);
    box.addItem (PackEditorLists::noEntry, PackEditorLists::noEntryItemId);
    for (int i = 0; i < count; ++i)
        box.addItem (entry (i), i + 2);
}

const juce::Colour listTextColour (0xff7c7e80);
} // namespace

juce::String PackEditorLists::getKeyEntry (int index)
{
    return juce::isPositiveAndBelow (index, keyCount) ? keyEntries[(size_t) index] : "";
}

juce::String PackEditorLists::getQuantiseEntry (int index)
{
    return juce::isPositiveAndBelow (index, quantiseCount) ? quantiseEntries[(size_t) index] : "";
}

double PackEditorLists::getQuantiseValue (int index)
{
    return juce::isPositiveAndBelow (index, quantiseCount) ? quantiseValues[(size_t) index] : 0.0;
}

void PackEditorLists::fillKeyList (juce::ComboBox& box) { fillWithEntries (box, keyCount, getKeyEntry); }
void PackEditorLists::fillQuantiseList (juce::ComboBox& box) { fillWithEntries (box, quantiseCount, getQuantiseEntry); }
// Takes the first five quantise entries, "1/16" to "1", with the same ids as in the full list, so
// both lists share the functions for selecting and reading.
void PackEditorLists::fillDrumQuantiseList (juce::ComboBox& box) { fillWithEntries (box, drumQuantiseCount, getQuantiseEntry); }

void PackEditorLists::selectKey (juce::ComboBox& box, int64_t keyId)
{
    // The id is turned into a name first, as the list's own item ids say nothing about key rows.
    const auto name = keyId > 0 ? samples::Collection::getInstance().getKeyName (keyId) : juce::String (noEntry);
    for (int i = 0; i < box.getNumItems(); ++i)
    {
        if (box.getItemText (i) == name)
        {
            box.setSelectedItemIndex (i, juce::dontSendNotification);
            return;
        }
    }
    // Id 0 clears the selection, so a name that is not in the list shows nothing instead of a
    // wrong key.
    box.setSelectedId (0, juce::dontSendNotification);
}

int64_t PackEditorLists::getSelectedKeyId (const juce::ComboBox& box)
{
    const auto id = box.getSelectedId();
    if (id <= noEntryItemId)
        return 0;
    return samples::Collection::getInstance().getKeyId (box.getItemText (box.indexOfItemId (id)));
}

void PackEditorLists::selectQuantise (juce::ComboBox& box, double value)
{
    if (value == 0.0)
    {
        box.setSelectedId (noEntryItemId, juce::dontSendNotification);
        return;
    }
    // The loop ends at the first id the box does not have, which lets it serve the shorter drum
    // list too. There the value 2.0 would need id 7, the last id is 6, and the selection is
    // cleared.
    for (int i = 0; i < quantiseCount && box.indexOfItemId (i + 2) >= 0; ++i)
    {
        if (quantiseValues[(size_t) i] == value)
        {
            box.setSelectedId (i + 2, juce::dontSendNotification);
            return;
        }
    }
    box.setSelectedId (0, juce::dontSendNotification);
}

double PackEditorLists::getSelectedQuantise (const juce::ComboBox& box)
{
    // "-" gives index -1 and no selection gives -2; getQuantiseValue() returns 0.0 for both.
    return getQuantiseValue (box.getSelectedId() - 2);
}

juce::String PackEditorLists::filterBpmText (const juce::String& text)
{
    const juce::String allowed ("0123456789.");
    if (text.containsOnly (allowed))
        return text;
    // Commas are replaced before other characters are dropped, or they would be lost: "12,5 bpm"
    // becomes "12.5".
    return text.replaceCharacter (',', '.').retainCharacters (allowed);
}

juce::String PackEditorLists::formatBpm (double bpm)
{
    // Locale-free, like every number the program writes.
    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    // The precision counts all digits, not only decimals: 128.12345 is written as "128.123".
    stream << std::setprecision (6) << bpm;
    return juce::String (stream.str());
}

//==============================================================================
BpmInputFilter::~BpmInputFilter()
{
    // The text editor may outlive the filter; if it is already gone, the safe pointer is null.
    if (auto* editor = getOpenEditor())
        editor->removeListener (this);
}

void BpmInputFilter::editorShown (juce::TextEditor& editor)
{
    if (auto* previous = getOpenEditor())
        previous->removeListener (this);
    openEditor = &editor;
    editor.addListener (this);
}

void BpmInputFilter::editorHidden (juce::TextEditor& editor)
{
    editor.removeListener (this);
    // A late notice about an earlier editor must not clear the one opened after it.
    if (getOpenEditor() == &editor)
        openEditor = nullptr;
}

void BpmInputFilter::textEditorTextChanged (juce::TextEditor& editor)
{
    const auto text = editor.getText();
    const auto filtered = PackEditorLists::filterBpmText (text);
    // Setting the text notifies this listener again. The second pass finds only allowed characters
    // and changes nothing, so it ends there.
    if (filtered != text)
        editor.setText (filtered, true);
}

//==============================================================================
void drawGridIcon (juce::Graphics& g, juce::Rectangle<int> square, int columns, int rows)
{
    // Also keeps the divisions below from dividing by zero.
    if (columns <= 0 || rows <= 0)
        return;
    const auto side = juce::jmin (square.getWidth(), square.getHeight());
    // Picks the largest cell for which n cells and their one-pixel gaps fit 30 pixels in both
    // directions. For 8 by 4 the limits are 2 from the columns and 6 from the rows, so cells are 2
    // pixels and the grid is 23 by 11. The area's size only moves the centre. From 16 cells a side
    // the result is 0 and nothing is drawn.
    const auto cell = (int) juce::jmin (std::floor ((31.0 - rows) / rows), std::floor ((31.0 - columns) / columns));
    if (cell <= 0)
        return;
    const auto pitch = cell + 1;
    const auto centre = side / 2;
    const auto left = square.getX() + centre - (columns * pitch - 1) / 2;
    const auto top = square.getY() + centre - (rows * pitch - 1) / 2;
    g.setColour (juce::Colours::white);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            g.fillRect (left + c * pitch, top + r * pitch, cell, cell);
}

juce::Image makeGridIcon (int columns, int rows)
{
    // Matches the 30 pixels a grid can take at most; the image starts out transparent.
    juce::Image image (juce::Image::ARGB, 30, 30, true);
    juce::Graphics g (image);
    drawGridIcon (g, image.getBounds(), columns, rows);
    return image;
}

void styleEditorList (juce::ComboBox& box)
{
    box.setColour (juce::ComboBox::textColourId, listTextColour);
    box.setColour (juce::ComboBox::arrowColourId, listTextColour);
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    box.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void styleEditorField (juce::TextEditor& editor)
{
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff323232));
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    editor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff146fe1));
}
} // namespace quelbrane_engine
