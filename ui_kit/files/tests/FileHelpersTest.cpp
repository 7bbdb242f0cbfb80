/*
 * Checks the file helpers against real files in temporary folders: starting programs, reading
 * sizes, making legal and unique names, preparing targets, copying and splitting path texts. The
 * parameterised test at the top needs a Linux /proc, since it follows a started script by its
 * process id. There the script and the test talk through two files: the script writes "pid" when
 * it runs, and the test creates "release" to let it end. The other tests stand alone and share no
 * state.
 */
#include "ui_kit/files/FileHelpers.h"

#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using quelbrane_testing::TempFolder;
using quelbrane_testing::waitUntil;

namespace
{
// The state letter of /proc/<pid>/stat ('Z' for a zombie), or 0 once the process
// is gone altogether.
char processState (int pid)
{
    // The line reads "pid (name) state ...", and the name may itself hold spaces or brackets, so
    // the text after the last ")" is taken: "12 (a) b) S 1" gives 'S'. A file that is gone loads
    // as empty text and gives 0.
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    const auto afterName = stat.fromLastOccurrenceOf (")", false, false).trimStart();
    return afterName.isEmpty() ? 0 : (char) afterName[0];
}

// A shell script that writes its process id beside itself, then waits until it is
// released (or ten seconds have passed) and exits.
juce::File writeWaitingScript (const juce::File& file, const juce::File& folder)
{
    // Single quotes keep spaces in the folder's path from splitting the shell's arguments.
    const auto quoted = folder.getFullPathName().quoted ('\'');
    // The id goes to pid.tmp and is then renamed, so whoever sees "pid" finds it complete and
    // never empty. The loop gives up after 200 sleeps of 0.05 s. Plain "\n" line ends matter, as a
    // carriage return would become part of the interpreter's name in the first line.
    file.replaceWithText ("#!/bin/sh\n"
                          "echo $$ > " + quoted + "/pid.tmp && mv " + quoted + "/pid.tmp " + quoted + "/pid\n"
                          "i=0\n"
                          "while [ ! -e " + quoted + "/release ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n",
                          false, false, "\n");
    file.setExecutePermission (true);
    return file;
}

// Puts a folder in front of the search path for the life of the object.
struct SearchPathFront
{
    // "/usr/bin" becomes "<folder>:/usr/bin", so a program in the folder wins over an installed
    // one of the same name. The change holds for the whole process until the destructor puts the
    // old text back.
    explicit SearchPathFront (const juce::File& folder)
    {
        if (const char* old = std::getenv ("PATH"))
            saved = old;
        ::setenv ("PATH", (folder.getFullPathName() + ":" + juce::String (saved)).toRawUTF8(), 1);
    }
    ~SearchPathFront() { ::setenv ("PATH", saved.c_str(), 1); }
    // A copy, because the pointer from getenv may no longer be valid once setenv has run.
    std::string saved;
};

struct StartCase
{
    const char* what;
    // Starts the script waiting in the folder; the answer is whether it started.
    std::function<bool (const juce::File& folder)> start;
};

// GoogleTest finds this by its name and prints the case's label instead of its raw bytes.
void PrintTo (const StartCase& c, std::ostream* os) { *os << c.what; }

class StartedPrograms : public ::testing::TestWithParam<StartCase> {};
} // namespace

// The caller goes on at once, and the child is reaped when it ends instead of
// staying behind as a zombie of this process.
TEST_P (StartedPrograms, RunWithoutBlockingTheCallerAndAreReapedWhenTheyEnd)
{
    TempFolder t;
    const auto& c = GetParam();
    // The script cannot end early by itself, as "release" does not exist yet. A call that waited
    // for it would return only after the script's ten seconds.
    ASSERT_TRUE (c.start (t.folder));

    const auto pidFile = t.folder.getChildFile ("pid");
    ASSERT_TRUE (waitUntil ([&] { return pidFile.existsAsFile(); }));
    const int pid = pidFile.loadFileAsString().trim().getIntValue();
    ASSERT_GT (pid, 0);
    // Still alive here means that the start returned while the child was running. After a blocking
    // start the process would be gone and this would be 0.
    const char running = processState (pid);
    EXPECT_TRUE (running != 0 && running != 'Z') << running;

    t.folder.getChildFile ("release").create();
    // An ended child keeps its /proc entry in state 'Z' until its parent collects it, so only 0
    // proves the reaping.
    EXPECT_TRUE (waitUntil ([&] { return processState (pid) == 0; })) << "state " << processState (pid);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, StartedPrograms,
    ::testing::Values (
        StartCase { "runProgram",
                    [] (const juce::File& folder) {
                        return kelt::runProgram (writeWaitingScript (folder.getChildFile ("program"), folder));
                    } },
        StartCase { "revealInExplorer",
                    [] (const juce::File& folder) {
                        // A stand-in for the desktop's opener, found first on the search path; it is
                        // given the folder that holds the file.
                        const auto bin = folder.getChildFile ("bin");
                        bin.createDirectory();
                        const auto opener = bin.getChildFile ("xdg-open");
                        // "$1" is the folder passed by revealInExplorer, so the pid file lands
                        // where the test looks for it only if the right folder was handed over.
                        opener.replaceWithText ("#!/bin/sh\n"
                                                "echo $$ > \"$1/pid.tmp\" && mv \"$1/pid.tmp\" \"$1/pid\"\n"
                                                "i=0\n"
                                                "while [ ! -e \"$1/release\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n",
                                                false, false, "\n");
                        opener.setExecutePermission (true);
                        // The file has to exist, since revealing a missing one is refused, as the
                        // last test here checks.
                        const auto file = folder.getChildFile ("take.wav");
                        file.create();
                        // Lives until the return value has been computed, so the search path is
                        // changed while the opener is started and restored straight afterwards.
                        const SearchPathFront path (bin);
                        return kelt::revealInExplorer (file);
                    } }),
    [] (const ::testing::TestParamInfo<StartCase>& info) { return std::string (info.param.what); });

TEST (FileHelpers, ExistenceAndSizeAreReadQuietly)
{
    TempFolder t;
    const auto file = t.folder.getChildFile ("a.bin");
    file.replaceWithText ("12345");
    // The second argument asks for a file: with true a folder does not count, with false either
    // kind does.
    EXPECT_TRUE (kelt::fileExists (file, true));
    EXPECT_TRUE (kelt::fileExists (t.folder, false));
    EXPECT_FALSE (kelt::fileExists (t.folder, true));
    EXPECT_FALSE (kelt::fileExists (t.folder.getChildFile ("missing"), false));
    EXPECT_EQ (kelt::getFileSizeQuietly (file), 5u);
    EXPECT_EQ (kelt::getFileSizeQuietly (t.folder.getChildFile ("missing")), 0u);

    t.folder.getChildFile ("sub").createDirectory();
    t.folder.getChildFile ("sub").getChildFile ("b.bin").replaceWithText ("123");
    // 5 bytes in a.bin and 3 in sub/b.bin: subfolders are counted.
    EXPECT_EQ (kelt::getFolderSize (t.folder), 8u);
}

TEST (FileHelpers, LegalNamesReplaceForbiddenCharactersAndTrimTheEnd)
{
    // In the first row ':' and '?' each become an underscore, and the dot and space at the end
    // fall away. A name made only of dots ends up empty, which callers have to expect.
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
    // 136 + 4 = 140 characters. Cutting to 128 while keeping ".wav" leaves 124 for the stem.
    const auto longWav = juce::String::repeatedString ("x", 136) + ".wav";
    const auto cut = kelt::createLegalFileName (longWav);
    EXPECT_EQ (cut.length(), 128);
    EXPECT_TRUE (cut.endsWith (".wav"));

    // 100 + 1 + 40 = 141 characters. A tail this long is not kept as an extension, so the name is
    // simply cut: 100 y, the dot and 27 z.
    const auto longTail = juce::String::repeatedString ("y", 100) + "." + juce::String::repeatedString ("z", 40);
    EXPECT_EQ (kelt::createLegalFileName (longTail), longTail.substring (0, 128));
}

TEST (FileHelpers, UniqueNamesCountUpFromTheirOwnStart)
{
    TempFolder t;
    // The name is made legal before the folder is searched, so "a:b.txt" clashes with an existing
    // a_b.txt.
    EXPECT_EQ (kelt::getUniqueChildFile (t.folder, "a:b.txt"), t.folder.getChildFile ("a_b.txt"));
    t.folder.getChildFile ("a_b.txt").create();
    EXPECT_EQ (kelt::getUniqueChildFile (t.folder, "a:b.txt"), t.folder.getChildFile ("a_b-1.txt"));
    t.folder.getChildFile ("a_b-1.txt").create();
    EXPECT_EQ (kelt::getUniqueChildFile (t.folder, "a:b.txt"), t.folder.getChildFile ("a_b-2.txt"));

    const auto file = t.folder.getChildFile ("take.wav");
    EXPECT_EQ (kelt::getUniqueSiblingFile (file), file);
    file.create();
    // The sibling form counts from "_0", the child form above from "-1". A free name comes back
    // unchanged from both.
    EXPECT_EQ (kelt::getUniqueSiblingFile (file), t.folder.getChildFile ("take_0.wav"));
}

TEST (FileHelpers, PreparingATargetDeletesFilesButRefusesFolders)
{
    TempFolder t;
    const auto file = t.folder.getChildFile ("out.txt");
    file.replaceWithText ("old");
    EXPECT_EQ (kelt::prepareTargetFile (file), file);
    EXPECT_FALSE (file.exists());
    // Nothing is there to delete the second time, and that counts as success. For a folder the
    // answer is an empty File and the folder stays.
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
    // The old text survives because a.wav was already there, and b.txt stays away because it does
    // not match "*.wav".
    EXPECT_EQ (destination.getChildFile ("a.wav").loadFileAsString(), "old");
    EXPECT_FALSE (destination.getChildFile ("b.txt").exists());

    // With both flags set the existing copy is replaced and the source file is gone afterwards, so
    // this call moves rather than copies.
    kelt::copyFilesFromFolders ({ source }, destination, juce::File::findFiles, "*.wav", true, true);
    EXPECT_EQ (destination.getChildFile ("a.wav").loadFileAsString(), "new");
    EXPECT_FALSE (source.getChildFile ("a.wav").exists());
}

TEST (FileHelpers, PathTextsSplitAtEitherSeparator)
{
    EXPECT_EQ (kelt::getPathFileName ("dir\\sub/take.1.wav"), "take.1.wav");
    // Only the text from the last dot counts as the extension, so the ".1" stays in the name.
    EXPECT_EQ (kelt::getPathExtension ("dir\\sub/take.1.wav"), ".wav");
    EXPECT_EQ (kelt::getPathFileNameWithoutExtension ("dir\\take.1.wav"), "take.1");
    EXPECT_EQ (kelt::getPathExtension ("noext"), "");
    // Each colon becomes a slash and one is put in front, giving a rooted path from a text with
    // colons as separators.
    EXPECT_EQ (kelt::toRootedPathText ("C:music:x"), "/C/music/x");
    EXPECT_EQ (kelt::toForwardSlashes ("a\\b\\c"), "a/b/c");
}

TEST (FileHelpers, ProcessesAreFoundByNameAndMissingFilesAreNotStarted)
{
    // The test's own executable is the one program certain to be running.
    EXPECT_TRUE (kelt::isProcessRunning (juce::File::getSpecialLocation (juce::File::currentExecutableFile)));
    EXPECT_FALSE (kelt::isProcessRunning (juce::File ("/no/such/quelbrane-none")));

    TempFolder t;
    EXPECT_FALSE (kelt::runProgram (t.folder.getChildFile ("missing")));
    EXPECT_FALSE (kelt::revealInExplorer (t.folder.getChildFile ("missing")));
}
