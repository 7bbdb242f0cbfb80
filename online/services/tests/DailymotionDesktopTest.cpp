/*
 * Tests the Dailymotion upload form alone, then the service from login to finished upload against
 * a local fake server. Modal dialogs block the test body, so a helper posts a callback beforehand
 * that finds the open dialog and works its controls from inside the modal loop. Editor changes and
 * button clicks are delivered as posted messages, which is why the tests pump the queue before
 * they look at the details. The manager fixture installs process-wide state, the plug-in factory
 * and the converter, and takes it down again after each test.
 */
#include "online/services/DailymotionService.h"
#include "online/services/DailymotionUploadForm.h"

#include "online/ServicePlugin.h"
#include "online/auth/LoginForm.h"
#include "online/auth/PendingLogins.h"
#include "online/services/tests/ServicesTestSupport.h"
#include "online/tests/UploadTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
using Reply = quelbrane_testing::LocalHttpServer::Reply;
using Request = quelbrane_testing::LocalHttpServer::Request;

/** Waits from the message loop (posting itself again, a bounded number of times) for a
    modal dialog whose content is a `Content`, then does `act` with it. */
template <typename Content>
void whenModal (std::function<void (Content&)> act, int attemptsLeft = 400)
{
    // Must be called before the blocking call that opens the dialog: the posted callback then runs
    // inside that dialog's own message loop.
    juce::MessageManager::callAsync ([act, attemptsLeft] {
        auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
        auto* content = window != nullptr ? dynamic_cast<Content*> (window->getContentComponent()) : nullptr;
        // Covers no modal component, a modal that is not a dialog window, and a dialog with other
        // content, such as a login form still open when the upload form is awaited.
        if (content == nullptr)
        {
            // Each retry is a new message, so the messages that open the dialog get their turn in
            // between. With the default of 400 the dialog is looked for 401 times, and then `act`
            // is dropped without a call.
            if (attemptsLeft > 0)
                whenModal<Content> (act, attemptsLeft - 1);
            return;
        }
        act (*content);
    });
}

// Details with known texts for the form tests; the privacy is left empty so that a test can see
// the form fill it.
struct DailymotionForm : servicetests::FormFixture<DailymotionServiceInfos, DailymotionAuthToken>
{
    void SetUp() override
    {
        // The base comes first: it belongs to the set-up of the endpoint record and token that the
        // forms are built from.
        FormFixture::SetUp();
        details.title = "Take";
        details.description = "Live";
        details.userTags = { "a", "b" };
    }

    DailymotionUploadDetails details;
};

TEST_F (DailymotionForm, HoldsTheFieldsWithTheirTextsAndLayout)
{
    DailymotionUploadDetailsForm form (*infos, details, *token);
    EXPECT_EQ (form.getWidth(), 300);
    EXPECT_EQ (form.getHeight(), 600);
    EXPECT_EQ (form.title.getText(), "Take");
    EXPECT_EQ (form.tags.getText(), "a,b");
    EXPECT_EQ (form.description.getText(), "Live");
    EXPECT_TRUE (form.description.isMultiLine());
    EXPECT_TRUE (form.description.getReturnKeyStartsNewLine());
    EXPECT_FALSE (form.title.isMultiLine());

    const struct
    {
        juce::TextEditor* editor;
        const char* hint;
    } hints[] = { { &form.title, "Title" }, { &form.tags, "Tags (comma separated)" }, { &form.description, "Description" } };
    for (auto& h : hints)
        EXPECT_EQ (h.editor->getTextToShowWhenEmpty(), juce::String (h.hint));

    // The ids are checked besides the texts because the selection is made by id: 1 is public and 2
    // private.
    EXPECT_EQ (form.privacy.getNumItems(), 2);
    EXPECT_EQ (form.privacy.getItemText (0), "Public");
    EXPECT_EQ (form.privacy.getItemId (0), 1);
    EXPECT_EQ (form.privacy.getItemText (1), "Private");
    EXPECT_EQ (form.privacy.getItemId (1), 2);
    EXPECT_EQ (form.privacy.getSelectedId(), 1);

    // Absolute bounds for the 300 by 600 form. The description ends at 286 + 210 = 496, 12 above
    // the privacy box; "Ok" spans 20 to 140 and "Cancel" 160 to 280, which leaves 20 at either
    // edge.
    const struct
    {
        juce::Component* component;
        const char* name;
        juce::Rectangle<int> bounds;
    } layout[] = {
        { &form.logo, "logo", { 60, 30, 180, 104 } },          { &form.username, "username", { 20, 174, 200, 30 } },
        { &form.logoutButton, "Logout", { 220, 174, 60, 20 } }, { &form.title, "title", { 20, 214, 250, 20 } },
        { &form.tags, "tags", { 20, 240, 250, 34 } },            { &form.description, "description", { 20, 286, 260, 210 } },
        { &form.privacy, "privacy", { 20, 508, 260, 14 } },      { &form.okButton, "Ok", { 20, 542, 120, 30 } },
        { &form.cancelButton, "Cancel", { 160, 542, 120, 30 } },
    };
    for (auto& l : layout)
    {
        EXPECT_EQ (l.component->getName(), juce::String (l.name));
        EXPECT_EQ (l.component->getBounds(), l.bounds) << l.name;
        // Bounds are relative to the parent, so they mean a place in the form only for its direct
        // children.
        EXPECT_EQ (l.component->getParentComponent(), &form) << l.name;
    }
    // The form and its logout button share the accent look, while "Ok" has the strong one.
    EXPECT_EQ (&form.getLookAndFeel(), infos->accentLookAndFeel.get());
    EXPECT_EQ (&form.okButton.getLookAndFeel(), infos->strongAccentLookAndFeel.get());
    EXPECT_EQ (&form.logoutButton.getLookAndFeel(), infos->accentLookAndFeel.get());
}

TEST_F (DailymotionForm, EditsTheDetailsInPlace)
{
    DailymotionUploadDetailsForm form (*infos, details, *token);
    EXPECT_TRUE (details.privacy.isEmpty()) << "the first choice arrives asynchronously";
    quelbrane_testing::flushPostedMessages();
    EXPECT_EQ (details.privacy, "public");

    // A synchronous notification reaches the form within the call, so no pumping is needed before
    // the check.
    form.privacy.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (details.privacy, "private");
    form.privacy.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (details.privacy, "public");

    form.title.setText ("New title", true);
    form.description.setText ("line one\nline two", true);
    quelbrane_testing::flushPostedMessages(); // the editors tell their listeners asynchronously
    EXPECT_EQ (details.title, "New title");
    EXPECT_EQ (details.description, "line one\nline two");

    // Empty pieces between commas are kept as empty tags, a blank inside a tag does not split it,
    // and an empty text gives no tags rather than one empty tag.
    const struct
    {
        const char* typed;
        juce::StringArray tags;
    } cases[] = { { "x,y,z", { "x", "y", "z" } }, { "x,,y", { "x", "", "y" } }, { "", {} }, { "one tag", { "one tag" } } };
    for (auto& c : cases)
    {
        form.tags.setText (c.typed, true);
        quelbrane_testing::flushPostedMessages();
        EXPECT_EQ (details.userTags, c.tags) << c.typed;
        // The editor must still show the typed text: reading the tags may not rewrite it.
        EXPECT_EQ (form.tags.getText(), juce::String (c.typed)) << "no tag limit here";
    }
}

TEST_F (DailymotionForm, TheDialogIsTitledDailymotionAndAnswersEachButton)
{
    // The second "Ok" row has an empty title and still expects 1, so the form closes without
    // asking for one.
    const struct
    {
        const char* button;
        int result;
        bool emptyTitle;
    } cases[] = { { "Ok", 1, false }, { "Ok", 1, true }, { "Cancel", -1, false }, { "Logout", -2, false } };
    for (auto& c : cases)
    {
        details.title = c.emptyTitle ? "" : "Take";
        DailymotionUploadDetailsForm form (*infos, details, *token);
        juce::String seenTitle;
        // Starts as true so that the later check for false also proves that the callback ran and
        // saw the window.
        bool seenResizable = true;
        const juce::String button (c.button);
        // The locals can be captured by reference because `runModal` blocks until the dialog has
        // closed, while they are still alive.
        whenModal<DailymotionUploadDetailsForm> ([&seenTitle, &seenResizable, button] (DailymotionUploadDetailsForm& shown) {
            auto* window = shown.findParentComponentOfClass<juce::DialogWindow>();
            seenTitle = window->getName();
            seenResizable = window->isResizable();
            // `triggerClick` posts the click instead of running it, so the dialog closes after
            // this callback has returned.
            for (auto* b : { &shown.okButton, &shown.cancelButton, &shown.logoutButton })
                if (b->getName() == button)
                    b->triggerClick();
        });
        EXPECT_EQ (form.runModal(), c.result) << c.button;
        EXPECT_EQ (seenTitle, "Dailymotion");
        EXPECT_FALSE (seenResizable);
    }
}

/** The whole path through the manager: the login through the relay's redirect, the form,
    the conversion by a fake converter, and the four requests against the fake. */
struct DailymotionThroughTheManager : servicetests::ServicesFixture
{
    void SetUp() override
    {
        ServicesFixture::SetUp();
        transcode::Manager::getInstance().setConverter (converter);
        // The converted file is to hold the source's bytes, which lets the test compare the
        // uploaded body with the recording it wrote.
        converter->copySource = true;
        service.setUserAuthScheme ("OAuth");
        service.setUserJson (R"({"id": "x2ab", "fullname": "Dee Em"})");

        // The first answer must send the upload back to this same fake server, so its address is
        // built into the JSON at run time.
        const auto address = service.getAddress();
        answers["/file/upload"] = R"({"upload_url": ")" + address + R"(/upload/dm-session-9"})";
        answers["/upload/dm-session-9"] = R"({"url": "https://files.example/f/9"})";
        answers["/videos"] = R"({"id": "x9"})";
        answers["/video/x9"] = R"({"id": "x9", "url": "https://dm.example/video/x9", "thumbnail_url": "https://dm.example/x9.jpg"})";
        // The text is captured by value, so a route's reply does not depend on the map or the loop
        // variable.
        for (auto& [path, answer] : answers)
            service.addRoute (path, [text = answer] (const Request&) { return Reply::status (200, text); });

        // The factory and the enabling setting have to be in place before the instance is created
        // from the settings.
        ServiceManager::setPluginFactory ("DAILYMOTION", makePluginFactory<DailymotionService>());
        settings.set ("DAILYMOTION_ENABLED", "true");
        ServiceManager::createInstance (settings);
    }

    void TearDown() override
    {
        // The services go down first, while the converter and the fake server they may still use
        // exist. The factory, the pending login and the converter are shared by the whole process
        // and would otherwise carry over into the next test.
        shutdownServices();
        ServiceManager::setPluginFactory ("DAILYMOTION", nullptr);
        PendingLogins::getInstance().end ("Dailymotion");
        transcode::Manager::getInstance().setConverter (nullptr);
        ServicesFixture::TearDown();
    }

    std::shared_ptr<testsupport::FakeConverter> converter = std::make_shared<testsupport::FakeConverter>();
    // Path to answer. The keys serve a second time in the test, to pick the upload's requests out
    // of all that the server received.
    std::map<juce::String, juce::String> answers;
};

TEST_F (DailymotionThroughTheManager, LogsInThroughTheRedirectAndUploadsFromTheForm)
{
    auto live = ServiceManager::getInstance().getService ("Dailymotion", true);
    // The cast gives null if the manager returned no service or one of another type, which the
    // next line turns into a clean stop.
    core::Ref<DailymotionService> dailymotion (dynamic_cast<DailymotionService*> (live.get()));
    ASSERT_NE (dailymotion, nullptr);

    // The login form opens the page; the relay's redirect finishes the login.
    whenModal<LoginForm> ([this] (LoginForm&) { ServiceManager::getInstance().handleURL (redirectFor ("dailymotion/")); });
    // Blocks in the login form until the redirect posted above has been handled.
    ASSERT_TRUE (dailymotion->login (true, true));
    ASSERT_EQ (opened.size(), 1u);
    auto& token = *dailymotion->getAuthInfo();
    ASSERT_TRUE (service.isLive (token.getToken (false)));
    // The stored text must equal the live token's state, so a later start reads back the same
    // login.
    EXPECT_EQ (readToken (dailymotionTokenKey), token.saveState());

    // 4 MiB and 3 bytes, 4194307 in all: an odd size, so a transfer in even blocks ends with a
    // short one.
    const auto bytes = servicetests::randomBytes (4 * 1024 * 1024 + 3, 3);
    ASSERT_TRUE (temp.file ("take.wav").replaceWithData (bytes.getData(), bytes.getSize()));
    UploadDetails generic;
    generic.sourceFile = temp.file ("take.wav").getFullPathName();
    generic.uploadFile = temp.file ("take.webm").getFullPathName();
    generic.title = "Set";
    generic.userTags = { "live" };
    generic.fixedTags = { "quelbrane" };

    // The title's change message is posted before the click, so the form has read the new title by
    // the time "Ok" closes it.
    whenModal<DailymotionUploadDetailsForm> ([] (DailymotionUploadDetailsForm& form) {
        form.title.setText ("Sunday set", true);
        form.privacy.setSelectedId (2, juce::sendNotificationSync);
        form.okButton.triggerClick();
    });
    // Returns once the form is accepted and the task is started; the transfer itself goes on in
    // the background.
    const auto started = dailymotion->upload (generic);
    ASSERT_FALSE (started.error) << started.message;
    EXPECT_EQ (dailymotion->getStoredDetails().channel, "music");

    // The message loop has to run while waiting, for at most 20 seconds, and the result is read
    // only after the task has gone.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return dailymotion->getCurrentTask() == nullptr; }, 20000));
    const auto& result = dailymotion->getLastResult();
    ASSERT_FALSE (result.error) << result.message;
    EXPECT_EQ (result.id, "x9");
    EXPECT_EQ (result.links["View"], "https://dm.example/video/x9");
    EXPECT_EQ (result.imageURL, "https://dm.example/x9.jpg");

    // The login's requests reached the same server, so only paths with a prepared answer are kept,
    // in their order of arrival.
    std::vector<Request> uploads;
    for (auto& request : service.getRequests())
        if (answers.count (request.pathOnly()) > 0)
            uploads.push_back (request);
    ASSERT_EQ (uploads.size(), 4u);
    const char* order[] = { "/file/upload", "/upload/dm-session-9", "/videos", "/video/x9" };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (uploads[i].pathOnly(), order[i]);
        // The token goes in the header of all four requests, with the scheme the fake was set to.
        EXPECT_EQ (uploads[i].headers.getValue ("Authorization", {}).trim(), "OAuth " + token.getToken (false)) << order[i];
    }
    const auto& body = uploads[1].bodyBytes;
    // The part's headers are looked for in the first 2048 bytes only, which avoids turning the
    // whole binary body into text.
    const juce::String head (static_cast<const char*> (body.getData()), 2048);
    // The file begins after the blank line that ends the part's headers; the 4 skips its two line
    // ends.
    const auto start = (size_t) head.indexOf ("\r\n\r\n") + 4;
    // Stops the test before the comparison below could read past the end of a short body.
    ASSERT_GE (body.getSize(), start + bytes.getSize());
    EXPECT_EQ (juce::MemoryBlock (static_cast<const char*> (body.getData()) + start, bytes.getSize()), bytes);
    // The first and last position are the same when the header occurs once.
    EXPECT_EQ (head.upToFirstOccurrenceOf ("\r\n\r\n", false, false).indexOf ("Content-Disposition"),
               head.upToFirstOccurrenceOf ("\r\n\r\n", false, false).lastIndexOf ("Content-Disposition"))
        << "one part";

    // The metadata in the query in its order; an empty value goes as the bare name.
    EXPECT_EQ (uploads[3].target, "/video/x9?title=Sunday%20set&description&tags=live%2Cquelbrane&private=true&channel=music"
                                  "&published=true&fields=url%2Cthumbnail_url");
    // All the metadata travels in the address, so the last request has no body.
    EXPECT_EQ (uploads[3].bodyBytes.getSize(), 0u);
    EXPECT_EQ (converter->jobsAsked, 1);
    EXPECT_TRUE (neverInAnAddress (token.getToken (false)));
}
} // namespace
} // namespace remote_media
