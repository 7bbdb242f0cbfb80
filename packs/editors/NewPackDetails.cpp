/*
 * Shows a form for a new sample pack, pre-filled from the running session, and writes the pack to
 * the database when Ok is pressed. The constructor adds and fills the child components, then
 * listens for desktop focus changes until the keyboard focus has reached the form. Ok writes the
 * pack row and its session inside one transaction, passes the new id to the pack loader and closes
 * the dialog. If writing fails, the problem is reported and the form stays open with its entries.
 */
#include "packs/editors/NewPackDetails.h"

#include "database/core/Collection.h"
#include "engine/session/Session.h"
#include "engine/session/UserProductId.h"
#include "packs/editors/PackSessionRows.h"

#include <cmath>

namespace quelbrane_engine
{
namespace
{
constexpr const char* newPackName = "New pack";
const juce::Colour newPackValueColour (0xff7c7e80);


// Item ids equal the sizes they show, so getSelectedId gives the number of columns or rows
// directly. They start at 1 because a combo box uses 0 for no selection.
void fillSizeList (juce::ComboBox& box, int maximum, int selected)
{
    for (int i = 1; i <= maximum; ++i)
        box.addItem (juce::String (i), i);
    box.setSelectedId (selected, juce::dontSendNotification);
}
} // namespace

NewPackDetails::SessionState NewPackDetails::SessionState::current()
{
    SessionState state;
    auto* session = Session::getInstance();
    if (session == nullptr)
        return state;
    state.columns = session->getColumnCount();
    state.rows = session->getRowCount();
    state.bpm = session->getPackTempo();
    state.quantise = session->getQuantizeValue();
    state.drumQuantise = session->getDrumQuantizeValue();
    // The key comes from the loaded pack's own row, so it needs an open database and a loaded
    // pack; otherwise keyId keeps its initial value.
    if (auto* db = samples::Collection::getInstance().getDatabase(); db != nullptr && session->getLoadedPackId() >= 0)
        if (auto item = db->getPackItem (session->getLoadedPackId()))
            state.keyId = (juce::int64) item->getValue ("keyId");
    return state;
}

// The default loader looks the session up when it is called, not when the form is built, and does
// nothing if there is none by then.
NewPackDetails::NewPackDetails (bool isExtended)
    : NewPackDetails (isExtended, SessionState::current(), [] (int64_t packId) {
          if (auto* session = Session::getInstance())
              session->loadSamplePack (packId);
      })
{
}

NewPackDetails::NewPackDetails (bool isExtended, const SessionState& state, PackLoader loader)
    : extended (isExtended), loadPack (std::move (loader)), gridPreview (std::make_unique<GridPreview>())
{
    // Added first, so it lies behind the size row and the buttons, whose bounds can overlap it.
    addAndMakeVisible (*gridPreview);

    // One click opens the editor, and losing the focus keeps the typed text instead of discarding
    // it.
    nameLabel.setEditable (true, false, false);
    nameLabel.setFont (juce::Font (40.0f));
    nameLabel.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    nameLabel.setWantsKeyboardFocus (true);
    nameLabel.addListener (this);
    addAndMakeVisible (nameLabel);

    addCaption (sizeCaption, "Size: ");
    addCaption (timesCaption, "X");
    timesCaption.setJustificationType (juce::Justification::centred);
    for (auto* box : { &columnsList, &rowsList })
    {
        styleEditorList (*box);
        box->addListener (this);
        addAndMakeVisible (*box);
    }

    bpmLabel.setEditable (true, false, false);
    bpmLabel.setColour (juce::Label::textColourId, newPackValueColour);
    bpmLabel.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    bpmLabel.addListener (this);
    addAndMakeVisible (bpmLabel);
    addCaption (bpmCaption, "BPM: ");

    addCaption (keyCaption, "Key: ");
    addCaption (quantiseCaption, "Quantize: ");
    for (auto* box : { &keyList, &quantiseList })
    {
        styleEditorList (*box);
        box->addListener (this);
        addAndMakeVisible (*box);
    }
    // The same condition guards the filling of this list and the reading of it in writePack.
    // Without a drumming grid the list has no parent and the pack gets a drum quantize of 0.0.
    if (hasDrummingGrid())
    {
        addCaption (drumQuantiseCaption, "Drum quantize: ");
        styleEditorList (drumQuantiseList);
        drumQuantiseList.addListener (this);
        addAndMakeVisible (drumQuantiseList);
    }

    // These start hidden and are made visible only in the extended form. Hidden or not, writePack
    // reads them, so their contents count in both forms.
    for (size_t i = 0; i < fields.size(); ++i)
    {
        captions[i].setText (TRANS (fieldCaptions[i]), juce::dontSendNotification);
        styleEditorField (fields[i]);
        addChildComponent (captions[i]);
        addChildComponent (fields[i]);
    }
    userPackCaption.setText (TRANS ("User pack"), juce::dontSendNotification);
    addChildComponent (userPackCaption);
    addChildComponent (userPackToggle);
    userPackToggle.addListener (this);
    if (extended)
    {
        for (size_t i = 0; i < fields.size(); ++i)
        {
            captions[i].setVisible (true);
            fields[i].setVisible (true);
        }
        userPackCaption.setVisible (true);
        userPackToggle.setVisible (true);
    }

    okButton.setButtonText (TRANS ("Ok"));
    cancelButton.setButtonText (TRANS ("Cancel"));
    for (auto* button : { &okButton, &cancelButton })
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    fillInitialValues (state);
    // Setting the size runs resized, so the children are laid out once all of them have been
    // added.
    setSize (extended ? 1000 : 700, 480);
    // A dialog shows its content by showing itself, which the content is not told of.
    waitingForFocus = true;
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

// The desktop keeps a plain pointer to its focus listeners, so a form destroyed while still
// waiting must take itself off the list.
NewPackDetails::~NewPackDetails()
{
    stopWaitingForFocus();
}

void NewPackDetails::addCaption (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    addAndMakeVisible (label);
}

samples::Database* NewPackDetails::getDatabase() const
{
    return samples::Collection::getInstance().getDatabase();
}

bool NewPackDetails::hasDrummingGrid() const
{
    auto* db = getDatabase();
    return db != nullptr && db->getEdition().drummingGrid;
}

void NewPackDetails::fillInitialValues (const SessionState& state)
{
    auto* db = getDatabase();
    const auto name = db != nullptr ? db->makeUniqueName ("samplePacks", newPackName) : juce::String (newPackName);
    nameLabel.setText (name, juce::dontSendNotification);

    // Each zero is replaced on its own: 0 columns with 5 rows gives an 8 by 5 grid.
    const auto columns = state.columns == 0 ? 8 : state.columns;
    const auto rows = state.rows == 0 ? 8 : state.rows;
    const auto maximum = PackEditorLists::getMaximumGridSize (db != nullptr && db->getEdition().video);
    fillSizeList (columnsList, maximum, columns);
    fillSizeList (rowsList, maximum, rows);
    // The lists were set without notification, so comboBoxChanged has not run and the preview has
    // to be told here.
    gridPreview->setGridSize (columns, rows);

    bpmLabel.setText (PackEditorLists::formatBpm (state.bpm == 0.0 ? 120.0 : state.bpm), juce::dontSendNotification);

    PackEditorLists::fillKeyList (keyList);
    PackEditorLists::selectKey (keyList, state.keyId);
    PackEditorLists::fillQuantiseList (quantiseList);
    PackEditorLists::selectQuantise (quantiseList, state.quantise);
    if (hasDrummingGrid())
    {
        PackEditorLists::fillDrumQuantiseList (drumQuantiseList);
        PackEditorLists::selectQuantise (drumQuantiseList, state.drumQuantise);
    }

    // Filled in both forms, shown only in the extended one: a pack made here is a user
    // pack with a product id of its own, whichever form made it. The author is what the
    // user types, never a name taken from the system.
    if (db != nullptr)
        fields[productIdField].setText (makeUserProductId (*db, name, Session::userProductIdPrefix),
                                        juce::dontSendNotification);
    fields[versionField].setText ("1", juce::dontSendNotification);
    userPackToggle.setToggleState (true, juce::dontSendNotification);
}

//==============================================================================
int64_t NewPackDetails::writePack()
{
    auto* db = getDatabase();
    if (db == nullptr)
        return -1;
    auto& collection = samples::Collection::getInstance();
    samples::Database::Transaction transaction (*db);
    if (! transaction.isOpen())
        return -1;

    const auto columns = columnsList.getSelectedId();
    const auto rows = rowsList.getSelectedId();
    // Made unique again at the time of writing, because the library may have changed since the
    // label was filled or edited. The stored name can therefore differ from the one shown.
    const auto name = db->makeUniqueName ("samplePacks", nameLabel.getText());
    const auto authorId = collection.getAuthorId (fields[authorField].getText());
    const auto keyId = PackEditorLists::getSelectedKeyId (keyList);
    // An empty name, or an author or key without a valid id, ends the attempt before the pack row
    // is inserted.
    if (name.isEmpty() || authorId < 0 || keyId < 0)
        return -1;

    // JUCE reads leading digits and ignores what follows, so a version of "2b" is stored as 2 and
    // one of "x" as 0. The BPM text is parsed in the same lenient way.
    const auto packId = db->insertOrFail (
        "samplePacks",
        { { "name", name },
          { "bpm", bpmLabel.getText().getDoubleValue() },
          { "keyId", PackSessionRows::id64 (keyId) },
          { "quantize", PackEditorLists::getSelectedQuantise (quantiseList) },
          { "drumQuantize", hasDrummingGrid() ? PackEditorLists::getSelectedQuantise (drumQuantiseList) : 0.0 },
          { "authorId", PackSessionRows::id64 (authorId) },
          { "copyright", fields[copyrightField].getText() },
          { "aboutUrl", fields[aboutUrlField].getText() },
          { "authorUrl", fields[authorUrlField].getText() },
          { "videoPreviewUrl", fields[videoPreviewUrlField].getText() },
          { "audioPreviewUrl", fields[audioPreviewUrlField].getText() },
          { "version", fields[versionField].getText().getIntValue() },
          { "isUser", userPackToggle.getToggleState() ? 1 : 0 },
          { "productId", fields[productIdField].getText() } });
    if (packId < 0)
        return -1;
    if (PackSessionRows::addSession (*db, packId, columns, rows, true, hasDrummingGrid()) < 0)
        return -1;
    // A failed commit also gives -1, so the caller does not load a pack that was not stored.
    return transaction.commit() ? packId : -1;
}

void NewPackDetails::reportProblem()
{
    const auto message = TRANS (problemText);
    if (onProblem)
        onProblem (message);
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS (problemTitle), message);
}

void NewPackDetails::closeDialog()
{
    // Closes by the dialog window's own handling of the Escape key. When the form sits in no
    // dialog window, nothing happens.
    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->escapeKeyPressed();
}

//==============================================================================
void NewPackDetails::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The plain form at width 700 gives a = 660, c = 330, d = 310, e = f = 155 and g = 51. The
    // left column then spans 20 to 330 and the preview 370 to 680, with a margin of 20 at each
    // edge.
    const auto a = extended ? w - 390 : w - 40;
    const auto c = (int) std::lround (a / 2.0);
    const auto d = a - c - 20;
    const auto e = (int) std::lround (d / 2.0);
    const auto f = d - e;
    const auto g = f / 3;

    gridPreview->setBounds (a - c + 40, 20, c - 20, h - 40);
    nameLabel.setBounds (20, 20, d, 40);

    auto x = a - c + 40;
    // This row shares the top of the preview's bounds. At 700 by 480 the preview is 310 by 440, so
    // centred cells, at most 310 high, leave about 65 pixels free above for this row and below for
    // the buttons.
    sizeCaption.setBounds (x, 20, e, 40);
    x += e;
    for (auto* part : std::initializer_list<juce::Component*> { &columnsList, &timesCaption, &rowsList })
    {
        part->setBounds (x, 20, g, 40);
        x += g;
    }

    bpmCaption.setBounds (20, 60, e, 40);
    bpmLabel.setBounds (e + 40, 60, f, 40);
    keyCaption.setBounds (20, 100, e, 40);
    keyList.setBounds (e + 40, 102, f, 36);
    quantiseCaption.setBounds (20, 140, e, 40);
    quantiseList.setBounds (e + 40, 142, f, 36);
    drumQuantiseCaption.setBounds (20, 180, e, 40);
    drumQuantiseList.setBounds (e + 40, 182, f, 36);

    // At width 1000, a is 610, so x0 = 670, r = 330 and t = 132; the fields run from 822 to 980.
    // In the plain form x0 lies beyond the right edge, which does not show because these children
    // are hidden there.
    const auto x0 = a + 60;
    const auto r = w - x0;
    const auto t = 2 * (r / 5);
    userPackCaption.setBounds (x0, 20, t, 40);
    userPackToggle.setBounds (x0 + t + 20, 22, r - t - 40, 36);
    for (size_t i = 0; i < fields.size(); ++i)
    {
        captions[i].setBounds (x0, 60 + 40 * (int) i, t, 40);
        fields[i].setBounds (x0 + t + 20, 62 + 40 * (int) i, r - t - 40, 36);
    }

    okButton.setBounds (w - 340, h - 60, 150, 40);
    cancelButton.setBounds (w - 170, h - 60, 150, 40);
}

void NewPackDetails::visibilityChanged()
{
    // Being visible is not enough: isShowing also needs the parents visible and a window on the
    // desktop, without which the focus cannot be taken.
    if (! isShowing())
        return;
    nameLabel.grabKeyboardFocus();
    // A grab can fail while the window is not ready for it, so the wait ends here only if the
    // label really has the focus.
    if (nameLabel.hasKeyboardFocus (false))
        stopWaitingForFocus();
}

void NewPackDetails::globalFocusChanged (juce::Component* focusedComponent)
{
    if (focusedComponent == nullptr || ! isShowing())
        return;
    // Focus in an unrelated window leaves the wait running. Focus on the form, one of its children
    // or a parent such as the dialog window ends it.
    if (focusedComponent != this && ! isParentOf (focusedComponent) && ! focusedComponent->isParentOf (this))
        return;
    // Stops listening before the grab, so that the focus change caused by the grab is not handled
    // here again.
    stopWaitingForFocus();
    // Focus that already reached one of the editor's children (a click) stays there.
    if (! isParentOf (focusedComponent))
        nameLabel.grabKeyboardFocus();
}

void NewPackDetails::stopWaitingForFocus()
{
    // The flag makes repeated calls harmless: the destructor can call this after the focus has
    // already arrived.
    if (waitingForFocus)
        juce::Desktop::getInstance().removeFocusChangeListener (this);
    waitingForFocus = false;
}

void NewPackDetails::labelTextChanged (juce::Label* label)
{
    if (label != &nameLabel)
        return;
    // Set without notification, since a notified change would call this method again. The product
    // id field keeps its text when the name changes.
    if (auto* db = getDatabase())
        nameLabel.setText (db->makeUniqueName ("samplePacks", nameLabel.getText()), juce::dontSendNotification);
}

void NewPackDetails::editorShown (juce::Label* label, juce::TextEditor& editor)
{
    // A label creates a new text editor for each edit, so the filter is given the editor every
    // time one opens.
    if (label == &bpmLabel)
        bpmFilter.editorShown (editor);
}

void NewPackDetails::editorHidden (juce::Label* label, juce::TextEditor& editor)
{
    if (label == &bpmLabel)
        bpmFilter.editorHidden (editor);
}

void NewPackDetails::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        const auto packId = writePack();
        // The form stays open after a failure, so the user can change an entry and press Ok again.
        if (packId < 0)
        {
            reportProblem();
            return;
        }
        // The loader is called only after the commit, so the pack it is asked for is already in
        // the database.
        if (loadPack)
            loadPack (packId);
        closeDialog();
    }
    else if (button == &cancelButton)
    {
        closeDialog();
    }
}

void NewPackDetails::comboBoxChanged (juce::ComboBox* box)
{
    // The selected id is the size itself. The key and quantize lists report here too but need no
    // action, as writePack reads them on Ok.
    if (box == &columnsList)
        gridPreview->setColumns (columnsList.getSelectedId());
    else if (box == &rowsList)
        gridPreview->setRows (rowsList.getSelectedId());
}
} // namespace quelbrane_engine
