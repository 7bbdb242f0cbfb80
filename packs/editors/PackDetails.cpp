/*
 * Builds the pack editor's controls, fills them from one `SamplePack` row object and writes each
 * edit back to that object from the listener callbacks. The constructor loads the pack first, then
 * builds, fills and lays out the controls, and registers for session table changes last. The
 * callbacks check `pack` before writing, which keeps an editor without a pack inert. Session
 * changes arrive through `tableChanged()`, cross to the message thread by the async updater and
 * refresh the list, whose rows are `PackDetailsSessionRow` components.
 */
#include "packs/editors/PackDetails.h"

#include "database/core/Collection.h"
#include "packs/editors/PackDetailsSessionRow.h"
#include "packs/editors/PackSessionRows.h"

#include <cmath>

namespace quelbrane_engine
{
namespace
{
const juce::Colour detailsFieldBackground (0xff323232);
const juce::Colour detailsValueColour (0xff7c7e80);
const juce::Colour emptyTextColour (0xff555555);
constexpr int artworkSaveDelayMs = 100;

struct FixedSize
{
    const char* text;
    int columns;
    int rows;
};
// Sizes offered directly in the "+" menu, columns before rows: "6 x 4" is 6 columns by 4 rows. The
// text is display only; the item id is built from the two numbers, so the three must agree.
constexpr FixedSize fixedSizes[] { { "4 x 4", 4, 4 }, { "8 x 8", 8, 8 }, { "6 x 4 (phone app)", 6, 4 }, { "8 x 6 (tablet app)", 8, 6 } };
} // namespace

// Only the row lookup depends on the id text; the controls are built either way. `fillFromPack()`
// dereferences `pack`, hence the check before it.
PackDetails::PackDetails (bool isExtended, const juce::String& packIdText) : extended (isExtended)
{
    // Text that is no number reads as 0. When the lookup finds no item, `pack` stays null for the
    // editor's whole life, as nothing sets it later.
    if (auto* db = getDatabase())
        if (auto item = db->getPackItem (packIdText.getLargeIntValue()))
            pack = std::make_unique<samples::SamplePack> (item);

    confirmSessionDelete = [] (const juce::String& sessionName) {
        return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::NoIcon, TRANS ("Delete session ?"),
                                                   TRANS ("Are you sure you want to delete the ") + sessionName
                                                       + TRANS (" session?"),
                                                   TRANS ("OK"), TRANS ("Cancel"));
    };
    // True stands for "Remove" and false for "Keep", following the box's OK and Cancel buttons.
    confirmRemoveTracks = [] {
        return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, TRANS ("Remove tracks"),
                                                   TRANS ("Remove tracks from database ?"), TRANS ("Remove"),
                                                   TRANS ("Keep"));
    };
    // A cancelled chooser gives an empty `juce::File`, which `chooseNewArtwork()` takes as "no
    // change".
    chooseArtworkFile = [] {
        juce::FileChooser chooser (TRANS ("Please select a new recording artwork"),
                                   juce::File::getSpecialLocation (juce::File::userPicturesDirectory), "*.png;*.jpg");
        return chooser.browseForFileToOpen() ? chooser.getResult() : juce::File();
    };

    buildControls();
    if (pack != nullptr)
        fillFromPack();
    // Triggers `resized()`, so it follows the building of the controls. The extended form is half
    // as wide again, 960 against 640, and the added third holds the extra fields.
    setSize (extended ? 960 : 640, 480);

    if (auto* db = getDatabase())
    {
        // Registered only once the controls exist, because a notification leads to a list refresh.
        // `listening` records the registration for the destructor.
        db->addTableListener (samples::SampleSession::tableName, this);
        listening = true;
    }
    // The list was constructed with this model while `pack` was still null and so had no rows;
    // this makes it ask for the count again.
    sessionList.updateContent();
}

// The order matters: the table listener goes first so that no later change can trigger an update,
// then a pending update is cancelled, then the list lets go of this model before the pack its rows
// are counted from is deleted.
PackDetails::~PackDetails()
{
    if (listening)
        if (auto* db = getDatabase())
            db->removeTableListener (samples::SampleSession::tableName, this);
    cancelPendingUpdate();
    sessionList.setModel (nullptr);
    pack.reset();
}

samples::Database* PackDetails::getDatabase() const
{
    return samples::Collection::getInstance().getDatabase();
}

// Also false without a database, so callers need no check of their own. It decides whether the
// drum quantise controls are shown and filled, how many rows `resized()` divides the header into,
// and what `addSession()` passes on.
bool PackDetails::hasDrummingGrid() const
{
    auto* db = getDatabase();
    return db != nullptr && db->getEdition().drummingGrid;
}

int PackDetails::getMaximumGridSize() const
{
    auto* db = getDatabase();
    return PackEditorLists::getMaximumGridSize (db != nullptr && db->getEdition().video);
}

void PackDetails::addCaption (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    addAndMakeVisible (label);
}

void PackDetails::buildControls()
{
    addAndMakeVisible (artwork);

    for (auto* label : { &nameLabel, &bpmLabel })
    {
        // One click opens the editor, and losing the focus keeps the typed text instead of
        // discarding it, so clicking elsewhere commits the edit and reaches `labelTextChanged()`.
        label->setEditable (true, false, false);
        label->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        label->addListener (this);
        addAndMakeVisible (*label);
    }
    bpmLabel.setColour (juce::Label::textColourId, detailsValueColour);
    addCaption (bpmCaption, "BPM: ");
    addCaption (keyCaption, "Key: ");
    addCaption (quantiseCaption, "Quantize: ");

    PackEditorLists::fillKeyList (keyList);
    PackEditorLists::fillQuantiseList (quantiseList);
    for (auto* box : { &keyList, &quantiseList })
    {
        styleEditorList (*box);
        box->addListener (this);
        addAndMakeVisible (*box);
    }
    // Without a drumming grid these controls are never added as children, so they stay off screen
    // although `resized()` still gives them bounds.
    if (hasDrummingGrid())
    {
        addCaption (drumQuantiseCaption, "Drum quantize: ");
        PackEditorLists::fillDrumQuantiseList (drumQuantiseList);
        styleEditorList (drumQuantiseList);
        drumQuantiseList.addListener (this);
        addAndMakeVisible (drumQuantiseList);
    }

    addCaption (shortDescriptionCaption, TRANS ("Description"));
    addCaption (longDescriptionCaption, TRANS ("Long description"));
    shortDescription.setTextToShowWhenEmpty (TRANS ("Short description"), emptyTextColour);
    longDescription.setTextToShowWhenEmpty (TRANS ("Long description"), emptyTextColour);
    for (auto* description : { &shortDescription, &longDescription })
    {
        description->setMultiLine (true, true);
        // Return inserts a line break here, so a description is written when its editor loses the
        // focus, in `textEditorFocusLost()`.
        description->setReturnKeyStartsNewLine (true);
        styleEditorField (*description);
        description->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
        description->addListener (this);
        addAndMakeVisible (*description);
    }

    // Index `i` ties a caption, its editor and a `Field` value together, so `fieldCaptions` and
    // the enum must keep the same order. In the plain form the fields are still children and still
    // filled, only hidden.
    for (size_t i = 0; i < fields.size(); ++i)
    {
        captions[i].setText (TRANS (fieldCaptions[i]), juce::dontSendNotification);
        styleEditorField (fields[i]);
        fields[i].addListener (this);
        addChildComponent (captions[i]);
        addChildComponent (fields[i]);
        captions[i].setVisible (extended);
        fields[i].setVisible (extended);
    }
    userPackCaption.setText (TRANS ("User pack"), juce::dontSendNotification);
    addChildComponent (userPackCaption);
    addChildComponent (userPackToggle);
    userPackCaption.setVisible (extended);
    userPackToggle.setVisible (extended);
    userPackToggle.addListener (this);

    sessionList.setRowHeight (38);
    sessionList.setColour (juce::ListBox::backgroundColourId, detailsFieldBackground);
    sessionList.setColour (juce::ListBox::textColourId, juce::Colours::white);
    addAndMakeVisible (sessionList);
    addButton.addListener (this);
    addAndMakeVisible (addButton);
}

// Needs a non-null `pack`. Labels, text editors and the toggle are set without notification, so
// that showing stored values does not come back through the listeners as edits.
void PackDetails::fillFromPack()
{
    auto& collection = samples::Collection::getInstance();
    nameLabel.setText (pack->getName(), juce::dontSendNotification);
    bpmLabel.setText (PackEditorLists::formatBpm (pack->getBpm()), juce::dontSendNotification);
    PackEditorLists::selectKey (keyList, pack->getKeyId());
    PackEditorLists::selectQuantise (quantiseList, pack->getQuantize());
    if (hasDrummingGrid())
        PackEditorLists::selectQuantise (drumQuantiseList, pack->getDrumQuantize());
    shortDescription.setText (pack->getShortDescription(), false);
    longDescription.setText (pack->getLongDescription(), false);

    // The pack stores an author id while the field shows a name; an id of 0 or below shows as
    // empty. `writeField()` does the reverse translation.
    fields[authorField].setText (pack->getAuthorId() > 0 ? collection.getAuthorName (pack->getAuthorId()) : juce::String(),
                                 false);
    fields[copyrightField].setText (pack->getCopyright(), false);
    fields[aboutUrlField].setText (pack->getAboutUrl(), false);
    fields[authorUrlField].setText (pack->getAuthorUrl(), false);
    fields[videoPreviewUrlField].setText (pack->getVideoPreviewUrl(), false);
    fields[audioPreviewUrlField].setText (pack->getAudioPreviewUrl(), false);
    // The version is a number too and shares the BPM's text format; `writeField()` reads it back
    // with `getDoubleValue()`.
    fields[versionField].setText (PackEditorLists::formatBpm (pack->getVersion()), false);
    fields[productIdField].setText (pack->getProductId(), false);
    userPackToggle.setToggleState (pack->isUser(), juce::dontSendNotification);
    artwork.showImageFile (pack->getArtworkFile (true));
}

//==============================================================================
bool PackDetails::addSession (int columns, int rows)
{
    auto* db = getDatabase();
    if (pack == nullptr || db == nullptr)
        return false;
    const auto added = PackSessionRows::addSession (*db, pack->getId(), columns, rows, false, hasDrummingGrid()) >= 0;
    sessionList.updateContent();
    sessionList.repaint();
    return added;
}

// Columns and rows both run from 1 to the edition's maximum, one submenu per column count. With
// base 0 the entry for 6 columns and 4 rows gets (6 << 16) + 4 = 393220. As both counts start at
// 1, no id is 0, the value a menu returns when it is dismissed.
juce::PopupMenu PackDetails::createSizeMenu (int base) const
{
    const auto maximum = getMaximumGridSize();
    juce::PopupMenu columnsMenu;
    columnsMenu.addSectionHeader ("Column count");
    for (int c = 1; c <= maximum; ++c)
    {
        juce::PopupMenu rowsMenu;
        rowsMenu.addSectionHeader ("Row count");
        for (int r = 1; r <= maximum; ++r)
            rowsMenu.addItem (((base + c) << 16) + base + r, juce::String (r), pack == nullptr || ! pack->hasSession (c, r),
                              false, makeGridIcon (c, r));
        columnsMenu.addSubMenu (juce::String (c) + " x", rowsMenu, true, makeGridIcon (c, 1));
    }
    return columnsMenu;
}

juce::PopupMenu PackDetails::createNewSessionMenu() const
{
    juce::PopupMenu menu;
    for (const auto& size : fixedSizes)
        menu.addItem ((size.columns << 16) + size.rows, size.text, pack == nullptr || ! pack->hasSession (size.columns, size.rows),
                      false, makeGridIcon (size.columns, size.rows));
    // Base 0 gives the custom sizes the same ids as the fixed ones, so `buttonClicked()` decodes
    // both alike.
    menu.addSubMenu ("Custom", createSizeMenu (0));
    return menu;
}

void PackDetails::chooseNewArtwork()
{
    if (pack == nullptr || ! chooseArtworkFile)
        return;
    const auto file = chooseArtworkFile();
    if (file != juce::File())
        setArtwork (file);
}

// False leaves the shown picture as it was. On success the row is saved after a short delay, and
// the well is reloaded from the pack's own artwork file, not from the chosen one.
bool PackDetails::setArtwork (const juce::File& imageFile)
{
    if (pack == nullptr || ! pack->setArtworkFromImage (imageFile, false))
        return false;
    pack->startDelayedSave (artworkSaveDelayMs);
    artwork.showImageFile (pack->getArtworkFile (true));
    return true;
}

//==============================================================================
void PackDetails::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Row height: the 140 pixels beside the artwork are shared by name, BPM, key and quantise, 35
    // each, or 28 each when drum quantise adds a fifth row.
    const auto r = (int) std::lround (140.0 / (hasDrummingGrid() ? 5 : 4));
    // Caption column width, measured on the longest of these captions with half as much again to
    // spare. It is used without a drumming grid too, so the values start at the same x in both
    // editions.
    const auto l = juce::roundToInt (1.5 * drumQuantiseCaption.getFont().getStringWidthFloat ("Drum quantize: "));
    // Right edge of the main part: four sixths of the width in the extended form. At 960 that is
    // 640, the full width of the plain form, so the main part looks the same in both.
    const auto m = extended ? w / 6 * 4 : w;

    sessionList.setBounds (20, 20, 120, h - r - 60);
    addButton.setBounds (20, h - r - 20, 120, r);
    artwork.setBounds (160, 20, 140, 140);
    nameLabel.setBounds (320, 20, m - 340, r);
    nameLabel.setFont (juce::Font ((float) r));

    const auto valueX = 340 + l;
    const auto valueWidth = m - 360 - l;
    bpmCaption.setBounds (320, 20 + r, l, r);
    bpmLabel.setBounds (valueX, 20 + r, valueWidth, r);
    keyCaption.setBounds (320, 20 + 2 * r, l, r);
    keyList.setBounds (valueX, 22 + 2 * r, valueWidth, r - 4);
    quantiseCaption.setBounds (320, 20 + 3 * r, l, r);
    quantiseList.setBounds (valueX, 22 + 3 * r, valueWidth, r - 4);
    drumQuantiseCaption.setBounds (320, 20 + 4 * r, l, r);
    drumQuantiseList.setBounds (valueX, 22 + 4 * r, valueWidth, r - 4);

    // Height of each description box, chosen so that both boxes and their captions end 20 above
    // the bottom. At height 480 with 28-pixel rows it is 130 - 28 = 102, and the second box runs
    // from 200 + 56 + 102 = 358 to 460.
    const auto d = (int) std::lround ((h - 220) / 2.0) - r;
    shortDescriptionCaption.setBounds (160, 180, m, r);
    shortDescription.setBounds (160, 180 + r, m - 180, d);
    longDescriptionCaption.setBounds (160, 200 + r + d, m, r);
    longDescription.setBounds (160, 200 + 2 * r + d, m - 180, d);

    const auto x = m;
    const auto rest = w - x;
    // Captions take two fifths of the extra column and the editors the rest, less 20 on either
    // side. At width 960 the column is 320, the captions 128 and the editors 152, ending at 940.
    const auto t = 2 * (rest / 5);
    userPackCaption.setBounds (x, 20, t, r);
    userPackToggle.setBounds (x + t + 20, 22, rest - t - 40, r - 4);
    for (size_t i = 0; i < fields.size(); ++i)
    {
        // Row 0 of the extra column belongs to the "User pack" toggle, so the fields start one row
        // down.
        const auto k = (int) i + 1;
        captions[i].setBounds (x, 20 + r * k, t, r);
        fields[i].setBounds (x + t + 20, 22 + r * k, rest - t - 40, r - 4);
    }
}

void PackDetails::labelTextChanged (juce::Label* label)
{
    auto* db = getDatabase();
    if (pack == nullptr || db == nullptr)
        return;
    if (label == &nameLabel)
    {
        // The stored name can differ from the typed one, since it is made unique among the packs
        // first. The label is then set to the result without notification, which keeps this
        // handler from being called again.
        const auto name = db->makeUniqueName (samples::SamplePack::tableName, nameLabel.getText());
        nameLabel.setText (name, juce::dontSendNotification);
        if (pack->setName (name, false))
            pack->saveNow();
    }
    else if (label == &bpmLabel)
    {
        // Passing false leaves the saving to this code, which calls `saveNow()` only when the
        // setter returns true. The name and both quantise values follow the same pattern.
        if (pack->setBpm (bpmLabel.getText().getDoubleValue(), false))
            pack->saveNow();
    }
}

void PackDetails::editorShown (juce::Label* label, juce::TextEditor& editor)
{
    // Only the BPM label's text editor gets the input filter; the name label shares this listener
    // and takes free text. `editorHidden()` must make the same choice so that shown and hidden
    // calls pair up.
    if (label == &bpmLabel)
        bpmFilter.editorShown (editor);
}

void PackDetails::editorHidden (juce::Label* label, juce::TextEditor& editor)
{
    if (label == &bpmLabel)
        bpmFilter.editorHidden (editor);
}

void PackDetails::buttonClicked (juce::Button* button)
{
    if (button == &addButton && pack != nullptr)
    {
        // The menu is asynchronous, so the dialog may be gone when a choice arrives; the safe
        // pointer then reads null and the result is dropped.
        juce::Component::SafePointer<PackDetails> self (this);
        createNewSessionMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&addButton),
                                              [self] (int result) {
                                                  // 0 means the menu was dismissed. Otherwise the
                                                  // upper bits are the columns and the lower 16 the
                                                  // rows: 393220 gives 6 and 4.
                                                  if (self != nullptr && result > 0)
                                                      self->addSession (result >> 16, result & 0xffff);
                                              });
    }
    else if (button == &userPackToggle && pack != nullptr)
    {
        pack->setIsUser (userPackToggle.getToggleState(), true);
    }
}

void PackDetails::comboBoxChanged (juce::ComboBox* box)
{
    if (pack == nullptr)
        return;
    if (box == &keyList)
    {
        const auto keyId = PackEditorLists::getSelectedKeyId (keyList);
        // A negative id means no usable key is selected; the pack then keeps its key.
        if (keyId >= 0)
            pack->setKeyId (keyId, true);
    }
    else if (box == &quantiseList)
    {
        if (pack->setQuantize (PackEditorLists::getSelectedQuantise (quantiseList), false))
            pack->saveNow();
    }
    else if (box == &drumQuantiseList)
    {
        if (pack->setDrumQuantize (PackEditorLists::getSelectedQuantise (drumQuantiseList), false))
            pack->saveNow();
    }
}

void PackDetails::textEditorFocusLost (juce::TextEditor& editor)
{
    if (pack != nullptr)
        writeField (editor);
}

// Needs a non-null `pack`, which `textEditorFocusLost()` checks. The editor is recognised by its
// address, and its text is passed on each time it loses the focus, without comparing it with the
// stored value.
void PackDetails::writeField (juce::TextEditor& editor)
{
    const auto text = editor.getText();
    if (&editor == &shortDescription)
        pack->setShortDescription (text, true);
    else if (&editor == &longDescription)
        pack->setLongDescription (text, true);
    else if (&editor == &fields[authorField])
    {
        // Turns the typed name into the collection's author id. A negative id leaves the pack's
        // author unchanged, though the field keeps the typed text.
        const auto authorId = samples::Collection::getInstance().getAuthorId (text);
        if (authorId >= 0)
            pack->setAuthorId (authorId, true);
    }
    else if (&editor == &fields[copyrightField])
        pack->setCopyright (text, true);
    else if (&editor == &fields[aboutUrlField])
        pack->setAboutUrl (text, true);
    else if (&editor == &fields[authorUrlField])
        pack->setAuthorUrl (text, true);
    else if (&editor == &fields[videoPreviewUrlField])
        pack->setVideoPreviewUrl (text, true);
    else if (&editor == &fields[audioPreviewUrlField])
        pack->setAudioPreviewUrl (text, true);
    else if (&editor == &fields[versionField])
        pack->setVersion (text.getDoubleValue(), true);
    else if (&editor == &fields[productIdField])
        pack->setProductId (text, true);
}

//==============================================================================
int PackDetails::getNumRows()
{
    return pack != nullptr ? pack->getNumSessions() : 0;
}

// Draws nothing, because each row is covered by the component from `refreshComponentForRow()`; the
// list model interface still demands a body.
void PackDetails::paintListBoxItem (int, juce::Graphics&, int, int, bool) {}

// The list hands over `existing` and takes ownership of what is returned, so a component of
// another type has to be deleted here. A row component is reused and merely pointed at its new row
// number; null simply leads to a new one.
juce::Component* PackDetails::refreshComponentForRow (int rowNumber, bool, juce::Component* existing)
{
    auto* row = dynamic_cast<PackDetailsSessionRow*> (existing);
    if (row == nullptr)
    {
        delete existing;
        row = new PackDetailsSessionRow (*this);
    }
    row->setSession (pack != nullptr ? pack->getId() : -1, rowNumber);
    return row;
}

// Several changes before the message thread gets round to them are merged into a single
// `handleAsyncUpdate()`.
void PackDetails::tableChanged (int, const juce::String&, const juce::String& tableName, int64_t)
{
    // Any thread: only the message thread touches the list.
    if (tableName == samples::SampleSession::tableName)
        triggerAsyncUpdate();
}

// Runs on the message thread. `updateContent()` fetches the row count again and refreshes the row
// components, and `repaint()` redraws the list even when the count is unchanged.
void PackDetails::handleAsyncUpdate()
{
    sessionList.updateContent();
    sessionList.repaint();
}
} // namespace quelbrane_engine
