// Importing a version-2 pack of 500 samples into a fresh library: one session of 25 x 20
// pads, each pad naming its own WAV file through a sample description that leaves the
// media type to the import analyser. Reports the time per pack; the goal is 5 s.

#include "database/core/Collection.h"
#include "packs/exchange/PackDescriptionReading.h"
#include "packs/exchange/PackImport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

namespace
{
// With `rows` this gives 25 x 20 = 500 pads, and both the pack and the final check are worked out
// from the two.
constexpr int columns = 25;
constexpr int rows = 20;

void writeWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
    // 8820 frames at 44100 Hz last 0.2 s, which matches the "duration" of 200.0 in the
    // descriptions.
    juce::AudioBuffer<float> buffer (1, 8820);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.25f * std::sin (static_cast<float> (i) * 0.05f));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

juce::var objectOf (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // The var shares ownership of the object by reference count, so it is not deleted by hand.
    auto* object = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        object->setProperty (key, value);
    return juce::var (object);
}

/** The pack folder, written once for every run. */
struct PackFolder
{
    PackFolder()
    {
        const auto samples = folder.getChildFile ("samples");
        // Makes the missing parent as well, so the pack folder itself comes into being here.
        samples.createDirectory();
        juce::Array<juce::var> pads;
        for (int i = 0; i < columns * rows; ++i)
        {
            const auto name = "sample" + juce::String (i);
            writeWav (samples.getChildFile (name + ".wav"));
            samples.getChildFile (name + ".json")
                .replaceWithText (juce::JSON::toString (objectOf ({ { "name", name + ".wav" }, { "duration", 200.0 }, { "bpm", 120.0 },
                                                                     { "type", "sound" }, { "beats", 1 }, { "attack", 0.0 },
                                                                     { "releas", 0.0 } })));
            pads.add (objectOf ({ { "col", i % columns }, { "line", i / columns }, { "playMode", 1 }, { "gain", 1.0 },
                                  { "sampleName", name + ".wav" } }));
        }
        const auto grid = objectOf ({ { "grid_type", 0 }, { "pads", pads } });
        // This file name has to match the entry in "sessions" below, which is how the pack refers
        // to its session.
        folder.getChildFile ("25x20.json")
            .replaceWithText (juce::JSON::toString (objectOf ({ { "row_number", rows }, { "column_number", columns },
                                                                 { "effect_name", "Delay" }, { "grids", juce::Array<juce::var> { grid } } })));
        packFile.replaceWithText (juce::JSON::toString (objectOf ({ { "name", "Benchmark" }, { "productId", "com.example.bench" },
                                                                     { "sessions", juce::Array<juce::var> { "25x20.json" } } })));
    }

    ~PackFolder() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("quelbrane-pack-import-benchmark", {}, false);
    // Must stay declared after `folder`, since members are initialised in the order of their
    // declaration.
    const juce::File packFile = folder.getChildFile ("Benchmark.json");
};

void importPackOf500Samples (benchmark::State& state)
{
    PackFolder pack;
    // Lies inside the pack folder, so the destructor of `pack` removes it too.
    const auto library = pack.folder.getChildFile ("library");
    auto& collection = samples::Collection::getInstance();
    collection.setUserFolder (library);
    samples::Edition edition;
    edition.programVersion = "1.0.0";
    collection.setEdition (edition);

    for (auto _ : state)
    {
        // Emptying and creating the library is kept out of the measured time. The database is
        // closed before its files are deleted, and without a fresh one the samples would meet the
        // rows of the previous iteration.
        state.PauseTiming();
        collection.closeDatabase();
        library.deleteRecursively();
        if (! collection.createDatabase())
        {
            state.SkipWithError ("no database");
            break;
        }
        state.ResumeTiming();

        // Made anew each time: with the lists of an earlier run, each description would count as
        // already met and be skipped.
        quelbrane_engine::ImportContext context;
        const auto packId = quelbrane_engine::importPackDescription (context, quelbrane_engine::parseDescriptionFile (pack.packFile),
                                                                     pack.packFile);
        // Each sample adds its description and its media file to the list, so a whole import has 2
        // x 500 = 1000 entries; fewer means that some sample was skipped.
        if (packId == -1 || context.importedFiles.size() != 2 * columns * rows)
        {
            state.SkipWithError ("the pack was not imported whole");
            break;
        }
    }
    // Comes before `pack` is destroyed, because its destructor deletes the folder that holds the
    // library.
    samples::Collection::deleteInstance();
}

// A fixed count replaces the benchmark library's own search for a number of iterations, which
// keeps the run short when one iteration imports a whole pack.
BENCHMARK (importPackOf500Samples)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
