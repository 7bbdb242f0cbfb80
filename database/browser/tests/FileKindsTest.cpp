/*
 * Checks how file names are sorted into kinds and how they are matched against filter lists. A
 * table of names goes through isOfKind once for each of five kinds; its files are not created, so
 * the answers rest on the name. The next two tests hand list strings straight to listHasExtension
 * and nameMatchesList. The last one makes a real folder, because there the answer depends on what
 * lies on disk.
 */
#include "database/browser/FileKinds.h"

#include <gtest/gtest.h>

namespace
{
// The values of a row are positional: name, audio, video, picture, live, sequence. No row below
// sets more than one flag, so a name belongs to one kind at most.
struct KindCase
{
    const char* fileName;
    bool audio, video, picture, live, sequence;
};

class FileKindsByName : public ::testing::TestWithParam<KindCase>
{
};

TEST_P (FileKindsByName, ExtensionsAreComparedWholeAndIgnoringCase)
{
    const auto& c = GetParam();
    // juce::File wants an absolute path, so the name is put behind one. With "/" as the separator,
    // dir.v2\take stays a single name.
    const juce::File file ("/tmp/quelbrane-kinds/" + juce::String (c.fileName));
    EXPECT_EQ (samples::FileKinds::isOfKind (file, samples::FileKinds::audio), c.audio);
    EXPECT_EQ (samples::FileKinds::isOfKind (file, samples::FileKinds::video), c.video);
    EXPECT_EQ (samples::FileKinds::isOfKind (file, samples::FileKinds::picture), c.picture);
    EXPECT_EQ (samples::FileKinds::isOfKind (file, samples::FileKinds::live), c.live);
    EXPECT_EQ (samples::FileKinds::isOfKind (file, samples::FileKinds::sequence), c.sequence);
}

INSTANTIATE_TEST_SUITE_P (Names, FileKindsByName,
    ::testing::Values (
        KindCase { "loop.wav", true, false, false, false, false },
        KindCase { "LOOP.WAV", true, false, false, false, false },
        KindCase { "take.aif", true, false, false, false, false },
        KindCase { "take.aiff", true, false, false, false, false },
        KindCase { "take.ai", false, false, false, false, false },      // a prefix of ".aif" is not ".aif"
        KindCase { "clip.mpeg", false, true, false, false, false },
        KindCase { "clip.mp", false, false, false, false, false },      // part of ".mp3" and ".mp4"
        KindCase { "cover.JPeG", false, false, true, false, false },
        KindCase { "glow.glsl", false, false, false, true, false },
        KindCase { "song.midi", false, false, false, false, true },
        KindCase { "song.mid", false, false, false, false, true },
        KindCase { "README", false, false, false, false, false },       // no extension: no kind
        KindCase { "dir.v2\\take", false, false, false, false, false }, // a backslash is part of a name here
        KindCase { "notes.txt", false, false, false, false, false }));

TEST (FileKinds, ListsSeparatedByCommasOrSemicolonsAndExtensionsWithOrWithoutTheDot)
{
    EXPECT_TRUE (samples::FileKinds::listHasExtension ("*.wav, *.flac", ".flac"));
    EXPECT_TRUE (samples::FileKinds::listHasExtension ("*.wav;*.flac", "WAV"));
    // An empty extension finds nothing in a filled list, just as an empty list holds no extension.
    EXPECT_FALSE (samples::FileKinds::listHasExtension ("*.wav;*.flac", ""));
    EXPECT_FALSE (samples::FileKinds::listHasExtension ("", ".wav"));
}

TEST (FileKinds, AFilterPassesNamesByExtensionOrByWholeNamePattern)
{
    // An extension has to match whole, so "*.aif" refuses take.aiff, while "kick*" is held against
    // the entire name. Lists of mere separators and blanks, or a bare "*.", pass nothing.
    const struct
    {
        const char* name;
        const char* filter;
        bool passes;
    } cases[] = {
        { "loop.WAV", "*.wav", true },
        { "take.aiff", "*.aif", false },
        { "take.aif", "*.aiff;*.aif", true },
        { "take.aif", "*.mid, *.AIF", true },
        { "README", "*.wav", false },
        { "README", "*", true },
        { "README", "readme", true },
        { "kick-01.wav", "kick*", true },
        { "snare-01.wav", "kick*", false },
        { "loop.wav", "", false },
        { "loop.wav", " ; , ", false },
        { "loop.wav", "*.", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (samples::FileKinds::nameMatchesList (c.name, c.filter), c.passes) << c.name << " / " << c.filter;
}

TEST (FileKinds, AFolderIsOfNoKindWhateverItsName)
{
    // The temp file name serves to find the temp directory. The folder has to exist for this
    // check: a path with nothing behind it is judged by its name, as loop.wav is in the table
    // above.
    auto folder = juce::File::createTempFile ("").getSiblingFile ("quelbrane-kinds-folder.wav");
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_FALSE (samples::FileKinds::isOfKind (folder, samples::FileKinds::audio));
    folder.deleteRecursively();
}
} // namespace
