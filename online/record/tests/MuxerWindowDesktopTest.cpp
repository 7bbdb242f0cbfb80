// Replacing a recorded video's sound: the panel frees the video on the preview pad, the
// "Replacing Audio..." window runs the mux on its thread with its progress, and the pad
// takes the video again once the window closed. The real muxer is checked with ffmpeg's
// own files and ffprobe.

#include "database/rows/SessionRecording.h"
#include "online/record/RecordDetails.h"
#include "online/record/tests/RecordDetailsTestSupport.h"
#include "online/transcode/tests/MediaTools.h"
#include "testing/DesktopWindows.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
using quelbrane_engine::MuxerWindow;
using quelbrane_engine::RecordDetails;
using quelbrane_testing::pumpUntil;

/** What the window's muxer was asked, and a gate that holds the mux until the test opens it. */
struct MuxLog
{
    std::atomic<int> made { 0 };
    // Starts at -1, so a test can tell a mux that did not run from one that read its rule.
    std::atomic<int> endRule { -1 };
    std::atomic<bool> keepsAudio { false };
    std::atomic<bool> running { false };
    std::atomic<bool> finished { false };
    std::atomic<double> shownAfterFirstReport { -1.0 };
    // These need no atomics of their own: mux fills them before it sets running, and the tests
    // read them only after seeing running true.
    juce::File audio, video;
    // The event resets itself, so one signal lets one wait through. A signal sent while nothing
    // waits is kept for the next wait.
    juce::WaitableEvent gate;
    bool answer = true;
};

// A muxer that touches no file. It records what it was given, reports a quarter of the work and
// then waits at the gate, which gives the test time to look at the window and the pad in the
// middle of a mux.
class GatedMuxer final : public transcode::Muxer
{
public:
    GatedMuxer (transcode::MuxerOwner& owner, MuxLog& muxLog) : Muxer (&owner), log (muxLog) {}

    bool mux (const juce::File& audioFile, const juce::File& videoFile) override
    {
        log.audio = audioFile;
        log.video = videoFile;
        log.endRule = getEndRule();
        log.keepsAudio = owner->keepAudioFile();
        owner->progress (0.25);
        // Another kind of owner would leave the starting value of -1.0 in place.
        if (auto* window = dynamic_cast<MuxerWindow*> (owner))
            log.shownAfterFirstReport = window->getShownProgress();
        // Set after the fields above, so a test that sees it true finds them filled in.
        log.running = true;
        // The limit of 20 seconds lets the thread go on even if the gate is not opened.
        log.gate.wait (20000);
        owner->progress (1.0);
        log.finished = true;
        return log.answer;
    }

private:
    // Only a reference, so the log must outlive the mux thread.
    MuxLog& log;
};

// Hidden windows are passed over, so null means closed or merely hidden. After a cancel the mux
// can still be running while this finds nothing.
juce::AlertWindow* findWindowTitled (const juce::String& title)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (alert->getName() == title && alert->isVisible())
                return alert;
    return nullptr;
}

// Looks at direct children only, not deeper in the tree.
juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

class MuxerWindowTest : public ::testing::Test
{
protected:
    // The true flag gives a video edition, which a test below confirms through isVideoEdition.
    MuxerWindowTest() : fixture (true) {}

    /** A recorded video (test pattern, no sound) as a recording row, and its panel. */
    void SetUp() override
    {
        video = fixture.rig.temp.file ("take.webm");
        // Two seconds of video against one second of sound lets the real mux test tell which of
        // them set the length of the result.
        ASSERT_TRUE (transcodetests::makeVideo (video, 2.0));
        id = fixture.addRow ("Video take", video.getFullPathName(), 2000.0, video.getSize());
        panel = std::make_unique<RecordDetails> (juce::String (id));
        // The pad must hold the video from the start, or the later checks that it was freed would
        // prove nothing.
        ASSERT_EQ (fixture.previewPad().getMediaPath(), video.getFullPathName());
    }

    void TearDown() override
    {
        // Opens the gate first, so that a mux left waiting by a failed assertion can end. The
        // window is then given time to go before the panel is destroyed.
        log.gate.signal();
        pumpUntil ([this] { return findWindowTitled ("Replacing Audio...") == nullptr; });
        panel.reset();
    }

    // Call it before replaceAudio, which passes makeMuxer on to the window at launch.
    void useGatedMuxer()
    {
        panel->makeMuxer = [this] (transcode::MuxerOwner& owner) {
            ++log.made;
            return std::make_unique<GatedMuxer> (owner, log);
        };
    }

    // The path comes back only through the panel's callback, so this also waits for the end of the
    // mux. The limit of 60 seconds has to cover the real muxer too.
    bool padHoldsTheVideoAgain()
    {
        return pumpUntil ([this] { return fixture.previewPad().getMediaPath() == video.getFullPathName(); }, 60000);
    }

    record_details_testing::RecordDetailsFixture fixture;
    juce::File video;
    int64_t id = -1;
    std::unique_ptr<RecordDetails> panel;
    MuxLog log;
};

TEST_F (MuxerWindowTest, TheWindowRunsTheMuxWithTheVideosEndWhileThePadIsFree)
{
    useGatedMuxer();
    const auto audio = fixture.rig.writeWav ("voice.wav", 1.0, 0.3f);
    panel->replaceAudio (audio, video);
    // No pumping is needed, since replaceAudio unloads the pad before it returns.
    EXPECT_EQ (fixture.previewPad().getMediaPath(), "") << "the video is freed before the mux";

    ASSERT_TRUE (pumpUntil ([this] { return log.running.load(); }));
    auto* alert = findWindowTitled ("Replacing Audio...");
    ASSERT_NE (alert, nullptr);
    EXPECT_NE (findButton (*alert, "Cancel"), nullptr);
    EXPECT_EQ (log.made.load(), 1);
    EXPECT_EQ (log.endRule.load(), 2);
    EXPECT_TRUE (log.keepsAudio.load());
    EXPECT_EQ (log.shownAfterFirstReport.load(), 0.25) << "the bar shows the muxer's fraction";
    EXPECT_EQ (log.audio, audio);
    EXPECT_EQ (log.video, video);
    EXPECT_EQ (fixture.previewPad().getMediaPath(), "") << "not while the mux runs";

    // Until this signal the muxer cannot finish, so the checks above do not depend on timing.
    log.gate.signal();
    ASSERT_TRUE (padHoldsTheVideoAgain());
    EXPECT_EQ (findWindowTitled ("Replacing Audio..."), nullptr);
    EXPECT_TRUE (audio.existsAsFile());
}

TEST_F (MuxerWindowTest, ACancelLetsTheMuxFinishAndThenCloses)
{
    useGatedMuxer();
    panel->replaceAudio (fixture.rig.writeWav ("voice.wav", 1.0, 0.3f), video);
    ASSERT_TRUE (pumpUntil ([this] { return log.running.load(); }));
    auto* alert = findWindowTitled ("Replacing Audio...");
    ASSERT_NE (alert, nullptr);
    auto* cancel = findButton (*alert, "Cancel");
    ASSERT_NE (cancel, nullptr);
    ASSERT_TRUE (pumpUntil ([alert] { return alert->isShowing(); }));
    ASSERT_TRUE (quelbrane_testing::clickCentre (*cancel));
    EXPECT_TRUE (pumpUntil ([] { return findWindowTitled ("Replacing Audio...") == nullptr; })) << "hidden at once";

    // The mux is not stopped: it ends on its own and the pad takes the video again.
    quelbrane_testing::pumpFor (300);
    // The gate is still closed, so the pause above gives a wrongly stopped mux or an early reload
    // of the pad time to show.
    EXPECT_FALSE (log.finished.load());
    EXPECT_NE (fixture.previewPad().getMediaPath(), video.getFullPathName());
    log.gate.signal();
    ASSERT_TRUE (padHoldsTheVideoAgain());
    EXPECT_TRUE (log.finished.load());
}

TEST_F (MuxerWindowTest, TheReplaceButtonAsksForAnExistingAudioFile)
{
    useGatedMuxer();
    ASSERT_TRUE (panel->isVideoEdition());
    EXPECT_FALSE (panel->getReplaceAudioButton().isVisible());
    panel->chooseAudioFile = [] { return juce::File(); };
    // The handler is called directly because the hidden button cannot take a real click.
    panel->buttonClicked (&panel->getReplaceAudioButton());
    panel->chooseAudioFile = [this] { return fixture.rig.temp.file ("missing.wav"); };
    panel->buttonClicked (&panel->getReplaceAudioButton());
    // Neither the empty choice nor the missing file may get as far as making a muxer.
    EXPECT_EQ (log.made.load(), 0);
    EXPECT_EQ (fixture.previewPad().getMediaPath(), video.getFullPathName()) << "nothing chosen, nothing freed";

    const auto audio = fixture.rig.writeWav ("voice.wav", 1.0, 0.3f);
    panel->chooseAudioFile = [audio] { return audio; };
    panel->buttonClicked (&panel->getReplaceAudioButton());
    ASSERT_TRUE (pumpUntil ([this] { return log.running.load(); }));
    EXPECT_EQ (log.audio, audio);
    EXPECT_EQ (log.video, video) << "the recording's own file";
    log.gate.signal();
    ASSERT_TRUE (padHoldsTheVideoAgain());
}

TEST_F (MuxerWindowTest, ThePanelShowsTheRowsCurrentArtworkWhenItIsShown)
{
    EXPECT_FALSE (panel->getArtwork().getShownImage().isValid());
    // Another panel of the same recording gives it an artwork meanwhile.
    const auto picture = fixture.rig.temp.file ("cover.png");
    {
        // The inner block destroys the stream before the picture is used, so the PNG is completely
        // written by then.
        juce::Image image (juce::Image::ARGB, 64, 64, true);
        image.clear (image.getBounds(), juce::Colours::green);
        juce::FileOutputStream out (picture);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    // A second object for the same row plays the other panel's part. The row normally saves with a
    // delay, so saveNow is called for the change to be stored before the panel is shown.
    samples::SessionRecording other (fixture.db().getRecordingItem (id));
    ASSERT_TRUE (other.setArtworkFromImage (picture));
    other.saveNow();
    EXPECT_FALSE (panel->getArtwork().getShownImage().isValid()) << "not shown yet";

    juce::DocumentWindow window ("Record", juce::Colour (0xff1f1f1fu), 0);
    // Putting the panel in a visible window triggers parentHierarchyChanged, which reads the
    // artwork again.
    ASSERT_TRUE (quelbrane_testing::showOnDesktop (window, *panel));
    ASSERT_TRUE (panel->getArtwork().getShownImage().isValid());
    EXPECT_EQ (panel->getArtwork().getShownImage().getPixelAt (10, 10), juce::Colours::green);
    // The panel belongs to the fixture, so the window lets go of it before the window is
    // destroyed.
    window.clearContentComponent();
}

//==============================================================================
struct RealMuxCase
{
    // Becomes the suffix of the test's name, where googletest accepts only letters, digits and
    // underscores.
    const char* name;
    const char* audioName;
    // False when the muxer cannot read the audio; the video must then stay the same byte for byte.
    bool replaced;
};

class RealMuxTest : public MuxerWindowTest, public ::testing::WithParamInterface<RealMuxCase>
{
protected:
    // The extension decides the content: mid gives a MIDI file with one note, while other names
    // get a tone of one second.
    juce::File makeAudio (const juce::String& name)
    {
        const auto file = fixture.rig.temp.file (name);
        if (file.hasFileExtension ("mid"))
        {
            juce::MidiMessageSequence track;
            track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            // With 480 ticks per quarter note, the note lasts one quarter. The file is valid MIDI
            // but holds no sampled sound.
            track.addEvent (juce::MidiMessage::noteOff (1, 60), 480);
            juce::MidiFile midi;
            midi.setTicksPerQuarterNote (480);
            midi.addTrack (track);
            juce::FileOutputStream out (file);
            EXPECT_TRUE (midi.writeTo (out));
            return file;
        }
        EXPECT_TRUE (transcodetests::makeTone (file, 1.0));
        return file;
    }
};

TEST_P (RealMuxTest, TheProgramsMuxerReplacesTheSoundOrLeavesTheVideo)
{
    const auto audio = makeAudio (GetParam().audioName);
    juce::MemoryBlock before;
    ASSERT_TRUE (video.loadFileAsData (before));
    // The video starts without sound, so an audio stream found afterwards can only come from the
    // mux.
    ASSERT_TRUE (transcodetests::streamOfType (transcodetests::probe (video), "audio").isVoid());

    panel->replaceAudio (audio, video);
    // The panel reloads the pad whatever the result, so this wait also ends in the case where
    // nothing is replaced.
    ASSERT_TRUE (padHoldsTheVideoAgain());

    juce::MemoryBlock after;
    ASSERT_TRUE (video.loadFileAsData (after));
    const auto probed = transcodetests::probe (video);
    if (GetParam().replaced)
    {
        EXPECT_NE (after, before);
        const auto sound = transcodetests::streamOfType (probed, "audio");
        ASSERT_FALSE (sound.isVoid());
        EXPECT_FALSE (transcodetests::streamOfType (probed, "video").isVoid());
        // End rule 2: the result lasts as long as the video (2 s), not the audio (1 s).
        EXPECT_NEAR (probed["format"]["duration"].toString().getDoubleValue(), 2.0, 0.15);
    }
    else
    {
        EXPECT_EQ (after, before) << "no format reads the file, so nothing changes";
    }
    EXPECT_TRUE (audio.existsAsFile()) << "the chosen audio stays on disk";
    for (const auto& left : fixture.rig.temp.folder.findChildFiles (juce::File::findFiles, false))
        EXPECT_FALSE (left.getFileName().contains ("_mux") || left.getFileName().contains ("_premux")) << left.getFileName();
}

// The two tones take the branch where the sound is replaced and the MIDI file the one where the
// video stays unchanged.
INSTANTIATE_TEST_SUITE_P (Files, RealMuxTest,
                          ::testing::Values (RealMuxCase { "OggTone", "voice.ogg", true }, RealMuxCase { "WavTone", "voice.wav", true },
                                             RealMuxCase { "MidiFile", "song.mid", false }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
