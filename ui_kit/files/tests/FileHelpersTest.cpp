#include "ui_kit/files/FileHelpers.h"

#include <gtest/gtest.h>

namespace
{
struct TempFolder
{
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File folder = juce::File::createTempFile ("kit-files");
};
} // namespace

TEST (FileHelpers, ExistenceAndSizeAreReadQuietly)
{
    TempFolder t;
    const auto file = t.folder.getChildFile ("a.bin");
    file.replaceWithText ("12345");
    EXPECT_TRUE (kelt::fileExists (file, true));
    EXPECT_TRUE (kelt::fileExists (t.folder, false));
    EXPECT_FALSE (kelt::fileExists (t.folder, true));
    EXPECT_FALSE (kelt::fileExists (t.folder.getChildFile ("missing"), false));
    EXPECT_EQ (kelt::getFileSizeQuietly (file), 5u);
    EXPECT_EQ (kelt::getFileSizeQuietly (t.folder.getChildFile ("missing")), 0u);

    t.folder.getChildFile ("sub").createDirectory();
    t.folder.getChildFile ("sub").getChildFile ("b.bin").replaceWithText ("123");
    EXPECT_EQ (kelt::getFolderSize (t.folder), 8u);
}

TEST (FileHelpers, LegalNamesReplaceForbiddenCharactersAndTrimTheEnd)
{
    const std::pair<const char*, const char*> cases[] = {
        { "a:b?.txt. ", "a_b_.txt" },
        { "\"#@,;:<>*^|?\\/'", "_______________" },
        { "fine name.wav", "fine name.wav" },
        { "...", "" },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ (kelt::createLegalFileName (name), juce::String (expected)) << name;
    EXPECT_EQ (kelt::createLegalFileName ("a/b", '-'), "a-b");
}

TEST (FileHelpers, LongNamesAreCutTo128KeepingAShortExtension)
{
    const auto longWav = juce::String::repeatedString ("x", 136) + ".wav";
    const auto cut = kelt::createLegalFileName (longWav);
    EXPECT_EQ (cut.length(), 128);
    EXPECT_TRUE (cut.endsWith (".wav"));

    const auto longTail = juce::String::repeatedString ("y", 100) + "." + juce::String::repeatedString ("z", 40);
    EXPECT_EQ (kelt::createLegalFileName (longTail), longTail.substring (0, 128));
}

TEST (FileHelpers, UniqueNamesCountUpFromTheirOwnStart)
{
    TempFolder t;
    EXPECT_EQ (kelt::getUniqueChildFile (t.folder, "a:b.txt"), t.folder.getChildFile ("a_b.txt"));
    t.folder.getChildFile ("a_b.txt").create();
    EXPECT_EQ (kelt::getUniqueChildFile (t.folder, "a:b.txt"), t.folder.getChildFile ("a_b-1.txt"));
    t.folder.getChildFile ("a_b-1.txt").create();
    EXPECT_EQ (kelt::getUniqueChildFile (t.folder, "a:b.txt"), t.folder.getChildFile ("a_b-2.txt"));

    const auto file = t.folder.getChildFile ("take.wav");
    EXPECT_EQ (kelt::getUniqueSiblingFile (file), file);
    file.create();
    EXPECT_EQ (kelt::getUniqueSiblingFile (file), t.folder.getChildFile ("take_0.wav"));
}

TEST (FileHelpers, PreparingATargetDeletesFilesButRefusesFolders)
{
    TempFolder t;
    const auto file = t.folder.getChildFile ("out.txt");
    file.replaceWithText ("old");
    EXPECT_EQ (kelt::prepareTargetFile (file), file);
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (kelt::prepareTargetFile (file), file);
    EXPECT_EQ (kelt::prepareTargetFile (t.folder), juce::File());
    EXPECT_TRUE (t.folder.isDirectory());
}

TEST (FileHelpers, CopyingFromFoldersSkipsExistingUnlessOverwriting)
{
    TempFolder t;
    const auto source = t.folder.getChildFile ("src"), destination = t.folder.getChildFile ("dst");
    source.createDirectory();
    source.getChildFile ("a.wav").replaceWithText ("new");
    source.getChildFile ("b.txt").replaceWithText ("text");
    destination.createDirectory();
    destination.getChildFile ("a.wav").replaceWithText ("old");

    kelt::copyFilesFromFolders ({ source }, destination, juce::File::findFiles, "*.wav", false, false);
    EXPECT_EQ (destination.getChildFile ("a.wav").loadFileAsString(), "old");
    EXPECT_FALSE (destination.getChildFile ("b.txt").exists());

    kelt::copyFilesFromFolders ({ source }, destination, juce::File::findFiles, "*.wav", true, true);
    EXPECT_EQ (destination.getChildFile ("a.wav").loadFileAsString(), "new");
    EXPECT_FALSE (source.getChildFile ("a.wav").exists());
}

TEST (FileHelpers, PathTextsSplitAtEitherSeparator)
{
    EXPECT_EQ (kelt::getPathFileName ("dir\\sub/take.1.wav"), "take.1.wav");
    EXPECT_EQ (kelt::getPathExtension ("dir\\sub/take.1.wav"), ".wav");
    EXPECT_EQ (kelt::getPathFileNameWithoutExtension ("dir\\take.1.wav"), "take.1");
    EXPECT_EQ (kelt::getPathExtension ("noext"), "");
    EXPECT_EQ (kelt::toRootedPathText ("C:music:x"), "/C/music/x");
    EXPECT_EQ (kelt::toForwardSlashes ("a\\b\\c"), "a/b/c");
}

TEST (FileHelpers, ProcessesAreFoundByNameAndMissingFilesAreNotStarted)
{
    EXPECT_TRUE (kelt::isProcessRunning (juce::File::getSpecialLocation (juce::File::currentExecutableFile)));
    EXPECT_FALSE (kelt::isProcessRunning (juce::File ("/no/such/quelbrane-none")));

    TempFolder t;
    EXPECT_FALSE (kelt::runProgram (t.folder.getChildFile ("missing")));
    EXPECT_FALSE (kelt::revealInExplorer (t.folder.getChildFile ("missing")));
}
