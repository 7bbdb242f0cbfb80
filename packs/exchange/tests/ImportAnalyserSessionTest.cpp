// The import analyser beside a session: the loaded pack's tempo counts long media, and in
// the video edition the session's video object gives the preview pictures that decide
// between video, picture and audio.

#include "engine/pads/BeatEstimate.h"
#include "engine/session/tests/PackTestSupport.h"
#include "packs/exchange/ImportAnalyser.h"

#include <gtest/gtest.h>

namespace import_analyser_session_test
{
using quelbrane_engine::ImportAnalyser;
using quelbrane_engine::Session;

// The sample has no tempo of its own because it is too long for the estimate. Its beats are then
// counted at the loaded pack's tempo: 60 seconds at 100 beats a minute make 100 beats, while the
// reported tempo stays 0.
TEST (ImportAnalyserSession, LongMediaAreCountedAtTheLoadedPacksTempo)
{
    session_rig::SessionTestRig rig;
    rig.prepare();
    const auto made = pack_testing::makeFilledPack (rig, "Slow", 1, 1, 100.0, 0);
    // Loads the pack through the session's control. The tempo check that follows makes sure the
    // pack is in place before the analyser asks for it.
    ASSERT_TRUE (pack_testing::performSessionControl (
        *rig.centre, Session::samplePackIdControl,
        control::ControlAction (control::ControlAction::SetInteger, control::ControlValue::integer (static_cast<int> (made.packId)))));
    ASSERT_DOUBLE_EQ (100.0, rig.session->getPackBpm());

    const auto file = rig.writeWav ("long.wav", 60.0, 0.2f);
    ImportAnalyser analyser (file.getFullPathName(), false);
    ASSERT_TRUE (analyser.analyse());
    EXPECT_NEAR (60.0, analyser.getDuration(), 1.0e-3);
    EXPECT_EQ (0.0, analyser.getBpm());
    EXPECT_EQ (100, analyser.getBeats());

    // Without the session the default tempo counts again.
    rig.session.reset();
    // The same 60 seconds now give 120 beats, which shows that the count of 100 came from the
    // session.
    EXPECT_EQ (120, quelbrane_engine::beatsAtTempo (0.0, 60.0));
}

// Media types in these cases are 1 for audio, 2 for video, 4 for a picture and 5 for a generator.
struct PreviewCase
{
    const char* name;
    bool picture; // whether the video object gives one
    int mediaType;
    int width;
    int height;
};

TEST (ImportAnalyserSession, TheVideoObjectsPictureMakesVideosAndKeepsPictures)
{
    session_rig::SessionTestRig rig (session_rig::videoEdition (false));
    auto* video = rig.parts.video;
    ASSERT_NE (nullptr, video);
    // With a picture the size is the picture's own, 64 by 36. Without one, clip and photo fall
    // back to audio with size 0. The shader is type 5 either way and keeps -1 for both sides.
    const PreviewCase cases[] {
        { "clip.mp4", true, 2, 64, 36 },
        { "photo.png", true, 4, 64, 36 },
        { "shader.glsl", true, 5, -1, -1 },
        { "clip.mp4", false, 1, 0, 0 },
        { "photo.png", false, 1, 0, 0 },
        { "shader.glsl", false, 5, -1, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (c.picture ? " with a picture" : " without"));
        video->previewPicture = c.picture ? juce::Image (juce::Image::RGB, 64, 36, true) : juce::Image();
        // Cleared for each case, so that the single request expected below is this analyser's own.
        video->previewRequests.clear();
        // No file is made at this path: the name and the video object's answer decide the type.
        const auto path = rig.temp.file (c.name).getFullPathName();
        ImportAnalyser analyser (path, true);
        EXPECT_TRUE (analyser.classify());
        EXPECT_EQ (c.mediaType, analyser.getMediaType());
        EXPECT_EQ (c.width, analyser.getWidth());
        EXPECT_EQ (c.height, analyser.getHeight());
        EXPECT_EQ (c.picture, analyser.getPreviewImage().isValid());
        // An ASSERT, because the lines below read the first element and must not run on an empty
        // list.
        ASSERT_EQ (1u, video->previewRequests.size());
        EXPECT_EQ (path, video->previewRequests[0].path);
        EXPECT_EQ (0, video->previewRequests[0].stream);
        EXPECT_EQ (-1.0, video->previewRequests[0].position);
    }
}

TEST (ImportAnalyserSession, APictureWithoutSoundGetsThePictureDefaults)
{
    session_rig::SessionTestRig rig (session_rig::videoEdition (false));
    rig.parts.video->previewPicture = juce::Image (juce::Image::RGB, 8, 8, true);
    // Not a picture file the reader factory can read: nothing but the name says picture.
    const auto file = rig.temp.file ("broken.jpg");
    // Plain text under a picture's name holds no sound, so the analyser has to fall back to
    // defaults: 2 seconds at 120 beats a minute, which is 4 beats. The width of 8 comes from the
    // video object's picture.
    ASSERT_TRUE (file.replaceWithText ("no jpeg here"));
    ImportAnalyser analyser (file.getFullPathName(), true);
    EXPECT_TRUE (analyser.analyse());
    EXPECT_EQ (4, analyser.getMediaType());
    EXPECT_DOUBLE_EQ (2.0, analyser.getDuration());
    EXPECT_EQ (120.0, analyser.getBpm());
    EXPECT_EQ (4, analyser.getBeats());
    EXPECT_TRUE (analyser.isDefaulted());
    EXPECT_EQ (8, analyser.getWidth());
}
} // namespace import_analyser_session_test
