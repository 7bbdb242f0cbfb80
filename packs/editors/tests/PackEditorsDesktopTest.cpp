/*
 * Drives the pack editors in real dialog windows with clicks and key presses, then checks the
 * window state, the database rows and the ids handed to the load callback. A test opens its
 * dialog, waits until the window holds the keyboard focus, and only then acts. Effects that arrive
 * through the message queue are awaited with pumpUntil. The dialog is held in a SafePointer that
 * turns null when the window is deleted, which is how the tests notice closing and how TearDown
 * knows whether one is left.
 */
#include "packs/editors/NewPackDetails.h"
#include "packs/editors/PackDetails.h"
#include "packs/editors/PackDetailsSessionRow.h"
#include "packs/editors/PackEditorDialogs.h"
#include "packs/editors/tests/EditorTestSupport.h"
#include "testing/DesktopWindows.h"

#include <gtest/gtest.h>

namespace
{
using quelbrane_engine::NewPackDetails;
using quelbrane_engine::PackDetails;
using quelbrane_testing::pumpUntil;

/** The editors in their real dialogs on the (virtual) display. */
class PackEditorsDesktopTest : public pack_editor_testing::EditorFixture
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from here, so the base fixture is not set up and the test body is
        // passed over. TearDown still runs, with a null dialog.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        EditorFixture::SetUp();
    }

    void TearDown() override
    {
        // A failed write can leave an alert open over the dialog. It is ended first, and the flush
        // below lets messages posted by the ending be handled before the next test.
        if (auto* alert = findAlert())
            alert->exitModalState (0);
        if (dialog != nullptr)
            delete dialog.getComponent();
        quelbrane_testing::flushPostedMessages();
    }

    NewPackDetails* openNewPackDialog()
    {
        // The callback records each id it is given, so a test can tell one load from none or
        // several.
        auto* editor = new NewPackDetails (false, {}, [this] (int64_t id) { loaded.push_back (id); });
        dialog = quelbrane_engine::launchPackEditorDialog ("New Pack", editor);
        // Null means the window never got the focus; callers assert on it before touching the
        // editor.
        return waitForFocus() ? editor : nullptr;
    }

    /** X maps the window later than JUCE shows it; keys and focus need the X focus. */
    bool waitForFocus()
    {
        // Runs again on each pump, so the focus is asked for repeatedly until the window system
        // grants it. The null check covers a dialog that has gone meanwhile.
        return pumpUntil ([this] {
            auto* peer = dialog != nullptr ? dialog->getPeer() : nullptr;
            if (peer == nullptr || ! dialog->isShowing())
                return false;
            peer->grabFocus();
            return peer->isFocused();
        });
    }

    static juce::AlertWindow* findAlert()
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                return alert;
        return nullptr;
    }

    juce::Component::SafePointer<juce::DialogWindow> dialog;
    std::vector<int64_t> loaded;
};

TEST_F (PackEditorsDesktopTest, ClickingOkWritesThePackAndClosesTheDialog)
{
    auto* editor = openNewPackDialog();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (dialog->getName(), "New Pack");
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_TRUE (dialog->isCurrentlyModal());
    EXPECT_TRUE (pumpUntil ([editor] { return editor->getNameLabel().hasKeyboardFocus (false); }));

    ASSERT_TRUE (quelbrane_testing::clickCentre (editor->getOkButton()));
    // The editor pointer is not used after this, because the window has been deleted.
    ASSERT_TRUE (pumpUntil ([this] { return dialog == nullptr; }));
    ASSERT_EQ (loaded.size(), 1u);
    EXPECT_EQ (count ("samplePacks"), 1);
    EXPECT_EQ (count ("samplePackColumns"), 8);
}

TEST_F (PackEditorsDesktopTest, AFailedWriteShowsAnErrorAndKeepsTheDialog)
{
    // The failure hits the column rows. The zero counts at the end show that rows of the other
    // tables do not stay behind either.
    makeInsertsFail ("samplePackColumns");
    auto* editor = openNewPackDialog();
    ASSERT_NE (editor, nullptr);
    // With no handler set, the test expects the problem to appear in an alert window.
    editor->onProblem = nullptr;

    ASSERT_TRUE (quelbrane_testing::clickCentre (editor->getOkButton()));
    ASSERT_TRUE (pumpUntil ([] { return findAlert() != nullptr && findAlert()->isShowing(); }));
    EXPECT_EQ (findAlert()->getName(), NewPackDetails::problemTitle);
    EXPECT_NE (dialog, nullptr);
    EXPECT_TRUE (loaded.empty());
    for (auto* table : { "samplePacks", "sampleSessions", "samplePackColumns", "sampleGrids" })
        EXPECT_EQ (count (table), 0) << table;
}

TEST_F (PackEditorsDesktopTest, EscapeClosesTheDialogAndWritesNothing)
{
    auto* editor = openNewPackDialog();
    ASSERT_NE (editor, nullptr);
    // The key enters at the window's peer, as a native key press would, and finds its way to the
    // focused component.
    ASSERT_TRUE (dialog->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (pumpUntil ([this] { return dialog == nullptr; }));
    EXPECT_TRUE (loaded.empty());
    EXPECT_EQ (count ("samplePacks"), 0);
}

TEST_F (PackEditorsDesktopTest, ClickingASessionRowMakesItTheDefault)
{
    const auto packId = addPack ("Urban");
    addSession (packId, 4, 4, true);
    addSession (packId, 8, 8);
    dialog = quelbrane_engine::launchPackDetailsDialog (false, juce::String (packId));
    ASSERT_TRUE (waitForFocus());
    auto* editor = dynamic_cast<PackDetails*> (dialog->getContentComponent());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (dialog->getName(), "Pack");

    // Rows count from 0, so this is the second session. A list box has components only for rows on
    // view, hence the null check.
    auto* row = dynamic_cast<quelbrane_engine::PackDetailsSessionRow*> (editor->getSessionList().getComponentForRowNumber (1));
    ASSERT_NE (row, nullptr);
    ASSERT_TRUE (quelbrane_testing::clickCentre (*row));
    // Ordered by id, the first session has lost the flag and the second has gained it.
    EXPECT_EQ (query ("SELECT isDefault FROM sampleSessions ORDER BY id"), juce::StringArray ("0", "1"));

    // The artwork well is drawn black where the pack has no picture.
    const auto image = dialog->createComponentSnapshot (dialog->getLocalArea (editor, editor->getArtwork().getBounds()), false);
    // The snapshot covers just the artwork's area, converted to dialog coordinates, so (70, 70)
    // counts from the artwork's corner.
    EXPECT_EQ (image.getPixelAt (70, 70), juce::Colours::black);
}

TEST_F (PackEditorsDesktopTest, TypingIntoTheBpmFieldKeepsDigitsAndPoints)
{
    auto* editor = openNewPackDialog();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (quelbrane_testing::clickCentre (editor->getBpmLabel()));
    ASSERT_TRUE (pumpUntil ([editor] { return editor->getBpmTextEditor() != nullptr; }));
    // The label deletes its editor when it closes it.
    juce::Component::SafePointer<juce::TextEditor> field (editor->getBpmTextEditor());
    ASSERT_TRUE (pumpUntil ([field] { return field != nullptr && field->hasKeyboardFocus (false); }));
    // The first key typed replaces the old tempo instead of adding to it.
    field->selectAll();
    // 1, 2 and 5 are kept, the letter is dropped and the comma becomes a point, which gives 12.5.
    for (const auto character : juce::String ("1a2,5"))
    {
        ASSERT_TRUE (dialog->getPeer()->handleKeyPress (juce::KeyPress ((int) character, juce::ModifierKeys(), character)))
            << juce::String::charToString (character);
        ASSERT_NE (field, nullptr);
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    }
    EXPECT_EQ (field->getText(), "12.5");
    // Return closes the field, and the label must then show the typed text.
    ASSERT_TRUE (dialog->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (pumpUntil ([editor] { return editor->getBpmTextEditor() == nullptr; }));
    EXPECT_EQ (editor->getBpmLabel().getText(), "12.5");
}
} // namespace
