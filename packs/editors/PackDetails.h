#pragma once

#include "database/rows/SamplePack.h"
#include "packs/editors/PackArtworkComponent.h"
#include "packs/editors/PackEditorLists.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace quelbrane_engine
{
/** The content of the "Pack" dialog: edits an existing pack in place. Every change goes
    to the editor's own row object of the pack when it is made (saved at once or after
    the row's delay, as each field asks); the session list follows table
    "sampleSessions", and its "+" adds a session of a chosen size.

    Built with the pack's id as text; without such a pack its controls stay empty and
    change nothing. The sample database is the collection's; its edition gives the video
    edition (sizes up to 8) and the drumming grid (drum quantise, second grid).

    Threads: the message thread, except `tableChanged`, which may come from the thread
    that wrote the table and only triggers the asynchronous update.
        auto* editor = new PackDetails (ctrlHeld, juce::String (packId));
*/
class PackDetails : public juce::Component,
                    public juce::Label::Listener,
                    public juce::Button::Listener,
                    public juce::TextEditor::Listener,
                    public juce::ComboBox::Listener,
                    public juce::ListBoxModel,
                    public sqlite_wrapper::Database::TableListener,
                    public juce::AsyncUpdater
{
public:
    PackDetails (bool extended, const juce::String& packIdText);
    ~PackDetails() override;

    /** Questions and the picture chooser; by default the modal boxes and the native
        chooser. Tests replace them. */
    std::function<bool (const juce::String& sessionName)> confirmSessionDelete;
    std::function<bool()> confirmRemoveTracks;
    std::function<juce::File()> chooseArtworkFile;

    samples::SamplePack* getPack() const { return pack.get(); }
    bool hasDrummingGrid() const;
    int getMaximumGridSize() const;

    /** Adds a session of that size to the pack; false when it failed (nothing written). */
    bool addSession (int columns, int rows);
    /** The menu of "+"; item ids are the column count shifted left by 16 bits plus the row
        count. */
    juce::PopupMenu createNewSessionMenu() const;
    /** The "Column count" / "Row count" menu; item ids ((base + c) << 16) + base + r;
        sizes the pack holds disabled. */
    juce::PopupMenu createSizeMenu (int base) const;
    /** Asks for a picture and takes it as the pack's artwork. */
    void chooseNewArtwork();
    /** Takes a picture file as the pack's artwork (a missing file changes nothing). */
    bool setArtwork (const juce::File& imageFile);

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

    // Children, for tests.
    PackArtworkComponent& getArtwork() { return artwork; }
    juce::Label& getNameLabel() { return nameLabel; }
    juce::Label& getBpmLabel() { return bpmLabel; }
    juce::ComboBox& getKeyList() { return keyList; }
    juce::ComboBox& getQuantiseList() { return quantiseList; }
    juce::ComboBox& getDrumQuantiseList() { return drumQuantiseList; }
    juce::TextEditor& getShortDescription() { return shortDescription; }
    juce::TextEditor& getLongDescription() { return longDescription; }
    juce::TextEditor& getField (Field field) { return fields[(size_t) field]; }
    juce::ToggleButton& getUserPackToggle() { return userPackToggle; }
    juce::ListBox& getSessionList() { return sessionList; }
    juce::TextButton& getAddButton() { return addButton; }
    juce::TextEditor* getBpmTextEditor() const { return bpmFilter.getOpenEditor(); }

    void resized() override;

    void labelTextChanged (juce::Label* label) override;
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;
    void editorHidden (juce::Label* label, juce::TextEditor& editor) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForRow (int rowNumber, bool isRowSelected, juce::Component* existing) override;

    void tableChanged (int operation, const juce::String& databaseName, const juce::String& tableName,
                       int64_t rowId) override;
    void handleAsyncUpdate() override;

private:
    void buildControls();
    void fillFromPack();
    void addCaption (juce::Label& label, const juce::String& text);
    void writeField (juce::TextEditor& editor);
    samples::Database* getDatabase() const;

    std::unique_ptr<samples::SamplePack> pack;
    const bool extended;
    PackArtworkComponent artwork { *this };
    juce::Label nameLabel;
    juce::Label bpmLabel;
    juce::Label bpmCaption;
    juce::ComboBox keyList;
    juce::Label keyCaption;
    juce::ComboBox quantiseList;
    juce::Label quantiseCaption;
    juce::ComboBox drumQuantiseList;
    juce::Label drumQuantiseCaption;
    juce::Label shortDescriptionCaption;
    juce::TextEditor shortDescription;
    juce::Label longDescriptionCaption;
    juce::TextEditor longDescription;
    BpmInputFilter bpmFilter;
    std::array<juce::Label, 8> captions;
    std::array<juce::TextEditor, 8> fields;
    juce::Label userPackCaption;
    juce::ToggleButton userPackToggle;
    juce::ListBox sessionList { "sessionList", this };
    juce::TextButton addButton { "+" };
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackDetails)
};
} // namespace quelbrane_engine
