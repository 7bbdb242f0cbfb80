/*
 * Builds sample packs on disk for the import tests, and watches or stops the imports that read
 * them. Small JSON helpers make and change juce::var objects, file helpers write them out beside
 * generated audio, pictures and a MIDI sequence, and a folder class joins these into a complete
 * pack in either of two layouts. The expected rows in the tests follow from the values chosen
 * here, so changing a value means changing its test too. Two further classes turn a count of
 * written rows or of state reports into a stop request for a running import.
 */
#pragma once

#include "database/tests/SampleRowsFixture.h"
#include "database/tests/SqliteTool.h"
#include "engine/graph/sequencer/MidiFileSequence.h"
#include "packs/exchange/ImportContext.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace pack_testing
{
using Properties = std::vector<std::pair<juce::String, juce::var>>;

/** A JSON object of the given properties, in order. */
inline juce::var object (const Properties& properties)
{
    auto* result = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        result->setProperty (key, value);
    return juce::var (result);
}

inline juce::var array (const juce::Array<juce::var>& values)
{
    return juce::var (values);
}

/** The object with one key set (or added last). */
inline juce::var with (const juce::var& source, const juce::String& key, const juce::var& value)
{
    // Copies of a juce::var share one object, so without the clone the edit would also change the
    // source. The source must hold an object, since a var of another type has no DynamicObject to
    // edit.
    auto copy = source.clone();
    copy.getDynamicObject()->setProperty (key, value);
    return copy;
}

// The counterpart of with(), also on a deep copy. It lets a test tell an absent key from one with
// an empty value.
inline juce::var without (const juce::var& source, const juce::String& key)
{
    auto copy = source.clone();
    copy.getDynamicObject()->removeProperty (key);
    return copy;
}

// The ASSERT in here returns from this helper alone: a failed write marks the test as failed, but
// the calling test goes on with its next line. The same holds for the other writing helpers.
inline void writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text));
}

inline void writeJson (const juce::File& file, const juce::var& value)
{
    writeText (file, juce::JSON::toString (value));
}

/** Half a second of a quiet sine at 44.1 kHz, 16-bit mono. */
inline void writeWav (const juce::File& file, double seconds = 0.5)
{
    file.getParentDirectory().createDirectory();
    // A FileOutputStream on an existing file starts writing at its end, so an old file is removed
    // before the stream is opened.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer owns the stream. Its destruction at the end of this function completes the WAV
    // header and closes the file, so the sound can be read once writeWav() has returned.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The default of 0.5 s gives 22050 samples. The step of 0.05 radians per sample makes a tone
    // of about 351 Hz, at a quarter of full scale.
    const auto length = static_cast<int> (seconds * 44100.0);
    juce::AudioBuffer<float> buffer (1, length);
    for (int i = 0; i < length; ++i)
        buffer.setSample (0, i, 0.25f * static_cast<float> (std::sin (i * 0.05)));
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, length));
}

inline juce::Image picture (int width, int height, juce::Colour colour = juce::Colours::orange)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}

inline juce::MemoryBlock pngBytes (int width, int height)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (picture (width, height), out);
    return out.getMemoryBlock();
}

inline void writePng (const juce::File& file, int width, int height)
{
    file.getParentDirectory().createDirectory();
    const auto bytes = pngBytes (width, height);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

// The same size gives the same text on each call, as the picture is one flat colour. The first
// import test relies on this when it builds the pack object again to work out the hash of its
// image.
inline juce::String pngBase64 (int width, int height)
{
    const auto bytes = pngBytes (width, height);
    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}

/** Four presses and releases of pad 0 over one bar. */
inline void writeSequence (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    quelbrane_engine::Sequence sequence;
    sequence.length = 2000.0;
    for (int i = 0; i < 4; ++i)
    {
        // The pairs lie at 0 and 250, 500 and 750, 1000 and 1250, 1500 and 1750, so the last
        // release comes before the length of 2000.
        sequence.events.push_back ({ 0, i * 500.0, true, false, 0 });
        sequence.events.push_back ({ 1, i * 500.0 + 250.0, true, false, 0 });
    }
    ASSERT_TRUE (quelbrane_engine::writeMidiFileSequence (file, &sequence));
}

/** A pack folder as an export writes it: three samples with descriptions (an audio
    sample with an artwork, an audio sample named with two dots, a MIDI sequence), a pack
    artwork in Base64, and sessions of 4 x 4 and 8 x 6 with full main grids, a drumming
    grid with one pad, and their columns; in version 2 or in version 1. */
struct PackFolder
{
    explicit PackFolder (juce::File folderToUse) : folder (std::move (folderToUse)) {}

    juce::File folder;
    // Goes into the file names as well as the "name" key, so a change after writing makes
    // packFile() point to a file that was not written.
    juce::String packName = "Night Drive";
    juce::String artworkName = "4242";

    juce::File samples() const { return folder.getChildFile ("samples"); }
    juce::File artworks() const { return folder.getChildFile ("artworks"); }
    juce::File packFile() const { return folder.getChildFile (packName + ".json"); }
    juce::File versionOneFile (int columns, int rows) const
    {
        return folder.getChildFile (packName + " " + juce::String (columns) + "x" + juce::String (rows) + ".json");
    }

    /** The sample of a pad cell: the sequence on the diagonal, the others alternate. */
    static juce::String sampleOf (int column, int row)
    {
        // In row 0 this gives beat.mid, snare.loop.wav, kick.wav and snare.loop.wav for columns 0
        // to 3; row 1 starts with snare.loop.wav, beat.mid, snare.loop.wav.
        if (column == row)
            return "beat.mid";
        return (column + row) % 2 == 0 ? "kick.wav" : "snare.loop.wav";
    }

    // The keys that both versions share. Sessions, grids and pads are absent: writeVersion2() adds
    // lists of file names, while versionOneObject() puts the session itself beside these keys. The
    // constant productId lets two version 1 files be recognised as one pack.
    juce::var packObject() const
    {
        return object ({ { "name", packName },
                         { "short_description", "Short" },
                         { "long_description", "Long text" },
                         { "author", "Ann Author" },
                         { "copyright", "(c) 2026" },
                         { "about_this_bank_url", "https://example.org/about" },
                         { "author_url", "https://example.org/ann" },
                         { "video_preview_url", "" },
                         { "audio_preview_url", "https://example.org/preview.ogg" },
                         { "version", "1.5" },
                         { "key", "Am" },
                         { "bpm", 124.0 },
                         { "quantize", 0.5 },
                         { "user", 0 },
                         { "productId", "com.example.nightdrive" },
                         { "image", pngBase64 (64, 32) },
                         { "drumQuantize", 0.25 } });
    }

    // Attack, decay and sustain are absent, so the import's defaults show up in the rows. Row 1
    // has a repeat of 3.0 and the other rows have -1.0. The colorId is the column plus 3, which
    // gives columns 0 to 3 the colours 3 to 6.
    static juce::var padObject (int column, int row)
    {
        return object ({ { "col", column },
                         { "line", row },
                         { "gain", 0.75 },
                         { "playMode", 1 },
                         { "quantize", 1.0 },
                         { "reverse", 0 },
                         { "pan", 0.5 },
                         { "pitch", 0.0 },
                         { "repeat", row == 1 ? 3.0 : -1.0 },
                         { "speedFactor", 2.0 },
                         { "start", 0.1 },
                         { "linkGroup", 2 },
                         { "colorId", column + 3 },
                         { "sampleName", sampleOf (column, row) } });
    }

    // A column has no colour of its own here: version 2 stores -1 for it, and version 1 takes the
    // colour from the pads.
    static juce::var columnObject (int column)
    {
        return object ({ { "col", column },
                         { "level", 0.8 },
                         { "effect_x", 0.25 },
                         { "effect_y", 0.75 },
                         { "effect_name", "Flanger" },
                         { "effect_lock", true },
                         { "filter", -0.5 },
                         { "eq_bass", 0.0 },
                         { "eq_mid", 1.0 },
                         { "eq_treb", -1.0 } });
    }

    // Row by row, so the pad of a cell has the index row * columns + column. The order matters to
    // version 1, whose column colours come from the first row's pads in list order.
    static juce::Array<juce::var> pads (int columns, int rows)
    {
        juce::Array<juce::var> result;
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column)
                result.add (padObject (column, row));
        return result;
    }

    static juce::Array<juce::var> columnObjects (int columns)
    {
        juce::Array<juce::var> result;
        for (int column = 0; column < columns; ++column)
            result.add (columnObject (column));
        return result;
    }

    // Version 2 keeps these keys in a session file of its own, and version 1 merges them into the
    // pack object.
    static juce::var sessionKeys (int columns, int rows, const juce::String& effect)
    {
        return object ({ { "row_number", rows },
                         { "column_number", columns },
                         { "effect_name", effect },
                         { "effect_x", 0.125 },
                         { "effect_y", 0.875 },
                         { "effect_lock", 1 } });
    }

    juce::var sessionFile (int columns, int rows, const juce::String& effect) const
    {
        auto session = with (sessionKeys (columns, rows, effect), "tracks", array (columnObjects (columns)));
        juce::var drumPad = padObject (0, 0);
        return with (session, "grids",
                     array ({ object ({ { "grid_type", 0 }, { "pads", array (pads (columns, rows)) } }),
                              object ({ { "grid_type", 1 }, { "pads", array ({ drumPad }) } }) }));
    }

    void writeSamples() const
    {
        writeWav (samples().getChildFile ("kick.wav"));
        writeWav (samples().getChildFile ("snare.loop.wav"));
        writeSequence (samples().getChildFile ("beat.mid"));
        writePng (artworks().getChildFile (artworkName + ".png"), 400, 300);
        writePng (artworks().getChildFile (artworkName + "_thumb.png"), 200, 150);
        writeJson (samples().getChildFile ("kick.json"), sampleDescription ("kick.wav", { { "artworkId", artworkName } }));
        // The description of snare.loop.wav is snare.json, the name up to its first dot and not up
        // to its last. The displayName makes the track appear as "Snare Loop".
        writeJson (samples().getChildFile ("snare.json"), sampleDescription ("snare.loop.wav", { { "displayName", "Snare Loop" } }));
        writeJson (samples().getChildFile ("beat.json"), sampleDescription ("beat.mid", { { "mediaTypeId", 6 } }));
    }

    // The extra properties are set after the defaults and replace them when the key is the same:
    // beat.mid passes mediaTypeId 6 and so loses the default 1. New keys, such as artworkId, are
    // added at the end.
    static juce::var sampleDescription (const juce::String& name, const Properties& more = {})
    {
        auto result = object ({ { "name", name },
                                { "duration", 500.0 },
                                { "bpm", 120.0 },
                                { "type", "sound" },
                                { "beats", 1 },
                                { "style", "House" },
                                { "key", "C" },
                                { "start", 0.0 },
                                { "end", 1.0 },
                                { "attack", 0.01 },
                                { "decay", 0.5 },
                                { "sustain", 0.9 },
                                { "releas", 0.2 },
                                { "mediaTypeId", 1 } });
        for (const auto& [key, value] : more)
            result.getDynamicObject()->setProperty (key, value);
        return result;
    }

    /** Version 2: the pack file and 4x4.json, 8x6.json. */
    void writeVersion2() const
    {
        writeSamples();
        writeJson (folder.getChildFile ("4x4.json"), sessionFile (4, 4, "Flanger"));
        writeJson (folder.getChildFile ("8x6.json"), sessionFile (8, 6, "Whoosh"));
        auto pack = with (packObject(), "samples", array ({ "kick.wav", "snare.loop.wav", "beat.mid" }));
        writeJson (packFile(), with (pack, "sessions", array ({ "4x4.json", "8x6.json" })));
    }

    /** Version 1: one file per session with the pack keys, named with the size. */
    juce::var versionOneObject (int columns, int rows, const juce::String& effect) const
    {
        // The name carries the size, as in "Night Drive 8x6", but the tests expect the pack row to
        // be called "Night Drive", so the import has to cut the size off.
        auto result = with (packObject(), "name", packName + " " + juce::String (columns) + "x" + juce::String (rows));
        // Kept in a local variable because getProperties() gives a reference into the object,
        // which has to live until the loop ends.
        const auto keys = sessionKeys (columns, rows, effect);
        for (const auto& property : keys.getDynamicObject()->getProperties())
            result.getDynamicObject()->setProperty (property.name, property.value);
        result.getDynamicObject()->setProperty ("pads", array (pads (columns, rows)));
        result.getDynamicObject()->setProperty ("tracks", array (columnObjects (columns)));
        result.getDynamicObject()->setProperty ("samples", array ({ "kick.wav", "snare.loop.wav", "beat.mid" }));
        return result;
    }

    void writeVersion1() const
    {
        writeSamples();
        writeJson (versionOneFile (4, 4), versionOneObject (4, 4, "Flanger"));
        writeJson (versionOneFile (8, 6), versionOneObject (8, 6, "Whoosh"));
    }
};

/** Query rows to compare with. */
inline collection_testing::Rows rowsOf (std::initializer_list<juce::String> rows)
{
    collection_testing::Rows result;
    for (const auto& row : rows)
        result.add (row);
    return result;
}

/** Every file below a folder, as paths relative to it, sorted. */
inline juce::StringArray listing (const juce::File& folder)
{
    // Folders are listed too, and symbolic links are not followed. The sort makes two listings
    // comparable, and a folder that does not exist gives an empty list.
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        names.add (file.getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

/** A job whose stop request a test sets at the k-th state report of an import. */
class StoppableJob : public juce::ThreadPoolJob
{
public:
    // The tests put this job into no pool; they use it for its exit flag, which the import reaches
    // through the job pointer of its context.
    StoppableJob() : juce::ThreadPoolJob ("import") {}
    JobStatus runJob() override { return jobHasFinished; }
};

/** Asks the job to stop once the k-th row of any table was written: a stop that comes
    half way through a description. */
class StopAfterRows : public sqlite_wrapper::Database::TableListener
{
public:
    // The watcher is registered for its own lifetime, so database and job have to outlive it.
    // Counting starts at 1: with a limit of 1 the stop is requested at the first change.
    StopAfterRows (samples::Database& databaseToWatch, StoppableJob& jobToStop, int rows)
        : database (databaseToWatch), job (jobToStop), limit (rows)
    {
        database.addListener (this);
    }
    ~StopAfterRows() override { database.removeListener (this); }

    void tableChanged (int, const juce::String&, const juce::String&, int64_t) override
    {
        // Changes of any table add to the same count. The comparison with == requests the stop
        // once, while the count goes on, as rows may still be written before the import looks at
        // the flag.
        if (++count == limit)
            job.signalJobShouldExit();
    }

    int count = 0;

private:
    samples::Database& database;
    StoppableJob& job;
    int limit;
};

/** Counts the import's state reports and asks the job to stop at the given one. */
class ScopedStopAfter
{
public:
    // The sink is set through a static function and not per context, so two of these at once would
    // displace each other. The destructor leaves no sink rather than restoring an earlier one, and
    // the job must outlive this object.
    ScopedStopAfter (StoppableJob& job, int reports)
    {
        quelbrane_engine::ImportContext::setStateSink (std::make_shared<StopAfter> (job, reports));
    }
    ~ScopedStopAfter() { quelbrane_engine::ImportContext::setStateSink (nullptr); }

private:
    struct StopAfter final : quelbrane_engine::ImportContext::StateSink
    {
        StopAfter (StoppableJob& j, int r) : job (j), reports (r) {}
        void importBegan() override {}
        void importEnded (std::int64_t) override {}
        void importStepReported (const juce::String&) override
        {
            if (++count == reports)
                job.signalJobShouldExit();
        }

        StoppableJob& job;
        const int reports;
        int count = 0;
    };
};
} // namespace pack_testing
