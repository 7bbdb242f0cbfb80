// The built-in page's notices and dialogs on a real window of 1280×800: a notice of the
// program fills a notice at the bottom right, a question of the program is the page's dialog
// whose button answers once, and a text file named like a sound, dropped on a pad, is a notice
// with the load error's text while the pad stays as it was.

#include "shell/tests/EditorTestSupport.h"

#include "engine/pads/Pad.h"
#include "engine/session/RecorderControllable.h"
#include "engine/session/Session.h"
#include "shell/PadFileDrop.h"
#include "shell/SkinDialogs.h"
#include "shell/SkinNotices.h"
#include "skin/core/LayoutComponent.h"
#include "skin/scripting/GuiActionManager.h"
#include "skin/scripting/ScriptFunctions.h"
#include "skin/scripting/ScriptingSetUp.h"
#include "ui_kit/windows/Window.h"

namespace skin_notices_desktop_test
{
namespace
{
using quelbrane_program::SkinDialogs;
using quelbrane_program::SkinNotices;

// Sends the event through the window's peer, as the desktop would, so the page itself finds the
// component under the pointer; anything lying over the target would get the event instead.
void mouse (juce::Component& target, bool down)
{
    // Null while the target isn't in a window on the desktop. The assertion then leaves only this
    // function, and the calling test goes on.
    auto* peer = target.getPeer();
    ASSERT_NE (peer, nullptr);
    // The peer expects positions in its own component's coordinates, so the target's centre is
    // converted.
    const auto at = peer->getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                            down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}

void click (juce::Component& target)
{
    // Press and release at the same spot; the second event carries no button, which is what ends
    // the click.
    mouse (target, true);
    mouse (target, false);
}

// Puts the program's notices and dialogs on the real page and connects them to its scripts. Tests
// post or ask on the program's side and then read the page's elements, pumping messages in
// between.
class SkinNoticesOnThePage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        editor_testing::openScriptedPage (rig, window, content);
        if (HasFatalFailure())
            return;
        // As the program object does once the page is set up.
        notices = std::make_unique<SkinNotices> (SkinNotices::createPageOutlet(), &sorvane::LayoutManager::getInstance());
        dialogs = std::make_unique<SkinDialogs> (SkinDialogs::createPageQuestions(), std::make_unique<editor_testing::ScriptedDialogs>());
        // The three hooks are gathered in one object and handed over in a single call, so the
        // scripts get them all at once.
        sorvane::ScriptFunctionServices services;
        quelbrane_program::pad_file_drop::addScriptHook (services);
        SkinNotices::addScriptHook (services);
        SkinDialogs::addScriptHook (services);
        sorvane::setScriptFunctionServices (std::move (services));
    }

    void TearDown() override
    {
        // Script functions go first, so no script can call into the dialogs and notices while they
        // are destroyed. The editor and the scripting follow, and the window leaves the desktop
        // last.
        sorvane::resetScriptFunctionServices();
        dialogs.reset();
        notices.reset();
        // Null when SetUp was skipped: TearDown runs all the same.
        if (rig.editor != nullptr)
            rig.editor->prepareToClose();
        rig.editor.reset();
        sorvane::uninstallScripting();
        if (window.isOnDesktop())
            window.removeFromDesktop();
    }

    sorvane::LayoutComponent* find (const juce::String& id) const
    {
        // Casting null gives null, so an unknown id and a component of another kind both come back
        // as null.
        return dynamic_cast<sorvane::LayoutComponent*> (sorvane::LayoutManager::getInstance().getComponent (id, false));
    }

    // A missing element counts as not shown, so this can be polled before the page has made it.
    bool shows (const juce::String& id) const
    {
        auto* c = find (id);
        return c != nullptr && c->isShowing();
    }

    juce::String textOf (const juce::String& id) const
    {
        // A missing element gives an empty text, so a comparison fails with a message instead of
        // ending the run.
        auto* c = find (id);
        return c != nullptr ? c->getText() : juce::String();
    }

    juce::Rectangle<int> boundsOnPage (const juce::String& id) const
    {
        auto* c = find (id);
        // In the page's coordinates, so elements with different parents can be compared; empty for
        // a missing element.
        return c != nullptr ? content->getLocalArea (c, c->getLocalBounds()) : juce::Rectangle<int>();
    }

    editor_testing::EditorRig rig;
    kelt::Window window { "Quelbrane", juce::Colours::black, juce::DocumentWindow::allButtons, false };
    juce::Component* content = nullptr;
    std::unique_ptr<SkinNotices> notices;
    std::unique_ptr<SkinDialogs> dialogs;
};
} // namespace

TEST_F (SkinNoticesOnThePage, AProgramNoticeFillsANoticeAtTheBottomRightUntilClosed)
{
    // Nothing may be shown before the post, or the wait below would prove nothing.
    EXPECT_FALSE (shows ("notice-1"));
    SkinNotices::post (SkinNotices::Kind::error, "Quelbrane", "Couldn't open an output device!\nCheck your audio settings");
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return shows ("notice-1"); })) << "the notice is shown";
    EXPECT_EQ ("Quelbrane", textOf ("notice-1-title"));
    EXPECT_EQ ("Couldn't open an output device!\nCheck your audio settings", textOf ("notice-1-text"));
    EXPECT_FALSE (shows ("notice-2"));
    const auto area = boundsOnPage ("notice-1");
    // 640 and 400 are half the page's 1280 by 800, so the notice starts in the bottom right
    // quarter, and the two checks after these keep it on the page.
    EXPECT_GT (area.getX(), 640) << area.toString();
    EXPECT_GT (area.getY(), 400) << area.toString();
    EXPECT_LE (area.getRight(), 1280) << area.toString();
    EXPECT_LE (area.getBottom(), 800) << area.toString();
    // Drawn with the error's bar along its left edge.
    const auto shot = content->createComponentSnapshot (area, true, 1.0f);
    // Read 8 in from the left at half height. The alpha is set to 255 on the pixel so that only
    // the colour itself is compared.
    EXPECT_EQ (shot.getPixelAt (8, area.getHeight() / 2).withAlpha ((juce::uint8) 255), juce::Colour (0xffff4d5e));
    // The middle must differ, or a notice filled entirely with the error's colour would pass as a
    // bar.
    EXPECT_NE (shot.getPixelAt (area.getWidth() / 2, area.getHeight() / 2).withAlpha ((juce::uint8) 255), juce::Colour (0xffff4d5e));

    // A second notice takes the bottom slot; the first moves up.
    SkinNotices::post (SkinNotices::Kind::warning, "Sample library", "It is read-only");
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return shows ("notice-2"); }));
    EXPECT_EQ ("Sample library", textOf ("notice-1-title"));
    EXPECT_EQ ("Quelbrane", textOf ("notice-2-title"));
    // Less than the top edge plus 1 means at most the top edge: the two may touch but not overlap.
    EXPECT_LT (boundsOnPage ("notice-2").getBottom(), boundsOnPage ("notice-1").getY() + 1);

    auto* close = find ("notice-1-close");
    ASSERT_NE (close, nullptr);
    click (*close);
    // Slots are filled from the bottom, so closing slot 1 empties slot 2 and moves its notice
    // down. That is why the older title is expected in slot 1 again.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! shows ("notice-2"); }));
    EXPECT_EQ ("Quelbrane", textOf ("notice-1-title")) << "the closed one went, the other stays";
}

TEST_F (SkinNoticesOnThePage, AProgramQuestionIsTheDialogAndItsButtonAnswersOnce)
{
    EXPECT_FALSE (shows ("dialogLayer"));
    // Collects each answer instead of keeping the last, so a second one would be seen.
    juce::Array<int> answers;
    dialogs->ask ("Delete pack", "Delete \"Warm\" and its sessions?", { "Delete", "Cancel" },
                  [&] (int button) { answers.add (button); });
    // Waits for the label as well as the button, so the texts are read only once the dialog has
    // been filled.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return shows ("dialog-button-2") && textOf ("dialog-button-2") == "Cancel"; }));
    EXPECT_EQ ("Delete pack", textOf ("dialog-title"));
    EXPECT_EQ ("Delete \"Warm\" and its sessions?", textOf ("dialog-text"));
    EXPECT_EQ ("Delete", textOf ("dialog-button-1"));
    EXPECT_FALSE (shows ("dialog-button-3"));
    EXPECT_FALSE (shows ("dialog-edit"));

    auto* cancel = find ("dialog-button-2");
    ASSERT_NE (cancel, nullptr);
    click (*cancel);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! answers.isEmpty(); }));
    // An array holding the single value 1, not one of length 1. Answers count from 0 and the
    // page's buttons from 1, so "dialog-button-2" answers 1.
    EXPECT_EQ (juce::Array<int> (1), answers);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! shows ("dialogLayer"); }));

    // The page cannot answer the same question twice.
    ASSERT_TRUE (sorvane::GuiActionManager::getInstance().runScriptAsync ("dialogAnswer(1); answerProgramQuestion('q1', 1);", "test"));
    // There is no event to wait for when nothing should happen, so messages run for a fixed time
    // and the list must still be the same.
    quelbrane_testing::pumpFor (200);
    EXPECT_EQ (juce::Array<int> (1), answers);
}

TEST_F (SkinNoticesOnThePage, ATextFileNamedLikeASoundDroppedOnAPadIsANoticeAndThePadStays)
{
    quelbrane_testing::TempFolder temp;
    const auto broken = temp.file ("broken.wav");
    // 86 times 12 characters make 1032 characters of plain text: the file is neither empty nor
    // tiny, but no part of it is audio.
    ASSERT_TRUE (broken.replaceWithText (juce::String::repeatedString ("not a sound\n", 86)));
    auto* session = quelbrane_engine::Session::getInstance();
    ASSERT_NE (session, nullptr);
    // Counted from 0 here and from 1 in the page's ids, so (1, 0) is the pad shown as "pad-2-1".
    auto* pad = session->getPad (1, 0);
    ASSERT_NE (pad, nullptr);
    const auto before = pad->getMediaPath();

    auto* target = find ("pad-2-1");
    ASSERT_NE (target, nullptr);
    // The drop as the pad takes it from the desktop.
    const juce::StringArray files (broken.getFullPathName());
    // The pad takes the drag although the content is no sound; the refusal comes only when the
    // file is loaded.
    ASSERT_TRUE (target->isInterestedInFileDrag (files));
    target->filesDropped (files, 5, 5);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return shows ("notice-1"); }, 10000));
    EXPECT_EQ ("Cannot load broken.wav", textOf ("notice-1-title"));
    EXPECT_EQ ("Unknown Format", textOf ("notice-1-text"));
    // Gives a late change to the pad time to arrive before its state is compared.
    quelbrane_testing::pumpFor (200);
    EXPECT_EQ (before, pad->getMediaPath());
    // With the path unchanged this also says that the pad was empty from the start.
    EXPECT_FALSE (pad->hasMedia());
}
TEST_F (SkinNoticesOnThePage, ARecordingThatLostBlocksIsANoticeOfThePage)
{
    auto* session = quelbrane_engine::Session::getInstance();
    ASSERT_NE (session, nullptr);
    // The session hands out a more general type; the cast must succeed to reach the call that ends
    // a recording.
    auto* recorder = dynamic_cast<quelbrane_engine::RecorderControllable*> (session->getRecorderControllable());
    ASSERT_NE (recorder, nullptr);
    // Only the problem is filled in. No audio is recorded: the test calls the recorder's own
    // end-of-recording function with this result.
    vorx::FinishedRecording finished;
    finished.problems.add ("12 samples could not be queued for recording and are missing");
    // As the recorder tells it when the recording ends.
    recorder->recordingFinished (finished);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return shows ("notice-1"); }, 10000));
    // The title is the program's, while the text is the recorder's problem passed on word for
    // word.
    EXPECT_EQ ("Recording", textOf ("notice-1-title"));
    EXPECT_EQ ("12 samples could not be queued for recording and are missing", textOf ("notice-1-text"));
}
} // namespace skin_notices_desktop_test
