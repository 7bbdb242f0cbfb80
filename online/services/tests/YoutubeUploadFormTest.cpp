/*
 * Checks the upload details form as a plain component, without a window or modal loop. The form
 * works directly on the fixture's details and token: editing a field changes the details, and a
 * login on the token makes the form fetch and show the channel. Text changes arrive as posted
 * messages, so a test sets the text, flushes the messages and then reads the details. Values that
 * the form should start with have to be set before `makeForm`.
 */
#include "online/services/YoutubeUploadForm.h"

#include "online/auth/GoogleAuth.h"
#include "online/services/tests/ServicesTestSupport.h"
#include "online/ui/AccentLookAndFeel.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
using quelbrane_testing::flushPostedMessages;
using quelbrane_testing::pumpUntil;

/** A form without a window, on a logged-out token, over details the case sets first. */
class YoutubeForm : public servicetests::ServicesFixture
{
protected:
    void TearDown() override
    {
        // The form goes first, while the details and the token that it works on are still there.
        form.reset();
        ServicesFixture::TearDown();
    }

    YoutubeUploadDetailsForm& makeForm()
    {
        // May be called again within a test: the new form is built from the details as they are
        // then, including what the previous form wrote into them.
        form = std::make_unique<YoutubeUploadDetailsForm> (infos, details, token);
        // Filling the editors posts change messages of their own; flushed here, they cannot mix
        // with the changes that a test makes.
        flushPostedMessages();
        return *form;
    }

    juce::Component* child (const juce::String& name) const
    {
        // Looks through direct children only and gives the first match, or null when there is
        // none.
        for (auto* c : form->getChildren())
            if (c->getName() == name)
                return c;
        return nullptr;
    }

    YoutubeServiceInfos infos { settings };
    GoogleAuthToken token { infos, {} };
    YoutubeUploadDetails details;
    // Declared after the members it refers to, so it is destroyed before them.
    std::unique_ptr<YoutubeUploadDetailsForm> form;
};

TEST_F (YoutubeForm, HoldsItsFieldsWithTheDetailsTexts)
{
    details.title = "Night set";
    details.description = "two\nlines";
    // The empty middle tag must survive the round trip: the list is joined to "live,,set" for the
    // field and split again into the same three pieces.
    details.userTags = { "live", "", "set" };
    auto& f = makeForm();

    EXPECT_EQ (f.getWidth(), 300);
    EXPECT_EQ (f.getHeight(), 600);
    EXPECT_TRUE (f.isKeyboardFocusContainer());
    EXPECT_NE (dynamic_cast<juce::ImageComponent*> (child ("youtubeLogo")), nullptr);
    EXPECT_NE (dynamic_cast<ImageURLComponent*> (child ("userImage")), nullptr);
    EXPECT_NE (dynamic_cast<juce::Label*> (child ("username")), nullptr);
    EXPECT_NE (dynamic_cast<juce::ComboBox*> (child ("privacy")), nullptr);
    for (auto* name : { "Logout", "Ok", "Cancel" })
    {
        auto* button = dynamic_cast<juce::TextButton*> (child (name));
        ASSERT_NE (button, nullptr) << name;
        EXPECT_EQ (button->getButtonText(), juce::String (name));
        EXPECT_EQ (button->getTooltip(), juce::String (name));
    }

    // The expected state of one editor; `text` is what the details set above should show.
    struct YoutubeEditorCase
    {
        const char* name;
        const char* hint;
        const char* text;
        bool multiLine;
    };
    const YoutubeEditorCase editors[] = {
        { "title", "Title", "Night set", false },
        { "tags", "Tags (comma separated)", "live,,set", false },
        { "description", "Description", "two\nlines", true },
    };
    for (auto& e : editors)
    {
        // The cast checks the type too, as null comes back for a missing child and for a child of
        // another kind.
        auto* editor = dynamic_cast<TraversableTextEditor*> (child (e.name));
        ASSERT_NE (editor, nullptr) << e.name;
        EXPECT_EQ (editor->getTextToShowWhenEmpty(), juce::String (e.hint)) << e.name;
        EXPECT_EQ (editor->getText(), juce::String (e.text)) << e.name;
        EXPECT_FLOAT_EQ (editor->getFont().getHeight(), 15.0f) << e.name;
        EXPECT_EQ (editor->isMultiLine(), e.multiLine) << e.name;
    }
    // The initial texts went through the change rules once: the details are unchanged.
    EXPECT_EQ (details.userTags, juce::StringArray ({ "live", "", "set" }));
    EXPECT_EQ (details.title, "Night set");

    auto& privacy = f.getPrivacyBox();
    ASSERT_EQ (privacy.getNumItems(), 3);
    const char* items[] = { "Public", "Unlisted", "Private" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (privacy.getItemText (i), juce::String (items[i]));
        // Item ids start at 1 because a combo box uses id 0 for no selection.
        EXPECT_EQ (privacy.getItemId (i), i + 1);
    }
    // The details came without a status, and the form begins with the first item, Public.
    EXPECT_EQ (privacy.getSelectedId(), 1);
    EXPECT_EQ (details.privacyStatus, "public") << "the first selection is told to the details";

    auto& link = f.getSharingLink();
    EXPECT_EQ (link.getButtonText(), "Enable Facebook and Twitter");
    EXPECT_EQ (link.getURL().toString (true), service.getAddress() + "/account_sharing");
}

TEST_F (YoutubeForm, UsesTheAccentLooks)
{
    auto& f = makeForm();
    // The look-and-feel objects are compared by address: the form, Logout and Cancel share the
    // same one, while Ok alone has the strong accent.
    EXPECT_EQ (&f.getLookAndFeel(), infos.accentLookAndFeel.get());
    EXPECT_EQ (&f.getLogoutButton().getLookAndFeel(), infos.accentLookAndFeel.get());
    EXPECT_EQ (&f.getCancelButton().getLookAndFeel(), infos.accentLookAndFeel.get());
    EXPECT_EQ (&f.getOkButton().getLookAndFeel(), infos.strongAccentLookAndFeel.get());
}

TEST_F (YoutubeForm, LaysOutItsChildren)
{
    auto& f = makeForm();
    // Two sizes tell fixed places from those that follow the window. From 300x600 to 420x700 the
    // title grows from 260 to 380 wide and the description from 190 to 290 high, while the logo
    // stays where it is.
    for (auto size : { juce::Point<int> (300, 600), juce::Point<int> (420, 700) })
    {
        const int w = size.x, h = size.y;
        // `setSize` lays out the children before it returns, so there is nothing to flush.
        f.setSize (w, h);
        const std::pair<const char*, juce::Rectangle<int>> expected[] = {
            { "youtubeLogo", { 60, 30, 180, 104 } },
            { "userImage", { 20, 174, 30, 30 } },
            { "username", { 55, 174, w - 140, 30 } },
            { "Logout", { w - 80, 174, 60, 20 } },
            { "title", { 20, 214, w - 40, 20 } },
            { "tags", { 20, 240, w - 40, 34 } },
            { "description", { 20, 286, w - 40, h - 410 } },
            { "privacy", { 20, h - 112, w - 40, 20 } },
            { "Ok", { 20, h - 42, (w - 60) / 2, 30 } },
            { "Cancel", { (w - 60) / 2 + 40, h - 42, (w - 60) / 2, 30 } },
        };
        for (auto& [name, bounds] : expected)
        {
            auto* c = child (name);
            ASSERT_NE (c, nullptr) << name;
            EXPECT_EQ (c->getBounds(), bounds) << name << " at " << w << "x" << h;
        }
        EXPECT_EQ (f.getSharingLink().getBounds(), juce::Rectangle<int> (20, h - 72, w - 40, 14));
    }
}

TEST_F (YoutubeForm, ThePrivacyBoxSetsTheStatus)
{
    auto& f = makeForm();
    // Public comes last because it is already selected at the start, and choosing the selected
    // item again gives no change notification.
    const std::pair<int, const char*> cases[] = { { 2, "unlisted" }, { 3, "private" }, { 1, "public" } };
    for (auto& [id, status] : cases)
    {
        f.getPrivacyBox().setSelectedId (id, juce::sendNotificationSync);
        EXPECT_EQ (details.privacyStatus, juce::String (status)) << id;
    }
}

// `typed` goes into the field; `userTags` and `shown` are what the details and the field should
// hold afterwards.
struct YoutubeTagsCase
{
    const char* name;
    // The limit covers fixed and user tags together; -1 means no limit.
    int tagLimit;
    juce::StringArray fixedTags;
    const char* typed;
    juce::StringArray userTags;
    const char* shown;
};

TEST_F (YoutubeForm, TheTagsFieldSplitsAtCommasWithinTheLimit)
{
    // With a limit of 3 and one fixed tag there is room for 3 - 1 = 2 user tags, so "a,b,c,d"
    // keeps a and b, and the field is rewritten to "a,b". With a limit of 1 the fixed tag takes
    // the only place and the field is emptied. Pieces are not trimmed: " b" keeps its space.
    const YoutubeTagsCase cases[] = {
        { "no limit", -1, {}, "a, b,,c", { "a", " b", "", "c" }, "a, b,,c" },
        { "empty text gives no tags", -1, {}, "", {}, "" },
        { "fixed tags count against the limit", 3, { "X" }, "a,b,c,d", { "a", "b" }, "a,b" },
        { "within the limit", 3, { "X" }, "a,b", { "a", "b" }, "a,b" },
        { "a limit the fixed tags fill", 1, { "X" }, "a", {}, "" },
    };
    for (auto& c : cases)
    {
        // Limit and fixed tags are set before the form is made. The user tags are left from the
        // previous case, so the form opens with those until the text is replaced.
        details.tagLimit = c.tagLimit;
        details.fixedTags = c.fixedTags;
        auto& f = makeForm();
        f.getTagsEditor().setText (c.typed, true);
        // The details and the shortened text are right only after the posted change message has
        // been handled.
        flushPostedMessages();
        EXPECT_EQ (details.userTags, c.userTags) << c.name;
        EXPECT_EQ (f.getTagsEditor().getText(), juce::String (c.shown)) << c.name;
    }
}

TEST_F (YoutubeForm, TitleAndDescriptionAreStoredAsTyped)
{
    auto& f = makeForm();
    // An empty title is accepted and stored as such; the form puts no default in its place.
    f.getTitleEditor().setText ("", true);
    f.getDescriptionEditor().setText ("first\nsecond", true);
    flushPostedMessages();
    EXPECT_TRUE (details.title.isEmpty());
    EXPECT_EQ (details.description, "first\nsecond");
    f.getTitleEditor().setText ("Named", true);
    flushPostedMessages();
    EXPECT_EQ (details.title, "Named");
}

TEST_F (YoutubeForm, TheLinkOpensTheAccountSharingPage)
{
    auto& f = makeForm();
    f.getSharingLink().triggerClick();
    // The click is posted and not carried out at once, so the test waits for the address to be
    // recorded.
    ASSERT_TRUE (pumpUntil ([this] { return ! opened.empty(); }));
    EXPECT_EQ (opened.back().toString (true), service.getAddress() + "/account_sharing");
}

TEST_F (YoutubeForm, ShowsTheChannelOfTheTokenAndClearsItWithoutOne)
{
    // The answer is put together from two raw strings around the server's address, as that is
    // known only at run time.
    service.setUserJson (R"({"items": [{"id": "UC1", "snippet": {"title": "My channel", "thumbnails": {"default": {"url": ")"
                         + service.getAddress() + R"(/avatar.png"}}}}]})");
    auto& f = makeForm();
    EXPECT_TRUE (f.getUserName().getText().isEmpty());

    // The login happens on the token and not on the form. The name arrives later, after a request
    // to the service, so the test waits for it.
    token.exchangeCode (service.issueCode());
    ASSERT_TRUE (pumpUntil ([&] { return f.getUserName().getText() == "My channel"; }, 10000));
    EXPECT_EQ (f.getUserImage().getURL().toString (true), service.getAddress() + "/avatar.png");

    // Called directly with null, which the form takes as having no account: both the name and the
    // image address are cleared.
    f.authInfoChanged (nullptr);
    EXPECT_TRUE (f.getUserName().getText().isEmpty());
    EXPECT_TRUE (f.getUserImage().getURL().toString (true).isEmpty());
}
} // namespace
} // namespace remote_media
