/*
 * Checks ZipWriter and ZipReader from several sides: round trips between the two, archives built
 * directly with libzip, damaged bytes, and archives exchanged with the unzip, zip and 7z
 * command-line tools. A typical test builds an archive in a temporary folder, extracts it entry by
 * entry and compares the tree on disk with what was expected. The helpers at the top carry this:
 * writeRawArchive makes what the writer would not, extractAll collects one result per entry, and
 * everythingBelow lists a tree for comparison. Tests that need a tool are skipped where it is not
 * installed.
 */
#include "ui_kit/files/ZipArchive.h"
#include "ui_kit/files/tests/ArchiveDamage.h"

#include "testing/TempFolder.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>
#include <vector>

using kelt::ZipReader;
using kelt::ZipWriter;
using quelbrane_testing::TempFolder;

namespace zip_archive_tests
{
// One entry of an archive that a test builds with libzip itself, so that it can
// hold what the kit's writer never makes: hostile names, links, mixed encryption.
struct RawEntry
{
    // A name ending in '/' makes a folder entry, and its data is then ignored.
    juce::String name;
    // For a symbolic link this holds the path the link points to, which is how a zip archive
    // stores links.
    juce::MemoryBlock data;
    bool compress = true;
    zip_uint16_t encryption = ZIP_EM_NONE;
    bool symbolicLink = false;
};

// The block holds the UTF-8 bytes without a terminating zero, so an extracted file equals the text
// exactly.
juce::MemoryBlock textBlock (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Returns nothing because the ASSERT macros need a void function. A failed one leaves only this
// function, and the calling test goes on with the failure recorded.
void writeRawArchive (const juce::File& file, const std::vector<RawEntry>& entries, const char* password = nullptr)
{
    int code = 0;
    // ZIP_TRUNCATE drops the entries of a file that already exists, so the archive holds just the
    // given ones.
    zip_t* archive = zip_open (file.getFullPathName().toRawUTF8(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE (archive, nullptr);
    for (const auto& e : entries)
    {
        zip_int64_t index = -1;
        if (e.name.endsWithChar ('/'))
            index = zip_dir_add (archive, e.name.toRawUTF8(), ZIP_FL_ENC_UTF_8);
        else
        {
            // The last argument 0 leaves the memory with the caller: libzip keeps only the pointer
            // and reads the data during zip_close. The entries must therefore stay alive and
            // unchanged until then.
            zip_source_t* source = zip_source_buffer (archive, e.data.getData(), e.data.getSize(), 0);
            ASSERT_NE (source, nullptr);
            index = zip_file_add (archive, e.name.toRawUTF8(), source, ZIP_FL_ENC_UTF_8);
        }
        ASSERT_GE (index, 0) << e.name;
        ASSERT_EQ (zip_set_file_compression (archive, (zip_uint64_t) index, e.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0), 0);
        if (e.encryption != ZIP_EM_NONE)
        {
            ASSERT_EQ (zip_file_set_encryption (archive, (zip_uint64_t) index, e.encryption, password), 0);
        }
        if (e.symbolicLink)
        {
            // For an entry marked as Unix the upper 16 bits of the attributes hold the file mode.
            // Link type and permissions give 0120777 in octal, or 0xA1FF, so the value stored is
            // 0xA1FF0000.
            ASSERT_EQ (zip_file_set_external_attributes (archive, (zip_uint64_t) index, 0, ZIP_OPSYS_UNIX,
                                                         (zip_uint32_t) (S_IFLNK | 0777) << 16),
                       0);
        }
    }
    // libzip compresses, encrypts and writes only here, so most errors in the data or the file
    // show at this point.
    ASSERT_EQ (zip_close (archive), 0) << zip_strerror (archive);
}

// Compression method of each entry as libzip reads the archive back.
std::vector<int> compressionMethods (const juce::File& file)
{
    std::vector<int> methods;
    // An archive that cannot be opened gives an empty list, which then fails the caller's
    // comparison.
    zip_t* archive = zip_open (file.getFullPathName().toRawUTF8(), ZIP_RDONLY, nullptr);
    if (archive == nullptr)
        return methods;
    for (zip_int64_t i = 0; i < zip_get_num_entries (archive, 0); ++i)
    {
        zip_stat_t st;
        zip_stat_index (archive, (zip_uint64_t) i, 0, &st);
        methods.push_back (st.comp_method);
    }
    // Closes the archive without writing anything back.
    zip_discard (archive);
    return methods;
}

// Extracts every entry, answering each call's result.
std::vector<bool> extractAll (ZipReader& reader)
{
    // The loop does not stop at a failed entry. It relies on the reader moving on after a failure,
    // so that result i belongs to entry i.
    std::vector<bool> results;
    juce::File target;
    for (int i = 0, n = reader.getNumEntries(); i < n; ++i)
        results.push_back (reader.extractNextEntry (target));
    return results;
}

// Every file, folder and link below the folder, as paths relative to it.
juce::StringArray everythingBelow (const juce::File& folder)
{
    // Links are listed but not entered, so a link to another folder shows as one path and that
    // folder's contents do not appear twice. Sorting makes lists comparable, as the order of a
    // directory walk is not fixed.
    juce::StringArray paths;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        paths.add (entry.getFile().getRelativePathFrom (folder));
    paths.sort (false);
    return paths;
}

juce::String findTool (const juce::String& name)
{
    // The first folder on the search path that holds the file wins, as in a shell. Relative
    // entries are passed over because juce::File expects absolute paths. Empty text means not
    // found.
    const auto path = juce::StringArray::fromTokens (juce::String (std::getenv ("PATH")), ":", "");
    for (const auto& folder : path)
        if (juce::File::isAbsolutePath (folder) && juce::File (folder).getChildFile (name).existsAsFile())
            return juce::File (folder).getChildFile (name).getFullPathName();
    return {};
}

// The exit code starts at -1, so a tool that never ran cannot pass for one that ended with 0.
struct ToolRun
{
    bool started = false;
    int exitCode = -1;
    juce::String output;
};

// Runs a command-line tool (no shell) in the given folder.
ToolRun runTool (const juce::StringArray& arguments, const juce::File& workingFolder)
{
    // ChildProcess takes no working folder, so the test process changes its own for the moment of
    // the start, when the child inherits it, and changes back at once.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    workingFolder.setAsCurrentWorkingDirectory();
    ToolRun run;
    juce::ChildProcess process;
    run.started = process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    previous.setAsCurrentWorkingDirectory();
    if (run.started)
    {
        // Reading comes before waiting: a child that fills the output pipe would block, and
        // waiting first would then never end.
        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (-1);
        run.exitCode = (int) process.getExitCode();
    }
    return run;
}

// GTEST_SKIP returns from the function it stands in, so this has to be used directly in a test's
// body. It expands to a complete if statement and needs no semicolon.
#define SKIP_WITHOUT_TOOL(tool)                                                                     \
    if (findTool (tool).isEmpty())                                                                  \
    {                                                                                               \
        GTEST_SKIP() << "'" << tool << "' is not installed (apt-get install unzip p7zip-full zip)"; \
    }

// Text that deflates well, so stored and compressed entries differ in size.
juce::String sampleText (int lines)
{
    juce::String text;
    for (int i = 0; i < lines; ++i)
        text << "line " << i << " of the sample text\n";
    return text;
}

// A small archive with a folder, a stored and a compressed file.
juce::File writeSampleArchive (const TempFolder& temp, const juce::String& password = {},
                               ZipWriter::Encryption method = ZipWriter::Encryption::aes256)
{
    temp.file ("src").createDirectory();
    // The "plaintext marker" in both files is what the encryption check further down searches for
    // in the raw archive.
    temp.file ("src/stored.txt").replaceWithText ("stored plaintext marker\n" + sampleText (50));
    temp.file ("src/packed.txt").replaceWithText ("packed plaintext marker\n" + sampleText (500));
    const auto archive = temp.file ("sample.zip");
    ZipWriter writer (archive, "a comment", password);
    // Set before the first entry is added. With an empty password the method does not matter: the
    // tools test such an archive without being given a password.
    writer.setEncryption (method);
    EXPECT_TRUE (writer.addFile (temp.file ("src/stored.txt"), false)) << writer.getLastError();
    EXPECT_TRUE (writer.addFileInFolder (temp.file ("src/packed.txt"), "pack/texts", true)) << writer.getLastError();
    // Closed explicitly rather than by the destructor, so that an error while finishing is
    // reported with its text.
    EXPECT_TRUE (writer.close()) << writer.getLastError();
    return archive;
}

struct CompressCase
{
    bool compress;
    int method;
};

class ZipStoredOrCompressed : public ::testing::TestWithParam<CompressCase>
{
};

TEST_P (ZipStoredOrCompressed, EntryRoundTripsWithTheAskedMethod)
{
    TempFolder temp;
    const auto source = temp.file ("voice.txt");
    source.replaceWithText (sampleText (2000));
    {
        // There is no call to close() here: the end of the block must complete the archive, or the
        // checks below would find no finished file.
        ZipWriter writer (temp.file ("a.zip"));
        ASSERT_TRUE (writer.addFile (source, GetParam().compress));
    }
    // Read back with libzip and not with the kit's reader, which hides the method.
    EXPECT_EQ (compressionMethods (temp.file ("a.zip")), std::vector<int> { GetParam().method });

    ZipReader reader (temp.file ("a.zip"));
    reader.setExtractionFolder (temp.file ("out"));
    juce::File extracted;
    ASSERT_TRUE (reader.extractNextEntry (extracted)) << reader.getLastError();
    EXPECT_EQ (extracted, temp.file ("out/voice.txt"));
    EXPECT_EQ (extracted.loadFileAsString(), source.loadFileAsString());
}

INSTANTIATE_TEST_SUITE_P (Methods, ZipStoredOrCompressed,
                          ::testing::Values (CompressCase { false, ZIP_CM_STORE }, CompressCase { true, ZIP_CM_DEFLATE }));

TEST (ZipWriter, AddingTheSameNameTwiceKeepsTheLastFile)
{
    TempFolder temp;
    temp.file ("one").createDirectory();
    temp.file ("two").createDirectory();
    temp.file ("one/a.txt").replaceWithText ("first");
    temp.file ("two/a.txt").replaceWithText ("second");
    {
        // Both files are added as "a.txt", since addFile takes the file's own name without its
        // folder.
        ZipWriter writer (temp.file ("a.zip"));
        ASSERT_TRUE (writer.addFile (temp.file ("one/a.txt"), true));
        ASSERT_TRUE (writer.addFile (temp.file ("two/a.txt"), true));
    }
    ZipReader reader (temp.file ("a.zip"));
    ASSERT_EQ (reader.getNumEntries(), 1);
    reader.setExtractionFolder (temp.file ("out"));
    juce::File extracted;
    ASSERT_TRUE (reader.extractNextEntry (extracted));
    EXPECT_EQ (extracted.loadFileAsString(), "second");
}

TEST (ZipWriter, WritingOverAnArchiveLeavesNoEntryOfTheOldOne)
{
    TempFolder temp;
    temp.file ("old.txt").replaceWithText ("old");
    temp.file ("new.txt").replaceWithText ("new");
    {
        ZipWriter writer (temp.file ("a.zip"));
        ASSERT_TRUE (writer.addFile (temp.file ("old.txt"), true));
        ASSERT_TRUE (writer.close());
    }
    {
        // The second writer opens the same path while the first archive is complete on disk.
        // Finding one entry named new.txt shows that it starts empty instead of appending.
        ZipWriter writer (temp.file ("a.zip"));
        ASSERT_TRUE (writer.addFile (temp.file ("new.txt"), false));
        ASSERT_TRUE (writer.close()) << writer.getLastError();
    }
    ZipReader reader (temp.file ("a.zip"));
    ASSERT_EQ (reader.getNumEntries(), 1);
    juce::String name;
    ASSERT_TRUE (reader.getCurrentEntryName (name));
    EXPECT_EQ (name, "new.txt");
}

TEST (ZipWriter, AnArchiveThatCannotBeWrittenIsReportedAsAFailure)
{
    TempFolder temp;
    temp.file ("a.txt").replaceWithText ("text");
    // A file stands where the archive's folder would be, so the archive cannot be made.
    temp.file ("blocked").replaceWithText ("not a folder");
    ZipWriter writer (temp.file ("blocked/a.zip"));
    const bool added = writer.addFile (temp.file ("a.txt"), true);
    const bool closed = writer.close();
    // Either step may be the first to notice that the path is impossible, so the test only demands
    // that they do not both succeed.
    EXPECT_FALSE (added && closed);
    EXPECT_FALSE (writer.getLastError().isEmpty());
    EXPECT_FALSE (temp.file ("blocked/a.zip").exists());
}

TEST (ZipReader, FolderPartsAreKeptOrJunkedAndATrailingSlashMakesAFolder)
{
    TempFolder temp;
    writeRawArchive (temp.file ("a.zip"), { { "pack/", {} }, { "pack/samples/a.wav", textBlock ("RIFF") } });

    ZipReader kept (temp.file ("a.zip"));
    kept.setExtractionFolder (temp.file ("kept"));
    EXPECT_EQ (extractAll (kept), (std::vector<bool> { true, true }));
    EXPECT_TRUE (temp.file ("kept/pack").isDirectory());
    EXPECT_EQ (temp.file ("kept/pack/samples/a.wav").loadFileAsString(), "RIFF");

    ZipReader junked (temp.file ("a.zip"));
    junked.setJunkPaths (true);
    junked.setExtractionFolder (temp.file ("junked"));
    // The folder entry "pack/" still answers true although nothing is created for it. With junked
    // paths only the last part of a file's name is used, so a.wav lies directly in the folder.
    EXPECT_EQ (extractAll (junked), (std::vector<bool> { true, true }));
    EXPECT_EQ (everythingBelow (temp.file ("junked")), juce::StringArray { "a.wav" });
}

class ZipWrongPassword : public ::testing::TestWithParam<zip_uint16_t>
{
};

TEST_P (ZipWrongPassword, TheProtectedEntryFailsAndTheNextOneIsRead)
{
    TempFolder temp;
    // The protected entry comes first, so the test can see whether its failure spoils the one
    // after it.
    writeRawArchive (temp.file ("a.zip"),
                     { { "secret.txt", textBlock (sampleText (20)), true, GetParam() }, { "plain.txt", textBlock ("open") } },
                     "right");

    ZipReader reader (temp.file ("a.zip"), "wrong");
    reader.setExtractionFolder (temp.file ("out"));
    ASSERT_EQ (reader.getNumEntries(), 2);
    juce::File extracted;
    EXPECT_FALSE (reader.extractNextEntry (extracted));
    EXPECT_TRUE (reader.getLastError().isNotEmpty());
    juce::String name;
    // The failed call has already moved on to the next entry; a reader that stayed put would hit
    // secret.txt again and again.
    ASSERT_TRUE (reader.getCurrentEntryName (name));
    EXPECT_EQ (name, "plain.txt");
    EXPECT_TRUE (reader.extractNextEntry (extracted));
    // The failed entry leaves no empty or half-written secret.txt behind.
    EXPECT_EQ (everythingBelow (temp.file ("out")), juce::StringArray { "plain.txt" });

    ZipReader right (temp.file ("a.zip"), "right");
    right.setExtractionFolder (temp.file ("right"));
    EXPECT_EQ (extractAll (right), (std::vector<bool> { true, true }));
    EXPECT_EQ (temp.file ("right/secret.txt").loadFileAsString(), sampleText (20));
}

// The two methods notice a wrong password differently. Traditional encryption has a check of one
// byte, which about 1 in 256 wrong passwords pass, and then only the damaged data or its checksum
// gives them away.
INSTANTIATE_TEST_SUITE_P (Methods, ZipWrongPassword, ::testing::Values (ZIP_EM_AES_256, ZIP_EM_TRAD_PKWARE));

struct HostileCase
{
    const char* what;
    // Entries of the archive; "@" in a name or link target stands for the test's folder.
    std::vector<RawEntry> entries;
    // What the extraction may add below the test's folder; everything else stays as it was.
    juce::StringArray created = {};
    // One result per entry. Entries beyond the end of this list are expected to fail, so most
    // cases leave it empty.
    std::vector<bool> results = {};
};

void PrintTo (const HostileCase& c, std::ostream* os) { *os << c.what; }

class ZipHostileNames : public ::testing::TestWithParam<HostileCase>
{
};

TEST_P (ZipHostileNames, NothingIsWrittenOutsideTheExtractionFolder)
{
    TempFolder temp;
    const auto out = temp.file ("out");
    out.createDirectory();
    // Things already in the folder that a hostile archive aims at.
    temp.file ("outside").createDirectory();
    temp.file ("outside/keep.txt").replaceWithText ("keep");
    // Makes out/escape a link to the outside folder, so a path below "escape" looks harmless as
    // text but leads out of the extraction folder.
    temp.file ("outside").createSymbolicLink (out.getChildFile ("escape"), true);
    out.getChildFile ("victim").createDirectory();
    out.getChildFile ("victim/keep.txt").replaceWithText ("keep");

    auto entries = GetParam().entries;
    for (auto& e : entries)
    {
        // The temporary folder is known only now, so "@/evil.txt" becomes an absolute path into
        // it. Such a file would show up in the listing taken at the end.
        e.name = e.name.replace ("@", temp.folder.getFullPathName());
        if (e.symbolicLink)
            e.data = textBlock (e.data.toString().replace ("@", temp.folder.getFullPathName()));
    }
    writeRawArchive (temp.file ("hostile.zip"), entries);
    // Taken after the archive is written, so hostile.zip belongs to the expected state.
    const auto before = everythingBelow (temp.folder);

    ZipReader reader (temp.file ("hostile.zip"));
    reader.setExtractionFolder (out);
    juce::File target;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const bool expected = i < GetParam().results.size() && GetParam().results[i];
        EXPECT_EQ (reader.extractNextEntry (target), expected) << entries[i].name;
        // The error text follows the latest call only: a success after a failure has to leave it
        // empty, as the case with two entries shows.
        EXPECT_EQ (reader.getLastError().isEmpty(), expected);
    }
    auto expected = before;
    expected.addArray (GetParam().created);
    expected.sort (false);
    // Comparing whole listings finds files that vanished as well as files that appeared, inside
    // the extraction folder and beside it.
    EXPECT_EQ (everythingBelow (temp.folder), expected);
    // The listing compares paths alone, so a link turned into a folder or a file with new contents
    // would pass it. These checks cover both.
    EXPECT_TRUE (out.getChildFile ("escape").isSymbolicLink());
    EXPECT_EQ (temp.file ("outside/keep.txt").loadFileAsString(), "keep");
    EXPECT_EQ (out.getChildFile ("victim/keep.txt").loadFileAsString(), "keep");
}

// In the last case the link entry is refused and creates nothing. "link/evil.txt" then makes an
// ordinary folder named "link" inside out, which is why it may succeed.
INSTANTIATE_TEST_SUITE_P (
    Names, ZipHostileNames,
    ::testing::Values (HostileCase { "parent", { { "../evil.txt", textBlock ("x") } } },
                       HostileCase { "deep parent", { { "a/b/../../../evil.txt", textBlock ("x") } } },
                       HostileCase { "backslash parent", { { "..\\evil.txt", textBlock ("x") } } },
                       HostileCase { "absolute", { { "@/evil.txt", textBlock ("x") } } },
                       HostileCase { "drive letter", { { "C:/evil.txt", textBlock ("x") } } },
                       HostileCase { "through a planted link", { { "escape/evil.txt", textBlock ("x") } } },
                       HostileCase { "over a planted link", { { "escape/keep.txt", textBlock ("x") } } },
                       HostileCase { "file over a folder", { { "victim", textBlock ("x") } } },
                       HostileCase { "link entry then a file through it",
                                     { { "link", textBlock ("@/outside"), true, ZIP_EM_NONE, true },
                                       { "link/evil.txt", textBlock ("x") } },
                                     { "out/link", "out/link/evil.txt" },
                                     { false, true } }),
    [] (const auto& info) {
        // GoogleTest allows no spaces in the names of parameterised tests.
        return juce::String (info.param.what).replaceCharacter (' ', '_').toStdString();
    });

TEST (ZipReader, PlantedLinkAtATargetIsReplacedNotWrittenThrough)
{
    TempFolder temp;
    temp.file ("outside.txt").replaceWithText ("keep");
    temp.file ("out").createDirectory();
    // Here the link stands at the file's own place, not on the way to it. Such a link is removed
    // and a new file made, whereas a linked folder along the path makes the entry fail.
    temp.file ("outside.txt").createSymbolicLink (temp.file ("out/a.txt"), true);
    writeRawArchive (temp.file ("a.zip"), { { "a.txt", textBlock ("new") } });

    ZipReader reader (temp.file ("a.zip"));
    reader.setExtractionFolder (temp.file ("out"));
    juce::File target;
    ASSERT_TRUE (reader.extractNextEntry (target)) << reader.getLastError();
    EXPECT_FALSE (target.isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "new");
    // Unchanged text here shows that the new data did not go through the link.
    EXPECT_EQ (temp.file ("outside.txt").loadFileAsString(), "keep");
}

// Rewrites the uncompressed size of the archive's only entry in its local and
// central headers, as a hostile archive that lies about its size would.
void patchDeclaredSize (const juce::File& file, uint32_t size)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    auto* data = static_cast<uint8_t*> (bytes.getData());
    // Writes the lowest byte first, as zip headers store numbers: 1000 is 0x3E8 and becomes E8 03
    // 00 00.
    auto put32 = [data] (size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            data[at + (size_t) i] = (uint8_t) (value >> (8 * i));
    };
    // The file has to begin with a local header, whose uncompressed size lies 22 bytes in. Only
    // this first local header is changed, hence the limit to one entry.
    ASSERT_EQ (juce::ByteOrder::littleEndianInt (data), 0x04034b50u);
    put32 (22, size);
    // Central headers are found by their signature. Their fixed part is 46 bytes long, and keeping
    // that much in range also keeps the four bytes written at offset 24 inside the block.
    for (size_t at = 0; at + 46 <= bytes.getSize(); ++at)
        if (juce::ByteOrder::littleEndianInt (data + at) == 0x02014b50u)
            put32 (at + 24, size);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

struct BombCase
{
    const char* what;
    // Set on the reader before the extraction folder and the first extraction.
    kelt::ZipExtractionLimits limits;
    uint32_t declaredSize; // 0: the true size
    // The expected result for each entry, in archive order; it also decides which files must exist
    // afterwards.
    std::vector<bool> results;
};

void PrintTo (const BombCase& c, std::ostream* os) { *os << c.what; }

class ZipBomb : public ::testing::TestWithParam<BombCase>
{
};

// Two entries of 4 MiB zeros each, which deflate about a thousand times.
TEST_P (ZipBomb, AnEntryPastTheLimitsStopsWithAnErrorAndLeavesNothing)
{
    TempFolder temp;
    juce::MemoryBlock zeros (4 << 20, true);
    std::vector<RawEntry> entries { { "a.bin", zeros } };
    // A case with a false size gets one entry only, because patchDeclaredSize handles no more than
    // that.
    if (GetParam().declaredSize == 0)
        entries.push_back ({ "b.bin", zeros });
    writeRawArchive (temp.file ("bomb.zip"), entries);
    if (GetParam().declaredSize != 0)
        patchDeclaredSize (temp.file ("bomb.zip"), GetParam().declaredSize);

    ZipReader reader (temp.file ("bomb.zip"));
    reader.setLimits (GetParam().limits);
    reader.setExtractionFolder (temp.file ("out"));
    const auto results = extractAll (reader);
    EXPECT_EQ (results, GetParam().results);
    // The error text belongs to the latest call, so it can be checked only when the last entry is
    // the one that failed.
    if (! results.back())
    {
        EXPECT_TRUE (reader.getLastError().isNotEmpty());
    }
    // Only entries that succeeded may have a file: one stopped halfway must not leave its first
    // part behind. The names are already in sorted order, as everythingBelow returns them.
    juce::StringArray expected;
    for (size_t i = 0; i < results.size(); ++i)
        if (results[i])
            expected.add (entries[i].name);
    EXPECT_EQ (everythingBelow (temp.file ("out")), expected);
}

// The sizes are in bytes, and the ratio is unpacked size over packed size.
kelt::ZipExtractionLimits limitsWith (int64_t entry, int64_t total, int64_t ratio)
{
    kelt::ZipExtractionLimits limits;
    limits.maxEntrySize = entry;
    limits.maxTotalSize = total;
    limits.maxRatio = ratio;
    return limits;
}

// Each entry unpacks to 4 MiB. A 1 MiB entry limit refuses both, while a 6 MiB total lets the
// first through and stops the second, which would reach 8. A ratio near 1000 passes a limit of
// 2000 but not one of 100. The last case keeps the generous limits, so only the mismatch between
// the declared 1000 bytes and the real data can stop it.
INSTANTIATE_TEST_SUITE_P (
    Limits, ZipBomb,
    ::testing::Values (BombCase { "within the limits", limitsWith (8 << 20, 16 << 20, 2000), 0, { true, true } },
                       BombCase { "entry size", limitsWith (1 << 20, 16 << 20, 2000), 0, { false, false } },
                       BombCase { "total size", limitsWith (8 << 20, 6 << 20, 2000), 0, { true, false } },
                       BombCase { "ratio", limitsWith (8 << 20, 16 << 20, 100), 0, { false, false } },
                       BombCase { "declared size smaller than the data", limitsWith (8 << 20, 16 << 20, 2000), 1000, { false } }),
    [] (const auto& info) {
        return juce::String (info.param.what).replaceCharacter (' ', '_').toStdString();
    });

TEST (ZipReader, TruncatedArchivesAreErrors)
{
    TempFolder temp;
    const auto archive = writeSampleArchive (temp);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (archive.loadFileAsData (bytes));
    // An empty file, a piece of the first header, half the archive, and all but one byte. The last
    // cut shortens the archive's comment, which then no longer matches the length stated in the
    // end record.
    for (const size_t length : { (size_t) 0, (size_t) 10, bytes.getSize() / 2, bytes.getSize() - 1 })
    {
        const auto cut = temp.file ("cut.zip");
        ASSERT_TRUE (cut.replaceWithData (bytes.getData(), length));
        ZipReader reader (cut);
        EXPECT_EQ (reader.getNumEntries(), 0) << length;
        EXPECT_TRUE (reader.getLastError().isNotEmpty()) << length;
        juce::File target;
        EXPECT_FALSE (reader.extractNextEntry (target));
    }
}

// Mutated copies of a valid archive (bytes overwritten, runs zeroed, cuts), read
// in full: whatever the damage, every failure is reported and no file lands
// outside the extraction folder.
TEST (ZipReader, MutatedArchivesNeverCrashAndReportTheirErrors)
{
    TempFolder temp;
    const auto archive = writeSampleArchive (temp);
    juce::MemoryBlock original;
    ASSERT_TRUE (archive.loadFileAsData (original));
    const auto before = everythingBelow (temp.folder);

    // A fixed seed gives the same 300 inputs on each run, so the number printed with a failure
    // identifies its archive.
    juce::Random random (47);
    int failures = 0, successes = 0;
    for (int input = 0; input < 300; ++input)
    {
        // A fresh copy each time, since damageArchive works in place and the damage would
        // otherwise pile up until nothing could be read.
        juce::MemoryBlock bytes (original);
        zip_testing::damageArchive (bytes, random);
        const auto mutated = temp.file ("mutated.zip");
        ASSERT_TRUE (mutated.replaceWithData (bytes.getData(), bytes.getSize()));

        const auto out = temp.file ("out");
        ZipReader reader (mutated);
        reader.setExtractionFolder (out);
        // An archive refused as a whole counts as one failure, and a further attempt to extract
        // must also fail with an error text.
        if (reader.getNumEntries() == 0)
        {
            ++failures;
            juce::File target;
            EXPECT_FALSE (reader.extractNextEntry (target));
            EXPECT_TRUE (reader.getLastError().isNotEmpty()) << input;
        }
        // The sample holds two entries, but a damaged archive may show another number, so the work
        // per input is capped at eight.
        for (int i = 0, n = juce::jmin (reader.getNumEntries(), 8); i < n; ++i)
        {
            juce::File target;
            if (reader.extractNextEntry (target))
            {
                ++successes;
                EXPECT_TRUE (target.isAChildOf (out)) << input;
            }
            else
            {
                ++failures;
                EXPECT_TRUE (reader.getLastError().isNotEmpty()) << input;
            }
        }
        // The reader lets go of the archive before the file is deleted below.
        reader.close();
        out.deleteRecursively();
        mutated.deleteFile();
        // With the output folder and the mutated archive gone, the tree must be as it was before
        // the first input. Anything extra was written elsewhere, and would upset each later
        // comparison too, so the test ends here.
        ASSERT_EQ (everythingBelow (temp.folder), before) << input;
    }
    // Both counts must be above zero. Otherwise the damage would be so mild or so heavy that one
    // of the two branches was never tried.
    EXPECT_GT (failures, 0);
    EXPECT_GT (successes, 0);
}

struct PeerCase
{
    const char* what;
    // The program that has to be on the search path; testCommand also picks its argument style by
    // this name.
    const char* tool;
    const char* password;
    ZipWriter::Encryption method;
};

void PrintTo (const PeerCase& c, std::ostream* os) { *os << c.what; }

class ZipWrittenForPeers : public ::testing::TestWithParam<PeerCase>
{
};

// unzip takes the password as an argument of its own after -P, while 7z wants it joined to the
// switch: "pw" becomes "-ppw". No shell is involved, so nothing needs quoting.
juce::StringArray testCommand (const juce::String& tool, const juce::File& archive, const juce::String& password)
{
    if (tool == "unzip")
        return password.isEmpty() ? juce::StringArray { "unzip", "-t", archive.getFullPathName() }
                                  : juce::StringArray { "unzip", "-t", "-P", password, archive.getFullPathName() };
    return password.isEmpty() ? juce::StringArray { "7z", "t", archive.getFullPathName() }
                              : juce::StringArray { "7z", "t", "-p" + password, archive.getFullPathName() };
}

TEST_P (ZipWrittenForPeers, TheToolTestsTheArchiveAndRejectsAWrongPassword)
{
    // Comes before anything is written, so a machine without the tool does no needless work.
    SKIP_WITHOUT_TOOL (GetParam().tool)
    TempFolder temp;
    const juce::String password (GetParam().password);
    const auto archive = writeSampleArchive (temp, password, GetParam().method);

    const auto run = runTool (testCommand (GetParam().tool, archive, password), temp.folder);
    ASSERT_TRUE (run.started);
    EXPECT_EQ (run.exitCode, 0) << run.output;
    // Without a password there is nothing that a wrong one could fail on.
    if (password.isEmpty())
        return;

    const auto wrong = runTool (testCommand (GetParam().tool, archive, "wrong"), temp.folder);
    EXPECT_NE (wrong.exitCode, 0) << wrong.output;
    juce::MemoryBlock bytes;
    ASSERT_TRUE (archive.loadFileAsData (bytes));
    // A view with an explicit length, because the archive contains zero bytes that would end an
    // ordinary C string.
    const std::string_view raw (static_cast<const char*> (bytes.getData()), bytes.getSize());
    // The stored entry gives this check its force: unencrypted, its text would stand in the file
    // byte for byte, while compression alone would already hide that of the other entry.
    EXPECT_EQ (raw.find ("plaintext marker"), std::string_view::npos) << "an entry was written unencrypted";
}

// AES is paired with 7z only, as the usual unzip knows just the traditional method.
INSTANTIATE_TEST_SUITE_P (
    Tools, ZipWrittenForPeers,
    ::testing::Values (PeerCase { "unzip", "unzip", "", ZipWriter::Encryption::aes256 },
                       PeerCase { "7z", "7z", "", ZipWriter::Encryption::aes256 },
                       PeerCase { "unzip_traditional", "unzip", "pw", ZipWriter::Encryption::traditional },
                       PeerCase { "7z_traditional", "7z", "pw", ZipWriter::Encryption::traditional },
                       PeerCase { "7z_aes", "7z", "pw", ZipWriter::Encryption::aes256 }),
    [] (const auto& info) { return std::string (info.param.what); });

struct MadeByCase
{
    const char* what;
    const char* tool;
    const char* password;
    // Arguments placed between the program and the archive's name. A password among them must
    // equal the one in the field above, which the reader is given.
    std::vector<const char*> options;
};

void PrintTo (const MadeByCase& c, std::ostream* os) { *os << c.what; }

class ZipMadeByPeers : public ::testing::TestWithParam<MadeByCase>
{
};

TEST_P (ZipMadeByPeers, TheArchiveExtractsHereAndAWrongPasswordFails)
{
    SKIP_WITHOUT_TOOL (GetParam().tool)
    TempFolder temp;
    const auto source = temp.file ("src");
    source.getChildFile ("sub").createDirectory();
    source.getChildFile ("a.txt").replaceWithText (sampleText (300));
    // Random bytes hardly deflate, so b.bin covers data that gains nothing from compression,
    // beside a text that shrinks well. The fixed seed keeps them the same on each run.
    juce::MemoryBlock noise (5000);
    juce::Random (3).fillBitsRandomly (noise.getData(), noise.getSize());
    source.getChildFile ("sub/b.bin").replaceWithData (noise.getData(), noise.getSize());

    const auto archive = temp.file ("made.zip");
    juce::StringArray command { GetParam().tool };
    for (const auto* option : GetParam().options)
        command.add (option);
    // The names are relative and the tool runs inside the source folder, so the entries are called
    // "a.txt" and "sub/b.bin" with no trace of the temporary path.
    command.addArray ({ archive.getFullPathName(), "a.txt", "sub" });
    const auto made = runTool (command, source);
    ASSERT_TRUE (made.started);
    ASSERT_EQ (made.exitCode, 0) << made.output;

    ZipReader reader (archive, GetParam().password);
    reader.setExtractionFolder (temp.file ("out"));
    const auto results = extractAll (reader);
    // Counts failures instead of comparing a fixed list, because a tool may add an entry of its
    // own for the folder "sub".
    EXPECT_EQ (std::count (results.begin(), results.end(), false), 0) << reader.getLastError();
    EXPECT_EQ (temp.file ("out/a.txt").loadFileAsString(), source.getChildFile ("a.txt").loadFileAsString());
    juce::MemoryBlock extracted;
    EXPECT_TRUE (temp.file ("out/sub/b.bin").loadFileAsData (extracted));
    EXPECT_EQ (extracted, noise);

    if (juce::String (GetParam().password).isNotEmpty())
    {
        ZipReader wrong (archive, "wrong");
        wrong.setExtractionFolder (temp.file ("wrong"));
        // The results are not looked at, since a folder entry carries no encrypted data and may
        // well succeed. What matters is that neither file appears.
        extractAll (wrong);
        EXPECT_FALSE (temp.file ("wrong/a.txt").exists());
        EXPECT_FALSE (temp.file ("wrong/sub/b.bin").exists());
    }
}

// For zip, -0 stores and -9 compresses hardest; -mx=0 and -mx=9 do the same for 7z. The rows with
// -mem=AES256 ask for AES instead of the traditional encryption, so the reader meets both methods
// as other programs write them.
INSTANTIATE_TEST_SUITE_P (
    Tools, ZipMadeByPeers,
    ::testing::Values (MadeByCase { "zip_stored", "zip", "", { "-q", "-r", "-0" } },
                       MadeByCase { "zip_deflated", "zip", "", { "-q", "-r", "-9" } },
                       MadeByCase { "zip_stored_password", "zip", "pw", { "-q", "-r", "-0", "-P", "pw" } },
                       MadeByCase { "zip_deflated_password", "zip", "pw", { "-q", "-r", "-9", "-P", "pw" } },
                       MadeByCase { "7z_stored", "7z", "", { "a", "-bd", "-tzip", "-mx=0" } },
                       MadeByCase { "7z_deflated", "7z", "", { "a", "-bd", "-tzip", "-mx=9" } },
                       MadeByCase { "7z_stored_password", "7z", "pw", { "a", "-bd", "-tzip", "-mx=0", "-ppw" } },
                       MadeByCase { "7z_stored_aes", "7z", "pw", { "a", "-bd", "-tzip", "-mx=0", "-ppw", "-mem=AES256" } },
                       MadeByCase { "7z_deflated_aes", "7z", "pw", { "a", "-bd", "-tzip", "-mx=9", "-ppw", "-mem=AES256" } }),
    [] (const auto& info) { return std::string (info.param.what); });
} // namespace zip_archive_tests
