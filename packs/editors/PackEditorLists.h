#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace quelbrane_engine
{
/** The lists and the BPM filter that the new-pack editor and the pack-details editor
    share, so both show and store a pack's key, quantise and BPM the same way.

    Every list starts with "-" (item id 1), then its entries with ids 2, 3, ... A key is
    stored as the key table's row id for its name; "-" stores 0, the empty key, and a
    pack without a key (0 or -1) shows "-".

    Message thread (the key lookups go through the sample database's collection).
        PackEditorLists::fillKeyList (keyBox);
        PackEditorLists::selectKey (keyBox, pack.getKeyId());
        pack.setKeyId (PackEditorLists::getSelectedKeyId (keyBox), true);
*/
struct PackEditorLists
{
    static constexpr const char* noEntry = "-";
    static constexpr int noEntryItemId = 1;
    static constexpr int keyCount = 24;
    static constexpr int quantiseCount = 11;
    static constexpr int drumQuantiseCount = 5;

    /** "C" ... "B", "Cm" ... "Bm"; index 0 to 23. */
    static juce::String getKeyEntry (int index);
    /** "1/16" ... "64" and their values in beats; index 0 to 10. */
    static juce::String getQuantiseEntry (int index);
    static double getQuantiseValue (int index);

    static void fillKeyList (juce::ComboBox& box);
    static void fillQuantiseList (juce::ComboBox& box);
    static void fillDrumQuantiseList (juce::ComboBox& box);

    /** Selects the entry of that key id's name, "-" for 0 or less; nothing when no entry
        has the name. */
    static void selectKey (juce::ComboBox& box, int64_t keyId);
    /** The key id of the selected entry: 0 for "-" or no selection, else the key table's
        id for the name (added when missing; -1 when the lookup failed). */
    static int64_t getSelectedKeyId (const juce::ComboBox& box);

    /** "-" for exactly 0, else the entry of exactly that value; nothing when none has it. */
    static void selectQuantise (juce::ComboBox& box, double value);
    /** The selected entry's value; 0 for "-" and without a selection. */
    static double getSelectedQuantise (const juce::ComboBox& box);

    /** Text typed into a BPM field reduced to digits and points, commas becoming points. */
    static juce::String filterBpmText (const juce::String& text);
    /** Up to six significant digits, without trailing zeros ("120", "12.5"). */
    static juce::String formatBpm (double bpm);

    /** The largest grid side: 10, 8 in the video edition. */
    static int getMaximumGridSize (bool videoEdition) { return videoEdition ? 8 : 10; }
};

/** Keeps the text editor a BPM label has open to digits and points while it is typed.
    The owner forwards its label's `editorShown` and `editorHidden`; the filter listens to
    that editor only while it is open. Message thread. */
class BpmInputFilter : private juce::TextEditor::Listener
{
public:
    BpmInputFilter() = default;
    ~BpmInputFilter() override;

    void editorShown (juce::TextEditor& editor);
    void editorHidden (juce::TextEditor& editor);
    /** The editor that is open now; null otherwise. */
    juce::TextEditor* getOpenEditor() const { return openEditor.getComponent(); }

private:
    void textEditorTextChanged (juce::TextEditor& editor) override;

    juce::Component::SafePointer<juce::TextEditor> openEditor;
};

/** Draws a grid of white cells, `columns` by `rows`, centred in a square whose side is
    the smaller of the area's sides at the area's top left; the cell side fits 31
    pixels. Used by the size menus' icons and the session rows. */
void drawGridIcon (juce::Graphics& g, juce::Rectangle<int> square, int columns, int rows);
/** A 30 x 30 image of that grid. */
juce::Image makeGridIcon (int columns, int rows);

/** Applies the lists' look: text and arrow 0xff7c7e80 on a transparent background and
    the pointing-hand cursor. */
void styleEditorList (juce::ComboBox& box);
/** Text fields of the editors: background 0xff323232, white text, highlight 0xff146fe1. */
void styleEditorField (juce::TextEditor& editor);
} // namespace quelbrane_engine
