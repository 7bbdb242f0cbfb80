/*
 * Shows one recording row for viewing and editing, previews its media on the session's preview
 * pad, and shares its file or replaces its sound. The constructor fetches the row first, because
 * the buttons depend on the edition and the text on the row. The row pointer stays null when the
 * id finds nothing, so it is checked before use. Sharing goes from a button's text through the
 * service lookup and a file check to filled upload details. Replacing the sound frees the pad,
 * launches the muxer window and reloads the pad from its callback.
 */
#include "online/record/RecordDetails.h"

#include "database/core/Collection.h"
#include "database/rows/SessionRecording.h"
#include "engine/pads/Pad.h"
#include "engine/pads/PadFileActions.h"
#include "engine/pads/PreviewPad.h"
#include "engine/session/Session.h"
#include "foundation/platform/SafeImageLoading.h"
#include "framework/program/Program.h"
#include "online/ServiceManager.h"
#include "online/transcode/TranscodeManager.h"
#include "skin/core/FakeLayoutComponent.h"
#include "skin/widgets/StylableGenericComponent.h"
#include "skin/widgets/StylableImageButtonComponent.h"
#include "skin/widgets/StylableImageLinearSliderComponent.h"

#include <cmath>

namespace quelbrane_engine
{
namespace
{
const juce::Colour factColour (0xff7c7e80);
const juce::Colour descriptionBackground (0xff323232);
const juce::Colour descriptionHighlight (0xff146fe1);
const juce::Colour soundCloudColour (0xffff5200);
const juce::Colour dailymotionColour (0xff0066dc);
const juce::Colour youtubeColour (0xffe62117);
constexpr float nameFontHeight = 25.0f;

samples::Database* collectionDatabase()
{
    return samples::Collection::getInstance().getDatabase();
}

// Blocks in a modal chooser until the user answers. A cancel gives an empty File, which the
// callers compare with juce::File() to stop.
juce::File nativeChoice (const juce::String& title, juce::File::SpecialLocationType folder, const juce::String& pattern)
{
    juce::FileChooser chooser (title, juce::File::getSpecialLocation (folder), pattern);
    return chooser.browseForFileToOpen() ? chooser.getResult() : juce::File();
}
} // namespace

RecordDetails::RecordDetails (const juce::String& recordingIdText)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* db = collectionDatabase())
    {
        videoEdition = db->getEdition().video;
        // Text without leading digits reads as 0, so the lookup then runs for id 0. A null item
        // leaves the recording null, and the panel is still built.
        if (auto item = db->getRecordingItem (recordingIdText.getLargeIntValue()))
            recording = std::make_unique<samples::SessionRecording> (item);
    }

    chooseArtworkFile = [] {
        return nativeChoice (TRANS ("Please select a new recording artwork"), juce::File::userPicturesDirectory, "*.png;*.jpg");
    };
    chooseAudioFile = [] {
        return nativeChoice (TRANS ("Please select an audio file..."), juce::File::userMusicDirectory,
                             "*.wav;*.aif;*.aiff;*.mp3;*.m4a;*.aac;*.flac;*.ogg;*.mp4;*.wma;*.mid;*.midi;");
    };
    makeMuxer = MuxerWindow::makeVideoMuxer();

    // The edition must be known by now, since buildControls picks the service buttons by it.
    buildControls();
    buildSkinWidgets();
    if (recording != nullptr)
        fillFromRecording();
    // This has to follow buildSkinWidgets: changing the size calls resized, which dereferences the
    // widgets made there.
    setSize (640, 480);
    loadPreview();
}

RecordDetails::~RecordDetails()
{
    JUCE_ASSERT_MESSAGE_THREAD
    recording.reset();
    // The pad comes from the session, not from the panel, so it is looked up again here and may be
    // gone.
    if (auto* pad = findPreviewPad())
        pad->unload (false);
}

//==============================================================================
void RecordDetails::buildControls()
{
    addAndMakeVisible (artwork);

    for (auto* label : { &nameLabel, &bpmLabel, &durationLabel, &dateLabel, &sizeLabel })
        addAndMakeVisible (*label);
    for (auto* label : { &bpmLabel, &durationLabel, &dateLabel, &sizeLabel })
        label->setColour (juce::Label::textColourId, factColour);
    nameLabel.setFont (juce::Font (nameFontHeight));

    description.setColour (juce::TextEditor::backgroundColourId, descriptionBackground);
    description.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    description.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    description.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    description.setColour (juce::TextEditor::highlightColourId, descriptionHighlight);
    description.setMultiLine (true, true);
    description.setReturnKeyStartsNewLine (true);
    description.setTextToShowWhenEmpty (TRANS ("Description"), juce::Colours::white.withAlpha (0.6f));
    description.addListener (this);
    addAndMakeVisible (description);

    openFileButton.setButtonText (TRANS ("Open file"));
    youtubeButton.setButtonText ("Youtube");
    youtubeButton.setColour (juce::TextButton::buttonColourId, youtubeColour);
    // Only the current edition's buttons get a text, a listener and a parent. The others stay bare
    // members that are not on screen, though buttonClicked may still compare their addresses.
    if (videoEdition)
    {
        dailymotionButton.setButtonText ("Dailymotion");
        dailymotionButton.setColour (juce::TextButton::buttonColourId, dailymotionColour);
        replaceAudioButton.setButtonText (TRANS ("Replace Audio With..."));
        replaceAudioButton.addListener (this);
        // addChildComponent leaves the button hidden. The resized method tests its visibility to
        // choose between the two layouts of the preview row.
        addChildComponent (replaceAudioButton);
        dailymotionButton.addListener (this);
        addAndMakeVisible (dailymotionButton);
    }
    else
    {
        soundCloudButton.setButtonText ("SoundCloud");
        soundCloudButton.setColour (juce::TextButton::buttonColourId, soundCloudColour);
        soundCloudButton.addListener (this);
        addAndMakeVisible (soundCloudButton);
    }
    for (auto* button : { &openFileButton, &youtubeButton })
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }
}

void RecordDetails::buildSkinWidgets()
{
    progressSlider = std::make_unique<sorvane::FakeLayoutComponent> (
        std::make_unique<sorvane::StylableImageLinearSliderComponentHorizontal>(), "horSlider");
    // The same address is followed and set, so this one control both shows the progress and
    // changes it.
    progressSlider->addFollowedAddress (mediaProgressAddress);
    progressSlider->addSetAddress (mediaProgressAddress);

    playPauseButton = std::make_unique<sorvane::FakeLayoutComponent> (std::make_unique<sorvane::StylableImageButtonComponent>(),
                                                                      "recordingPlayPausePreview");
    playPauseButton->addFollowedAddress (freePlayPauseAddress);
    playPauseButton->setClickAddress (freePlayPauseAddress);

    positionText = std::make_unique<sorvane::FakeLayoutComponent> (std::make_unique<sorvane::StylableGenericComponent>(), "H50");
    positionText->addFollowedAddress (playPositionAddress);

    durationText = std::make_unique<sorvane::FakeLayoutComponent> (std::make_unique<sorvane::StylableGenericComponent>(), "H50");
    durationText->addFollowedAddress (mediaDurationAddress);

    for (auto* widget : { progressSlider.get(), playPauseButton.get(), positionText.get(), durationText.get() })
    {
        addAndMakeVisible (*widget);
        widget->attachToLayout();
    }
}

// Needs a non-null recording, which the constructor checks before the call.
void RecordDetails::fillFromRecording()
{
    // The fill sends no notification, so loading a row does not come back through labelTextChanged
    // as an edit to be saved.
    nameLabel.setText (recording->getName(), juce::dontSendNotification);
    nameLabel.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // A single click edits; leaving the editor keeps what was typed.
    nameLabel.setEditable (true, false, false);
    nameLabel.addListener (this);

    bpmLabel.setText (juce::String (recording->getBpm()), juce::dontSendNotification);
    // The row holds milliseconds: 125000 becomes 125.0, which reads as 2 minutes and 5 seconds. A
    // zero duration shows the fallback text.
    durationLabel.setText (juce::RelativeTime::seconds (recording->getDuration() / 1000.0).getDescription ("0 secs"),
                           juce::dontSendNotification);
    // The arguments ask for date, time and seconds; the last one turns the 24-hour clock off.
    dateLabel.setText (recording->getDateAdded().toString (true, true, true, false), juce::dontSendNotification);
    sizeLabel.setText (juce::File::descriptionOfSizeInBytes (recording->getSize()), juce::dontSendNotification);

    description.setText (recording->getDescription(), false);
    refreshArtwork();
}

//==============================================================================
Pad* RecordDetails::findPreviewPad()
{
    // The pad is looked up for each use instead of being kept, so callers must handle null: there
    // may be no session, or its preview part may not be a Pad.
    auto* session = Session::getInstance();
    return session != nullptr ? dynamic_cast<Pad*> (session->getPreviewPadPart()) : nullptr;
}

// Runs at construction and again when the muxer window reports its end, to give the pad the
// recording back. Without a row or a path the pad is left as it is.
void RecordDetails::loadPreview()
{
    if (recording == nullptr || recording->getFilePath().isEmpty())
        return;
    if (auto* pad = findPreviewPad())
        pad->loadMedia (recording->getFilePath());
}

bool RecordDetails::hasExistingFile() const
{
    if (recording == nullptr)
        return false;
    const auto path = recording->getFilePath();
    // The absolute test comes first because juce::File expects a full path and asserts in debug
    // builds on a bare name such as take.wav.
    return juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

//==============================================================================
void RecordDetails::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    artwork.setBounds (20, 20, 100, 100);
    nameLabel.setBounds (140, 20, w - 160, 25);
    // The bpm label gets twice its text width and the duration starts 20 pixels after it. With 30
    // pixels of text the bpm spans 140 to 200 and the duration starts at 220. The text is measured
    // here, so a changed bpm text needs another layout pass.
    const auto bpmWidth = 2 * bpmLabel.getFont().getStringWidth (bpmLabel.getText());
    bpmLabel.setBounds (140, 45, bpmWidth, 25);
    durationLabel.setBounds (bpmWidth + 160, 45, w - bpmWidth - 180, 25);
    dateLabel.setBounds (140, 70, w - 160, 25);
    sizeLabel.setBounds (140, 95, w - 160, 25);
    // The editor takes the height the fixed rows leave. At 480 high it spans 140 to 340, 20 pixels
    // above the preview row at 360.
    description.setBounds (20, 140, w - 40, h - 280);

    playPauseButton->setBounds (20, h - 120, 30, 30);
    positionText->setBounds (70, h - 120, 45, 30);
    if (replaceAudioButton.isVisible())
    {
        // The space is shared 3 to 1 between slider and button. At 640 wide g is 380, so the
        // slider gets 285 pixels from 135 to 420, the duration starts at 440 and the button at 505
        // with 95 pixels.
        const auto g = w - 260;
        const auto s = g - g / 4;
        progressSlider->setBounds (135, h - 120, s, 30);
        durationText->setBounds (s + 155, h - 120, 45, 30);
        replaceAudioButton.setBounds (s + 220, h - 120, g / 4, 30);
    }
    else
    {
        // Without the button the slider takes the free width: at 640 it spans 135 to 555, and the
        // duration follows at 575.
        progressSlider->setBounds (135, h - 120, w - 220, 30);
        durationText->setBounds (w - 65, h - 120, 45, 30);
    }

    // Each third holds a button and a 20 pixel gap. At 640 wide b is 207, so buttons 187 pixels
    // wide start at 20, 227 and 434.
    const auto b = juce::roundToInt ((w - 20) / 3.0);
    openFileButton.setBounds (20, h - 70, b - 20, 50);
    (videoEdition ? dailymotionButton : soundCloudButton).setBounds (b + 20, h - 70, b - 20, 50);
    youtubeButton.setBounds (2 * b + 20, h - 70, b - 20, 50);
}

// This also runs when the panel leaves its window; the isShowing test then avoids reading the
// artwork file.
void RecordDetails::parentHierarchyChanged()
{
    // The dialog shows the panel again (or another one changed the artwork meanwhile).
    if (isShowing())
        refreshArtwork();
}

//==============================================================================
void RecordDetails::labelTextChanged (juce::Label* label)
{
    if (label == &nameLabel && recording != nullptr)
        recording->setName (nameLabel.getText(), true);
}

void RecordDetails::textEditorFocusLost (juce::TextEditor& editor)
{
    if (&editor == &description && recording != nullptr)
        recording->setDescription (description.getText(), true);
}

void RecordDetails::buttonClicked (juce::Button* button)
{
    if (button == &openFileButton)
    {
        if (recording != nullptr)
            PadFileActions::getCurrent().reveal (juce::File (recording->getFilePath()));
    }
    else if (button == &soundCloudButton || button == &dailymotionButton || button == &youtubeButton)
    {
        // The button's text doubles as the service's lookup key. The service names set in
        // buildControls are therefore not translated, and changing one changes which service is
        // asked for.
        share (button->getButtonText());
    }
    else if (button == &replaceAudioButton)
    {
        chooseAudioToReplace();
    }
}

//==============================================================================
void RecordDetails::chooseArtwork()
{
    // The chooser is a public member that can be replaced or emptied, and calling an empty
    // std::function throws.
    if (! chooseArtworkFile)
        return;
    const auto file = chooseArtworkFile();
    if (file == juce::File() || recording == nullptr)
        return;
    recording->setArtworkFromImage (file);
    refreshArtwork();
}

void RecordDetails::refreshArtwork()
{
    artwork.showImageFile (recording != nullptr ? recording->getArtworkFile (true) : juce::File());
}

void RecordDetails::chooseAudioToReplace()
{
    if (! chooseAudioFile)
        return;
    const auto file = chooseAudioFile();
    // A cancelled choice or a missing file stops here, before replaceAudio unloads the pad, so the
    // preview keeps its media.
    if (file == juce::File() || ! file.existsAsFile() || recording == nullptr)
        return;
    replaceAudio (file, juce::File (recording->getFilePath()));
}

void RecordDetails::replaceAudio (const juce::File& audioFile, const juce::File& videoFile)
{
    if (recording == nullptr)
        return;
    // The pad holds the video open while it has it.
    if (auto* pad = findPreviewPad())
        pad->unload (false);

    // The window works on after this call returns, and the panel may be closed before the callback
    // comes. The SafePointer is null by then and the callback does nothing. The callback ignores
    // the result it is given, so the pad gets the video back after a failed mux too.
    juce::Component::SafePointer<RecordDetails> self (this);
    MuxerWindow::launch (audioFile, videoFile, makeMuxer, [self] (bool) {
        if (self != nullptr)
            self->loadPreview();
    });
}

//==============================================================================
void RecordDetails::share (const juce::String& serviceName)
{
    const auto service = remote_media::ServiceManager::getInstance().getService (serviceName, true);
    // hasExistingFile also rejects a null recording, which makeUploadDetails dereferences without
    // a check of its own.
    if (service == nullptr || ! hasExistingFile())
        return;
    service->upload (makeUploadDetails (serviceName, service->getWildcardPattern()));
}

// Call it only once share has checked the row and its file. uploadFile equals sourceFile when the
// service's pattern accepts the extension; otherwise it names a temporary file of another type
// that does not exist yet.
remote_media::UploadDetails RecordDetails::makeUploadDetails (const juce::String& serviceName,
                                                             const juce::String& wildcardPattern) const
{
    remote_media::UploadDetails details;
    const juce::File file (recording->getFilePath());
    details.title = recording->getName();
    details.sourceFile = details.uploadFile = file.getFullPathName();
    // A missing or unreadable picture gives an invalid image, which makes the next line ask for
    // the default artwork.
    details.artwork = core::loadImage (recording->getArtworkFile (false));
    details.useDefaultArtwork = ! details.artwork.isValid();
    details.showProgressWindow = true;
    details.showResultWindow = true;
    details.transcodeOption = 0;

    juce::String company, program;
    // Without a running Program both names stay empty and the description is still built.
    if (auto* running = program::Program::getInstance())
    {
        company = running->getCompanyName();
        program = running->getName();
    }
    details.description = recording->getDescription() + "\n" + "Performed with " + company + " " + program + "\n";
    details.fixedTags.add ("Tarnweld");
    details.fixedTags.add (videoEdition ? "Stelloview" : "Quelbrane");

    if (serviceName == "Youtube")
    {
        // The slideshow shows the artwork from the start to the end of the recording.
        details.trackList.add ({ {}, {}, 0, details.artwork });
        // Rounds to the nearest second: 2600 ms gives 3, so the loop adds entries at 0, 1000 and
        // 2000 ms. The entry added before the loop ensures that a recording under half a second,
        // which rounds to 0, still has its picture.
        const auto seconds = (int) std::lround (recording->getDuration() / 1000.0);
        for (int i = 0; i < seconds; ++i)
            details.trackList.add ({ {}, {}, 1000 * i, details.artwork });
    }

    if (! wildcardPattern.contains (file.getFileExtension()))
    {
        // The pattern does not contain the file's extension, so the upload needs a converted copy,
        // and only its name is settled here.
        const auto extension = chooseUploadExtension (file.getFileExtension(), wildcardPattern);
        auto& random = juce::Random::getSystemRandom();
        juce::File target;
        do
        {
            // Going through uint32 keeps a negative number at eight hex digits at most: -1 gives
            // ffffffff, where a direct widening to 64 bits would give sixteen.
            const auto tag = juce::String::toHexString ((juce::int64) (juce::uint32) random.nextInt()).toLowerCase();
            // With the tag 1a2b, take.ogg and the extension .mp3 this gives .temp_1a2btake.mp3.
            // The loop draws again while the name is taken, but it creates no file.
            target = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile (".temp_" + tag + file.getFileNameWithoutExtension() + extension);
        } while (target.exists());
        details.uploadFile = target.getFullPathName();
    }
    return details;
}

juce::String RecordDetails::chooseUploadExtension (const juce::String& extension, const juce::String& wildcardPattern)
{
    auto& manager = transcode::Manager::getInstance();
    for (const auto& piece : juce::StringArray::fromTokens (wildcardPattern, ";", ""))
    {
        // Drops everything up to the star, so *.mp3 becomes .mp3. A piece without a star becomes
        // empty and is skipped below.
        const auto candidate = piece.fromFirstOccurrenceOf ("*", false, false).trim();
        if (candidate.isNotEmpty() && manager.canConvert (extension, candidate))
            return candidate;
    }
    // No conversion fits, so the file keeps its own extension.
    return extension;
}
} // namespace quelbrane_engine
