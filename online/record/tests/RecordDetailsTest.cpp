/*
 * Drives the RecordDetails panel inside a session rig with a temporary database and checks what it
 * shows, stores, lays out and hands over for upload. The usual path is to add a recording row
 * through the fixture, build the panel from that row's id, act on the panel, and then read the
 * result from its widgets, from the database or from uploads(). Edits reach the database only
 * after the save delay, so tests move the rig's timers on before reading a column. Shares end in
 * fake services that keep the details and start nothing.
 */
#include "online/record/RecordDetails.h"

#include "database/rows/SessionRecording.h"
#include "engine/pads/PadFileActions.h"
#include "online/record/tests/RecordDetailsTestSupport.h"
#include "skin/core/FakeLayoutComponent.h"
#include "skin/widgets/StylableImageLinearSliderComponent.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using quelbrane_engine::RecordDetails;
using record_details_testing::RecordDetailsFixture;
using record_details_testing::uploads;

// Gives each test its own session, database folder and fake services, so no row or upload carries
// over to the next one. Panels are locals of the test bodies and therefore go before the fixture
// whose session and services they use.
class RecordDetailsTest : public ::testing::Test
{
protected:
    // An empty map leaves each of the three fake services with "wav" alone, so unless a test says
    // otherwise a WAV recording is accepted as it stands.
    explicit RecordDetailsTest (bool video = false, std::map<juce::String, juce::String> extensions = {})
        : fixture (std::make_unique<RecordDetailsFixture> (video, extensions))
    {
    }

    // The panel gets only the id, as text, so the row must be in the database before this call. An
    // id without a row still gives a panel, but an empty one.
    std::unique_ptr<RecordDetails> makePanel (int64_t id) { return std::make_unique<RecordDetails> (juce::String (id)); }

    // Reads the database and not the panel's recording object, so an edit shows here only once the
    // row has been saved.
    juce::String stored (const juce::String& column, int64_t id)
    {
        return fixture->queryValue ("SELECT " + column + " FROM sessionRecordings WHERE id = " + juce::String (id));
    }

    // The extra 10 ms put the rig's timers past the save delay rather than right on it, so a
    // pending save has come due.
    void saveRows() { fixture->rig.advanceTimers (samples::CollectionGenericElement::defaultSaveDelayMs + 10); }

    // Writes a 400 by 300 PNG of one colour. The single colour lets a test check a scaled copy by
    // its middle pixel, and the width of 400 is how the share test recognises the full-size
    // artwork.
    static juce::File writePicture (const juce::File& file, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, 400, 300, true);
        image.clear (image.getBounds(), colour);
        // FileOutputStream appends to a file that already exists, so an older picture has to go
        // first or the new PNG would land behind its bytes.
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        return file;
    }

    /** How many pixels of the component's drawing are lighter than the level. */
    static int lightPixels (juce::Component& component, float level)
    {
        // At scale 1 one image pixel stands for one component pixel, and a snapshot needs no
        // window.
        const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > level)
                    ++count;
        return count;
    }

    std::unique_ptr<RecordDetailsFixture> fixture;
};

TEST_F (RecordDetailsTest, ShowsTheRecordingsFactsInTheFactColour)
{
    const auto id = fixture->addRecording ("Friday", 2.0);
    // These figures differ from the two-second file on disk, so the labels can only have them from
    // the row. 125400 ms is 125.4 s, shown as 2 mins 5 secs without the fraction; 2500000 /
    // 1048576 is 2.38, shown as 2.4 MB.
    fixture->db().update ("sessionRecordings", { { "duration", 125400.0 }, { "size", 2500000 } },
                              { { "id", (juce::int64) id } });
    auto panel = makePanel (id);
    EXPECT_EQ (panel->getWidth(), 640);
    EXPECT_EQ (panel->getHeight(), 480);
    EXPECT_EQ (panel->getNameLabel().getText(), "Friday");
    EXPECT_EQ (panel->getNameLabel().getFont().getHeight(), 25.0f);
    EXPECT_EQ (panel->getBpmLabel().getText(), "120");
    EXPECT_EQ (panel->getDurationLabel().getText(), "2 mins 5 secs");
    // The last argument turns the 24-hour clock off, so 18:07 reads as 6:07 with "pm". The next
    // check looks for that ending itself, since comparing two results of the same call would not
    // prove it.
    EXPECT_EQ (panel->getDateLabel().getText(), RecordDetailsFixture::recordedAt().toString (true, true, true, false));
    EXPECT_TRUE (panel->getDateLabel().getText().endsWith ("pm")) << panel->getDateLabel().getText();
    EXPECT_EQ (panel->getSizeLabel().getText(), "2.4 MB");
    EXPECT_EQ (panel->getDescription().getText(), "Late set");
    // The name label is left out on purpose: only these four facts are expected in the grey.
    for (auto* label : { &panel->getBpmLabel(), &panel->getDurationLabel(), &panel->getDateLabel(), &panel->getSizeLabel() })
        EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xff7c7e80)) << label->getText();
}

TEST_F (RecordDetailsTest, ANothingLongRecordingIsZeroSecs)
{
    // addRow writes the row alone, with no file behind it, which is enough for a label that shows
    // the row's duration. Zero must still give a text and not an empty label.
    auto panel = makePanel (fixture->addRow ("Empty", "/nowhere/empty.wav", 0.0, 0));
    EXPECT_EQ (panel->getDurationLabel().getText(), "0 secs");
}

TEST_F (RecordDetailsTest, WithoutTheRowEverythingStaysEmptyAndNothingIsShared)
{
    // No row has been added to this test's database, so the id finds nothing and the recording
    // stays null.
    auto panel = makePanel (4711);
    EXPECT_EQ (panel->getRecording(), nullptr);
    for (auto* label : { &panel->getNameLabel(), &panel->getBpmLabel(), &panel->getDurationLabel(), &panel->getDateLabel(),
                         &panel->getSizeLabel() })
        EXPECT_EQ (label->getText(), "");
    // Without a recording there is nothing to rename, so the label must not open for editing.
    EXPECT_FALSE (panel->getNameLabel().isEditableOnSingleClick());
    EXPECT_EQ (panel->getDescription().getText(), "");
    EXPECT_FALSE (panel->getArtwork().getShownImage().isValid());
    // Both calls run with a null recording, so they have to return before using it and leave the
    // upload list and the preview pad's path empty.
    panel->share ("Youtube");
    panel->replaceAudio (juce::File ("/nowhere/a.wav"), juce::File ("/nowhere/v.webm"));
    EXPECT_TRUE (uploads().empty());
    EXPECT_EQ (fixture->previewPad().getMediaPath(), "");
}

TEST_F (RecordDetailsTest, AMissingFileSharesNothing)
{
    // The row is complete but its path leads nowhere, so the absent file is what has to stop the
    // share, for either service.
    auto panel = makePanel (fixture->addRow ("Gone", "/nowhere/gone.wav", 1000.0, 10));
    panel->share ("SoundCloud");
    panel->share ("Youtube");
    EXPECT_TRUE (uploads().empty());
}

TEST_F (RecordDetailsTest, AnUnknownServiceSharesNothing)
{
    // The recording and its file are both present here, so the service's name alone keeps the
    // share from going out.
    auto panel = makePanel (fixture->addRecording ("Friday", 1.0));
    panel->share ("Mixcloud");
    EXPECT_TRUE (uploads().empty());
}

TEST_F (RecordDetailsTest, TheNameIsEditedBySingleClickAndSavedWithTheRow)
{
    const auto id = fixture->addRecording ("Friday", 1.0);
    auto panel = makePanel (id);
    auto& name = panel->getNameLabel();
    EXPECT_TRUE (name.isEditableOnSingleClick());
    EXPECT_FALSE (name.isEditableOnDoubleClick());
    // Clicking elsewhere must keep the typed name and not drop it.
    EXPECT_FALSE (name.doesLossOfFocusDiscardChanges());
    EXPECT_EQ (name.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // The synchronous notification runs the label's listeners before setText returns, so the
    // recording object has the new name at once. The row keeps "Friday" until the save delay has
    // passed, which shows that edits are collected and not written straight through.
    name.setText ("Friday set", juce::sendNotificationSync);
    EXPECT_EQ (panel->getRecording()->getName(), "Friday set");
    EXPECT_EQ (stored ("name", id), "Friday");
    saveRows();
    EXPECT_EQ (stored ("name", id), "Friday set");
}

TEST_F (RecordDetailsTest, TheDescriptionIsSavedWhenItLosesTheFocusAndThePlaceholderReturnsWhenCleared)
{
    const auto id = fixture->addRecording ("Friday", 1.0);
    auto panel = makePanel (id);
    auto& description = panel->getDescription();
    EXPECT_EQ (description.getTextToShowWhenEmpty(), "Description");
    EXPECT_TRUE (description.isMultiLine());
    EXPECT_TRUE (description.getReturnKeyStartsNewLine());
    EXPECT_EQ (description.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff323232));
    EXPECT_EQ (description.findColour (juce::TextEditor::highlightColourId), juce::Colour (0xff146fe1));
    // The ids come from the enums of two classes, so the casts are needed to give the list a
    // single element type.
    for (auto colourId : { (int) juce::TextEditor::textColourId, (int) juce::TextEditor::highlightedTextColourId,
                           (int) juce::CaretComponent::caretColourId })
        EXPECT_EQ (description.findColour (colourId), juce::Colours::white) << colourId;

    // The editor's own text is light on its dark ground; so is the placeholder once empty.
    EXPECT_GT (lightPixels (description, 0.9f), 0);
    description.setText ("First line\nSecond line");
    // The callback is called by hand because the panel is in no window here and cannot gain or
    // lose the real focus.
    panel->textEditorFocusLost (description);
    saveRows();
    EXPECT_EQ (stored ("description", id), "First line\nSecond line");

    description.clear();
    // 60 % white over a ground of 50 comes to 0.6 * 255 + 0.4 * 50 = 173, a brightness of about
    // 0.68. That lies between the two levels: nothing above 0.9 means the white text is gone, and
    // something above 0.5 means the placeholder is drawn.
    EXPECT_EQ (lightPixels (description, 0.9f), 0) << "the placeholder is drawn at 60 % white";
    EXPECT_GT (lightPixels (description, 0.5f), 0) << "the placeholder shows again";
    panel->textEditorFocusLost (description);
    saveRows();
    EXPECT_EQ (stored ("description", id), "");
}

TEST_F (RecordDetailsTest, AChosenPictureBecomesTheArtworkAndTheWellShowsIt)
{
    const auto id = fixture->addRecording ("Friday", 1.0);
    auto panel = makePanel (id);
    EXPECT_FALSE (panel->getArtwork().getShownImage().isValid());
    EXPECT_TRUE (panel->getArtwork().isOpaque());

    // The well gets a known size before it is drawn, so that the pixel at (50, 50) below is its
    // centre.
    panel->getArtwork().setBounds (0, 0, 100, 100);
    // An empty File stands for a dialog closed without a choice. Replacing the function also keeps
    // a real file dialog from opening during the test.
    panel->chooseArtworkFile = [] { return juce::File(); };
    panel->chooseArtwork();
    EXPECT_FALSE (panel->getArtwork().getShownImage().isValid()) << "nothing chosen, nothing changed";

    const auto picture = writePicture (fixture->rig.temp.file ("cover.png"), juce::Colours::orange);
    panel->chooseArtworkFile = [&] { return picture; };
    panel->chooseArtwork();
    const auto& shown = panel->getArtwork().getShownImage();
    ASSERT_TRUE (shown.isValid());
    EXPECT_EQ (shown.getPixelAt (shown.getWidth() / 2, shown.getHeight() / 2), juce::Colours::orange);
    EXPECT_TRUE (panel->getRecording()->getArtworkFile (true).existsAsFile());
    saveRows();
    EXPECT_EQ (stored ("artworkId", id), panel->getRecording()->getArtworkId());
    // Agreeing with the recording object is not enough by itself; the column must also have left
    // its null state.
    EXPECT_NE (stored ("artworkId", id), "NULL");

    // The well paints black around a picture smaller than itself.
    const auto drawn = panel->getArtwork().createComponentSnapshot ({ 0, 0, 100, 100 }, true, 1.0f);
    EXPECT_EQ (drawn.getPixelAt (50, 50), juce::Colours::orange);
}

TEST_F (RecordDetailsTest, TheSkinWidgetsFollowThePreviewPadsControls)
{
    auto panel = makePanel (fixture->addRecording ("Friday", 1.0));
    // The slider follows and sets the same address, so it both shows the progress and changes it.
    // The play button likewise follows the address that its click goes to.
    EXPECT_EQ (panel->getProgressSlider().getFollowedAddresses(), juce::StringArray ("fam(PreviewPad)[0x1].MediaProgress"));
    EXPECT_EQ (panel->getProgressSlider().getSetAddresses(), juce::StringArray ("fam(PreviewPad)[0x1].MediaProgress"));
    EXPECT_EQ (panel->getPlayPauseButton().getFollowedAddresses(), juce::StringArray ("fam(PreviewPad)[0x1].FreePlayPause"));
    EXPECT_EQ (panel->getPlayPauseButton().getClickAddress(), "fam(PreviewPad)[0x1].FreePlayPause");
    EXPECT_EQ (panel->getPositionText().getFollowedAddresses(), juce::StringArray ("fam(PreviewPad)[0x1].PlayPosition"));
    EXPECT_EQ (panel->getDurationText().getFollowedAddresses(), juce::StringArray ("fam(PreviewPad)[0x1].MediaDuration"));
    // A failed cast gives null, so these checks tell a working skin widget of the right kind from
    // an empty holder.
    EXPECT_NE (dynamic_cast<sorvane::StylableImageLinearSliderComponentHorizontal*> (panel->getProgressSlider().getContent()), nullptr);
    EXPECT_NE (dynamic_cast<juce::Button*> (panel->getPlayPauseButton().getContent()), nullptr);
    EXPECT_TRUE (panel->getProgressSlider().isVisible());
}

TEST_F (RecordDetailsTest, ThePreviewPadHoldsTheFileWhileThePanelLives)
{
    const auto id = fixture->addRecording ("Friday", 1.0);
    const auto path = stored ("filePath", id);
    auto& pad = fixture->previewPad();
    auto panel = makePanel (id);
    EXPECT_EQ (pad.getMediaPath(), path);
    // The path is set as soon as the panel exists, but the media may arrive later, so hasMedia is
    // asked only after the wait. A failed load has to end the test here, because the check that
    // the pad is empty afterwards would then pass without proving anything.
    ASSERT_TRUE (pad_load_wait::waitForPadLoad (pad));
    EXPECT_TRUE (pad.hasMedia());
    // Destroying the panel must also unload the pad, or the session would go on holding the file.
    panel.reset();
    EXPECT_FALSE (pad.hasMedia());
    EXPECT_EQ (pad.getMediaPath(), "");
}

/** Records what would have been shown in the file browser. */
class RevealDouble final : public quelbrane_engine::PadFileActions
{
public:
    // Keeps each path in call order, so comparing the whole list also catches a second, unwanted
    // call.
    void reveal (const juce::File& file) override { revealed.add (file.getFullPathName()); }
    void openWithAssociatedProgram (const juce::File&) override {}
    juce::StringArray revealed;
};

TEST_F (RecordDetailsTest, OpenFileShowsTheRecordingsFile)
{
    // The scope is handed a reference to this double, so the double is declared first and
    // destroyed last.
    RevealDouble reveal;
    quelbrane_engine::ScopedPadFileActions scope (reveal);
    const auto id = fixture->addRecording ("Friday", 1.0);
    auto panel = makePanel (id);
    EXPECT_EQ (panel->getOpenFileButton().getButtonText(), "Open file");
    panel->buttonClicked (&panel->getOpenFileButton());
    EXPECT_EQ (reveal.revealed, juce::StringArray (stored ("filePath", id)));
}

//==============================================================================
struct LayoutCase
{
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ between cases.
    const char* name;
    // Picks the edition the session runs as, which decides between the SoundCloud and the
    // Dailymotion button.
    bool video;
    int width, height;
};

class RecordDetailsLayoutTest : public RecordDetailsTest, public ::testing::WithParamInterface<LayoutCase>
{
protected:
    // GetParam is static, so it can be called here although the WithParamInterface base is
    // constructed after RecordDetailsTest.
    RecordDetailsLayoutTest() : RecordDetailsTest (GetParam().video) {}
};

TEST_P (RecordDetailsLayoutTest, ChildrenTakeTheirRectangles)
{
    const auto& c = GetParam();
    auto panel = makePanel (fixture->addRecording ("Friday", 1.0));
    panel->setSize (c.width, c.height);
    const int w = c.width, h = c.height;
    // The BPM label is twice as wide as its text in its own font, and the duration label starts 20
    // after it. Both depend on the font in use, so the width is measured here instead of being a
    // fixed number.
    const int bpm = 2 * panel->getBpmLabel().getFont().getStringWidth (panel->getBpmLabel().getText());
    // The bottom row has three columns of (w - 20) / 3, each with a button 20 narrower. For w =
    // 640 that is 206.67, rounded to 207; for w = 901 it is 293.67, rounded to 294. Cutting the
    // fraction off would shift the second and third buttons.
    const int b = juce::roundToInt ((w - 20) / 3.0);
    using R = juce::Rectangle<int>;
    auto& shared = c.video ? panel->getDailymotionButton() : panel->getSoundCloudButton();
    auto& other = c.video ? panel->getSoundCloudButton() : panel->getDailymotionButton();

    EXPECT_EQ (panel->getArtwork().getBounds(), R (20, 20, 100, 100));
    EXPECT_EQ (panel->getNameLabel().getBounds(), R (140, 20, w - 160, 25));
    EXPECT_EQ (panel->getBpmLabel().getBounds(), R (140, 45, bpm, 25));
    EXPECT_EQ (panel->getDurationLabel().getBounds(), R (bpm + 160, 45, w - bpm - 180, 25));
    EXPECT_EQ (panel->getDateLabel().getBounds(), R (140, 70, w - 160, 25));
    EXPECT_EQ (panel->getSizeLabel().getBounds(), R (140, 95, w - 160, 25));
    // The description starts 20 below the artwork and ends at h - 140, which leaves room for the
    // player row at h - 120 and the buttons at h - 70. With h = 480 it is 200 high.
    EXPECT_EQ (panel->getDescription().getBounds(), R (20, 140, w - 40, h - 280));
    EXPECT_EQ (panel->getPlayPauseButton().getBounds(), R (20, h - 120, 30, 30));
    EXPECT_EQ (panel->getPositionText().getBounds(), R (70, h - 120, 45, 30));
    // "Replace Audio With..." is never shown, so the slider keeps its long layout.
    EXPECT_FALSE (panel->getReplaceAudioButton().isVisible());
    // The slider begins 20 after the position text, 70 + 45 + 20 = 135, and ends at w - 85, 20
    // before the duration text.
    EXPECT_EQ (panel->getProgressSlider().getBounds(), R (135, h - 120, w - 220, 30));
    EXPECT_EQ (panel->getDurationText().getBounds(), R (w - 65, h - 120, 45, 30));
    EXPECT_EQ (panel->getOpenFileButton().getBounds(), R (20, h - 70, b - 20, 50));
    EXPECT_EQ (shared.getBounds(), R (b + 20, h - 70, b - 20, 50));
    EXPECT_EQ (panel->getYoutubeButton().getBounds(), R (2 * b + 20, h - 70, b - 20, 50));
    EXPECT_TRUE (shared.isVisible());
    EXPECT_FALSE (other.isVisible());
    EXPECT_EQ (other.getParentComponent(), nullptr) << "only the running edition's button is set up";
    EXPECT_TRUE (panel->getYoutubeButton().isVisible());
    EXPECT_TRUE (panel->getOpenFileButton().isVisible());
    // The button is a child of the panel only in the video edition, though it is hidden in both.
    EXPECT_EQ (panel->getReplaceAudioButton().getParentComponent() != nullptr, c.video);
}

TEST_P (RecordDetailsLayoutTest, ButtonsHaveTheirTextsAndColours)
{
    const auto& c = GetParam();
    auto panel = makePanel (fixture->addRecording ("Friday", 1.0));
    auto& shared = c.video ? panel->getDailymotionButton() : panel->getSoundCloudButton();
    EXPECT_EQ (shared.getButtonText(), c.video ? "Dailymotion" : "SoundCloud");
    EXPECT_EQ (shared.findColour (juce::TextButton::buttonColourId), juce::Colour (c.video ? 0xff0066dcu : 0xffff5200u));
    EXPECT_EQ (panel->getYoutubeButton().getButtonText(), "Youtube");
    EXPECT_EQ (panel->getYoutubeButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0xffe62117u));
    // In the audio edition this button is never added to the panel, so its text is checked only
    // for video.
    if (c.video)
        EXPECT_EQ (panel->getReplaceAudioButton().getButtonText(), "Replace Audio With...");
}

// The third case changes width and height together, so a rectangle that fits 640 by 480 only by
// chance fails there. The lambda names each case after its own name field.
INSTANTIATE_TEST_SUITE_P (Sizes, RecordDetailsLayoutTest,
                          ::testing::Values (LayoutCase { "Audio640", false, 640, 480 }, LayoutCase { "Video640", true, 640, 480 },
                                             LayoutCase { "Audio901", false, 901, 700 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Plain numbers check the row without repeating the formula of the layout test: 207 - 20 = 187
// wide, at 20, 207 + 20 = 227 and 2 * 207 + 20 = 434.
TEST_F (RecordDetailsTest, At640TheBottomRowIs187WideAtItsThreePlaces)
{
    auto panel = makePanel (fixture->addRecording ("Friday", 1.0));
    for (auto [button, x] : { std::pair { &panel->getOpenFileButton(), 20 }, std::pair { &panel->getSoundCloudButton(), 227 },
                              std::pair { &panel->getYoutubeButton(), 434 } })
    {
        EXPECT_EQ (button->getX(), x) << button->getButtonText();
        EXPECT_EQ (button->getWidth(), 187) << button->getButtonText();
    }
}

//==============================================================================
struct ShareCase
{
    const char* name;
    bool video;
    const char* service;
    const char* extensions; // the service's, as the settings give them
    // Length of the WAV that is written; its fraction matters for the number of slides.
    double seconds;
    const char* uploadExtension; // empty: the recording itself is uploaded
    // Expected length of the track list: the rounded seconds plus one for Youtube, and 0 for the
    // other services.
    int trackEntries;
};

class RecordDetailsShareTest : public RecordDetailsTest, public ::testing::WithParamInterface<ShareCase>
{
protected:
    // The service is a plain char pointer, so comparing it with a literal would compare addresses;
    // juce::String makes it a comparison of text. Only the case's own service gets these
    // extensions, while the other two keep "wav".
    RecordDetailsShareTest()
        : RecordDetailsTest (GetParam().video, { { GetParam().service == juce::String ("Youtube") ? "YOUTUBE"
                                                   : GetParam().service == juce::String ("SoundCloud") ? "SOUNDCLOUD"
                                                                                                       : "DAILYMOTION",
                                                   GetParam().extensions } })
    {
    }
};

TEST_P (RecordDetailsShareTest, TheServiceGetsTheRecordingsUploadDetails)
{
    const auto& c = GetParam();
    const auto id = fixture->addRecording ("Friday", c.seconds);
    const auto path = stored ("filePath", id);
    auto panel = makePanel (id);
    // The artwork is chosen before the share, so the upload details carry it and each track entry
    // can have a picture.
    const auto picture = writePicture (fixture->rig.temp.file ("cover.png"), juce::Colours::teal);
    panel->chooseArtworkFile = [&] { return picture; };
    panel->chooseArtwork();
    panel->share (c.service);

    // Stops the test when nothing arrived, since the next line takes the first element.
    ASSERT_EQ (uploads().size(), 1u);
    const auto& [service, details] = uploads()[0];
    EXPECT_EQ (service, c.service);
    EXPECT_EQ (details.title, "Friday");
    EXPECT_EQ (details.sourceFile, path);
    EXPECT_EQ (details.description, "Late set\nPerformed with Tarnweld Quelbrane\n");
    // The second tag changes with the edition, while the line added to the description names the
    // program object in both.
    EXPECT_EQ (details.fixedTags, juce::StringArray ("Tarnweld", c.video ? "Stelloview" : "Quelbrane"));
    EXPECT_TRUE (details.userTags.isEmpty());
    EXPECT_TRUE (details.showProgressWindow);
    EXPECT_TRUE (details.showResultWindow);
    EXPECT_EQ (details.transcodeOption, 0);
    EXPECT_EQ (details.tagLimit, -1);
    ASSERT_TRUE (details.artwork.isValid());
    EXPECT_EQ (details.artwork.getWidth(), 400) << "the full-size artwork";
    EXPECT_FALSE (details.useDefaultArtwork);

    const juce::File upload (details.uploadFile);
    // A service that takes the recording's type gets the recording's own path. Otherwise the
    // details name a temporary file with the extension to convert to.
    if (juce::String (c.uploadExtension).isEmpty())
    {
        EXPECT_EQ (details.uploadFile, path);
    }
    else
    {
        EXPECT_EQ (upload.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));
        EXPECT_EQ (upload.getFileExtension(), c.uploadExtension);
        const auto stem = upload.getFileNameWithoutExtension();
        ASSERT_TRUE (stem.startsWith (".temp_")) << stem;
        // Six characters are skipped for ".temp_". A hex tag holds no letter t, so the first
        // "take" found is the recording's own stem: ".temp_1a2b3ctake" gives "1a2b3c".
        const auto tag = stem.substring (6).upToFirstOccurrenceOf ("take", false, false);
        EXPECT_TRUE (stem.endsWith ("take")) << stem;
        EXPECT_TRUE (tag.isNotEmpty() && tag.length() <= 8 && tag.containsOnly ("0123456789abcdef")) << stem;
        EXPECT_FALSE (upload.exists());
    }

    const auto tracks = details.getTrackList();
    ASSERT_EQ (tracks.size(), c.trackEntries);
    for (int i = 0; i < tracks.size(); ++i)
    {
        // The first two entries both start at 0 and the rest follow a second apart: i = 2 gives
        // 1000, and in the 125.4 s case the last one, i = 125, gives 124000.
        EXPECT_EQ (tracks[i].startTimeMs, i == 0 ? 0 : 1000 * (i - 1)) << i;
        EXPECT_EQ (tracks[i].artist, "");
        EXPECT_EQ (tracks[i].title, "");
        EXPECT_TRUE (tracks[i].picture.isValid());
    }
}

INSTANTIATE_TEST_SUITE_P (
    Services, RecordDetailsShareTest,
    ::testing::Values (ShareCase { "YoutubeGetsASlideASecond", false, "Youtube", "webm", 125.4, ".webm", 126 },
                       ShareCase { "Mp3FirstThenOggGetsOgg", false, "SoundCloud", "mp3;ogg", 1.0, ".ogg", 0 },
                       ShareCase { "AServiceTakingWavGetsTheRecording", false, "SoundCloud", "aiff;wav", 1.0, "", 0 },
                       ShareCase { "NothingConvertibleKeepsTheOwnExtension", false, "SoundCloud", "mp3;wma", 1.0, ".wav", 0 },
                       ShareCase { "DailymotionInTheVideoEdition", true, "Dailymotion", "ogg", 2.0, ".ogg", 0 },
                       ShareCase { "AHalfSecondRoundsToOneSlide", true, "Youtube", "webm", 0.5, ".webm", 2 }),
    [] (const auto& info) { return std::string (info.param.name); });

// The image and the flag are opposites: without a chosen picture the image is invalid and the flag
// set, and with one it is the other way round.
TEST_F (RecordDetailsTest, WithoutArtworkTheDefaultArtworkIsAsked)
{
    auto panel = makePanel (fixture->addRecording ("Friday", 1.0));
    panel->share ("SoundCloud");
    ASSERT_EQ (uploads().size(), 1u);
    EXPECT_FALSE (uploads()[0].details.artwork.isValid());
    EXPECT_TRUE (uploads()[0].details.useDefaultArtwork);
}

// Uploads are kept in the order of the clicks. Both services take "wav" here, so the track list
// depends on the service and not on a conversion; one second gives 1 + 1 = 2 entries.
TEST_F (RecordDetailsTest, TheShareButtonsShareToTheirServices)
{
    auto panel = makePanel (fixture->addRecording ("Friday", 1.0));
    panel->buttonClicked (&panel->getSoundCloudButton());
    panel->buttonClicked (&panel->getYoutubeButton());
    ASSERT_EQ (uploads().size(), 2u);
    EXPECT_EQ (uploads()[0].service, "SoundCloud");
    EXPECT_EQ (uploads()[1].service, "Youtube");
    EXPECT_EQ (uploads()[1].details.getTrackList().size(), 2);
    EXPECT_TRUE (uploads()[0].details.getTrackList().isEmpty());
}
} // namespace
