/*
 * Checks the "Recording" settings page from both sides: what the user does to its controls must
 * reach the stored settings and the recorder, and what changes there must show on the page. Most
 * tests share one fixture, which makes the page from a settings group over a private settings
 * manager; a helper then finds the page's rows among its children. The recorder and the
 * localisation are process-wide, so teardown removes them after the page has gone. Changes made on
 * the message thread are often checked at once, while those coming from another thread or through
 * a change message need the message queue pumped first. The last tests start the whole program, or
 * use the groups without a session, to see which page each group gives.
 */
#include "shell/RecordSettings.h"

#include "audio_engine/recorder/QualityPropertySlider.h"
#include "engine/session/Session.h"
#include "engine/session/VideoFactory.h"
#include "framework/localisation/Localisation.h"
#include "shell/EngineFactories.h"
#include "shell/EngineSettingsKeys.h"
#include "shell/QuelbraneSettingsProvider.h"
#include "shell/tests/ProgramTestSupport.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
namespace keys = quelbrane_engine::engine_settings;
using quelbrane_engine::RecSettingsComponent;

// Looks at direct children only and returns the first of the wanted type. An empty name matches
// any child, which is enough for the editors; the page has several labels, so those are looked up
// by name.
template <typename Wanted>
Wanted* findChild (juce::Component& parent, const juce::String& name = {})
{
    for (auto* child : parent.getChildren())
        if (auto* wanted = dynamic_cast<Wanted*> (child); wanted != nullptr && (name.isEmpty() || child->getName() == name))
            return wanted;
    return nullptr;
}

// Unlike findChild this goes down through all levels, since the button sits somewhere inside the
// folder editor. The root itself is not tested, and null means there is no button below it.
juce::Button* findButton (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
            return button;
        if (auto* found = findButton (*child))
            return found;
    }
    return nullptr;
}

/** The page's rows, found among its children as the user meets them. */
struct RecRows
{
    // The pointers are looked up once and own nothing. A language change replaces the folder
    // editor, so a test must build a new RecRows after it rather than go on with the old one.
    explicit RecRows (RecSettingsComponent& page)
        : folder (findChild<settings::FilePropertyEditorComponent> (page)),
          format (findChild<settings::ListPropertyEditorComponent> (page)),
          quality (findChild<vorx::QualityPropertySlider> (page, "QualityPropertySlider")),
          folderLabel (findChild<juce::Label> (page, "recBasePath")),
          formatLabel (findChild<juce::Label> (page, "recAudioFormat")),
          qualityLabel (findChild<juce::Label> (page, "recQuality")),
          feedback (findChild<juce::Label> (page, "disabledFeedbackLabel"))
    {
    }

    // Tests assert this before they use a row, since a lookup that found nothing leaves a null
    // pointer that the other methods would dereference.
    bool complete() const
    {
        return folder != nullptr && format != nullptr && quality != nullptr && folderLabel != nullptr && formatLabel != nullptr
               && qualityLabel != nullptr && feedback != nullptr;
    }

    std::vector<juce::Component*> disabledWhileRecording() const
    {
        // The feedback label is left out: a recording disables the rows themselves, while the
        // label belongs to the separate case of a disabled format.
        return { folder, format, quality, folderLabel, formatLabel, qualityLabel };
    }

    /** How many of the six rows' parts are enabled. */
    int enabledCount() const
    {
        // Gives 6 when the rows are free and 0 when they are all greyed out; a value between the
        // two shows that only part of the page followed.
        int count = 0;
        for (auto* row : disabledWhileRecording())
            count += row->isEnabled() ? 1 : 0;
        return count;
    }

    settings::FilePropertyEditorComponent* folder;
    settings::ListPropertyEditorComponent* format;
    vorx::QualityPropertySlider* quality;
    juce::Label *folderLabel, *formatLabel, *qualityLabel, *feedback;
};

/** The engine settings on a manager of the test's own, the "Recording" group over them,
    and the process-wide recorder, which is deleted again after each test. */
class RecSettingsPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quelbrane_engine::QuelbraneSettingsProvider provider (0, program::FeatureSwitches::standalone(), temp.folder);
        settings.addProvider (provider);
    }

    void TearDown() override
    {
        // The page listens to the recorder, so it must go before the recorder is deleted.
        page.reset();
        vorx::Recorder::deleteInstance();
        // Asking without creating avoids making a localisation just to delete it; in a test that
        // never used one this deletes null, which does nothing. The mappings are cleared next so
        // that no translation carries over into the next test.
        delete pelmora::Localisation::getInstanceWithoutCreating();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    RecSettingsComponent& makePage (int width = 600)
    {
        // A second call replaces the earlier page. The cast gives null if the group makes another
        // kind of component.
        page.reset (dynamic_cast<RecSettingsComponent*> (group.createComponent()));
        // ASSERT_NE cannot stand here, because it returns without a value and this function has to
        // return a reference.
        EXPECT_NE (page, nullptr);
        // Setting the size runs the page's layout, so the rows have their bounds before the caller
        // looks at them.
        page->setSize (width, 300);
        return *page;
    }

    void set (int key, const settings::PropertyValue& value) { settings.setValue (key, value); }

    quelbrane_testing::TempFolder temp;
    // The order of these members matters: the group is built on the manager and the page is made
    // by the group, so destruction runs from the page back to the manager.
    settings::SettingsManager settings;
    quelbrane_engine::RecordSettings group { settings };
    std::unique_ptr<RecSettingsComponent> page;
};

//==============================================================================
struct FormatCase
{
    const char* name;
    // The index stored under recordAudioFormat, which the recorder reports as well. The name above
    // doubles as the text chosen in the combo box.
    int format;
    /** The format's quality options, as the recorder's format gives them. */
    juce::StringArray options;
};

// GoogleTest finds this overload through the argument's type and prints the name in its messages;
// without it a failing case would be shown as raw bytes.
void PrintTo (const FormatCase& formatCase, std::ostream* out)
{
    *out << formatCase.name;
}

class RecSettingsFormats : public RecSettingsPage, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P (RecSettingsFormats, TheFormatChosenOnThePageReachesTheRecorderAndShowsItsQualityRange)
{
    const auto& formatCase = GetParam();
    // OGG has options, so its case starts from 0 (WAV) with the quality row hidden; WAV has none,
    // so its case starts from 2 (OGG) with the row shown. Either way the choice below has to flip
    // the row.
    const bool hasQuality = ! formatCase.options.isEmpty();
    // Start from a format whose quality row is the other way round.
    set (keys::recordAudioFormat, settings::PropertyValue (hasQuality ? 0 : 2));
    auto& shown = makePage();
    RecRows rows (shown);
    ASSERT_TRUE (rows.complete());
    // Without this check the visibility tests at the end could pass although the choice changed
    // nothing.
    ASSERT_NE (rows.quality->isVisible(), hasQuality);

    // The synchronous notification runs the combo box's listeners within the call, as a user's
    // choice would. The wait after it allows for a step on the way to the setting that runs later.
    rows.format->getComboBox().setText (formatCase.name, juce::sendNotificationSync);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return settings.getValue (keys::recordAudioFormat).getInt() == formatCase.format; }));

    EXPECT_EQ (vorx::Recorder::getInstance().getAudioFormatIndex(), formatCase.format);
    EXPECT_EQ (rows.quality->isVisible(), hasQuality);
    EXPECT_EQ (rows.qualityLabel->isVisible(), hasQuality);
    if (hasQuality)
    {
        // The slider counts from 1, not 0: a format with n options gets the range 1 to n in whole
        // steps, so four options would give 1, 2, 3 and 4.
        EXPECT_EQ (rows.quality->getMinimum(), 1.0);
        EXPECT_EQ (rows.quality->getMaximum(), (double) formatCase.options.size());
        EXPECT_EQ (rows.quality->getInterval(), 1.0);
    }
}

// The options come from the audio library itself, so the expected range follows the library. The
// lambda names the tests after the format, which works because test names may hold letters and
// digits.
INSTANTIATE_TEST_SUITE_P (
    Formats, RecSettingsFormats,
    ::testing::Values (FormatCase { "WAV", 0, juce::WavAudioFormat().getQualityOptions() },
                       FormatCase { "AIFF", 1, juce::AiffAudioFormat().getQualityOptions() },
                       FormatCase { "OGG", 2, juce::OggVorbisAudioFormat().getQualityOptions() },
                       FormatCase { "FLAC", 3, juce::FlacAudioFormat().getQualityOptions() }),
    [] (const auto& info) { return std::string (info.param.name); });

// The parameterised test picks its branch from these lists, so a changed list would make it check
// something else without failing. This test fails instead.
TEST (RecSettingsFormatOptions, TheCompressedFormatsHaveQualityOptionsAndThePlainOnesNone)
{
    // What the table above relies on: OGG and FLAC rows differ from WAV and AIFF rows.
    EXPECT_TRUE (juce::WavAudioFormat().getQualityOptions().isEmpty());
    EXPECT_TRUE (juce::AiffAudioFormat().getQualityOptions().isEmpty());
    EXPECT_GT (juce::OggVorbisAudioFormat().getQualityOptions().size(), 1);
    EXPECT_GT (juce::FlacAudioFormat().getQualityOptions().size(), 1);
}

//==============================================================================
struct ForcedCase
{
    const char* name;
    // The format to force, or -1 for none; formatAfter is the format the setting must hold once
    // the user's choice is disabled.
    int forcedTo;
    int formatAfter;
};

void PrintTo (const ForcedCase& forcedCase, std::ostream* out)
{
    *out << forcedCase.name;
}

class RecSettingsForcedFormat : public RecSettingsPage, public ::testing::WithParamInterface<ForcedCase>
{
};

TEST_P (RecSettingsForcedFormat, DisablingTheFormatForcesItAndCoversTheRows)
{
    const auto& forcedCase = GetParam();
    // Starting from 1 makes each outcome visible: it differs from both forced values, 3 and 0, and
    // in the case without forcing it has to stay as it is.
    set (keys::recordAudioFormat, settings::PropertyValue (1));
    set (keys::recordAudioFormatIsForcedTo, settings::PropertyValue (forcedCase.forcedTo));
    auto& shown = makePage (600);
    RecRows rows (shown);
    ASSERT_TRUE (rows.complete());
    // A forced format alone does not cover the rows; only disabling the user's choice does.
    EXPECT_FALSE (rows.feedback->isVisible());

    set (keys::recordAudioFormatIsEnabledToUser, settings::PropertyValue (false));
    EXPECT_EQ (settings.getValue (keys::recordAudioFormat).getInt(), forcedCase.formatAfter);
    EXPECT_TRUE (rows.feedback->isVisible());
    // The cover is the page width less 10 on both sides, 600 - 20 = 580. It spans 53 to 131 down
    // the page, enclosing the format and quality rows, which lie between 59 and 121, and leaving
    // the folder row free.
    EXPECT_EQ (rows.feedback->getBounds(), juce::Rectangle<int> (10, 53, 580, 78));
    EXPECT_EQ (rows.feedback->getText(), "Audio format settings are disabled due to video recording.");

    // Enabling the choice again uncovers the rows but does not bring the earlier format back: a
    // format forced from 1 to 3 stays at 3.
    set (keys::recordAudioFormatIsEnabledToUser, settings::PropertyValue (true));
    EXPECT_FALSE (rows.feedback->isVisible());
    EXPECT_EQ (settings.getValue (keys::recordAudioFormat).getInt(), forcedCase.formatAfter);
}

INSTANTIATE_TEST_SUITE_P (Cases, RecSettingsForcedFormat,
                          ::testing::Values (ForcedCase { "ForcedToFlac", 3, 3 }, ForcedCase { "ForcedToWav", 0, 0 },
                                             ForcedCase { "NotForced", -1, 1 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (RecSettingsPage, APageMadeWhileTheFormatIsDisabledShowsTheFeedbackAndTheForcedFormat)
{
    // All three settings are in place before the page exists, so no change notice can reach it; it
    // has to take its state from the stored values when it is made. The format moves from 0 to 2,
    // which also brings up the quality row.
    set (keys::recordAudioFormat, settings::PropertyValue (0));
    set (keys::recordAudioFormatIsForcedTo, settings::PropertyValue (2));
    set (keys::recordAudioFormatIsEnabledToUser, settings::PropertyValue (false));
    RecRows rows (makePage());
    ASSERT_TRUE (rows.complete());
    EXPECT_TRUE (rows.feedback->isVisible());
    EXPECT_EQ (settings.getValue (keys::recordAudioFormat).getInt(), 2);
    EXPECT_EQ (vorx::Recorder::getInstance().getAudioFormatIndex(), 2);
    EXPECT_TRUE (rows.quality->isVisible());
}

TEST_F (RecSettingsPage, TheFeedbackLabelIsStyledToCoverTheRows)
{
    RecRows rows (makePage());
    ASSERT_TRUE (rows.complete());
    EXPECT_EQ (rows.feedback->getFont().getHeight(), 22.0f);
    EXPECT_TRUE (rows.feedback->getFont().isBold());
    EXPECT_EQ (rows.feedback->getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_EQ (rows.feedback->findColour (juce::Label::textColourId), juce::Colour (21, 21, 21));
    // At an alpha of 0.8 the rows remain faintly visible through the cover.
    EXPECT_EQ (rows.feedback->findColour (juce::Label::backgroundColourId), juce::Colour (237, 237, 237).withAlpha (0.8f));
    // Above the rows it covers, so clicks meant for them reach it instead.
    EXPECT_GT (page->getIndexOfChildComponent (rows.feedback), page->getIndexOfChildComponent (rows.format));
    // A higher child index means nearer the front, so the label has to come after the rows in the
    // page's child list.
    EXPECT_GT (page->getIndexOfChildComponent (rows.feedback), page->getIndexOfChildComponent (rows.quality));
}

//==============================================================================
struct LayoutCase
{
    int width;
    // Bounds in the page's own coordinates, each given as x, y, width and height, in the order the
    // test compares them.
    juce::Rectangle<int> folderLabel, folder, formatLabel, format, qualityLabel, quality, feedback;
};

void PrintTo (const LayoutCase& layout, std::ostream* out)
{
    *out << "width " << layout.width;
}

class RecSettingsLayout : public RecSettingsPage, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P (RecSettingsLayout, RowsSitAtTheirPlacesForThePageWidth)
{
    const auto& expected = GetParam();
    // The page's height stays at makePage's 300; only the width varies between the cases.
    RecRows rows (makePage (expected.width));
    ASSERT_TRUE (rows.complete());
    EXPECT_EQ (rows.folderLabel->getBounds(), expected.folderLabel);
    EXPECT_EQ (rows.folder->getBounds(), expected.folder);
    EXPECT_EQ (rows.formatLabel->getBounds(), expected.formatLabel);
    EXPECT_EQ (rows.format->getBounds(), expected.format);
    EXPECT_EQ (rows.qualityLabel->getBounds(), expected.qualityLabel);
    EXPECT_EQ (rows.quality->getBounds(), expected.quality);
    EXPECT_EQ (rows.feedback->getBounds(), expected.feedback);
}

// The two columns share the width left between margins of 10. At 600 each gets (600 - 20) / 2 =
// 290 and the right one starts at 300. At 355 the half of 335 is cut to 167, and the right column
// starts at 355 - 10 - 167 = 178, which leaves one pixel between the columns.
INSTANTIATE_TEST_SUITE_P (Widths, RecSettingsLayout,
                          ::testing::Values (LayoutCase { 600,
                                                          { 10, 25, 290, 20 },
                                                          { 300, 25, 290, 18 },
                                                          { 10, 63, 290, 20 },
                                                          { 300, 59, 290, 20 },
                                                          { 10, 101, 290, 20 },
                                                          { 300, 101, 290, 18 },
                                                          { 10, 53, 580, 78 } },
                                             LayoutCase { 355,
                                                          { 10, 25, 167, 20 },
                                                          { 178, 25, 167, 18 },
                                                          { 10, 63, 167, 20 },
                                                          { 178, 59, 167, 20 },
                                                          { 10, 101, 167, 20 },
                                                          { 178, 101, 167, 18 },
                                                          { 10, 53, 335, 78 } }),
                          [] (const auto& info) { return "W" + std::to_string (info.param.width); });

TEST_F (RecSettingsPage, ThePageIsOpaqueAndPaintedInThePreferencesGrey)
{
    auto& shown = makePage (200);
    // An opaque component promises to fill its whole area, since nothing behind it is drawn. The
    // pixel read below is the bottom right corner, outside the rows, so it shows the page's own
    // background.
    EXPECT_TRUE (shown.isOpaque());
    const auto snapshot = shown.createComponentSnapshot ({ 0, 0, 200, 300 });
    EXPECT_EQ (snapshot.getPixelAt (199, 299), juce::Colour (237, 237, 237));
}

//==============================================================================
TEST_F (RecSettingsPage, ValuesSetElsewhereShowOnThePage)
{
    RecRows rows (makePage());
    ASSERT_TRUE (rows.complete());
    // The path is only named here, not created; the page has to show it all the same.
    const auto folder = temp.file ("takes");
    set (keys::recordBasePath, settings::PropertyValue (folder.getFullPathName()));
    set (keys::recordAudioFormat, settings::PropertyValue (3));
    set (keys::recordQuality, settings::PropertyValue (5));
    // The quality slider follows its editor through a change message.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return rows.quality->getValue() == 5.0; })) << rows.quality->getValue();
    // Folder and format are read without a wait of their own, because the slider is the last of
    // the three to follow.
    EXPECT_EQ (rows.folder->getCurrentFile(), folder);
    EXPECT_EQ (rows.format->getComboBox().getText(), "FLAC");
}

TEST_F (RecSettingsPage, TheQualitySliderWritesTheStoredQuality)
{
    // OGG has quality options, so the slider is in use and has a range to move in.
    set (keys::recordAudioFormat, settings::PropertyValue (2));
    RecRows rows (makePage());
    ASSERT_TRUE (rows.complete());
    rows.quality->setValue (7.0, juce::sendNotificationSync);
    // The value travels back by a change message, so the stored setting is read only while
    // messages are being pumped.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return settings.getValue (keys::recordQuality).getInt() == 7; }));
}

//==============================================================================
TEST_F (RecSettingsPage, StateToldFromAnotherThreadChangesTheRowsOnlyOnTheMessageThread)
{
    RecRows rows (makePage());
    ASSERT_TRUE (rows.complete());
    ASSERT_EQ (rows.enabledCount(), 6);

    // Calls the page from a second thread and joins it, so the call has finished when tell
    // returns. The message thread was blocked meanwhile and has run no messages, hence the rows
    // must still be as they were.
    auto tell = [&] (bool recording) {
        std::thread recorderSide ([&] {
            vorx::RecorderState state;
            state.recording = recording;
            page->recorderStateChanged (state);
        });
        recorderSide.join();
    };

    tell (true);
    EXPECT_EQ (rows.enabledCount(), 6) << "the other thread must not touch the components";
    // The change arrives only here, once the message thread gets to run what the page posted to
    // it.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return rows.enabledCount() == 0; }));

    tell (false);
    EXPECT_EQ (rows.enabledCount(), 0);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return rows.enabledCount() == 6; }));
}

TEST_F (RecSettingsPage, ARecordingGreysTheRowsOutAndItsStopEnablesThemAgain)
{
    // The recorder gets its output, folder, channels and audio format before the start: 44100 Hz
    // in blocks of 512 samples. The start is asserted, since without a running recording the rows
    // would have no reason to change.
    auto& recorder = vorx::Recorder::getInstance();
    recorder.setOutputs (core::Flags (vorx::RecorderThread::outputA));
    recorder.setOutputFolder (temp.file ("rec").getFullPathName());
    recorder.setInputChannels (3);
    vorx::RecorderThread::getInstance().setNonRealtime (true);
    recorder.getAudioCallback()->prepare (44100.0, 512);

    RecRows rows (makePage());
    ASSERT_TRUE (rows.complete());
    ASSERT_EQ (rows.enabledCount(), 6);

    ASSERT_TRUE (recorder.startRecording());
    // The start came from the message thread, so the rows change within the call and no pumping is
    // needed.
    EXPECT_EQ (rows.enabledCount(), 0);
    // A language change makes a new folder editor, laid out greyed out like the rest.
    page->languageChanged (*pelmora::Localisation::getInstance());
    // The old folder pointer died with the editor it pointed to, so the rows are looked up again
    // before they are used.
    rows = RecRows (*page);
    ASSERT_TRUE (rows.complete());
    EXPECT_EQ (rows.enabledCount(), 0);
    EXPECT_FALSE (rows.feedback->isVisible());

    // The recorder stopped from elsewhere tells its state on that thread.
    std::thread stopper ([&] { recorder.stopRecording(); });
    // Waiting here keeps the message thread busy until the recorder has stopped, so the rows can
    // change only in the pumping that follows.
    stopper.join();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return rows.enabledCount() == 6; }));
    EXPECT_FALSE (recorder.isRecording());
}

TEST_F (RecSettingsPage, APageMadeDuringARecordingStartsGreyedOut)
{
    auto& recorder = vorx::Recorder::getInstance();
    recorder.setOutputs (core::Flags (vorx::RecorderThread::outputA));
    recorder.setOutputFolder (temp.file ("rec").getFullPathName());
    recorder.setInputChannels (3);
    vorx::RecorderThread::getInstance().setNonRealtime (true);
    recorder.getAudioCallback()->prepare (44100.0, 512);
    // The recording is started before the page exists, so the page hears no notice of it and must
    // ask for the recorder's state when it is made.
    ASSERT_TRUE (recorder.startRecording());

    RecRows rows (makePage());
    ASSERT_TRUE (rows.complete());
    EXPECT_EQ (rows.enabledCount(), 0);
    // Stopped on the message thread this time, so the rows are enabled again at once.
    recorder.stopRecording();
    EXPECT_EQ (rows.enabledCount(), 6);
}

TEST_F (RecSettingsPage, ThePageLeavesTheRecorderAndTheSettingsWhenItGoes)
{
    makePage();
    // The cast matters because the listener part of the page may have another address than the
    // page. That address is kept for the second lookup, made after the page is gone.
    auto* listener = static_cast<vorx::RecorderListener*> (page.get());
    EXPECT_TRUE (vorx::Recorder::getInstance().hasListener (listener));
    page.reset();
    EXPECT_FALSE (vorx::Recorder::getInstance().hasListener (listener));
    // A later change reaches no page.
    set (keys::recordAudioFormat, settings::PropertyValue (3));
    // It is the page that hands the format on to the recorder; with no page the setting becomes 3
    // while the recorder stays at 0.
    EXPECT_EQ (vorx::Recorder::getInstance().getAudioFormatIndex(), 0);
}

//==============================================================================
TEST_F (RecSettingsPage, TextsAreTranslatedAtFirstAndAfterALanguageChange)
{
    // The table has no colons, so the colons expected on the labels are added by the page. The
    // accented letter is written as its two UTF-8 bytes, and the length passed below leaves out
    // the terminating zero.
    static const char frenchTable[] = "language: French\n\n"
                                      "\"Recording directory\" = \"Dossier\"\n"
                                      "\"Audio format\" = \"Format\"\n"
                                      "\"Quality\" = \"Qualit\xc3\xa9\"\n"
                                      "\"Browse\" = \"Parcourir\"\n";
    auto* localisation = pelmora::Localisation::getInstance();
    // English is added without a table, so its texts are the keys themselves.
    localisation->addLanguage (pelmora::english);
    localisation->addLanguage (pelmora::french, frenchTable, (int) sizeof (frenchTable) - 1);

    RecRows english (makePage());
    ASSERT_TRUE (english.complete());
    EXPECT_EQ (english.folderLabel->getText(), "Recording directory:");
    EXPECT_EQ (english.formatLabel->getText(), "Audio format:");
    EXPECT_EQ (english.qualityLabel->getText(), "Quality:");
    ASSERT_NE (findButton (*english.folder), nullptr);
    EXPECT_EQ (findButton (*english.folder)->getButtonText(), "Browse");

    // The page follows within this call. It replaces its folder editor, so english.folder must not
    // be touched afterwards.
    localisation->setLanguage (pelmora::french);
    RecRows french (*page);
    ASSERT_TRUE (french.complete());
    EXPECT_EQ (french.folderLabel->getText(), "Dossier:");
    EXPECT_EQ (french.formatLabel->getText(), "Format:");
    EXPECT_EQ (french.qualityLabel->getText(), juce::String (juce::CharPointer_UTF8 ("Qualit\xc3\xa9:")));
    ASSERT_NE (findButton (*french.folder), nullptr);
    EXPECT_EQ (findButton (*french.folder)->getButtonText(), "Parcourir");
    EXPECT_EQ (french.folder->getBounds(), juce::Rectangle<int> (300, 25, 290, 18)) << "the new editor is laid out";
    EXPECT_TRUE (french.folder->isVisible());
    // Three editors and four labels make seven; an eighth child would be the folder editor of the
    // earlier language.
    EXPECT_EQ (page->getNumChildComponents(), 7) << "the old folder editor is gone";
}

//==============================================================================
/** A video object whose two pages are named, so a test sees which page a group shows. */
class PageMakingVideo final : public quelbrane_engine::Video
{
public:
    juce::Image extractPicture (const juce::File&) override { return {}; }
    // The other overrides are inert, since the tests need nothing of this object but its two
    // pages.
    bool handlesRecordings() override { return false; }
    void padChanged (quelbrane_engine::Pad&, int, int) override {}
    void gridSizeChanged (int, int) override {}
    void recorderStateChanged (const vorx::RecorderState&) override {}
    // The text passed to the component becomes its name, which the test reads back to tell the
    // pages apart.
    std::unique_ptr<juce::Component> createVideoSettingsPage() override { return std::make_unique<juce::Component> ("video page"); }
    std::unique_ptr<juce::Component> createRecordAndVideoSettingsPage() override
    {
        return std::make_unique<juce::Component> ("recording with video page");
    }
};

class PageMakingVideoFactory final : public quelbrane_engine::VideoFactory
{
public:
    std::unique_ptr<control::Controlled> createVideo (quelbrane_engine::DeviceMapper&) override
    {
        return std::make_unique<PageMakingVideo>();
    }
};

struct EditionCase
{
    // Used as the test's name as well, so it may hold only letters and digits.
    const char* name;
    bool videoEdition;
};

void PrintTo (const EditionCase& edition, std::ostream* out)
{
    *out << edition.name;
}

class RecordingGroupsOfTheProgram : public ::testing::TestWithParam<EditionCase>
{
};

TEST_P (RecordingGroupsOfTheProgram, TheVideoEditionShowsTheVideoObjectsPagesAndOnlyItHasAVideoGroup)
{
    const auto& edition = GetParam();
    quelbrane_testing::TempFolder temp;
    shell_testing::TestedProgram program (temp.folder);
    // The switches and the video factory have to be in place before the application starts,
    // because the session and the settings groups are made during the start.
    auto switches = program::FeatureSwitches::standalone();
    switches.Stelloview = edition.videoEdition;
    program.setFeatureSwitches (switches);
    PageMakingVideoFactory videoFactory;
    // The registration keeps a pointer to a local object, so the program's own factory is put back
    // at the end, before this one leaves scope.
    quelbrane_engine::VideoFactory::setInstance (&videoFactory);
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    ASSERT_NE (quelbrane_engine::Session::getInstance(), nullptr);

    auto* settings = program.getSettings();
    EXPECT_TRUE (settings->hasGroup ("Audio"));
    EXPECT_TRUE (settings->hasGroup ("Recording"));
    EXPECT_EQ (settings->hasGroup ("Video"), edition.videoEdition);

    std::unique_ptr<juce::Component> recording (program.getSettings()->createGroupComponent ("Recording"));
    ASSERT_NE (recording, nullptr);
    // Without a "Video" group this gives null, which the standalone case expects.
    std::unique_ptr<juce::Component> video (program.getSettings()->createGroupComponent ("Video"));
    if (edition.videoEdition)
    {
        EXPECT_EQ (recording->getName(), "recording with video page");
        ASSERT_NE (video, nullptr);
        EXPECT_EQ (video->getName(), "video page");
    }
    else
    {
        EXPECT_NE (dynamic_cast<RecSettingsComponent*> (recording.get()), nullptr);
        EXPECT_EQ (video, nullptr);
    }
    // Both pages go before the program stops, while the session and settings behind them still
    // exist.
    recording.reset();
    video.reset();
    EXPECT_EQ (application.stop(), 0);
    quelbrane_engine::VideoFactory::setInstance (&quelbrane_program::getVideoFactory());
}

INSTANTIATE_TEST_SUITE_P (Editions, RecordingGroupsOfTheProgram,
                          ::testing::Values (EditionCase { "Standalone", false }, EditionCase { "VideoEdition", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (RecordingGroupsWithoutASession, TheVideoGroupsGiveAnEmptyPage)
{
    // The groups ask for the session when they make a page, so this test means something only if
    // no earlier test left one behind.
    ASSERT_EQ (quelbrane_engine::Session::getInstance(), nullptr);
    settings::SettingsManager settings;
    quelbrane_engine::RecordAndVideoSettings recording (settings);
    quelbrane_engine::VideoSettings video;
    EXPECT_EQ (recording.getName(), "Recording");
    EXPECT_EQ (video.getName(), "Video");
    // The casts give both pointers one common type, which the braced list needs. Each group must
    // return a page even now, an empty one rather than null.
    for (auto* group : { static_cast<settings::SettingsGroup*> (&recording), static_cast<settings::SettingsGroup*> (&video) })
    {
        std::unique_ptr<juce::Component> page (group->createComponent());
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (page->getNumChildComponents(), 0);
    }
}
} // namespace
