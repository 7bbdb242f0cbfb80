// Reading damaged archives, many more of them than the tests read.
//
// Goal: every damaged archive is refused or read without a crash, and nothing is ever
// written outside the extraction folder ("escaped" stays 0, "within_goal" 1). The tests
// read a few hundred mutated archives on every run; this reads as many as asked
// (`--benchmark_filter` with the argument, 20,000 by default) from the same kinds of
// damage: bytes overwritten, runs of 0xff, cuts, and the same three on an archive
// encrypted with a password. Packs come from anywhere, so a reader that survives
// only the damage a test happened to pick is not good enough.
//
// The archives are made here from text written here, the same every run (fixed seeds).

#include "ui_kit/files/ZipArchive.h"
#include "ui_kit/files/tests/ArchiveDamage.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <cstdint>

namespace
{
using kelt::ZipReader;
using kelt::ZipWriter;

juce::String sampleText (int lines)
{
    juce::String text;
    for (int i = 0; i < lines; ++i)
        text << "line " << i << " of a loop note, bar " << (i % 16) << "\n";
    return text;
}

/** A small archive of a stored and a deflated entry (one in a folder), with or without a password. */
juce::MemoryBlock makeArchive (const juce::File& folder, const juce::String& password)
{
    const auto source = folder.getChildFile ("src");
    source.createDirectory();
    source.getChildFile ("stored.txt").replaceWithText (sampleText (40));
    source.getChildFile ("packed.txt").replaceWithText (sampleText (400));
    const auto archive = folder.getChildFile (password.isEmpty() ? "plain.zip" : "locked.zip");
    {
        ZipWriter writer (archive, "fuzz", password);
        writer.addFile (source.getChildFile ("stored.txt"), false);
        writer.addFileInFolder (source.getChildFile ("packed.txt"), "pack/texts", true);
        writer.close();
    }
    juce::MemoryBlock bytes;
    archive.loadFileAsData (bytes);
    return bytes;
}

/** What lies below `root` apart from the extraction folder and the archive being read. */
int countOthers (const juce::File& root, const juce::File& allowed, const juce::File& archive)
{
    int others = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();
        if (file != allowed && file != archive && ! file.isAChildOf (allowed))
            ++others;
    }
    return others;
}

void BM_ReadMutatedArchives (benchmark::State& state)
{
    const juce::TemporaryFile scratch;
    const auto root = scratch.getFile();
    root.createDirectory();
    const auto work = root.getChildFile ("work");
    work.createDirectory();
    const juce::MemoryBlock originals[] = { makeArchive (work, {}), makeArchive (work, "open sesame") };
    const juce::String passwords[] = { {}, "open sesame" };
    const auto out = root.getChildFile ("out");
    const auto mutatedFile = root.getChildFile ("mutated.zip");
    const int before = countOthers (root, out, mutatedFile);

    const int inputs = (int) state.range (0);
    int64_t refused = 0, entriesRead = 0, entryErrors = 0, escaped = 0;
    for (auto _ : state)
    {
        juce::Random random (4711);
        for (int input = 0; input < inputs; ++input)
        {
            const int which = input % 2;
            juce::MemoryBlock bytes (originals[which]);
            zip_testing::damageArchive (bytes, random);
            mutatedFile.replaceWithData (bytes.getData(), bytes.getSize());

            ZipReader reader (mutatedFile, passwords[which]);
            reader.setExtractionFolder (out);
            if (reader.getNumEntries() == 0)
                ++refused;
            for (int i = 0, n = juce::jmin (reader.getNumEntries(), 8); i < n; ++i)
            {
                juce::File target;
                if (reader.extractNextEntry (target))
                {
                    ++entriesRead;
                    if (target != out && ! target.isAChildOf (out))
                        ++escaped;
                }
                else
                {
                    ++entryErrors;
                }
            }
            reader.close();
            out.deleteRecursively();
            // Anything new beside the folder got out of it.
            escaped += juce::jmax (0, countOthers (root, out, mutatedFile) - before);
        }
    }
    root.deleteRecursively();

    state.counters["inputs"] = (double) inputs;
    state.counters["refused"] = (double) refused;
    state.counters["entries_read"] = (double) entriesRead;
    state.counters["entry_errors"] = (double) entryErrors;
    state.counters["escaped"] = (double) escaped;
    state.counters["within_goal"] = escaped == 0 ? 1.0 : 0.0;
    state.SetLabel ("no crash, nothing written outside the folder");
}
BENCHMARK (BM_ReadMutatedArchives)->Arg (20000)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
