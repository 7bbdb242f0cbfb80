/*
 * Checks the upload details form by itself: its layout, looks, artwork controls, user display and
 * the value each button ends the dialog with. The form is built from the fixture's infos, details
 * and token, and its fields write into those same details, so a case sets the details up before
 * make() and reads the edits from them afterwards. Many notifications are posted rather than sent
 * at once, which is why the cases pump messages before checking their effect. Cases that need the
 * dialog itself run it modally with ModalSteps, and the others inspect or paint the form directly.
 */
#include "online/auth/SoundcloudAuth.h"
#include "online/services/SoundcloudUploadForm.h"
#include "online/services/tests/SoundcloudTestSupport.h"
#include "online/ui/Artwork.h"
#include "testing/DesktopWindows.h"
#include "testing/MessagePump.h"

namespace
{
using namespace remote_media;
using namespace remote_media::servicetests;
using quelbrane_testing::clickCentre;
using quelbrane_testing::pumpUntil;

// Searches direct children and returns the first with this name, or null, so callers have to check
// the result before they use it.
juce::Component* childNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return child;
    return nullptr;
}

// Owns the form together with what the form refers to, so the form has to be destroyed first.
class SoundcloudForm : public ServicesFixture
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        ServicesFixture::SetUp();
        service.setUserAuthScheme ("OAuth");
        details.title = "Friday set";
        details.description = "Two decks";
        details.soundcloudTags = { "live", "house" };
        // Set to the opposite of the form's first choice, so that the form's own change to
        // "public" can be seen.
        details.sharing = "private";
    }

    void TearDown() override
    {
        // The chooser hook is static and would still answer for the next case if it were not
        // cleared.
        ArtworkControls::setFileChooserForTesting ({});
        form.reset();
        ServicesFixture::TearDown();
    }

    SoundcloudUploadDetailsForm& make()
    {
        // The new form is built before the old one is destroyed, so for a moment both refer to the
        // same details and token.
        form = std::make_unique<SoundcloudUploadDetailsForm> (infos, details, token);
        return *form;
    }

    /** Runs the form modally; `act` is done once it shows, then the button is clicked. */
    int runAndClick (std::function<juce::Button&(SoundcloudUploadDetailsForm&)> button)
    {
        // The steps have to exist before runModal(), which blocks until a button ends the dialog.
        // The picker runs inside that loop, so the captured references are still valid.
        ModalSteps user { ModalSteps::on<SoundcloudUploadDetailsForm> ([&] (SoundcloudUploadDetailsForm& shown) {
            clickCentre (button (shown));
        }) };
        const auto result = form->runModal();
        EXPECT_TRUE (user.allDone());
        return result;
    }

    // Declared before the token, which is built from it, and before the form. Members are
    // destroyed in reverse order, so the form goes first here too.
    SoundcloudServiceInfos infos { settings };
    SoundcloudAuthToken token { infos, {} };
    SoundcloudUploadDetails details;
    std::unique_ptr<SoundcloudUploadDetailsForm> form;
};

// One expected child, found by its component name; a non-empty text also means that the child must
// be a text button.
struct ChildCase
{
    const char* name;
    juce::Rectangle<int> bounds; // in a 300 x 600 form
    const char* text;             // buttons' texts and tooltips; empty for the others
};

TEST_F (SoundcloudForm, HasEveryChildWhereTheLayoutPutsIt)
{
    auto& shown = make();
    EXPECT_EQ (300, shown.getWidth());
    EXPECT_EQ (600, shown.getHeight());
    EXPECT_TRUE (shown.isKeyboardFocusContainer());

    // The rectangles fit a 20 pixel margin: Ok covers x 20 to 140 and Cancel 160 to 280 of 300.
    // The add button covers the whole picture place, and the remove button sits in its lower right
    // corner, as 62 + 18 = 80 = 20 + 60 and 256 + 18 = 274 = 214 + 60.
    const std::vector<ChildCase> cases {
        { "soundcloudLogo", { 60, 30, 180, 104 }, "" },
        { "userImage", { 20, 174, 30, 30 }, "" },
        { "username", { 55, 174, 160, 30 }, "" },
        { "Logout", { 220, 174, 60, 20 }, "Logout" },
        { "trackImage", { 20, 214, 60, 60 }, "" },
        { "add", { 20, 214, 60, 60 }, "" },
        { "remove", { 62, 256, 18, 18 }, "" },
        { "title", { 90, 214, 190, 20 }, "" },
        { "tags", { 90, 240, 190, 34 }, "" },
        { "description", { 20, 286, 260, 200 }, "" },
        { "Post Tracklist as comments", { 20, 498, 160, 14 }, "" },
        { "privacy", { 200, 498, 80, 14 }, "" },
        { "Ok", { 20, 562, 120, 30 }, "Ok" },
        { "Cancel", { 160, 562, 120, 30 }, "Cancel" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* child = childNamed (shown, c.name);
        // Stops the case at the first missing child, because the next check uses the pointer.
        ASSERT_NE (nullptr, child);
        EXPECT_EQ (c.bounds, child->getBounds());
        if (juce::String (c.text).isNotEmpty())
        {
            auto* button = dynamic_cast<juce::TextButton*> (child);
            ASSERT_NE (nullptr, button);
            EXPECT_EQ (juce::String (c.text), button->getButtonText());
            EXPECT_EQ (juce::String (c.text), button->getTooltip());
        }
    }
    EXPECT_EQ (juce::Rectangle<int> (20, 532, 260, 10), shown.link.getBounds());
    EXPECT_EQ (juce::String ("Enable Facebook and Twitter"), shown.link.getButtonText());
    EXPECT_EQ (infos.webHost + "/settings/connections", shown.link.getURL().toString (false));
    EXPECT_EQ (juce::String ("Add Image"), shown.artwork.addButton.getTooltip());
    EXPECT_EQ (juce::String ("Remove Image"), shown.artwork.removeButton.getTooltip());
    EXPECT_EQ (juce::DrawableButton::ImageRaw, shown.artwork.addButton.getStyle());
    EXPECT_TRUE (dynamic_cast<ImageURLComponent*> (childNamed (shown, "userImage")) != nullptr);
    EXPECT_TRUE (dynamic_cast<TraversableTextEditor*> (childNamed (shown, "description")) != nullptr);
}

TEST_F (SoundcloudForm, ShowsTheDetailsInItsFieldsWithTheServicesLooks)
{
    auto& shown = make();
    const std::vector<std::tuple<juce::TextEditor*, const char*, const char*>> editors {
        { &shown.title, "Title", "Friday set" },
        { &shown.tags, "Tags (comma separated)", "live,house" },
        { &shown.description, "Description", "Two decks" },
    };
    for (auto& [editor, hint, text] : editors)
    {
        SCOPED_TRACE (hint);
        EXPECT_EQ (juce::String (hint), editor->getTextToShowWhenEmpty());
        EXPECT_EQ (juce::String (text), editor->getText());
        EXPECT_FLOAT_EQ (15.0f, editor->getFont().getHeight());
    }
    EXPECT_TRUE (shown.description.isMultiLine());
    EXPECT_FALSE (shown.title.isMultiLine());
    EXPECT_TRUE (shown.postTracklistToggle.getToggleState());
    EXPECT_EQ (2, shown.privacy.getNumItems());
    EXPECT_EQ (juce::String ("Public"), shown.privacy.getItemText (0));
    EXPECT_EQ (juce::String ("Private"), shown.privacy.getItemText (1));
    // The box starts on its first item although the details say "private". Item indexes count from
    // 0 but ids from 1, since a JUCE combo box uses id 0 for no selection.
    EXPECT_EQ (1, shown.privacy.getSelectedId());
    ASSERT_TRUE (pumpUntil ([this] { return details.sharing == "public"; })) << "the first choice is told";

    // Cast to the base class so that the pointers compare as the same type as getLookAndFeel()
    // gives.
    auto* accent = static_cast<juce::LookAndFeel*> (infos.accentLookAndFeel.get());
    EXPECT_EQ (accent, &shown.getLookAndFeel());
    EXPECT_EQ (accent, &shown.logoutButton.getLookAndFeel());
    EXPECT_EQ (accent, &shown.cancelButton.getLookAndFeel());
    EXPECT_EQ (accent, &shown.artwork.addButton.getLookAndFeel());
    EXPECT_EQ (static_cast<juce::LookAndFeel*> (infos.strongAccentLookAndFeel.get()), &shown.okButton.getLookAndFeel());
    EXPECT_TRUE (shown.soundcloudLogo.getImage() == infos.logo);
}

TEST_F (SoundcloudForm, TheFieldsEditTheDetails)
{
    // The limit counts the fixed tags as well: 3 less 1 fixed leaves 2, so "a,b,c,d" is cut to
    // "a,b".
    details.tagLimit = 3;
    details.fixedTags = { "soundcloud:source=tarnweld" };
    auto& shown = make();

    shown.title.setText ("Saturday", true);
    shown.description.setText ("Three decks", true);
    shown.tags.setText ("a,b,c,d", true);
    shown.privacy.setSelectedId (2, juce::sendNotificationSync);
    // JUCE text editors post their change messages, so nothing has reached the details yet. The
    // title and description were set before the tags, so once the tags field is cut their messages
    // have arrived as well.
    ASSERT_TRUE (pumpUntil ([&shown] { return shown.tags.getText() == "a,b"; }));
    EXPECT_EQ (juce::String ("Saturday"), details.title);
    EXPECT_EQ (juce::String ("Three decks"), details.description);
    EXPECT_EQ (juce::StringArray ({ "a", "b" }), details.soundcloudTags) << "three tags with the fixed one";
    EXPECT_EQ (juce::String ("a,b"), shown.tags.getText());
    EXPECT_EQ (juce::String ("private"), details.sharing);

    shown.postTracklistToggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (details.postTracklist);
}

// Runs the dialog through a refused Ok, a typed title and an accepted Ok. The title is typed in
// one step and the outline read in the next, because the change message arrives between two timer
// ticks.
TEST_F (SoundcloudForm, OkNeedsATitleWhichIsOutlinedRedWhileEmpty)
{
    details.title = {};
    auto& shown = make();
    const auto red = juce::Colour (0xffff0000);
    EXPECT_EQ (red, shown.title.findColour (juce::TextEditor::outlineColourId));
    EXPECT_EQ (red, shown.title.findColour (juce::TextEditor::focusedOutlineColourId));

    bool stayedOpen = false;
    ModalSteps user {
        ModalSteps::on<SoundcloudUploadDetailsForm> ([] (SoundcloudUploadDetailsForm& f) { clickCentre (f.okButton); }),
        ModalSteps::on<SoundcloudUploadDetailsForm> ([&] (SoundcloudUploadDetailsForm& f) {
            // The form still showing at this step means that the first Ok did not end the modal
            // loop.
            stayedOpen = f.isShowing();
            f.title.setText ("Named", true);
        }),
        ModalSteps::on<SoundcloudUploadDetailsForm> ([&] (SoundcloudUploadDetailsForm& f) {
            EXPECT_NE (red, f.title.findColour (juce::TextEditor::outlineColourId));
            clickCentre (f.okButton);
        }),
    };
    EXPECT_EQ (1, shown.runModal());
    EXPECT_TRUE (user.allDone());
    EXPECT_TRUE (stayedOpen);
    EXPECT_EQ (juce::String ("Named"), details.title);
}

TEST_F (SoundcloudForm, EachButtonEndsTheDialogWithItsValue)
{
    const std::vector<std::pair<const char*, int>> cases { { "Ok", 1 }, { "Cancel", -1 }, { "Logout", -2 } };
    for (auto& [name, value] : cases)
    {
        SCOPED_TRACE (name);
        // Each run ends a dialog, so the next button gets a new form.
        make();
        juce::String title;
        // The name is copied into the lambda because C++17 does not let a lambda capture a
        // structured binding directly.
        const auto result = runAndClick ([&, buttonName = juce::String (name)] (SoundcloudUploadDetailsForm& f) -> juce::Button& {
            // Read while the form is still inside its dialog window; the window has to be found
            // through the form's parents.
            title = f.findParentComponentOfClass<juce::DialogWindow>()->getName();
            return *dynamic_cast<juce::Button*> (childNamed (f, buttonName));
        });
        EXPECT_EQ (value, result);
        EXPECT_EQ (juce::String ("SoundCloud"), title);
        EXPECT_FALSE (form->isVisible());
    }
}

TEST_F (SoundcloudForm, TheArtworkPlaceAddsShowsAndRemovesThePicture)
{
    auto& shown = make();
    EXPECT_TRUE (shown.artwork.addButton.isVisible()) << "no artwork yet";
    EXPECT_FALSE (shown.artwork.removeButton.isVisible());

    // Wider than high, so the cut to a square shows: 300 x 200 has to arrive as 200 x 200.
    juce::Image wide (juce::Image::RGB, 300, 200, true);
    wide.clear (wide.getBounds(), juce::Colours::blue);
    const auto file = temp.file ("cover.png");
    {
        // The inner scope closes the stream, so the whole PNG is on disk before the chooser hands
        // the file to the form.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (wide, out));
    }
    ArtworkControls::setFileChooserForTesting ([file] { return file; });
    // Switched on so that choosing a picture can be seen to switch it off.
    details.useDefaultArtwork = true;
    shown.artwork.addButton.setVisible (true);
    shown.artwork.addButton.triggerClick();
    // triggerClick() posts the click, so the picture arrives while messages are pumped.
    ASSERT_TRUE (pumpUntil ([this] { return details.artwork.isValid(); }));
    EXPECT_EQ (200, details.artwork.getWidth());
    EXPECT_EQ (200, details.artwork.getHeight());
    EXPECT_FALSE (details.useDefaultArtwork);
    EXPECT_FALSE (shown.artwork.addButton.isVisible());
    EXPECT_TRUE (shown.artwork.trackImage.getImage() == details.artwork);

    // The button appears by itself while the mouse is over the artwork; with no mouse here it is
    // shown by hand.
    shown.artwork.removeButton.setVisible (true);
    shown.artwork.removeButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return ! details.artwork.isValid(); }));
    EXPECT_TRUE (shown.artwork.addButton.isVisible());
    EXPECT_FALSE (shown.artwork.removeButton.isVisible());

    details.useDefaultArtwork = true;
    // The details were changed behind the form's back, so it has to be told to look at them again.
    shown.refreshArtworkView();
    EXPECT_FALSE (shown.artwork.addButton.isVisible());
    const auto small = getDefaultArtwork (true);
    EXPECT_EQ (small.getBounds(), shown.artwork.trackImage.getImage().getBounds()) << "the small default";
}

TEST_F (SoundcloudForm, TheRemoveButtonShowsWhileTheMouseIsOverTheArtwork)
{
    // With a picture already set, the add button is hidden and the remove button has something to
    // remove.
    details.artwork = juce::Image (juce::Image::RGB, 60, 60, true);
    auto& shown = make();
    juce::DocumentWindow window ("SoundCloud", juce::Colours::black, 0);
    ASSERT_TRUE (quelbrane_testing::showOnDesktop (window, shown));
    ASSERT_FALSE (shown.artwork.addButton.isVisible());
    ASSERT_FALSE (shown.artwork.removeButton.isVisible());

    auto* peer = shown.getPeer();
    ASSERT_NE (nullptr, peer);
    // Feeds a mouse move straight to the window's peer, with the form's coordinates converted to
    // those of the peer's component, so the real pointer is not involved.
    const auto moveTo = [peer, &shown] (juce::Point<int> local) {
        const auto at = peer->getComponent().getLocalPoint (&shown, local).toFloat();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    };
    // Starts over the form but outside the artwork, which covers x 20 to 80 and y 214 to 274, so
    // the next move enters the picture from elsewhere.
    moveTo ({ 150, 100 });
    moveTo (shown.artwork.trackImage.getBounds().getCentre());
    EXPECT_TRUE (shown.artwork.removeButton.isVisible());
    // Detaches the form, which the fixture still owns, before the local window is destroyed.
    window.clearContentComponent();
}

TEST_F (SoundcloudForm, ShowsTheLoggedInUserAndClearsThemWithoutAToken)
{
    // Set before make(), so the form starts with a login and can fetch the user's name, which
    // arrives later through messages.
    token.setToken (service.issueGrant().accessToken, true);
    auto& shown = make();
    ASSERT_TRUE (pumpUntil ([&shown] { return shown.username.getText() == "fake user"; }));

    // The form goes by the argument: the fixture's token still holds its grant, yet null clears
    // the name and the picture at once.
    shown.authInfoChanged (nullptr);
    EXPECT_TRUE (shown.username.getText().isEmpty());
    EXPECT_TRUE (shown.userImage->getURL().toString (false).isEmpty());
}

TEST_F (SoundcloudForm, FramesTheArtworkOnePixelOutsideIt)
{
    auto& shown = make();
    juce::Image canvas (juce::Image::ARGB, 300, 600, true);
    {
        juce::Graphics g (canvas);
        // Calling paint() directly leaves the children out, so the canvas holds just what the form
        // itself draws.
        shown.paint (g);
    }
    const auto outline = shown.username.findColour (juce::TextEditor::outlineColourId);
    // The artwork covers pixels 20 to 79 across and 214 to 273 down, so the frame's corners are at
    // (19, 213) and (80, 274). The point (50, 240) lies inside and has to stay transparent.
    EXPECT_EQ (outline.getARGB(), canvas.getPixelAt (19, 213).getARGB());
    EXPECT_EQ (outline.getARGB(), canvas.getPixelAt (80, 274).getARGB());
    EXPECT_EQ (0u, canvas.getPixelAt (50, 240).getARGB()) << "only the frame";
}

TEST_F (SoundcloudForm, TheSettingsLinkOpensTheConnectionsPage)
{
    auto& shown = make();
    shown.link.triggerClick();
    // The click is posted, so the address is recorded once messages have been pumped.
    ASSERT_TRUE (pumpUntil ([this] { return ! opened.empty(); }));
    EXPECT_EQ (infos.webHost + "/settings/connections", opened.back().toString (false));
}
} // namespace
