// The built-in page's recordings pane (the side area's REC tab) on a real window of 1280×800:
// its controls show inside the side panel, a recording of the database is a row with its
// name, date and length, and the buttons act on the row clicked: play it in the preview pad,
// stop the preview, show its file, open its "Record" dialog, and delete it once the page's
// question is answered.

#include "shell/tests/EditorTestSupport.h"

#include "database/browser/ColumnBrowserComponent.h"
#include "database/browser/ViewListBoxComponent.h"
#include "database/core/Collection.h"
#include "database/rows/SessionRecording.h"
#include "engine/pads/PadFileActions.h"
#include "engine/pads/PreviewPad.h"
#include "engine/session/Session.h"
#include "online/record/RecordDetails.h"
#include "shell/SkinDialogs.h"
#include "skin/core/LayoutComponent.h"
#include "skin/scripting/ScriptFunctions.h"
#include "skin/scripting/ScriptingSetUp.h"
#include "skin/widgets/StylableFileIconComponent.h"
#include "ui_kit/windows/Window.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace recordings_pane_testing
{
namespace
{
using quelbrane_program::SkinDialogs;

// The element ids the first test looks up; each must show inside the side panel.
const char* const paneIds[] = { "recordings-list",   "recordings-selected", "recordings-play",        "recordings-stop",
                                "recordings-reveal", "recordings-details",  "recordings-delete",      "recordings-previewName",
                                "recordings-progress" };

// Sends a raw event through the window's peer, so the usual hit testing decides which component
// gets it. A component covered by another would therefore not receive its click.
void mouse (juce::Component& target, juce::Point<int> local, bool down)
{
    auto* peer = target.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto at = peer->getComponent().getLocalPoint (&target, local).toFloat();
    // The library tells press from release by the buttons held: the left button for a press, none
    // for a release. A click needs both, in that order.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                            down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}

/** The left button pressed and released at the middle of `target`, through its window's
    peer as the display sends it. */
void click (juce::Component& target)
{
    const auto centre = target.getLocalBounds().getCentre();
    mouse (target, centre, true);
    mouse (target, centre, false);
}

/** A second of a quiet sine, as a recording's file. */
bool writeWav (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // An output stream on an existing file appends to it, so an old file has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream once it has been made, so the pointer gives it up only after the
    // null check; on failure it still frees the stream itself.
    stream.release();
    // 44100 samples at 44100 Hz make one second, in two channels of 16 bits.
    juce::AudioBuffer<float> buffer (2, 44100);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 0.2f * std::sin (juce::MathConstants<float>::twoPi * 440.0f * (float) i / 44100.0f));
    // The result is taken first; the writer is then destroyed on return, which completes the
    // file's header and closes it.
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** Records what the pane asks the desktop to show. */
class RevealedFiles final : public quelbrane_engine::PadFileActions
{
public:
    // Nothing reaches the real desktop; the files are kept in the order of the calls.
    void reveal (const juce::File& file) override { revealed.add (file); }
    void openWithAssociatedProgram (const juce::File& file) override { opened.add (file); }

    juce::Array<juce::File> revealed;
    juce::Array<juce::File> opened;
};

/** The first file icon inside the component, depth first. */
sorvane::StylableFileIconComponent* fileIconIn (juce::Component& component)
{
    // The component itself is tried before its children, so passing an icon returns that icon.
    if (auto* icon = dynamic_cast<sorvane::StylableFileIconComponent*> (&component))
        return icon;
    for (auto* child : component.getChildren())
        if (auto* icon = fileIconIn (*child))
            return icon;
    return nullptr;
}

/** Every text of the component and the components inside it, depth first. */
void collectTexts (juce::Component& component, juce::StringArray& texts)
{
    // A parent's text comes before those of its children, and components that are not layout
    // elements are only passed through.
    if (auto* element = dynamic_cast<sorvane::LayoutComponent*> (&component))
        if (element->getText().isNotEmpty())
            texts.add (element->getText());
    for (auto* child : component.getChildren())
        collectTexts (*child, texts);
}

class RecordingsPane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping leaves SetUp at once and the pointers stay null; TearDown still runs, and so
        // checks what was really opened.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        // As the running program has them: its questions are the page's dialog.
        editor_testing::openScriptedPage (rig, window, content, [] (quelbrane_program::ProgramEditor::Services& s) {
            // The editor's own dialogs are moved into the new object, which puts the page's
            // questions in front of them, and the result takes their place.
            s.dialogs = std::make_unique<SkinDialogs> (SkinDialogs::createPageQuestions(), std::move (s.dialogs));
        });
        // A fatal failure inside openScriptedPage ends only that function, so it has to be checked
        // here before going on with a page that may not exist.
        if (HasFatalFailure())
            return;
        sorvane::ScriptFunctionServices services;
        // The hook is added to the local services before they are moved into place; after the move
        // the local object must not be used.
        SkinDialogs::addScriptHook (services);
        sorvane::setScriptFunctionServices (std::move (services));
        // Session, preview pad and database are borrowed, so the fixture must not delete them.
        session = quelbrane_engine::Session::getInstance();
        ASSERT_NE (session, nullptr);
        preview = dynamic_cast<quelbrane_engine::PreviewPad*> (session->getPreviewPadPart());
        ASSERT_NE (preview, nullptr);
        database = samples::Collection::getInstance().getDatabase();
        ASSERT_NE (database, nullptr);
    }

    void TearDown() override
    {
        // The order counts: the script services go first, then the editor is prepared and
        // destroyed, and scripting is uninstalled only when no page is left to use it. The window
        // leaves the desktop last.
        sorvane::resetScriptFunctionServices();
        if (rig.editor != nullptr)
            rig.editor->prepareToClose();
        rig.editor.reset();
        sorvane::uninstallScripting();
        if (window.isOnDesktop())
            window.removeFromDesktop();
    }

    /** The REC tab clicked, as the performer does. */
    void showRecordings() { editor_testing::showSidePaneByTab ("sideTab-rec", "recordings"); }

    sorvane::LayoutComponent* find (const juce::String& id) const { return editor_testing::findElement (id); }
    sorvane::LayoutComponent& get (const juce::String& id) const { return editor_testing::getElement (id); }

    bool shows (const juce::String& id) const
    {
        auto* c = find (id);
        // True only if the element and all its parents are visible. A missing element counts as
        // not shown, so the pumping loops can wait for one that does not exist yet.
        return c != nullptr && c->isShowing();
    }

    juce::String textOf (const juce::String& id) const
    {
        auto* c = find (id);
        // A missing element reads as empty text, which makes this usable while waiting too.
        return c != nullptr ? c->getText() : juce::String();
    }

    juce::Rectangle<int> boundsOnPage (juce::Component& c) const { return content->getLocalArea (&c, c.getLocalBounds()); }

    /** The recordings list's box of rows (the browser's current column). */
    juce::ListBox* rows() const
    {
        auto* element = find ("recordings-list");
        if (element == nullptr)
            return nullptr;
        // The browser may be the element itself or one of its direct children, so both are tried.
        auto* browser = dynamic_cast<samples::ColumnBrowserComponent*> (static_cast<juce::Component*> (element));
        for (auto* child : element->getChildren())
            if (browser == nullptr)
                browser = dynamic_cast<samples::ColumnBrowserComponent*> (child);
        if (browser == nullptr)
            return nullptr;
        // The current column is looked up on each call, so the list box should be fetched anew
        // rather than kept across page changes.
        auto* listBox = dynamic_cast<samples::ViewListBoxComponent*> (browser->getColumnListBox (browser->getCurrentColumn()));
        return listBox != nullptr ? &listBox->getList() : nullptr;
    }

    int rowCount() const
    {
        auto* list = rows();
        // A missing list gives -1, which keeps it apart from a list that is there but empty.
        return list != nullptr && list->getModel() != nullptr ? list->getModel()->getNumRows() : -1;
    }

    /** The artwork row `row` shows: its file, and whether a picture was made of it. */
    std::pair<juce::String, bool> rowArtwork (int row) const
    {
        if (auto* list = rows())
            if (auto* component = list->getComponentForRowNumber (row))
                if (auto* icon = fileIconIn (*component))
                    return { icon->getFilePath(), icon->getIcon().isValid() };
        // No list, no row on screen or no icon all end here, as an empty path and false.
        return {};
    }

    /** The texts row `row` shows; empty while the row is not on screen. */
    juce::StringArray rowTexts (int row) const
    {
        juce::StringArray texts;
        if (auto* list = rows())
            if (auto* component = list->getComponentForRowNumber (row))
                collectTexts (*component, texts);
        return texts;
    }

    void clickRow (int row)
    {
        auto* list = rows();
        ASSERT_NE (list, nullptr);
        // The position is relative to the list's top left corner and takes scrolling into account.
        // With rows 20 high and nothing above them, row 1 is clicked at a height of 30.
        const auto place = list->getRowPosition (row, true);
        mouse (*list, place.getCentre(), true);
        mouse (*list, place.getCentre(), false);
    }

    /** A recording's row as the session writes one when a recording ends, and its file. */
    std::int64_t addRecording (const juce::String& name, std::int64_t dateSeconds, double durationMs,
                               const juce::String& artworkId = {})
    {
        // The file must exist before the row is written, because the row stores its size and full
        // path. The tests find the file again under the recording's name.
        const auto file = samples::SessionRecording::getRecordingsFolder().getChildFile (name + ".wav");
        EXPECT_TRUE (writeWav (file)) << file.getFullPathName();
        files[name] = file;
        juce::NamedValueSet values;
        values.set ("name", name);
        // Seconds since 1970, while the duration below is in milliseconds and need not match the
        // one second of sound in the file.
        values.set ("dateAdded", (juce::int64) dateSeconds);
        values.set ("bpm", 120.0);
        values.set ("duration", durationMs);
        values.set ("size", (juce::int64) file.getSize());
        values.set ("filePath", file.getFullPathName());
        if (artworkId.isNotEmpty())
            values.set ("artworkId", artworkId);
        // The row goes straight into the database without telling the pane, so the callers wait
        // for the list to pick it up.
        const auto id = database->insertOrFail (samples::SessionRecording::tableName, values);
        EXPECT_GE (id, 0);
        return id;
    }

    /** Adds the recording and waits until the list shows it as row `row`. */
    std::int64_t addShownRecording (const juce::String& name, int row)
    {
        // Each row is dated a day after the one before: row 0 gets 1797000000 and 95000 ms, row 1
        // gets 1797086400 and 96000 ms. The list runs from the oldest, so recordings added in
        // order land in the expected rows.
        const auto id = addRecording (name, 1797000000 + row * 86400, 95000.0 + row * 1000.0);
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return rowTexts (row).contains (name); }))
            << rowTexts (row).joinIntoString ("|");
        return id;
    }

    editor_testing::EditorRig rig;
    kelt::Window window { "Quelbrane", juce::Colours::black, juce::DocumentWindow::allButtons, false };
    juce::Component* content = nullptr;
    quelbrane_engine::Session* session = nullptr;
    quelbrane_engine::PreviewPad* preview = nullptr;
    samples::Database* database = nullptr;
    std::map<juce::String, juce::File> files;
};
} // namespace

TEST_F (RecordingsPane, TheRecTabShowsEveryControlInsideTheSidePanel)
{
    auto* pane = find ("recordings");
    ASSERT_NE (pane, nullptr);
    // The pane is part of the page from the start but hidden, so the click on its tab is what must
    // show it.
    EXPECT_FALSE (pane->isShowing());
    showRecordings();
    const auto panel = boundsOnPage (get ("sidePanel"));
    for (const auto* id : paneIds)
    {
        SCOPED_TRACE (id);
        auto* c = find (id);
        ASSERT_NE (c, nullptr);
        EXPECT_TRUE (c->isShowing());
        const auto bounds = boundsOnPage (*c);
        // The limits are low enough for a thin progress bar, yet they catch an element whose
        // layout collapsed to nothing.
        EXPECT_GE (bounds.getWidth(), 20);
        EXPECT_GE (bounds.getHeight(), 3);
        EXPECT_TRUE (panel.contains (bounds)) << bounds.toString() << " outside " << panel.toString();
    }
    // The buttons are large enough to read and to hit, and the list has room for rows.
    for (const auto* id : { "recordings-play", "recordings-stop", "recordings-reveal", "recordings-details", "recordings-delete" })
        EXPECT_GE (boundsOnPage (get (id)).getHeight(), 16) << id;
    EXPECT_GE (boundsOnPage (get ("recordings-list")).getHeight(), 200);
    EXPECT_FALSE (get ("padEdit-gain").isShowing());
}

TEST_F (RecordingsPane, ARecordingIsARowWithItsNameDateAndLength)
{
    showRecordings();
    // The row numbers used below rely on the list starting out empty.
    ASSERT_EQ (rowCount(), 0);
    // A recording without artwork shows the recordings' own picture; one with artwork its
    // thumbnail.
    const auto artworks = samples::SessionRecording::getRecordingsFolder().getChildFile ("_artworks");
    // The file name is the artwork id followed by "_thumb.png": the id "warm" gives
    // warm_thumb.png, and an empty id gives _thumb.png, the shared picture.
    const auto thumbnail = artworks.getChildFile ("warm_thumb.png");
    {
        juce::Image picture (juce::Image::RGB, 44, 44, true);
        picture.clear (picture.getBounds(), juce::Colours::red);
        // The stream closes at the end of this block, so the picture is complete on disk before a
        // row refers to it.
        juce::FileOutputStream out (thumbnail);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, out));
    }
    struct Case
    {
        const char* name;
        std::int64_t date;
        double durationMs;
        const char* artworkId;
        juce::File artwork;
    };
    // The second date is 90061 seconds after the first, that is one day, one hour, one minute and
    // one second, so every part of the shown time differs between the two rows.
    const Case cases[] = { { "Friday set", 1797000000, 95000.0, "", artworks.getChildFile ("_thumb.png") },
                           { "Warm-up", 1797090061, 3000.0, "warm", thumbnail } };
    ASSERT_TRUE (cases[0].artwork.existsAsFile()) << "the program's picture for recordings without artwork";
    for (const auto& c : cases)
        addRecording (c.name, c.date, c.durationMs, c.artworkId);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return rowCount() == 2; })) << rowCount();
    // Oldest first.
    for (int row = 0; row < 2; ++row)
    {
        const auto& c = cases[row];
        SCOPED_TRACE (c.name);
        // The database counts seconds and the library milliseconds, hence the factor of 1000. The
        // expected text is made in the local time zone here, so the test passes in any zone.
        const auto date = juce::Time (c.date * 1000).toString (true, true, true, false);
        // The length goes the other way: 95000 ms are divided down to 95 seconds before they are
        // put into words.
        const auto length = juce::RelativeTime::seconds (c.durationMs / 1000.0).getDescription ("0 secs");
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return rowTexts (row).contains (c.name); })) << rowTexts (row).joinIntoString ("|");
        const auto texts = rowTexts (row).joinIntoString ("\n");
        EXPECT_TRUE (texts.contains (date)) << texts << " lacks " << date;
        EXPECT_TRUE (texts.contains (length)) << texts << " lacks " << length;
        // Neither marker may be left in a text the user reads.
        EXPECT_FALSE (texts.contains ("{{")) << texts;
        EXPECT_FALSE (texts.contains ("APP_")) << texts;
        const auto [artwork, drawn] = rowArtwork (row);
        EXPECT_EQ (juce::File (artwork), c.artwork) << artwork;
        // The path alone is not enough; the picture must also have been loaded from it.
        EXPECT_TRUE (drawn) << artwork;
    }
}

TEST_F (RecordingsPane, PlayLoadsTheClickedRecordingInThePreviewPadAndStopEndsIt)
{
    showRecordings();
    addShownRecording ("First take", 0);
    // A name with quotes reaches the pane's script as it is (a pack's name gives it).
    const juce::String quoted ("Ann's \"second\" take");
    addShownRecording (quoted, 1);
    ASSERT_FALSE (preview->hasMedia());

    // Nothing chosen yet: play does nothing.
    click (get ("recordings-play"));
    // Nothing is expected to happen, so there is no event to wait for; a fixed time gives an
    // unwanted load the chance to show.
    quelbrane_testing::pumpFor (200);
    EXPECT_TRUE (preview->getMediaPath().isEmpty()) << preview->getMediaPath();

    clickRow (1);
    // The pane's script learns of the choice through messages, so the selected name is awaited
    // before play is clicked.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return textOf ("recordings-selected") == quoted; }))
        << textOf ("recordings-selected");
    click (get ("recordings-play"));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return preview->getMediaPath() == files[quoted].getFullPathName(); }))
        << preview->getMediaPath();
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return textOf ("recordings-previewName").isNotEmpty(); }))
        << "the preview pad's name is shown";

    clickRow (0);
    // No wait comes between the row and the button this time, yet the recording just clicked must
    // be loaded and not the one chosen before.
    click (get ("recordings-play"));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return preview->getMediaPath() == files["First take"].getFullPathName(); }))
        << preview->getMediaPath();

    // Played once it is loaded; stop is the preview pad's own play control, and holds.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return preview->getFreePlay(); })) << "played once loaded";
    click (get ("recordings-stop"));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! preview->getFreePlay(); }));

    // A stop clicked right after play, while the file may still load, holds as well.
    clickRow (1);
    click (get ("recordings-play"));
    // Both clicks go out without pumping between them, so the stop may arrive before the file has
    // loaded.
    click (get ("recordings-stop"));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return preview->getMediaPath() == files[quoted].getFullPathName(); }));
    // The path can show up before loading has finished. Waiting on gives a start that ignored the
    // stop time to appear.
    quelbrane_testing::pumpFor (300);
    EXPECT_FALSE (preview->getFreePlay());
}

TEST_F (RecordingsPane, ShowFileRevealsTheClickedRecordingsFile)
{
    // Declared before the object that installs it, so it is destroyed after the installation has
    // been undone.
    RevealedFiles desktop;
    const quelbrane_engine::ScopedPadFileActions installed (desktop);
    showRecordings();
    addShownRecording ("First take", 0);
    addShownRecording ("Second take", 1);
    clickRow (1);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return textOf ("recordings-selected") == "Second take"; }));
    click (get ("recordings-reveal"));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! desktop.revealed.isEmpty(); }));
    // Comparing whole arrays also shows that the file was revealed just once and that the first
    // recording was not.
    EXPECT_EQ (desktop.revealed, juce::Array<juce::File> (files["Second take"]));
    EXPECT_TRUE (desktop.opened.isEmpty());
}

TEST_F (RecordingsPane, DetailsOpensTheRecordDialogOfTheClickedRecording)
{
    const auto recordDialog = []() -> juce::DialogWindow*
    {
        // Title and content are both checked, so another window called "Record" would not be taken
        // for the dialog. Null means it is not open.
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (dialog->getName() == "Record" && dynamic_cast<quelbrane_engine::RecordDetails*> (dialog->getContentComponent()) != nullptr)
                    return dialog;
        return nullptr;
    };
    showRecordings();
    addShownRecording ("First take", 0);
    const auto secondId = addShownRecording ("Second take", 1);
    click (get ("recordings-details"));
    // A fixed wait again, since the button must do nothing while no row is chosen.
    quelbrane_testing::pumpFor (300);
    EXPECT_EQ (recordDialog(), nullptr) << "no recording chosen yet";

    clickRow (1);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return textOf ("recordings-selected") == "Second take"; }));
    click (get ("recordings-details"));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return recordDialog() != nullptr; }));
    auto* dialog = recordDialog();
    auto* details = dynamic_cast<quelbrane_engine::RecordDetails*> (dialog->getContentComponent());
    ASSERT_NE (details->getRecording(), nullptr);
    // The id ties the dialog to the clicked row more firmly than the name, which two recordings
    // could share.
    EXPECT_EQ (details->getRecording()->getId(), secondId);
    EXPECT_EQ (details->getNameLabel().getText(), "Second take");
    EXPECT_TRUE (dialog->isShowing());
    // The dialog and its panel go before TearDown takes the editor and session apart; the details
    // pointer ends here too.
    delete dialog;
    quelbrane_testing::pumpFor (100);
}

TEST_F (RecordingsPane, DeleteAsksOnThePageAndTheFirstButtonRemovesTheRowAndItsFile)
{
    showRecordings();
    const auto keptId = addShownRecording ("Keeper", 0);
    const auto goneId = addShownRecording ("Outtake", 1);
    ASSERT_TRUE (files["Outtake"].existsAsFile());

    // The second button cancels: everything stays.
    clickRow (1);
    // The question names the selected recording, so the choice has to arrive before delete is
    // clicked.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return textOf ("recordings-selected") == "Outtake"; }));
    click (get ("recordings-delete"));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return shows ("dialog-button-2"); })) << "the page's question";
    EXPECT_TRUE (textOf ("dialog-text").contains ("Outtake")) << textOf ("dialog-text");
    click (get ("dialog-button-2"));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! shows ("dialogLayer"); }));
    // The extra time lets a deletion that ignored the cancel come to light before the row is
    // looked up.
    quelbrane_testing::pumpFor (200);
    EXPECT_NE (database->getRecordingItem (goneId), nullptr);
    EXPECT_EQ (rowCount(), 2);

    // The row is not clicked again: cancelling must leave the selection as it was.
    click (get ("recordings-delete"));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return shows ("dialog-button-1"); }));
    EXPECT_EQ (textOf ("dialog-button-1"), "OK");
    click (get ("dialog-button-1"));
    // The database row, the list and the file may go at different moments, so each is awaited
    // separately.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return database->getRecordingItem (goneId) == nullptr; }));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return rowCount() == 1; })) << rowCount();
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! files["Outtake"].exists(); }));
    // The remaining row has to be the right one; a count of 1 alone would also fit if the wrong
    // recording had been removed.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return rowTexts (0).contains ("Keeper"); })) << rowTexts (0).joinIntoString ("|");
    EXPECT_NE (database->getRecordingItem (keptId), nullptr);
    EXPECT_TRUE (files["Keeper"].existsAsFile());
}
} // namespace recordings_pane_testing
