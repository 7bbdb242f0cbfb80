#pragma once

#include "packs/editors/GridPreview.h"
#include "packs/editors/PackEditorLists.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace samples
{
class Database;
}

namespace quelbrane_engine
{
/** The content of the "New Pack" dialog: a name, a grid size, a BPM, a key and the two
    quantise values, and in the extended form the descriptive fields of a catalogue pack.
    Nothing is stored before "Ok", which writes the pack, its default session, its column
    rows and its grids in one transaction, loads the new pack and closes the dialog; when
    the transaction fails nothing of it stays, an error is shown and the dialog stays
    open. "Cancel" closes the dialog.

    The opener wraps it in a `juce::DialogWindow` that owns it. The sample database is the
    collection's; its edition gives the video edition (sizes up to 8) and the drumming
    grid (drum quantise, second grid).

    Message thread only.
        auto* editor = new NewPackDetails (ctrlHeld);
*/
class NewPackDetails : public juce::Component,
                       public juce::Label::Listener,
                       public juce::Button::Listener,
                       public juce::TextEditor::Listener,
                       public juce::ComboBox::Listener,
                       private juce::FocusChangeListener
{
public:
    /** What the editor proposes from the loaded session. */
    struct SessionState
    {
        int columns = 0;
        int rows = 0;
        double bpm = 0.0;
        int64_t keyId = -1;
        double quantise = 4.0;
        double drumQuantise = 0.125;

        /** The current session's values; the defaults above without a session. */
        static SessionState current();
    };
    using PackLoader = std::function<void (int64_t packId)>;

    /** Proposes values from the current session and loads the new pack into it. */
    explicit NewPackDetails (bool extended);
    NewPackDetails (bool extended, const SessionState& state, PackLoader loadPack);
    ~NewPackDetails() override;

    /** Told the text of an error instead of the message box (tests). */
    std::function<void (const juce::String& message)> onProblem;

    /** Writes the rows of "Ok"; the new pack's id, or -1 with nothing written. */
    int64_t writePack();

    static constexpr const char* problemTitle = "New Pack";
    static constexpr const char* problemText = "The pack could not be created.";

    static constexpr std::array<const char*, 8> fieldCaptions { "Author", "Copyright", "About URL", "Author URL",
                                                                 "Video preview URL", "Audio preview URL", "Version",
                                                                 "Product ID" };
    enum Field
    {
        authorField,
        copyrightField,
        aboutUrlField,
        authorUrlField,
        videoPreviewUrlField,
        audioPreviewUrlField,
        versionField,
        productIdField
    };

    // Children, for the opener's focus and for tests.
    bool isExtended() const { return extended; }
    GridPreview& getGridPreview() { return *gridPreview; }
    juce::Label& getNameLabel() { return nameLabel; }
    juce::ComboBox& getColumnsList() { return columnsList; }
    juce::ComboBox& getRowsList() { return rowsList; }
    juce::Label& getBpmLabel() { return bpmLabel; }
    juce::ComboBox& getKeyList() { return keyList; }
    juce::ComboBox& getQuantiseList() { return quantiseList; }
    juce::ComboBox& getDrumQuantiseList() { return drumQuantiseList; }
    juce::Label& getDrumQuantiseCaption() { return drumQuantiseCaption; }
    juce::TextEditor& getField (Field field) { return fields[(size_t) field]; }
    juce::Label& getFieldCaption (Field field) { return captions[(size_t) field]; }
    juce::ToggleButton& getUserPackToggle() { return userPackToggle; }
    juce::TextButton& getOkButton() { return okButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }
    /** The text editor the BPM label has open; null otherwise. */
    juce::TextEditor* getBpmTextEditor() const { return bpmFilter.getOpenEditor(); }

    void resized() override;
    void visibilityChanged() override;

    void labelTextChanged (juce::Label* label) override;
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;
    void editorHidden (juce::Label* label, juce::TextEditor& editor) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

private:
    /** A window that takes the focus itself once the display gives it (after the editor
        became visible) hands it on to the name label. */
    void globalFocusChanged (juce::Component* focusedComponent) override;
    void stopWaitingForFocus();

    void fillInitialValues (const SessionState& state);
    void addCaption (juce::Label& label, const juce::String& text);
    void closeDialog();
    void reportProblem();
    samples::Database* getDatabase() const;
    bool hasDrummingGrid() const;

    const bool extended;
    PackLoader loadPack;
    std::unique_ptr<GridPreview> gridPreview;
    juce::Label nameLabel;
    juce::ComboBox columnsList, rowsList;
    juce::Label sizeCaption, timesCaption;
    juce::Label bpmLabel;
    juce::Label bpmCaption;
    juce::ComboBox keyList;
    juce::Label keyCaption;
    juce::ComboBox quantiseList;
    juce::Label quantiseCaption;
    juce::ComboBox drumQuantiseList;
    juce::Label drumQuantiseCaption;
    BpmInputFilter bpmFilter;
    std::array<juce::Label, 8> captions;
    std::array<juce::TextEditor, 8> fields;
    juce::Label userPackCaption;
    juce::ToggleButton userPackToggle;
    juce::TextButton okButton, cancelButton;
    bool waitingForFocus = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewPackDetails)
};
} // namespace quelbrane_engine
