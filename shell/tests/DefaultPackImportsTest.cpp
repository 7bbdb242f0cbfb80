/*
 * Tests the starter sound pack in two stages: first the pack generator's output, then the import
 * of that pack when a program editor starts. The generator tests run the tool into a temporary
 * folder and judge the result through its JSON manifest and a strict WAV reader, down to the pitch
 * of the bass notes. The import tests use a rig that copies the built pack beside a pretend
 * executable, starts an editor and attaches it to a window, then compares library rows, session
 * pads and the stored pack version. Starting the same rig again keeps its folders and library,
 * which is how the tests cover restarts and retries after a failure.
 */
#include "shell/tests/EditorTestSupport.h"

#include "database/core/Collection.h"
#include "database/core/Database.h"
#include "database/rows/SampleTrack.h"
#include "engine/pads/Pad.h"
#include "engine/session/Session.h"
#include "shell/DefaultPackImports.h"

#include <map>
#include <set>
#include <string_view>

namespace
{
using editor_testing::EditorRig;
using editor_testing::Keys;
using quelbrane_program::DefaultPackImports;
using quelbrane_program::ProgramEditor;

// This one string is the pack's folder name, the name in its manifest and the name looked up in
// the samplePacks table, so the three have to stay the same.
constexpr const char* starterName = "Quelbrane Starter";
// One beat is 60 / 120 = 0.5 seconds, hence 44100 / 2 frames. A bar of 4 beats is 88200 frames,
// and loops must match such multiples exactly.
constexpr int framesPerBeat = 22050; // 120 bpm at 44.1 kHz

/** Runs the build's pack generator into the folder; true when it ended with status 0. */
bool generate (const juce::File& folder, const juce::File& stamp)
{
    juce::ChildProcess tool;
    if (! tool.start (juce::StringArray { QUELBRANE_PACK_GENERATOR, folder.getFullPathName(), stamp.getFullPathName() }))
        return false;
    // Reading to the end drains the tool's output, so it cannot stall on a full pipe, and waits
    // for it to finish. The exit code asked for next is then the final one.
    tool.readAllProcessOutput();
    return tool.getExitCode() == 0;
}

// Text that is not valid JSON gives a void var instead of an error, so the generator test asserts
// isObject() before it looks at any property.
juce::var readManifest (const juce::File& packFolder)
{
    return juce::JSON::parse (packFolder.getChildFile (DefaultPackImports::manifestName).loadFileAsString());
}

// A decoded file, with the samples interleaved left, right, left, right. The flag turns true as
// the last step of reading, so the other fields mean something only when it is set.
struct Wav
{
    bool valid = false;
    int channels = 0, rate = 0, bits = 0;
    std::vector<std::int16_t> samples;
};

// Accepts just the plain 44-byte header layout: RIFF, a 16-byte format chunk, then the data chunk
// with nothing between. Anything else comes back with valid still false, so a generator that
// starts writing extra chunks fails here.
Wav readWav (const juce::File& file)
{
    juce::MemoryBlock bytes;
    Wav wav;
    // The fixed offsets read below reach up to byte 43, so a shorter file has to be turned away
    // first.
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 44)
        return wav;
    const auto* d = static_cast<const unsigned char*> (bytes.getData());
    // WAV numbers are little-endian. Building them byte by byte also avoids reading from unaligned
    // addresses.
    const auto u16 = [d] (std::size_t at) { return d[at] | (d[at + 1] << 8); };
    const auto u32 = [d] (std::size_t at) { return static_cast<std::uint32_t> (d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (d[at + 3] << 24)); };
    // Format tag 1 is uncompressed PCM. Finding "data" at byte 36 confirms that the format chunk
    // has its 16-byte form, which the offset 44 for the samples depends on.
    if (std::memcmp (d, "RIFF", 4) != 0 || std::memcmp (d + 8, "WAVEfmt ", 8) != 0 || u16 (20) != 1 || std::memcmp (d + 36, "data", 4) != 0)
        return wav;
    wav.channels = u16 (22);
    wav.rate = static_cast<int> (u32 (24));
    wav.bits = u16 (34);
    const auto dataBytes = u32 (40);
    // Both stored sizes must agree with the real file length, which also bounds the copy below. A
    // stereo 16-bit loop of one bar has 88200 * 4 = 352800 data bytes, so the file is 352844 bytes
    // long and the RIFF size field says 352836.
    if (dataBytes + 44 != bytes.getSize() || u32 (4) != dataBytes + 36)
        return wav;
    wav.samples.resize (dataBytes / 2);
    std::memcpy (wav.samples.data(), d + 44, dataBytes);
    wav.valid = true;
    return wav;
}

//==============================================================================
TEST (DefaultPackGenerator, WritesWholeBarLoopsAndOneShotsThatSoundWithoutClipping)
{
    quelbrane_testing::TempFolder temp;
    const auto out = temp.folder.getChildFile ("packs");
    const auto stamp = temp.folder.getChildFile ("packs.stamp");
    ASSERT_TRUE (generate (out, stamp));
    EXPECT_TRUE (stamp.existsAsFile()) << "the stamp is written once all is done";

    const auto pack = out.getChildFile (starterName);
    const auto manifest = readManifest (pack);
    ASSERT_TRUE (manifest.isObject());
    EXPECT_EQ (manifest["name"].toString(), starterName);
    EXPECT_EQ (static_cast<int> (manifest["bpm"]), 120);
    // getArray() gives null when the property is not an array, so the assertion has to come before
    // the first use of the pointer.
    const auto* pads = manifest["pads"].getArray();
    ASSERT_NE (pads, nullptr);
    // With one pad a cell inside the grid (below), a hundred fill it.
    EXPECT_EQ (pads->size(), 100) << "the whole 10 x 10 grid";

    // These gather facts across all pads: cells and sounds expose duplicates through a failed
    // insert, while the play modes by column and the file names are judged after the loop.
    std::set<std::pair<int, int>> cells;
    std::set<std::size_t> sounds;
    std::map<int, std::set<int>> modesOfColumn;
    juce::StringArray files;
    for (const auto& pad : *pads)
    {
        const auto name = pad["file"].toString();
        SCOPED_TRACE (name);
        // A property that is absent converts to 0 here, so a pad without a column or row would
        // show up as a second pad in column 0 or row 0.
        const int column = pad["column"], row = pad["row"], mode = pad["playMode"], beats = pad["beats"], frames = pad["frames"];
        EXPECT_TRUE (cells.insert ({ column, row }).second) << "one pad a cell";
        EXPECT_TRUE (column >= 0 && column < 10 && row >= 0 && row < 10);
        modesOfColumn[column].insert (mode);
        files.add (name);

        const auto wav = readWav (pack.getChildFile (name));
        ASSERT_TRUE (wav.valid);
        EXPECT_EQ (wav.channels, 2);
        EXPECT_EQ (wav.rate, 44100);
        EXPECT_EQ (wav.bits, 16);
        // Each stereo frame holds two samples. This ties the manifest's frame count to the real
        // file, so the checks below can work from frames alone.
        ASSERT_EQ (static_cast<int> (wav.samples.size()), frames * 2);
        // The view covers the sample data without the header and borrows it from wav, so it is
        // good for this pass of the loop only. The set keeps just the hash.
        const std::string_view bytes (reinterpret_cast<const char*> (wav.samples.data()), wav.samples.size() * sizeof (wav.samples[0]));
        EXPECT_TRUE (sounds.insert (std::hash<std::string_view> {}(bytes)).second) << "a sound of its own, not another pad's";
        EXPECT_NEAR (static_cast<double> (pad["duration"]), frames / 44100.0, 1.0e-5);
        if (mode == 0)
        {
            EXPECT_TRUE (beats == 4 || beats == 8 || beats == 16) << "a loop of 1, 2 or 4 bars, not " << beats << " beats";
            // The length must be exact, since a loop a few frames off would drift against the
            // beat. For example, 8 beats need 176400 frames.
            EXPECT_EQ (frames, beats * framesPerBeat);
        }
        else
        {
            EXPECT_EQ (mode, 1) << "one-shots play once";
            EXPECT_EQ (beats, 0);
        }

        int peak = 0;
        double energy = 0.0;
        for (auto s : wav.samples)
        {
            // Widening to int first keeps -32768 representable as a positive peak. The limits
            // below let peaks from 16001 to 31999 pass, roughly 49 to 98 percent of full scale.
            peak = std::max (peak, std::abs (static_cast<int> (s)));
            energy += static_cast<double> (s) * s;
        }
        // Root mean square over both channels, scaled so that 1.0 is full scale. The peak alone
        // would accept a file with a single loud click, while this asks for sound throughout.
        const double rms = std::sqrt (energy / static_cast<double> (wav.samples.size())) / 32768.0;
        EXPECT_LT (peak, 32000) << "no sample at full scale";
        EXPECT_GT (peak, 16000) << "scaled to the pack's level";
        EXPECT_GT (rms, 0.02) << "not silent";
    }
    // This count must come before the lookups below, because operator[] on a map adds an empty
    // entry for a column that is absent.
    EXPECT_EQ (modesOfColumn.size(), 10u) << "every column has sounds";
    EXPECT_EQ (modesOfColumn[2], std::set<int> { 1 }) << "the drum hits are one-shots";
    EXPECT_EQ (modesOfColumn[8], std::set<int> { 1 }) << "the effects are one-shots";
    for (int column : { 0, 1, 3, 4, 5, 6, 7, 9 })
        EXPECT_EQ (modesOfColumn[column], std::set<int> { 0 }) << "column " << column << " holds loops";

    // Nothing but the manifest and the WAV files it names.
    auto written = pack.findChildFiles (juce::File::findFiles, false, "*");
    // The extra one is the manifest. If two pads named the same file, the list would be longer
    // than the folder and this would fail.
    EXPECT_EQ (written.size(), files.size() + 1);
    for (const auto& file : written)
        EXPECT_TRUE (files.contains (file.getFileName()) || file.getFileName() == DefaultPackImports::manifestName) << file.getFileName();
}

// The output must depend on nothing that varies between runs, such as the time or an unseeded
// random source. The stamps lie outside the folders a and b, so they take no part in the
// comparison.
TEST (DefaultPackGenerator, TwoRunsWriteTheSameBytes)
{
    quelbrane_testing::TempFolder temp;
    const auto first = temp.folder.getChildFile ("a");
    const auto second = temp.folder.getChildFile ("b");
    ASSERT_TRUE (generate (first, temp.folder.getChildFile ("a.stamp")));
    ASSERT_TRUE (generate (second, temp.folder.getChildFile ("b.stamp")));
    auto files = first.findChildFiles (juce::File::findFiles, true, "*");
    // A floor on the number of files, so that two empty folders cannot pass as identical.
    ASSERT_GT (files.size(), 60);
    // Equal counts rule out extra files in the second folder. The loop then finds each file of the
    // first folder at the same relative path in the second.
    EXPECT_EQ (second.findChildFiles (juce::File::findFiles, true, "*").size(), files.size());
    for (const auto& file : files)
        EXPECT_TRUE (file.hasIdenticalContentTo (second.getChildFile (file.getRelativePathFrom (first)))) << file.getFileName();
}

/** The power of one frequency in the left channel's frames [from, from + count). */
double powerAt (const Wav& wav, double hz, int from, int count)
{
    // The Goertzel method: a two-term recurrence tuned to one frequency, cheaper than a full
    // transform when only a few are wanted. w is the phase step per frame in radians, about
    // 0.01567 for 110 Hz.
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / 44100.0;
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < count; ++i)
    {
        // Doubling the frame index picks the left sample of each interleaved pair. The state then
        // shifts from s1 to s2 before s1 is overwritten; swapping those two lines would lose the
        // older value.
        const double s0 = wav.samples[static_cast<std::size_t> (from + i) * 2] / 32768.0 + 2.0 * std::cos (w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The squared magnitude divided by the frame count. For a steady tone this still grows with
    // the length of the window, so results can be compared only between windows of the same count.
    return (s1 * s1 + s2 * s2 - 2.0 * std::cos (w) * s1 * s2) / count;
}

// One bass note to look for. Beats count from 0 at the start of the file, so 0 to 3 lie in the A
// minor bar and 4 to 7 in the F major bar.
struct KeyCase
{
    const char* file;
    int beat;      // the window starts here and lasts one beat
    double rootHz; // the note sounding then
};

// The harmony is A minor then F major, a bar each: the bass sounds the chord's root, which
// stands far above the notes a semitone away.
TEST (DefaultPackGenerator, TheBassPlaysTheRootsOfTheCycle)
{
    quelbrane_testing::TempFolder temp;
    ASSERT_TRUE (generate (temp.folder, temp.folder.getChildFile ("stamp")));
    const auto pack = temp.folder.getChildFile (starterName);
    const KeyCase cases[] = {
        { "bass-sub.wav", 1, 110.0 },  // A2
        { "bass-sub.wav", 5, 87.31 },  // F2
        { "bass-root.wav", 2, 110.0 },
        { "bass-pluck.wav", 0, 110.0 },
        { "bass-pluck.wav", 4, 87.31 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.file) + " beat " + juce::String (c.beat));
        const auto wav = readWav (pack.getChildFile (c.file));
        ASSERT_TRUE (wav.valid);
        // The measurement takes 11025 frames, a quarter of a second; beat 5 gives frames 110250 up
        // to 121275. That window separates frequencies about 44100 / 11025 = 4 Hz apart, just
        // enough here, where a semitone is 4.9 to 6.5 Hz. A much shorter one would blur the
        // neighbours into the root.
        const int from = c.beat * framesPerBeat, count = framesPerBeat / 2;
        // powerAt() indexes the samples without a bounds check, so the window must be known to fit
        // first.
        ASSERT_LE (static_cast<std::size_t> (from + count) * 2, wav.samples.size());
        const double root = powerAt (wav, c.rootHz, from, count);
        // The comparison notes are a semitone up, a semitone down and a fourth up. For a root of
        // 110 Hz they are about 116.5, 103.8 and 146.8 Hz, and the root needs more than 20 times
        // the power of each.
        for (double off : { c.rootHz * std::pow (2.0, 1.0 / 12.0), c.rootHz / std::pow (2.0, 1.0 / 12.0), c.rootHz * std::pow (2.0, 5.0 / 12.0) })
            EXPECT_GT (root, 20.0 * powerAt (wav, off, from, count)) << off << " Hz";
    }
}

//==============================================================================
/** A program whose executable sits beside a copy of the pack the build wrote, as in the
    build tree, with the program's own importer. */
struct StarterRig
{
    // The pack is copied into the rig's own temporary folder, so a test can damage it without
    // touching the build's output. EXPECT is used because the ASSERT macros return from the
    // function, which a constructor does not allow.
    StarterRig()
    {
        const auto built = juce::File (QUELBRANE_BUILT_DEFAULT_PACKS);
        EXPECT_TRUE (DefaultPackImports::copyMissingFiles (built, shipped()));
    }

    juce::File shipped() const { return rig.temp.folder.getChildFile ("bin").getChildFile (DefaultPackImports::shippedFolderName); }
    juce::File shippedPack() const { return shipped().getChildFile (starterName); }
    juce::File installedPack() const { return rig.defaultPacksFolder().getChildFile (starterName); }

    // Stands for one start of the program and can be called again for a restart on the same
    // folders and library. The import has not run when this returns: the caller still has to
    // attach the editor to a window, which leaves room to prepare the database in between.
    ProgramEditor& start()
    {
        // The previous editor must be gone, and the messages it left behind delivered, before the
        // next one is made. Otherwise late work from the old one could reach the new one.
        rig.editor.reset();
        quelbrane_testing::flushPostedMessages();
        auto& editor = rig.make (nullptr, [] (ProgramEditor::Services& s) { s.imports = std::make_unique<DefaultPackImports>(); });
        rig.imports = nullptr; // the recording importer was replaced
        return editor;
    }

    // Dereferences the collection's database directly, so it is for use after start(), once a
    // library is open.
    samples::Database& db() { return *samples::Collection::getInstance().getDatabase(); }
    int count (const char* table) { return static_cast<int> (db().selectItems (table, {}).size()); }
    // The result is negative when the library has no such pack, which the damage tests rely on.
    std::int64_t starterId() { return db().findId ("samplePacks", juce::NamedValueSet ({ { "name", starterName } })); }

    EditorRig rig;
};

struct PadCase
{
    int column, row, playMode;
    const char* file;
};

// Follows the pack the whole way: files copied to the default packs folder, rows written to the
// library, effects set on the columns and media loaded into the session's pads.
TEST (DefaultPackImports, TheFirstStartImportsTheStarterPackAndShowsIt)
{
    StarterRig starter;
    auto& editor = starter.start();
    editor.attachToWindow();
    quelbrane_testing::flushPostedMessages();

    EXPECT_EQ (starter.rig.stored (Keys::lastInstalledPackVersion).getInt(), ProgramEditor::installedPackVersion);
    EXPECT_TRUE (starter.installedPack().getChildFile (DefaultPackImports::manifestName).existsAsFile())
        << "copied from beside the executable into the default packs folder";
    const auto pack = starter.starterId();
    ASSERT_GE (pack, 0);
    auto* session = quelbrane_engine::Session::getInstance();
    ASSERT_NE (session, nullptr);
    EXPECT_EQ (session->getLoadedPackId(), pack) << "the starter pack is the session shown";

    const auto manifest = readManifest (starter.installedPack());
    const int padCount = manifest["pads"].getArray()->size();
    EXPECT_EQ (starter.count ("samplePads"), padCount);
    EXPECT_EQ (starter.count ("sampleTracks"), padCount);
    EXPECT_EQ (starter.count ("samplePackColumns"), 10);
    // Each column's mini effect, as the manifest names it.
    const std::pair<int, const char*> effects[] = { { 0, "Crush" }, { 3, "Low-Pass" }, { 7, "Infinite Delay" }, { 9, "Low Phaser" } };
    // A sample of the columns. The void check comes before the cast because a void value would
    // turn into id 0 and hide an effect that was not set. Names are compared without regard to
    // case.
    for (const auto& [column, effect] : effects)
    {
        const auto rows = starter.db().selectItems ("samplePackColumns", juce::NamedValueSet ({ { "columnNo", column } }));
        ASSERT_EQ (rows.size(), 1u);
        const auto id = rows[0]->getValue ("effectId");
        ASSERT_FALSE (id.isVoid()) << effect;
        EXPECT_TRUE (samples::Collection::getInstance().getEffectName (static_cast<juce::int64> (id)).equalsIgnoreCase (effect)) << effect;
    }

    // The rows of some pads, as the library holds them, and the session's pads.
    const PadCase cases[] = {
        { 0, 0, 0, "drums-1.wav" },       { 0, 3, 0, "drums-4.wav" },       { 2, 0, 1, "hit-kick.wav" },
        { 2, 6, 1, "hit-crash.wav" },     { 3, 5, 0, "bass-long.wav" },     { 4, 0, 0, "chords-stabs.wav" },
        { 6, 2, 0, "pad-glass.wav" },     { 8, 0, 1, "fx-riser.wav" },      { 9, 6, 0, "tex-heartbeat.wav" },
        { 0, 9, 0, "drums-10.wav" },      { 2, 9, 1, "hit-deep-kick.wav" }, { 5, 7, 0, "lead-echo.wav" },
        { 8, 8, 1, "fx-reverse-crash.wav" }, { 9, 9, 0, "tex-breath.wav" },
    };
    // Each case goes from the pad's row to its track row, to the stored path, to the file on disk,
    // and then checks that the live session pad plays that same file.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto rows = starter.db().selectItems ("samplePads", juce::NamedValueSet ({ { "columnNo", c.column }, { "rowNo", c.row } }));
        ASSERT_EQ (rows.size(), 1u);
        const auto values = rows[0]->getValues();
        EXPECT_EQ (static_cast<int> (values["playModeId"]), c.playMode);
        // Loops, play mode 0, follow the tempo and one-shots do not.
        EXPECT_EQ (static_cast<int> (values["tempoFollow"]), c.playMode == 0 ? 1 : 0);
        const auto track = starter.db().getTrackItem (static_cast<juce::int64> (values["sampleTrackId"]));
        ASSERT_NE (track, nullptr);
        const auto stored = track->getValue ("filePath").toString();
        // The stored path starts with a marker instead of an absolute folder, and resolving it
        // must lead to the installed copy, not to the one beside the executable.
        EXPECT_TRUE (stored.startsWith (samples::SampleTrack::defaultPacksMarker)) << stored;
        const juce::File resolved (samples::SampleTrack::resolveStoredPath (stored));
        EXPECT_EQ (resolved, starter.installedPack().getChildFile (c.file));
        EXPECT_TRUE (resolved.existsAsFile());

        auto* pad = session->getPad (c.column, c.row);
        ASSERT_NE (pad, nullptr);
        EXPECT_TRUE (pad->hasMedia());
        EXPECT_EQ (juce::File (pad->getMediaPath()), resolved);
    }
    for (int column = 0; column < 10; ++column)
        for (int row = 0; row < 10; ++row)
        {
            auto* pad = session->getPad (column, row);
            ASSERT_NE (pad, nullptr);
            EXPECT_TRUE (pad->hasMedia()) << "pad " << column << "-" << row << ": the pack fills the grid";
        }
}

// Covers both ways a pack could be duplicated: another program start, and an import asked for by
// hand. The row counts and the pack id from the first start are the reference for both.
TEST (DefaultPackImports, ASecondStartOrASecondImportAddsNothing)
{
    StarterRig starter;
    starter.start().attachToWindow();
    const auto pack = starter.starterId();
    ASSERT_GE (pack, 0);
    const auto tracks = starter.count ("sampleTracks");
    const auto pads = starter.count ("samplePads");

    auto& again = starter.start();
    again.attachToWindow();
    quelbrane_testing::flushPostedMessages();
    EXPECT_EQ (starter.count ("samplePacks"), 1);
    EXPECT_EQ (starter.count ("sampleTracks"), tracks);
    EXPECT_EQ (starter.count ("samplePads"), pads);
    EXPECT_EQ (quelbrane_engine::Session::getInstance()->getLoadedPackId(), pack) << "the library's last pack comes back";

    // The menu's "install default packs" on a library that has the pack: the same pack, no copy.
    DefaultPackImports imports;
    // Importing a pack that is already there counts as success, and the importer reports the id of
    // the existing pack as its result.
    EXPECT_TRUE (imports.importPaths ({ starter.rig.defaultPacksFolder() }, {}, {}));
    EXPECT_EQ (imports.getLastPacks(), juce::Array<std::int64_t> ({ pack }));
    EXPECT_EQ (starter.count ("samplePacks"), 1);
    EXPECT_EQ (starter.count ("sampleTracks"), tracks);
    EXPECT_EQ (starter.count ("sampleSessions"), 1);
}

// One way to spoil the shipped pack. With failure set, the installed version must stay at 0 so
// that the next start tries again; without it, the version is stored and nothing is retried.
struct DamageCase
{
    const char* name;
    std::function<void (const juce::File& pack)> damage;
    bool failure; // false: the folder is passed by, and counts as done
};

TEST (DefaultPackImports, ADamagedPackImportsNothingAndTheNextStartTriesAgain)
{
    // Replaces the first match of an exact piece of manifest text. The assertion reports a
    // manifest whose spacing or order has changed, where the edit would otherwise do nothing and
    // leave the pack whole.
    const auto editManifest = [] (const juce::File& pack, const juce::String& from, const juce::String& to) {
        const auto file = pack.getChildFile (DefaultPackImports::manifestName);
        const auto text = file.loadFileAsString();
        ASSERT_TRUE (text.contains (from));
        file.replaceWithText (text.replaceFirstOccurrenceOf (from, to));
    };
    const DamageCase cases[] = {
        { "a cut manifest", [] (const juce::File& pack) {
              const auto file = pack.getChildFile (DefaultPackImports::manifestName);
              // Cutting the end leaves the JSON's brackets unclosed, so the text no longer parses.
              file.replaceWithText (file.loadFileAsString().dropLastCharacters (40));
          }, true },
        { "a pad outside the grid", [&] (const juce::File& pack) { editManifest (pack, "\"column\": 9, \"row\": 6", "\"column\": 12, \"row\": 6"); }, true },
        { "two pads on one cell", [&] (const juce::File& pack) { editManifest (pack, "\"column\": 0, \"row\": 1", "\"column\": 0, \"row\": 0 "); }, true },
        { "a file name leaving the folder", [&] (const juce::File& pack) { editManifest (pack, "\"drums-1.wav\"", "\"../drums-1.wav\""); }, true },
        { "a missing WAV", [] (const juce::File& pack) { pack.getChildFile ("tex-heartbeat.wav").deleteFile(); }, true },
        { "no manifest", [] (const juce::File& pack) { pack.getChildFile (DefaultPackImports::manifestName).deleteFile(); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StarterRig starter;
        // The damage has to be done before the start, which copies the pack from here into the
        // default packs folder.
        c.damage (starter.shippedPack());
        starter.start().attachToWindow();

        EXPECT_LT (starter.starterId(), 0);
        // Looks at each table an import fills, so that a pack refused halfway cannot leave a
        // session, a grid or tracks behind.
        for (const char* table : { "samplePacks", "sampleSessions", "sampleGrids", "samplePackColumns", "sampleTracks", "samplePads" })
            EXPECT_EQ (starter.count (table), 0) << table;
        EXPECT_LT (quelbrane_engine::Session::getInstance()->getLoadedPackId(), 0);
        EXPECT_EQ (starter.rig.stored (Keys::lastInstalledPackVersion).getInt(), c.failure ? 0 : ProgramEditor::installedPackVersion);
        if (! c.failure)
            continue;

        // Mended beside the executable, the next start copies what differs and imports it.
        starter.shippedPack().deleteRecursively();
        ASSERT_TRUE (DefaultPackImports::copyMissingFiles (juce::File (QUELBRANE_BUILT_DEFAULT_PACKS), starter.shipped()));
        starter.start().attachToWindow();
        EXPECT_GE (starter.starterId(), 0);
        EXPECT_EQ (quelbrane_engine::Session::getInstance()->getLoadedPackId(), starter.starterId());
        EXPECT_EQ (starter.rig.stored (Keys::lastInstalledPackVersion).getInt(), ProgramEditor::installedPackVersion);
    }
}

TEST (DefaultPackImports, ADatabaseErrorRollsTheWholePackBack)
{
    StarterRig starter;
    auto& editor = starter.start();
    // The last rows of the pack are refused: everything before them must go too.
    ASSERT_TRUE (starter.db().execute ({ "CREATE TRIGGER refusePads BEFORE INSERT ON samplePads WHEN NEW.columnNo = 9 "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;", {} }));
    // The import runs now, with the trigger in place. In SQLite, RAISE(ABORT) undoes only the
    // statement that failed and keeps the transaction open, so empty tables show that the importer
    // rolled back the earlier rows itself.
    editor.attachToWindow();
    for (const char* table : { "samplePacks", "sampleSessions", "sampleGrids", "samplePackColumns", "sampleTracks", "samplePads" })
        EXPECT_EQ (starter.count (table), 0) << table;
    EXPECT_LT (quelbrane_engine::Session::getInstance()->getLoadedPackId(), 0);
    EXPECT_EQ (starter.rig.stored (Keys::lastInstalledPackVersion).getInt(), 0) << "not stored as installed";

    // The trigger is part of the library's schema and would outlive the editor, so it must be
    // dropped before the restart can succeed.
    ASSERT_TRUE (starter.db().execute ({ "DROP TRIGGER refusePads;", {} }));
    starter.start().attachToWindow();
    EXPECT_GE (starter.starterId(), 0);
    EXPECT_EQ (starter.count ("samplePacks"), 1);
    EXPECT_EQ (starter.rig.stored (Keys::lastInstalledPackVersion).getInt(), ProgramEditor::installedPackVersion);
}

TEST (DefaultPackImports, AFailedImportIsNotStoredAsInstalled)
{
    EditorRig rig;
    rig.defaultPacksFolder().getChildFile ("Some Pack").createDirectory();
    auto& editor = rig.make();
    // The recording importer is in place once make() has returned, and it must be told to fail
    // before the editor is attached.
    rig.imports->succeeds = false;
    editor.attachToWindow();
    // Shows that an import was really attempted; without this, a version of 0 could also mean that
    // nothing was tried.
    ASSERT_EQ (rig.imports->calls.size(), 1u);
    EXPECT_EQ (rig.stored (Keys::lastInstalledPackVersion).getInt(), 0);
}

TEST (DefaultPackImports, PackFilesOnTheCommandLineAreNotOffered)
{
    EditorRig rig;
    const auto file = rig.temp.folder.getChildFile ("loops.qbxl");
    file.replaceWithText ("pack");
    // With the current version already stored, the start has no default packs to install, so any
    // question asked could come only from the file in the arguments.
    rig.store (Keys::lastInstalledPackVersion, settings::PropertyValue (ProgramEditor::installedPackVersion));
    auto& editor = rig.make (nullptr, [&] (ProgramEditor::Services& s) {
        s.imports = std::make_unique<DefaultPackImports>();
        s.arguments = { file.getFullPathName() };
    });
    editor.attachToWindow();
    EXPECT_TRUE (rig.dialogs->asked.isEmpty()) << "nobody is asked about an import that nothing would do";
}
} // namespace
