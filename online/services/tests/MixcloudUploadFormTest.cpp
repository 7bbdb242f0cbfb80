/*
 * Tests the upload form as a plain component, without a window. The form reads the details when it
 * is built and writes each edit straight back into them, so tests set up the details, call make(),
 * and then compare the details with what was typed. Edits and clicks arrive as posted messages,
 * which type() and click() flush before they return. A form that has closed is recognised by being
 * no longer visible.
 */
#include "online/services/MixcloudUploadForm.h"

#include "online/auth/MixcloudAuth.h"
#include "online/ui/Artwork.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
/** A form on a token that holds a user name, without a window. */
struct MixcloudForm : testing::Test
{
    // Two typed tags and one fixed tag stay within the limit of five, so the form shows the typed
    // ones unshortened.
    MixcloudForm()
    {
        details.title = "Set one";
        details.description = "Line one\nLine two";
        details.userTags = { "house", "live" };
        details.fixedTags = { "quelbrane" };
    }

    /** Types into an editor as the user would: the change reaches the form through the
        editor's posted notification. */
    void type (juce::TextEditor& editor, const juce::String& text)
    {
        editor.setText (text, true);
        quelbrane_testing::flushPostedMessages();
    }

    // triggerClick() only posts the click, so without the flush the button's action would not have
    // run when the test checks it.
    void click (juce::Button& button)
    {
        button.triggerClick();
        quelbrane_testing::flushPostedMessages();
    }

    // The order matters: the infos are built from the settings and the token from the infos. The
    // form is declared last and so destroyed first, while the details it writes to still exist.
    juce::StringPairArray settings;
    MixcloudServiceInfos infos { settings, ProgramIdentity {} };
    MixcloudAuthToken token { infos, {} };
    MixcloudUploadDetails details;
    std::unique_ptr<MixcloudUploadDetailsForm> form;

    // Components start out invisible, so the form is shown here; otherwise a test could not tell a
    // closed form from one never shown. A later call replaces the form.
    MixcloudUploadDetailsForm& make()
    {
        form = std::make_unique<MixcloudUploadDetailsForm> (infos, details, token);
        form->setVisible (true);
        return *form;
    }
};

TEST_F (MixcloudForm, HoldsItsNamedChildrenWithTheirTextsAndHints)
{
    auto& f = make();
    EXPECT_EQ (f.getWidth(), 300);
    EXPECT_EQ (f.getHeight(), 600);
    const char* names[] = { "mixcloudLogo", "trackImage", "userImage", "Logout", "Ok", "Cancel", "username",
                            "title", "tags", "description", "add", "remove" };
    juce::StringArray childNames;
    for (auto* child : f.getChildren())
        childNames.add (child->getName());
    for (auto* name : names)
        EXPECT_TRUE (childNames.contains (name)) << name;

    EXPECT_EQ (f.title.getText(), "Set one");
    // Only the user's tags appear in the field. The fixed "quelbrane" is left out, though it
    // counts towards the limit.
    EXPECT_EQ (f.tags.getText(), "house,live");
    EXPECT_EQ (f.description.getText(), "Line one\nLine two");
    EXPECT_EQ (f.title.getTextToShowWhenEmpty(), "Title");
    EXPECT_EQ (f.tags.getTextToShowWhenEmpty(), "Tags (comma separated)");
    EXPECT_EQ (f.description.getTextToShowWhenEmpty(), "Description");
    for (auto* editor : { &f.title, &f.tags, &f.description })
        EXPECT_FLOAT_EQ (editor->getFont().getHeight(), 15.0f);
    EXPECT_TRUE (f.description.isMultiLine());
    EXPECT_TRUE (f.description.getReturnKeyStartsNewLine());
    EXPECT_FALSE (f.title.isMultiLine());
    EXPECT_EQ (f.logoutButton.getButtonText(), "Logout");
    EXPECT_EQ (f.okButton.getButtonText(), "Ok");
    EXPECT_EQ (f.cancelButton.getButtonText(), "Cancel");
    EXPECT_EQ (f.artwork.addButton.getTooltip(), "Add Image");
    EXPECT_EQ (f.artwork.removeButton.getTooltip(), "Remove Image");
    EXPECT_EQ (f.username.getText(), token.getUserName());
}

TEST_F (MixcloudForm, UsesTheAccentLooksAndTheStrongOneForOk)
{
    auto& f = make();
    EXPECT_EQ (&f.getLookAndFeel(), infos.accentLookAndFeel.get());
    for (juce::Component* accent : { (juce::Component*) &f.logoutButton, (juce::Component*) &f.cancelButton,
                                     (juce::Component*) &f.artwork.addButton, (juce::Component*) &f.artwork.removeButton })
        EXPECT_EQ (&accent->getLookAndFeel(), infos.accentLookAndFeel.get()) << accent->getName();
    // Ok alone has the stronger look, which sets it apart from Cancel and Logout.
    EXPECT_EQ (&f.okButton.getLookAndFeel(), infos.strongAccentLookAndFeel.get());
}

TEST_F (MixcloudForm, LaysOutItsChildrenForItsSize)
{
    auto& f = make();
    f.setSize (400, 700);
    // The two lower buttons share the width less two margins and a gap of 20 each: (400 - 60) / 2
    // = 170. Cancel then starts at 170 + 40 = 210 and ends at 380, 20 short of the edge.
    const int w = 400, h = 700, b = (w - 60) / 2;
    // Fields stretch with the form while pictures keep their size. The description is 700 - 356 =
    // 344 high, so it ends at 630, 20 above the buttons. The remove button sits in the lower right
    // corner of the track image, and the add button covers that image.
    const std::pair<juce::Component*, juce::Rectangle<int>> cases[] = {
        { &f.logo, { 60, 30, 180, 104 } },
        { f.userImage.get(), { 20, 174, 30, 30 } },
        { &f.username, { 55, 174, w - 140, 30 } },
        { &f.logoutButton, { w - 80, 174, 60, 20 } },
        { &f.artwork.trackImage, { 20, 214, 60, 60 } },
        { &f.artwork.addButton, { 20, 214, 60, 60 } },
        { &f.title, { 90, 214, w - 110, 20 } },
        { &f.tags, { 90, 240, w - 110, 34 } },
        { &f.artwork.removeButton, { 62, 256, 18, 18 } },
        { &f.description, { 20, 286, w - 40, h - 356 } },
        { &f.okButton, { 20, h - 50, b, 30 } },
        { &f.cancelButton, { b + 40, h - 50, b, 30 } },
    };
    for (auto& [component, bounds] : cases)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();
}

struct MixcloudTagsCase
{
    const char* typed;
    // How many fixed tags the details hold; each takes one of the five places.
    int fixedTags;
    juce::StringArray expected;
    // The editor's text once surplus tags have been cut from it.
    const char* fieldAfter;
};

// The limit counts fixed and typed tags together. Two fixed ones leave three places, so "a,b,c,d"
// becomes "a,b,c" in the details and in the field. An empty tag between commas is kept as a tag,
// but an empty field means no tags at all.
TEST_F (MixcloudForm, TheTagsKeepWithinFiveWithTheFixedOnes)
{
    const MixcloudTagsCase cases[] = {
        { "a,b,c,d", 2, { "a", "b", "c" }, "a,b,c" },
        { "a,b,c,d,e,f", 0, { "a", "b", "c", "d", "e" }, "a,b,c,d,e" },
        { "a,,b", 0, { "a", "", "b" }, "a,,b" },
        { "", 1, {}, "" },
    };
    for (auto& c : cases)
    {
        // The details carry over from row to row. The last row thus starts with "a,,b" in its
        // field, and typing nothing has to clear those tags.
        details.fixedTags.clear();
        for (int i = 0; i < c.fixedTags; ++i)
            details.fixedTags.add ("fixed" + juce::String (i));
        auto& f = make();
        type (f.tags, c.typed);
        EXPECT_EQ (details.userTags, c.expected) << c.typed;
        EXPECT_EQ (f.tags.getText(), juce::String (c.fieldAfter)) << c.typed;
    }
}

TEST_F (MixcloudForm, TheTitleAndDescriptionAreStoredAsTyped)
{
    auto& f = make();
    type (f.title, "Other set");
    type (f.description, "New words");
    EXPECT_EQ (details.title, "Other set");
    EXPECT_EQ (details.description, "New words");
}

TEST_F (MixcloudForm, AnEmptyTitleIsOutlinedRedAndOkDoesNotClose)
{
    auto& f = make();
    const auto red = juce::Colour (0xffff0000);
    EXPECT_NE (f.title.findColour (juce::TextEditor::outlineColourId), red);

    type (f.title, {});
    EXPECT_EQ (f.title.findColour (juce::TextEditor::outlineColourId), red);
    // An editor with the focus draws its outline in a colour of its own, so both have to turn red.
    EXPECT_EQ (f.title.findColour (juce::TextEditor::focusedOutlineColourId), red);
    click (f.okButton);
    EXPECT_TRUE (f.isVisible());

    type (f.title, "Named");
    EXPECT_NE (f.title.findColour (juce::TextEditor::outlineColourId), red);
    // The same click that did nothing before closes the form now that there is a title.
    click (f.okButton);
    EXPECT_FALSE (f.isVisible());
}

TEST_F (MixcloudForm, AddAndRemoveChangeTheArtwork)
{
    quelbrane_testing::TempFolder temp;
    const auto pictureFile = temp.file ("cover.png");
    {
        // The block closes the stream, so the picture is completely written before the form loads
        // it.
        juce::Image picture (juce::Image::RGB, 120, 80, true);
        juce::FileOutputStream out (pictureFile);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }
    // Answers in place of a native file dialog, which would wait for a user.
    ArtworkControls::setFileChooserForTesting ([pictureFile] { return pictureFile; });
    // The default artwork counts as a picture, so the add button is hidden although no image is
    // set.
    details.useDefaultArtwork = true;
    auto& f = make();
    EXPECT_FALSE (f.artwork.addButton.isVisible());

    // The test shows the button itself, so the click does not depend on the state make() left it
    // in.
    f.artwork.removeButton.setVisible (true);
    click (f.artwork.removeButton);
    // Removing also drops the default artwork; otherwise the default picture would still be sent.
    EXPECT_FALSE (details.useDefaultArtwork);
    EXPECT_FALSE (details.artwork.isValid());
    EXPECT_TRUE (f.artwork.addButton.isVisible());

    click (f.artwork.addButton);
    ASSERT_TRUE (details.artwork.isValid());
    // The chosen picture is 120 by 80 and becomes a square with the length of its shorter side.
    EXPECT_EQ (details.artwork.getWidth(), 80);
    EXPECT_EQ (details.artwork.getHeight(), 80);
    EXPECT_FALSE (f.artwork.addButton.isVisible());
    // The chooser is static and would otherwise carry over into later tests.
    ArtworkControls::setFileChooserForTesting ({});
}
} // namespace
} // namespace remote_media
